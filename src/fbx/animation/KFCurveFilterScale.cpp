#include "fbx/animation/KFCurveFilterScale.h"

#include "fbx/animation/KFCurve.h"
#include "fbx/core/KFbxErrorTables.h"

namespace QOR::Fbx {

KFCurveFilterScale::KFCurveFilterScale() : KFCurveFilter(KFbxErrorTables::Scale) { Reset(); }

void KFCurveFilterScale::Reset() {
    KFCurveFilter::Reset();
    mScale = 0.0;
}

bool KFCurveFilterScale::Apply(KFCurve& curve) {
    if (mScale == 0.0 || mScale == 1.0) {
        mError.SetCodeAndMessage(1, "FilterScale, No key were changed by filter.");
        return false;
    }
    const float factor = float(mScale);
    curve.SetValue(curve.GetValue() * factor);
    if (curve.KeyGetCount() == 0) return true;
    const int first = GetStartKey(curve), last = GetStopKey(curve);
    curve.KeyModifyBegin();
    for (int i = first; i <= last; ++i) {
        curve.KeySetValue(i, curve.KeyGetValue(i) * factor);
        // A negative factor flips the slopes: user keys store theirs, auto keys follow their
        // flipped neighbours already (negating them again would turn them against the curve).
        const uint32_t flags = curve.KeyGetFlags(i);
        if (mScale < 0.0 &&
            (flags & KFCurveKeyAttribute::INTERPOLATION) == KFCurveKeyAttribute::CUBIC &&
            (flags & KFCurveKeyAttribute::USER)) {
            const float right = curve.KeyGetRightDerivative(i);
            const float left = curve.KeyGetLeftDerivative(i);
            curve.KeySetRightDerivative(i, -right);
            curve.KeySetLeftDerivative(i, -left);
        }
    }
    curve.KeyModifyEnd();
    return true;
}

}  // namespace QOR::Fbx
