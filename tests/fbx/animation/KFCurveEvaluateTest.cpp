// Curve evaluation against an evaluation written here from the formulas: Hermite segments
// from the key derivatives, the weighted segment's time solved by bisection, and each
// extrapolation mode, in double precision.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveSpan.h"

namespace QOR {
namespace {

using Fbx::KFCurve;
using Fbx::KFCurveKeyInfo;
using Fbx::KTime;
using Attr = Fbx::KFCurveKeyAttribute;

// Rounds to the nearest tick, so the curve is asked for a time at most half a tick away from the
// double that the reference uses.
KTime Sec(double seconds) { return KTime(int64_t(std::llround(seconds * KTime::ONE_SECOND))); }

// Modes: C constant, N constant holding the next value, L linear, U user, B user + break,
// W user with both weights, A auto (auto values 0, no plain slope), T TCB.
struct KeyDesc {
    double t;
    double v;
    char mode;
    // d0 is the slope leaving this key and d1 the slope arriving at the next key, both in value
    // units per second.
    float d0 = 0.0f, d1 = 0.0f;
    float tension = 0.0f, continuity = 0.0f, bias = 0.0f;
    // The weights belong to the segment that starts at this key: w1 shapes its start and w2 its
    // end, as fractions of its length.
    float w1 = 0.0f, w2 = 0.0f;
};

bool IsCubic(char m) { return m == 'U' || m == 'B' || m == 'W' || m == 'A' || m == 'T'; }
bool IsUser(char m) { return m == 'U' || m == 'B' || m == 'W'; }

// Cuts a weight down to a whole number of 1/9999 steps, so the reference works with the stored
// weight and not the requested one. For example 0.2 * 9999 = 1999.8 is cut to 1999, which gives
// about 0.19992.
double StoredWeight(float w) { return std::floor(double(w) * 9999.0) / 9999.0; }

// Computes expected values straight from the key list. Value brings a time outside the keys back
// into their range, Inside picks the segment, and Segment blends its end values with the slopes
// from Right and Left. It needs at least two keys in strictly rising time, because the spans are
// divisors.
struct Reference {
    std::vector<KeyDesc> k;

    double Span(size_t a, size_t b) const { return k[b].t - k[a].t; }
    // Needs i >= 1, as SlopeOut needs i below the last index. The callers handle the end keys
    // themselves; with i = 0 the unsigned i - 1 would wrap.
    double SlopeIn(size_t i) const { return (k[i].v - k[i - 1].v) / Span(i - 1, i); }
    double SlopeOut(size_t i) const { return (k[i + 1].v - k[i].v) / Span(i, i + 1); }
    // An end key has one neighbour, so its single slope counts twice and the mean is that slope.
    // For key 1 of the "auto" curve, in = 2 / 0.5 = 4 and out = -1 / 0.75 = -1.333, giving 1.333.
    double AutoAverage(size_t i) const {
        const size_t last = k.size() - 1;
        const double in = i > 0 ? SlopeIn(i) : SlopeOut(i);
        const double out = i < last ? SlopeOut(i) : SlopeIn(i);
        return (in + out) / 2;
    }
    // The settings are a separate argument because Left can ask for the slope at key i with the
    // settings of the key before it.
    double TcbIn(size_t i, const KeyDesc& s) const {
        const double t = s.tension, c = s.continuity, b = s.bias;
        // The last key has no outgoing slope, so the incoming term stands alone and is not halved.
        // With all settings at 0 the result is SlopeIn itself.
        if (i == k.size() - 1) return (1 - t) * (1 - c) * (1 + b) * SlopeIn(i);
        return (1 - t) / 2 * ((1 - c) * (1 + b) * SlopeIn(i) + (1 + c) * (1 - b) * SlopeOut(i));
    }
    // The same mix as TcbIn with the sign of continuity swapped. At an inner key with continuity 0
    // both give the same slope, so the curve passes smoothly; other values can put a corner there.
    double TcbOut(size_t i) const {
        const double t = k[i].tension, c = k[i].continuity, b = k[i].bias;
        if (i == 0) return (1 - t) * (1 - c) * (1 - b) * SlopeOut(i);
        return (1 - t) / 2 * ((1 + c) * (1 + b) * SlopeIn(i) + (1 - c) * (1 - b) * SlopeOut(i));
    }
    // Slope leaving key a. Segment asks for it after it has dealt with constant and linear keys,
    // so those cases here serve the straight line drawn before the first key.
    double Right(size_t a) const {
        switch (k[a].mode) {
            case 'A':
                return AutoAverage(a);
            case 'T':
                return TcbOut(a);
            case 'L':
                return SlopeOut(a);
            default:
                return IsUser(k[a].mode) ? k[a].d0 : 0.0;
        }
    }
    // Slope arriving at key b, which must be at least 1. The mode of the key before decides first,
    // then the mode of b. The order of the tests is part of the rule, since later lines rely on
    // what earlier ones ruled out.
    double Left(size_t b) const {
        const KeyDesc& a = k[b - 1];
        if (a.mode == 'L') return SlopeIn(b);
        if (!IsCubic(a.mode)) return 0.0;
        const char m = k[b].mode;
        const bool last = b == k.size() - 1;
        if (m == 'A') return AutoAverage(b);
        if (m == 'T') return TcbIn(b, k[b]);
        if (IsUser(m) && a.mode != 'T') return a.d1;
        // A user key that gets this far follows a TCB key. When broken, it takes that key's
        // settings with its own neighbours: key 4 of the "mixed" curve has slopes -2 and 2, so
        // 0.45 * (1.56 * -2 + 0.56 * 2) = -0.9.
        if (m == 'B') return TcbIn(b, a);
        // An unbroken user key after a TCB key arrives with the slope it leaves with, which keeps
        // it smooth. As the last key it is flat.
        if (IsUser(m)) return last ? 0.0 : k[b].d0;
        // A linear or constant key after a cubic one.
        if (a.mode == 'A') return AutoAverage(b);
        if (IsUser(a.mode)) return a.d1;
        // What remains is a TCB key before a linear or constant one. The curve arrives along the
        // straight line that follows, or flat if there is none.
        return (m == 'L' && !last) ? SlopeOut(b) : 0.0;
    }
    // u runs from 0 at key a to 1 at key a + 1, so a must not be the last key.
    double Segment(size_t a, double u) const {
        const KeyDesc& s = k[a];
        const double va = s.v, vb = k[a + 1].v, d = Span(a, a + 1);
        if (s.mode == 'C') return va;
        if (s.mode == 'N') return vb;
        if (s.mode == 'L') return va + (vb - va) * u;
        const double ra = Right(a), lb = Left(a + 1);
        if (s.mode != 'W') {
            const double u2 = u * u, u3 = u2 * u;
            // The slopes are per second while u covers d seconds, so both are multiplied by d to
            // fit the Hermite terms.
            return (2 * u3 - 3 * u2 + 1) * va + (u3 - 2 * u2 + u) * d * ra +
                   (-2 * u3 + 3 * u2) * vb + (u3 - u2) * d * lb;
        }
        // A weighted segment is a Bezier curve in time as well as in value. Its time control
        // points are 0, w1, 1 - w2 and 1, so u is not the curve parameter and has to be solved for
        // first.
        const double w1 = StoredWeight(s.w1), w2 = StoredWeight(s.w2);
        auto bezier = [](double p0, double p1, double p2, double p3, double x) {
            const double y = 1 - x;
            return y * y * y * p0 + 3 * y * y * x * p1 + 3 * y * x * x * p2 + x * x * x * p3;
        };
        double lo = 0, hi = 1;
        // Time rises with the parameter while both weights lie in 0 to 1, so halving closes in on
        // a single root. Sixty halvings leave an interval of 2^-60, finer than a double can
        // resolve near 1.
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (bezier(0, w1, 1 - w2, 1, mid) < u ? lo : hi) = mid;
        }
        return bezier(va, va + ra * d * w1, vb - lb * d * w2, vb, (lo + hi) / 2);
    }
    double Inside(double t) const {
        // The search stops at the last segment, so a + 1 stays a valid key. A time equal to an
        // inner key belongs to the segment that starts there.
        size_t a = 0;
        while (a + 2 < k.size() && t >= k[a + 1].t) ++a;
        return Segment(a, std::clamp((t - k[a].t) / Span(a, a + 1), 0.0, 1.0));
    }
    // Mode 1 holds the end value, 2 repeats the curve, 3 mirrors every other copy and 4 goes on
    // along the end slope. A count of -1 sets no limit; any other count is measured in lengths of
    // the whole key range, after which the value stays put.
    double Value(double t, int pre, int preCount, int post, int postCount) const {
        const double t0 = k.front().t, t1 = k.back().t, p = t1 - t0;
        if (t > t1) {
            const bool limited = postCount != -1;
            if (post == 4) {
                // With a count the line stops growing but does not jump back: for p = 3 and a
                // count of 2 it rises for 6 s and then keeps the value reached.
                const double reach = limited ? std::min(t - t1, postCount * p) : t - t1;
                return k.back().v + Left(k.size() - 1) * reach;
            }
            if (post == 1 || (limited && t >= t1 + postCount * p)) return k.back().v;
            // q is the number of whole ranges passed and m the time into the current one. With
            // keys from 0 to 3 s and mode 3, t = 4 gives q = 0, m = 1 and reads 2 s backwards; t =
            // 7 gives q = 1, m = 1 and reads 1 s forwards.
            const double q = std::floor((t - t1) / p), m = t - t1 - q * p;
            if (post == 3 && std::fmod(q, 2.0) == 0) return Inside(t1 - m);
            return Inside(t0 + m);
        }
        if (t < t0) {
            const bool limited = preCount != -1;
            if (pre == 4) {
                const double reach = limited ? std::max(t - t0, -preCount * p) : t - t0;
                return k.front().v + Right(0) * reach;
            }
            if (pre == 1 || (limited && t <= t0 - preCount * p)) return k.front().v;
            // Before the keys m is zero or negative, above -p. With keys from 0 to 3 s, t = -1
            // gives n = 0 and m = -1, so mode 3 reads 1 s and mode 2 reads 2 s.
            const double n = std::trunc((t0 - t) / p), m = (t - t0) + n * p;
            if (pre == 3 && std::fmod(n, 2.0) == 0) return Inside(t0 - m);
            return Inside(t1 + m);
        }
        return Inside(t);
    }
};

// Turns the descriptions into real keys, so the curve and the reference start from the same
// numbers. The keys must come in rising time, as each one has to land at the index of its
// description.
void Build(KFCurve& curve, const std::vector<KeyDesc>& keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
        const KeyDesc& s = keys[i];
        Attr attribute;
        switch (s.mode) {
            case 'C':
            case 'N':
                attribute.Set(Attr::CONSTANT, 0, 0, 0, 0, 0.3f, 0.3f, 0, 0);
                if (s.mode == 'N') attribute.mFlags |= Attr::CONSTANT_NEXT;
                break;
            case 'L':
                attribute.Set(Attr::LINEAR, 0, 0, s.d1, 0, 0.3f, 0.3f, 0, 0);
                break;
            case 'A':
                attribute.Set(Attr::CUBIC, Attr::AUTO, 0, s.d1, 0, 0.3f, 0.3f, 0, 0);
                attribute.mFlags &= ~Attr::PLAIN_SLOPE;
                break;
            case 'T':
                attribute.SetTCB(s.tension, s.continuity, s.bias);
                break;
            default:
                // Covers U, B and W: B adds the break flag to the user tangent, and W alone turns
                // the weights on.
                attribute.Set(Attr::CUBIC, s.mode == 'B' ? (Attr::USER | Attr::BREAK) : Attr::USER,
                              s.d0, s.d1, s.mode == 'W' ? Attr::WEIGHTED : 0u, s.w1, s.w2, 0, 0);
                break;
        }
        KFCurveKeyInfo info;
        info.mTime = Sec(s.t);
        info.mValue = float(s.v);
        info.mFlags = attribute.mFlags;
        for (int n = 0; n < 4; ++n) info.mData[n] = attribute.GetWord(n);
        // A failed ASSERT leaves Build but not the test that called it.
        ASSERT_EQ(curve.KeyAdd(info.mTime, info), int(i));
    }
}

struct CurveCase {
    const char* name;
    std::vector<KeyDesc> keys;
};

// The "mixed" curve puts unlike modes next to each other to reach the special cases in
// Reference::Left, such as a broken user key after a TCB key and a linear key after a user one.
std::vector<CurveCase> Curves() {
    return {
        {"auto", {{0, 0, 'A'}, {0.5, 2, 'A'}, {1.25, 1, 'A'}, {2, 3, 'A'}, {3, -1, 'A'}}},
        {"user",
         {{0, 0, 'U', 1, 2}, {1, 1, 'U', 2, -1}, {2.5, 0, 'B', 3, 0.5f}, {3, 2, 'U', 0, 0}}},
        {"tcb",
         {{0, 0, 'T'},
          {1, 2, 'T', 0, 0, 0.5f, 0.2f, -0.3f},
          {2, 1, 'T', 0, 0, -0.2f, 0.1f, 0.4f},
          {3.5, 3, 'T', 0, 0, 1.0f, 0, 0}}},
        {"weighted",
         {{0, 0, 'W', 2, -1, 0, 0, 0, 0.2f, 0.6f},
          {1, 1, 'W', 0, 3, 0, 0, 0, 0.5f, 0.1f},
          {2, 0, 'W', 1, 1, 0, 0, 0, 1.0f / 3, 1.0f / 3},
          {2.75, 0.5, 'U', 0, 0}}},
        {"mixed",
         {{0, 0, 'A'},
          {0.5, 1, 'U', 1, 0},
          {1, 2, 'A'},
          {1.5, 1, 'T', 0, 0, 0.1f, -0.2f, 0.3f},
          {2, 0, 'B', -1, 2},
          {2.5, 1, 'U', 0.5f, 0},
          {3, 2, 'L'},
          {3.5, 2, 'N'},
          {4, 3, 'C'},
          {4.5, 1, 'L'},
          {5, 0, 'A'}}},
    };
}

TEST(KFCurveEvaluate, MatchesTheFormulasForEveryModeAndExtrapolation) {
    for (const CurveCase& c : Curves()) {
        KFCurve curve;
        Build(curve, c.keys);
        const Reference reference{c.keys};
        for (int mode = 1; mode <= 4; ++mode) {
            // For the curves that are 3 s long, a count of 2 ends at -6 s and 9 s, so the samples
            // below fall on both sides of the limit.
            for (int count : {-1, 2}) {
                curve.SetPreExtrapolation(mode);
                curve.SetPreExtrapolationCount(count);
                curve.SetPostExtrapolation(mode);
                curve.SetPostExtrapolationCount(count);
                int hint = 0;
                // The uneven start and step keep the samples off the "mixed" curve's own keys,
                // where constant segments jump and a tiny time error would pick the other value.
                for (double t = -9.003; t < 16.0; t += 0.0137) {
                    const double expected = reference.Value(t, mode, count, mode, count);
                    const float hinted = curve.Evaluate(Sec(t), &hint);
                    // The tolerance is absolute for values up to 1 and relative above that, since
                    // extended lines can grow large.
                    ASSERT_NEAR(hinted, expected, 1e-5 * std::max(1.0, std::fabs(expected)))
                        << c.name << " mode " << mode << " count " << count << " at " << t;
                    // The hint is carried from one time to the next, and the result without it has
                    // to be exactly equal: a hint may not change the value.
                    ASSERT_EQ(curve.Evaluate(Sec(t)), hinted);
                }
            }
        }
    }
}

// A span covers the open interval between two neighbouring keys, so it holds neither key time.
// Inside it, results are compared as bit patterns, which catches a difference in the last bit or
// in the sign of zero.
TEST(KFCurveSpan, EvaluatesLikeTheCurveBetweenItsKeys) {
    for (const CurveCase& c : Curves()) {
        KFCurve curve;
        Build(curve, c.keys);
        for (int i = 0; i + 1 < curve.KeyGetCount(); ++i) {
            const int64_t a = curve.KeyGetTime(i).Get(), b = curve.KeyGetTime(i + 1).Get();
            const Fbx::KFCurveSpan span(curve, i);
            EXPECT_FALSE(span.Holds(KTime(a)));
            EXPECT_FALSE(span.Holds(KTime(b)));
            // The ticks next to the keys, where the index is all but whole, and times between.
            std::vector<int64_t> times = {a + 1, b - 1};
            // The n % 3 shifts times by 0 to 2 ticks off the even grid. As b - 1 is already second
            // in the list, the run is not in time order.
            for (int n = 1; n < 40; ++n) times.push_back(a + (b - a) / 40 * n + n % 3);
            // The whole run at once gives what each time gives alone.
            std::vector<float> run(times.size());
            span.Evaluate(times.data(), int(times.size()), run.data());
            // Restarts at 0 for each key, so the first lookup in a later span starts with a hint
            // that does not match it.
            int hint = 0;
            for (size_t n = 0; n < times.size(); ++n) {
                const int64_t t = times[n];
                ASSERT_TRUE(span.Holds(KTime(t))) << c.name << " key " << i;
                const float expected = curve.Evaluate(KTime(t));
                EXPECT_EQ(std::bit_cast<uint32_t>(span.Evaluate(KTime(t))),
                          std::bit_cast<uint32_t>(expected))
                    << c.name << " key " << i << " at " << t;
                EXPECT_EQ(std::bit_cast<uint32_t>(run[n]), std::bit_cast<uint32_t>(expected))
                    << c.name << " key " << i << " at " << t << " in a run";
                const Fbx::KFCurveSpan around = Fbx::KFCurveSpan::Around(curve, KTime(t), &hint);
                EXPECT_EQ(std::bit_cast<uint32_t>(around.Evaluate(KTime(t))),
                          std::bit_cast<uint32_t>(expected));
            }
        }
        // At a key, before the first and after the last, no span holds the time.
        for (int64_t t : {curve.KeyGetTime(1).Get(), curve.KeyGetTime(0).Get() - 1,
                          curve.KeyGetTime(curve.KeyGetCount() - 1).Get() + 1})
            EXPECT_FALSE(Fbx::KFCurveSpan::Around(curve, KTime(t)).Holds(KTime(t))) << c.name;
    }
    // Keys out of time order make a span that holds nothing.
    KFCurve disordered;
    Build(disordered, {{0, 0, 'L'}, {1, 1, 'L'}, {2, 2, 'L'}});
    // Moves key 1 behind key 2, so the segment from key 1 runs from 3 s back to 2 s. 2.5 s lies
    // between those numbers and must still be refused.
    disordered.KeySetTime(1, Sec(3));
    EXPECT_FALSE(Fbx::KFCurveSpan(disordered, 1).Holds(Sec(2.5)));
}

// The two keys make a line from 0 to 10 over one second, so an expected value is ten times the
// time that is read inside the range.
TEST(KFCurveEvaluate, ExtrapolationEdgeCases) {
    KFCurve curve;
    curve.KeyAdd(Sec(0), KFCurveKeyInfo{Sec(0), 0.0f, Attr::LINEAR, {}});
    curve.KeyAdd(Sec(1), KFCurveKeyInfo{Sec(1), 10.0f, Attr::LINEAR, {}});
    struct Case {
        int pre, preCount, post, postCount;
        double t;
        float value;
    };
    // Mode 3 at 1.25 s reads 0.75 s backwards and gives 7.5; at 2.25 s it reads 0.25 s forwards
    // and gives 2.5; at 3.5 s the count of 2 is used up and the end value 10 holds. Mode 4 before
    // the keys with a count of 2 stops at -20.
    for (const Case& c :
         {Case{1, 0, 1, 0, 0.5, 5.0f}, Case{1, 0, 1, 0, 7.0, 10.0f}, Case{1, 0, 4, -1, 2.0, 20.0f},
          Case{1, 0, 2, 2, 1.25, 2.5f}, Case{1, 0, 3, 2, 1.25, 7.5f}, Case{1, 0, 3, 2, 2.25, 2.5f},
          Case{1, 0, 3, 2, 3.5, 10.0f}, Case{1, 0, 2, 0, 1.5, 10.0f}, Case{1, 0, 4, 0, 1.5, 10.0f},
          Case{2, 1, 1, 0, -0.5, 5.0f}, Case{2, 1, 1, 0, -1.5, 0.0f},
          Case{4, 2, 1, 0, -5.0, -20.0f}, Case{0, 0, 0, 0, -5.0, 0.0f},
          Case{0, 0, 0, 0, 5.0, 10.0f}}) {
        curve.SetPreExtrapolation(c.pre);
        curve.SetPreExtrapolationCount(c.preCount);
        curve.SetPostExtrapolation(c.post);
        curve.SetPostExtrapolationCount(c.postCount);
        EXPECT_NEAR(curve.Evaluate(Sec(c.t)), c.value, 1e-5)
            << c.pre << "/" << c.post << " at " << c.t;
    }
    // One key spans no time, so there is no range to repeat or mirror and no neighbour to give a
    // slope. Its value has to come back in each mode.
    KFCurve single;
    single.KeyAdd(Sec(3), KFCurveKeyInfo{Sec(3), 4.0f, Attr::CUBIC, {}});
    for (int mode = 0; mode <= 4; ++mode) {
        single.SetPostExtrapolation(mode);
        single.SetPreExtrapolation(mode);
        EXPECT_EQ(single.Evaluate(Sec(-10)), 4.0f);
        EXPECT_EQ(single.Evaluate(Sec(10)), 4.0f);
    }
}

// Derivatives of a cubic auto key at 1 s between keys giving slopes 1 (in) and 3 (out).
TEST(KFCurveTangents, AutoValuesClampingAndTension) {
    struct Case {
        float leftAuto, rightAuto;
        bool plainSlope;
        float left, right;
    };
    // An auto value of 0 gives the mean slope 2, and 100 moves it fully to the slope on its own
    // side. So -40 on the left gives 2 - 0.4 * (1 - 2) = 2.4, and 40 on the right gives 2 + 0.4 *
    // (3 - 2) = 2.4.
    for (const Case& c :
         {Case{0, 0, false, 2, 2}, Case{0, 0, true, 2, 2}, Case{100, 100, false, 1, 3},
          Case{-100, 100, false, 3, 3}, Case{-40, 40, false, 2.4f, 2.4f}}) {
        KFCurve curve;
        curve.KeyAdd(Sec(0), KFCurveKeyInfo{Sec(0), 0.0f, Attr::CUBIC | Attr::USER, {}});
        KFCurveKeyInfo middle;
        middle.Set(Sec(1), 1.0f, Attr::CUBIC, Attr::AUTO, c.rightAuto, 0, 0, 0.3f, 0.3f, 0, 0);
        curve.KeyAdd(Sec(1), middle);
        curve.KeyAdd(Sec(2), KFCurveKeyInfo{Sec(2), 4.0f, Attr::CUBIC | Attr::USER, {}});
        if (!c.plainSlope) curve.KeySetTangentMode(1, Attr::AUTO, true);
        curve.KeySetDataFloat(0, 1, c.leftAuto);  // the next-left side holds the auto value
        EXPECT_NEAR(curve.KeyGetLeftDerivative(1), c.left, 1e-5) << c.leftAuto;
        EXPECT_NEAR(curve.KeyGetRightDerivative(1), c.right, 1e-5) << c.rightAuto;
        // The conversions back give the stored auto values.
        EXPECT_NEAR(curve.KeyGetRightAuto(1), c.rightAuto, 1e-3);
    }
    // Auto values beyond 500 bend the tangent and convert back.
    for (float a : {-900.0f, -600.0f, -300.0f, 0.0f, 250.0f, 700.0f, 1200.0f}) {
        // Both orders of the slopes are tried, so the conversions are checked with the incoming
        // slope below and above the outgoing one.
        for (auto [l, r] : {std::pair{1.0f, 3.0f}, std::pair{3.0f, 1.0f}}) {
            EXPECT_NEAR(
                Fbx::KFCurveAuto::RightAuto(Fbx::KFCurveAuto::RightDerivative(a, l, r), l, r), a,
                1e-2f * std::max(1.0f, std::fabs(a)))
                << a << " " << l << " " << r;
            EXPECT_NEAR(Fbx::KFCurveAuto::LeftAuto(Fbx::KFCurveAuto::LeftDerivative(a, l, r), l, r),
                        a, 1e-2f * std::max(1.0f, std::fabs(a)))
                << a << " " << l << " " << r;
        }
    }

    // Clamping: an auto key level with its previous key is flat on both sides unless broken.
    for (bool broken : {false, true}) {
        KFCurve curve;
        curve.KeyAdd(Sec(0), KFCurveKeyInfo{Sec(0), 2.0f, Attr::CUBIC | Attr::USER, {}});
        KFCurveKeyInfo middle;
        // The value is 0.00005 above the previous key, not equal to it, so the clamp has to work
        // with a tolerance.
        middle.Set(Sec(1), 2.00005f, Attr::CUBIC, broken ? 0x1900u : 0x1100u, 0, 0, 0, 0.3f, 0.3f,
                   0, 0);
        curve.KeyAdd(Sec(1), middle);
        curve.KeyAdd(Sec(2), KFCurveKeyInfo{Sec(2), 5.0f, Attr::CUBIC | Attr::USER, {}});
        EXPECT_EQ(curve.KeyGetLeftDerivative(1), 0.0f);
        EXPECT_EQ(curve.KeyGetRightDerivative(1) == 0.0f, !broken);
    }

    // TCB with tension 1 has flat tangents on both sides.
    KFCurve tcb;
    tcb.KeyAdd(Sec(0), KFCurveKeyInfo{Sec(0), 0.0f, Attr::CUBIC | Attr::USER, {}});
    tcb.KeySetTCB(1, Sec(1), 0.0f, 0, 0, 0);  // grows the curve: storage exists
    KFCurveKeyInfo key;
    Attr attribute;
    // Continuity and bias are not 0 on purpose: the factor 1 - tension is 0 and has to cancel them
    // on both sides.
    attribute.SetTCB(1.0f, 0.3f, -0.2f);
    key.mTime = Sec(1);
    key.mValue = 5.0f;
    key.mFlags = attribute.mFlags;
    for (int n = 0; n < 4; ++n) key.mData[n] = attribute.GetWord(n);
    tcb.KeySet(1, key);
    tcb.KeyAdd(Sec(2), KFCurveKeyInfo{Sec(2), 1.0f, Attr::CUBIC | Attr::USER, {}});
    EXPECT_EQ(tcb.KeyGetLeftDerivative(1), 0.0f);
    EXPECT_EQ(tcb.KeyGetRightDerivative(1), 0.0f);
}

// With both weights at 1/3 the time control points are 0, 1/3, 2/3 and 1, which makes time equal
// to the curve parameter. The Bezier segment then is the Hermite one with the same slopes, here 4
// and -2.
TEST(KFCurveTangents, WeightedThirdsEvaluateLikeTheUnweightedSegment) {
    KFCurve plain, weighted;
    for (KFCurve* curve : {&plain, &weighted}) {
        KFCurveKeyInfo first, second;
        const uint32_t mode = curve == &weighted ? Attr::WEIGHTED : 0u;
        first.Set(Sec(0), 0.0f, Attr::CUBIC, Attr::USER, 4.0f, -2.0f, mode, 1.0f / 3, 1.0f / 3, 0,
                  0);
        second.Set(Sec(2), 1.0f, Attr::CUBIC, Attr::USER, 0.0f, 0.0f, 0, 0.3f, 0.3f, 0, 0);
        curve->KeyAdd(first.mTime, first);
        curve->KeyAdd(second.mTime, second);
    }
    for (double t = 0; t <= 2.0; t += 0.05) {
        EXPECT_NEAR(weighted.Evaluate(Sec(t)), plain.Evaluate(Sec(t)), 1e-4) << t;
        EXPECT_NEAR(weighted.EvaluateLeftDerivative(Sec(t)), plain.EvaluateLeftDerivative(Sec(t)),
                    1e-3)
            << t;
    }
    // A constant key holding the next value.
    KFCurve constant;
    KFCurveKeyInfo first;
    first.Set(Sec(0), 1.0f, Attr::CONSTANT, 0, 0, 0, 0, 0.3f, 0.3f, 0, 0);
    constant.KeyAdd(first.mTime, first);
    // The same info is reused for the second key, so the two keys differ in time and value alone.
    first.mTime = Sec(1);
    first.mValue = 2.0f;
    constant.KeyAdd(first.mTime, first);
    EXPECT_EQ(constant.Evaluate(Sec(0.5)), 1.0f);
    constant.KeySetConstantMode(0, Attr::CONSTANT_NEXT);
    EXPECT_EQ(constant.Evaluate(Sec(0.5)), 2.0f);
}

}  // namespace
}  // namespace QOR
