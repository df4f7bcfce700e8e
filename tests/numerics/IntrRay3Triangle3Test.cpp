/*
 * Checks the ray-triangle query by comparing two descriptions of the same hit: the point at the
 * reported line parameter and the point given by the barycentric weights. Random cases require the
 * two to coincide and Test to agree with Find, while a table fixes exact results for the interior,
 * edges, vertices and misses.
 */
#include "numerics/IntrRay3Triangle3.h"

#include "support/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

// A right triangle in the plane z = 0, so for a hit at (x, y) the weights are b1 = x / 2, b2 = y /
// 2 and b0 = 1 - b1 - b2. At (0.5, 0.5) that gives 0.25, 0.25 and 0.5.
const Triangle3f kTriangle(Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0));

TEST(IntrRay3Triangle3Test, FoundHitLiesOnTheLineAndTheTriangle) {
    QOR::Test::Random random(41);
    int hits = 0;
    for (int n = 0; n < 5000; ++n) {
        const Triangle3f triangle(random.Point(2.0f), random.Point(2.0f), random.Point(2.0f));
        const Vector3f origin = random.Point(4.0f);
        // Aimed at a point near the origin, around which the triangles are scattered, so that
        // enough rays hit.
        Vector3f direction = random.Point(1.0f) - origin;
        direction.Normalize();
        const Ray3f ray(origin, direction);
        IntrRay3Triangle3 query(ray, triangle);
        const bool tested = query.Test();
        ASSERT_EQ(query.Find(), tested) << n;
        if (!tested) continue;
        ++hits;
        const float t = query.GetLineParameter();
        const float b0 = query.GetTriangleBary0();
        const float b1 = query.GetTriangleBary1();
        const float b2 = query.GetTriangleBary2();
        EXPECT_GE(b1, 0.0f);
        EXPECT_GE(b2, 0.0f);
        // Unlike b1 and b2, b0 is allowed to fall slightly below zero through rounding.
        EXPECT_GE(b0, -1e-6f);
        EXPECT_NEAR(b0 + b1 + b2, 1.0f, 1e-6f);
        const Vector3f onLine = origin + t * direction;
        const Vector3f onTriangle = b0 * triangle.V[0] + b1 * triangle.V[1] + b2 * triangle.V[2];
        EXPECT_NEAR(QOR::Test::Distance(onLine, onTriangle), 0.0, 1e-3) << n;
    }
    EXPECT_GT(hits, 500);
}

TEST(IntrRay3Triangle3Test, Table) {
    struct Case {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        bool hit;
        float t, b0, b1, b2;
    };
    // A triangle behind the origin still counts as a hit, with a negative t, so a caller
    // interested only in what lies ahead must check the sign. Boundary points count as hits, while
    // a ray lying in the triangle's plane does not.
    const Case cases[] = {
        {"interior", Vector3f(0.5f, 0.5f, 3), Vector3f(0, 0, -1), true, 3, 0.5f, 0.25f, 0.25f},
        {"from below (winding does not matter)", Vector3f(0.5f, 0.5f, -3), Vector3f(0, 0, 1), true,
         3, 0.5f, 0.25f, 0.25f},
        {"behind the origin", Vector3f(0.5f, 0.5f, -3), Vector3f(0, 0, -1), true, -3, 0.5f, 0.25f,
         0.25f},
        {"on an edge", Vector3f(1, 0, 1), Vector3f(0, 0, -1), true, 1, 0.5f, 0.5f, 0},
        {"on the hypotenuse", Vector3f(1, 1, 1), Vector3f(0, 0, -1), true, 1, 0, 0.5f, 0.5f},
        {"on a vertex", Vector3f(2, 0, 1), Vector3f(0, 0, -1), true, 1, 0, 1, 0},
        {"outside", Vector3f(1.1f, 1, 1), Vector3f(0, 0, -1), false, 0, 0, 0, 0},
        {"in the plane", Vector3f(-1, 0.5f, 0), Vector3f(1, 0, 0), false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Ray3f ray(c.origin, c.direction);
        IntrRay3Triangle3 query(ray, kTriangle);
        EXPECT_EQ(query.Test(), c.hit) << c.name;
        ASSERT_EQ(query.Find(), c.hit) << c.name;
        if (!c.hit) continue;
        EXPECT_FLOAT_EQ(query.GetLineParameter(), c.t) << c.name;
        EXPECT_FLOAT_EQ(query.GetTriangleBary0(), c.b0) << c.name;
        EXPECT_FLOAT_EQ(query.GetTriangleBary1(), c.b1) << c.name;
        EXPECT_FLOAT_EQ(query.GetTriangleBary2(), c.b2) << c.name;
    }

    // A degenerate triangle never counts, and a failed Find keeps the last results.
    const Triangle3f line(Vector3f(0, 0, 0), Vector3f(1, 1, 0), Vector3f(2, 2, 0));
    // Passes straight through the middle vertex (1, 1, 0), so it is the lack of area that makes
    // the query fail, not a miss.
    const Ray3f down(Vector3f(1, 1, 1), Vector3f(0, 0, -1));
    IntrRay3Triangle3 degenerate(down, line);
    EXPECT_FALSE(degenerate.Find());
    // No Find has succeeded on this query yet, so the parameter still has its initial 0.
    EXPECT_EQ(degenerate.GetLineParameter(), 0.0f);
}

}  // namespace
}  // namespace QOR
