/*
 * Checks the box-sphere query, both the static yes-or-no test and the moving search that also
 * reports a contact time, point and type. The yardstick is the distance from the sphere's centre
 * to the box minus the radius, which is negative when they overlap. Random loops compare the query
 * with that gap, once for resting shapes and once sampled over time, and tables cover contact with
 * faces, edges and corners. Time, point and type describe the latest search, so they are read
 * after it has run.
 */
#include "numerics/IntrBox3Sphere3.h"

#include "support/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

const Box3f kUnitBox(Vector3f::ZERO, Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 1, 1, 1);

TEST(IntrBox3Sphere3Test, StaticTestAgreesWithTheDistanceToTheBox) {
    QOR::Test::Random random(12);
    int hits = 0;
    for (int n = 0; n < 5000; ++n) {
        const Box3f box = random.Box(2.0f, 0.1f, 1.5f);
        const Sphere3f sphere = random.Sphere(3.5f, 0.0f, 1.5f);
        const double gap = QOR::Test::DistanceToBox(sphere.Center, box) - sphere.Radius;
        // Within 1e-4 of touching, rounding could tip the float query either way, so such pairs
        // are left out.
        if (std::fabs(gap) < 1e-4) continue;
        IntrBox3Sphere3 query(box, sphere);
        ASSERT_EQ(query.Test(), gap < 0.0) << n;
        hits += gap < 0.0 ? 1 : 0;
    }
    EXPECT_GT(hits, 300);
}

TEST(IntrBox3Sphere3Test, TouchingFaceEdgeAndCorner) {
    // Stepping s along two axes from an edge, or t along three from a corner, gives a distance of
    // 1: sqrt(2 * 1/2) and sqrt(3 * 1/3). Since s and t are rounded, the radii bracket contact at
    // 1.0001 and 0.9999 instead of testing 1 itself.
    const float s = 1.0f / std::sqrt(2.0f);
    const float t = 1.0f / std::sqrt(3.0f);
    const Vector3f centres[] = {Vector3f(2, 0, 0), Vector3f(1 + s, 1 + s, 0),
                                Vector3f(1 + t, 1 + t, 1 + t)};
    for (const Vector3f& centre : centres) {
        const Sphere3f touching(centre, 1.0001f);
        const Sphere3f apart(centre, 0.9999f);
        IntrBox3Sphere3 meets(kUnitBox, touching);
        IntrBox3Sphere3 misses(kUnitBox, apart);
        EXPECT_TRUE(meets.Test());
        EXPECT_FALSE(misses.Test());
    }
}

TEST(IntrBox3Sphere3Test, MovingFindAgreesWithSamplingInTime) {
    QOR::Test::Random random(13);
    const float tmax = 1.0f;
    const int steps = 400;
    int hits = 0, later = 0;
    const int count = 4000;
    for (int n = 0; n < count; ++n) {
        const Box3f box = random.Box(2.0f, 0.1f, 1.0f);
        const Sphere3f sphere = random.Sphere(3.0f, 0.05f, 1.0f);
        const Vector3f v0 = random.Point(4.0f);
        const Vector3f v1 = random.Point(4.0f);
        // The gap is measured with both shapes moved to time t, while the sampler also receives
        // the relative velocity, as that governs how fast the gap can change between samples.
        const QOR::Test::SampledContact contact =
            QOR::Test::SampleContact(tmax, steps, v1 - v0, [&](float t) {
                return QOR::Test::DistanceToBox(sphere.Center + t * v1,
                                                QOR::Test::Moved(box, v0, t)) -
                       sphere.Radius;
            });
        IntrBox3Sphere3 query(box, sphere);
        const bool found = query.Find(tmax, v0, v1);
        // No sample showed a definite contact. The query must then report a miss, unless some
        // sample was too close to call, in which case either answer is accepted.
        if (contact.first < 0) {
            if (!contact.ambiguous) {
                ASSERT_FALSE(found) << n;
            }
            continue;
        }
        ++hits;
        ASSERT_TRUE(found) << n;
        const float time = query.GetContactTime();
        EXPECT_TRUE(contact.Admits(time, tmax, steps)) << n;

        // The contact point is on the moved box and within the moved sphere (on its
        // surface for a contact after time 0).
        const Box3f movedBox = QOR::Test::Moved(box, v0, time);
        const Vector3f movedCentre = sphere.Center + time * v1;
        const Vector3f& p = query.GetContactPoint();
        EXPECT_LE(QOR::Test::DistanceToBox(p, movedBox), 1e-3) << n;
        // A contact after time 0 is a first touch, so the point lies one radius from the centre.
        // At time 0 the shapes may already overlap, so the point need only be within the sphere
        // and the type is INTR_OTHER.
        if (time > 0.0f) {
            ++later;
            EXPECT_EQ(query.GetIntersectionType(), Intersector::INTR_POINT);
            EXPECT_NEAR(QOR::Test::Distance(p, movedCentre), sphere.Radius, 2e-3) << n;
        } else {
            EXPECT_EQ(query.GetIntersectionType(), Intersector::INTR_OTHER);
            EXPECT_LE(QOR::Test::Distance(p, movedCentre), sphere.Radius + 1e-4) << n;
        }
    }
    // Both floors matter: with 4000 cases they require more than 333 hits and more than 200
    // contacts after time 0, so that the surface check above is really exercised.
    EXPECT_GT(hits, count / 12);
    EXPECT_GT(later, count / 20);
}

TEST(IntrBox3Sphere3Test, MovingTable) {
    struct Case {
        const char* name;
        Vector3f centre;
        Vector3f velocity;
        bool meets;
        float time;
        Vector3f point;
    };
    // The radius is 0.5 throughout. Towards a face, the gap is 4 - 1 - 0.5 = 2.5 at speed 1.
    // Towards an edge, the centre is sqrt(2) * (2 - t) away, which equals 0.5 at t = 2 - 0.5 /
    // sqrt(2), about 1.65; a corner uses sqrt(3) in the same way.
    const Case cases[] = {
        {"centre inside, any velocity", Vector3f(0.5f, 0, 0), Vector3f(9, 9, 9), true, 0.0f,
         Vector3f(0.5f, 0, 0)},
        {"touching a face from outside", Vector3f(1.5f, 0, 0), Vector3f::ZERO, true, 0.0f,
         Vector3f(1, 0, 0)},
        {"towards a face", Vector3f(4, 0.5f, 0), Vector3f(-1, 0, 0), true, 2.5f,
         Vector3f(1, 0.5f, 0)},
        {"towards an edge", Vector3f(3, 3, 0), Vector3f(-1, -1, 0), true,
         2.0f - 0.5f / std::sqrt(2.0f), Vector3f(1, 1, 0)},
        {"towards a corner", Vector3f(3, 3, 3), Vector3f(-1, -1, -1), true,
         2.0f - 0.5f / std::sqrt(3.0f), Vector3f(1, 1, 1)},
        {"parallel to a face", Vector3f(0, 0, 3), Vector3f(1, 0, 0), false, 0.0f, Vector3f()},
        {"moving away", Vector3f(4, 0, 0), Vector3f(1, 0, 0), false, 0.0f, Vector3f()},
        {"still, apart", Vector3f(4, 0, 0), Vector3f::ZERO, false, 0.0f, Vector3f()},
        {"too late", Vector3f(20, 0, 0), Vector3f(-1, 0, 0), false, 0.0f, Vector3f()},
    };
    for (const Case& c : cases) {
        const Sphere3f sphere(c.centre, 0.5f);
        IntrBox3Sphere3 query(kUnitBox, sphere);
        ASSERT_EQ(query.Find(10.0f, Vector3f::ZERO, c.velocity), c.meets) << c.name;
        // A miss has to leave the type at INTR_EMPTY. The time and point in those rows are not
        // compared.
        if (!c.meets) {
            EXPECT_EQ(query.GetIntersectionType(), Intersector::INTR_EMPTY) << c.name;
            continue;
        }
        EXPECT_NEAR(query.GetContactTime(), c.time, 1e-5f) << c.name;
        EXPECT_NEAR(QOR::Test::Distance(query.GetContactPoint(), c.point), 0.0, 1e-5) << c.name;
    }

    // The box moving instead: the contact point moves with it.
    const Sphere3f sphere(Vector3f(4, 0.5f, 0), 0.5f);
    IntrBox3Sphere3 query(kUnitBox, sphere);
    // The gap of 2.5 closes at speed 1, by which time the face that began at x = 1 has reached
    // 3.5. The contact point is therefore given in world space at the moment of contact, not
    // relative to the box's starting place.
    ASSERT_TRUE(query.Find(10.0f, Vector3f(1, 0, 0), Vector3f::ZERO));
    EXPECT_NEAR(query.GetContactTime(), 2.5f, 1e-5f);
    EXPECT_NEAR(QOR::Test::Distance(query.GetContactPoint(), Vector3f(3.5f, 0.5f, 0)), 0.0, 1e-5);
}

}  // namespace
}  // namespace QOR
