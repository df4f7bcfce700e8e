/*
 * Creates and clones the attribute through the shared creation helpers and names its type flag; it
 * adds no properties of its own.
 */
#include "fbx/scene/KFbxOpticalReference.h"

#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxOpticalReference* KFbxOpticalReference::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxOpticalReference>(manager, name);
}

KFbxObject* KFbxOpticalReference::Clone(KFbxObject* container, int cloneType) const {
    // The rule bit acts on deep clones; a reference clone is still created under the original's
    // name.
    return KFbxCloneByRule(*this, ClassId, container, cloneType, eCloneEmptyNameDeep);
}

KFbxOpticalReference* KFbxOpticalReference::CloneOpticalReference(KFbxObject* container,
                                                                  int cloneType) const {
    return KFbxCloneAs<KFbxOpticalReference>(this, container, cloneType);
}

KStringList KFbxOpticalReference::GetTypeFlags() const {
    KStringList flags;
    flags.Add("Marker");
    return flags;
}

}  // namespace QOR::Fbx
