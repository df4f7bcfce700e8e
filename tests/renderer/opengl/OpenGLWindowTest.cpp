// OpenGL renderers of SDL windows under an X server (Xvfb in the test command): the
// window's context shares objects with the hidden master's, frames keep their contents
// across swaps, and anti-aliased frame buffers smooth edges.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLStateCache.h"
#include "support/OpenGLTestSupport.h"

// Last: the X11 headers define macros (Bool, Status) that clash with ordinary names.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#if defined(__SANITIZE_ADDRESS__)
#define QOR_HEAP_OF_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_HEAP_OF_SANITIZER 1
#endif
#endif

namespace QOR {
namespace {

constexpr int SIZE = 64;

// What the X server shows at (x, y) of the window, as 0xRRGGBB; a failure (and ~0) where it
// cannot be read.
unsigned long ShownPixel(SDL_Window* sdl, int x, int y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info)) {
        ADD_FAILURE() << SDL_GetError();
        return ~0ul;
    }
    XImage* image =
        XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        ADD_FAILURE() << "the window's pixels could not be read";
        return ~0ul;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel;
}

// Presents a frame whose client is red under a strip of `top` blue rows; false when the strip
// could not be drawn.
bool PresentRedUnderBlueStrip(OpenGLRenderer& window, int top) {
    window.SetFrameTop(top);
    window.BeginScene();
    window.SetBackgroundColor(ColorRGBA(1, 0, 0, 1));
    window.ClearBackBuffer();
    window.EndScene();
    if (!window.BeginFrameTop()) return false;
    window.SetBackgroundColor(ColorRGBA(0, 0, 1, 1));
    window.ClearBackBuffer();
    window.EndFrameTop();
    window.DisplayBackBuffer({});
    return true;
}

class OpenGLWindow : public testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureEngineStarted();
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the test command runs Xvfb)";
        setenv("SDL_VIDEODRIVER", "x11", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        hidden = SDL_CreateWindow("master", 0, 0, 32, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(hidden, nullptr) << SDL_GetError();
        master = std::make_unique<OpenGLRenderer>(RendererConfig{2, 2, 0, 0, 0, 32, 32},
                                                  OpenGLRenderer::CK_WINDOW, hidden);
        ASSERT_TRUE(master->IsContextCreated());
        master->EnsureResources();
    }

    void TearDown() override {
        for (auto& renderer : windows) renderer.reset();
        master.reset();
        for (SDL_Window* window : shown) SDL_DestroyWindow(window);
        if (hidden) SDL_DestroyWindow(hidden);
        // SDL's video stays up for the process: quitting it unloads the GL driver, whose
        // allocations the leak check could then no longer tell apart.
    }

    // A hidden window `height` rows high, its renderer current, whose buffer something asked
    // once (as may happen before the window grows); null, with a failure, when it cannot be made.
    OpenGLRenderer* OpenHidden(const char* title, int height, SDL_Window*& sdl) {
        sdl = SDL_CreateWindow(title, 0, 0, SIZE, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!sdl) {
            ADD_FAILURE() << SDL_GetError();
            return nullptr;
        }
        shown.push_back(sdl);
        windows.push_back(std::make_unique<OpenGLRenderer>(
            RendererConfig{2, 2, 1, 1, 0, SIZE, height, master.get()}, OpenGLRenderer::CK_WINDOW,
            sdl));
        OpenGLRenderer* renderer = windows.back().get();
        if (!renderer->IsContextCreated()) {
            ADD_FAILURE() << "no context for the window";
            return nullptr;
        }
        renderer->MakeCurrent(true);
        renderer->Activate();
        GLint bits = 0;
        glGetIntegerv(GL_RED_BITS, &bits);
        return renderer;
    }

    OpenGLRenderer* Open(int multisampling) {
        SDL_Window* window = SDL_CreateWindow("view", 0, 0, SIZE, SIZE, SDL_WINDOW_OPENGL);
        EXPECT_NE(window, nullptr) << SDL_GetError();
        shown.push_back(window);
        windows.push_back(std::make_unique<OpenGLRenderer>(
            RendererConfig{2, 2, 1, 1, multisampling, SIZE, SIZE, master.get()},
            OpenGLRenderer::CK_WINDOW, window));
        OpenGLRenderer* renderer = windows.back().get();
        EXPECT_TRUE(renderer->IsContextCreated());
        renderer->MakeCurrent(true);
        renderer->Activate();
        SDL_PumpEvents();
        return renderer;
    }

    // A window shown on screen whose client lies under a strip of `top` rows.
    OpenGLRenderer* OpenWithStrip(int top, int multisampling = 0) {
        OpenGLRenderer* renderer = Open(multisampling);
        for (int wait = 0; wait < 20 && !(SDL_GetWindowFlags(shown.back()) & SDL_WINDOW_SHOWN);
             ++wait)
            SDL_Delay(10);
        SDL_PumpEvents();
        renderer->Resize(SIZE, SIZE - top);
        renderer->SetFrameTop(top);
        return renderer;
    }

    // The frame buffer's pixels, bottom row first, RGBA.
    static std::vector<uint8_t> Read(OpenGLRenderer& renderer) {
        std::vector<uint8_t> pixels(SIZE * SIZE * 4);
        ObjectPointer<Image> image = new Image(Image::IT_RGBA8888, SIZE, SIZE,
                                               new unsigned char[SIZE * SIZE * 4](), "w", false);
        renderer.ReadPixels(0, 0, SIZE, SIZE, image);
        std::copy_n(image->GetData(), pixels.size(), pixels.begin());
        return pixels;
    }

    // A quad over the whole buffer at that depth (-1 near, 1 far), drawn with the depth test.
    static void DrawWholeQuad(OpenGLRenderer& window, float depth, float red, float green) {
        OpenGLStateCache& cache = *window.GetStateCache();
        cache.Enable(GL_DEPTH_TEST);
        cache.DepthMask(true);
        cache.DepthFunc(GL_LESS);
        cache.Disable(GL_CULL_FACE);
        cache.Disable(GL_BLEND);
        window.SetProgramEnables(false);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glColor4f(red, green, 0, 1);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, depth);
        glVertex3f(1, -1, depth);
        glVertex3f(1, 1, depth);
        glVertex3f(-1, 1, depth);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        window.SetProgramEnables(true);
    }

    // A 1 x 1 texture of the texel (10, 20, 30, 255), made on the current context.
    static GLuint MakeTexelTexture() {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const uint8_t texel[4] = {10, 20, 30, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glFinish();
        return texture;
    }

    // A white triangle with slanted edges on black, in window pixels.
    static void DrawTriangle(OpenGLRenderer& renderer) {
        renderer.SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
        renderer.ClearBuffers();
        renderer.BeginScreenSpace();
        const ColorRGBA white(1, 1, 1, 1);
        renderer.BeginSolidColorDrawing(false, false, false, false, &white, false, false, true);
        renderer.GetStateCache()->Disable(GL_CULL_FACE);
        renderer.BeginTriangles(0);
        const float a[3] = {5, 7, 0}, b[3] = {58, 20, 0}, c[3] = {17, 60, 0};
        for (const float* p : {a, b, c}) renderer.AddVertex(p, nullptr, false);
        renderer.EndTriangles();
        renderer.EndSolidColorDrawing();
        renderer.EndScreenSpace();
    }

    // The last window's strip of `top` rows on screen equals `expected` (0xRRGGBB by row from
    // the bottom).
    void ExpectStripShows(const std::vector<unsigned long>& expected, int top) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(shown.back(), &info));
        XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, SIZE, top,
                                  AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        int differing = 0;
        for (int y = 0; y < top; ++y)
            for (int x = 0; x < SIZE; ++x)
                differing +=
                    (XGetPixel(image, x, top - 1 - y) & 0xFFFFFFul) != expected[y * SIZE + x];
        XDestroyImage(image);
        EXPECT_EQ(differing, 0);
    }

    SDL_Window* hidden = nullptr;
    std::vector<SDL_Window*> shown;
    std::unique_ptr<OpenGLRenderer> master;
    std::vector<std::unique_ptr<OpenGLRenderer>> windows;
};

TEST_F(OpenGLWindow, AWindowSharesTheMastersObjectsAndKeepsItsFrameAcrossSwaps) {
    OpenGLRenderer& window = *Open(0);
    // A texture made on the master's context is a texture of the window's too.
    master->MakeCurrent(true);
    const GLuint shared = MakeTexelTexture();
    window.MakeCurrent(true);
    EXPECT_TRUE(glIsTexture(shared));
    uint8_t back[4] = {};
    glBindTexture(GL_TEXTURE_2D, shared);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(back[1], 20);
    glDeleteTextures(1, &shared);
    window.GetStateCache()->ForgetTexture(shared);

    DrawTriangle(window);
    const std::vector<uint8_t> drawn = Read(window);
    // The window is mapped once the server has seen it.
    for (int wait = 0; wait < 20 && !(SDL_GetWindowFlags(shown.back()) & SDL_WINDOW_SHOWN); ++wait)
        SDL_Delay(10);
    SDL_PumpEvents();
    for (int swap = 0; swap < 3; ++swap) window.DisplayBackBuffer({});
    glFinish();
    EXPECT_EQ(Read(window), drawn) << "the frame changed across swaps";
    // The window shows the frame: the X server holds the copy.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(shown.back(), &info));
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, SIZE, SIZE,
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    int differing = 0;
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            const unsigned long shownPixel = XGetPixel(image, x, y);
            const uint8_t* drawnPixel = &drawn[(size_t(SIZE - 1 - y) * SIZE + size_t(x)) * 4];
            differing += int((shownPixel >> 16) & 0xFF) != drawnPixel[0];
        }
    }
    XDestroyImage(image);
    EXPECT_EQ(differing, 0);
}

// The platform's context that a renderer's context is, made current on the renderer's window.
SDL_GLContext DriverContextOf(OpenGLRenderer& renderer) {
    renderer.GetContext()->MakeCurrent();
    return SDL_GL_GetCurrentContext();
}

// The first window draws with the master's own context and a second window with a context of
// its own. Closing the first leaves the master's objects to the others, and the next window
// takes the master's context again; each draws the same frame.
TEST_F(OpenGLWindow, TheFirstWindowDrawsWithTheMastersContext) {
    OpenGLRenderer* first = Open(0);
    OpenGLRenderer* second = Open(0);
    const SDL_GLContext masters = DriverContextOf(*master);
    EXPECT_EQ(DriverContextOf(*first), masters);
    EXPECT_NE(DriverContextOf(*second), masters);
    first->MakeCurrent(true);
    DrawTriangle(*first);
    const std::vector<uint8_t> drawn = Read(*first);
    second->MakeCurrent(true);
    DrawTriangle(*second);
    EXPECT_EQ(Read(*second), drawn);

    windows.front().reset();
    SDL_DestroyWindow(shown.front());
    shown.erase(shown.begin());
    master->MakeCurrent(true);
    const GLuint texture = MakeTexelTexture();
    second->MakeCurrent(true);
    EXPECT_TRUE(glIsTexture(texture));
    DrawTriangle(*second);
    EXPECT_EQ(Read(*second), drawn);

    OpenGLRenderer* third = Open(0);
    EXPECT_EQ(DriverContextOf(*third), masters);
    third->MakeCurrent(true);
    EXPECT_TRUE(glIsTexture(texture));
    glDeleteTextures(1, &texture);
    third->GetStateCache()->ForgetTexture(texture);
    DrawTriangle(*third);
    EXPECT_EQ(Read(*third), drawn);
}

// State the master sets in the context it lends, behind the window's state cache, does not
// reach the window's next frame.
TEST_F(OpenGLWindow, TheMastersStateDoesNotReachTheWindowDrawingWithItsContext) {
    OpenGLRenderer& window = *Open(0);
    DrawTriangle(window);
    const std::vector<uint8_t> drawn = Read(window);
    master->MakeCurrent(true);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ZERO);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glViewport(0, 0, 1, 1);
    glClearColor(0, 0, 1, 1);
    window.MakeCurrent(true);
    window.SetBackgroundColor(ColorRGBA(0, 1, 0, 1));
    window.ClearBackBuffer();
    const std::vector<uint8_t> cleared = Read(window);
    EXPECT_EQ(cleared[(SIZE * SIZE - 1) * 4 + 1], 255) << "the clear was masked";
    DrawTriangle(window);
    EXPECT_EQ(Read(window), drawn);
}

// The strip above the client area is shown alone while the window shows the client's
// picture; a client drawn since the last present is shown together with the strip.
TEST_F(OpenGLWindow, AStripShownAloneKeepsTheClientsPictureUpToDate) {
    constexpr int TOP = 8;
    OpenGLRenderer& window = *OpenWithStrip(TOP);
    const auto fill = [&](bool strip, const ColorRGBA& color) {
        if (strip) {
            ASSERT_TRUE(window.BeginFrameTop());
        } else {
            window.BeginScene();
        }
        window.SetBackgroundColor(color);
        window.ClearBackBuffer();
        if (strip) window.EndFrameTop();
    };
    // What the X server shows in the strip's row and in the client's.
    const auto shownAt = [&](int y) { return ShownPixel(shown.back(), SIZE / 2, y); };
    const int stripRow = TOP / 2, clientRow = SIZE - 4;
    fill(false, ColorRGBA(1, 0, 0, 1));
    fill(true, ColorRGBA(0, 0, 1, 1));
    window.DisplayBackBuffer({});
    EXPECT_EQ(shownAt(stripRow), 0x0000FFul);
    EXPECT_EQ(shownAt(clientRow), 0xFF0000ul);
    fill(true, ColorRGBA(0, 1, 0, 1));
    window.DisplayFrameTop();
    EXPECT_EQ(shownAt(stripRow), 0x00FF00ul);
    EXPECT_EQ(shownAt(clientRow), 0xFF0000ul);
    fill(false, ColorRGBA(1, 1, 0, 1));
    fill(true, ColorRGBA(0, 0, 1, 1));
    window.DisplayFrameTop();
    EXPECT_EQ(shownAt(stripRow), 0x0000FFul);
    EXPECT_EQ(shownAt(clientRow), 0xFFFF00ul);
}

// Columns of the strip drawn again are shown by themselves: those drawn since the window
// last showed the strip, over one or more drawings, and none of those shown before.
TEST_F(OpenGLWindow, ColumnsOfTheStripDrawnAgainAreShownWithTheRestAsItWas) {
    constexpr int TOP = 8;
    OpenGLRenderer& window = *OpenWithStrip(TOP);
    std::vector<unsigned long> expected(SIZE * TOP, 0x0000FFul);
    ASSERT_TRUE(window.BeginFrameTop());
    window.SetBackgroundColor(ColorRGBA(0, 0, 1, 1));
    window.ClearBackBuffer();
    window.EndFrameTop();
    window.DisplayBackBuffer({});
    struct Part {
        int left, right;
        ColorRGBA color;
        unsigned long pixel;
        bool shownAfter;  // the strip shown once this part is drawn
    };
    const Part parts[] = {
        {2, 10, ColorRGBA(1, 0, 0, 1), 0xFF0000ul, true},
        {40, 48, ColorRGBA(0, 1, 0, 1), 0x00FF00ul, false},  // shown with the next part
        {20, 24, ColorRGBA(1, 1, 0, 1), 0xFFFF00ul, true},
        {SIZE - 4, SIZE + 20, ColorRGBA(1, 0, 1, 1), 0xFF00FFul, true},  // clipped
        {0, 3, ColorRGBA(0, 1, 1, 1), 0x00FFFFul, true},                 // over part of the first
    };
    for (const Part& part : parts) {
        ASSERT_TRUE(window.BeginFrameTop(part.left, part.right));
        window.SetBackgroundColor(part.color);
        const int right = std::min(part.right, SIZE);
        window.ClearBackBufferRect(part.left, 0, right - part.left, TOP);
        window.EndFrameTop();
        for (int y = 0; y < TOP; ++y)
            for (int x = part.left; x < right; ++x) expected[y * SIZE + x] = part.pixel;
        if (!part.shownAfter) continue;
        window.DisplayFrameTop();
        ExpectStripShows(expected, TOP);
    }
}

// Clears of parts of the strip (counted from its bottom left) change those pixels alone,
// clipped to the strip, and only the channels the colour mask writes.
TEST_F(OpenGLWindow, ClearsOfPartsOfTheStripChangeThosePixelsAlone) {
    constexpr int TOP = 8;
    OpenGLRenderer& window = *OpenWithStrip(TOP);
    window.BeginScene();
    window.SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    window.ClearBackBuffer();
    window.EndScene();
    ASSERT_TRUE(window.BeginFrameTop());
    window.SetBackgroundColor(ColorRGBA(0, 0, 1, 1));
    window.ClearBackBuffer();
    // The strip as expected, 0xRRGGBB by row from the bottom.
    std::vector<unsigned long> expected(SIZE * TOP, 0x0000FFul);
    struct Part {
        int x, y, width, height;
        ColorRGBA color;
        bool greenOnly;
        unsigned long pixel;  // what the part's pixels become
    };
    const Part parts[] = {
        {2, 0, 5, 1, ColorRGBA(1, 0, 0, 1), false, 0xFF0000ul},                 // one row
        {SIZE - 3, TOP - 2, 10, 10, ColorRGBA(0, 1, 0, 1), false, 0x00FF00ul},  // clipped
        {SIZE + 5, 0, 4, 4, ColorRGBA(1, 1, 1, 1), false, 0},                   // outside
        {0, 3, 4, 2, ColorRGBA(1, 1, 1, 1), true, 0x00FFFFul},                  // green masked in
    };
    for (const Part& part : parts) {
        window.SetBackgroundColor(part.color);
        if (part.greenOnly) window.SetColorMask(false, true, false, false);
        window.ClearBackBufferRect(part.x, part.y, part.width, part.height);
        if (part.greenOnly) window.SetColorMask(true, true, true, true);
        for (int y = std::max(part.y, 0); y < std::min(part.y + part.height, TOP); ++y)
            for (int x = std::max(part.x, 0); x < std::min(part.x + part.width, SIZE); ++x)
                expected[y * SIZE + x] = part.pixel;
    }
    window.EndFrameTop();
    window.DisplayBackBuffer({});
    ExpectStripShows(expected, TOP);
}

// Clears of parts of the strip keep their colours whatever the order of the colours: more
// colours than the renderer keeps cleared buffers for, each coming back after others, and
// a strip made anew at another width with the colours cleared before it.
TEST_F(OpenGLWindow, ClearsOfPartsOfTheStripInTurnsOfManyColoursEachShowTheirColour) {
    constexpr int TOP = 8, COLUMN = 4;
    OpenGLRenderer& window = *OpenWithStrip(TOP);
    window.BeginScene();
    window.SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
    window.ClearBackBuffer();
    window.EndScene();
    const ColorRGBA colors[] = {ColorRGBA(1, 0, 0, 1), ColorRGBA(0, 1, 0, 1), ColorRGBA(1, 1, 0, 1),
                                ColorRGBA(1, 0, 1, 1), ColorRGBA(0, 1, 1, 1)};
    const unsigned long pixels[] = {0xFF0000ul, 0x00FF00ul, 0xFFFF00ul, 0xFF00FFul, 0x00FFFFul};
    // The colour of each column in turn, from the left; parts of the columns cleared over
    // by the next clear of the row above them.
    const int turns[] = {0, 1, 2, 0, 3, 1, 0, 4, 2, 3, 3, 4, 0, 1, 2, 4};
    static_assert(std::size(turns) * COLUMN == SIZE);
    // A narrower strip first, cleared in every colour.
    window.Resize(SIZE / 2, SIZE - TOP);
    ASSERT_TRUE(window.BeginFrameTop());
    for (int i = 0; i < 5; ++i) {
        window.SetBackgroundColor(colors[i]);
        window.ClearBackBufferRect(i * COLUMN, 0, COLUMN, TOP);
    }
    window.EndFrameTop();
    window.Resize(SIZE, SIZE - TOP);
    ASSERT_TRUE(window.BeginFrameTop());
    window.SetBackgroundColor(ColorRGBA(0, 0, 1, 1));
    window.ClearBackBuffer();
    std::vector<unsigned long> expected(SIZE * TOP, 0x0000FFul);
    for (size_t column = 0; column < std::size(turns); ++column) {
        const int x = int(column) * COLUMN, color = turns[column];
        window.SetBackgroundColor(colors[color]);
        window.ClearBackBufferRect(x, 0, COLUMN, TOP);
        for (int y = 0; y < TOP; ++y)
            for (int i = 0; i < COLUMN; ++i) expected[y * SIZE + x + i] = pixels[color];
        // The upper row of the column before takes this column's colour again.
        if (column == 0) continue;
        window.ClearBackBufferRect(x - COLUMN, TOP - 1, COLUMN, 1);
        for (int i = 0; i < COLUMN; ++i)
            expected[(TOP - 1) * SIZE + x - COLUMN + i] = pixels[color];
    }
    window.EndFrameTop();
    window.DisplayBackBuffer({});
    ExpectStripShows(expected, TOP);
}

// A frame's depth noted untouched after its whole clear makes a later clear of depth alone
// needless only while nothing can have drawn depth: once the depth test is on and a quad
// drew depth, the clear clears, and a farther quad drawn after it shows.
TEST_F(OpenGLWindow, ADepthClearAfterDepthWasDrawnClearsIt) {
    OpenGLRenderer& window = *Open(0);
    const auto quad = [&](float depth, float red, float green) {
        DrawWholeQuad(window, depth, red, green);
    };
    for (const bool drawnBetween : {false, true}) {
        SCOPED_TRACE(drawnBetween ? "depth drawn after the note" : "nothing drawn");
        window.SetViewport(0, 0, SIZE, SIZE);
        window.SetBackgroundColor(ColorRGBA(0, 0, 1, 1));
        window.ClearBuffers();
        window.Begin2D();
        window.NoteDepthUntouched();
        if (drawnBetween) {
            window.End2D();
            quad(-0.5f, 1, 0);
            window.Begin2D();
        }
        const float scissor[4] = {0, 0, float(SIZE), float(SIZE - 1)};
        window.PushScissor(scissor, false);
        window.ClearZBuffer();
        window.PopScissor();
        window.End2D();
        window.SetViewport(0, 0, SIZE, SIZE);
        quad(0.5f, 0, 1);
        const std::vector<uint8_t> pixels = Read(window);
        int green = 0;
        for (int y = 0; y < SIZE - 1; ++y)
            for (int x = 0; x < SIZE; ++x)
                green += pixels[(y * SIZE + x) * 4 + 1] == 255 && pixels[(y * SIZE + x) * 4] == 0;
        EXPECT_EQ(green, SIZE * (SIZE - 1));
    }
}

// The clear of depth that starts a frame clears the stencil too: depth and stencil drawn by
// the last frame are gone, at the far value and zero, and the colour stays.
TEST_F(OpenGLWindow, AFramesDepthClearClearsTheStencilToo) {
    OpenGLRenderer& window = *Open(0);
    OpenGLStateCache& cache = *window.GetStateCache();
    window.SetViewport(0, 0, SIZE, SIZE);
    window.SetBackgroundColor(ColorRGBA(0, 0, 1, 1));
    window.ClearBuffers();
    cache.Enable(GL_STENCIL_TEST);
    cache.StencilFunc(GL_ALWAYS, 7, 0xFF);
    cache.StencilMask(0xFF);
    cache.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    DrawWholeQuad(window, -0.5f, 1, 0);
    cache.Disable(GL_STENCIL_TEST);
    window.ClearFrameDepth();
    std::vector<GLuint> depthStencil(SIZE * SIZE, 0);
    glReadPixels(0, 0, SIZE, SIZE, GL_DEPTH_STENCIL_EXT, GL_UNSIGNED_INT_24_8_EXT,
                 depthStencil.data());
    EXPECT_EQ(std::count(depthStencil.begin(), depthStencil.end(), 0xFFFFFF00u), SIZE * SIZE);
    const std::vector<uint8_t> pixels = Read(window);
    int red = 0;
    for (int i = 0; i < SIZE * SIZE; ++i) red += pixels[i * 4] == 255 && pixels[i * 4 + 2] == 0;
    EXPECT_EQ(red, SIZE * SIZE);
}

// A window that grows by a strip after its context was made (a menu bar added before the
// first frame) shows its first frame at its new size: the strip in the top rows, the client
// down to the bottom row.
TEST_F(OpenGLWindow, AWindowGrownBeforeItsFirstFrameShowsThatFrameWhole) {
    constexpr int TOP = 8;
    SDL_Window* sdl = nullptr;
    OpenGLRenderer* opened = OpenHidden("grown", SIZE - TOP, sdl);
    ASSERT_NE(opened, nullptr);
    OpenGLRenderer& window = *opened;
    SDL_SetWindowSize(sdl, SIZE, SIZE);
    SDL_ShowWindow(sdl);
    for (int wait = 0; wait < 50 && !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN); ++wait)
        SDL_Delay(10);
    SDL_PumpEvents();
    ASSERT_TRUE(PresentRedUnderBlueStrip(window, TOP));
    EXPECT_EQ(ShownPixel(sdl, SIZE / 2, 1), 0x0000FFul);
    EXPECT_EQ(ShownPixel(sdl, SIZE / 2, SIZE - 1), 0xFF0000ul);
}

// A shown window's pixels as the X server holds them, and the server painting them grey.
class ServerPixels {
public:
    // Waits a moment for the window to be shown.
    static void WaitShown(SDL_Window* sdl) {
        for (int wait = 0; wait < 20 && !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN); ++wait)
            SDL_Delay(10);
    }
    explicit ServerPixels(SDL_Window* sdl) : m_sdl(sdl) {
        WaitShown(sdl);
        SDL_PumpEvents();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        m_valid = SDL_GetWindowWMInfo(sdl, &info) == SDL_TRUE;
        if (!m_valid) return;
        m_display = info.info.x11.display;
        m_window = info.info.x11.window;
    }
    bool Valid() const { return m_valid; }
    // What the server shows at the window's centre, as 0xRRGGBB.
    unsigned long Centre() const {
        XImage* image = XGetImage(m_display, m_window, 0, 0, SIZE, SIZE, AllPlanes, ZPixmap);
        EXPECT_NE(image, nullptr);
        if (!image) return 0ul;
        const unsigned long pixel = XGetPixel(image, SIZE / 2, SIZE / 2) & 0xFFFFFFul;
        XDestroyImage(image);
        return pixel;
    }
    // Hidden and shown again, the window's pixels then painted grey by the server.
    void HideAndShowGrey() const {
        SDL_HideWindow(m_sdl);
        SDL_ShowWindow(m_sdl);
        GC gc = XCreateGC(m_display, m_window, 0, nullptr);
        XSetForeground(m_display, gc, 0x808080ul);
        XFillRectangle(m_display, m_window, gc, 0, 0, SIZE, SIZE);
        XFreeGC(m_display, gc);
        XSync(m_display, False);
    }

private:
    SDL_Window* m_sdl;
    bool m_valid = false;
    Display* m_display = nullptr;
    ::Window m_window = 0;
};

// A window shown plain before its first frame shows the colour over its whole buffer at once,
// also where it grew before (a menu bar added); only once. Its first frame then shows whole,
// also when the window grew again in between (a zoom).
TEST_F(OpenGLWindow, AWindowShownPlainBeforeItsFirstFrameShowsBothWhole) {
    constexpr int TOP = 8;
    for (const auto& [growsAfter, frameFollows] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(growsAfter ? "grown after the plain colour" : "grown before it");
        SCOPED_TRACE(frameFollows ? "presented" : "put");
        const int first = growsAfter ? SIZE - TOP : SIZE;
        SDL_Window* sdl = nullptr;
        OpenGLRenderer* opened = OpenHidden("plain", first - TOP, sdl);
        ASSERT_NE(opened, nullptr);
        OpenGLRenderer& window = *opened;
        SDL_SetWindowSize(sdl, SIZE, first);
        int shows = 0;
        const auto show = [&] {
            ++shows;
            SDL_ShowWindow(sdl);
            ServerPixels::WaitShown(sdl);
            SDL_PumpEvents();
        };
        ASSERT_TRUE(window.ShowPlainWindow(ColorRGBA(0, 1, 0, 1), show, frameFollows));
        EXPECT_EQ(shows, 1);
        const auto shownAt = [&](int x, int y) { return ShownPixel(sdl, x, y); };
        for (const int y : {0, first / 2, first - 1}) EXPECT_EQ(shownAt(SIZE / 2, y), 0x00FF00ul);
        // Plain once: a window shown so before is left as it is.
        EXPECT_FALSE(window.ShowPlainWindow(ColorRGBA(1, 1, 1, 1), show));
        EXPECT_EQ(shows, 1);

        if (growsAfter) {
            SDL_SetWindowSize(sdl, SIZE, SIZE);
            SDL_PumpEvents();
        }
        window.Resize(SIZE, SIZE - TOP);
        ASSERT_TRUE(PresentRedUnderBlueStrip(window, TOP));
        EXPECT_EQ(shownAt(SIZE / 2, 1), 0x0000FFul);
        EXPECT_EQ(shownAt(SIZE / 2, SIZE - 1), 0xFF0000ul);
    }
    // The master presents nothing.
    EXPECT_FALSE(master->ShowPlainWindow(ColorRGBA(1, 1, 1, 1), [] { FAIL() << "shown"; }));
}

// The plain colour shows as the driver's own clear of the window shows it, in every channel:
// steps, halves between steps, values just beside them, typical view colours and values beyond
// the ends; over the whole of a window larger than one band of the pixels put.
TEST_F(OpenGLWindow, APlainWindowShowsTheColourAsAClearOfTheWindowDoes) {
    constexpr float STEP = 1.0f / 255.0f;
    constexpr int WIDE = 512, TALL = 300;
    const ColorRGBA colours[] = {
        {0.0f, 1.0f, 0.5f, 1},
        {0.2f, 0.3f, 0.4f, 1},
        {0.5f * STEP, 1.5f * STEP, 2.5f * STEP, 1},
        {127.5f * STEP, 128.5f * STEP, 254.5f * STEP, 1},
        {0.5f * STEP - 1e-6f, 0.5f * STEP + 1e-6f, 100.5f * STEP + 1e-5f, 1},
        {37.0f * STEP, 200.0f * STEP, 254.0f * STEP, 1},
        {-0.25f, 1.75f, 0.999f, 1},
        {0.1f, 0.6f, 0.7f, 0.5f},
    };
    for (const ColorRGBA& colour : colours) {
        SCOPED_TRACE(testing::Message() << colour.r << ", " << colour.g << ", " << colour.b);
        SDL_Window* sdl = nullptr;
        OpenGLRenderer* opened = OpenHidden("plain colour", SIZE, sdl);
        ASSERT_NE(opened, nullptr);
        SDL_SetWindowSize(sdl, WIDE, TALL);
        ASSERT_TRUE(opened->ShowPlainWindow(colour, [&] {
            SDL_ShowWindow(sdl);
            ServerPixels::WaitShown(sdl);
            SDL_PumpEvents();
        }));
        const unsigned long plain = ShownPixel(sdl, WIDE / 2, TALL / 2);
        for (const auto& [x, y] :
             {std::pair{0, 0}, {WIDE - 1, 0}, {0, TALL - 1}, {WIDE - 1, TALL - 1}})
            EXPECT_EQ(ShownPixel(sdl, x, y), plain) << x << ", " << y;
        // The driver's clear of the window's buffer, presented.
        GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        glDrawBuffer(GL_BACK);
        glClearColor(colour.r, colour.g, colour.b, colour.a);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(sdl);
        EXPECT_EQ(plain, ShownPixel(sdl, WIDE / 2, TALL / 2));
    }
}

// A window hidden and shown again shows its picture again when it is presented as it was,
// each time it comes back; a picture drawn since takes its place.
TEST_F(OpenGLWindow, AWindowShownAgainShowsTheLastPictureDrawn) {
    OpenGLRenderer& window = *Open(0);
    const ServerPixels server(shown.back());
    ASSERT_TRUE(server.Valid());
    const auto shownColor = [&] { return server.Centre(); };
    const auto hideAndShow = [&] { server.HideAndShowGrey(); };
    const auto paint = [&](const ColorRGBA& color) {
        window.BeginScene();
        window.SetBackgroundColor(color);
        window.ClearBackBuffer();
        window.EndScene();
        window.DisplayBackBuffer({});
    };
    struct Case {
        ColorRGBA color;
        unsigned long shown;
    };
    for (const Case& drawn :
         {Case{ColorRGBA(1, 0, 0, 1), 0xFF0000ul}, Case{ColorRGBA(0, 1, 0, 1), 0x00FF00ul}}) {
        paint(drawn.color);
        EXPECT_EQ(shownColor(), drawn.shown);
        for (int again = 0; again < 3; ++again) {
            hideAndShow();
            ASSERT_EQ(shownColor(), 0x808080ul) << "the server kept the window's pixels";
            window.DisplayBackBuffer({});
            EXPECT_EQ(shownColor(), drawn.shown) << "shown again " << again + 1 << " times";
        }
    }
}

// A window with a strip shows both whole after each whole present, and again after the server
// painted it over: its first picture, whose strip is put beside the client's rows, as well as
// the pictures after it, whose strip goes through the window's back buffer.
TEST_F(OpenGLWindow, AWindowWithAStripShowsBothAfterEachWholePresent) {
    constexpr int TOP = 8;
    struct Picture {
        ColorRGBA client, strip;
        unsigned long clientShown, stripShown;
    };
    const Picture pictures[] = {
        {ColorRGBA(1, 0, 0, 1), ColorRGBA(0, 0, 1, 1), 0xFF0000ul, 0x0000FFul},
        {ColorRGBA(0, 1, 0, 1), ColorRGBA(1, 1, 0, 1), 0x00FF00ul, 0xFFFF00ul},
        {ColorRGBA(0, 1, 1, 1), ColorRGBA(1, 0, 1, 1), 0x00FFFFul, 0xFF00FFul},
    };
    for (const int multisampling : {0, 1}) {
        SCOPED_TRACE(multisampling ? "multisampled" : "single-sampled");
        OpenGLRenderer& window = *OpenWithStrip(TOP, multisampling);
        const ServerPixels server(shown.back());
        ASSERT_TRUE(server.Valid());
        const auto shownAt = [&](int y) { return ShownPixel(shown.back(), SIZE / 2, y); };
        for (const Picture& picture : pictures) {
            window.BeginScene();
            window.SetBackgroundColor(picture.client);
            window.ClearBackBuffer();
            window.EndScene();
            ASSERT_TRUE(window.BeginFrameTop());
            window.SetBackgroundColor(picture.strip);
            window.ClearBackBuffer();
            window.EndFrameTop();
            window.DisplayBackBuffer({});
            for (int again = 0; again < 3; ++again) {
                if (again > 0) {
                    server.HideAndShowGrey();
                    ASSERT_EQ(shownAt(TOP / 2), 0x808080ul) << "the server kept the pixels";
                    window.DisplayBackBuffer({});
                }
                EXPECT_EQ(shownAt(TOP / 2), picture.stripShown) << "shown " << again + 1;
                EXPECT_EQ(shownAt(SIZE - 4), picture.clientShown) << "shown " << again + 1;
            }
        }
    }
}

// Two windows with contexts of their own that show in turn (a window's menu bar and an open
// menu): one shown again as it was, while the other's context is current, shows its picture
// and leaves the other's context current; one drawn anew since is made current to be shown.
TEST_F(OpenGLWindow, AWindowShownAgainWhileAnotherDrawsKeepsTheOthersContextCurrent) {
    OpenGLRenderer& bar = *Open(0);
    OpenGLRenderer& menu = *Open(0);
    for (SDL_Window* sdl : shown) ServerPixels::WaitShown(sdl);
    const ServerPixels server(shown.back());
    ASSERT_TRUE(server.Valid());
    const auto shownColor = [&] { return server.Centre(); };
    const auto hideAndShow = [&] { server.HideAndShowGrey(); };
    const auto paint = [](OpenGLRenderer& renderer, const ColorRGBA& color) {
        renderer.MakeCurrent(true);
        renderer.BeginScene();
        renderer.SetBackgroundColor(color);
        renderer.ClearBackBuffer();
        renderer.EndScene();
        renderer.DisplayBackBuffer({});
    };
    paint(menu, ColorRGBA(1, 0, 0, 1));
    // The first showing of a picture copies it into the window's buffer; from then on the
    // window's buffer holds it.
    menu.DisplayBackBuffer({});
    ASSERT_EQ(shownColor(), 0xFF0000ul);
    for (int again = 0; again < 3; ++again) {
        hideAndShow();
        ASSERT_EQ(shownColor(), 0x808080ul) << "the server kept the window's pixels";
        paint(bar, ColorRGBA(0, 0, again / 2.0f, 1));
        menu.DisplayBackBuffer({});
        EXPECT_EQ(shownColor(), 0xFF0000ul) << "shown again " << again + 1 << " times";
        EXPECT_TRUE(bar.IsCurrent()) << "the menu's showing switched contexts";
    }
    // Drawn anew, then the other window draws: the showing makes the menu current.
    menu.MakeCurrent(true);
    menu.BeginScene();
    menu.SetBackgroundColor(ColorRGBA(0, 1, 0, 1));
    menu.ClearBackBuffer();
    menu.EndScene();
    paint(bar, ColorRGBA(0, 0, 1, 1));
    menu.DisplayBackBuffer({});
    EXPECT_TRUE(menu.IsCurrent());
    EXPECT_EQ(shownColor(), 0x00FF00ul);
    // Shown again after the menu itself was current: the picture drawn last.
    hideAndShow();
    paint(bar, ColorRGBA(0, 0, 0, 1));
    menu.DisplayBackBuffer({});
    EXPECT_EQ(shownColor(), 0x00FF00ul);
}

// Levels of grey along the triangle's edges: two (black, white) without anti-aliasing, more
// with 2 and 4 samples.
TEST_F(OpenGLWindow, AntiAliasingSmoothsEdges) {
    for (int level : {0, 1, 2}) {
        OpenGLRenderer& window = *Open(level);
        DrawTriangle(window);
        std::set<int> greys;
        const std::vector<uint8_t> pixels = Read(window);
        for (size_t i = 0; i < pixels.size(); i += 4) greys.insert(pixels[i]);
        if (level == 0) {
            EXPECT_EQ(greys.size(), 2u);
        } else {
            EXPECT_GE(greys.size(), size_t(2 * level + 1)) << "samples " << 2 * level;
        }
    }
}

// Buffers of many megabytes come from a stretch of the heap advised for large pages where the
// C library allows it (not under a sanitizer's allocator): the frame reads back whole, and a
// large block that the heap's free top cannot hold is mapped on its own again, as before.
TEST_F(OpenGLWindow, ALargeMultisampledFrameDrawsWholeAndLeavesLargeBlocksMapped) {
    constexpr int WIDE = 640, HIGH = 480;  // 2 samples: some 12 MB of buffers
    OpenGLRenderer& window = *Open(1);
    window.Resize(WIDE, HIGH);
#if defined(__GLIBC__) && !defined(QOR_HEAP_OF_SANITIZER)
    const struct mallinfo2 before = mallinfo2();
    // Kept in a volatile: a block freed unused may be left out altogether.
    void* volatile block = std::malloc(before.keepcost + (std::size_t(1) << 20));
    const struct mallinfo2 after = mallinfo2();
    std::free(block);
    EXPECT_EQ(after.hblks, before.hblks + 1);
#endif
    window.SetBackgroundColor(ColorRGBA(0.2f, 0.4f, 0.6f, 1));
    window.ClearBuffers();
    ObjectPointer<Image> image = new Image(Image::IT_RGBA8888, WIDE, HIGH,
                                           new unsigned char[WIDE * HIGH * 4](), "wide", false);
    window.ReadPixels(0, 0, WIDE, HIGH, image);
    int differing = 0;
    for (int i = 0; i < WIDE * HIGH; ++i) {
        const unsigned char* pixel = image->GetData() + 4 * i;
        differing += pixel[0] != 51 || pixel[1] != 102 || pixel[2] != 153;
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace QOR
