// KFCurveFilterUnroll: removes the 360-degree jumps and Euler flips between successive keys of
// an Euler rotation compound by replacing each key's angles with the equivalent angles closest
// to the previous key's.
#pragma once

#include "fbx/animation/KFCurveFilter.h"

namespace QOR::Fbx {

class KFCurveFilterUnroll : public KFCurveFilter {
public:
    KFCurveFilterUnroll();

    // A single curve is no rotation: refused.
    bool Apply(KFCurve& curve) override;
    // Three curves taken as X, Y, Z.
    bool Apply(KFCurve** curves, int count) override;
    bool Apply(KFCurveNode& node, bool recursive = true) override;
    void Reset() override;

    double GetQualityTolerance() const { return mQualityTolerance; }
    void SetQualityTolerance(double tolerance) { mQualityTolerance = tolerance; }
    bool GetTestForPath() const { return mQualityTest; }
    void SetTestForPath(bool on) { mQualityTest = on; }
    int GetRotationOrder() const { return mRotationOrder; }
    void SetRotationOrder(int code) { mRotationOrder = code; }

    // Squared rotation angle of the step from a to b over the squared Euler distance; 100 for
    // (nearly) equal triples. Small ratios mark Euler steps much larger than their rotation.
    static double QualityRatio(const double* a, const double* b);

private:
    // The keys of the three curves from start to stop set to the angles closest to the key
    // before; false when the span holds fewer than two keys and nothing is done. Curves that
    // are all inside a modification block (inBlocks) take their new values a run at a time.
    bool UnrollKeys(KFCurve** curves, KTime start, KTime stop, bool inBlocks = false) const;
    // The span of the filter over the keys of the three curves; false when none has a key.
    bool SpanOf(KFCurve* const* curves, KTime& start, KTime& stop) const;
    // The keys unrolled in the curves themselves when replacing them by an unrolled copy comes
    // to that; false (nothing done) when the copy is needed.
    bool UnrollInPlace(KFCurve** curves, KTime start, KTime stop) const;

    double mQualityTolerance = 0.25;
    bool mQualityTest = false;
    int mRotationOrder = 0;
};

}  // namespace QOR::Fbx
