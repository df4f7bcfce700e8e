// The Direct3D 9 back end against the OpenGL back end: one table of scenes, each drawn
// offscreen by both (surfaceless EGL, Mesa) and read back. A row passes when 99% of the
// pixels lie within 4/255 in every channel of the other frame's pixel at the same place and
// the mean difference stays under 1/255. A row that cannot match names its reason and
// checks what can be checked instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/PixelShader.h"
#include "graphics/ProgramConstant.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexShader.h"
#include "math/Plane3.h"
#include "renderer/opengl/OpenGLStateCache.h"
#include "scene/BoxBV.h"
#include "scene/BucketManager.h"
#include "scene/CameraNode.h"
#include "scene/Culler.h"
#include "scene/Light.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/SkyBackground.h"
#include "scene/StandardMesh.h"
#include "shading/CoreEffect.h"
#include "shading/LightingAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "support/BackendPair.h"
#include "support/ShadingTestSupport.h"

namespace QOR {
namespace {

// An image of four colours, a quadrant each, so that a texture turned or mirrored shows.
ObjectPointer<Image> QuadrantImage(int edge) {
    auto* data = new unsigned char[std::size_t(edge) * edge * 4];
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            unsigned char* p = data + (y * edge + x) * 4;
            const bool right = x >= edge / 2, top = y >= edge / 2;
            p[0] = right ? 230 : 30;
            p[1] = top ? 230 : 30;
            p[2] = right == top ? 200 : 60;
            p[3] = 255;
        }
    }
    return new Image(Image::IT_RGBA8888, edge, edge, data, "", false);
}

// A catalog normal map of gentle waves: x and y of the bent normal vary across the image.
ObjectPointer<Image> WaveNormalMap(const std::string& name, int edge) {
    auto* data = new unsigned char[std::size_t(edge) * edge * 3];
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            unsigned char* p = data + (y * edge + x) * 3;
            const float a = 0.6f * std::sin(float(x) * 0.8f), b = 0.6f * std::cos(float(y) * 0.7f);
            const float z = std::sqrt(std::max(0.0f, 1.0f - a * a - b * b));
            p[0] = static_cast<unsigned char>(127.5f + 127.5f * a);
            p[1] = static_cast<unsigned char>(127.5f + 127.5f * b);
            p[2] = static_cast<unsigned char>(127.5f + 127.5f * z);
        }
    }
    return new Image(Image::IT_RGB888, edge, edge, data, name, true);
}

ObjectPointer<TriMesh> LitMesh(TriMesh* mesh, const ColorRGB& diffuse, float alpha) {
    ObjectPointer<MaterialState> material = new MaterialState;
    material->Diffuse = diffuse;
    material->Ambient = ColorRGB(0.1f, 0.1f, 0.1f);
    material->Alpha = alpha;
    mesh->AttachGlobalState(material);
    return mesh;
}

// The parallelogram corner, corner + u, corner + u + v, corner + v, facing u x v.
ObjectPointer<TriMesh> Quad(const Vector3f& corner, const Vector3f& u, const Vector3f& v) {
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
    return new TriMesh(vertices, indices);
}

class Dx9BackendParityTest : public QOR::Test::BackendPair {
protected:
    void SetUp() override {
        BackendPair::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_gl->SetCullState(new CullState);
        m_d3d->SetCullState(new CullState);
    }

    // Every pixel the Direct3D 9 back end draws (off the background) lies on or next to a
    // pixel the OpenGL back end draws, in 99% of them, and it draws at least `least`.
    static void ExpectDrawnInside(const Frames& frames, const std::string& name, int least) {
        const auto drawn = [](const std::vector<uint8_t>& frame, int x, int y) {
            const std::vector<int> p = At(frame, x, y);
            return std::abs(p[0] - 51) > 4 || std::abs(p[1] - 51) > 4 || std::abs(p[2] - 51) > 4;
        };
        int count = 0, outside = 0;
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                if (!drawn(frames.D3D, x, y)) continue;
                ++count;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy) {
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const int ox = x + dx, oy = y + dy;
                        near = ox >= 0 && oy >= 0 && ox < SIZE && oy < SIZE &&
                               drawn(frames.GL, ox, oy);
                    }
                }
                outside += !near;
            }
        }
        Compare(frames, name);
        std::printf("[ narrower ] %s: %d pixels drawn, %d outside the other back end's\n",
                    name.c_str(), count, outside);
        EXPECT_GE(count, least) << name;
        EXPECT_LE(outside, count / 100) << name;
    }

    struct Row {
        const char* Name;
        // Makes the scene and answers the drawing of one frame.
        std::function<std::function<void(Renderer&)>()> Scene;
        // For a row that cannot match (the reason at the row): the check made instead.
        std::function<void(const Frames&)> Narrower;
    };

    bool IsDx9(const Renderer& r) const { return &r == m_d3d.get(); }

    // Makes Direct3D 9 the current API, as after a frame it drew: a scene made now still
    // compiles on each back end in that back end's own form.
    void MakeDx9Current() {
        m_d3d->MakeCurrent(true);
        m_d3d->Activate();
    }
    Camera* CameraOf(const Renderer& r) const { return m_cameras[IsDx9(r) ? 1 : 0]; }

    // One frame as the 3D view draws it: the scene culled into buckets and drawn.
    void DrawScene(Renderer& r, Spatial* root) {
        Culler culler(0, 0, CameraOf(r), true);
        culler.ComputeVisibleSet(root);
        r.DrawBuckets(culler.Buckets.get(), false, true, false);
    }

    static ObjectPointer<Node> Root(std::initializer_list<Spatial*> children) {
        ObjectPointer<Node> root = new Node;
        for (Spatial* child : children) root->AttachChild(child);
        root->UpdateGS(0.0, true);
        root->UpdateRS();
        return root;
    }

    // The sun: a white directional light from the upper left front.
    static ObjectPointer<Light> Sun() {
        ObjectPointer<Light> light = new Light(Light::LT_DIRECTIONAL);
        light->Diffuse = ColorRGB(1, 1, 1);
        light->SetDirection(Vector3f(0.4f, 0.6f, 0.7f));
        return light;
    }
};

TEST_F(Dx9BackendParityTest, EverySceneReadsBackAlikeOnBothBackEnds) {
    Attributes positionsNormals;
    positionsNormals.SetPChannels(3);
    positionsNormals.SetNChannels(3);
    StandardMesh shapes(positionsNormals);
    // One cube image for a sky both back ends draw, each face in its own colours.
    auto* faces = new unsigned char[6 * 2 * 2 * 3];
    for (int face = 0; face < 6; ++face) {
        for (int texel = 0; texel < 4; ++texel) {
            unsigned char* p = faces + (face * 4 + texel) * 3;
            p[0] = static_cast<unsigned char>(40 * face + 20);
            p[1] = static_cast<unsigned char>(texel & 1 ? 230 : 30);
            p[2] = static_cast<unsigned char>(texel & 2 ? 230 : 30);
        }
    }
    ObjectPointer<Image> skyImage =
        new Image(Image::IT_CUBE_RGB888, 2, 2, faces, "parity_sky", true);
    ObjectPointer<SkyBackground> sky = SkyBackground::LoadSkyBackground("parity_sky");
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(sky->GetTexture(false), nullptr);
    sky->GetTexture(false)->SetFilterType(Texture::NEAREST);
    // The same faces as a cube texture of its own for the previews.
    auto* cubeFaces = new unsigned char[6 * 2 * 2 * 3];
    std::memcpy(cubeFaces, faces, 6 * 2 * 2 * 3);
    ObjectPointer<Texture> cube =
        new Texture("parity_cube", new Image(Image::IT_CUBE_RGB888, 2, 2, cubeFaces, "", false),
                    Texture::TEXTURE_CUBE);
    cube->SetFilterType(Texture::NEAREST);
    // One light of each kind in the corners of the view, in red, green, blue and grey.
    std::vector<ObjectPointer<LightNode>> lamps;
    const struct {
        int Type;
        ColorRGB Colour;
        Vector3f At;
    } kinds[] = {{Light::LT_DIRECTIONAL, ColorRGB(1, 0.1f, 0.1f), Vector3f(-1, 1, 0)},
                 {Light::LT_POINT, ColorRGB(0.1f, 1, 0.1f), Vector3f(1, 1, 0)},
                 {Light::LT_SPOT, ColorRGB(0.1f, 0.1f, 1), Vector3f(-1, -1, 0)},
                 {Light::LT_AMBIENT, ColorRGB(0.8f, 0.8f, 0.8f), Vector3f(1, -1, 0)}};
    for (const auto& kind : kinds) {
        ObjectPointer<Light> light = new Light(kind.Type);
        light->Diffuse = kind.Colour;
        if (kind.Type == Light::LT_SPOT) light->SetAngle(0.5f);
        ObjectPointer<LightNode> node = new LightNode(light);
        Matrix3f turn;
        turn.FromEulerAnglesXYZ(0.6f, 1.1f, 0.0f);
        node->World.SetRotate(turn);
        node->World.SetTranslate(kind.At);
        lamps.push_back(node);
    }
    // A camera looking to the side with a short frustum.
    ObjectPointer<Camera> lens = new Camera(true);
    lens->SetFrame(Vector3f(-0.4f, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    lens->SetFrustum(40.0f, 1.0f, 0.5f, 1.5f);
    ObjectPointer<CameraNode> shooter = new CameraNode(lens);
    Matrix3f sideways;
    sideways.FromEulerAnglesXYZ(0.3f, 1.2f, 0.0f);
    shooter->World.SetRotate(sideways);
    shooter->World.SetTranslate(Vector3f(-0.4f, 0, 0));
    const auto Grid = [](const ColorRGBA& rowAxis, const ColorRGBA& columnAxis) {
        return std::function<void(Renderer&)>([=](Renderer& r) {
            const Matrix3f frame(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(0, 0, 0), true);
            const int ranges[] = {-1, 1, -1, 1, -1, 1};
            const ColorRGBA colour(0.8f, 0.8f, 0.3f, 1);
            r.BeginSolidColorDrawing(false, false, false, false, &colour, false, false, true);
            r.DrawGrid(-1, 3, ranges, frame, false, 1.0f, colour, false, false, rowAxis, columnAxis,
                       Plane3f());
            r.EndSolidColorDrawing();
        });
    };
    // One texture object drawn by both back ends: each keeps a record of its own.
    ObjectPointer<Image> bumpImage = WaveNormalMap("parity_bumps", 16);
    // A white slide for the projector.
    ObjectPointer<Image> slide =
        new Image(Image::IT_RGB888, 4, 4, new unsigned char[4 * 4 * 3], "parity_slide", true);
    std::memset(slide->GetData(), 255, 4 * 4 * 3);
    ObjectPointer<Texture> shared = new Texture("parity", QuadrantImage(8));
    shared->SetFilterType(Texture::NEAREST);
    // A float render target of 32 x 32.
    ObjectPointer<Texture> hdr = new Texture(
        "parity_hdr", new Image(Image::IT_RGBA32, 32, 32,
                                new unsigned char[32 * 32 * 4 * sizeof(float)](), "", false));
    hdr->SetOffscreen(true);
    hdr->SetFilterType(Texture::NEAREST);

    const Row rows[] = {
        {"lit",
         [&]() {
             ObjectPointer<TriMesh> ball =
                 LitMesh(shapes.Sphere(16, 24, 1.3f), ColorRGB(1, 0.6f, 0.2f), 1.0f);
             ball->AttachShadingAtom(new LightingAtom("sun", Sun()));
             ObjectPointer<Node> root = Root({ball});
             return std::function<void(Renderer&)>(
                 [this, root](Renderer& r) { DrawScene(r, root); });
         },
         nullptr},
        // Two materials on meshes of one generated program: each mesh in its own colour.
        {"two_materials",
         [&]() {
             ObjectPointer<Light> sun = Sun();
             ObjectPointer<Node> root = Root({});
             const ColorRGB colours[] = {ColorRGB(1, 0.1f, 0.1f), ColorRGB(0.1f, 0.2f, 1)};
             for (int i = 0; i < 2; ++i) {
                 ObjectPointer<TriMesh> box =
                     LitMesh(shapes.Box(0.6f, 0.6f, 0.6f, false), colours[i], 1.0f);
                 box->AttachShadingAtom(new LightingAtom("sun", sun));
                 box->Local.SetTranslate(Vector3f(i == 0 ? -0.9f : 0.9f, 0, 0));
                 root->AttachChild(box);
             }
             root->UpdateGS(0.0, true);
             root->UpdateRS();
             return std::function<void(Renderer&)>(
                 [this, root](Renderer& r) { DrawScene(r, root); });
         },
         [&](const Frames& frames) {
             ExpectAlike(frames, "two_materials");
             // Red on the left, blue on the right, on both back ends.
             for (const std::vector<uint8_t>* frame : {&frames.GL, &frames.D3D}) {
                 const std::vector<int> left = At(*frame, SIZE / 2 - 14, SIZE / 2);
                 const std::vector<int> right = At(*frame, SIZE / 2 + 14, SIZE / 2);
                 EXPECT_GT(left[0], left[2] + 40) << (frame == &frames.GL ? "OpenGL" : "D3D9");
                 EXPECT_GT(right[2], right[0] + 40) << (frame == &frames.GL ? "OpenGL" : "D3D9");
             }
         }},
        {"transparent",
         [&]() {
             // A half-transparent lit ball in front of the background.
             ObjectPointer<TriMesh> ball =
                 LitMesh(shapes.Sphere(16, 24, 1.1f), ColorRGB(0.3f, 0.5f, 1), 0.5f);
             ObjectPointer<AlphaState> blend = new AlphaState;
             blend->BlendEnabled = true;
             ball->AttachGlobalState(blend);
             ball->AttachShadingAtom(new LightingAtom("sun", Sun()));
             ObjectPointer<Node> root = Root({ball});
             return std::function<void(Renderer&)>(
                 [this, root](Renderer& r) { DrawScene(r, root); });
         },
         nullptr},
        // A lit ball drawn into a square float target half the window's size, then shown
        // over the whole window.
        {"hdr_target",
         [&]() {
             ObjectPointer<TriMesh> ball =
                 LitMesh(shapes.Sphere(16, 24, 1.3f), ColorRGB(1, 0.6f, 0.2f), 1.0f);
             ball->AttachShadingAtom(new LightingAtom("sun", Sun()));
             ObjectPointer<Node> root = Root({ball});
             return std::function<void(Renderer&)>([this, root, &hdr](Renderer& r) {
                 FrameBuffer* buffer =
                     FrameBuffer::Create(FrameBuffer::FORMAT_RGBA, 2, 0, 0, 0, &r, hdr);
                 ASSERT_NE(buffer, nullptr);
                 buffer->Enable(false);
                 r.ClearBuffers();
                 DrawScene(r, root);
                 buffer->Disable(false);
                 r.Begin2D();
                 r.SetTextureUnit(0);
                 r.EnableTexture(hdr);
                 r.DrawTexturePreview(Rectangle(0, 0, SIZE, SIZE), false, true, true, true, true,
                                      0.0f, 1.0f, nullptr);
                 r.DisableTexture(hdr);
                 r.End2D();
                 FrameBuffer::Destroy(buffer);
             });
         },
         nullptr},
        {"textured_preview",
         [&]() {
             return std::function<void(Renderer&)>([&](Renderer& r) {
                 r.Begin2D();
                 r.SetTextureUnit(0);
                 r.EnableTexture(shared);
                 r.DrawTexturePreview(Rectangle(4, 6, 40, 50), false, true, true, true, true, 0.0f,
                                      1.0f, nullptr);
                 r.DisableTexture(shared);
                 r.End2D();
             });
         },
         nullptr},
        {"grid",
         [&]() {
             // A quarter pixel off the axes: no line on the boundary between two pixel rows.
             SetFrame(Vector3f(0.013f, 0.017f, 5), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
             return Grid(ColorRGBA(0, 0, 0, 0), ColorRGBA(0, 0, 0, 0));
         },
         nullptr},
        // The axes through the grid are lines 3 pixels wide on OpenGL; Direct3D 9 draws
        // lines one pixel wide whatever the width: its pixels lie on the wide ones.
        {"grid_axes",
         [&]() {
             SetFrame(Vector3f(0.013f, 0.017f, 5), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
             return Grid(ColorRGBA(1, 0, 0, 1), ColorRGBA(0, 1, 0, 1));
         },
         [&](const Frames& frames) { ExpectDrawnInside(frames, "grid_axes", 300); }},
        {"translate_tool",
         [&]() {
             // Off the axes, as the grid: a line along an axis would lie between two pixel rows.
             SetFrame(Vector3f(0.013f, 0.017f, 5), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
             return std::function<void(Renderer&)>([](Renderer& r) {
                 const Matrix4f scale(1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 1);
                 r.BeginSolidColorDrawing(false, true, false, false, nullptr, false, false, true);
                 r.PushTransformation(&scale);
                 r.DrawTranslateTool(1, false, 1, ColorRGBA(1, 1, 1, 1), ColorRGBA(0, 1, 1, 0.5f),
                                     false);
                 r.PopTransformation();
                 r.EndSolidColorDrawing();
             });
         },
         nullptr},
        // The rotation tool's rings are lines 2.5 pixels wide on OpenGL, which Direct3D 9 has
        // no equivalent for (one pixel): its pixels lie on the wide rings.
        {"rotate_tool",
         [&]() {
             return std::function<void(Renderer&)>([](Renderer& r) {
                 const Matrix4f scale(1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 1);
                 r.BeginSolidColorDrawing(false, true, false, false, nullptr, false, false, true);
                 r.PushTransformation(&scale);
                 r.DrawRotateTool(2, ColorRGBA(1, 1, 0, 1), false);
                 r.PopTransformation();
                 r.EndSolidColorDrawing();
             });
         },
         [&](const Frames& frames) { ExpectDrawnInside(frames, "rotate_tool", 150); }},
        {"cube_preview",
         [&]() {
             SetFrame(Vector3f(5, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
             return std::function<void(Renderer&)>([&](Renderer& r) {
                 // After the sky: the sky's rotation of the cube texture does not stay.
                 r.DrawSkyBackground(sky, false);
                 r.Begin2D();
                 r.SetTextureUnit(0);
                 r.EnableTexture(cube.Get());
                 r.DrawCubeTexturePreview(0, Rectangle(2, 0, 60, 64), false, true, true, true,
                                          false, 0, 1);
                 r.DisableTexture(cube.Get());
                 r.End2D();
             });
         },
         nullptr},
        {"sky",
         [&]() {
             SetFrame(Vector3f(0, 0, 5), Vector3f(0.6f, 0, 0.8f), Vector3f(0, 1, 0));
             return std::function<void(Renderer&)>(
                 [&](Renderer& r) { r.DrawSkyBackground(sky, false); });
         },
         nullptr},
        // The light symbols of the four kinds of light, turned to show their sides. Their
        // rays are lines 2.5 pixels wide on OpenGL and one pixel wide on Direct3D 9.
        {"light_symbols",
         [&]() {
             return std::function<void(Renderer&)>([&](Renderer& r) {
                 r.BeginSolidColorDrawing(false, true, false, false, nullptr, false, false, false);
                 for (LightNode* node : lamps) r.DrawLightSymbol(node, false, 3.0f, 3.0f);
                 r.EndSolidColorDrawing();
             });
         },
         [&](const Frames& frames) {
             ExpectDrawnInside(frames, "light_symbols", 150);
             // Each symbol is drawn in its light's colour in its own quarter of the view, by
             // both back ends: red at the upper left, green at the upper right, blue at the
             // lower left, grey at the lower right.
             const struct {
                 int X, Y;
                 int Channel;
             } quarters[] = {{0, 1, 0}, {1, 1, 1}, {0, 0, 2}, {1, 0, -1}};
             for (const auto& quarter : quarters) {
                 for (const std::vector<uint8_t>* frame : {&frames.GL, &frames.D3D}) {
                     int coloured = 0;
                     for (int y = quarter.Y * SIZE / 2; y < (quarter.Y + 1) * SIZE / 2; ++y) {
                         for (int x = quarter.X * SIZE / 2; x < (quarter.X + 1) * SIZE / 2; ++x) {
                             const std::vector<int> p = At(*frame, x, y);
                             if (quarter.Channel < 0) {
                                 coloured += p[0] > 120 && p[1] > 120 && p[2] > 120;
                             } else {
                                 const int c = quarter.Channel;
                                 coloured +=
                                     p[c] > 120 && p[(c + 1) % 3] < 60 && p[(c + 2) % 3] < 60;
                             }
                         }
                     }
                     EXPECT_GE(coloured, 8) << (frame == &frames.GL ? "OpenGL" : "D3D9")
                                            << " quarter " << quarter.X << quarter.Y;
                 }
             }
         }},
        // A selected camera: its figure and its view volume.
        {"camera_symbol",
         [&]() {
             return std::function<void(Renderer&)>([&](Renderer& r) {
                 r.BeginSolidColorDrawing(false, true, false, false, nullptr, false, false, false);
                 r.DrawCameraSymbol(shooter, true, 3.0f, 6.0f, ColorRGBA(0.2f, 0.6f, 1, 1));
                 r.EndSolidColorDrawing();
             });
         },
         [&](const Frames& frames) { ExpectDrawnInside(frames, "camera_symbol", 150); }},
        // Grids seen from above with the traces of planes through them: one running along
        // the rows, one across the columns, one steeper than 45 degrees, cut into segments.
        // The traces are lines 2.5 pixels wide on OpenGL; the one along the columns runs
        // between two cell lines, which would hide it where they coincide.
        {"grid_trace",
         [&]() {
             SetFrame(Vector3f(0.013f, 5, 0.017f), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
             return std::function<void(Renderer&)>([](Renderer& r) {
                 const Matrix3f frame(Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0),
                                      true);
                 const int ranges[] = {-1, 1, -1, 1, -1, 1};
                 const ColorRGBA cells(0.3f, 0.3f, 0.3f, 1);
                 const ColorRGBA none(0, 0, 0, 0);
                 r.BeginSolidColorDrawing(false, false, false, false, &cells, false, false, true);
                 for (const Plane3f& plane :
                      {Plane3f(Vector3f(1, 0, -0.5f), 0.3f), Plane3f(Vector3f(0, 0, 1), 0.55f),
                       Plane3f(Vector3f(1, 0, -3), -1.0f)})
                     r.DrawGrid(-1, 3, ranges, frame, false, 1.0f, cells, false, false, none, none,
                                plane);
                 r.EndSolidColorDrawing();
             });
         },
         [&](const Frames& frames) {
             ExpectDrawnInside(frames, "grid_trace", 60);
             // The white traces: brighter than the cells at points on each line.
             Vector3f points[] = {Vector3f(0.5f * -0.6f + 0.3f, 0, -0.6f),
                                  Vector3f(-0.6f, 0, 0.55f), Vector3f(3 * 0.2f - 1.0f, 0, 0.2f)};
             for (const Vector3f& p : points) {
                 // x to the right, z down the screen: 64 pixels for 2 * 5 * tan(22.5 degrees).
                 const float perUnit = SIZE / (10.0f * 0.41421356f);
                 const int x = int(SIZE / 2 + (p.x - 0.013f) * perUnit);
                 const int y = int(SIZE / 2 - (p.z - 0.017f) * perUnit);
                 for (const std::vector<uint8_t>* frame : {&frames.GL, &frames.D3D}) {
                     int brightest = 0;
                     for (int dy = -1; dy <= 1; ++dy) {
                         for (int dx = -1; dx <= 1; ++dx)
                             brightest = std::max(brightest, At(*frame, x + dx, y + dy)[0]);
                     }
                     EXPECT_GT(brightest, 110) << (frame == &frames.GL ? "OpenGL" : "D3D9")
                                               << " at " << p.x << ", " << p.z;
                 }
             }
         }},
        {"overlays",
         [&]() {
             return std::function<void(Renderer&)>([](Renderer& r) {
                 ObjectPointer<Node> node = new Node;
                 auto* box = new BoxBV;
                 box->GetBox().Center = Vector3f(0.2f, -0.1f, 0);
                 box->GetBox().Extent[0] = 1.1f;
                 box->GetBox().Extent[1] = 0.7f;
                 box->GetBox().Extent[2] = 0.4f;
                 node->WorldBound = box;
                 const ColorRGBA colour(0.3f, 1, 0.6f, 1);
                 r.BeginWireframeOverlay(false, false, true, false, nullptr, &colour);
                 r.DrawBoundingVolume(node);
                 r.EndWireframeOverlay();
                 r.Begin2D();
                 r.DrawRectangle(Rectangle(40, 4, 20, 14), ColorRGBA(1, 0.5f, 0, 0.5f), false,
                                 false, false, true, 0.0f, false, false, 0, false, 0);
                 r.End2D();
             });
         },
         nullptr},
        // An opaque mesh of hand-written programs whose colour has alpha 0, drawn after a
        // blending alpha state was applied: the opaque bucket draws it unblended.
        {"opaque_zero_alpha",
         [&]() {
             ObjectPointer<TriMesh> box = shapes.Box(0.8f, 0.8f, 0.8f, false);
             // The effect after the render-state update, which would make one of its own.
             ObjectPointer<Node> root = Root({box});
             ObjectPointer<CoreEffect> core = new CoreEffect("ZeroAlpha", box);
             core->SetVShader(0, new VertexShader("!!ARBvp1.0\n"
                                                  "DP4 result.position.x, program.local[0], "
                                                  "vertex.position;\n"
                                                  "DP4 result.position.y, program.local[1], "
                                                  "vertex.position;\n"
                                                  "DP4 result.position.z, program.local[2], "
                                                  "vertex.position;\n"
                                                  "DP4 result.position.w, program.local[3], "
                                                  "vertex.position;\n"
                                                  "MOV result.color, program.local[4];\n"
                                                  "END\n"));
             core->SetPShader(0, new PixelShader("!!ARBfp1.0\n"
                                                 "MOV result.color, fragment.color;\n"
                                                 "END\n"));
             core->AddAtom(new LightingAtom("sun", Sun()));
             core->VRCs.emplace_back(ProgramConstant::MatrixType(5, 1), 0, 4);
             core->VNCs.emplace_back(4, Vector4f(0.9f, 0.4f, 0.2f, 0.0f));
             box->AttachEffect(core);
             // A mesh outside the view, drawn first: the opaque bucket's states are in force.
             ObjectPointer<TriMesh> aside =
                 LitMesh(shapes.Box(0.2f, 0.2f, 0.2f, false), ColorRGB(1, 1, 1), 1.0f);
             aside->Local.SetTranslate(Vector3f(50, 0, 0));
             ObjectPointer<Node> asideRoot = Root({aside});
             // Into the buckets as they are: the culler would compile an effect of its own.
             return std::function<void(Renderer&)>([root, box, asideRoot, aside](Renderer& r) {
                 BucketManager buckets;
                 buckets.Insert(aside);
                 r.DrawBuckets(&buckets, false, false, false);
                 ObjectPointer<AlphaState> blend = new AlphaState;
                 blend->BlendEnabled = true;
                 r.SetAlphaState(blend);
                 buckets.Clear();
                 buckets.Insert(box);
                 r.DrawBuckets(&buckets, false, false, false);
             });
         },
         nullptr},
        // A floor lit straight from above with a shadow map: an occluder over the quarter
        // x < 0, z < 0 (in the shadow scene only) darkens that quarter. Each back end has
        // its own atom and shadow target.
        {"shadow_map",
         [&]() {
             SetFrame(Vector3f(0, 5, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
             ObjectPointer<Light> light = new Light(Light::LT_DIRECTIONAL);
             light->Diffuse = ColorRGB(1, 1, 1);
             light->SetDirection(Vector3f(0, 1, 0));
             ObjectPointer<Camera> lightView = new Camera(true);
             lightView->SetFrame(Vector3f(0, 8, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1),
                                 Vector3f(1, 0, 0));
             lightView->SetFrustum(60.0f, 1.0f, 1.0f, 20.0f);
             ObjectPointer<Node> casters =
                 Root({Quad(Vector3f(-4, 3, 0), Vector3f(4, 0, 0), Vector3f(0, 0, -4))});
             // The floor's effect is made while the back end that draws it is active (the
             // shading profile is that back end's), each with its own atom and shadow target.
             return std::function<void(Renderer&)>([light, lightView, casters](Renderer& r) {
                 ObjectPointer<ShadowLightingAtom> sun = new ShadowLightingAtom("sun", light);
                 sun->SetScene(casters);
                 sun->SetShadowCamera(lightView);
                 sun->SetBounds(128, 128);
                 sun->SetDynamic(true);
                 ObjectPointer<TriMesh> floor =
                     LitMesh(Quad(Vector3f(-2, 0, 2), Vector3f(4, 0, 0), Vector3f(0, 0, -4)),
                             ColorRGB(1, 1, 1), 1.0f);
                 floor->AttachShadingAtom(sun);
                 ObjectPointer<Node> root = Root({floor});
                 sun->UpToDate = false;
                 Culler culler(0, 0, r.GetCamera(), true);
                 culler.ComputeVisibleSet(root);
                 r.DrawBuckets(culler.Buckets.get(), false, true, false);
                 EXPECT_TRUE(sun->UpToDate);
                 EXPECT_NE(sun->GetFrameBuffer(), nullptr);
             });
         },
         // Both back ends shadow the quarter and agree by the strict rule; Direct3D 9 encodes
         // depth into a colour map (it has no depth textures).
         [&](const Frames& frames) {
             ExpectAlike(frames, "shadow_map");
             const int quarter = SIZE / 4;
             const int left = SIZE / 2 - quarter / 2, right = SIZE / 2 + quarter / 2;
             const int top = SIZE / 2 + quarter / 2, bottom = SIZE / 2 - quarter / 2;
             // x < 0 is left on the screen, z < 0 up.
             for (const std::vector<uint8_t>* frame : {&frames.GL, &frames.D3D}) {
                 const char* name = frame == &frames.GL ? "OpenGL" : "D3D9";
                 EXPECT_LT(At(*frame, left, top)[0], 60) << name;
                 EXPECT_GT(At(*frame, right, top)[0], 200) << name;
                 EXPECT_GT(At(*frame, left, bottom)[0], 200) << name;
                 EXPECT_GT(At(*frame, right, bottom)[0], 200) << name;
             }
         }},
        // A highlight that only lighting per pixel shows: a lamp close over the middle of
        // a square of four vertices, on a scene made while Direct3D 9 was the current API.
        // OpenGL compiles the effect in its own form all the same (in the other form it
        // refused the program and fell back to lighting per vertex, which misses the
        // highlight).
        {"highlight",
         [&]() {
             MakeDx9Current();
             ObjectPointer<TriMesh> square =
                 LitMesh(Quad(Vector3f(-1.5f, -1.5f, 0), Vector3f(3, 0, 0), Vector3f(0, 3, 0)),
                         ColorRGB(0.2f, 0.3f, 0.6f), 1.0f);
             auto* material =
                 DynamicCast<MaterialState>(square->GetGlobalState(GlobalState::MATERIAL));
             material->Specular = ColorRGB(1, 1, 1);
             material->Shininess = 24.0f;
             ObjectPointer<Light> lamp = new Light(Light::LT_POINT);
             lamp->Diffuse = ColorRGB(0.5f, 0.5f, 0.5f);
             lamp->Specular = ColorRGB(1, 1, 1);
             lamp->Position = Vector3f(0.2f, 0.1f, 1.5f);
             square->AttachShadingAtom(new LightingAtom("lamp", lamp));
             ObjectPointer<Node> root = Root({square});
             return std::function<void(Renderer&)>(
                 [this, root](Renderer& r) { DrawScene(r, root); });
         },
         [&](const Frames& frames) {
             ExpectAlike(frames, "highlight");
             // The highlight between the vertices: near white on both back ends, and well
             // above the square's corners.
             for (const std::vector<uint8_t>* frame : {&frames.GL, &frames.D3D}) {
                 const char* name = frame == &frames.GL ? "OpenGL" : "D3D9";
                 int brightest = 0;
                 for (int y = SIZE / 2 - 6; y < SIZE / 2 + 6; ++y)
                     for (int x = SIZE / 2 - 6; x < SIZE / 2 + 6; ++x)
                         brightest = std::max(brightest, At(*frame, x, y)[0]);
                 EXPECT_GT(brightest, 200) << name;
                 EXPECT_GT(brightest, At(*frame, 12, 12)[0] + 100) << name;
             }
         }},
        // A bump-mapped triangle under a point light: its tangent frame reaches the vertex
        // program as float colours.
        {"bump_map",
         [&]() {
             MakeDx9Current();
             ObjectPointer<Geometry> triangle = QOR::Test::MakeTableTriangle(true);
             QOR::Test::AttachTableMaterial(*triangle);
             triangle->Local.SetTranslate(Vector3f(-1.2f, -1.2f, 0));
             triangle->Local.SetUniformScale(2.6f);
             triangle->AddTCoordChannel(0, 0);
             ObjectPointer<BumpAtom> bumps = new BumpAtom("bumps", "parity_bumps");
             bumps->SetBumpStrength(0.5f);
             triangle->AttachShadingAtom(bumps);
             triangle->AttachShadingAtom(
                 new LightingAtom("lamp", QOR::Test::MakeTableLight(Light::LT_POINT)));
             ObjectPointer<Node> root = Root({triangle});
             return std::function<void(Renderer&)>(
                 [this, root](Renderer& r) { DrawScene(r, root); });
         },
         [&](const Frames& frames) {
             ExpectAlike(frames, "bump_map");
             // The waves show: the lit triangle is not one flat shade on either back end.
             for (const std::vector<uint8_t>* frame : {&frames.GL, &frames.D3D}) {
                 int darkest = 255, brightest = 0;
                 for (int x = 16; x < 40; ++x) {
                     const int red = At(*frame, x, 20)[0];
                     darkest = std::min(darkest, red);
                     brightest = std::max(brightest, red);
                 }
                 EXPECT_GT(darkest, 51 + 8) << (frame == &frames.GL ? "OpenGL" : "D3D9");
                 EXPECT_GT(brightest - darkest, 20) << (frame == &frames.GL ? "OpenGL" : "D3D9");
             }
         }},
        // A floor seen from above, lit only through a projector low over it that looks
        // across it: its slide clamps to a black border and it projects nothing behind
        // itself, so the floor stays dark beside its frustum and behind it.
        {"projector",
         [&]() {
             SetFrame(Vector3f(0, 5, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
             MakeDx9Current();
             ObjectPointer<TriMesh> floor =
                 LitMesh(Quad(Vector3f(-2, 0, 2), Vector3f(4, 0, 0), Vector3f(0, 0, -4)),
                         ColorRGB(1, 1, 1), 1.0f);
             ObjectPointer<Light> lamp = new Light(Light::LT_POINT);
             lamp->Diffuse = ColorRGB(1, 1, 1);
             lamp->Position = Vector3f(0, 1.5f, 0);
             ObjectPointer<Camera> beam = new Camera(true);
             beam->SetFrame(Vector3f(0.3f, 0.4f, 0.2f), Vector3f(0, 0, -1), Vector3f(0, 1, 0),
                            Vector3f(1, 0, 0));
             beam->SetFrustum(90.0f, 1.0f, 0.1f, 10.0f);
             ObjectPointer<LightingAtom> projector = new LightingAtom("projector", lamp);
             projector->SetProjection(beam, "parity_slide");
             projector->RemoveBackProjection = true;
             projector->GetProjection()->SetWrap(Texture::CLAMP_BORDER, -1);
             floor->AttachShadingAtom(projector);
             ObjectPointer<Node> root = Root({floor});
             return std::function<void(Renderer&)>(
                 [this, root](Renderer& r) { DrawScene(r, root); });
         },
         [&](const Frames& frames) {
             ExpectAlike(frames, "projector");
             for (const std::vector<uint8_t>* frame : {&frames.GL, &frames.D3D}) {
                 const char* name = frame == &frames.GL ? "OpenGL" : "D3D9";
                 EXPECT_GT(At(*frame, 32, 6)[0], 100) << name << ": in the frustum";
                 EXPECT_LT(At(*frame, 6, 14)[0], 10) << name << ": beside the frustum";
                 EXPECT_LT(At(*frame, 32, 58)[0], 10) << name << ": behind the projector";
             }
         }},
        // The text rows go here: screen text and text geometry on both back ends.
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const auto draw = row.Scene();
        const Frames frames = Draw(draw);
        if (row.Narrower) {
            row.Narrower(frames);
        } else {
            ExpectAlike(frames, row.Name);
        }
        SetFrame(Vector3f(0, 0, 5), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    }
    for (Texture* texture : {shared.Get(), cube.Get(), hdr.Get(), sky->GetTexture(false)}) {
        m_gl->ReleaseTexture(texture);
        m_d3d->ReleaseTexture(texture);
        EXPECT_EQ(texture->GetEntryQuantity(), 0);
    }
}

// Each back end caches program constants by its own API, though the Direct3D 9 renderers
// are made after the OpenGL window was activated: a core effect's fixed values that OpenGL
// has sent (and cached in the shared program) still reach the Direct3D 9 device.
TEST_F(Dx9BackendParityTest, EachBackEndKeepsItsOwnConstantCaching) {
    EXPECT_TRUE(m_glMaster->CachesConstants());
    EXPECT_TRUE(m_gl->CachesConstants());
    EXPECT_FALSE(m_d3dOwner->CachesConstants());
    EXPECT_FALSE(m_d3d->CachesConstants());
}

// The OpenGL back end puts back unit 0's texture matrix after the sky: a cube preview drawn
// next shows the faces unturned.
TEST_F(Dx9BackendParityTest, TheSkyLeavesNoTextureMatrixOnOpenGL) {
    auto* faces = new unsigned char[6 * 2 * 2 * 3]();
    ObjectPointer<Image> skyImage =
        new Image(Image::IT_CUBE_RGB888, 2, 2, faces, "parity_sky_matrix", true);
    ObjectPointer<SkyBackground> sky = SkyBackground::LoadSkyBackground("parity_sky_matrix");
    ASSERT_NE(sky, nullptr);
    SetFrame(Vector3f(5, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    Draw([&](Renderer& r) {
        r.DrawSkyBackground(sky, false);
        if (&r != m_gl.get()) return;
        m_gl->GetStateCache()->ActiveTexture(GL_TEXTURE0);
        EXPECT_FALSE(m_gl->GetStateCache()->WouldLoadTextureMatrix(Matrix4f::IDENTITY.Data()))
            << "unit 0 keeps the sky's rotation";
    });
    m_gl->ReleaseTexture(sky->GetTexture(false));
    m_d3d->ReleaseTexture(sky->GetTexture(false));
}

}  // namespace
}  // namespace QOR
