// KFCurveFilterTimeShiftAndScale: moves every key of a curve by a time shift and then
// stretches the shifted times by a positive scale (the span is not used).
#pragma once

#include "fbx/animation/KFCurveFilter.h"

namespace QOR::Fbx {

class KFCurveFilterTimeShiftAndScale : public KFCurveFilter {
public:
    KFCurveFilterTimeShiftAndScale();

    bool Apply(KFCurve& curve) override;
    using KFCurveFilter::Apply;

    virtual KTime& GetShift() { return mShift; }
    virtual void SetShift(KTime shift) { mShift = shift; }
    virtual double GetScale() const { return mScale; }
    virtual void SetScale(double scale) { mScale = scale; }

private:
    KTime mShift;
    double mScale = 1.0;
};

}  // namespace QOR::Fbx
