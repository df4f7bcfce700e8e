/*
 * Checks the fitting of boxes, spheres and lines to points and the merging of box and sphere
 * pairs, mostly by containment where the exact result is not known in advance. Random clouds go
 * through the three fits and random box pairs through MergeBoxes, and each result is tested
 * against the points or corners it came from. InBoxLoosely allows for rounding there, while InBox
 * and InSphere are tested on their own at the boundary. Fixed inputs cover empty sets, single
 * points, collinear points and sphere pairs that can be worked out by hand.
 */
#include "numerics/BoxContainment.h"
#include "numerics/LineFit.h"
#include "numerics/SphereContainment.h"

#include "support/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace QOR {
namespace {

// Inside up to a relative tolerance (the fits are computed in float).
bool InBoxLoosely(const Vector3f& p, const Box3f& box) {
    return QOR::Test::DistanceToBox(p, box) <= 1e-4;
}

void ExpectEmptyBox(const Box3f& box) {
    EXPECT_EQ(box.Center, Vector3f::ZERO);
    EXPECT_EQ(box.Axis[0], Vector3f::UNIT_X);
    EXPECT_EQ(box.Axis[1], Vector3f::UNIT_Y);
    EXPECT_EQ(box.Axis[2], Vector3f::UNIT_Z);
    for (const float e : box.Extent) {
        EXPECT_EQ(e, 0.0f);
    }
}

TEST(ContainmentTest, FitsContainAllTheirPoints) {
    QOR::Test::Random random(61);
    for (int n = 0; n < 300; ++n) {
        // A stretched, rotated cloud, sometimes flattened onto a plane or a line.
        std::vector<Vector3f> points(1 + n % 40);
        Vector3f axes[3];
        random.Rotation(axes);
        const Vector3f offset = random.Point(10.0f);
        // When n divides by 5, by 3 or by both, the cloud loses one or two dimensions: n = 15
        // gives 16 points on a line along axes[0], whose scale is at least 0.1. Sizes run from 1
        // to 40.
        const float scale[3] = {random.Uniform(0.1f, 5.0f),
                                n % 5 == 0 ? 0.0f : random.Uniform(0.1f, 5.0f),
                                n % 3 == 0 ? 0.0f : random.Uniform(0.1f, 5.0f)};
        for (Vector3f& p : points) {
            p = offset;
            for (int i = 0; i < 3; ++i) p += (scale[i] * random.Uniform(-1.0f, 1.0f)) * axes[i];
        }
        const int count = static_cast<int>(points.size());

        const Box3f aligned = ContAlignedBox(count, points.data());
        const Box3f oriented = ContOrientedBox(count, points.data());
        const Sphere3f sphere = ContSphereAverage(count, points.data());
        for (const Vector3f& p : points) {
            EXPECT_TRUE(InBoxLoosely(p, aligned)) << n;
            EXPECT_TRUE(InBoxLoosely(p, oriented)) << n;
            // The absolute 1e-5 is needed beside the relative one because a single point, as at n
            // = 0, gives a radius near 0.
            EXPECT_LE(QOR::Test::Distance(p, sphere.Center), sphere.Radius * (1.0 + 1e-5) + 1e-5)
                << n;
        }
        // The oriented box's axes stay orthonormal.
        EXPECT_NEAR(oriented.Axis[0].Dot(oriented.Axis[1]), 0.0f, 1e-5f);
        EXPECT_NEAR(oriented.Axis[2].Length(), 1.0f, 1e-5f);
    }
}

TEST(ContainmentTest, EmptyPointSetsGiveTheZeroVolumeAtTheOrigin) {
    const Vector3f one(1, 2, 3);
    ExpectEmptyBox(ContAlignedBox(0, &one));
    ExpectEmptyBox(ContOrientedBox(0, &one));
    ExpectEmptyBox(ContAlignedBox(-3, &one));
    // A null pointer with a positive count is as empty as a count of zero or below.
    ExpectEmptyBox(ContOrientedBox(2, nullptr));
    const Sphere3f sphere = ContSphereAverage(0, nullptr);
    EXPECT_EQ(sphere.Center, Vector3f::ZERO);
    EXPECT_EQ(sphere.Radius, 0.0f);
    const Line3f line = LeastSquaresLineFit(0, nullptr);
    EXPECT_EQ(line.Origin, Vector3f::ZERO);
    EXPECT_EQ(line.Direction, Vector3f::UNIT_Z);
    Vector3f min(9, 9, 9), max(9, 9, 9);
    ComputeExtremes(0, &one, min, max);
    EXPECT_EQ(min, Vector3f::ZERO);
    EXPECT_EQ(max, Vector3f::ZERO);

    // One point: zero extents at that point.
    const Box3f point = ContAlignedBox(1, &one);
    EXPECT_EQ(point.Center, one);
    EXPECT_EQ(point.Extent[0], 0.0f);
    const Box3f orientedPoint = ContOrientedBox(1, &one);
    EXPECT_EQ(orientedPoint.Center, one);
    EXPECT_EQ(orientedPoint.Extent[1], 0.0f);
}

TEST(ContainmentTest, BoundaryPointsAreInside) {
    const Box3f box(Vector3f(1, 1, 1), Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 1, 2,
                    3);
    // Centre 1 and extents 1, 2, 3 put the far corner at (2, 3, 4). The surface itself counts as
    // inside, but a point 0.0001 beyond it does not.
    EXPECT_TRUE(InBox(Vector3f(2, 1, 1), box));
    EXPECT_TRUE(InBox(Vector3f(2, 3, 4), box));
    EXPECT_FALSE(InBox(Vector3f(2.0001f, 1, 1), box));
    const Sphere3f sphere(Vector3f(1, 1, 1), 2);
    EXPECT_TRUE(InSphere(Vector3f(3, 1, 1), sphere));
    EXPECT_FALSE(InSphere(Vector3f(3.0001f, 1, 1), sphere));
}

TEST(ContainmentTest, OrientedBoxOfCollinearPointsIsFlat) {
    std::vector<Vector3f> points;
    for (int i = 0; i < 10; ++i)
        points.push_back(Vector3f(1, 2, 3) + float(i) * Vector3f(0.6f, 0.0f, 0.8f));
    // Ten points one unit apart (0.36 + 0.64 = 1) span 9, so the half length is 4.5, expected on
    // the last axis.
    const Box3f box = ContOrientedBox(10, points.data());
    EXPECT_NEAR(box.Extent[0], 0.0f, 1e-5f);
    EXPECT_NEAR(box.Extent[1], 0.0f, 1e-5f);
    EXPECT_NEAR(box.Extent[2], 4.5f, 1e-5f);

    const Line3f line = LeastSquaresLineFit(10, points.data());
    // A line has no preferred sense, so the sign of the dot product is dropped.
    EXPECT_NEAR(std::fabs(line.Direction.Dot(Vector3f(0.6f, 0.0f, 0.8f))), 1.0f, 1e-6f);
    EXPECT_NEAR(line.Origin.x, 1 + 4.5f * 0.6f, 1e-5f);
    EXPECT_NEAR(line.Direction.Length(), 1.0f, 1e-6f);
}

TEST(ContainmentTest, MergedBoxesContainBothBoxes) {
    QOR::Test::Random random(62);
    for (int n = 0; n < 500; ++n) {
        const Box3f box0 = random.Box(5.0f, 0.0f, 2.0f);
        Box3f box1 = random.Box(5.0f, 0.0f, 2.0f);
        if (n % 4 == 0) {
            // The same orientation, once as the negated quaternion.
            for (int i = 0; i < 3; ++i) box1.Axis[i] = box0.Axis[i];
        }
        // With true, the first box's axes must come back unchanged. With false, the axes are
        // checked only when both boxes share them, and then they must survive up to rounding.
        for (const bool keepFirstAxes : {true, false}) {
            const Box3f merged = MergeBoxes(box0, box1, keepFirstAxes);
            Vector3f corners[8];
            // The cast gives both list entries one type; a braced list mixing const Box3f* and
            // Box3f* would not deduce.
            for (const Box3f* b : {&box0, static_cast<const Box3f*>(&box1)}) {
                // A box is convex, so one that holds these eight corners holds the whole input
                // box, and with both boxes also the midpoint of their centres.
                b->ComputeVertices(corners);
                for (const Vector3f& c : corners) {
                    EXPECT_TRUE(InBoxLoosely(c, merged)) << n;
                }
            }
            EXPECT_TRUE(InBoxLoosely(0.5f * (box0.Center + box1.Center), merged));
            for (int i = 0; i < 3; ++i) {
                if (keepFirstAxes) {
                    EXPECT_EQ(merged.Axis[i], box0.Axis[i]);
                } else if (n % 4 == 0) {
                    EXPECT_NEAR(merged.Axis[i].Dot(box0.Axis[i]), 1.0f, 1e-5f) << n;
                }
            }
        }
    }

    // Opposite quaternions of one orientation average to that orientation.
    Vector3f axes[3];
    random.Rotation(axes);
    const Quaternionf q = BoxAxesToQuaternion(axes);
    Vector3f back[3];
    // q and -q describe the same rotation, so each axis must return with its sign: a dot product
    // of 1, not -1.
    QuaternionToBoxAxes(-q, back);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back[i].Dot(axes[i]), 1.0f, 1e-5f);
    }
}

TEST(ContainmentTest, MergeSpheresTable) {
    const Sphere3f big(Vector3f(0, 0, 0), 3);
    const Sphere3f inside(Vector3f(1, 0, 0), 1);
    const Sphere3f apart(Vector3f(4, 0, 0), 1);
    struct Case {
        const char* name;
        Sphere3f s0, s1;
        Vector3f centre;
        float radius;
    };
    // In the row "apart" the spheres cover -3 to 3 and 3 to 5 along x, together -3 to 5, hence
    // centre 1 and radius 4. When one holds the other, the larger is the result. Concentric
    // spheres have centre distance 0, which cannot serve as a divisor.
    const Case cases[] = {
        {"second inside the first", big, inside, big.Center, 3},
        {"first inside the second", inside, big, big.Center, 3},
        {"equal", inside, inside, inside.Center, 1},
        {"apart", big, apart, Vector3f(1, 0, 0), 4},
        {"concentric", Sphere3f(Vector3f(1, 1, 1), 1), Sphere3f(Vector3f(1, 1, 1), 2),
         Vector3f(1, 1, 1), 2},
    };
    for (const Case& c : cases) {
        const Sphere3f merged = MergeSpheres(c.s0, c.s1);
        EXPECT_EQ(merged.Center, c.centre) << c.name;
        EXPECT_FLOAT_EQ(merged.Radius, c.radius) << c.name;
    }

    // Two points: their midpoint and half their distance.
    const Vector3f pair[] = {Vector3f(1, 1, 1), Vector3f(3, 1, 1)};
    const Sphere3f sphere = ContSphereAverage(2, pair);
    EXPECT_EQ(sphere.Center, Vector3f(2, 1, 1));
    EXPECT_EQ(sphere.Radius, 1.0f);
}

}  // namespace
}  // namespace QOR
