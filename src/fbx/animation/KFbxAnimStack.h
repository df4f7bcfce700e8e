// KFbxAnimStack: one animation (a take) of a scene: a collection of animation layers, its
// sources in order, with its description and its local and reference time spans. This is the
// interface through which the scene model reaches stacks: documents reset a stack from the
// description of its take; the class itself comes with the animation stacks and layers.
#pragma once

#include "fbx/scene/KFbxCollection.h"

namespace QOR::Fbx {

class KFbxTakeInfo;

class KFbxAnimStack : public KFbxCollection {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimStack];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxAnimStack(KFbxSdkManager* manager, const char* name) : KFbxCollection(manager, name) {}

    // Clears the description and the time spans, then, with a take, takes them from it.
    virtual void Reset(const KFbxTakeInfo* takeInfo = nullptr) = 0;
};

}  // namespace QOR::Fbx
