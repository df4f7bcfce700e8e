// Distances between points, lines, segments and planes: the cases whose numbers matter to
// callers (parameters, which of many closest pairs is chosen) and degenerate operands.
#include "numerics/DistLine3Segment3.h"
#include "numerics/DistSegment3Plane3.h"
#include "numerics/DistSegment3Segment3.h"
#include "numerics/DistVector3Line3.h"

#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

using V = Vector3f;

TEST(DistVector3Line3, ParameterIsTheFootOfThePerpendicularUnclamped) {
    const Line3f xAxis(V(0, 0, 0), V(1, 0, 0));
    struct Case {
        V point;
        float squared, parameter;
    } const cases[] = {{V(0, 1, 0), 1, 0}, {V(5, 1, 0), 1, 5}, {V(-3, 0, 2), 4, -3}};
    for (const Case& c : cases) {
        DistVector3Line3 query(c.point, xAxis);
        EXPECT_EQ(query.GetSquared(), c.squared);
        EXPECT_EQ(query.GetLineParameter(), c.parameter);
        QOR::Test::ExpectVectorNear(query.GetClosestPoint1(), V(c.parameter, 0, 0));
    }
}

TEST(DistLine3Segment3, ParallelSegmentIsMeasuredFromItsCentre) {
    const Line3f xAxis(V(0, 0, 0), V(1, 0, 0));
    const Segment3f segment(V(3, 2, 0), V(1, 0, 0), 1);
    DistLine3Segment3 query(xAxis, segment);
    EXPECT_EQ(query.GetSquared(), 4);
    QOR::Test::ExpectVectorNear(query.GetClosestPoint0(), V(3, 0, 0));
    QOR::Test::ExpectVectorNear(query.GetClosestPoint1(), V(3, 2, 0));
    EXPECT_EQ(query.GetSegmentParameter(), 0);
}

TEST(DistLine3Segment3, SegmentBeyondItsEndIsClampedToTheEnd) {
    // The line along y through (0, 0, 1); the segment along x from (1, 0, 0) to (3, 0, 0).
    const Line3f line(V(0, 0, 1), V(0, 1, 0));
    const Segment3f segment(V(2, 0, 0), V(1, 0, 0), 1);
    DistLine3Segment3 query(line, segment);
    EXPECT_FLOAT_EQ(query.GetSquared(), 2);
    EXPECT_EQ(query.GetSegmentParameter(), -1);
    QOR::Test::ExpectVectorNear(query.GetClosestPoint1(), V(1, 0, 0));
    QOR::Test::ExpectVectorNear(query.GetClosestPoint0(), V(0, 0, 1));
}

TEST(DistSegment3Segment3, RegionsOfTheParameterRectangle) {
    const V x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    struct Case {
        const char* name;
        Segment3f s0, s1;
        float squared, parameter0, parameter1;
    } const cases[] = {
        {"crossing", {V(0, 0, 0), x, 1}, {V(0, 0, 0), y, 1}, 0, 0, 0},
        {"skew, interior", {V(0, 0, 0), x, 1}, {V(0, 0, 2), y, 1}, 4, 0, 0},
        {"end to end", {V(0, 0, 0), x, 1}, {V(3, 0, 0), x, 1}, 1, 1, -1},
        {"side: end of s1 against s0", {V(0, 0, 0), x, 2}, {V(0.5f, 3, 0), y, 1}, 4, 0.5f, -1},
        {"corner", {V(0, 0, 0), x, 1}, {V(3, 3, 1), y, 1}, 4 + 4 + 1, 1, -1},
        {"corner with s0 at the far end",
         {V(0, 0, 0), x, 1},
         {V(-3, 0.5f, 1), z, 0.5f},
         4 + 0.25f + 0.25f,
         -1,
         -0.5f},
    };
    for (const Case& c : cases) {
        DistSegment3Segment3 query(c.s0, c.s1);
        EXPECT_FLOAT_EQ(query.GetSquared(), c.squared) << c.name;
        EXPECT_FLOAT_EQ(query.GetSegment0Parameter(), c.parameter0) << c.name;
        EXPECT_FLOAT_EQ(query.GetSegment1Parameter(), c.parameter1) << c.name;
    }
}

TEST(DistSegment3Segment3, ParallelOverlapIsSymmetricInTheOperands) {
    const Segment3f s0(V(0, 0, 0), V(1, 0, 0), 1);
    const Segment3f s1(V(1, 1, 0), V(1, 0, 0), 1);
    const Segment3f s1Reversed(V(1, 1, 0), V(-1, 0, 0), 1);
    for (const Segment3f* other : {&s1, &s1Reversed}) {
        DistSegment3Segment3 forward(s0, *other);
        DistSegment3Segment3 backward(*other, s0);
        EXPECT_FLOAT_EQ(forward.GetSquared(), 1);
        EXPECT_FLOAT_EQ(backward.GetSquared(), 1);
        QOR::Test::ExpectVectorNear(forward.GetClosestPoint0(), backward.GetClosestPoint1());
        QOR::Test::ExpectVectorNear(forward.GetClosestPoint1(), backward.GetClosestPoint0());
    }
}

TEST(DistSegment3Segment3, DegenerateSegmentsGiveNumbers) {
    // Two points (extent 0) with parallel directions: nothing to share the offset between.
    const Segment3f p0(V(0, 0, 0), V(1, 0, 0), 0);
    const Segment3f p1(V(3, 4, 0), V(1, 0, 0), 0);
    DistSegment3Segment3 points(p0, p1);
    EXPECT_EQ(points.GetSquared(), 25);
    EXPECT_EQ(points.GetSegment0Parameter(), 0);
    EXPECT_EQ(points.GetSegment1Parameter(), 0);

    // A segment built from two equal ends has no direction.
    const Segment3f collapsed(V(1, 1, 1), V(1, 1, 1));
    const Segment3f segment(V(0, 0, 0), V(1, 0, 0), 2);
    DistSegment3Segment3 query(collapsed, segment);
    EXPECT_FLOAT_EQ(query.GetSquared(), 2);
    QOR::Test::ExpectVectorNear(query.GetClosestPoint1(), V(1, 0, 0));
}

TEST(DistSegment3Plane3, NearerEndOrCrossing) {
    const Plane3f ground(V(0, 0, 1), 0);
    struct Case {
        const char* name;
        Segment3f segment;
        float squared;
        V point0, point1;
    } const cases[] = {
        {"above", Segment3f(V(0, 0, 1), V(0, 0, 3)), 1, V(0, 0, 1), V(0, 0, 0)},
        {"crossing", Segment3f(V(0, 0, -1), V(0, 0, 1)), 0, V(0, 0, 0), V(0, 0, 0)},
        {"below", Segment3f(V(1, 0, -5), V(1, 0, -2)), 4, V(1, 0, -2), V(1, 0, 0)},
        // Parallel to the plane: both ends are as near, the positive end is taken.
        {"parallel", Segment3f(V(-1, 0, 2), V(1, 0, 2)), 4, V(1, 0, 2), V(1, 0, 0)},
        {"touching at an end", Segment3f(V(0, 0, 0), V(0, 0, 2)), 0, V(0, 0, 0), V(0, 0, 0)},
        // Lying in the plane: distance 0, met at the segment's origin.
        {"in the plane", Segment3f(V(-1, 2, 0), V(3, 2, 0)), 0, V(1, 2, 0), V(1, 2, 0)},
    };
    for (const Case& c : cases) {
        DistSegment3Plane3 query(c.segment, ground);
        EXPECT_EQ(query.GetSquared(), c.squared) << c.name;
        QOR::Test::ExpectVectorNear(query.GetClosestPoint0(), c.point0);
        QOR::Test::ExpectVectorNear(query.GetClosestPoint1(), c.point1);
    }
}

TEST(DistSegment3Plane3, PlanePoint) {
    const Segment3f segment(V(0, 0, 0), V(1, 0, 0), 1);
    struct Case {
        Plane3f plane;
        V point;
    } const cases[] = {
        {Plane3f(V(1, 0, 0), 4), V(4, 0, 0)},
        {Plane3f(V(0, 0, 1), 2), V(0, 0, 2)},
        {Plane3f(V(0, -1, 0), 3), V(0, -3, 0)},
        // No normal: no plane point can satisfy it; the origin keeps the numbers finite.
        {Plane3f(V(0, 0, 0), 5), V(0, 0, 0)},
    };
    for (const Case& c : cases) {
        DistSegment3Plane3 query(segment, c.plane);
        EXPECT_EQ(query.GetPlanePoint(), c.point);
        EXPECT_TRUE(std::isfinite(query.GetSquared()));
    }
}

TEST(DistSegment3Plane3, MovingPlaneCarriesItsPoint) {
    // The plane z = 0 rises at speed 1 towards a segment lying at height 3.
    const Plane3f ground(V(0, 0, 1), 0);
    const Segment3f segment(V(-1, 0, 3), V(1, 0, 3));
    DistSegment3Plane3 query(segment, ground);
    EXPECT_FLOAT_EQ(query.Get(2.0f, V(0, 0, 0), V(0, 0, 1)), 1);
    // The Newton step from the start lands a hair past the contact (the central difference
    // is rounded), so the bisection finds it to 1/256 of the interval.
    EXPECT_NEAR(query.Get(0.0f, 5.0f, V(0, 0, 0), V(0, 0, 1)), 0, 5.0f / 256);
    EXPECT_NEAR(query.GetContactTime(), 3, 5.0f / 256);
}

}  // namespace
}  // namespace QOR
