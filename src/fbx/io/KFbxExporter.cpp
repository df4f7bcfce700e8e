/*
 * Runs an export from a file name to a finished file, on the calling thread or on the worker held
 * in the exporter's state. Initialize settles the format and the path; Export then passes through
 * ExportNow, which has CreateWriter make the writer and its file, hands over the options, writes
 * the document and takes back the error and message. The worker shares the writer, the progress
 * and the message with the calling thread, so Initialize, Export and Destruct wait for it before
 * they touch any of these.
 */
#include "fbx/io/KFbxExporter.h"

#include <cmath>

#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/io/KFbxBuiltInFormats.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/io/KFbxWriter.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxDocumentInfo.h"

namespace QOR::Fbx {

namespace {

// Real settings of no larger magnitude leave the writer's value alone.
constexpr double REAL_SETTING_EPSILON = 1e-10;

void ResetResolution(KFbxFileHeaderInfo* info) {
    if (info) info->mDefaultRenderResolution = KFbxCameraResolution();
}

}  // namespace

// The pointer is cleared because CreateWriter keeps a writer that is still held and makes one only
// when it is null.
void KFbxExporterState::ReleaseWriter() {
    KFbxDelete(mWriter);
    mWriter = nullptr;
}

KFbxExporter* KFbxExporter::Create(KFbxSdkManager* manager, const char* name) {
    return manager ? static_cast<KFbxExporter*>(manager->CreateObject(ClassId, name)) : nullptr;
}

KFbxExporter::KFbxExporter(KFbxSdkManager* manager, const char* name)
    : KFbxIO(manager, name),
      mState(KFbxNew<KFbxExporterState>()),
      mHeaderInfo(KFbxNew<KFbxFileHeaderInfo>()) {}

KFbxExporter::~KFbxExporter() = default;

// The state is null once Destruct has run, hence the test.
void KFbxExporter::WaitForWorker() {
    if (mState) mState->mThread.Wait();
}

// The wait comes first because a running export uses the writer, the settings and the state
// deleted here. The state goes after its writer, and the base class is torn down last.
void KFbxExporter::Destruct(bool recursive, bool dependents) {
    if (mState) {
        mState->mThread.Wait();
        mState->ReleaseWriter();
    }
    mMessage = "";
    ReleaseSettings();
    KFbxDelete(mState);
    mState = nullptr;
    KFbxDelete(mHeaderInfo);
    mHeaderInfo = nullptr;
    KFbxObject::Destruct(recursive, dependents);
}

// The wait must precede every change, since a running worker still reads the file name, format and
// writer. The result is that of SetFileName alone: a format that could not be found stays -1 and
// shows only when CreateWriter fails.
bool KFbxExporter::Initialize(const char* fileName, int format, KFbxIOSettings* settings) {
    mState->mThread.Wait();
    mState->ReleaseWriter();
    mMessage = "";
    ResetResolution(mHeaderInfo);
    UseSettings(settings);
    mState->mFormat = format < 0 ? DetectWriterFormat(fileName) : format;
    return SetFileName(fileName);
}

int KFbxExporter::DetectWriterFormat(const char* fileName) const {
    KFbxSdkManager* manager = GetSdkManager();
    const KFbxIOPluginRegistry* registry = manager ? manager->GetIOPluginRegistry() : nullptr;
    if (!registry) return -1;
    int format = -1;
    // Both tests are needed: a detection that reports success but leaves the format at -1 still
    // falls back to the native writer.
    if (registry->DetectWriterFileFormat(fileName, format) && format >= 0) return format;
    return registry->GetNativeWriterFormat();
}

bool KFbxExporter::CreateWriter() {
    if (mFileName.IsEmpty()) return false;
    if (!mState->mWriter) {
        KFbxSdkManager* manager = GetSdkManager();
        KFbxIOPluginRegistry* registry = manager ? manager->GetIOPluginRegistry() : nullptr;
        mState->mWriter =
            registry ? registry->CreateWriter(manager, this, mState->mFormat) : nullptr;
        if (!mState->mWriter) return false;
    }
    // A writer whose file cannot be created is deleted, so the next export starts with a new one.
    if (mState->mWriter->FileCreate(mFileName.GetBuffer())) return true;
    mState->ReleaseWriter();
    return false;
}

// Must run before the writer is released, since the code and text are read from it. A negative id
// means that the writer recorded no error.
void KFbxExporter::TakeWriterError(KFbxWriter& writer) {
    if (writer.GetLastErrorID() < 0)
        mError.SetCode(eUnidentifiedError);
    else
        TakeError(writer.GetLastErrorID(), writer.GetLastErrorString());
}

// Progress is reset only after the wait, because an earlier worker reports to the same object. The
// worker gets the bare document pointer, so the document must outlive the export; a non-blocking
// call returns whether the worker started, and GetThreadedResult gives the outcome.
bool KFbxExporter::Export(KFbxDocument* document, bool nonBlocking) {
    mState->mThread.Wait();
    mState->mProgress.Reset();
    if (!nonBlocking) return ExportNow(document);
    return mState->mThread.Start([this, document] { return ExportNow(document); });
}

bool KFbxExporter::ExportNow(KFbxDocument* document) {
    if (!document) {
        // Nothing to write makes no file: whatever is at the path stays.
        TakeError(KFbxWriter::eInvalidDocumentHandle,
                  KFbxErrorTables::Writer.mTexts[KFbxWriter::eInvalidDocumentHandle]);
        mState->mProgress.Complete("");
        return false;
    }
    if (!CreateWriter()) {
        mError.SetCode(eFileNotCreated);
        return false;
    }
    KFbxWriter& writer = *mState->mWriter;
    writer.SetProgress(&mState->mProgress);
    writer.SetMode(mMode);
    // The default of 0.0 is not passed on, while 0.5 and -0.5 both are, as the sign does not
    // count.
    if (std::fabs(mRealSetting) > REAL_SETTING_EPSILON) writer.SetRealSetting(mRealSetting);
    writer.SetFileExportVersion(mExportVersionTag);
    // Set before the write, so the document already names its new file while it is being written.
    // The document keeps these URLs even when the write fails.
    if (KFbxDocumentInfo* info = document->GetDocumentInfo()) {
        const KString url = KFbxPath::Clean(mFileName.GetBuffer());
        info->SrcDocumentUrl.Set(&url, eFbxKString);
        info->DocumentUrl.Set(&url, eFbxKString);
    }
    bool result = writer.Write(document);
    // A file the writer cannot complete (a short or failed final write) is no export.
    if (writer.IsFileOpen() && !writer.FileClose()) result = false;
    // The error and the message are copied out before ReleaseWriter deletes the writer that holds
    // them.
    if (!result) TakeWriterError(writer);
    writer.GetMessage(mMessage);
    mState->ReleaseWriter();
    mState->mProgress.Complete("");
    return result;
}

bool KFbxExporter::ExportToFbx(KFbxDocument* document, KFbx* fbx) {
    if (!fbx) {
        mError.SetCode(eFileNotCreated);
        return false;
    }
    // The table entry is null unless an FBX 5 writer was filled in. The chain below tests it and
    // the document before the call dereferences either.
    const KFbxBuiltInFormats::WriteToFbx write = KFbxGetBuiltInFormats().mWriteToFbx;
    const bool result = document && write &&
                        write(GetSdkManager(), this, mState->mFormat, *fbx, *document, mMessage);
    if (!result) mError.SetCode(eOutOfDiskSpace);
    return result;
}

}  // namespace QOR::Fbx
