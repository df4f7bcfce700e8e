#include "fbx/animation/KFCurveFilterKeyReducer.h"

#include <algorithm>
#include <cmath>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveFilterKeySync.h"
#include "fbx/animation/KFCurveFilterResample.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFCurveSpan.h"
#include "fbx/core/KFbxErrorTables.h"

namespace QOR::Fbx {

namespace {
using Attr = KFCurveKeyAttribute;
constexpr float THIRD = 0.33333334f;
// Subdivision deeper than this stops reporting progress.
constexpr int PROGRESS_DEPTH = 10;
// A fit's work budget, in input keys scanned: this many scans of every key of its span and a
// fixed allowance beyond that. Real curves scan each key of their span a few times; a few
// hundred keys that alternate between two values, some 150 times, well within the allowance,
// as is a zigzag of 8001 keys split once per key (about 8.6 million scans).
constexpr int64_t SCANS_PER_KEY = 64;
constexpr int64_t SCANS_ALLOWED = int64_t(1) << 25;
}  // namespace

KFCurveFilterKeyReducer::KFCurveFilterKeyReducer() : KFCurveFilter(KFbxErrorTables::KeyReducer) {
    Reset();
}

void KFCurveFilterKeyReducer::Reset() {
    KFCurveFilter::Reset();
    mPrecision = 1.0;
    mKeySync = false;
}

bool KFCurveFilterKeyReducer::Apply(KFCurve& curve) {
    if (curve.KeyGetCount() < 2) {
        mError.SetCodeAndMessage(1, "KeyReducer, No key were changed by filter.");
        return false;
    }
    const KTime start(std::max(mStart.Get(), curve.KeyGetTime(0).Get()));
    const KTime stop(std::min(mStop.Get(), curve.KeyGetTime(curve.KeyGetCount() - 1).Get()));
    if (!(stop.GetSecondDouble() > start.GetSecondDouble())) {
        mError.SetCodeAndMessage(1,
                                 "KeyReducer, Invalid Time Span. No key were changed by filter.");
        return false;
    }
    KFCurve reduced;
    reduced.CopyFrom(curve, false);
    // A fit that runs out of budget leaves the curve's keys as they were.
    if (!Fit(curve, reduced, start, stop)) {
        mError.SetCodeAndMessage(1, "KeyReducer, No key were changed by filter.");
        return false;
    }
    // Reduced keys that reach both ends of the curve replace its keys; others are merged with
    // the keys outside their span, read from a copy while the curve is rewritten.
    const int count = reduced.KeyGetCount();
    if (count > 0 && reduced.KeyGetTime(0).Get() <= curve.KeyGetTime(0).Get() &&
        reduced.KeyGetTime(count - 1).Get() >= curve.KeyGetTime(curve.KeyGetCount() - 1).Get()) {
        curve.CopyFrom(reduced, true);
        return true;
    }
    KFCurve input;
    input.CopyFrom(curve, true);
    KFCurveFilterResample::MergeSpan(input, reduced, curve);
    return true;
}

bool KFCurveFilterKeyReducer::Fit(KFCurve& source, KFCurve& target, KTime start, KTime stop) {
    mDepth = 0;
    int hint = 0;
    const int a = int(std::floor(source.KeyFind(start, &hint)));
    const int b = int(std::ceil(source.KeyFind(stop, &hint)));
    if (a < 0 || b >= source.KeyGetCount() || b <= a) return true;
    const int count = source.KeyGetCount();
    mTimes.resize(size_t(count));
    mValues.resize(size_t(count));
    mFitted.resize(size_t(count));
    for (int k = 0; k < count; ++k) {
        mTimes[size_t(k)] = source.KeyGetTime(k).Get();
        mValues[size_t(k)] = source.KeyGetValue(k);
    }
    const int first = target.KeyAddAtCurveValue(source.KeyGetTime(a));
    target.KeySetParameters(first, source.KeyGetTime(a), source.KeyGetValue(a), Attr::CUBIC,
                            Attr::USER, source.KeyGetRightDerivative(a),
                            source.KeyGetLeftDerivative(b), 0, THIRD, THIRD, 0, 0);
    const int last = target.KeyAddAtCurveValue(source.KeyGetTime(b));
    target.KeySetParameters(last, source.KeyGetTime(b), source.KeyGetValue(b), Attr::CUBIC,
                            Attr::AUTO, 0, 0, 0, THIRD, THIRD, 0, 0);
    mScanned = 0;
    mBudget = SCANS_PER_KEY * (int64_t(b) - a + 1) + SCANS_ALLOWED;
    return Refine(source, target, a, b);
}

int KFCurveFilterKeyReducer::FindWorst(KFCurve& target, int a, int b) {
    int worst = -1;
    double largest = 0.0;
    int hint = 0;
    // The input keys between a and b fall between the same two reduced keys: their span is
    // found once, not searched and its tangents found again for every key, and the run of keys
    // it holds is evaluated in one call.
    KFCurveSpan span;
    const int64_t* times = mTimes.data();
    float* fitted = mFitted.data();
    // The keys a and b are most often successive keys of the reduced curve (the refinement
    // splits at the keys it adds): the piece that holds the first key after a then starts at
    // a and holds every key before b. The walk below would find just that, with a search for
    // a's own place first; a gets the curve's value at its time either way.
    const auto weigh = [&](int from, int to) {
        for (int k = from; k < to; ++k) {
            const double d = double(mValues[size_t(k)]) - fitted[k];
            if (d * d > largest) {
                largest = d * d;
                worst = k;
            }
        }
    };
    if (b - a >= 2) {
        span = KFCurveSpan::Around(target, KTime(times[a + 1]), &hint);
        if (span.Holds(KTime(times[a + 1])) && span.StartTicks() == times[a] &&
            span.Holds(KTime(times[b - 1]))) {
            fitted[a] = target.Evaluate(KTime(times[a]), &hint);
            span.Evaluate(times + a + 1, b - a - 1, fitted + a + 1);
            weigh(a, b);
            return worst < 0 || !(largest > mPrecision * mPrecision) ? -1 : worst;
        }
        span = KFCurveSpan();
    }
    for (int k = a; k < b;) {
        const KTime time(times[k]);
        if (!span.Holds(time)) span = KFCurveSpan::Around(target, time, &hint);
        int end = k;
        while (end < b && span.Holds(KTime(times[end]))) ++end;
        if (end == k)
            fitted[k] = target.Evaluate(time, &hint);
        else
            span.Evaluate(times + k, end - k, fitted + k);
        end = std::max(end, k + 1);
        weigh(k, end);
        k = end;
    }
    if (worst < 0 || !(largest > mPrecision * mPrecision)) return -1;
    return worst;
}

void KFCurveFilterKeyReducer::InsertKey(KFCurve& source, KFCurve& target, int worst) {
    const KTime time = source.KeyGetTime(worst);
    const float right = source.KeyGetRightDerivative(worst);
    const float left = source.KeyGetLeftDerivative(worst);
    const int i = target.KeyAddAtCurveValue(time);
    if (i < 0) return;
    const float incoming = i > 0 ? target.KeyGetDataFloat(i - 1, 1) : 0.0f;
    target.KeySetParameters(i, time, source.KeyGetValue(worst), Attr::CUBIC,
                            left == right ? Attr::USER : (Attr::USER | Attr::BREAK), right,
                            incoming, 0, THIRD, THIRD, 0, 0);
    if (i > 0) target.KeySetDataFloat(i - 1, 1, left);
}

bool KFCurveFilterKeyReducer::Refine(KFCurve& source, KFCurve& target, int a, int b) {
    // Depth first, the part before the worst key ahead of the part after it, each part's
    // progress reported once it is done; the subdivision can be as deep as the curve has keys,
    // so its pending parts are kept here rather than on the call stack.
    mPending.clear();
    mPending.push_back({a, b, -1, Part::FIT});
    while (!mPending.empty()) {
        Part& part = mPending.back();
        const int from = part.from, to = part.to;
        switch (part.step) {
            case Part::FIT: {
                mScanned += to - from;
                if (mScanned > mBudget) {
                    mPending.clear();
                    mDepth = 0;
                    return false;
                }
                const int worst = FindWorst(target, from, to);
                if (worst < 0) {
                    mPending.pop_back();
                    continue;
                }
                ++mDepth;
                InsertKey(source, target, worst);
                part.worst = worst;
                if (worst - from > 1) {
                    part.step = Part::BEFORE_DONE;
                    mPending.push_back({from, worst, -1, Part::FIT});
                    continue;
                }
                break;
            }
            case Part::BEFORE_DONE:
                if (mDepth < PROGRESS_DEPTH) Progress(from, part.worst);
                break;
            case Part::AFTER_DONE:
                if (mDepth < PROGRESS_DEPTH) Progress(part.worst, to);
                --mDepth;
                mPending.pop_back();
                continue;
        }
        // The part before the worst key is done or was too short to split.
        const int worst = part.worst;
        if (to - worst > 1) {
            part.step = Part::AFTER_DONE;
            mPending.push_back({worst, to, -1, Part::FIT});
            continue;
        }
        --mDepth;
        mPending.pop_back();
    }
    return true;
}

bool KFCurveFilterKeyReducer::Apply(KFCurve** curves, int count) {
    const bool sync = mKeySync;
    mKeySync = false;
    const bool result = ApplyEach(curves, count);
    mKeySync = sync;
    if (sync && count > 1) {
        KFCurveFilterKeySync filter;
        filter.SetStartTime(mStart);
        filter.SetStopTime(mStop);
        filter.Apply(curves, count);
    }
    return result;
}

bool KFCurveFilterKeyReducer::Apply(KFCurveNode& node, bool recursive) {
    const bool sync = mKeySync;
    mKeySync = false;
    const bool result = ApplyNode(node, recursive);
    mKeySync = sync;
    if (sync && node.GetCount() > 1) {
        KFCurveFilterKeySync filter;
        filter.SetStartTime(mStart);
        filter.SetStopTime(mStop);
        filter.Apply(node, recursive);
    }
    return result;
}

}  // namespace QOR::Fbx
