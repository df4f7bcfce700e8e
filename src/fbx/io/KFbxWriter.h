// KFbxWriter: the base of every format writer. The exporter creates a writer for one export,
// hands it the export version tag, mode and real setting, creates the file through it, writes
// a document and deletes it. The base keeps the IO settings, the error over the writer's
// message table and the message text of the last write, tells the manager's plug-ins before
// and after an export, writes their "PluginParameters" blocks into FBX files, and offers two
// checks on node names.
#pragma once

#include "fbx/core/KError.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbx;
class KFbxAnimLayer;
class KFbxAnimStack;
class KFbxDocument;
class KFbxExporter;
class KFbxFile;
class KFbxFileHeaderInfo;
class KFbxIOSettings;
class KFbxNode;
class KFbxObject;
class KFbxProgress;
class KFbxScene;
class KFbxSdkManager;

class KFbxWriter {
public:
    // Codes of the writer's message table.
    enum EError {
        eFileCorrupted = 0,
        eFileNotOpened = 1,
        eFileNotCreated = 2,
        eOutOfDiskSpace = 3,
        eOutOfMemoryForEmbedding = 4,
        eInvalidDocumentHandle = 5,
        eUnsupportedDocumentType = 6,
        eUnidentifiedError = 7
    };
    // The file forms of the FBX writers.
    enum EFileMode {
        eAsciiFile = 0,
        eBinaryFile = 1,
        eEncryptedFile = 2
    };

    KFbxWriter(KFbxSdkManager* manager, int formatId);
    virtual ~KFbxWriter() = default;
    KFbxWriter(const KFbxWriter&) = delete;
    KFbxWriter& operator=(const KFbxWriter&) = delete;

    virtual bool FileCreate(const char* fileName) = 0;
    // False when the file could not be completed (written whole and closed).
    virtual bool FileClose() = 0;
    virtual bool IsFileOpen() = 0;
    virtual void GetWriteOptions() = 0;
    virtual bool Write(KFbxDocument* document) = 0;
    virtual bool PreprocessScene(KFbxScene* scene) = 0;
    virtual bool PostprocessScene(KFbxScene* scene) = 0;
    // Nothing here.
    virtual void WritePluginObject(KFbxObject* parameters);
    // From the scene's root node down the chain of only children: the first selected node
    // (never the root); NULL where a node has another number of children.
    virtual KFbxNode* FindSelectedNodeInRootChain(KFbxScene* scene);
    // Appends "\n    " and the name of the node and of each descendant whose name holds a
    // space, a tab or a line feed; false when there is any.
    virtual bool CollectNodeNamesWithWhitespace(KFbxNode* node, KString& message);
    virtual KFbxIOSettings* GetIOSettings() { return mIOSettings; }
    virtual void SetIOSettings(KFbxIOSettings* settings) { mIOSettings = settings; }
    // Nothing here.
    virtual void SetProgress(KFbxProgress* progress);

    // One "PluginParameters" field per plug-in of the manager: with the identifier flag first
    // a 64-bit identifier of the parameters object, then the plug-in's name and version, and a
    // block of what WritePluginObject writes for the parameters the plug-in filled.
    void WritePluginParameters(KFbx& fbx, bool withIdentifier);
    void NotifyPreExport(KFbxScene* scene);
    void NotifyPostExport(KFbxScene* scene);
    // Whether the registry lists the writer's format as built in.
    bool IsBuiltIn() const;
    // Whether the registry lists the writer's format as one a plug-in registered (false
    // without a manager, a registry or a listed format).
    bool IsFromPlugin() const;

    bool SetFileExportVersion(const KString& versionTag) {
        mExportVersionTag = versionTag;
        return true;
    }
    const KString& GetFileExportVersion() const { return mExportVersionTag; }
    void SetRealSetting(double value) { mRealSetting = value; }
    double GetRealSetting() const { return mRealSetting; }
    void SetMode(int mode) { mMode = mode; }
    int GetMode() const { return mMode; }

    int GetLastErrorID() const { return mError.GetLastErrorID(); }
    const char* GetLastErrorString() const { return mError.GetLastErrorString(); }
    KError& GetError() { return mError; }
    void GetMessage(KString& message) const { message = mMessage; }
    KFbxSdkManager* GetSdkManager() const { return mManager; }
    int GetFormatId() const { return mFormatId; }

protected:
    // The text writers' files: creates the named file into file in the mode and keeps its
    // name (writer error 1, file not opened, when it cannot be made). KFbxCloseNamedFile
    // closes it.
    // The document as a scene: writer error 5 (invalid document handle) and null without a
    // document, error 6 (unsupported document type) and null for a document of another kind.
    KFbxScene* SceneToWrite(KFbxDocument* document);
    // The scene's animation stack named by its "ActiveAnimStackName", else its first one, and
    // that stack's first layer into layer; null (both) when the scene has no stack.
    static KFbxAnimStack* ActiveAnimStack(KFbxScene* scene, KFbxAnimLayer*& layer);
    bool CreateFileWithMode(KFbxFile& file, KString& name, const char* fileName, const char* mode);
    // The FBX writers' own files. Creates the field file when there is none (in the older
    // conventions when asked) and its project with the header, the version set in the
    // exporter's header information (a header of the writer's own without an exporter), the
    // path made full; on failure the file is gone and the error says why: corrupted, not
    // created, or the file's own text with the unidentified-error code.
    bool CreateFieldFile(KFbx*& file, KFbxExporter* exporter, int version, bool preVersion6,
                         const char* fileName, int fileMode);
    // Closes and deletes the file; false, with "File not opened" (also without a file) or the
    // file's own text, when it could not be completed.
    bool CloseFieldFile(KFbx*& file);

    KFbxSdkManager* mManager;
    KString mExportVersionTag;
    double mRealSetting = 0.0;
    int mMode = 0;
    KError mError;
    KString mMessage;
    int mFormatId;
    KFbxIOSettings* mIOSettings = nullptr;

public:
    static constexpr const char* BINARY_MAKER_OPTION = "Export|AdvOptGrp|Fbx|BinaryMaker";
    // Gives the file the binary header's maker name of the IO settings ("BinaryMaker" of the FBX
    // export group) when they hold one; false, with the unidentified-error code and a message,
    // for a name that is not one to nine letters. Without a setting the file keeps its default.
    bool ApplyBinaryMaker(KFbx& file);
};

}  // namespace QOR::Fbx
