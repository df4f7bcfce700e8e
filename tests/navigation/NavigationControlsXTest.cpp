// The compass and the navigator box under the X server (Xvfb): pointer drags, the wheel and
// keys sent with XTest give the values of the controls and the commands they send (part code
// 8 for the compass, 7 for the box, each with its own command id).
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

    // Presses and releases a button (4 and 5 turn the wheel) where the pointer is.
    void Click(unsigned int button) {
        Focus();
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
        Pump(150);
    }
    // The key with a modifier key held.
    void KeyWith(KeySym modifier, KeySym key) {
        Focus();
        const KeyCode held = XKeysymToKeycode(display, modifier);
        XTestFakeKeyEvent(display, held, True, CurrentTime);
        XSync(display, False);
        Pump(50);
        Key(key);
        XTestFakeKeyEvent(display, held, False, CurrentTime);
        XSync(display, False);
        Pump(50);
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

TEST_F(NavigationControlsXTest, WheelKeysAndZoomDragsGiveTheTapesValuesAndCommands) {
    MoveTo(100, 20);
    ASSERT_TRUE(WaitFor([&] { return window->GetActiveView() == compass; }));
    for (float key : {3.0f, 8.0f}) compass->GetMarks()[key].value = key;
    // Each step from the server: the spacing and value it leaves and the commands it sends.
    // The wheel, the arrows up and down and typed "+" and "-" zoom without a command; digits
    // send two commands each; pages, Home and End visit the marks with one.
    enum Kind {
        WHEEL,
        KEY,
        SHIFTED
    };
    struct Step {
        Kind kind;
        unsigned long what;  // a button or a key
        int32_t spacing;
        float value;
        size_t commands;
        const char* name;
    } const steps[] = {
        {WHEEL, 4, 105, 0, 0, "wheel forward"},
        {WHEEL, 5, 100, 0, 0, "wheel backward"},
        {KEY, XK_KP_Add, 115, 0, 0, "typed +"},
        {KEY, XK_Up, 130, 0, 0, "up arrow"},
        {KEY, XK_Down, 115, 0, 0, "down arrow"},
        {KEY, XK_minus, 100, 0, 0, "typed - outside an entry"},
        {KEY, XK_1, 100, 1, 2, "digit 1"},
        {KEY, XK_2, 100, 12, 2, "digit 2 continues the entry"},
        {KEY, XK_minus, 100, -12, 2, "typed - negates the entry"},
        {KEY, XK_Next, 100, 3, 1, "page down: the first mark above"},
        {KEY, XK_Next, 100, 8, 1, "page down: the next mark"},
        {KEY, XK_Next, 100, 3, 1, "page down on the last: the first"},
        {KEY, XK_End, 100, 8, 1, "end: the last mark"},
        {KEY, XK_Home, 100, 3, 1, "home: the first mark"},
        {SHIFTED, XK_Right, 100, 13, 1, "shift right: ten up"},
        {KEY, XK_z, 100, 0, 2, "z: back to zero"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t before = sink.received.size();
        if (step.kind == WHEEL) {
            Click(static_cast<unsigned int>(step.what));
        } else if (step.kind == SHIFTED) {
            KeyWith(XK_Shift_L, step.what);
        } else {
            Key(step.what);
        }
        EXPECT_TRUE(WaitFor([&] { return compass->GetSpacing() == step.spacing; }))
            << compass->GetSpacing();
        EXPECT_FLOAT_EQ(compass->GetValue(), step.value);
        EXPECT_EQ(sink.received.size() - before, step.commands);
        for (size_t i = before; i < sink.received.size(); ++i) {
            EXPECT_EQ(sink.received[i].part, Control::PART_COMPASS);
            EXPECT_EQ(sink.received[i].command, 5);
        }
    }

    // A drag with CTRL zooms: 40 pixels left widens the graduations by 40, value unchanged.
    const size_t beforeZoom = sink.received.size();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XSync(display, False);
    Pump(50);
    Button(true);
    ASSERT_TRUE(WaitFor([&] { return compass->IsTracking(); }));
    MoveTo(60, 20);
    Button(false);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(WaitFor([&] { return !compass->IsTracking(); }));
    EXPECT_EQ(compass->GetSpacing(), 140);
    EXPECT_FLOAT_EQ(compass->GetValue(), 0.0f);
    EXPECT_EQ(sink.received.size(), beforeZoom) << "a zoom sends no command";

    // The navigator box: a press and release on the frame moves nothing and sends nothing;
    // a drag past the box's corner stops the 50 x 50 frame at the far corner.
    MoveTo(210 + 10, 10);
    ASSERT_TRUE(WaitFor([&] { return box->IsHoveringFrame(); }));
    const size_t beforeBox = sink.received.size();
    Button(true);
    ASSERT_TRUE(WaitFor([&] { return box->IsDragging(); }));
    Button(false);
    ASSERT_TRUE(WaitFor([&] { return !box->IsDragging(); }));
    EXPECT_EQ(sink.received.size(), beforeBox);
    Pump(600);  // past the double-click time
    Button(true);
    ASSERT_TRUE(WaitFor([&] { return box->IsDragging(); }));
    MoveTo(210 + 60, 60);
    MoveTo(315, 115);
    Button(false);
    ASSERT_TRUE(WaitFor([&] { return !box->IsDragging(); }));
    EXPECT_EQ(box->GetFrame().x, 50);
    EXPECT_EQ(box->GetFrame().y, 50);
    ASSERT_GT(sink.received.size(), beforeBox);
    for (size_t i = beforeBox; i < sink.received.size(); ++i) {
        EXPECT_EQ(sink.received[i].part, Control::PART_NAVIGATORBOX);
        EXPECT_EQ(sink.received[i].command, 9);
    }
}

}  // namespace
}  // namespace QOR
