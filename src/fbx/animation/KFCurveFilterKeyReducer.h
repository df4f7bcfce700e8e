// KFCurveFilterKeyReducer: rebuilds the part of a curve inside the filter's span with as few
// cubic keys as keep every input key within the precision of the reduced curve, by repeated
// subdivision at the worst key; several curves may have their keys synchronised afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "fbx/animation/KFCurveFilter.h"

namespace QOR::Fbx {

class KFCurveFilterKeyReducer : public KFCurveFilter {
public:
    KFCurveFilterKeyReducer();

    bool Apply(KFCurve& curve) override;
    bool Apply(KFCurve** curves, int count) override;
    bool Apply(KFCurveNode& node, bool recursive = true) override;
    void Reset() override;

    double GetPrecision() const { return mPrecision; }
    void SetPrecision(double precision) { mPrecision = precision; }
    bool GetKeySync() const { return mKeySync; }
    void SetKeySync(bool on) { mKeySync = on; }

    // Fills target with the reduced keys of source between start and stop; false if the fit
    // gave up at its work budget, target then holding a part of the fit only.
    bool Fit(KFCurve& source, KFCurve& target, KTime start, KTime stop);

private:
    bool Refine(KFCurve& source, KFCurve& target, int a, int b);
    // The key between a and b farthest from the reduced curve, -1 if none is beyond the
    // precision.
    int FindWorst(KFCurve& target, int a, int b);
    // Adds the source key worst to the reduced curve, its left tangent given to the key before.
    void InsertKey(KFCurve& source, KFCurve& target, int worst);

    // A span of input keys still to be refined, and how far: fitted yet or not, and which of
    // its two parts is done.
    struct Part {
        enum Step : uint8_t {
            FIT,
            BEFORE_DONE,
            AFTER_DONE
        };
        int from, to, worst;
        Step step;
    };

    double mPrecision = 1.0;
    // The source's key times and values, read once by Fit for every level of the subdivision,
    // and the reduced curve's values at those times, filled a span at a time.
    std::vector<int64_t> mTimes;
    std::vector<float> mValues, mFitted;
    std::vector<Part> mPending;
    // Input keys scanned by the current fit, and how many it may scan: a hostile curve that
    // splits once per key would otherwise take time growing with the square of its keys.
    int64_t mScanned = 0, mBudget = 0;
    int mDepth = 0;
    bool mKeySync = false;
};

}  // namespace QOR::Fbx
