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
#include "support/FocusedWindowFixture.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The driver's and the desktop libraries' lasting allocations are suppressed by
// ProgramTest.cpp for the whole test program.

namespace QOR {
namespace {

using Clock = std::chrono::steady_clock;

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

class ViewXTest : public QOR::Test::FocusedWindowFixture<ViewsApplication, PanelWindow> {
protected:
    void SetUp() override {
        FocusedWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Build();
    }
    void TearDown() override {
        if (window) window->RemoveAllChildren(true);
        FocusedWindowFixture::TearDown();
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
