// Views in a window of this process under an X server (Xvfb in the test command), driven by
// XTest: hovering activates a panel and shows its hint, the split view's divider drags and
// can be pinned, an icon-bar click sends its key to the window and the sink, keys reach the
// text handler before the active view, and losing the activation while the divider is held
// releases it, and a button click sends its command.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "object/Main.h"
#include "platform/MessageQueue.h"
#include "platform/WindowSystem.h"
#include "support/TempDir.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/IconBar.h"
#include "ui/RenderWindow.h"
#include "ui/SimpleView.h"
#include "ui/SplitView.h"
#include "ui/Style.h"
#include "ui/WindowProc.h"

// Last: the X11 headers define macros (Bool, Status) that clash with ordinary names.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The driver's and the desktop libraries' lasting allocations are suppressed by
// ProgramTest.cpp for the whole test program.

namespace QOR {
namespace {

using Clock = std::chrono::steady_clock;

// Tests that move the keyboard focus take turns across the processes that share the server.
class FocusLock {
public:
    FocusLock() {
        const std::string path = "/tmp/qor-test-focus-" + std::to_string(getuid()) + ".lock";
        m_file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_file >= 0) flock(m_file, LOCK_EX);
    }
    ~FocusLock() {
        if (m_file >= 0) close(m_file);
    }
    FocusLock(const FocusLock&) = delete;
    FocusLock& operator=(const FocusLock&) = delete;

private:
    int m_file = -1;
};

// A panel that writes down the keys it is offered and answers them as told.
class KeyPanel : public SimpleView {
public:
    KeyPanel(RenderWindow* window, const std::string& title, const ColorRGBA& color,
             std::vector<std::string>& journal)
        : SimpleView(window, title, Rectangle(0, 0, 1, 1), color, true), m_journal(journal) {
        SetAnchorMode(AM_FIT);
    }
    bool OnKeyDown(int32_t key, int32_t, int32_t) override {
        m_journal.push_back(GetName() + " " + std::to_string(key));
        return consumes;
    }
    bool consumes = false;

private:
    std::vector<std::string>& m_journal;
};

class Sink : public EventHandler {
public:
    void OnControlCommand(View*, int32_t part, int32_t command) override {
        received.push_back(std::to_string(part) + ":" + std::to_string(command));
    }
    std::vector<std::string> received;
};

class PanelWindow : public RenderWindow {
public:
    PanelWindow()
        : RenderWindow("Panels", Rectangle(860, 600, 200, 150), ColorRGBA(0, 0, 0, 1),
                       Window::TYPE_DOCUMENT, 0) {}
    bool OnCommand(int32_t command) override {
        commands.push_back(command);
        return RenderWindow::OnCommand(command);
    }
    std::vector<int32_t> commands;
};

class ViewsApplication : public Application {
public:
    ViewsApplication() : Application("QORViewsTest", false, false) {}
};

class ViewXTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the test command runs Xvfb)";
        if (!Object::FindFactory("ViewContainer")) Main::Initialize();
        savedPrefix = System::LogPrefix;
        setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", (folder.Path() + "/data").c_str(), 1);
        Application::SetStartsEngineServices(false);
        application = std::make_unique<ViewsApplication>();
        ASSERT_TRUE(application->Initialize(false));
        window = new PanelWindow;
        window->SetRenderer(application->CreateMasterContext(window.Get(), 0, false));
        ASSERT_NE(window->GetRenderer(), nullptr);
        ASSERT_TRUE(application->AddWindow(window.Get(), true));
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        for (int waited = 0; waited < 5000 && !window->GetNativeWindow()->active; waited += 100)
            Pump(100);
        ASSERT_TRUE(window->GetNativeWindow()->active) << "the window did not get the focus";
        Build();
    }
    void TearDown() override {
        if (window) window->RemoveAllChildren(true);
        if (application) application->Terminate(false);
        application.reset();
        window = nullptr;
        Application::SetStartsEngineServices(true);
        std::snprintf(System::LogPrefix, sizeof System::LogPrefix, "%s", savedPrefix.c_str());
        if (display) XCloseDisplay(display);
        Platform::Message message;
        while (Platform::MessageQueue::Main().Pop(message)) {}
    }

    // A root panel over the window: a split view above (A at the left, B at the right) and
    // an icon bar of two text items below.
    void Build() {
        root = new SimpleView(window.Get(), "root", Rectangle(0, 0, 200, 150),
                              ColorRGBA(0.3f, 0.3f, 0.3f, 1), true);
        root->SetBorders(0, 0, 0, 30);
        root->SetHint("root");
        ASSERT_TRUE(window->AddChild(root));
        split = new SplitView(window.Get(), "split", Rectangle(0, 0, 1, 1), ColorRGBA(1, 1, 1, 1),
                              false, 0.5f, false, false, 1, 4);
        split->SetAnchorMode(View::AM_FIT);
        a = new KeyPanel(window.Get(), "a", ColorRGBA(1, 0, 0, 1), keys);
        b = new KeyPanel(window.Get(), "b", ColorRGBA(0, 0, 1, 1), keys);
        a->SetHint("panel a");
        ASSERT_TRUE(split->AddChildren(a, b));
        ASSERT_TRUE(root->AddChild(split));
        bar =
            new IconBar(window.Get(), "bar", Rectangle(0, 125, 200, 20), ColorRGBA(0, 0.5f, 0, 1));
        ASSERT_TRUE(root->AddChild(bar));
        ASSERT_TRUE(bar->AddTextItem("1", 4001, "first"));
        ASSERT_TRUE(bar->AddTextItem("2", 4002, "second"));
        bar->SetPlacement(View::AM_W);
        bar->SetMessageSink(&sink);
        root->Fit(Rectangle(0, 0, 200, 150));
        window->OnDisplay();
        Pump(100);
    }

    void Pump(int milliseconds) {
        const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        Platform::Message message;
        while (Clock::now() < end) {
            if (Platform::MessageQueue::Main().Pop(message) ||
                Platform::GetWindowSystem().GetMessage(message, 10)) {
                WindowProc(message.window, message.message, message.first, message.second);
            }
        }
    }
    // Waits until the condition holds (events may take a while on a loaded machine).
    bool WaitFor(const std::function<bool()>& done) {
        for (int waited = 0; waited < 5000 && !done(); waited += 50) Pump(50);
        return done();
    }
    ::Window XWindow() {
        auto* sdl = static_cast<SDL_Window*>(
            Platform::GetWindowSystem().GetNativeObject(window->GetWindowHandle()));
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!sdl || !SDL_GetWindowWMInfo(sdl, &info)) return 0;
        return info.info.x11.window;
    }
    void Focus() {
        const ::Window own = XWindow();
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (!own || focus == own) return;
        XSetInputFocus(display, own, RevertToParent, CurrentTime);
        XSync(display, False);
        Pump(100);
    }
    void MoveTo(int32_t x, int32_t y) {
        window->WindowToScreen(x, y);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
        Pump(100);
    }
    void Button(bool down) {
        Focus();
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XSync(display, False);
        Pump(100);
    }

    FocusLock lock;
    QOR::Test::TempDir folder;
    std::string savedPrefix;
    std::unique_ptr<ViewsApplication> application;
    ObjectPointer<PanelWindow> window;
    Display* display = nullptr;
    std::vector<std::string> keys;
    Sink sink;
    SimpleView* root = nullptr;
    SplitView* split = nullptr;
    KeyPanel* a = nullptr;
    KeyPanel* b = nullptr;
    IconBar* bar = nullptr;
};

TEST_F(ViewXTest, HoverActivatesAPanelAndShowsItsHint) {
    MoveTo(40, 60);
    EXPECT_TRUE(WaitFor([&] { return window->GetActiveView() == a; }));
    EXPECT_EQ(window->GetHint(), "panel a");
    MoveTo(150, 60);
    EXPECT_TRUE(WaitFor([&] { return window->GetActiveView() == b; }));
    EXPECT_EQ(window->GetHint(), "") << "b has no hint; a's was cleared";
}

TEST_F(ViewXTest, TheDividerDragsAndCanBePinned) {
    MoveTo(100, 60);
    ASSERT_TRUE(WaitFor([&] { return split->IsHovering(); }));
    EXPECT_EQ(window->GetHint(), "LeftClick+Drag: Resize view horizontally");
    Button(true);
    ASSERT_TRUE(WaitFor([&] { return split->IsDragging(); }));
    MoveTo(50, 60);
    EXPECT_TRUE(WaitFor([&] { return split->GetRatio() == 0.25f; })) << split->GetRatio();
    Button(false);
    EXPECT_TRUE(WaitFor([&] { return !split->IsDragging(); }));
    EXPECT_EQ(window->GetTrackView(), nullptr);
    EXPECT_EQ(a->GetRect().width, 49);

    split->SetFixed(100, true);
    root->Fit(Rectangle(0, 0, 200, 150));
    window->OnDisplay();
    MoveTo(100, 60);
    Pump(200);
    EXPECT_FALSE(split->IsHovering()) << "a pinned divider does not move";
}

TEST_F(ViewXTest, AnIconBarClickSendsItsKeyToTheWindowAndTheSink) {
    MoveTo(8, 135);
    ASSERT_TRUE(WaitFor([&] { return bar->GetHoveredItem() == 0; }));
    EXPECT_EQ(window->GetHint(), "first");
    Button(true);
    Button(false);
    EXPECT_TRUE(WaitFor([&] { return !window->commands.empty(); }));
    EXPECT_EQ(sink.received, std::vector<std::string>{"5:4001"});
    EXPECT_EQ(window->commands, std::vector<int32_t>{4001});
}

TEST_F(ViewXTest, AButtonClickSendsItsCommand) {
    auto* button = new QOR::Button(window.Get(), "ok", Rectangle(110, 127, 40, 16),
                                   ColorRGBA(0.5f, 0.5f, 0.5f, 1), 77, false, false);
    // A title after the icon bar's: the button sees the pointer before the bar beneath it.
    ASSERT_TRUE(root->AddChild(button));
    button->SetMessageSink(&sink);
    root->Fit(Rectangle(0, 0, 200, 150));
    window->OnDisplay();

    MoveTo(130, 135);
    ASSERT_TRUE(WaitFor([&] { return button->GetViewState() == Style::VS_HOVER; }));
    Button(true);
    EXPECT_TRUE(WaitFor([&] { return button->GetViewState() == Style::VS_DOWN; }));
    Button(false);
    EXPECT_TRUE(WaitFor([&] { return !window->commands.empty(); }));
    EXPECT_EQ(sink.received, std::vector<std::string>{"0:77"});
    EXPECT_EQ(window->commands, std::vector<int32_t>{77});
    EXPECT_EQ(button->GetViewState(), Style::VS_HOVER);
}

TEST_F(ViewXTest, KeysReachTheTextHandlerFirstThenTheActiveView) {
    MoveTo(40, 60);
    ASSERT_TRUE(WaitFor([&] { return window->GetActiveView() == a; }));
    window->SetActiveTextHandler(b);
    Focus();
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_x), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_x), False, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(WaitFor([&] { return keys.size() >= 2; }));
    EXPECT_EQ(keys, (std::vector<std::string>{"b 120", "a 120"}));
    keys.clear();
    b->consumes = true;
    Focus();
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_y), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_y), False, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(WaitFor([&] { return !keys.empty(); }));
    Pump(100);
    EXPECT_EQ(keys, std::vector<std::string>{"b 121"});
}

TEST_F(ViewXTest, LosingActivationWhileDraggingReleasesTheDivider) {
    MoveTo(100, 60);
    ASSERT_TRUE(WaitFor([&] { return split->IsHovering(); }));
    Button(true);
    ASSERT_TRUE(WaitFor([&] { return split->IsDragging(); }));
    // Another window takes the focus while the button is held.
    const int screen = DefaultScreen(display);
    const ::Window other =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 50, 50, 0, 0, 0);
    XMapRaised(display, other);
    XSync(display, False);
    Pump(200);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(WaitFor([&] { return !window->GetNativeWindow()->active; }));
    EXPECT_TRUE(WaitFor([&] { return !split->IsDragging(); }));
    EXPECT_EQ(window->GetTrackView(), nullptr);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XDestroyWindow(display, other);
    XSync(display, False);
    Pump(100);
}

}  // namespace
}  // namespace QOR
