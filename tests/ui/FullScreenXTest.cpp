// Full screen under an X server (Xvfb in the test command), with each back end: entering it
// makes the window's client area cover the screen (the menu bar lies above the screen's top)
// and the renderer follows the new size; leaving it gives the window back its place and size.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "renderer/RendererFactory.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/MenuBar.h"
#include "ui/RenderWindow.h"

// Last: the X headers define macros that clash with names of ours.
#include "support/FocusedWindowFixture.h"

namespace QOR {
namespace {

class FullScreenWindow : public RenderWindow {
public:
    FullScreenWindow()
        : RenderWindow("Full", Rectangle(150, 120, 240, 160), ColorRGBA(0, 0, 0, 1),
                       Window::TYPE_DOCUMENT, 0) {}
};

class FullScreenApplication : public Application {
public:
    FullScreenApplication() : Application("QORFullScreenTest", false, false) {}
};

// The program's back ends as they were registered at start-up (tests of the framework put
// test doubles in their place meanwhile).
class ProgramBackends : public testing::Environment {
public:
    void SetUp() override {
        for (const RendererFactory::Entry& entry : RendererFactory::GetEntries())
            Entries().push_back(entry);
    }
    static std::vector<RendererFactory::Entry>& Entries() {
        static std::vector<RendererFactory::Entry> entries;
        return entries;
    }
};
[[maybe_unused]] testing::Environment* const g_programBackends =
    testing::AddGlobalTestEnvironment(new ProgramBackends);

// Only the program's back end under test is registered while the application starts, so
// that its master is of that back end; the registrations are given back afterwards.
class FullScreen : public QOR::Test::FocusedWindowFixture<FullScreenApplication, FullScreenWindow>,
                   public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        before = RendererFactory::GetEntries();
        for (const RendererFactory::Entry& entry : before)
            RendererFactory::Unregister(entry.apiKind);
        for (const RendererFactory::Entry& entry : ProgramBackends::Entries()) {
            if (entry.apiKind == GetParam()) Register(entry);
        }
        if (!RendererFactory::Find(GetParam())) GTEST_SKIP() << "the back end is not built";
        // The Direct3D 9 device draws through an OpenGL context of its own, which it cannot
        // make while a context of the window system (an earlier test's) is current here.
        if (GetParam() == RA_D3D && SDL_WasInit(SDL_INIT_VIDEO) && SDL_GL_GetCurrentContext())
            SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
        FocusedWindowFixture::SetUp();
    }
    void TearDown() override {
        FocusedWindowFixture::TearDown();
        for (const RendererFactory::Entry& entry : RendererFactory::GetEntries())
            RendererFactory::Unregister(entry.apiKind);
        for (const RendererFactory::Entry& entry : before) Register(entry);
    }
    static void Register(const RendererFactory::Entry& entry) {
        RendererFactory::Register(entry.apiKind, entry.name, entry.create, entry.scriptClass);
        RendererFactory::SetShareLists(entry.apiKind, entry.shareLists);
    }

    std::array<int32_t, 4> Client() {
        std::array<int32_t, 4> rect{};
        Platform::GetWindowSystem().GetClientRect(window->GetWindowHandle(), rect[0], rect[1],
                                                  rect[2], rect[3]);
        return rect;
    }
    // Waits until the client area and the renderer show the rectangle.
    ::testing::AssertionResult Becomes(const std::array<int32_t, 4>& rect) {
        Renderer* renderer = window->GetRenderer();
        const auto there = [&] {
            return Client() == rect && renderer->GetWidth() == rect[2] &&
                   renderer->GetHeight() == rect[3];
        };
        if (WaitFor(there)) return ::testing::AssertionSuccess();
        const std::array<int32_t, 4> now = Client();
        return ::testing::AssertionFailure()
               << "client " << now[0] << "," << now[1] << " " << now[2] << "x" << now[3]
               << ", renderer " << renderer->GetWidth() << "x" << renderer->GetHeight();
    }

    std::vector<RendererFactory::Entry> before;
};

TEST_P(FullScreen, CoversTheScreenAndGivesTheWindowItsPlaceBack) {
    ASSERT_EQ(window->GetRenderer()->GetApiKind(), GetParam());
    auto file = std::make_unique<Menu>("File");
    file->AddItem("Open", 36874);
    ASSERT_TRUE(window->AddMenu(std::move(file)));
    Pump(300);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(Platform::GetWindowSystem().GetDisplaySize(width, height));
    const std::array<int32_t, 4> windowed = Client();
    ASSERT_NE(windowed, (std::array<int32_t, 4>{0, 0, width, height}));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(application->EnterFullScreen(window.Get()));
        EXPECT_TRUE(Application::IsFullScreen());
        EXPECT_TRUE(window->GetRenderer()->IsFullscreen());
        EXPECT_TRUE(Becomes({0, 0, width, height}));
        // The bar keeps its rows above the client area.
        EXPECT_EQ(Platform::GetWindowSystem().GetFrameTop(window->GetWindowHandle()),
                  MenuBar::HEIGHT);

        EXPECT_FALSE(application->LeaveFullScreen(window.Get()));
        EXPECT_FALSE(Application::IsFullScreen());
        EXPECT_FALSE(window->GetRenderer()->IsFullscreen());
        EXPECT_TRUE(Becomes(windowed));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, FullScreen, testing::Values(RA_OPENGL, RA_D3D),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == RA_OPENGL ? "OpenGL" : "Direct3D9");
                         });

}  // namespace
}  // namespace QOR
