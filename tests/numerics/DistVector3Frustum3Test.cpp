// Point-frustum distance: the nearest point in each kind of region of the solid frustum.
#include "numerics/DistVector3Frustum3.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace QOR {
namespace {

using V = Vector3f;

// Apex at the origin looking along z, up y, right x; near face at 1 with half extents 1,
// far face at 2 (half extents 2).
Frustum3 UnitFrustum() {
    return Frustum3(V(0, 0, 0), V(0, 0, 1), V(0, 1, 0), V(1, 0, 0), 1, 2, 1, 1);
}

TEST(Frustum3, DerivedValues) {
    const Frustum3 frustum = UnitFrustum();
    EXPECT_EQ(frustum.dRatio, 2);
    EXPECT_EQ(frustum.mTwoUF, -4);
    EXPECT_EQ(frustum.mTwoRF, -4);
    const Frustum3 flat(V(0, 0, 0), V(0, 0, 1), V(0, 1, 0), V(1, 0, 0), 0, 2, 1, 1);
    EXPECT_EQ(flat.dRatio, FLT_MAX);
}

TEST(DistVector3Frustum3, NearestPointInEveryRegion) {
    const Frustum3 frustum = UnitFrustum();
    struct Case {
        const char* name;
        V point;
        float squared;
        V nearest;
    } const cases[] = {
        {"inside", V(0, 0, 1.5f), 0, V(0, 0, 1.5f)},
        {"beyond the far face", V(0, 0, 3), 1, V(0, 0, 2)},
        {"far corner", V(3, 3, 5), 11, V(2, 2, 2)},
        {"apex, near face", V(0, 0, 0), 1, V(0, 0, 1)},
        {"right side face", V(2, 0, 1.5f), 0.125f, V(1.75f, 0, 1.75f)},
        {"left side face", V(-2, 0, 1.5f), 0.125f, V(-1.75f, 0, 1.75f)},
        {"top side face", V(0, 2, 1.5f), 0.125f, V(0, 1.75f, 1.75f)},
        {"right face and far face edge", V(3, 0, 1.5f), 1.25f, V(2, 0, 2)},
        {"near face corner", V(-1.2f, -1.2f, 0), 0.04f + 0.04f + 1, V(-1, -1, 1)},
        // Far off the near corner's side, the far corner is nearer.
        {"far corner from below", V(-3, -3, 0), 1 + 1 + 4, V(-2, -2, 2)},
        // Between the right and top faces: the edge through the apex along (1, 1, 1).
        {"side edge", V(2, 2, 1.5f),
         2 * (2 - 1.8333333f) * (2 - 1.8333333f) + (1.5f - 1.8333333f) * (1.5f - 1.8333333f),
         V(1.8333333f, 1.8333333f, 1.8333333f)},
        {"behind the apex", V(0.5f, -0.25f, -2), 9, V(0.5f, -0.25f, 1)},
    };
    for (const Case& c : cases) {
        DistVector3Frustum3 query(c.point, frustum);
        EXPECT_NEAR(query.GetSquared(), c.squared, 1e-5f) << c.name;
        EXPECT_EQ(query.GetClosestPoint0(), c.point) << c.name;
        const V nearest = query.GetClosestPoint1();
        EXPECT_NEAR(nearest.x, c.nearest.x, 1e-5f) << c.name;
        EXPECT_NEAR(nearest.y, c.nearest.y, 1e-5f) << c.name;
        EXPECT_NEAR(nearest.z, c.nearest.z, 1e-5f) << c.name;
    }
}

TEST(DistVector3Frustum3, TurnedAndMovedFrustum) {
    // The unit frustum turned to look along -x with up z, apex at (5, 0, 0).
    const Frustum3 frustum(V(5, 0, 0), V(-1, 0, 0), V(0, 0, 1), V(0, 1, 0), 1, 2, 1, 1);
    const V apex(5, 0, 0);
    DistVector3Frustum3 query(apex, frustum);
    EXPECT_FLOAT_EQ(query.GetSquared(), 1);
    EXPECT_FLOAT_EQ(query.GetClosestPoint1().x, 4);
    EXPECT_EQ(query.GetClosestPoint1().y, 0);
    EXPECT_EQ(query.GetClosestPoint1().z, 0);
    // Moving the frustum along its view direction by 1 at time 1 leaves the point 1 behind
    // its apex, 2 from the near face.
    EXPECT_FLOAT_EQ(query.Get(1.0f, V(0, 0, 0), V(-1, 0, 0)), 2);
}

TEST(DistVector3Frustum3, DegenerateFrustaGiveNumbers) {
    const Frustum3 frusta[] = {
        Frustum3(V(0, 0, 0), V(0, 0, 1), V(0, 1, 0), V(1, 0, 0), 0, 2, 1, 1),
        Frustum3(V(0, 0, 0), V(0, 0, 1), V(0, 1, 0), V(1, 0, 0), 1, 1, 0, 0),
        Frustum3(V(0, 0, 0), V(0, 0, 1), V(0, 1, 0), V(1, 0, 0), 2, 1, 1, 1),
    };
    for (const Frustum3& frustum : frusta) {
        for (const V& point : {V(0, 0, 0), V(3, -2, 1), V(0, 0, 5)}) {
            DistVector3Frustum3 query(point, frustum);
            const float squared = query.GetSquared();
            EXPECT_TRUE(std::isfinite(squared));
            EXPECT_NEAR((query.GetClosestPoint1() - point).SquaredLength(), squared, 1e-4f);
        }
    }
    // A segment of a frustum (no extents, one depth) is that point on the axis.
    const V beside(0, 3, 1);
    DistVector3Frustum3 point(beside, frusta[1]);
    EXPECT_FLOAT_EQ(point.GetSquared(), 9);
}

}  // namespace
}  // namespace QOR
