// What a render window shows under an X server (Xvfb in the test command): whole frames drawn
// straight into the window's buffer, frames of a part drawn over the picture kept before,
// the picture read back after a whole frame, the window's frame buffer made only once a
// picture must be kept, a window whose buffer cannot take whole frames (anti-aliased)
// showing the same, a part drawn after another window (an open menu) drew with its own
// context, and a menu bar whose moved highlight is drawn over the bar shown.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "object/Main.h"
#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "renderer/RendererFactory.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "ui/Menu.h"
#include "ui/MenuBar.h"
#include "ui/MenuPopup.h"
#include "ui/RenderWindow.h"
#include "ui/SimpleView.h"

#include "support/StyleTestSupport.h"

// Last: the X11 headers define macros (Bool, Status) that clash with ordinary names.
#include "support/FocusedWindowFixture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace QOR {
namespace {

constexpr int WIDTH = 96;
constexpr int HEIGHT = 64;

using RGB = std::array<int, 3>;

RGB Bytes(const ColorRGBA& color) {
    auto byte = [](float c) { return int(c * 255.0f + 0.5f); };
    return {byte(color.r), byte(color.g), byte(color.b)};
}

class RenderWindowPresent : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the test command runs Xvfb)";
        if (!Object::FindFactory("Node")) Main::Initialize();
        master = new RenderWindow("HiddenMasterContext", Rectangle(0, 0, 16, 16),
                                  ColorRGBA(0, 0, 0, 1), Window::TYPE_DOCUMENT, 0);
        RendererRequest request;
        request.config = {2, 2, 0, 0, 0, 16, 16, nullptr, RA_UNKNOWN};
        request.nativeWindow =
            Platform::GetWindowSystem().GetNativeObject(master->GetWindowHandle());
        request.probe = true;
        Renderer* masterRenderer = RendererFactory::CreateRenderer(RA_OPENGL, request);
        if (!masterRenderer) GTEST_SKIP() << "no OpenGL context";
        masterRenderer->Activate();
        // The helper shapes the 2D drawing uses are the master's.
        masterRenderer->EnsureResources();
        master->SetRenderer(masterRenderer);
    }

    void TearDown() override {
        if (window) window->OnTerminate();
        window = nullptr;
        master = nullptr;
    }

    // A window of three panels: the root's grey with a red and a blue panel on it.
    void Open(int multisampling) {
        window = new RenderWindow("Present", Rectangle(420, 310, WIDTH, HEIGHT), background,
                                  Window::TYPE_DOCUMENT, 0);
        RendererRequest request;
        request.config = {2,         2, 0, 1, multisampling, WIDTH, HEIGHT, master->GetRenderer(),
                          RA_UNKNOWN};
        request.nativeWindow =
            Platform::GetWindowSystem().GetNativeObject(window->GetWindowHandle());
        window->SetRenderer(RendererFactory::CreateRenderer(RA_OPENGL, request));
        Renderer* renderer = window->GetRenderer();
        ASSERT_NE(renderer, nullptr);
        // Views draw with the active renderer.
        renderer->MakeCurrent(true);
        renderer->Activate();
        renderer->EnsureResources();
        window->OnInitialize();
        root = new SimpleView(window.Get(), "root", Rectangle(0, 0, WIDTH, HEIGHT), grey, false);
        window->AddChild(root);
        left = new SimpleView(window.Get(), "left", Rectangle(8, 8, 32, 48), red, false);
        right = new SimpleView(window.Get(), "right", Rectangle(56, 8, 32, 48), blue, false);
        root->AddChild(left);
        root->AddChild(right);
        root->Fit(Rectangle(0, 0, WIDTH, HEIGHT));
        window->Show();
        Platform::GetWindowSystem().Raise(window->GetWindowHandle(), false);
        ASSERT_TRUE(Mapped(*window, wm));
    }

    // The window's X11 side, once the server says the window is mapped.
    static bool Mapped(Window& shown, SDL_SysWMinfo& info) {
        auto* sdl = static_cast<SDL_Window*>(
            Platform::GetWindowSystem().GetNativeObject(shown.GetWindowHandle()));
        SDL_VERSION(&info.version);
        if (!sdl || !SDL_GetWindowWMInfo(sdl, &info)) return false;
        XWindowAttributes attributes{};
        for (int wait = 0; wait < 500; ++wait) {
            XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes);
            if (attributes.map_state == IsViewable) return true;
            SDL_Delay(10);
        }
        return false;
    }

    // Every pixel of a rectangle of the window as the server shows it.
    static std::vector<unsigned long> Pixels(const SDL_SysWMinfo& info, int width, int height,
                                             int top = 0) {
        XSync(info.info.x11.display, False);
        XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, top,
                                  unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        std::vector<unsigned long> shown;
        if (!image) return shown;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) shown.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        }
        XDestroyImage(image);
        return shown;
    }

    // Black painted over the window behind the program's back, as a picture the server lost.
    static void Scribble(const SDL_SysWMinfo& info, int width, int height) {
        Display* display = info.info.x11.display;
        GC gc = XCreateGC(display, info.info.x11.window, 0, nullptr);
        XSetForeground(display, gc, BlackPixel(display, DefaultScreen(display)));
        XFillRectangle(display, info.info.x11.window, gc, 0, 0, unsigned(width), unsigned(height));
        XFreeGC(display, gc);
        XSync(display, False);
    }

    // The bar the X server shows with each of those titles open (-1: none), each drawn whole
    // with its strip made anew first.
    std::map<int32_t, std::vector<unsigned long>> BarsDrawnWhole(
        std::initializer_list<int32_t> opens) {
        std::map<int32_t, std::vector<unsigned long>> whole;
        for (int32_t open : opens) {
            window->SetOpenBarMenu(open);
            window->GetRenderer()->SetFrameTop(0);
            window->InvalidateMenuBar();
            EXPECT_TRUE(window->PaintMenuBar()) << "title " << open;
            whole[open] = Bar();
        }
        return whole;
    }
    // A menu of one item for each title, on the window's bar.
    void AddMenus(std::initializer_list<const char*> titles) {
        for (const char* title : titles) {
            auto menu = std::make_unique<Menu>(title);
            menu->AddItem("Item", 1);
            window->AddMenu(std::move(menu));
        }
    }
    void WholeFrame() {
        root->SetNeedsDisplay(true, false);
        window->Invalidate(nullptr, true);
        window->OnDisplay();
    }

    // The panel drawn again in its new colour, as a frame of that part only.
    void Repaint(SimpleView* view, const ColorRGBA& color) {
        view->SetBackgroundColor(color);
        view->RequestDisplay();
        window->OnDisplay();
    }

    // The colours the window shows at the root's corner and the two panels' middles.
    std::vector<RGB> Shown() {
        window->GetRenderer()->MakeCurrent(true);
        XSync(wm.info.x11.display, False);
        XImage* image = XGetImage(wm.info.x11.display, wm.info.x11.window, 0, 0, WIDTH, HEIGHT,
                                  AllPlanes, ZPixmap);
        std::vector<RGB> shown;
        if (!image) return shown;
        for (auto [x, y] : {std::pair{2, 2}, std::pair{24, 32}, std::pair{72, 32}}) {
            const unsigned long pixel = XGetPixel(image, x, y);
            shown.push_back(
                {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)});
        }
        XDestroyImage(image);
        return shown;
    }

    // Every pixel of the window's top rows, where its menu bar lies.
    std::vector<unsigned long> Bar() {
        window->GetRenderer()->MakeCurrent(true);
        return Pixels(wm, WIDTH, MenuBar::HEIGHT);
    }

    // The same places in the renderer's picture read back (rows from the bottom, BGRA).
    std::vector<RGB> ReadBack() {
        std::vector<uint8_t> pixels(size_t(WIDTH) * HEIGHT * 4);
        window->GetRenderer()->ReadBackBuffer(pixels.data());
        std::vector<RGB> read;
        for (auto [x, y] : {std::pair{2, 2}, std::pair{24, 32}, std::pair{72, 32}}) {
            const uint8_t* p = &pixels[(size_t(HEIGHT - 1 - y) * WIDTH + size_t(x)) * 4];
            // Words of B G R A from the high byte down: bytes A R G B in memory.
            read.push_back({p[1], p[2], p[3]});
        }
        return read;
    }

    ::QOR::Test::FocusTurn turn;  // no other test's window over this one while it is read
    ::QOR::Test::StyleScope styles;
    ObjectPointer<RenderWindow> master, window;
    SimpleView *root = nullptr, *left = nullptr, *right = nullptr;
    SDL_SysWMinfo wm{};
    // Steps of 51/255, which every buffer holds exactly.
    const ColorRGBA background{0.2f, 0.2f, 0.4f, 1}, grey{0.6f, 0.6f, 0.6f, 1},
        red{0.8f, 0.2f, 0.2f, 1}, blue{0.2f, 0.2f, 0.8f, 1}, green{0.2f, 0.8f, 0.4f, 1},
        yellow{1.0f, 0.8f, 0.2f, 1};
};

TEST_F(RenderWindowPresent, WholeFramesGoStraightToTheWindowAndPartsDrawOverThePictureShown) {
    Open(0);
    auto& renderer = static_cast<OpenGLRenderer&>(*window->GetRenderer());
    WholeFrame();
    // This window's buffer has the renderer's depth and stencil: no copy of the frame.
    EXPECT_FALSE(renderer.IsPictureKept());
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(grey), Bytes(red), Bytes(blue)}));

    // A part after a whole frame: the rest of the window stays as it was shown.
    Repaint(left, green);
    EXPECT_TRUE(renderer.IsPictureKept());
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(grey), Bytes(green), Bytes(blue)}));
    Repaint(right, yellow);
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(grey), Bytes(green), Bytes(yellow)}));

    // Uncovered (an expose) and redrawn whole, then a part again.
    WholeFrame();
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(grey), Bytes(green), Bytes(yellow)}));
    Repaint(right, blue);
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(grey), Bytes(green), Bytes(blue)}));
    EXPECT_EQ(window->GetPresentedFrames(), 5u);
}

TEST_F(RenderWindowPresent, APartThatHoldsTheWholeClientIsDrawnAsAWholeFrame) {
    Open(0);
    auto& renderer = static_cast<OpenGLRenderer&>(*window->GetRenderer());
    WholeFrame();
    Repaint(left, green);
    ASSERT_TRUE(renderer.IsPictureKept());
    // The root's own request covers the client: straight into the window, no copy.
    Repaint(root, yellow);
    EXPECT_FALSE(renderer.IsPictureKept());
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(yellow), Bytes(green), Bytes(blue)}));
    // A part after it still draws over the picture shown.
    Repaint(right, red);
    EXPECT_TRUE(renderer.IsPictureKept());
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(yellow), Bytes(green), Bytes(red)}));
}

TEST_F(RenderWindowPresent, ThePictureReadAfterAWholeFrameIsTheOneShown) {
    Open(0);
    WholeFrame();
    Repaint(left, green);
    WholeFrame();
    ASSERT_FALSE(static_cast<OpenGLRenderer*>(window->GetRenderer())->IsPictureKept());
    const std::vector<RGB> expected{Bytes(grey), Bytes(green), Bytes(blue)};
    EXPECT_EQ(ReadBack(), expected);
    EXPECT_EQ(Shown(), expected);
    // Read again from the picture now kept, and a part drawn over it.
    EXPECT_EQ(ReadBack(), expected);
    Repaint(right, yellow);
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(grey), Bytes(green), Bytes(yellow)}));
}

TEST_F(RenderWindowPresent, TheFrameBufferIsMadeOnlyWhenAPictureMustBeKept) {
    Open(0);
    auto& renderer = static_cast<OpenGLRenderer&>(*window->GetRenderer());
    const std::vector<RGB> first{Bytes(grey), Bytes(red), Bytes(blue)};
    // A first frame drawn straight into the window needs no buffer of the window's size.
    WholeFrame();
    EXPECT_EQ(renderer.GetWindowFramebuffer(), 0u);
    EXPECT_EQ(Shown(), first);
    // Read back before any picture was kept: the buffer is made and drawn then.
    EXPECT_EQ(ReadBack(), first);
    EXPECT_NE(renderer.GetWindowFramebuffer(), 0u);
    Repaint(right, yellow);
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(grey), Bytes(red), Bytes(yellow)}));
}

TEST_F(RenderWindowPresent, APartAfterAnotherWindowDrewShowsThePictureNotAnEmptyBuffer) {
    Open(0);
    auto& renderer = static_cast<OpenGLRenderer&>(*window->GetRenderer());
    WholeFrame();
    ASSERT_EQ(renderer.GetWindowFramebuffer(), 0u);
    // A menu opened over the window (below the places read) draws with a context of its own;
    // the window's next frame makes its own context current again, which makes its frame
    // buffer.
    ObjectPointer<RenderWindow> menu =
        new RenderWindow("Menu", Rectangle(464, 350, 40, 30), yellow, Window::TYPE_BORDERLESS, 0);
    RendererRequest request;
    request.config = {2, 2, 0, 1, 0, 40, 30, master->GetRenderer(), RA_UNKNOWN};
    request.nativeWindow = Platform::GetWindowSystem().GetNativeObject(menu->GetWindowHandle());
    menu->SetRenderer(RendererFactory::CreateRenderer(RA_OPENGL, request));
    ASSERT_NE(menu->GetRenderer(), nullptr);
    menu->GetRenderer()->MakeCurrent(true);
    menu->OnInitialize();
    menu->Show();
    menu->OnDisplay();
    renderer.Activate();

    // The part is drawn over the picture shown, not over the new, empty buffer.
    Repaint(left, green);
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(grey), Bytes(green), Bytes(blue)}));
    // And so after the menu closed.
    menu->OnTerminate();
    menu = nullptr;
    Repaint(right, yellow);
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(grey), Bytes(green), Bytes(yellow)}));
    EXPECT_EQ(ReadBack(), (std::vector<RGB>{Bytes(grey), Bytes(green), Bytes(yellow)}));
}

TEST_F(RenderWindowPresent, AnAntiAliasedWindowCopiesItsFramesAndShowsTheSame) {
    Open(1);
    auto& renderer = static_cast<OpenGLRenderer&>(*window->GetRenderer());
    if (renderer.GetMultisampling() == 0) GTEST_SKIP() << "no multisampled frame buffer";
    WholeFrame();
    EXPECT_TRUE(renderer.IsPictureKept());
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(grey), Bytes(red), Bytes(blue)}));
    Repaint(left, green);
    EXPECT_EQ(Shown(), (std::vector<RGB>{Bytes(grey), Bytes(green), Bytes(blue)}));
}

TEST_F(RenderWindowPresent, AMenuBarsMovedHighlightShowsAsTheBarDrawnWhole) {
    Open(0);
    AddMenus({"F", "E", "V"});
    WholeFrame();
    // The bar of each highlight drawn whole: its strip made anew first.
    std::map<int32_t, std::vector<unsigned long>> whole = BarsDrawnWhole({-1, 0, 1, 2});
    for (const auto& [open, bar] : whole) ASSERT_EQ(bar.size(), size_t(WIDTH * MenuBar::HEIGHT));
    EXPECT_NE(whole[-1], whole[0]);
    EXPECT_NE(whole[0], whole[1]);
    EXPECT_NE(whole[1], whole[2]);
    // The highlight moved over the bar as it stands, to the titles beside, away and back.
    for (int32_t open : {0, 1, 2, -1, 1, -1, 2}) {
        window->SetOpenBarMenu(open);
        EXPECT_TRUE(window->PaintMenuBar());
        EXPECT_EQ(Bar(), whole[open]) << "highlight on " << open;
    }
    // A bar that changed nothing is not drawn again; one drawn but not shown yet is shown.
    window->InvalidateMenuBar();
    EXPECT_FALSE(window->PaintMenuBar());
    EXPECT_EQ(Bar(), whole[2]);
    window->SetOpenBarMenu(0);
    EXPECT_TRUE(window->PaintMenuBar(false));
    EXPECT_EQ(Bar(), whole[2]);
    window->InvalidateMenuBar();
    EXPECT_TRUE(window->PaintMenuBar(false));
    window->InvalidateMenuBar();
    EXPECT_FALSE(window->PaintMenuBar());
    EXPECT_EQ(Bar(), whole[0]);
    // Titles that changed draw the bar whole.
    ASSERT_TRUE(window->RemoveMenu("V"));
    EXPECT_TRUE(window->PaintMenuBar());
}

// Titles shown once plain and once highlighted are put again from the pixels read then: the
// window shows the bar as drawn whole, and so do the whole frames, the displays of what the
// server lost and the drawings of titles after such puts. A title disabled or another font
// draws them anew.
TEST_F(RenderWindowPresent, TitlesShownBeforeShowAsTheBarDrawnWholeAfterEveryChange) {
    Open(0);
    AddMenus({"F", "E", "View"});
    WholeFrame();
    Renderer& renderer = *window->GetRenderer();
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"as made", [] {}},
        {"a title disabled",
         [&] {
             window->GetBarMenus()[1]->Disable();
             window->InvalidateMenuBar();
         }},
        {"another font",
         [&] {
             renderer.MakeCurrent(true);
             ASSERT_TRUE(renderer.SetFont(0, "DejaVu Sans", 15, true, false));
             window->InvalidateMenuBar();
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        change.make();
        std::map<int32_t, std::vector<unsigned long>> whole = BarsDrawnWhole({-1, 0, 1, 2});
        // Each title shown highlighted and plain once, then again, away and back.
        for (int32_t open : {0, -1, 1, -1, 2, -1, 0, 1, 2, 0, -1, 2, 1}) {
            window->SetOpenBarMenu(open);
            EXPECT_TRUE(window->PaintMenuBar());
            EXPECT_EQ(Bar(), whole[open]) << "highlight on " << open;
        }
        // A whole frame, and the bar shown again after the server lost it.
        WholeFrame();
        EXPECT_EQ(Bar(), whole[1]);
        window->SetOpenBarMenu(2);
        EXPECT_TRUE(window->PaintMenuBar());
        Scribble(wm, WIDTH, MenuBar::HEIGHT);
        window->Invalidate(nullptr, true);
        window->OnDisplay();
        EXPECT_EQ(Bar(), whole[2]);
        // Titles drawn over a strip that titles were put to, shown with the next frame.
        window->SetOpenBarMenu(0);
        EXPECT_TRUE(window->PaintMenuBar());
        window->SetOpenBarMenu(1);
        EXPECT_TRUE(window->PaintMenuBar(false));
        WholeFrame();
        EXPECT_EQ(Bar(), whole[1]);
        window->SetOpenBarMenu(-1);
        EXPECT_TRUE(window->PaintMenuBar());
        EXPECT_EQ(Bar(), whole[-1]);
    }
}

TEST_F(RenderWindowPresent, ADisplayWithNothingToDrawShowsThePictureAndItsBarAgain) {
    Open(0);
    AddMenus({"F", "E"});
    WholeFrame();
    ASSERT_TRUE(window->PaintMenuBar());
    Repaint(left, green);
    const int rows = MenuBar::HEIGHT + HEIGHT;
    window->GetRenderer()->MakeCurrent(true);
    const std::vector<unsigned long> picture = Pixels(wm, WIDTH, rows);
    ASSERT_EQ(picture.size(), size_t(WIDTH * rows));

    // Another window with a context of its own, away from this one.
    ObjectPointer<RenderWindow> other =
        new RenderWindow("Other", Rectangle(620, 420, 40, 30), yellow, Window::TYPE_BORDERLESS, 0);
    RendererRequest request;
    request.config = {2, 2, 0, 1, 0, 40, 30, master->GetRenderer(), RA_UNKNOWN};
    request.nativeWindow = Platform::GetWindowSystem().GetNativeObject(other->GetWindowHandle());
    other->SetRenderer(RendererFactory::CreateRenderer(RA_OPENGL, request));
    ASSERT_NE(other->GetRenderer(), nullptr);
    other->GetRenderer()->MakeCurrent(true);
    other->OnInitialize();
    other->Show();
    other->OnDisplay();

    // What the server lost is shown again, whichever context is current as the window
    // displays: the first time and the times after.
    const uint64_t presented = window->GetPresentedFrames();
    const auto showAgain = [&](const std::vector<unsigned long>& expected) {
        for (bool otherCurrent : {false, true, true, false}) {
            SCOPED_TRACE(otherCurrent ? "another window's context current" : "its own current");
            (otherCurrent ? other : window)->GetRenderer()->MakeCurrent(true);
            Scribble(wm, WIDTH, rows);
            window->OnDisplay();
            window->GetRenderer()->MakeCurrent(true);
            EXPECT_EQ(Pixels(wm, WIDTH, rows), expected);
        }
    };
    showAgain(picture);
    // A highlight moved on the bar shows the strip alone; the displays after show it too.
    window->SetOpenBarMenu(1);
    ASSERT_TRUE(window->PaintMenuBar());
    window->GetRenderer()->MakeCurrent(true);
    const std::vector<unsigned long> highlighted = Pixels(wm, WIDTH, rows);
    EXPECT_NE(highlighted, picture);
    showAgain(highlighted);
    EXPECT_EQ(window->GetPresentedFrames(), presented + 8);
    // Something to draw is drawn, not shown as it was (the first place read is in the bar).
    Repaint(right, yellow);
    const std::vector<RGB> shown = Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], Bytes(green));
    EXPECT_EQ(shown[2], Bytes(yellow));
    other->OnTerminate();
}

TEST_F(RenderWindowPresent, AMenusMovedHighlightShowsAsTheMenuDrawnWholeAndAllOfItWhenShownAgain) {
    Menu menu("Edit");
    menu.AddItem("Cut\tCtrl+X", 1);
    menu.AddItem("Copy", 2);
    menu.AddSeparator();
    menu.AddItem("Paste", 3);
    menu.AddItem("Delete", 4);
    menu.MarkItem(3, true);
    menu.DisableItem(4);
    const MenuLayout layout = MenuLayout::Measure(menu, master->GetRenderer());
    ObjectPointer<MenuPopup> popup = new MenuPopup(layout, 600, 300);
    RendererRequest request;
    request.config = {2,         2, 0, 1, 0, layout.width, layout.height, master->GetRenderer(),
                      RA_UNKNOWN};
    request.nativeWindow = Platform::GetWindowSystem().GetNativeObject(popup->GetWindowHandle());
    popup->SetRenderer(RendererFactory::CreateRenderer(RA_OPENGL, request));
    ASSERT_NE(popup->GetRenderer(), nullptr);
    popup->OnInitialize();
    popup->Show();
    SDL_SysWMinfo info{};
    ASSERT_TRUE(Mapped(*popup, info));
    popup->OnDisplay();

    // The menu drawn whole with each highlight.
    std::map<int32_t, std::vector<unsigned long>> whole;
    for (int32_t row : {-1, 0, 1, 3}) {
        popup->SetHighlight(row);
        popup->Invalidate(nullptr, false);
        popup->OnDisplay();
        whole[row] = Pixels(info, layout.width, layout.height);
        ASSERT_EQ(whole[row].size(), size_t(layout.width) * size_t(layout.height));
    }
    EXPECT_NE(whole[-1], whole[0]);
    EXPECT_NE(whole[0], whole[1]);
    EXPECT_NE(whole[1], whole[3]);
    // The highlight moved row to row, away and back.
    for (int32_t row : {0, 3, 1, -1, 3, 0}) {
        popup->SetHighlight(row);
        popup->OnDisplay();
        EXPECT_EQ(Pixels(info, layout.width, layout.height), whole[row]) << "row " << row;
    }
    // Hidden and shown again, the window shows nothing of the menu: a moved highlight then
    // shows all of it.
    popup->Hide();
    popup->Show();
    ASSERT_TRUE(Mapped(*popup, info));
    Scribble(info, layout.width, layout.height);
    popup->SetHighlight(1);
    popup->OnDisplay();
    EXPECT_EQ(Pixels(info, layout.width, layout.height), whole[1]);
    popup->OnTerminate();
}

}  // namespace
}  // namespace QOR
