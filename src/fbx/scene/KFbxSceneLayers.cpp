// The passes of KFbxScene that move material and texture references between the layers of its
// geometries and the nodes that use them (the FBX readers and writers run them after reading
// and before writing).
#include <cstring>
#include <utility>
#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

constexpr const char* ASSET_REFERENCE = "ADSKAssetReferenceID";

// Whether a pointer read from a direct array names a live object (a stale one is never
// followed).
bool IsLive(const KFbxSdkManager* manager, const KFbxObject* object) {
    // Without a manager every pointer counts as dead.
    return object && manager && manager->IsObjectRegistered(object);
}

// A direct element becomes index-to-direct with the identity; whether the element is
// index-to-direct now.
template <typename T> bool MakeIndexToDirect(KFbxLayerElementTemplate<T>& element) {
    // Direct means that item i uses value i, and the identity says the same through indices: three
    // values give 0, 1, 2. An element that is already index-to-direct passes through unchanged, so
    // calling this again for the next node does no harm. One that only has indices makes the
    // result false, and the callers skip it.
    if (element.GetReferenceMode() == E::ReferenceDirect) {
        element.SetReferenceMode(E::ReferenceIndexToDirect);
        const int count = element.GetDirectArray().GetCount();
        auto& indices = element.GetIndexArray();
        indices.Resize(count);
        if (int* items = indices.GetLocked(KFbxLayerElementArray::LockReadWrite)) {
            for (int i = 0; i < count; ++i) items[i] = i;
            indices.Release(&items);
        }
    }
    return element.GetReferenceMode() == E::ReferenceIndexToDirect;
}

// Every index entry replaced by map (entry), or -1 outside the map.
void MapIndices(KFbxLayerElementArrayTemplate<int>& indices, const std::vector<int>& map) {
    // With map {2, -1, 0} the entries 0, 1, 2, 5 become 2, -1, 0, -1. When no items can be locked,
    // the array is left as it is.
    const int count = indices.GetCount();
    int* items = indices.GetLocked(KFbxLayerElementArray::LockReadWrite);
    if (!items) return;
    for (int i = 0; i < count; ++i)
        items[i] = items[i] >= 0 && size_t(items[i]) < map.size() ? map[size_t(items[i])] : -1;
    indices.Release(&items);
}

template <typename T> std::vector<T*> SourcesOf(const KFbxNode* node) {
    // A copy of the list, so that later connections do not shift the positions being looked up. A
    // null node gives an empty list, which turns every entry to -1 in IndexNodeObjects.
    std::vector<T*> sources;
    if (!node) return sources;
    const int count = node->RootProperty.GetSrcObjectCount(T::ClassId);
    for (int i = 0; i < count; ++i)
        sources.push_back(static_cast<T*>(node->RootProperty.GetSrcObject(T::ClassId, i)));
    return sources;
}

// Each index entry i becomes the position in the direct array of the node's i-th object
// (appended when absent), or -1 when the node has no such object.
template <typename T>
void IndexNodeObjects(KFbxLayerElementArrayTemplate<int>& indices,
                      KFbxLayerElementArrayTemplate<T*>& direct, const std::vector<T*>& objects) {
    // On entry the indices are positions among the node's objects, on return positions in the
    // direct array. With objects A, B, C, an empty direct array and entries 2, 0, 2, the direct
    // array becomes C, A and the entries 0, 1, 0: a repeated object shares one slot, and B, which
    // no entry uses, is not added.
    const int count = indices.GetCount();
    for (int i = 0; i < count; ++i) {
        const int entry = indices.GetAt(i);
        int position = -1;
        if (entry >= 0 && size_t(entry) < objects.size()) {
            position = direct.Find(objects[size_t(entry)]);
            if (position < 0) position = direct.Add(objects[size_t(entry)]);
        }
        indices.SetAt(i, position);
    }
}

// A material element indexing the node's materials comes to index its direct array.
void IndexDirectMaterials(KFbxLayerElementMaterial& element, const KFbxNode* node) {
    IndexNodeObjects(element.GetIndexArray(), element.GetDirectArray(),
                     SourcesOf<KFbxSurfaceMaterial>(node));
    element.SetReferenceMode(E::ReferenceIndexToDirect);
}

// The plain object that stands for a material with an asset reference on the nodes.
KFbxObject* AssetStandIn(KFbxScene& scene, KFbxSurfaceMaterial& material,
                         std::vector<std::pair<KFbxObject*, KFbxObject*>>& replaced) {
    for (const auto& [from, to] : replaced)
        if (from == &material) return to;
    KFbxObject* standIn = KFbxObject::CreateInContainer(&scene, material.GetName());
    if (!standIn) return nullptr;
    KFbxProperty reference;
    const KString value = material.FindProperty(ASSET_REFERENCE).GetStringValue();
    KFbxProperty::InitString(reference, standIn, ASSET_REFERENCE, DTString, value.GetBuffer(), true,
                             0);
    replaced.emplace_back(&material, standIn);
    return standIn;
}

}  // namespace

void KFbxScene::ConnectMaterialsToNodes() {
    KFbxSdkManager* manager = GetSdkManager();
    std::vector<std::pair<KFbxObject*, KFbxObject*>> replaced;
    // Neither pass adds or removes a geometry; the scene's other questions are not about them.
    const std::vector<KFbxObject*> geometries =
        RootProperty.GetSrcObjectsOnce(KFbxGeometry::ClassId);
    for (KFbxObject* object : geometries) {
        KFbxGeometry* geometry = static_cast<KFbxGeometry*>(object);
        if (geometry->GetNodeCount() == 0) {
            for (int l = 0; l < geometry->GetLayerCount(); ++l) {
                KFbxLayer* layer = geometry->GetLayer(l);
                if (KFbxLayerElementMaterial* materials = layer->GetMaterials()) {
                    // Taken off the layer before it is destroyed, so that the layer is not left
                    // pointing at it.
                    layer->SetMaterials(nullptr);
                    materials->Destroy();
                }
            }
            continue;
        }
        for (int k = 0; k < geometry->GetNodeCount(); ++k) {
            KFbxNode* node = geometry->GetNode(k);
            for (int l = 0; l < geometry->GetLayerCount(); ++l) {
                KFbxLayerElementMaterial* element = geometry->GetLayer(l)->GetMaterials();
                // Elements that hold indices alone have no materials of their own to hand to the
                // node and are left for BuildMaterialLayersFromIndices.
                if (!element || !MakeIndexToDirect(*element)) continue;
                auto& direct = element->GetDirectArray();
                const int count = direct.GetCount();
                // Both lists run parallel to the direct array. A dead entry keeps its null and its
                // -1, so the items that used it end up with no material.
                std::vector<KFbxSurfaceMaterial*> materials(size_t(count), nullptr);
                std::vector<int> positions(size_t(count), -1);
                for (int i = 0; i < count; ++i) {
                    KFbxSurfaceMaterial* material = direct.GetAt(i);
                    if (!IsLive(manager, material)) continue;
                    materials[size_t(i)] = material;
                    node->AddMaterial(material);
                    // The material is looked up rather than assumed to be last, as the node may
                    // have held it already. If the direct array is N, P and the node's list now
                    // reads M, N, P, the positions are 1, 2, and index entries 0, 1, 1 become 1,
                    // 2, 2.
                    for (int j = node->GetMaterialCount() - 1; j >= 0; --j)
                        if (node->GetMaterial(j) == material) {
                            positions[size_t(i)] = j;
                            break;
                        }
                }
                // One index array serves every node: it follows the geometry's own node,
                // the first; the others only receive the materials.
                if (k == 0) MapIndices(element->GetIndexArray(), positions);
                // A separate loop, run after the positions are taken: disconnecting a material
                // shifts those behind it in the node's list.
                for (KFbxSurfaceMaterial* material : materials) {
                    if (!material) continue;
                    const KFbxProperty reference = material->FindProperty(ASSET_REFERENCE);
                    // A property of that name which is not a string does not count as an asset
                    // reference, and the material stays on the node.
                    if (!reference.IsValid() || reference.GetPropertyDataType() != DTString)
                        continue;
                    KFbxObject* standIn = AssetStandIn(*this, *material, replaced);
                    node->RootProperty.DisconnectSrcObject(material);
                    if (standIn && !node->RootProperty.IsConnectedSrcObject(standIn))
                        node->RootProperty.ConnectSrcObject(standIn);
                }
            }
        }
    }
    if (replaced.empty()) return;
    // The replaced materials go once no node needs them; the direct arrays that listed them
    // list nothing there (written in place: the nodes' material order stays).
    for (const auto& entry : replaced)
        if (IsLive(manager, entry.first)) entry.first->Destroy(false, false);
    for (KFbxObject* object : geometries) {
        KFbxGeometry* geometry = static_cast<KFbxGeometry*>(object);
        for (int l = 0; l < geometry->GetLayerCount(); ++l) {
            KFbxLayerElementMaterial* element = geometry->GetLayer(l)->GetMaterials();
            LayerElementArrayImp* storage =
                element ? element->GetDirectArray().GetImplementation() : nullptr;
            for (int i = 0; storage && i < storage->GetCount(); ++i) {
                KFbxObject* item = nullptr;
                // The storage holds plain bytes, so the pointer is copied out before it is tested.
                // Only dead pointers are zeroed; the slot itself stays, so the entries after it
                // keep their positions.
                std::memcpy(static_cast<void*>(&item), storage->ItemAt(i), sizeof(item));
                if (item && !IsLive(manager, item))
                    std::memset(storage->ItemAt(i), 0, sizeof(item));
            }
        }
    }
}

void KFbxScene::ConnectTexturesToNodes() {
    for (int g = 0; g < GetGeometryCount(); ++g) {
        KFbxGeometry* geometry = GetGeometry(g);
        // With no node to carry them the textures have no user: each channel's element is taken
        // off its layer and then destroyed. The loop over nodes below then has nothing to do.
        if (geometry->GetNodeCount() == 0) {
            for (int l = 0; l < geometry->GetLayerCount(); ++l) {
                KFbxLayer* layer = geometry->GetLayer(l);
                for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel) {
                    if (KFbxLayerElementTexture* textures = layer->GetTextures(channel)) {
                        layer->SetTextures(channel, nullptr);
                        textures->Destroy();
                    }
                }
            }
        }
        for (int k = 0; k < geometry->GetNodeCount(); ++k)
            for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel)
                ConnectTextureLayerToNode(geometry, channel, geometry->GetNode(k));
    }
}

void KFbxScene::ConnectTextureLayerToNode(KFbxGeometry* geometry, int channel, KFbxNode* node) {
    if (!geometry || !node) return;
    KFbxSdkManager* manager = GetSdkManager();
    for (int l = 0; l < geometry->GetLayerCount(); ++l) {
        KFbxLayerElementTexture* element = geometry->GetLayer(l)->GetTextures(channel);
        if (!element || !MakeIndexToDirect(*element)) continue;
        auto& direct = element->GetDirectArray();
        const int count = direct.GetCount();
        for (int i = 0; i < count; ++i) {
            KFbxTexture* texture = direct.GetAt(i);
            // A texture used by several layers or channels is connected to the node once.
            if (IsLive(manager, texture) && !node->RootProperty.IsConnectedSrcObject(texture))
                node->RootProperty.ConnectSrcObject(texture);
        }
        auto& indices = element->GetIndexArray();
        const int entries = indices.GetCount();
        // Unlike the material pass, the indices go on pointing into the direct array and are not
        // mapped to the node's order. Only entries past its end are cut off: with two textures, 0,
        // 1, 2 becomes 0, 1, -1.
        for (int i = 0; i < entries; ++i)
            if (indices.GetAt(i) >= count) indices.SetAt(i, -1);
    }
}

namespace {

// visit (material element, the geometry's node) for every material element of every
// geometry of the scene that has a node.
template <typename F> void ForEachMaterialElementWithNode(KFbxScene& scene, F&& visit) {
    for (int g = 0; g < scene.GetGeometryCount(); ++g) {
        KFbxGeometry* geometry = scene.GetGeometry(g);
        // Only the first node is asked, the same one whose material order ConnectMaterialsToNodes
        // writes into the indices.
        KFbxNode* node = geometry->GetNode(0);
        for (int l = 0; node && l < geometry->GetLayerCount(); ++l)
            if (KFbxLayerElementMaterial* element = geometry->GetLayer(l)->GetMaterials())
                visit(*element, node);
    }
}

}  // namespace

void KFbxScene::BuildMaterialLayersFromIndices() {
    ForEachMaterialElementWithNode(*this, [](KFbxLayerElementMaterial& element, KFbxNode* node) {
        // Elements in the other two modes already have a direct array in use and are not touched.
        if (element.GetReferenceMode() == E::ReferenceIndex) IndexDirectMaterials(element, node);
    });
}

void KFbxScene::BuildMaterialLayersFromNodes() {
    ForEachMaterialElementWithNode(*this, [](KFbxLayerElementMaterial& element, KFbxNode* node) {
        // An index-to-direct element is handled like an index one: its entries are read as
        // positions among the node's materials, which is how ConnectMaterialsToNodes leaves them,
        // and not as positions in its present direct array.
        if (element.GetReferenceMode() != E::ReferenceDirect) {
            IndexDirectMaterials(element, node);
            return;
        }
        const std::vector<KFbxSurfaceMaterial*> materials = SourcesOf<KFbxSurfaceMaterial>(node);
        auto& direct = element.GetDirectArray();
        // Entries already there stay, and only the node's materials beyond that count are added:
        // with one entry and node materials A, B, C, the loop adds B and C. An array that is at
        // least as long as the node's list gains nothing.
        for (int k = direct.GetCount(); k >= 0 && size_t(k) < materials.size(); ++k)
            direct.Add(materials[size_t(k)]);
    });
}

void KFbxScene::BuildTextureLayersFromNodes() {
    for (int g = 0; g < GetGeometryCount(); ++g) {
        KFbxGeometry* geometry = GetGeometry(g);
        // Without a node the texture list would be empty, and the call below would set every index
        // entry to -1.
        if (!geometry->GetNode(0)) continue;
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel)
            BuildTextureLayerFromNode(geometry, channel);
    }
}

void KFbxScene::BuildTextureLayerFromNode(KFbxGeometry* geometry, int channel) {
    if (!geometry) return;
    KFbxNode* node = geometry->GetNode(0);
    // Gathered once for all layers. The list holds every texture of the node, whatever channel it
    // serves, and index entries are positions in that whole list.
    const std::vector<KFbxTexture*> textures = SourcesOf<KFbxTexture>(node);
    for (int l = 0; l < geometry->GetLayerCount(); ++l) {
        KFbxLayerElementTexture* element = geometry->GetLayer(l)->GetTextures(channel);
        if (!element) continue;
        auto& direct = element->GetDirectArray();
        if (element->GetReferenceMode() == E::ReferenceIndex ||
            element->GetReferenceMode() == E::ReferenceIndexToDirect) {
            IndexNodeObjects(element->GetIndexArray(), direct, textures);
            element->SetReferenceMode(E::ReferenceIndexToDirect);
        } else if (element->GetReferenceMode() == E::ReferenceDirect && channel == E::KindDiffuse) {
            for (int k = direct.GetCount(); k >= 0 && size_t(k) < textures.size(); ++k)
                direct.Add(textures[size_t(k)]);
        }
    }
}

}  // namespace QOR::Fbx
