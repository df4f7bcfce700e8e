/*
 * Puts keys at shared times on a group of curves, with values read from copies taken before the
 * first insertion. The node forms gather the children's curves through ChildCurves and hand them
 * to the array forms, which do the work. Check compares key counts first and then key times,
 * always against the first curve. Apply validates its arguments before touching a curve, then
 * walks forward in time and inserts a key on all curves at each time it picks.
 */
#include "fbx/animation/KFCurveFilterKeySync.h"

#include <algorithm>
#include <cmath>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/core/KFbxErrorTables.h"

namespace QOR::Fbx {

namespace {
const char* const TOO_MANY = "KeySyncFilter, Curve count is too mush. No support above 20 curves..";
const char* const UNCHANGED = "KeySyncFilter, No key were changed by filter.";
}  // namespace

KFCurveFilterKeySync::KFCurveFilterKeySync() : KFCurveFilter(KFbxErrorTables::KeySync) { Reset(); }

bool KFCurveFilterKeySync::Check(KFCurve&) {
    mError.SetCodeAndMessage(1, UNCHANGED);
    return false;
}

bool KFCurveFilterKeySync::Apply(KFCurve& curve) { return Check(curve); }

bool KFCurveFilterKeySync::Check(KFCurve** curves, int count) {
    if (!curves || count < 1 || !curves[0]) return false;
    const int keys = curves[0]->KeyGetCount();
    for (int c = 1; c < count; ++c) {
        // A null curve after the first is skipped here, whereas Apply refuses the whole call when
        // it meets one.
        if (curves[c] && curves[c]->KeyGetCount() != keys) {
            mError.SetCodeAndMessage(
                2, "KeySyncFilter, Key count is different in the Curves to be filtered.");
            return true;
        }
    }
    if (keys == 0) return false;
    // The equal counts established above make index i valid on each curve. Comparing with the
    // first curve is enough, because curves that match it also match each other.
    for (int i = 0; i < keys; ++i)
        for (int c = 1; c < count; ++c)
            if (curves[c] && curves[c]->KeyGetTime(i).Get() != curves[0]->KeyGetTime(i).Get()) {
                mError.SetCodeAndMessage(3, "KeySyncFilter, keys are not synchronized.");
                return true;
            }
    return false;
}

bool KFCurveFilterKeySync::ChildCurves(KFCurveNode& node, KFCurve** curves, int& count) {
    // The limit is on children, with or without a curve, so count cannot run past the caller's
    // array of MAX_CURVES.
    if (node.GetCount() > MAX_CURVES - 1) {
        mError.SetCodeAndMessage(4, TOO_MANY);
        return false;
    }
    // Children without a curve take no part.
    count = 0;
    for (int i = 0; i < node.GetCount(); ++i)
        if (KFCurve* curve = node.Get(i)->GetCurve()) curves[count++] = curve;
    return true;
}

bool KFCurveFilterKeySync::Check(KFCurveNode& node, bool) {
    KFCurve* curves[MAX_CURVES];
    int count = 0;
    if (!ChildCurves(node, curves, count)) return false;
    return Check(curves, count);
}

bool KFCurveFilterKeySync::Apply(KFCurveNode& node, bool) {
    KFCurve* curves[MAX_CURVES];
    int count = 0;
    if (!ChildCurves(node, curves, count)) return false;
    return Apply(curves, count);
}

bool KFCurveFilterKeySync::Apply(KFCurve** curves, int count) {
    if (!curves || count < 2) {
        mError.SetCodeAndMessage(1, UNCHANGED);
        return false;
    }
    if (count > MAX_CURVES) {
        mError.SetCodeAndMessage(4, TOO_MANY);
        return false;
    }
    for (int c = 0; c < count; ++c)
        if (!curves[c]) {
            mError.SetCodeAndMessage(1, UNCHANGED);
            return false;
        }
    int most = 0;
    for (int c = 0; c < count; ++c) most = std::max(most, curves[c]->KeyGetCount());
    KFCurve* kept[MAX_CURVES] = {};
    int hints[MAX_CURVES] = {};
    for (int c = 0; c < count; ++c) {
        curves[c]->ResizeKeyBuffer(most);
        curves[c]->KeyModifyBegin();
        // Each insertion changes the curve being edited, so new values come from these copies.
        // They belong to this method and are destroyed after the loop.
        kept[c] = curves[c]->Copy(KTime(KFCurve::OPEN_START), KTime(KFCurve::OPEN_STOP));
    }
    const bool open = mStart.Get() <= OPEN_START;
    // Starting one tick early lets a key exactly at mStart count as later than t. An open start
    // uses INT64_MIN as a marker and skips both the subtraction and KeyFind.
    int64_t t = open ? INT64_MIN : mStart.Get() - 1;
    while (t < mStop.Get()) {
        int64_t next = INT64_MAX;
        bool found = false;
        for (int c = 0; c < count; ++c) {
            const KFCurve* curve = curves[c];
            const int keys = curve->KeyGetCount();
            if (keys == 0) continue;
            // KeyFind gives a fractional key position, so 2.4 rounds up to key 3. The clamp keeps
            // the index valid, and the loop below steps past keys at or before t.
            const int i =
                t == INT64_MIN ? 0 : std::min(int(std::ceil(curve->KeyFind(KTime(t)))), keys - 1);
            if (i < 0) continue;
            int j = i;
            while (j < keys && curve->KeyGetTime(j).Get() <= t) ++j;
            if (j >= keys) continue;
            next = std::min(next, curve->KeyGetTime(j).Get());
            found = true;
        }
        if (!found || next > mStop.Get()) break;
        t = next;
        for (int c = 0; c < count; ++c) {
            const int i = curves[c]->KeyInsert(KTime(t));
            if (i >= 0 && kept[c])
                curves[c]->KeySetValue(i, kept[c]->Evaluate(KTime(t), &hints[c]));
        }
        // Adding one to INT64_MAX would overflow.
        if (t == INT64_MAX) break;
        ++t;
    }
    for (int c = 0; c < count; ++c) {
        curves[c]->KeyModifyEnd();
        KFCurveDestroy(kept[c]);
    }
    return true;
}

}  // namespace QOR::Fbx
