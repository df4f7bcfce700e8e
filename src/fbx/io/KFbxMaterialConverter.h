// KFbxMaterialConverter: moves a scene's textures between the two forms the scene model holds
// them in. In the layered form, the texture elements of a geometry's layers (channels 14 to 29)
// pick textures per polygon next to a material element that picks one of the node's materials
// per polygon. In the connected form, each texture (or a layered texture stacking several) is
// a source of the property of a surface material that its channel names ("DiffuseColor",
// "Bump" ...), and the material element picks the node's materials. Readers of layered formats
// run ConnectTexturesToMaterials on what they read; writers of such formats run
// AssignTexturesToLayerElements before they write.
//
// Every combination of material and textures met on a polygon becomes a material of its own (a
// copy of the polygon's material with the textures connected), shared by all polygons and
// nodes of the scene with the same combination, in the order the polygons meet them; stacked
// textures become layered textures shared the same way. The result does not depend on object
// addresses: a run over the same scene makes the same materials in the same order.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace QOR::Fbx {

class KFbxGeometry;
class KFbxLayeredTexture;
class KFbxNode;
class KFbxScene;
class KFbxSdkManager;
class KFbxSurfaceMaterial;
class KFbxTexture;

class KFbxMaterialConverter {
public:
    // Textures with their blend modes, bottom first.
    using TextureStack = std::vector<std::pair<KFbxTexture*, int>>;

    // The material of polygons without one, or NULL to make one ("DefaultMaterial") on first
    // need.
    KFbxMaterialConverter(KFbxSdkManager* manager, KFbxSurfaceMaterial* defaultMaterial = nullptr);
    // The objects made belong to the scene (or the manager).
    ~KFbxMaterialConverter();
    KFbxMaterialConverter(const KFbxMaterialConverter&) = delete;
    KFbxMaterialConverter& operator=(const KFbxMaterialConverter&) = delete;

    // Layered form to connected form for every node with a geometry; false when any node's
    // layers could not be converted (those are left as they were, the others converted).
    bool ConnectTexturesToMaterials(KFbxScene* scene);
    // Connected form to layered form; false when any node could not be converted.
    bool AssignTexturesToLayerElements(KFbxScene* scene);

    // For a reader whose materials are plain: made by their class's Create, their values written
    // only through the checked Set, no property flags changed, no connections but to nodes and
    // the scene. The one material of a combination that no node, scene or other object holds
    // once the node lets its materials go then moves into the scene in place of its copy, which
    // would hold the same values; so does one that only nodes still to be converted hold, when
    // each of them would take that same copy (off by default: every material is copied).
    void SetMovePlainMaterials(bool move) { mMovePlainMaterials = move; }

    // The name of the material property a texture channel (14 to 29) feeds; NULL outside.
    static const char* GetChannelPropertyName(int channel);
    // The hash of the material signatures and texture stacks: over bytes taken as signed
    // values, h = (h + b) x 1025, h ^= h >> 16, then h x 9, h ^= h >> 11, h x 32769.
    static uint32_t Hash(const void* bytes, size_t size);

private:
    struct Tables;
    struct GeometryLayers;
    struct Forecast;

    bool ConnectNodeTextures(KFbxScene& scene, KFbxNode& node);
    bool ConnectGeometryTextures(KFbxScene& scene, KFbxNode& node, KFbxGeometry& geometry);
    bool AssignNodeTextures(KFbxNode& node);
    void AddDefaultNodeMaterial(KFbxNode& node, KFbxGeometry& geometry);
    KFbxSurfaceMaterial* GetDefaultMaterial();
    // The layered texture of the stack: the one made for an equal stack before, else a new one
    // named "NewLayeredTexture" and the running number of the geometry.
    KFbxLayeredTexture* LayeredTextureFor(const TextureStack& stack, int& number);
    // Whether a material (with its number of holders) held, besides the scene, only by nodes
    // whose turn is still to come would become on each of them the combination of the old
    // index and the textures with their blend modes (one per channel) that a node met first:
    // then the copy made for that node would serve them all, and the material itself would be
    // left by all of them.
    bool HoldersTakeSame(const KFbxScene& scene, const KFbxSurfaceMaterial& material, int holders,
                         int oldIndex, KFbxTexture* const* textures,
                         const int32_t* blendModes) const;
    bool NodeTakesSame(const KFbxNode& node, const KFbxSurfaceMaterial& material, int oldIndex,
                       KFbxTexture* const* textures, const int32_t* blendModes) const;
    // What the node would make of its materials, read once per conversion.
    const Forecast& ForecastOf(const KFbxNode& node) const;

    KFbxSdkManager* mManager;
    KFbxSurfaceMaterial* mDefaultMaterial;
    bool mMovePlainMaterials = false;
    std::unique_ptr<Tables> mTables;
};

}  // namespace QOR::Fbx
