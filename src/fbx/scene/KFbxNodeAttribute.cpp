#include "fbx/scene/KFbxNodeAttribute.h"

#include "fbx/core/KFbxConnectedObjects.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

// Every attribute class's first property: as a table row, the objects after the first of a
// class take its id kept on the class instead of looking the name up.
const KFbxPropertyRow<KFbxNodeAttribute> PROPERTIES[] = {
    {&KFbxNodeAttribute::Color, "Color", &DTColor, DefaultDouble3(0.8, 0.8, 0.8)},
};

}  // namespace

KFbxNodeAttribute* KFbxNodeAttribute::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxNodeAttribute>(manager, name);
}

KFbxObject* KFbxNodeAttribute::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType, eCloneCopyAfterReference);
}

KFbxNodeAttribute* KFbxNodeAttribute::CloneNodeAttribute(KFbxObject* container,
                                                         int cloneType) const {
    return KFbxCloneAs<KFbxNodeAttribute>(this, container, cloneType);
}

bool KFbxNodeAttribute::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

int KFbxNodeAttribute::GetNodeCount() const {
    return KFbxCountConnectedObjects(RootProperty, KFbxNode::ClassId, false);
}

KFbxNode* KFbxNodeAttribute::GetNode(int index) const {
    // The walk answers NULL past the last node: no count of them first.
    if (index < 0) return nullptr;
    return KFbxCast<KFbxNode>(
        KFbxGetConnectedObject(RootProperty, KFbxNode::ClassId, index, false));
}

KFbxNodeAttribute* KFbxNodeAttribute::SafeCast(KFbxObject* object) {
    return KFbxCast<KFbxNodeAttribute>(object);
}

}  // namespace QOR::Fbx
