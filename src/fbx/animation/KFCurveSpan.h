// KFCurveSpan: the piece of a function curve between two successive keys, with what its
// interpolation needs (the end values, their derivatives and weights) found once. Code that
// evaluates a curve at many times between the same two keys (a filter comparing a curve with
// its input key by key) asks a span instead of searching and finding the tangents again for
// each time. For a time strictly between the two key times a span gives the value that
// KFCurve::Evaluate gives, bit for bit, as long as the curve's keys stay as they were.
#pragma once

#include <cstdint>

#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KFCurve;

class KFCurveSpan {
public:
    // A span that holds no time.
    KFCurveSpan() = default;
    // The span from key i to key i + 1; it holds no time when either key is missing or the
    // keys are not in strictly increasing time.
    KFCurveSpan(const KFCurve& curve, int i);
    // The span around the time: the one whose keys surround it (the hint as KFCurve::KeyFind
    // takes it); a span that holds no time when the time is at a key or outside the keys.
    static KFCurveSpan Around(const KFCurve& curve, KTime time, int* hint = nullptr);

    // Whether the time lies strictly between the span's key times.
    bool Holds(KTime time) const { return mStart < time.Get() && time.Get() < mStop; }
    // The time (in ticks) of the span's first key; 0 for a span that holds no time.
    int64_t StartTicks() const { return mStart; }
    // The curve's value at a time the span holds.
    float Evaluate(KTime time) const;
    // The curve's values at count times (in ticks) that the span holds, as Evaluate gives them.
    void Evaluate(const int64_t* times, int count, float* values) const;
    // The curve's value at a fractional key index between the span's keys (as
    // KFCurve::EvaluateIndex).
    float EvaluateIndex(double index) const;

private:
    friend class KFCurve;

    int mFirst = 0;
    int64_t mStart = 0, mStop = 0;
    double mSeconds = 0.0;
    uint32_t mFlags = 0;
    float mValue0 = 0.0f, mValue1 = 0.0f;
    // The inner Bezier control values of a cubic piece, and its weights when weighted.
    float mControl1 = 0.0f, mControl2 = 0.0f;
    float mWeight1 = 0.0f, mWeight2 = 0.0f;
};

}  // namespace QOR::Fbx
