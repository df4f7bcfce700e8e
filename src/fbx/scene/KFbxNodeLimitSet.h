// KFbxNodeLimitSet: a node's translation, rotation and scaling limits, over the node's
// transform data (which it does not own). Every limit starts inactive with no minimum or
// maximum enabled.
#pragma once

#include "fbx/scene/KFbxLimits.h"

namespace QOR::Fbx {

class KFbxNode;

class KFbxNodeLimitSet {
public:
    KFbxNodeLimitSet(KFbxNode* node, KFbxNodeTransformData* data);
    KFbxNodeLimitSet(const KFbxNodeLimitSet&) = delete;
    // Copies the other set's whole transform data.
    KFbxNodeLimitSet& operator=(const KFbxNodeLimitSet& other);

    void SetTranslationActive(bool active) { mTranslationLimits.SetActive(active); }
    bool GetTranslationActive() const { return mTranslationLimits.GetActive(); }
    void SetRotationActive(bool active) { mRotationLimits.SetActive(active); }
    bool GetRotationActive() const { return mRotationLimits.GetActive(); }
    void SetScalingActive(bool active) { mScalingLimits.SetActive(active); }
    bool GetScalingActive() const { return mScalingLimits.GetActive(); }

    KFbxNode* GetNode() const { return mNode; }
    // What the caller may change through it is not seen: it counts as changed.
    KFbxNodeTransformData* GetTransformData() const;
    // The limit of a kind (0 translation, 1 rotation, 2 scaling); NULL for any other.
    KFbxLimits* GetLimits(int kind);
    const KFbxLimits* GetLimits(int kind) const;

    KFbxLimits mTranslationLimits;
    KFbxLimits mRotationLimits;
    KFbxLimits mScalingLimits;

private:
    KFbxNode* mNode;
    KFbxNodeTransformData* mData;
};

}  // namespace QOR::Fbx
