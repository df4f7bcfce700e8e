// KFbxReaderFbx7: reads an FBX 7 file (binary, ASCII or password-protected; versions 7000 to
// 7700) into a document, normally a scene: the global settings, the documents, the object
// definitions with their property templates, every object of "Objects" (nodes, node
// attributes, meshes with their layer elements, materials, textures, layered textures,
// videos with their embedded media; other kinds through the record slots or as generic
// objects), then the connections between them. Bad input fails the read or skips the record
// with a warning on the log; indices are checked against the arrays they name.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxClassId.h"
#include "fbx/core/KString.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbx7FileHeaderInfo.h"
#include "fbx/formats/fbx7/KTypeReadReferences.h"
#include "fbx/io/KFbxFbx7AnimationRecords.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/io/KFbxReader.h"
#include "fbx/scene/KFbxTakeInfo.h"

namespace QOR::Fbx {

class KFbx;
class KFile;
class KFbxGeometry;
class KFbxImporter;
class KFbxLayerContainer;
class KFbxLayerElement;
class KFbxMesh;
class KFbxNode;
class KFbxProgress;
class KFbxScene;
class KFbxTexture;
class KFbxThumbnail;
class KFbxVideo;

class KFbxReaderFbx7Impl : public KFbxReaderObjectBookkeeping {
public:
    KFbxReaderFbx7Impl(KFbxReader& reader, KFbxSdkManager* manager);
    ~KFbxReaderFbx7Impl() override;
    KFbxReaderFbx7Impl(const KFbxReaderFbx7Impl&) = delete;
    KFbxReaderFbx7Impl& operator=(const KFbxReaderFbx7Impl&) = delete;

    bool FileOpen(const char* fileName);
    // The same over an open stream that stays the caller's. Media embedded in a stream's file
    // are not extracted: there is no folder beside it.
    bool FileOpenStream(KFile* stream);
    bool FileClose();
    KFbx* GetFbx() const { return mFbx; }
    bool Read(KFbxDocument& document);
    void GetVersion(int& major, int& minor, int& revision) const;
    bool GetStatistics(KFbxStatistics* statistics);
    KFbxSdkManager* GetSdkManager() const { return mManager; }
    // The import options of the reader; NULL without.
    KFbxIOSettings* GetIOSettings() const { return mReader.GetIOSettings(); }
    // The folder that takes the file's embedded media: below the location the import options
    // name ("Import|IncludeGrp|EmbedTexture|EmbededMediaFolder"), else the file's own.
    KString MediaFolder(bool create) const;
    KFbxReader& GetReader() const { return mReader; }
    // The document information of the file's "SceneInfo" record; NULL without.
    KFbxDocumentInfo* GetSceneInfo() const { return mHeader.GetDocumentInfo(); }
    // The layer elements and "Layer" blocks, and the shapes, of the open geometry record.
    void ReadLayers(KFbxLayerContainer& container);
    void ReadShapes(KFbxGeometry& geometry);

    // The object's property block and flags from the open record.
    bool ReadObjectProperties(KFbxObject& object);
    // Gives a new object the template values of its class.
    bool ApplyTemplate(KFbxObject& object) override;
    // The object an identifier of the file names (the root node for 0); NULL when unknown.
    KFbxObject* FindObject(int64_t id) const;
    // Drops an object that a fix-up destroys from the identifiers of the file.
    void ForgetObject(const KFbxObject* object);
    // The objects of the manager now, for ReleaseMadeSince.
    std::unordered_set<const KFbxObject*> ObjectsNow() const;
    // After a refusal: destroys what the read made since `before` was taken and no older
    // object holds by a connection, oldest first, so an object that holds others by its own
    // pointers goes (taking those along) before them.
    void ReleaseMadeSince(const std::unordered_set<const KFbxObject*>& before);
    // The takes of the "Takes" section and the current take name, which also goes into the
    // reader's "Current_Take_Name" option.
    void ReadTakeInfo();
    KBaseArray<KFbxTakeInfo*>* GetTakeInfo();
    const KString& GetCurrentTakeName() const { return mCurrentTake; }
    void SetProgress(KFbxProgress* progress) { mProgress = progress; }
    const KTypeReadReferences& GetReadReferences() const { return mReferences; }

    // The class registered for a record's type and sub-type, else the class named by the
    // sub-type, else by the type; empty when none is. No class is registered for a file:
    // names a hostile file makes up would outlive it in the process-wide class list.
    KFbxClassId ResolveObjectClass(const char* typeName, const char* subType);
    // A record's object of the class: with a model of that class, an instance of it (or the
    // model itself when its content cannot be loaded); else an object of the class the hint
    // names when it is of the class, else a new object of the class.
    KFbxObject* CreateOrCloneObject(const KFbxClassId& classId, KFbxObject* model, const char* name,
                                    const char* hint = "");
    // The camera switcher's "Camera Index" values (channel values and keys on every layer)
    // count the scene's cameras instead of the switcher's camera names.
    static void RemapCameraSwitcherIndices(KFbxScene& scene);
    // Names in sub-documents lose the "<document name>::" that older writers put in front.
    static void StripNestedDocumentPrefixes(KFbxDocument& document);
    // "Model::Producer Perspective" and the other default camera names lose "Model::".
    static KString NormalizeDefaultCameraName(const KString& name);

private:
    bool Opened(bool opened);
    void ClearTemplates();
    bool ReadDefinitions();
    bool ReadDocuments(KFbxDocument& document);
    KFbxDocument* CreateDocument(const char* type, const char* name);
    void MapRootNodeId(KFbxDocument& document, int64_t id);
    bool ReadReferences(KFbxDocument& document);
    // The "DocumentPath" of the open block, or its chain of nested "Document" fields.
    void ReadDocumentPath(KString& first, KString& joined, KString& last);
    bool IsDocumentNotReferenced(const KString& parentPath, const KString& name) const;
    void ResolveReferences(KFbxDocument& document);
    void AddObjectId(int64_t id, KFbxObject* object);
    // Producer cameras go to the scene's camera settings, the last camera switcher becomes
    // the scene's; their nodes leave the scene.
    void MoveGlobalCameras(KFbxScene& scene);
    void ReadGlobalSettings(KFbxScene& scene);
    void ReadObjects(KFbxDocument& document);
    void ReadObjectsOfType(const char* typeName, KFbxDocument& document);
    KFbxObject* CreateObject(const char* fieldName, const char* subType, const char* name,
                             KFbxObject* model);
    void ReadRecord(KFbxObject& object, const char* fieldName);
    void ReadConnections(KFbxDocument& document);
    void ReadEmbeddedFiles();
    void ReadConsumers(const KString& fileName);

    void ReadModel(KFbxNode& node);
    void ReadNodeAttribute(KFbxObject& attribute);
    void ReadMesh(KFbxMesh& mesh);
    void ReadTexture(KFbxTexture& texture);
    void ReadVideo(KFbxVideo& video);
    void ReadLayeredTexture(KFbxObject& texture);
    void ReadThumbnail(KFbxThumbnail& thumbnail);

    KFbxReader& mReader;
    KFbxSdkManager* mManager;
    KFbx* mFbx = nullptr;
    KFbx7FileHeaderInfo mHeader{mManager};
    KFbxScene* mScene = nullptr;
    std::vector<std::string> mTypes;
    // The record kinds read as generic objects so far (each is reported once).
    std::set<std::string> mUnconverted;
    std::unordered_map<const void*, KFbxObject*> mTemplates;
    std::unordered_map<int64_t, KFbxObject*> mObjects;
    KFbxFbx7AnimationRecords::TakeList mTakes;
    KBaseArray<KFbxTakeInfo*> mTakeArray;
    KString mCurrentTake;
    bool mTakesRead = false;
    KTypeReadReferences mReferences;
    // The nodes of "Model" records by name, for the fix-ups after reading.
    std::multimap<std::string, KFbxNode*> mNodeNames;
    // The documents of "Documents" after the first, in file order.
    std::vector<KFbxDocument*> mSubDocuments;
    KFbxProgress* mProgress = nullptr;
    // Progress steps count objects of "Definitions" and "Objects" only.
    bool mObjectsPass = false;
};

class KFbxAnimCurveNode;

// Channel channel of a curve node as an integer (0 when there is no such channel), and the
// integer written into it (nothing without the channel); the FBX 6 and FBX 7 readers' passes
// over camera-switcher indices use them.
int GetCurveNodeChannelInt(const KFbxAnimCurveNode& curveNode, int channel);
void SetCurveNodeChannelInt(KFbxAnimCurveNode& curveNode, int channel, int value);

class KFbxReaderFbx7 : public KFbxReader {
public:
    KFbxReaderFbx7(KFbxSdkManager* manager, KFbxImporter* importer, int formatId);
    ~KFbxReaderFbx7() override;

    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseFileAsNeeded) override;
    bool Read(KFbxDocument* document) override;
    bool GetStatistics(KFbxStatistics* statistics) override;
    KBaseArray<KFbxTakeInfo*>* GetTakeInfo() override;
    void SetProgress(KFbxProgress* progress) override;
    KFbxDocumentInfo* GetSceneInfo() override;

    KFbxReaderFbx7Impl& GetImpl() { return *mImpl; }

private:
    KFbxReaderFbx7Impl* mImpl;
};

}  // namespace QOR::Fbx
