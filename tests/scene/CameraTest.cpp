// Camera matrices in both conventions, checked by where they send the frustum's corners
// (an independent statement of what a projection must do) and by the literal cases of the
// conventions; the pick ray against the projection; the renderer's camera link; refusals of
// frusta and viewports of no extent.
#include <gtest/gtest.h>

#include <cmath>

#include "math/Vector4.h"
#include "scene/Camera.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderer.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

// A recording renderer of a chosen API, made current on construction.
class ApiRenderer : public QOR::Test::RecordingRenderer {
public:
    // The API kind is set before Activate, so the renderer already reports the right convention
    // when it becomes current. Cameras in these tests are checked while such a renderer is alive.
    explicit ApiRenderer(int api) {
        m_apiKind = api;
        Activate();
    }
};

struct Extents {
    float l, r, b, t, n, f;
};

// (x, y, z) of the view-space point carried by the projection, divided by w.
Vector3f Project(const Matrix4f& p, const Vector3f& v) {
    const Vector4f clip = Vector4f(v.x, v.y, v.z, 1.0f) * p;
    return Vector3f(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
}

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class CameraTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

TEST_F(CameraTest, ProjectionsSendTheFrustumCornersToTheClipBox) {
    const Extents cases[] = {
        {-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 2.0f},  // the default
        {0.0f, 1.0f, -0.5f, 0.5f, 1.0f, 2.0f},   // off-centre
        {-2.0f, 1.0f, -0.25f, 0.75f, 0.1f, 500.0f},
        {-3.0f, 3.0f, -1.5f, 1.5f, -4.0f, 9.0f},  // orthographic only: a near plane behind
    };
    for (int api : {RA_OPENGL, RA_D3D}) {
        // The renderer is built inside the loop, before any camera of that round asks for its
        // matrix, and is gone before the other API takes its turn.
        ApiRenderer renderer(api);
        const float nearDepth = api == RA_D3D ? 0.0f : -1.0f;
        // D3D's view space looks along +z, OpenGL's along -z.
        const float zSign = api == RA_D3D ? 1.0f : -1.0f;
        for (bool perspective : {true, false}) {
            for (const Extents& e : cases) {
                // A perspective frustum needs a near plane in front of the eye; the scale below
                // also divides by it. The orthographic round still runs the case with near -4.
                if (perspective && e.n <= 0.0f) continue;
                SCOPED_TRACE(testing::Message() << "api " << api << " perspective " << perspective
                                                << " l " << e.l << " n " << e.n);
                ObjectPointer<Camera> camera = new Camera(perspective);
                ASSERT_TRUE(camera->SetFrustumExtents(e.l, e.r, e.b, e.t, e.n, e.f));
                const Matrix4f& p = camera->GetProjectionMatrix();
                for (int corner = 0; corner < 8; ++corner) {
                    // The bits of the index choose the corner: 1 is right, 2 is top, 4 is far.
                    // Index 5 is therefore right, bottom, far.
                    const bool right = corner & 1, top = corner & 2, far = corner & 4;
                    const float d = far ? e.f : e.n;
                    // The extents are given on the near plane, and a perspective frustum widens
                    // with distance. In the default case the far half width is 0.5 * 2 / 1 = 1; an
                    // orthographic one keeps its size.
                    const float scale = perspective ? d / e.n : 1.0f;
                    const Vector3f view((right ? e.r : e.l) * scale, (top ? e.t : e.b) * scale,
                                        zSign * d);
                    ExpectNear(
                        Project(p, view),
                        Vector3f(right ? 1.0f : -1.0f, top ? 1.0f : -1.0f, far ? 1.0f : nearDepth),
                        2e-3f);
                }
            }
        }
    }
}

TEST_F(CameraTest, TheConventionsLiteralElements) {
    struct Row {
        int api;
        float element[16];
    };
    // The default perspective camera (n 1, f 2, extents +-0.5).
    const Row rows[] = {
        {RA_OPENGL, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -3, -1, 0, 0, -4, 0}},
        {RA_D3D, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 1, 0, 0, -2, 0}},
    };
    for (const Row& row : rows) {
        ApiRenderer renderer(row.api);
        ObjectPointer<Camera> camera = new Camera;
        const Matrix4f& p = camera->GetProjectionMatrix();
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(p.Data()[i], row.element[i]) << i;
        // Off-centre: element 8 is (r + l)/(r - l), negated for Direct3D 9.
        camera->SetFrustumExtents(0, 1, -0.5f, 0.5f, 1, 2);
        // With l = 0 and r = 1 the quotient is 1. The vertical extents stay symmetric, so element
        // 9 must remain 0.
        EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().Data()[8], row.api == RA_D3D ? -1.0f : 1.0f);
        EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().Data()[9], 0.0f);
    }
}

TEST_F(CameraTest, ViewMatricesPutTheEyeAtTheOriginLookingDownTheAxis) {
    const Vector3f eye(1, 2, 3);
    // R = x, U = z, D = -y: looking along +y.
    const Vector3f d(0, -1, 0), u(0, 0, 1), r(1, 0, 0);
    for (int api : {RA_OPENGL, RA_D3D}) {
        ApiRenderer renderer(api);
        ObjectPointer<Camera> camera = new Camera;
        camera->SetFrame(eye, d, u, r);
        const Matrix4f& view = camera->GetViewMatrix();
        auto toView = [&view](const Vector3f& p) {
            const Vector4f v = Vector4f(p.x, p.y, p.z, 1.0f) * view;
            return Vector3f(v.x, v.y, v.z);
        };
        // D points backwards, so the camera looks along -D, which is +y here. A point five units
        // ahead lands at z = 5 for Direct3D and at z = -5 for OpenGL.
        const float ahead = api == RA_D3D ? 5.0f : -5.0f;
        ExpectNear(toView(eye), Vector3f(0, 0, 0));
        ExpectNear(toView(eye + Vector3f(0, 5, 0)), Vector3f(0, 0, ahead));
        // Steps along R and U must come out as plain view x and y, without any share in the other
        // axes.
        ExpectNear(toView(eye + Vector3f(2, 0, 0)), Vector3f(2, 0, 0));
        ExpectNear(toView(eye + Vector3f(0, 0, 3)), Vector3f(0, 3, 0));
    }
}

TEST_F(CameraTest, ThePickRayHitsWhatTheProjectionShows) {
    ApiRenderer renderer(RA_OPENGL);
    const int width = 201, height = 101;
    for (bool perspective : {true, false}) {
        ObjectPointer<Camera> camera = new Camera(perspective);
        Vector3f d(1, 1, 1);
        d.Normalize();
        // (a, b, d) is right-handed: R = a, U = b.
        Vector3f a, b;
        Vector3f::MakeOrthonormalBasis(a, b, d);
        camera->SetFrame(Vector3f(4, -2, 7), d, b, a);
        camera->SetFrustum(60, 2, 0.5f, 50);
        // The viewport leaves out the left quarter of the window: of columns 0 to 200 it covers 50
        // to 200, and all rows. The pixels tested below lie inside that range.
        camera->SetViewport(0.25f, 1.0f, 1.0f, 0.0f);
        const Matrix4f viewProjection = camera->GetViewMatrix() * camera->GetProjectionMatrix();
        for (const auto& [x, y] : {std::pair{100, 50}, {60, 0}, {200, 100}, {137, 23}}) {
            Vector3f origin, direction;
            float tMax = 0.0f;
            ASSERT_TRUE(camera->GetPickRay(x, y, width, height, origin, direction, true, &tMax));
            // The ray runs from the near plane at t = 0 to the far plane at tMax. Each point on it
            // must project to the same pixel, and the depths at both ends must be -1 and 1.
            for (float t : {0.0f, 0.5f * tMax, tMax}) {
                const Vector3f ndc = Project(viewProjection, origin + direction * t);
                // NDC x spans the viewport's columns, y its rows (from the bottom).
                const float px = 0.25f * (width - 1) + (ndc.x + 1) / 2 * 0.75f * (width - 1);
                const float py = (height - 1) - (ndc.y + 1) / 2 * (height - 1);
                EXPECT_NEAR(px, float(x), 2e-2f) << "t " << t;
                EXPECT_NEAR(py, float(y), 2e-2f) << "t " << t;
                if (t == 0.0f) EXPECT_NEAR(ndc.z, -1.0f, 1e-3f);
                if (t == tMax) EXPECT_NEAR(ndc.z, 1.0f, 1e-3f);
            }
        }
        // The marker values show that a refused pick leaves the caller's origin untouched.
        Vector3f origin(9, 9, 9), direction(9, 9, 9);
        // Column 10 lies left of the viewport, which begins at column 50.
        EXPECT_FALSE(camera->GetPickRay(10, 50, width, height, origin, direction, true, nullptr));
        ExpectNear(origin, Vector3f(9, 9, 9));
        // A window one pixel wide and high has width - 1 = 0, which leaves no span to map a pixel
        // onto.
        EXPECT_FALSE(camera->GetPickRay(0, 0, 1, 1, origin, direction, true, nullptr));
    }
}

TEST_F(CameraTest, FrustaAndViewportsOfNoExtentAreRefused) {
    QOR::Test::LogCapture log;
    ObjectPointer<Camera> camera = new Camera;
    // Each refused call has one degenerate pair or value: equal left and right, equal near and
    // far, a zero angle, a zero aspect, a NaN, and viewports without width or height.
    EXPECT_FALSE(camera->SetFrustumExtents(1, 1, -1, 1, 1, 10));
    EXPECT_FALSE(camera->SetFrustumExtents(-1, 1, -1, 1, 3, 3));
    EXPECT_FALSE(camera->SetFrustum(0, 1.5f, 1, 10));
    EXPECT_FALSE(camera->SetFrustum(60, 0, 1, 10));
    EXPECT_FALSE(camera->SetFrustum(60, 1, 1, NAN));
    EXPECT_FALSE(camera->SetViewport(0.5f, 0.5f, 1, 0));
    EXPECT_FALSE(camera->SetViewport(0, 1, 0.2f, 0.2f));
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    // The values read back are still the defaults, so no refused call left part of its arguments
    // behind.
    EXPECT_EQ(rMax, 0.5f);
    EXPECT_EQ(dMax, 2.0f);
    ApiRenderer renderer(RA_OPENGL);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(camera->GetProjectionMatrix().Data()[i]));

    // At 90 degrees the half height on the near plane is tan(45) * 1 = 1, and the aspect of 2
    // makes the half width 2. GetFrustum has to recover the angle and aspect from such extents.
    EXPECT_TRUE(camera->SetFrustum(90, 2, 1, 100));
    float fov, aspect, nearDistance, farDistance;
    ASSERT_TRUE(camera->GetFrustum(fov, aspect, nearDistance, farDistance));
    EXPECT_NEAR(fov, 90.0f, 1e-4f);
    EXPECT_NEAR(aspect, 2.0f, 1e-6f);
    camera->SetFrustumExtents(-1, 2, -1, 1, 1, 10);
    // Extents from -1 to 2 are off-centre, so no single angle and aspect describe them and the
    // query returns false.
    EXPECT_FALSE(camera->GetFrustum(fov, aspect, nearDistance, farDistance));
}

TEST_F(CameraTest, FramesAreRepairedOnlyWhenFarFromProper) {
    ObjectPointer<Camera> camera = new Camera;
    // D has length 2, which is far enough from a proper frame for SetFrame to bring it back to
    // unit length.
    camera->SetFrame(Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    ExpectNear(camera->GetDVector(), Vector3f(0, 0, 1));
    // SetAxes takes the same vectors as they are, without repair, and V follows as the negative of
    // D, length included.
    camera->SetAxes(Vector3f(0, 0, 2), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    ExpectNear(camera->GetDVector(), Vector3f(0, 0, 2));
    ExpectNear(camera->GetVVector(), Vector3f(0, 0, -2));
    // U and R swapped: the triple product is -1, within the tolerance: kept.
    camera->SetFrame(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    ExpectNear(camera->GetUVector(), Vector3f(1, 0, 0));
}

TEST_F(CameraTest, TheRendererFollowsItsCameraAndForgetsADeadOne) {
    ApiRenderer renderer(RA_OPENGL);
    EXPECT_EQ(renderer.GetSpareCamera()->GetName(), "SpareCamera");
    // A raw pointer with a hand-taken reference lets the test decide when the last one goes; an
    // ObjectPointer would keep the camera alive to the end of the scope.
    auto* first = new Camera;
    first->IncrementReferences();
    ObjectPointer<Camera> second = new Camera;
    renderer.SetCamera(first, true);
    EXPECT_EQ(first->GetRenderer(), &renderer);
    first->SetFrame(Vector3f(0, 0, 5), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    // With the eye at z = 5 the view translation is -5. SetCamera is not called again: changing
    // the camera is enough to update the renderer's matrix.
    EXPECT_FLOAT_EQ(renderer.GetViewMatrix()(3, 2), -5.0f);
    first->SetFrustumExtents(-1, 1, -1, 1, 1, 3);
    // With n = 1 and f = 3 the element is -(3 + 1)/(3 - 1) = -2, so the projection follows the
    // camera just as the view does.
    EXPECT_FLOAT_EQ(renderer.GetProjectionMatrix().Data()[10], -2.0f);
    renderer.SetCamera(second, false);
    // The link runs both ways, so replacing a camera must also clear the old camera's pointer to
    // the renderer.
    EXPECT_EQ(first->GetRenderer(), nullptr);
    EXPECT_EQ(renderer.GetCamera(), second.Get());
    // The first camera is made current again so that the release below happens while the renderer
    // uses it. Afterwards the variable first must not be touched.
    renderer.SetCamera(first, false);
    first->DecrementReferences();  // the camera dies while in use
    EXPECT_EQ(renderer.GetCamera(), nullptr);
    // Setting no camera must also work when none is current, as after the death of the last one.
    renderer.SetCamera(nullptr, true);
}

}  // namespace
}  // namespace QOR
