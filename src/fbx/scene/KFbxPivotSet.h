// KFbxPivotSet: one of a node's two sets of pivot values (0 the source set, which the node's
// properties mirror; 1 the destination set, which conversions and writers aim at): rotation
// offset and pivot, pre- and post-rotation, scaling offset and pivot, the geometric
// transform, the rotation order, two flags and a state. A vector that was never given a
// value is absent and reads as its default: (0, 0, 0, 1), or (1, 1, 1, 1) for the geometric
// scaling.
#pragma once

#include "fbx/core/KFbxVector4.h"

namespace QOR::Fbx {

class KFbxPivotSet {
public:
    enum EVector {
        eROTATION_OFFSET = 0,
        eROTATION_PIVOT,
        ePRE_ROTATION,
        ePOST_ROTATION,
        eSCALING_OFFSET,
        eSCALING_PIVOT,
        eGEOMETRIC_TRANSLATION,
        eGEOMETRIC_ROTATION,
        eGEOMETRIC_SCALING,
        eVECTOR_COUNT
    };

    KFbxPivotSet() = default;
    ~KFbxPivotSet() { Reset(); }
    KFbxPivotSet(const KFbxPivotSet&) = delete;
    KFbxPivotSet& operator=(const KFbxPivotSet&) = delete;

    static const KFbxVector4& GetDefault(EVector which);
    // The stored vector, or the default when absent.
    const KFbxVector4& Get(EVector which) const;
    // Copies all four components, allocating the vector when absent; false when it cannot.
    bool Set(EVector which, const KFbxVector4& value);
    // Every vector absent, order 0, both flags false, state 1.
    void Reset();

    int mRotationOrder = 0;
    bool mRotationSpaceForLimitOnly = false;
    bool mQuaternionInterpolate = false;
    int mState = 1;

private:
    KFbxVector4* mVectors[eVECTOR_COUNT] = {};
};

}  // namespace QOR::Fbx
