// AssimpAdapter: imports one scene through the Assimp library and hands back one engine
// scene. SceneIO makes one adapter per import of every extension the library handles after
// the ASSIMP_HANDLE_* filtering, calls Import once and deletes the adapter.
//
// The library's importer is shared: SceneIO creates it at start (with our file system,
// AssimpIOSystem, as its IO handler) and deletes it at the end; the extension list creates it
// when it is missing, and Import when it has been deleted, as every read through it ends by
// deleting it: some of the library's readers carry state from one read to the next. The
// library is called through its module (AssimpLibrary.h), loaded when the importer is first
// made. The extensions the library handles are read once per process and filtered at every
// query, so a change of an ASSIMP_HANDLE_* preference takes effect at the next one.
//
// Import reads the file (or the memory block) through the library with the post-processing
// flags of the ASSIMP_* preferences (a plain OBJ file with the default flags is read by
// PlainObjReader into the same scene, without the library's copies) and converts its scene: embedded textures become catalog
// images, materials global states and shading atoms (MaterialRecord), meshes Polypoint,
// Polyline or TriMesh geometry, cameras and lights camera and light nodes, the node tree
// Nodes and Bones; every animation channel becomes a KeyframeController and every skinned
// mesh a SkinController (AssimpAnimation.cpp). A library exception or an index out of range
// in the library's scene is reported and fails the import.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <assimp/matrix4x4.h>

#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Transformation.h"
#include "math/Vector3.h"
#include "object/ObjectPointer.h"
#include "system/System.h"

namespace Assimp {
class Importer;
}
struct aiAnimation;
struct aiCamera;
struct aiLight;
struct aiMaterial;
struct aiMesh;
struct aiNode;
struct aiNodeAnim;
struct aiScene;

namespace QOR {

class AlphaState;
class AssimpTextureDecoder;
class CameraNode;
class CullState;
class Geometry;
class KeyframeController;
class LightNode;
class MaterialState;
class Node;
class ShadingAtom;
class SkinController;
class Spatial;
class WireframeState;

// The states and atoms of one library material, shared by every mesh that uses it.
struct MaterialRecord {
    ObjectPointer<AlphaState> Alpha;
    ObjectPointer<CullState> Cull;
    ObjectPointer<MaterialState> Material;
    ObjectPointer<WireframeState> Wireframe;
    std::vector<ObjectPointer<ShadingAtom>> Atoms;
    std::string Name;
};

// One library animation: a controller and the node name of each channel.
struct AnimationRecord {
    std::vector<ObjectPointer<KeyframeController>> Controllers;
    std::vector<std::string> NodeNames;
    std::string Name;
};

// The parts of the channels' keys at one time; only the flagged parts count.
struct AnimationKey {
    double Time = 0.0;
    Vector3f Translation{0.0f, 0.0f, 0.0f};
    Quaternionf Rotation{0.0f, 0.0f, 0.0f, 0.0f};
    Vector3f Scale{1.0f, 1.0f, 1.0f};
    bool HasTranslation = false;
    bool HasRotation = false;
    bool HasScale = false;
};
using AnimationKeyMap = std::map<double, AnimationKey>;

class AssimpAdapter {
public:
    // showErrors: reports also open a message box.
    AssimpAdapter(const std::string& path, bool showErrors);
    // Over a borrowed block; the name carries the extension.
    AssimpAdapter(const std::string& name, const char* data, uint32_t size, bool showErrors);
    ~AssimpAdapter();
    AssimpAdapter(const AssimpAdapter&) = delete;
    AssimpAdapter& operator=(const AssimpAdapter&) = delete;

    // The imported scene, or null.
    ObjectPointer<Spatial> Import();

    // Reports "Assimp: <text>" (with a hint to turn validation off when the text is a
    // validation failure) in a message box or in the log.
    void Report(const std::string& text) const;

    // The ASSIMP_* preferences with their defaults.
    static void RegisterPrefs();
    // Appends the extensions the library handles after the ASSIMP_HANDLE_* filtering, then
    // ".kml" and ".kmz"; answers how many.
    static int ListFileTypes(System::TokenList& extensions);
    // Whether the lower-cased extension of the path is in that list.
    static bool IsSupportedFileType(const std::string& path);

    // Reads the KML link file of the path (the model its first <Link><href> names); false
    // for any other file, an unreadable one or one without a complete link. A relative href
    // is taken relative to the file's folder, an absolute one (a path or a URL) as it stands.
    bool ResolveKmlLink(std::string& link) const;
    // False when the file is an OFF file (by its extension or its header's keyword) whose
    // header declares more vertices and faces than its size can hold (the library would
    // reserve room for all of them first).
    bool OffHeaderFits(bool offExtension) const;
    // False when a material library that the library's OBJ reader would load with this file
    // sets a property before it names a material (the reader writes some into a material
    // that does not exist, which ends the program); `library` names it then.
    bool MaterialLibrariesSafe(std::string& library) const;
    // The names the file gives after "mtllib"; false when it cannot be opened or is not one
    // for the library's OBJ reader (by the extension ".obj" or its first bytes).
    bool FileMaterialLibraryNames(bool objExtension, std::vector<std::string>& names) const;
    // The post-processing flags of the current preferences, and the smoothing angle clamped.
    static unsigned int PostProcessFlags();
    static float SmoothingAngle();
    // Sets the importer properties of the current preferences (smoothing angle, removal of
    // degenerates, of tangents and of vertex colours) on an importer; the second form with the
    // smoothing angle given.
    static void SetImporterProperties(Assimp::Importer& importer);
    static void SetImporterProperties(Assimp::Importer& importer, float smoothingAngle);

    // What the preferences make of the library's read of a file.
    struct ReadSettings {
        unsigned int flags = 0;
        float smoothingAngle = 0.0f;
        bool operator==(const ReadSettings&) const = default;
    };
    // Those of the current preferences, and those of the preferences' defaults (which any
    // thread may ask for: they read no preference).
    static ReadSettings CurrentReadSettings();
    static ReadSettings DefaultReadSettings();
    // Whether a file given by that name goes to the library (whose readers the importer
    // lists) when the preferences keep their defaults, and Import's checks let the library
    // read it (through the files of the calling thread's AssimpIOSystem): the reading of a
    // file at start on a thread of its own.
    static bool ReadsByDefault(const std::string& path, const Assimp::Importer& importer);
    // Deletes the shared importer (and the scene it holds) and empties the lists.
    void ReleaseImport();

    // Starts decoding the scene's embedded PNG and JPEG textures on worker threads
    // (AssimpTextureDecoder), for ConvertScene to take; Import calls it as soon as the
    // library's reader has given its scene, so that the decoding runs beside the library's
    // validation and post-processing. Nothing changes when the decoding cannot start.
    void StartTextureDecoding(const aiScene& scene);

    // Conversion of a scene the library read; null on failure (reported where the cause is
    // the library's scene). Public so that tests can hand in scenes of their own.
    ObjectPointer<Node> ConvertScene(const aiScene* scene);

    // A library matrix as a transformation: scale from the column lengths, uniform when
    // they are equal, else their average (averageScale) or kept per axis.
    static Transformation MatrixToTransformation(const aiMatrix4x4& matrix, bool averageScale);
    // A bone name without its "$<hex>$_" prefix (the rest up to its first white space);
    // other names unchanged. prefixed receives whether there was such a prefix.
    static std::string StripBoneName(const std::string& name, bool* prefixed = nullptr);

    // Whether Import reads plain OBJ files itself (ReadPlainObj); off, the library reads them
    // as every other file, which is how both roads are compared.
    static bool PlainObjRoad;

    // The shared importer: made with a new AssimpIOSystem (false when it cannot be made),
    // deleted, and the one in use (null when there is none).
    static bool CreateImporter();
    static void DeleteImporter();
    static Assimp::Importer* GetImporter() { return ms_importer; }

private:
    // The scene of a plain OBJ file (PlainObjReader) as the library's read with the default
    // post-processing gives it, built without the library's reader; null when the file is not
    // plain, which the library then reads. The caller deletes it through the library.
    aiScene* ReadPlainObj() const;
    // The meshes of ReadPlainObj keep all their faces' indices in one block, owned by the
    // first face: the other faces let go of theirs before a mesh is deleted.
    static void DetachPlainFaces(aiMesh* mesh);

    bool ConvertEmbeddedTextures(const aiScene* scene);
    // The catalog name of the embedded texture a material's texture path names ("*N", or the
    // file name it was packed from); empty when it names none.
    std::string EmbeddedImageName(const aiScene* scene, const std::string& text) const;
    bool ConvertMaterials(const aiScene* scene);
    std::unique_ptr<MaterialRecord> ConvertMaterial(const aiMaterial* material);
    bool ConvertTextures(const aiScene* scene, const aiMaterial* material, MaterialRecord& record,
                         int type);
    bool ConvertMeshes(const aiScene* scene);
    ObjectPointer<Geometry> ConvertMesh(const aiScene* scene, const aiMesh* mesh);
    bool ConvertCameras(const aiScene* scene);
    ObjectPointer<CameraNode> ConvertCamera(const aiCamera* camera);
    bool ConvertLights(const aiScene* scene);
    ObjectPointer<LightNode> ConvertLight(const aiLight* light);
    ObjectPointer<Node> ConvertNode(const aiScene* scene, const aiNode* node);
    ObjectPointer<Node> FindOrCreateNode(const std::string& name);
    Vector3f ScaleCorrection(const aiNode* node) const;

    bool ConvertAnimations(const aiScene* scene);
    std::unique_ptr<AnimationRecord> ConvertAnimation(const aiAnimation* animation);
    static int BuildKeyMap(const aiNodeAnim* channel, double ticksPerSecond,
                           const KeyframeController* controller, AnimationKeyMap& keys);
    void AttachAnimations(Node* root);
    ObjectPointer<SkinController> CreateSkin(const aiMesh* mesh, const Geometry* geometry);
    void LinkSkinBones(Node* root);

    void Progress(int phase);
    void Step();

    std::string m_path;
    bool m_showErrors;
    int32_t m_progressCurrent = 0;
    int32_t m_progressTotal = 0;
    // The steps the progress display has shown before the conversion: the library's read.
    int32_t m_progressBase = 0;
    bool m_fromMemory = false;
    const char* m_data = nullptr;
    uint32_t m_size = 0;
    bool m_kmlLink = false;
    uint32_t m_untitled = 0;
    bool m_failed = false;  // the node tree names what the scene does not hold
    // The scene being converted when the adapter owns it: each of its meshes is deleted as
    // soon as it is converted, so that a large model is not held twice.
    aiScene* m_releasable = nullptr;
    bool m_releasablePlain = false;  // m_releasable came from ReadPlainObj
    std::string m_imageBase;
    std::string m_sceneFolder;
    // The decoding of the embedded textures, from the start of the post-processing (or of
    // the conversion) until the conversion has taken the images.
    std::unique_ptr<AssimpTextureDecoder> m_textureDecoder;
    // The catalog names of the scene's embedded textures, by their index.
    std::vector<std::string> m_embeddedNames;
    std::set<std::string> m_boneNames;
    std::vector<ObjectPointer<Geometry>> m_geometries;
    std::vector<ObjectPointer<CameraNode>> m_cameraNodes;
    std::vector<ObjectPointer<LightNode>> m_lightNodes;
    std::vector<std::unique_ptr<MaterialRecord>> m_materials;
    std::vector<std::unique_ptr<AnimationRecord>> m_animations;

    static Assimp::Importer* ms_importer;
};

}  // namespace QOR
