// KFCurveFilterResample: replaces the keys inside the filter's span by keys at a fixed period,
// either all cubic auto keys or keeping the kind of the source key each sample falls on.
// MergeSpan, the merge of rewritten keys back into a curve, is shared with the key reducer.
#pragma once

#include "fbx/animation/KFCurveFilter.h"

namespace QOR::Fbx {

class KFCurveFilterResample : public KFCurveFilter {
public:
    KFCurveFilterResample();

    bool Apply(KFCurve& curve) override;
    using KFCurveFilter::Apply;
    void Reset() override;

    virtual void SetAlignOnPeriod(bool on) { mAlignOnPeriod = on; }
    virtual bool GetAlignOnPeriod() const { return mAlignOnPeriod; }
    virtual KTime GetPeriod() const { return mPeriod; }
    virtual void SetPeriod(KTime period) { mPeriod = period; }
    void SetKeepKeyTypes(bool on) { mKeepKeyTypes = on; }
    bool GetKeepKeyTypes() const { return mKeepKeyTypes; }

    static void ResampleUniform(KFCurve& source, KFCurve& target, KTime start, KTime stop,
                                KTime period, uint32_t interpolation, uint32_t tangentMode,
                                bool includeStop);
    static void ResampleKeepTypes(KFCurve& source, KFCurve& target, KTime start, KTime stop,
                                  KTime period, bool includeStop);
    // target becomes input with the keys inside the span of newKeys replaced by them.
    static void MergeSpan(const KFCurve& input, const KFCurve& newKeys, KFCurve& target);

private:
    bool mAlignOnPeriod = false;
    KTime mPeriod;
    bool mKeepKeyTypes = false;
};

}  // namespace QOR::Fbx
