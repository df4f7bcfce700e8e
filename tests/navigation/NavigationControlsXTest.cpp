// The compass and the navigator box under the X server (Xvfb): pointer drags and keys sent
// with XTest give the values of the controls and the commands they send (part code 8 for
// the compass, 7 for the box, each with its own command id).
#include <gtest/gtest.h>

#include "navigation/Compass.h"
#include "navigation/NavigatorBox.h"
#include "ui/ControlTestFixture.h"
#include "ui/RenderWindow.h"

// Last: the X headers define macros that clash with names of ours.
#include "support/FocusedWindowFixture.h"

namespace QOR {
namespace {

class ControlsWindow : public RenderWindow {
public:
    ControlsWindow()
        : RenderWindow("Navigation controls", Rectangle(600, 380, 320, 120), ColorRGBA(0, 0, 0, 1),
                       Window::TYPE_DOCUMENT, 0) {}
};

class ControlsApplication : public Application {
public:
    ControlsApplication() : Application("QORNavigationControlsTest", false, false) {}
};

class NavigationControlsXTest
    : public QOR::Test::FocusedWindowFixture<ControlsApplication, ControlsWindow> {
protected:
    void SetUp() override {
        FocusedWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        compass = new Compass(window.Get(), "compass", Rectangle(0, 0, 200, 40),
                              ColorRGBA(0, 0, 0, 1), 5);
        compass->SetWarp(false);
        box = new NavigatorBox(window.Get(), "box", Rectangle(210, 0, 100, 100),
                               ColorRGBA(0, 0, 0, 1), 9);
        for (Control* control : {static_cast<Control*>(compass), static_cast<Control*>(box)}) {
            ASSERT_TRUE(window->AddChild(control));
            control->SetMessageSink(&sink);
        }
        box->SetRect(Rectangle(210, 0, 100, 100));
        box->SetFrameScale(0.5f, 0.5f);  // 50 x 50 at the box's corner
        window->OnDisplay();
        Pump(100);
    }
    void TearDown() override {
        if (window) window->RemoveAllChildren(true);
        FocusedWindowFixture::TearDown();
    }
    // Whether the last command came from the part with the id.
    bool LastIs(int32_t part, int32_t id) const {
        return !sink.received.empty() && sink.received.back().part == part &&
               sink.received.back().command == id;
    }
    void Key(KeySym key) {
        Focus();
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        Pump(150);
    }

    QOR::Test::CommandSink sink;
    Compass* compass = nullptr;
    NavigatorBox* box = nullptr;
};

TEST_F(NavigationControlsXTest, DragsAndKeysSendTheControlsCommands) {
    MoveTo(100, 20);
    ASSERT_TRUE(WaitFor([&] { return window->GetActiveView() == compass; }));
    Button(true);
    ASSERT_TRUE(WaitFor([&] { return compass->IsTracking(); }));
    MoveTo(50, 20);  // the tape pulled 50 pixels left: 5 units up
    Button(false);
    ASSERT_TRUE(WaitFor([&] { return !compass->IsTracking(); }));
    EXPECT_FLOAT_EQ(compass->GetValue(), 5.0f);
    EXPECT_TRUE(LastIs(Control::PART_COMPASS, 5));
    const size_t afterDrag = sink.received.size();

    // The right arrow, a special key, steps the value and sends the command again.
    Key(XK_Right);
    EXPECT_TRUE(WaitFor([&] { return compass->GetValue() > 5.0f; }));
    EXPECT_GT(sink.received.size(), afterDrag);
    EXPECT_TRUE(LastIs(Control::PART_COMPASS, 5));

    // The navigator box's frame dragged 20 pixels right and 10 down (one window per process:
    // both controls in one run).
    const size_t compassCommands = sink.received.size();
    const Rectangle origin = box->GetFrame();
    MoveTo(210 + 10, 10);
    ASSERT_TRUE(WaitFor([&] { return box->IsHoveringFrame(); }));
    Button(true);
    ASSERT_TRUE(WaitFor([&] { return box->IsDragging(); }));
    MoveTo(210 + 30, 20);
    Button(false);
    ASSERT_TRUE(WaitFor([&] { return !box->IsDragging(); }));
    const Rectangle moved = box->GetFrame();
    EXPECT_EQ(moved.x - origin.x, 20);
    EXPECT_EQ(moved.y - origin.y, 10);
    ASSERT_GT(sink.received.size(), compassCommands);
    for (size_t i = compassCommands; i < sink.received.size(); ++i) {
        const auto& command = sink.received[i];
        EXPECT_EQ(command.part, Control::PART_NAVIGATORBOX);
        EXPECT_EQ(command.command, 9);
    }
}

}  // namespace
}  // namespace QOR
