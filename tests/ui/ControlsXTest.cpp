// A dialog built by a script with every kind of control, in a window of this process under an
// X server (Xvfb in the test command), driven by XTest: hover and clicks give the buttons' and
// check boxes' states and commands, the slider's bar drags, and the text boxes take typed
// text (accented letters, Latin-1 letters whose codes are those of special keys, a character
// beyond the BMP), edit with the special keys, and copy and paste through the desktop's
// clipboard with another program (xclip).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clipboard.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Checkbox.h"
#include "ui/Label.h"
#include "ui/Menu.h"
#include "ui/PopupMenu.h"
#include "ui/RenderWindow.h"
#include "ui/Slider.h"
#include "ui/Style.h"
#include "ui/Textbox.h"
#include "ui/ToolkitClasses.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Last: the X11 headers define macros (Bool, Status) that clash with ordinary names.
#include "support/FocusedWindowFixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace QOR {
namespace {

class DialogWindow : public RenderWindow {
public:
    DialogWindow()
        : RenderWindow("Controls", Rectangle(700, 500, 300, 160), ColorRGBA(0.8f, 0.8f, 0.8f, 1),
                       Window::TYPE_DOCUMENT, 0) {}
    void OnControlCommand(View* control, int32_t kind, int32_t command) override {
        commands.push_back(std::to_string(kind) + ":" + std::to_string(command));
        RenderWindow::OnControlCommand(control, kind, command);
    }
    bool OnCommand(int32_t command) override {
        return probe.Answer(command) || RenderWindow::OnCommand(command);
    }
    std::vector<std::string> commands;
    QOR::Test::MainThreadProbe probe;
};

class DialogApplication : public Application {
public:
    DialogApplication() : Application("QORControlsTest", false, false) {}
};

int LoadDialogClasses(lua_State* L) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    return RegisterToolkitClasses(machine) && Window::RegisterClass(machine) ? 1 : 0;
}

constexpr const char* DIALOG = R"(
    local R, C = QOR.Rectangle, QOR.ColorRGBA
    local white = C(1, 1, 1, 1)
    local controls = {
        QOR.Label(window, "Name:", R(10, 10, 60, 20)),
        QOR.Button(window, "OK", R(10, 40, 60, 20), white, 101),
        QOR.Checkbox(window, "Grid", R(10, 70, 80, 20), white, 102),
        QOR.Slider(window, "Size", R(10, 100, 120, 20), white, 103),
        QOR.PopupMenu(window, "Mode", R(10, 130, 100, 20), white, 104),
        QOR.Textbox(window, "first", R(150, 10, 140, 20), white, 105),
        QOR.Textbox(window, "second", R(150, 40, 140, 20), white, 106, false),
    }
    controls[4]:Setup(0, 10, true, false)
    for _, control in ipairs(controls) do
        assert(window:AddChild(control), tostring(control))
    end
)";

class ControlsXTest : public Test::FocusedWindowFixture<DialogApplication, DialogWindow> {
protected:
    void SetUp() override {
        FocusedWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        VirtualMachine machine(&LoadDialogClasses);
        lua_State* L = machine.GetState();
        ASSERT_NE(L, nullptr);
        ASSERT_TRUE(window->PushToLua(&machine, false));
        lua_setglobal(L, "window");
        ASSERT_EQ(luaL_dostring(L, DIALOG), 0) << lua_tostring(L, -1);
        lua_settop(L, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        label = Find<Label>("Name:");
        button = Find<QOR::Button>("OK");
        check = Find<Checkbox>("Grid");
        slider = Find<Slider>("Size");
        popup = Find<PopupMenu>("Mode");
        first = Find<Textbox>("first");
        second = Find<Textbox>("second");
        ASSERT_TRUE(label && button && check && slider && popup && first && second);
        for (View* view :
             {static_cast<View*>(label), static_cast<View*>(button), static_cast<View*>(check),
              static_cast<View*>(slider), static_cast<View*>(popup), static_cast<View*>(first),
              static_cast<View*>(second)}) {
            view->Fit(Rectangle(0, 0, 300, 160));
        }
        window->OnDisplay();
        Pump(100);
    }
    void TearDown() override {
        if (spareKeycode && display) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(display, spareKeycode, 1, &none, 1);
            XSync(display, False);
        }
        if (window) window->RemoveAllChildren(true);
        FocusedWindowFixture::TearDown();
    }

    template <class C> C* Find(const std::string& title) {
        View* view = window->GetChild(title);
        return view && view->IsDerived(C::TYPE) ? static_cast<C*>(view) : nullptr;
    }

    void Click(int32_t x, int32_t y) {
        MoveTo(x, y);
        Button(true);
        Button(false);
    }
    // Taps a key by its keysym; one that no key carries is put on a spare key first.
    void Tap(KeySym sym, bool shift = false) {
        Focus();
        KeyCode code = XKeysymToKeycode(display, sym);
        if (!code) code = SpareKey(sym);
        ASSERT_NE(code, 0);
        const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
        // The modifiers are read when the key is handled: Shift stays down until then.
        if (shift) {
            XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
            XSync(display, False);
            Pump(60);
        }
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        Pump(60);
        if (shift) {
            XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
            XSync(display, False);
            Pump(60);
        }
    }
    KeyCode SpareKey(KeySym sym) {
        if (!spareKeycode) {
            int low = 0, high = 0, perCode = 0;
            XDisplayKeycodes(display, &low, &high);
            KeySym* map = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perCode);
            for (int code = high; code >= low && !spareKeycode; --code) {
                bool empty = true;
                for (int i = 0; i < perCode; ++i) empty &= map[(code - low) * perCode + i] == 0;
                if (empty) spareKeycode = KeyCode(code);
            }
            XFree(map);
        }
        if (!spareKeycode) return 0;
        XChangeKeyboardMapping(display, spareKeycode, 1, &sym, 1);
        XSync(display, False);
        Pump(100);
        return spareKeycode;
    }
    bool Sent(const std::string& command) const {
        return std::find(window->commands.begin(), window->commands.end(), command) !=
               window->commands.end();
    }

    Label* label = nullptr;
    QOR::Button* button = nullptr;
    Checkbox* check = nullptr;
    Slider* slider = nullptr;
    PopupMenu* popup = nullptr;
    Textbox* first = nullptr;
    Textbox* second = nullptr;
    KeyCode spareKeycode = 0;
};

TEST_F(ControlsXTest, HoverClicksAndDragsGiveTheStatesAndCommands) {
    MoveTo(40, 50);
    ASSERT_TRUE(WaitFor([&] { return button->GetViewState() == Style::VS_HOVER; }));
    Button(true);
    EXPECT_TRUE(WaitFor([&] { return button->GetViewState() == Style::VS_DOWN; }));
    Button(false);
    EXPECT_TRUE(WaitFor([&] { return Sent("0:101"); }));
    EXPECT_EQ(button->GetViewState(), Style::VS_HOVER);

    // Leaving the button for the label: the label becomes the active view.
    MoveTo(40, 20);
    EXPECT_TRUE(WaitFor([&] { return window->GetActiveView() == label; }));
    EXPECT_EQ(button->GetViewState(), Style::VS_DEFAULT);

    Click(20, 80);
    EXPECT_TRUE(WaitFor([&] { return check->IsChecked(); }));
    EXPECT_TRUE(Sent("1:102"));
    // A second press at the same place within the double-click time would be a double click.
    Pump(600);
    Click(20, 80);
    EXPECT_TRUE(WaitFor([&] { return !check->IsChecked(); }));

    // The slider's bar, at the start (value 0), dragged to the right.
    const Rectangle bar = slider->LocalRectToWindow(slider->GetBarRect(), false);
    MoveTo(bar.x + bar.width / 2, bar.y + bar.height / 2);
    ASSERT_TRUE(WaitFor([&] { return slider->GetViewState() == Style::VS_HOVER; }));
    Button(true);
    ASSERT_TRUE(WaitFor([&] { return slider->IsPressed(); })) << "the press reached the bar";
    // Half the travel (120 - 12 pixels) to the right: half the range.
    MoveTo(bar.x + bar.width / 2 + 54, bar.y + 4);
    Button(false);
    EXPECT_TRUE(WaitFor([&] { return !slider->IsPressed(); }));
    float value = 0;
    EXPECT_TRUE(slider->GetValue(value));
    EXPECT_EQ(value, 5.0f);
    EXPECT_TRUE(Sent("2:103"));
}

TEST_F(ControlsXTest, APopupMenuClickChoosesAnItem) {
    popup->GetMenu()->AddItem("Solid", 201);
    popup->GetMenu()->AddItem("Wire", 202);
    MoveTo(40, 140);
    ASSERT_TRUE(WaitFor([&] { return popup->GetViewState() == Style::VS_HOVER; }));
    // The menu's loop runs in this thread: another one picks the second item once it shows.
    std::thread keys([] {
        Display* other = XOpenDisplay(nullptr);
        if (!other) return;
        QOR::Test::WaitUntil([&] { return QOR::Test::MenuWindows(other).size() == 1; });
        for (KeySym key : {XK_Down, XK_Down, XK_Return}) {
            XTestFakeKeyEvent(other, XKeysymToKeycode(other, key), True, CurrentTime);
            XTestFakeKeyEvent(other, XKeysymToKeycode(other, key), False, CurrentTime);
        }
        XSync(other, False);
        XCloseDisplay(other);
    });
    Button(true);
    keys.join();
    Button(false);
    EXPECT_TRUE(WaitFor([&] { return Sent("4:202"); })) << "the chosen item's command";
    EXPECT_EQ(popup->GetSelection(), 202);
}

TEST_F(ControlsXTest, TextBoxesTakeTypedTextAndTheClipboard) {
    Click(200, 20);
    ASSERT_TRUE(WaitFor([&] { return first->HasFocus(); }));
    window->commands.clear();
    // Letters whose codes are those of End (163), Right (167), F1 (240) to F12 (251), and a
    // character beyond the BMP.
    const KeySym typed[] = {XK_a,   XK_eacute,     XK_sterling,    XK_section,
                            XK_eth, XK_odiaeresis, XK_ucircumflex, 0x101F600};
    for (KeySym sym : typed) Tap(sym);
    const std::string expected =
        "a\xC3\xA9\xC2\xA3\xC2\xA7\xC3\xB0\xC3\xB6\xC3\xBB\xF0\x9F\x98\x80";
    EXPECT_TRUE(WaitFor([&] { return first->GetText() == expected; })) << first->GetText();
    EXPECT_EQ(first->GetCaret(), 9);
    EXPECT_EQ(window->commands.size(), 9u) << "one command for each typed UTF-16 unit";

    // Special keys edit: the pair goes in one Backspace; Escape and F1 insert nothing.
    Tap(XK_BackSpace);
    Tap(XK_Escape);
    Tap(XK_F1);
    Tap(XK_Home);
    Tap(XK_Right);
    Tap(XK_Delete);
    EXPECT_TRUE(WaitFor([&] {
        return first->GetText() == "a\xC2\xA3\xC2\xA7\xC3\xB0\xC3\xB6\xC3\xBB";
    })) << first->GetText();
    Tap(XK_End, true);
    EXPECT_TRUE(WaitFor([&] { return first->GetSelectionEnd() == 6; }));
    EXPECT_EQ(first->GetSelectionStart(), 1);

    // Copy to another program.
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xclip";
    ASSERT_TRUE(first->EditCopy());
    EXPECT_EQ(QOR::Test::CommandOutput("xclip -selection clipboard -o -t UTF8_STRING"),
              "\xC2\xA3\xC2\xA7\xC3\xB0\xC3\xB6\xC3\xBB");

    // Paste what another program put over the second box's selection.
    FILE* input = popen("xclip -selection clipboard -t UTF8_STRING -i >/dev/null 2>&1", "w");
    ASSERT_NE(input, nullptr);
    std::fputs("\xC3\xBC\xF0\x9F\x98\x80!", input);
    pclose(input);
    for (int tries = 0; tries < 50 && Platform::OwnsClipboard(); ++tries) Pump(50);
    Click(200, 50);
    ASSERT_TRUE(WaitFor([&] { return second->HasFocus(); }));
    EXPECT_FALSE(first->HasFocus());
    Tap(XK_x);
    Tap(XK_y);
    Tap(XK_Left, true);
    EXPECT_TRUE(second->CanPaste());
    EXPECT_TRUE(second->EditPaste());
    EXPECT_EQ(second->GetText(), "x\xC3\xBC\xF0\x9F\x98\x80!");
    EXPECT_EQ(second->GetCaret(), 5);

    // The window takes the clipboard back, so that no xclip outlives the test.
    if (window->AcquireClipboard()) {
        window->PutClipboardItemData(0, "Standard Text", "", 0);
        window->ReleaseClipboard();
    }
    Platform::ShutDownClipboard();
}

TEST_F(ControlsXTest, TextDraggedOutOfOneTextBoxIsCopiedIntoAnother) {
    first->SetText("drag me");
    second->SetText("into");
    Click(160, 20);
    ASSERT_TRUE(WaitFor([&] { return first->HasFocus(); }));
    Tap(XK_Home);
    Tap(XK_End, true);
    ASSERT_TRUE(WaitFor([&] { return first->GetSelectionEnd() == 7; }));
    // Held on the selection past the drag delay (and past the double-click time of the click
    // before), then carried to the end of the other box's text. A press-and-hold drag runs the
    // desktop's drag loop inside the event pump until the button comes up, so the rest of the
    // gesture comes from a second connection of its own while this thread pumps: each move
    // once the drag took the one before.
    Pump(600);
    MoveTo(165, 20);
    DialogWindow* target = window.Get();
    const std::vector<QOR::Test::DragPoint> path =
        QOR::Test::DragPoint::Path(*target, {{200, 35}, {285, 50}, {286, 50}});
    std::thread gesture([target, path] {
        Display* other = XOpenDisplay(nullptr);
        if (!other) return;
        target->probe.Await(*target, [target] { return target->IsDragging(); });
        for (const QOR::Test::DragPoint& point : path) {
            XTestFakeMotionEvent(other, -1, point.screenX, point.screenY, CurrentTime);
            XSync(other, False);
            target->probe.Await(*target, [&] { return point.Reached(*target); });
        }
        XTestFakeButtonEvent(other, 1, False, CurrentTime);
        XSync(other, False);
        XCloseDisplay(other);
    });
    Focus();
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    const bool dropped = WaitFor([&] { return second->GetText() == "intodrag me"; });
    gesture.join();
    Pump(200);
    EXPECT_TRUE(dropped) << second->GetText();
    EXPECT_EQ(first->GetText(), "drag me") << "a drag to another view copies";
    EXPECT_TRUE(second->HasFocus());
    EXPECT_EQ(second->GetCaret(), 4) << "before the dropped text";
    EXPECT_EQ(second->GetDropCaret(), -1);
}

}  // namespace
}  // namespace QOR
