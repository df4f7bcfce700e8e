// The Direct3D 9 back end showing frames in SDL windows under an X server (Xvfb in the test
// command): window renderers share the owner's device and each presents its part, a wider
// window resets the device, multisampled back buffers smooth edges (and a sample count the
// driver lacks is refused with its log line), and a lost device recovers.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "renderer/RendererFactory.h"
#include "renderer/d3d9/Dx9LayerDevice.h"
#include "renderer/d3d9/device/IDirect3D9.h"
#include "renderer/d3d9/device/IDirect3DDevice9.h"
#include "support/Dx9TestSupport.h"
#include "support/LogCapture.h"

// Last: the X11 headers define macros (Bool, Status) that clash with ordinary names.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace QOR {
namespace {

using namespace Dx9;
namespace R = D3D9;

constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;

class Dx9Window : public ::testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureDx9EngineStarted();
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the test command runs Xvfb)";
        setenv("SDL_VIDEODRIVER", "x11", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        m_hidden = SDL_CreateWindow("master", 0, 0, 32, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_hidden, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        m_windows.clear();
        m_owner.reset();
        for (SDL_Window* window : m_shown) SDL_DestroyWindow(window);
        if (m_hidden) SDL_DestroyWindow(m_hidden);
        // SDL's video stays up for the process (see the OpenGL window tests).
    }

    // The device owner on the hidden window, as the application's master context.
    Dx9Renderer* MakeOwner(int multisampling, bool onWindow = true) {
        RendererRequest request;
        request.config = {2, 2, 0, 0, multisampling, 32, 32, nullptr, RA_D3D};
        request.nativeWindow = onWindow ? m_hidden : nullptr;
        m_owner.reset(static_cast<Dx9Renderer*>(RendererFactory::CreateRenderer(RA_D3D, request)));
        return m_owner.get();
    }
    // A shown window at x and its renderer.
    Dx9Renderer* Open(int x, int width, int height) {
        SDL_Window* window = SDL_CreateWindow("view", x, 0, width, height, SDL_WINDOW_OPENGL);
        EXPECT_NE(window, nullptr) << SDL_GetError();
        m_shown.push_back(window);
        RendererRequest request;
        request.config = {2,     2, 0, 1, m_owner->GetMultisampling(), width, height, m_owner.get(),
                          RA_D3D};
        request.nativeWindow = window;
        auto* renderer =
            static_cast<Dx9Renderer*>(RendererFactory::CreateRenderer(RA_D3D, request));
        EXPECT_NE(renderer, nullptr);
        m_windows.emplace_back(renderer);
        // The window is mapped once the server has seen it.
        for (int wait = 0; wait < 50 && !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN); ++wait)
            SDL_Delay(10);
        SDL_PumpEvents();
        return renderer;
    }
    static void Clear(Dx9Renderer& renderer, const ColorRGBA& color) {
        renderer.MakeCurrent(true);
        ASSERT_TRUE(renderer.BeginScene());
        renderer.SetBackgroundColor(color);
        renderer.ClearBuffers();
        renderer.EndScene();
    }
    static void Show(Dx9Renderer& renderer) {
        renderer.DisplayBackBuffer({});
        EXPECT_EQ(renderer.GetLastResult(), D3D_OK);
    }
    // The window's pixels as the X server holds them, 0xRRGGBB, top row first.
    std::vector<std::uint32_t> Shown(std::size_t index, int width, int height) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        std::vector<std::uint32_t> pixels;
        if (!SDL_GetWindowWMInfo(m_shown.at(index), &info)) return pixels;
        XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0,
                                  unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                pixels.push_back(std::uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
        }
        XDestroyImage(image);
        return pixels;
    }
    static std::set<std::uint32_t> Colors(const std::vector<std::uint32_t>& pixels) {
        return {pixels.begin(), pixels.end()};
    }
    static R::IDirect3DDevice9* Layer(Dx9Renderer& renderer) {
        return static_cast<Dx9LayerDevice*>(renderer.GetDevice())->GetLayerDevice();
    }

    SDL_Window* m_hidden = nullptr;
    std::vector<SDL_Window*> m_shown;
    std::unique_ptr<Dx9Renderer> m_owner;
    std::vector<std::unique_ptr<Dx9Renderer>> m_windows;
};

TEST_F(Dx9Window, TwoWindowsShareTheDeviceAndEachPresentsItsPart) {
    ASSERT_NE(MakeOwner(0), nullptr);
    Dx9Renderer& left = *Open(0, WIDTH, HEIGHT);
    Dx9Renderer& right = *Open(100, WIDTH, HEIGHT);
    EXPECT_EQ(left.GetDevice(), right.GetDevice());
    EXPECT_EQ(m_owner->GetWindowRendererCount(), 2u);

    Clear(left, ColorRGBA(1, 0, 0, 1));
    Show(left);
    Clear(right, ColorRGBA(0, 0, 1, 1));
    Show(right);
    EXPECT_EQ(Colors(Shown(0, WIDTH, HEIGHT)), std::set<std::uint32_t>{0xFF0000});
    EXPECT_EQ(Colors(Shown(1, WIDTH, HEIGHT)), std::set<std::uint32_t>{0x0000FF});

    // The windows share one back buffer: a window draws its whole frame before showing it.
    // Here red with the top-left quarter green; the other window keeps what it showed.
    Clear(left, ColorRGBA(1, 0, 0, 1));
    ASSERT_TRUE(left.BeginScene());
    left.SetBackgroundColor(ColorRGBA(0, 1, 0, 1));
    left.ClearBackBufferRect(0, 0, WIDTH / 2, HEIGHT / 2);
    left.EndScene();
    Show(left);
    const std::vector<std::uint32_t> shown = Shown(0, WIDTH, HEIGHT);
    ASSERT_EQ(shown.size(), std::size_t(WIDTH * HEIGHT));
    EXPECT_EQ(shown.front(), 0x00FF00u) << "top-left";
    EXPECT_EQ(shown.back(), 0xFF0000u) << "bottom-right";
    EXPECT_EQ(Colors(Shown(1, WIDTH, HEIGHT)), std::set<std::uint32_t>{0x0000FF});
}

// A device on a surfaceless context (an owner without a window) cannot share its frames with
// window contexts: presenting shows nothing, says so once in the log and is no failure.
TEST_F(Dx9Window, ADeviceMadeWithoutAWindowShowsNoFrames) {
    ASSERT_NE(MakeOwner(0, false), nullptr);
    Dx9Renderer& window = *Open(0, WIDTH, HEIGHT);
    Clear(window, ColorRGBA(1, 0, 0, 1));
    QOR::Test::LogCapture log;
    Show(window);
    Show(window);
    EXPECT_EQ(log.Count("Dx9LayerDevice: a device made without a window shows no frames\n"), 1);
}

// The application's choice of back end asks each one in turn on one thread: once the
// window system's OpenGL context is current there, the device layer cannot make its own
// current beside it, and the Direct3D 9 back end says why it is no candidate (no failure).
TEST_F(Dx9Window, AProbeBesideAWindowSystemContextSaysWhyItIsNoCandidate) {
    SDL_GLContext current = SDL_GL_CreateContext(m_hidden);
    ASSERT_NE(current, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(m_hidden, current), 0) << SDL_GetError();
    RendererRequest request;
    request.config = {2, 2, 0, 0, 0, 32, 32, nullptr, RA_D3D};
    request.nativeWindow = m_hidden;
    request.probe = true;
    QOR::Test::LogCapture log;
    std::unique_ptr<Renderer> made(RendererFactory::CreateRenderer(RA_D3D, request));
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(log.Count("Direct3D 9 is not a candidate here: its device layer needs an OpenGL "
                        "context of its own, and this thread already draws through the window "
                        "system's context\n"),
              1);
    for (const std::string& line : QOR::Test::LogCapture::Entries())
        EXPECT_EQ(line.find("FAIL"), std::string::npos) << line;
    SDL_GL_MakeCurrent(m_hidden, nullptr);
    SDL_GL_DeleteContext(current);
    // Without the window system's context current, the same request makes the owner.
    std::unique_ptr<Renderer> owner(RendererFactory::CreateRenderer(RA_D3D, request));
    EXPECT_NE(owner, nullptr);
}

TEST_F(Dx9Window, AWiderWindowResetsTheDeviceAndShowsItsWholeWidth) {
    ASSERT_NE(MakeOwner(0), nullptr);
    Dx9Renderer& first = *Open(0, WIDTH, HEIGHT);
    first.TakeDeviceResetFlag();
    Dx9Renderer& wide = *Open(100, 2 * WIDTH, HEIGHT);
    EXPECT_EQ(m_owner->GetPresentParameters().BackBufferWidth, UINT(2 * WIDTH));
    EXPECT_EQ(m_owner->GetLastResult(), D3D_OK) << "the device's reset";
    EXPECT_TRUE(first.TakeDeviceResetFlag());
    Clear(wide, ColorRGBA(0, 1, 0, 1));
    Show(wide);
    EXPECT_EQ(Colors(Shown(1, 2 * WIDTH, HEIGHT)), std::set<std::uint32_t>{0x00FF00});
    // The narrower window still shows its own part of the larger back buffer.
    Clear(first, ColorRGBA(1, 0, 0, 1));
    Show(first);
    EXPECT_EQ(Colors(Shown(0, WIDTH, HEIGHT)), std::set<std::uint32_t>{0xFF0000});
}

// A white triangle with slanted edges on black, drawn straight on the layer's device (the
// transforms are the identity: coordinates are clip space), shown, and the levels of red in
// the window counted.
TEST_F(Dx9Window, MultisampledBackBuffersSmoothEdgesAndMissingCountsAreRefused) {
    struct Vertex {
        float x, y, z;
        DWORD color;
    };
    const Vertex triangle[3] = {{-0.85f, -0.7f, 0.5f, 0xFFFFFFFF},
                                {0.9f, -0.3f, 0.5f, 0xFFFFFFFF},
                                {-0.4f, 0.85f, 0.5f, 0xFFFFFFFF}};
    const struct {
        int kind;
        DWORD samples;
    } CASES[] = {{0, 0}, {1, 2}, {2, 4}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.samples);
        ASSERT_NE(MakeOwner(c.kind), nullptr);
        if (FAILED(m_owner->GetDevice()->CheckDeviceMultiSampleType(R::D3DFMT_A8R8G8B8, 1,
                                                                    c.samples))) {
            ADD_FAILURE() << "the OpenGL driver offers no " << c.samples << " samples";
            continue;
        }
        EXPECT_EQ(DWORD(m_owner->GetPresentParameters().MultiSampleType), c.samples);
        Dx9Renderer& window = *Open(0, WIDTH, WIDTH);
        Clear(window, ColorRGBA(0, 0, 0, 1));
        R::IDirect3DDevice9* layer = Layer(window);
        ASSERT_EQ(layer->BeginScene(), D3D_OK);
        layer->SetRenderState(R::D3DRS_CULLMODE, 1);
        layer->SetRenderState(R::D3DRS_ZENABLE, 0);
        layer->SetFVF(R::D3DFVF_XYZ | R::D3DFVF_DIFFUSE);
        EXPECT_EQ(layer->DrawPrimitiveUP(R::D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)),
                  D3D_OK);
        layer->EndScene();
        Show(window);
        std::set<std::uint32_t> reds;
        for (std::uint32_t pixel : Shown(0, WIDTH, WIDTH)) reds.insert(pixel >> 16);
        if (c.samples == 0) {
            EXPECT_EQ(reds, (std::set<std::uint32_t>{0, 255}));
        } else {
            EXPECT_GE(reds.size(), std::size_t(c.samples + 1)) << "levels along the edges";
        }
        m_windows.clear();
        m_owner.reset();
        for (SDL_Window* shown : m_shown) SDL_DestroyWindow(shown);
        m_shown.clear();
    }

    // An adapter that takes four samples at most: six are refused, the device comes without
    // multisampling and the check's refusal is logged.
    ASSERT_TRUE(R::IDirect3D9::SetCapsProfile("shader-model-2"));
    {
        QOR::Test::LogCapture log;
        MakeOwner(3);
        R::IDirect3D9::SetCapsProfile("driver");
        ASSERT_NE(m_owner, nullptr);
        EXPECT_EQ(m_owner->GetPresentParameters().MultiSampleType, R::D3DMULTISAMPLE_NONE);
        EXPECT_EQ(log.Count("    MultiSampleType check (6 samples) FAILED\n"), 1) << log.All();
    }
    // Nor does a driver that has no six samples or more pass the check.
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    if (most < 6) {
        EXPECT_EQ(m_owner->GetDevice()->CheckDeviceMultiSampleType(R::D3DFMT_A8R8G8B8, 1, 6),
                  D3DERR_NOTAVAILABLE);
    }
}

TEST_F(Dx9Window, AnInjectedLossIsRecoveredByTheNextFrame) {
    ASSERT_NE(MakeOwner(0), nullptr);
    Dx9Renderer& window = *Open(0, WIDTH, HEIGHT);
    Clear(window, ColorRGBA(1, 0, 0, 1));
    Show(window);
    window.TakeDeviceResetFlag();

    Layer(window)->InjectDeviceLoss();
    EXPECT_EQ(m_owner->GetDevice()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    window.DisplayBackBuffer({});
    EXPECT_EQ(window.GetLastResult(), D3DERR_DEVICELOST);

    // The next frame resets the device, sends the window's states again and draws.
    Clear(window, ColorRGBA(0, 0, 1, 1));
    EXPECT_TRUE(window.TakeDeviceResetFlag());
    EXPECT_FALSE(Dx9Renderer::IsDeviceLost());
    EXPECT_EQ(m_owner->GetDevice()->TestCooperativeLevel(), D3D_OK);
    Show(window);
    EXPECT_EQ(Colors(Shown(0, WIDTH, HEIGHT)), std::set<std::uint32_t>{0x0000FF});
}

}  // namespace
}  // namespace QOR
