/*
 * Rebuilds the X, Y and Z curves of a rotation together, because a jump can only be judged and
 * split on all three angles at once. The node form does the work: it optionally aligns the keys,
 * writes old and inserted keys into three new curves, then puts these in place of the old ones
 * over the filter's span. The array form wraps its three curves in a temporary node and calls the
 * node form, while the single-curve form always fails.
 */
#include "fbx/animation/KFCurveFilterGimbleKiller.h"

#include <algorithm>
#include <cmath>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveFilterKeySync.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/core/KDataType.h"
#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxMatrix.h"

namespace QOR::Fbx {

namespace {

using Attr = KFCurveKeyAttribute;
// Steps whose squared Euler distance stays below this are kept as they are.
constexpr double MAX_STEP = 75.0;
constexpr double MIN_INTERVAL = 0.0008333333333333334;
// Keys inserted between two source keys at most: far more than a minute of steps of the
// minimum interval, so the bound only stops input that is not animation.
constexpr int MAX_INSERTED = 1 << 17;

// The distance stays squared, to be compared with MAX_STEP directly: 8 degrees on one axis gives
// 64 and passes, while 5 on each of the three gives 75 and is already too far.
double Distance(const double* a, const double* b) {
    double d = 0.0;
    for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
}

// Re-expresses angles as the equivalent triple nearest to reference, so that a mere change of
// representation does not count as a jump. Spheric order is left untouched.
void Closest(double* angles, const double* reference, int order) {
    if (order == KFCurveNode::SPHERIC_ORDER) return;
    double out[3];
    EulerClosestEquivalentByOrder(out, angles, reference, order);
    std::copy(out, out + 3, angles);
}

// Keys are appended, not sorted in, so the caller adds them in rising time.
void AddKey(KFCurve* curve, KTime time, double value) {
    const int i = curve->KeyAppendFast(time, float(value));
    if (i >= 0)
        curve->KeySetParameters(i, time, float(value), Attr::CUBIC, Attr::AUTO, 0, 0, 0,
                                0.33333334f, 0.33333334f, 0, 0);
}

}  // namespace

KFCurveFilterGimbleKiller::KFCurveFilterGimbleKiller()
    : KFCurveFilter(KFbxErrorTables::GimbleKiller) {
    Reset();
}

void KFCurveFilterGimbleKiller::Reset() {
    KFCurveFilter::Reset();
    mKeySync = true;
}

bool KFCurveFilterGimbleKiller::Apply(KFCurve&) {
    mError.SetCode(2);
    return false;
}

bool KFCurveFilterGimbleKiller::Apply(KFCurve** curves, int count) {
    if (!curves || count != 3 || !curves[0] || !curves[1] || !curves[2]) {
        mError.SetCodeAndMessage(2, "Need 3 KFCurve to apply a gimble killer filter.");
        return false;
    }
    KFCurveNode* node = KFCurveNode::Create("R", nullptr, KFCurveNode::eLAYER_EULER, 0);
    if (!node) return false;
    static const char* const AXES[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        if (KFCurveNode* child = KFCurveNode::Create(AXES[i], KDataType::Find("Number"))) {
            child->SetCurve(curves[i], false);
            node->Add(child);
        }
    }
    bool result = false;
    // A child that could not be created leaves fewer than three, and the filter is then not run.
    if (node->GetCount() == 3) result = Apply(*node, true);
    // The curves belong to the caller, so they are detached before the temporary node is
    // destroyed.
    for (int i = 0; i < node->GetCount(); ++i) node->Get(i)->SetCurve(nullptr, false);
    KFCurveNode::Destroy(node);
    return result;
}

bool KFCurveFilterGimbleKiller::Apply(KFCurveNode& node, bool) {
    if (node.GetCount() != 3) {
        mError.SetCodeAndMessage(2, "Gimble Killer. ioCurveNode does not have 3 childs.");
        return false;
    }
    if (node.GetLayerType() != KFCurveNode::eLAYER_EULER) {
        mError.SetCodeAndMessage(3, "Gimble Killer. Not a Rotation node!");
        return false;
    }
    KFCurve* source[3];
    static const char* const AXES[3] = {"X", "Y", "Z"};
    for (int c = 0; c < 3; ++c) {
        const KFCurveNode* child = node.FindRecurse(AXES[c]);
        source[c] = child ? child->GetCurve() : nullptr;
        if (!source[c]) {
            mError.SetCodeAndMessage(2, "Gimble Killer. ioCurveNode does not have 3 childs.");
            return false;
        }
    }
    const int order = node.GetRotationOrder();
    if (source[0]->KeyGetCount() == 0) {
        mError.SetCode(0);
        return false;
    }
    // The rebuild pairs the three curves by key index and takes its step times from X, so key k
    // should mean the same time in each. Syncing works on the source curves themselves.
    if (mKeySync) {
        KFCurveFilterKeySync sync;
        sync.SetStartTime(mStart);
        sync.SetStopTime(mStop);
        if (sync.Check(source, 3)) sync.Apply(source, 3);
    }
    // Counted after the sync, which may have changed the number of keys.
    const int count = source[0]->KeyGetCount();
    const int f = GetStartKey(*source[0]);
    KFCurve* rebuilt[3] = {};
    for (int c = 0; c < 3; ++c) {
        rebuilt[c] = KFCurve::Create();
        if (!rebuilt[c]) {
            for (KFCurve* curve : rebuilt) KFCurveDestroy(curve);
            return false;
        }
        rebuilt[c]->CopyFrom(*source[c], false);
        rebuilt[c]->ResizeKeyBuffer(count);
        rebuilt[c]->KeyModifyBegin();
    }
    // Without the sync the curves can differ in length; a missing key reads as 0 here and is not
    // written to the rebuilt curve.
    auto valuesAt = [&](int k, double* out) {
        for (int c = 0; c < 3; ++c)
            out[c] = k < source[c]->KeyGetCount() ? source[c]->KeyGetValue(k) : 0.0;
    };
    double previous[3];
    valuesAt(f, previous);
    for (int c = 0; c < 3; ++c)
        if (f < source[c]->KeyGetCount()) AddKey(rebuilt[c], source[c]->KeyGetTime(f), previous[c]);
    double t0 = source[0]->KeyGetTime(f).GetSecondDouble();
    for (int k = f + 1; k < count; ++k) {
        double current[3];
        valuesAt(k, current);
        const double t1 = source[0]->KeyGetTime(k).GetSecondDouble();
        // Computed once per source key: Closest below changes the angles of current but not the
        // rotation they stand for.
        KFbxMatrix rk;
        EulerToMatrixByOrder(order, rk, current);
        // Each pass inserts at most one key and moves previous and t0 up to it, until the rest of
        // the way to key k is a small step or too short a time.
        for (int guard = 0; guard < MAX_INSERTED; ++guard) {
            Closest(current, previous, order);
            const double step = Distance(current, previous);
            // Values that are no angles (not finite) are kept as they are.
            if (step < MAX_STEP || !std::isfinite(step) || t1 - t0 < MIN_INTERVAL) break;
            KFbxMatrix rp;
            EulerToMatrixByOrder(order, rp, previous);
            // The transpose of a rotation matrix is its inverse, so the product with rk is the
            // turn that leads from previous to current.
            KFbxMatrix rpT;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) rpT.Set(i, j, rp.Get(j, i));
            KFbxVector4 q;
            KFbxMatrix::GetQuaternion(q, RotationProduct(rk, rpT));
            // Tries the midpoint first and halves m until the step is small enough. For keys 1/30
            // s apart, m ends at 1/64 at the latest, as 0.0333 / 64 = 0.00052 s is below
            // MIN_INTERVAL.
            double m = 0.5, time = 0.0, e[3];
            for (;;) {
                time = t0 * (1.0 - m) + t1 * m;
                // A linear blend from the identity quaternion (0, 0, 0, 1) at m = 0 to q at m = 1,
                // applied on top of the previous rotation.
                KFbxMatrix qm;
                KFbxMatrix::SetRotationFromQuaternion(
                    qm, KFbxVector4(m * q[0], m * q[1], m * q[2], 1.0 - m + m * q[3]));
                MatrixToEulerByOrder(order, e, RotationProduct(qm, rp));
                Closest(e, previous, order);
                if (Distance(e, previous) < MAX_STEP || time - t0 < MIN_INTERVAL) break;
                m *= 0.5;
            }
            KTime inserted;
            inserted.SetSecondDouble(time);
            for (int c = 0; c < 3; ++c) AddKey(rebuilt[c], inserted, e[c]);
            std::copy(e, e + 3, previous);
            t0 = time;
        }
        // The source key keeps its time but takes the equivalent angles nearest to the key before
        // it, so its values can change even where nothing was inserted.
        for (int c = 0; c < 3; ++c)
            if (k < source[c]->KeyGetCount())
                AddKey(rebuilt[c], source[c]->KeyGetTime(k), current[c]);
        std::copy(current, current + 3, previous);
        t0 = t1;
    }
    for (KFCurve* curve : rebuilt) curve->KeyModifyEnd();
    KFCurveNode* copy = node.Copy(false, false, false, -1);
    if (!copy) {
        for (KFCurve* curve : rebuilt) KFCurveDestroy(curve);
        return false;
    }
    // The copy owns the rebuilt curves from here on, so destroying it below also disposes of them.
    for (int c = 0; c < 3; ++c) copy->Get(c)->SetCurve(rebuilt[c], true);
    // Key f can lie before the filter's start and the rebuild ran on to the last key, so the
    // replaced range is cut back to the span here.
    const KTime start(std::max(mStart.Get(), source[0]->KeyGetTime(f).Get()));
    const KTime stop(std::min(mStop.Get(), source[0]->KeyGetTime(count - 1).Get()));
    node.Replace(copy, start, stop, false, true, KTime(0));
    KFCurveNode::Destroy(copy);
    return true;
}

}  // namespace QOR::Fbx
