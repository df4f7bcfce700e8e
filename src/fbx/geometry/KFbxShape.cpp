/*
 * Creates and clones shapes through the shared creation helpers; CloneShape takes the same
 * arguments as Clone and hands back the result as a KFbxShape pointer.
 */
#include "fbx/geometry/KFbxShape.h"

#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxShape* KFbxShape::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxShape>(manager, name);
}

KFbxObject* KFbxShape::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
}

KFbxShape* KFbxShape::CloneShape(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxShape>(this, container, cloneType);
}

}  // namespace QOR::Fbx
