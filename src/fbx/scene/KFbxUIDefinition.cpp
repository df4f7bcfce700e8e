/*
 * Creates and clones the two kinds of user-interface definition through the shared object-creation
 * helpers; a plain definition is cloned under its fixed class id, a widget under its run-time
 * class id, which preserves the widget kind.
 */
#include "fbx/scene/KFbxUIDefinition.h"

#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxUIDefinition* KFbxUIDefinition::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxUIDefinition>(manager, name);
}

KFbxObject* KFbxUIDefinition::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

KFbxUIWidgetDefinition* KFbxUIWidgetDefinition::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxUIWidgetDefinition>(manager, name);
}

KFbxObject* KFbxUIWidgetDefinition::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, GetRuntimeClassId(), container, cloneType);
}

}  // namespace QOR::Fbx
