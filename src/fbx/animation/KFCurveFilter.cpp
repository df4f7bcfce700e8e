/*
 * Fans one filter operation out from a curve array or a node tree to single curves, and turns the
 * filter's time span into key indices. Concrete filters supply the single-curve Apply; the array
 * and node forms reach it through virtual calls, so subclass overrides take effect for nested
 * nodes as well. Failures are gathered rather than ending the walk.
 */
#include "fbx/animation/KFCurveFilter.h"

#include <algorithm>
#include <cmath>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/core/KFbxErrorTables.h"

namespace QOR::Fbx {

KFCurveFilter::KFCurveFilter(const KFbxCurveFilterTable& table)
    : mName(table.mDisplayName), mError(table.mErrors.mTexts, table.mErrors.mSize) {}

bool KFCurveFilter::Check(KFCurve&) { return true; }

bool KFCurveFilter::Check(KFCurve** curves, int count) {
    bool result = true;
    // The call stands left of result so that one failure does not short-circuit the curves after
    // it.
    for (int i = 0; i < count; ++i) result = (curves[i] && Check(*curves[i])) && result;
    return result;
}

bool KFCurveFilter::Check(KFCurveNode& node, bool recursive) {
    bool result = true;
    if (recursive)
        for (int i = 0; i < node.GetCount(); ++i) result = Check(*node.Get(i), true) && result;
    if (KFCurve* curve = node.GetCurve()) result = Check(&curve, 1) && result;
    return result;
}

bool KFCurveFilter::Apply(KFCurve** curves, int count) { return ApplyEach(curves, count); }

bool KFCurveFilter::Apply(KFCurveNode& node, bool recursive) { return ApplyNode(node, recursive); }

bool KFCurveFilter::ApplyEach(KFCurve** curves, int count) {
    // An empty list fails here, whereas Check passes it.
    if (!curves || count < 1) return false;
    bool result = true;
    for (int i = 0; i < count; ++i) result = (curves[i] && Apply(*curves[i])) && result;
    return result;
}

bool KFCurveFilter::ApplyNode(KFCurveNode& node, bool recursive) {
    bool result = true;
    if (recursive)
        for (int i = 0; i < node.GetCount(); ++i) result = Apply(*node.Get(i), true) && result;
    if (KFCurve* curve = node.GetCurve()) result = Apply(*curve) && result;
    return result;
}

void KFCurveFilter::Reset() {
    mStart = KTime(OPEN_START);
    mStop = KTime(OPEN_STOP);
}

void KFCurveFilter::Progress(int64_t, int64_t) {}

int KFCurveFilter::GetStartKey(const KFCurve& curve) const {
    const int count = curve.KeyGetCount();
    if (count == 0) return -1;
    // With an open start, max picks the first key's time. A fractional position is cut to the key
    // before it: 2.4 gives key 2, which may lie before the span.
    const KTime time(std::max(mStart.Get(), curve.KeyGetTime(0).Get()));
    return std::clamp(int(std::trunc(curve.KeyFind(time))), 0, count - 1);
}

int KFCurveFilter::GetStopKey(const KFCurve& curve) const {
    const int count = curve.KeyGetCount();
    if (count == 0) return -1;
    const KTime time(std::min(mStop.Get(), curve.KeyGetTime(count - 1).Get()));
    // Here the cut goes inward: 5.7 gives key 5.
    return std::clamp(int(std::trunc(curve.KeyFind(time))), 0, count - 1);
}

}  // namespace QOR::Fbx
