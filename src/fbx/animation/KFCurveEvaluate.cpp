// Evaluation, tangents and extrapolation of KFCurve.
#include <algorithm>
#include <bit>
#include <cmath>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveSpan.h"

namespace QOR::Fbx {

namespace {

using Attr = KFCurveKeyAttribute;

// The 0x900 form is 0x100 with the 0x800 bit added, so this test accepts an auto key whether or
// not that bit is set. The match is on the whole masked field, so a key carrying other mode bits
// besides these fails it.
bool IsAutoMode(uint32_t flags) {
    const uint32_t mode = flags & Attr::TANGENT_MODE;
    return mode == 0x100 || mode == 0x900;
}
// Same scheme as IsAutoMode: 0xC00 is 0x400 plus the 0x800 bit. For these keys a data slot holds a
// slope in value per second rather than an auto value.
bool IsUserMode(uint32_t flags) {
    const uint32_t mode = flags & Attr::TANGENT_MODE;
    return mode == 0x400 || mode == 0xC00;
}
bool IsTcbMode(uint32_t flags) { return (flags & Attr::TANGENT_MODE) == Attr::TCB; }
bool IsCubic(uint32_t flags) { return (flags & Attr::INTERPOLATION) == Attr::CUBIC; }

// At u = 1 rounding can leave the result slightly off b, so the evaluators return the end key's
// value directly instead of relying on this.
float Lerp(float a, float b, float u) { return a + (b - a) * u; }

// de Casteljau of a cubic Bezier with control values p0..p3 at u.
float Bezier(float p0, float p1, float p2, float p3, float u) {
    const float a = Lerp(p0, p1, u), b = Lerp(p1, p2, u), c = Lerp(p2, p3, u);
    const float d = Lerp(a, b, u), e = Lerp(b, c, u);
    return Lerp(d, e, u);
}

// Derivative over u of the same Bezier, 3 x (de Casteljau of the differences).
float BezierSlope(float p0, float p1, float p2, float p3, float u) {
    const float d0 = p1 - p0, d1 = p2 - p1, d2 = p3 - p2;
    const float a = Lerp(d0, d1, u), b = Lerp(d1, d2, u);
    return 3.0f * Lerp(a, b, u);
}

// Flushes rounding noise around zero to exactly 0, so that a nearly zero slope compares equal to a
// nearly zero range limit in AutoFromDerivative.
float Small(float value) { return std::fabs(value) < 1e-5f ? 0.0f : value; }

// The root of a A^2 + b A + c = 0; the larger or the smaller.
float QuadraticRoot(double a, double b, double c, bool larger) {
    // Rounding can push a discriminant that should be 0 slightly below it; the clamp keeps sqrt
    // from returning NaN.
    const double discriminant = std::max(0.0, b * b - 4.0 * a * c);
    const double root = std::sqrt(discriminant);
    const double r1 = (-b - root) / (2.0 * a), r2 = (-b + root) / (2.0 * a);
    // The sign of a decides which of r1 and r2 is greater, so they are compared rather than picked
    // by formula. The coefficient a must not be 0; the callers here pass plus or minus 0.004.
    return float(larger ? std::max(r1, r2) : std::min(r1, r2));
}

// Inverse of LeftDerivative and RightDerivative: finds the auto value that yields slope d between
// the given neighbour slopes. Those functions are linear for auto values from -500 to 500 and gain
// a quadratic term outside, so the code first finds which region d falls in and then inverts that
// piece. Any change to the forward formulas must be repeated here.
float AutoFromDerivative(float d, float left, float right, bool leftSide) {
    d = Small(d);
    const float c = Small(3.0f * left - 2.0f * right);  // left side at 500
    const float e = Small(3.0f * right - 2.0f * left);  // right side at 500
    // The derivative of this side at +500 and at -500.
    const float at500 = leftSide ? c : e;
    const float atMinus500 = leftSide ? e : c;
    // Which end is lower depends on the side and on which slope is steeper, so the limits are
    // sorted before the range test.
    const float low = std::min(at500, atMinus500), high = std::max(at500, atMinus500);
    const float spread = leftSide ? left - right : right - left;
    if (d >= low && d <= high) {
        // With equal slopes every auto value in the linear region gives the same derivative, so 0
        // stands for them all and the division by a near-zero spread is avoided.
        if (std::fabs(left - right) < 1e-5f) return 0.0f;
        // Solves the blend for the auto value. On the left side with left = 2, right = 4 and d = 3
        // this is (600 - 200 - 400) / -2 = 0, and d = 2 gives -200 / -2 = 100.
        return (200.0f * d - 100.0f * left - 100.0f * right) / spread;
    }
    // Outside: the region whose end value lies on d's side.
    const bool lowAt500 = leftSide ? left <= right : left > right;
    // True when d lies past the +500 end, false when it lies past the -500 end.
    const bool above = lowAt500 ? d < at500 : d > at500;
    bool grows = leftSide ? left > right : right > left;
    // Repeats the tie rule of RightDerivative, where equal slopes count as growing, so that the
    // sign of h matches the forward curve.
    if (!leftSide && std::fabs(left - right) < 1e-5f) grows = right >= left;
    const double k = double(spread) / 200.0;
    const double mid = (double(left) + double(right)) / 2.0;
    if (above) {
        // The forward formula mid + k a + h ((a - 500) / 500)^2, multiplied out and set equal to
        // d. For the left side with left = right = 1 and d = -999, h is -1000, the coefficients
        // are -0.004, 4 and 0, and the roots are 0 and 1000. The larger is the one beyond 500, and
        // LeftDerivative(1000, 1, 1) gives -999 again.
        const double h = grows ? 1000.0 : -1000.0;
        return QuadraticRoot(h / 250000.0, k - 2.0 * h / 500.0, h + mid - d, true);
    }
    // The same expansion around -500, with the sign of h reversed and the smaller root taken,
    // since the answer must lie below -500.
    const double h = grows ? -1000.0 : 1000.0;
    return QuadraticRoot(h / 250000.0, k + 2.0 * h / 500.0, h + mid - d, false);
}

}  // namespace

// Blends the two neighbour slopes by the auto value a: 100 gives the left slope, -100 the right
// one and 0 their mean. With left = 2 and right = 4, a = 0 gives 3 and a = 500 gives 3 * 2 - 2 * 4
// = -2. AutoFromDerivative inverts this.
float KFCurveAuto::LeftDerivative(float a, float left, float right) {
    // Returning the slope itself at plus and minus 100 keeps it free of rounding from the blend.
    if (std::fabs(a - 100.0f) < 1e-5f) return left;
    if (std::fabs(a + 100.0f) < 1e-5f) return right;
    float d = ((100.0f - a) / 100.0f * right + (a + 100.0f) / 100.0f * left) / 2.0f;
    if (a > 500.0f) {
        const float s = (a - 500.0f) / 500.0f;
        // Past 500 the linear blend goes on and a squared term joins it, starting from 0 at the
        // limit so there is no jump. It lets the tangent steepen even when both slopes are equal
        // and the blend alone could not move.
        d += s * s * (left > right ? 1000.0f : -1000.0f);
    } else if (a < -500.0f) {
        const float s = (a + 500.0f) / -500.0f;
        d += s * s * (left > right ? -1000.0f : 1000.0f);
    }
    return d;
}

// Mirror image of LeftDerivative: 100 gives the right slope and -100 the left. RightDerivative(a)
// and LeftDerivative(-a) therefore agree between -500 and 500, which is what makes a negated auto
// value continue a tangent smoothly through a key.
float KFCurveAuto::RightDerivative(float a, float left, float right) {
    if (std::fabs(a - 100.0f) < 1e-5f) return right;
    if (std::fabs(a + 100.0f) < 1e-5f) return left;
    float d = ((100.0f - a) / 100.0f * left + (a + 100.0f) / 100.0f * right) / 2.0f;
    // Equal slopes count as growing here, so a large positive value steepens the right side
    // upwards, while in LeftDerivative the same tie goes downwards.
    const bool grows = std::fabs(left - right) < 1e-5f ? right >= left : right > left;
    if (a > 500.0f) {
        const float s = (a - 500.0f) / 500.0f;
        d += s * s * (grows ? 1000.0f : -1000.0f);
    } else if (a < -500.0f) {
        const float s = (a + 500.0f) / -500.0f;
        d += s * s * (grows ? -1000.0f : 1000.0f);
    }
    return d;
}

float KFCurveAuto::LeftAuto(float d, float left, float right) {
    return AutoFromDerivative(d, left, right, true);
}

float KFCurveAuto::RightAuto(float d, float left, float right) {
    return AutoFromDerivative(d, left, right, false);
}

// ----- Slopes, clamping, derivatives -----

void KFCurve::Slopes(int i, float& left, float& right) const {
    left = right = 0.0f;
    if (mKeyCount < 2) return;
    if (i < mKeyCount - 1) right = (Key(i + 1).mValue - Key(i).mValue) / float(Seconds(i, i + 1));
    if (i > 0) left = (Key(i).mValue - Key(i - 1).mValue) / float(Seconds(i - 1, i));
    if (i == 0) left = right;
    if (i == mKeyCount - 1) right = left;
}

// Reports which tangents of a clamped auto key must be horizontal because a neighbour has
// practically the same value (within 0.0001), which keeps the curve from overshooting between
// them. An unbroken key must keep both sides alike, so a match on one side usually flattens the
// other too.
void KFCurve::KeyIsClamped(int i, bool& leftFlat, bool& rightFlat) const {
    leftFlat = rightFlat = false;
    const uint32_t flags = KeyGetFlags(i);
    if (!(flags & Attr::AUTO) || !(flags & Attr::CLAMP)) return;
    const float x = Key(i).mValue;
    const bool broken = (flags & Attr::BREAK) != 0;
    bool previousCubic = false;
    // The left side can only be flat through a cubic piece, and the interpolation of the piece
    // before key i is held by key i - 1.
    if (i >= 1 && IsCubic(KeyGetFlags(i - 1))) {
        previousCubic = true;
        if (std::fabs(x - Key(i - 1).mValue) <= 0.0001f) {
            leftFlat = true;
            if (!broken) {
                rightFlat = true;
                return;
            }
        }
    }
    if (i < mKeyCount - 1 && std::fabs(x - Key(i + 1).mValue) <= 0.0001f) {
        rightFlat = true;
        if (!broken && previousCubic) leftFlat = true;
    }
}

// Slope arriving at key i from tension t, continuity c and bias b. With all three at 0 it is the
// mean of the two neighbour slopes: 2 and 6 give 4. The last key has no outgoing slope and scales
// the incoming one alone. Key i - 1 must exist, so i must be at least 1.
float KFCurve::TcbIncoming(int i, float t, float c, float b) const {
    const float in = (Key(i).mValue - Key(i - 1).mValue) / float(Seconds(i - 1, i));
    if (i == mKeyCount - 1) return (1.0f - t) * (1.0f - c) * (1.0f + b) * in;
    const float out = (Key(i + 1).mValue - Key(i).mValue) / float(Seconds(i, i + 1));
    return (1.0f - t) / 2.0f * ((1.0f - c) * (1.0f + b) * in + (1.0f + c) * (1.0f - b) * out);
}

float KFCurve::KeyGetRightDerivative(int i) const {
    // The last key has no outgoing piece and takes its incoming slope. KeyGetLeftDerivative sends
    // key 0 here in the same way; with at least two keys these are different keys, so the two
    // methods cannot call each other endlessly.
    if (i >= mKeyCount - 1) return mKeyCount >= 2 ? KeyGetLeftDerivative(mKeyCount - 1) : 0.0f;
    const KFCurveKeyAttribute* k = Key(i).mAttribute;
    const uint32_t flags = k ? k->mFlags : 0;
    switch (flags & Attr::INTERPOLATION) {
        case Attr::CONSTANT:
            return 0.0f;
        case Attr::LINEAR:
            return (Key(i + 1).mValue - Key(i).mValue) / float(Seconds(i, i + 1));
        case Attr::CUBIC:
            break;
        default:
            return 0.0f;
    }
    if (IsAutoMode(flags)) {
        bool leftFlat = false, rightFlat = false;
        KeyIsClamped(i, leftFlat, rightFlat);
        if (rightFlat) return 0.0f;
        // An auto value near 0 with PLAIN_SLOPE uses the line from the previous to the next key
        // instead of the mean of two slopes. The two differ when keys are unevenly spaced: values
        // 0, 2, 8 at 0, 1 and 3 seconds give 8 / 3, about 2.67, against a mean of 2.5.
        if ((flags & Attr::PLAIN_SLOPE) && std::fabs(k->mData[0]) < 0.01f) {
            const int j = i > 0 ? i - 1 : i;
            return (Key(i + 1).mValue - Key(j).mValue) / float(Seconds(j, i + 1));
        }
        float left = 0.0f, right = 0.0f;
        Slopes(i, left, right);
        return KFCurveAuto::RightDerivative(k->mData[0], left, right);
    }
    if (IsTcbMode(flags)) {
        const float t = k->mData[0], c = k->mData[1], b = k->GetBias();
        const float out = (Key(i + 1).mValue - Key(i).mValue) / float(Seconds(i, i + 1));
        // Key 0 has no incoming slope, so the outgoing one is used alone, without the halving.
        if (i == 0) return (1.0f - t) * (1.0f - c) * (1.0f - b) * out;
        const float in = (Key(i).mValue - Key(i - 1).mValue) / float(Seconds(i - 1, i));
        return (1.0f - t) / 2.0f * ((1.0f + c) * (1.0f + b) * in + (1.0f - c) * (1.0f - b) * out);
    }
    if (IsUserMode(flags)) return k->mData[0];
    return 0.0f;
}

// The piece arriving at key i belongs to key i - 1: its interpolation is in that key's flags and
// its end tangent in that key's mData[1]. How that number is read, as auto value or as slope,
// depends on the mode of key i if it is cubic, otherwise on the mode of key i - 1. The setters
// below must follow the same choice.
float KFCurve::KeyGetLeftDerivative(int i) const {
    if (i <= 0) return mKeyCount >= 2 ? KeyGetRightDerivative(0) : 0.0f;
    if (i >= mKeyCount) return 0.0f;
    const KFCurveKeyAttribute* p = Key(i - 1).mAttribute;
    const KFCurveKeyAttribute* k = Key(i).mAttribute;
    const uint32_t pf = p ? p->mFlags : 0, kf = k ? k->mFlags : 0;
    const bool last = i == mKeyCount - 1;
    auto straight = [&]() {
        // The last key has no next key, so the line ends at the key itself.
        const int j = last ? i : i + 1;
        return (Key(j).mValue - Key(i - 1).mValue) / float(Seconds(i - 1, j));
    };
    switch (pf & Attr::INTERPOLATION) {
        case Attr::CONSTANT:
            return 0.0f;
        case Attr::LINEAR:
            return (Key(i).mValue - Key(i - 1).mValue) / float(Seconds(i - 1, i));
        case Attr::CUBIC:
            break;
        default:
            return 0.0f;
    }
    float left = 0.0f, right = 0.0f;
    const uint32_t kInterpolation = kf & Attr::INTERPOLATION;
    if (kInterpolation == Attr::CUBIC) {
        if (IsAutoMode(kf)) {
            bool leftFlat = false, rightFlat = false;
            KeyIsClamped(i, leftFlat, rightFlat);
            if (leftFlat) return 0.0f;
            float u = p->mData[1];
            // A TCB key uses mData[1] for its continuity, so no left auto value is stored there. A
            // broken key takes 100, the plain left slope; an unbroken one negates its own right
            // auto value so both sides share a slope. With slopes 2 and 6 and a right value of 50,
            // both sides come to 5.
            if (IsTcbMode(pf)) u = (kf & Attr::BREAK) ? 100.0f : (!last ? -k->mData[0] : 0.0f);
            if ((kf & Attr::PLAIN_SLOPE) && std::fabs(u) < 0.01f) return straight();
            Slopes(i, left, right);
            return KFCurveAuto::LeftDerivative(u, left, right);
        }
        if (IsTcbMode(kf)) return TcbIncoming(i, k->mData[0], k->mData[1], k->GetBias());
        const uint32_t mode = kf & Attr::TANGENT_MODE;
        if (mode == Attr::USER) {
            // The slot is a slope only when the previous key is not TCB. Otherwise the unbroken
            // key's own right slope serves for both sides.
            if (!IsTcbMode(pf)) return p->mData[1];
            return !last ? k->mData[0] : 0.0f;
        }
        if (mode == (Attr::USER | Attr::BREAK)) {
            if (!IsTcbMode(pf)) return p->mData[1];
            // Here the settings of the previous key, not of key i, shape the tangent, while the
            // neighbour slopes are those around key i.
            return TcbIncoming(i, p->mData[0], p->mData[1], p->GetBias());
        }
        return 0.0f;
    }
    if (kInterpolation != Attr::LINEAR && kInterpolation != Attr::CONSTANT) return 0.0f;
    // Key i is linear or constant and has no cubic tangent mode to apply, so the previous key's
    // mode tells how mData[1] is read.
    if (IsAutoMode(pf)) {
        const float u = p->mData[1];
        if ((pf & Attr::PLAIN_SLOPE) && std::fabs(u) < 0.01f) return straight();
        Slopes(i, left, right);
        return KFCurveAuto::LeftDerivative(u, left, right);
    }
    if (IsUserMode(pf)) return p->mData[1];
    // Arriving at a linear key, the TCB piece takes the slope of the line that follows, so the
    // join has no corner.
    if (IsTcbMode(pf) && kInterpolation == Attr::LINEAR)
        return !last ? KeyGetRightDerivative(i) : 0.0f;
    return 0.0f;
}

// Returns the stored auto value where there is one, and otherwise converts the actual slope back
// through RightAuto. With honourClamping, a key held flat is converted too, so the result
// describes the horizontal tangent and not the stored number it overrides.
float KFCurve::KeyGetRightAuto(int i, bool honourClamping) const {
    const uint32_t flags = KeyGetFlags(i);
    if (IsCubic(flags) && IsAutoMode(flags)) {
        bool leftFlat = false, rightFlat = false;
        if (honourClamping) KeyIsClamped(i, leftFlat, rightFlat);
        if (!rightFlat) return Key(i).mAttribute->mData[0];
    }
    if (i >= mKeyCount - 1) return 0.0f;
    float left = 0.0f, right = 0.0f;
    Slopes(i, left, right);
    return KFCurveAuto::RightAuto(KeyGetRightDerivative(i), left, right);
}

float KFCurve::KeyGetLeftAuto(int i, bool honourClamping) const {
    if (i <= 0) {
        const uint32_t flags = mKeyCount > 0 ? KeyGetFlags(0) : 0;
        return IsCubic(flags) && IsAutoMode(flags) ? Key(0).mAttribute->mData[0] : 0.0f;
    }
    const uint32_t pf = KeyGetFlags(i - 1), kf = KeyGetFlags(i);
    if ((pf & Attr::INTERPOLATION) == Attr::CONSTANT) return 0.0f;
    // An auto value of 100 means exactly the left slope, which is the slope of a linear piece.
    if ((pf & Attr::INTERPOLATION) == Attr::LINEAR) return 100.0f;
    if (IsCubic(kf) && IsAutoMode(kf)) {
        bool leftFlat = false, rightFlat = false;
        if (honourClamping) KeyIsClamped(i, leftFlat, rightFlat);
        if (!leftFlat) {
            // Same replacement as in KeyGetLeftDerivative, because a TCB key keeps its continuity
            // in mData[1].
            if (IsCubic(pf) && IsTcbMode(pf))
                return (kf & Attr::BREAK) ? 100.0f : -Key(i).mAttribute->mData[0];
            return Key(i - 1).mAttribute->mData[1];
        }
    }
    float left = 0.0f, right = 0.0f;
    Slopes(i, left, right);
    return KFCurveAuto::LeftAuto(KeyGetLeftDerivative(i), left, right);
}

float KFCurve::KeyGetRightBezierTangent(int i) const {
    if (mKeyCount == 0) return 0.0f;
    if (mKeyCount == 1 || i >= mKeyCount - 1) return Key(mKeyCount - 1).mValue;
    switch (KeyGetInterpolation(i)) {
        case Attr::CONSTANT:
            return Key(i).mValue;
        case Attr::LINEAR:
        case Attr::CUBIC:
            return Key(i).mValue + KeyGetRightDerivative(i) * float(Seconds(i, i + 1)) / 3.0f;
        default:
            return 0.0f;
    }
}

float KFCurve::KeyGetLeftBezierTangent(int i) const {
    if (mKeyCount == 0) return 0.0f;
    if (mKeyCount == 1 || i <= 0) return Key(0).mValue;
    switch (KeyGetInterpolation(i - 1)) {
        case Attr::CONSTANT:
            return Key(i).mValue;
        case Attr::LINEAR:
        case Attr::CUBIC:
            return Key(i).mValue - KeyGetLeftDerivative(i) * float(Seconds(i - 1, i)) / 3.0f;
        default:
            return 0.0f;
    }
}

// ----- Evaluation -----

float KFCurve::SolveWeighted(float w1, float w2, float target) {
    // The time Bezier run backwards (control values 1, 1 - w2, w1, 0); s = 1 - t.
    auto f = [&](float t) { return Bezier(1.0f, 1.0f - w2, w1, 0.0f, t) - target; };
    float t0 = 0.0f, t1 = 1.0f;
    float f0 = f(t0), f1 = f(t1);
    // t1 holds the better of the two guesses, as each step starts from it and the result is read
    // from it.
    if (std::fabs(f1) > std::fabs(f0)) {
        std::swap(t0, t1);
        std::swap(f0, f1);
    }
    for (int step = 0; step < 15; ++step) {
        // Equal errors would make the secant step divide by zero.
        if (f1 == f0) break;
        const float t = t1 + f1 * (t0 - t1) / (f1 - f0);
        const float ft = f(t);
        // Decided before the guesses shift, since it compares with the old t1; the new guess is
        // still stored before leaving the loop.
        const bool done = std::fabs(t - t1) < 1e-6f || ft == 0.0f;
        t0 = t1;
        f0 = f1;
        t1 = t;
        f1 = ft;
        if (done) break;
    }
    return 1.0f - t1;
}

// Takes a fractional key index, where 2.25 is a quarter of the way from key 2 to key 3, and clamps
// it to the keys present. A curve without keys returns its own mValue.
float KFCurve::EvaluateIndex(double index) const {
    if (mKeyCount == 0) return mValue;
    if (mKeyCount == 1) return Key(0).mValue;
    // Written as a negated test so that NaN becomes 0 as well as negative numbers.
    if (!(index >= 0.0)) index = 0.0;
    if (index > double(mKeyCount - 1)) index = double(mKeyCount - 1);
    const int a = int(std::floor(index)), b = int(std::ceil(index));
    if (a == b) return Key(a).mValue;
    return KFCurveSpan(*this, a).EvaluateIndex(index);
}

// ----- Spans -----

KFCurveSpan::KFCurveSpan(const KFCurve& curve, int i) {
    if (i < 0 || i + 1 >= curve.mKeyCount) return;
    const int j = i + 1;
    mFirst = i;
    mStart = curve.Key(i).mTime;
    mStop = curve.Key(j).mTime;
    mSeconds = curve.Seconds(i, j);
    mFlags = curve.KeyGetFlags(i);
    mValue0 = curve.Key(i).mValue;
    mValue1 = curve.Key(j).mValue;
    if ((mFlags & Attr::INTERPOLATION) != Attr::CUBIC) return;
    const float span = float(mSeconds);
    const float ra = curve.KeyGetRightDerivative(i), lb = curve.KeyGetLeftDerivative(j);
    if (!(mFlags & Attr::WEIGHTED)) {
        // The control points lie a third of the span from each end in time, so a slope times a
        // third of the span is the rise to them.
        mControl1 = mValue0 + ra * span / 3.0f;
        mControl2 = mValue1 - lb * span / 3.0f;
        return;
    }
    mWeight1 = curve.KeyGetRightTangentWeight(i);
    mWeight2 = curve.KeyGetLeftTangentWeight(j);
    // The control point moves in time to the weight's share of the span, so its rise is scaled by
    // the same weight; that keeps the end slope unchanged whatever the weight.
    mControl1 = mValue0 + ra * span * mWeight1;
    mControl2 = mValue1 - lb * span * mWeight2;
}

KFCurveSpan KFCurveSpan::Around(const KFCurve& curve, KTime time, int* hint) {
    const double index = curve.KeyFind(time, hint);
    // A whole index means there is no piece with the time strictly inside, so a default span is
    // returned.
    if (std::floor(index) == index) return KFCurveSpan();
    KFCurveSpan span(curve, int(std::floor(index)));
    return span.Holds(time) ? span : KFCurveSpan();
}

float KFCurveSpan::Evaluate(KTime time) const {
    return EvaluateIndex(KFCurve::IndexAfter(mFirst, mStart, mSeconds, time.Get()));
}

void KFCurveSpan::Evaluate(const int64_t* times, int count, float* values) const {
    // Only the unweighted cubic case gains from the loop below; the rest go through EvaluateIndex
    // one time at a time.
    if ((mFlags & Attr::INTERPOLATION) != Attr::CUBIC || (mFlags & Attr::WEIGHTED)) {
        for (int i = 0; i < count; ++i)
            values[i] = EvaluateIndex(KFCurve::IndexAfter(mFirst, mStart, mSeconds, times[i]));
        return;
    }
    // The plain cubic piece as EvaluateIndex takes it, with the span read once (the values
    // written might otherwise alias it) and the control differences of the first de Casteljau
    // step, the same for every time, formed once.
    const int first = mFirst;
    const int64_t start = mStart;
    const double seconds = mSeconds;
    const float p0 = mValue0, p1 = mControl1, p2 = mControl2, p3 = mValue1;
    const float d0 = p1 - p0, d1 = p2 - p1, d2 = p3 - p2;
    for (int i = 0; i < count; ++i) {
        const double index = KFCurve::IndexAfter(first, start, seconds, times[i]);
        // The same end tests as in EvaluateIndex, so a batch and a single call agree at and beyond
        // the keys.
        if (index <= first) {
            values[i] = p0;
        } else if (index >= first + 1) {
            values[i] = p3;
        } else {
            const float u = float(index - first);
            const float a = p0 + d0 * u, b = p1 + d1 * u, c = p2 + d2 * u;
            const float d = Lerp(a, b, u), e = Lerp(b, c, u);
            values[i] = Lerp(d, e, u);
        }
    }
}

float KFCurveSpan::EvaluateIndex(double index) const {
    // The ends are the keys' own values, as a whole index gives them.
    if (index <= mFirst) return mValue0;
    if (index >= mFirst + 1) return mValue1;
    const float u = float(index - mFirst);
    switch (mFlags & Attr::INTERPOLATION) {
        case Attr::CONSTANT:
            // CONSTANT_NEXT makes the step happen right after the first key instead of at the
            // second, so the whole interior shows the next key's value.
            return (mFlags & Attr::CONSTANT_NEXT) ? mValue1 : mValue0;
        case Attr::LINEAR:
            return mValue0 + (mValue1 - mValue0) * u;
        case Attr::CUBIC:
            break;
        default:
            return 0.0f;
    }
    if (!(mFlags & Attr::WEIGHTED)) return Bezier(mValue0, mControl1, mControl2, mValue1, u);
    // u is a fraction of time, which for a weighted piece is not the Bezier parameter;
    // SolveWeighted converts it first.
    return Bezier(mValue0, mControl1, mControl2, mValue1,
                  KFCurve::SolveWeighted(mWeight1, mWeight2, u));
}

// Maps a time outside the keys to an index inside them. Mode 1 holds the end key, mode 2 repeats
// the curve and mode 3 plays it alternately backwards and forwards; other modes hand the time to
// KeyFind unchanged. The count limits how many periods are played before the end key is held.
// Without keys the result is -1.
double KFCurve::KeyFindExtrapolated(KTime time, int* hint) const {
    if (mKeyCount == 0) return -1.0;
    // Without a hint the search position is kept in the curve's own mLastIndex, which changes even
    // though the method is const.
    int& last = hint ? *hint : mLastIndex;
    const int64_t t = time.Get();
    const int64_t t0 = Key(0).mTime, t1 = Key(mKeyCount - 1).mTime;
    const int64_t d = t1 - t0;
    if (t < t0) {
        if (mPreExtrapolation == 1 || d <= 0) {
            last = 0;
            return 0.0;
        }
        // A count of -1 becomes 4294967295 through the cast and so is practically endless. That
        // many periods can exceed 64 bits, hence the wider type. A count of 0 puts the edge at the
        // first key, and every earlier time holds it.
        const __int128 edge = __int128(t0) - __int128(uint32_t(mPreExtrapolationCount)) * d;
        if (__int128(t) <= edge) {
            last = 0;
            return 0.0;
        }
        const int64_t delta = t - t0;  // negative
        // Division truncates toward zero, so n is the number of whole periods before the first
        // key. With keys from 0 to 10, time -13 gives n = 1 and m = -3.
        const int64_t n = -(delta / d);
        const int64_t m = delta + n * d;  // in (-d, 0]
        // Keys from 0 to 10 map time -3 to 10 - 3 = 7, the same place one period later.
        if (mPreExtrapolation == 2) return KeyFind(KTime(t1 + m), hint);
        // The period next to the keys, n = 0, runs backwards, so with keys from 0 to 10 time -3
        // maps to 3. The one before it runs forwards and -13 maps to 7; both meet at the last key
        // for time -10.
        if (mPreExtrapolation == 3)
            return (n % 2 == 0) ? KeyFind(KTime(t0 - m), hint) : KeyFind(KTime(t1 + m), hint);
        return KeyFind(time, hint);
    }
    if (t > t1) {
        if (mPostExtrapolation == 1 || d <= 0) {
            last = mKeyCount - 1;
            return mKeyCount - 1;
        }
        const __int128 edge = __int128(t1) + __int128(uint32_t(mPostExtrapolationCount)) * d;
        if (__int128(t) >= edge) {
            last = mKeyCount - 1;
            return mKeyCount - 1;
        }
        const int64_t delta = t - t1;
        // With keys from 0 to 10, time 13 gives q = 0 and m = 3: repeating maps it to 3 and
        // mirroring to 7.
        const int64_t q = delta / d;
        const int64_t m = delta - q * d;
        if (mPostExtrapolation == 2) return KeyFind(KTime(t0 + m), hint);
        if (mPostExtrapolation == 3)
            return (q % 2 == 0) ? KeyFind(KTime(t1 - m), hint) : KeyFind(KTime(t0 + m), hint);
        return KeyFind(time, hint);
    }
    return KeyFind(time, hint);
}

// Handles mode 4, a straight line continued from an end key at its slope, and leaves the rest to
// KeyFindExtrapolated and EvaluateIndex. A line leaves the range of the keys' values, so no key
// index could express it. It needs two keys for a period and a slope.
float KFCurve::Evaluate(KTime time, int* hint) {
    const int64_t t = time.Get();
    if (mKeyCount >= 2) {
        const int64_t t0 = Key(0).mTime, t1 = Key(mKeyCount - 1).mTime;
        const __int128 period = __int128(t1) - t0;
        if (mPreExtrapolation == 4 && t < t0) {
            const __int128 reach = period * mPreExtrapolationCount;
            const float slope = KeyGetRightDerivative(0);
            // The line stops growing after mPreExtrapolationCount periods and stays level. With
            // the first key at 0, a period of 10 seconds and a count of 2, time -25 counts as -20;
            // value 1 and slope 3 give 1 - 60 = -59. A count of -1 means no limit and needs its
            // own test, because its reach is negative.
            const __int128 offset =
                (__int128(t) < __int128(t0) - reach && mPreExtrapolationCount != -1)
                    ? -reach
                    : __int128(t) - t0;
            return float(double(Key(0).mValue) +
                         double(slope) * (double(offset) / double(KTime::ONE_SECOND)));
        }
        if (mPostExtrapolation == 4 && t > t1) {
            const __int128 reach = period * mPostExtrapolationCount;
            const float slope = KeyGetLeftDerivative(mKeyCount - 1);
            const __int128 offset =
                (__int128(t) > __int128(t1) + reach && mPostExtrapolationCount != -1)
                    ? reach
                    : __int128(t) - t1;
            // The offset is in ticks of KTime and the slope is per second, hence the division by
            // ONE_SECOND.
            return float(double(Key(mKeyCount - 1).mValue) +
                         double(slope) * (double(offset) / double(KTime::ONE_SECOND)));
        }
    }
    return EvaluateIndex(KeyFindExtrapolated(time, hint));
}

// Slope just before the given time, in value per second. The time goes to KeyFind directly, so the
// extrapolation modes do not affect the result.
float KFCurve::EvaluateLeftDerivative(KTime time, int* hint) {
    if (mKeyCount < 2) return 0.0f;
    const double x = KeyFind(time, hint);
    const int a = int(std::floor(x)), b = int(std::ceil(x));
    if (a < 0) return 0.0f;
    if (a == b) return KeyGetLeftDerivative(a);
    if (b > mKeyCount - 1) return 0.0f;
    const float u = float(x - a);
    const float va = Key(a).mValue, vb = Key(b).mValue;
    const float span = float(Seconds(a, b));
    const uint32_t flags = KeyGetFlags(a);
    switch (flags & Attr::INTERPOLATION) {
        case Attr::LINEAR:
            return (vb - va) / span;
        case Attr::CUBIC:
            break;
        default:
            return 0.0f;
    }
    const float ra = KeyGetRightDerivative(a), lb = KeyGetLeftDerivative(b);
    // BezierSlope is per unit of u, and u covers the whole span, so dividing by the span gives
    // value per second.
    if (!(flags & Attr::WEIGHTED))
        return BezierSlope(va, va + ra * span / 3.0f, vb - lb * span / 3.0f, vb, u) / span;
    const float w1 = KeyGetRightTangentWeight(a), w2 = KeyGetLeftTangentWeight(b);
    const float s = SolveWeighted(w1, w2, u);
    const float dValue = BezierSlope(va, va + ra * span * w1, vb - lb * span * w2, vb, s);
    const float dTime = BezierSlope(0.0f, w1, 1.0f - w2, 1.0f, s);
    // Chain rule: value and time both depend on s, so their rates are divided, and the span turns
    // the time fraction into seconds. With both weights at 1/3, dTime is 1 and this equals the
    // unweighted result.
    return dValue / (dTime * span);
}

float KFCurve::EvaluateRightDerivative(KTime time, int* hint) {
    if (mKeyCount < 2) return 0.0f;
    // The first search works on a copy, so the caller's hint is not touched by it; between keys,
    // EvaluateLeftDerivative searches again with the real hint.
    int local = hint ? *hint : mLastIndex;
    const double x = KeyFind(time, &local);
    const int a = int(std::floor(x)), b = int(std::ceil(x));
    if (b > mKeyCount - 1) return 0.0f;
    if (a == b) return KeyGetRightDerivative(b);
    // Inside a piece the curve has one slope, so the left derivative serves; only on a key can the
    // two sides differ.
    if (a >= 0) return EvaluateLeftDerivative(time, hint);
    return 0.0f;
}

// ----- Setting tangents -----

void KFCurve::KeySetRightDerivative(int i, float derivative) {
    ResetCandidate();
    if (i >= mKeyCount - 1) return;
    const uint32_t flags = KeyGetFlags(i);
    if (!IsCubic(flags)) return;
    if (IsAutoMode(flags)) {
        float left = 0.0f, right = 0.0f;
        Slopes(i, left, right);
        KeySetDataFloat(i, 0, KFCurveAuto::RightAuto(derivative, left, right));
    } else if (IsUserMode(flags)) {
        KeySetDataFloat(i, 0, derivative);
    }
}

void KFCurve::KeySetRightAuto(int i, float autoValue) {
    // Begin and End must stay paired, so there is no early return between them. Pairs can nest, as
    // KeySetLeftAuto calls this method inside its own.
    KeyModifyBegin();
    const uint32_t flags = KeyGetFlags(i);
    if (IsCubic(flags)) {
        if (i < mKeyCount - 1) {
            if (IsAutoMode(flags)) {
                KeySetDataFloat(i, 0, autoValue);
            } else if (IsUserMode(flags)) {
                float left = 0.0f, right = 0.0f;
                Slopes(i, left, right);
                KeySetDataFloat(i, 0, KFCurveAuto::RightDerivative(autoValue, left, right));
            }
        } else if (IsAutoMode(flags)) {
            // The last key has no outgoing piece, but an auto key still keeps its value there.
            KeySetDataFloat(i, 0, autoValue);
        }
    }
    KeyModifyEnd();
}

// Writes to slot 1 of key i - 1, where KeyGetLeftDerivative looks for it. i may equal the key
// count: the last key's slot is then set without a following key, and the number is stored
// unconverted because there are no slopes to convert with.
void KFCurve::KeySetLeftDerivative(int i, float derivative) {
    if (i < 1 || i > mKeyCount) return;
    KeyModifyBegin();
    const uint32_t pf = KeyGetFlags(i - 1);
    const bool exists = i < mKeyCount;
    const uint32_t kf = exists ? KeyGetFlags(i) : 0;
    float left = 0.0f, right = 0.0f;
    if (exists) Slopes(i, left, right);
    switch (pf & Attr::INTERPOLATION) {
        case Attr::CONSTANT:
        case Attr::LINEAR:
            KeySetDataFloat(i - 1, 1, derivative);
            break;
        case Attr::CUBIC:
            if (IsAutoMode(pf)) {
                // Mirrors how the slot is read: after an auto key it is an auto value, unless the
                // cubic key i is in a user mode and reads it as a slope.
                const bool toAuto = exists && (!IsCubic(kf) || !(kf & Attr::USER));
                KeySetDataFloat(
                    i - 1, 1, toAuto ? KFCurveAuto::LeftAuto(derivative, left, right) : derivative);
            } else if (IsUserMode(pf)) {
                // After a user key the slot is a slope, unless key i is cubic without the USER bit
                // and reads it as an auto value.
                const bool toAuto = exists && IsCubic(kf) && !(kf & Attr::USER);
                KeySetDataFloat(
                    i - 1, 1, toAuto ? KFCurveAuto::LeftAuto(derivative, left, right) : derivative);
            }
            break;
        default:
            break;
    }
    // An unbroken user key has one slope for both sides, so its right side follows. The mode must
    // equal USER exactly, which leaves broken keys alone. After a TCB key this is the only write,
    // and the one KeyGetLeftDerivative reads.
    if (exists && IsCubic(kf) && (kf & Attr::TANGENT_MODE) == Attr::USER)
        KeySetRightDerivative(i, derivative);
    KeyModifyEnd();
}

void KFCurve::KeySetLeftAuto(int i, float autoValue) {
    if (i < 1 || i > mKeyCount) return;
    KeyModifyBegin();
    const uint32_t pf = KeyGetFlags(i - 1);
    const bool exists = i < mKeyCount;
    const uint32_t kf = exists ? KeyGetFlags(i) : 0;
    float left = 0.0f, right = 0.0f;
    if (exists) Slopes(i, left, right);
    switch (pf & Attr::INTERPOLATION) {
        case Attr::CONSTANT:
        case Attr::LINEAR:
            KeySetDataFloat(i - 1, 1, autoValue);
            break;
        case Attr::CUBIC:
            if (IsAutoMode(pf)) {
                // The counterpart of the choice in KeySetLeftDerivative: the auto value is kept
                // where the slot is read as one, and turned into a slope for a cubic key i without
                // the AUTO bit.
                const bool keep = !exists || !IsCubic(kf) || (kf & Attr::AUTO);
                KeySetDataFloat(
                    i - 1, 1,
                    keep ? autoValue : KFCurveAuto::LeftDerivative(autoValue, left, right));
            } else if (IsUserMode(pf)) {
                const bool convert = exists && (!IsCubic(kf) || !(kf & Attr::AUTO));
                KeySetDataFloat(
                    i - 1, 1,
                    convert ? KFCurveAuto::LeftDerivative(autoValue, left, right) : autoValue);
            }
            break;
        default:
            break;
    }
    if (exists && IsCubic(kf) && (kf & Attr::TANGENT_MODE) == Attr::USER)
        KeySetRightAuto(i, autoValue);
    KeyModifyEnd();
}

void KFCurve::KeySetRightTangentInfo(int i, const KFCurveTangentInfo& info, bool forceDerivative) {
    const uint32_t flags = KeyGetFlags(i);
    // The data slots of a TCB key hold tension and continuity, which a tangent value would
    // overwrite.
    if (IsTcbMode(flags)) return;
    KeyModifyBegin();
    if (i < mKeyCount - 1) {
        KeySetRightTangentWeight(i, info.mWeight, false);
        KeySetRightTangentWeightedMode(i, info.mWeighted);
        KeySetRightTangentVelocity(i, info.mVelocity);
        KeySetRightTangentVelocityMode(i, info.mHasVelocity);
        // The caller's info carries both a slope and an auto value. An auto key takes the auto
        // value, so its tangent keeps adapting to its neighbours, unless forceDerivative asks for
        // the exact slope.
        if (forceDerivative || !IsCubic(flags) || !(flags & Attr::AUTO))
            KeySetRightDerivative(i, info.mDerivative);
        else
            KeySetRightAuto(i, info.mAuto);
    } else if (IsCubic(flags) && (flags & Attr::AUTO)) {
        KeySetDataFloat(i, 0, info.mAuto);
    }
    KeyModifyEnd();
}

void KFCurve::KeySetLeftTangentInfo(int i, const KFCurveTangentInfo& info, bool forceDerivative) {
    if (i < 1 || i >= mKeyCount) return;
    const uint32_t kf = KeyGetFlags(i), pf = KeyGetFlags(i - 1);
    if (IsTcbMode(kf)) return;
    KeyModifyBegin();
    KeySetLeftTangentWeight(i, info.mWeight, false);
    KeySetLeftTangentWeightedMode(i, info.mWeighted);
    KeySetLeftTangentVelocity(i, info.mVelocity);
    KeySetLeftTangentVelocityMode(i, info.mHasVelocity);
    // Key i decides if it is cubic, otherwise the previous key does, in line with how
    // KeyGetLeftDerivative interprets the slot.
    const bool useAuto = !forceDerivative && ((IsCubic(kf) && (kf & Attr::AUTO)) ||
                                              (!IsCubic(kf) && IsCubic(pf) && (pf & Attr::AUTO)));
    if (useAuto)
        KeySetLeftAuto(i, info.mAuto);
    else
        KeySetLeftDerivative(i, info.mDerivative);
    KeyModifyEnd();
}

}  // namespace QOR::Fbx
