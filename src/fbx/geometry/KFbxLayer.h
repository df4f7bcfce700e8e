// KFbxLayer: one set of per-surface data of a geometry. It holds at most one layer element of
// each kind 1 to 13 and, for each of the sixteen texture channels 14 to 29, at most one
// texture element and one UV element. Layer 0 holds a geometry's primary normals, materials
// and UVs; further layers hold further UV sets, colour sets and texture layers. The kind-6
// slot (KindUV) is the UV element of channel 14 under another name, never an element of its
// own.
//
// A layer owns the elements in its slots and destroys them with itself; the setters only
// store pointers. Layers are made and destroyed by their layer container.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/geometry/KFbxLayerElement.h"

namespace QOR::Fbx {

class KFbxLayerContainer;
class KFbxStream;

class KFbxLayer {
public:
    explicit KFbxLayer(KFbxLayerContainer* owner) : mOwner(owner) {}
    // Clears and destroys every element.
    virtual ~KFbxLayer();
    KFbxLayer(const KFbxLayer&) = delete;
    // Copy.
    KFbxLayer& operator=(const KFbxLayer& source) {
        Copy(source);
        return *this;
    }

    // 188 and the memory of every element (the kind-6 slot counted as a slot of its own).
    virtual int MemoryUsage() const;

    KFbxLayerContainer* GetOwner() const { return mOwner; }

    KFbxLayerElementNormal* GetNormals() const { return Slot<KFbxLayerElementNormal>(1); }
    KFbxLayerElementBinormal* GetBinormals() const { return Slot<KFbxLayerElementBinormal>(2); }
    KFbxLayerElementTangent* GetTangents() const { return Slot<KFbxLayerElementTangent>(3); }
    KFbxLayerElementMaterial* GetMaterials() const { return Slot<KFbxLayerElementMaterial>(4); }
    KFbxLayerElementPolygonGroup* GetPolygonGroups() const {
        return Slot<KFbxLayerElementPolygonGroup>(5);
    }
    KFbxLayerElementVertexColor* GetVertexColors() const {
        return Slot<KFbxLayerElementVertexColor>(7);
    }
    KFbxLayerElementSmoothing* GetSmoothing() const { return Slot<KFbxLayerElementSmoothing>(8); }
    KFbxLayerElementCrease* GetVertexCrease() const { return Slot<KFbxLayerElementCrease>(9); }
    KFbxLayerElementCrease* GetEdgeCrease() const { return Slot<KFbxLayerElementCrease>(10); }
    KFbxLayerElementHole* GetHoles() const { return Slot<KFbxLayerElementHole>(11); }
    KFbxLayerElementUserData* GetUserData() const { return Slot<KFbxLayerElementUserData>(12); }
    KFbxLayerElementVisibility* GetVisibility() const {
        return Slot<KFbxLayerElementVisibility>(13);
    }
    void SetNormals(KFbxLayerElementNormal* element) { mKinds[1] = element; }
    void SetBinormals(KFbxLayerElementBinormal* element) { mKinds[2] = element; }
    void SetTangents(KFbxLayerElementTangent* element) { mKinds[3] = element; }
    void SetMaterials(KFbxLayerElementMaterial* element) { mKinds[4] = element; }
    void SetPolygonGroups(KFbxLayerElementPolygonGroup* element) { mKinds[5] = element; }
    void SetVertexColors(KFbxLayerElementVertexColor* element) { mKinds[7] = element; }
    void SetSmoothing(KFbxLayerElementSmoothing* element) { mKinds[8] = element; }
    void SetVertexCrease(KFbxLayerElementCrease* element) { mKinds[9] = element; }
    void SetEdgeCrease(KFbxLayerElementCrease* element) { mKinds[10] = element; }
    void SetHoles(KFbxLayerElementHole* element) { mKinds[11] = element; }
    void SetUserData(KFbxLayerElementUserData* element) { mKinds[12] = element; }
    void SetVisibility(KFbxLayerElementVisibility* element) { mKinds[13] = element; }

    // The UV (texture) element of a channel 14 to 29; NULL for any other value.
    KFbxLayerElementUV* GetUVs(int channel = KFbxLayerElement::KindDiffuse) const {
        return KFbxLayerElement::IsChannel(channel)
                   ? mUVs[channel - KFbxLayerElement::FIRST_CHANNEL]
                   : nullptr;
    }
    KFbxLayerElementTexture* GetTextures(int channel) const {
        return KFbxLayerElement::IsChannel(channel)
                   ? mTextures[channel - KFbxLayerElement::FIRST_CHANNEL]
                   : nullptr;
    }
    // For a channel 14 to 29 (channel 14 also fills the kind-6 slot); nothing otherwise.
    void SetUVs(KFbxLayerElementUV* element, int channel = KFbxLayerElement::KindDiffuse);
    // For a channel 14 to 29, whose data type the element takes; nothing otherwise.
    void SetTextures(int channel, KFbxLayerElementTexture* element);

    // Kinds 1 to 13 (isUV ignored); for a channel the UV element with isUV, else the texture
    // element; NULL for any other kind.
    KFbxLayerElement* GetLayerElementOfType(int kind, bool isUV = false) const;
    // A new element of the kind, owned by the layer's owner, named "", in its slot (an
    // element there before is overwritten, not destroyed). Kind 12 makes nothing (user data
    // needs its fields) and answers the slot; NULL for any other kind.
    KFbxLayerElement* CreateLayerElementOfType(int kind, bool isUV = false);

    // The records of kinds 1 to 29 (two per channel: texture, then UV). False on a short
    // transfer, a record of another kind, or an element that fails to read.
    bool ContentWriteTo(KFbxStream& stream) const;
    bool ContentReadFrom(KFbxStream& stream);

    // This layer's elements are destroyed and replaced by copies of the source's.
    void Copy(const KFbxLayer& source);
    // The channels 14 to 29 with a UV element, in increasing order.
    void GetUVSetChannels(KBaseArray<int>& channels) const;

private:
    template <typename E> E* Slot(int kind) const { return static_cast<E*>(mKinds[kind]); }
    // Every element cleared and destroyed, every slot empty.
    void DestroyElements();

    KFbxLayerContainer* mOwner;
    // Index 0 unused; index 6 mirrors mUVs[0].
    KFbxLayerElement* mKinds[KFbxLayerElement::PLAIN_KIND_COUNT + 1] = {};
    KFbxLayerElementUV* mUVs[KFbxLayerElement::CHANNEL_COUNT] = {};
    KFbxLayerElementTexture* mTextures[KFbxLayerElement::CHANNEL_COUNT] = {};
};

}  // namespace QOR::Fbx
