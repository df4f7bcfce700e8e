/*
 * Checks the box queries for segments, rays and lines against a clip computed in double and
 * against cases worked by hand. The two random tests drive the three queries through
 * IntrLinearBox3 pointers: ReferenceClip gives the expected answer, Test and Find must match it,
 * and cases too close to the surface to judge are not held to it. In the first of them
 * OnComponentAndInBox then checks the points Find reports. The fixed cases pin down exact points,
 * intersection types and the Clip step. The tolerance switches are static state shared by the
 * queries, so the test that sets them also puts them back.
 */
#include "numerics/IntrLine3Box3.h"
#include "numerics/IntrRay3Box3.h"
#include "numerics/IntrSegment3Box3.h"

#include "support/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace QOR {
namespace {

using QOR::Test::Overlap;
using QOR::Test::Vec3d;

// Centred on the origin with half-extents of 1, so it spans -1 to 1 on each axis. The expected
// points below follow from that.
const Box3f kUnitBox(Vector3f::ZERO, Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 1, 1, 1);

// The part [t0, t1] of the parameter range that lies in the box, clipped in double; the
// answer is Ambiguous when the component passes within the margin of the box's surface.
Overlap ReferenceClip(const Vector3f& origin, const Vector3f& direction, const Box3f& box,
                      double t0, double t1, double margin) {
    // In the box's own axes the component is o + t * d per axis, and being in the box means |o + t
    // * d| <= e on all three. This relies on the axes being orthonormal.
    const Vec3d diff = QOR::Test::ToD(origin) - QOR::Test::ToD(box.Center);
    double lo = t0, hi = t1;
    double loWide = t0, hiWide = t1;      // the same against the box grown by the margin
    double loNarrow = t0, hiNarrow = t1;  // and shrunk by it
    for (int i = 0; i < 3; ++i) {
        const Vec3d axis = QOR::Test::ToD(box.Axis[i]);
        const double o = QOR::Test::Dot(diff, axis);
        const double d = QOR::Test::Dot(QOR::Test::ToD(direction), axis);
        for (int pass = 0; pass < 3; ++pass) {
            // Pass 0 uses the box as it is, pass 1 the grown box and pass 2 the shrunk one. The
            // references below choose the matching interval.
            const double e = box.Extent[i] + (pass == 1 ? margin : pass == 2 ? -margin : 0.0);
            double& l = pass == 0 ? lo : pass == 1 ? loWide : loNarrow;
            double& h = pass == 0 ? hi : pass == 1 ? hiWide : hiNarrow;
            // Running parallel to this slab, the component is within it for all t or for none, and
            // dividing by d would blow up. Setting l = 1, h = 0 marks the interval empty, and it
            // stays empty because later axes only raise l and lower h.
            if (std::fabs(d) < 1e-12) {
                if (std::fabs(o) > e) l = 1, h = 0;
                continue;
            }
            // Parameters at which the component meets the two faces. With o = 5, d = -1, e = 1
            // they are 6 and 4; a negative d reverses them, so the swap restores entry before
            // exit, giving [4, 6].
            double a = (-e - o) / d, b = (e - o) / d;
            if (a > b) std::swap(a, b);
            l = std::max(l, a);
            h = std::min(h, b);
        }
    }
    // A miss of even the grown box is a sure miss, and a hit of even the shrunk box is a sure hit.
    // What remains lies within the margin of the surface, where float rounding may tip a query
    // either way.
    if (loWide > hiWide) return Overlap::Separated;
    if (loNarrow <= hiNarrow) return Overlap::Overlapping;
    return Overlap::Ambiguous;
}

// A point of the component at parameter t within [t0, t1] that lies in the box.
::testing::AssertionResult OnComponentAndInBox(const Vector3f& point, const Vector3f& origin,
                                               const Vector3f& direction, double t0, double t1,
                                               const Box3f& box) {
    const Vec3d diff = QOR::Test::ToD(point) - QOR::Test::ToD(origin);
    // The dot product is the parameter only because direction has unit length; what is left after
    // removing t * direction is the offset sideways from the component.
    const double t = QOR::Test::Dot(diff, QOR::Test::ToD(direction));
    const Vec3d off = diff - t * QOR::Test::ToD(direction);
    // Rounding in origin + t * direction grows with t, so the allowance does too: 1e-3 at t = 0
    // and 5e-3 at t = 4.
    const double tolerance = 1e-3 * (1.0 + std::fabs(t));
    if (QOR::Test::Length(off) > tolerance || t < t0 - tolerance || t > t1 + tolerance)
        return ::testing::AssertionFailure() << "off the component (t " << t << ")";
    if (QOR::Test::DistanceToBox(point, box) > tolerance)
        return ::testing::AssertionFailure() << "outside the box";
    return ::testing::AssertionSuccess();
}

// Origins are scattered around the box, so the cases mix hits, misses and starts inside.
TEST(IntrLinearBox3Test, RandomComponentsAgreeWithClippingInDouble) {
    QOR::Test::Random random(3);
    int hits[3] = {0, 0, 0};
    for (int n = 0; n < 4000; ++n) {
        const Box3f box = random.Box(2.0f, 0.2f, 2.0f);
        const Vector3f origin = box.Center + random.Point(4.0f);
        // Aimed near the box, so that about half of the components meet it.
        Vector3f direction = box.Center + random.Point(3.0f) - origin;
        direction.Normalize();
        const float extent = random.Uniform(0.1f, 4.0f);

        const Segment3f segment(origin, direction, extent);
        const Ray3f ray(origin, direction);
        const Line3f line(origin, direction);
        // Parameter range of each kind, in the same order as finds below: segment, ray, line. 1e30
        // stands in for infinity and keeps the reference arithmetic finite.
        const double ranges[3][2] = {{-extent, extent}, {0.0, 1e30}, {-1e30, 1e30}};
        // The last argument makes the box solid, so a segment wholly inside counts as a hit, as it
        // does for ReferenceClip.
        IntrSegment3Box3 segmentQuery(segment, box, true);
        IntrRay3Box3 rayQuery(ray, box);
        IntrLine3Box3 lineQuery(line, box);
        IntrLinearBox3* finds[3] = {&segmentQuery, &rayQuery, &lineQuery};

        for (int kind = 0; kind < 3; ++kind) {
            const Overlap expected =
                ReferenceClip(origin, direction, box, ranges[kind][0], ranges[kind][1], 1e-3);
            if (expected == Overlap::Ambiguous) continue;
            IntrLinearBox3& query = *finds[kind];
            const bool meets = expected == Overlap::Overlapping;
            ASSERT_EQ(query.Test(), meets) << "kind " << kind << " case " << n;
            ASSERT_EQ(query.Find(), meets) << "kind " << kind << " case " << n;
            if (!meets) {
                // A miss must report no points and an empty type, not merely return false.
                EXPECT_EQ(query.GetQuantity(), 0);
                EXPECT_EQ(query.GetIntersectionType(), Intersector::INTR_EMPTY);
                continue;
            }
            ++hits[kind];
            ASSERT_GE(query.GetQuantity(), 1);
            // The type follows the number of points: two ends make a segment, a single one a
            // point.
            EXPECT_EQ(query.GetIntersectionType(), query.GetQuantity() == 2
                                                       ? Intersector::INTR_SEGMENT
                                                       : Intersector::INTR_POINT);
            for (int i = 0; i < query.GetQuantity(); ++i) {
                EXPECT_TRUE(OnComponentAndInBox(query.GetPoint(i), origin, direction,
                                                ranges[kind][0], ranges[kind][1], box))
                    << "kind " << kind << " case " << n << " point " << i;
            }
        }
    }
    for (int kind = 0; kind < 3; ++kind) {
        // Keeps the test from passing on misses alone: more than 400 of the 4000 cases must be
        // definite hits for each kind.
        EXPECT_GT(hits[kind], 400) << kind;
    }
}

// Components that run along a box axis, inside or outside its cross-section and starting
// far from it: the cross-axis terms of a separating-axis test are rounding noise there, and
// Test must still answer what Find finds.
TEST(IntrLinearBox3Test, ComponentsAlongABoxAxisTestAsTheyFind) {
    QOR::Test::Random random(11);
    int hits = 0;
    for (int n = 0; n < 3000; ++n) {
        const Box3f box = random.Box(2.0f, 0.2f, 2.0f);
        // Six cases in a row cover both directions of all three axes: n = 0 to 2 run against axes
        // 0 to 2, and n = 3 to 5 run with them.
        const int along = n % 3;
        const Vector3f direction = (n / 3) % 2 ? box.Axis[along] : -box.Axis[along];
        Vector3f origin = box.Center;
        for (int i = 0; i < 3; ++i) {
            // Measured in half-extents. Along the direction the origin may lie up to 20 away;
            // across it, a reach between -1 and 1 is inside the cross-section and anything beyond
            // is outside, so both outcomes occur.
            const float reach = i == along ? random.Uniform(-20, 20) : random.Uniform(-1.5f, 1.5f);
            origin += (reach * box.Extent[i]) * box.Axis[i];
        }
        const float extent = random.Uniform(0.1f, 30.0f);
        const Segment3f segment(origin, direction, extent);
        const Ray3f ray(origin, direction);
        const Line3f line(origin, direction);
        IntrSegment3Box3 segmentQuery(segment, box, true);
        IntrRay3Box3 rayQuery(ray, box);
        IntrLine3Box3 lineQuery(line, box);
        IntrLinearBox3* queries[3] = {&segmentQuery, &rayQuery, &lineQuery};
        const double ranges[3][2] = {{-extent, extent}, {0.0, 1e30}, {-1e30, 1e30}};
        for (int kind = 0; kind < 3; ++kind) {
            IntrLinearBox3& query = *queries[kind];
            const bool found = query.Find();
            // Compared before the reference is consulted, so Test and Find must agree even where
            // the reference calls the case ambiguous.
            ASSERT_EQ(query.Test(), found) << "kind " << kind << " case " << n;
            const Overlap expected =
                ReferenceClip(origin, direction, box, ranges[kind][0], ranges[kind][1], 1e-4);
            if (expected != Overlap::Ambiguous)
                EXPECT_EQ(found, expected == Overlap::Overlapping)
                    << "kind " << kind << " case " << n;
            hits += found;
        }
    }
    // Out of 9000 queries, three for each case.
    EXPECT_GT(hits, 1500);
}

// The ray covers only z >= 5. Its line meets the box at parameters -6 and -4, which are z = -1 and
// z = 1, and reports them in order of growing parameter.
TEST(IntrLinearBox3Test, RayPointingAwayMissesWhereItsLineHits) {
    const Ray3f ray(Vector3f(0, 0, 5), Vector3f(0, 0, 1));
    const Line3f line(ray.Origin, ray.Direction);
    IntrRay3Box3 rayQuery(ray, kUnitBox);
    IntrLine3Box3 lineQuery(line, kUnitBox);
    EXPECT_FALSE(rayQuery.Test());
    EXPECT_FALSE(rayQuery.Find());
    EXPECT_TRUE(lineQuery.Test());
    ASSERT_TRUE(lineQuery.Find());
    ASSERT_EQ(lineQuery.GetQuantity(), 2);
    EXPECT_EQ(lineQuery.GetPoint(0), Vector3f(0, 0, -1));
    EXPECT_EQ(lineQuery.GetPoint(1), Vector3f(0, 0, 1));
}

TEST(IntrLinearBox3Test, SegmentInsideTheBoxMeetsTheSolidButNotTheSurface) {
    // Centre 0.25 and extent 0.5 cover x from -0.25 to 0.75. Clipping against the solid box cuts
    // nothing off, so the segment's own ends come back.
    const Segment3f segment(Vector3f(0.25f, 0, 0), Vector3f(1, 0, 0), 0.5f);
    IntrSegment3Box3 solid(segment, kUnitBox, true);
    ASSERT_TRUE(solid.Find());
    EXPECT_EQ(solid.GetIntersectionType(), Intersector::INTR_SEGMENT);
    ASSERT_EQ(solid.GetQuantity(), 2);
    EXPECT_EQ(solid.GetPoint(0), Vector3f(-0.25f, 0, 0));
    EXPECT_EQ(solid.GetPoint(1), Vector3f(0.75f, 0, 0));

    // With the last argument false only the surface counts, and neither end was moved by clipping,
    // so there is no hit.
    IntrSegment3Box3 hollow(segment, kUnitBox, false);
    EXPECT_FALSE(hollow.Find());
    EXPECT_EQ(hollow.GetQuantity(), 0);

    // One end outside: the surface is crossed once, at the clipped end.
    const Segment3f leaving(Vector3f(1, 0, 0), Vector3f(1, 0, 0), 0.5f);
    // The segment covers x from 0.5 to 1.5, and the box keeps 0.5 to 1. Both ends of the kept part
    // are counted, hence a quantity of 2, but only the point at index 1 is on the surface.
    IntrSegment3Box3 crossing(leaving, kUnitBox, false);
    ASSERT_TRUE(crossing.Find());
    ASSERT_EQ(crossing.GetQuantity(), 2);
    EXPECT_EQ(crossing.GetPoint(1), Vector3f(1, 0, 0));
}

TEST(IntrLinearBox3Test, LineAlongAnEdgeAndThroughACorner) {
    // Along the edge x = 1, y = 1: the clip keeps the edge's length.
    const Line3f alongEdge(Vector3f(1, 1, 5), Vector3f(0, 0, 1));
    // The line lies in two faces at once, so this holds only while points exactly on a face count
    // as inside.
    IntrLine3Box3 edge(alongEdge, kUnitBox);
    ASSERT_TRUE(edge.Find());
    EXPECT_EQ(edge.GetIntersectionType(), Intersector::INTR_SEGMENT);

    // Through the corner (1, 1, 1) only: the interval collapses to one parameter.
    Vector3f direction(1, 1, -1);
    direction.Normalize();
    // From (1, 1, 1), x <= 1 needs t <= 0 while z = 1 - t <= 1 needs t >= 0, which leaves t = 0
    // alone.
    const Line3f corner(Vector3f(1, 1, 1), direction);
    IntrLine3Box3 touch(corner, kUnitBox);
    ASSERT_TRUE(touch.Find());
    EXPECT_EQ(touch.GetIntersectionType(), Intersector::INTR_POINT);
    ASSERT_EQ(touch.GetQuantity(), 1);
    EXPECT_EQ(touch.GetPoint(0), Vector3f(1, 1, 1));
}

// Clip narrows t0 and t1 in place and returns false when nothing would be left. For denominator 1,
// numerator 1 the condition t >= 1 raises t0 from -2 to 1; for -1 and 1 it is t <= -1, which
// lowers t1 to -1. A numerator of 4 asks for t >= 4, past the end at 3, so it is rejected and the
// interval stays as it was.
TEST(IntrLinearBox3Test, ClipTable) {
    struct Case {
        float denominator, numerator;
        bool kept;
        // The interval expected after the call. With a zero denominator the condition does not
        // depend on t, so it is kept whole for a numerator <= 0 and rejected otherwise.
        float t0, t1;
    };
    // Interval [-2, 3]; the half-space is denominator * t >= numerator.
    const Case cases[] = {
        {1, 1, true, 1, 3},    {1, -5, true, -2, 3},  {1, 4, false, -2, 3},
        {-1, 1, true, -2, -1}, {-1, -5, true, -2, 3}, {-1, 3, false, -2, 3},
        {0, 0, true, -2, 3},   {0, -1, true, -2, 3},  {0, 1, false, -2, 3},
    };
    for (const Case& c : cases) {
        // Clip changes its arguments, so each row starts from a new interval.
        float t0 = -2, t1 = 3;
        EXPECT_EQ(IntrLinearBox3::Clip(c.denominator, c.numerator, t0, t1), c.kept)
            << c.denominator << " " << c.numerator;
        EXPECT_EQ(t0, c.t0);
        EXPECT_EQ(t1, c.t1);
    }
}

TEST(IntrLinearBox3Test, ToleranceSwitchesAcceptGrazingComponents) {
    // Nearly along z, passing a hair outside the box's vertical edge x = 1, y = 1: only the
    // last cross-axis comparison separates, with both of its sides below 1e-6.
    const Vector3f direction(1.5e-7f, -7e-7f, 1.0f);
    const Vector3f origin(1.0f, 1.0000006f, -0.4f);
    const Segment3f segment(origin, direction, 2.0f);
    // Starts two units back, at the segment's near end, so that the ray also passes the same
    // stretch of the edge.
    const Ray3f ray(origin - 2.0f * direction, direction);

    // The switches outlive this test, so the destructor turns them off however the test ends; left
    // on, they would loosen the queries of later tests.
    struct Restore {
        ~Restore() {
            IntrLinearBox3::SegmentBoxTolerance = false;
            IntrLinearBox3::RayBoxTolerance = false;
        }
    } restore;

    IntrSegment3Box3 segmentQuery(segment, kUnitBox, true);
    IntrRay3Box3 rayQuery(ray, kUnitBox);
    // Baseline with both switches off: the strict comparison separates.
    EXPECT_FALSE(segmentQuery.Test());
    EXPECT_FALSE(rayQuery.Test());

    // Each switch loosens only its own query.
    IntrLinearBox3::SegmentBoxTolerance = true;
    EXPECT_TRUE(segmentQuery.Test());
    EXPECT_FALSE(rayQuery.Test());
    IntrLinearBox3::SegmentBoxTolerance = false;
    IntrLinearBox3::RayBoxTolerance = true;
    EXPECT_FALSE(segmentQuery.Test());
    EXPECT_TRUE(rayQuery.Test());
}

}  // namespace
}  // namespace QOR
