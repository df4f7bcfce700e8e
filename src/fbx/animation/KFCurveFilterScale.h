// KFCurveFilterScale: multiplies a curve's default value and the values of the keys inside
// the span by a factor; a negative factor also flips the slopes of auto and user keys.
#pragma once

#include "fbx/animation/KFCurveFilter.h"

namespace QOR::Fbx {

class KFCurveFilterScale : public KFCurveFilter {
public:
    KFCurveFilterScale();

    bool Apply(KFCurve& curve) override;
    using KFCurveFilter::Apply;
    void Reset() override;

    double GetScale() const { return mScale; }
    void SetScale(double scale) { mScale = scale; }

private:
    double mScale = 0.0;
};

}  // namespace QOR::Fbx
