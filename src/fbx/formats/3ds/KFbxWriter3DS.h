// KFbxWriter3DS: the writer of 3DS mesh files. The scene becomes records of the 3DS chunk
// toolkit (meshes with their material groups and materials, omni and spot lights, cameras with
// the background, the mesh and keyframer settings and one keyframer track per written node),
// put into a new mesh database that is written to the file at the end. Positions, rotations
// and scales are carried from the scene's declared axis system into the file's (Z up, -Y to
// the front, right-handed): a Y-up scene's (x, y, z) becomes (x, -z, y). Names are made to fit the format's short fields by
// KRenamingStrategy3DS and kept by the writer: the scene keeps its names, its textures, its
// curves and its geometry. A mesh of more than 65535 vertices or faces is written as several
// objects, the first under the node's name and the others numbered after it; texture files
// are copied next to the output file under their 8.3 names. Any failure of the toolkit or of
// the disk fails the write.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fbx/core/KFbxVector4.h"
#include "fbx/core/KTime.h"
#include "fbx/formats/3ds/KRenamingStrategy3DS.h"
#include "fbx/formats/3ds/Records3ds.h"
#include "fbx/formats/KFbxAxisConversion.h"
#include "fbx/io/KFbxWriter.h"

namespace QOR::Fbx {

class KFbxAnimCurve;
class KFbxAnimLayer;
class KFbxAnimStack;
class KFbxCamera;
class KFbxLight;
class KFbxMesh;
class KFbxNode;
class KFbxProperty;
class KFbxSurfaceMaterial;
class KFbxTexture;
struct Database3ds;
struct FileRecord3ds;

class KFbxWriter3DS : public KFbxWriter {
public:
    static constexpr const char* OPTION_GROUP = "Export|AdvOptGrp|FileFormat|Max_3ds";
    // The most vertices or faces one object of the file holds.
    static constexpr int MAX_OBJECT_ITEMS = 65535;
    // The ten option flags in the order of the writer's fields.
    enum Option {
        TEXTURE,
        MATERIAL,
        ANIMATION,
        MESH,
        LIGHT,
        CAMERA,
        AMBIENT_LIGHT,
        UVS_BY_POLYGON,
        REFERENCE_NODE,
        RESCALING,
        OPTION_COUNT
    };
    // The option's path under the group: "Export|AdvOptGrp|FileFormat|Max_3ds|Texture" ...
    static std::string OptionPath(Option option);

    // A node's local translation, rotation (Euler degrees) and scaling at time 0.
    struct Transform {
        KFbxVector4 mTranslation, mRotation, mScaling;
    };

    KFbxWriter3DS(KFbxSdkManager* manager, int formatId);
    ~KFbxWriter3DS() override;

    // Opens the file through the toolkit; writer error 1 when it does not open.
    bool FileCreate(const char* fileName) override;
    // Closes the file when a write did not (a failed write); true when nothing failed.
    bool FileClose() override;
    bool IsFileOpen() override { return mFile != nullptr; }
    void GetWriteOptions() override {}
    // Writer error 5 without a document, 6 for one that is not a scene, 3 when the toolkit or
    // the disk failed.
    bool Write(KFbxDocument* document) override;
    // The scene preparation shared with the OBJ writer, kept in the writer and not in the
    // scene: the names of every node and surface material in the scene as the file takes
    // them, and for every geometry the diffuse textures of its node's materials that its
    // layers do not list.
    bool PreprocessScene(KFbxScene* scene) override;
    bool PostprocessScene(KFbxScene*) override { return false; }

    // The axis rules of the file, from the axis system of the scene being written (Y up
    // outside a write).
    Point3ds ConvertPosition(const KFbxVector4& v) const;
    Point3ds ConvertScale(const KFbxVector4& v) const;
    KFbxVector4 ConvertRotation(const KFbxVector4& euler) const;
    Point3ds ConvertRotationAxis(const KFbxVector4& axis) const;

    // The name the file gives the node or material (its own without a preparation).
    std::string NameOf(const KFbxNode* node) const;
    std::string NameOf(const KFbxSurfaceMaterial* material) const;

private:
    struct MeshView;
    struct Face;

    bool BeginWrite();
    void WriteNode(KFbxNode* node);
    bool FinishWrite();
    bool Failed();
    bool OptionOn(Option option) const { return mOptions[option]; }

    Transform NodeTransform(KFbxNode* node);
    // The mesh's objects: one, or more when it holds more than MAX_OBJECT_ITEMS vertices or
    // faces; none for a mesh without polygons or points.
    std::vector<MeshObject3ds> ConvertMesh(KFbxNode* node, KFbxMesh& mesh,
                                           const Transform& transform);
    Material3ds BuildMaterial(const MeshView& view, int material, int first, int second);
    // The matrix of a mesh object: the node's transformation in the file's axes.
    Matrix3ds MeshMatrix(const Transform& transform);
    // The distinct (material, first texture, second texture) cells of the faces, sorted.
    using GroupCellList = std::vector<std::array<int, 3>>;
    static GroupCellList GroupCells(const std::vector<Face>& faces);
    void PlaceMap(TextureMap3ds& map, const KFbxTexture& texture, const std::string& material);
    Light3ds ConvertOmniLight(KFbxLight& light, const KFbxVector4& translation,
                              const std::string& name);
    // The spot's cone and target, and the camera's field of view, roll and target, are the
    // first keys of the node's track, so that the static record and the keyframer agree.
    Light3ds ConvertSpotLight(KFbxLight& light, const KFbxVector4& translation,
                              const std::string& name, const SpotlightMotion3ds& motion);
    Camera3ds ConvertCamera(KFbxNode* node, KFbxCamera& camera, const KFbxVector4& translation,
                            const std::string& name, const CameraMotion3ds& motion);
    // Copies the texture file next to the output file under its 8.3 name.
    bool CopyTextureFile(const char* fileName);

    // Keyframer tracks.
    int KeyCount(KFbxNode* node);
    std::string ParentName(KFbxNode* node, bool objectTrack) const;
    // The key count and parent name of a camera's or spot light's target track: those of the
    // target node, else the node's own.
    int TargetKeyCount(KFbxNode* target, int n);
    std::string TargetParentName(KFbxNode* target, const std::string& parent) const;
    ObjectMotion3ds BuildObjectMotion(KFbxNode* node);
    OmnilightMotion3ds BuildOmniMotion(KFbxNode* node, KFbxLight& light);
    SpotlightMotion3ds BuildSpotMotion(KFbxNode* node, KFbxLight& light);
    CameraMotion3ds BuildCameraMotion(KFbxNode* node, KFbxCamera& camera);

    KFbxSdkManager* mSdk;
    KFbxAxisConversion mAxes;
    bool mOptions[OPTION_COUNT];
    FileRecord3ds* mFile = nullptr;
    KString mFileName;
    Database3ds* mDatabase = nullptr;
    MeshSettings3ds mSettings;
    double mScale = 1.0;
    int mMeshCounter = 0;
    KFbxAnimStack* mAnimStack = nullptr;
    KFbxAnimLayer* mAnimLayer = nullptr;
    KFbxScene* mScene = nullptr;
    KFbxNode* mRootNode = nullptr;
    KTime mStart, mStop;
    bool mAnimate = true;
    bool mWriteFailed = false;

    KRenamingStrategy3DS mRenaming;
    // The preparation's results.
    std::map<const void*, std::string> mNames;
    std::map<const KFbxNode*, std::vector<KFbxTexture*>> mMaterialTextures;
    std::vector<std::string> mCopiedTextures;
};

}  // namespace QOR::Fbx
