// KFbxLayerContainer: the node attribute from which every geometry derives. It owns the
// ordered list of layers (KFbxLayer.h) and the list of the layer elements whose owner it is,
// and offers lookups by kind, copying, and the helpers through which the readers and writers
// attach materials and textures to a geometry's layers or to the node that uses it.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/scene/KFbxNodeAttribute.h"

namespace QOR::Fbx {

class KFbxNode;
class KFbxSurfaceMaterial;
class KFbxTexture;

class KFbxLayerContainer : public KFbxNodeAttribute {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxLayerContainer];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxLayerContainer(KFbxSdkManager* manager, const char* name)
        : KFbxNodeAttribute(manager, name) {}

    // The node attribute's, then copies of the source's layers (same class only).
    KFbxObject& Copy(const KFbxObject& source) override;
    // A connection to a node: each material element takes the materials of that node when it
    // has none.
    bool OnConnectionEvent(const ConnectionEvent& event) override;
    // The textures of the texture elements follow the container into a new document.
    bool SetDocument(KFbxObject* document) override;

    // ----- Layers -----
    int GetLayerCount() const { return mLayers.GetCount(); }
    // NULL outside 0 to count - 1.
    KFbxLayer* GetLayer(int index) const {
        return index >= 0 && index < mLayers.GetCount() ? mLayers[index] : nullptr;
    }
    // A new empty layer at the end; its index, -1 when it cannot be made.
    int CreateLayer();
    // The layers that have the element (with isUV, only UV elements of channels count).
    int GetLayerCountOfType(int kind, bool isUV = false) const;
    // The index of the n-th layer (from 0) with the element; -1 when fewer have it.
    int GetLayerIndexOfType(int n, int kind, bool isUV = false) const;
    KFbxLayer* GetLayerOfType(int n, int kind, bool isUV = false) const;
    // Destroys the layers, last to first.
    void ClearLayers();
    // Copies of the source's layers in place of this container's.
    void CopyLayers(const KFbxLayerContainer* source);

    // ----- The elements owned -----
    // Its position; -1 for NULL.
    int AddElement(KFbxLayerElement* element);
    // Its first occurrence; nothing for NULL or an element not listed.
    void RemoveElement(KFbxLayerElement* element);
    int GetElementCount() const { return mElements.GetCount(); }

    // The layer's direct material element becomes index-to-direct with the identity index
    // array; false when there is nothing to convert.
    bool ConvertDirectToIndexToDirect(int layerIndex);

    // ----- Materials and textures (node NULL: the first node that uses the container) -----
    int GetMaterialCount(int layerIndex = 0, KFbxNode* node = nullptr) const;
    int GetMaterialIndex(const KFbxSurfaceMaterial* material, int layerIndex = 0,
                         KFbxNode* node = nullptr) const;
    KFbxSurfaceMaterial* GetMaterial(int index, int layerIndex = 0, KFbxNode* node = nullptr) const;
    // Without useLayer, to the node; with it, to the layer's material element (made when
    // missing): its position, -1 when it is there already.
    int AddMaterial(KFbxSurfaceMaterial* material, int layerIndex = 0, KFbxNode* node = nullptr,
                    bool useLayer = false);
    // To the channel's texture element of the layer (made when missing); its position, the
    // existing one when the texture is there already; -1 for a bad layer or channel.
    int AddTexture(KFbxTexture* texture, int layerIndex = 0,
                   int channel = KFbxLayerElement::KindDiffuse);
    KFbxTexture* GetTexture(int index, int layerIndex = 0,
                            int channel = KFbxLayerElement::KindDiffuse) const;
    // The first direct texture of that name (case counts); -1.
    int GetTextureIndex(const char* name, int layerIndex = 0,
                        int channel = KFbxLayerElement::KindDiffuse) const;
    int GetTextureCount(int layerIndex = 0, int channel = KFbxLayerElement::KindDiffuse) const;

protected:
    ~KFbxLayerContainer() override;
    // The layers, then the elements no layer holds.
    void Destruct(bool recursive, bool dependents) override;

private:
    KFbxNode* NodeOr(KFbxNode* node) const;
    // The layer at index, creating layers up to it; NULL for a negative index.
    KFbxLayer* EnsureLayer(int index);

    KBaseArray<KFbxLayer*> mLayers;
    KBaseArray<KFbxLayerElement*> mElements;
};

}  // namespace QOR::Fbx
