// KFbxReader: the base of every format reader. The importer talks to a reader only through the
// virtual operations here, in this order: open the file (or a stream), report the version, the
// axis system and unit, the object statistics, the scene information and takes, and then read
// a document. The base also keeps the current camera resolution of the opened file, the IO
// settings, the error over the reader's message table and the message text of the last read,
// and tells the manager's plug-ins before and after an import.
#pragma once

#include "fbx/core/KError.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFile;
class KFbxAxisSystem;
class KFbxDocument;
class KFbxFile;
class KFbxDocumentInfo;
class KFbxIOSettings;
class KFbxNode;
class KFbxObject;
class KFbxProgress;
class KFbxScene;
class KFbxSdkManager;
class KFbxStatistics;
class KFbxSystemUnit;
class KFbxTakeInfo;
struct KFbxCameraResolution;
template <typename T> class KBaseArray;

class KFbxReader {
public:
    // Codes of the reader's message table.
    enum EError {
        eFileCorrupted = 0,
        eFileVersionNotSupportedYet = 1,
        eFileVersionNotSupportedAnymore = 2,
        eFileNotOpened = 3,
        eFileNotCreated = 4,
        eWrongPassword = 5,
        eStreamOptionsNotSet = 6,
        eInvalidDocumentHandle = 7,
        eDocumentNotSupported = 8,
        eUnidentifiedError = 9
    };
    // What FileOpenWithFlags asks of the FBX readers while they open.
    enum EOpenFlag {
        eReadGlobalSettings = 0x1,
        eReadStatistics = 0x2
    };

    KFbxReader(KFbxSdkManager* manager, int formatId);
    // Removes the file made to read a stream from.
    virtual ~KFbxReader();
    KFbxReader(const KFbxReader&) = delete;
    KFbxReader& operator=(const KFbxReader&) = delete;

    // 0.0.0 here.
    virtual void GetVersion(int& major, int& minor, int& revision);
    // Ignores the flags (EOpenFlag) here: FileOpen.
    virtual bool FileOpenWithFlags(const char* fileName, int flags);
    // Opens what the stream holds. The stream stays its owner's: the base reads it whole into a
    // temporary file (or opens the file it names) and opens that; false when that fails.
    virtual bool FileOpenStream(KFile* stream);
    virtual bool FileOpen(const char* fileName) = 0;
    // Derived readers close their file and then call this one, which removes a temporary file.
    virtual bool FileClose() = 0;
    virtual bool IsFileOpen() = 0;
    virtual bool GetReadOptions(bool parseFileAsNeeded) = 0;
    virtual bool Read(KFbxDocument* document) = 0;
    // Nothing here.
    virtual void ReadPluginParameters(KFbxObject* parameters);
    // False here.
    virtual bool GetAxisInfo(KFbxAxisSystem* axisSystem, KFbxSystemUnit* systemUnit);
    virtual bool GetStatistics(KFbxStatistics* statistics);
    // NULL here; else the reader's own (the importer copies it).
    virtual KFbxDocumentInfo* GetSceneInfo();
    virtual KBaseArray<KFbxTakeInfo*>* GetTakeInfo();
    // The camera resolution of the opened file when it has one (the outs are left alone
    // otherwise).
    virtual bool GetCurrentCameraResolution(KString& cameraName, KString& resolutionMode,
                                            double& width, double& height);
    virtual KFbxIOSettings* GetIOSettings() { return mIOSettings; }
    virtual void SetIOSettings(KFbxIOSettings* settings) { mIOSettings = settings; }
    // Nothing here.
    virtual void SetProgress(KFbxProgress* progress);
    // Appends "\n    " and the name of each node below root (root included) that shares its
    // name with an earlier one, once per name; false when there is any.
    virtual bool CheckDuplicateNodeNames(KFbxNode* root, KString& message);

    // The first resolution given while a file opens is kept.
    void SetCameraResolution(const char* cameraName, const char* resolutionMode, double width,
                             double height);
    // Each plug-in of the manager, in order, hears of the document.
    void NotifyPreImport(KFbxDocument* document);
    void NotifyPostImport(KFbxDocument* document);

    int GetLastErrorID() const { return mError.GetLastErrorID(); }
    const char* GetLastErrorString() const { return mError.GetLastErrorString(); }
    KError& GetError() { return mError; }
    void GetMessage(KString& message) const { message = mMessage; }
    KFbxSdkManager* GetSdkManager() const { return mManager; }
    int GetFormatId() const { return mFormatId; }

protected:
    // Opens the named file into file in the mode and keeps its name; reader error 1 (file not
    // opened) when it does not open.
    bool OpenFileWithMode(KFbxFile& file, KString& name, const char* fileName, const char* mode);
    // Removes the temporary file of FileOpenStream when there is one.
    void RemoveTemporaryFile();
    // Whether a read has a document to fill; false, with the error missing, for none.
    bool HasDocumentToRead(KFbxDocument* document, EError missing = eInvalidDocumentHandle);
    // The scene that a read fills: the document when it is one; NULL, with the error missing
    // ("invalid document handle") for no document or notScene ("document not supported") for
    // another kind.
    KFbxScene* SceneToRead(KFbxDocument* document, EError missing = eInvalidDocumentHandle,
                           EError notScene = eDocumentNotSupported);

    KFbxSdkManager* mManager;
    KFbxCameraResolution* mCameraResolution;
    KError mError;
    KString mMessage;
    int mFormatId;
    KFbxIOSettings* mIOSettings = nullptr;

private:
    KString mTemporaryFile;
};

}  // namespace QOR::Fbx
