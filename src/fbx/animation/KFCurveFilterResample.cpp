/*
 * Replaces a curve's keys over an interval with samples taken at a fixed period. Apply settles the
 * interval, copies the curve, and has ResampleUniform or ResampleKeepTypes fill a second curve
 * with samples. MergeSpan then rebuilds the target from the old keys outside the sampled span and
 * the new keys inside it. Refusals happen before the curve is written, so a failed Apply leaves it
 * alone.
 */
#include "fbx/animation/KFCurveFilterResample.h"

#include <cmath>

#include "fbx/animation/KFCurve.h"
#include "fbx/core/KFbxErrorTables.h"

namespace QOR::Fbx {

namespace {

using Attr = KFCurveKeyAttribute;
constexpr float THIRD = 0.33333334f;
// Samples beyond this many (92 hours at 30 frames a second) are refused: a span and period
// that ask for more describe no animation anyone plays, and the keys would not fit in memory.
constexpr int64_t MAX_SAMPLES = 10000000;

// The number of samples from start to stop, the stop included when it falls between two;
// -1 when there are too many.
int64_t SampleCount(KTime start, KTime stop, KTime period, bool includeStop) {
    // Key times may lie anywhere in the 64 bits: the span is taken in 128.
    const __int128 span = __int128(stop.Get()) - start.Get();
    // The caller must have made sure that the period is positive and that stop is not before
    // start. From 0 to 25 with period 10 there are three grid samples (0, 10, 20), and the
    // remainder of 5 adds a fourth at 25. From 0 to 20 there are three either way.
    __int128 n = span / period.Get() + 1;
    if (includeStop && span % period.Get() > 0) ++n;
    return n > MAX_SAMPLES ? -1 : int64_t(n);
}

bool UserTangent(uint32_t flags) {
    // The whole mode field must match, so a mode that merely includes the USER bit among others
    // does not count.
    const uint32_t mode = flags & 0xF00;
    return (flags & 0xE) == Attr::CUBIC &&
           (mode == Attr::USER || mode == (Attr::USER | Attr::BREAK));
}

}  // namespace

KFCurveFilterResample::KFCurveFilterResample() : KFCurveFilter(KFbxErrorTables::Resample) {
    Reset();
}

void KFCurveFilterResample::Reset() {
    KFCurveFilter::Reset();
    mAlignOnPeriod = false;
    mPeriod.SetTime(0, 0, 0, 1);
    mKeepKeyTypes = false;
}

bool KFCurveFilterResample::Apply(KFCurve& curve) {
    if (mPeriod.Get() <= 0) {
        mError.SetCodeAndMessage(0, "Bad Period");
        return false;
    }
    int64_t start = mStart.Get(), stop = mStop.Get();
    // An open end takes the time of the curve's first or last key. A curve without keys leaves it
    // open and is refused below, but with both ends given it can still be sampled.
    if (start <= OPEN_START && curve.KeyGetCount() > 0) start = curve.KeyGetTime(0).Get();
    if (stop == OPEN_STOP && curve.KeyGetCount() > 0)
        stop = curve.KeyGetTime(curve.KeyGetCount() - 1).Get();
    if (start <= OPEN_START || stop == OPEN_STOP) {
        mError.SetCodeAndMessage(1, "Bad Interval");
        return false;
    }
    const int64_t period = mPeriod.Get();
    if (mAlignOnPeriod && start % period != 0) {
        // Alignment moves the start forward, never before the requested time: with period 10, a
        // start of 25 gives q = 20 and becomes 30. It is refused if that passes the stop.
        const int64_t q = (start / period) * period;
        if (q > 0) {
            if (__int128(q) + period > __int128(stop)) {
                mError.SetCodeAndMessage(1, "Bad Interval");
                return false;
            }
            start = q + period;
        }
    }
    // An empty span is refused too, so a curve with a single key fails when both ends are open.
    // This test also guarantees the order that SampleCount needs.
    if (start >= stop || SampleCount(KTime(start), KTime(stop), mPeriod, true) < 0) {
        mError.SetCodeAndMessage(1, "Bad Interval");
        return false;
    }
    // MergeSpan clears the target while still reading the old keys, so it needs a separate copy of
    // them.
    KFCurve input, samples;
    input.CopyFrom(curve, true);
    samples.CopyFrom(curve, false);
    if (mKeepKeyTypes)
        ResampleKeepTypes(input, samples, KTime(start), KTime(stop), mPeriod, true);
    else
        ResampleUniform(input, samples, KTime(start), KTime(stop), mPeriod, Attr::CUBIC, Attr::AUTO,
                        true);
    MergeSpan(input, samples, curve);
    return true;
}

void KFCurveFilterResample::ResampleUniform(KFCurve& source, KFCurve& target, KTime start,
                                            KTime stop, KTime period, uint32_t interpolation,
                                            uint32_t tangentMode, bool includeStop) {
    if (stop.Get() < start.Get() || period.Get() <= 0) return;
    const int64_t n = SampleCount(start, stop, period, includeStop);
    if (n < 0) return;
    // Samples with an index below this lie on the period grid; the one possible extra sample sits
    // on the stop itself.
    const int64_t regular = int64_t((__int128(stop.Get()) - start.Get()) / period.Get() + 1);
    // Source and target must be different curves, because the target is emptied before the source
    // is evaluated.
    target.KeyClear();
    target.ResizeKeyBuffer(int(n));
    target.KeyModifyBegin();
    int hint = 0;
    for (int64_t i = 0; i < n; ++i) {
        const KTime t(i < regular ? start.Get() + i * period.Get() : stop.Get());
        const int k = target.KeyAppendFast(t, source.Evaluate(t, &hint));
        if (k < 0) continue;
        target.KeySetParameters(k, t, target.KeyGetValue(k), interpolation, tangentMode, 0, 0, 0,
                                THIRD, THIRD, 0, 0);
    }
    target.KeyModifyEnd();
}

void KFCurveFilterResample::ResampleKeepTypes(KFCurve& source, KFCurve& target, KTime start,
                                              KTime stop, KTime period, bool includeStop) {
    if (stop.Get() < start.Get() || period.Get() <= 0) return;
    const int64_t n = SampleCount(start, stop, period, includeStop);
    if (n < 0) return;
    const int64_t regular = int64_t((__int128(stop.Get()) - start.Get()) / period.Get() + 1);
    target.KeyClear();
    target.ResizeKeyBuffer(int(n));
    target.KeyModifyBegin();
    int hint = 0;
    for (int64_t i = 0; i < n; ++i) {
        const KTime t(i < regular ? start.Get() + i * period.Get() : stop.Get());
        const double p = source.KeyFind(t);
        const float value = source.Evaluate(t, &hint);
        uint32_t interpolation = Attr::CUBIC, mode = Attr::AUTO;
        float right = 0.0f, left = 0.0f;
        bool user = false;
        // Times outside the source's keys keep the cubic, automatic defaults. Inside, the key at
        // or before t decides the type, so each sample inherits the kind of the segment it falls
        // in.
        if (p >= 0.0 && p <= source.KeyGetCount() - 1) {
            const int key = int(std::floor(p));
            const uint32_t flags = source.KeyGetFlags(key);
            interpolation = flags & Attr::INTERPOLATION;
            if (interpolation == Attr::CUBIC) {
                mode = flags & 0xF00;
                // Only slopes are sampled here, not TCB values, so such a segment continues with
                // automatic tangents.
                if (mode == Attr::TCB) mode = Attr::AUTO;
                if (UserTangent(flags)) {
                    user = true;
                    // Slopes are measured at the sample time rather than copied from the key,
                    // because the old segment is now cut into shorter ones. Both sides are read,
                    // as they can differ at a key with broken tangents.
                    right = source.EvaluateRightDerivative(t);
                    left = source.EvaluateLeftDerivative(t);
                }
            } else {
                mode = 0;
            }
        }
        const int k = target.KeyAppendFast(t, value);
        if (k < 0) continue;
        target.KeySetParameters(k, t, value, interpolation, mode, right, left, 0, THIRD, THIRD, 0,
                                0);
        if (user) {
            target.KeySetRightDerivative(k, right);
            target.KeySetLeftDerivative(k, left);
        }
    }
    target.KeyModifyEnd();
}

void KFCurveFilterResample::MergeSpan(const KFCurve& input, const KFCurve& newKeys,
                                      KFCurve& target) {
    const int inputCount = input.KeyGetCount(), newCount = newKeys.KeyGetCount();
    // When one side has no keys, the other is the whole result.
    if (inputCount == 0 || newCount == 0) {
        target.CopyFrom(inputCount > 0 ? input : newKeys, true);
        return;
    }
    const int64_t bigF = input.KeyGetTime(0).Get(), bigL = input.KeyGetTime(inputCount - 1).Get();
    const KTime f = newKeys.KeyGetTime(0), l = newKeys.KeyGetTime(newCount - 1);
    // New keys that cover the entire old range leave nothing to keep, so no seams need care.
    if (bigF >= f.Get() && l.Get() >= bigL) {
        target.CopyFrom(newKeys, true);
        return;
    }
    // Old keys before index n and after index w survive. With old keys at 0, 10, 20, 30 and new
    // ones from 12 to 25, the positions 1.2 and 2.5 give n = 2 and w = 2, so 0, 10 and 30 stay. An
    // old key exactly at either end of the span is replaced by the new one.
    const int n = int(std::ceil(input.KeyFind(f)));
    const int w = int(std::floor(input.KeyFind(l)));
    KFCurve& in = const_cast<KFCurve&>(input);
    target.KeyClear();
    target.ResizeKeyBuffer(std::max(0, n) + newCount + std::max(0, inputCount - w - 1));
    target.KeyModifyBegin();
    int k = 0;
    for (int i = 0; i < n && i < inputCount; ++i)
        target.KeyAddFromCurve(input.KeyGetTime(i), input, i);
    const int lastBefore = target.KeyGetCount() - 1;
    for (int i = 0; i < newCount; ++i) target.KeyAddFromCurve(newKeys.KeyGetTime(i), newKeys, i);
    const int lastNew = target.KeyGetCount() - 1;
    for (int i = std::max(w + 1, 0); i < inputCount; ++i)
        target.KeyAddFromCurve(input.KeyGetTime(i), input, i);
    (void)k;
    // The segment from the last old key now ends at f instead of at its former neighbour. Slot 1
    // holds the slope with which a segment reaches the next key, so it is replaced by the old
    // curve's slope at f.
    if (n - 1 >= 0 && n < inputCount && UserTangent(input.KeyGetFlags(n - 1)) && lastBefore >= 0) {
        const float slope = in.EvaluateRightDerivative(f);
        if (target.KeyGetDataFloat(lastBefore, 1) != slope)
            target.KeySetDataFloat(lastBefore, 1, slope);
    }
    // The segment after the last new key is the tail of the old segment that began at key w. It
    // leaves with the old curve's slope at l and arrives with the slope already stored in key w,
    // since the key it runs to is unchanged.
    if (w >= 0 && w < inputCount - 1 && UserTangent(input.KeyGetFlags(w))) {
        target.KeySetInterpolation(lastNew, Attr::CUBIC);
        const uint32_t flags = target.KeyGetFlags(lastNew);
        // BREAK lets the outgoing slope set below differ from the incoming one that belongs to the
        // new samples.
        target.KeySetFlags(lastNew, (flags & ~0x3300u) | (Attr::USER | Attr::BREAK));
        target.KeySetDataFloat(lastNew, 0, in.EvaluateLeftDerivative(l));
        target.KeySetDataFloat(lastNew, 1, input.KeyGetDataFloat(w, 1));
    }
    target.KeyModifyEnd();
}

}  // namespace QOR::Fbx
