#include "numerics/IntrBox3Frustum.h"
#include "numerics/IntrSphere3Frustum.h"

#include "support/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

using QOR::Test::Cross;
using QOR::Test::Overlap;
using QOR::Test::ToD;
using QOR::Test::Vec3d;

// A frustum with a random eye, orientation and bounds.
Frustum3 RandomFrustum(QOR::Test::Random& random) {
    Vector3f axes[3];
    random.Rotation(axes);
    const float dMin = random.Uniform(0.3f, 2.0f);
    return Frustum3(random.Point(1.0f), axes[0], axes[1], axes[2], dMin,
                    dMin * random.Uniform(1.5f, 6.0f), random.Uniform(0.2f, 1.5f),
                    random.Uniform(0.2f, 1.5f));
}

std::vector<Vec3d> Corners(const Frustum3& f) {
    std::vector<Vec3d> corners;
    for (const float scale : {1.0f, f.dRatio})
        for (int i = 0; i < 4; ++i) {
            const double r = (i & 1 ? 1.0 : -1.0) * f.rBound * scale;
            const double u = (i & 2 ? 1.0 : -1.0) * f.uBound * scale;
            corners.push_back(ToD(f.origin) + (double(f.dMin) * scale) * ToD(f.dVector) +
                              r * ToD(f.rVector) + u * ToD(f.uVector));
        }
    return corners;
}

// The six planes of the frustum as (inward normal, constant): n . X >= constant inside.
struct Plane {
    Vec3d n;
    double c;
};

std::vector<Plane> Planes(const Frustum3& f) {
    const Vec3d D = ToD(f.dVector), U = ToD(f.uVector), R = ToD(f.rVector), E = ToD(f.origin);
    const double n = f.dMin;
    std::vector<Plane> planes = {
        {D, QOR::Test::Dot(D, E) + f.dMin},
        {-1.0 * D, -QOR::Test::Dot(D, E) - f.dMax},
    };
    const struct {
        Vec3d side;
        double bound;
    } sides[] = {{-1.0 * R, f.rBound}, {R, f.rBound}, {-1.0 * U, f.uBound}, {U, f.uBound}};
    for (const auto& [side, bound] : sides) {
        Vec3d normal = n * side + bound * D;  // inward: points towards the view direction
        const double length = QOR::Test::Length(normal);
        normal = (1.0 / length) * normal;
        planes.push_back({normal, QOR::Test::Dot(normal, E)});
    }
    return planes;
}

// The reference answer for a box: the separating-axis test over all candidate axes of the
// two polyhedra (face normals and edge-edge cross products), from their corners.
Overlap BoxReference(const Box3f& box, const Frustum3& f) {
    const std::vector<Vec3d> fc = Corners(f);
    std::vector<Vec3d> faceNormals;
    for (const Plane& p : Planes(f)) faceNormals.push_back(p.n);
    const std::vector<Vec3d> frustumEdges = {ToD(f.rVector), ToD(f.uVector), fc[4] - fc[0],
                                             fc[5] - fc[1],  fc[6] - fc[2],  fc[7] - fc[3]};
    std::vector<Vec3d> axes = faceNormals;
    for (int i = 0; i < 3; ++i) {
        axes.push_back(ToD(box.Axis[i]));
        for (const Vec3d& e : frustumEdges) axes.push_back(Cross(ToD(box.Axis[i]), e));
    }
    return QOR::Test::SeparatingAxes(QOR::Test::Corners(box), fc, axes, 1e-3);
}

TEST(IntrFrustumTest, BoxCullingAgreesWithBruteForce) {
    QOR::Test::Random random(31);
    int visible = 0, culled = 0, culledOnlyByEdges = 0;
    for (int n = 0; n < 6000; ++n) {
        const Frustum3 frustum = RandomFrustum(random);
        const Box3f box = random.Box(6.0f, 0.05f, 1.5f);
        const Overlap expected = BoxReference(box, frustum);
        if (expected == Overlap::Ambiguous) continue;
        IntrBox3Frustum query(box, frustum);
        ASSERT_EQ(query.Test(), expected == Overlap::Overlapping) << "case " << n;
        if (expected == Overlap::Overlapping) {
            ++visible;
            continue;
        }
        ++culled;
        // Culled although no plane of the frustum has all eight corners outside it: only
        // an edge-edge axis separates.
        bool planeCulls = false;
        for (const Plane& p : Planes(frustum)) {
            bool allOutside = true;
            for (const Vec3d& corner : QOR::Test::Corners(box))
                allOutside = allOutside && QOR::Test::Dot(p.n, corner) < p.c;
            planeCulls = planeCulls || allOutside;
        }
        culledOnlyByEdges += planeCulls ? 0 : 1;
    }
    EXPECT_GT(visible, 500);
    EXPECT_GT(culled, 800);
    EXPECT_GT(culledOnlyByEdges, 20);
}

TEST(IntrFrustumTest, BoxTable) {
    const Frustum3 frustum(Vector3f::ZERO, Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0),
                           1.0f, 10.0f, 1.0f, 1.0f);
    struct Case {
        const char* name;
        Vector3f centre;
        bool visible;
    };
    const Case cases[] = {
        {"inside", Vector3f(0, 0, 5), true},
        {"straddling the near plane", Vector3f(0, 0, 0.8f), true},
        {"straddling the far plane", Vector3f(0, 0, 10.3f), true},
        {"behind the eye", Vector3f(0, 0, -2), false},
        {"beyond the far plane", Vector3f(0, 0, 10.6f), false},
        {"just outside the right side", Vector3f(6.1f, 0, 5), false},
        {"across the right side", Vector3f(5.9f, 0, 5), true},
    };
    for (const Case& c : cases) {
        const Box3f box(c.centre, Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 0.5f, 0.5f,
                        0.5f);
        IntrBox3Frustum query(box, frustum);
        EXPECT_EQ(query.Test(), c.visible) << c.name;
    }
}

TEST(IntrFrustumTest, SphereCullingAgreesWithThePlanes) {
    // The sphere meets the frustum when the distance from its centre to the solid is at most
    // its radius. The planes bound that distance from below (a sphere wholly outside one
    // plane is culled) and decide it exactly when the centre is inside all of them.
    QOR::Test::Random random(32);
    int visible = 0, culled = 0;
    for (int n = 0; n < 6000; ++n) {
        const Frustum3 frustum = RandomFrustum(random);
        const Sphere3f sphere = random.Sphere(6.0f, 0.0f, 1.5f);
        double farthestOutside = -1e30;  // largest signed distance outside a plane
        for (const Plane& p : Planes(frustum))
            farthestOutside =
                std::max(farthestOutside, p.c - QOR::Test::Dot(p.n, ToD(sphere.Center)));
        IntrSphere3Frustum query(sphere, frustum);
        const bool meets = query.Test();
        if (farthestOutside > sphere.Radius + 1e-4) {
            ASSERT_FALSE(meets) << n;
            ++culled;
        }
        if (farthestOutside <= 0.0) {
            ASSERT_TRUE(meets) << n;
            ++visible;
        }
    }
    EXPECT_GT(visible, 100);
    EXPECT_GT(culled, 1000);

    // Touching counts: a sphere whose surface reaches the far face exactly.
    const Frustum3 frustum(Vector3f::ZERO, Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0),
                           1.0f, 2.0f, 1.0f, 1.0f);
    const Sphere3f reaching(Vector3f(0, 0, 3), 1.0f);
    const Sphere3f short_(Vector3f(0, 0, 3), 0.999f);
    IntrSphere3Frustum touching(reaching, frustum);
    EXPECT_TRUE(touching.Test());
    IntrSphere3Frustum apart(short_, frustum);
    EXPECT_FALSE(apart.Test());
}

}  // namespace
}  // namespace QOR
