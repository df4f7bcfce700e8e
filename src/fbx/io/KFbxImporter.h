// KFbxImporter: the single entry point through which a file of any registered format is read
// into a document. Initialize picks a reader through the plug-in registry (by the file's
// extension, else the FBX reader), opens the file or stream with it and learns the file's
// version, axis system, unit and object statistics; the takes are read on demand. Import then
// lets the reader fill a document (normally a KFbxScene), on the calling thread or on a worker
// thread of the importer's own.
//
// While a non-blocking import runs, the caller uses neither the importer nor the document but
// polls IsRunning; resetting or destroying the importer, or starting another import, waits for
// the worker without a time limit. Every failure leaves a code and a text in the error
// (KFbxIO.h).
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxProgress.h"
#include "fbx/core/KFbxSystemUnit.h"
#include "fbx/io/KFbxIO.h"
#include "fbx/io/KFbxIOThread.h"
#include "fbx/io/KFbxStatistics.h"
#include "fbx/scene/KFbxAxisSystem.h"

namespace QOR::Fbx {

class KFile;
class KFbx;
class KFbxDocument;
class KFbxDocumentInfo;
class KFbxFileHeaderInfo;
class KFbxIOSettings;
class KFbxReader;
class KFbxTakeInfo;

// What the importer knows of the open file, and its worker.
struct KFbxImporterState {
    KFbxImporterState() : mAxisSystem(2, 2, 0) {}

    // Deletes the reader and returns the file's information to its defaults; the worker is
    // not touched (the worker itself opens files).
    void ClearReader();

    int mFormat = -1;
    KFbxReader* mReader = nullptr;
    // Open options (KFbxReader::EOpenFlag).
    bool mReadGlobalSettings = false;
    bool mReadStatistics = true;
    KFbxAxisSystem mAxisSystem;
    KFbxSystemUnit mSystemUnit;
    KFbxStatistics mStatistics;
    KFbxIOThread mThread;
    KFbxProgress mProgress;
};

class KFbxImporter : public KFbxIO {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxImporter];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxImporter* Create(KFbxSdkManager* manager, const char* name);
    KFbxImporter(KFbxSdkManager* manager, const char* name);

    // Reads from a stream (made with KFbxNew, owned by the importer from here on) with the FBX
    // reader; the format is not used.
    virtual bool InitializeFromStream(KFile* stream, int format = -1,
                                      KFbxIOSettings* settings = nullptr);
    // A negative format is found from the name's extension, else the FBX reader. Without
    // settings the importer makes its own ("IOSRoot").
    virtual bool Initialize(const char* fileName, int format = -1,
                            KFbxIOSettings* settings = nullptr);
    virtual KFile* GetStream() const { return mStream; }

    // Major versions 1 to 4 read as 5.0.0.
    void GetFileVersion(int& major, int& minor, int& revision) const;
    bool IsFBX() const;
    // The file's takes (read once, on the first question); 0 and "" for other formats.
    int GetAnimStackCount();
    KString GetActiveAnimStackName();
    // NULL outside the takes read.
    const KFbxTakeInfo* GetTakeInfo(int index) const;
    KFbxDocumentInfo* GetSceneInfo() const { return mSceneInfo; }

    // Waits for a worker still held; then reads into the document here or, non-blocking, on a
    // new worker (true when it started).
    bool Import(KFbxDocument* document, bool nonBlocking = false);
    bool ImportNow(KFbxDocument* document);
    // Reads a scene held inside a field file that the caller has open, with the FBX 5 reader.
    bool ImportFromFbx(KFbxDocument* document, KFbx* fbx);
    // A non-blocking import is under way.
    bool IsRunning() const { return mState->mThread.IsRunning(); }
    // The result of the last non-blocking import once it ended.
    bool GetThreadedResult() const { return mState->mThread.GetResult(); }

    // Waits for the worker and forgets the file: reader, stream, takes, scene information,
    // version, name, message and header information.
    void Reset();
    // Waits for the worker and closes the reader (and the stream).
    void ReleaseReader();

    KFbxFileHeaderInfo* GetFileHeaderInfo() const { return mHeaderInfo; }
    KFbxReader* GetReader() const { return mState->mReader; }
    int GetFormat() const { return mState->mFormat; }
    const KFbxAxisSystem& GetAxisSystem() const { return mState->mAxisSystem; }
    const KFbxSystemUnit& GetSystemUnit() const { return mState->mSystemUnit; }
    const KFbxStatistics& GetStatistics() const { return mState->mStatistics; }
    KFbxProgress& GetProgress() { return mState->mProgress; }
    // The version the FBX file's (or stream's) header gives, probed once until the next
    // Initialize or Reset; -1 when it does not open as an FBX file.
    int ProbeFbxVersion();

protected:
    ~KFbxImporter() override;
    void WaitForWorker() override;
    // Waits for the worker, then lets everything go.
    void Destruct(bool recursive, bool dependents) override;

private:
    int DetectReaderFormat(const char* fileName) const;
    // Makes and opens the reader for the file name, or for the stream given (which becomes
    // the one held).
    bool Open(KFile* stream);
    // The reader released, the stream destroyed; the worker is not touched.
    void CloseReader();
    void DestroyStream();
    bool ReadImportOptions(bool quiet);
    void FillTakeInfoList();
    void DeleteTakes();
    void DestroySceneInfo();
    // The progress counts every object the statistics list.
    void SizeProgress();

    KFbxImporterState* mState;
    KFile* mStream = nullptr;
    bool mOptionsRead = false;
    KBaseArray<KFbxTakeInfo*> mTakes;
    KFbxDocumentInfo* mSceneInfo = nullptr;
    KString mCurrentTakeName;
    int mFileVersion[3] = {0, 0, 0};
    KFbxFileHeaderInfo* mHeaderInfo;
    // The probe's version; -2 until probed.
    int mProbedVersion = -2;
};

}  // namespace QOR::Fbx
