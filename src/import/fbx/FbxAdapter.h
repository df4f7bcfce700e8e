// FbxAdapter: imports the FBX toolkit's formats by reading a file into a toolkit scene and
// converting that scene into an engine scene graph. One adapter serves one import, in the
// toolkit manager of SceneIO; the toolkit objects it made go with it.
//
// The conversion walks the toolkit node tree: group nodes become Nodes, skeleton nodes Bones,
// meshes TriMeshes below a Node, and each engine object is placed so that its world
// transformation equals the toolkit node's global transformation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "animation/SkinController.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KTime.h"
#include "import/fbx/FbxLayerCurves.h"
#include "import/fbx/PointerTable.h"
#include "math/ColorRGB.h"
#include "math/Quaternion.h"
#include "math/Transformation.h"
#include "math/Vector3.h"
#include "media/TextureSearch.h"
#include "object/ObjectPointer.h"
#include "scene/Node.h"
#include "system/System.h"

namespace QOR {

class AlphaState;
class AlterMaterialAtom;
class BumpAtom;
class FbxMeshTriangles;
class KeyframeController;
class MaterialState;
class ReflectionAtom;
class TextureAtom;
class TriMesh;
class Triangles;

namespace Fbx {
class KFbxAnimCurve;
class KFbxAnimCurveNode;
class KFbxAnimEvaluator;
class KFbxAnimLayer;
class KFbxAnimStack;
class KFbxConstraint;
class KFbxCamera;
class KFbxLight;
class KFbxClassId;
class KFbxGeometryConverter;
class KFbxImporter;
class KFbxLayerElementMaterial;
class KFbxMatrix;
class KFbxMesh;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxObject;
class KFbxProperty;
class KFbxScene;
class KFbxSurfaceMaterial;
class KFbxTexture;
}  // namespace Fbx

// The mesh layers whose texture coordinates a conversion reads.
constexpr int FBX_MAX_LAYERS = 8;

// The toolkit texture channels that a conversion reads: the layer-element type, the
// surface-material property that carries the channel's texture, and the engine atom made
// from it. The row is the channel index of MaterialTextureSet.
struct TextureChannel {
    enum Atom : int32_t {
        TEXTURE,          // TextureAtom
        TEXTURE_ALPHA,    // TextureAtom, and the material's shared AlphaState
        ALTER_SPECULAR,   // AlterMaterialAtom altering the specular colour
        ALTER_SHININESS,  // AlterMaterialAtom altering the shininess
        BUMP,             // BumpAtom
        REFLECTION        // CubicReflectionAtom
    };
    int32_t ElementType;
    const char* Property;
    Atom AtomKind;
};
constexpr int FBX_CHANNEL_COUNT = 10;
extern const TextureChannel TEXTURE_CHANNELS[FBX_CHANNEL_COUNT];

// The textures of one material slot of a mesh, by mesh layer and channel; null where the
// material has none. The pointers are borrowed from the toolkit scene.
struct MaterialTextureSet {
    int32_t Slot = 0;
    Fbx::KFbxTexture* Textures[FBX_MAX_LAYERS][FBX_CHANNEL_COUNT] = {};
};

// One vertex of a converted mesh: its position and the values of its corner. Unset values
// are zero. A mesh layer's texture coordinates serve every texture channel of that layer; they
// are recorded only for layers whose textures the corner's material shows. Control points at
// one position share their vertices, except in a skinned mesh or one with shapes, whose keys
// carry the control point (bones and shapes may move two points of one position apart);
// elsewhere it is -1.
struct VertexKey {
    int32_t ControlPoint = -1;
    float Position[3] = {0.0f, 0.0f, 0.0f};
    float Normal[3] = {0.0f, 0.0f, 0.0f};
    float UV[FBX_MAX_LAYERS][2] = {};
    // Red, green, blue and alpha from the first layer's vertex colours; opaque white where a
    // mesh with colours names none for a corner.
    float Color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// The vertex keys of one submesh, each kept as the words of its key that can differ within
// the mesh (bit for bit): the control point, the normal, the coordinates of each layer and the
// colour only where the mesh has them, since every other word holds its unset value in all of
// its keys. Equal keys have equal words.
class PackedVertexKeys {
public:
    // uvLayers: a bit for each layer whose coordinates a key may carry.
    PackedVertexKeys(bool controlPoint, bool normal, uint32_t uvLayers, bool color);
    // Words per key (at most MAX_STRIDE).
    size_t Stride() const { return m_stride; }
    size_t Size() const { return m_count; }
    // Where a key's words of each value start: the control point's and the normal's and
    // colour's are -1 where the keys carry none, a layer's coordinates -1 where the layer has
    // no bit. A key is packed by writing its values there, bit for bit.
    int ControlPointWord() const { return m_controlPoint ? 0 : -1; }
    int PositionWord() const { return m_controlPoint ? 1 : 0; }
    int NormalWord() const { return m_normal ? PositionWord() + 3 : -1; }
    int UVWord(int layer) const { return m_uvWords[layer]; }
    int ColorWord() const { return m_color ? int(m_stride) - 4 : -1; }
    const uint32_t* At(size_t index) const { return m_words.data() + index * m_stride; }
    // Room for the words of one more key, after the last: a key is packed there and kept or
    // left to be overwritten. The room moves when the keys grow.
    uint32_t* Next() {
        const size_t end = (m_count + 1) * m_stride;
        if (end > m_words.size()) m_words.resize(std::max(end, 2 * m_words.size()));
        return m_words.data() + m_count * m_stride;
    }
    // The key packed in the room of Next becomes the last.
    void Keep() { ++m_count; }
    VertexKey Get(size_t index) const;
    void Reserve(size_t count) {
        if (count * m_stride > m_words.size()) m_words.resize(count * m_stride);
    }
    void Clear() {
        std::vector<uint32_t>().swap(m_words);
        m_count = 0;
    }

    static constexpr size_t MAX_STRIDE = 1 + 3 + 3 + 2 * FBX_MAX_LAYERS + 4;

private:
    bool m_controlPoint;
    bool m_normal;
    uint32_t m_uvLayers;
    bool m_color;
    size_t m_stride;
    int m_uvWords[FBX_MAX_LAYERS];
    size_t m_count = 0;
    // The keys' words, with room for more after the first m_count keys.
    std::vector<uint32_t> m_words;
};

// One use of a control point by a triangle corner: the triangle (its place among the mesh's
// triangles) and the corner (0 to 2).
struct MeshCorner {
    int32_t Triangle = 0;
    int32_t Corner = 0;
};

// A key baked from constraints: the offset of the components it drives (identity elsewhere),
// the weight of its source in percent, and the source whose global transform it follows.
struct TransformKey {
    Transformation Transform;
    double Weight = 100.0;
    bool HasTranslation = false;
    bool HasRotation = false;
    bool HasScale = false;
    bool HasSource = false;
    Fbx::KFbxNode* Source = nullptr;
};
using TransformKeyMap = std::map<Fbx::KTime, TransformKey>;

class FbxAdapter {
public:
    // interactive: failures are shown in a message box, not only logged. The toolkit scene
    // and importer are made in SceneIO's toolkit manager, which must exist.
    FbxAdapter(const std::string& path, bool interactive);
    ~FbxAdapter();
    FbxAdapter(const FbxAdapter&) = delete;
    FbxAdapter& operator=(const FbxAdapter&) = delete;

    // The converted scene, or null after a logged failure.
    ObjectPointer<Spatial> Import();
    // Import by an adapter whose toolkit scene serves this one conversion: it is made without
    // producer cameras, which the conversion never reads.
    static ObjectPointer<Spatial> ImportOnce(const std::string& path, bool interactive);
    // Rebuilds the engine scene as the toolkit scene (nodes, lights, cameras, triangle meshes
    // with their material and textures, local transformations and targets) and writes it to
    // the path with the writer of its extension; false, reported, on failure. The engine
    // scene is not changed.
    bool Export(Spatial* scene);

    // The FBX_* preferences with their defaults.
    static void RegisterPrefs();
    // Appends ".fbx", then those of ".3ds", ".obj", ".dxf" and ".dae" that the toolkit has a
    // reader for and that the ASSIMP_HANDLE_* preferences leave to it; answers how many.
    static int ListFileTypes(System::TokenList& extensions);
    // Whether the lower-cased extension of the path is in that list.
    static bool IsSupportedFileType(const std::string& path);
    // Whether an FBX file of this version is converted: the versions the toolkit reads.
    static bool IsReadableVersion(int major, int minor);

    // The toolkit scene that Import reads into (a caller may also fill it and convert it).
    // Import releases it once converted (null after) unless asked to keep it.
    Fbx::KFbxScene* GetScene() const { return m_scene; }
    // A kept scene is whole: one made without producer cameras is given them.
    void SetKeepToolkitScene(bool keep);
    // Converts the toolkit scene into a new engine root; false when a conversion failed.
    // The root's render states are updated last (by Import after it has released the
    // toolkit scene).
    bool ConvertScene();
    // The engine root made by ConvertScene (null before).
    Node* GetRoot() const { return m_root; }

    // The transformation that places a toolkit node below the engine object that stands for
    // the toolkit node frame (null: the world): frame global inverse x node global. A Node
    // takes the average of the three scales.
    static Transformation ComputeRelativeTransform(const Spatial* object, Fbx::KFbxNode* node,
                                                   Fbx::KFbxNode* frame);
    // A toolkit affine matrix as an engine transformation (translation, rotation, scale).
    static Transformation MatrixToTransformation(const Fbx::KFbxMatrix& matrix);
    // The 16 elements of a toolkit matrix in their places (both act on row vectors).
    static Matrix4f MatrixToMatrix4(const Fbx::KFbxMatrix& matrix);
    // The node's geometric offset (translation, rotation, scaling of pivot set 0).
    static Fbx::KFbxMatrix GetGeometricMatrix(Fbx::KFbxNode* node);
    static Transformation GetGeometricTransform(Fbx::KFbxNode* node);

    // The material's property that carries textures of the layer-element type; an invalid
    // property for a type outside TEXTURE_CHANNELS.
    static Fbx::KFbxProperty FindChannelProperty(const Fbx::KFbxSurfaceMaterial* material,
                                                 int32_t elementType);
    // The texture that a material's channel property holds for the mesh layer: the layer-th
    // layered texture's first texture when the channel has layered textures, else its first
    // texture; null when none.
    static Fbx::KFbxTexture* ChannelPropertyTexture(const Fbx::KFbxProperty& property, int layer);
    // The material slot of a polygon from the material element: 0 unless the element maps
    // the polygon (by polygon, or all polygons alike) to an existing material of the node.
    static int GetPolygonMaterialIndex(Fbx::KFbxNode* node,
                                       const Fbx::KFbxLayerElementMaterial* element, int polygon);

    // Records that the engine object was made from the toolkit object (the first binding of a
    // toolkit object stays) and gives it the node's display: hidden below a "Visibility" of 1,
    // a wireframe state for wireframe shading.
    void BindConvertedObject(Spatial* spatial, Fbx::KFbxObject* key, Fbx::KFbxNode* node);
    // Hides the object below a "Visibility" of 1 and gives it the node's wireframe display.
    static void ApplyDisplay(Spatial* spatial, Fbx::KFbxNode* node);
    // The engine object made from a toolkit object, and the reverse; null when none.
    Spatial* GetConverted(Fbx::KFbxObject* key) const;
    Fbx::KFbxObject* GetSource(Spatial* spatial) const;
    // Attaches the alpha state shared under the key: the stored one when it equals the state,
    // else a copy of the state, which is stored under the key from then on. The state passed
    // in is never attached itself.
    void AttachSharedAlphaState(Spatial* spatial, AlphaState* state, const std::string& key);

    // The n-th texture atom (of any kind) attached to the object; null when fewer.
    static TextureAtom* GetTextureAtom(Spatial* spatial, int n);
    // The layer-element type of the channel the atom (null: the n-th texture atom) came
    // from: 20 for alter-material, 24 for bump atoms, 18 or 14 for plain texture atoms of a
    // catalog image (18 for luminance images), else 0.
    static int32_t GetAtomChannelType(Spatial* spatial, int n, TextureAtom* atom);
    // The material state of the object or its nearest ancestor that has one.
    static MaterialState* FindMaterialState(Spatial* spatial);

private:
    // ---- Export ----
    // The toolkit node for the object below parent; false for an object that cannot be
    // written (neither triangles nor a node).
    bool ExportSpatial(Spatial* spatial, Fbx::KFbxNode* parent);
    // A node with a null, light or camera attribute, its subtree complete before it joins
    // parent.
    bool ExportNode(Node* node, Fbx::KFbxNode* parent);
    bool ExportLightNode(Node* node, Fbx::KFbxNode* parent);
    bool ExportCameraNode(Node* node, Fbx::KFbxNode* parent);
    bool ExportNodeWith(Node* node, Fbx::KFbxNodeAttribute* attribute, Fbx::KFbxNode* parent);
    // Binds the object to the node's attribute and sets the node's local transformation.
    void ExportTransform(Spatial* spatial, Fbx::KFbxNode* node);
    bool ExportMesh(Triangles* geometry, Fbx::KFbxNode* parent);
    Fbx::KFbxSurfaceMaterial* ExportMaterial(Triangles* geometry, MaterialState* state);
    Fbx::KFbxTexture* ExportTexture(Triangles* geometry, TextureAtom* atom);

    // The scene's objects of the class, in the order GetSrcObject gives them, found by one
    // walk of the scene's connections: a question asked once per import leaves no view of
    // the class on the scene's long list, which each later connection and the teardown would
    // keep up to date.
    static void SceneObjectsOfClass(const Fbx::KFbxScene& scene, const Fbx::KFbxClassId& classId,
                                    std::vector<Fbx::KFbxObject*>& found);
    // Adds the node and its descendants to the progress total.
    void CountNodes(Fbx::KFbxNode* node);
    void ProgressStep();
    // A progress step for the node and each of its descendants.
    void StepOverNodes(Fbx::KFbxNode* node);
    // Converts a node below parent, whose world equals frame's global transformation, and
    // its children.
    bool ConvertNode(Fbx::KFbxNode* node, Node* parent, Fbx::KFbxNode* frame);
    // Every mesh below the node that is not made of triangles is cut into triangles: by the
    // conversion as it reads the mesh (m_cutMeshes), or, for a mesh with shapes, a mesh of
    // several nodes or one that names a texture by a property, by the toolkit's triangulation,
    // which puts a triangulated copy in its place. False, reported, when a copy cannot be made.
    bool TriangulateAll(Fbx::KFbxNode* node);
    // A triangle mesh for each material of the node's mesh below a new Node that becomes the
    // parent, or a lone one directly below the parent; false on failure.
    bool ConvertMesh(Fbx::KFbxNode* node, Fbx::KFbxMesh* mesh, const std::string& name,
                     Node*& parent, Fbx::KFbxNode* frame);
    // A CameraNode for the node's camera, placed relative to frame, attached to parent when
    // FBX_IMPORT_CAMERAS is set; the node's scale widens the frustum instead.
    bool ConvertCamera(Fbx::KFbxNode* node, Fbx::KFbxCamera* camera, Node* parent,
                       Fbx::KFbxNode* frame, Node*& made);
    // A LightNode for the node's light; with FBX_IMPORT_LIGHTS set it and a lighting atom for
    // it are attached to parent. The caller places it.
    bool ConvertLight(Fbx::KFbxNode* node, Fbx::KFbxLight* light, Node* parent, Node*& made);
    // The textures of a material slot for every layer of the mesh, looked up on the polygon.
    void BuildTextureSet(Fbx::KFbxNode* node, Fbx::KFbxMesh* mesh, int layerCount, int polygon,
                         MaterialTextureSet& set) const;
    // The material's state (Lambert and Phong models) and, when it is transparent, the alpha
    // state shared under the name, on the submesh.
    void ConvertMaterial(TriMesh* mesh, Fbx::KFbxSurfaceMaterial* material,
                         const std::string& name);
    // What a conversion reads of a material for its submeshes, once: the submeshes of every
    // node that shows the material ask again. The values of its state (once read), and the
    // textures of its channels for the first mesh layer (a bit of Known for each channel
    // asked for); the few meshes with more layers ask for the others each time.
    struct MaterialRead {
        bool ValuesRead = false;
        bool Shaded = false;  // a Lambert or Phong model: the others make no state
        ColorRGB Ambient, Diffuse, Emissive, Specular;
        float Alpha = 1.0f;
        float Shininess = 0.0f;
        uint32_t Known = 0;
        Fbx::KFbxTexture* Textures[FBX_CHANNEL_COUNT] = {};
    };
    // Forgets what was read of the materials (the toolkit scene may change between two
    // conversions, and goes with the tables).
    void ForgetMaterials();
    // As AttachSharedAlphaState, for a state made for this call that nothing else holds: it
    // is stored itself, where a copy of it would be the same.
    void AttachMadeAlphaState(Spatial* spatial, ObjectPointer<AlphaState> state,
                              const std::string& key);
    // One texture of a submesh, read through a texture-coordinate unit (a channel of the
    // texture channel table), or a texture named by a "NormalMap" or "BumpMap" property.
    struct SubmeshTexture {
        Fbx::KFbxTexture* Texture = nullptr;
        std::string PropertyFile;
        int Channel = 0;
        int Layer = 0;
        int Unit = 0;
    };
    static SubmeshTexture PropertyNamedTexture(Fbx::KFbxNode* node, Fbx::KFbxMesh* mesh,
                                               int layerCount);
    // The converted triangle meshes below the parent: a lone one without materials and child
    // nodes directly, others below a new Node that becomes the parent.
    void HangMeshes(Fbx::KFbxNode* node, Fbx::KFbxMesh* mesh, const std::string& name,
                    Node*& parent, Fbx::KFbxNode* frame,
                    const std::vector<ObjectPointer<TriMesh>>& made);
    // A texture path as the file gives it, resolved: the image path that atoms read (below
    // the image folder that encloses it, where one does) and its base name.
    struct TextureFile {
        std::string Path;
        std::string Base;
    };
    TextureFile ResolveTextureFile(const std::string& given);
    // An atom for each distinct image of the submesh's textures, in order.
    void AttachTextureAtoms(TriMesh* mesh, const std::string& name,
                            const std::vector<SubmeshTexture>& textures);
    void Report(const std::string& text) const;
    void Report(const char* format, ...) const;
    // The path of the medium of the file name (in lower case) that exists; empty when none.
    const std::string& FindMediaFile(const std::string& lowerName);

    // ---- Placement (the engine object made for a toolkit node) ----
    // The kinds of placed object whose placement differs (a light's and a camera's turn and
    // unit scale, a group's uniform scale).
    enum class PlacedKind {
        Light,
        Camera,
        Group,
        Other
    };
    // The engine object whose local transformation a toolkit node sets, the toolkit node whose
    // global transformation its engine parent's world stands for (null: the world), whether
    // the node's geometric offset is part of it (a mesh placed directly), and the object's
    // kind (asked once, not at every key of an animation).
    struct Placement {
        Spatial* Object = nullptr;
        Fbx::KFbxNode* Frame = nullptr;
        bool Geometric = false;
        PlacedKind Kind = PlacedKind::Other;
    };
    void Place(Spatial* object, Fbx::KFbxNode* node, Fbx::KFbxNode* frame, bool geometric);
    // The local transformation of the placed object: at a time, as the evaluator of the
    // current take moves the node and its frame; without one, from the nodes' own values.
    Transformation ComputePlacement(const Placement& placement, Fbx::KFbxNode* node,
                                    const Fbx::KTime* time);
    // Gives every node of the tree below root its global transformation in m_globals, parents
    // first, so that each is evaluated from its parent's once.
    void CollectGlobals(Fbx::KFbxNode* root);
    // The node's global transformation outside any take: the collected one while the nodes
    // are converted, else the node's own evaluation.
    Fbx::KFbxMatrix StaticGlobal(Fbx::KFbxNode* node) const;
    // The same from the global transformations of the node and of the placement's frame (null
    // without a frame).
    Transformation PlaceGlobal(const Placement& placement, Fbx::KFbxNode* node,
                               Fbx::KFbxMatrix global, const Fbx::KFbxMatrix* frameGlobal);

    // ---- Skins ----
    // Where every control point of the mesh is used, by the mesh's triangles; false when a
    // polygon of a mesh that is not cut is no triangle.
    bool BuildCornerMap(Fbx::KFbxNode* node, Fbx::KFbxMesh* mesh,
                        const FbxMeshTriangles& triangles);
    // The bone list of the mesh's skin deformers; true when the mesh is skinned.
    bool BuildSkinBones(Fbx::KFbxNode* node, Fbx::KFbxMesh* mesh,
                        const FbxMeshTriangles& triangles);
    // A skin controller per submesh (per take, named after it) from the bone list; slots gives
    // each submesh's material slot, and m_polygonSlots and m_polygonTriangles place every
    // triangle of the mesh in its submesh. False without bones.
    bool ApplySkin(const std::vector<TriMesh*>& submeshes, const std::vector<int32_t>& slots);
    // Points the skins' bone records at the engine nodes made for their toolkit nodes.
    void ResolveSkinBones(Node* root);

    // ---- Shapes ----
    // A morph controller on the submesh from the mesh's shapes, read at the control point
    // of each vertex (the vertices must carry theirs); false when the mesh has no shapes.
    static constexpr int MAX_MORPH_KEYS = 1 << 16;
    bool AttachMorph(TriMesh* triangles, const PackedVertexKeys& vertices, Fbx::KFbxMesh* mesh);

    // ---- Animation ----
    void ComputeAnimationInterval(Fbx::KFbxNode* node, bool reset);
    // The span of the keys of the current take's first layer on the node and every node below
    // it, widened to take in the start and stop given; false when none has keys. Each node's
    // span is gathered once per take.
    bool GetSubtreeInterval(Fbx::KFbxNode* node, Fbx::KTime& start, Fbx::KTime& stop);
    // The same for a node (not null) and the take's first layer, found once for the walk.
    bool GetSubtreeInterval(Fbx::KFbxNode* node, const Fbx::KFbxObject* layer, Fbx::KTime& start,
                            Fbx::KTime& stop);
    // Gathers the objects that the layer's curve nodes drive (m_keyedObjects) and the curve
    // nodes of each property owner (m_keyedCurveNodes).
    void CollectKeyedObjects(const Fbx::KFbxObject* layer);
    bool ConvertAnimation(Fbx::KFbxNode* node);
    // Samples the local placement of every placed node below root that the current take's
    // transform curves move, at each of its key times. The evaluator keeps one time's results,
    // so all nodes keyed at a time are sampled together: each ancestor is evaluated once per
    // time, not once per key of each node below it.
    void SampleCurveKeys(Fbx::KFbxNode* root);
    // The keys sampled for the node become keys of the current controller.
    int ConvertCurveKeys(Fbx::KFbxNode* node);
    // Inserts a key, and once more at the longest stop when it is the last and the take's
    // spans are extended; false when the controller refuses it.
    bool InsertKey(double seconds, bool last, bool rotate, bool scale, bool translate,
                   const Quaternionf& rotation, const Vector3f& scaleValue,
                   const Vector3f& translation);
    // The rate at which the current controller's key arrays sample its interval.
    int SampleRate(int keyCount) const;
    // Sets the interval fields from start and stop in seconds (swapped when reversed, at least
    // 1e-6 long) and gives them to the current keyframe controller.
    void SetInterval(double start, double stop);

    // ---- Constraints ----
    int CollectConstraints();
    int BakeConstraints(Fbx::KFbxNode* node);
    void ConvertConstraintKeys(Fbx::KFbxConstraint* constraint, TransformKeyMap& keys);
    int ConvertPositionConstraint(Fbx::KFbxConstraint* constraint, TransformKeyMap& keys);
    int ConvertRotationConstraint(Fbx::KFbxConstraint* constraint, TransformKeyMap& keys);
    int ConvertScaleConstraint(Fbx::KFbxConstraint* constraint, TransformKeyMap& keys);
    // The offset curves of the constraint's type and the weights of its sources.
    int ConvertOffsetKeys(Fbx::KFbxConstraint* constraint, TransformKeyMap& keys, int type);
    int ConvertConstraintWeights(Fbx::KFbxConstraint* constraint, TransformKeyMap& keys,
                                 Fbx::KFbxAnimCurve* curve, Fbx::KFbxNode* source, double weight);
    int FillKeyGaps(std::set<Fbx::KTime>& times) const;
    // The constraint's offset of its type at the time (curves, else the property's value).
    void EvaluateOffset(Fbx::KFbxConstraint* constraint, int type, Fbx::KTime time, double out[3]);

    // The toolkit manager's objects before this adapter, in address order: the others are
    // destroyed with it.
    std::vector<Fbx::KFbxObject*> m_before;
    // Destroys the importer, the toolkit scene and what the import made beside it, and
    // forgets the tables that name toolkit objects.
    void ReleaseToolkitScene();
    // Set by Import, which reads the toolkit scene once: ConvertScene empties each mesh it
    // has converted (when nothing reads it again) and leaves the render-state update to
    // Import. A caller of ConvertScene keeps the toolkit scene whole.
    bool m_importing = false;
    bool m_keepToolkitScene = false;
    // Set once ReleaseToolkitScene has run: the manager's later objects are not this
    // adapter's.
    bool m_released = false;
    Fbx::KFbxImporter* m_importer = nullptr;
    Fbx::KFbxAnimEvaluator* m_evaluator = nullptr;
    Fbx::KFbxGeometryConverter* m_converter = nullptr;
    Fbx::KFbxScene* m_scene = nullptr;
    Fbx::KFbxNode* m_sceneRoot = nullptr;
    std::string m_activeTake;
    std::string m_takeToActivate;
    std::deque<std::string> m_takeNames;
    int32_t m_stackCount = 0;
    ObjectPointer<Node> m_root;
    Spatial* m_lastConverted = nullptr;
    std::string m_path;
    int32_t m_untitledCounter = 0;
    // Toolkit object (node attribute, or node) to the engine object made from it, and back.
    PointerTable<Fbx::KFbxObject, Spatial*> m_converted;
    PointerTable<Spatial, Fbx::KFbxObject*> m_sources;
    // The meshes whose polygons the conversion cuts as it reads them. The toolkit's copy
    // would carry no animation of their own properties: they count for no key span.
    std::unordered_set<const Fbx::KFbxObject*> m_cutMeshes;
    // The material element of the mesh being converted (of its first layer that has one).
    const Fbx::KFbxLayerElementMaterial* m_materialElement = nullptr;
    // The camera and light nodes made, attached or not: released with the adapter.
    std::vector<ObjectPointer<Spatial>> m_held;
    // Shared by name (material and alpha states) and by image path (atoms).
    std::map<std::string, ObjectPointer<MaterialState>> m_materials;
    // Nothing connects textures to materials or changes their values while the nodes are
    // converted: what was read of a material holds for the conversion.
    mutable PointerTable<Fbx::KFbxSurfaceMaterial, MaterialRead> m_materialsRead;
    std::map<std::string, ObjectPointer<AlphaState>> m_alphaStates;
    std::map<std::string, ObjectPointer<TextureAtom>> m_textureAtoms;
    // The media the file names (its videos): each path with its file name in lower case, in
    // the scene's order. Whether a path exists is asked only when a texture is looked for by
    // that file name (most files never ask); the answers are kept: the first existing path of
    // a name, or empty when none exists.
    std::vector<std::pair<std::string, std::string>> m_mediaPaths;
    std::unordered_map<std::string, std::string> m_mediaFiles;
    // Texture paths as the file gives them, resolved: each is searched for, and its folders
    // join the search list, once per conversion; the textures of later submeshes that name it
    // again take the answer.
    std::unordered_map<std::string, TextureFile> m_textureFiles;
    // Texture folders to the image folder that encloses them (empty where none does): each is
    // looked up once per conversion.
    std::unordered_map<std::string, std::string> m_imageFolders;
    // What the texture searches of one conversion learned of the file system; forgotten at
    // the next, so that a file added in between is found.
    TextureSearch::Memory m_textureSearch;
    std::map<std::string, ObjectPointer<AlterMaterialAtom>> m_alterAtoms;
    std::map<std::string, ObjectPointer<BumpAtom>> m_bumpAtoms;
    std::map<std::string, ObjectPointer<ReflectionAtom>> m_reflectionAtoms;
    // Toolkit node to the engine object it places (plain groups included).
    PointerTable<Fbx::KFbxNode, Placement> m_placements;
    // The global transformation of every node while the nodes are converted, which moves
    // none. The toolkit keeps the ones it evaluates only until the scene next changes, as it
    // does each time a converted mesh lets its content go, and would evaluate the chain of
    // parents again for each node after.
    PointerTable<Fbx::KFbxNode, Fbx::KFbxMatrix> m_globals;
    // The toolkit objects made by an export from each shared state and atom.
    std::map<MaterialState*, Fbx::KFbxSurfaceMaterial*> m_exportMaterials;
    std::map<TextureAtom*, Fbx::KFbxTexture*> m_exportTextures;
    // Skins: the corner map and bone list of the mesh being converted, with the toolkit node
    // of each bone, the link mode of its last linked cluster, and the toolkit nodes of every
    // skin controller's bone records. The uses of control point p are m_corners[
    // m_cornerStarts[p]] up to m_corners[m_cornerStarts[p + 1]], in triangle order; each
    // triangle's material slot and its place within that slot's submesh (-1 for none).
    std::vector<int32_t> m_cornerStarts;
    std::vector<MeshCorner> m_corners;
    std::vector<int32_t> m_polygonSlots;
    std::vector<int32_t> m_polygonTriangles;
    // The vertices found for the corners of the polygon being cut (ConvertMesh), each after
    // the polygon it was found for.
    std::vector<int32_t> m_polygonVertices;
    std::deque<SkinBone> m_boneList;
    std::deque<Fbx::KFbxNode*> m_boneNodes;
    int32_t m_linkMode = 0;
    std::map<SkinController*, std::vector<Fbx::KFbxNode*>> m_skinLinks;
    // Animation of the current take.
    Fbx::KFbxAnimStack* m_currentStack = nullptr;
    Fbx::KFbxAnimLayer* m_currentLayer = nullptr;
    bool m_animation = false;
    float m_frameRate = 0.0f;
    double m_start = 0.0;
    double m_stop = 0.0;
    double m_length = 0.0;
    double m_longestStop = 0.0;
    double m_longestLength = 0.0;
    ObjectPointer<KeyframeController> m_keyframes;
    // The key spans of the current take's nodes with the nodes below them.
    struct KeySpan {
        Fbx::KTime Start, Stop;
        bool Keyed = false;
    };
    PointerTable<Fbx::KFbxNode, KeySpan> m_subtreeSpans;
    // The objects that the curve nodes of m_keyedLayer drive (null until gathered for a take):
    // only these can have keys of their own in it.
    const Fbx::KFbxObject* m_keyedLayer = nullptr;
    PointerTable<Fbx::KFbxObject, bool> m_keyedObjects;
    // The curve nodes of m_keyedLayer by the owner of a (non-root) property they drive: each
    // owner's first and last entry of m_keyedCurveNodeList, whose entries name the owner's next
    // one (-1 after the last), in the layer's order.
    struct KeyedCurveNode {
        Fbx::KFbxAnimCurveNode* CurveNode;
        int32_t Next;
    };
    PointerTable<Fbx::KFbxObject, std::pair<int32_t, int32_t>> m_keyedCurveNodes;
    std::vector<KeyedCurveNode> m_keyedCurveNodeList;
    // The channels and curve nodes of m_keyedLayer, each found once.
    FbxLayerCurves m_layerCurves;
    Quaternionf m_previousRotation;
    // One key of a node's transform curves: the components of its local placement that the
    // curves animate (identity in the others).
    struct SampledKey {
        Fbx::KTime Time;
        Quaternionf Rotation;
        Vector3f Scale;
        Vector3f Translation;
    };
    struct SampledCurves {
        bool Animated[3] = {false, false, false};  // translation, rotation, scaling
        std::vector<SampledKey> Keys;
    };
    // The current take's samples of the nodes whose controllers are still to be made.
    std::unordered_map<Fbx::KFbxNode*, SampledCurves> m_sampledCurves;
    bool m_extendSpans = true;
    // Preferences that shape each mesh, camera and light, looked at when a conversion starts
    // and kept for the rest of it; one whose entry is no boolean is read at its first use
    // (-1 until then).
    enum ConversionPref {
        SINGLE_CHANNEL_UVS,
        USE_BLENDMODE,
        DEFAULT_MATERIAL,
        IMPORT_CAMERAS,
        IMPORT_LIGHTS,
        CONVERSION_PREF_COUNT
    };
    mutable int8_t m_conversionPrefs[CONVERSION_PREF_COUNT] = {-1, -1, -1, -1, -1};
    bool GetConversionPref(ConversionPref pref) const;
    std::multimap<Fbx::KFbxNode*, Fbx::KFbxConstraint*> m_constraints;
    int32_t m_progressTotal = 0;
    int32_t m_nodeCount = 0;
    int32_t m_progressCurrent = 0;
    bool m_interactive;
};

}  // namespace QOR
