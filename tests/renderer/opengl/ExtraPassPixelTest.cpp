// The extra passes on the OpenGL back end, read back in pixels (Mesa's software rasteriser on
// a surfaceless EGL context): a shadow map darkens the quarter of a floor that an occluder hides
// from the light; a planar mirror shows the object standing on it where the mirrored object
// projects; a dynamic cube map at the centre of a box of six coloured walls holds each wall
// in the face of its direction and a mirror sphere reflects them where they belong. Each
// pass, run again on its own, leaves the renderer's state and the GL targets, viewport,
// masks and switches as it found them; a mirror and a cube asked for 16-bit float channels
// make their targets again and show the same.
//
// Tolerances: a colour named "red" has its own channel above 200 and the others below 60
// (the rasteriser's rounding and the reflection's interpolation stay far inside); a lit
// floor texel is above 200, a shadowed one below 60 (the light is diffuse only, ambient
// 0.1); every sampled pixel lies at least 2 pixels inside its region.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <string>

#include "graphics/CullState.h"
#include "graphics/MaterialState.h"
#include "scene/Culler.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/StandardMesh.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/DefaultAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "support/OpenGLTestSupport.h"
#include "support/RendererSnapshot.h"

namespace QOR {
namespace {

using Rgba = std::array<int, 4>;

// An atom that paints every fragment one colour through the fixed vertex transform.
ObjectPointer<DefaultAtom> Paint(const std::string& name, const ColorRGB& c) {
    ObjectPointer<DefaultAtom> atom = new DefaultAtom(name);
    atom->SetVertexProgramText(DefaultAtom::DEFAULT_VERTEX_TEXT);
    atom->SetPixelProgramText("!!ARBfp1.0\nPARAM c = {" + std::to_string(c.r) + "," +
                              std::to_string(c.g) + "," + std::to_string(c.b) +
                              ",1};\nMOV result.color, c;\nEND\n");
    return atom;
}

// The parallelogram corner, corner + u, corner + u + v, corner + v, facing u x v.
ObjectPointer<TriMesh> MakeQuad(const std::string& name, const Vector3f& corner, const Vector3f& u,
                                const Vector3f& v) {
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    auto* vertices = new VertexBuffer(layout, 4);
    const Vector3f normal = u.UnitCross(v);
    const Vector3f points[4] = {corner, corner + u, corner + u + v, corner + v};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) {
            vertices->Position3(i)[k] = points[i][k];
            vertices->Normal3(i)[k] = normal[k];
        }
    }
    auto* indices = new IndexBuffer(6);
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) indices->GetIndices()[i] = order[i];
    ObjectPointer<TriMesh> quad = new TriMesh(vertices, indices);
    quad->SetName(name);
    return quad;
}

// A camera at the location looking along view (its D axis is -view), with the up vector
// made perpendicular to it.
void Aim(Camera& camera, const Vector3f& location, Vector3f view, Vector3f up) {
    view.Normalize();
    up = up - view * up.Dot(view);
    up.Normalize();
    const Vector3f d = -view;
    camera.SetFrame(location, d, up, up.Cross(d), true);
}

bool Near(const Rgba& pixel, const ColorRGB& colour) {
    const float expected[3] = {colour.r, colour.g, colour.b};
    for (int k = 0; k < 3; ++k) {
        const bool high = expected[k] > 0.5f;
        if (high ? pixel[size_t(k)] <= 200 : pixel[size_t(k)] >= 60) return false;
    }
    return true;
}

std::string Text(const Rgba& p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) +
           ", " + std::to_string(p[3]) + ")";
}

// The GL state a pass could leave changed behind the renderer's back.
struct GLTargets {
    GLTargets() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBuffer);
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        GLboolean m[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, m);
        for (int k = 0; k < 4; ++k) mask[size_t(k)] = m[k] != 0;
        GLboolean depth = 0;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
        depthWrites = depth != 0;
        const GLenum caps[] = {GL_DEPTH_TEST,   GL_CULL_FACE,           GL_BLEND,
                               GL_STENCIL_TEST, GL_POLYGON_OFFSET_FILL, GL_SCISSOR_TEST};
        for (size_t k = 0; k < switches.size(); ++k) switches[k] = glIsEnabled(caps[k]) != 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        glGetIntegerv(GL_POLYGON_MODE, polygonMode.data());
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offsetFactor);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &offsetUnits);
    }
    bool operator==(const GLTargets&) const = default;

    GLint drawBuffer = 0, readBuffer = 0;
    std::array<GLint, 4> viewport{};
    std::array<bool, 4> mask{};
    bool depthWrites = false;
    std::array<bool, 6> switches{};
    GLint cullFace = 0, frontFace = 0;
    std::array<GLint, 2> polygonMode{};
    float offsetFactor = 0, offsetUnits = 0;
};

class ExtraPassPixels : public QOR::Test::GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        if (HasFatalFailure()) return;
        view = new Camera(true);
        view->SetFrustum(60.0f, 1.0f, 0.5f, 50.0f);
        window->SetCamera(view, true);
        window->SetCullState(new CullState);
    }
    void TearDown() override {
        view = nullptr;
        GLFixture::TearDown();
    }

    // One frame as the 3D view draws it: cull the scene into buckets, clear, draw.
    void DrawFrame(Spatial* root) {
        Culler culler(0, 0, view, true);
        culler.ComputeVisibleSet(root);
        window->ClearBuffers();
        window->DrawBuckets(culler.Buckets.get(), false, true, false);
        glFinish();
    }

    // The window pixel a world point projects to (x, y from the bottom left).
    std::array<int, 2> Project(const Vector3f& point) {
        const Matrix4f vp = view->GetViewMatrix() * view->GetProjectionMatrix();
        const Vector4f clip = Vector4f(point.x, point.y, point.z, 1.0f) * vp;
        return {int((clip[0] / clip[3] * 0.5f + 0.5f) * SIZE),
                int((clip[1] / clip[3] * 0.5f + 0.5f) * SIZE)};
    }
    Rgba At(const Vector3f& point) {
        const std::array<int, 2> p = Project(point);
        return Pixel(p[0], p[1]);
    }

    // Runs the pass on the window outside a frame and checks that it leaves the renderer
    // and the GL state as it found them.
    template <class Pass> void ExpectStateKept(Pass pass) {
        DrawFrame(root);
        const QOR::Test::RendererSnapshot before(*window);
        const GLTargets glBefore;
        pass();
        EXPECT_EQ(QOR::Test::RendererSnapshot(*window).Differences(before), "");
        const GLTargets glAfter;
        // A frame leaves every colour channel written, and the renderer's copy of the mask
        // says what GL has.
        EXPECT_EQ(glBefore.mask, (std::array<bool, 4>{true, true, true, true}));
        EXPECT_EQ(before.mask, glBefore.mask);
        EXPECT_TRUE(glAfter == glBefore);
        EXPECT_EQ(glAfter.drawBuffer, glBefore.drawBuffer);
        EXPECT_EQ(glAfter.viewport, glBefore.viewport);
        EXPECT_EQ(glAfter.mask, glBefore.mask);
        EXPECT_EQ(glAfter.switches, glBefore.switches);
        EXPECT_EQ(glAfter.frontFace, glBefore.frontFace);
    }

    ObjectPointer<Camera> view;
    ObjectPointer<Node> root = new Node;
};

TEST_F(ExtraPassPixels, AShadowMapDarkensTheQuarterOfTheFloorThatTheOccluderHides) {
    // The light shines straight down (a directional light's direction points back at it);
    // the shadow camera looks down from above the floor.
    ObjectPointer<Light> light = new Light(Light::LT_DIRECTIONAL);
    light->Diffuse = ColorRGB(1, 1, 1);
    light->SetDirection(Vector3f(0, 1, 0));
    ObjectPointer<Camera> lightView = new Camera(true);
    Aim(*lightView, Vector3f(0, 8, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1));
    lightView->SetFrustum(60.0f, 1.0f, 1.0f, 20.0f);

    // The occluder hangs over the quarter x < 0, z < 0 (so that a map flipped along either
    // axis shows); it is in the shadow scene only.
    ObjectPointer<Node> casters = new Node;
    casters->AttachChild(
        MakeQuad("occluder", Vector3f(-4, 3, 0), Vector3f(4, 0, 0), Vector3f(0, 0, -4)));
    casters->UpdateGS(0.0, true);
    casters->UpdateRS();

    ObjectPointer<ShadowLightingAtom> sun = new ShadowLightingAtom("sun", light);
    sun->SetScene(casters);
    sun->SetShadowCamera(lightView);
    sun->SetBounds(128, 128);
    sun->SetDynamic(true);
    ObjectPointer<TriMesh> floor =
        MakeQuad("floor", Vector3f(-2, 0, 2), Vector3f(4, 0, 0), Vector3f(0, 0, -4));
    ObjectPointer<MaterialState> material = new MaterialState;
    material->Diffuse = ColorRGB(1, 1, 1);
    material->Ambient = ColorRGB(0.1f, 0.1f, 0.1f);
    floor->AttachGlobalState(material);
    floor->AttachShadingAtom(sun);
    root->AttachChild(floor);
    root->UpdateGS(0.0, true);
    root->UpdateRS();

    // A blue background, so that a shadowed floor texel is told from it.
    window->SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 0.8f, 1.0f));
    Aim(*view, Vector3f(0, 5, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1));
    sun->UpToDate = false;
    DrawFrame(root);
    SavePng("shadow_map");
    EXPECT_TRUE(sun->UpToDate);
    ASSERT_NE(sun->GetFrameBuffer(), nullptr);

    for (const float x : {-1.5f, -0.6f, 0.6f, 1.5f}) {
        for (const float z : {-1.5f, -0.6f, 0.6f, 1.5f}) {
            const bool shadowed = x < 0 && z < 0;
            const Rgba p = At(Vector3f(x, 0, z));
            EXPECT_TRUE(Near(p, shadowed ? ColorRGB(0, 0, 0) : ColorRGB(1, 1, 1)))
                << (shadowed ? "shadowed" : "lit") << " at x " << x << ", z " << z << " "
                << Text(p);
        }
    }

    ExpectStateKept([&] {
        sun->UpToDate = false;
        sun->RenderShadowMap(window.get());
        EXPECT_TRUE(sun->GetUpdateDone());
    });
}

TEST_F(ExtraPassPixels, APlanarMirrorShowsTheMirroredObjectWhereItProjects) {
    const ColorRGB red(1, 0, 0);
    ObjectPointer<TriMesh> card =
        MakeQuad("card", Vector3f(0.2f, 0.5f, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    card->AttachShadingAtom(Paint("red", red));
    ObjectPointer<TriMesh> floor =
        MakeQuad("floor", Vector3f(-3, 0, 4), Vector3f(6, 0, 0), Vector3f(0, 0, -8));
    ObjectPointer<MaterialState> material = new MaterialState;
    material->Reflectance = 1.0f;
    floor->AttachGlobalState(material);
    ObjectPointer<PlanarReflectionAtom> mirror = new PlanarReflectionAtom("mirror", 64, 64);
    mirror->Scene = root.Get();
    ASSERT_TRUE(mirror->SetPlane(floor));
    floor->AttachShadingAtom(mirror);
    root->AttachChild(card);
    root->AttachChild(floor);
    root->UpdateGS(0.0, true);
    root->UpdateRS();

    Aim(*view, Vector3f(0, 2, 6), Vector3f(0, -2, -6), Vector3f(0, 1, 0));
    mirror->UpToDate = false;
    DrawFrame(root);
    SavePng("planar_mirror");
    EXPECT_TRUE(mirror->UpToDate);

    // The card itself (right of the middle), its mirror image below the floor, and the
    // floor beside the image, which reflects the background; an image mirrored left to
    // right would show at x -0.7.
    const Rgba direct = At(Vector3f(0.7f, 1, 0));
    EXPECT_TRUE(Near(direct, red)) << "card " << Text(direct);
    for (const Vector3f& image :
         {Vector3f(0.7f, -1, 0), Vector3f(0.5f, -0.8f, 0), Vector3f(0.9f, -1.2f, 0)}) {
        const Rgba p = At(image);
        EXPECT_TRUE(Near(p, red)) << "mirrored at " << image.x << ", " << image.y << " " << Text(p);
    }
    for (const Vector3f& beside : {Vector3f(1.8f, -1, 0), Vector3f(-0.7f, -1, 0)}) {
        const Rgba p = At(beside);
        EXPECT_NEAR(p[0], 51, 15) << "beside " << beside.x << " " << Text(p);
        EXPECT_NEAR(p[1], 51, 15) << "beside " << beside.x << " " << Text(p);
    }

    ExpectStateKept([&] {
        mirror->UpToDate = false;
        mirror->RenderReflection(window.get());
    });
    // The mirrored draw put the culling back: the card still draws from the front.
    DrawFrame(root);
    EXPECT_TRUE(Near(At(Vector3f(0.7f, 1, 0)), red));

    // With 16-bit float channels the target is made again and mirrors the same.
    mirror->SetHDR(true);
    mirror->UpToDate = false;
    DrawFrame(root);
    EXPECT_EQ(mirror->TargetImage->GetFormat(), Image::IT_RGBA16);
    const Rgba bright = At(Vector3f(0.7f, -1, 0));
    EXPECT_TRUE(Near(bright, red)) << "mirrored in a float target " << Text(bright);
}

TEST_F(ExtraPassPixels, ADynamicCubeMapReflectsTheWallsOfABoxInTheirDirections) {
    // Walls at distance 5 facing inwards, one colour per axis direction, in face order.
    const ColorRGB colours[6] = {ColorRGB(1, 0, 0), ColorRGB(0, 1, 0), ColorRGB(0, 0, 1),
                                 ColorRGB(1, 1, 0), ColorRGB(1, 0, 1), ColorRGB(0, 1, 1)};
    const struct {
        Vector3f corner, u, v;
    } walls[6] = {
        {Vector3f(5, -5, -5), Vector3f(0, 0, 10), Vector3f(0, 10, 0)},   // +X
        {Vector3f(-5, -5, -5), Vector3f(0, 10, 0), Vector3f(0, 0, 10)},  // -X
        {Vector3f(-5, 5, -5), Vector3f(10, 0, 0), Vector3f(0, 0, 10)},   // +Y
        {Vector3f(-5, -5, -5), Vector3f(0, 0, 10), Vector3f(10, 0, 0)},  // -Y
        {Vector3f(-5, -5, 5), Vector3f(0, 10, 0), Vector3f(10, 0, 0)},   // +Z
        {Vector3f(-5, -5, -5), Vector3f(10, 0, 0), Vector3f(0, 10, 0)},  // -Z
    };
    for (int k = 0; k < 6; ++k) {
        ObjectPointer<TriMesh> wall =
            MakeQuad("wall" + std::to_string(k), walls[k].corner, walls[k].u, walls[k].v);
        wall->AttachShadingAtom(Paint("paint" + std::to_string(k), colours[k]));
        root->AttachChild(wall);
    }
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    StandardMesh shapes(layout);
    ObjectPointer<TriMesh> ball = shapes.Sphere(32, 32, 1.0f);
    ball->SetName("ball");
    ObjectPointer<MaterialState> material = new MaterialState;
    material->Reflectance = 1.0f;
    ball->AttachGlobalState(material);
    ObjectPointer<CubicReflectionAtom> chrome = new CubicReflectionAtom("chrome", 32);
    chrome->Scene = root.Get();
    chrome->Origin = ball.Get();
    ball->AttachShadingAtom(chrome);
    root->AttachChild(ball);
    root->UpdateGS(0.0, true);
    root->UpdateRS();

    Aim(*view, Vector3f(0, 0, 3), Vector3f(0, 0, -1), Vector3f(0, 1, 0));
    chrome->UpToDate = false;
    DrawFrame(root);
    SavePng("cube_map");
    EXPECT_TRUE(chrome->UpToDate);

    // Each face of the cube holds the wall of its direction.
    ASSERT_NE(chrome->TargetTexture, nullptr);
    const GLuint name =
        OpenGLRenderer::GetTextureName(chrome->TargetTexture->GetIdentifier(window.get()));
    ASSERT_NE(name, 0u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    std::vector<uint8_t> face(32 * 32 * 4);
    for (int k = 0; k < 6; ++k) {
        glGetTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + k), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      face.data());
        for (const int texel : {16 * 32 + 16, 4 * 32 + 4, 27 * 32 + 27}) {
            const Rgba p = {face[size_t(texel) * 4], face[size_t(texel) * 4 + 1],
                            face[size_t(texel) * 4 + 2], face[size_t(texel) * 4 + 3]};
            EXPECT_TRUE(Near(p, colours[k])) << "face " << k << " " << Text(p);
        }
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(bound));

    // On the sphere: the middle reflects the wall behind the camera; where the normal leans
    // 45 degrees up, down, right or left the reflection goes that way.
    const float s = 0.7071f;
    const struct {
        Vector3f point;
        int wall;
    } looks[5] = {{Vector3f(0, 0, 1), 4},
                  {Vector3f(0, s, s), 2},
                  {Vector3f(0, -s, s), 3},
                  {Vector3f(s, 0, s), 0},
                  {Vector3f(-s, 0, s), 1}};
    for (const auto& look : looks) {
        const Rgba p = At(look.point);
        EXPECT_TRUE(Near(p, colours[look.wall]))
            << "sphere at " << look.point.x << ", " << look.point.y << " " << Text(p);
    }
    // Beside the sphere the far wall itself.
    EXPECT_TRUE(Near(At(Vector3f(1.5f, 1.5f, 0)), colours[5]));

    ExpectStateKept([&] {
        chrome->UpToDate = false;
        chrome->RenderCubeMap(window.get());
    });
    EXPECT_TRUE(Near(At(Vector3f(0, s, s)), colours[2]));

    // With 16-bit float channels the cube is made again and reflects the same.
    chrome->SetHDR(true);
    chrome->UpToDate = false;
    DrawFrame(root);
    EXPECT_EQ(chrome->TargetImage->GetFormat(), Image::IT_CUBE_RGBA16);
    for (const auto& look : looks) {
        const Rgba p = At(look.point);
        EXPECT_TRUE(Near(p, colours[look.wall]))
            << "float cube, sphere at " << look.point.x << ", " << look.point.y << " " << Text(p);
    }
}

}  // namespace
}  // namespace QOR
