#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "math/Box3.h"
#include "math/Line3.h"
#include "math/Matrix3.h"
#include "math/Plane3.h"
#include "math/Ray3.h"
#include "math/Segment3.h"
#include "math/Sphere3.h"
#include "math/Triangle3.h"
#include "support/MathTestSupport.h"

namespace QOR {
namespace {

template <class Real> class PrimitivesTest : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PrimitivesTest, RealTypes);

TYPED_TEST(PrimitivesTest, PlaneThroughThreePoints) {
    using V = Vector3<TypeParam>;
    struct Case {
        V p0, p1, p2, normal;
        TypeParam constant;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0},
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 0},  // clockwise: normal flips
        {{0, 0, 5}, {3, 0, 5}, {0, 7, 5}, {0, 0, 1}, 5},
        {{2, 0, 0}, {2, 0, 1}, {2, 1, 0}, {-1, 0, 0}, -2},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}, 0},  // collinear
        {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}, {0, 0, 0}, 0},  // all equal
    };
    for (const Case& c : cases) {
        const Plane3<TypeParam> plane(c.p0, c.p1, c.p2);
        EXPECT_EQ(plane.Normal, c.normal);
        EXPECT_EQ(plane.Constant, c.constant);
    }
    // A degenerate plane has every point on it.
    const Plane3<TypeParam> flat(V(1, 2, 3), V(1, 2, 3), V(1, 2, 3));
    EXPECT_EQ(flat.WhichSide(V(100, -5, 3)), 0);
}

TYPED_TEST(PrimitivesTest, PlaneKeepsItsNormalAndTellsSides) {
    using V = Vector3<TypeParam>;
    const Plane3<TypeParam> plane(V(0, 0, 2), V(0, 0, 3));
    EXPECT_EQ(plane.Normal, V(0, 0, 2));
    EXPECT_EQ(plane.Constant, 6);
    EXPECT_EQ(plane.DistanceTo(V(9, 9, 4)), 2);  // in units of the normal's length
    EXPECT_EQ(plane.DistanceTo(V(0, 0, 0)), -6);

    const TypeParam nan = std::numeric_limits<TypeParam>::quiet_NaN();
    const std::pair<V, int> sides[] = {
        {V(0, 0, 3), 0}, {V(5, -5, 3.5), 1}, {V(0, 0, -1), -1}, {V(nan, 0, 0), 0}};
    for (const auto& [point, side] : sides) {
        EXPECT_EQ(plane.WhichSide(point), side);
    }
    const Plane3<TypeParam> byConstant(V(1, 0, 0), TypeParam(-2));
    EXPECT_EQ(byConstant.WhichSide(V(-2, 7, 7)), 0);
    EXPECT_EQ(byConstant.WhichSide(V(-3, 0, 0)), -1);
}

// Reference: the nearest point of the plane's projection when it falls inside, else the
// nearest point of the three edges, in double.
double ReferenceDistance(const Vector3d& a, const Vector3d& b, const Vector3d& c,
                         const Vector3d& p) {
    const auto edge = [&](const Vector3d& u, const Vector3d& v) {
        const Vector3d d = v - u;
        const double t = std::clamp((p - u).Dot(d) / d.Dot(d), 0.0, 1.0);
        return (u + d * t - p).Length();
    };
    double best = std::min({edge(a, b), edge(b, c), edge(c, a)});
    const Vector3d n = (b - a).Cross(c - a);
    const double h = (p - a).Dot(n) / n.Dot(n);
    const Vector3d q = p - n * h;
    const bool inside = (b - a).Cross(q - a).Dot(n) >= 0 && (c - b).Cross(q - b).Dot(n) >= 0 &&
                        (a - c).Cross(q - c).Dot(n) >= 0;
    if (inside) {
        best = std::min(best, (q - p).Length());
    }
    return best;
}

TYPED_TEST(PrimitivesTest, TriangleDistanceTable) {
    using V = Vector3<TypeParam>;
    const Triangle3<TypeParam> tri(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
    const std::pair<V, double> cases[] = {
        {V(0.25, 0.25, 1), 1.0},             // interior
        {V(2, 2, 0), 2.1213203435596424},    // hypotenuse edge
        {V(-1, -1, 0), 1.4142135623730951},  // corner V[0]
        {V(0.5, -1, 0), 1.0},                // edge V[0] V[1]
        {V(3, 0, 0), 2.0},                   // corner V[1]
        {V(0, 5, 0), 4.0},                   // corner V[2]
        {V(-2, 0.5, 0), 2.0},                // edge V[0] V[2]
        {V(0.2, 0.2, 0), 0.0},               // on the triangle
    };
    for (const auto& [point, distance] : cases) {
        EXPECT_NEAR(tri.DistanceTo(point), distance, 1e-6) << point.x << "," << point.y;
    }
}

TYPED_TEST(PrimitivesTest, TriangleDistanceMatchesReferenceInAllRegions) {
    using V = Vector3<TypeParam>;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coord(-4.0, 4.0);
    const auto random = [&] {
        return Vector3d(static_cast<TypeParam>(coord(rng)), static_cast<TypeParam>(coord(rng)),
                        static_cast<TypeParam>(coord(rng)));
    };
    const auto narrow = [](const Vector3d& v) {
        return V(static_cast<TypeParam>(v.x), static_cast<TypeParam>(v.y),
                 static_cast<TypeParam>(v.z));
    };
    for (int i = 0; i < 2000; ++i) {
        const Vector3d a = random(), b = random(), c = random(), p = random();
        if ((b - a).Cross(c - a).Length() < 0.5) {
            continue;  // keep well-shaped triangles, where float is accurate
        }
        const Triangle3<TypeParam> tri(narrow(a), narrow(b), narrow(c));
        const double expected = ReferenceDistance(a, b, c, p);
        const double tolerance = std::is_same_v<TypeParam, float> ? 2e-3 : 1e-9;
        EXPECT_NEAR(tri.DistanceTo(narrow(p)), expected, tolerance);
    }
}

// A sliver (one vertex within a small fraction of the edge length from the line through the
// other two) leaves s/det and t/det to rounding: it is measured as its edges, which are within
// the sliver's width of its face. Points at a tenth of the size or more.
TYPED_TEST(PrimitivesTest, SliverTrianglesMatchTheReference) {
    using V = Vector3<TypeParam>;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const auto random = [&] {
        return V(TypeParam(unit(rng)), TypeParam(unit(rng)), TypeParam(unit(rng)));
    };
    const auto wide = [](const V& v) { return Vector3d(v.x, v.y, v.z); };
    for (const double width : {1e-2, 1e-3, 1e-4, 1e-5}) {
        for (int i = 0; i < 2000; ++i) {
            const V a = random(), b = random();
            const V c =
                a + (b - a) * TypeParam(0.5 * (unit(rng) + 1)) + random() * TypeParam(width);
            const V p = random() * TypeParam(2);
            const double expected = ReferenceDistance(wide(a), wide(b), wide(c), wide(p));
            if (expected < 0.1) continue;
            const Triangle3<TypeParam> sliver(a, b, c);
            EXPECT_NEAR(sliver.DistanceTo(p), expected, 1e-3 * expected)
                << "width " << width << " case " << i;
        }
    }
}

// Collinear or coincident vertices make the region search divide by zero; such a triangle
// is measured as its edges instead of answering NaN.
TYPED_TEST(PrimitivesTest, DegenerateTriangleIsMeasuredAsItsEdges) {
    using V = Vector3<TypeParam>;
    const Triangle3<TypeParam> line(V(0, 0, 0), V(1, 0, 0), V(2, 0, 0));
    EXPECT_NEAR(line.DistanceTo(V(1, 1, 0)), 1.0, 1e-6);
    EXPECT_NEAR(line.DistanceTo(V(5, 0, 4)), 5.0, 1e-6);
    const Triangle3<TypeParam> point(V(1, 1, 1), V(1, 1, 1), V(1, 1, 1));
    EXPECT_NEAR(point.DistanceTo(V(1, 1, 4)), 3.0, 1e-6);
    EXPECT_EQ(point.DistanceTo(V(1, 1, 1)), 0);
}

TYPED_TEST(PrimitivesTest, BoxCornersFollowTheTable) {
    using V = Vector3<TypeParam>;
    const Box3<TypeParam> box(V(10, 20, 30), V(1, 0, 0), V(0, 0, 1), V(0, -1, 0), 1, 2, 3);
    V corners[8];
    box.ComputeVertices(corners);
    // Signs of (E0, E1, E2) per corner, with E0 = (1,0,0), E1 = (0,0,2), E2 = (0,-3,0).
    const int signs[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                             {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int k = 0; k < 8; ++k) {
        const V expected(TypeParam(10 + signs[k][0]), TypeParam(20 - 3 * signs[k][2]),
                         TypeParam(30 + 2 * signs[k][1]));
        EXPECT_EQ(corners[k], expected) << "corner " << k;
    }

    const Box3<TypeParam> point(V(1, 2, 3), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), 0, 0, 0);
    point.ComputeVertices(corners);
    for (const V& corner : corners) {
        EXPECT_EQ(corner, V(1, 2, 3));
    }
}

TYPED_TEST(PrimitivesTest, BoxTransformBy) {
    using V = Vector3<TypeParam>;
    using M = Matrix3<TypeParam>;
    const Box3<TypeParam> box(V(1, 2, 3), V(0.6, 0.8, 0), V(-0.8, 0.6, 0), V(0, 0, 1), 1, 2, 3);

    const Box3<TypeParam> same = box.TransformBy(M::IDENTITY, V(0, 0, 0), 1);
    EXPECT_EQ(std::memcmp(&same, &box, sizeof(box)), 0);

    const Box3<TypeParam> doubled = box.TransformBy(M::IDENTITY, V(10, 0, 0), 2);
    EXPECT_EQ(doubled.Center, V(12, 4, 6));
    EXPECT_EQ(doubled.Extent[0], 2);
    EXPECT_EQ(doubled.Extent[2], 6);
    EXPECT_EQ(doubled.Axis[1], box.Axis[1]);

    const Box3<TypeParam> flipped = box.TransformBy(M::IDENTITY, V(0, 0, 0), -1);
    EXPECT_EQ(flipped.Extent[1], -2);  // no absolute value

    // Corners of the moved box are the moved corners of the box.
    const M rotation(V(1, 1, 1), TypeParam(0.7));
    M unit = rotation;
    unit.Orthonormalize();
    const V t(-3, 0.5, 2);
    const TypeParam s = TypeParam(1.5);
    const Box3<TypeParam> moved = box.TransformBy(unit, t, s);
    V before[8], after[8];
    box.ComputeVertices(before);
    moved.ComputeVertices(after);
    for (int k = 0; k < 8; ++k) {
        QOR::Test::ExpectVectorNear(after[k], t + (unit * before[k]) * s, 1e-4);
    }
    // A matrix that is not a rotation leaves axes that are not unit length.
    const Box3<TypeParam> stretched = box.TransformBy(M(2, 1, 1), V(0, 0, 0), 1);
    EXPECT_EQ(stretched.Axis[2], V(0, 0, 1));
    EXPECT_NEAR(stretched.Axis[0].Length(), std::sqrt(1.2 * 1.2 + 0.64), 1e-6);
}

TYPED_TEST(PrimitivesTest, SegmentFromEndPoints) {
    using V = Vector3<TypeParam>;
    const Segment3<TypeParam> seg(V(0, 0, 0), V(0, 0, 4));
    EXPECT_EQ(seg.Origin, V(0, 0, 2));
    EXPECT_EQ(seg.Direction, V(0, 0, 1));
    EXPECT_EQ(seg.Extent, 2);
    EXPECT_TRUE(seg.EndPointsSet);
    EXPECT_EQ(seg.EndPoint0, V(0, 0, 0));
    EXPECT_EQ(seg.EndPoint1, V(0, 0, 4));

    const Segment3<TypeParam> slanted(V(1, 1, 1), V(4, 5, 1));
    QOR::Test::ExpectVectorNear(slanted.Origin, V(2.5, 3, 1), 1e-6);
    QOR::Test::ExpectVectorNear(slanted.Direction, V(0.6, 0.8, 0), 1e-6);
    EXPECT_NEAR(slanted.Extent, 2.5, 1e-6);

    const Segment3<TypeParam> dot(V(3, 2, 1), V(3, 2, 1));
    EXPECT_EQ(dot.Direction, V(0, 0, 0));
    EXPECT_EQ(dot.Extent, 0);
    EXPECT_EQ(dot.Origin, V(3, 2, 1));
    EXPECT_TRUE(dot.EndPointsSet);

    // The end points travel with copies and are left alone by later field changes.
    Segment3<TypeParam> copy = seg;
    copy.Origin = V(9, 9, 9);
    copy.Extent = 7;
    EXPECT_EQ(copy.EndPoint1, V(0, 0, 4));
    EXPECT_TRUE(copy.EndPointsSet);

    EXPECT_FALSE(Segment3<TypeParam>().EndPointsSet);
    EXPECT_FALSE(Segment3<TypeParam>(V(0, 0, 0), V(1, 0, 0), 3).EndPointsSet);
}

TYPED_TEST(PrimitivesTest, PlainFieldConstructors) {
    using V = Vector3<TypeParam>;
    // Nothing is normalised or validated on storage.
    const Sphere3<TypeParam> sphere(V(1, 2, 3), -4);
    EXPECT_EQ(sphere.Radius, -4);
    const Ray3<TypeParam> ray(V(1, 2, 3), V(0, 0, 5));
    EXPECT_EQ(ray.Direction, V(0, 0, 5));
    const Line3<TypeParam> line(V(1, 2, 3), V(0, 2, 0));
    EXPECT_EQ(line.Origin, V(1, 2, 3));
    EXPECT_EQ(line.Direction, V(0, 2, 0));
    const Box3<TypeParam> box(V(0, 0, 0), V(2, 0, 0), V(0, 2, 0), V(0, 0, 2), -1, 0, 1);
    EXPECT_EQ(box.Axis[0], V(2, 0, 0));
    EXPECT_EQ(box.Extent[0], -1);
}

}  // namespace
}  // namespace QOR
