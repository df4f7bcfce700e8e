// KFbxReaderFbx6: reads an FBX 6 file (binary or ASCII, versions 6000 to 6999) into a
// document, normally a scene. The document read goes in the file's order: document name,
// "References", "Definitions" with their property templates, "Switcher", "Objects" (models
// and node attributes, meshes with their layer elements and shapes, NURBS and patches,
// materials, textures, videos, thumbnails, deformers, poses, constraints, characters and the
// other kinds, each with its own fields), "Version5", "Connections", "Takes" (one animation
// stack per take), then the scene's clean-up passes. Objects are found by their full names
// ("Model::Cube"); "Model::Scene" names the scene's root node. Counts and indices of the file
// are checked against the values it holds: what does not fit is left out with a warning.
//
// The class also holds the names of layer-element modes as FBX 6 and FBX 7 files spell them,
// shared by both generations of readers and writers: mapping modes ("ByVertice" ...),
// reference modes ("Direct", "Index", "IndexToDirect") and texture blend modes ("Translucent"
// ...). Names are matched case-sensitively; an unknown name reads as code 0, an unknown code
// writes as the name of code 0.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxClassId.h"
#include "fbx/core/KFbxSystemUnit.h"
#include "fbx/core/KString.h"
#include "fbx/formats/fbx7/KTypeReadReferences.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/io/KFbxReader.h"
#include "fbx/scene/KFbxAxisSystem.h"

namespace QOR::Fbx {

class KFbx;
class KFbxCache;
class KFbxCamera;
class KFbxCameraStereo;
class KFbxClassId;
class KFbxDocument;
class KFbxDocumentInfo;
class KFbxGlobalSettings;
class KFbxImporter;
class KFbxLayeredTexture;
class KFbxLight;
class KFbxMesh;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxNull;
class KFbxNurb;
class KFbxObject;
class KFbxOpticalReference;
class KFbxScene;
class KFbxSdkManager;
class KFbxSelectionNode;
class KFbxSelectionSet;
class KFbxSkin;
class KFbxStatisticsFbx;
class KFbxTakeInfo;
class KFbxTexture;
class KFbxVertexCacheDeformer;
class KFbxVideo;
class KFbxAnimCurveNode;
class KFCurveNode;
class KFbxAnimLayer;
class KFbxAnimStack;
class KFbxBindingTableBase;
class KFbxCameraSwitcher;
class KFbxCharacter;
class KFbxCluster;
class KFbxConstraint;
class KFbxContainer;
class KFbxGeometry;
class KFbxLayerContainer;
class KFbxLayerElement;
class KFbxMarker;
class KFbxPatch;
class KFbxProperty;
class KFbxPose;
class KFbxShape;
class KFbxSkeleton;
class KFbxSubdiv;
class KFbxSurfaceMaterial;
class KFbxThumbnail;

// What a reader keeps while it makes objects from records: the property templates of its
// "Definitions".
class KFbxReaderObjectBookkeeping {
public:
    virtual ~KFbxReaderObjectBookkeeping() = default;
    // Gives a new object the template values of its class; false when there is none.
    virtual bool ApplyTemplate(KFbxObject& object) = 0;
};

// The token at index of a "|"-separated list ("" past its end), and the list with that token
// replaced (tokens rejoined with "|"; an index past the end changes nothing).
KString ListToken(const KString& list, int index);
KString ReplaceListToken(const KString& list, int index, const KString& token);

// The "References" section of an FBX 6 file: which objects of the file are based on objects
// of this file or of other documents, by reference name. Entries name objects by their full
// names ("Model::Cube").
class Fbx6TypeReadReferences : public KTypeReadReferences {
public:
    // True when an entry of that reference name exists; the outs are its values then.
    bool FindReference(const char* referenceName, KString& objectFullName, bool& external,
                       KFbxObject*& object) const;
};

// The record kinds that FBX 6 and FBX 7 files share, each with its creator.
#define QOR_FBX6_CREATORS(X)                              \
    X(KFbxNurb, CreateNurb)                               \
    X(KFbxTexture, CreateTexture)                         \
    X(KFbxVideo, CreateVideo)                             \
    X(KFbxSkin, CreateSkin)                               \
    X(KFbxVertexCacheDeformer, CreateVertexCacheDeformer) \
    X(KFbxCache, CreateCache)                             \
    X(KFbxSelectionNode, CreateSelectionNode)             \
    X(KFbxSelectionSet, CreateSelectionSet)               \
    X(KFbxDocument, CreateDocument)                       \
    X(KFbxLayeredTexture, CreateLayeredTexture)           \
    X(KFbxNull, CreateNull)                               \
    X(KFbxLight, CreateLight)                             \
    X(KFbxCamera, CreateCamera)                           \
    X(KFbxCameraStereo, CreateCameraStereo)               \
    X(KFbxOpticalReference, CreateOpticalReference)

class KFbxReaderFbx6 : public KFbxReader, public KFbxReaderObjectBookkeeping {
public:
    KFbxReaderFbx6(KFbxSdkManager* manager, KFbxImporter* importer, int formatId);
    ~KFbxReaderFbx6() override;

    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpenWithFlags(const char* fileName, int flags) override;
    bool FileOpenStream(KFile* stream) override;
    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseMain) override;
    bool Read(KFbxDocument* document) override;
    void ReadPluginParameters(KFbxObject* parameters) override;
    bool GetAxisInfo(KFbxAxisSystem* axisSystem, KFbxSystemUnit* systemUnit) override;
    bool GetStatistics(KFbxStatistics* statistics) override;
    KFbxDocumentInfo* GetSceneInfo() override;
    KBaseArray<KFbxTakeInfo*>* GetTakeInfo() override;
    void SetProgress(KFbxProgress* progress) override;

    // The summary ("Summary" extension section, else the main section): scene information,
    // takes and content counts into the IO settings. The file is never written.
    bool ReadOptions(KFbx* file, bool parseMain);
    // The document read on the reader's own file (file NULL) or on an outside one, which is
    // used as it is positioned and given back.
    bool Read(KFbxDocument* document, KFbx* file);

    // ----- Section readers, on the current block of the file -----
    // The object types of "Definitions" ("Character" is listed as "Constraint") and the
    // property templates by class.
    bool ReadDefinitions(std::vector<std::string>& types);
    static int FindObjectType(const std::string& name, const std::vector<std::string>& types);
    bool ReadReferences(KFbxDocument& document, Fbx6TypeReadReferences& references);
    bool ReadObjects(KFbxDocument& document, const std::vector<std::string>& types,
                     Fbx6TypeReadReferences& references);
    bool ReadObject(KFbxDocument& document, const std::string& type, std::string subType,
                    const std::string& name, const std::string& fullName, KFbxObject* referenced,
                    Fbx6TypeReadReferences& references);
    bool ReadConnections(KFbxDocument& document);
    bool ReadModel(KFbxNode& node, const std::string& subType, Fbx6TypeReadReferences& references);
    // The property block ("Properties70", else "Properties60"); false without one.
    bool ReadProperties(KFbxObject& object, KFbx& file, bool withAttributeProperties);
    bool ReadObjectFlags(KFbxObject& object, KFbx& file);
    bool ReadObjectProperties(KFbxObject& object, KFbx& file, bool withAttributeProperties);
    // Gives a new object the values of its class's property template; false without one.
    bool ApplyTemplate(KFbxObject& object) override;
    // The properties of a "GlobalSettings" block into settings.
    bool ReadGlobalSettings(KFbxGlobalSettings& settings);
    // A stereo camera's precomputed file ("PrecompFileContent") into the media folder, under
    // the base name of its file name only.
    bool ReadCameraStereoPrecomp(KFbxObject& camera);

    // ----- Object readers, on the block of the object -----
    // The node attribute a sub-type names ("Null", "Marker", "Limb", "Mesh", "Camera" ...)
    // with its own fields, registered under the full name; NULL for any other sub-type.
    KFbxNodeAttribute* ReadNodeAttribute(const std::string& subType, const std::string& name,
                                         const std::string& fullName, KFbxObject* referenced);
    bool ReadPropertiesBlock(KFbxNull& null);
    bool ReadMarker(KFbxMarker& marker);
    bool ReadSkeleton(KFbxSkeleton& skeleton);
    bool ReadCamera(KFbxCamera& camera);
    bool ReadCameraStereo(KFbxCameraStereo& camera);
    // "AmbientRenderSettings", "FogOptions" and "ShadowPlanes" of the current block into the
    // scene's light settings (reset first); the FBX 5 reader reads them the same way.
    static void ReadLegacyLightSettings(KFbx& file, KFbxScene& scene);
    bool ReadMesh(KFbxMesh& mesh);
    bool ReadMeshSubdivision(KFbxMesh& mesh);
    bool ReadMeshVertices(KFbxMesh& mesh);
    // "Edges": refused (with a warning) when a value names no polygon vertex.
    bool ReadMeshEdges(KFbxMesh& mesh);
    bool ReadGeometryShapes(KFbxGeometry& geometry);
    bool ReadShape(KFbxShape& shape, KFbxGeometry& geometry);
    // The layer elements of the block and the "Layer" fields that place them.
    bool ReadLayerElements(KFbxLayerContainer& container);
    // Every element field of one kind (a texture channel's textures or UVs with isUV) into the
    // list, in file order; an element whose indices leave its values is left out (its place
    // stays, empty) with a warning.
    bool ReadLayerElementsOfKind(KFbxLayerContainer& container, int kind, bool isUV,
                                 std::vector<KFbxLayerElement*>& list);
    bool ReadLayerElementUserData(KFbxLayerContainer& container,
                                  std::vector<KFbxLayerElement*>& list);
    bool ReadNurb(KFbxNurb& nurb);
    bool ReadPatch(KFbxPatch& patch);
    // Any parametric geometry ("NurbsSurface", "NurbsCurve", "TrimNurbsSurface", "Boundary"
    // too): counts and weights are checked, a refusal reported on the reader's error.
    bool ReadNurbsGeometry(KFbxGeometry& geometry);
    // "LevelCount" (at most 64 levels are made), "CurrentLevel", "Smoothness".
    bool ReadSubdiv(KFbxSubdiv& subdiv);
    KFbxSurfaceMaterial* ReadMaterial(const std::string& name, const std::string& shadingModel,
                                      KFbxObject* referenced);
    bool ReadTexture(KFbxTexture& texture);
    bool ReadLayeredTexture(KFbxLayeredTexture& texture);
    bool ReadVideo(KFbxVideo& video);
    bool ReadThumbnail(KFbxThumbnail& thumbnail);
    KFbxDocumentInfo* ReadSceneInfo(const std::string& subType);
    KFbxThumbnail* ReadSceneThumbnail();
    bool ReadSkin(KFbxSkin& skin);
    bool ReadCluster(KFbxCluster& cluster);
    bool ReadVersionAndProperties(KFbxObject& object);
    bool ReadCache(KFbxCache& cache);
    bool ReadPose(KFbxScene& scene, KFbxPose& pose, bool isBindPose);
    // A character pose's "PoseScene" is an FBX 5 scene, which this reader does not read: the
    // pose is refused with a warning.
    bool ReadCharacterPose(KFbxObject& characterPose);
    // Legacy "Link" fields: clusters of the geometry's skin (a new one when it has none).
    bool ReadGeometryLinks(KFbxGeometry& geometry);
    bool ReadLink(KFbxCluster& cluster);
    bool ReadConstraint(KFbxConstraint& constraint);
    bool ReadCharacter(KFbxCharacter& character);
    bool ReadContainer(KFbxContainer& container);
    bool ReadSelectionNode(KFbxSelectionNode& node);
    bool ReadSelectionSet(KFbxSelectionSet& set);
    bool ReadBindingTable(KFbxBindingTableBase& table);
    bool ReadBindingOperator(KFbxBindingTableBase& bindingOperator);
    bool ReadVersionedProperties(KFbxObject& object);

    // ----- Takes -----
    // Each take of "Takes" that the summary announced and that is to be imported, as an
    // animation stack of the document; false when a take's own file cannot be read.
    bool ReadTakes(KFbxDocument& document);
    // The "Camera Index" values of the scene's switcher count the scene's cameras.
    static void RemapCameraSwitcherIndices(KFbxScene& scene);
    // Each subdivision surface takes its node's second attribute as base mesh and, with more
    // than two, the last one as finest mesh.
    static void ConnectSubdivLevels(KFbxScene& scene);

    KFbx* GetFbx() const { return mFile; }
    const std::map<std::string, KFbxObject*>& GetObjectMap() const { return mObjectMap; }
    const std::map<const void*, KFbxObject*>& GetTemplates() const { return mTemplates; }

    static int ParseMappingMode(const char* name);
    static int ParseReferenceMode(const char* name);
    static int ParseBlendMode(const char* name);

    // The object of a record of the class. With an instance source of the class, an instance
    // of it named after the record (the source itself when its content can be neither found
    // nor loaded): it takes its values from the source, not from a template. Otherwise an
    // object of the class that the definition name registers, when that class is of the
    // class, else a new object of the class; it gets its class's template. NULL when nothing
    // can be made.
    static KFbxObject* CreateObjectOfClass(const KFbxClassId& classId, KFbxObject* instanceSource,
                                           KFbxSdkManager* manager, const char* name,
                                           KFbxReaderObjectBookkeeping& bookkeeping,
                                           const char* definition);
    // The same for the record kinds that FBX 6 and FBX 7 files share.
#define QOR_FBX6_CREATOR(Class, Function)                                                         \
    static Class* Function(KFbxObject* instanceSource, KFbxSdkManager* manager, const char* name, \
                           KFbxReaderObjectBookkeeping& bookkeeping, const char* definition = "");
    QOR_FBX6_CREATORS(QOR_FBX6_CREATOR)
#undef QOR_FBX6_CREATOR

private:
    bool Opened(bool opened);
    void ReadAxisInformation();
    void ClearTemplates();
    void Register(KFbxDocument& document, KFbxObject& object, const std::string& fullName);
    KFbxObject* CreateGeneric(const std::string& type, const std::string& subType,
                              const std::string& name);
    // The fields of an object of a kind with its own reader; false when it has none.
    bool ReadObjectOfKind(KFbxObject& object, const std::string& type);
    KFbxNodeAttribute* CreateAttribute(const std::string& subType, const std::string& name,
                                       KFbxObject* referenced);
    bool ReadModelAttribute(KFbxNode& node, const std::string& subType, bool& createdHere,
                            Fbx6TypeReadReferences& references);
    void ReadVersion5(KFbxScene& scene);
    void ReadTextureFileNames(KFbxDocument& document);
    void PostProcess(KFbxScene& scene);
    void StripDocumentPrefixes(KFbxDocument& document);
    void ResolveReferences(KFbxDocument& document, Fbx6TypeReadReferences& references);
    bool ReadTake(KFbxDocument& document, KFbxTakeInfo& info);
    bool ReadTakeContent(KFbx& file, KFbxDocument& document, KFbxAnimStack& stack,
                         KFbxTakeInfo& info);
    void ReadChannels(KFbx& file, KFbxObject& object, KFbxAnimStack& stack, bool inTransform);
    void ReadChannel(KFbx& file, KFbxProperty& property, KFbxAnimStack& stack);
    // The curves of a retrieved channel node into the curve node's channels.
    void TakeCurves(KFCurveNode& retrieved, KFbxAnimCurveNode& curveNode);
    void ApplyTimeOffset(KFbxDocument& document, KFbxAnimStack& stack, KFbxTakeInfo& info);
    // The texture or video embedded content into the media folder, under its base name.
    bool ExtractMedia(KFbxObject& owner, KString& fileName, KString& relativeName);
    // A warning of this reader on the log.
    void Warn(const KFbxObject& object, const char* id, const std::string& text) const;

    KFbx* mFile = nullptr;
    KFbxImporter* mImporter;
    KFbxFileHeaderInfo mHeader;
    std::map<std::string, KFbxNode*> mNodeMap;
    std::vector<std::string> mNodeOrder;
    std::map<std::string, KFbxObject*> mObjectMap;
    bool mReadAxisInfoOnOpen = false;
    KFbxAxisSystem mAxisSystem;
    KFbxSystemUnit mSystemUnit;
    bool mReadStatisticsOnOpen = true;
    KFbxStatisticsFbx* mStatistics = nullptr;
    KBaseArray<KFbxTakeInfo*> mTakeInfos;
    KFbxDocumentInfo* mSceneInfo = nullptr;
    std::map<const void*, KFbxObject*> mTemplates;
    KFbxProgress* mProgress = nullptr;
    bool mSuppressProgress = true;
    KFbxAnimLayer* mCurrentAnimLayer = nullptr;
    // The document being read (NULL outside Read).
    KFbxDocument* mDocument = nullptr;
    // Position, up vector and look-at point of the last camera block read (zero before the
    // first): the producer cameras' models take them over.
    double mLastCameraVectors[3][3] = {};
};

}  // namespace QOR::Fbx
