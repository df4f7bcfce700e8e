// KFbxReaderFbx: the frame of the FBX 5 reader, which also probes the version of every FBX
// file (section 0's version, 5800 for 5.8.0) and tells the file whether it follows the
// conventions of files before FBX 6; and the reader operations that FBX 5 and FBX 6 files
// share: mode names, polygon vertex indices, lights, camera-switcher indices, rotation spaces
// and plug-in parameter blocks. The FBX 5 document read and its object readers live in
// fbx/formats/fbx5 (KFbxReaderFbx5*.cpp): files of the older conventions keep one "Model"
// field per node at the top and name children, targets and deformer links by name, which the
// read resolves once every object exists; files of the newer conventions keep an "Objects"
// section and "Connections". Embedded character-pose scenes are read on the outer file.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/io/KFbxReader.h"

namespace QOR::Fbx {

class KFbx;
class KFCurveNode;
class KFbxAnimLayer;
class KFbxAnimStack;
class KFbxCamera;
class KFbxCameraSwitcher;
class KFbxCharacter;
class KFbxCluster;
class KFbxConstraint;
class KFbxControlSet;
class KFbxDocument;
class KFbxDocumentInfo;
class KFbxGeometry;
class KFbxImporter;
class KFbxIOSettings;
class KFbxLayerContainer;
class KFbxLight;
class KFbxMarker;
class KFbxMesh;
class KFbxNode;
class KFbxNurb;
class KFbxObject;
class KFbxPatch;
class KFbxPose;
class KFbxProperty;
class KFbxScene;
class KFbxShape;
class KFbxSkin;
class KFbxSurfacePhong;
class KFbxTakeInfo;
class KFbxTexture;
class KFbxThumbnail;
class KFbxVector4;
class KFbxVideo;
struct KFbxTimeWarpSet;

// The rotation space of a character link: pre- and post-rotation, rotation order, axis length
// and rotation limits.
struct KFbxRotationSpace {
    bool mActive = false;
    double mPreRotation[3] = {0, 0, 0};
    double mPostRotation[3] = {0, 0, 0};
    double mAxisLength = 0;
    int mRotationOrder = 0;
    bool mMinActive[3] = {false, false, false};
    bool mMaxActive[3] = {false, false, false};
    double mMin[4] = {0, 0, 0, 0};
    double mMax[4] = {0, 0, 0, 0};
};

class KFbxReaderFbx : public KFbxReader {
public:
    KFbxReaderFbx(KFbxSdkManager* manager, KFbxImporter* importer, int formatId);
    ~KFbxReaderFbx() override;

    void GetVersion(int& major, int& minor, int& revision) override;
    bool FileOpen(const char* fileName) override;
    bool FileOpenStream(KFile* stream) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseFileAsNeeded) override;
    bool Read(KFbxDocument* document) override;
    KFbxDocumentInfo* GetSceneInfo() override { return mSceneInfo; }
    KBaseArray<KFbxTakeInfo*>* GetTakeInfo() override { return &mTakeInfos; }
    KFbx* GetFbx() const { return mFile; }

    // ----- The document read (a scene only) -----
    // The reader's own file (file NULL) or an outside one, used as it is positioned (no
    // section handling, no password) and given back.
    bool Read(KFbxDocument* document, KFbx* file);
    // Takes, counts and scene information into the IO settings; sets the conventions.
    bool ReadOptions(KFbx* file, bool parseMain);
    // "SceneInfo" of sub-type "UserData" (any case); NULL otherwise.
    KFbxDocumentInfo* ReadSceneInfo(const char* subType);
    // A "Thumbnail" field of the current block; NULL without one or for an encoding other
    // than raw.
    KFbxThumbnail* ReadThumbnail();
    // The pose's scene, read from the file's current position with the FBX 5 reader.
    bool ReadCharacterPose(KFbxObject& characterPose);
    // The same for any reader positioned inside a "PoseScene" block: the scene of the
    // character pose is read in the older conventions with the model, material, texture,
    // shape, gobo, pivot, animation and settings options off (restored afterwards).
    static bool ReadCharacterPoseScene(KFbxSdkManager* manager, KFbxIOSettings* settings,
                                       KFbx& file, KFbxObject& characterPose);

    // ----- Takes -----
    // The announced takes of the "Takes" section into animation stacks of one layer each.
    bool ReadTakes(KFbxScene& scene);
    // A property from the matching legacy channel under channels ("T", "R", "S" for the local
    // transform); without defaultsOnly the channel's keys also go into the property's curve
    // node in the current animation layer.
    void ApplyChannelToProperty(KFCurveNode& channels, KFbxProperty& property, bool defaultsOnly);

    // ----- Objects -----
    bool ReadObjects(KFbxScene& scene, const std::vector<std::string>& types);
    bool ReadTopLevelModels(KFbxScene& scene);
    bool ReadObject(KFbxScene& scene, const std::string& type, const std::string& subType,
                    const std::string& name, const std::string& fullName);
    static int ParseConstraintType(const char* text);
    bool ReadModel(KFbxNode& node);
    bool ReadPropertiesBlock(KFbxObject& object);
    bool ReadUserProperties(KFbxNode& node);
    bool ReadNodeAttribute(KFbxNode& node);
    bool ReadMarker(KFbxMarker& marker);
    bool ReadCamera(KFbxCamera& camera);

    // ----- Geometry -----
    bool ReadMesh(KFbxMesh& mesh);
    bool ReadNurb(KFbxNurb& nurb);
    bool ReadPatch(KFbxPatch& patch);
    bool ReadLayerElements(KFbxLayerContainer& geometry);
    // "ByVertice" 1, "ByPolygonVertex" 2, "ByPolygon" 3, "AllSame" 5, anything else 0.
    static int ParseMappingMode(const char* name);
    bool ReadGeometryMaterials(KFbxLayerContainer& geometry);
    bool ReadGeometryTextures(KFbxLayerContainer& geometry);
    bool ReadGeometryLayers(KFbxLayerContainer& geometry);
    bool FixLegacyTextureIndices(KFbxMesh& mesh);
    bool ReadLinks(KFbxGeometry& geometry);
    bool ReadGeometryShapes(KFbxGeometry& geometry);

    // ----- Materials, media, deformers, poses, constraints, characters -----
    bool ReadMaterial(KFbxSurfacePhong& material);
    bool ReadTexture(KFbxTexture& texture);
    bool ReadVideo(KFbxVideo& video);
    bool ReadSkin(KFbxSkin& skin);
    bool ReadCluster(KFbxCluster& cluster);
    bool ReadPose(KFbxPose* pose, bool isBindPose);
    bool ReadConstraint(KFbxConstraint& constraint);
    void ReadCharacter(KFbxCharacter& character, int& inputKind, int& inputIndex);
    void ReadControlSet(KFbxControlSet& controlSet);

    // Files before 5.8, and 5.8.0 files without "Definitions", follow the older conventions.
    static bool IsPreVersion6(int major, int minor, int revision, bool hasDefinitions);

    // ----- Shared operations, on the current block of the file -----
    static int ParseReferenceMode(const char* name);
    static int ParseBlendMode(const char* name);
    // The next string of the open field as a patch basis (case ignored): "Bezier" 0,
    // "BezierQuadric" 1, "Cardinal" 2, "BSpline" 3, anything else 4.
    static int ParseNurbType(KFbx& file);
    // "PolygonVertexIndex" into the mesh's polygons; a negative value ends a polygon (its
    // index is the complement). An index that names no control point of the mesh (or the
    // smallest integer) is reported; with skipOutside it is left out (a negative one still
    // ends its polygon), otherwise nothing is added and the result is false.
    static bool ReadMeshPolygonVertexIndex(KFbx& file, KFbxMesh& mesh, bool skipOutside = false);
    static bool ReadLight(KFbx& file, KFbxLight& light);
    static bool ReadCameraIndex(KFbx& file, KFbxCameraSwitcher& switcher);
    // "ROTATIONSPACE"; a field without a block is a rotation space with no values.
    static bool ReadLimits(KFbx& file, KFbxRotationSpace& space);
    // A take's "TimeWarps": each "TW" id with the curve node of its block into the set, which
    // holds one reference to each warp (a repeated id replaces the earlier warp). True.
    static bool ReadTimeWarps(KFbx& file, KFbxTimeWarpSet& set);
    // Lets go of the set's references, once the take's curves were read, and empties it.
    static void ReleaseTimeWarps(KFbxTimeWarpSet& set);
    // A channel read with further layers, baked into plain keys of its own curves at the plot
    // period over its key interval (its time warp's, when it has one), the warp applied; the
    // layers and the warp are then let go and the rotation filter runs on the result. False,
    // leaving the node as it was, for a node without layers or without keys to bake.
    static bool MergeLayersAndTimeWarp(KFCurveNode& node);
    // A take file's path: the name within the folder of the file; empty for a name that
    // leaves it, or that names no regular file there.
    static std::string TakeFilePath(KFbx& file, const std::string& name);
    // Reads a take from its own file at path (a TakeFilePath): current, the reader's file, names
    // that file while read runs and its own file again afterwards. False when the file cannot
    // be opened or read answers false.
    static bool ReadFromTakeFile(KFbx*& current, const std::string& path,
                                 const std::function<bool(KFbx& file)>& read);
    // Offset type 1 moves the stack's keys and span by the take's offset; the others start the
    // animation there.
    static void ApplyTakeTimeOffset(KFbxAnimStack& stack, const KFbxTakeInfo& info);
    // A plug-in's parameter block: to the plug-in of that name and version, read through the
    // reader's ReadPluginParameters; a missing plug-in is reported to the user notification.
    static void CheckPluginExtensions(KFbxReader& reader, const char* name, const char* version);

private:
    bool Option(const char* name, bool fallback) const;
    KFbxScene* GetScene() const { return mScene; }
    // Textures of the list that the geometry took join the scene; the others are destroyed.
    void ClearTextureList(KFbxLayerContainer* geometry);
    bool ReadDefinitions(std::vector<std::string>& types);
    bool RelinkByName(KFbxScene& scene);
    // Files of the newer conventions keep the producer cameras and the camera switcher as
    // models: the settings take them over and the nodes leave (the last switcher stays).
    void TakeOverProducerNodes(KFbxScene& scene);
    void ForgetNode(KFbxNode* node);
    void ConnectCameraBackgrounds(KFbxScene& scene);
    void MergeDuplicateTextures(KFbxScene& scene);
    void MergeDuplicateMaterials(KFbxScene& scene);
    void ReadMediaAndTextureNames(KFbxScene& scene);
    void ReadGoboManager(KFbxScene& scene);
    void ReadCharacters(KFbxScene& scene);
    void ReadScenePersistence(KFbxScene& scene);
    void ReadPoses(KFbxScene& scene, bool characterPoses);
    void ReadSettings(KFbxScene& scene);
    void ReadConnections();
    void ReadOptionsFromMain(KFbx& file);
    bool ReadTake(KFbxScene& scene, KFbxTakeInfo& take);
    // The time warps, thumbnail and animated objects of a take from the current block.
    bool ReadTakeContent(KFbxScene& scene, KFbxAnimStack& stack);
    // The legacy "Channel" fields of the current block applied to the object's properties;
    // with merge, channels with further layers are baked first.
    void ReadObjectChannels(KFbxObject& object, bool defaultsOnly = false, bool merge = false);
    // Model pieces.
    void ReadModelLimits(KFbxNode& node);
    void ReadModelPivots(KFbxNode& node);
    void ReadSkeleton(KFbxObject& skeleton, int type);
    // Mesh pieces.
    void ReadMeshVertices(KFbxGeometry& geometry);
    void ReadMeshNormals(KFbxMesh& mesh);
    void ReadMeshPolygonGroup(KFbxMesh& mesh);
    bool ReadMeshVertexColors(KFbxMesh& mesh);
    void ReadLayerTextureInfo(KFbxLayerContainer& geometry, int layer);
    void ReadMaterialAssignation(KFbxMesh& mesh);
    void ReadMeshMaterials(KFbxMesh& mesh);
    void ReadMeshTextureIds(KFbxMesh& mesh);
    void ReadMeshUV(KFbxMesh& mesh);
    void ReadLegacyGeometryEnd(KFbxLayerContainer& geometry, KFbxGeometry& links);
    void ReadLink(KFbxCluster& cluster);
    // Mode, user data, indices and weights, matrices; a legacy link also names its
    // associate model.
    void ReadClusterBody(KFbxCluster& cluster, bool legacyLink);
    void ReadShape(KFbxShape& shape, KFbxGeometry& geometry);
    // Character pieces.
    void ReadCharacterLink(KFbxCharacter& character, int linkId);
    void ReadCharacterGroup(KFbxCharacter& character, int group);
    void ReadEffector(KFbxControlSet& controlSet, bool auxiliary);
    void ReadCharacterFilterSet(KFbxCharacter& character);
    void ReadControlSetGroup(KFbxControlSet& controlSet, int group);
    void ReadControlSetLink(KFbxControlSet& controlSet, int linkId);
    KFbxNode* FindNode(const std::string& name) const;

    KFbx* mFile = nullptr;
    KFbxImporter* mImporter = nullptr;
    KFbxFileHeaderInfo mHeader;
    KFbxScene* mScene = nullptr;
    KFbxAnimLayer* mCurrentAnimLayer = nullptr;
    // Node name to node; target and up-target name to the object that aims at it; background
    // name to camera; full name to object.
    std::map<std::string, KFbxNode*> mNodeMap;
    std::vector<KFbxNode*> mNodeOrder;
    std::vector<std::pair<std::string, KFbxObject*>> mTargetMap;
    std::vector<std::pair<std::string, KFbxNode*>> mUpTargetMap;
    std::vector<std::pair<std::string, KFbxCamera*>> mCameraBackgroundMap;
    std::map<std::string, KFbxObject*> mObjectMap;
    KBaseArray<KFbxTakeInfo*> mTakeInfos;
    KFbxDocumentInfo* mSceneInfo = nullptr;
    // The textures of the current model's legacy "Texture" fields, in file order.
    std::vector<KFbxTexture*> mTextureList;
};

// Reads the FBX 5 document at the file's current position into the scene through a
// temporary FBX 5 reader of the importer's manager and settings.
bool KFbxImportFbx5Scene(KFbxImporter* importer, KFbxScene* scene, KFbx* file,
                         KFbxIOSettings* settings = nullptr);

}  // namespace QOR::Fbx
