// KFbxReader3DS: the toolkit's reader of 3DS mesh files. It parses no chunks itself: the file is
// read through the 3DS chunk toolkit into a database, the records of its meshes, lights,
// cameras, materials and keyframer nodes are fetched, and they become nodes with meshes,
// surface materials, textures, lights, cameras and target markers under the node "Fbx_Root"
// (the option "Import|AdvOptGrp|FileFormat|Max_3ds|ReferenceNode"). 3DS points (x, y, z) become
// (x, z, -y). Nodes, materials and textures are looked up among the objects this read made, so
// reading one file twice gives the same scene twice; face, material-group and texture
// coordinate indices outside the mesh's counts are left out with a line in the message text.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fbx/formats/3ds/FirstOfKey3ds.h"
#include "fbx/formats/3ds/Records3ds.h"
#include "fbx/io/KFbxReader.h"

namespace QOR::Fbx {

class KFbxCamera;
class KFbxLight;
class KFbxMarker;
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxSurfaceMaterial;
class KFbxTexture;
class KFbxAnimCurve;
class KFbxAnimLayer;
class KFCurveFilter;
class KFCurveFilterKeyReducer;
class KFCurveFilterUnroll;
class KFbxProperty;

class KFbxReader3DS : public KFbxReader {
public:
    KFbxReader3DS(KFbxSdkManager* manager, int id);
    ~KFbxReader3DS() override;

    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override { return true; }
    bool GetReadOptions(bool) override { return true; }
    bool Read(KFbxDocument* document) override;

    virtual bool BuildScene(KFbxScene* scene);
    virtual bool CreateNodeAttributes();

    bool ReadMaterials();
    bool ConvertMesh(const MeshObject3ds& record, KFbxMesh* mesh);
    bool CreateNodes();

private:
    struct TexturePair {
        KFbxTexture* first = nullptr;
        KFbxTexture* second = nullptr;
    };
    struct MeshEntry {
        MeshObject3ds record;
        KFbxMesh* mesh = nullptr;
        std::vector<KFbxSurfaceMaterial*> materials;
        bool used = false;
    };
    struct LightEntry {
        Light3ds record;
        KFbxLight* light = nullptr;
        KFbxMarker* target = nullptr;
    };
    struct CameraEntry {
        Camera3ds record;
        KFbxCamera* camera = nullptr;
        KFbxMarker* target = nullptr;
    };
    // A node made by this read, with the parent and target-parent names of its motion record,
    // the tracks of the node and of its target (null without), and the values of the object's
    // own record that stand in for a track without keys.
    struct PlacedNode {
        enum Kind {
            MESH_NODE,
            OMNI_NODE,
            SPOT_NODE,
            CAMERA_NODE
        };
        Kind kind = MESH_NODE;
        KFbxNode* node = nullptr;
        KFbxNode* target = nullptr;
        // The name under which tracks name this node as their parent: the node's name, except
        // for a dummy, which tracks call "$$$DUMMY." followed by its instance name.
        std::string key;
        std::string parent, targetParent;
        bool postTargetRotation = false;
        const TrackData3ds *position = nullptr, *rotation = nullptr, *scale = nullptr,
                           *targetPosition = nullptr, *color = nullptr, *hotspot = nullptr,
                           *fov = nullptr, *roll = nullptr;
        std::vector<float> positionValue, targetValue, colorValue, hotspotValue, fovValue,
            rollValue;
    };

    void ReadOptions();
    bool FetchRecords();
    void ReleaseDatabase();
    // Lets go of the records of the file once the scene is built.
    void ReleaseRecords();
    KFbxNode* NewNode(const std::string& name);
    // The nodes and targets made by this read by the name that tracks give their parents.
    void IndexReadNodes();
    // The first node (or target) of the name among those IndexReadNodes indexed; null without.
    KFbxNode* FindReadNode(const std::string& name);
    void ConnectNodes(KFbxScene* scene);
    void PlaceTexture(KFbxTexture* texture, const TextureMap3ds& map) const;
    void Warn(const std::string& line);
    // "Take 001" with its "Base Layer" when the animation option is on, the four passes, and
    // the take's time span.
    void Animate(KFbxScene* scene);
    bool AnimateMeshNodes();
    bool AnimateOmnilights();
    bool AnimateSpotlights();
    bool AnimateCameras();
    // One track on a property: curves with a key for each key in frame order (keys out of
    // order are left out) through the unroll filter for rotations and the key reducer with
    // the filter option; without keys or animation, the first value, the record's value or
    // the track's default as the property's value.
    bool ReadTrack(KFbxProperty& property, const TrackData3ds* track, int kind,
                   const std::vector<float>& fallback = {});
    // The colour track on the light or marker the node carries; false with neither.
    bool ReadColorTrack(KFbxNode* node, const TrackData3ds* track,
                        const std::vector<float>& fallback);

    bool mTexture = true, mMaterial = true, mAnimation = true, mMesh = true, mLight = true,
         mCamera = true, mFilter = false, mAmbientLight = true, mSmoothingGroups = true,
         mReferenceNodeOption = false, mRescaling = true;
    FileRecord3ds* mFile = nullptr;
    Database3ds* mDatabase = nullptr;
    MeshSettings3ds mSettings;
    Background3ds mBackground;
    double mScale = 1.0;
    std::string mFileName;
    KFbxScene* mScene = nullptr;
    KFbxNode* mReferenceNode = nullptr;
    KFbxAnimLayer* mLayer = nullptr;
    // The filters of the keyed tracks, made at the first track that needs them and kept for
    // the others of one read: they carry no state from one track to the next. They work on
    // the curves' function curves directly: no toolkit object is made for them.
    std::unique_ptr<KFCurveFilterUnroll> mUnroll;
    std::unique_ptr<KFCurveFilterKeyReducer> mReducer;
    int64_t mFirstTick = 0, mLastTick = 0;
    bool mAnyKey = false;

    std::vector<MeshEntry> mMeshes;
    // The entry whose mesh CreateNodeAttributes converts (null otherwise).
    MeshEntry* mConverting = nullptr;
    std::vector<ObjectMotion3ds> mObjectMotions;
    std::vector<LightEntry> mOmnilights, mSpotlights;
    std::vector<OmnilightMotion3ds> mOmniMotions;
    std::vector<SpotlightMotion3ds> mSpotMotions;
    std::vector<CameraEntry> mCameras;
    std::vector<CameraMotion3ds> mCameraMotions;
    std::vector<Material3ds> mMaterials;
    std::vector<TexturePair> mTexturePairs;
    std::map<std::string, KFbxSurfaceMaterial*> mSurfaceMaterials;
    std::map<std::string, TexturePair> mMaterialTextures;
    std::vector<PlacedNode> mNodes;
    FirstOfKey3ds<std::string_view, KFbxNode> mReadNodes;

    // The work lists of ConvertMesh, kept from one mesh of a read to the next so that each
    // mesh does not make them again.
    struct MeshWork {
        // A control point of a source vertex with the smoothing groups it serves, and the
        // next record of the same vertex (-1 for none).
        struct VertexRecord {
            int point;
            uint32_t mask;
            int next;
        };
        std::vector<size_t> faces;
        std::vector<VertexRecord> records;
        std::vector<int> head, tail, sources;
        std::vector<int> faceMaterial, faceTexture, faceSecond;
    };
    MeshWork mMeshWork;
};

}  // namespace QOR::Fbx
