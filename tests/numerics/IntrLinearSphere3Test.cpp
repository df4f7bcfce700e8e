/*
 * Checks the sphere queries for lines, rays and segments, both static and with the segment and
 * sphere moving. Random static cases verify that Test, Find and the number of points agree and
 * that each point lies on the sphere and within the component's range; tables fix the counts for
 * known positions. For the static queries the sphere is a surface, so a segment wholly inside it
 * does not hit. The moving queries treat it as solid and report the first contact time, which is
 * compared with distances sampled over time through DistanceToSegment.
 */
#include "numerics/IntrLine3Sphere3.h"
#include "numerics/IntrRay3Sphere3.h"
#include "numerics/IntrSegment3Sphere3.h"

#include "support/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

using QOR::Test::Vec3d;

const Sphere3f kUnitSphere(Vector3f::ZERO, 1.0f);

// Distance in double from a point to the segment's points.
double DistanceToSegment(const Vector3f& point, const Segment3f& segment) {
    const Vec3d diff = QOR::Test::ToD(point) - QOR::Test::ToD(segment.Origin);
    const Vec3d w = QOR::Test::ToD(segment.Direction);
    // The parameter of the closest point, held to the segment's range; direction must have unit
    // length. For a segment of extent 1 along x centred on the origin, the point (3, 0, 0) gives
    // 3, clamped to 1, and so a distance of 2.
    const double t =
        std::clamp(QOR::Test::Dot(diff, w), -double(segment.Extent), double(segment.Extent));
    return QOR::Test::Length(diff - t * w);
}

// Directions aim at points around the sphere's centre, so that many of the components cross it.
TEST(IntrLinearSphere3Test, FoundPointsLieOnTheSphereAndTheComponent) {
    QOR::Test::Random random(5);
    int found[3] = {0, 0, 0};
    for (int n = 0; n < 3000; ++n) {
        const Sphere3f sphere = random.Sphere(2.0f, 0.2f, 2.0f);
        const Vector3f origin = sphere.Center + random.Point(4.0f);
        Vector3f direction = sphere.Center + random.Point(2.0f) - origin;
        direction.Normalize();
        const float extent = random.Uniform(0.2f, 4.0f);

        const Line3f line(origin, direction);
        const Ray3f ray(origin, direction);
        const Segment3f segment(origin, direction, extent);
        IntrLine3Sphere3 lineQuery(line, sphere);
        IntrRay3Sphere3 rayQuery(ray, sphere);
        IntrSegment3Sphere3 segmentQuery(segment, sphere);

        struct Result {
            bool test, find;
            int quantity;
            double lo, hi;  // the component's parameter range
        };
        // Braced initialisers are evaluated left to right, so Find has run by the time GetQuantity
        // is read. Reordering the members of Result would break that.
        const Result results[3] = {
            {lineQuery.Test(), lineQuery.Find(), lineQuery.GetQuantity(), -1e30, 1e30},
            {rayQuery.Test(), rayQuery.Find(), rayQuery.GetQuantity(), 0.0, 1e30},
            {segmentQuery.Test(), segmentQuery.Find(), segmentQuery.GetQuantity(), -extent, extent},
        };
        for (int kind = 0; kind < 3; ++kind) {
            const Result& r = results[kind];
            ASSERT_EQ(r.test, r.find) << "kind " << kind << " case " << n;
            // Success and a non-zero number of points must go together.
            ASSERT_EQ(r.find, r.quantity > 0) << "kind " << kind << " case " << n;
            for (int i = 0; i < r.quantity; ++i) {
                const Vector3f& p = kind == 0   ? lineQuery.GetPoint(i)
                                    : kind == 1 ? rayQuery.GetPoint(i)
                                                : segmentQuery.GetPoint(i);
                // Each class names its parameter accessor differently, so kind selects the call.
                const float t = kind == 0   ? lineQuery.GetLineParameter(i)
                                : kind == 1 ? rayQuery.GetRayParameter(i)
                                            : segmentQuery.GetSegmentParameter(i);
                EXPECT_NEAR(QOR::Test::Distance(p, sphere.Center), sphere.Radius, 1e-3)
                    << kind << " " << n;
                // Tighter than the check against the sphere, because the point should simply be
                // the component evaluated at the reported parameter.
                EXPECT_NEAR(QOR::Test::Distance(p, origin + t * direction), 0.0, 1e-5);
                EXPECT_GE(t, r.lo - 1e-4);
                EXPECT_LE(t, r.hi + 1e-4);
            }
            found[kind] += r.find ? 1 : 0;
        }
        // The ray's and the segment's crossings are the line's crossings in their range.
        if (lineQuery.GetQuantity() == 2) {
            int inRay = 0;
            // A crossing at parameter 0 counts as on the ray. Lines with a single, tangent point
            // are left out, since rounding there could change the count.
            for (int i = 0; i < 2; ++i) inRay += lineQuery.GetLineParameter(i) >= 0.0f ? 1 : 0;
            EXPECT_EQ(rayQuery.GetQuantity(), inRay) << n;
        }
    }
    for (int kind = 0; kind < 3; ++kind) {
        // Guards against the loop passing without checking enough points.
        EXPECT_GT(found[kind], 300) << kind;
    }
}

TEST(IntrLinearSphere3Test, Table) {
    struct Case {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        float extent;  // segment only
        // The expected counts come from the line's crossings at x = -1 and x = 1. With origin x =
        // 0.2 the parameters are -1.2 and 0.8: the ray keeps 0.8, and the segment of extent 0.5
        // keeps neither. With origin x = 1 they are -2 and 0, and the 0 counts for both the ray
        // and the segment.
        int lineQuantity, rayQuantity, segmentQuantity;
    };
    const Case cases[] = {
        {"through the centre", Vector3f(-3, 0, 0), Vector3f(1, 0, 0), 5.0f, 2, 2, 2},
        {"segment ends inside", Vector3f(0.2f, 0, 0), Vector3f(1, 0, 0), 0.5f, 2, 1, 0},
        {"one end inside", Vector3f(1, 0, 0), Vector3f(1, 0, 0), 0.5f, 2, 1, 1},
        {"pointing away", Vector3f(3, 0, 0), Vector3f(1, 0, 0), 1.0f, 2, 0, 0},
        {"tangent", Vector3f(-3, 1, 0), Vector3f(1, 0, 0), 4.0f, 1, 1, 1},
        {"missing", Vector3f(-3, 1.01f, 0), Vector3f(1, 0, 0), 4.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Line3f line(c.origin, c.direction);
        const Ray3f ray(c.origin, c.direction);
        const Segment3f segment(c.origin, c.direction, c.extent);
        IntrLine3Sphere3 lineQuery(line, kUnitSphere);
        IntrRay3Sphere3 rayQuery(ray, kUnitSphere);
        IntrSegment3Sphere3 segmentQuery(segment, kUnitSphere);
        // The quantity is read only after a successful Find; a failed one counts as 0.
        EXPECT_EQ(lineQuery.Find() ? lineQuery.GetQuantity() : 0, c.lineQuantity) << c.name;
        EXPECT_EQ(rayQuery.Find() ? rayQuery.GetQuantity() : 0, c.rayQuantity) << c.name;
        EXPECT_EQ(segmentQuery.Find() ? segmentQuery.GetQuantity() : 0, c.segmentQuantity)
            << c.name;
        EXPECT_EQ(rayQuery.Test(), c.rayQuantity > 0) << c.name;
        // Test must follow the surface rule too: for the segment lying inside the sphere it
        // answers false.
        EXPECT_EQ(segmentQuery.Test(), c.segmentQuantity > 0) << c.name;
        // The static queries leave the intersection type alone.
        EXPECT_EQ(segmentQuery.GetIntersectionType(), Intersector::INTR_EMPTY) << c.name;
    }
}

// Going towards -x from x = 0.5, the crossings are at parameters -0.5 and 1.5. The first is behind
// the origin and is dropped.
TEST(IntrLinearSphere3Test, RayFromInsideReportsOnlyItsExit) {
    const Ray3f ray(Vector3f(0.5f, 0, 0), Vector3f(-1, 0, 0));
    IntrRay3Sphere3 query(ray, kUnitSphere);
    EXPECT_TRUE(query.Test());
    ASSERT_TRUE(query.Find());
    ASSERT_EQ(query.GetQuantity(), 1);
    EXPECT_FLOAT_EQ(query.GetRayParameter(0), 1.5f);
    EXPECT_EQ(query.GetPoint(0), Vector3f(-1, 0, 0));
}

TEST(IntrLinearSphere3Test, TangentWithinTheThresholdGivesOnePoint) {
    // discr = a1^2 - a0 = 1 - (1 + 9 - 9.9999998) is below 1e-6 but not negative.
    const Line3f line(Vector3f(-3, 0.9999999f, 0), Vector3f(1, 0, 0));
    IntrLine3Sphere3 query(line, kUnitSphere);
    ASSERT_TRUE(query.Find());
    ASSERT_EQ(query.GetQuantity(), 1);
    EXPECT_FLOAT_EQ(query.GetLineParameter(0), 3.0f);
}

TEST(IntrLinearSphere3Test, MovingSegmentHonoursTheTimeLimit) {
    // The sphere's surface reaches the segment's centre at time 2 (centre moving from
    // (0, 4, 0) at speed 1 towards the segment along x).
    const Segment3f segment(Vector3f::ZERO, Vector3f(1, 0, 0), 1.0f);
    // The surface starts 4 - 2 = 2 above the segment and closes at speed 1. The limits 1.99 and
    // 2.01 below bracket that contact time closely.
    const Sphere3f sphere(Vector3f(0, 4, 0), 2.0f);
    const Vector3f still = Vector3f::ZERO;
    const Vector3f down(0, -1, 0);
    struct Case {
        float tmax;
        bool meets;
    };
    for (const Case& c :
         {Case{1.0f, false}, Case{1.99f, false}, Case{2.01f, true}, Case{5.0f, true}}) {
        IntrSegment3Sphere3 query(segment, sphere);
        EXPECT_EQ(query.Test(c.tmax, still, down), c.meets) << c.tmax;
        EXPECT_EQ(query.Find(c.tmax, still, down), c.meets) << c.tmax;
        if (c.meets) {
            EXPECT_NEAR(query.GetContactTime(), 2.0f, 1e-5f);
            EXPECT_EQ(query.GetIntersectionType(), Intersector::INTR_POINT);
            ASSERT_EQ(query.GetQuantity(), 1);
            EXPECT_NEAR(QOR::Test::Distance(query.GetPoint(0), Vector3f::ZERO), 0.0, 1e-5);
        } else {
            EXPECT_EQ(query.GetIntersectionType(), Intersector::INTR_EMPTY);
        }
    }

    // Moving the segment instead gives the same contact, in the segment's moved frame.
    IntrSegment3Sphere3 query(segment, sphere);
    // At time 2 the segment has risen to y = 2, where the resting sphere has its lowest point, so
    // the contact is (0, 2, 0) and not a point of the segment's starting position.
    ASSERT_TRUE(query.Find(5.0f, Vector3f(0, 1, 0), still));
    EXPECT_NEAR(query.GetContactTime(), 2.0f, 1e-5f);
    EXPECT_NEAR(QOR::Test::Distance(query.GetPoint(0), Vector3f(0, 2, 0)), 0.0, 1e-5);
}

TEST(IntrLinearSphere3Test, MovingSegmentAgreesWithSamplingInTime) {
    QOR::Test::Random random(21);
    const float tmax = 1.0f;
    const int steps = 400;
    int hits = 0, later = 0;
    for (int n = 0; n < 1500; ++n) {
        const Sphere3f sphere = random.Sphere(2.0f, 0.1f, 1.0f);
        const Segment3f segment(random.Point(2.0f), random.UnitVector(),
                                random.Uniform(0.1f, 2.0f));
        const Vector3f v0 = random.Point(4.0f);
        const Vector3f v1 = random.Point(4.0f);

        // Samples of the solid sphere against the segment, both moved to time t.
        const QOR::Test::SampledContact contact =
            QOR::Test::SampleContact(tmax, steps, v1 - v0, [&](float t) {
                // The sample is a signed gap: the distance from the moved centre to the moved
                // segment, less the radius. It is negative while they overlap, including when the
                // segment is wholly inside.
                Segment3f moved = segment;
                moved.Origin = segment.Origin + t * v0;
                return DistanceToSegment(sphere.Center + t * v1, moved) - sphere.Radius;
            });

        // Separate objects, so that nothing Test leaves behind can help Find.
        IntrSegment3Sphere3 testQuery(segment, sphere);
        IntrSegment3Sphere3 findQuery(segment, sphere);
        const bool tested = testQuery.Test(tmax, v0, v1);
        const bool found = findQuery.Find(tmax, v0, v1);
        // A negative first means the samples found no contact. Only when they are also unambiguous
        // is a miss demanded; the doubtful cases are skipped below.
        if (contact.first < 0 && !contact.ambiguous) {
            ASSERT_FALSE(tested) << n;
            ASSERT_FALSE(found) << n;
            continue;
        }
        if (contact.first < 0) continue;
        ++hits;
        ASSERT_TRUE(tested) << n;
        ASSERT_TRUE(found) << n;
        const float time = findQuery.GetContactTime();
        EXPECT_TRUE(contact.Admits(time, tmax, steps)) << n;
        // A time of 0 means they already met at the start, possibly with the segment deep inside,
        // where no point need lie on the surface. Only later contacts have a point to check.
        if (time > 0.0f) {
            ++later;
            // The contact point is on the moved segment and on the moved sphere's surface.
            Segment3f moved = segment;
            moved.Origin = segment.Origin + time * v0;
            ASSERT_EQ(findQuery.GetQuantity(), 1);
            EXPECT_NEAR(DistanceToSegment(findQuery.GetPoint(0), moved), 0.0, 1e-4) << n;
            EXPECT_NEAR(QOR::Test::Distance(findQuery.GetPoint(0), sphere.Center + time * v1),
                        sphere.Radius, 2e-3)
                << n;
        }
    }
    EXPECT_GT(hits, 80);
    // Ensures that enough hits are true moving contacts and not just overlaps at the start.
    EXPECT_GT(later, 50);
}

TEST(IntrLinearSphere3Test, MovingSegmentInsideTheSphereMeetsAtTimeZero) {
    const Segment3f segment(Vector3f::ZERO, Vector3f(1, 0, 0), 0.5f);
    IntrSegment3Sphere3 query(segment, kUnitSphere);
    // The static query sees no crossing, as the segment spans only x = -0.5 to 0.5.
    EXPECT_FALSE(query.Find());
    ASSERT_TRUE(query.Find(1.0f, Vector3f::ZERO, Vector3f(5, 0, 0)));
    EXPECT_EQ(query.GetContactTime(), 0.0f);
    // Already overlapping at the start gives no first point of contact, so the type is neither a
    // point nor empty.
    EXPECT_EQ(query.GetIntersectionType(), Intersector::INTR_OTHER);
}

}  // namespace
}  // namespace QOR
