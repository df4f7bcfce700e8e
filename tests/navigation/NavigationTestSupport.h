// Shared pieces of the navigator tests: double-precision vectors for the independent
// computations, a tilted camera frame, small triangle-mesh scenes for collision and lit
// boxes for the views.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/MaterialState.h"
#include "math/Vector3.h"
#include "navigation/Navigator.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "shading/LightingAtom.h"
#include "support/RecordBytes.h"
#include "support/SceneQueryTestSupport.h"

namespace QOR::NavigationTest {

struct Vec {
    double x = 0, y = 0, z = 0;
    Vec() = default;
    Vec(double a, double b, double c) : x(a), y(b), z(c) {}
    explicit Vec(const Vector3f& v) : x(v.x), y(v.y), z(v.z) {}
    Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec Cross(const Vec& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double Length() const { return std::sqrt(Dot(*this)); }
    Vec Unit() const { return *this * (1.0 / Length()); }
    Vector3f F() const { return Vector3f(float(x), float(y), float(z)); }
};

// v turned by angle (radians, right-handed) about the unit axis k.
inline Vec Rotate(const Vec& v, const Vec& k, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + k.Cross(v) * s + k * (k.Dot(v) * (1.0 - c));
}

inline void ExpectNear(const Vector3f& actual, const Vec& expected, double tolerance,
                       const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

inline bool IsFinite(const Vector3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A camera frame turned away from the world axes, so that local, world and projected axes
// all differ: R, U, D of the identity frame turned 0.3 about y, then 0.2 about the new R.
struct TiltedFrame {
    Vec r{1, 0, 0}, u{0, 1, 0}, d{0, 0, 1};
    TiltedFrame() {
        const Vec y(0, 1, 0);
        r = Rotate(r, y, 0.3), u = Rotate(u, y, 0.3), d = Rotate(d, y, 0.3);
        const Vec axis = r;
        u = Rotate(u, axis, 0.2), d = Rotate(d, axis, 0.2);
    }
    void Apply(Camera& camera) const { camera.SetAxes(d.F(), u.F(), r.F(), false); }
};

// A scene of triangle meshes (collision by geometry), updated.
class FixtureScene {
public:
    FixtureScene() { QOR::Test::EnsureFactories(); }
    // Adds the triangles (three points each) as one mesh placed by `local`.
    Geometry* Add(const std::vector<Vector3f>& points,
                  const Transformation& local = Transformation()) {
        std::vector<int> indices(points.size());
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = int(i);
        ObjectPointer<TriMesh> mesh = QOR::Test::MakeTriMesh(points, indices);
        mesh->Local = local;
        root->AttachChild(mesh);
        root->UpdateGS();
        return mesh.Get();
    }
    // A floor square at height y, facing up, of half-size h around (cx, cz).
    Geometry* AddFloor(float y, float h, float cx = 0.0f, float cz = 0.0f) {
        const Vector3f a(cx - h, y, cz - h), b(cx + h, y, cz - h), c(cx + h, y, cz + h),
            d(cx - h, y, cz + h);
        return Add({a, d, c, a, c, b});
    }
    // A ceiling square at height y, facing down.
    Geometry* AddCeiling(float y, float h) {
        const Vector3f a(-h, y, -h), b(h, y, -h), c(h, y, h), d(-h, y, h);
        return Add({a, c, d, a, b, c});
    }
    // A wall in the plane x = x0 facing -x, spanning y 0..top and z -h..h.
    Geometry* AddWallX(float x0, float h, float top) {
        const Vector3f a(x0, 0, -h), b(x0, 0, h), c(x0, top, h), d(x0, top, -h);
        return Add({a, b, c, a, c, d});
    }
    // A wall in the plane z = z0 facing -z.
    Geometry* AddWallZ(float z0, float h, float top) {
        const Vector3f a(-h, 0, z0), b(h, 0, z0), c(h, top, z0), d(-h, top, z0);
        return Add({a, c, b, a, d, c});
    }
    ObjectPointer<Node> root = new Node;
};

// A lit box of the colour and half-size at the point, under a node of its own, lit by a white
// light along -z (a light's D axis, like a camera's, points back toward it).
inline ObjectPointer<Node> ColouredBox(const ColorRGB& colour, float extent, const Vector3f& at) {
    ObjectPointer<Node> root = new Node;
    root->SetName("box");
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    StandardMesh shapes(layout);
    ObjectPointer<TriMesh> box = shapes.Box(extent, extent, extent, false);
    box->UpdateMS(false);
    box->Local.SetTranslate(at);
    ObjectPointer<MaterialState> material = new MaterialState;
    material->Diffuse = colour;
    material->Ambient = colour;
    box->AttachGlobalState(material);
    root->AttachChild(box);
    ObjectPointer<Light> light = new Light(Light::LT_DIRECTIONAL);
    light->Diffuse = ColorRGB(0.8f, 0.8f, 0.8f);
    light->Ambient = ColorRGB(0.2f, 0.2f, 0.2f);
    light->SetDirection(Vector3f(0.3f, 0.3f, 1.0f));
    root->AttachLight(light);
    root->AttachShadingAtom(new LightingAtom("sun", light));
    root->UpdateGS(0.0, true);
    root->UpdateRS();
    return root;
}

}  // namespace QOR::NavigationTest
