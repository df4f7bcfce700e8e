// The About window under Xvfb: Ctrl+C typed on the keyboard (XTest) puts the text selected with
// the pointer on the desktop's clipboard, read back through the platform's clipboard.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/Clipboard.h"
#include "support/BuildDataApplication.h"
#include "support/FocusedWindowFixture.h"
#include "support/WindowPixels.h"
#include "system/System.h"
#include "ui/TextView.h"
#include "viewer/QORAboutWindow.h"

namespace QOR {
namespace {

class AboutApplication : public Test::BuildDataApplication {
public:
    AboutApplication() : BuildDataApplication("QORViewer") {}
};

class AboutWindow : public QORAboutWindow {
public:
    AboutWindow()
        : QORAboutWindow("About QORViewer", Rectangle(60, 60, 420, 320), nullptr,
                         Window::TYPE_FLOATING, Window::ATTR_RESIZABLE) {}
};

class QORAboutWindowXTest
    : public ::QOR::Test::FocusedWindowFixture<AboutApplication, AboutWindow> {
protected:
    void TearDown() override {
        // The window takes the clipboard back empty, so that nothing of the test stays there.
        if (window && window->AcquireClipboard()) {
            window->PutClipboardItemData(0, TextView::TEXT_TYPE, "", 0);
            window->ReleaseClipboard();
        }
        Platform::ShutDownClipboard();
        FocusedWindowFixture::TearDown();
    }

    TextView& Text() { return *window->GetTextView(); }

    // Puts the marker text on the clipboard, as another copy would have.
    void PutMarker() {
        ASSERT_TRUE(window->AcquireClipboard());
        ASSERT_TRUE(window->PutClipboardItemData(0, TextView::TEXT_TYPE, MARKER, 6));
        window->ReleaseClipboard();
    }
    static std::string Clipboard() {
        std::string bytes;
        return Platform::ReadClipboard("UTF8_STRING", bytes) ? bytes : "(nothing)";
    }

    // Drags the pointer over the first line of the text, from its left edge to the right.
    void SelectFirstLine() {
        const Rectangle rect = Text().GetRect();
        // Inside the text's margin: its borders.
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        Text().GetBorders(left, top, right, bottom);
        const int32_t y = rect.y + top + 6;
        MoveTo(rect.x + left, y);
        Button(true);
        MoveTo(rect.x + rect.width / 2, y);
        MoveTo(rect.x + rect.width - 6, y);
        Button(false);
    }
    // Types Ctrl with the key, the window focused. The modifiers are read when the key is
    // handled, so Ctrl is held a while around it.
    void ControlKey(KeySym key) {
        Focus();
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        XSync(display, False);
        Pump(50);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        Pump(150);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        XSync(display, False);
        Pump(50);
    }

    static constexpr const char* MARKER = "marker";
};

// Ctrl+C copies the selected text; without a selection the clipboard keeps what it held.
TEST_F(QORAboutWindowXTest, ControlCCopiesTheSelectedText) {
    ASSERT_NE(window->GetTextView(), nullptr);
    PutMarker();
    ControlKey(XK_c);
    EXPECT_EQ(Clipboard(), MARKER) << "nothing selected, nothing copied";

    SelectFirstLine();
    ASSERT_TRUE(WaitFor([&] { return Text().HasSelection(); })) << "no selection by the pointer";
    const std::string selected = Text().GetSelectedText();
    EXPECT_EQ(std::string(Text().GetText()).rfind(selected, 0), 0u) << selected;
    EXPECT_NE(selected.find("QORViewer version"), std::string::npos) << selected;
    ControlKey(XK_c);
    EXPECT_TRUE(WaitFor([&] { return Clipboard() == selected; })) << Clipboard();
}

// The window shows its text on a plain background: no line runs past the view's width (no
// horizontal scroll bar), and the margins around the text hold one colour, free of any pattern.
TEST_F(QORAboutWindowXTest, TheTextSitsOnAPlainBackgroundInsideItsMargins) {
    ASSERT_NE(window->GetTextView(), nullptr);
    Pump(200);
    const QOR::Test::WindowFrame frame = QOR::Test::ReadWindowFrame(*window, "qor_about_window");
    ASSERT_GT(frame.width, 0);
    EXPECT_FALSE(Text().HasHorizontalBar())
        << "widest line " << Text().GetWidestWidth() << " in " << Text().GetRect().width;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Text().GetBorders(left, top, right, bottom);
    const Rectangle rect = Text().GetWindowRect();
    // The left margin, from below the top margin to above the bottom one, and the top margin
    // across the width left of the vertical bar.
    std::map<uint32_t, int> colours;
    const auto count = [&](int x, int y) {
        const uint8_t* p = &frame.rgba[(size_t(y) * size_t(frame.width) + size_t(x)) * 4];
        ++colours[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
    };
    for (int y = rect.y + 2; y < rect.y + rect.height - 2; ++y)
        for (int x = rect.x + 2; x < rect.x + left - 1; ++x) count(x, y);
    for (int y = rect.y + 2; y < rect.y + top - 1; ++y)
        for (int x = rect.x + 2; x < rect.x + rect.width - Text().GetPartSize() - 2; ++x)
            count(x, y);
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.size(), 1u) << "the margins show a pattern";
}

}  // namespace
}  // namespace QOR
