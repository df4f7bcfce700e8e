#include "fbx/scene/KFbxNodeLimitSet.h"

#include <initializer_list>

#include "fbx/core/KFbxChangeCount.h"

namespace QOR::Fbx {

KFbxNodeLimitSet::KFbxNodeLimitSet(KFbxNode* node, KFbxNodeTransformData* data)
    : mTranslationLimits(data, KFbxLimits::eTRANSLATION),
      mRotationLimits(data, KFbxLimits::eROTATION),
      mScalingLimits(data, KFbxLimits::eSCALING),
      mNode(node),
      mData(data) {
    // Every node starts with its three limits inactive and every minimum and maximum disabled
    // (the values stay), cleared at once as one change rather than bit by bit: that noted the
    // model as changed nine times before the node was even built. Limits made without data own
    // fresh records, which start so.
    NoteModelChange();
    if (!data) return;
    constexpr uint32_t OFF = KFbxNodeLimitBlock::eACTIVE | KFbxNodeLimitBlock::eANY_MIN_MAX;
    for (KFbxNodeLimitBlock* block :
         {&data->mTranslationLimits, &data->mRotation.mLimits, &data->mScalingLimits})
        block->mFlags &= ~OFF;
}

KFbxNodeTransformData* KFbxNodeLimitSet::GetTransformData() const {
    NoteModelChange();
    return mData;
}

KFbxNodeLimitSet& KFbxNodeLimitSet::operator=(const KFbxNodeLimitSet& other) {
    NoteModelChange();
    if (&other != this && mData && other.mData) mData->CopyFrom(*other.mData);
    return *this;
}

const KFbxLimits* KFbxNodeLimitSet::GetLimits(int kind) const {
    return const_cast<KFbxNodeLimitSet*>(this)->GetLimits(kind);
}

KFbxLimits* KFbxNodeLimitSet::GetLimits(int kind) {
    switch (kind) {
        case KFbxLimits::eTRANSLATION:
            return &mTranslationLimits;
        case KFbxLimits::eROTATION:
            return &mRotationLimits;
        case KFbxLimits::eSCALING:
            return &mScalingLimits;
        default:
            return nullptr;
    }
}

}  // namespace QOR::Fbx
