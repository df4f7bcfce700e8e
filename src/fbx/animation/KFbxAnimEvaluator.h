// KFbxAnimEvaluator: evaluates animated property values and node transforms of a scene at a
// time, combining the layers of its context stack, and caches the node results per time.
// A scene owns one (KFbxScene::GetEvaluator); a node whose property is written tells it to
// compute that node again. KFbxAnimEvalClassic is the implementation.
#pragma once

#include <memory>

#include "fbx/animation/KFbxAnimEvalState.h"
#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxAnimStack;
class KFbxNode;

class KFbxAnimEvaluator : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimEvaluator];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxAnimEvaluator(KFbxSdkManager* manager, const char* name);

    // A different stack than the current one resets the cache.
    void SetContext(KFbxAnimStack* stack);
    // The context; without one, the first stack of the evaluator's scene (NULL when none).
    KFbxAnimStack* GetContext();
    // Marks the node's cached results stale; nothing for a node it has not evaluated.
    virtual void InvalidateNode(KFbxNode* node);
    // The node's record, computed when stale, forced, at a new time or with another pivot
    // set than the cached records were computed with.
    KFbxNodeEvalRecord& GetNodeInfo(KFbxNode* node, int& cacheIndex, KTime time, int pivotSet = 0,
                                    bool applyTarget = false, bool force = false);
    // Valid until the cache is reset.
    const KFbxMatrix& GetNodeGlobalTransform(KFbxNode* node, KTime time, int pivotSet = 0,
                                             bool applyTarget = false, bool force = false);
    const KFbxMatrix& GetNodeLocalTransform(KFbxNode* node, KTime time, int pivotSet = 0,
                                            bool applyTarget = false, bool force = false);
    KFbxAnimEvalState& GetState() { return *mState; }

    // Fills the record's vectors and matrices for the time.
    virtual void ComputeNodeTransform(KFbxNodeEvalRecord& /*record*/, KFbxNode* /*node*/,
                                      KTime /*time*/, KFbxAnimStack* /*stack*/, int /*pivotSet*/,
                                      bool /*applyTarget*/) {}
    // Writes the property's value at the time, blended over the stack's layers, into the
    // channels of curveNode.
    virtual void EvaluateProperty(KFbxAnimCurveNode* /*curveNode*/, KFbxProperty& /*property*/,
                                  KTime /*time*/, KFbxAnimStack* /*stack*/) {}

private:
    // Whether a stale record's time-independent results hold at the time (the parent's
    // record is brought to the time on the way).
    bool StillValid(KFbxNodeEvalRecord& record, KFbxNode* node, KTime time, int pivotSet,
                    bool applyTarget);

    std::unique_ptr<KFbxAnimEvalState> mState;
    KFbxAnimStack* mContext = nullptr;
    // The pivot set the cached records were computed with.
    int mCachedPivotSet = 0;
};

}  // namespace QOR::Fbx
