/*
 * Maps a clone type and rule bits to one of two manager calls, then copies into and connects the
 * result as the rules ask.
 */
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxObject* KFbxCloneByRule(const KFbxObject& original, const KFbxClassId& classId,
                            KFbxObject* container, int cloneType, uint32_t rules) {
    KFbxSdkManager* manager = original.GetSdkManager();
    if (!manager) return nullptr;
    KFbxObject* clone = nullptr;
    if (cloneType == KFbxObject::eReferenceClone) {
        const char* name = (rules & eCloneEmptyNameReference) ? "" : original.GetName();
        clone = manager->CreateObjectFrom(classId, name, &original);
        // Under the default rules a reference clone gets no copy, unlike a deep clone.
        if (clone && (rules & eCloneCopyAfterReference)) clone->Copy(original);
    } else if (cloneType == KFbxObject::eDeepClone) {
        const char* name = (rules & eCloneEmptyNameDeep) ? "" : original.GetName();
        clone = manager->CreateObject(classId, name);
        if (clone) clone->Copy(original);
    }
    // Connected last, so the container receives the clone after its copy; an unknown clone type
    // leaves it null and connects nothing.
    if (clone && container && !(rules & eCloneNoContainer))
        container->RootProperty.ConnectSrcObject(clone);
    return clone;
}

}  // namespace QOR::Fbx
