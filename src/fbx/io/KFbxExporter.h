// KFbxExporter: writes a document (normally a KFbxScene) into a file of any registered writer
// format. Initialize only chooses the format (by the file's extension, else the FBX writer of
// the current form); the writer and the file are made when the export starts, the writer gets
// the export version tag, mode and real setting and the settings, and it is deleted when the
// export ends. The write runs on the calling thread or on a worker thread of the exporter's
// own; resetting or destroying the exporter, or starting another export, waits for the worker
// without a time limit.
//
// An export succeeds only when the writer wrote the document and completed the file; otherwise
// the exporter keeps the writer's error code and text. A missing document makes no file.
#pragma once

#include "fbx/core/KFbxProgress.h"
#include "fbx/io/KFbxIO.h"
#include "fbx/io/KFbxIOThread.h"

namespace QOR::Fbx {

class KFbx;
class KFbxDocument;
class KFbxFileHeaderInfo;
class KFbxIOSettings;
class KFbxWriter;

struct KFbxExporterState {
    // Deletes the writer.
    void ReleaseWriter();

    int mFormat = -1;
    KFbxWriter* mWriter = nullptr;
    KFbxIOThread mThread;
    KFbxProgress mProgress;
};

class KFbxExporter : public KFbxIO {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxExporter];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxExporter* Create(KFbxSdkManager* manager, const char* name);
    KFbxExporter(KFbxSdkManager* manager, const char* name);

    // A negative format is found from the name's extension, else the FBX writer of the current
    // form. Without settings the exporter makes its own ("IOSRoot"). True.
    virtual bool Initialize(const char* fileName, int format = -1,
                            KFbxIOSettings* settings = nullptr);

    // Waits for a worker still held; then writes here or, non-blocking, on a new worker (true
    // when it started).
    bool Export(KFbxDocument* document, bool nonBlocking = false);
    bool ExportNow(KFbxDocument* document);
    // Writes a scene into a field file that the caller has open, with the FBX 5 writer.
    bool ExportToFbx(KFbxDocument* document, KFbx* fbx);
    bool IsRunning() const { return mState->mThread.IsRunning(); }
    bool GetThreadedResult() const { return mState->mThread.GetResult(); }

    void SetFileExportVersion(const KString& versionTag) { mExportVersionTag = versionTag; }
    const KString& GetFileExportVersion() const { return mExportVersionTag; }
    // Handed to the writer when its magnitude exceeds 1e-10.
    void SetRealSetting(double value) { mRealSetting = value; }
    void SetMode(int mode) { mMode = mode; }

    KFbxFileHeaderInfo* GetFileHeaderInfo() const { return mHeaderInfo; }
    int GetFormat() const { return mState->mFormat; }
    KFbxProgress& GetProgress() { return mState->mProgress; }

protected:
    ~KFbxExporter() override;
    void WaitForWorker() override;
    void Destruct(bool recursive, bool dependents) override;

private:
    int DetectWriterFormat(const char* fileName) const;
    // The writer of the format with its file created; false (and no writer) otherwise.
    bool CreateWriter();
    // The writer's error, with its code and text; an unidentified error when it has none.
    void TakeWriterError(KFbxWriter& writer);

    KFbxExporterState* mState;
    KString mExportVersionTag;
    double mRealSetting = 0.0;
    int mMode = 0;
    KFbxFileHeaderInfo* mHeaderInfo;
};

}  // namespace QOR::Fbx
