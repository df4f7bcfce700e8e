/*
 * Takes one file from opening to a filled document. Both Initialize forms reset the importer,
 * settle the format id and call Open, which creates a reader through the registry and collects the
 * version, axis system, unit and statistics. ImportNow then reopens the file by name if no reader
 * is held, has the reader fill the document and adds the scene information and messages. Because
 * ImportNow may run on the worker, Open and CloseReader must not wait for that thread; the waiting
 * is done in outer calls such as Import, Reset and ReleaseReader.
 */
#include "fbx/io/KFbxImporter.h"

#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFile.h"
#include "fbx/io/KFbxBuiltInFormats.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/io/KFbxFileProbe.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/io/KFbxReader.h"
#include "fbx/io/SplitFbxVersion.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"

namespace QOR::Fbx {

namespace {

constexpr const char* CURRENT_TAKE_OPTION = "Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name";
constexpr const char* NO_READER = "Corrupted or invalid file.";

KFbxIOPluginRegistry* RegistryOf(const KFbxObject* object) {
    KFbxSdkManager* manager = object->GetSdkManager();
    return manager ? manager->GetIOPluginRegistry() : nullptr;
}

void SetString(KFbxProperty& property, const KString& value) { property.Set(&value, eFbxKString); }

}  // namespace

// The axis system and unit go back to the values a new state has, so nothing learned from one file
// is reported for the next.
void KFbxImporterState::ClearReader() {
    KFbxDelete(mReader);
    mReader = nullptr;
    mAxisSystem = KFbxAxisSystem(2, 2, 0);
    mSystemUnit = KFbxSystemUnit();
    mStatistics.Reset();
}

KFbxImporter* KFbxImporter::Create(KFbxSdkManager* manager, const char* name) {
    return manager ? static_cast<KFbxImporter*>(manager->CreateObject(ClassId, name)) : nullptr;
}

KFbxImporter::KFbxImporter(KFbxSdkManager* manager, const char* name)
    : KFbxIO(manager, name),
      mState(KFbxNew<KFbxImporterState>()),
      mHeaderInfo(KFbxNew<KFbxFileHeaderInfo>()) {
    // Reset uses both objects allocated above, so it can only run in the body.
    Reset();
}

// Owned objects are released in Destruct, not here.
KFbxImporter::~KFbxImporter() = default;

void KFbxImporter::WaitForWorker() {
    if (mState) mState->mThread.Wait();
}

// Reset comes first because it needs mState to wait for the worker and close the reader; only then
// can the state be deleted. Afterwards mState is null, which Reset, ReleaseReader, IsFBX and
// WaitForWorker check for.
void KFbxImporter::Destruct(bool recursive, bool dependents) {
    Reset();
    KFbxDelete(mHeaderInfo);
    mHeaderInfo = nullptr;
    ReleaseSettings();
    KFbxDelete(mState);
    mState = nullptr;
    DestroyStream();
    KFbxObject::Destruct(recursive, dependents);
}

// ----- Opening -----

bool KFbxImporter::Initialize(const char* fileName, int format, KFbxIOSettings* settings) {
    // Reset empties mFileName, so it has to precede SetFileName.
    Reset();
    UseSettings(settings);
    if (format < 0) format = DetectReaderFormat(fileName);
    mState->mFormat = format;
    SetFileName(fileName);
    if (!Open(nullptr)) return false;
    SizeProgress();
    return true;
}

bool KFbxImporter::InitializeFromStream(KFile* stream, int, KFbxIOSettings* settings) {
    Reset();
    UseSettings(settings);
    const KFbxIOPluginRegistry* registry = RegistryOf(this);
    // Without a registry the id is -1, no reader can be created and Open fails.
    mState->mFormat = registry ? registry->GetNativeReaderFormat() : -1;
    // Caught here because Open takes a null stream as a request to open by file name.
    if (!stream) {
        mError.SetCode(eUninitializedFilename);
        return false;
    }
    if (!Open(stream)) return false;
    SizeProgress();
    return true;
}

// Adds up the counts of all statistics items: items of 10 and 5 objects give a total of 15. The
// loop ends at the first index for which GetItemPair returns false.
void KFbxImporter::SizeProgress() {
    float total = 0.0f;
    KString item;
    int count = 0;
    for (int i = 0; mState->mStatistics.GetItemPair(i, item, count); ++i) total += float(count);
    mState->mProgress.SetTotal(total);
}

// An unknown or absent extension is no error here: the FBX reader is tried, and opening the file
// decides.
int KFbxImporter::DetectReaderFormat(const char* fileName) const {
    const KFbxIOPluginRegistry* registry = RegistryOf(this);
    if (!registry) return -1;
    int format = -1;
    if (registry->DetectReaderFileFormat(fileName, format) && format >= 0) return format;
    return registry->GetNativeReaderFormat();
}

bool KFbxImporter::Open(KFile* stream) {
    if (!stream && mFileName.IsEmpty()) {
        mError.SetCode(eUninitializedFilename);
        return false;
    }
    mState->ClearReader();
    // A stream already held is kept when it is passed in again; any other is destroyed before
    // being replaced.
    if (stream != mStream) DestroyStream();
    mStream = stream;
    mOptionsRead = false;

    KFbxIOPluginRegistry* registry = RegistryOf(this);
    KFbxReader* reader =
        registry ? registry->CreateReader(GetSdkManager(), this, mState->mFormat) : nullptr;
    if (!reader) {
        mError.SetCodeAndMessage(eFileCorrupted, NO_READER);
        // The stream passed in is already owned, so it is destroyed on failure too and the caller
        // must not touch it again.
        DestroyStream();
        return false;
    }
    // Stored before opening, so that CloseReader deletes the reader on the failure paths below.
    mState->mReader = reader;
    int flags = 0;
    if (mState->mReadGlobalSettings) flags |= KFbxReader::eReadGlobalSettings;
    if (mState->mReadStatistics) flags |= KFbxReader::eReadStatistics;
    // The open flags reach the reader only when it opens by name; a stream is opened without them.
    const bool opened = mStream ? reader->FileOpenStream(mStream)
                                : reader->FileOpenWithFlags(mFileName.GetBuffer(), flags);
    if (!opened) {
        // Codes outside the range from eFileCorrupted to eFileNotOpened become eUnidentifiedError.
        // Code and text are fetched before CloseReader deletes the reader that holds them.
        const int code = reader->GetLastErrorID();
        TakeError(code >= eFileCorrupted && code <= eFileNotOpened ? code : eUnidentifiedError,
                  reader->GetLastErrorString());
        CloseReader();
        return false;
    }
    reader->GetAxisInfo(&mState->mAxisSystem, &mState->mSystemUnit);
    reader->GetStatistics(&mState->mStatistics);
    reader->GetVersion(mFileVersion[0], mFileVersion[1], mFileVersion[2]);
    if (IsFBX()) {
        // Any 7.x file passes, while major version 8 is refused. The limit applies to FBX formats
        // alone, since other formats number their versions in their own way.
        if (mFileVersion[0] > 7) {
            KString text("FBX File version ");
            text += KString(mFileVersion[0]);
            text += " is not supported in this product";
            mError.SetCodeAndMessage(eFileVersionNotSupportedYet, text.GetBuffer());
            CloseReader();
            return false;
        }
        KFbxCameraResolution& resolution = mHeaderInfo->mDefaultRenderResolution;
        resolution.mIsOK =
            reader->GetCurrentCameraResolution(resolution.mCameraName, resolution.mResolutionMode,
                                               resolution.mResolutionW, resolution.mResolutionH);
    }
    return true;
}

void KFbxImporter::CloseReader() {
    // The reader goes before the stream it may have been opened on.
    mState->ClearReader();
    DestroyStream();
    mOptionsRead = false;
}

void KFbxImporter::DestroyStream() {
    KFbxDelete(mStream);
    mStream = nullptr;
}

int KFbxImporter::ProbeFbxVersion() {
    // -2 means not probed yet and -1 means the probe failed, so a failed probe is remembered and
    // not repeated.
    if (mProbedVersion == -2) {
        if (!mFileName.IsEmpty())
            mProbedVersion = KFbxProbeFileVersion(mFileName.GetBuffer());
        else
            mProbedVersion = mStream ? KFbxProbeStreamVersion(*mStream) : -1;
    }
    return mProbedVersion;
}

// ----- The file's information -----

void KFbxImporter::GetFileVersion(int& major, int& minor, int& revision) const {
    if (mFileVersion[0] >= 1 && mFileVersion[0] <= 4) {
        major = 5, minor = 0, revision = 0;
        return;
    }
    major = mFileVersion[0], minor = mFileVersion[1], revision = mFileVersion[2];
}

bool KFbxImporter::IsFBX() const {
    const KFbxIOPluginRegistry* registry = RegistryOf(this);
    return registry && mState && registry->ReaderIsFBX(mState->mFormat);
}

bool KFbxImporter::ReadImportOptions(bool quiet) {
    if (!mState->mReader && !Open(nullptr)) return false;
    if (mState->mReader->GetReadOptions(!quiet)) {
        FillTakeInfoList();
        return true;
    }
    if (!quiet) mError.SetCode(eUnidentifiedError);
    return false;
}

// Takes and scene information are copied because the reader's own go away with it; the copies
// outlive ReleaseReader.
void KFbxImporter::FillTakeInfoList() {
    DeleteTakes();
    if (const KBaseArray<KFbxTakeInfo*>* takes = mState->mReader->GetTakeInfo()) {
        for (int i = 0; i < takes->GetCount(); ++i) {
            if (!(*takes)[i]) continue;
            KFbxTakeInfo* copy = KFbxNew<KFbxTakeInfo>(*(*takes)[i]);
            // A negative index means the array did not take the copy, which would otherwise leak.
            if (copy && mTakes.Add(copy) < 0) KFbxDelete(copy);
        }
    }
    DestroySceneInfo();
    if (KFbxDocumentInfo* info = mState->mReader->GetSceneInfo()) {
        mSceneInfo = KFbxDocumentInfo::Create(GetSdkManager(), "");
        if (mSceneInfo) mSceneInfo->Copy(*info);
    }
    // The name comes from the importer's settings, not from the take list.
    mCurrentTakeName = mIOSettings ? mIOSettings->GetStringProp(CURRENT_TAKE_OPTION, "") : "";
}

void KFbxImporter::DestroySceneInfo() {
    KFbxSdkManager* manager = GetSdkManager();
    // The manager may have destroyed the object already, so the pointer is looked up there before
    // it is used.
    if (mSceneInfo && manager && manager->IsObjectRegistered(mSceneInfo)) mSceneInfo->Destroy();
    mSceneInfo = nullptr;
}

void KFbxImporter::DeleteTakes() {
    for (int i = 0; i < mTakes.GetCount(); ++i) KFbxDelete(mTakes[i]);
    mTakes.Clear();
}

int KFbxImporter::GetAnimStackCount() {
    if (!IsFBX()) return 0;
    // mOptionsRead is set only on success, so a failed read is tried again at the next question.
    // CloseReader clears it for the next file.
    if (!mOptionsRead) {
        if (!ReadImportOptions(false)) return 0;
        mOptionsRead = true;
    }
    return mTakes.GetCount();
}

KString KFbxImporter::GetActiveAnimStackName() {
    if (!IsFBX()) return KString("");
    if (!mOptionsRead) {
        if (!ReadImportOptions(false)) return KString("");
        mOptionsRead = true;
    }
    return mCurrentTakeName;
}

const KFbxTakeInfo* KFbxImporter::GetTakeInfo(int index) const {
    return index >= 0 && index < mTakes.GetCount() ? mTakes[index] : nullptr;
}

// ----- Importing -----

bool KFbxImporter::Import(KFbxDocument* document, bool nonBlocking) {
    mState->mThread.Wait();
    if (!nonBlocking) return ImportNow(document);
    // The worker holds plain pointers, so the document must stay alive until the worker ends.
    return mState->mThread.Start([this, document] { return ImportNow(document); });
}

bool KFbxImporter::ImportNow(KFbxDocument* document) {
    // After ReleaseReader the file name is still known, so the import can open the file again.
    if (!mState->mReader && !Open(nullptr)) return false;
    KFbxReader* reader = mState->mReader;
    reader->SetProgress(&mState->mProgress);
    mState->mProgress.Reset();
    // The result is not checked: the outcome of the import depends on Read alone.
    if (IsFBX()) ReadImportOptions(false);
    const bool result = reader->Read(document);
    if (result && document) {
        if (!document->GetDocumentInfo())
            document->SetDocumentInfo(KFbxDocumentInfo::Create(GetSdkManager(), ""));
        KFbxDocumentInfo* info = document->GetDocumentInfo();
        if (info && mSceneInfo) {
            // Copy replaces the whole information, so the embedded URL set during the read is
            // saved first and put back if it is not empty.
            const KString embedded = info->EmbeddedUrl.GetStringValue();
            info->Copy(*mSceneInfo);
            if (!embedded.IsEmpty()) SetString(info->EmbeddedUrl, embedded);
        }
    }
    // Done outside the success check, so a failed read also records the source path when the
    // document has information.
    if (document && document->GetDocumentInfo())
        SetString(document->GetDocumentInfo()->SrcDocumentUrl,
                  KFbxPath::Clean(mFileName.GetBuffer()));
    reader->GetMessage(mMessage);
    if (!result) TakeError(reader->GetLastErrorID(), reader->GetLastErrorString());
    mState->mProgress.Complete("");
    return result;
}

// Bypasses the importer's own reader and stream. It fails if the document is not a KFbxScene or if
// no function is set for reading from an open field file.
bool KFbxImporter::ImportFromFbx(KFbxDocument* document, KFbx* fbx) {
    if (!fbx) {
        mError.SetCode(eFileNotCreated);
        return false;
    }
    KFbxScene* scene = KFbxCast<KFbxScene>(document);
    const KFbxBuiltInFormats::ReadFromFbx read = KFbxGetBuiltInFormats().mReadFromFbx;
    const bool result =
        scene && read && read(GetSdkManager(), this, mState->mFormat, *fbx, *scene, mMessage);
    if (!result) mError.SetCode(eUnidentifiedError);
    return result;
}

// The wait must come first, since the worker uses the reader and lists released below. The format
// id, open options and settings are kept.
void KFbxImporter::Reset() {
    if (!mState) return;
    mState->mThread.Wait();
    CloseReader();
    DeleteTakes();
    mCurrentTakeName = "";
    DestroySceneInfo();
    mFileVersion[0] = mFileVersion[1] = mFileVersion[2] = 0;
    mFileName = "";
    mMessage = "";
    if (mHeaderInfo) mHeaderInfo->Reset();
    mProbedVersion = -2;
}

// Unlike Reset, this keeps the name, version, takes and scene information.
void KFbxImporter::ReleaseReader() {
    if (!mState) return;
    mState->mThread.Wait();
    CloseReader();
}

}  // namespace QOR::Fbx
