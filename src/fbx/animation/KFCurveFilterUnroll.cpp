#include "fbx/animation/KFCurveFilterUnroll.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveFilterKeySync.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFCurveNodeLayers.h"
#include "fbx/core/KDataType.h"
#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxMatrix.h"

namespace QOR::Fbx {

namespace {

const char* const NOT_ROTATION = "Unroll Filter, Works only on rotation CurveNodes.";

}  // namespace

KFCurveFilterUnroll::KFCurveFilterUnroll() : KFCurveFilter(KFbxErrorTables::Unroll) { Reset(); }

void KFCurveFilterUnroll::Reset() {
    KFCurveFilter::Reset();
    mQualityTolerance = GetUnrollFilterPrecision();
    mQualityTest = GetUnrollFilterFlag();
    mRotationOrder = 0;
}

namespace {

// The rotation matrices of the last two Euler triples asked for. The quality test compares
// each key with the reference, most often the key before it, whose matrix is then at hand.
class EulerMatrices {
public:
    // Valid until the second call after this one.
    const KFbxMatrix& Of(const double* angles) {
        for (int i = 0; i < 2; ++i)
            if (mSet[i] && std::memcmp(mAngles[i], angles, sizeof mAngles[i]) == 0) {
                mNext = 1 - i;
                return mMatrices[i];
            }
        const int i = mNext;
        mNext = 1 - i;
        std::copy(angles, angles + 3, mAngles[i]);
        KFbxMatrix::SetEulerRotation(mMatrices[i], angles[0], angles[1], angles[2]);
        mSet[i] = true;
        return mMatrices[i];
    }

private:
    double mAngles[2][3] = {};
    KFbxMatrix mMatrices[2];
    bool mSet[2] = {false, false};
    int mNext = 0;
};

double RatioOf(const double* a, const double* b, EulerMatrices& matrices) {
    double d = 0.0;
    for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
    if (d <= 2.220446049250313e-16) return 100.0;
    const KFbxMatrix& ma = matrices.Of(a);
    const KFbxMatrix& mb = matrices.Of(b);
    // The angle of the relative rotation ma * mb^T comes from the real part of its quaternion,
    // which KFbxMatrix::GetQuaternion takes from the trace alone (zero when the trace is at
    // -1): only the diagonal of the product is formed.
    double diagonal[3];
    for (int i = 0; i < 3; ++i) {
        double s = 0.0;
        for (int k = 0; k < 3; ++k) s += ma.Get(i, k) * mb.Get(i, k);
        diagonal[i] = s;
    }
    const double t = (diagonal[0] + diagonal[1] + diagonal[2] + 1.0) / 4.0;
    const double w = t > 1e-10 ? std::sqrt(t) : 0.0;
    const double angle = 2.0 * std::acos(std::clamp(w, -1.0, 1.0)) * 57.29577951308232;
    return angle * angle / d;
}

// Whether replacing the keys of the curves by an unrolled copy of them comes to changing
// their values where they are: the curves hold keys at the same times (the copy needs no
// synchronising), the span runs from the first key to the last (no key outside it takes an
// offset, and the first key is at the start, so none inside does either), and no end key
// has a user or automatic tangent (whose derivative the replacement would take from the
// curve as it was).
bool ReplacesInPlace(KFCurve* const* curves, KTime start, KTime stop) {
    const int count = curves[0]->KeyGetCount();
    if (count == 0 || start.Get() == KFCurveFilter::OPEN_START ||
        stop.Get() == KFCurveFilter::OPEN_STOP || curves[0]->KeyGetTime(0).Get() != start.Get() ||
        curves[0]->KeyGetTime(count - 1).Get() != stop.Get())
        return false;
    constexpr uint32_t DERIVED = KFCurveKeyAttribute::USER | KFCurveKeyAttribute::AUTO;
    for (int c = 0; c < 3; ++c) {
        if (curves[c]->KeyGetCount() != count) return false;
        if ((curves[c]->KeyGetFlags(0) & DERIVED) || (curves[c]->KeyGetFlags(count - 1) & DERIVED))
            return false;
        if (c > 0)
            for (int k = 0; k < count; ++k)
                if (curves[c]->KeyGetTime(k).Get() != curves[0]->KeyGetTime(k).Get()) return false;
    }
    return true;
}

}  // namespace

double KFCurveFilterUnroll::QualityRatio(const double* a, const double* b) {
    EulerMatrices matrices;
    return RatioOf(a, b, matrices);
}

bool KFCurveFilterUnroll::UnrollKeys(KFCurve** curves, KTime start, KTime stop,
                                     bool inBlocks) const {
    const int i = int(std::trunc(curves[0]->KeyFind(start)));
    const int j = int(std::trunc(curves[0]->KeyFind(stop)));
    if (i < 0 || i == j) return false;
    auto valuesAt = [&](int k, double* out) {
        for (int c = 0; c < 3; ++c)
            out[c] = k < curves[c]->KeyGetCount() ? curves[c]->KeyGetValue(k) : 0.0;
    };
    double reference[3] = {0.0, 0.0, 0.0};
    if (i > 0) valuesAt(i, reference);
    EulerMatrices matrices;
    // In blocks, no event is delivered before the blocks end: the values of each curve's keys
    // are gathered (a key is read before it is written, and never again) and set in one run.
    thread_local std::vector<float> gathered[3];
    if (inBlocks)
        for (std::vector<float>& values : gathered) values.clear();
    for (int k = i; k <= j && k < curves[0]->KeyGetCount(); ++k) {
        double current[3], closest[3];
        valuesAt(k, current);
        if (mRotationOrder == KFCurveNode::SPHERIC_ORDER)
            std::copy(current, current + 3, closest);
        else
            EulerClosestEquivalentByOrder(closest, current, reference, mRotationOrder);
        for (int c = 0; c < 3; ++c) {
            if (k >= curves[c]->KeyGetCount()) continue;
            if (inBlocks)
                gathered[c].push_back(float(closest[c]));
            else
                curves[c]->KeySetValue(k, float(closest[c]));
        }
        if (!mQualityTest || RatioOf(reference, closest, matrices) >= mQualityTolerance)
            std::copy(closest, closest + 3, reference);
    }
    if (inBlocks)
        for (int c = 0; c < 3; ++c)
            curves[c]->KeySetValues(i, gathered[c].data(), int(gathered[c].size()));
    return true;
}

bool KFCurveFilterUnroll::SpanOf(KFCurve* const* curves, KTime& start, KTime& stop) const {
    int64_t first = INT64_MAX, last = INT64_MIN;
    bool keyed = false;
    for (int c = 0; c < 3; ++c) {
        const KFCurve* curve = curves[c];
        if (curve->KeyGetCount() == 0) continue;
        keyed = true;
        first = std::min(first, curve->KeyGetTime(0).Get());
        last = std::max(last, curve->KeyGetTime(curve->KeyGetCount() - 1).Get());
    }
    start = KTime(std::max(mStart.Get(), first));
    stop = KTime(std::min(mStop.Get(), last));
    return keyed;
}

bool KFCurveFilterUnroll::UnrollInPlace(KFCurve** curves, KTime start, KTime stop) const {
    if (!ReplacesInPlace(curves, start, stop)) return false;
    // A replacement empties each curve first, which leaves its first key's value as the
    // curve's own.
    float firstValues[3];
    for (int c = 0; c < 3; ++c) {
        curves[c]->KeyModifyBegin();
        firstValues[c] = curves[c]->KeyGetValue(0);
    }
    const bool unrolled = UnrollKeys(curves, start, stop, true);
    for (int c = 0; c < 3; ++c) {
        if (unrolled) curves[c]->SetValue(firstValues[c]);
        curves[c]->KeyModifyEnd();
    }
    return true;
}

bool KFCurveFilterUnroll::Apply(KFCurve&) {
    mError.SetCodeAndMessage(2, NOT_ROTATION);
    return false;
}

bool KFCurveFilterUnroll::Apply(KFCurve** curves, int count) {
    if (!curves || count != 3 || !curves[0] || !curves[1] || !curves[2]) {
        mError.SetCodeAndMessage(2, NOT_ROTATION);
        return false;
    }
    // Curves that are unrolled where they are need no node around them: the node made below
    // would hold them with the filter's rotation order, and its filtering would come to this.
    KTime start, stop;
    if (SpanOf(curves, start, stop) && UnrollInPlace(curves, start, stop)) return true;
    KFCurveNode* node = KFCurveNode::Create("R", nullptr, KFCurveNode::eLAYER_EULER, 0);
    if (!node) return false;
    static const char* const AXES[3] = {"X", "Y", "Z"};
    const KDataType* number = KDataType::Find("Number");
    for (int i = 0; i < 3; ++i) {
        KFCurveNode* child = KFCurveNode::Create(AXES[i], number);
        if (!child) {
            for (int c = 0; c < node->GetCount(); ++c) node->Get(c)->SetCurve(nullptr, false);
            KFCurveNode::Destroy(node);
            return false;
        }
        child->SetCurve(curves[i], false);
        node->Add(child);
    }
    node->SetRotationOrder(mRotationOrder);
    const bool result = Apply(*node, true);
    for (int i = 0; i < 3; ++i) node->Get(i)->SetCurve(nullptr, false);
    KFCurveNode::Destroy(node);
    return result;
}

bool KFCurveFilterUnroll::Apply(KFCurveNode& node, bool) {
    for (const char* axis : {"X", "Y", "Z"})
        if (const KFCurveNode* child = node.FindRecurse(axis); child && !child->GetCurve()) {
            mError.SetCodeAndMessage(2, NOT_ROTATION);
            return false;
        }
    if (node.GetLayerType() != KFCurveNode::eLAYER_EULER || node.GetCount() != 3 ||
        !node.Get(0)->GetCurve() || !node.Get(1)->GetCurve() || !node.Get(2)->GetCurve()) {
        mError.SetCodeAndMessage(2, NOT_ROTATION);
        return false;
    }
    mRotationOrder = node.GetRotationOrder();
    if (node.KeyGetCount(false) == 0) {
        mError.SetCodeAndMessage(0, "Unroll Filter, No key to be filtered.");
        return false;
    }
    KFCurve* own[3] = {node.Get(0)->GetCurve(), node.Get(1)->GetCurve(), node.Get(2)->GetCurve()};
    KTime start, stop;
    SpanOf(own, start, stop);
    if (UnrollInPlace(own, start, stop)) return true;
    KFCurveNode* copy = node.Copy(false, true, false, -1);
    if (!copy) return false;
    KFCurve* curves[3] = {copy->Get(0)->GetCurve(), copy->Get(1)->GetCurve(),
                          copy->Get(2)->GetCurve()};
    KFCurveFilterKeySync sync;
    sync.SetStartTime(mStart);
    sync.SetStopTime(mStop);
    if (sync.Check(curves, 3)) sync.Apply(curves, 3);
    if (!UnrollKeys(curves, start, stop)) {
        KFCurveNode::Destroy(copy);
        return true;
    }
    node.Replace(copy, start, stop, false, true, KTime(0));
    KFCurveNode::Destroy(copy);
    return true;
}

}  // namespace QOR::Fbx
