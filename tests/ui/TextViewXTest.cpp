// A text view in a window of this process under an X server (Xvfb in the test command), driven
// by XTest: a press focuses, a drag and a double click select, Shift and Control keys move and
// extend, typing replaces the selection, and copy and paste go through the desktop's clipboard
// (xclip on the other side).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clipboard.h"
#include "ui/Application.h"
#include "ui/RenderWindow.h"
#include "ui/TextView.h"

// Last: the X11 headers define macros (Bool, Status) that clash with ordinary names.
#include "support/FocusedWindowFixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace QOR {
namespace {

class TextWindow : public RenderWindow {
public:
    TextWindow()
        : RenderWindow("Texts", Rectangle(700, 500, 220, 140), ColorRGBA(0, 0, 0, 1),
                       Window::TYPE_DOCUMENT, 0) {}
};

class TextApplication : public Application {
public:
    TextApplication() : Application("QORTextViewTest", false, false) {}
};

class TextViewXTest : public QOR::Test::FocusedWindowFixture<TextApplication, TextWindow> {
protected:
    void SetUp() override {
        FocusedWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const Rectangle rect(10, 10, 200, 120);
        view = new TextView(window.Get(), "text", rect, ColorRGBA(1, 1, 1, 1));
        ASSERT_TRUE(window->AddChild(view));
        view->Fit(rect);
        view->SetText("hello world\nsecond line\nthird");
        ASSERT_GT(view->GetLineHeight(), 0) << "the renderer's font";
        window->OnDisplay();
        Pump(100);
    }
    void TearDown() override {
        if (window) window->RemoveAllChildren(true);
        FocusedWindowFixture::TearDown();
    }

    // Window coordinates of a character boundary, in the middle of its line.
    void MoveTo(int32_t line, int32_t column) {
        const int32_t height = view->GetLineHeight();
        int32_t x = 10 + int32_t(view->GetColumnX(line, column));
        int32_t y = 10 + line * height + height / 2;
        window->WindowToScreen(x, y);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
        Pump(100);
    }
    void Button(bool down) {
        Focus();
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XSync(display, False);
        Pump(80);
    }
    void Click(int32_t line, int32_t column) {
        MoveTo(line, column);
        Button(true);
        Button(false);
    }
    void Key(KeySym key, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False,
                          CurrentTime);
        XSync(display, False);
    }
    // A key pressed and released with the modifier keys held.
    // The modifiers are read when the key is handled, so they are held a while around it.
    void Press(KeySym key, const std::vector<KeySym>& held = {}) {
        Focus();
        for (KeySym modifier : held) Key(modifier, true);
        Pump(50);
        Key(key, true);
        Key(key, false);
        Pump(150);
        for (KeySym modifier : held) Key(modifier, false);
        Pump(50);
    }
    // Focuses the view with a first press, then waits out the double-click time. A press
    // that reaches the window before the server has given it the input focus is lost, so
    // the press is repeated until the view has the focus.
    void FocusView() {
        for (int attempt = 0; attempt < 5 && !view->IsFocused(); ++attempt) {
            Click(0, 0);
            WaitFor([&] { return view->IsFocused(); });
        }
        ASSERT_TRUE(view->IsFocused());
        Pump(600);
    }

    TextView* view = nullptr;
};

TEST_F(TextViewXTest, DragAndDoubleClickSelect) {
    FocusView();
    EXPECT_EQ(window->GetTextHandler(), view);
    MoveTo(0, 1);
    Button(true);
    MoveTo(0, 5);
    MoveTo(1, 3);
    EXPECT_TRUE(WaitFor([&] { return view->GetSelectedText() == "ello world\nsec"; }))
        << view->GetSelectedText();
    Button(false);
    EXPECT_TRUE(WaitFor([&] { return !view->IsSelecting(); }));
    EXPECT_EQ(window->GetTrackView(), nullptr);
    Pump(600);

    // Both clicks reach the server at once, well inside the double-click time however long
    // the handling of the first takes.
    MoveTo(0, 8);
    Focus();
    for (const Bool down : {True, False, True, False})
        XTestFakeButtonEvent(display, 1, down, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(WaitFor([&] { return view->GetSelectedText() == "world"; }))
        << view->GetSelectedText();
}

TEST_F(TextViewXTest, ShiftAndControlKeysMoveAndExtend) {
    FocusView();
    Press(XK_Right, {XK_Shift_L});
    Press(XK_Right, {XK_Shift_L});
    Press(XK_Right, {XK_Shift_L});
    EXPECT_TRUE(WaitFor([&] { return view->GetSelectedText() == "hel"; }))
        << view->GetSelectedText();
    Press(XK_Right, {XK_Control_L});
    EXPECT_TRUE(WaitFor([&] { return view->GetCaret() == TextPosition{0, 6}; }));
    EXPECT_FALSE(view->HasSelection());
    Press(XK_End, {XK_Control_L, XK_Shift_L});
    EXPECT_TRUE(WaitFor([&] { return view->GetSelectedText() == "world\nsecond line\nthird"; }))
        << view->GetSelectedText();
    Press(XK_x);
    EXPECT_TRUE(WaitFor([&] { return view->GetLineQuantity() == 1; }));
    EXPECT_EQ(view->GetLine(0).text, "hello x");
    Press(XK_BackSpace);
    Press(XK_Return);
    EXPECT_TRUE(WaitFor([&] { return view->GetLineQuantity() == 2; }));
    EXPECT_EQ(view->GetText(), "hello \n\n");
}

TEST_F(TextViewXTest, CopyAndPasteThroughTheClipboard) {
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xclip";
    FocusView();
    Press(XK_End, {XK_Shift_L});
    ASSERT_TRUE(WaitFor([&] { return view->GetSelectedText() == "hello world"; }));
    EXPECT_TRUE(view->CanCopy());
    ASSERT_TRUE(view->EditCopy());
    EXPECT_EQ(QOR::Test::CommandOutput("xclip -selection clipboard -o -t UTF8_STRING"),
              "hello world");

    // Put by another program: pasted over the selection, the caret before it.
    FILE* input = popen("xclip -selection clipboard -t UTF8_STRING -i >/dev/null 2>&1", "w");
    ASSERT_NE(input, nullptr);
    const std::string theirs = "caf\xc3\xa9\nline";
    std::fwrite(theirs.data(), 1, theirs.size(), input);
    pclose(input);
    ASSERT_TRUE(WaitFor([&] { return view->CanPaste(); }));
    for (int tries = 0; tries < 50; ++tries) {
        if (QOR::Test::CommandOutput("xclip -selection clipboard -o -t UTF8_STRING") == theirs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(view->EditPaste());
    EXPECT_EQ(view->GetText(), "caf\xc3\xa9\nline\nsecond line\nthird\n");
    EXPECT_EQ(view->GetCaret(), (TextPosition{0, 0}));
    EXPECT_TRUE(view->EditCut() == false) << "nothing selected";

    // The window takes the clipboard back, so that no xclip outlives the test.
    if (window->AcquireClipboard()) {
        window->PutClipboardItemData(0, "Standard Text", "", 0);
        window->ReleaseClipboard();
    }
    Platform::ShutDownClipboard();
}

}  // namespace
}  // namespace QOR
