// Text and raw images on the Direct3D 9 back end: the call sequences and the states text
// leaves behind on a recording device, and the pixels of text and images drawn offscreen by
// both back ends (surfaceless EGL, no display), which must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/GlobalState.h"
#include "graphics/Image.h"
#include "platform/Media.h"
#include "renderer/RendererFactory.h"
#include "renderer/d3d9/Dx9LayerDevice.h"
#include "renderer/d3d9/Dx9TextureFont.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "support/Dx9TestSupport.h"

namespace QOR {
namespace {

using namespace Dx9;
namespace R = D3D9;

// ---- On the recording device ------------------------------------------------------------

using Dx9TextTest = QOR::Test::Dx9Fixture;

// BlendStates reads these in this order, so two of its results can be compared element by element.
constexpr DWORD BLEND_STATES[] = {R::D3DRS_ALPHABLENDENABLE, R::D3DRS_SRCBLEND, R::D3DRS_DESTBLEND,
                                  R::D3DRS_ALPHATESTENABLE};

std::vector<DWORD> BlendStates(Dx9Renderer& renderer) {
    std::vector<DWORD> values;
    for (DWORD state : BLEND_STATES)
        values.push_back(renderer.GetStateCache()->GetRenderState(state));
    return values;
}

TEST_F(Dx9TextTest, TextPutsBackTheBlendingItFound) {
    // A window made while no default alpha state exists has no alpha state in force.
    ObjectPointer<GlobalState> defaultAlpha = GlobalState::Default[GlobalState::ALPHA];
    // The default is a global shared by the whole process, so it is null only while the window is
    // made and is put back before an assertion can leave the test.
    GlobalState::Default[GlobalState::ALPHA] = nullptr;
    Dx9Renderer* bare = MakeWindow(WIDTH, HEIGHT);
    GlobalState::Default[GlobalState::ALPHA] = defaultAlpha;
    // With no alpha state in force, the blending cannot be put back by applying such a state
    // again; the text has to restore the values it found.
    ASSERT_EQ(bare->GetState(GlobalState::ALPHA), nullptr);
    ASSERT_NE(bare->GetFont(Font::FT_TEXTURE), nullptr) << "no face for the default font";
    Dx9StateCache& bareCache = *bare->GetStateCache();
    bareCache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
    bareCache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_ONE);
    bareCache.SetRenderState(R::D3DRS_DESTBLEND, R::D3DBLEND_ZERO);
    // Only three of the four states are set above. The alpha test keeps the value it had, and that
    // value is compared too.
    const std::vector<DWORD> found = BlendStates(*bare);
    // The second pass starts from the states the first one left, so both kinds of text must put
    // back the same values.
    for (bool additive : {false, true}) {
        bare->DrawTextA(10, 20, ColorRGBA(1, 0, 0, 1), "Text", nullptr, additive);
        EXPECT_EQ(BlendStates(*bare), found) << "additive " << additive;
    }
    // Outside Begin2D and End2D the mode is 0 again once the text is drawn. Text drawn between
    // them leaves it at 2, as the next test shows.
    EXPECT_EQ(bare->GetDrawingMode(), 0);

    Dx9StateCache& cache = *m_window->GetStateCache();
    // The calls so far went to the other window, so the fixture's window is made current before
    // its states are set and recorded.
    m_window->MakeCurrent(false);
    // With an alpha state in force, that state is applied again after additive text.
    ObjectPointer<AlphaState> opaque(new AlphaState);
    opaque->BlendEnabled = false;
    m_window->SetAlphaState(opaque);
    // Empties the list of recorded calls, so that what follows holds the text's own calls and not
    // those of SetAlphaState.
    Take();
    m_window->DrawTextA(10, 20, ColorRGBA(1, 1, 1, 1), "Text", nullptr, true);
    const auto lines = Take();
    // Shows that additive blending did reach the device. Without this, the 0 expected below could
    // also mean that the text had left blending alone.
    EXPECT_TRUE(QOR::Test::Contains(
        lines, QOR::Test::RenderStateLine(R::D3DRS_DESTBLEND, R::D3DBLEND_ONE)));
    EXPECT_EQ(cache.GetRenderState(R::D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(m_window->GetState(GlobalState::ALPHA), opaque.Get());
}

// "A B" has three characters but two bitmaps, which is why both the number of draw calls and the
// number of quads kept by the font are 2.
TEST_F(Dx9TextTest, TextDrawsOneQuadPerVisibleGlyphAtThePen) {
    ASSERT_NE(m_window->GetFont(Font::FT_TEXTURE), nullptr) << "no face for the default font";
    // Taken before Begin2D and compared while the 2D mode is still on, so a change left behind by
    // either Begin2D or the glyphs would show.
    const Matrix4f world = m_window->GetWorldMatrix();
    ASSERT_TRUE(m_window->Begin2D());
    Take();
    // A space has no bitmap and draws nothing.
    m_window->DrawTextA(0, 0, ColorRGBA(1, 1, 1, 1), "A B", nullptr, false);
    const auto lines = Take();
    EXPECT_EQ(m_window->GetDrawingMode(), 2) << "text in the 2D mode keeps it";
    EXPECT_EQ(QOR::Test::CountCalls(lines, "DrawPrimitive"), 2);
    // Stage 0 modulates the atlas with the colour while the glyphs draw, then selects again.
    EXPECT_TRUE(
        QOR::Test::Contains(lines, QOR::Test::StageLine(0, R::D3DTSS_COLOROP, R::D3DTOP_MODULATE)));
    // Read from the cache after the text, so it is the value later drawing starts from, while the
    // recorded line above shows the value used during the glyphs.
    EXPECT_EQ(m_window->GetStateCache()->GetTextureStageState(0, R::D3DTSS_COLOROP),
              DWORD(R::D3DTOP_SELECTARG1));
    // The glyphs moved the world matrix; the text puts it back.
    EXPECT_EQ(m_window->GetWorldMatrix(), world);
    m_window->End2D();
    auto* font = static_cast<Dx9TextureFont*>(m_window->GetFont(Font::FT_TEXTURE));
    EXPECT_EQ(font->GetQuadQuantity(), 2);
}

// MakeQuad works from numbers alone and needs no device. Here x runs from Left = 1 to 1 + 6 = 7
// and y from Top = 9 down to 9 - 10 = -1. In the 64 × 32 atlas u runs from 2 / 64 to (2 + 6) / 64,
// and v from 4 / 32 at the top edge to (4 + 10) / 32 at the bottom edge.
TEST_F(Dx9TextTest, GlyphQuadsCoverTheirBitmapTexelForTexel) {
    TextureGlyph glyph(nullptr);
    glyph.BitmapWidth = 6;
    glyph.BitmapRows = 10;
    glyph.AtlasX = 2;
    glyph.AtlasY = 4;
    glyph.Left = 1;
    glyph.Top = 9;
    Dx9TextureFont::QuadVertex quad[4];
    Dx9TextureFont::MakeQuad(glyph, 64, 32, quad);
    const auto near = [](float a, float b) { return std::fabs(a - b) < 1e-6f; };
    // Bottom left, bottom right, top left, top right.
    // The texture coordinates run from the bitmap's first texel edge to its last, as on the
    // other back end: the projection puts pixel centres where that back end has them.
    const float expected[4][5] = {{1, -1, 0, 2.0f / 64, 14.0f / 32},
                                  {7, -1, 0, 8.0f / 64, 14.0f / 32},
                                  {1, 9, 0, 2.0f / 64, 4.0f / 32},
                                  {7, 9, 0, 8.0f / 64, 4.0f / 32}};
    for (int i = 0; i < 4; ++i) {
        const float got[5] = {quad[i].x, quad[i].y, quad[i].z, quad[i].u, quad[i].v};
        for (int c = 0; c < 5; ++c) EXPECT_TRUE(near(got[c], expected[i][c])) << i << "," << c;
    }
}

TEST_F(Dx9TextTest, ImagesGoStraightIntoTheBackBuffer) {
    m_window->DrawImageAtOrigin(nullptr);
    EXPECT_TRUE(Take().empty()) << "no pixels, no device call";

    // The owner's back buffer is as large as the window: 800 × 600.
    std::vector<uint8_t> pixels(size_t(WIDTH) * HEIGHT * 3);
    // The values wrap at 256. The first pixel is 0, 7, 14, three different bytes, so swapped
    // channels would be noticed below.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    // The buffer starts as zeros at four bytes per pixel, so the non-zero channels read back later
    // must come from the image.
    m_device->SetBackBuffer(WIDTH, HEIGHT, std::vector<uint8_t>(size_t(WIDTH) * HEIGHT * 4, 0));
    m_window->DrawImageAtOrigin(pixels.data());
    // The whole list is compared, so an extra call fails the test as well. The source rows are
    // packed without padding, 800 * 3 = 2400 bytes each, and the surface obtained first has to be
    // released at the end.
    const std::vector<std::string> expected = {
        "GetBackBuffer()",
        "D3DXLoadSurfaceFromMemory(0," + std::to_string(R::D3DFMT_R8G8B8) + "," +
            std::to_string(WIDTH * 3) + ",0,0," + std::to_string(WIDTH) + "," +
            std::to_string(HEIGHT) + ",1,0)",
        "ReleaseSurface()"};
    EXPECT_EQ(Take(), expected);
    // The top-left pixel of the target is the first three bytes, blue first.
    auto image = ObjectPointer<Image>(
        new Image(Image::IT_RGBA8888, 1, 1, new unsigned char[4](), "pixel", false));
    // ReadPixels counts rows from the bottom while the image starts at the top, so the first
    // source pixel is found in row 600 - 1 = 599.
    m_window->ReadPixels(0, HEIGHT - 1, 1, 1, image);
    // The image read into is red first and the source blue first, so byte 0 here is source byte 2,
    // which is 14.
    EXPECT_EQ(int(image->GetData()[0]), pixels[2]);
    EXPECT_EQ(int(image->GetData()[1]), pixels[1]);
    EXPECT_EQ(int(image->GetData()[2]), pixels[0]);
}

// ---- Both back ends, offscreen ----------------------------------------------------------

constexpr int SIZE_X = 160, SIZE_Y = 64;

using Pixels = std::vector<uint8_t>;  // RGBA, bottom row first

// An offscreen window of the scene's size that draws without a display. The master handed in must
// outlive it.
class GLTextWindow : public OpenGLRenderer {
public:
    explicit GLTextWindow(OpenGLRenderer* master)
        : OpenGLRenderer({2, 2, 1, 1, 0, SIZE_X, SIZE_Y, master, RA_OPENGL}, CK_SURFACELESS) {}
};

// Copies the pixels out of the image, so the result stays valid after the image and the renderer
// are gone. It holds 160 * 64 * 4 = 40960 bytes.
Pixels ReadBack(Renderer& renderer) {
    auto image = ObjectPointer<Image>(new Image(Image::IT_RGBA8888, SIZE_X, SIZE_Y,
                                                new unsigned char[SIZE_X * SIZE_Y * 4](),
                                                "readback", false));
    renderer.ReadPixels(0, 0, SIZE_X, SIZE_Y, image);
    return Pixels(image->GetData(), image->GetData() + SIZE_X * SIZE_Y * 4);
}

void SavePng(const Pixels& bottomUp, const std::string& name) {
    Pixels topDown(bottomUp.size());
    const size_t row = SIZE_X * 4;
    // Turns the rows over, since the exporter gets them from the top down: y = 0 takes source row
    // 63 and y = 63 takes row 0.
    for (int y = 0; y < SIZE_Y; ++y)
        std::copy_n(&bottomUp[size_t(SIZE_Y - 1 - y) * row], row, &topDown[size_t(y) * row]);
    // When no PNG exporter is available nothing is written and the test goes on.
    if (auto exporter = Platform::OpenImageExporter(Platform::ImageFileType::PNG))
        exporter->Export(topDown.data(), SIZE_X, SIZE_Y, Platform::PixelLayout::RGBA8,
                         "/tmp/" + name + ".png");
}

// What a scene draws on a renderer between its clear and the read-back.
using Scene = std::function<void(Renderer&)>;

// Returns an empty vector when no context can be made, which Compare turns into a skipped test.
// The scene is drawn into a second window that has the 32 × 32 master behind it. The window is
// declared after the master and so is destroyed first.
Pixels DrawWithOpenGL(const Scene& scene) {
    OpenGLRenderer master(RendererConfig{2, 2, 0, 0, 0, 32, 32}, OpenGLRenderer::CK_SURFACELESS);
    if (!master.IsContextCreated()) return {};
    master.EnsureResources();
    GLTextWindow window(&master);
    // OpenGL calls act on the current context, so the window is made current before its resources
    // are made and its buffers are cleared.
    window.MakeCurrent(true);
    window.Activate();
    window.EnsureResources();
    // The same colour as in DrawWithDx9, since the background covers much of the picture and is
    // compared too.
    window.SetBackgroundColor(ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f));
    window.ClearBuffers();
    scene(window);
    return ReadBack(window);
}

// Makes two renderers from one request: an owner with nothing to share, then the window that
// shares with it and gets the scene. An empty result means that a renderer or the scene could not
// be started. The owner is declared first, so it is destroyed last.
Pixels DrawWithDx9(const Scene& scene) {
    RendererRequest request;
    request.config = {2, 2, 0, 0, 0, SIZE_X, SIZE_Y, nullptr, RA_D3D};
    std::unique_ptr<Renderer> owner(RendererFactory::CreateRenderer(RA_D3D, request));
    if (!owner) return {};
    request.config.sharedRenderer = owner.get();
    request.config.buffering = 1;
    std::unique_ptr<Renderer> window(RendererFactory::CreateRenderer(RA_D3D, request));
    if (!window) return {};
    window->MakeCurrent(true);
    window->Activate();
    if (!window->BeginScene()) return {};
    window->SetBackgroundColor(ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f));
    window->ClearBuffers();
    scene(*window);
    // The scene is closed before the target is read back.
    window->EndScene();
    return ReadBack(*window);
}

// 99% of the channels within 4/255 and a mean difference under 1/255.
void ExpectAlike(const Pixels& gl, const Pixels& dx9, const std::string& name) {
    // The loop below indexes both vectors by the size of the first, so unequal sizes must end the
    // function here.
    ASSERT_EQ(gl.size(), dx9.size());
    size_t close = 0;
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < gl.size(); ++i) {
        if (i % 4 == 3) continue;  // the target's alpha is not shown
        const int difference = std::abs(int(gl[i]) - int(dx9[i]));
        // Adds 1 for a difference of 0 to 4 and 0 for a larger one.
        close += difference <= 4;
        sum += difference;
        ++count;
    }
    // The count is 160 * 64 * 3 = 30720 for a full picture. It cannot be zero here, as Compare has
    // already turned away empty pictures.
    const double share = double(close) / double(count), mean = sum / double(count);
    // The two bounds catch different errors. Up to 307 channels may be far off, but if each
    // differed by 255 the mean would be about 2.5 and fail. If every channel were off by 4 the
    // share would be 1, yet the mean of 4 would fail.
    EXPECT_GE(share, 0.99) << name;
    EXPECT_LT(mean, 1.0) << name;
    // The expectations above do not return, so a failing comparison gets here and leaves both
    // pictures for inspection.
    if (share < 0.99 || mean >= 1.0) {
        SavePng(gl, name + "_gl");
        SavePng(dx9, name + "_dx9");
    }
}

class Dx9TextPixelTest : public ::testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureDx9EngineStarted(); }

    // A missing OpenGL context skips the test, while a missing Direct3D 9 device fails it. Both
    // macros return from this function alone, so a test should do nothing more after calling it.
    void Compare(const Scene& scene, const std::string& name) {
        const Pixels gl = DrawWithOpenGL(scene);
        if (gl.empty()) GTEST_SKIP() << "no surfaceless EGL context";
        const Pixels dx9 = DrawWithDx9(scene);
        ASSERT_FALSE(dx9.empty()) << "no Direct3D 9 device on the layer";
        // The variable just has to exist, even with an empty value; the pictures are then saved
        // for passing tests too.
        if (std::getenv("QOR_SAVE_PNG")) {
            SavePng(gl, name + "_gl");
            SavePng(dx9, name + "_dx9");
        }
        ExpectAlike(gl, dx9, name);
    }
};

// One scene covers narrow text, wide text in a translucent colour, whose result depends on the
// background, and additive text.
TEST_F(Dx9TextPixelTest, TextDrawsTheSamePixelsOnBothBackEnds) {
    Compare(
        [](Renderer& renderer) {
            // A failure here returns from the lambda and not from the test: the comparison still
            // runs, but the test is already marked as failed.
            ASSERT_NE(renderer.GetFont(Font::FT_TEXTURE), nullptr);
            renderer.Begin2D();
            renderer.DrawTextA(4, 16, ColorRGBA(1, 1, 1, 1), "Hello, QOR 3D!", nullptr, false);
            renderer.DrawTextW(6, 34, ColorRGBA(1, 0.8f, 0.2f, 0.75f), u"Wide text: 0123", nullptr,
                               false);
            renderer.DrawTextA(8, 52, ColorRGBA(0.3f, 0.5f, 1, 1), "additive glyphs", nullptr,
                               true);
            renderer.End2D();
        },
        "dx9_text");
}

TEST_F(Dx9TextPixelTest, ImagesAtTheOriginDrawTheSamePixelsOnBothBackEnds) {
    Compare(
        [](Renderer& renderer) {
            // Rows from the top down, blue, green, red.
            std::vector<uint8_t> pixels(size_t(SIZE_X) * SIZE_Y * 3);
            for (int y = 0; y < SIZE_Y; ++y) {
                for (int x = 0; x < SIZE_X; ++x) {
                    uint8_t* p = &pixels[(size_t(y) * SIZE_X + size_t(x)) * 3];
                    // Blue rises from left to right and green from top to bottom, each reaching
                    // 255 at the last pixel. Red forms squares of 8 pixels: x = 8, y = 0 gives (1
                    // + 0) % 2 * 200 = 200. A flipped or mirrored picture or swapped channels
                    // would therefore differ.
                    p[0] = uint8_t(x * 255 / (SIZE_X - 1));
                    p[1] = uint8_t(y * 255 / (SIZE_Y - 1));
                    p[2] = uint8_t(((x / 8 + y / 8) % 2) * 200);
                }
            }
            // The pointer carries no size, so the array must hold exactly as many pixels as the
            // window.
            renderer.DrawImageAtOrigin(pixels.data());
        },
        "dx9_image");
}

// A device reset drops the glyph quads and atlas textures of every texture font; the next text
// makes them again and shows the same pixels.
TEST_F(Dx9TextPixelTest, TextRedrawsTheSamePixelsAfterADeviceReset) {
    RendererRequest request;
    request.config = {2, 2, 0, 0, 0, SIZE_X, SIZE_Y, nullptr, RA_D3D};
    std::unique_ptr<Dx9Renderer> owner(
        static_cast<Dx9Renderer*>(RendererFactory::CreateRenderer(RA_D3D, request)));
    if (!owner) GTEST_SKIP() << "no OpenGL context for the device layer";
    request.config.sharedRenderer = owner.get();
    std::unique_ptr<Dx9Renderer> window(
        static_cast<Dx9Renderer*>(RendererFactory::CreateRenderer(RA_D3D, request)));
    ASSERT_NE(window, nullptr);
    // The pointer is used again after the reset, so the font object has to survive it and lose
    // just its quads and textures.
    auto* font = dynamic_cast<Dx9TextureFont*>(window->GetFont(Font::FT_TEXTURE));
    ASSERT_NE(font, nullptr);
    // Draws one complete frame, clear included, so both calls start from the same state and
    // nothing of the first picture can remain in the second.
    const auto draw = [&] {
        window->MakeCurrent(true);
        EXPECT_TRUE(window->BeginScene());
        window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
        window->ClearBuffers();
        window->Begin2D();
        window->DrawTextA(2, 20, ColorRGBA(1, 1, 0, 1), "Reset me", nullptr, false);
        window->End2D();
        window->EndScene();
        return ReadBack(*window);
    };
    const Pixels before = draw();
    // Makes the zero expected after the reset meaningful: there were quads to drop.
    EXPECT_GT(font->GetQuadQuantity(), 0);
    // The reset is asked of the owner, while the font belongs to the window that shares with it,
    // so it must reach the sharing window's fonts too.
    ASSERT_EQ(owner->ResetDevice(), D3D_OK);
    EXPECT_EQ(font->GetQuadQuantity(), 0);
    EXPECT_EQ(font->GetTextureQuantity(), 0);
    const Pixels after = draw();
    // No tolerance is needed here, as one back end draws the same text twice.
    EXPECT_EQ(before, after);
    EXPECT_NE(std::count(before.begin(), before.end(), 255), 0) << "the text shows";
}

}  // namespace
}  // namespace QOR
