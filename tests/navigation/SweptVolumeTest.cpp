// The time of impact of a moving sphere or upright capsule against one triangle: the face,
// edge and vertex cases of the navigator's collision, and random sphere sweeps against the
// first contact found by sampling the distance along the move.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "math/Triangle3.h"
#include "navigation/NavigationTestSupport.h"
#include "navigation/Navigator.h"
#include "navigation/SweptQuad.h"

namespace QOR {
namespace {

using NavigationTest::ExpectNear;
using NavigationTest::Vec;

const CollisionTriangle FLOOR_TRIANGLE(Vector3f(-2, -2, 0), Vector3f(2, -2, 0), Vector3f(0, 3, 0));

SweptVolume Sphere(const Vector3f& start, const Vector3f& direction, float length) {
    return SweptVolume(start, direction, length);
}

// An upright capsule: lower sphere centre at start, axis of the given length along up.
SweptVolume Capsule(const Vector3f& start, const Vector3f& direction, float length,
                    const Vector3f& up, float axisLength) {
    SweptVolume volume(start, direction, length);
    volume.Axis = Segment3f(start + up * (0.5f * axisLength), up, 0.5f * axisLength);
    volume.Capsule = true;
    return volume;
}

TEST(SweptVolumeTest, FaceEdgeAndVertexContactsOfASphere) {
    struct {
        const char* name;
        Vector3f start;
        float time;
        Vec centre, contact;
        int kind;
    } const cases[] = {
        {"face", Vector3f(0, 0, 5), 4.0f, {0, 0, 1}, {0, 0, 0}, SweepContact::KIND_FACE},
        {"edge",
         Vector3f(0, -2.5f, 5),
         float(5 - std::sqrt(0.75)),
         {0, -2.5, std::sqrt(0.75)},
         {0, -2, 0},
         SweepContact::KIND_EDGE},
        {"vertex",
         Vector3f(0, 3.6f, 5),
         float(5 - std::sqrt(1 - 0.36)),
         {0, 3.6, std::sqrt(0.64)},
         {0, 3, 0},
         SweepContact::KIND_VERTEX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SweepContact hit =
            Navigator::TimeOfImpact(Sphere(c.start, Vector3f(0, 0, -1), 10), FLOOR_TRIANGLE, 1, 1);
        EXPECT_NEAR(hit.Time, c.time, 1e-5);
        ExpectNear(hit.Centre, c.centre, 1e-5, "centre");
        ExpectNear(hit.Contact, c.contact, 1e-5, "contact");
        EXPECT_EQ(hit.Kind, c.kind);
        EXPECT_EQ(hit.Part, SweepContact::PART_LOWER);
    }
    // Beside the triangle: no contact at all.
    EXPECT_LT(Navigator::TimeOfImpact(Sphere(Vector3f(5, 0, 5), Vector3f(0, 0, -1), 10),
                                      FLOOR_TRIANGLE, 1, 1)
                  .Time,
              0.0f);
    // A triangle behind the sphere: the face time is negative, no hit.
    EXPECT_LT(Navigator::TimeOfImpact(Sphere(Vector3f(0, 0, -3), Vector3f(0, 0, -1), 10),
                                      FLOOR_TRIANGLE, 1, 1)
                  .Time,
              0.0f);
    EXPECT_LT(Navigator::SweepFaceTest(Sphere(Vector3f(0, 0, -3), Vector3f(0, 0, -1), 10),
                                       FLOOR_TRIANGLE, 1)
                  .Time,
              0.0f);
}

TEST(SweptVolumeTest, AVertexInsideTheSphereAnswersTimeZero) {
    // The vertex (0, 3, 0) lies ahead, inside the sphere at the start; the others would be met
    // later.
    const CollisionTriangle triangle(Vector3f(0, 3, 0), Vector3f(0, 10, -4), Vector3f(0, 10, 4));
    const SweepContact hit = Navigator::SweepVertexTest(
        Sphere(Vector3f(0, 2.7f, 0.2f), Vector3f(0, 1, 0), 10), triangle, 1, 1);
    EXPECT_EQ(hit.Time, 0.0f);
    ExpectNear(hit.Centre, Vec(Vector3f(0, 2.7f, 0.2f)), 0, "centre");
    ExpectNear(hit.Contact, Vec(0, 3, 0), 0, "contact");
}

TEST(SweptVolumeTest, CapsuleContactsByPart) {
    const Vector3f up(0, 1, 0);
    // A wall x = 2 facing -x between the end spheres' heights: only the cylinder meets it.
    const CollisionTriangle wall(Vector3f(2, 1, -3), Vector3f(2, 1, 3), Vector3f(2, 1.5f, 0));
    const SweepContact side = Navigator::TimeOfImpact(
        Capsule(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 5, up, 2.5f), wall, 0.25f, 0.0625f);
    EXPECT_NEAR(side.Time, 1.75f, 1e-4);
    EXPECT_EQ(side.Part, SweepContact::PART_CYLINDER);
    EXPECT_NEAR(side.Contact.x, 2.0f, 1e-4);

    // A floor met by the lower sphere, a ceiling by the upper one.
    const CollisionTriangle floor(Vector3f(-5, -1, -5), Vector3f(-5, -1, 5), Vector3f(5, -1, 0));
    const SweepContact down = Navigator::TimeOfImpact(
        Capsule(Vector3f(0, 0, 0), Vector3f(0, -1, 0), 5, up, 1.0f), floor, 0.25f, 0.0625f);
    EXPECT_NEAR(down.Time, 0.75f, 1e-5);
    EXPECT_EQ(down.Part, SweepContact::PART_LOWER);
    const CollisionTriangle ceiling(Vector3f(-5, 3, -5), Vector3f(5, 3, 0), Vector3f(-5, 3, 5));
    const SweepContact rise = Navigator::TimeOfImpact(
        Capsule(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 5, up, 1.0f), ceiling, 0.25f, 0.0625f);
    EXPECT_NEAR(rise.Time, 1.75f, 1e-5);
    EXPECT_EQ(rise.Part, SweepContact::PART_UPPER);
    ExpectNear(rise.Centre, Vec(0, 2.75, 0), 1e-5, "upper centre");

    // A level edge between the end spheres' heights, met by the side of the cylinder.
    const CollisionTriangle post(Vector3f(2, 0.5f, -1), Vector3f(2, 0.5f, 1), Vector3f(4, 1.5f, 0));
    const SweepContact edge = Navigator::TimeOfImpact(
        Capsule(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 5, up, 1.0f), post, 0.25f, 0.0625f);
    EXPECT_NEAR(edge.Time, 1.75f, 1e-4);
    EXPECT_EQ(edge.Part, SweepContact::PART_CYLINDER);
    EXPECT_EQ(edge.Kind, SweepContact::KIND_EDGE);

    // A vertex met by the side of the cylinder.
    const CollisionTriangle spike(Vector3f(2, 0.5f, 0), Vector3f(3, 0, 1), Vector3f(4, 1.5f, -1));
    const SweepContact tip = Navigator::TimeOfImpact(
        Capsule(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 5, up, 1.0f), spike, 0.25f, 0.0625f);
    EXPECT_NEAR(tip.Time, 1.75f, 1e-4);
    EXPECT_EQ(tip.Part, SweepContact::PART_CYLINDER);
    EXPECT_EQ(tip.Kind, SweepContact::KIND_VERTEX);
    ExpectNear(tip.Contact, Vec(2, 0.5, 0), 1e-6, "vertex");
    ExpectNear(tip.Centre, Vec(1.75, 0.5, 0), 1e-4, "axis point");
}

TEST(SweptVolumeTest, RecordsBuiltFromTheirCorners) {
    const CollisionTriangle flat(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    EXPECT_TRUE(flat.Degenerate);
    EXPECT_FALSE(FLOOR_TRIANGLE.Degenerate);
    EXPECT_FLOAT_EQ(FLOOR_TRIANGLE.Normal.z, 1.0f);
    EXPECT_FLOAT_EQ(FLOOR_TRIANGLE.Offset, 0.0f);
    const SweptQuad quad(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                         Vector3f(1, 1, 0));
    EXPECT_EQ(quad.Triangles[1].V[0].y, 1.0f);
    EXPECT_EQ(quad.Triangles[1].V[1].x, 1.0f);
    const SweptVolume volume(Vector3f(1, 2, 3), Vector3f(0, 0, 1), 4);
    ExpectNear(volume.Path.Origin, Vec(1, 2, 5), 0, "path centre");
    EXPECT_EQ(volume.Path.Extent, 2.0f);
    EXPECT_FALSE(volume.Capsule);
}

// The squared distance from p to the triangle (a, b, c), in double, by projecting onto the
// plane and else taking the nearest edge point.
double SquaredDistance(const Vec& p, const Vec& a, const Vec& b, const Vec& c) {
    const Vec n = (b - a).Cross(c - a).Unit();
    const Vec q = p - n * (p - a).Dot(n);
    const Vec corners[3] = {a, b, c};
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        const Vec& v0 = corners[k];
        const Vec& v1 = corners[(k + 1) % 3];
        if ((v1 - v0).Cross(q - v0).Dot(n) < 0) inside = false;
    }
    if (inside) return (p - q).Dot(p - q);
    double best = 1e300;
    for (int k = 0; k < 3; ++k) {
        const Vec& v0 = corners[k];
        const Vec e = corners[(k + 1) % 3] - v0;
        const double t = std::clamp((p - v0).Dot(e) / e.Dot(e), 0.0, 1.0);
        const Vec x = v0 + e * t;
        best = std::min(best, (p - x).Dot(p - x));
    }
    return best;
}

TEST(SweptVolumeTest, SphereSweepsMeetTheFirstContactFoundBySampling) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    // One draw a statement, x then y then z: the arguments of a call are evaluated in no
    // fixed order, and every compiler must see the same trials.
    const auto point = [&] {
        const float x = coordinate(random);
        const float y = coordinate(random);
        const float z = coordinate(random);
        return Vector3f(x, y, z);
    };
    int hits = 0, misses = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const Vector3f v0 = point();
        const Vector3f v1 = point();
        const Vector3f v2 = point();
        const CollisionTriangle triangle(v0, v1, v2);
        if (triangle.Degenerate) continue;
        const Vector3f start = point() * 2.0f;
        const Vector3f target = point() * 0.5f;
        Vector3f direction = target - start;
        const float length = direction.Normalize();
        if (length < 1e-3f || !(direction.Dot(triangle.Normal) < 0.0f)) continue;
        const float radius = 0.5f;
        const Vec a(v0), b(v1), c(v2), s(start), d(direction);
        const double r2 = double(radius) * radius;
        if (SquaredDistance(s, a, b, c) <= r2 * 1.01) continue;  // touching at the start
        // The first sample within the radius, then bisection.
        const int steps = 4000;
        double first = -1;
        for (int i = 1; i <= steps && first < 0; ++i) {
            const double t = length * double(i) / steps;
            if (SquaredDistance(s + d * t, a, b, c) <= r2) {
                double lo = length * double(i - 1) / steps, hi = t;
                for (int k = 0; k < 50; ++k) {
                    const double mid = 0.5 * (lo + hi);
                    (SquaredDistance(s + d * mid, a, b, c) <= r2 ? hi : lo) = mid;
                }
                first = hi;
            }
        }
        const SweepContact hit =
            Navigator::TimeOfImpact(Sphere(start, direction, length), triangle, radius, r2);
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        if (first < 0) {
            EXPECT_TRUE(hit.Time < 0.0f || hit.Time > length - 1e-3f) << hit.Time;
            ++misses;
            continue;
        }
        ++hits;
        EXPECT_NEAR(hit.Time, first, 2e-3);
        // The contact lies on the triangle, a radius from the centre.
        EXPECT_NEAR(std::sqrt(SquaredDistance(Vec(hit.Contact), a, b, c)), 0.0, 1e-3);
        EXPECT_NEAR((Vec(hit.Centre) - Vec(hit.Contact)).Length(), radius, 1e-3);
    }
    EXPECT_GT(hits, 30);
    EXPECT_GT(misses, 30);
}

}  // namespace
}  // namespace QOR
