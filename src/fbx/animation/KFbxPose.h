// KFbxPose: a bind pose or a rest pose, a list of nodes each with a matrix. This is the
// interface through which nodes reach poses: a node that goes away takes its entries out of
// every pose that lists it; the class itself comes with the poses.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxNode;
class KFbxSdkManager;

class KFbxPose : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxPose];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxPose(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // The index of the node's entry; -1 when the pose does not list it.
    virtual int Find(const KFbxNode* node) const = 0;
    // Removes the entry at index; nothing outside the list.
    virtual void Remove(int index) = 0;

    // Every pose of every document of the manager that lists the node, with the index of the
    // node's entry in it; true when one was found.
    static bool GetPosesContaining(KFbxSdkManager* manager, const KFbxNode* node,
                                   KBaseArray<KFbxPose*>& poses, KBaseArray<int>& indices);
};

}  // namespace QOR::Fbx
