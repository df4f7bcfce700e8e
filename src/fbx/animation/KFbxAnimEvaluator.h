// KFbxAnimEvaluator: the object that evaluates animated property values and node transforms
// of a scene at a time and caches the node results. This is the interface through which the
// scene model reaches it: a scene finds or makes its evaluator, and a node whose property is
// written tells it to compute that node again; the classes themselves come with the
// animation evaluator.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxNode;

class KFbxAnimEvaluator : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimEvaluator];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxAnimEvaluator(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Marks the node's cached results stale; nothing for a node it has not evaluated.
    virtual void InvalidateNode(KFbxNode* node) = 0;
};

}  // namespace QOR::Fbx
