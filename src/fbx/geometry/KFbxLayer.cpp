/*
 * Creates, stores, streams, copies and destroys the elements of one layer. Slots hold base
 * pointers, so the kind number selects the concrete class through the two switch helpers, while
 * channels index the UV and texture arrays. Reading goes through GetLayerElementOfType first and
 * falls back to creation, and Copy empties the layer before it builds new elements. Throughout,
 * the kind-6 slot has to point to the same element as the first UV slot.
 */
#include "fbx/geometry/KFbxLayer.h"

#include <cstdint>

#include "fbx/core/KFbxStream.h"
#include "fbx/geometry/KFbxLayerContainer.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

// A new element of a plain kind (not 6 or 12) with its class's Create.
KFbxLayerElement* CreatePlain(int kind, KFbxLayerContainer* owner, const char* name) {
    // Kinds without a case, 6 and 12 among them, give null, which callers take as nothing created.
    switch (kind) {
        case E::KindNormal:
            return KFbxLayerElementNormal::Create(owner, name);
        case E::KindBinormal:
            return KFbxLayerElementBinormal::Create(owner, name);
        case E::KindTangent:
            return KFbxLayerElementTangent::Create(owner, name);
        case E::KindMaterial:
            return KFbxLayerElementMaterial::Create(owner, name);
        case E::KindPolygonGroup:
            return KFbxLayerElementPolygonGroup::Create(owner, name);
        case E::KindVertexColor:
            return KFbxLayerElementVertexColor::Create(owner, name);
        case E::KindSmoothing:
            return KFbxLayerElementSmoothing::Create(owner, name);
        // Both crease kinds share one class; only the slot tells a vertex crease from an edge
        // crease.
        case E::KindVertexCrease:
        case E::KindEdgeCrease:
            return KFbxLayerElementCrease::Create(owner, name);
        case E::KindHole:
            return KFbxLayerElementHole::Create(owner, name);
        case E::KindVisibility:
            return KFbxLayerElementVisibility::Create(owner, name);
        default:
            return nullptr;
    }
}

// The casts are unchecked, so both elements must really derive from T. AssignPlain ensures this by
// choosing T from the same kind that CreatePlain used.
template <typename T> void Assign(KFbxLayerElement* to, const KFbxLayerElement* from) {
    *static_cast<T*>(to) = *static_cast<const T*>(from);
}

// The element assignment of a plain kind.
void AssignPlain(int kind, KFbxLayerElement* to, const KFbxLayerElement* from) {
    // Kinds are grouped by the value type of their template base, so normals, binormals and
    // tangents share the vector assignment.
    switch (kind) {
        case E::KindNormal:
        case E::KindBinormal:
        case E::KindTangent:
            Assign<KFbxLayerElementTemplate<KFbxVector4>>(to, from);
            break;
        case E::KindMaterial:
            Assign<KFbxLayerElementTemplate<KFbxSurfaceMaterial*>>(to, from);
            break;
        case E::KindPolygonGroup:
        case E::KindSmoothing:
            Assign<KFbxLayerElementTemplate<int>>(to, from);
            break;
        case E::KindVertexColor:
            Assign<KFbxLayerElementTemplate<KFbxColor>>(to, from);
            break;
        case E::KindVertexCrease:
        case E::KindEdgeCrease:
            Assign<KFbxLayerElementTemplate<double>>(to, from);
            break;
        case E::KindHole:
        case E::KindVisibility:
            Assign<KFbxLayerElementTemplate<bool>>(to, from);
            break;
        default:
            break;
    }
}

// A partial write counts as failure: all four bytes must go out. They are written as they lie in
// memory, which ContentReadFrom relies on.
bool WriteInt(KFbxStream& stream, int32_t value) {
    return stream.Write(&value, sizeof(value)) == int(sizeof(value));
}

// One record: the kind, a presence byte, the element's content.
bool WriteRecord(KFbxStream& stream, int kind, const KFbxLayerElement* element) {
    // The reader needs this byte to know whether content follows. A record for an empty slot is
    // five bytes: four for the kind and one for presence.
    const unsigned char present = element ? 1 : 0;
    return WriteInt(stream, kind) && stream.Write(&present, 1) == 1 &&
           (!element || element->ContentWriteTo(stream));
}

}  // namespace

KFbxLayer::~KFbxLayer() { DestroyElements(); }

void KFbxLayer::DestroyElements() {
    // An element set into two slots by a caller is destroyed once.
    auto forget = [this](const KFbxLayerElement* element) {
        for (KFbxLayerElement*& slot : mKinds)
            if (slot == element) slot = nullptr;
        for (KFbxLayerElementUV*& slot : mUVs)
            if (slot == element) slot = nullptr;
        for (KFbxLayerElementTexture*& slot : mTextures)
            if (slot == element) slot = nullptr;
    };
    // The pointer is taken by value, so emptying the slots in forget does not lose it. Slots are
    // emptied before Destroy so that the later loops cannot meet a dangling pointer.
    auto destroy = [&forget](KFbxLayerElement* element) {
        if (!element) return;
        forget(element);
        element->Clear();
        element->Destroy();
    };
    // Kind 6 is skipped because its element is destroyed through the first UV slot.
    for (int kind = E::KindNormal; kind <= E::KindVisibility; ++kind)
        if (kind != E::KindUV) destroy(mKinds[kind]);
    for (int c = 0; c < E::CHANNEL_COUNT; ++c) {
        destroy(mUVs[c]);
        destroy(mTextures[c]);
    }
    mKinds[E::KindUV] = nullptr;
}

int KFbxLayer::MemoryUsage() const {
    int usage = 188;
    // The range includes kind 6, so a UV element of 100 bytes on channel 14 adds 200 and a layer
    // holding nothing else reports 388.
    for (int kind = E::KindNormal; kind <= E::KindVisibility; ++kind)
        if (mKinds[kind]) usage += mKinds[kind]->MemoryUsage();
    for (int c = 0; c < E::CHANNEL_COUNT; ++c) {
        if (mUVs[c]) usage += mUVs[c]->MemoryUsage();
        if (mTextures[c]) usage += mTextures[c]->MemoryUsage();
    }
    return usage;
}

// Channel 14 maps to index 0 and channel 29 to index 15. The element replaced is not destroyed, so
// a caller that drops it must deal with it. A null element empties the slot, and for channel 14
// the kind-6 slot too.
void KFbxLayer::SetUVs(KFbxLayerElementUV* element, int channel) {
    if (!E::IsChannel(channel)) return;
    mUVs[channel - E::FIRST_CHANNEL] = element;
    if (channel == E::KindDiffuse) mKinds[E::KindUV] = element;
}

void KFbxLayer::SetTextures(int channel, KFbxLayerElementTexture* element) {
    if (!E::IsChannel(channel)) return;
    mTextures[channel - E::FIRST_CHANNEL] = element;
    if (element) element->SetDataType(&E::GetChannelDataType(channel));
}

// Plain kinds are answered before the channel test, which is why isUV has no effect on them and
// kind 6 gives the UV element of channel 14.
KFbxLayerElement* KFbxLayer::GetLayerElementOfType(int kind, bool isUV) const {
    if (kind >= E::KindNormal && kind <= E::KindVisibility) return mKinds[kind];
    if (!E::IsChannel(kind)) return nullptr;
    return isUV ? static_cast<KFbxLayerElement*>(GetUVs(kind))
                : static_cast<KFbxLayerElement*>(GetTextures(kind));
}

KFbxLayerElement* KFbxLayer::CreateLayerElementOfType(int kind, bool isUV) {
    if (kind == E::KindUserData) return mKinds[kind];
    if (kind == E::KindUV || (E::IsChannel(kind) && isUV)) {
        KFbxLayerElementUV* uv = KFbxLayerElementUV::Create(mOwner, "");
        // Kind 6 is turned into the diffuse channel here, so SetUVs fills both the channel slot
        // and its mirror.
        if (uv) SetUVs(uv, kind == E::KindUV ? int(E::KindDiffuse) : kind);
        return uv;
    }
    if (E::IsChannel(kind)) {
        KFbxLayerElementTexture* texture = KFbxLayerElementTexture::Create(mOwner, "");
        if (texture) mTextures[kind - E::FIRST_CHANNEL] = texture;
        return texture;
    }
    // CreatePlain returns null for an unknown kind, so the test below also keeps mKinds from being
    // indexed out of range.
    KFbxLayerElement* element = CreatePlain(kind, mOwner, "");
    if (element) mKinds[kind] = element;
    return element;
}

// The sequence is fixed: 13 records for the plain kinds, then 2 for each of 16 channels, 45 in
// all, so an empty layer takes 225 bytes. The UV element of channel 14 goes out twice, under kind
// 6 and again under its channel. ContentReadFrom depends on this exact order.
bool KFbxLayer::ContentWriteTo(KFbxStream& stream) const {
    for (int kind = E::KindNormal; kind <= E::LAST_CHANNEL; ++kind) {
        if (!E::IsChannel(kind)) {
            if (!WriteRecord(stream, kind, mKinds[kind])) return false;
            continue;
        }
        if (!WriteRecord(stream, kind, GetTextures(kind)) ||
            !WriteRecord(stream, kind, GetUVs(kind)))
            return false;
    }
    return true;
}

// Elements already in the layer are reused and read over, and an absent record leaves its slot as
// it was. The second record of channel 14 therefore lands in the element that the kind-6 record
// created. On failure the records read so far stay in the layer, so a caller should not take false
// to mean unchanged.
bool KFbxLayer::ContentReadFrom(KFbxStream& stream) {
    for (int kind = E::KindNormal; kind <= E::LAST_CHANNEL; ++kind) {
        const int records = E::IsChannel(kind) ? 2 : 1;
        for (int record = 0; record < records; ++record) {
            int32_t stored = 0;
            unsigned char present = 0;
            if (stream.Read(&stored, sizeof(stored)) != int(sizeof(stored)) ||
                stream.Read(&present, 1) != 1)
                return false;
            // A record out of order has content of an unknown kind: the stream is not ours.
            if (stored != kind) return false;
            if (present != 1) continue;
            // Plain kinds have a single record, so this can be true only for the second record of
            // a channel.
            const bool isUV = record == 1;
            KFbxLayerElement* element = GetLayerElementOfType(kind, isUV);
            if (!element && kind == E::KindUserData) {
                // A user-data element without fields takes what the stream holds.
                KFbxLayerElementUserData* data = KFbxLayerElementUserData::Create(
                    mOwner, "", 0, KBaseArray<KFbxDataType>(), KBaseArray<const char*>());
                SetUserData(data);
                element = data;
            }
            if (!element) element = CreateLayerElementOfType(kind, isUV);
            if (!element || !element->ContentReadFrom(stream)) return false;
        }
    }
    return true;
}

void KFbxLayer::Copy(const KFbxLayer& source) {
    // Copying a layer onto itself must stop here, since the next step would destroy the very
    // elements to be copied.
    if (&source == this) return;
    DestroyElements();
    for (int kind = E::KindNormal; kind <= E::KindVisibility; ++kind) {
        const KFbxLayerElement* from = source.mKinds[kind];
        // The UV mirror is not copied as an element of its own; it is set from the first UV slot
        // at the end.
        if (kind == E::KindUV || !from) continue;
        KFbxLayerElement* to = nullptr;
        if (kind == E::KindUserData) {
            to = KFbxLayerElementUserData::CreateCopy(
                mOwner, static_cast<const KFbxLayerElementUserData*>(from));
            // CreateCopy is given no name, so the name is carried over separately. The other kinds
            // receive theirs on creation.
            if (to) to->SetName(from->GetName());
        } else {
            to = CreatePlain(kind, mOwner, from->GetName());
            if (to) AssignPlain(kind, to, from);
        }
        // If creation failed, null is stored and the rest of the copy goes on, so a copied layer
        // can hold fewer elements than its source.
        mKinds[kind] = to;
    }
    for (int c = 0; c < E::CHANNEL_COUNT; ++c) {
        if (const KFbxLayerElementTexture* from = source.mTextures[c]) {
            KFbxLayerElementTexture* to = KFbxLayerElementTexture::Create(mOwner, from->GetName());
            if (to) {
                *to = *from;
                to->SetBlendMode(from->GetBlendMode());
                to->SetAlpha(from->GetAlpha());
            }
            mTextures[c] = to;
        }
        if (const KFbxLayerElementUV* from = source.mUVs[c]) {
            KFbxLayerElementUV* to = KFbxLayerElementUV::Create(mOwner, from->GetName());
            if (to) *to = *from;
            mUVs[c] = to;
        }
    }
    // The mirror must name this layer's own copy. It is null when the source has no UV element on
    // channel 14.
    mKinds[E::KindUV] = mUVs[0];
}

// The array is emptied first, so earlier contents are lost. UV elements at indexes 0 and 2 give
// the channels 14 and 16.
void KFbxLayer::GetUVSetChannels(KBaseArray<int>& channels) const {
    channels.Clear();
    for (int c = 0; c < E::CHANNEL_COUNT; ++c)
        if (mUVs[c]) channels.Add(E::FIRST_CHANNEL + c);
}

}  // namespace QOR::Fbx
