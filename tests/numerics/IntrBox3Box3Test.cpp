/*
 * Checks the box-box intersection query in its static form, its moving form and its one-axis
 * interval step. Tables worked by hand pin down touching, contact times and interval bounds, while
 * random loops compare the query with a separating-axis answer computed from the corners. That
 * reference can call a case too close to decide; the loops then drop the comparison it cannot
 * support, and counts at the end make sure enough cases were decided. A query is built from two
 * boxes and tested, and its contact time is read once the test has reported a meeting.
 */
#include "numerics/IntrBox3Box3.h"

#include "support/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace QOR {
namespace {

using QOR::Test::Overlap;

// The extents are half-widths: e0 = 1 around a centre at x = 5 covers 4 to 6.
Box3f AxisBox(const Vector3f& center, float e0, float e1, float e2) {
    return Box3f(center, Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, e0, e1, e2);
}

// Fifteen candidate axes settle the question for two boxes: three face normals from each, and nine
// cross products of an edge direction of one with an edge direction of the other. The margin sets
// how close to touching a pair may be before the answer becomes Ambiguous, which lets the moving
// test widen it.
Overlap Reference(const Box3f& a, const Box3f& b, double margin = 1e-3) {
    std::vector<QOR::Test::Vec3d> axes;
    for (int i = 0; i < 3; ++i) {
        axes.push_back(QOR::Test::ToD(a.Axis[i]));
        axes.push_back(QOR::Test::ToD(b.Axis[i]));
        for (int j = 0; j < 3; ++j)
            axes.push_back(QOR::Test::Cross(QOR::Test::ToD(a.Axis[i]), QOR::Test::ToD(b.Axis[j])));
    }
    return QOR::Test::SeparatingAxes(QOR::Test::Corners(a), QOR::Test::Corners(b), axes, margin);
}

TEST(IntrBox3Box3Test, TouchingCountsAndAGapSeparates) {
    const Box3f unit = AxisBox(Vector3f::ZERO, 1, 1, 1);
    struct Case {
        const char* name;
        Vector3f center;
        bool meets;
    };
    // Half-widths of 1 and 1 put contact at a centre distance of 2 along an axis. These values are
    // exact in float, so the touching rows need no tolerance.
    const Case cases[] = {
        {"shared face", Vector3f(2, 0, 0), true},
        {"shared edge", Vector3f(2, 2, 0), true},
        {"shared corner", Vector3f(2, 2, 2), true},
        {"overlap", Vector3f(1.5f, -0.5f, 0.25f), true},
        {"gap on x", Vector3f(2.001f, 0, 0), false},
        {"gap on a corner", Vector3f(2.001f, 2.001f, 2.001f), false},
    };
    for (const Case& c : cases) {
        const Box3f other = AxisBox(c.center, 1, 1, 1);
        IntrBox3Box3 query(unit, other);
        EXPECT_EQ(query.Test(), c.meets) << c.name;
    }
}

TEST(IntrBox3Box3Test, StaticTestAgreesWithBruteForce) {
    QOR::Test::Random random(7);
    int decided = 0;
    int crossAxisOnly = 0;  // separated, but by no face axis
    for (int n = 0; n < 5000; ++n) {
        const Box3f a = random.Box(3.0f, 0.1f, 2.0f);
        const Box3f b = random.Box(3.0f, 0.1f, 2.0f);
        const Overlap expected = Reference(a, b);
        if (expected == Overlap::Ambiguous) continue;
        ++decided;
        IntrBox3Box3 query(a, b);
        ASSERT_EQ(query.Test(), expected == Overlap::Overlapping) << "case " << n;

        std::vector<QOR::Test::Vec3d> faceAxes;
        for (int i = 0; i < 3; ++i) {
            faceAxes.push_back(QOR::Test::ToD(a.Axis[i]));
            faceAxes.push_back(QOR::Test::ToD(b.Axis[i]));
        }
        // Repeating the reference with the six face axes shows whether an edge-edge axis was
        // needed. A query that left out the cross products would go wrong on pairs like these.
        if (expected == Overlap::Separated &&
            QOR::Test::SeparatingAxes(QOR::Test::Corners(a), QOR::Test::Corners(b), faceAxes,
                                      1e-3) != Overlap::Separated)
            ++crossAxisOnly;
    }
    // Without these floors the loop could pass while skipping nearly every pair, or without
    // meeting one that needs a cross axis.
    EXPECT_GT(decided, 4000);
    EXPECT_GT(crossAxisOnly, 20);
}

TEST(IntrBox3Box3Test, NearlyParallelAxesSkipTheCrossAxes) {
    // A pair of axes within 0.999999 of parallel: the face axes decide alone.
    const Box3f box0 = AxisBox(Vector3f::ZERO, 1, 1, 1);
    // The cosine of 0.0001 radians is about 1 - 5e-9, well past the limit. Cross products of such
    // axes are almost zero vectors, so projections on them would be mostly rounding noise. Box 1
    // starts near x = 0.9, which leaves an overlap of about 0.1.
    const Matrix3f turn(Vector3f::UNIT_Z, 0.0001f);
    Box3f box1 = AxisBox(Vector3f(1.9f, 0.5f, 0.5f), 1, 1, 1);
    for (int i = 0; i < 3; ++i) box1.Axis[i] = turn.GetColumn(i);
    IntrBox3Box3 query(box0, box1);
    EXPECT_TRUE(query.Test());
}

TEST(IntrBox3Box3Test, MovingWithEqualVelocitiesIsTheStaticTest) {
    const Box3f box0 = AxisBox(Vector3f::ZERO, 1, 1, 1);
    const Box3f near = AxisBox(Vector3f(1.5f, 0, 0), 1, 1, 1);
    const Box3f far = AxisBox(Vector3f(5, 0, 0), 1, 1, 1);
    // Equal velocities cancel, so the starting positions decide. The near box already overlaps
    // from x = 0.5 to 1, hence contact at time 0; the far one keeps its gap of 3 for the whole
    // interval.
    const Vector3f v(3, -1, 2);

    IntrBox3Box3 meets(box0, near);
    EXPECT_TRUE(meets.Test(10.0f, v, v));
    EXPECT_EQ(meets.GetContactTime(), 0.0f);

    IntrBox3Box3 apart(box0, far);
    EXPECT_FALSE(apart.Test(10.0f, v, v));
}

TEST(IntrBox3Box3Test, MovingTable) {
    const Box3f box0 = AxisBox(Vector3f::ZERO, 1, 1, 1);
    const Box3f box1 = AxisBox(Vector3f(5, 0, 0), 1, 1, 1);
    struct Case {
        const char* name;
        float tmax;
        Vector3f velocity1;
        bool meets;
        float contactTime;
    };
    // The facing sides start 3 apart, so closing at speed 2 gives contact at 1.5, which a tmax of
    // 1 does not reach. In "passes beside" the overlap on x would begin at 3, but the overlap on y
    // ends at 2, so at no moment do both hold.
    const Case cases[] = {
        {"approach, contact at 1.5", 2.0f, Vector3f(-2, 0, 0), true, 1.5f},
        {"contact after tmax", 1.0f, Vector3f(-2, 0, 0), false, 0.0f},
        {"moving away", 10.0f, Vector3f(2, 0, 0), false, 0.0f},
        {"still along the gap", 10.0f, Vector3f(0, 3, 0), false, 0.0f},
        {"passes beside", 10.0f, Vector3f(-1, 1, 0), false, 0.0f},
    };
    for (const Case& c : cases) {
        IntrBox3Box3 query(box0, box1);
        EXPECT_EQ(query.Test(c.tmax, Vector3f::ZERO, c.velocity1), c.meets) << c.name;
        if (c.meets) {
            EXPECT_FLOAT_EQ(query.GetContactTime(), c.contactTime) << c.name;
        }
    }

    // Boxes that overlap at the start are in contact at time 0, even when the velocity carries
    // them apart.
    const Box3f overlapping = AxisBox(Vector3f(1, 0, 0), 1, 1, 1);
    IntrBox3Box3 query(box0, overlapping);
    EXPECT_TRUE(query.Test(1.0f, Vector3f::ZERO, Vector3f(9, 0, 0)));
    EXPECT_EQ(query.GetContactTime(), 0.0f);
}

TEST(IntrBox3Box3Test, MovingTestAgreesWithSamplingInTime) {
    QOR::Test::Random random(11);
    const float tmax = 1.0f;
    const int steps = 200;
    int hits = 0;
    for (int n = 0; n < 500; ++n) {
        const Box3f a = random.Box(2.5f, 0.2f, 1.0f);
        const Box3f b = random.Box(2.5f, 0.2f, 1.0f);
        const Vector3f v0 = random.Point(4.0f);
        const Vector3f v1 = random.Point(4.0f);

        // The first sample at which the moved boxes clearly overlap, and whether any
        // sample is too close to call.
        // Between two samples a projected gap can close by at most half a step's relative
        // motion.
        const double margin = 1e-3 + 0.5 * (v1 - v0).Length() * tmax / steps;
        int first = -1;
        bool ambiguous = false;
        // The loop stops at the first clear overlap, so the ambiguous flag describes the samples
        // before it. At a relative speed of 4 the margin is 0.001 + 0.01. Any moment lies within
        // half a step of some sample, so a brief contact between samples still shows up as at
        // least an ambiguous one.
        for (int k = 0; k <= steps && first < 0; ++k) {
            const float t = tmax * float(k) / steps;
            const Overlap o =
                Reference(QOR::Test::Moved(a, v0, t), QOR::Test::Moved(b, v1, t), margin);
            if (o == Overlap::Overlapping)
                first = k;
            else if (o == Overlap::Ambiguous)
                ambiguous = true;
        }
        IntrBox3Box3 query(a, b);
        const bool meets = query.Test(tmax, v0, v1);
        if (first >= 0) {
            ++hits;
            ASSERT_TRUE(meets) << "case " << n;
            // Contact no later than the first overlapping sample and no earlier than a
            // step before it (unless the samples could not decide).
            EXPECT_LE(query.GetContactTime(), tmax * float(first) / steps + 1e-4f) << n;
            // An ambiguous earlier sample may already be in contact, so the lower bound holds only
            // without one. When first is 0 there is no earlier sample to bound it.
            if (!ambiguous && first > 0) {
                EXPECT_GE(query.GetContactTime(), tmax * float(first - 1) / steps - 1e-4f) << n;
            }
        } else if (!ambiguous) {
            ASSERT_FALSE(meets) << "case " << n;
        }
    }
    EXPECT_GT(hits, 50);
}

TEST(IntrBox3Box3Test, IsSeparatedOnOneAxis) {
    struct Case {
        const char* name;
        float min1, max1, speed;
        bool separated;
        // Expected bounds after the call. For [-5, -3] at speed 2 there is a gap of 2 to close and
        // a distance of 6 until it has passed, giving 1 and 3. In "too late" tfirst has already
        // become 29 / 2 = 14.5, beyond tmax, while tlast keeps the value passed in.
        float tfirst, tlast;
    };
    // Interval 0 is [-1, 1]; tmax 10.
    const Case cases[] = {
        {"below, approaching", -5, -3, 2, false, 1.0f, 3.0f},
        {"below, receding", -5, -3, -1, true, 0.0f, FLT_MAX},
        {"above, approaching", 3, 5, -4, false, 0.5f, 1.5f},
        {"above, still", 3, 5, 0, true, 0.0f, FLT_MAX},
        {"overlapping, still", 0, 2, 0, false, 0.0f, FLT_MAX},
        {"overlapping, leaving", 0, 2, 1, false, 0.0f, 1.0f},
        {"too late", -50, -30, 2, true, 14.5f, FLT_MAX},
    };
    for (const Case& c : cases) {
        // The call both reads and updates these two bounds, so they are reset for each row;
        // otherwise one case would narrow the next.
        float tfirst = 0.0f;
        float tlast = FLT_MAX;
        EXPECT_EQ(IntrBox3Box3::IsSeparated(-1, 1, c.min1, c.max1, c.speed, 10.0f, tfirst, tlast),
                  c.separated)
            << c.name;
        EXPECT_FLOAT_EQ(tfirst, c.tfirst) << c.name;
        EXPECT_FLOAT_EQ(tlast, c.tlast) << c.name;
    }
}

}  // namespace
}  // namespace QOR
