// KFbx: state, projects and sections.
#include "fbx/io/KFbx.h"

#include <climits>

#include "fbx/core/KChainedFile.h"
#include "fbx/core/KCrcFile.h"
#include "fbx/core/KEncryptedFile.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFile.h"
#include "fbx/io/KFbxFieldList.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/io/KFbxFileImpl.h"
#include "fbx/io/SplitFbxVersion.h"

namespace QOR::Fbx {

namespace {

// The bytes between the clear part of a protected file and its enciphered part.
constexpr int64_t ENCRYPTION_HEADER_SIZE = 160;

// ProjectCreate replaces a version outside this list by CURRENT_VERSION.
bool IsWrittenVersion(int version) { return version == 5800 || version == 6100 || version == 7100; }

// Closes the streams: an enciphering stream writes its last block back, and a protected file
// that was written gets its checksum before the file closes.
bool CloseStreams(KFbxFileImpl& impl) {
    if (!impl.mStreamOwner) return true;
    bool ok = true;
    // The two pointers differ only while a ciphering stream sits on top of the file. It is deleted
    // first because its last block still goes through mStreamOwner, whose error state is therefore
    // read afterwards.
    if (impl.mStream && impl.mStream != impl.mStreamOwner) {
        KFbxDelete(impl.mStream);
        impl.mStream = impl.mStreamOwner;
        ok = impl.mStreamOwner->GetError() == 0;
    }
    if (impl.mEncrypted && impl.mBinary && impl.mOpenMode == KFbx::eOpenCreate &&
        impl.mStreamOwner->IsOpen()) {
        KCrcFile checksum(0, impl.mStreamOwner, KChainedFile::eWRITE, false);
        // Close stands before ok in the condition, so the file is closed even when an earlier
        // write has failed.
        return checksum.Close() && ok;
    }
    return impl.mStreamOwner->Close() && ok;
}

// The paths of a file opened or created under that name.
void SetPaths(KFbxFileImpl& impl, const KString& name) {
    impl.mGivenName = name;
    impl.mFolder = KFbxPath::GetFolderName(name.GetBuffer());
    impl.mFileName = KFbxPath::GetFileName(name.GetBuffer());
    // Starts out equal to mGivenName; OpenNamed replaces it when the data comes from a project
    // folder.
    impl.mOpenedName = name;
}

}  // namespace

KString KFbxCreatorString(bool withBuild) {
    KString text("FBX toolkit/FBX Plugins");
    text += " version ";
    text += "2011.3";
    if (withBuild) {
        text += " build=";
        text += "20100531";
    }
    return text;
}

KFbxFileImpl* KFbx::NewFileImpl() { return new KFbxFileImpl; }

KChainedFile* KFbx::NewChainedFile() { return KFbxNew<KChainedFile>(); }

KFbx::KFbx() : mImpl(NewFileImpl()) {
    // Brings the fresh state to its defaults through the same path as a later reset, so both start
    // from the same values.
    ProjectReset();
    mImpl->mBinaryMaker = DefaultBinaryMaker();
}

KFbx::~KFbx() {
    // The section has to be closed while the streams still work, since closing it may write a null
    // record and a footer.
    if (mImpl->mStreamOwner && mImpl->mStreamOwner->IsOpen()) {
        ProjectCloseSection();
        CloseStreams(*mImpl);
    }
    ProjectReset();
    delete mImpl;
}

// ----- State -----

void KFbx::ProjectReset() {
    KFbxFileImpl& impl = *mImpl;
    // Runs before mMainBlock is deleted, because it compares the current block's top with that
    // pointer to decide between rewinding and deleting. ProjectReset itself writes nothing to the
    // file, so callers with an open file close the section and the streams first. Settings such as
    // the FBX 7 mode, the compression options and the creation context survive it.
    ResetReadState();
    KFbxDelete(impl.mMainBlock);
    impl.mMainBlock = nullptr;
    impl.mMainSectionKept = false;
    // A separate ciphering stream is layered on mStreamOwner, so it goes first; when both pointers
    // are equal, only the delete of mStreamOwner below applies.
    if (impl.mStream != impl.mStreamOwner) KFbxDelete(impl.mStream);
    KFbxDelete(impl.mStreamOwner);
    impl.mStream = impl.mStreamOwner = nullptr;
    impl.mVersion2000OrLater = impl.mBinary = impl.mByteSwap = impl.mEncrypted = false;
    impl.mWideRecords = impl.mHasChecksum = false;
    impl.mFileVersion = CURRENT_VERSION;
    impl.mOpenMode = eOpenRead;
    impl.mDataEnd = 0;
    impl.mGivenName.Clear();
    impl.mFolder.Clear();
    impl.mFileName.Clear();
    impl.mOpenedName.Clear();
    impl.mRelativePath.Clear();
    impl.mMediaFolder.Clear();
    impl.mSectionStarts.clear();
    impl.mSectionVersions.clear();
    impl.mEmbeddedNames.Clear();
    impl.mExtracted.clear();
    impl.mBraces.Clear();
}

void KFbx::ResetReadState() {
    KFbxFileImpl& impl = *mImpl;
    // The current block may be nested, so the parent links are climbed to the top one. The kept
    // main block is only rewound, for a later ProjectOpenSection(0); the tree of another section
    // is deleted here.
    KFbxFieldList* top = impl.mCurrentBlock;
    while (top && top->mParent) top = top->mParent;
    if (top && top == impl.mMainBlock)
        top->Rewind();
    else
        KFbxDelete(top);
    impl.mCurrentBlock = nullptr;
    // The value -1 means that no section is open, which ProjectOpenSection and
    // ProjectCreateExtensionSection require.
    impl.mOpenSection = -1;
    impl.mWriting = 0;
    impl.mNodeIdPresent = false;
    impl.mNodeId.clear();
    impl.mValueCounter = 0;
    impl.mWriteLevel = 0;
    impl.mLevels[0] = KFbxRecordLevel();
    impl.mDepth = 0;
    impl.mContinuationIndent = 0;
    impl.mColumn = 0;
}

void KFbx::ProjectResetStream() {
    // Finishes a project that is still open before its state is dropped, then provides a new,
    // unopened stream for the next one.
    if (mImpl->mStreamOwner && mImpl->mStreamOwner->IsOpen()) {
        ProjectCloseSection();
        CloseStreams(*mImpl);
    }
    ProjectReset();
    mImpl->mStreamOwner = NewChainedFile();
    mImpl->mStream = mImpl->mStreamOwner;
}

bool KFbx::IsBinary() const { return mImpl->mBinary; }
bool KFbx::IsEncrypted() const { return mImpl->mEncrypted; }
bool KFbx::IsVersion2000OrLater() const { return mImpl->mVersion2000OrLater; }
int KFbx::GetCurrentSection() const { return mImpl->mOpenSection; }
KError& KFbx::GetError() { return mImpl->mError; }
int KFbx::GetLastErrorID() const { return mImpl->mError.GetLastErrorID(); }
const char* KFbx::GetLastErrorString() const { return mImpl->mError.GetLastErrorString(); }

void KFbx::SetFbx7Mode(bool on) {
    mImpl->mFbx7Mode = on;
    // The mode also sets the column at which lines wrap, and ProjectOpenCheck accepts files of
    // major version 7 only while it is on.
    mImpl->mWrapColumn = on ? 256 : 120;
}

bool KFbx::IsFbx7Mode() const { return mImpl->mFbx7Mode; }
void KFbx::SetCompressArrays(bool on) { mImpl->mCompressArrays = on; }
void KFbx::SetCompressMinSize(int size) { mImpl->mCompressMinSize = size; }
void KFbx::SetCompressLevel(int level) { mImpl->mCompressLevel = level; }
bool KFbx::IsPreVersion6Format() const { return mImpl->mPreVersion6; }
void KFbx::SetPreVersion6Format(bool on) { mImpl->mPreVersion6 = on; }

int KFbx::GetMaxRawDataSize() const {
    // Binary files have one limit whatever the mode; the FBX 7 setting matters for ASCII only.
    if (mImpl->mBinary) return MAX_RAW_BINARY;
    return mImpl->mFbx7Mode ? MAX_RAW_ASCII_FBX7 : MAX_RAW_ASCII;
}

const KString& KFbx::GetGivenName() const { return mImpl->mGivenName; }
const KString& KFbx::GetFolder() const { return mImpl->mFolder; }
const KString& KFbx::GetFileName() const { return mImpl->mFileName; }
const KString& KFbx::GetOpenedName() const { return mImpl->mOpenedName; }

void KFbx::SetCreationContext(void* context) { mImpl->mCreationContext = context; }

void* KFbx::GetCreationContext() const { return mImpl->mCreationContext; }

// ----- Creating -----

bool KFbx::ProjectCreate(const char* name, KFbxWriter* writer, int version, bool binary,
                         bool encrypt) {
    // Closes whatever project was open, so its footer is written before the paths and the version
    // change.
    ProjectResetStream();
    KFbxFileImpl& impl = *mImpl;
    impl.mCreationTime.SetToNow();
    KString path(name);
    // The extension is appended and not replaced: "scene" becomes "scene.fbx" and "scene.txt"
    // becomes "scene.txt.fbx", while "walk.tak" stays as it is.
    const KString extension = KFbxPath::GetExtension(path.GetBuffer());
    // Take files are field files of their own and keep their ".tak".
    if (extension.CompareNoCase("fbx") != 0 && extension.CompareNoCase("tmp") != 0 &&
        extension.CompareNoCase("tak") != 0)
        path += ".fbx";
    SetPaths(impl, path);
    // A version of 0, as passed by ProjectCreateWithHeader without header information, ends up as
    // CURRENT_VERSION.
    impl.mFileVersion = IsWrittenVersion(version) ? version : CURRENT_VERSION;
    impl.mVersion2000OrLater = impl.mFileVersion > 1999;
    impl.mBinary = binary;
    // Encryption applies to binary files only; the request is dropped for ASCII.
    impl.mEncrypted = binary && encrypt;
    impl.mWriter = writer;
    KFbxPath::RemoveFile(path.GetBuffer());
    // An earlier data folder of this very file goes with it; nothing else is touched.
    const KString dataFolder = KFbxPath::ChangeExtension(path.GetBuffer(), ".fbd");
    if (dataFolder != path && !dataFolder.IsEmpty() &&
        KFbxPath::FolderExists(dataFolder.GetBuffer()))
        KFbxPath::RemoveFolder(dataFolder.GetBuffer(), false);
    // The result is not tested here. CreateFile checks whether the stream is open and sets
    // eFileNotCreated, so a true return from ProjectCreate does not mean that the file exists.
    impl.mStreamOwner->Open(path.GetBuffer(), binary ? "w+b" : "w+t");
    impl.mOpenMode = eOpenCreate;
    return true;
}

bool KFbx::CreateFile() {
    KFbxFileImpl& impl = *mImpl;
    if (!impl.mStream || !impl.mStream->IsOpen()) {
        impl.SetError(eFileNotCreated,
                      (KString("Unable to create file ") + impl.mOpenedName).GetBuffer());
        return false;
    }
    if (impl.mBinary)
        WriteBinaryHeader();
    else
        GetCreatorBanner();
    impl.mWriting = 1;
    return true;
}

bool KFbx::WriteHeaderExtensionBlock(KFbxFileHeaderInfo* info) {
    // The order is fixed: file header, header extension, main section. The extension is written
    // before BeginMainSection puts the enciphering stream in place, so it stays in the clear part
    // of a protected file.
    if (!CreateFile()) return false;
    WriteHeaderExtensionBegin();
    WriteHeaderExtension(info);
    WriteHeaderExtensionEnd();
    return BeginMainSection();
}

bool KFbx::BeginMainSection() {
    KFbxFileImpl& impl = *mImpl;
    if (!impl.mStream || !impl.mStream->IsOpen()) return false;
    if (impl.mBinary && impl.mEncrypted) {
        // The null record ends the clear part; nothing written later patches back into it.
        impl.mWriteLevel = 0;
        impl.WriteNullRecord();
        impl.mLevels[0] = KFbxRecordLevel();
        uint8_t key[16];
        // Fills the key that the enciphering stream below is created with, so header and stream
        // belong together.
        const bool written = WriteEncryptionHeader(key);
        if (!written || impl.mStreamOwner->GetError() != 0) {
            impl.SetError(eWriteError);
            return false;
        }
        // From here on, writes through mStream are enciphered. The stream begins at the current
        // position of the file, just after the encryption header.
        impl.mStream = NewEncryptedFile(key, impl.mStreamOwner->Tell(), impl.mStreamOwner,
                                        KChainedFile::eWRITE);
        if (!impl.mStream) {
            // Puts the plain stream back, so that mStream is not left NULL and CloseStreams and
            // ProjectReset see a single stream.
            impl.mStream = impl.mStreamOwner;
            impl.SetError(eWriteError);
            return false;
        }
    }
    // Taken after the possible change of stream, so the start is a position as mStream itself
    // reports it.
    impl.mSectionStarts.push_back(impl.mStream->Tell());
    impl.mSectionVersions.push_back(impl.mFileVersion);
    impl.mOpenSection = int(impl.mSectionStarts.size()) - 1;
    impl.mWriting = 1;
    WriteFileId();
    return true;
}

bool KFbx::ProjectCreateWithHeader(const char* name, KFbxWriter* writer, bool binary, bool encrypt,
                                   KFbxFileHeaderInfo* info) {
    if (!ProjectCreate(name, writer, info ? info->mFileVersion : 0, binary, encrypt)) return false;
    return WriteHeaderExtensionBlock(info);
}

// ----- Opening -----

bool KFbx::OpenNamed(const char* name, bool folderProject, bool checkFormat, bool checkCrc,
                     bool openMainSection, KFbxFileHeaderInfo* info) {
    ProjectResetStream();
    KFbxFileImpl& impl = *mImpl;
    SetPaths(impl, name);
    // For "scene.fbx" the folder looked for is "scene.fbd". If it exists, "Project.txt" in it is
    // tried first and "Project.bin" second, while mGivenName keeps the caller's name.
    const KString dataFolder = KFbxPath::ChangeExtension(impl.mGivenName.GetBuffer(), ".fbd");
    const bool inFolder = folderProject && !impl.mGivenName.IsEmpty() &&
                          dataFolder != impl.mGivenName &&
                          KFbxPath::FolderExists(dataFolder.GetBuffer());
    // Input files are opened read-only.
    if (inFolder) {
        impl.mFileName = "Project";
        impl.mOpenedName = KFbxPath::Bind(dataFolder.GetBuffer(), "Project.txt");
        if (!impl.mStreamOwner->Open(impl.mOpenedName.GetBuffer(), "rb")) {
            impl.mOpenedName = KFbxPath::Bind(dataFolder.GetBuffer(), "Project.bin");
            impl.mStreamOwner->Open(impl.mOpenedName.GetBuffer(), "rb");
        }
    } else {
        // A failed open is not handled here; FinishOpen tests the stream for all ways of opening.
        impl.mStreamOwner->Open(impl.mOpenedName.GetBuffer(), "rb");
    }
    impl.mOpenMode = eOpenRead;
    return FinishOpen(checkFormat, checkCrc, openMainSection, info);
}

bool KFbx::FinishOpen(bool checkFormat, bool checkCrc, bool openMainSection,
                      KFbxFileHeaderInfo* info) {
    KFbxFileImpl& impl = *mImpl;
    if (!impl.mStreamOwner->IsOpen()) {
        impl.SetError(eFileNotOpened,
                      (KString("Unable to open file ") + impl.mOpenedName).GetBuffer());
        return false;
    }
    if (ProjectOpenCheck(checkFormat, checkCrc, openMainSection, info)) return true;
    // The blocks go before the stream they were read from. There is no full reset, so the error,
    // the paths and the section versions can still be queried after a failure.
    ResetReadState();
    CloseStreams(impl);
    return false;
}

bool KFbx::ProjectOpen(const char* name, KFbxReader*, bool checkCrc, bool openMainSection,
                       KFbxFileHeaderInfo* info) {
    // Looks for a project folder and rejects a file whose header is not recognised.
    return OpenNamed(name, true, true, checkCrc, openMainSection, info);
}

bool KFbx::ProjectOpenDirect(const char* name, KFbxReader*, bool checkCrc, bool openMainSection,
                             KFbxFileHeaderInfo* info) {
    // Takes the name literally, without a folder lookup, and lets a file without a recognised
    // header through as ASCII of version 1000.
    return OpenNamed(name, false, false, checkCrc, openMainSection, info);
}

bool KFbx::ProjectOpenStream(KFile* stream, KFbxReader*, bool checkCrc, bool openMainSection,
                             KFbxFileHeaderInfo* info) {
    // Comes before the NULL test, so the current project is closed even when no stream is given.
    ProjectResetStream();
    KFbxFileImpl& impl = *mImpl;
    if (!stream) return false;
    SetPaths(impl, stream->GetPath());
    // The way the caller opened the stream decides what is allowed later: only eOpenReadWrite lets
    // ProjectCloseSection complete an old file, and eOpenRead makes ProjectCreateExtensionSection
    // refuse.
    switch (stream->GetOpenKind()) {
        case KFile::eREAD:
            impl.mOpenMode = eOpenRead;
            break;
        case KFile::eWRITE:
        case KFile::eAPPEND:
            impl.mOpenMode = eOpenCreate;
            break;
        case KFile::eREAD_WRITE:
            impl.mOpenMode = eOpenReadWrite;
            break;
        default:
            return false;
    }
    // Attached only after the switch, so a stream of an unsupported kind is never taken over.
    impl.mStreamOwner->Attach(stream);
    return FinishOpen(true, checkCrc, openMainSection, info);
}

bool KFbx::ProjectOpenCheck(bool checkFormat, bool checkCrc, bool openMainSection,
                            KFbxFileHeaderInfo* info) {
    KFbxFileImpl& impl = *mImpl;
    if (info) {
        info->mDefaultRenderResolution.mIsOK = false;
        info->mCreationTimeStampPresent = false;
    }
    KChainedFile* owner = impl.mStreamOwner;
    // The header is read from where the stream stands, which need not be 0 for a caller's stream;
    // the position is restored after the end has been measured.
    const int64_t begin = owner->Tell();
    owner->Seek(2, 0);
    impl.mDataEnd = owner->Tell();
    owner->Seek(0, begin);

    // The binary header is tried first and the ASCII one only if that fails.
    if (!ReadBinaryHeader() && !ReadAsciiHeader()) {
        if (checkFormat) {
            impl.SetError(eFileCorrupted,
                          (KString("File is corrupted ") + impl.mOpenedName).GetBuffer());
            return false;
        }
        impl.mBinary = false;
        impl.mFileVersion = 1000;
    }
    // Marks where the data after the header starts: the first section, or the encryption header of
    // a protected file.
    int64_t position = impl.mStream->Tell();
    if (!ReadHeaderExtension(position, info)) return false;
    impl.mVersion2000OrLater = impl.mFileVersion > 1999;
    impl.mStream->Seek(0, position);

    int major = 0, minor = 0, revision = 0;
    SplitFbxVersion(impl.mFileVersion, major, minor, revision);
    if (impl.mFileVersion < 0 || major > 7 || (major == 7 && !impl.mFbx7Mode)) {
        KString text("FBX file version ");
        text += KString(major) + "." + KString(minor) + "." + KString(revision);
        text += " is not supported in this product";
        impl.SetError(eFileVersionNotSupportedYet, text.GetBuffer());
        // The section is recorded although the open fails, so GetSectionVersion(0) can still tell
        // the caller which version was refused.
        impl.mSectionStarts.assign(1, position);
        impl.mSectionVersions.assign(1, impl.mFileVersion);
        return false;
    }

    if (impl.mBinary && impl.mEncrypted) {
        const int64_t start = position + ENCRYPTION_HEADER_SIZE;
        // Enciphered data comes in blocks of 16 bytes, so a remainder of 4 reveals a trailing
        // checksum. With start = 200 and mDataEnd = 1004, 804 % 16 is 4, and mDataEnd drops to
        // 1000 below.
        impl.mHasChecksum = impl.mDataEnd >= start + 4 && (impl.mDataEnd - start) % 16 == 4;
        // Runs before mDataEnd is lowered, while the end still includes the checksum bytes.
        if (checkCrc && !CheckFileCrc()) return false;
        if (impl.mHasChecksum) impl.mDataEnd -= 4;
        uint8_t key[16];
        if (!ReadEncryptionHeader(key)) {
            impl.SetError(eFileCorrupted);
            return false;
        }
        impl.mStream = NewEncryptedFile(key, impl.mStreamOwner->Tell(), impl.mStreamOwner,
                                        KChainedFile::eREAD);
        if (!impl.mStream) {
            // As in BeginMainSection, mStream falls back to the file's own stream so that closing
            // does not meet a NULL.
            impl.mStream = impl.mStreamOwner;
            return false;
        }
    }
    // Scanning has to wait until a deciphering stream is in place, and has to precede
    // ProjectOpenSection, which looks its section up in mSectionStarts.
    if (impl.mBinary)
        ScanBinarySections();
    else
        ScanAsciiSections();
    return openMainSection ? ProjectOpenSection(0) : true;
}

// ----- Sections -----

bool KFbx::ProjectOpenSection(int section) {
    KFbxFileImpl& impl = *mImpl;
    // One section can be open at a time; ProjectCloseSection must come first. This refusal sets no
    // error.
    if (impl.mOpenSection != -1) return false;
    if (section < 0 || section >= int(impl.mSectionStarts.size())) {
        impl.SetError(eSectionDoesNotExist);
        return false;
    }
    impl.mOpenSection = section;
    KFbxFieldList* block = nullptr;
    // The main section is parsed once and then only rewound, so reopening it is cheap. Extension
    // sections are parsed anew each time, because ResetReadState deletes their blocks.
    if (section == 0 && impl.mMainBlock) {
        block = impl.mMainBlock;
        block->Rewind();
        impl.mCurrentBlock = block;
    } else {
        block = KFbxNew<KFbxFieldList>(impl.mStream, impl.mSectionStarts[size_t(section)],
                                       impl.mBinary, impl.mByteSwap, impl.mWideRecords);
        if (block) {
            // The scratch pool and the brace data belong to the file state and are lent to the
            // block before parsing starts.
            block->mScratchPool = &impl.mScratchPool;
            block->mBraces = &impl.mBraces;
        }
        bool ok = block && (impl.mBinary ? block->ParseBinary(impl.mDataEnd) : block->ParseAscii());
        impl.mCurrentBlock = ok ? block : nullptr;
        if (ok && impl.mBinary) ok = ReadFileId();
        if (!ok) {
            // Cleared before the block is deleted; otherwise ResetReadState would climb from a
            // dangling pointer and delete it a second time. That call also sets mOpenSection back
            // to -1, so another section can be tried.
            impl.mCurrentBlock = nullptr;
            KFbxDelete(block);
            ResetReadState();
            impl.SetError(eFileCorrupted);
            return false;
        }
        if (section == 0) {
            // Kept only after parsing and the file id check have both succeeded, so a broken block
            // is not reused.
            impl.mMainBlock = block;
            impl.mMainSectionKept = true;
        }
    }
    if (impl.mBinary) ReadNodeId();
    impl.mWriting = 0;
    return true;
}

bool KFbx::ProjectCloseSection() {
    KFbxFileImpl& impl = *mImpl;
    // A binary section being written ends with a null record at level 0 and then its footer. ASCII
    // sections need neither and go straight to ResetReadState.
    if (impl.mWriting && impl.mBinary && impl.mOpenSection >= 0) {
        if (impl.CanWrite()) {
            impl.mWriteLevel = 0;
            impl.WriteNullRecord();
            WriteSectionFooter();
        }
    } else if (!impl.mWriting && impl.mBinary && !impl.mWideRecords &&
               impl.mOpenMode == eOpenReadWrite && impl.mOpenSection == 0 &&
               impl.mSectionStarts.size() == 1 && impl.mMainBlock &&
               impl.mMainBlock->GetEndPosition() == impl.mDataEnd) {
        // An old file opened for writing by its caller gets its identification and footer.
        impl.mMainBlock->Rewind();
        // One of these entries is enough to leave the file as it is, so an identification is not
        // written twice.
        if (!impl.mMainBlock->FindEntry("FileId") && !impl.mMainBlock->FindEntry("Source") &&
            !impl.mMainBlock->FindEntry("CreationTime")) {
            // Steps back over the null record that ended the block: the new entries overwrite it,
            // and a fresh null record follows them. Without this, they would lie behind the end
            // mark.
            impl.mStream->Seek(0, impl.mDataEnd - KFbxFileImpl::NULL_RECORD_SIZE);
            impl.mWriting = 1;
            impl.mWriteLevel = 0;
            impl.mLevels[0] = KFbxRecordLevel();
            WriteFileId();
            impl.WriteNullRecord();
            WriteSectionFooter();
        }
    }
    // Sets mOpenSection to -1 and frees the section's block, unless it is the main one.
    ResetReadState();
    return true;
}

bool KFbx::ProjectCreateExtensionSection(bool overwriteLast) {
    KFbxFileImpl& impl = *mImpl;
    if (!impl.mBinary || !impl.mStream || !impl.mStream->IsOpen() || impl.mOpenSection != -1 ||
        impl.mWideRecords)
        return false;
    bool appended = true;
    // A file opened for reading and writing is extended at its end, whereas one being created
    // simply goes on at the current position.
    if (impl.mOpenMode == eOpenReadWrite && !impl.mEncrypted) {
        impl.mStream->Seek(2, 0);
        const int64_t end = impl.mStream->Tell();
        int64_t start = 0;
        int version = 0;
        if (ReadFooter(end, start, version)) {
            // The last section is replaced only if the footer found at the end of the file belongs
            // to it and it is not the main section, hence the size above 1. Otherwise the new
            // section goes after the existing data.
            if (overwriteLast && start != 0 && impl.mSectionStarts.size() > 1 &&
                impl.mSectionStarts.back() == start) {
                impl.mStream->Seek(0, start);
                // Cuts the old section off entirely, so no remains of it follow a shorter
                // replacement.
                impl.mStream->Truncate(start);
                impl.mSectionVersions.back() = impl.mFileVersion;
                impl.mOpenSection = int(impl.mSectionStarts.size()) - 1;
                appended = false;
            } else {
                impl.mStream->Seek(0, end);
            }
        } else if (!WriteFooter(0, impl.mFileVersion)) {
            return false;
        }
    } else if (impl.mOpenMode != eOpenCreate) {
        return false;
    }
    // With sections 0 and 1 present, appending makes the new one section 2, while overwriting
    // reuses index 1 and its start.
    if (appended) {
        impl.mSectionStarts.push_back(impl.mStream->Tell());
        impl.mSectionVersions.push_back(impl.mFileVersion);
        impl.mOpenSection = int(impl.mSectionStarts.size()) - 1;
    }
    impl.mWriting = 1;
    impl.mWriteLevel = 0;
    impl.mLevels[0] = KFbxRecordLevel();
    if (!WriteFileId()) {
        // Undoes the entry in both cases: an appended section was never completed, and an
        // overwritten one has already been cut from the file.
        impl.mSectionStarts.pop_back();
        impl.mSectionVersions.pop_back();
        impl.mOpenSection = -1;
        impl.mWriting = 0;
        return false;
    }
    return true;
}

int KFbx::GetExtensionSectionCount() const {
    const int count = int(mImpl->mSectionStarts.size());
    // Section 0 is the main section and does not count: 3 sections give 2 extensions, and 1 or 0
    // sections give 0.
    return count < 2 ? 0 : count - 1;
}

int KFbx::GetSectionVersion(int section) const {
    if (section < 0 || section >= int(mImpl->mSectionVersions.size())) return 0;
    return mImpl->mSectionVersions[size_t(section)];
}

// Gives 0 while no section is open, since the index is then -1 and falls outside the range.
int KFbx::GetCurrentSectionVersion() const { return GetSectionVersion(mImpl->mOpenSection); }

bool KFbx::ProjectClose(void** buffer, size_t* size) {
    KFbxFileImpl& impl = *mImpl;
    bool ok = true;
    if (impl.mStreamOwner && impl.mStreamOwner->IsOpen()) {
        ProjectCloseSection();
        // Fetched after the section is closed, so that its footer is included, and before the
        // streams are closed.
        if (buffer && size) *buffer = impl.mStreamOwner->GetMemoryBuffer(*size);
        ok = CloseStreams(impl);
    }
    // Deletes the streams and clears the paths, so the result of closing is kept in ok beforehand.
    ProjectReset();
    return ok;
}

}  // namespace QOR::Fbx
