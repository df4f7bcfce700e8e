/*
 * Checks the sphere-sphere intersection query for spheres at rest and for spheres moving at
 * constant velocity. Random pairs are compared with answers worked out independently, from the
 * centre distance or from sampling the gap over time, while fixed cases pin down nested,
 * concentric, identical and touching spheres. A query object is built from the two spheres, then
 * Find fills in what the accessors return: the circle for the static form, contact time and point
 * for the moving one.
 */
#include "numerics/IntrSphere3Sphere3.h"

#include "support/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

TEST(IntrSphere3Sphere3Test, CircleLiesOnBothSpheres) {
    QOR::Test::Random random(8);
    int circles = 0;
    for (int n = 0; n < 2000; ++n) {
        const Sphere3f s0 = random.Sphere(2.0f, 0.2f, 2.0f);
        const Sphere3f s1 = random.Sphere(2.0f, 0.2f, 2.0f);
        IntrSphere3Sphere3 query(s0, s1);
        const double d = QOR::Test::Distance(s0.Center, s1.Center);
        // The surfaces cut in a circle when the centre distance lies strictly between |r0 - r1|
        // and r0 + r1; radii 1 and 0.5 need a distance between 0.5 and 1.5. Test() treats the
        // spheres as solid, so a nested pair passes there although it has no circle.
        const bool crossing = d < s0.Radius + s1.Radius && d > std::fabs(s0.Radius - s1.Radius);
        EXPECT_EQ(query.Test(), d <= s0.Radius + s1.Radius + 1e-5) << n;
        // Close to outer or inner tangency rounding decides the answer, so Find is not compared
        // there.
        if (std::fabs(d - (s0.Radius + s1.Radius)) < 1e-4 ||
            std::fabs(d - std::fabs(s0.Radius - s1.Radius)) < 1e-4)
            continue;
        ASSERT_EQ(query.Find(), crossing) << n;
        if (!crossing) continue;
        ++circles;
        const Circle3& c = query.GetCircle();
        EXPECT_NEAR(QOR::Test::Length(QOR::Test::ToD(c.N)), 1.0, 1e-5);
        EXPECT_NEAR(c.U.Dot(c.N), 0.0f, 1e-5f);
        EXPECT_NEAR(c.V.Dot(c.N), 0.0f, 1e-5f);
        for (int k = 0; k < 8; ++k) {
            // The step is pi/4, so eight points go once round. They stay on both spheres only if U
            // and V are perpendicular unit vectors, which is not checked separately.
            const float angle = 0.785398f * float(k);
            const Vector3f p =
                c.Center + c.Radius * (std::cos(angle) * c.U + std::sin(angle) * c.V);
            EXPECT_NEAR(QOR::Test::Distance(p, s0.Center), s0.Radius, 2e-3) << n;
            EXPECT_NEAR(QOR::Test::Distance(p, s1.Center), s1.Radius, 2e-3) << n;
        }
    }
    // Without this the loop could pass having checked hardly any circle.
    EXPECT_GT(circles, 300);
}

TEST(IntrSphere3Sphere3Test, NestedAndConcentricSpheresHaveNoCircle) {
    struct Case {
        const char* name;
        Sphere3f s0, s1;
    };
    const Case cases[] = {
        {"small inside large", Sphere3f(Vector3f(0.5f, 0, 0), 0.25f), Sphere3f(Vector3f::ZERO, 2)},
        {"large around small", Sphere3f(Vector3f::ZERO, 2), Sphere3f(Vector3f(0.5f, 0, 0), 0.25f)},
        {"concentric", Sphere3f(Vector3f(1, 2, 3), 1), Sphere3f(Vector3f(1, 2, 3), 2)},
        {"identical", Sphere3f(Vector3f(1, 2, 3), 1), Sphere3f(Vector3f(1, 2, 3), 1)},
    };
    for (const Case& c : cases) {
        IntrSphere3Sphere3 query(c.s0, c.s1);
        EXPECT_TRUE(query.Test()) << c.name;
        EXPECT_FALSE(query.Find()) << c.name;
        // With radii 0.25 and 2 at distance 0.5 the circle's plane would lie 3.6875 from the small
        // centre, making the squared radius negative; its root must not reach the result.
        EXPECT_FALSE(std::isnan(query.GetCircle().Radius)) << c.name;
    }

    // Equal spheres one unit apart: the circle halfway, radius sqrt(0.75).
    const Sphere3f a(Vector3f::ZERO, 1), b(Vector3f(1, 0, 0), 1);
    IntrSphere3Sphere3 query(a, b);
    ASSERT_TRUE(query.Find());
    EXPECT_EQ(query.GetCircle().Center, Vector3f(0.5f, 0, 0));
    EXPECT_FLOAT_EQ(query.GetCircle().Radius, std::sqrt(0.75f));
    EXPECT_EQ(query.GetCircle().N, Vector3f(1, 0, 0));
}

TEST(IntrSphere3Sphere3Test, MovingAgreesWithSamplingInTime) {
    QOR::Test::Random random(9);
    const float tmax = 1.0f;
    const int steps = 500;
    int hits = 0, later = 0;
    for (int n = 0; n < 2000; ++n) {
        const Sphere3f s0 = random.Sphere(3.0f, 0.1f, 1.0f);
        const Sphere3f s1 = random.Sphere(3.0f, 0.1f, 1.0f);
        const Vector3f v0 = random.Point(4.0f);
        const Vector3f v1 = random.Point(4.0f);
        const QOR::Test::SampledContact contact =
            QOR::Test::SampleContact(tmax, steps, v1 - v0, [&](float t) {
                return QOR::Test::Distance(s0.Center + t * v0, s1.Center + t * v1) - s0.Radius -
                       s1.Radius;
            });
        IntrSphere3Sphere3 query(s0, s1);
        const bool tested = query.Test(tmax, v0, v1);
        const bool found = query.Find(tmax, v0, v1);
        // A negative first means that sampling saw no contact. The query is then held to a miss
        // unless the sampler calls the outcome ambiguous.
        if (contact.first < 0) {
            if (!contact.ambiguous) {
                ASSERT_FALSE(tested) << n;
                ASSERT_FALSE(found) << n;
            }
            continue;
        }
        ++hits;
        ASSERT_TRUE(tested) << n;
        ASSERT_TRUE(found) << n;
        const float time = query.GetContactTime();
        EXPECT_TRUE(contact.Admits(time, tmax, steps)) << n;
        // Spheres that already overlap at time 0 need not have a contact point on both surfaces,
        // so the point is checked for later contacts only.
        if (time > 0.0f) {
            ++later;
            const Vector3f& p = query.GetContactPoint();
            EXPECT_NEAR(QOR::Test::Distance(p, s0.Center + time * v0), s0.Radius, 2e-3) << n;
            EXPECT_NEAR(QOR::Test::Distance(p, s1.Center + time * v1), s1.Radius, 2e-3) << n;
        }
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(later, 50);
}

TEST(IntrSphere3Sphere3Test, TouchingAtTimeZeroGivesTheMidpoint) {
    const Sphere3f s0(Vector3f::ZERO, 1), s1(Vector3f(2, 0, 0), 1);
    // Approaching, separating and resting: the gap is zero at the start, so the velocity must not
    // matter.
    for (const Vector3f& v1 : {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f::ZERO}) {
        IntrSphere3Sphere3 query(s0, s1);
        ASSERT_TRUE(query.Find(1.0f, Vector3f::ZERO, v1));
        EXPECT_EQ(query.GetContactTime(), 0.0f);
        EXPECT_EQ(query.GetContactPoint(), Vector3f(1, 0, 0));
    }

    // Two points (radius 0) meeting head on.
    const Sphere3f p0(Vector3f::ZERO, 0), p1(Vector3f(2, 0, 0), 0);
    // The points close a distance of 2 at relative speed 2, so they meet at time 1, inside the
    // limit of 2.
    IntrSphere3Sphere3 points(p0, p1);
    ASSERT_TRUE(points.Find(2.0f, Vector3f(1, 0, 0), Vector3f(-1, 0, 0)));
    EXPECT_FLOAT_EQ(points.GetContactTime(), 1.0f);
    EXPECT_EQ(points.GetContactPoint(), Vector3f(1, 0, 0));
}

}  // namespace
}  // namespace QOR
