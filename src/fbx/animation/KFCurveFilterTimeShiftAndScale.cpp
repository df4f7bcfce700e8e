/*
 * Rewrites the key times of a curve in place inside one modification block, the shift added before
 * the scale multiplies about time zero: with a shift of 1 s and a scale of 2, a key at 2 s lands
 * at 6 s.
 */
#include "fbx/animation/KFCurveFilterTimeShiftAndScale.h"

#include "fbx/animation/KFCurve.h"
#include "fbx/core/KFbxErrorTables.h"

namespace QOR::Fbx {

KFCurveFilterTimeShiftAndScale::KFCurveFilterTimeShiftAndScale()
    : KFCurveFilter(KFbxErrorTables::TimeShiftAndScale) {
    Reset();
}

bool KFCurveFilterTimeShiftAndScale::Apply(KFCurve& curve) {
    // A zero or negative scale counts as no scale, so only the shift applies.
    const bool scaled = mScale > 0.0 && mScale != 1.0;
    if (!scaled && mShift.Get() == 0) {
        mError.SetCodeAndMessage(1, "TimeShiftAndScaleFilter, No key were changed by filter.");
        return false;
    }
    if (curve.KeyGetCount() == 0) {
        mError.SetCodeAndMessage(0, "TimeShiftAndScaleFilter, No key to be filtered.");
        return false;
    }
    curve.KeyModifyBegin();
    // A positive scale and a common shift keep the keys in order.
    for (int i = 0; i < curve.KeyGetCount(); ++i) {
        // Added as unsigned numbers because signed overflow is undefined; a sum out of range
        // wraps.
        KTime time(int64_t(uint64_t(curve.KeyGetTime(i).Get()) + uint64_t(mShift.Get())));
        if (scaled) time.SetSecondDouble(time.GetSecondDouble() * mScale);
        curve.KeySetTime(i, time);
    }
    curve.KeyModifyEnd();
    return true;
}

}  // namespace QOR::Fbx
