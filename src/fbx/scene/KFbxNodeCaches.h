// The caches a node keeps for the evaluation of its transform, one of each per pivot set.
// KFbxNodeTransformCache holds the local translation, rotation and scaling and their
// matrices, each with a validity byte, and one for the composed result: a write of "Lcl
// Translation", "Lcl Rotation" or "Lcl Scaling" clears that value's byte and the composed
// one. KFbxNodeMatrixCache holds three matrices and a vector behind a stamp word, -1 when
// empty.
#pragma once

#include "fbx/core/KFbxMatrix.h"

namespace QOR::Fbx {

struct KFbxNodeTransformCache {
    void Reset() { *this = KFbxNodeTransformCache(); }

    KFbxVector4 mTranslation;
    KFbxVector4 mRotation;
    KFbxVector4 mScaling;
    KFbxMatrix mTranslationMatrix;
    KFbxMatrix mRotationMatrix;
    KFbxMatrix mScalingMatrix;
    bool mTranslationValid = false;
    bool mRotationValid = false;
    bool mScalingValid = false;
    bool mComposedValid = false;
};

struct KFbxNodeMatrixCache {
    static constexpr int EMPTY = -1;

    int mStamp = EMPTY;
    KFbxMatrix mMatrices[3];
    KFbxVector4 mVector;
};

}  // namespace QOR::Fbx
