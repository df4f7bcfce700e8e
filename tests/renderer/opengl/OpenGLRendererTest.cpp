// The OpenGL back end under Mesa's software rasteriser without a display: a lit, textured
// square drawn through the back end's operations reads back the expected pixels for a table
// of render states, texture formats and draw kinds; mipmaps; refused programs; clears and
// scissors; the viewport of a render target; frame-buffer targets; capabilities and the
// driver information file.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/FrameBuffer.h"
#include "graphics/ImageHooks.h"
#include "graphics/MaterialState.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/StencilState.h"
#include "graphics/WireframeState.h"
#include "graphics/ZBufferState.h"
#include "math/Matrix4.h"
#include "math/Rectangle.h"
#include "math/Transformation.h"
#include "renderer/TextureTransform.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLFrameBuffer.h"
#include "renderer/opengl/OpenGLStateCache.h"
#include "renderer/text/Font.h"
#include "renderer/text/TextureFont.h"
#include "scene/BoxBV.h"
#include "scene/Node.h"
#include "shading/RenderingCaps.h"
#include "support/LogCapture.h"
#include "support/OpenGLTestSupport.h"

// Fontconfig keeps its configuration for the life of the process (the font lookups of the
// renderers' default fonts load it), and so do D-Bus (opened by SDL's video) and the GL
// driver of the X server's contexts: none of them is a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\n"
           "leak:libLLVM\n";
}

namespace QOR {
namespace {

using Rgba = std::array<int, 4>;
using Test::GLFixture;

// A plain, solid rectangle, as the toolkit fills one.
void FillRectangle(Renderer& renderer, int x, int y, int w, int h, const ColorRGBA& c) {
    renderer.DrawRectangle(Rectangle(x, y, w, h), c, false, false, true, true, 0.0f, false, false,
                           1.0f, false, 1.0f);
}

constexpr int TOLERANCE = 2;  // bytes per channel: rounding of the rasteriser

::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(actual[size_t(i)] - expected[size_t(i)]) > TOLERANCE) {
            return ::testing::AssertionFailure()
                   << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ") expected ("
                   << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Pixels inside the four quadrants of the square (bottom left, bottom right, top left, top
// right) and one outside it.
constexpr int SAMPLES[5][2] = {{24, 24}, {40, 24}, {24, 40}, {40, 40}, {3, 3}};
constexpr Rgba BACKGROUND = {51, 51, 51, 255};

class OpenGLDrawing : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        vertex = QOR::Test::MakeProgram(QOR::Test::LIT_VERTEX_PROGRAM);
        pixel = QOR::Test::MakeProgram(QOR::Test::TEXTURED_FRAGMENT_PROGRAM);
        material = new MaterialState;
        material->Diffuse = ColorRGB(1, 1, 1);
        material->Ambient = ColorRGB(0, 0, 0);
        material->Alpha = 1.0f;
        const ColorRGB white(1, 1, 1), black(0, 0, 0);
        window->SetLightAmbient(0, &black);
        window->SetLightDiffuse(0, &white);
        const Vector3f towardsViewer(0, 0, 1);
        window->SetLightPosition(0, &towardsViewer, 0.0f);
    }

    // Draws the geometry the way the pipeline does: states, programs, texture, buffers.
    void Draw(Geometry* geometry, Texture* texture) {
        window->SetMaterialState(material);
        ASSERT_TRUE(window->EnableVertexProgram(vertex));
        ASSERT_TRUE(window->EnablePixelProgram(pixel));
        window->SetTextureUnit(0);
        window->EnableTexture(texture);
        window->SetTextureUnit(-1);
        window->SetCurrentGeometry(geometry);
        window->PushWorldTransformation();
        window->EnableIndexBuffer(geometry->GetIndices());
        const ResourceId buffer = window->EnableVertexBuffer(
            window->GetRenderAttributes(), window->GetRenderAttributes(), geometry->GetVertices());
        window->DrawElements();
        window->DisableVertexBuffer(buffer);
        window->PopWorldTransformation();
        window->SetCurrentGeometry(nullptr);
    }

    void ExpectImage(const std::string& label, const std::array<Rgba, 5>& expected) {
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(Near(Pixel(SAMPLES[i][0], SAMPLES[i][1]), expected[size_t(i)]))
                << label << ", sample " << i;
        }
    }

    ObjectPointer<Program> vertex, pixel;
    ObjectPointer<MaterialState> material;
};

const std::array<Rgba, 5> QUADRANTS = {
    {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}, BACKGROUND}};

std::array<Rgba, 5> Scaled(float s) {
    std::array<Rgba, 5> result = QUADRANTS;
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c)
            result[size_t(i)][size_t(c)] = int(QUADRANTS[size_t(i)][size_t(c)] * s + 0.5f);
    }
    return result;
}

std::array<Rgba, 5> AllBackground() {
    std::array<Rgba, 5> result;
    result.fill(BACKGROUND);
    return result;
}

TEST_F(OpenGLDrawing, ALitTexturedSquareReadsBackItsTexelsLitByTheLight) {
    ObjectPointer<Geometry> square = QOR::Test::MakeSquare(Geometry::GT_TRIMESH);
    ObjectPointer<Texture> texture = QOR::Test::MakeQuadrantTexture(Image::IT_RGBA8888);
    Draw(square, texture);
    SavePng("lit_textured_square");
    ExpectImage("full light", QUADRANTS);

    // The light turned away lights nothing; a half-grey light halves every texel.
    const ColorRGB half(0.5f, 0.5f, 0.5f);
    window->SetLightDiffuse(0, &half);
    window->ClearBuffers();
    Draw(square, texture);
    ExpectImage("half light", Scaled(0.5f));
    const Vector3f away(0, 0, -1);
    window->SetLightPosition(0, &away, 0.0f);
    window->ClearBuffers();
    Draw(square, texture);
    ExpectImage("light from behind",
                {{{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, BACKGROUND}});
}

struct StateCase {
    const char* label;
    std::function<void(Renderer&, MaterialState&)> apply;
    std::array<Rgba, 5> expected;
};

TEST_F(OpenGLDrawing, RenderStatesShapeTheImage) {
    const std::array<Rgba, 5> blended = {{{153, 25, 25, 255},
                                          {25, 153, 25, 255},
                                          {25, 25, 153, 255},
                                          {153, 153, 153, 255},
                                          BACKGROUND}};
    const StateCase cases[] = {
        {"material diffuse at half",
         [](Renderer&, MaterialState& m) { m.Diffuse = ColorRGB(0.5f, 0.5f, 0.5f); }, Scaled(0.5f)},
        {"alpha blending at half opacity",
         [](Renderer& r, MaterialState& m) {
             m.Alpha = 0.5f;
             ObjectPointer<AlphaState> alpha = new AlphaState;
             alpha->BlendEnabled = true;
             alpha->SrcBlend = AlphaState::SBF_SRC_ALPHA;
             alpha->DstBlend = AlphaState::DBF_ONE_MINUS_SRC_ALPHA;
             r.SetAlphaState(alpha);
         },
         blended},
        {"alpha test that no fragment passes",
         [](Renderer& r, MaterialState&) {
             ObjectPointer<AlphaState> alpha = new AlphaState;
             alpha->TestEnabled = true;
             alpha->Test = GlobalState::CF_GREATER;
             alpha->Reference = 1.0f;
             r.SetAlphaState(alpha);
         },
         AllBackground()},
        {"front faces culled",
         [](Renderer& r, MaterialState&) {
             ObjectPointer<CullState> cull = new CullState;
             cull->Enabled = true;
             cull->CullFace = CullState::CT_FRONT;
             r.SetCullState(cull);
         },
         AllBackground()},
        {"front faces culled under reverse culling",
         [](Renderer& r, MaterialState&) {
             r.SetReverseCulling(true);
             ObjectPointer<CullState> cull = new CullState;
             cull->Enabled = true;
             cull->CullFace = CullState::CT_FRONT;
             r.SetCullState(cull);
             r.SetReverseCulling(false);
         },
         QUADRANTS},
        {"depth test that never passes",
         [](Renderer& r, MaterialState&) {
             ObjectPointer<ZBufferState> z = new ZBufferState;
             z->Enabled = true;
             z->Compare = GlobalState::CF_NEVER;
             r.SetZBufferState(z);
         },
         AllBackground()},
        {"stencil test that never passes",
         [](Renderer& r, MaterialState&) {
             ObjectPointer<StencilState> stencil = new StencilState;
             stencil->Enabled = true;
             stencil->Compare = GlobalState::CF_NEVER;
             r.SetStencilState(stencil);
         },
         AllBackground()},
        // Samples 0 and 3 lie on the diagonal edge shared by the two triangles.
        {"wireframe leaves the inside empty",
         [](Renderer& r, MaterialState&) {
             ObjectPointer<WireframeState> wire = new WireframeState;
             wire->Enabled = true;
             r.SetWireframeState(wire);
         },
         {{QUADRANTS[0], BACKGROUND, BACKGROUND, QUADRANTS[3], BACKGROUND}}},
    };
    ObjectPointer<Geometry> square = QOR::Test::MakeSquare(Geometry::GT_TRIMESH);
    ObjectPointer<Texture> texture = QOR::Test::MakeQuadrantTexture(Image::IT_RGBA8888);
    for (const StateCase& c : cases) {
        TearDown();
        SetUp();
        square = QOR::Test::MakeSquare(Geometry::GT_TRIMESH);
        texture = QOR::Test::MakeQuadrantTexture(Image::IT_RGBA8888);
        c.apply(*window, *material);
        Draw(square, texture);
        ExpectImage(c.label, c.expected);
        if (std::string(c.label).rfind("wireframe", 0) == 0) {
            // The outline is there: some pixels differ from the background.
            int lit = 0;
            const std::vector<uint8_t> all = ReadAll();
            for (size_t i = 0; i < all.size(); i += 4) lit += all[i] != BACKGROUND[0];
            EXPECT_GT(lit, 40);
            SavePng("wireframe_square");
        }
    }
}

TEST_F(OpenGLDrawing, APolygonOffsetPullsACoplanarDrawInFront) {
    for (bool offset : {false, true}) {
        TearDown();
        SetUp();
        ObjectPointer<Geometry> square = QOR::Test::MakeSquare(Geometry::GT_TRIMESH);
        ObjectPointer<Texture> texture = QOR::Test::MakeQuadrantTexture(Image::IT_RGBA8888);
        ObjectPointer<ZBufferState> less = new ZBufferState;
        less->Enabled = true;
        less->Writable = true;
        less->Compare = GlobalState::CF_LESS;
        window->SetZBufferState(less);
        Draw(square, texture);
        material = new MaterialState;
        material->Diffuse = ColorRGB(0.5f, 0.5f, 0.5f);
        material->Alpha = 1.0f;
        ObjectPointer<PolygonOffsetState> pull = new PolygonOffsetState;
        pull->FillEnabled = offset;
        pull->Scale = -1.0f;
        pull->Bias = -4.0f;
        window->SetPolygonOffsetState(pull);
        Draw(square, texture);
        ExpectImage(offset ? "second draw offset" : "second draw at equal depth",
                    offset ? Scaled(0.5f) : QUADRANTS);
    }
}

TEST_F(OpenGLDrawing, TextureFormatsUploadTheirTexels) {
    const std::array<Rgba, 5> grey = {{{85, 85, 85, 255},
                                       {85, 85, 85, 255},
                                       {85, 85, 85, 255},
                                       {255, 255, 255, 255},
                                       BACKGROUND}};
    const std::pair<int, std::array<Rgba, 5>> formats[] = {{Image::IT_RGB888, QUADRANTS},
                                                           {Image::IT_RGBA8888, QUADRANTS},
                                                           {Image::IT_BGR888, QUADRANTS},
                                                           {Image::IT_BGRA8888, QUADRANTS},
                                                           {Image::IT_LUMINANCE8, grey}};
    ObjectPointer<Geometry> square = QOR::Test::MakeSquare(Geometry::GT_TRIMESH);
    for (const auto& [format, expected] : formats) {
        window->ClearBuffers();
        ObjectPointer<Texture> texture = QOR::Test::MakeQuadrantTexture(format);
        Draw(square, texture);
        ExpectImage(Image::FORMAT_NAMES[format], expected);
    }
}

// Text draws from arrays of its own: a vertex buffer drawn before and after it sets its
// arrays up again.
TEST_F(OpenGLDrawing, ASquareDrawnAgainAfterTextIsTheSame) {
    ASSERT_NE(window->GetFont(0), nullptr) << "no texture font for the default face";
    ObjectPointer<Geometry> square = QOR::Test::MakeSquare(Geometry::GT_TRIMESH);
    ObjectPointer<Texture> texture = QOR::Test::MakeQuadrantTexture(Image::IT_RGBA8888);
    Draw(square, texture);
    window->DrawTextA(0, 10, ColorRGBA(1, 1, 1, 1), "text", nullptr, false);
    window->ClearBuffers();
    Draw(square, texture);
    ExpectImage("after text", QUADRANTS);
}

TEST_F(OpenGLDrawing, DrawKindsAndLayoutsDrawTheSameSquare) {
    struct Kind {
        const char* label;
        int kind;
        bool wide;
        int layout;
    };
    const Kind kinds[] = {{"triangles", Geometry::GT_TRIMESH, false, 1},
                          {"strip", Geometry::GT_TRISTRIP, false, 1},
                          {"fan", Geometry::GT_TRIFAN, false, 1},
                          {"32-bit indices", Geometry::GT_TRIMESH, true, 1},
                          {"interleaved", Geometry::GT_TRIMESH, false, 0}};
    ObjectPointer<Texture> texture = QOR::Test::MakeQuadrantTexture(Image::IT_RGBA8888);
    for (const Kind& k : kinds) {
        window->SetLayoutMode(k.layout);
        window->ClearBuffers();
        ObjectPointer<Geometry> square = QOR::Test::MakeSquare(k.kind, k.wide);
        EXPECT_EQ(square->GetIndices()->GetIndexWidth() == 4, k.wide) << k.label;
        Draw(square, texture);
        ExpectImage(k.label, QUADRANTS);
    }
}

TEST_F(OpenGLDrawing, MipmappedFiltersGetEveryLevelAndLoseThemAgain) {
    for (bool legacy : {true, false}) {
        Renderer::LegacyMipmaps = legacy;
        auto* data = new unsigned char[256 * 64 * 4]();
        auto* image = new Image(Image::IT_RGBA8888, 256, 64, data, "wide", false);
        ObjectPointer<Texture> texture = new Texture("wide", image);
        texture->SetFilterType(Texture::LINEAR_LINEAR);
        window->SetTextureUnit(0);
        window->EnableTexture(texture);
        GLint width = -1, height = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, 1) << "legacy " << legacy;
        EXPECT_EQ(height, 16) << "legacy " << legacy;
        EXPECT_TRUE(texture->AreMipmapsBuilt());

        texture->SetFilterType(Texture::LINEAR);
        window->EnableTexture(texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 0) << "legacy " << legacy;
        EXPECT_FALSE(texture->AreMipmapsBuilt());
        window->SetTextureUnit(-1);
    }
    Renderer::LegacyMipmaps = true;
}

TEST_F(OpenGLDrawing, ProgramsTheDriverRefusesFailWithItsPositionAndText) {
    struct Refused {
        bool pixel;
        std::string text;
        const char* trap;
    };
    const Refused cases[] = {{false, "!!ARBvp1.0\nMOV result.position, vertex.bogus;\nEND\n",
                              "\n*** Trapped invalid VP string at position "},
                             {true, "!!ARBfp1.0\nMOV result.color, fragment.bogus;\nEND\n",
                              "\n*** Trapped invalid FP string at position "}};
    for (const Refused& c : cases) {
        QOR::Test::LogCapture log;
        ObjectPointer<Program> program = QOR::Test::MakeProgram(c.text);
        const bool enabled =
            c.pixel ? window->EnablePixelProgram(program) : window->EnableVertexProgram(program);
        EXPECT_FALSE(enabled) << c.text;
        EXPECT_EQ(program->GetIdentifier(window.get()), 0u);
        std::string trapped;
        for (const std::string& entry : QOR::Test::LogCapture::Entries()) {
            if (entry.rfind(c.trap, 0) == 0) trapped = entry;
        }
        ASSERT_FALSE(trapped.empty()) << c.text;
        const int position = std::atoi(trapped.c_str() + std::strlen(c.trap));
        EXPECT_GT(position, 10);
        EXPECT_LT(position, int(c.text.size()));
        const size_t text = trapped.find(":\n***\n");
        ASSERT_NE(text, std::string::npos);
        EXPECT_GT(trapped.size(), text + 6) << "the driver's error text is missing";
    }
    // A good program after the refusals loads.
    EXPECT_TRUE(window->EnableVertexProgram(vertex));
}

TEST_F(GLFixture, ClearsAndScissorsCoverWhatTheyShould) {
    window->SetBackgroundColor(ColorRGBA(1, 0, 0, 1));
    window->ClearBackBuffer();
    EXPECT_EQ(Pixel(0, 0)[0], 255);
    EXPECT_EQ(Pixel(63, 63)[0], 255);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    const float rect[4] = {8, 8, 16, 16};
    window->PushScissor(rect, false);
    window->SetBackgroundColor(ColorRGBA(0, 0, 1, 1));
    window->ClearBackBuffer();
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(Pixel(10, 10)[2], 255);
    EXPECT_EQ(Pixel(30, 30)[0], 255);
    window->ClearZBufferRect(0, 0, 4, 4);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    window->PopScissor();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    window->SetScissor(4, 10, 20, 8, true);
    EXPECT_TRUE(window->IsCurrentScissor(4, 64 - 10 - 8, 20, 8));
    window->SetScissor(1, 1, 0, 5, false);  // empty: the box stays
    EXPECT_TRUE(window->IsCurrentScissor(4, 46, 20, 8));
    SavePng("clears");
}

// A 1 x 1 texture of one colour made in the renderer's context; its name.
GLuint OneTexel(OpenGLRenderer& renderer, const uint8_t (&rgba)[4]) {
    renderer.MakeCurrent(true);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
    return name;
}

// The texel of a texture name as the renderer's context sees it; zeros when it is none.
std::array<int, 4> TexelIn(OpenGLRenderer& renderer, GLuint name) {
    renderer.MakeCurrent(true);
    uint8_t texel[4] = {0, 0, 0, 0};
    if (glIsTexture(name)) {
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return {texel[0], texel[1], texel[2], texel[3]};
}

TEST_F(GLFixture, SharedListsLetEachContextUseWhatTheOtherMade) {
    const uint8_t orange[4] = {250, 120, 10, 255};
    const std::array<int, 4> expected{250, 120, 10, 255};
    // A window renderer shares with its master from its making; sharing again keeps its
    // frame buffer and its drawing.
    const GLuint fromMaster = OneTexel(*master, orange);
    EXPECT_EQ(TexelIn(*window, fromMaster), expected);
    EXPECT_TRUE(window->ShareLists(master.get()));
    EXPECT_FALSE(window->ShareLists(window.get()));
    EXPECT_FALSE(window->ShareLists(nullptr));
    EXPECT_EQ(TexelIn(*window, fromMaster), expected);
    window->SetBackgroundColor(ColorRGBA(0, 0, 1, 1));
    window->ClearBackBuffer();
    EXPECT_EQ(Pixel(5, 5), (std::array<int, 4>{0, 0, 255, 255}));

    // A renderer on a context of its own comes to share after the fact: then what the
    // master made is usable in it, and what it makes afterwards in the master.
    OpenGLRenderer own(RendererConfig{2, 2, 0, 0, 0, 16, 16}, OpenGLRenderer::CK_SURFACELESS);
    ASSERT_TRUE(own.IsContextCreated());
    EXPECT_TRUE(own.ShareLists(master.get()));
    EXPECT_EQ(TexelIn(own, fromMaster), expected);
    const uint8_t green[4] = {5, 200, 40, 255};
    const GLuint fromOwn = OneTexel(own, green);
    EXPECT_EQ(TexelIn(*master, fromOwn), (std::array<int, 4>{5, 200, 40, 255}));
    window->MakeCurrent(true);
}

TEST_F(GLFixture, TextDrawsThroughTheDefaultTextureFont) {
    ASSERT_NE(window->GetFont(0), nullptr) << "no texture font for the default face";
    window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    window->ClearBuffers();
    window->DrawTextA(4, 20, ColorRGBA(1, 1, 0, 1), "Hi!", nullptr, false);
    SavePng("text");
    // Yellow ink inside the text's box (y counted down from the top), nothing below it.
    int ink = 0, stray = 0;
    const std::vector<uint8_t> all = ReadAll();
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            const uint8_t* p = &all[(size_t(y) * SIZE + size_t(x)) * 4];
            const bool lit = p[0] > 128 && p[1] > 128 && p[2] < 64;
            const int fromTop = SIZE - 1 - y;
            (fromTop >= 4 && fromTop <= 24 && x < 40 ? ink : stray) += lit;
        }
    }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(stray, 0);
}

// A text's glyphs go to the driver together: each lands, with the same pixels, where the
// glyph drawn alone at the text's pen lands.
TEST_F(GLFixture, ATextDrawsTheSamePixelsAsItsGlyphsDrawnOneByOne) {
    Font* font = window->GetFont(0);
    ASSERT_NE(font, nullptr) << "no texture font for the default face";
    const std::string text = "Wavy {glyphs} & 0123!";
    const auto drawn = [this](const std::function<void()>& draw) {
        window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
        window->ClearBuffers();
        draw();
        return ReadAll();
    };
    const std::vector<uint8_t> together = drawn(
        [&] { window->DrawTextA(2, 30, ColorRGBA(1, 1, 0.5f, 1), text.c_str(), font, false); });
    std::vector<float> advances;
    window->GetTextExtentA(font, text.c_str(), &advances);
    ASSERT_EQ(advances.size(), text.size());
    const std::vector<uint8_t> alone = drawn([&] {
        float x = 2.0f;
        for (size_t i = 0; i < text.size(); ++i) {
            const char glyph[2] = {text[i], 0};
            window->DrawTextA(int(x), 30, ColorRGBA(1, 1, 0.5f, 1), glyph, font, false);
            x += advances[i];
        }
    });
    int lit = 0;
    for (size_t i = 0; i < together.size(); i += 4) lit += together[i] > 128;
    EXPECT_GT(lit, 50);
    EXPECT_TRUE(together == alone);
}

// The drawing state a run of 2D drawing leaves behind, and the pixels it drew.
struct LeftState {
    std::vector<uint8_t> pixels;
    GLboolean blend = GL_FALSE, texture = GL_FALSE, scissor = GL_FALSE;
    GLint depth = 0;
    std::array<float, 4> colour{};

    static LeftState Capture() {
        LeftState left;
        left.blend = glIsEnabled(GL_BLEND);
        left.texture = glIsEnabled(GL_TEXTURE_2D);
        left.scissor = glIsEnabled(GL_SCISSOR_TEST);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &left.depth);
        glGetFloatv(GL_CURRENT_COLOR, left.colour.data());
        return left;
    }
    // The state before the window leaves 2D drawing, and the pixels after.
    template <class Renderer2D, class ReadPixels>
    static LeftState AfterEnd2D(Renderer2D& window, ReadPixels read) {
        LeftState left = Capture();
        window.End2D();
        left.pixels = read();
        return left;
    }
    void ExpectSameStateAs(const LeftState& other) const {
        EXPECT_EQ(blend, other.blend);
        EXPECT_EQ(texture, other.texture);
        EXPECT_EQ(scissor, other.scissor);
        EXPECT_EQ(depth, other.depth);
        EXPECT_EQ(colour, other.colour);
    }
    // This drawing left the pixels and the state the other left, byte for byte.
    void ExpectSameAs(const LeftState& other) const {
        ASSERT_EQ(pixels.size(), other.pixels.size());
        int different = 0;
        for (size_t i = 0; i < pixels.size(); ++i) different += pixels[i] != other.pixels[i];
        EXPECT_EQ(different, 0);
        ExpectSameStateAs(other);
    }
    // This drawing of a run left what the drawing alone left, and the latter lit more than
    // minLit pixels with red above level.
    void ExpectSameAsAlone(const LeftState& alone, uint8_t level, int minLit) const {
        int lit = 0;
        for (size_t i = 0; i < alone.pixels.size(); i += 4) lit += alone.pixels[i] > level;
        EXPECT_GT(lit, minLit);
        EXPECT_TRUE(pixels == alone.pixels);
        ExpectSameStateAs(alone);
    }
};

// Texts of a run share one setup: with colours, a clear, an adding text and a scissored one
// among them, they draw what the texts drawn one by one draw and leave the same state.
TEST_F(GLFixture, ARunOfTextsDrawsAndLeavesWhatTextsDrawnAloneDo) {
    Font* font = window->GetFont(0);
    ASSERT_NE(font, nullptr) << "no texture font for the default face";
    const auto draw = [&](bool run) {
        window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
        window->ClearBuffers();
        window->Begin2D();
        if (run) window->BeginTextRun();
        window->DrawTextA(2, 14, ColorRGBA(1, 1, 0.5f, 1), "First row", font, false);
        window->DrawTextA(4, 28, ColorRGBA(0.2f, 1, 0.4f, 0.6f), "Second", font, false);
        window->SetBackgroundColor(ColorRGBA(0, 0, 1, 1));
        window->ClearBackBufferRect(0, 30, 20, 10);
        window->DrawTextA(6, 26, ColorRGBA(0.5f, 0.5f, 0.5f, 1), "Over", font, false);
        window->DrawTextA(6, 40, ColorRGBA(1, 0.3f, 0.3f, 1), "Added", font, true);
        const float clip[4] = {10, 30, 30, 20};
        window->PushScissor(clip, true);
        window->DrawTextA(3, 44, ColorRGBA(1, 1, 1, 1), "Clipped text", font, false);
        window->PopScissor();
        window->DrawTextA(2, 58, ColorRGBA(1, 1, 1, 1), "Last", font, false);
        if (run) window->EndTextRun();
        return LeftState::AfterEnd2D(*window, [this] { return ReadAll(); });
    };
    const LeftState alone = draw(false);
    draw(true).ExpectSameAsAlone(alone, 128, 100);
}

// The texts of a run reach the driver together, each with its own colour: texts without a
// glyph among them (a space, an empty one) leave the colour current where it stands, at the
// run's end too, a clear in the middle still covers only what was drawn before it, and
// glyphs made while the run draws show as well.
TEST_F(GLFixture, GatheredTextsOfARunKeepTheirColoursInOrder) {
    Font* font = window->GetFont(0);
    ASSERT_NE(font, nullptr) << "no texture font for the default face";
    struct Text {
        int x, y;
        ColorRGBA colour;
        const char* text;
    };
    const Text texts[] = {{2, 12, ColorRGBA(1, 0, 0, 1), "Red"},
                          {20, 12, ColorRGBA(0, 1, 0, 1), " "},
                          {4, 22, ColorRGBA(0, 0, 1, 0.5f), "Blue over red"},
                          {2, 34, ColorRGBA(1, 1, 0, 1), "Yellow"},
                          {8, 34, ColorRGBA(0, 1, 1, 1), ""}};
    const auto draw = [&](bool run, std::array<float, 4>& colour) {
        // Each glyph is made and uploaded while the texts draw.
        font->ClearGlyphs();
        window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
        window->ClearBuffers();
        window->Begin2D();
        if (run) window->BeginTextRun();
        for (size_t i = 0; i < std::size(texts); ++i) {
            const Text& t = texts[i];
            window->DrawTextA(t.x, t.y, t.colour, t.text, font, false);
            if (i != 2) continue;
            // Over the lower half of the second row, after it and before the third.
            window->SetBackgroundColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1));
            window->ClearBackBufferRect(0, SIZE - 22, 30, 4);
        }
        if (run) window->EndTextRun();
        glGetFloatv(GL_CURRENT_COLOR, colour.data());
        window->End2D();
        return ReadAll();
    };
    std::array<float, 4> aloneColour{}, runColour{};
    const std::vector<uint8_t> alone = draw(false, aloneColour);
    const std::vector<uint8_t> together = draw(true, runColour);
    int red = 0, yellow = 0;
    for (size_t i = 0; i + 3 < alone.size(); i += 4) {
        red += alone[i] > 200 && alone[i + 1] < 50 && alone[i + 2] < 50;
        yellow += alone[i] > 200 && alone[i + 1] > 200 && alone[i + 2] < 50;
    }
    EXPECT_GT(red, 5);
    EXPECT_GT(yellow, 5);
    EXPECT_TRUE(together == alone);
    EXPECT_EQ(runColour, aloneColour);
    EXPECT_EQ(runColour, (std::array<float, 4>{0, 1, 1, 1}));
}

// Plain rectangles in a run go with the texts' glyphs, through the atlas's white texel and
// the texts' blending: every value of each channel, opaque and translucent over colours
// beneath, gives the bytes a rectangle drawn alone gives. Scissors pushed and popped among
// them clip what they clip alone, a text cut by its box and a rectangle outside it included,
// and the run leaves the state that drawing alone leaves.
TEST_F(GLFixture, PlainRectanglesInARunDrawTheBytesTheyDrawAlone) {
    Font* font = window->GetFont(0);
    ASSERT_NE(font, nullptr) << "no texture font for the default face";
    const auto rectangle = [&](int x, int y, int w, int h, const ColorRGBA& c) {
        FillRectangle(*window, x, y, w, h, c);
    };
    const auto channel = [](int v) { return float(v) / 255.0f; };
    const auto draw = [&](bool run) {
        window->SetBackgroundColor(ColorRGBA(0.1f, 0.2f, 0.3f, 1));
        window->ClearBuffers();
        window->Begin2D();
        if (run) window->BeginTextRun();
        window->DrawTextA(1, 60, ColorRGBA(1, 1, 1, 1), "Run", font, false);
        // Rows 0..3: every value of each channel, opaque, one pixel each.
        for (int v = 0; v < 256; ++v)
            rectangle(v % SIZE, v / SIZE, 1, 1,
                      ColorRGBA(channel(v), channel(255 - v), channel(v * 7 % 256), 1));
        // Rows 4..11: over stripes of colour, translucent by every alpha value.
        for (int row = 0; row < 8; ++row)
            rectangle(0, 4 + row, SIZE, 1, ColorRGBA(0.13f * float(row), 0.61f, 0.9f, 1));
        for (int v = 0; v < 256; ++v)
            rectangle(v % SIZE, 4 + v / SIZE, 1, 1,
                      ColorRGBA(channel(v * 3 % 256), 0.3f, channel(255 - v), channel(v)));
        for (int v = 0; v < 256; ++v)
            rectangle(v % SIZE, 8 + v / SIZE, 1, 1,
                      ColorRGBA(0.7f, channel(v), 0.05f, channel((v * 11 + 5) % 256)));
        // A scissored label: its box, its text cut by it, a rectangle outside it.
        const float box[4] = {4, 20, 30, 9};
        window->PushScissor(box, true);
        rectangle(4, 20, 30, 9, ColorRGBA(0.8f, 0.8f, 0.2f, 1));
        window->DrawTextA(2, 30, ColorRGBA(0.1f, 0.1f, 0.6f, 1), "Cut text", font, false);
        rectangle(0, 18, 40, 14, ColorRGBA(1, 0, 0, 0.5f));
        window->PopScissor();
        rectangle(36, 20, 20, 9, ColorRGBA(0.3f, 0.9f, 0.3f, 0.75f));
        window->DrawTextA(36, 30, ColorRGBA(1, 1, 1, 1), "Free", font, false);
        window->PushScissor(box, true);
        rectangle(6, 22, 4, 4, ColorRGBA(0, 0, 0, 1));
        window->PopScissor();
        // Another kind of drawing in the middle, then rectangles again.
        rectangle(2, 40, 20, 6, ColorRGBA(1, 1, 1, 0.5f));
        window->DrawRectangle(Rectangle(2, 48, 20, 6), ColorRGBA(0, 1, 1, 1), false, false, true,
                              false, 1.0f, false, false, 1.0f, false, 1.0f);
        rectangle(30, 48, 20, 6, ColorRGBA(0.2f, 0.4f, 0.6f, 0.8f));
        if (run) window->EndTextRun();
        return LeftState::AfterEnd2D(*window, [this] { return ReadAll(); });
    };
    const LeftState alone = draw(false);
    const LeftState together = draw(true);
    // The swept rows are there: the first pixel of the opaque row is (0, 255, 0).
    EXPECT_EQ(Pixel(0, SIZE - 1), (Rgba{0, 255, 0, 255}));
    together.ExpectSameAs(alone);
}

// Textured rectangles in a run (a view's icons on one atlas, each with its texture matrix
// and tint, as the toolkit draws them) go to the driver together: over colours, with linear
// and nearest filtering, flipped, stretched and cut, on a 2D and a rectangle texture, with a
// text, a plain rectangle, a scissor and a matrix left loaded among them, they draw the bytes
// they draw alone and leave the same state, texture binding and matrix included.
TEST_F(GLFixture, TexturedRectanglesInARunDrawTheBytesTheyDrawAlone) {
    Font* font = window->GetFont(0);
    ASSERT_NE(font, nullptr) << "no texture font for the default face";
    const auto texture = [](const char* name, int size, Texture::TextureType type,
                            Texture::FilterType filter) {
        auto* data = new unsigned char[size_t(size * size * 4)];
        for (int i = 0; i < size * size; ++i) {
            unsigned char* texel = data + i * 4;
            texel[0] = uint8_t(i * 37), texel[1] = uint8_t(i * 11 + 90);
            texel[2] = uint8_t(255 - i * 5), texel[3] = uint8_t(i * 29 % 256);
        }
        ObjectPointer<Texture> made =
            new Texture(name, new Image(Image::IT_RGBA8888, size, size, data, name, false), type);
        made->SetFilterType(filter);
        return made;
    };
    ObjectPointer<Texture> atlas = texture("atlas", 16, Texture::TEXTURE_2D, Texture::LINEAR);
    ObjectPointer<Texture> other = texture("other", 8, Texture::TEXTURE_RECT, Texture::NEAREST);
    const auto load = [&](float u, float v, float su, float sv) {
        LoadTextureTransform(*window, u, v, su, sv);
    };
    const auto picture = [&](Texture* on, int x, int y, int w, int h, float u, float v, float su,
                             float sv, const ColorRGBA& tint, bool reset = true) {
        window->EnableTexture(on);
        load(u, v, su, sv);
        window->DrawRectangle(Rectangle(x, y, w, h), tint, false, true,
                              on->GetTextureType() == Texture::TEXTURE_RECT, true, 0.0f, false,
                              false, 1.0f, false, 1.0f);
        if (!reset) return;
        window->BeginTextureMatrices();
        window->LoadIdentityTextureMatrix(-1);
        window->EndTextureMatrices();
    };
    struct Drawn {
        LeftState left;
        std::array<float, 16> matrix{};
        GLint binding = 0;
    };
    const auto draw = [&](bool run) {
        window->SetBackgroundColor(ColorRGBA(0.1f, 0.2f, 0.3f, 1));
        window->ClearBuffers();
        window->Begin2D();
        if (run) window->BeginTextRun();
        FillRectangle(*window, 0, 0, SIZE, 20, ColorRGBA(0.9f, 0.5f, 0.1f, 1));
        // A bar of icons, whole, a corner of the atlas, flipped, tinted and translucent.
        picture(atlas.Get(), 1, 1, 16, 16, 0, 1, 1, -1, ColorRGBA(1, 1, 1, 1));
        picture(atlas.Get(), 18, 1, 16, 16, 0.25f, 0.75f, 0.5f, -0.5f, ColorRGBA(1, 1, 1, 1));
        picture(atlas.Get(), 35, 1, 13, 7, 1, 0, -1, 1, ColorRGBA(0.2f, 0.9f, 0.6f, 0.7f));
        picture(atlas.Get(), 49, 3, 14, 15, 0.1f, 0.9f, 0.37f, -0.81f, ColorRGBA(1, 0, 1, 0.5f));
        picture(atlas.Get(), 40, 10, 20, 9, 0, 1, 1, -1, ColorRGBA(1, 1, 1, 0.25f));
        // A text among them, then a plain rectangle, then the atlas again under a scissor.
        window->DrawTextA(2, 32, ColorRGBA(1, 1, 1, 1), "Icons", font, false);
        picture(atlas.Get(), 30, 22, 16, 16, 0, 1, 1, -1, ColorRGBA(1, 1, 0.5f, 1));
        FillRectangle(*window, 30, 30, 8, 4, ColorRGBA(0, 0, 0, 0.5f));
        const float box[4] = {4, 36, 24, 10};
        window->PushScissor(box, true);
        picture(atlas.Get(), 0, 34, 32, 16, 0, 1, 1, -1, ColorRGBA(1, 1, 1, 1));
        window->PopScissor();
        // Another texture between two of the atlas, then one whose matrix stays loaded.
        picture(atlas.Get(), 2, 50, 12, 12, 0, 1, 1, -1, ColorRGBA(1, 1, 1, 1));
        picture(other.Get(), 16, 50, 12, 12, 0, 8, 8, -8, ColorRGBA(1, 1, 1, 0.8f));
        picture(atlas.Get(), 30, 50, 12, 12, 0, 1, 1, -1, ColorRGBA(0.5f, 0.5f, 1, 1));
        picture(atlas.Get(), 44, 46, 18, 16, 0.5f, 0.5f, 0.5f, -0.5f, ColorRGBA(1, 1, 1, 1), false);
        if (run) window->EndTextRun();
        Drawn drawn;
        glGetFloatv(GL_TEXTURE_MATRIX, drawn.matrix.data());
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &drawn.binding);
        drawn.left = LeftState::AfterEnd2D(*window, [this] { return ReadAll(); });
        window->BeginTextureMatrices();
        window->LoadIdentityTextureMatrix(-1);
        window->EndTextureMatrices();
        return drawn;
    };
    const Drawn alone = draw(false);
    const Drawn together = draw(true);
    // The icons are there: the first one's texels differ from the bar beneath.
    EXPECT_NE(Pixel(8, SIZE - 9), (Rgba{230, 128, 26, 255}));
    ASSERT_EQ(together.left.pixels.size(), alone.left.pixels.size());
    int different = 0;
    for (size_t i = 0; i < alone.left.pixels.size(); ++i)
        different += together.left.pixels[i] != alone.left.pixels[i];
    EXPECT_EQ(different, 0);
    together.left.ExpectSameStateAs(alone.left);
    EXPECT_EQ(together.matrix, alone.matrix);
    EXPECT_EQ(together.binding, alone.binding);
}

// A texture released while pictures gathered on it wait (an atlas rebuilt during a view's
// first frame drops its old texture), then new ones made, the first perhaps under the
// released name: the waiting pictures show the released texture's texels, and the new
// textures draw their own, enabled in turn, the bytes the pictures drawn alone give.
TEST_F(GLFixture, PicturesGatheredOnAReleasedTextureShowItsTexels) {
    for (const Texture::TextureType type : {Texture::TEXTURE_2D, Texture::TEXTURE_RECT}) {
        const bool rectangle = type == Texture::TEXTURE_RECT;
        SCOPED_TRACE(rectangle ? "rectangle texture" : "2D texture");
        const auto texture = [type](const char* name, int seed) {
            auto* data = new unsigned char[8 * 8 * 4];
            for (int i = 0; i < 64; ++i) {
                unsigned char* texel = data + i * 4;
                texel[0] = uint8_t(i * 37 + seed), texel[1] = uint8_t(i * 11 + 90 - seed);
                texel[2] = uint8_t(255 - i * 5 + seed), texel[3] = 255;
            }
            ObjectPointer<Texture> made =
                new Texture(name, new Image(Image::IT_RGBA8888, 8, 8, data, name, false), type);
            made->SetFilterType(Texture::NEAREST);
            return made;
        };
        // The whole picture on 16 x 16 pixels: texture coordinates in texels on a rectangle
        // texture.
        const float extent = rectangle ? 8.0f : 1.0f;
        const auto picture = [&](Texture* on, int x, int y) {
            window->EnableTexture(on);
            LoadTextureTransform(*window, 0.0f, 0.0f, extent, extent);
            window->DrawRectangle(Rectangle(x, y, 16, 16), ColorRGBA(1, 1, 1, 1), false, true,
                                  rectangle, true, 0.0f, false, false, 1.0f, false, 1.0f);
        };
        const auto draw = [&](bool run) {
            window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
            window->ClearBuffers();
            window->Begin2D();
            if (run) window->BeginTextRun();
            ObjectPointer<Texture> released = texture("released", 0);
            picture(released.Get(), 2, 2);
            picture(released.Get(), 20, 2);
            released = nullptr;
            ObjectPointer<Texture> first = texture("first", 100);
            ObjectPointer<Texture> second = texture("second", 50);
            picture(first.Get(), 2, 24);
            picture(second.Get(), 20, 24);
            picture(first.Get(), 38, 24);
            if (run) window->EndTextRun();
            window->BeginTextureMatrices();
            window->LoadIdentityTextureMatrix(-1);
            window->EndTextureMatrices();
            return LeftState::AfterEnd2D(*window, [this] { return ReadAll(); });
        };
        const LeftState alone = draw(false);
        // The released texture's first texel, unlike the white of a picture without one.
        EXPECT_EQ(Pixel(2, SIZE - 3), (Rgba{0, 90, 255, 255}));
        const LeftState together = draw(true);
        together.ExpectSameAs(alone);
    }
}

// Rows of boxes with a text each, cut by a scissor of its own across its glyphs (through
// their middles, at either side and above and below), between plain rectangles outside the
// scissors: in a run the cut is made without the scissor, so the run sets no more state
// than the same run without scissors but the box left at its end, and it draws the bytes
// the texts drawn alone draw.
TEST_F(GLFixture, TextsCutByTheirScissorsInARunSetNoScissorAndDrawWhatTheyDrawAlone) {
    Font* font = window->GetFont(0);
    ASSERT_NE(font, nullptr) << "no texture font for the default face";
    const auto rectangle = [&](int x, int y, int w, int h, const ColorRGBA& c) {
        FillRectangle(*window, x, y, w, h, c);
    };
    const auto draw = [&](bool run, bool scissors, uint64_t& passed) {
        window->SetBackgroundColor(ColorRGBA(0.2f, 0.2f, 0.25f, 1));
        window->ClearBuffers();
        window->Begin2D();
        const uint64_t before = window->GetStateCache()->GetPassedCalls();
        if (run) window->BeginTextRun();
        // Boxes x, y, width, height: rows 5 pixels high over taller glyphs, a box that cuts
        // the text's left and right ends, one wholly above its text.
        const float boxes[][4] = {{3, 2, 50, 5}, {3, 14, 50, 5}, {10, 26, 20, 12}, {3, 40, 40, 3}};
        const int baselines[] = {8, 20, 34, 52};
        for (size_t i = 0; i < std::size(boxes); ++i) {
            const float* b = boxes[i];
            rectangle(0, int(b[1]) - 1, SIZE, 1, ColorRGBA(0.9f, 0.5f, 0.1f, 1));
            if (scissors) window->PushScissor(b, true);
            rectangle(int(b[0]), int(b[1]), int(b[2]), int(b[3]), ColorRGBA(0.9f, 0.9f, 0.9f, 1));
            window->DrawTextA(2, baselines[i], ColorRGBA(0.1f, 0.1f, 0.7f, 1), "Cut Wg text", font,
                              false);
            rectangle(0, int(b[1] + b[3]), SIZE, 1, ColorRGBA(0.1f, 0.6f, 0.2f, 0.5f));
            if (scissors) window->PopScissor();
        }
        if (run) window->EndTextRun();
        passed = window->GetStateCache()->GetPassedCalls() - before;
        return LeftState::AfterEnd2D(*window, [this] { return ReadAll(); });
    };
    uint64_t alonePassed = 0, runPassed = 0, openPassed = 0;
    const LeftState alone = draw(false, true, alonePassed);
    const LeftState together = draw(true, true, runPassed);
    const LeftState open = draw(true, false, openPassed);
    EXPECT_TRUE(together.pixels == alone.pixels);
    together.ExpectSameStateAs(alone);
    // The scissors cut: the texts drawn without them differ.
    EXPECT_FALSE(open.pixels == alone.pixels);
    // One call more: the box of the last scissor, which drawing alone leaves set, is set once
    // at the run's end.
    EXPECT_EQ(runPassed, openPassed + 1);
    EXPECT_LT(runPassed, alonePassed);
}

// A run that starts under a scissor set before it (a label's) takes in texts under scissors
// of their own elsewhere, whole ones and cut ones, with a plain rectangle among them: the
// bytes and the state left are those of the texts drawn alone.
TEST_F(GLFixture, TextsUnderScissorsAwayFromTheOneHeldDrawWhatTheyDrawAlone) {
    Font* font = window->GetFont(0);
    ASSERT_NE(font, nullptr) << "no texture font for the default face";
    const auto draw = [&](bool run) {
        window->SetBackgroundColor(ColorRGBA(0.2f, 0.2f, 0.25f, 1));
        window->ClearBuffers();
        window->Begin2D();
        if (run) window->BeginTextRun();
        // Boxes x, y, width, height: the first two hold their texts whole, the last cuts its
        // text through the middle.
        const float boxes[][4] = {{0, 2, 60, 16}, {0, 40, 60, 18}, {8, 24, 20, 8}};
        const int baselines[] = {14, 52, 32};
        const char* texts[] = {"Time 12", "FPS: 60.0", "Cut Wg"};
        for (size_t i = 0; i < std::size(boxes); ++i) {
            window->PushScissor(boxes[i], true);
            window->DrawTextA(3, baselines[i] + 1, ColorRGBA(0, 0, 0, 0.866f), texts[i], font,
                              false);
            window->DrawTextA(2, baselines[i], ColorRGBA(1, 1, 0.6f, 1), texts[i], font, false);
            if (i == 1) FillRectangle(*window, 2, 42, 20, 3, ColorRGBA(0.1f, 0.6f, 0.2f, 0.5f));
            window->PopScissor();
        }
        if (run) window->EndTextRun();
        return LeftState::AfterEnd2D(*window, [this] { return ReadAll(); });
    };
    const LeftState alone = draw(false);
    draw(true).ExpectSameAsAlone(alone, 200, 20);
}

// Punctuation between two letters draws solid ink of its own: the text with the mark has more
// fully lit pixels than the two letters alone. A mark that is dropped adds none, and so does a
// thin bar smeared across two pixel rows at half coverage (which fades out on a grey ground).
TEST_F(GLFixture, PunctuationBetweenLettersDrawsItsOwnInk) {
    ASSERT_NE(window->GetFont(0), nullptr) << "no texture font for the default face";
    const auto inkOf = [this](const std::string& text, const char* png) {
        window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
        window->ClearBuffers();
        window->DrawTextA(4, 30, ColorRGBA(1, 1, 1, 1), text.c_str(), nullptr, false);
        if (png) SavePng(png);
        int lit = 0;
        const std::vector<uint8_t> all = ReadAll();
        for (size_t i = 0; i < all.size(); i += 4) lit += all[i] > 160;
        return lit;
    };
    const int letters = inkOf("ab", nullptr);
    ASSERT_GT(letters, 10);
    inkOf("a-b", "hyphen");
    for (const char mark : std::string("-,.:;()[]/_+=")) {
        const std::string text = std::string("a") + mark + "b";
        EXPECT_GT(inkOf(text, nullptr), letters) << '"' << text << '"';
    }
}

TEST_F(GLFixture, TheViewportTakesAllItsFiguresFromTheTargetOrAllFromTheWindow) {
    camera->SetViewport(0.25f, 0.75f, 1.0f, 0.0f);
    window->OnViewportChange();
    float box[4];
    window->GetStateCache()->GetViewport(box);
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{16, 0, 32, 64}));

    auto* data = new unsigned char[32 * 16 * 4]();
    ObjectPointer<Texture> target =
        new Texture("target", new Image(Image::IT_RGBA8888, 32, 16, data, "target", false));
    FrameBuffer* buffer = FrameBuffer::Create(2, 2, 0, 0, 0, window.get(), target);
    ASSERT_NE(buffer, nullptr);
    buffer->Enable(false);
    window->OnViewportChange();
    window->GetStateCache()->GetViewport(box);
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{8, 0, 16, 16}));
    buffer->Disable(false);
    window->GetStateCache()->GetViewport(box);
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{16, 0, 32, 64}));
    FrameBuffer::Destroy(buffer);
}

TEST_F(OpenGLDrawing, AFrameBufferTargetReceivesTheDrawingAndCubeFacesTakeTurns) {
    auto* data = new unsigned char[SIZE * SIZE * 4]();
    ObjectPointer<Texture> target = new Texture(
        "square_target", new Image(Image::IT_RGBA8888, SIZE, SIZE, data, "square_target", false));
    FrameBuffer* buffer = FrameBuffer::Create(2, 2, 1, 0, 0, window.get(), target);
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->IsAttached());
    buffer->Enable(false);
    window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    window->ClearBuffers();
    ObjectPointer<Geometry> square = QOR::Test::MakeSquare(Geometry::GT_TRIMESH);
    Draw(square, QOR::Test::MakeQuadrantTexture(Image::IT_RGBA8888));
    buffer->ReadBack(true);
    buffer->Disable(false);
    const unsigned char* red = data + (24 * SIZE + 24) * 4;
    EXPECT_TRUE(Near({red[0], red[1], red[2], red[3]}, QUADRANTS[0]));
    // The window's own buffer kept the background of the fixture.
    EXPECT_TRUE(Near(Pixel(24, 24), BACKGROUND));
    FrameBuffer::Destroy(buffer);

    // A cube target: each face keeps the colour it was cleared to.
    auto* cubeData = new unsigned char[8 * 8 * 4 * 6]();
    ObjectPointer<Texture> cube = new Texture(
        "cube_target", new Image(Image::IT_CUBE_RGBA8888, 8, 8, cubeData, "cube_target", false));
    FrameBuffer* faces = FrameBuffer::Create(2, 0, 0, 0, 0, window.get(), cube);
    ASSERT_NE(faces, nullptr);
    faces->Enable(false);
    for (int face = 0; face < 6; ++face) {
        faces->SetCubeFace(face);
        window->SetBackgroundColor(ColorRGBA(float(face) / 5.0f, 0, 0, 1));
        window->ClearBackBuffer();
    }
    faces->Disable(false);
    window->ReadTextureImage(cube);
    for (int face = 0; face < 6; ++face)
        EXPECT_NEAR(cubeData[face * 8 * 8 * 4], face * 51, 1) << "face " << face;
    FrameBuffer::Destroy(faces);
}

TEST_F(GLFixture, CapabilitiesComeFromTheDriverAndTheDriverFileIsWritten) {
    const RenderingCaps& caps = *master->GetCaps();
    GLint lights = 0, units = 0, coords = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &units);
    glGetIntegerv(GL_MAX_TEXTURE_COORDS_ARB, &coords);
    EXPECT_EQ(caps.GetCapability(CT_LIGHTS), lights);
    EXPECT_EQ(caps.GetCapability(CT_PP_IMAGES), units);
    EXPECT_EQ(caps.GetCapability(CT_PP_TEXCOORDS), coords);
    EXPECT_EQ(caps.GetCapability(CT_VERTEXSHADING), 1);
    EXPECT_EQ(caps.GetCapability(CT_PIXELSHADING), 1);
    EXPECT_EQ(caps.GetCapability(CT_OFFSCREEN), 1);
    EXPECT_TRUE(caps.IsAtLeastPartial());
    // The window copies the master's limits.
    EXPECT_EQ(window->GetMaxLights(), lights);
    EXPECT_EQ(window->GetMaxPShaderImages(), units);
    EXPECT_EQ(window->GetMaxTCoords(), coords);

    std::ifstream file("OpenGLDriverInfo.txt");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), GL::DriverInfoText());
    EXPECT_EQ(text.str().rfind("vendor = ", 0), 0u);
    EXPECT_NE(text.str().find("\nextensions =\n    GL_"), std::string::npos);
    EXPECT_NE(text.str().find("\n    GL_ARB_vertex_program\n"), std::string::npos);
}

TEST_F(GLFixture, ImagesScaleThroughTheMastersHookEveryFaceAndFormat) {
    ASSERT_NE(ImageHooks::ScaleImage, nullptr);
    // A 4 x 4 RGBA image of one colour stays that colour at 2 x 2.
    auto* data = new unsigned char[4 * 4 * 4];
    for (int i = 0; i < 16; ++i)
        data[i * 4] = 200, data[i * 4 + 1] = 100, data[i * 4 + 2] = 50, data[i * 4 + 3] = 255;
    ObjectPointer<Image> flat = new Image(Image::IT_RGBA8888, 4, 4, data, "flat", false);
    ASSERT_EQ(ImageHooks::ScaleImage(*flat, 2, 2, false), flat.Get());
    ASSERT_EQ(flat->GetWidth(), 2);
    EXPECT_EQ(flat->GetData()[0], 200);
    EXPECT_EQ(flat->GetData()[3 * 4 + 2], 50);

    // Every face of a cube is scaled from its own block.
    auto* cubeData = new unsigned char[8 * 8 * 3 * 6];
    for (int face = 0; face < 6; ++face)
        std::fill_n(cubeData + face * 8 * 8 * 3, 8 * 8 * 3, uint8_t(40 * face));
    ObjectPointer<Image> cube = new Image(Image::IT_CUBE_RGB888, 8, 8, cubeData, "cube", false);
    OpenGLRenderer::ScaleImage(cube, 4, 4, true, false, nullptr, false);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(cube->GetData()[face * 4 * 4 * 3 + 5], 40 * face) << "face " << face;

    // Float pixels become bytes in a new image named after the source.
    auto* floats = new unsigned char[2 * 2 * 12];
    float* f = reinterpret_cast<float*>(floats);
    for (int i = 0; i < 12; ++i) f[i] = 0.5f;
    ObjectPointer<Image> hdr = new Image(Image::IT_RGB32, 2, 2, floats, "hdr", false);
    ObjectPointer<Image> bytes = OpenGLRenderer::ScaleImage(hdr, 1, 1, false, false, nullptr, true);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->GetFormat(), Image::IT_RGB888);
    EXPECT_EQ(bytes->GetName(), "scaled_hdr");
    EXPECT_NEAR(bytes->GetData()[0], 127, 1);
    EXPECT_EQ(hdr->GetWidth(), 2);
}

TEST_F(GLFixture, BucketStatesLockTheKindsTheBucketFixes) {
    GLboolean write = GL_TRUE;
    GLint function = 0;
    window->SetBucketStates(2, false);  // DECAL
    EXPECT_TRUE(window->GetStateEnable(GlobalState::ALPHA));
    EXPECT_TRUE(window->GetStateEnable(GlobalState::WIREFRAME));
    for (int kind : {GlobalState::CULL, GlobalState::POLYGONOFFSET, GlobalState::STENCIL,
                     GlobalState::ZBUFFER})
        EXPECT_FALSE(window->GetStateEnable(kind)) << kind;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    EXPECT_EQ(function, GL_LEQUAL);
    EXPECT_FALSE(write);
    for (int kind = 0; kind < GlobalState::QUANTITY; ++kind) window->SetStateEnable(kind, true);
    window->SetBucketStates(1, true);  // OPAQUE after a depth pass
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    EXPECT_EQ(function, GL_EQUAL);
    EXPECT_FALSE(write);
    for (int kind = 0; kind < GlobalState::QUANTITY; ++kind) window->SetStateEnable(kind, true);
}

TEST_F(GLFixture, TwoDimensionalDrawingKeepsOnlyAlphaStatesAndGivesEverythingBack) {
    const float rect[4] = {0, 0, 64, 64};
    ObjectPointer<ZBufferState> inForce = new ZBufferState;
    inForce->Enabled = true;
    inForce->Writable = true;
    window->SetZBufferState(inForce);
    window->SetViewport(8, 8, 32, 32);
    window->Begin2D();
    float box[4];
    window->GetStateCache()->GetViewport(box);
    EXPECT_EQ(box[2], 64.0f);
    ObjectPointer<ZBufferState> z = new ZBufferState;
    z->Enabled = true;
    window->SetZBufferState(z);
    EXPECT_NE(window->GetZBufferState(), z.Get()) << "z-buffer states are locked in 2D";
    // A filled half-transparent rectangle blends over the background (top-left origin).
    window->PushScissor(rect, false);
    window->DrawRectangle(Rectangle(0, 0, 16, 8), ColorRGBA(1, 1, 1, 0.5f), false, false, false,
                          true, 0.0f, false, false, 1.0f, false, 1.0f);
    window->PopScissor();
    window->End2D();
    window->GetStateCache()->GetViewport(box);
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{8, 8, 32, 32}));
    EXPECT_TRUE(window->GetStateEnable(GlobalState::ZBUFFER));
    // The depth state in force before 2D drawing tests and writes again.
    GLboolean write = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(write);
    window->SetViewport(0, 0, SIZE, SIZE);
    EXPECT_TRUE(Near(Pixel(4, SIZE - 4), {153, 153, 153, 255}));
    EXPECT_TRUE(Near(Pixel(20, SIZE - 4), BACKGROUND));
    EXPECT_TRUE(Near(Pixel(4, SIZE - 12), BACKGROUND));
}

// A rectangle texture of texel colours (40 x + 10, 40 y + 10, 200) drawn over the whole window in
// 2D, its coordinates reaching one texel past every edge, linearly filtered: what lies past
// an edge is that edge's texels, whatever powers of two the sides are, after its pixels
// change, and until its wraps take the border instead.
class RectangleTextureEdges : public GLFixture {
protected:
    ObjectPointer<Texture> MakeTexture(int width, int height, int shift = 0) {
        auto* data = new unsigned char[size_t(width * height * 4)];
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                unsigned char* texel = data + (y * width + x) * 4;
                texel[0] = uint8_t(40 * x + 10 + shift), texel[1] = uint8_t(40 * y + 10);
                texel[2] = 200, texel[3] = 255;
            }
        }
        auto* image = new Image(Image::IT_RGBA8888, width, height, data, "edges", false);
        ObjectPointer<Texture> texture = new Texture("edges", image, Texture::TEXTURE_RECT);
        texture->SetFilterType(Texture::LINEAR);
        texture->SetWrapType(0, Texture::CLAMP_EDGE);
        texture->SetWrapType(1, Texture::CLAMP_EDGE);
        return texture;
    }

    void Draw(Texture* texture) {
        const Image* image = texture->GetImage();
        const float w = float(image->GetWidth()), h = float(image->GetHeight());
        window->ClearBuffers();
        window->Begin2D();
        window->EnableTexture(texture);
        Transformation transform;
        transform.SetTranslate(Vector3f(-1.0f, -1.0f, 0.0f));
        transform.SetScale(Vector3f(w + 2, h + 2, 1.0f));
        Matrix4f matrix;
        transform.GetHomogeneous(matrix);
        window->BeginTextureMatrices();
        window->LoadTextureMatrix(&matrix, -1, false);
        window->EndTextureMatrices();
        window->DrawRectangle(Rectangle(0, 0, SIZE, SIZE), ColorRGBA(1, 1, 1, 1), false, true, true,
                              true, 0.0f, false, false, 1.0f, false, 1.0f);
        window->BeginTextureMatrices();
        window->LoadIdentityTextureMatrix(-1);
        window->EndTextureMatrices();
        window->DisableTexture(texture);
        window->End2D();
    }

    // The window's corners (the quad's first row of texels is at the window's top).
    void ExpectCorners(int width, int height, int shift, const std::string& label) {
        const struct {
            int px, py, tx, ty;
        } corners[] = {{0, SIZE - 1, 0, 0},
                       {SIZE - 1, SIZE - 1, width - 1, 0},
                       {0, 0, 0, height - 1},
                       {SIZE - 1, 0, width - 1, height - 1}};
        for (const auto& c : corners) {
            const Rgba texel = {40 * c.tx + 10 + shift, 40 * c.ty + 10, 200, 255};
            EXPECT_TRUE(Near(Pixel(c.px, c.py), texel))
                << label << " " << width << " x " << height << ", texel " << c.tx << ", " << c.ty;
        }
    }
};

TEST_F(RectangleTextureEdges, PastAnEdgeIsTheEdgeWhateverTheSides) {
    const int sides[][2] = {{2, 2}, {4, 3}, {3, 4}, {3, 3}, {1, 5}};
    for (const auto& side : sides) {
        ObjectPointer<Texture> texture = MakeTexture(side[0], side[1]);
        Draw(texture);
        ExpectCorners(side[0], side[1], 0, "new");
        window->ReleaseTexture(texture);
    }
}

TEST_F(RectangleTextureEdges, NewPixelsAndWrapsReachTheEdges) {
    ObjectPointer<Texture> texture = MakeTexture(2, 4);
    Draw(texture);
    ExpectCorners(2, 4, 0, "first");
    // The same image with other pixels, copied into the texture as it stands.
    ObjectPointer<Texture> changed = MakeTexture(2, 4, 30);
    Image* image = texture->GetImage();
    std::copy_n(changed->GetImage()->GetData(), 2 * 4 * 4, image->GetData());
    texture->RequestCopy(Texture::CM_COPY_FROM_IMAGE, false);
    Draw(texture);
    ExpectCorners(2, 4, 30, "changed");
    // Clamped to a black border: past the edges is black.
    texture->SetBorderColor(ColorRGBA(0, 0, 0, 1));
    texture->SetWrapType(0, Texture::CLAMP_BORDER);
    texture->SetWrapType(1, Texture::CLAMP_BORDER);
    Draw(texture);
    for (const auto& [x, y] : {std::pair{0, 0}, {SIZE - 1, 0}, {0, SIZE - 1}, {SIZE - 1, SIZE - 1}})
        EXPECT_TRUE(Near(Pixel(x, y), {0, 0, 0, 255})) << x << ", " << y;
    // And back to the edges.
    texture->SetWrapType(0, Texture::CLAMP_EDGE);
    texture->SetWrapType(1, Texture::CLAMP_EDGE);
    Draw(texture);
    ExpectCorners(2, 4, 30, "edges again");
    window->ReleaseTexture(texture);
    // Copied from what is drawn (the cleared background), edges included.
    ObjectPointer<Texture> copied = MakeTexture(2, 4);
    Draw(copied);
    copied->RequestCopy(Texture::CM_COPY_FROM_BUFFER, false);
    Draw(copied);
    for (const auto& [x, y] : {std::pair{0, 0}, {SIZE - 1, 0}, {0, SIZE - 1}, {SIZE - 1, SIZE - 1}})
        EXPECT_TRUE(Near(Pixel(x, y), BACKGROUND)) << "copied " << x << ", " << y;
    window->ReleaseTexture(copied);
}

// 2D drawing culls back faces: an inverting rectangle inverts what lies below it whatever
// its colour's alpha, and the cube cross faces the viewer.
TEST_F(GLFixture, InvertedRectanglesAndCubeCrossesShowIn2D) {
    constexpr int FACE = 8 * 8 * 4;
    auto* data = new unsigned char[FACE * 6];
    for (int i = 0; i < FACE * 6; i += 4)
        data[i] = 0, data[i + 1] = 200, data[i + 2] = 0, data[i + 3] = 255;
    ObjectPointer<Texture> cube =
        new Texture("cross", new Image(Image::IT_CUBE_RGBA8888, 8, 8, data, "cross", false));
    window->Begin2D();
    window->DrawRectangle(Rectangle(0, 0, 16, 16), ColorRGBA(1, 0, 0, 1), true, false, false, true,
                          0.0f, false, false, 1.0f, false, 1.0f);
    window->EnableTexture(cube);
    // 4 pixels a unit: the cross's arms span x 32..56 at y 8..16, its column x 40..48.
    window->DrawCubeTexturePreview(0, Rectangle(32, 0, 24, 32), false, false, false, false, false,
                                   0.0f, 1.0f);
    window->End2D();
    auto at = [&](int x, int y) { return Pixel(x, SIZE - 1 - y); };  // y from the top
    EXPECT_TRUE(Near(at(8, 8), {204, 204, 204, 255}));
    EXPECT_TRUE(Near(at(20, 8), BACKGROUND));
    for (const auto& [x, y] : {std::pair{44, 4}, {34, 12}, {54, 12}, {44, 28}})
        EXPECT_TRUE(Near(at(x, y), {0, 200, 0, 255})) << x << ", " << y;
    EXPECT_TRUE(Near(at(34, 4), BACKGROUND));
    SavePng("invert_and_cube_cross");
}

// A large opaque rectangle gives the pixels a small one of its colour gives, within the
// target and the scissor only, under a transform too, and leaves the clear colour and the
// blending of the rectangles after it as they were.
TEST_F(GLFixture, LargeOpaqueRectanglesDrawWhatSmallOnesDo) {
    const ColorRGBA colour(0.3f, 0.61f, 0.2f, 1.0f);
    const auto draw = [&](const Rectangle& rectangle, const ColorRGBA& c) {
        window->DrawRectangle(rectangle, c, false, false, false, true, 0.0f, false, false, 1.0f,
                              false, 1.0f);
    };
    auto at = [&](int x, int y) { return Pixel(x, SIZE - 1 - y); };  // y from the top
    window->Begin2D();
    draw(Rectangle(0, 0, 4, 4), colour);
    const std::array<int, 4> small = at(1, 1);
    // Over the target's edges, in a scissor box 8..40 x 8..40 from the top left.
    const float box[4] = {8, 8, 32, 32};
    window->PushScissor(box, true);
    draw(Rectangle(-100, 6, 300, 200), colour);
    window->PopScissor();
    // Moved 48 to the right by a transform: x 48..63 of the top rows.
    Matrix4f shift = Matrix4f::IDENTITY;
    shift[3][0] = 48.0f;  // the row of translation that GL reads
    window->PushTransformation(&shift);
    draw(Rectangle(0, 0, 200, 4), colour);
    window->PopTransformation();
    draw(Rectangle(0, 56, 16, 8), ColorRGBA(1, 1, 1, 0.5f));
    window->End2D();
    for (const auto& [x, y] : {std::pair{8, 8}, {39, 39}, {20, 30}, {48, 0}, {63, 3}})
        EXPECT_EQ(at(x, y), small) << x << ", " << y;
    for (const auto& [x, y] : {std::pair{7, 8}, {40, 20}, {20, 7}, {20, 40}, {47, 0}, {50, 4}})
        EXPECT_TRUE(Near(at(x, y), BACKGROUND)) << x << ", " << y;
    EXPECT_TRUE(Near(at(4, 60), {153, 153, 153, 255}));
    window->ClearBackBuffer();
    EXPECT_TRUE(Near(at(20, 20), BACKGROUND));
}

TEST_F(GLFixture, WireframeOverlaysChooseTheirPolygonOffset) {
    const struct {
        Vector3f offset;
        bool lines;
        bool applied;
        float scale, bias;
    } cases[] = {{{0, 0, 0}, true, false, 0, 0},
                 {{0, 0, 1}, true, true, -1, -1},
                 {{2, 3, 0}, false, true, 3, 2}};
    const ColorRGBA colour(1, 1, 1, 0.8f);
    for (const auto& c : cases) {
        PolygonOffsetState* before =
            static_cast<PolygonOffsetState*>(window->GetState(GlobalState::POLYGONOFFSET));
        window->BeginWireframeOverlay(c.lines, false, false, true, &c.offset, &colour);
        auto* inForce =
            static_cast<PolygonOffsetState*>(window->GetState(GlobalState::POLYGONOFFSET));
        EXPECT_EQ(inForce != before, c.applied);
        if (c.applied) {
            EXPECT_EQ(inForce->Scale, c.scale);
            EXPECT_EQ(inForce->Bias, c.bias);
            EXPECT_EQ(inForce->LineEnabled, c.lines);
            EXPECT_EQ(inForce->FillEnabled, !c.lines);
        }
        GLfloat current[4];
        glGetFloatv(GL_CURRENT_COLOR, current);
        EXPECT_FLOAT_EQ(current[3], c.lines ? 0.8f : 0.4f);
        window->EndWireframeOverlay();
        EXPECT_EQ(window->GetState(GlobalState::POLYGONOFFSET), before);
    }
}

TEST_F(GLFixture, DepthViewsReuseTheirScreenTextureUntilReleased) {
    uint32_t texture = 0;
    // The caller chooses the programs; fixed-function drawing shows the depth as grey.
    window->SetProgramEnables(false);
    window->DrawDepthBuffer(texture, SIZE, SIZE, 2);
    window->SetProgramEnables(true);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(window->GetScreenTextures().size(), 1u);
    const uint32_t first = texture;
    window->DrawDepthBuffer(texture, SIZE, SIZE, 2);
    EXPECT_EQ(texture, first);
    EXPECT_EQ(window->GetScreenTextures().size(), 1u);
    window->ReleaseScreenTexture(first + 1000);
    EXPECT_EQ(window->GetScreenTextures().size(), 1u);
    // The cleared depth (1.0) shows white over the whole target.
    EXPECT_TRUE(Near(Pixel(30, 30), {255, 255, 255, 255}));
    window->ReleaseScreenTexture(first);
    EXPECT_TRUE(window->GetScreenTextures().empty());
    EXPECT_FALSE(glIsTexture(first));
}

// Helper programs are compiled at their first use, from a window renderer in the middle of
// its drawing: the programs its caller has bound stay bound, the second use answers the same
// program, and a program the capabilities have no use for is never made.
TEST_F(GLFixture, HelperProgramsMadeAtFirstUseKeepTheCallersBindings) {
    OpenGLStateCache& cache = *window->GetStateCache();
    GLuint own[2] = {};
    GL::GenPrograms(2, own);
    cache.BindProgram(GL_VERTEX_PROGRAM_ARB, own[0], true);
    cache.BindProgram(GL_FRAGMENT_PROGRAM_ARB, own[1], true);
    const struct {
        OpenGLRenderer::HelperProgram program;
        GLenum target;
        GLuint bound;
    } cases[] = {{OpenGLRenderer::HP_FADE_CLIP, GL_VERTEX_PROGRAM_ARB, own[0]},
                 {OpenGLRenderer::HP_SCALED_RECT, GL_FRAGMENT_PROGRAM_ARB, own[1]}};
    for (const auto& c : cases) {
        const uint32_t made = window->GetHelperProgram(c.program);
        ASSERT_NE(made, 0u) << c.program;
        GLint bound = 0;
        GL::GetProgramiv(c.target, GL_PROGRAM_BINDING_ARB, &bound);
        EXPECT_EQ(GLuint(bound), c.bound) << c.program;
        EXPECT_EQ(window->GetHelperProgram(c.program), made) << c.program;
        EXPECT_EQ(master->GetHelperProgram(c.program), made) << c.program;
    }
    if (window->GetCaps()->GetCapability(CT_EDITINGCONTEXT) <= 0)
        EXPECT_EQ(window->GetHelperProgram(OpenGLRenderer::HP_DEPTH_2D), 0u);
    GL::DeletePrograms(2, own);
}

TEST_F(GLFixture, HelperProgramsCompileAndEdgeOverlaysSwitchThem) {
    for (auto program :
         {OpenGLRenderer::HP_FADE, OpenGLRenderer::HP_FADE_CLIP, OpenGLRenderer::HP_CLIP,
          OpenGLRenderer::HP_SCALED_2D, OpenGLRenderer::HP_SCALED_RECT})
        EXPECT_NE(window->GetHelperProgram(program), 0u) << program;

    const PolygonOffsetState* before =
        static_cast<PolygonOffsetState*>(window->GetState(GlobalState::POLYGONOFFSET));
    window->BeginEdgeOverlay(0.0f, 0.0f, true);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    auto* offset = static_cast<PolygonOffsetState*>(window->GetState(GlobalState::POLYGONOFFSET));
    ASSERT_NE(offset, before);
    EXPECT_EQ(offset->Bias, -1.0f);
    EXPECT_TRUE(offset->LineEnabled);
    window->DrawEdgeOverlay(1.0f, 10.0f, 0);  // fade only
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    window->DrawEdgeOverlay(1.0f, 10.0f, 1);  // fade and clip below the ground
    EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    window->DrawEdgeOverlay(10.0f, 1.0f, 0);  // no fade
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    window->EndEdgeOverlay();
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    EXPECT_EQ(window->GetState(GlobalState::POLYGONOFFSET), before);
}

// The pixels of a read-back RGBA frame whose colour is (r, g, b).
int CountColour(const std::vector<uint8_t>& rgba, uint8_t r, uint8_t g, uint8_t b) {
    int count = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        count += rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b;
    return count;
}

TEST_F(GLFixture, TheTranslateToolDrawsItsAxesInTheirColours) {
    window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    window->ClearBuffers();
    const Matrix4f scale(4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1);
    // Callers draw tools in solid colours, with the programs off.
    window->BeginSolidColorDrawing(false, false, false, false, nullptr, false, false, true);
    window->PushTransformation(&scale);
    window->DrawTranslateTool(-1, false, 2, ColorRGBA(1, 1, 1, 1), ColorRGBA(0, 0, 0, 0), false);
    window->PopTransformation();
    window->EndSolidColorDrawing();
    SavePng("translate_tool");
    // X in its default orange to the right of the centre, Y in the given white above it.
    const std::vector<uint8_t> all = ReadAll();
    const int orange = CountColour(all, 255, 128, 64), white = CountColour(all, 255, 255, 255);
    EXPECT_GT(orange, 10);
    EXPECT_GT(white, 10);
    // The colour left current is the last axis's, as after drawing the axes one by one.
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    EXPECT_EQ(std::vector<float>(current, current + 4), (std::vector<float>{0.25f, 0.5f, 1, 1}));
}

// Over everything and with nothing textured, the axes go through the text atlas's white
// texel once the texts have an atlas: turned every way, their smoothed edges blended over a
// colour give the bytes the untextured lines give, and the binding, texture environment and
// matrices are left as they were.
TEST_F(GLFixture, OverlaidTranslateToolAxesDrawTheSameThroughTheTextAtlas) {
    auto* font = dynamic_cast<TextureFont*>(window->GetTextureFont());
    ASSERT_NE(font, nullptr) << "no texture font for the default face";
    struct Turn {
        float z, x;  // radians about z, then about x
    };
    const Turn turns[] = {{0, 0}, {0.3f, 0.2f}, {1.1f, -0.7f}, {2.5f, 1.3f}, {-0.9f, 2.8f}};
    struct Left {
        GLint binding = 0, env = 0, mode = 0;
        std::array<float, 16> texture{};
    };
    const auto draw = [&](bool atlas, Left& left) {
        font->ClearGlyphs();
        if (atlas) {
            window->Begin2D();
            window->DrawTextA(2, 14, ColorRGBA(1, 1, 1, 1), "Axes", font, false);
            window->End2D();
        }
        EXPECT_EQ(font->GetTextureQuantity() > 0, atlas);
        std::vector<uint8_t> frames;
        for (const Turn& t : turns) {
            window->SetBackgroundColor(ColorRGBA(0.2f, 0.3f, 0.4f, 1));
            window->ClearBuffers();
            const float cz = std::cos(t.z), sz = std::sin(t.z), cx = std::cos(t.x),
                        sx = std::sin(t.x), k = 0.8f;
            const Matrix4f turned(k * cz, -k * sz * cx, k * sz * sx, 0, k * sz, k * cz * cx,
                                  -k * cz * sx, 0, 0, k * sx, k * cx, 0, 0, 0, 0, 1);
            window->BeginSolidColorDrawing(false, false, false, false, nullptr, false, false, true);
            window->PushTransformation(&turned);
            window->DrawTranslateTool(-1, false, 2, ColorRGBA(1, 1, 1, 0.6f), ColorRGBA(0, 0, 0, 0),
                                      true);
            window->PopTransformation();
            window->EndSolidColorDrawing();
            const std::vector<uint8_t> frame = ReadAll();
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &left.binding);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &left.env);
        glGetIntegerv(GL_MATRIX_MODE, &left.mode);
        glGetFloatv(GL_TEXTURE_MATRIX, left.texture.data());
        return frames;
    };
    Left plainLeft, atlasLeft;
    const std::vector<uint8_t> plain = draw(false, plainLeft);
    const std::vector<uint8_t> throughAtlas = draw(true, atlasLeft);
    int lit = 0;
    for (size_t i = 0; i < plain.size(); i += 4) lit += plain[i] != 51;
    EXPECT_GT(lit, 200) << "the axes show";
    ASSERT_EQ(throughAtlas.size(), plain.size());
    int different = 0;
    for (size_t i = 0; i < plain.size(); ++i) different += throughAtlas[i] != plain[i];
    EXPECT_EQ(different, 0);
    EXPECT_EQ(atlasLeft.env, plainLeft.env);
    EXPECT_EQ(atlasLeft.mode, plainLeft.mode);
    EXPECT_EQ(atlasLeft.texture, plainLeft.texture);
    GLint bound = 0;
    window->Begin2D();
    window->DrawTextA(2, 14, ColorRGBA(1, 1, 1, 1), "Axes", font, false);
    window->End2D();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(atlasLeft.binding, bound) << "the atlas the text left bound stays bound";
}

// The axes take the current texture coordinates as lines drawn one by one would: with a
// texture enabled, each axis is tinted by the texel at unit 0's coordinates (the right one
// of a red and a green texel here, while another unit, active, has the left one's), and
// the coordinates are left as they were.
TEST_F(GLFixture, TheTranslateToolTakesTheCurrentTextureCoordinates) {
    window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    window->ClearBuffers();
    auto* texels = new unsigned char[8]{255, 0, 0, 255, 0, 255, 0, 255};
    ObjectPointer<Texture> texture =
        new Texture("halves", new Image(Image::IT_RGBA8888, 2, 1, texels, "halves", false),
                    Texture::TEXTURE_2D);
    texture->SetFilterType(Texture::NEAREST);
    const Matrix4f scale(4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1);
    window->BeginSolidColorDrawing(false, false, false, false, nullptr, false, false, true);
    window->EnableTexture(texture.Get());
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexCoord4f(0.75f, 0.5f, 0.0f, 1.0f);
    glMultiTexCoord4f(GL_TEXTURE1, 0.25f, 0.5f, 0.0f, 1.0f);
    window->GetStateCache()->ActiveTexture(GL_TEXTURE1);
    window->PushTransformation(&scale);
    window->DrawTranslateTool(-1, false, 7, ColorRGBA(1, 1, 1, 1), ColorRGBA(0, 0, 0, 0), false);
    window->PopTransformation();
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    window->GetStateCache()->ActiveTexture(GL_TEXTURE0);
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
    glDisable(GL_TEXTURE_2D);
    window->DisableTexture(texture.Get());
    window->EndSolidColorDrawing();
    const std::vector<uint8_t> all = ReadAll();
    const int green = CountColour(all, 0, 255, 0), red = CountColour(all, 255, 0, 0);
    EXPECT_GT(green, 20);
    EXPECT_EQ(red, 0);
    EXPECT_EQ(std::vector<float>(current, current + 4), (std::vector<float>{0.75f, 0.5f, 0, 1}));
    EXPECT_EQ(active, GL_TEXTURE1);
}

TEST_F(GLFixture, AGridDrawsItsCellsAndAxisLinesInItsPlane) {
    window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    window->ClearBuffers();
    // Frame columns A = (0, 0, 1), B = (1, 0, 0), O = 0: cell x runs along A x B (world y)
    // and z along B (world x), so the grid lies in the plane z = 0 in front of the camera;
    // rows -2..1, columns -2..1 of half-unit cells, green, with red and blue axis lines.
    const Matrix3f frame(Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 0, 0), true);
    const int ranges[] = {-2, 2, -2, 2, -2, 2, -2, 2, -2, 2};
    window->BeginSolidColorDrawing(false, false, false, false, nullptr, false, false, true);
    window->DrawGrid(-2, 4, ranges, frame, false, 0.5f, ColorRGBA(0, 1, 0, 1), false, false,
                     ColorRGBA(1, 0, 0, 1), ColorRGBA(0, 0, 1, 1), Plane3f(Vector3f(0, 0, 0), 0));
    window->EndSolidColorDrawing();
    SavePng("grid");
    int green = 0, red = 0, blue = 0;
    const std::vector<uint8_t> all = ReadAll();
    for (size_t i = 0; i < all.size(); i += 4) {
        green += all[i + 1] > 200 && all[i] < 50;
        red += all[i] > 200 && all[i + 1] < 50 && all[i + 2] < 50;
        blue += all[i + 2] > 200 && all[i] < 50;
    }
    EXPECT_GT(green, 20);
    EXPECT_GT(red, 5);
    EXPECT_GT(blue, 5);
}

// The master's lists and named shapes: every list is made, the editing ones and the named
// shapes only in an editing context (the symbols among them); a name that is not there
// draws nothing and the view-vector ring is the Z ring.
TEST_F(GLFixture, HelperShapesAreMadeOnceAndDrawnByName) {
    const bool editing = window->GetCaps()->GetCapability(CT_EDITINGCONTEXT) > 0;
    for (int list = 0; list < OpenGLRenderer::HL_QUANTITY; ++list) {
        const bool made = window->GetHelperList(OpenGLRenderer::HelperList(list)) != 0;
        EXPECT_EQ(made, editing || list < OpenGLRenderer::HL_AXES_CROSS) << list;
    }
    EXPECT_EQ(window->GetHelperShapeCount(), editing ? 22u : 0u);
    window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    const Matrix4f scale(3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1);
    const auto draw = [&](const char* name) {
        window->ClearBuffers();
        window->BeginSolidColorDrawing(false, false, false, false, nullptr, false, false, true);
        window->PushTransformation(&scale);
        window->DrawHelperShape(name, ColorRGBA(1, 1, 1, 1));
        window->PopTransformation();
        window->EndSolidColorDrawing();
        return ReadAll();
    };
    const auto lit = [](const std::vector<uint8_t>& pixels) {
        int count = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) count += pixels[i] > 128;
        return count;
    };
    EXPECT_EQ(lit(draw("NoSuchShape")), 0);
    EXPECT_EQ(draw("RotateToolVIEWVECTOR"), draw("RotateToolZ"));
    for (const char* symbol : {"DirLight", "UnitLightSphere", "UnitZCone", "Camera"})
        EXPECT_EQ(lit(draw(symbol)) > 10, editing) << symbol;
}

TEST_F(GLFixture, BoundingBoxesDrawAsTheirOrientedCube) {
    window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    ObjectPointer<Node> node = new Node;
    // A box 1 wide and 0.25 high, centred at (1, 0, 0).
    node->WorldBound = new BoxBV(Box3f(Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                       Vector3f(0, 0, 1), 0.5f, 0.125f, 0.5f),
                                 true);
    for (bool bone : {false, true}) {
        window->ClearBuffers();
        const ColorRGBA white(1, 1, 1, 1);
        window->BeginSolidColorDrawing(false, false, false, false, &white, false, false, true);
        window->GetStateCache()->Disable(GL_CULL_FACE);
        // A node that is no bone draws its bounding volume either way.
        bone ? window->DrawBoneVolume(node) : window->DrawBoundingVolume(node);
        window->EndSolidColorDrawing();
        // Centre 1 unit right of the middle: about 7.7 pixels at this distance.
        EXPECT_EQ(Pixel(39, 32)[0], 255) << bone;
        EXPECT_EQ(Pixel(39, 36)[0], 0) << bone;
        EXPECT_EQ(Pixel(28, 32)[0], 0) << bone;
    }
}

TEST(OpenGLVideoMemory, AmountsRoundUpInSixtyFourBits) {
    constexpr uint64_t MiB = uint64_t(1) << 20;
    EXPECT_EQ(OpenGLRenderer::RoundVideoMemory(252 * MiB), 256 * MiB);
    EXPECT_EQ(OpenGLRenderer::RoundVideoMemory(256 * MiB), 256 * MiB);
    EXPECT_EQ(OpenGLRenderer::RoundVideoMemory(0), 1 * MiB);
    // Cards with more than 4 GiB: no 32-bit wrap on the way.
    EXPECT_EQ(OpenGLRenderer::RoundVideoMemory(6144 * MiB + 1), 8192 * MiB);
    EXPECT_EQ(OpenGLRenderer::RoundVideoMemory(24576 * MiB), 32768 * MiB);
}

}  // namespace
}  // namespace QOR
