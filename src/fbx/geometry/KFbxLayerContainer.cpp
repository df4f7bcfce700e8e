/*
 * Manages a geometry's ordered list of layers and gives access to the materials and textures
 * reached through them. Layers are created on demand, and their elements live in layer slots,
 * while mElements separately lists elements for the teardown. Material queries go to a node, the
 * one passed in or else the container's first, whereas texture queries read a layer's element and
 * turn to the node when that element is in index mode. Destruct must empty the layers before the
 * element list, because a layer destroys the elements in its slots.
 */
#include "fbx/geometry/KFbxLayerContainer.h"

#include <cstring>
#include <set>

#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

// These are the two modes in which an element refers to its values through an index array.
bool IsIndexed(int referenceMode) {
    return referenceMode == E::ReferenceIndex || referenceMode == E::ReferenceIndexToDirect;
}

}  // namespace

// Only the pointer arrays are emptied here; deleting the layers and destroying the elements is the
// work of Destruct.
KFbxLayerContainer::~KFbxLayerContainer() {
    mLayers.Clear();
    mElements.Clear();
}

void KFbxLayerContainer::Destruct(bool recursive, bool dependents) {
    // Layers go first and destroy the elements in their slots; the loop below then handles
    // whatever is still listed.
    ClearLayers();
    while (mElements.GetCount() > 0) {
        KFbxLayerElement* element = mElements[mElements.GetCount() - 1];
        const int before = mElements.GetCount();
        element->Destroy();
        // If destroying the element did not shorten the list, its entry is removed here. The list
        // thus shrinks on each pass and the loop ends.
        if (mElements.GetCount() >= before) mElements.RemoveAt(before - 1);
    }
    KFbxNodeAttribute::Destruct(recursive, dependents);
}

KFbxObject& KFbxLayerContainer::Copy(const KFbxObject& source) {
    // The class test must precede the cast below; an object of another class leaves this container
    // unchanged.
    if (!IsSameClassAs(&source)) return *this;
    KFbxNodeAttribute::Copy(source);
    CopyLayers(static_cast<const KFbxLayerContainer*>(&source));
    return *this;
}

// Reacts only once the base class has accepted a connection from this container's root property to
// a node. It then visits the material element of each layer that has one, with the instance number
// belonging to that node.
bool KFbxLayerContainer::OnConnectionEvent(const ConnectionEvent& event) {
    const bool result = KFbxNodeAttribute::OnConnectionEvent(event);
    if (!result || event.mKind != ConnectionEvent::eConnected || event.mSource != RootProperty ||
        event.mDestination.GetId() != 0)
        return result;
    auto* node = KFbxCast<KFbxNode>(event.mDestination.GetFbxObject());
    if (!node) return result;
    // The instance is the number of layer containers on the node less one, so a single container
    // gives 0 and a second one gives 1.
    const int instance = node->RootProperty.GetSrcObjectCount(KFbxLayerContainer::ClassId) - 1;
    for (int n = 0;; ++n) {
        KFbxLayer* layer = GetLayerOfType(n, E::KindMaterial);
        if (!layer) break;
        KFbxLayerElementMaterial* materials = layer->GetMaterials();
        materials->SetInstance(instance);
        if (materials->GetReferenceMode() != E::ReferenceIndex)
            materials->GetDirectArray().GetCount();
        // Instance 0 is selected again so that later use of the element does not run with this
        // node's instance.
        materials->SetInstance(0);
    }
    return result;
}

// Passes a newly gained document on to the textures in the layers before taking it itself. A null
// document goes straight to the base class without touching the textures.
bool KFbxLayerContainer::SetDocument(KFbxObject* document) {
    KFbxObject* current = GetDocument();
    if (document == current) return true;
    // A container that already has a document is not moved to another: the call answers true and
    // changes nothing. The document has to be set to null first.
    if (document && current) return true;
    if (document) {
        KFbxSdkManager* manager = GetSdkManager();
        for (int l = 0; l < GetLayerCount(); ++l) {
            for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel) {
                KFbxLayerElementTexture* element = mLayers[l]->GetTextures(channel);
                if (!element) continue;
                const E::EReferenceMode mode = element->GetReferenceMode();
                if (mode != E::ReferenceDirect && !IsIndexed(mode)) continue;
                // An index-only element is switched to index-to-direct while its direct array is
                // walked. The original mode is put back after the loop, so an early exit added in
                // between would leave the element in the wrong mode.
                if (mode == E::ReferenceIndex) element->SetReferenceMode(E::ReferenceIndexToDirect);
                auto& textures = element->GetDirectArray();
                const int count = textures.GetCount();
                for (int i = 0; i < count; ++i) {
                    KFbxTexture* texture = textures.GetAt(i);
                    // An entry of a texture that is gone is never followed.
                    if (texture && manager && manager->IsObjectRegistered(texture))
                        texture->SetDocument(document);
                }
                element->SetReferenceMode(mode);
            }
        }
    }
    return KFbxNodeAttribute::SetDocument(document);
}

// ----- Layers -----

int KFbxLayerContainer::CreateLayer() {
    KFbxLayer* layer = KFbxNew<KFbxLayer>(this);
    if (!layer) return -1;
    const int index = mLayers.Add(layer);
    // When the array cannot take the layer, nothing else owns it, so it is freed here and the
    // negative index is returned.
    if (index < 0) KFbxDelete(layer);
    return index;
}

int KFbxLayerContainer::GetLayerCountOfType(int kind, bool isUV) const {
    int count = 0;
    for (int i = 0; i < mLayers.GetCount(); ++i) {
        // With isUV, GetUVs is asked directly, so only channels 14 to 29 can count and a plain
        // kind gives 0.
        const bool has = isUV ? mLayers[i]->GetUVs(kind) != nullptr
                              : mLayers[i]->GetLayerElementOfType(kind, false) != nullptr;
        if (has) ++count;
    }
    return count;
}

// Finds the n-th layer, counted from 0, that holds the kind. The decrement runs only for layers
// that match: if layers 0, 2 and 3 match and n is 1, layer 0 lowers n to 0 and layer 2 is
// returned. Too large or negative an n gives -1.
int KFbxLayerContainer::GetLayerIndexOfType(int n, int kind, bool isUV) const {
    for (int i = 0; i < mLayers.GetCount(); ++i)
        if (mLayers[i]->GetLayerElementOfType(kind, isUV) && n-- == 0) return i;
    return -1;
}

// A failed search passes -1 on to GetLayer. The loop in OnConnectionEvent relies on getting null
// back for it to end.
KFbxLayer* KFbxLayerContainer::GetLayerOfType(int n, int kind, bool isUV) const {
    return GetLayer(GetLayerIndexOfType(n, kind, isUV));
}

void KFbxLayerContainer::ClearLayers() {
    while (mLayers.GetCount() > 0) {
        const int last = mLayers.GetCount() - 1;
        KFbxLayer* layer = mLayers[last];
        // The layer leaves the list before it is deleted, so code that runs while its elements are
        // destroyed does not find a half-destroyed layer here.
        mLayers.RemoveAt(last);
        KFbxDelete(layer);
    }
    mLayers.Clear();
}

// Existing layers are dropped even when the source is null, which leaves the container empty. The
// new layers are built with this container as owner, so the elements they copy are created under
// it too.
void KFbxLayerContainer::CopyLayers(const KFbxLayerContainer* source) {
    if (source == this) return;
    ClearLayers();
    if (!source) return;
    for (int i = 0; i < source->GetLayerCount(); ++i) {
        KFbxLayer* layer = KFbxNew<KFbxLayer>(this);
        // A layer that cannot be allocated is skipped, and the layers after it then take lower
        // indexes than in the source.
        if (!layer) continue;
        layer->Copy(*source->mLayers[i]);
        if (mLayers.Add(layer) < 0) KFbxDelete(layer);
    }
}

int KFbxLayerContainer::AddElement(KFbxLayerElement* element) {
    return element ? mElements.Add(element) : -1;
}

// Removes the first matching entry and stops; an element that is not listed is ignored.
void KFbxLayerContainer::RemoveElement(KFbxLayerElement* element) {
    if (!element) return;
    for (int i = 0; i < mElements.GetCount(); ++i) {
        if (mElements[i] == element) {
            mElements.RemoveAt(i);
            return;
        }
    }
}

// Gives a direct material element an index array that maps each entry to itself, so three
// materials get the indices 0, 1, 2 and each assignment stays the same. False when the layer, the
// element or the direct mode is missing.
bool KFbxLayerContainer::ConvertDirectToIndexToDirect(int layerIndex) {
    KFbxLayer* layer = GetLayer(layerIndex);
    KFbxLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
    if (!materials || materials->GetReferenceMode() != E::ReferenceDirect) return false;
    materials->SetReferenceMode(E::ReferenceIndexToDirect);
    const int count = materials->GetDirectArray().GetCount();
    auto& indices = materials->GetIndexArray();
    indices.Resize(count);
    if (int* items = indices.GetLocked(KFbxLayerElementArray::LockReadWrite)) {
        for (int i = 0; i < count; ++i) items[i] = i;
        // The lock taken by GetLocked has to be given back once the indices are written.
        indices.Release(&items);
    }
    return true;
}

// ----- Materials and textures -----

KFbxNode* KFbxLayerContainer::NodeOr(KFbxNode* node) const { return node ? node : GetNode(0); }

// Fills the list up to the index, so asking for index 3 with one layer present creates layers 1, 2
// and 3. If a creation fails the answer is null, but the layers made before it remain.
KFbxLayer* KFbxLayerContainer::EnsureLayer(int index) {
    if (index < 0) return nullptr;
    while (GetLayerCount() <= index)
        if (CreateLayer() < 0) return nullptr;
    return GetLayer(index);
}

// The unnamed integer has no influence here or in the next two methods: the materials are those of
// the node.
int KFbxLayerContainer::GetMaterialCount(int, KFbxNode* node) const {
    KFbxNode* user = NodeOr(node);
    return user ? user->GetMaterialCount() : 0;
}

int KFbxLayerContainer::GetMaterialIndex(const KFbxSurfaceMaterial* material, int,
                                         KFbxNode* node) const {
    KFbxNode* user = NodeOr(node);
    // The lookup uses the name alone, so another material of the same name on the node gives an
    // index as well.
    return user && material ? user->GetMaterialIndex(material->GetName()) : -1;
}

KFbxSurfaceMaterial* KFbxLayerContainer::GetMaterial(int index, int, KFbxNode* node) const {
    KFbxNode* user = NodeOr(node);
    return user ? user->GetMaterial(index) : nullptr;
}

// Without useLayer the material goes to the node and layerIndex is ignored. With it, the material
// goes into the direct array of the layer's element, and layer and element are created when
// absent.
int KFbxLayerContainer::AddMaterial(KFbxSurfaceMaterial* material, int layerIndex, KFbxNode* node,
                                    bool useLayer) {
    if (!useLayer) {
        KFbxNode* user = NodeOr(node);
        return user ? user->AddMaterial(material) : -1;
    }
    KFbxLayer* layer = EnsureLayer(layerIndex);
    if (!layer || !material) return -1;
    KFbxLayerElementMaterial* element = layer->GetMaterials();
    if (!element) {
        element = KFbxLayerElementMaterial::Create(nullptr, "");
        if (!element) return -1;
        layer->SetMaterials(element);
    }
    auto& direct = element->GetDirectArray();
    // A material already present gives -1, the same answer as a failure; AddTexture answers the
    // existing index instead.
    if (direct.Find(material) >= 0) return -1;
    // All-same mapping can express just one material, so adding a second one changes the mapping
    // to by-polygon.
    if (element->GetMappingMode() == E::MappingAllSame && direct.GetCount() > 0)
        element->SetMappingMode(E::MappingByPolygon);
    if (KFbxScene* scene = GetScene()) scene->AddMember(material);
    return direct.Add(material);
}

int KFbxLayerContainer::AddTexture(KFbxTexture* texture, int layerIndex, int channel) {
    if (!E::IsChannel(channel) || !texture) return -1;
    KFbxLayer* layer = EnsureLayer(layerIndex);
    if (!layer) return -1;
    KFbxLayerElementTexture* element = layer->GetTextures(channel);
    if (!element) {
        element = KFbxLayerElementTexture::Create(this, "");
        if (!element) return -1;
        layer->SetTextures(channel, element);
    }
    auto& direct = element->GetDirectArray();
    const int found = direct.Find(texture);
    // Adding the same texture again is harmless to the array and gives the index it already has.
    if (found >= 0) return found;
    if (KFbxScene* scene = GetScene()) scene->AddMember(texture);
    return direct.Add(texture);
}

KFbxTexture* KFbxLayerContainer::GetTexture(int index, int layerIndex, int channel) const {
    const KFbxLayer* layer = GetLayer(layerIndex);
    const KFbxLayerElementTexture* element = layer ? layer->GetTextures(channel) : nullptr;
    if (!element) return nullptr;
    // In index mode the index selects among the textures connected to the first node; in the other
    // modes it selects from the direct array, with a range check.
    if (element->GetReferenceMode() == E::ReferenceIndex) {
        KFbxNode* node = GetNode(0);
        return node ? KFbxCast<KFbxTexture>(
                          node->RootProperty.GetSrcObject(KFbxTexture::ClassId, index))
                    : nullptr;
    }
    auto& direct = element->GetDirectArray();
    return index >= 0 && index < direct.GetCount() ? direct.GetAt(index) : nullptr;
}

int KFbxLayerContainer::GetTextureIndex(const char* name, int layerIndex, int channel) const {
    const KFbxLayer* layer = GetLayer(layerIndex);
    const KFbxLayerElementTexture* element = layer ? layer->GetTextures(channel) : nullptr;
    if (!element || !name) return -1;
    KFbxSdkManager* manager = GetSdkManager();
    auto& direct = element->GetDirectArray();
    const int count = direct.GetCount();
    for (int i = 0; i < count; ++i) {
        KFbxTexture* texture = direct.GetAt(i);
        // The registration test must come before GetName, because an entry may point to a texture
        // that is gone and must not be followed.
        if (texture && manager && manager->IsObjectRegistered(texture) &&
            std::strcmp(texture->GetName(), name) == 0)
            return i;
    }
    return -1;
}

int KFbxLayerContainer::GetTextureCount(int layerIndex, int channel) const {
    const KFbxLayer* layer = GetLayer(layerIndex);
    const KFbxLayerElementTexture* element = layer ? layer->GetTextures(channel) : nullptr;
    if (!element) return 0;
    if (element->GetReferenceMode() != E::ReferenceIndex)
        return element->GetDirectArray().GetCount();
    KFbxNode* node = GetNode(0);
    if (!node) return 0;
    // In index mode the count is the number of distinct indices, capped by the textures connected
    // to the node. Indices 0, 0, 1, 2, 2 give three, but with two connected textures the answer is
    // 2.
    std::set<int> distinct;
    auto& indices = element->GetIndexArray();
    const int count = indices.GetCount();
    for (int i = 0; i < count; ++i) distinct.insert(indices.GetAt(i));
    const int sources = node->RootProperty.GetSrcObjectCount(KFbxTexture::ClassId);
    return int(distinct.size()) < sources ? int(distinct.size()) : sources;
}

}  // namespace QOR::Fbx
