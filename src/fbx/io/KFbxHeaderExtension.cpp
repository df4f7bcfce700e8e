// KFbx: the header extension, the block "FBXHeaderExtension" that opens every file the toolkit
// writes: its versions, protection, current camera resolution, creation time stamp, creator and
// flags.
#include "fbx/core/KChainedFile.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFieldList.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/io/KFbxFileImpl.h"
#include "fbx/io/KFbxWriter.h"

namespace QOR::Fbx {

namespace {

constexpr char HEADER_EXTENSION[] = "FBXHeaderExtension";
// The reader takes the camera above 1000, the time stamp and creator above 1001 and the flags
// above 1002, so 1003 makes it look for all of them.
constexpr int HEADER_VERSION = 1003;
// Passes the reader's test for a version above 999.
constexpr int TIME_STAMP_VERSION = 1000;

// Pairs a field name with the time stamp member it fills, so that reading and writing walk the
// same table and cannot drift apart.
struct TimeStampField {
    const char* name;
    int KFbxTimeStamp::*member;
};
const TimeStampField TIME_STAMP_FIELDS[] = {{"Year", &KFbxTimeStamp::mYear},
                                            {"Month", &KFbxTimeStamp::mMonth},
                                            {"Day", &KFbxTimeStamp::mDay},
                                            {"Hour", &KFbxTimeStamp::mHour},
                                            {"Minute", &KFbxTimeStamp::mMinute},
                                            {"Second", &KFbxTimeStamp::mSecond},
                                            {"Millisecond", &KFbxTimeStamp::mMillisecond}};

}  // namespace

// A file without a header extension is no error: the result is true and the version stays as it
// was. False means a block that could not be parsed, an unsupported encryption type, or a header
// that info refused.
bool KFbx::ReadHeaderExtension(int64_t& position, KFbxFileHeaderInfo* info) {
    KFbxFileImpl& impl = *mImpl;
    int64_t found = position, start = 0, end = 0;
    {
        KFbxFieldList finder(impl.mStream, position, impl.mBinary, impl.mByteSwap,
                             impl.mWideRecords);
        if (!finder.FindHeaderExtension(HEADER_EXTENSION, found, start, end)) {
            // The search has moved the stream, so it is put back where the caller had it.
            impl.mStream->Seek(0, position);
            return true;
        }
    }
    // Only in binary form does the caller's position move to the one the search reports; in text
    // form it stays.
    if (impl.mBinary) position = found;
    auto* block = KFbxNew<KFbxFieldList>(impl.mStream, start, impl.mBinary, impl.mByteSwap,
                                         impl.mWideRecords);
    if (block) {
        // The block borrows the file's scratch pool and brace table, which belong to impl and
        // outlive it.
        block->mScratchPool = &impl.mScratchPool;
        block->mBraces = &impl.mBraces;
    }
    if (!block || !(impl.mBinary ? block->ParseBinary(end) : block->ParseAscii())) {
        KFbxDelete(block);
        impl.SetError(eFileCorrupted);
        return false;
    }
    // The named reads below look in the current block, so it has to be set before the first of
    // them.
    impl.mCurrentBlock = block;
    const int headerVersion = FieldReadIntNamed("FBXHeaderVersion", 0);
    // A header without "FBXVersion" keeps the version of the first line or binary header.
    impl.mFileVersion = FieldReadIntNamed("FBXVersion", impl.mFileVersion);
    bool ok = true;
    if (impl.mBinary) {
        // A missing field reads as 0, which means not encrypted.
        const int encryption = FieldReadIntNamed("EncryptionType", 0);
        if (encryption == 0 || encryption == 1) {
            impl.mEncrypted = encryption == 1;
        } else {
            impl.SetError(eFileVersionNotSupportedYet, "Encryption type is not supported");
            // The return is delayed so that info is still filled and the block below is still
            // released.
            ok = false;
        }
    }
    if (info) {
        ReadHeaderExtensionFields(info, headerVersion);
        info->ReadExtendedHeaderInformation(this);
    }
    // Cleared before the delete so that no pointer to the freed block remains.
    impl.mCurrentBlock = nullptr;
    KFbxDelete(block);
    if (!ok) return false;
    // By now the block is gone, so AcceptHeader can judge only what info has collected. Further
    // header fields have to be read in ReadExtendedHeaderInformation, which runs while the block
    // is open.
    return info ? info->AcceptHeader(this) : true;
}

// Each group of fields is read only from the header version that introduced it; for older headers
// info keeps the values it came with.
void KFbx::ReadHeaderExtensionFields(KFbxFileHeaderInfo* info, int headerVersion) {
    if (headerVersion > 1000 && FieldReadBegin("CurrentCameraResolution")) {
        if (FieldReadBlockBegin()) {
            KFbxCameraResolution& resolution = info->mDefaultRenderResolution;
            resolution.mCameraName = FieldReadStringNamed("CameraName", "");
            resolution.mResolutionMode = FieldReadStringNamed("CameraResolutionMode", "");
            resolution.mResolutionW = FieldReadDoubleNamed("CameraResolutionW", 0.0);
            resolution.mResolutionH = FieldReadDoubleNamed("CameraResolutionH", 0.0);
            // Set once the block opens, even if some of its fields were missing and took their
            // defaults.
            resolution.mIsOK = true;
        }
        FieldReadBlockEnd();
        FieldReadEnd();
    }
    if (headerVersion > 1001) {
        if (FieldReadBegin("CreationTimeStamp")) {
            // A missing version reads as 0, so such a time stamp is ignored and not marked
            // present.
            if (FieldReadBlockBegin() && FieldReadIntNamed("Version", 0) > 999) {
                info->mCreationTimeStampPresent = true;
                for (const TimeStampField& field : TIME_STAMP_FIELDS)
                    info->mCreationTimeStamp.*field.member = FieldReadIntNamed(field.name, 0);
            }
            FieldReadBlockEnd();
            FieldReadEnd();
        }
        info->mCreator = FieldReadStringNamed("Creator", "");
    }
    if (headerVersion > 1002 && FieldReadBegin("OtherFlags")) {
        if (FieldReadBlockBegin()) {
            // Only the value 1 sets a flag; a missing field or another number clears it.
            info->mPLE = FieldReadIntNamed("FlagPLE", 0) == 1;
            info->mIOPlugin = FieldReadIntNamed("FlagIOPlugin", 0) == 1;
            FieldReadBlockEnd();
        }
        FieldReadEnd();
    }
}

// Writes just the contents of the extension, so it belongs between WriteHeaderExtensionBegin and
// WriteHeaderExtensionEnd. Of info, only the camera resolution is used; version, time stamp and
// creator come from the file's own state and the toolkit.
bool KFbx::WriteHeaderExtension(KFbxFileHeaderInfo* info) {
    KFbxFileImpl& impl = *mImpl;
    FieldWriteIntNamed("FBXHeaderVersion", HEADER_VERSION);
    FieldWriteIntNamed("FBXVersion", impl.mFileVersion);
    // Binary only, to match the reader, which looks for this field in binary files alone.
    if (impl.mBinary) FieldWriteIntNamed("EncryptionType", impl.mEncrypted ? 1 : 0);
    // The block is left out when the mode is empty, even if the resolution is marked present.
    if (info && info->mDefaultRenderResolution.mIsOK &&
        !info->mDefaultRenderResolution.mResolutionMode.IsEmpty()) {
        const KFbxCameraResolution& resolution = info->mDefaultRenderResolution;
        FieldWriteBegin("CurrentCameraResolution");
        FieldWriteBlockBegin();
        FieldWriteStringNamed("CameraName", resolution.mCameraName);
        FieldWriteStringNamed("CameraResolutionMode", resolution.mResolutionMode);
        FieldWriteDoubleNamed("CameraResolutionW", resolution.mResolutionW);
        FieldWriteDoubleNamed("CameraResolutionH", resolution.mResolutionH);
        FieldWriteBlockEnd();
        FieldWriteEnd();
    }
    FieldWriteBegin("CreationTimeStamp");
    FieldWriteBlockBegin();
    FieldWriteIntNamed("Version", TIME_STAMP_VERSION);
    for (const TimeStampField& field : TIME_STAMP_FIELDS)
        FieldWriteIntNamed(field.name, impl.mCreationTime.*field.member);
    FieldWriteBlockEnd();
    FieldWriteEnd();
    FieldWriteStringNamed("Creator", KFbxCreatorString(false));
    // Files of a writer that a plug-in registered say so; a writer the registry does not list
    // is not taken for one.
    if (impl.mWriter && impl.mWriter->IsFromPlugin()) {
        FieldWriteBegin("OtherFlags");
        FieldWriteBlockBegin();
        // The block appears only for plug-in writers, so its absence reads back as a flag that is
        // not set.
        FieldWriteIntNamed("FlagIOPlugin", 1);
        FieldWriteBlockEnd();
        FieldWriteEnd();
    }
    return true;
}

// Leaves both the field and its block open for the contents; WriteHeaderExtensionEnd closes them
// in reverse order.
void KFbx::WriteHeaderExtensionBegin() {
    FieldWriteBegin(HEADER_EXTENSION);
    FieldWriteBlockBegin();
}

void KFbx::WriteHeaderExtensionEnd() {
    FieldWriteBlockEnd();
    FieldWriteEnd();
}

}  // namespace QOR::Fbx
