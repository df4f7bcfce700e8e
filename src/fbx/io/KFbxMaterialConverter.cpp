#include "fbx/io/KFbxMaterialConverter.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fbx/core/KFbxNumberText.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;
using M = KFbxSurfaceMaterial;

constexpr int CHANNELS = E::CHANNEL_COUNT;
constexpr const char* CHANNEL_PROPERTIES[CHANNELS] = {M::sDiffuse,
                                                      M::sDiffuseFactor,
                                                      M::sEmissive,
                                                      M::sEmissiveFactor,
                                                      M::sAmbient,
                                                      M::sAmbientFactor,
                                                      M::sSpecular,
                                                      M::sSpecularFactor,
                                                      M::sShininess,
                                                      M::sNormalMap,
                                                      M::sBump,
                                                      M::sTransparentColor,
                                                      M::sTransparencyFactor,
                                                      M::sReflection,
                                                      M::sReflectionFactor,
                                                      M::sDisplacementColor};
constexpr const char* LAYERED_TEXTURE_NAME = "NewLayeredTexture";
constexpr char UV_SET_NAME[] = "UVSet";
constexpr const char* DEFAULT_MATERIAL_NAME = "DefaultMaterial";
// Entries of a geometry's tables that are compared one by one before a hashed table pays.
constexpr size_t FEW = 8;

// The identifier of an object in signatures: its serial number, 0 for none.
int32_t IdOf(const KFbxObject* object) { return object ? object->GetUniqueId() + 1 : 0; }

// Texture element blend modes 0 to 4 are the layered texture's; "MaxBlend" has no counterpart.
int ToLayeredBlend(int elementMode) {
    return elementMode >= 0 && elementMode <= 4 ? elementMode : 0;
}
int ToElementBlend(int layeredMode) {
    return layeredMode >= 1 && layeredMode <= 4 ? layeredMode : 0;
}

// What a polygon carries: its material, the material index it had, and per channel a texture
// (or a layered texture) and its blend mode. Compared and hashed as its 34 values.
struct Signature {
    int32_t mMaterial = 0;
    int32_t mOldIndex = -1;
    int32_t mTextures[CHANNELS] = {};
    int32_t mBlendModes[CHANNELS] = {};
    bool operator==(const Signature& other) const {
        return std::memcmp(this, &other, sizeof(Signature)) == 0;
    }
};
static_assert(sizeof(Signature) == 136, "34 values of 32 bits");

// Keys of the converter's tables are lists of 32-bit values, hashed a word at a time: the
// tables are only searched, never walked, so the hash decides no order.
size_t HashWords(const int32_t* words, size_t count) {
    uint64_t h = count;
    for (size_t i = 0; i < count; ++i) h = (h ^ uint32_t(words[i])) * 0x100000001B3ull;
    return size_t(h ^ (h >> 29));
}

struct SignatureHash {
    size_t operator()(const Signature& signature) const {
        static_assert(sizeof(Signature) % sizeof(int32_t) == 0);
        int32_t words[sizeof(Signature) / sizeof(int32_t)];
        std::memcpy(words, &signature, sizeof words);
        return HashWords(words, std::size(words));
    }
};

// A list of 32-bit values: a texture stack ((identifier, blend mode) per texture, bottom first)
// or the indices a polygon takes from its elements.
struct StackHash {
    size_t operator()(const std::vector<int32_t>& stack) const {
        return HashWords(stack.data(), stack.size());
    }
};
using IndexKeyHash = StackHash;

// A signature with the objects it names.
struct Combination {
    Signature mKey;
    KFbxSurfaceMaterial* mMaterial = nullptr;
    KFbxTexture* mTextures[CHANNELS] = {};
};

bool IsLive(const KFbxSdkManager* manager, const KFbxObject* object) {
    return object && manager && manager->IsObjectRegistered(object);
}

// Whether each item of the array, in order, passes the test; the first that fails ends the
// walk. An unlocked array of the type's own items is read under one lock, which leaves it as
// it was; any other item by item.
template <typename T, typename Test>
bool EveryItem(const KFbxLayerElementArrayTemplate<T>& array, Test&& test) {
    const int count = array.GetCount();
    if (count > 0 && array.GetDataType() == KFbxLayerElementArrayTemplate<T>::CODE &&
        !array.IsWriteLocked() && array.GetReadLockCount() == 0) {
        auto& source = const_cast<KFbxLayerElementArrayTemplate<T>&>(array);
        if (T* view = source.GetLocked(KFbxLayerElementArray::LockRead)) {
            bool passed = true;
            for (int i = 0; passed && i < count; ++i) passed = test(view[i]);
            source.Release(&view);
            return passed;
        }
    }
    for (int i = 0; i < count; ++i)
        if (!test(array.GetAt(i))) return false;
    return true;
}

// The items of the array into a list, whose storage is kept for the next one.
template <typename T>
void ReadItems(const KFbxLayerElementArrayTemplate<T>& array, std::vector<T>& items) {
    items.resize(size_t(std::max(array.GetCount(), 0)));
    auto at = items.begin();
    EveryItem(array, [&at](const T& item) {
        *at++ = item;
        return true;
    });
}

template <typename T> std::vector<T> Items(const KFbxLayerElementArrayTemplate<T>& array) {
    std::vector<T> items;
    ReadItems(array, items);
    return items;
}

void SetIndices(KFbxLayerElementArrayTemplate<int>& array, const std::vector<int>& indices) {
    array.Resize(int(indices.size()));
    if (int* items = array.GetLocked(KFbxLayerElementArray::LockWrite)) {
        std::copy(indices.begin(), indices.end(), items);
        array.Release(&items);
    }
}

bool HasTextureElements(const KFbxGeometry& geometry) {
    for (int l = 0; l < geometry.GetLayerCount(); ++l)
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel)
            if (geometry.GetLayer(l)->GetTextures(channel)) return true;
    return false;
}

bool HasMaterialElement(const KFbxGeometry& geometry) {
    for (int l = 0; l < geometry.GetLayerCount(); ++l)
        if (geometry.GetLayer(l)->GetMaterials()) return true;
    return false;
}

// Every material and texture element of the geometry, in layer and channel order.
template <typename F> void ForEachElement(const KFbxGeometry& geometry, F&& visit) {
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        KFbxLayer* layer = geometry.GetLayer(l);
        if (KFbxLayerElementMaterial* materials = layer->GetMaterials()) visit(*materials);
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel)
            if (KFbxLayerElementTexture* textures = layer->GetTextures(channel)) visit(*textures);
    }
}

bool HasByPolygonElements(const KFbxGeometry& geometry) {
    bool found = false;
    ForEachElement(geometry, [&found](KFbxLayerElement& element) {
        found = found || element.GetMappingMode() == E::MappingByPolygon;
    });
    return found;
}

// AllSame elements become ByPolygon with their first index on every polygon.
void ExpandAllSameElements(const KFbxGeometry& geometry, int polygons) {
    ForEachElement(geometry, [polygons](KFbxLayerElement& element) {
        if (element.GetMappingMode() != E::MappingAllSame) return;
        auto& indices =
            *static_cast<KFbxLayerElementArrayTemplate<int>*>(element.GetIndexArrayBase());
        const int first = indices.GetCount() > 0 ? indices.GetAt(0) : -1;
        element.SetMappingMode(E::MappingByPolygon);
        SetIndices(indices, std::vector<int>(size_t(polygons), first));
    });
}

// Whether the mapping suits a per-polygon or single assignment; a per-polygon one needs a
// mesh.
bool MappingIsValid(const KFbxLayerElement& element, bool mesh) {
    if (element.GetReferenceMode() != E::ReferenceIndexToDirect) return false;
    if (element.GetMappingMode() == E::MappingByPolygon) return mesh;
    return element.GetMappingMode() == E::MappingAllSame;
}

// The layered form the conversions need: one material element, on layer 0, picking existing
// materials of the node per polygon (or for all), and texture elements picking live textures
// of their direct arrays. Short per-polygon texture index arrays are padded with -1. The
// marks of the indices found good go to a list whose storage the caller keeps.
bool ValidateLayers(const KFbxNode& node, const KFbxGeometry& geometry, std::vector<char>& good) {
    const KFbxSdkManager* manager = node.GetSdkManager();
    const auto* mesh = KFbxCast<KFbxMesh>(&geometry);
    const int polygons = mesh ? mesh->GetPolygonCount() : 0;
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        const KFbxLayer* layer = geometry.GetLayer(l);
        const KFbxLayerElementMaterial* materials = layer->GetMaterials();
        if ((l == 0) != (materials != nullptr)) return false;
        if (materials) {
            if (!MappingIsValid(*materials, mesh != nullptr)) return false;
            const auto& indices = materials->GetIndexArray();
            const int needed = materials->GetMappingMode() == E::MappingByPolygon ? polygons : 1;
            if (indices.GetCount() < std::max(needed, 1)) return false;
            // Each index is looked up once, however many polygons take it; the indices are
            // read at once, not one call each.
            const int materialCount = node.GetMaterialCount();
            good.assign(size_t(std::max(materialCount, 0)), 0);
            int last = -1;
            const bool valid = EveryItem(indices, [&](const int index) {
                if (index == -1 || index == last) return true;
                if (index < 0 || index >= materialCount) return false;
                if (!good[size_t(index)] && !node.GetMaterial(index)) return false;
                good[size_t(index)] = 1;
                last = index;
                return true;
            });
            if (!valid) return false;
        }
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel) {
            KFbxLayerElementTexture* textures = layer->GetTextures(channel);
            if (!textures) continue;
            if (!MappingIsValid(*textures, mesh != nullptr)) return false;
            auto& indices = textures->GetIndexArray();
            if (textures->GetMappingMode() == E::MappingByPolygon)
                while (indices.GetCount() < polygons) indices.Add(-1);
            const auto& direct = textures->GetDirectArray();
            const int directCount = direct.GetCount();
            good.assign(size_t(std::max(directCount, 0)), 0);
            int last = -1;
            const bool valid = EveryItem(indices, [&](const int index) {
                if (index == -1 || index == last) return true;
                if (index < 0 || index >= directCount) return false;
                if (!good[size_t(index)] && !IsLive(manager, direct.GetAt(index))) return false;
                good[size_t(index)] = 1;
                last = index;
                return true;
            });
            if (!valid) return false;
        }
    }
    return true;
}

// Unnamed UV sets get names; each texture names the UV set of its layer and channel (or of
// the layer's first channel).
void NameUVSets(const KFbxGeometry& geometry) {
    int number = 0;
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel) {
            KFbxLayerElementUV* uvs = geometry.GetLayer(l)->GetUVs(channel);
            if (uvs && !*uvs->GetName()) {
                // The prefix and the number, written in place.
                char name[sizeof UV_SET_NAME - 1 + NumberText::ROOM];
                std::memcpy(name, UV_SET_NAME, sizeof UV_SET_NAME - 1);
                NumberText::PrintInteger(name + sizeof UV_SET_NAME - 1, number++);
                uvs->SetName(name);
            }
        }
    }
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        const KFbxLayer* layer = geometry.GetLayer(l);
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel) {
            const KFbxLayerElementTexture* textures = layer->GetTextures(channel);
            const KFbxLayerElementUV* uvs = layer->GetUVs(channel);
            if (!uvs) uvs = layer->GetUVs(E::KindDiffuse);
            if (!textures || !uvs) continue;
            const KString name(uvs->GetName());
            const auto& direct = textures->GetDirectArray();
            for (int i = 0; i < direct.GetCount(); ++i)
                if (KFbxTexture* texture = direct.GetAt(i)) texture->UVSet.Set(&name, eFbxKString);
        }
    }
}

bool SameUVs(const KFbxLayerElementUV& a, const KFbxLayerElementUV& b) {
    return std::strcmp(a.GetName(), b.GetName()) == 0 && a.GetMappingMode() == b.GetMappingMode() &&
           a.GetReferenceMode() == b.GetReferenceMode() &&
           a.GetDirectArray().IsEqual(b.GetDirectArray()) &&
           a.GetIndexArray().IsEqual(b.GetIndexArray());
}

void DestroyUVs(KFbxLayer& layer, int channel) {
    KFbxLayerElementUV* uvs = layer.GetUVs(channel);
    layer.SetUVs(nullptr, channel);
    if (uvs) uvs->Destroy();
}

// The first layer whose channel-14 UV slot is free, else a new one; NULL when none can be
// made.
KFbxLayer* LayerWithFreeFirstUVs(KFbxGeometry& geometry, int from) {
    for (int l = from; l < geometry.GetLayerCount(); ++l)
        if (!geometry.GetLayer(l)->GetUVs(E::KindDiffuse)) return geometry.GetLayer(l);
    const int added = geometry.CreateLayer();
    return added >= 0 ? geometry.GetLayer(added) : nullptr;
}

// UV sets equal to one met before go; the others move to channel 14 (of their layer when it
// is free there, else of a new layer).
void CleanUVSets(KFbxGeometry& geometry) {
    const int layers = geometry.GetLayerCount();
    for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel)
        for (int l = 1; l < layers; ++l) {
            const KFbxLayerElementUV* uvs = geometry.GetLayer(l)->GetUVs(channel);
            for (int k = 0; uvs && k < l; ++k) {
                const KFbxLayerElementUV* earlier = geometry.GetLayer(k)->GetUVs(channel);
                if (!earlier || !SameUVs(*uvs, *earlier)) continue;
                DestroyUVs(*geometry.GetLayer(l), channel);
                break;
            }
        }
    for (int l = 0; l < layers; ++l) {
        KFbxLayer& layer = *geometry.GetLayer(l);
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel)
            for (int earlier = E::FIRST_CHANNEL; earlier < channel && layer.GetUVs(channel);
                 ++earlier)
                if (layer.GetUVs(earlier) &&
                    SameUVs(*layer.GetUVs(channel), *layer.GetUVs(earlier)))
                    DestroyUVs(layer, channel);
    }
    for (int l = 0; l < layers; ++l) {
        for (int channel = E::FIRST_CHANNEL + 1; channel <= E::LAST_CHANNEL; ++channel) {
            KFbxLayer* layer = geometry.GetLayer(l);
            KFbxLayerElementUV* uvs = layer->GetUVs(channel);
            if (!uvs) continue;
            KFbxLayer* target = layer->GetUVs(E::KindDiffuse) ? nullptr : layer;
            if (!target) {
                const int added = geometry.CreateLayer();
                target = added >= 0 ? geometry.GetLayer(added) : nullptr;
            }
            if (!target) continue;
            geometry.GetLayer(l)->SetUVs(nullptr, channel);
            target->SetUVs(uvs, E::KindDiffuse);
        }
    }
}

// Each node of the scene, depth first from the root.
std::vector<KFbxNode*> NodesOf(const KFbxScene& scene) {
    std::vector<KFbxNode*> nodes;
    std::vector<KFbxNode*> pending;
    if (KFbxNode* root = scene.GetRootNode()) pending.push_back(root);
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        nodes.push_back(node);
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            if (KFbxNode* child = node->GetChild(i)) pending.push_back(child);
    }
    return nodes;
}

// Whether nothing holds the object (it has the given number of holders) or hangs on it: no
// connection either way, and no object whose instance it is.
bool IsFree(const KFbxObject& object, int holders) {
    return holders == 0 && object.RootProperty.GetSrcObjectCountAny() == 0 &&
           !object.GetReferenceTo();
}

int MaterialPosition(const KFbxNode& node, const KFbxSurfaceMaterial* material) {
    for (int i = 0; i < node.GetMaterialCount(); ++i)
        if (node.GetMaterial(i) == material) return i;
    return -1;
}

// The texture or layered texture first connected to a material property.
KFbxTexture* SourceTexture(const KFbxProperty& property, const KFbxClassId& classId) {
    return static_cast<KFbxTexture*>(property.GetSrcObject(classId));
}

// The textures a layered texture stacks, nested stacks flattened, each with its blend mode as
// an element blend mode; a stack met again on the way (a cycle) adds nothing.
void CollectLayeredTextures(const KFbxLayeredTexture& layered,
                            KFbxMaterialConverter::TextureStack& pairs,
                            std::unordered_set<const KFbxObject*>& visiting) {
    if (!visiting.insert(&layered).second) return;
    const int count = layered.RootProperty.GetSrcObjectCount(KFbxTexture::ClassId);
    for (int i = 0; i < count; ++i) {
        auto* texture =
            static_cast<KFbxTexture*>(layered.RootProperty.GetSrcObject(KFbxTexture::ClassId, i));
        if (const auto* nested = KFbxCast<KFbxLayeredTexture>(texture)) {
            CollectLayeredTextures(*nested, pairs, visiting);
            continue;
        }
        int mode = 0;
        layered.GetTextureBlendMode(i, mode);
        pairs.emplace_back(texture, ToElementBlend(mode));
    }
}

// Connects the texture to the material's property of the channel; a texture of no scene
// joins the material's.
void ConnectTextureToChannel(KFbxSurfaceMaterial& material, KFbxTexture& texture, int channel) {
    KFbxProperty property = material.FindProperty(CHANNEL_PROPERTIES[channel]);
    if (!property.IsValid()) return;
    property.ConnectSrcObject(&texture);
    if (texture.GetScene()) return;
    if (KFbxScene* scene = material.GetScene()) scene->AddMember(&texture);
}

// A texture element that the layered form is being given: its indices and its textures as
// they are written, held here until the last polygon (the element's arrays take them then).
struct TextureElementDraft {
    std::vector<int> mIndices;
    std::vector<KFbxTexture*> mDirect;
};
using TextureElementDrafts = std::unordered_map<KFbxLayerElementTexture*, TextureElementDraft>;

int DraftIndexAt(const TextureElementDrafts& drafts, KFbxLayerElementTexture& textures,
                 int polygon) {
    const auto draft = drafts.find(&textures);
    if (draft == drafts.end()) return textures.GetIndexArray().GetAt(polygon);
    const std::vector<int>& indices = draft->second.mIndices;
    return polygon >= 0 && size_t(polygon) < indices.size() ? indices[size_t(polygon)] : -1;
}

// The first layer where the channel's UV set is missing or of the texture's name, and whose
// texture element is missing or free on the polygon with the same blend mode; else a new one
// (NULL when none can be made).
KFbxLayer* FindLayerForTexture(KFbxGeometry& geometry, int channel, const KString& uvName,
                               int polygon, int mode, const TextureElementDrafts& drafts) {
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        KFbxLayer* layer = geometry.GetLayer(l);
        const KFbxLayerElementUV* uvs = layer->GetUVs(channel);
        if (uvs && uvName != uvs->GetName()) continue;
        KFbxLayerElementTexture* textures = layer->GetTextures(channel);
        if (textures &&
            (DraftIndexAt(drafts, *textures, polygon) != -1 || textures->GetBlendMode() != mode))
            continue;
        return layer;
    }
    const int added = geometry.CreateLayer();
    return added >= 0 ? geometry.GetLayer(added) : nullptr;
}

// A texture element for the polygons, none of them textured yet.
KFbxLayerElementTexture* InitTextureElement(KFbxGeometry& geometry, int polygons, int mode) {
    KFbxLayerElementTexture* textures = KFbxLayerElementTexture::Create(&geometry, "");
    if (!textures) return nullptr;
    textures->SetReferenceMode(E::ReferenceIndexToDirect);
    textures->SetMappingMode(polygons < 2 ? E::MappingAllSame : E::MappingByPolygon);
    SetIndices(textures->GetIndexArray(), std::vector<int>(size_t(polygons), -1));
    textures->SetBlendMode(KFbxLayerElementTexture::EBlendMode(mode));
    return textures;
}

}  // namespace

// What a node still to be converted would make of its materials: whether its layers are simple
// enough to foresee (one mesh of its own with a material element, taken as it is), and per old
// material index the textures (one per channel, with the blend mode) its polygons would take.
struct KFbxMaterialConverter::Forecast {
    struct Taken {
        bool mUsed = false;
        bool mMixed = false;
        KFbxTexture* mTextures[CHANNELS] = {};
        int32_t mBlendModes[CHANNELS] = {};
    };
    bool mSimple = false;
    std::vector<KFbxSurfaceMaterial*> mMaterials;
    std::vector<Taken> mTaken;
};

// The material and texture elements of one geometry, read once: per layer the material
// indices, and per channel the texture indices, the textures they pick and the blend mode.
struct KFbxMaterialConverter::GeometryLayers {
    struct Channel {
        bool mPresent = false;
        std::vector<int> mIndices;
        std::vector<KFbxTexture*> mDirect;
        int mBlendMode = 0;
    };
    struct Layer {
        bool mMaterials = false;
        std::vector<int> mMaterialIndices;
        Channel mChannels[CHANNELS];
    };

    // Reads the geometry's elements in place of the last one's, whose lists lend their
    // storage.
    void Read(const KFbxGeometry& geometry) {
        mLayers.resize(size_t(std::max(geometry.GetLayerCount(), 0)));
        for (int l = 0; l < geometry.GetLayerCount(); ++l) {
            const KFbxLayer* source = geometry.GetLayer(l);
            Layer& layer = mLayers[size_t(l)];
            const KFbxLayerElementMaterial* materials = source->GetMaterials();
            layer.mMaterials = materials != nullptr;
            if (materials)
                ReadItems(materials->GetIndexArray(), layer.mMaterialIndices);
            else
                layer.mMaterialIndices.clear();
            for (int c = 0; c < CHANNELS; ++c) {
                const KFbxLayerElementTexture* textures = source->GetTextures(E::FIRST_CHANNEL + c);
                Channel& channel = layer.mChannels[c];
                channel.mPresent = textures != nullptr;
                if (!textures) {
                    channel.mIndices.clear();
                    channel.mDirect.clear();
                    channel.mBlendMode = 0;
                    continue;
                }
                ReadItems(textures->GetIndexArray(), channel.mIndices);
                ReadItems(textures->GetDirectArray(), channel.mDirect);
                channel.mBlendMode = ToLayeredBlend(textures->GetBlendMode());
            }
        }
    }

    // Element i of a per-polygon array, or the only one of an array for all polygons.
    static int IndexAt(const std::vector<int>& indices, int polygon) {
        if (indices.size() == 1) return indices[0];
        return size_t(polygon) < indices.size() ? indices[size_t(polygon)] : -1;
    }

    std::vector<Layer> mLayers;
};

// The converter's tables: materials made per signature and layered textures made per stack.
struct KFbxMaterialConverter::Tables {
    std::unordered_map<Signature, KFbxSurfaceMaterial*, SignatureHash> mMaterials;
    std::unordered_map<std::vector<int32_t>, KFbxLayeredTexture*, StackHash> mLayered;
    // The nodes in the order of their turns and the next turn; the nodes whose turn is still
    // to come, gathered when first asked for.
    const std::vector<KFbxNode*>* mOrder = nullptr;
    size_t mNext = 0;
    bool mUnvisitedKnown = false;
    std::unordered_set<const KFbxNode*> mUnvisited;
    // What the nodes still to come would make of their materials, foreseen when first asked.
    std::unordered_map<const KFbxNode*, Forecast> mForecasts;

    bool IsUnvisited(const KFbxNode* node) {
        if (!mUnvisitedKnown && mOrder) {
            mUnvisited.insert(mOrder->begin() + std::ptrdiff_t(mNext), mOrder->end());
            mUnvisitedKnown = true;
        }
        return mUnvisited.count(node) != 0;
    }

    // What one geometry's conversion fills, kept from one geometry to the next for the
    // storage of its lists and tables; each conversion starts them over.
    GeometryLayers mLayers;
    std::unordered_map<Signature, int, SignatureHash> mCombinationIds;
    std::vector<Combination> mCombinations;
    std::vector<int> mPolygonCombinations;
    std::unordered_map<std::vector<int32_t>, int, IndexKeyHash> mCombinationOfIndices;
    // The index keys found while they are few, one after another, and their combinations.
    std::vector<int32_t> mFewIndexKeys;
    std::vector<int> mFewIndexCombinations;
    std::vector<const std::vector<int>*> mKeyed;
    std::vector<char> mChanged;
    std::vector<int32_t> mIndexKey;
    TextureStack mStacks[CHANNELS];
    std::vector<KFbxSurfaceMaterial*> mFormer;
    std::vector<int> mSortOrder;
    std::vector<int> mNewIndex;
    // The layers a forecast reads and the marks of the validation, kept the same way.
    GeometryLayers mForecastLayers;
    std::vector<char> mGood;
};

KFbxMaterialConverter::KFbxMaterialConverter(KFbxSdkManager* manager,
                                             KFbxSurfaceMaterial* defaultMaterial)
    : mManager(manager), mDefaultMaterial(defaultMaterial), mTables(std::make_unique<Tables>()) {}

KFbxMaterialConverter::~KFbxMaterialConverter() = default;

const char* KFbxMaterialConverter::GetChannelPropertyName(int channel) {
    return E::IsChannel(channel) ? CHANNEL_PROPERTIES[channel - E::FIRST_CHANNEL] : nullptr;
}

uint32_t KFbxMaterialConverter::Hash(const void* bytes, size_t size) {
    const auto* data = static_cast<const signed char*>(bytes);
    uint32_t h = 0;
    for (size_t i = 0; i < size; ++i) {
        h = (h + uint32_t(int32_t(data[i]))) * 1025u;
        h ^= h >> 16;
    }
    h *= 9u;
    h ^= h >> 11;
    return h * 32769u;
}

KFbxSurfaceMaterial* KFbxMaterialConverter::GetDefaultMaterial() {
    if (!mDefaultMaterial)
        mDefaultMaterial = KFbxSurfaceMaterial::Create(mManager, DEFAULT_MATERIAL_NAME);
    return mDefaultMaterial;
}

// ----- Layered form to connected form -----

KFbxLayeredTexture* KFbxMaterialConverter::LayeredTextureFor(const TextureStack& stack,
                                                             int& number) {
    std::vector<int32_t> key;
    for (const auto& [texture, mode] : stack) {
        key.push_back(IdOf(texture));
        key.push_back(mode);
    }
    KFbxLayeredTexture*& layered = mTables->mLayered[key];
    if (layered) return layered;
    const KString name = KString(LAYERED_TEXTURE_NAME) + KString(number++);
    layered = KFbxLayeredTexture::Create(mManager, name.GetBuffer());
    for (size_t k = 0; layered && k < stack.size(); ++k) {
        layered->RootProperty.ConnectSrcObject(stack[k].first);
        layered->SetTextureBlendMode(int(k), stack[k].second);
    }
    return layered;
}

bool KFbxMaterialConverter::ConnectTexturesToMaterials(KFbxScene* scene) {
    if (!scene || !mManager) return false;
    mTables->mMaterials.clear();
    mTables->mLayered.clear();
    scene->ConnectMaterialsToNodes();
    const std::vector<KFbxNode*> nodes = NodesOf(*scene);
    Tables& tables = *mTables;
    tables.mOrder = &nodes;
    tables.mUnvisitedKnown = false;
    tables.mUnvisited.clear();
    tables.mForecasts.clear();
    bool converted = true;
    for (size_t i = 0; i < nodes.size(); ++i) {
        KFbxNode* node = nodes[i];
        tables.mNext = i + 1;
        if (tables.mUnvisitedKnown) tables.mUnvisited.erase(node);
        if (node->GetGeometry()) converted = ConnectNodeTextures(*scene, *node) && converted;
    }
    tables.mOrder = nullptr;
    tables.mUnvisitedKnown = false;
    tables.mUnvisited.clear();
    tables.mForecasts.clear();
    return converted;
}

bool KFbxMaterialConverter::ConnectNodeTextures(KFbxScene& scene, KFbxNode& node) {
    bool converted = true;
    // A conversion changes the node's materials, never its attributes.
    const int attributes = node.GetNodeAttributeCount();
    for (int i = 0; i < attributes; ++i) {
        KFbxNodeAttribute* attribute = node.GetNodeAttributeByIndex(i);
        if (!attribute || attribute->GetAttributeType() == KFbxNodeAttribute::eSUBDIV) continue;
        if (auto* geometry = KFbxCast<KFbxGeometry>(attribute))
            converted = ConnectGeometryTextures(scene, node, *geometry) && converted;
    }
    return converted;
}

void KFbxMaterialConverter::AddDefaultNodeMaterial(KFbxNode& node, KFbxGeometry& geometry) {
    if ((HasMaterialElement(geometry) && node.GetMaterialCount() > 0) ||
        geometry.GetLayerCount() == 0)
        return;
    KFbxSurfacePhong* material =
        KFbxSurfacePhong::Create(mManager, (KString(node.GetName()) + "Mat").GetBuffer());
    if (!material) return;
    KFbxLayer* layer = geometry.GetLayer(0);
    KFbxLayerElementMaterial* element = layer->GetMaterials();
    if (!element) {
        element = KFbxLayerElementMaterial::Create(&geometry, "");
        if (!element) return;
        layer->SetMaterials(element);
    }
    element->SetMappingMode(E::MappingAllSame);
    element->SetReferenceMode(E::ReferenceIndexToDirect);
    node.AddMaterial(material);
    SetIndices(element->GetIndexArray(), {MaterialPosition(node, material)});
}

bool KFbxMaterialConverter::ConnectGeometryTextures(KFbxScene& scene, KFbxNode& node,
                                                    KFbxGeometry& geometry) {
    if (!HasTextureElements(geometry)) return true;
    AddDefaultNodeMaterial(node, geometry);
    if (!ValidateLayers(node, geometry, mTables->mGood)) return false;
    auto* mesh = KFbxCast<KFbxMesh>(&geometry);
    int polygons = 1;
    if (HasByPolygonElements(geometry)) {
        if (!mesh) return false;
        polygons = mesh->GetPolygonCount();
        ExpandAllSameElements(geometry, polygons);
    }
    NameUVSets(geometry);

    // Each polygon's combination: layer 0's material and textures, the textures of the other
    // layers stacked above them channel by channel.
    Tables& work = *mTables;
    GeometryLayers& layers = work.mLayers;
    layers.Read(geometry);
    auto& combinationIds = work.mCombinationIds;
    combinationIds.clear();
    std::vector<Combination>& combinations = work.mCombinations;
    combinations.clear();
    // The number of a combination, new ones numbered in the order they come. A geometry has
    // mostly one or two: they are compared one by one until there are more than a few, and
    // looked up in the table from then on.
    const auto combinationOf = [&combinationIds, &combinations](const Combination& entry) {
        if (combinationIds.empty()) {
            for (size_t k = 0; k < combinations.size(); ++k)
                if (combinations[k].mKey == entry.mKey) return int(k);
            if (combinations.size() < FEW) {
                combinations.push_back(entry);
                return int(combinations.size()) - 1;
            }
            for (size_t k = 0; k < combinations.size(); ++k)
                combinationIds.emplace(combinations[k].mKey, int(k));
        }
        const auto [at, added] = combinationIds.emplace(entry.mKey, int(combinations.size()));
        if (added) combinations.push_back(entry);
        return at->second;
    };
    std::vector<int>& polygonCombination = work.mPolygonCombinations;
    polygonCombination.assign(size_t(polygons), -1);
    TextureStack* const stacks = work.mStacks;
    int layeredNumber = 0;
    const int oldCount = node.GetMaterialCount();
    // A polygon's combination follows from its indices alone: polygons with the same indices
    // share the combination found for the first of them. Polygons mostly come in runs of the
    // same indices, so the previous polygon's are tried before the table.
    auto& combinationOfIndices = work.mCombinationOfIndices;
    combinationOfIndices.clear();
    std::vector<int32_t>& fewKeys = work.mFewIndexKeys;
    std::vector<int>& fewCombinations = work.mFewIndexCombinations;
    fewKeys.clear();
    fewCombinations.clear();
    // The texture index arrays of the key, after the material index: every present channel,
    // in layer and channel order.
    std::vector<const std::vector<int>*>& keyed = work.mKeyed;
    keyed.clear();
    for (const GeometryLayers::Layer& layer : layers.mLayers)
        for (const GeometryLayers::Channel& channel : layer.mChannels)
            if (channel.mPresent) keyed.push_back(&channel.mIndices);
    // The polygons whose indices differ from the previous polygon's, marked one array of the
    // key at a time. An array of one index (or none) gives every polygon the same; polygons
    // past the end of a longer one take -1.
    std::vector<char>& changed = work.mChanged;
    changed.assign(size_t(polygons), 0);
    const auto markChanges = [&changed](const std::vector<int>& indices) {
        if (indices.size() < 2) return;
        const size_t count = std::min(indices.size(), changed.size());
        for (size_t i = 1; i < count; ++i) changed[i] |= char(indices[i] != indices[i - 1]);
        if (count < changed.size()) changed[count] |= char(indices[count - 1] != -1);
    };
    markChanges(layers.mLayers[0].mMaterialIndices);
    for (const std::vector<int>* indices : keyed) markChanges(*indices);
    std::vector<int32_t>& indexKey = work.mIndexKey;
    indexKey.assign(1 + keyed.size(), 0);
    // The combination of the index key, or -1: the keys are compared one by one while they
    // are few, as the combinations are.
    const auto knownCombination = [&]() {
        if (combinationOfIndices.empty()) {
            const size_t width = indexKey.size();
            for (size_t k = 0; k < fewCombinations.size(); ++k)
                if (std::equal(indexKey.begin(), indexKey.end(),
                               fewKeys.begin() + std::ptrdiff_t(k * width)))
                    return fewCombinations[k];
            return -1;
        }
        const auto known = combinationOfIndices.find(indexKey);
        return known != combinationOfIndices.end() ? known->second : -1;
    };
    const auto noteCombination = [&](int combination) {
        if (combinationOfIndices.empty()) {
            if (fewCombinations.size() < FEW) {
                fewKeys.insert(fewKeys.end(), indexKey.begin(), indexKey.end());
                fewCombinations.push_back(combination);
                return;
            }
            const size_t width = indexKey.size();
            for (size_t k = 0; k < fewCombinations.size(); ++k) {
                const auto first = fewKeys.begin() + std::ptrdiff_t(k * width);
                combinationOfIndices.emplace(std::vector<int32_t>(first, first + width),
                                             fewCombinations[k]);
            }
        }
        combinationOfIndices.emplace(indexKey, combination);
    };
    int previousCombination = -1;
    for (int i = 0; i < polygons; ++i) {
        if (previousCombination >= 0 && !changed[size_t(i)]) {
            polygonCombination[size_t(i)] = previousCombination;
            continue;
        }
        const int oldIndex = GeometryLayers::IndexAt(layers.mLayers[0].mMaterialIndices, i);
        indexKey[0] = oldIndex;
        for (size_t k = 0; k < keyed.size(); ++k)
            indexKey[k + 1] = GeometryLayers::IndexAt(*keyed[k], i);
        if (const int known = knownCombination(); known >= 0) {
            polygonCombination[size_t(i)] = previousCombination = known;
            continue;
        }
        Combination entry;
        entry.mMaterial = oldIndex == -1 ? GetDefaultMaterial() : node.GetMaterial(oldIndex);
        entry.mKey.mMaterial = IdOf(entry.mMaterial);
        entry.mKey.mOldIndex = oldIndex;
        for (int c = 0; c < CHANNELS; ++c) stacks[c].clear();
        for (const GeometryLayers::Layer& layer : layers.mLayers) {
            for (int c = 0; c < CHANNELS; ++c) {
                const GeometryLayers::Channel& channel = layer.mChannels[c];
                if (!channel.mPresent) continue;
                const int index = GeometryLayers::IndexAt(channel.mIndices, i);
                if (index >= 0)
                    stacks[c].emplace_back(channel.mDirect[size_t(index)], channel.mBlendMode);
            }
        }
        for (int c = 0; c < CHANNELS; ++c) {
            if (stacks[c].empty()) continue;
            if (stacks[c].size() == 1) {
                entry.mTextures[c] = stacks[c][0].first;
                entry.mKey.mBlendModes[c] = stacks[c][0].second;
            } else {
                entry.mTextures[c] = LayeredTextureFor(stacks[c], layeredNumber);
            }
            entry.mKey.mTextures[c] = IdOf(entry.mTextures[c]);
        }
        const int combination = combinationOf(entry);
        polygonCombination[size_t(i)] = previousCombination = combination;
        noteCombination(combination);
    }

    // The node's materials become one copy per combination, in the order of the old indices.
    std::vector<KFbxSurfaceMaterial*>& former = work.mFormer;
    former.clear();
    for (int m = 0; m < oldCount; ++m) former.push_back(node.GetMaterial(m));
    node.RemoveAllMaterials();
    for (KFbxSurfaceMaterial* material : former)
        if (material->RootProperty.GetDstObjectCount(KFbxNode::ClassId) == 0)
            scene.RemoveMember(material);
    std::vector<int>& order = work.mSortOrder;
    order.resize(combinations.size());
    std::iota(order.begin(), order.end(), 0);
    const auto before = [&](int a, int b) {
        return combinations[size_t(a)].mKey.mOldIndex < combinations[size_t(b)].mKey.mOldIndex;
    };
    // A stable order by old index; the few combinations of most geometries are put in order
    // in place, without the merge sort's buffer.
    if (order.size() > FEW) {
        std::stable_sort(order.begin(), order.end(), before);
    } else {
        for (size_t k = 1; k < order.size(); ++k)
            for (size_t j = k; j > 0 && before(order[j], order[j - 1]); --j)
                std::swap(order[j], order[j - 1]);
    }
    std::vector<int>& newIndex = work.mNewIndex;
    newIndex.assign(combinations.size(), -1);
    for (int k : order) {
        const Combination& combination = combinations[size_t(k)];
        const bool onNode =
            combination.mKey.mOldIndex >= 0 && combination.mKey.mOldIndex < oldCount;
        KFbxSurfaceMaterial*& material = mTables->mMaterials[combination.mKey];
        if (!material) {
            KFbxSurfaceMaterial* source = combination.mMaterial;
            // Counted once: the holders are walked again when the material is not free.
            const int holders = source->RootProperty.GetDstObjectCountAny();
            const bool free = IsFree(*source, holders);
            if (onNode && mMovePlainMaterials &&
                std::count_if(combinations.begin(), combinations.end(),
                              [source](const Combination& c) { return c.mMaterial == source; }) ==
                    1 &&
                (free || HoldersTakeSame(scene, *source, holders, combination.mKey.mOldIndex,
                                         combination.mTextures, combination.mKey.mBlendModes))) {
                // Joined where its copy would have joined, with the values the copy would hold;
                // the nodes still holding it would each have taken that copy in its place.
                material = source;
                if (!free) scene.RemoveMember(material);
                scene.RootProperty.ConnectSrcObject(material);
            } else {
                material =
                    source->CloneSurfaceMaterial(onNode ? &scene : nullptr, KFbxObject::eDeepClone);
            }
            for (int c = 0; material && c < CHANNELS; ++c)
                if (combination.mTextures[c])
                    ConnectTextureToChannel(*material, *combination.mTextures[c], c);
        }
        if (!material || !onNode) continue;
        node.AddMaterial(material);
        newIndex[size_t(k)] = MaterialPosition(node, material);
    }
    // Each polygon's combination gives way to the combination's new index.
    std::vector<int>& indices = polygonCombination;
    for (int& index : indices) index = newIndex[size_t(index)];
    KFbxLayerElementMaterial& materials = *geometry.GetLayer(0)->GetMaterials();
    SetIndices(materials.GetIndexArray(), indices);
    // The materials of the layered form leave the element: emptied, it mirrors the node's
    // materials, which its indices now count, and a later connection pass adds none. The
    // node holds exactly those materials already, so the emptying reconnects nothing.
    auto& direct = materials.GetDirectArray();
    if (!direct.IsWriteLocked() && direct.GetReadLockCount() == 0) direct.ClearUncommitted();

    // The textures now hang on the materials.
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        KFbxLayer* layer = geometry.GetLayer(l);
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel) {
            KFbxLayerElementTexture* textures = layer->GetTextures(channel);
            if (!textures) continue;
            layer->SetTextures(channel, nullptr);
            textures->Destroy();
        }
    }
    node.RootProperty.DisconnectAllSrcObjectsOfClass(KFbxTexture::ClassId);
    CleanUVSets(geometry);
    return true;
}

bool KFbxMaterialConverter::HoldersTakeSame(const KFbxScene& scene,
                                            const KFbxSurfaceMaterial& material, int holders,
                                            int oldIndex, KFbxTexture* const* textures,
                                            const int32_t* blendModes) const {
    if (material.RootProperty.GetSrcObjectCountAny() != 0 || material.GetReferenceTo())
        return false;
    for (int h = 0; h < holders; ++h) {
        const KFbxObject* holder = material.RootProperty.GetDstObjectAny(h);
        if (holder == &scene) continue;
        const auto* node = KFbxCast<KFbxNode>(holder);
        if (!node || !mTables->IsUnvisited(node) ||
            !NodeTakesSame(*node, material, oldIndex, textures, blendModes))
            return false;
    }
    return true;
}

bool KFbxMaterialConverter::NodeTakesSame(const KFbxNode& node, const KFbxSurfaceMaterial& material,
                                          int oldIndex, KFbxTexture* const* textures,
                                          const int32_t* blendModes) const {
    const Forecast& forecast = ForecastOf(node);
    if (!forecast.mSimple) return false;
    // The material at one place on the node, the old index that is to be found.
    int position = -1;
    for (size_t m = 0; m < forecast.mMaterials.size(); ++m) {
        if (forecast.mMaterials[m] != &material) continue;
        if (position >= 0) return false;
        position = int(m);
    }
    if (position < 0 || position != oldIndex) return false;
    const Forecast::Taken& taken = forecast.mTaken[size_t(position)];
    if (!taken.mUsed) return true;
    if (taken.mMixed) return false;
    for (int c = 0; c < CHANNELS; ++c)
        if (taken.mTextures[c] != textures[c] || taken.mBlendModes[c] != blendModes[c])
            return false;
    return true;
}

const KFbxMaterialConverter::Forecast& KFbxMaterialConverter::ForecastOf(
    const KFbxNode& node) const {
    auto [at, added] = mTables->mForecasts.try_emplace(&node);
    Forecast& forecast = at->second;
    if (!added) return forecast;
    // Only the simple case is foreseen: one mesh of this node alone, with a material element
    // and materials of its own, whose layers the conversion will take as they are.
    if (node.GetNodeAttributeCount() != 1) return forecast;
    KFbxNodeAttribute* attribute = node.GetNodeAttributeByIndex(0);
    auto* mesh = KFbxCast<KFbxMesh>(attribute);
    if (!mesh || attribute->GetAttributeType() == KFbxNodeAttribute::eSUBDIV ||
        mesh->GetNodeCount() != 1 || !HasTextureElements(*mesh) || !HasMaterialElement(*mesh) ||
        node.GetMaterialCount() == 0 || !ValidateLayers(node, *mesh, mTables->mGood))
        return forecast;
    forecast.mSimple = true;
    for (int m = 0; m < node.GetMaterialCount(); ++m)
        forecast.mMaterials.push_back(node.GetMaterial(m));
    forecast.mTaken.resize(forecast.mMaterials.size());
    const int polygons = HasByPolygonElements(*mesh) ? mesh->GetPolygonCount() : 1;
    GeometryLayers& layers = mTables->mForecastLayers;
    layers.Read(*mesh);
    // An element for all polygons gives each its first index, as the conversion spreads it.
    const auto forAll = [](const KFbxLayerElement* element, std::vector<int>& indices) {
        if (element && element->GetMappingMode() == E::MappingAllSame)
            indices.assign(1, indices.empty() ? -1 : indices[0]);
    };
    // The channels some layer has, in channel order: the others take no texture anywhere.
    int present[CHANNELS];
    int presentCount = 0;
    bool isPresent[CHANNELS] = {};
    for (int l = 0; l < mesh->GetLayerCount(); ++l) {
        const KFbxLayer* layer = mesh->GetLayer(l);
        GeometryLayers::Layer& read = layers.mLayers[size_t(l)];
        forAll(layer->GetMaterials(), read.mMaterialIndices);
        for (int c = 0; c < CHANNELS; ++c) {
            forAll(layer->GetTextures(E::FIRST_CHANNEL + c), read.mChannels[c].mIndices);
            if (read.mChannels[c].mPresent) isPresent[c] = true;
        }
    }
    for (int c = 0; c < CHANNELS; ++c)
        if (isPresent[c]) present[presentCount++] = c;
    // Per old index the textures its polygons take; mixed when two polygons differ or a
    // channel stacks textures.
    Forecast::Taken polygon;
    for (int i = 0; i < polygons; ++i) {
        const int index = GeometryLayers::IndexAt(layers.mLayers[0].mMaterialIndices, i);
        if (index < 0 || size_t(index) >= forecast.mTaken.size()) continue;
        Forecast::Taken& taken = forecast.mTaken[size_t(index)];
        if (taken.mMixed) continue;
        polygon.mMixed = false;
        for (int p = 0; p < presentCount; ++p) {
            const int c = present[p];
            polygon.mTextures[c] = nullptr;
            polygon.mBlendModes[c] = 0;
            int stacked = 0;
            for (const GeometryLayers::Layer& layer : layers.mLayers) {
                const GeometryLayers::Channel& channel = layer.mChannels[c];
                const int at = channel.mPresent ? GeometryLayers::IndexAt(channel.mIndices, i) : -1;
                if (at < 0) continue;
                polygon.mTextures[c] = channel.mDirect[size_t(at)];
                polygon.mBlendModes[c] = channel.mBlendMode;
                ++stacked;
            }
            polygon.mMixed = polygon.mMixed || stacked > 1;
        }
        // Channels that no layer has stay empty in every polygon's and every old index's
        // textures: only the present ones can differ.
        const auto differs = [&] {
            for (int p = 0; p < presentCount; ++p) {
                const int c = present[p];
                if (polygon.mTextures[c] != taken.mTextures[c] ||
                    polygon.mBlendModes[c] != taken.mBlendModes[c])
                    return true;
            }
            return false;
        };
        if (!taken.mUsed) {
            taken = polygon;
            taken.mUsed = true;
        } else if (polygon.mMixed || differs()) {
            taken.mMixed = true;
        }
    }
    return forecast;
}

// ----- Connected form to layered form -----

bool KFbxMaterialConverter::AssignTexturesToLayerElements(KFbxScene* scene) {
    if (!scene || !mManager) return false;
    bool converted = true;
    for (KFbxNode* node : NodesOf(*scene))
        if (node->GetGeometry()) converted = AssignNodeTextures(*node) && converted;
    for (int m = 0; m < scene->GetMaterialCount(); ++m) {
        KFbxSurfaceMaterial* material = scene->GetMaterial(m);
        for (const char* name : CHANNEL_PROPERTIES) {
            KFbxProperty property = material->FindProperty(name);
            if (property.IsValid()) property.DisconnectAllSrcObjectsOfClass(KFbxTexture::ClassId);
        }
    }
    scene->BuildMaterialLayersFromNodes();
    return converted;
}

bool KFbxMaterialConverter::AssignNodeTextures(KFbxNode& node) {
    KFbxGeometry& geometry = *node.GetGeometry();
    if (!geometry.ContentIsLoaded()) geometry.ContentLoad();
    int materialLayers = 0;
    for (int l = 0; l < geometry.GetLayerCount(); ++l)
        if (geometry.GetLayer(l)->GetMaterials()) ++materialLayers;
    if (materialLayers == 0) return true;
    if (materialLayers > 1 || !ValidateLayers(node, geometry, mTables->mGood)) return false;
    if (HasTextureElements(geometry)) return true;
    KFbxLayerElementMaterial& materials = *geometry.GetLayer(0)->GetMaterials();

    // The UV sets leave channel 14 until the textures say where they belong.
    struct UVSet {
        KFbxLayerElementUV* mElement;
        bool mUsed;
    };
    std::vector<UVSet> uvSets;
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        KFbxLayer* layer = geometry.GetLayer(l);
        if (KFbxLayerElementUV* uvs = layer->GetUVs(E::KindDiffuse)) {
            uvSets.push_back({uvs, false});
            layer->SetUVs(nullptr, E::KindDiffuse);
        }
    }

    const auto* mesh = KFbxCast<KFbxMesh>(&geometry);
    const int polygons =
        mesh && materials.GetMappingMode() == E::MappingByPolygon ? mesh->GetPolygonCount() : 1;
    const std::vector<int> materialIndices = Items(materials.GetIndexArray());
    // What each material carries, gathered on its first polygon.
    struct Carried {
        int mChannel;
        KFbxTexture* mTexture;
        int mMode;
        KString mUVName;
        UVSet* mUVSet;  // the UV set of that name, if any
    };
    std::unordered_map<const KFbxSurfaceMaterial*, std::vector<Carried>> carriedBy;
    const auto gather = [&uvSets](const KFbxSurfaceMaterial& material) {
        std::vector<Carried> carried;
        TextureStack pairs;
        for (int c = 0; c < CHANNELS; ++c) {
            const KFbxProperty property = material.FindProperty(CHANNEL_PROPERTIES[c]);
            if (!property.IsValid()) continue;
            pairs.clear();
            if (auto* layered = static_cast<KFbxLayeredTexture*>(
                    SourceTexture(property, KFbxLayeredTexture::ClassId))) {
                std::unordered_set<const KFbxObject*> visiting;
                CollectLayeredTextures(*layered, pairs, visiting);
            } else if (KFbxTexture* texture = SourceTexture(property, KFbxTexture::ClassId)) {
                pairs.emplace_back(texture, 0);
            }
            for (const auto& [texture, mode] : pairs) {
                Carried pair{E::FIRST_CHANNEL + c, texture, mode, texture->UVSet.GetStringValue(),
                             nullptr};
                for (UVSet& candidate : uvSets)
                    if (pair.mUVName == candidate.mElement->GetName()) {
                        pair.mUVSet = &candidate;
                        break;
                    }
                carried.push_back(std::move(pair));
            }
        }
        return carried;
    };
    TextureElementDrafts drafts;
    std::vector<std::pair<bool, const std::vector<Carried>*>> carriedOfIndex(
        size_t(std::max(node.GetMaterialCount(), 0)));
    for (int i = 0; i < polygons; ++i) {
        const int materialIndex = GeometryLayers::IndexAt(materialIndices, i);
        if (materialIndex == -1) continue;
        // What the material of an index carries, found on the index's first polygon.
        const std::vector<Carried>* carried = nullptr;
        const bool cached = materialIndex >= 0 && size_t(materialIndex) < carriedOfIndex.size();
        if (cached && carriedOfIndex[size_t(materialIndex)].first) {
            carried = carriedOfIndex[size_t(materialIndex)].second;
        } else {
            KFbxSurfaceMaterial* material = node.GetMaterial(materialIndex);
            if (material) {
                auto at = carriedBy.find(material);
                if (at == carriedBy.end())
                    at = carriedBy.emplace(material, gather(*material)).first;
                carried = &at->second;
            }
            if (cached) carriedOfIndex[size_t(materialIndex)] = {true, carried};
        }
        if (!carried) continue;
        for (const Carried& pair : *carried) {
            const int channel = pair.mChannel;
            KFbxTexture* texture = pair.mTexture;
            const int mode = pair.mMode;
            const KString& uvName = pair.mUVName;
            UVSet* uvSet = pair.mUVSet;
            KFbxLayer* layer = FindLayerForTexture(geometry, channel, uvName, i, mode, drafts);
            if (!layer) continue;
            if (uvSet && !layer->GetUVs(channel)) {
                if (!uvSet->mUsed) {
                    layer->SetUVs(uvSet->mElement, channel);
                    uvSet->mUsed = true;
                } else if (KFbxLayerElementUV* copy =
                               KFbxLayerElementUV::Create(&geometry, uvName.GetBuffer())) {
                    *copy = *uvSet->mElement;
                    layer->SetUVs(copy, channel);
                }
            }
            KFbxLayerElementTexture* textures = layer->GetTextures(channel);
            if (!textures) {
                textures = InitTextureElement(geometry, polygons, mode);
                if (!textures) continue;
                layer->SetTextures(channel, textures);
                drafts[textures].mIndices.assign(size_t(textures->GetIndexArray().GetCount()), -1);
            }
            const auto draft = drafts.find(textures);
            if (draft == drafts.end()) {
                auto& direct = textures->GetDirectArray();
                int position = direct.Find(texture);
                if (position < 0) position = direct.Add(texture);
                textures->GetIndexArray().SetAt(i, position);
                continue;
            }
            // The element's textures are those added here: their place is found in the draft.
            std::vector<KFbxTexture*>& added = draft->second.mDirect;
            int position = int(std::find(added.begin(), added.end(), texture) - added.begin());
            if (size_t(position) == added.size()) {
                position = textures->GetDirectArray().Add(texture);
                if (position >= 0) added.push_back(texture);
            }
            std::vector<int>& indices = draft->second.mIndices;
            if (size_t(i) < indices.size()) indices[size_t(i)] = position;
        }
    }
    for (auto& [element, draft] : drafts) SetIndices(element->GetIndexArray(), draft.mIndices);
    for (const UVSet& uvSet : uvSets) {
        if (uvSet.mUsed) continue;
        if (KFbxLayer* layer = LayerWithFreeFirstUVs(geometry, 0))
            layer->SetUVs(uvSet.mElement, E::KindDiffuse);
    }

    auto& direct = materials.GetDirectArray();
    if (direct.IsWriteLocked() || direct.GetReadLockCount() > 0) return false;
    direct.Clear();
    for (int m = 0; m < node.GetMaterialCount(); ++m) direct.Add(node.GetMaterial(m));
    return true;
}

}  // namespace QOR::Fbx
