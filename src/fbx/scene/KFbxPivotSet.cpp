/*
 * Keeps each pivot vector on the heap from its first Set until Reset, and answers reads of absent
 * ones from two shared constants.
 */
#include "fbx/scene/KFbxPivotSet.h"

#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

namespace {

constexpr KFbxVector4 ZERO_POINT(0.0, 0.0, 0.0, 1.0);
constexpr KFbxVector4 UNIT_SCALE(1.0, 1.0, 1.0, 1.0);

}  // namespace

const KFbxVector4& KFbxPivotSet::GetDefault(EVector which) {
    return which == eGEOMETRIC_SCALING ? UNIT_SCALE : ZERO_POINT;
}

const KFbxVector4& KFbxPivotSet::Get(EVector which) const {
    return mVectors[which] ? *mVectors[which] : GetDefault(which);
}

bool KFbxPivotSet::Set(EVector which, const KFbxVector4& value) {
    // Later calls reuse the same allocation, so a reference from Get follows them; one taken
    // before the first Set still refers to the shared default.
    if (!mVectors[which]) mVectors[which] = KFbxNew<KFbxVector4>();
    if (!mVectors[which]) return false;
    *mVectors[which] = value;
    return true;
}

void KFbxPivotSet::Reset() {
    for (KFbxVector4*& vector : mVectors) {
        KFbxDelete(vector);
        // Makes Get fall back to the default and keeps a second Reset, or the destructor, from
        // deleting twice.
        vector = nullptr;
    }
    mRotationOrder = 0;
    mRotationSpaceForLimitOnly = false;
    mQuaternionInterpolate = false;
    mState = 1;
}

}  // namespace QOR::Fbx
