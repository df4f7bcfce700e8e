/*
 * Thins out flat stretches of a curve by walking its keys from last to first and removing runs
 * whose neighbourhood stays within a tolerance of the run's last key. Entered through a node, it
 * picks the tolerance from the node's or its parent's name, then lets the inherited walk call the
 * single-curve form, which reads it from mCurrentTolerance. Entered with a curve or an array, it
 * uses the value given to SetTolerance or the default.
 */
#include "fbx/animation/KFCurveFilterConstantKeyReducer.h"

#include <cstring>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFCurveNodeLayers.h"
#include "fbx/core/KFbxErrorTables.h"

namespace QOR::Fbx {

namespace {

bool Named(const KFCurveNode* node, const char* a, const char* b) {
    return node && (std::strcmp(node->GetName(), a) == 0 || std::strcmp(node->GetName(), b) == 0);
}

}  // namespace

KFCurveFilterConstantKeyReducer::KFCurveFilterConstantKeyReducer()
    : KFCurveFilter(KFbxErrorTables::ConstantKeyReducer) {
    Reset();
}

void KFCurveFilterConstantKeyReducer::Reset() {
    KFCurveFilter::Reset();
    mTolerance = mCurrentTolerance = 0.009;
    mTranslationTolerance = 0.00009;
    mRotationTolerance = 0.009;
    mScalingTolerance = 0.004;
    mOtherTolerance = 0.009;
    mKeepEndKeys = mKeepFirstKey = false;
    mAutoTest = true;
}

bool KFCurveFilterConstantKeyReducer::IsRemovable(const KFCurve& curve, int i, int windowStart,
                                                  int windowEnd, double low, double high,
                                                  bool autoTest) {
    // Looking two keys to each side protects the keys next to a change: with values 0, 0, 0, 0, 0,
    // 5, the default tolerance and no tangent in the way, keys 0 to 2 go and 0, 0, 5 remain.
    for (int k = i + 2; k >= i - 2; --k) {
        if (k < windowStart || k > windowEnd || k < 0 || k >= curve.KeyGetCount()) continue;
        if (curve.KeyGetInterpolation(k) & KFCurveKeyAttribute::CUBIC) {
            if (autoTest) {
                if (!curve.KeyIsAutoZero(k)) return false;
            } else if (curve.KeyGetLeftAuto(k, false) != 0.0f ||
                       curve.KeyGetRightAuto(k, false) != 0.0f) {
                return false;
            }
        }
        const double value = curve.KeyGetValue(k);
        if (value < low || value > high) return false;
    }
    return true;
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurve& curve) {
    if (curve.KeyGetCount() == 0) {
        mError.SetCodeAndMessage(0, "ConstantKeyReducer, No key to be filtered.");
        return false;
    }
    const int c = GetStartKey(curve);
    int e = GetStopKey(curve);
    int i = e, f = c;
    if (mKeepEndKeys) {
        if (e - 1 < 0) return true;
        i = e - 1;
        f = c + 1;
    }
    // Going backwards keeps the indices still to be visited valid after a removal.
    while (i >= f) {
        // The run's last key is the reference for the whole run, so a slow drift cannot add up
        // beyond the tolerance.
        const double h = curve.KeyGetValue(i);
        int j = 0, b = i;
        while (
            IsRemovable(curve, i, c, e, h - mCurrentTolerance, h + mCurrentTolerance, mAutoTest)) {
            ++j;
            b = i;
            if (i - 1 < f) break;
            --i;
        }
        if (j > 0) {
            if (j != curve.KeyGetCount()) {
                curve.KeyRemoveRange(b, b + j - 1);
            } else if (mKeepFirstKey) {
                if (c + 1 <= e) curve.KeyRemoveRange(c + 1, e);
            } else {
                // Read before KeyClear, since the value belongs to a key that is about to go.
                const float value = curve.KeyGetValue(0);
                curve.KeyClear();
                curve.SetValue(value);
            }
            // The window's end follows the removed keys, so it still names the same last key.
            e -= j;
        }
        // On before the last key tested: the one that stopped the run, or the run's first.
        --i;
    }
    return true;
}

bool KFCurveFilterConstantKeyReducer::Apply(KFCurveNode& node, bool recursive) {
    if (node.GetQuaternionInterpolation()) return false;
    if (CurveNodeUsesOnlyInterpolation(&node, KFCurveKeyAttribute::CONSTANT, false)) return false;
    const KFCurveNode* parent = node.GetParent();
    double chosen = mOtherTolerance;
    // The parent's name counts too, so a channel X below R gets the rotation tolerance.
    if (Named(&node, "R", "Lcl Rotation") || Named(parent, "R", "Lcl Rotation"))
        chosen = mRotationTolerance;
    else if (Named(&node, "S", "Lcl Scaling") || Named(parent, "S", "Lcl Scaling"))
        chosen = mScalingTolerance;
    else if (Named(&node, "T", "Lcl Translation") || Named(parent, "T", "Lcl Translation"))
        chosen = mTranslationTolerance;
    const double savedTolerance = mTolerance, savedCurrent = mCurrentTolerance;
    // Children choose and restore in the same way, so this node's choice is in force again when
    // ApplyNode reaches the node's own curve.
    mTolerance = mCurrentTolerance = chosen;
    const bool result = ApplyNode(node, recursive);
    mTolerance = savedTolerance;
    mCurrentTolerance = savedCurrent;
    return result;
}

}  // namespace QOR::Fbx
