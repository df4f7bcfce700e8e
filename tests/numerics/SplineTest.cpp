/*
 * Tests the keyed position spline, the quaternion spline and the small polynomial class. The
 * splines are built over arrays of key times and values that the tests own, with optional tension,
 * continuity and bias, and are then sampled on, between and outside the keys. Expected values come
 * from simple shapes such as straight lines and turns about one axis, from a numerical integral,
 * or from a second way of asking the same question. Empty curves and equal key times must still
 * give finite values.
 */
#include "numerics/MultipleCurve3.h"
#include "numerics/PolynomialCurve.h"
#include "numerics/QuaternionSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace QOR {
namespace {

::testing::AssertionResult Near(const Vector3f& a, const Vector3f& b, float tolerance) {
    // A NaN in either point makes the comparison false, so it is reported as a failure rather than
    // slipping through.
    if ((a - b).Length() <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

// The keys of a position spline, kept alive for the curve (it holds them by pointer).
struct Keys {
    // A curve of n segments needs n + 1 times and points.
    std::vector<float> times;
    std::vector<Vector3f> points;
    // Either as long as times or left empty, in which case the test passes null instead.
    std::vector<float> tension, continuity, bias;
};

TEST(MultipleCurve3Test, PassesThroughEveryKeyAndStaysAtTheEnds) {
    Keys k{{0.0f, 1.0f, 3.0f, 3.5f, 6.0f},
           {Vector3f(0, 0, 0), Vector3f(1, 2, 0), Vector3f(3, 1, -1), Vector3f(4, 4, 2),
            Vector3f(6, 0, 1)},
           {0.2f, -0.3f, 0.5f, 0.0f, 1.0f},
           {0.0f, 0.4f, -0.2f, 0.1f, 0.0f},
           {0.1f, 0.0f, 0.3f, -0.5f, 0.2f}};
    // The parameters bend the curve between keys but must not move it off them, so both passes
    // expect the same points.
    for (const bool withParameters : {false, true}) {
        MultipleCurve3 curve(4, k.times.data(), k.points.data(),
                             withParameters ? k.tension.data() : nullptr,
                             withParameters ? k.continuity.data() : nullptr,
                             withParameters ? k.bias.data() : nullptr, false);
        // Each of these keys starts a segment, where the local time is 0 and the point comes back
        // exactly. The last key is reached at the end of a segment, through a rounded sum, and so
        // gets a tolerance.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(curve.GetPosition(k.times[i]), k.points[i]) << i;
        }
        EXPECT_TRUE(Near(curve.GetPosition(6.0f), k.points[4], 1e-5f));
        // Outside the key times the curve holds its end points.
        EXPECT_EQ(curve.GetPosition(-5.0f), k.points[0]);
        EXPECT_TRUE(Near(curve.GetPosition(60.0f), k.points[4], 1e-5f));
        // Continuous across a key.
        EXPECT_TRUE(Near(curve.GetPosition(2.9999f), k.points[2], 1e-3f));
        EXPECT_EQ(curve.GetMinTime(), 0.0f);
        EXPECT_EQ(curve.GetMaxTime(), 6.0f);
    }
}

TEST(MultipleCurve3Test, TangentsFollowTensionContinuityAndBias) {
    Keys k{{0.0f, 1.0f, 2.0f, 3.0f},
           {Vector3f(0, 0, 0), Vector3f(1, 1, 0), Vector3f(3, 1, 0), Vector3f(4, 3, 0)},
           {0.0f, 1.0f, 0.0f, 0.0f},
           {},
           {}};
    // Without parameters the outgoing tangent at key 1 is half the difference of its
    // neighbours (uniform time steps).
    MultipleCurve3 plain(3, k.times.data(), k.points.data(), nullptr, nullptr, nullptr, false);
    // Here that is half of (3, 1, 0) - (0, 0, 0), or (1.5, 0.5, 0).
    EXPECT_TRUE(Near(plain.GetFirstDerivative(1.0f), 0.5f * (k.points[2] - k.points[0]), 1e-6f));
    // Both times are in segment 0, and the third derivative of a cubic is constant, hence the zero
    // tolerance.
    EXPECT_TRUE(Near(plain.GetThirdDerivative(0.5f), plain.GetThirdDerivative(0.25f), 0.0f));

    // Tension 1 at key 1: zero tangent there, and a zero unit tangent.
    MultipleCurve3 tense(3, k.times.data(), k.points.data(), k.tension.data(), nullptr, nullptr,
                         false);
    EXPECT_EQ(tense.GetFirstDerivative(1.0f), Vector3f::ZERO);
    // The zero derivative cannot be scaled to length 1; the answer must be zero, not the NaN of a
    // division by zero.
    EXPECT_EQ(tense.GetTangent(1.0f), Vector3f::ZERO);
    EXPECT_NEAR(plain.GetTangent(1.5f).Length(), 1.0f, 1e-6f);
}

TEST(MultipleCurve3Test, OneSegmentIsAStraightLine) {
    // The keys differ by (4, -2, 4), which has length 6. Time 4 is halfway between 2 and 6 and so
    // gives the midpoint (3, 0, 3).
    Keys k{{2.0f, 6.0f}, {Vector3f(1, 1, 1), Vector3f(5, -1, 5)}, {}, {}, {}};
    MultipleCurve3 curve(1, k.times.data(), k.points.data(), nullptr, nullptr, nullptr, false);
    EXPECT_EQ(curve.GetPosition(2.0f), k.points[0]);
    EXPECT_TRUE(Near(curve.GetPosition(4.0f), Vector3f(3, 0, 3), 1e-6f));
    EXPECT_TRUE(Near(curve.GetPosition(6.0f), k.points[1], 1e-6f));
    EXPECT_EQ(curve.GetSecondDerivative(3.0f), Vector3f::ZERO);
    EXPECT_NEAR(curve.GetLength(2.0f, 6.0f), 6.0f, 1e-5f);
    EXPECT_NEAR(curve.GetVariation(2.0f, 6.0f, nullptr, nullptr), 0.0f, 1e-6f);
}

TEST(MultipleCurve3Test, ArcLengthIsInTimeUnits) {
    // Collinear keys, evenly spaced in space and time, two units of time per segment: the
    // curve is the straight line, and its length does not depend on the time scale.
    Keys k{{0.0f, 2.0f, 4.0f, 6.0f},
           {Vector3f(0, 0, 0), Vector3f(3, 4, 0), Vector3f(6, 8, 0), Vector3f(9, 12, 0)},
           {},
           {},
           {}};
    // Each segment is 5 long and takes 2 time units, so the speed is 2.5. From time 1 to 5 that
    // makes 4 * 2.5 = 10, and a length of 7.5 is reached at time 3. A derivative taken over a unit
    // interval instead of over real time would be off by a factor of 2 here.
    MultipleCurve3 curve(3, k.times.data(), k.points.data(), nullptr, nullptr, nullptr, false);
    EXPECT_NEAR(curve.GetLength(0.0f, 6.0f), 15.0f, 1e-4f);
    EXPECT_NEAR(curve.GetLength(1.0f, 5.0f), 10.0f, 1e-4f);
    EXPECT_NEAR(curve.GetSpeedKey(1, 1.0f), 2.5f, 1e-5f);
    EXPECT_NEAR(curve.GetTime(7.5f, 32, 1e-5f), 3.0f, 1e-3f);
    EXPECT_NEAR(curve.GetVariation(0.0f, 6.0f, nullptr, nullptr), 0.0f, 1e-4f);

    // A bent curve strays from its chord: the variation is positive and matches a
    // numerical integral of the squared distance to the line.
    Keys bent{
        {0.0f, 2.0f, 4.0f}, {Vector3f(0, 0, 0), Vector3f(2, 2, 0), Vector3f(4, 0, 0)}, {}, {}, {}};
    MultipleCurve3 arch(2, bent.times.data(), bent.points.data(), nullptr, nullptr, nullptr, false);
    // The reference runs along the chord at constant speed over the same four time units, since
    // variation compares points at equal times, not nearest points.
    const Vector3f p0 = arch.GetPosition(0.0f), p1 = arch.GetPosition(4.0f);
    double integral = 0.0;
    const int steps = 4000;
    for (int i = 0; i < steps; ++i) {
        // Midpoint rule: each sample stands in the middle of a slice 0.001 wide.
        const float t = 4.0f * (float(i) + 0.5f) / steps;
        const Vector3f line = p0 + (t / 4.0f) * (p1 - p0);
        integral += (arch.GetPosition(t) - line).SquaredLength() * (4.0 / steps);
    }
    EXPECT_NEAR(arch.GetVariation(0.0f, 4.0f, nullptr, nullptr), integral, 1e-3 * integral);
}

TEST(MultipleCurve3Test, DegenerateInputGivesDefinedValues) {
    // No segments.
    float time = 0.0f;
    Vector3f point(1, 2, 3);
    // Without segments the single key is not used: position and derivative are both zero.
    MultipleCurve3 none(0, &time, &point, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(none.GetPosition(0.5f), Vector3f::ZERO);
    EXPECT_EQ(none.GetFirstDerivative(0.5f), Vector3f::ZERO);

    // Equal successive times: no NaN anywhere.
    Keys k{{0.0f, 1.0f, 1.0f, 2.0f},
           {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)},
           {},
           {},
           {}};
    // The middle segment lasts no time, so anything divided by its duration would become infinite
    // or NaN. The samples include the doubled time itself.
    MultipleCurve3 curve(3, k.times.data(), k.points.data(), nullptr, nullptr, nullptr, false);
    for (const float t : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f}) {
        const Vector3f p = curve.GetPosition(t);
        const Vector3f d = curve.GetFirstDerivative(t);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(d.x)) << t;
    }
    EXPECT_TRUE(std::isfinite(curve.GetLength(0.0f, 2.0f)));

    // Owned arrays are freed with the curve (the sanitizer checks the pairing).
    MultipleCurve3 owner(1, new float[2]{0.0f, 1.0f},
                         new Vector3f[2]{Vector3f(), Vector3f(1, 0, 0)}, new float[2]{0.0f, 0.0f},
                         nullptr, new float[2]{0.0f, 0.0f}, true);
    // One segment with zero tension and bias is a straight line, so half the time gives half the
    // way. The null continuity array lies between two owned ones and must be accepted as well.
    EXPECT_TRUE(Near(owner.GetPosition(0.5f), Vector3f(0.5f, 0, 0), 1e-6f));
}

// The angle is in radians; the quaternion holds its half, so two turns about the same axis that
// differ by 1 have the dot product cos(0.5).
Quaternionf Rotation(const Vector3f& axis, float angle) {
    Quaternionf q;
    q.FromAxisAngle(axis, angle);
    return q;
}

TEST(QuaternionSplineTest, InterpolatesItsKeysTheShortWayRound) {
    std::vector<float> times = {0.0f, 1.0f, 2.5f, 4.0f};
    std::vector<Quaternionf> keys = {
        Rotation(Vector3f::UNIT_Z, 0.0f), Rotation(Vector3f::UNIT_Z, 1.0f),
        -Rotation(Vector3f::UNIT_Z, 2.0f), Rotation(Vector3f::UNIT_X, 0.5f)};
    // Copied before the spline is built, because the constructor changes the caller's keys.
    const std::vector<Quaternionf> original = keys;
    std::vector<float> tension = {0.0f, 0.5f, -0.5f, 0.0f};
    QuaternionSpline spline(3, times.data(), keys.data(), tension.data(), nullptr, nullptr, false);

    // Key 2 was on the far hemisphere and has been negated in the caller's array.
    EXPECT_EQ(keys[2], -original[2]);
    for (int i = 0; i < 4; ++i) {
        const Quaternionf q = spline.GetValue(times[i]);
        // The absolute value accepts either sign, as both stand for the key's rotation.
        EXPECT_NEAR(std::fabs(q.Dot(keys[i])), 1.0f, 1e-5f) << i;
    }
    EXPECT_NEAR(spline.GetValue(-1.0f).Dot(keys[0]), 1.0f, 1e-6f);
    EXPECT_NEAR(spline.GetValue(9.0f).Dot(keys[3]), 1.0f, 1e-5f);

    // Between keys 1 and 2 the rotation turns about z from 1 to 2 radians, not the long way.
    for (float t = 1.0f; t <= 2.5f; t += 0.125f) {
        const Quaternionf q = spline.GetValue(t);
        EXPECT_NEAR(q.Length(), 1.0f, 1e-4f);
        Vector3f axis;
        float angle;
        q.ToAxisAngle(axis, angle);
        EXPECT_NEAR(std::fabs(axis.z), 1.0f, 1e-3f) << t;
        // The same turn can come back as an angle about +z or the opposite angle about -z, so the
        // axis sign is folded into the angle.
        const float signedAngle = axis.z > 0.0f ? angle : -angle;
        // The tangents may carry the curve slightly past its keys, so 0.1 radian is allowed on
        // either side.
        EXPECT_GE(signedAngle, 0.9f) << t;
        EXPECT_LE(signedAngle, 2.1f) << t;
    }
}

TEST(QuaternionSplineTest, OneSegmentAndNoSegments) {
    float times[] = {0.0f, 2.0f};
    Quaternionf keys[] = {Quaternionf::IDENTITY, Rotation(Vector3f::UNIT_Y, 1.0f)};
    QuaternionSpline one(1, times, keys, nullptr, nullptr, nullptr, false);
    EXPECT_NEAR(one.GetValue(0.0f).Dot(keys[0]), 1.0f, 1e-6f);
    EXPECT_NEAR(one.GetValue(2.0f).Dot(keys[1]), 1.0f, 1e-6f);
    // With a single segment the angle grows evenly, so half the time gives half the angle.
    EXPECT_NEAR(one.GetValue(1.0f).Dot(Rotation(Vector3f::UNIT_Y, 0.5f)), 1.0f, 1e-5f);

    // Keys are passed, but with no segments they must be ignored and the identity returned.
    QuaternionSpline none(0, times, keys, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(none.GetValue(1.0f), Quaternionf::IDENTITY);

    // Equal times: defined, finite values.
    float equal[] = {1.0f, 1.0f};
    QuaternionSpline flat(1, equal, keys, nullptr, nullptr, nullptr, false);
    EXPECT_TRUE(std::isfinite(flat.GetValue(1.0f).w));
    EXPECT_TRUE(std::isfinite(flat.GetValue(0.5f).x));
}

// Key times with runs of equal times, one segment, a time that goes back (out of order) and a
// NaN; sample times ordered and not, before, inside and after the keys, on the keys, and NaN.
// Sampling many times in one call must give, bit for bit, what one call per time gives.
TEST(SplineSamplingTest, ManyTimesInOneCallMatchOneCallPerTime) {
    // The fixed seed repeats the same layouts on each run, so the layout number in a failure
    // message is enough to find the case again.
    std::mt19937 random(20261216u);
    const auto uniform = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    const auto chance = [&](int percent) { return int(random() % 100u) < percent; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Compares bytes because == would not do: it calls a NaN different from itself, and 0 equal to
    // -0.
    const auto same = [](const void* a, const void* b, size_t size) {
        return std::memcmp(a, b, size) == 0;
    };
    for (int layout = 0; layout < 400; ++layout) {
        const int keys = 2 + int(random() % 12u);
        const size_t size = size_t(keys);
        std::vector<float> times(size);
        float t = uniform(-2.0f, 2.0f);
        // About a third of the steps leave t as it is, which gives runs of equal times. The steps
        // back occur in layouts 7, 17, 27 and so on.
        for (float& time : times) {
            time = t;
            // Equal times often; a step back or a NaN in a few layouts.
            if (!chance(30)) t += uniform(0.01f, 1.0f);
            if (layout % 10 == 7 && chance(40)) t -= 1.5f;
        }
        // Layouts 13, 63, 113 and so on get one NaN, which may land on any key, the first and last
        // included.
        if (layout % 50 == 13) times[random() % size] = nan;
        const float first = times.front(), last = times.back();
        std::vector<float> samples;
        const int count = 1 + int(random() % 40u);
        // Sampling starts up to one unit before the first key, so the range ahead of the curve is
        // covered.
        float sample = first - uniform(0.0f, 1.0f);
        for (int i = 0; i < count; ++i) {
            // About one sample in ten is exactly a key time, where the choice between two
            // neighbouring segments shows.
            if (chance(10))
                samples.push_back(times[random() % size]);
            else
                samples.push_back(sample);
            // Some 30 percent of the samples keep the time of the previous one. The steps back
            // matter for a batch that carries its segment from sample to sample: it would go wrong
            // once a time falls before that segment.
            sample += chance(70) ? uniform(0.0f, 0.4f) : 0.0f;
            // Backwards now and then, and in a few layouts unordered altogether.
            if (chance(5)) sample -= uniform(0.0f, 2.0f);
            if (layout % 10 == 3) sample = uniform(first - 1.0f, last + 1.0f);
        }
        if (layout % 25 == 5) samples[random() % samples.size()] = nan;
        // A last sample at or past the final key, so that the end of the curve is covered too.
        samples.push_back(last + uniform(0.0f, 1.0f));

        std::vector<Vector3f> points(size);
        std::vector<Quaternionf> rotations(size);
        std::vector<float> tension(size), continuity(size), bias(size);
        for (int k = 0; k < keys; ++k) {
            points[size_t(k)] = Vector3f(uniform(-5, 5), uniform(-5, 5), uniform(-5, 5));
            Quaternionf q(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
            q.Normalize();
            rotations[size_t(k)] = q;
            tension[size_t(k)] = uniform(-1, 1);
            continuity[size_t(k)] = uniform(-1, 1);
            bias[size_t(k)] = uniform(-1, 1);
        }
        // All three parameter arrays are given or none, chosen afresh for each layout.
        const bool parameters = chance(50);
        const MultipleCurve3 curve(
            keys - 1, times.data(), points.data(), parameters ? tension.data() : nullptr,
            parameters ? continuity.data() : nullptr, parameters ? bias.data() : nullptr, false);
        const QuaternionSpline spline(
            keys - 1, times.data(), rotations.data(), parameters ? tension.data() : nullptr,
            parameters ? continuity.data() : nullptr, parameters ? bias.data() : nullptr, false);
        const int n = int(samples.size());
        std::vector<Vector3f> positions(samples.size());
        std::vector<Quaternionf> values(samples.size());
        // Both ways of asking use the same const objects, so a difference can come only from how
        // the times are looked up and evaluated.
        curve.GetPositions(samples.data(), n, positions.data());
        spline.GetValues(samples.data(), n, values.data());
        for (int i = 0; i < n; ++i) {
            const Vector3f position = curve.GetPosition(samples[size_t(i)]);
            const Quaternionf value = spline.GetValue(samples[size_t(i)]);
            ASSERT_TRUE(same(&position, &positions[size_t(i)], sizeof position))
                << "layout " << layout << " sample " << i << " at " << samples[size_t(i)];
            ASSERT_TRUE(same(&value, &values[size_t(i)], sizeof value))
                << "layout " << layout << " sample " << i << " at " << samples[size_t(i)];
        }
    }
}

TEST(PolynomialCurveTest, ArithmeticAndEvaluation) {
    PolynomialCurve p(2);  // 1 + 2x + 3x^2
    p[0] = 1;
    p[1] = 2;
    p[2] = 3;
    PolynomialCurve q(1);  // 4 - x
    q[0] = 4;
    q[1] = -1;
    // 1 + 2 * 2 + 3 * 4 = 17.
    EXPECT_EQ(p(2.0f), 17.0f);
    EXPECT_EQ(q(2.0f), 2.0f);

    struct Case {
        const char* name;
        PolynomialCurve result;
        std::vector<float> coefficients;
    };
    // The coefficients are listed from the constant term up. In the product the x^2 term is 3 * 4
    // + 2 * (-1) = 10. An empty polynomial counts as zero in a sum, and a product with it is empty
    // again rather than a row of zeros.
    const Case cases[] = {
        {"p + q", p + q, {5, 1, 3}},
        {"q + p", q + p, {5, 1, 3}},
        {"p - q", p - q, {-3, 3, 3}},
        {"q - p", q - p, {3, -3, -3}},
        {"p q", p * q, {4, 7, 10, -3}},
        {"p + empty", p + PolynomialCurve(), {1, 2, 3}},
        {"empty - q", PolynomialCurve() - q, {-4, 1}},
        {"p empty", p * PolynomialCurve(), {}},
    };
    for (const Case& c : cases) {
        // An assertion that stops the test, because the loop below indexes the expected
        // coefficients by the result's degree.
        ASSERT_EQ(c.result.GetDegree(), int(c.coefficients.size()) - 1) << c.name;
        for (int i = 0; i <= c.result.GetDegree(); ++i) {
            EXPECT_EQ(c.result[i], c.coefficients[size_t(i)]) << c.name << " " << i;
        }
    }
    // The empty polynomial has degree -1 and evaluates to 0.
    EXPECT_EQ(PolynomialCurve()(3.0f), 0.0f);
    PolynomialCurve r(3);
    // Any degree below -1 is raised to -1, the empty polynomial.
    r.SetDegree(-4);
    EXPECT_EQ(r.GetDegree(), -1);
}

}  // namespace
}  // namespace QOR
