// Distances to triangles: barycentric results and the regions of the closest point, on the
// unit right triangle; degenerate triangles.
#include "numerics/DistLine3Triangle3.h"
#include "numerics/DistSegment3Triangle3.h"
#include "numerics/DistTriangle3Triangle3.h"
#include "numerics/DistVector3Triangle3.h"

#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

using V = Vector3f;

// Lies in z = 0 with legs of length 1 and the hypotenuse on x + y = 1, so the squared distances
// below can be worked out by hand.
const Triangle3f kUnit(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0));

// Rebuilds a point from its weights. Comparing it with the query's closest point ties the two
// results together, also where several weightings give the same point and the weights themselves
// cannot be fixed.
V FromBary(float b0, float b1, float b2, const Triangle3f& triangle) {
    return b0 * triangle.V[0] + b1 * triangle.V[1] + b2 * triangle.V[2];
}

template <class Query> V FromBary(const Query& query, const Triangle3f& triangle) {
    return FromBary(query.GetTriangleBary(0), query.GetTriangleBary(1), query.GetTriangleBary(2),
                    triangle);
}

TEST(DistVector3Triangle3, EveryRegionOfTheUnitTriangle) {
    struct Case {
        const char* name;
        V point;
        float squared;
        V closest;
    } const cases[] = {
        {"face", V(0.25f, 0.25f, 1), 1, V(0.25f, 0.25f, 0)},
        {"on the face", V(0.2f, 0.3f, 0), 0, V(0.2f, 0.3f, 0)},
        {"vertex V1", V(2, 0, 0), 1, V(1, 0, 0)},
        {"vertex V2", V(-0.5f, 2, 0), 1.25f, V(0, 1, 0)},
        {"vertex V0", V(-1, -1, 0), 2, V(0, 0, 0)},
        {"hypotenuse", V(1, 1, 0), 0.5f, V(0.5f, 0.5f, 0)},
        {"edge V0 V1", V(0.5f, -2, 1), 5, V(0.5f, 0, 0)},
        {"edge V0 V2", V(-3, 0.25f, 0), 9, V(0, 0.25f, 0)},
    };
    // Worked for vertex V2: from (-0.5, 2, 0) to (0, 1, 0) is 0.25 + 1 = 1.25. For edge V0 V1:
    // from (0.5, -2, 1) to (0.5, 0, 0) is 4 + 1 = 5.
    for (const Case& c : cases) {
        DistVector3Triangle3 query(c.point, kUnit);
        EXPECT_FLOAT_EQ(query.GetSquared(), c.squared) << c.name;
        QOR::Test::ExpectVectorNear(query.GetClosestPoint1(), c.closest);
        QOR::Test::ExpectVectorNear(FromBary(query, kUnit), c.closest);
        EXPECT_FLOAT_EQ(
            query.GetTriangleBary(0) + query.GetTriangleBary(1) + query.GetTriangleBary(2), 1)
            << c.name;
    }
    const V above(0.25f, 0.25f, 1);
    DistVector3Triangle3 face(above, kUnit);
    // The weights are read after GetSquared throughout these tests; here it is called for that
    // alone and its value is dropped. V0 then gets 1 - 0.25 - 0.25 = 0.5.
    face.GetSquared();
    EXPECT_FLOAT_EQ(face.GetTriangleBary(0), 0.5f);
    EXPECT_FLOAT_EQ(face.GetTriangleBary(1), 0.25f);
    EXPECT_FLOAT_EQ(face.GetTriangleBary(2), 0.25f);
}

TEST(DistVector3Triangle3, DegenerateTrianglesAreTheirEdges) {
    struct Case {
        const char* name;
        Triangle3f triangle;
        V point;
        float squared;
        V closest;
    } const cases[] = {
        {"collinear", Triangle3f(V(0, 0, 0), V(2, 0, 0), V(1, 0, 0)), V(1.5f, 1, 0), 1,
         V(1.5f, 0, 0)},
        {"collinear, beyond the ends", Triangle3f(V(0, 0, 0), V(2, 0, 0), V(1, 0, 0)), V(4, 0, 0),
         4, V(2, 0, 0)},
        {"two equal vertices", Triangle3f(V(0, 0, 0), V(0, 0, 0), V(0, 0, 4)), V(0, 3, 2), 9,
         V(0, 0, 2)},
        {"a point", Triangle3f(V(1, 1, 1), V(1, 1, 1), V(1, 1, 1)), V(1, 1, 3), 4, V(1, 1, 1)},
    };
    // The weights of a flat triangle are not unique: with V2 midway between V0 and V1, (1.5, 0, 0)
    // is 1/4 V0 + 3/4 V1 or 1/2 V1 + 1/2 V2. They are therefore judged by the point they rebuild.
    for (const Case& c : cases) {
        DistVector3Triangle3 query(c.point, c.triangle);
        EXPECT_FLOAT_EQ(query.GetSquared(), c.squared) << c.name;
        QOR::Test::ExpectVectorNear(query.GetClosestPoint1(), c.closest);
        QOR::Test::ExpectVectorNear(FromBary(query, c.triangle), c.closest);
    }
}

TEST(DistLine3Triangle3, PiercingAndParallelLines) {
    const Line3f axis(V(0, 0, 0), V(0, 0, 1));
    DistLine3Triangle3 zAxis(axis, kUnit);
    EXPECT_EQ(zAxis.GetSquared(), 0);
    EXPECT_EQ(zAxis.GetLineParameter(), 0);
    EXPECT_EQ(zAxis.GetTriangleBary(0), 1);
    EXPECT_EQ(zAxis.GetTriangleBary(1), 0);
    EXPECT_EQ(zAxis.GetTriangleBary(2), 0);

    const Line3f through(V(0.25f, 0.25f, 3), V(0, 0, -1));
    DistLine3Triangle3 pierce(through, kUnit);
    EXPECT_EQ(pierce.GetSquared(), 0);
    EXPECT_FLOAT_EQ(pierce.GetLineParameter(), 3);
    QOR::Test::ExpectVectorNear(pierce.GetClosestPoint1(), V(0.25f, 0.25f, 0));

    // Parallel to the plane at height 1: through the edges.
    const Line3f above(V(0, 0.5f, 1), V(1, 0, 0));
    // The line keeps height 1 over the face from x = 0 to x = 0.5, so the closest pair is not
    // unique. The checks fix the distance, the plane and the agreement with the weights, but not
    // which point is chosen.
    DistLine3Triangle3 parallel(above, kUnit);
    EXPECT_FLOAT_EQ(parallel.GetSquared(), 1);
    EXPECT_NEAR(parallel.GetClosestPoint1().z, 0, 1e-6f);
    QOR::Test::ExpectVectorNear(FromBary(parallel, kUnit), parallel.GetClosestPoint1());

    // Missing the triangle, across it: the nearest edge is the hypotenuse.
    const Line3f beside(V(1, 1, 0), V(0, 0, 1));
    DistLine3Triangle3 miss(beside, kUnit);
    // (1, 1) is nearest to (0.5, 0.5): 0.25 + 0.25 = 0.5, halfway from V1 to V2 with nothing from
    // V0.
    EXPECT_FLOAT_EQ(miss.GetSquared(), 0.5f);
    EXPECT_FLOAT_EQ(miss.GetTriangleBary(0), 0);
    EXPECT_FLOAT_EQ(miss.GetTriangleBary(1), 0.5f);
    EXPECT_FLOAT_EQ(miss.GetTriangleBary(2), 0.5f);
}

TEST(DistLine3Triangle3, EdgeOfLengthZeroGivesFiniteBarycentrics) {
    const Triangle3f sliver(V(0, 0, 0), V(0, 0, 0), V(0, 2, 0));
    const Line3f line(V(3, 1, 5), V(0, 0, 1));
    DistLine3Triangle3 query(line, sliver);
    EXPECT_FLOAT_EQ(query.GetSquared(), 9);
    // V0 and V1 coincide, so dividing by that edge's length would give NaN or infinity. How the
    // weight is shared between the two is left open; the rebuilt point must be (0, 1, 0), at
    // distance 3 from the line.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(query.GetTriangleBary(i))) << i;
    QOR::Test::ExpectVectorNear(FromBary(query, sliver), V(0, 1, 0));
}

TEST(DistSegment3Triangle3, SegmentAboveTheFaceEndsAtItsNearEnd) {
    const Segment3f segment(V(0.25f, 0.25f, 1), V(0.25f, 0.25f, 3));
    // The segment has its centre at z = 2 and extent 1, and its line would pierce the face. The
    // parameter must therefore stop at -1, the end at z = 1.
    DistSegment3Triangle3 query(segment, kUnit);
    EXPECT_FLOAT_EQ(query.GetSquared(), 1);
    EXPECT_FLOAT_EQ(query.GetSegmentParameter(), -segment.Extent);
    QOR::Test::ExpectVectorNear(query.GetClosestPoint0(), V(0.25f, 0.25f, 1));
    QOR::Test::ExpectVectorNear(query.GetClosestPoint1(), V(0.25f, 0.25f, 0));

    // The same segment through the face, and one lying past the positive end.
    const Segment3f crossing(V(0.25f, 0.25f, -1), V(0.25f, 0.25f, 1));
    DistSegment3Triangle3 through(crossing, kUnit);
    EXPECT_EQ(through.GetSquared(), 0);
    const Segment3f under(V(0.25f, 0.25f, -3), V(0.25f, 0.25f, -2));
    DistSegment3Triangle3 below(under, kUnit);
    EXPECT_FLOAT_EQ(below.GetSquared(), 4);
    // Extent 0.5 about z = -2.5: the positive end at z = -2 is nearest, 2 below the face.
    EXPECT_FLOAT_EQ(below.GetSegmentParameter(), 0.5f);
}

// Degenerate operands above the face of the unit triangle are measured to the face, never to
// its boundary (which is 1.0625 away from (0.25, 0.25, 1)), by every query that takes them.
TEST(DistTriangle3Triangle3, DegenerateOperandsAreMeasuredToTheFace) {
    const V above(0.25f, 0.25f, 1);
    const Segment3f point(above, above);
    const Line3f stillLine(above, V(0, 0, 0));
    const Triangle3f pointTriangle(above, above, above);
    // This whole segment lies at height 1 over the face, so many pairs are equally near; the
    // checks below settle on the one under the doubled vertex.
    const Triangle3f segmentTriangle(above, above, V(0.5f, 0.25f, 1));
    const Triangle3f verticalSegment(V(0.25f, 0.25f, 3), above, V(0.25f, 0.25f, 2));
    struct Case {
        const char* name;
        float squared;
    };
    const Case segmentCases[] = {
        {"segment of length 0", DistSegment3Triangle3(point, kUnit).GetSquared()},
        {"line without direction", DistLine3Triangle3(stillLine, kUnit).GetSquared()}};
    for (const Case& c : segmentCases) EXPECT_FLOAT_EQ(c.squared, 1) << c.name;

    const Triangle3f* degenerate[] = {&pointTriangle, &segmentTriangle, &verticalSegment};
    // Each shape goes in as first and as second operand, so the point on kUnit is GetClosestPoint1
    // of forward and GetClosestPoint0 of backward.
    for (const Triangle3f* triangle : degenerate) {
        DistTriangle3Triangle3 forward(*triangle, kUnit);
        DistTriangle3Triangle3 backward(kUnit, *triangle);
        EXPECT_FLOAT_EQ(forward.GetSquared(), 1) << triangle->V[2].x;
        EXPECT_FLOAT_EQ(backward.GetSquared(), 1) << triangle->V[2].x;
        QOR::Test::ExpectVectorNear(forward.GetClosestPoint1(), V(0.25f, 0.25f, 0));
        QOR::Test::ExpectVectorNear(backward.GetClosestPoint0(), V(0.25f, 0.25f, 0));
        QOR::Test::ExpectVectorNear(
            FromBary(forward.GetTriangleBary1(0), forward.GetTriangleBary1(1),
                     forward.GetTriangleBary1(2), kUnit),
            V(0.25f, 0.25f, 0));
    }
    DistSegment3Triangle3 segment(point, kUnit);
    segment.GetSquared();
    QOR::Test::ExpectVectorNear(segment.GetClosestPoint0(), above);
    QOR::Test::ExpectVectorNear(FromBary(segment, kUnit), V(0.25f, 0.25f, 0));
}

TEST(DistTriangle3Triangle3, ParallelAndIntersectingTriangles) {
    const Triangle3f lifted(V(0, 0, 1), V(1, 0, 1), V(0, 1, 1));
    // The lifted copy is 1 above kUnit at every point, so no particular closest pair is demanded:
    // the returned points must be 1 apart and match the weights of their own triangles.
    DistTriangle3Triangle3 parallel(kUnit, lifted);
    EXPECT_FLOAT_EQ(parallel.GetSquared(), 1);
    EXPECT_NEAR((parallel.GetClosestPoint0() - parallel.GetClosestPoint1()).Length(), 1, 1e-6f);
    const V fromBary0 = parallel.GetTriangleBary0(0) * kUnit.V[0] +
                        parallel.GetTriangleBary0(1) * kUnit.V[1] +
                        parallel.GetTriangleBary0(2) * kUnit.V[2];
    const V fromBary1 = parallel.GetTriangleBary1(0) * lifted.V[0] +
                        parallel.GetTriangleBary1(1) * lifted.V[1] +
                        parallel.GetTriangleBary1(2) * lifted.V[2];
    QOR::Test::ExpectVectorNear(fromBary0, parallel.GetClosestPoint0());
    QOR::Test::ExpectVectorNear(fromBary1, parallel.GetClosestPoint1());

    // A vertical triangle through the unit one.
    const Triangle3f crossing(V(0.2f, 0.2f, -1), V(0.3f, 0.2f, 1), V(0.2f, 0.3f, 1));
    DistTriangle3Triangle3 intersecting(kUnit, crossing);
    EXPECT_EQ(intersecting.GetSquared(), 0);

    // Vertex of one against the face of the other, from either side of the query.
    const Triangle3f spike(V(0.25f, 0.25f, 2), V(5, 5, 9), V(-5, 5, 9));
    // V[0] at z = 2 is the lowest point of spike and stands over the face, giving 2 * 2 = 4 and
    // weight 1 for that vertex. Point 0 belongs to the first operand, so backward reports it on
    // spike, at z = 2.
    DistTriangle3Triangle3 forward(kUnit, spike);
    DistTriangle3Triangle3 backward(spike, kUnit);
    EXPECT_FLOAT_EQ(forward.GetSquared(), 4);
    EXPECT_FLOAT_EQ(backward.GetSquared(), 4);
    QOR::Test::ExpectVectorNear(forward.GetClosestPoint0(), V(0.25f, 0.25f, 0), 1e-5f);
    QOR::Test::ExpectVectorNear(backward.GetClosestPoint0(), V(0.25f, 0.25f, 2), 1e-5f);
    EXPECT_FLOAT_EQ(forward.GetTriangleBary1(0), 1);
    EXPECT_FLOAT_EQ(backward.GetTriangleBary0(0), 1);
}

}  // namespace
}  // namespace QOR
