// Test support for the OpenGL back end: a hidden master renderer and a window renderer on
// surfaceless EGL contexts (Mesa's software rasteriser, no display), a lit and textured quad
// drawn through the back end's operations the way the pipeline draws a geometry, read-back
// of the window's frame buffer and PNG copies of what was drawn for a look by eye.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/IndexBuffer.h"
#include "graphics/Program.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/Object.h"
#include "platform/Media.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "scene/Camera.h"
#include "scene/TriMesh.h"

namespace QOR::Test {

inline void EnsureEngineStarted() {
    if (!Object::FindFactory("ShaderEffect")) Main::Initialize();
}

// A window renderer that lets a test play the pipeline's part (the geometry being drawn).
class GLWindowRenderer : public OpenGLRenderer {
public:
    GLWindowRenderer(OpenGLRenderer* master, int width, int height, int multisampling = 0)
        : OpenGLRenderer({2, 2, 1, 1, multisampling, width, height, master, RA_OPENGL},
                         CK_SURFACELESS) {}
    void SetCurrentGeometry(Geometry* geometry) { m_currentGeometry = geometry; }
    void SetLayoutMode(int mode) { m_vertexLayoutMode = mode; }
};

// A triangle mesh of any draw kind (the back end reads only the kind and the buffers).
class KindMesh : public TriMesh {
public:
    KindMesh(VertexBuffer* vertices, IndexBuffer* indices, int kind) : TriMesh(vertices, indices) {
        m_type = kind;
    }
};

// Per-vertex diffuse lighting from light 0 (a direction in eye space) and the material, the
// texture coordinates passed on.
inline const std::string LIT_VERTEX_PROGRAM =
    "!!ARBvp1.0\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "PARAM normalMatrix[4] = { state.matrix.modelview.invtrans };\n"
    "PARAM lightDir = state.light[0].position;\n"
    "PARAM diffuse = state.lightprod[0].diffuse;\n"
    "PARAM ambient = state.lightprod[0].ambient;\n"
    "PARAM zero = { 0, 0, 0, 0 };\n"
    "TEMP n, d;\n"
    "DP4 result.position.x, mvp[0], vertex.position;\n"
    "DP4 result.position.y, mvp[1], vertex.position;\n"
    "DP4 result.position.z, mvp[2], vertex.position;\n"
    "DP4 result.position.w, mvp[3], vertex.position;\n"
    "DP3 n.x, normalMatrix[0], vertex.normal;\n"
    "DP3 n.y, normalMatrix[1], vertex.normal;\n"
    "DP3 n.z, normalMatrix[2], vertex.normal;\n"
    "DP3 d.x, n, lightDir;\n"
    "MAX d.x, d.x, zero.x;\n"
    "MAD result.color.xyz, diffuse, d.x, ambient;\n"
    "MOV result.color.w, diffuse.w;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\n"
    "END\n";
// The lit colour times texture unit 0.
inline const std::string TEXTURED_FRAGMENT_PROGRAM =
    "!!ARBfp1.0\n"
    "TEMP t;\n"
    "TEX t, fragment.texcoord[0], texture[0], 2D;\n"
    "MUL result.color, fragment.color, t;\n"
    "END\n";

inline ObjectPointer<Program> MakeProgram(const std::string& text) {
    ObjectPointer<Program> program = new Program;
    program->SetProgramText(text);
    return program;
}

// A 64 x 64 window renderer on its master, activated, with a camera at (0, 0, 5) looking
// down -z (its D axis points back at the viewer; 45 degrees, square), the background dark
// grey and the helper resources loaded.
class GLFixture : public testing::Test {
protected:
    static constexpr int SIZE = 64;

    GLFixture() { EnsureEngineStarted(); }

    void SetUp() override {
        master = std::make_unique<OpenGLRenderer>(RendererConfig{2, 2, 0, 0, 0, 32, 32},
                                                  OpenGLRenderer::CK_SURFACELESS);
        ASSERT_TRUE(master->IsContextCreated()) << "no surfaceless EGL context";
        master->EnsureResources();
        window = std::make_unique<GLWindowRenderer>(master.get(), SIZE, SIZE);
        ASSERT_TRUE(window->IsContextCreated());
        window->MakeCurrent(true);
        window->Activate();
        window->EnsureResources();
        camera = new Camera(true);
        camera->SetFrame(Vector3f(0, 0, 5), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                         Vector3f(1, 0, 0));
        camera->SetFrustum(45.0f, 1.0f, 1.0f, 10.0f);
        window->SetCamera(camera, true);
        window->SetBackgroundColor(ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f));
        window->ClearBuffers();
    }

    void TearDown() override {
        if (window) window->SetCamera(nullptr, false);
        window.reset();
        master.reset();
    }

    // Pixel (x, y) of the window's frame buffer, y from the bottom, as RGBA bytes.
    std::array<int, 4> Pixel(int x, int y) {
        const std::vector<uint8_t> all = ReadAll();
        const size_t at = (size_t(y) * SIZE + size_t(x)) * 4;
        return {all[at], all[at + 1], all[at + 2], all[at + 3]};
    }

    std::vector<uint8_t> ReadAll() {
        std::vector<uint8_t> pixels(SIZE * SIZE * 4);
        auto image = ObjectPointer<Image>(new Image(Image::IT_RGBA8888, SIZE, SIZE,
                                                    new unsigned char[SIZE * SIZE * 4](),
                                                    "readback", false));
        window->ReadPixels(0, 0, SIZE, SIZE, image);
        std::copy(image->GetData(), image->GetData() + pixels.size(), pixels.begin());
        return pixels;
    }

    // Writes what the window shows to a PNG in the test's working folder (rows top first).
    void SavePng(const std::string& name) {
        const std::vector<uint8_t> bottomUp = ReadAll();
        std::vector<uint8_t> topDown(bottomUp.size());
        const size_t row = SIZE * 4;
        for (int y = 0; y < SIZE; ++y)
            std::copy_n(&bottomUp[size_t(SIZE - 1 - y) * row], row, &topDown[size_t(y) * row]);
        if (auto exporter = Platform::OpenImageExporter(Platform::ImageFileType::PNG))
            exporter->Export(topDown.data(), SIZE, SIZE, Platform::PixelLayout::RGBA8,
                             name + ".png");
    }

    std::unique_ptr<OpenGLRenderer> master;
    std::unique_ptr<GLWindowRenderer> window;
    ObjectPointer<Camera> camera;
};

// The square [-1, 1]^2 at z = 0 facing +z with texture coordinates 0..1, as a triangle list,
// strip or fan; with wideIndices its indices point past 65535 (the vertices sit at the end
// of a long buffer), which forces 32-bit indices.
inline ObjectPointer<Geometry> MakeSquare(int kind, bool wideIndices = false,
                                          bool clockwise = false) {
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    layout.SetTChannels(0, 2);
    const int first = wideIndices ? 70000 : 0;
    auto* vertices = new VertexBuffer(layout, first + 4);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        float* p = vertices->Position3(first + i);
        p[0] = corners[i][0], p[1] = corners[i][1], p[2] = 0;
        float* n = vertices->Normal3(first + i);
        n[0] = 0, n[1] = 0, n[2] = 1;
        float* t = vertices->TCoord(0, first + i);
        t[0] = (corners[i][0] + 1) / 2, t[1] = (corners[i][1] + 1) / 2;
    }
    std::vector<int> order;
    switch (kind) {
        case Geometry::GT_TRISTRIP:
            order = {0, 1, 3, 2};
            break;
        case Geometry::GT_TRIFAN:
            order = {0, 1, 2, 3};
            break;
        default:
            order = {0, 1, 2, 0, 2, 3};
            break;
    }
    if (clockwise && kind == Geometry::GT_TRIMESH) order = {0, 2, 1, 0, 3, 2};
    auto* indices = new IndexBuffer(int(order.size()));
    for (size_t i = 0; i < order.size(); ++i) indices->GetIndices()[i] = first + order[i];
    return ObjectPointer<Geometry>(new KindMesh(vertices, indices, kind));
}

// A 2 x 2 texture (NEAREST): bottom row red, green; top row blue, white (GL's first row is
// the bottom one), in the given format.
inline ObjectPointer<Texture> MakeQuadrantTexture(int format) {
    const uint8_t colours[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    const int bytes = Image::BYTES_PER_PIXEL[format];
    auto* data = new unsigned char[size_t(4 * bytes)];
    for (int i = 0; i < 4; ++i) {
        const uint8_t* c = colours[i];
        unsigned char* out = data + i * bytes;
        switch (format) {
            case Image::IT_RGB888:
                out[0] = c[0], out[1] = c[1], out[2] = c[2];
                break;
            case Image::IT_BGR888:
                out[0] = c[2], out[1] = c[1], out[2] = c[0];
                break;
            case Image::IT_BGRA8888:
                out[0] = c[2], out[1] = c[1], out[2] = c[0], out[3] = c[3];
                break;
            case Image::IT_LUMINANCE8:
                out[0] = uint8_t((c[0] + c[1] + c[2]) / 3);
                break;
            default:
                out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = c[3];
                break;
        }
    }
    auto* image = new Image(format, 2, 2, data, "quadrants_" + std::to_string(format), false);
    ObjectPointer<Texture> texture = new Texture("quadrants", image);
    texture->SetFilterType(Texture::NEAREST);
    texture->SetWrapType(0, Texture::CLAMP_EDGE);
    texture->SetWrapType(1, Texture::CLAMP_EDGE);
    return texture;
}

}  // namespace QOR::Test
