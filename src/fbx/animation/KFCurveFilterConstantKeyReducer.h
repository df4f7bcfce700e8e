// KFCurveFilterConstantKeyReducer: removes runs of keys that do not change the value, within a
// tolerance chosen by the channel's kind (translation, rotation, scaling or other), and turns a
// curve whose keys are all removable into a constant.
#pragma once

#include "fbx/animation/KFCurveFilter.h"

namespace QOR::Fbx {

class KFCurveFilterConstantKeyReducer : public KFCurveFilter {
public:
    KFCurveFilterConstantKeyReducer();

    bool Apply(KFCurve& curve) override;
    using KFCurveFilter::Apply;
    bool Apply(KFCurveNode& node, bool recursive = true) override;
    void Reset() override;

    double GetTolerance() const { return mCurrentTolerance; }
    void SetTolerance(double tolerance) { mTolerance = mCurrentTolerance = tolerance; }
    void SetTranslationTolerance(double tolerance) { mTranslationTolerance = tolerance; }
    void SetRotationTolerance(double tolerance) { mRotationTolerance = tolerance; }
    void SetScalingTolerance(double tolerance) { mScalingTolerance = tolerance; }
    void SetOtherTolerance(double tolerance) { mOtherTolerance = tolerance; }
    double GetTranslationTolerance() const { return mTranslationTolerance; }
    double GetRotationTolerance() const { return mRotationTolerance; }
    double GetScalingTolerance() const { return mScalingTolerance; }
    double GetOtherTolerance() const { return mOtherTolerance; }
    void SetKeepEndKeys(bool on) { mKeepEndKeys = on; }
    void SetKeepFirstKey(bool on) { mKeepFirstKey = on; }
    void SetAutoTest(bool on) { mAutoTest = on; }

    // Whether key i and the keys up to two places around it (inside the window) hold values
    // within [low, high] and, when cubic, flat automatic tangents.
    static bool IsRemovable(const KFCurve& curve, int i, int windowStart, int windowEnd, double low,
                            double high, bool autoTest);

private:
    double mTolerance = 0.009;
    double mCurrentTolerance = 0.009;
    double mTranslationTolerance = 0.00009;
    double mRotationTolerance = 0.009;
    double mScalingTolerance = 0.004;
    double mOtherTolerance = 0.009;
    bool mKeepEndKeys = false;
    bool mKeepFirstKey = false;
    bool mAutoTest = true;
};

}  // namespace QOR::Fbx
