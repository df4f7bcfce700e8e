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
    for (KFbxLimits* limits : {&mTranslationLimits, &mRotationLimits, &mScalingLimits}) {
        limits->SetActive(false);
        limits->SetMinActive(false, false, false);
        limits->SetMaxActive(false, false, false);
    }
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
