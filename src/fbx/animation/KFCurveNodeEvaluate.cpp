// Evaluation of curve node trees: time warps, stored candidate values, layer chains combined
// by layer type, Euler compounds optionally interpolated through quaternions, and the Euler
// continuity tools shared with the rotation filters.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/scene/KFbxRotationOrder.h"

namespace QOR::Fbx {

namespace {

using Attr = KFCurveKeyAttribute;

// Working values of a node: on the stack for the usual few, on the heap for wide compounds.
class Values {
public:
    // Up to 32 values sit in the zeroed mLocal; a count of 33 moves to the heap, zeroed as well,
    // so a slot nobody writes reads as 0.
    explicit Values(int count) {
        if (count > LOCAL) {
            mHeap.assign(size_t(count), 0.0);
            mData = mHeap.data();
        }
    }
    double* Data() { return mData; }
    double& operator[](int i) { return mData[i]; }

private:
    static constexpr int LOCAL = 32;
    double mLocal[LOCAL] = {};
    std::vector<double> mHeap;
    // Usually points into the object itself, so an instance has to stay where it was built: a
    // member-wise copy would still point at the first one's array.
    double* mData = mLocal;
};

// Vector part first, scalar part last; the default is the identity rotation.
struct Quat {
    double v[4] = {0.0, 0.0, 0.0, 1.0};
};

// A negative result means the two lie in opposite halves of the sphere. As q and -q are the same
// rotation, callers then negate one so that a blend takes the short way.
double Dot(const Quat& a, const Quat& b) {
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2] + a.v[3] * b.v[3];
}
Quat Negated(const Quat& q) { return Quat{{-q.v[0], -q.v[1], -q.v[2], -q.v[3]}}; }
// Straight component blend without renormalising: halfway between two perpendicular unit
// quaternions the length is about 0.707, not 1.
Quat Blend(const Quat& a, const Quat& b, double f) {
    Quat out;
    for (int i = 0; i < 4; ++i) out.v[i] = (1.0 - f) * a.v[i] + f * b.v[i];
    return out;
}

// The product p q. All four results are formed before the first write, so out may be p or q;
// Evaluate relies on this when it multiplies a layer in place.
void Hamilton(double* out, const double* p, const double* q) {
    const double x = p[3] * q[0] + q[3] * p[0] + p[1] * q[2] - p[2] * q[1];
    const double y = p[3] * q[1] + q[3] * p[1] + p[2] * q[0] - p[0] * q[2];
    const double z = p[3] * q[2] + q[3] * p[2] + p[0] * q[1] - p[1] * q[0];
    const double w = p[3] * q[3] - p[0] * q[0] - p[1] * q[1] - p[2] * q[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// For a pure rotation the transpose is the inverse. Just the 3x3 block is written; the other
// elements stay as the default constructor leaves them.
KFbxMatrix Transposed3(const KFbxMatrix& a) {
    KFbxMatrix out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.Set(i, j, a.Get(j, i));
    return out;
}

Quat QuatOf(const KFbxMatrix& m) {
    KFbxVector4 q;
    KFbxMatrix::GetQuaternion(q, m);
    return Quat{{q[0], q[1], q[2], q[3]}};
}

KFbxMatrix MatrixOfQuat(const Quat& q) {
    KFbxMatrix m;
    KFbxMatrix::SetRotationFromQuaternion(m, KFbxVector4(q.v[0], q.v[1], q.v[2], q.v[3]));
    return m;
}

double Seconds(int64_t ticks) { return double(ticks) / double(KTime::ONE_SECOND); }

// The index of a key exactly at the time, or -1.
int KeyAt(KFCurve* curve, int64_t time) {
    if (!curve || curve->KeyGetCount() == 0) return -1;
    // KeyFind gives a fractional position, so a key can come back as 2.9999 or 3.0001. Rounding
    // picks the candidate and the tick comparison below decides, so a time merely near a key gives
    // -1.
    const double p = curve->KeyFind(KTime(time));
    const int i = int(std::lround(p));
    if (i < 0 || i >= curve->KeyGetCount() || curve->KeyGetTime(i).Get() != time) return -1;
    return i;
}

// The TCB tension, continuity and bias of a key.
void TcbOf(const KFCurve* curve, int i, double& t, double& c, double& b) {
    // A key without an attribute record counts as 0, 0, 0, which makes the TCB tangent the plain
    // mean of the slopes on both sides.
    const KFCurveKeyAttribute* record = curve->KeyPeekAttribute(i);
    t = record ? record->mData[0] : 0.0;
    c = record ? record->mData[1] : 0.0;
    b = record ? record->GetBias() : 0.0;
}

}  // namespace

// ----- Rotation orders -----

void EulerToMatrixByOrder(int rotationOrder, KFbxMatrix& out, const double* angles) {
    // The lowest bit is dropped, so codes 2 and 3 use the same axis order; a result outside 0 to
    // 12 falls back to order 0. MatrixToEulerByOrder maps the code in the same way, and the two
    // must stay alike for a round trip to hold.
    const int code = rotationOrder == KFCurveNode::SPHERIC_ORDER ? 12 : (rotationOrder & ~1);
    KFbxRotationOrder(code >= 0 && code <= 12 ? code : 0)
        .AnglesToMatrix(out, KFbxVector4(angles[0], angles[1], angles[2], 0.0));
}

KFbxMatrix RotationProduct(const KFbxMatrix& a, const KFbxMatrix& b) {
    // Built in a separate matrix, so the result may be assigned over either argument, as the
    // quaternion path does.
    KFbxMatrix out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += a.Get(i, k) * b.Get(k, j);
            out.Set(i, j, s);
        }
    return out;
}

void MatrixToEulerByOrder(int rotationOrder, double* angles, const KFbxMatrix& m) {
    const int code = rotationOrder == KFCurveNode::SPHERIC_ORDER ? 12 : (rotationOrder & ~1);
    KFbxVector4 out;
    KFbxRotationOrder(code >= 0 && code <= 12 ? code : 0).MatrixToAngles(out, m);
    for (int i = 0; i < 3; ++i) angles[i] = out[i];
}

// ----- Euler continuity -----

namespace {

// std::trunc of x, through the integer conversion (a library call otherwise) when x is well
// within its range: the sign is x's, so that a negative fraction gives -0 as trunc does.
double Truncated(double x) {
    // From 2^52 on a double has no fraction left. NaN and infinity fail the comparison too, which
    // keeps them away from the integer cast, undefined for such values.
    return std::fabs(x) < 0x1p52 ? std::copysign(double(int64_t(x)), x) : std::trunc(x);
}

}  // namespace

double NearestAngle(double angle, double reference) {
    // Angle 10 with reference 350: turns is 0.944, k starts at 0, the rest exceeds one half, so k
    // becomes 1 and the result is 370. At exactly half a turn, such as 0 against 180, the angle
    // stays as it is.
    const double turns = (reference - angle) / 360.0;
    double k = Truncated(turns);
    const double rest = turns - k;
    if (rest > 0.5) k += 1.0;
    if (rest < -0.5) k -= 1.0;
    return angle + 360.0 * k;
}

bool EulerClosestEquivalent(double* out, const double* angles, const double* reference,
                            const int* axisOrder) {
    // out may be the same array as angles, since both forms are computed first, but not the same
    // as reference, which is read again after out is written.
    const int i0 = axisOrder[0], i1 = axisOrder[1], i2 = axisOrder[2];
    double direct[3], alternate[3];
    for (int n = 0; n < 3; ++n) direct[n] = NearestAngle(angles[n], reference[n]);
    // Turning both outer axes by half a turn and mirroring the middle one gives the same rotation.
    // For axes 0, 1, 2, angles (170, 100, 170) and reference (0, 80, 0), the direct form has
    // squared distance 58200, while the alternate becomes (-10, 80, -10) with 200 and wins.
    alternate[i0] = NearestAngle(angles[i0] + 180.0, reference[i0]);
    alternate[i1] = NearestAngle(180.0 - angles[i1], reference[i1]);
    alternate[i2] = NearestAngle(angles[i2] + 180.0, reference[i2]);
    double d0 = 0.0, d1 = 0.0;
    for (int n = 0; n < 3; ++n) {
        d0 += (direct[n] - reference[n]) * (direct[n] - reference[n]);
        d1 += (alternate[n] - reference[n]) * (alternate[n] - reference[n]);
    }
    // The strict comparison keeps the direct form on a tie, so angles are not flipped without
    // gain.
    const bool useAlternate = d1 < d0;
    for (int n = 0; n < 3; ++n) out[n] = useAlternate ? alternate[n] : direct[n];
    // fmod gives an angle under a turn as it is: only larger ones need the library call.
    double middle = std::fabs(out[i1]) < 360.0 ? out[i1] : std::fmod(out[i1], 360.0);
    // Brings the middle angle into one positive turn, so that -270 is handled as 90 and -90 as 270
    // below.
    if (middle < 0.0) middle += 360.0;
    // Gimbal lock: the outer axes coincide and just the difference of their angles matters here.
    // Moving both by the same amount keeps the rotation and shares the error: outer angles 30 and
    // 10 with references 40 and 40 give a shift of 20, hence 50 and 30, still 20 apart.
    if (std::fabs(middle - 90.0) <= 1e-6) {
        const double shift = ((reference[i2] - out[i2]) + (reference[i0] - out[i0])) / 2.0;
        out[i0] += shift;
        out[i2] += shift;
    } else if (std::fabs(middle - 270.0) <= 1e-6) {
        // At 270 the sum of the outer angles is what counts, so they move in opposite directions:
        // 30 and 10 with references 40 and 40 give a shift of -10, hence 20 and 20, with the sum
        // still 40.
        const double shift = ((reference[i0] - out[i0]) - (reference[i2] - out[i2])) / 2.0;
        out[i0] += shift;
        out[i2] -= shift;
    }
    return useAlternate;
}

bool EulerClosestEquivalentByOrder(double* out, const double* angles, const double* reference,
                                   int rotationOrder) {
    if (rotationOrder == KFCurveNode::SPHERIC_ORDER) {
        std::copy(angles, angles + 3, out);
        return false;
    }
    return EulerClosestEquivalent(out, angles, reference, KFbxMatrix::GetOrderAxes(rotationOrder));
}

bool KFCurveNode::EulerContinuityOffset(double* offsets, const double* from,
                                        const double* to) const {
    // Serves just to choose between the two forms. The offsets are worked out again below, without
    // the gimbal shift, because they have to hold for a whole run of keys and not for one sample.
    double closest[3];
    const bool alternate = EulerClosestEquivalentByOrder(closest, from, to, mRotationOrder);
    double moved[3] = {from[0], from[1], from[2]};
    if (alternate) {
        moved[0] = from[0] + 180.0;
        moved[1] = 180.0 - from[1];
        moved[2] = from[2] + 180.0;
    }
    // Slightly above one half, so that a difference of half a turn, nudged up by rounding, does
    // not add a whole turn.
    constexpr double HALF = 0.5000000000000002;
    for (int n = 0; n < 3; ++n) {
        const double turns = (to[n] - moved[n]) / 360.0;
        double k = std::trunc(turns);
        const double rest = turns - k;
        if (rest > HALF) k += 1.0;
        if (rest < -HALF) k -= 1.0;
        // To be added to the original value, except for channel 1 in the alternate form, where the
        // new value is offset minus value. With from[1] = 100 and to[1] = 80, moved is 80, k is 0
        // and the offset 180, and 180 - 100 gives 80.
        offsets[n] = 360.0 * k + (alternate ? 180.0 : 0.0);
    }
    return alternate;
}

void KFCurveNode::GetClosestEulerCandidate(double* out, const double* angles, KTime time) const {
    // Only three children without a curve on the node itself form an Euler triple; other nodes get
    // their angles back unchanged. The test also matters for the three-slot reference below, which
    // has no room for a further value.
    if (mCurve || GetCount() != 3) {
        std::copy(angles, angles + 3, out);
        return;
    }
    // The reference is the node's own pose at the key before the time, so new angles continue from
    // what is already keyed.
    const KTime previous = GetPreviousKeyTime(time);
    double reference[3] = {0.0, 0.0, 0.0};
    const_cast<KFCurveNode*>(this)->EvaluateCurves(reference, previous);
    EulerClosestEquivalentByOrder(out, angles, reference, mRotationOrder);
}

// ----- Evaluation -----

void KFCurveNode::StoreCandidate(const double* begin, const double* end, KTime time) {
    // A node that writes more values than the store holds keeps none: it is evaluated again.
    const int count = int(end - begin);
    if (count > STORED_VALUES) return;
    std::copy(begin, end, mStoredValues);
    // Evaluate advances its caller's output by this count when it answers from the store, so it
    // must equal what a full evaluation wrote.
    mStoredCount = count;
    mStoredTime = time.Get();
    mStoredState = 2;
}

double* KFCurveNode::Evaluate(double* out, KTime time, int* hint, bool candidate) {
    int localHint = 0;
    if (!hint) hint = &localHint;
    // The warp comes first because the time it yields, in seconds, replaces the caller's time for
    // everything after it: the store test, the curve, the children and the layers. A warp that
    // writes no value leaves the time alone. It gets its own hint, as its keys are not this
    // node's.
    if (mTimeWarp) {
        Values warp(mTimeWarp->GetValueCount());
        int warpHint = 0;
        if (mTimeWarp->Evaluate(warp.Data(), time, &warpHint, candidate) > warp.Data())
            time.SetSecondDouble(warp[0]);
    }
    // Compared after warping, and StoreCandidate saves the warped time too, so the two match. With
    // eFLAG_STORED_ANY_TIME the stored values answer for every time.
    if (candidate && mStoredState == 2 && mLayerId == 0 &&
        (mStoredTime == time.Get() || (mFlags & eFLAG_STORED_ANY_TIME))) {
        std::copy(mStoredValues, mStoredValues + mStoredCount, out);
        return out + mStoredCount;
    }
    // begin stays on the node's own curve value, while values marks where the children's values
    // start; the layer step below needs both positions.
    double* begin = out;
    if (mCurve)
        *out++ = candidate ? mCurve->CandidateEvaluate(time, hint) : mCurve->Evaluate(time, hint);
    double* values = out;
    // On the base layer the children are quaternion components but the output is three Euler
    // angles, so the components are collected aside. A higher layer takes the ordinary path and
    // hands out its raw components, which the Hamilton product below expects.
    const bool quaternionBase = mLayerType == eLAYER_QUATERNION && mLayerId == 0 && GetCount() > 0;
    double quaternion[4] = {0.0, 0.0, 0.0, 1.0};
    if (quaternionBase) {
        for (int i = 0; i < GetCount(); ++i) {
            Values child(Get(i)->GetValueCount());
            if (Get(i)->Evaluate(child.Data(), time, hint, candidate) > child.Data() && i < 4)
                quaternion[i] = child[0];
        }
        values = quaternion;
    } else if (mLayerType == eLAYER_EULER && GetCount() > 0) {
        out = EvaluateRotation(out, time, hint, candidate);
    } else {
        for (KFCurveNode* child : mChildren) out = child->Evaluate(out, time, hint, candidate);
    }
    if (mNextLayer) {
        // The next layer merges the layers above itself before returning, so one step here covers
        // the rest of the chain. It gets no hint, since this node's key position means nothing in
        // another layer's curves.
        Values upper(mNextLayer->GetValueCount());
        mNextLayer->Evaluate(upper.Data(), time, nullptr, candidate);
        const double* u = upper.Data();
        if (GetCount() == 0 && mCurve) {
            if (mLayerType == eLAYER_PLAIN || mLayerType == eLAYER_TRANSLATION)
                begin[0] += u[0];
            else if (mLayerType == eLAYER_SCALING)
                begin[0] *= u[0];
        } else if (GetCount() > 0) {
            // A layer writes its own curve value before its children's; skipping it lines u up
            // with values.
            if (mNextLayer->GetCurve()) ++u;
            const int n = mNextLayer->GetCount();
            if (mLayerType == eLAYER_EULER && GetCount() == 3 && n == 3) {
                KFbxMatrix mv, mu;
                EulerToMatrixByOrder(mRotationOrder, mv, values);
                EulerToMatrixByOrder(mRotationOrder, mu, u);
                // Angles of two rotations cannot simply be added, so both go through matrices in
                // this node's order. The upper layer is the left factor, and swapping the factors
                // would change the result because rotations do not commute.
                MatrixToEulerByOrder(mRotationOrder, values, RotationProduct(mu, mv));
            } else if (mLayerType == eLAYER_SCALING) {
                for (int i = 0; i < n && i < GetCount(); ++i) values[i] *= u[i];
            } else if (mLayerType == eLAYER_QUATERNION && n >= 4) {
                Hamilton(values, values, u);
            } else if (mLayerType == eLAYER_PLAIN || mLayerType == eLAYER_TRANSLATION) {
                for (int i = 0; i < n && i < GetCount(); ++i) values[i] += u[i];
            }
        }
    }
    // Conversion waits until the layers are merged, because they multiply components, not angles.
    if (quaternionBase) {
        KFbxMatrix m;
        KFbxMatrix::SetRotationFromQuaternion(
            m, KFbxVector4(quaternion[0], quaternion[1], quaternion[2], quaternion[3]));
        KFbxVector4 angles;
        KFbxMatrix::ToEulerClamped(angles, m);
        for (int i = 0; i < 3; ++i) *out++ = angles[i];
    }
    // What is kept is the finished result, layers included, which is why the shortcut near the top
    // can skip the layer step.
    if (candidate && mLayerId == 0) StoreCandidate(begin, out, time);
    return out;
}

double* KFCurveNode::EvaluatePerChannel(double* out, KTime time, int* hint, bool candidate) {
    for (KFCurveNode* child : mChildren) out = child->Evaluate(out, time, hint, candidate);
    return out;
}

double* KFCurveNode::EvaluateRotation(double* out, KTime time, int* hint, bool candidate) {
    // The quaternion path takes its key spans from X's curve for all three channels, so it needs
    // three curves, at least two keys on X and the interpolation switch. Anything else is
    // evaluated channel by channel.
    KFCurveNode* x = Get(0);
    if (GetCount() != 3 || !x || !Get(1) || !Get(2) || !x->GetCurve() || !Get(1)->GetCurve() ||
        !Get(2)->GetCurve() || x->GetCurve()->KeyGetCount() < 2 || !mQuaternionInterpolation)
        return EvaluatePerChannel(out, time, hint, candidate);
    // A position such as 2.25 means between keys 2 and 3, a quarter of the way. A whole number is
    // a key itself, and a position outside the keys has no pair to blend; both go per channel, so
    // that exact keys return their own angles and not ones rebuilt from a matrix.
    const double fx = x->GetCurve()->KeyFindExtrapolated(time, hint);
    const int m = int(std::floor(fx)), n = int(std::ceil(fx));
    const int count = x->GetCurve()->KeyGetCount();
    if (m == n || m < 0 || n >= count) return EvaluatePerChannel(out, time, hint, candidate);
    double* result = EvaluateQuaternionPath(out, time, hint, fx);
    if (!result) return EvaluatePerChannel(out, time, hint, candidate);
    // The children's curves did not produce these angles, so their own candidates are cleared. On
    // the base layer each child is given its angle as a stored value, so a later candidate
    // evaluation of that child alone agrees with the compound.
    if (candidate) {
        for (int i = 0; i < 3; ++i) {
            KFCurveNode* child = Get(i);
            child->GetCurve()->CandidateClear();
            if (mLayerId == 0) {
                child->mStoredState = 2;
                child->mStoredTime = time.Get();
                child->mStoredValues[0] = out[i];
                child->mStoredCount = 1;
            }
        }
    }
    return result;
}

// The rotation between keys m and n of X's curve as a blend of quaternions relative to key m;
// NULL for keys that interpolate per channel (constant keys).
double* KFCurveNode::EvaluateQuaternionPath(double* out, KTime time, int* hint, double fx) {
    (void)time;
    KFCurve* cx = Get(0)->GetCurve();
    KFCurve* curves[3] = {cx, Get(1)->GetCurve(), Get(2)->GetCurve()};
    const int count = cx->KeyGetCount();
    const int m = int(std::floor(fx)), n = int(std::ceil(fx));
    // X's key m decides for all three channels, whatever the keys of Y and Z say.
    const uint32_t interpolation = cx->KeyGetInterpolation(m);
    if (interpolation != Attr::CUBIC && interpolation != Attr::LINEAR) return nullptr;
    const bool hasPrevious = m - 1 >= 0, hasNext = n + 1 < count;
    const int64_t tm = cx->KeyGetTime(m).Get(), tn = cx->KeyGetTime(n).Get();
    // A missing neighbour is placed one span away: with keys at 0 s and 1 s alone, tp is -1 s and
    // tq is 2 s. This makes the outer spans equal to the middle one.
    const int64_t tp = hasPrevious ? cx->KeyGetTime(m - 1).Get() : tm - (tn - tm);
    const int64_t tq = hasNext ? cx->KeyGetTime(n + 1).Get() : tn + (tn - tm);
    const double d0 = Seconds(tm - tp), d1 = Seconds(tn - tm), d2 = Seconds(tq - tn);
    const int64_t times[4] = {tp, tm, tn, tq};
    // Search hints, clamped to X's keys. Each call below gets a fresh copy, so one channel's
    // search cannot shift the next one's start.
    const int seeds[4] = {std::max(m - 1, 0), m, n, std::min(n + 1, count - 1)};
    KFbxMatrix r[4];
    for (int s = 0; s < 4; ++s) {
        double angles[3];
        for (int c = 0; c < 3; ++c) {
            int seed = seeds[s];
            angles[c] = curves[c]->Evaluate(KTime(times[s]), &seed);
        }
        EulerToMatrixByOrder(mRotationOrder, r[s], angles);
    }
    // Copied before the loop, which overwrites r[1]. Afterwards every matrix is relative to key m,
    // r[1] being the identity up to rounding, and the last step multiplies rm back in.
    const KFbxMatrix rm = r[1];
    const KFbxMatrix rmT = Transposed3(rm);
    for (auto& matrix : r) matrix = RotationProduct(matrix, rmT);
    // At the ends of the curve the motion is continued evenly instead of using the extrapolated
    // pose: if the step from m to n is 30 degrees about one axis, the pose before becomes -30 and
    // the one after 60.
    if (!hasPrevious) r[0] = Transposed3(r[2]);
    if (!hasNext) r[3] = RotationProduct(r[2], r[2]);
    Quat qp = QuatOf(r[0]), qm = QuatOf(r[1]), qn = QuatOf(r[2]), qq = QuatOf(r[3]);
    // The order matters: each quaternion is compared with its neighbour after that one may have
    // been flipped, so the whole chain ends up in one half of the sphere.
    if (Dot(qm, qp) < 0.0) qm = Negated(qm);
    if (Dot(qn, qm) < 0.0) qn = Negated(qn);
    if (Dot(qq, qn) < 0.0) qq = Negated(qq);
    const double f = fx - m;
    Quat blended;
    if (interpolation == Attr::LINEAR) {
        blended = Blend(qm, qn, f);
    } else {
        Quat a, b, c;
        for (int i = 0; i < 4; ++i) {
            // Component slopes per second over the three spans. A span of zero length keeps the
            // plain difference to avoid dividing by zero, and the TCB branches then use b in its
            // place.
            a.v[i] = d0 != 0.0 ? (qm.v[i] - qp.v[i]) / d0 : qm.v[i] - qp.v[i];
            b.v[i] = d1 != 0.0 ? (qn.v[i] - qm.v[i]) / d1 : qn.v[i] - qm.v[i];
            c.v[i] = d2 != 0.0 ? (qq.v[i] - qn.v[i]) / d2 : qq.v[i] - qn.v[i];
        }
        // The control rotation of Bezier values as X, Y, Z angles, relative to key m.
        auto control = [&](const double* angles) {
            KFbxMatrix matrix;
            KFbxMatrix::SetEulerRotation(matrix, angles[0], angles[1], angles[2]);
            return QuatOf(RotationProduct(matrix, rmT));
        };
        Quat e, fq;
        const uint32_t modeM = cx->KeyGetTangentMode(m);
        if (modeM == Attr::TCB) {
            double t, cc, bb;
            TcbOf(cx, m, t, cc, bb);
            // The outgoing control lies a third of the span along the tangent, hence d1 / 3. With
            // tension, continuity and bias all 0 the tangent is (a + b) / 2.
            const Quat& first = d0 == 0.0 ? b : a;
            for (int i = 0; i < 4; ++i)
                e.v[i] = qm.v[i] +
                         ((1 - t) / 2) *
                             ((1 + bb) * (1 + cc) * first.v[i] + (1 - bb) * (1 - cc) * b.v[i]) *
                             (d1 / 3.0);
        } else if (modeM & Attr::AUTO) {
            double autos[4];
            autos[0] = cx->KeyGetRightAuto(m);
            for (int c2 = 1; c2 < 3; ++c2) {
                const int k = KeyAt(curves[c2], tm);
                autos[c2] = k > 0 ? curves[c2]->KeyGetRightAuto(k) : 0.0;
            }
            // The scalar component has no channel of its own and takes the mean of the three: 0.3,
            // 0.6 and 0 give 0.3.
            autos[3] = (autos[0] + autos[1] + autos[2]) / 3.0;
            for (int i = 0; i < 4; ++i)
                e.v[i] = qm.v[i] + KFCurveAuto::RightDerivative(float(autos[i]), float(a.v[i]),
                                                                float(b.v[i])) *
                                       (d1 / 3.0);
        } else {
            double angles[3];
            angles[0] = cx->KeyGetRightBezierTangent(m);
            for (int c2 = 1; c2 < 3; ++c2) {
                const int k = KeyAt(curves[c2], tm);
                // Y or Z may have no key at this time. The curve's value a third of the way into
                // the span then stands in for the handle: for keys at 0 s and 3 s it is read at 1
                // s, and at 2 s for the left handle of key n.
                angles[c2] = k >= 0 ? curves[c2]->KeyGetRightBezierTangent(k)
                                    : curves[c2]->Evaluate(KTime(tm + (tn - tm) / 3));
            }
            e = control(angles);
        }
        const uint32_t modeN = cx->KeyGetTangentMode(n);
        if (modeN == Attr::TCB) {
            double t, cc, bb;
            TcbOf(cx, n, t, cc, bb);
            // Mirror image of key m: the control lies before the key, so the tangent is
            // subtracted, and the continuity signs are swapped for the incoming side.
            const Quat& last = d2 == 0.0 ? b : c;
            for (int i = 0; i < 4; ++i)
                fq.v[i] =
                    qn.v[i] - ((1 - t) / 2) *
                                  ((1 + bb) * (1 - cc) * b.v[i] + (1 - bb) * (1 + cc) * last.v[i]) *
                                  (d1 / 3.0);
        } else if (modeN & Attr::AUTO) {
            double autos[4];
            autos[0] = cx->KeyGetLeftAuto(n);
            for (int c2 = 1; c2 < 3; ++c2) {
                const int k = KeyAt(curves[c2], tn);
                // A channel with no key at this time, or whose last key is here, borrows X's
                // value.
                autos[c2] = (k >= 0 && k < curves[c2]->KeyGetCount() - 1)
                                ? curves[c2]->KeyGetLeftAuto(k)
                                : autos[0];
            }
            autos[3] = (autos[0] + autos[1] + autos[2]) / 3.0;
            for (int i = 0; i < 4; ++i)
                fq.v[i] = qn.v[i] - KFCurveAuto::LeftDerivative(float(autos[i]), float(b.v[i]),
                                                                float(c.v[i])) *
                                        (d1 / 3.0);
        } else {
            double angles[3];
            angles[0] = cx->KeyGetLeftBezierTangent(n);
            for (int c2 = 1; c2 < 3; ++c2) {
                const int k = KeyAt(curves[c2], tn);
                angles[c2] = k >= 0 ? curves[c2]->KeyGetLeftBezierTangent(k)
                                    : curves[c2]->Evaluate(KTime(tn - (tn - tm) / 3));
            }
            fq = control(angles);
        }
        // The controls may have come from matrices with an arbitrary sign, so the chain qm, e, fq,
        // qn is aligned again, in that order, before blending.
        if (Dot(e, qm) < 0.0) e = Negated(e);
        if (Dot(fq, e) < 0.0) fq = Negated(fq);
        if (Dot(qn, fq) < 0.0) qn = Negated(qn);
        // A cubic Bezier by repeated blending: f = 0 gives qm, f = 1 gives qn, and f = 0.5 weighs
        // the four by 1/8, 3/8, 3/8 and 1/8.
        const Quat ab = Blend(qm, e, f), bc = Blend(e, fq, f), cd = Blend(fq, qn, f);
        blended = Blend(Blend(ab, bc, f), Blend(bc, cd, f), f);
    }
    (void)hint;
    // Undoes the step relative to key m. rm has to be the right factor, matching the product with
    // its transpose above.
    const KFbxMatrix rotation = RotationProduct(MatrixOfQuat(blended), rm);
    MatrixToEulerByOrder(mRotationOrder, out, rotation);
    return out + 3;
}

double* KFCurveNode::EvaluateLayer(double* out, KTime time, int layerId, int* hint) {
    // Without the layers flag every request is answered from layer 0.
    if (!(mFlags & eFLAG_LAYERS)) layerId = 0;
    if (mLayerId == layerId) {
        if (mCurve) *out++ = mCurve->Evaluate(time, hint);
        if (mLayerType == eLAYER_EULER && GetCount() > 0)
            return EvaluateRotation(out, time, hint, false);
        for (KFCurveNode* child : mChildren) out = child->EvaluateLayer(out, time, layerId, hint);
        return out;
    }
    // IDs rise along the chain, so once this node's ID has passed the wanted one the layer does
    // not exist. out then comes back unmoved, which tells the caller that nothing was written.
    if (mLayerId < layerId && mNextLayer)
        return mNextLayer->EvaluateLayer(out, time, layerId, hint);
    return out;
}

int KFCurveNode::GetValueCount() const {
    int children = 0;
    for (const KFCurveNode* child : mChildren) children += child->GetValueCount();
    // Room to reserve rather than an exact count: X, Y, Z write three values but count as four.
    // The fourth slot lets quaternion code read four components from a buffer sized with this.
    return (mCurve ? 1 : 0) + std::max(children, GetCount() > 0 ? 4 : 0);
}

// ----- Keys -----

double* KFCurveNode::KeyAppendFast(KTime time, double* values, bool eulerFix) {
    // Values are consumed in the order Evaluate writes them, the node's own curve first and then
    // each child, and the returned pointer is just past the last one used.
    if (mCurve) mCurve->KeyAppendFast(time, float(*values++));
    // The fix runs before the keys are appended, while the previous key is still the reference,
    // and overwrites the caller's three angles. The children get false because the triple has
    // already been treated as a whole.
    if (eulerFix && GetCount() == 3) {
        double fixed[3];
        GetClosestEulerCandidate(fixed, values, time);
        std::copy(fixed, fixed + 3, values);
    }
    for (KFCurveNode* child : mChildren) values = child->KeyAppendFast(time, values, false);
    return values;
}

void KFCurveNode::Replace(KFCurveNode* source, KTime start, KTime stop, bool exactSpan,
                          bool keyEnds, KTime offset) {
    if (!source) return;
    const bool eulerTriple = GetCount() == 3 && source->GetCount() == 3;
    if (mLayerType == eLAYER_EULER && eulerTriple) {
        KFCurve* mine[3];
        KFCurve* theirs[3];
        for (int i = 0; i < 3; ++i) {
            mine[i] = Get(i)->GetCurve();
            theirs[i] = source->Get(i)->GetCurve();
            // Checked for all three channels before anything is changed, so a triple is replaced
            // completely or not at all.
            if (!mine[i] || !theirs[i]) return;
        }
        // start and stop are source times; the same span in this node's curves lies offset later.
        const KTime shiftedStart(start.Get() + offset.Get()),
            shiftedStop(stop.Get() + offset.Get());
        double d0[3], d1[3], s0[3], s1[3];
        for (int i = 0; i < 3; ++i) {
            d0[i] = mine[i]->Evaluate(shiftedStart);
            d1[i] = mine[i]->Evaluate(shiftedStop);
            s0[i] = theirs[i]->Evaluate(start);
            s1[i] = theirs[i]->Evaluate(stop);
        }
        double o0[3] = {0.0, 0.0, 0.0}, o1[3];
        bool a0 = false;
        double position = -1.0;
        for (int i = 0; i < 3; ++i) position = std::max(position, mine[i]->KeyFind(shiftedStart));
        // Above 0 when at least one channel has a key before the insertion point. Otherwise there
        // is nothing to join at the start and the source keeps its angles.
        if (position > 0.0) {
            a0 = EulerContinuityOffset(o0, s0, d0);
            // The inserted keys will end at moved values, so the source's stop pose must move as
            // well before the far side is matched. If the start needs 360 on X and the source
            // stops at 20, the later keys have to meet 380.
            s1[0] += o0[0];
            s1[2] += o0[2];
            s1[1] = a0 ? o0[1] - s1[1] : s1[1] + o0[1];
        }
        // Here the roles are reversed: the offset moves this node's own pose at the stop to the
        // end of the inserted keys. Just the middle channel is mirrored in the alternate form,
        // hence the i == 1 tests below.
        const bool a1 = EulerContinuityOffset(o1, d1, s1);
        for (int i = 0; i < 3; ++i)
            mine[i]->ReplaceAddingValue(*theirs[i], start, stop, float(o0[i]), float(o1[i]),
                                        i == 1 && a0, i == 1 && a1, exactSpan, keyEnds, offset);
        return;
    }
    if (mLayerType == eLAYER_QUATERNION) {
        if (GetCount() != source->GetCount()) return;
        double a[4] = {}, b[4] = {};
        // Both ends are sampled before the loop, since replacing the first component's keys would
        // already change them.
        Values startValues(GetValueCount()), stopValues(GetValueCount());
        EvaluateCurves(startValues.Data(), KTime(start.Get() + offset.Get()));
        EvaluateCurves(stopValues.Data(), KTime(stop.Get() + offset.Get()));
        for (int i = 0; i < 4; ++i) {
            a[i] = startValues[i];
            b[i] = stopValues[i];
        }
        // Interpolated components need not have unit length. The length at each end is handed on
        // as a scale for the source values: (0.5, 0.5, 0, 0) gives about 0.707.
        const double startScale = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2] + a[3] * a[3]);
        const double stopScale = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2] + b[3] * b[3]);
        for (int i = 0; i < GetCount() && i < 4; ++i) {
            KFCurve* mine = Get(i)->GetCurve();
            KFCurve* theirs = source->Get(i)->GetCurve();
            if (mine && theirs)
                mine->ReplaceScalingValue(*theirs, start, stop, float(startScale), float(stopScale),
                                          exactSpan, keyEnds, offset);
        }
        return;
    }
    if (mCurve && source->mCurve)
        mCurve->Replace(*source->mCurve, start, stop, exactSpan, keyEnds, offset);
    // Children are paired by position, not by name. Differing counts leave the children untouched,
    // though the node's own curve has been replaced by then.
    if (GetCount() == source->GetCount())
        for (int i = 0; i < GetCount(); ++i)
            Get(i)->Replace(source->Get(i), start, stop, exactSpan, keyEnds, offset);
}

}  // namespace QOR::Fbx
