// KFCurveFilterKeySync: gives several curves keys at the same times, each new key keeping its
// curve's shape. It works on up to MAX_CURVES curves at a time and refuses more.
#pragma once

#include "fbx/animation/KFCurveFilter.h"

namespace QOR::Fbx {

class KFCurveFilterKeySync : public KFCurveFilter {
public:
    static constexpr int MAX_CURVES = 20;

    KFCurveFilterKeySync();

    // One curve has nothing to synchronise with: refused.
    bool Check(KFCurve& curve) override;
    // True when the curves are not synchronised (with code 2 or 3), false when they are.
    bool Check(KFCurve** curves, int count) override;
    bool Check(KFCurveNode& node, bool recursive = true) override;
    bool Apply(KFCurve& curve) override;
    bool Apply(KFCurve** curves, int count) override;
    bool Apply(KFCurveNode& node, bool recursive = true) override;

private:
    // The children's curves; false (with code 4) for too many children.
    bool ChildCurves(KFCurveNode& node, KFCurve** curves, int& count);
};

}  // namespace QOR::Fbx
