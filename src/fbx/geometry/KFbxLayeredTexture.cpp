/*
 * Keeps a list of blend modes in step with the textures connected to a layered texture, so that
 * the mode at position i belongs to the i-th source texture. The list changes in OnConnectionEvent
 * as textures come and go; SetTextureBlendMode and GetTextureBlendMode only reach modes that
 * already exist. IsEqual walks textures and modes by the same positions.
 */
#include "fbx/geometry/KFbxLayeredTexture.h"

#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxLayeredTexture* KFbxLayeredTexture::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxLayeredTexture>(manager, name);
}

KFbxObject* KFbxLayeredTexture::Clone(KFbxObject* container, int cloneType) const {
    if (cloneType != eReferenceClone) return nullptr;
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
}

KFbxLayeredTexture* KFbxLayeredTexture::CloneLayeredTexture(KFbxObject* container,
                                                            int cloneType) const {
    return KFbxCloneAs<KFbxLayeredTexture>(this, container, cloneType);
}

bool KFbxLayeredTexture::OnConnectionEvent(const ConnectionEvent& event) {
    const bool result = KFbxTexture::OnConnectionEvent(event);
    // Only another texture arriving at or leaving RootProperty touches the modes. The base class
    // has handled the event by now, and its answer is returned in every case.
    if (event.mDestination != RootProperty || event.mSource.GetId() != 0) return result;
    KFbxObject* source = event.mSource.GetFbxObject();
    if (!source || source == this || !source->IsKindOf(KFbxTexture::ClassId)) return result;
    const int count = RootProperty.GetSrcObjectCount(KFbxTexture::ClassId);
    if (event.mKind == ConnectionEvent::eConnected) {
        // The count test adds a mode only while there are fewer modes than textures, so a list
        // that is already long enough does not grow.
        if (mBlendModes.GetCount() < count) mBlendModes.Add(0);
    } else if (event.mKind == ConnectionEvent::eAboutToDisconnect) {
        // The texture is still among the sources at this stage, so its position can be looked up.
        // The search runs from the end: a texture listed at positions 0 and 2 loses the mode at 2.
        for (int i = count - 1; i >= 0; --i) {
            if (RootProperty.GetSrcObject(KFbxTexture::ClassId, i) == source) {
                mBlendModes.RemoveAt(i);
                break;
            }
        }
    }
    return result;
}

bool KFbxLayeredTexture::SetTextureBlendMode(int index, int mode) {
    if (index < 0 || index >= mBlendModes.GetCount() || mode < 0) return false;
    mBlendModes[index] = mode;
    return true;
}

bool KFbxLayeredTexture::GetTextureBlendMode(int index, int& mode) const {
    if (index < 0 || index >= mBlendModes.GetCount()) return false;
    mode = mBlendModes[index];
    return true;
}

bool KFbxLayeredTexture::IsEqual(const KFbxLayeredTexture& other) const {
    const int count = RootProperty.GetSrcObjectCount(KFbxTexture::ClassId);
    if (count != other.RootProperty.GetSrcObjectCount(KFbxTexture::ClassId)) return false;
    for (int i = 0; i < count; ++i) {
        if (RootProperty.GetSrcObject(KFbxTexture::ClassId, i) !=
            other.RootProperty.GetSrcObject(KFbxTexture::ClassId, i))
            return false;
        int mine = 0;
        int theirs = 0;
        // A texture without a stored mode on either side makes the two unequal, even when both
        // lack it.
        if (!GetTextureBlendMode(i, mine) || !other.GetTextureBlendMode(i, theirs) ||
            mine != theirs)
            return false;
    }
    return KFbxTexture::IsEqual(other);
}

}  // namespace QOR::Fbx
