// Segmented curves: time lookup, arc length and its inverse, variation from a straight
// line, and Romberg integration, over test curves whose lengths are known.
#include "numerics/SegmentedCurve3.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace QOR {
namespace {

using V = Vector3f;

// A curve given by its position and velocity as functions of time, cut at the knots.
class TestCurve : public SegmentedCurve3 {
public:
    // n times make n - 1 segments, so an empty vector passes -1 with a null array, and the base
    // must treat that as a curve without segments. TestCurve does not delete the copied times
    // itself; the last argument, true, leaves that to the base.
    TestCurve(const std::vector<float>& times, std::function<V(float)> position,
              std::function<V(float)> velocity)
        : SegmentedCurve3(static_cast<int>(times.size()) - 1, Copy(times), true),
          m_position(std::move(position)),
          m_velocity(std::move(velocity)) {}

    V GetPosition(float t) const override { return m_position(t); }
    V GetFirstDerivative(float t) const override { return m_velocity(t); }
    // The higher derivatives return zero because no test here asks for them.
    V GetSecondDerivative(float) const override { return V(); }
    V GetThirdDerivative(float) const override { return V(); }

    // Times in the Key methods count from the start of the segment. With knots 0, 0.5 and 2, key 1
    // and t = 0.25 mean curve time 0.75.
    float GetSpeedKey(int key, float t) const override {
        return m_velocity(m_times[key] + t).Length();
    }
    float GetLengthKey(int key, float t0, float t1) const override {
        // The integrator takes a plain function pointer and one void pointer, so the curve and the
        // key travel in this struct. It lives on the stack, which suffices because the integral is
        // finished before the return.
        SpeedData data{this, key};
        return RombergIntegral(8, t0, t1, &SegmentedCurve3::GetSpeedWithData, &data);
    }
    // Integrates the squared distance between the curve and the line a + u * b, with u counted
    // from the start of the segment. The caller therefore has to supply a and b already shifted to
    // that segment.
    float GetVariationKey(int key, float t0, float t1, const V& a, const V& b) const override {
        struct Data {
            const TestCurve* curve;
            int key;
            V a, b;
        } data{this, key, a, b};
        // No captures allowed: the lambda must convert to the integrator's function pointer, so
        // its inputs arrive through p.
        auto squaredOff = [](float u, void* p) {
            const Data& d = *static_cast<Data*>(p);
            const V off = d.curve->m_position(d.curve->m_times[d.key] + u) - (d.a + u * d.b);
            return off.SquaredLength();
        };
        return RombergIntegral(10, t0, t1, squaredOff, &data);
    }

private:
    static float* Copy(const std::vector<float>& times) {
        if (times.empty()) return nullptr;
        float* copy = new float[times.size()];
        std::copy(times.begin(), times.end(), copy);
        return copy;
    }

    std::function<V(float)> m_position;
    std::function<V(float)> m_velocity;
};

// The velocity (3, 0, 4) has length 5, so a length is five times the elapsed time.
TestCurve Line(const std::vector<float>& times) {
    return TestCurve(
        times, [](float t) { return V(1, 2, 3) + t * V(3, 0, 4); },
        [](float) { return V(3, 0, 4); });
}

constexpr float RADIUS = 2.0f;

// The speed is RADIUS at all times, so the arc from t0 to t1 measures 2 * (t1 - t0).
TestCurve Circle(const std::vector<float>& times) {
    return TestCurve(
        times, [](float t) { return V(RADIUS * std::cos(t), RADIUS * std::sin(t), 0); },
        [](float t) { return V(-RADIUS * std::sin(t), RADIUS * std::cos(t), 0); });
}

TEST(SegmentedCurve3, KeyLookupClampsToTheEnds) {
    TestCurve curve = Line({0, 1, 3});
    // A time on an inner knot belongs to the segment that starts there, so t = 1 gives key 1, dt
    // 0. The last knot has no such segment and gives the end of the last one, key 1, dt 2. NaN is
    // expected to act like a time before the start.
    struct Case {
        float t;
        int key;
        float dt;
    } const cases[] = {
        {0.5f, 0, 0.5f},       {2, 1, 1}, {-1, 0, 0}, {5, 1, 2}, {1, 1, 0}, {0, 0, 0},
        {std::nanf(""), 0, 0}, {3, 1, 2}};
    for (const Case& c : cases) {
        // Start values that no case expects, so a lookup that leaves them unwritten is noticed.
        int key = -1;
        float dt = -1;
        curve.GetKeyInfo(c.t, key, dt);
        EXPECT_EQ(key, c.key) << c.t;
        EXPECT_EQ(dt, c.dt) << c.t;
    }
    EXPECT_EQ(curve.GetMinTime(), 0);
    EXPECT_EQ(curve.GetMaxTime(), 3);
}

TEST(SegmentedCurve3, ArcLengthOfAStraightSegmentAndOfACircleArc) {
    TestCurve line = Line({0, 0.5f, 2});  // speed 5
    EXPECT_NEAR(line.GetLength(0, 2), 10, 1e-5f);
    EXPECT_NEAR(line.GetLength(0.25f, 1.5f), 6.25f, 1e-5f);
    EXPECT_NEAR(line.GetLength(0.6f, 1.0f), 2, 1e-5f);
    EXPECT_NEAR(line.GetLength(-3, 9), 10, 1e-5f);  // clamped to the curve

    const float pi = 3.14159265f;
    // The arc from 0.5 to 2.7 needs a partial first segment, a whole middle one and a partial last
    // one: 0.5 + 1.5 + 0.2 = 2.2, times the speed 2 gives 4.4. The arc from 1 to 2.5 is exactly
    // one segment.
    TestCurve circle = Circle({0, 1, 2.5f, pi});
    struct Case {
        float t0, t1;
    } const cases[] = {{0, pi}, {0.3f, 0.9f}, {0.5f, 2.7f}, {1, 2.5f}, {0.2f, 3}};
    for (const Case& c : cases)
        EXPECT_NEAR(circle.GetLength(c.t0, c.t1), RADIUS * (c.t1 - c.t0), 1e-4f) << c.t0;
}

TEST(SegmentedCurve3, TimeFromLengthInvertsLength) {
    const float pi = 3.14159265f;
    TestCurve circle = Circle({0, 1, 2.5f, pi});
    for (float t : {0.1f, 0.99f, 1.7f, 2.6f, 3.1f})
        EXPECT_NEAR(circle.GetTime(RADIUS * t, 10, 1e-6f), t, 1e-4f) << t;

    // Outside the curve's length: its ends.
    const float total = RADIUS * pi;
    // Compared exactly: at or beyond either end the result must be the end time itself, not an
    // iterate close to it.
    EXPECT_EQ(circle.GetTime(0, 10, 1e-6f), 0);
    EXPECT_EQ(circle.GetTime(-1, 10, 1e-6f), 0);
    EXPECT_EQ(circle.GetTime(total, 10, 1e-6f), pi);
    EXPECT_EQ(circle.GetTime(total * 2, 10, 1e-6f), pi);
}

TEST(SegmentedCurve3, TimeFromLengthStaysOnTheCurveWhenNewtonCannotFinish) {
    // x = t^3 on [-1, 1]: the speed vanishes at t = 0, where the length from the start is 1,
    // and Newton's steps there divide by almost nothing.
    TestCurve cubic(
        {-1, 1}, [](float t) { return V(t * t * t, 0, 0); },
        [](float t) { return V(3 * t * t, 0, 0); });
    EXPECT_NEAR(cubic.GetLength(-1, 1), 2, 1e-4f);
    // With few iterations the result may be inaccurate but must stay within the curve, even with
    // none at all. The convergence check further down compares lengths rather than times, because
    // near t = 0 the time is poorly determined: t = 0.04 changes the length by just 0.000064.
    for (int iterations : {0, 1, 2, 5}) {
        for (float length : {0.5f, 1.0f, 1.9f}) {
            const float t = cubic.GetTime(length, iterations, 1e-7f);
            EXPECT_GE(t, -1) << iterations << " " << length;
            EXPECT_LE(t, 1) << iterations << " " << length;
        }
    }
    // Given enough iterations it converges, also at the stationary point.
    for (float length : {0.5f, 1.0f, 1.9f})
        EXPECT_NEAR(cubic.GetLength(-1, cubic.GetTime(length, 60, 1e-6f)), length, 1e-4f) << length;
}

TEST(SegmentedCurve3, VariationIsZeroForALineAndAddsUpOverSegments) {
    TestCurve line = Line({0, 0.5f, 1, 2});
    EXPECT_NEAR(line.GetVariation(0, 2, nullptr, nullptr), 0, 1e-6f);
    EXPECT_NEAR(line.GetVariation(0.2f, 1.7f, nullptr, nullptr), 0, 1e-6f);

    // The same circle cut into one or into four segments measures the same variation.
    const float pi = 3.14159265f;
    // All pieces must be measured against the one chord of the whole interval. If each used a
    // chord of its own, the sum would come out smaller than the value for the uncut circle.
    TestCurve whole = Circle({0, pi});
    TestCurve pieces = Circle({0, 0.4f, 1.2f, 2.0f, pi});
    struct Case {
        float t0, t1;
    } const cases[] = {{0, pi}, {0.1f, 0.3f}, {0.3f, 2.5f}, {1.0f, 1.9f}};
    for (const Case& c : cases) {
        const float expected = whole.GetVariation(c.t0, c.t1, nullptr, nullptr);
        EXPECT_GT(expected, 0);
        EXPECT_NEAR(pieces.GetVariation(c.t0, c.t1, nullptr, nullptr), expected,
                    1e-4f * (1 + expected))
            << c.t0 << " " << c.t1;
    }
    // The half circle against its chord, run through at constant speed from (2, 0, 0) to
    // (-2, 0, 0): the integral over [0, pi] of (2 cos t - 2 + 4t/pi)^2 + (2 sin t)^2,
    // which is 16 pi/3 - 32/pi.
    const float halfCircle = 16 * pi / 3 - 32 / pi;
    EXPECT_NEAR(whole.GetVariation(0, pi, nullptr, nullptr), halfCircle, 1e-4f);
    // Given end points replace the curve's own; an empty interval has no variation.
    const V a(2, 0, 0), b(-2, 0, 0), c(0, 0, 0);
    EXPECT_NEAR(pieces.GetVariation(0, pi, &a, &b), halfCircle, 1e-4f);
    // Ending the line at the centre instead of (-2, 0, 0) raises the integral from about 6.6 to
    // about 11.7.
    EXPECT_GT(pieces.GetVariation(0, pi, &a, &c), halfCircle + 1);
    EXPECT_EQ(pieces.GetVariation(1, 1, nullptr, nullptr), 0);
}

TEST(SegmentedCurve3, CurveWithoutSegmentsAnswersZero) {
    TestCurve empty(
        {}, [](float) { return V(); }, [](float) { return V(); });
    TestCurve single(
        {2}, [](float) { return V(); }, [](float) { return V(); });
    for (TestCurve* curve : {&empty, &single}) {
        EXPECT_EQ(curve->GetSegmentQuantity(), 0);
        EXPECT_EQ(curve->GetLength(0, 1), 0);
        // Without any length to walk along, the time falls back to the start of the curve.
        EXPECT_EQ(curve->GetTime(1, 5, 1e-6f), curve->GetMinTime());
        EXPECT_EQ(curve->GetVariation(0, 1, nullptr, nullptr), 0);
        int key = -1;
        float dt = -1;
        curve->GetKeyInfo(0.5f, key, dt);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(dt, 0);
    }
}

float One(float, void*) { return 1.0f; }

float Square(float x, void*) { return x * x; }

TEST(RombergIntegral, KnownIntegrals) {
    // The trapezoid rule is already exact for a constant, so extrapolation must not disturb the
    // value at any order.
    for (int order = 1; order <= 12; ++order)
        EXPECT_FLOAT_EQ(SegmentedCurve3::RombergIntegral(order, 0, 2, One, nullptr), 2) << order;
    // Order 1 is the plain trapezoid, (0 + 1) / 2 = 0.5. Order 2 adds the midpoint, giving 0.375,
    // and extrapolates to (4 * 0.375 - 0.5) / 3 = 1/3, exact for a square.
    EXPECT_EQ(SegmentedCurve3::RombergIntegral(1, 0, 1, Square, nullptr), 0.5f);
    for (int order = 2; order <= 12; ++order)
        EXPECT_NEAR(SegmentedCurve3::RombergIntegral(order, 0, 1, Square, nullptr), 1.0f / 3, 1e-6f)
            << order;
    // Reversed bounds change the sign.
    EXPECT_NEAR(SegmentedCurve3::RombergIntegral(6, 1, 0, Square, nullptr), -1.0f / 3, 1e-7f);
}

TEST(RombergIntegral, OrdersOutOfRangeAreBounded) {
    // Orders below 1 act as order 1, and a missing integrand gives 0.
    EXPECT_EQ(SegmentedCurve3::RombergIntegral(0, 0, 1, Square, nullptr), 0.5f);
    EXPECT_EQ(SegmentedCurve3::RombergIntegral(-4, 0, 1, Square, nullptr), 0.5f);
    EXPECT_EQ(SegmentedCurve3::RombergIntegral(5, 0, 1, nullptr, nullptr), 0);

    int calls = 0;
    auto counted = [](float x, void* data) {
        ++*static_cast<int*>(data);
        return x * x;
    };
    const float huge = SegmentedCurve3::RombergIntegral(1 << 30, 0, 1, counted, &calls);
    EXPECT_NEAR(huge, 1.0f / 3, 1e-5f);  // sums of 2^18 floats
    // Order 1 evaluates the two ends, and each further order adds just the new midpoints: 2, 3, 5,
    // 9 calls, or 2^(n-1) + 1. The count shows both that the order was capped and that no point is
    // evaluated twice.
    EXPECT_EQ(calls, (1 << (SegmentedCurve3::MAX_ROMBERG_ORDER - 1)) + 1);
}

}  // namespace
}  // namespace QOR
