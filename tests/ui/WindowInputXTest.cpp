// Input into a window of the framework under an X server (Xvfb in the test command): keys,
// buttons and the wheel sent through XTest reach the window as the window procedure promises;
// the clipboard is shared with other programs; popup menus and the menu bar answer the
// keyboard and the pointer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "object/Main.h"
#include "platform/Clipboard.h"
#include "platform/KeyCodes.h"
#include "platform/Media.h"
#include "platform/MessageQueue.h"
#include "platform/WindowSystem.h"
#include "scripting/VirtualMachine.h"
#include "support/TempDir.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/MenuBar.h"
#include "ui/MenuPopup.h"
#include "ui/RenderWindow.h"
#include "ui/TimerService.h"
#include "ui/ToolkitClasses.h"
#include "ui/WindowProc.h"

// Last: the X11 headers define macros (Bool, Status) that clash with ordinary names.
// Includes the X headers, which come after ours.
#include "support/FocusedWindowFixture.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Fontconfig, D-Bus (opened by SDL's video) and the GL driver keep what they allocate for the
// life of the process: none of it is a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\n"
           "leak:libLLVM\n";
}

namespace QOR {
namespace {

// ---- Input into a window of this process ------------------------------------------------------

// Placed away from the top-left corner, where the back end's window tests read what their
// windows show.
class InputWindow : public RenderWindow {
public:
    InputWindow()
        : RenderWindow("Input", Rectangle(900, 700, 200, 150), ColorRGBA(0, 0, 0, 1),
                       Window::TYPE_DOCUMENT, 0) {}
    bool OnKeyDown(int32_t key, int32_t, int32_t) override {
        return Note(std::string("down ") + std::to_string(key));
    }
    bool OnKeyUp(int32_t key, int32_t, int32_t) override {
        return Note(std::string("up ") + std::to_string(key));
    }
    bool OnModifiers(int32_t modifiers) override {
        journal.push_back("mods " + std::to_string(modifiers));
        return true;
    }
    void OnTimerEvent(double, uint32_t id) override {
        if (journal.empty() || journal.back() != "tick " + std::to_string(id))
            journal.push_back("tick " + std::to_string(id));
    }
    bool OnCommand(int32_t command) override {
        if (probe.Answer(command)) return true;
        journal.push_back("command " + std::to_string(command));
        return true;
    }
    bool OnMouseClick(int32_t button, int32_t state, int32_t, int32_t, int32_t) override {
        journal.push_back("click " + std::to_string(button) + " " + std::to_string(state));
        return true;
    }
    bool OnMouseMotion(int32_t, int32_t, int32_t y, int32_t) override {
        ++(y < 0 ? motionsAbove : motionsInside);
        return true;
    }
    bool OnMouseWheel(int32_t direction, int32_t amount, int32_t, int32_t,
                      int32_t modifiers) override {
        journal.push_back("wheel " + std::to_string(direction) + " " + std::to_string(amount) +
                          " " + std::to_string(modifiers));
        return true;
    }
    std::vector<std::string> journal;
    QOR::Test::MainThreadProbe probe;
    // Pointer moves that reached the window above and inside its client area.
    int motionsAbove = 0, motionsInside = 0;

private:
    bool Note(std::string text) {
        text += GetKeyKind() == KK_TYPED     ? " typed"
                : GetKeyKind() == KK_RELEASE ? " release"
                                             : " special";
        journal.push_back(text);
        return true;
    }
};

class InputApplication : public Application {
public:
    InputApplication() : Application("QORInputTest", false, false) {}
};

class WindowInput : public QOR::Test::FocusedWindowFixture<InputApplication, InputWindow> {
protected:
    void SetUp() override {
        FocusedWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        window->journal.clear();
    }
    // A popup menu of the window at (x, y), under the watchdog: keys lost on a loaded machine
    // end in Escape instead of a menu that waits for ever.
    int32_t PopUp(Menu& menu, int32_t x, int32_t y) {
        return Watched([&] { return menu.PopUp(x, y, window.Get()); });
    }
    // A keycode that types the key symbol (a spare one is given it when none does).
    KeyCode Code(KeySym symbol) {
        KeyCode code = XKeysymToKeycode(display, symbol);
        if (code != 0) return code;
        int low = 0, high = 0;
        XDisplayKeycodes(display, &low, &high);
        for (int candidate = high; candidate >= low; --candidate) {
            int per = 0;
            KeySym* symbols =
                XGetKeyboardMapping(display, static_cast<KeyCode>(candidate), 1, &per);
            const bool free = symbols && symbols[0] == NoSymbol;
            if (symbols) XFree(symbols);
            if (!free) continue;
            KeySym both[2] = {symbol, symbol};
            XChangeKeyboardMapping(display, candidate, 2, both, 1);
            XSync(display, False);
            Pump(100);
            return static_cast<KeyCode>(candidate);
        }
        return 0;
    }
    void Key(KeySym symbol, bool down) {
        // Windows of other tests may have taken the focus meanwhile.
        if (down) Focus();
        XTestFakeKeyEvent(display, Code(symbol), down ? True : False, CurrentTime);
        XSync(display, False);
    }
    void Tap(KeySym symbol) {
        Key(symbol, true);
        Key(symbol, false);
        Pump(150);
    }
    std::vector<std::string> Take() {
        std::vector<std::string> taken = std::move(window->journal);
        window->journal.clear();
        return taken;
    }
    // Waits (on a loaded machine events can take a while) until the journal holds at least
    // as many entries as expected, then compares.
    void ExpectJournal(const std::vector<std::string>& expected) {
        for (int waited = 0; waited < 5000 && window->journal.size() < expected.size();
             waited += 50)
            Pump(50);
        EXPECT_EQ(Take(), expected);
    }
};

TEST_F(WindowInput, KeysArriveAsTypedCharactersOrSpecialKeys) {
    Tap(XK_Home);
    ExpectJournal((std::vector<std::string>{"down 164 special", "up 164 special"}));
    Tap(XK_End);
    ExpectJournal((std::vector<std::string>{"down 163 special", "up 163 special"}));
    Tap(XK_F1);
    ExpectJournal((std::vector<std::string>{"down 240 special", "up 240 special"}));
    Tap(XK_a);
    ExpectJournal((std::vector<std::string>{"down 97 typed", "up 97 release"}));
    Tap(XK_1);
    ExpectJournal((std::vector<std::string>{"down 49 typed", "up 49 release"}));
    // A pound sign and an o-umlaut are typed characters, never End or F7. (Their keys are
    // given to spare keycodes here, whose releases the window system cannot name.)
    Tap(XK_sterling);
    ExpectJournal(std::vector<std::string>{"down 163 typed"});
    Tap(XK_odiaeresis);
    ExpectJournal(std::vector<std::string>{"down 246 typed"});

    Key(XK_Shift_L, true);
    Pump(150);
    ExpectJournal(std::vector<std::string>{"mods 4"});
    Key(XK_Shift_L, false);
    Pump(150);
    ExpectJournal((std::vector<std::string>{"mods 0", "up 16 special"}));

    // Ctrl+C in a window without an accelerator table gives the letter.
    Key(XK_Control_L, true);
    Tap(XK_c);
    Key(XK_Control_L, false);
    Pump(150);
    ExpectJournal((std::vector<std::string>{"mods 8", "down 67 typed", "up 99 release", "mods 0",
                                            "up 17 special"}));
}

TEST_F(WindowInput, ButtonsAndTheWheelArrive) {
    int32_t x = 50, y = 40;
    window->WindowToScreen(x, y);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    Pump(150);
    Take();
    Focus();
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    Pump(150);
    ExpectJournal((std::vector<std::string>{"click 1 1", "click 1 0"}));

    Key(XK_Control_L, true);
    Pump(100);
    Focus();
    XTestFakeButtonEvent(display, 4, True, CurrentTime);
    XTestFakeButtonEvent(display, 4, False, CurrentTime);
    XSync(display, False);
    Pump(150);
    Key(XK_Control_L, false);
    Pump(100);
    const auto hasWheel = [&] {
        for (const std::string& entry : window->journal)
            if (entry.rfind("wheel", 0) == 0) return true;
        return false;
    };
    for (int waited = 0; waited < 5000 && !hasWheel(); waited += 50) Pump(50);
    std::vector<std::string> wheel;
    for (const std::string& entry : Take()) {
        if (entry.rfind("wheel", 0) == 0) wheel.push_back(entry);
    }
    EXPECT_EQ(wheel, std::vector<std::string>{"wheel 1 1 8"});
}

bool Contains(const std::vector<std::string>& journal, const std::string& entry) {
    for (const std::string& each : journal)
        if (each == entry) return true;
    return false;
}

// Sets the X server's keyboard layout; false when it cannot.
bool SetLayout(const char* layout) {
    const std::string command = std::string("setxkbmap ") + layout + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST_F(WindowInput, AcceleratorsTakeTheLatinLetterOrTheKeysPositionAndNeverAltGr) {
    auto menu = std::make_unique<Menu>("File");
    menu->AddItem("Open", 36874, 'O', 0);
    menu->AddItem("At", 77, 'Q', Platform::MB_ALT);
    ASSERT_TRUE(window->AddMenu(std::move(menu)));
    window->BuildAcceleratorTable();
    if (!SetLayout("us")) GTEST_SKIP() << "setxkbmap cannot set layouts here";
    Pump(200);
    const KeyCode oKey = XKeysymToKeycode(display, XK_o);
    const auto control = [&](KeyCode code) {
        Key(XK_Control_L, true);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        Key(XK_Control_L, false);
    };
    const auto waitFor = [&](const std::string& entry) {
        for (int waited = 0; waited < 5000 && !Contains(window->journal, entry); waited += 50)
            Pump(50);
        return Contains(Take(), entry);
    };
    control(oKey);
    EXPECT_TRUE(waitFor("command 36874")) << "Ctrl+O on a Latin layout";

    // On a Cyrillic layout the key marked O still opens.
    ASSERT_TRUE(SetLayout("ru"));
    Pump(300);
    control(oKey);
    EXPECT_TRUE(waitFor("command 36874")) << "Ctrl+O on a Russian layout";

    // AltGr+Q types '@' on a German layout and is no Ctrl+Alt+Q; Ctrl+Alt+Q itself is.
    ASSERT_TRUE(SetLayout("de"));
    Pump(300);
    Key(XK_ISO_Level3_Shift, true);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_q), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_q), False, CurrentTime);
    XSync(display, False);
    Key(XK_ISO_Level3_Shift, false);
    for (int waited = 0; waited < 5000 && !Contains(window->journal, "down 64 typed"); waited += 50)
        Pump(50);
    Pump(200);
    const std::vector<std::string> altGr = Take();
    EXPECT_TRUE(Contains(altGr, "down 64 typed"));
    EXPECT_FALSE(Contains(altGr, "command 77"));
    Key(XK_Control_L, true);
    Key(XK_Alt_L, true);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_q), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_q), False, CurrentTime);
    XSync(display, False);
    Key(XK_Alt_L, false);
    Key(XK_Control_L, false);
    EXPECT_TRUE(waitFor("command 77"));
    SetLayout("us");
    Pump(200);
}

bool HasXclip() { return std::system("command -v xclip >/dev/null 2>&1") == 0; }

// xclip serves what it was given until another program takes the clipboard: the window takes
// it, so that no xclip outlives the test, then lets it go.
void TakeClipboardBack(Window& window) {
    if (window.AcquireClipboard()) {
        window.PutClipboardItemData(0, "Standard Text", "", 0);
        window.ReleaseClipboard();
    }
    Platform::ShutDownClipboard();
}

TEST_F(WindowInput, ClipboardTextRoundTripsWithOtherPrograms) {
    if (!HasXclip()) GTEST_SKIP() << "no xclip";
    for (const std::string text :
         {"Latin text", "\xC3\xA0\xC3\xA9 \xC3\x9F", "\xE6\xBC\xA2\xE5\xAD\x97"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(window->AcquireClipboard());
        ASSERT_TRUE(window->PutClipboardItemData(0, "Standard Text", text.data(), text.size()));
        window->ReleaseClipboard();
        EXPECT_EQ(QOR::Test::CommandOutput("xclip -selection clipboard -o -t UTF8_STRING"), text);
        std::vector<char> data;
        ASSERT_TRUE(window->GetClipboardItemData(0, "Standard Text", data));
        EXPECT_EQ(std::string(data.data()), text);
        EXPECT_EQ(data.size(), text.size() + 1);

        // Put by another program.
        FILE* input = popen("xclip -selection clipboard -t UTF8_STRING -i >/dev/null 2>&1", "w");
        ASSERT_NE(input, nullptr);
        const std::string theirs = text + " (theirs)";
        std::fwrite(theirs.data(), 1, theirs.size(), input);
        pclose(input);
        std::vector<char> read;
        for (int tries = 0; tries < 50; ++tries) {
            if (window->GetClipboardItemData(0, "Standard Text", read) &&
                std::string(read.data()) == theirs)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(std::string(read.data()), theirs);
    }
    TakeClipboardBack(*window);
}

TEST_F(WindowInput, LargeClipboardTextMovesInPiecesBothWays) {
    if (!HasXclip()) GTEST_SKIP() << "no xclip";
    // Larger than one request of the server's (xclip sends it in pieces too) and than our
    // pieces; numbered lines, so that a piece lost or repeated shows.
    std::string text;
    for (int line = 0; text.size() < 3 * 1024 * 1024; ++line)
        text += std::to_string(line) + " \xE6\xBC\xA2\xE5\xAD\x97 text of a long line\n";
    ASSERT_TRUE(window->AcquireClipboard());
    ASSERT_TRUE(window->PutClipboardItemData(0, "Standard Text", text.data(), text.size()));
    window->ReleaseClipboard();
    const std::string served =
        QOR::Test::CommandOutput("xclip -selection clipboard -o -t UTF8_STRING");
    EXPECT_EQ(served.size(), text.size());
    EXPECT_TRUE(served == text);

    FILE* input = popen("xclip -selection clipboard -t UTF8_STRING -i >/dev/null 2>&1", "w");
    ASSERT_NE(input, nullptr);
    const std::string theirs = "theirs " + text;
    std::fwrite(theirs.data(), 1, theirs.size(), input);
    pclose(input);
    std::vector<char> read;
    for (int tries = 0; tries < 50 && Platform::OwnsClipboard(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(window->GetClipboardItemData(0, "Standard Text", read));
    EXPECT_EQ(read.size(), theirs.size() + 1);
    EXPECT_TRUE(std::string(read.data()) == theirs);
    TakeClipboardBack(*window);
}

TEST_F(WindowInput, OneAcquisitionOffersEveryFormatItWasGiven) {
    if (!HasXclip()) GTEST_SKIP() << "no xclip";
    ASSERT_TRUE(window->AcquireClipboard());
    const std::string text = "text", uri = "file:///tmp/scene.qors\r\n", image = "\x89PNG";
    ASSERT_TRUE(window->PutClipboardItemData(0, "Standard Text", text.data(), text.size()));
    ASSERT_TRUE(window->PutClipboardItemData(0, "Drag And Drop", uri.data(), uri.size()));
    ASSERT_TRUE(window->PutClipboardItemData(0, "Bitmap Image", image.data(), image.size()));
    ASSERT_TRUE(window->PutClipboardItemData(0, Window::CLIPBOARD_PRIVATE_FORMAT, "obj", 3));
    EXPECT_FALSE(window->PutClipboardItemData(0, "Locale", "x", 1));
    EXPECT_FALSE(window->PutClipboardItemData(0, "Rich Text", "x", 1));
    window->ReleaseClipboard();

    const std::string targets =
        QOR::Test::CommandOutput("xclip -selection clipboard -o -t TARGETS");
    for (const char* target : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8",
                               "text/uri-list", "image/bmp", "image/png", "QORInputTest"}) {
        EXPECT_NE(targets.find(std::string(target) + "\n"), std::string::npos) << target;
    }
    EXPECT_EQ(QOR::Test::CommandOutput("xclip -selection clipboard -o -t text/uri-list"), uri);

    std::vector<std::string> names;
    const std::vector<std::string> expected = {"Standard Text", "Unicode Text", "Drag And Drop",
                                               "Bitmap Image", Window::CLIPBOARD_PRIVATE_FORMAT};
    EXPECT_EQ(window->GetClipboardItemQuantity(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(window->GetClipboardItemTypes(static_cast<int32_t>(i), names));
        EXPECT_EQ(names, std::vector<std::string>{expected[i]});
    }
    EXPECT_FALSE(window->GetClipboardItemTypes(static_cast<int32_t>(expected.size()), names));
    EXPECT_TRUE(names.empty());

    // Bitmaps are listed but read back without data; "Locale" has no format.
    std::vector<char> data;
    EXPECT_FALSE(window->GetClipboardItemData(0, "Bitmap Image", data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(window->GetClipboardItemData(0, "Locale", data));
    ASSERT_TRUE(window->GetClipboardItemData(0, Window::CLIPBOARD_PRIVATE_FORMAT, data));
    EXPECT_EQ(std::string(data.data()), "obj");

    // An empty text puts a single zero byte.
    ASSERT_TRUE(window->AcquireClipboard());
    ASSERT_TRUE(window->PutClipboardItemData(0, "Standard Text", "", 0));
    ASSERT_TRUE(window->GetClipboardItemData(0, "Standard Text", data));
    EXPECT_EQ(data, std::vector<char>{'\0'});

    // A target without a name of its own is listed as itself.
    FILE* input =
        popen("xclip -selection clipboard -t application/x-other -i >/dev/null 2>&1", "w");
    ASSERT_NE(input, nullptr);
    std::fputs("other", input);
    pclose(input);
    for (int tries = 0; tries < 50 && Platform::OwnsClipboard(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(window->GetClipboardItemTypes(0, names));
    EXPECT_EQ(names, std::vector<std::string>{"application/x-other"});
    TakeClipboardBack(*window);
}

// A menu window shown: the window, its screen position and its size.
using MenuPlace = std::tuple<::Window, int, int, int, int>;

// What a second thread does on the X server while this one runs a menu's loop, one step after
// another; the waits hold the next step until the state it needs is there.
struct XStep {
    enum Kind {
        MOVE,      // the pointer to the screen point (x, y)
        MOVE_TO,   // the pointer to (x, y), nudged there until count menus show
        CLICK,     // the first button, where the pointer is
        PRESS,     // the first button goes down, where the pointer is
        RELEASE,   // the first button goes up, where the pointer is
        KEY,       // a tap of the key
        MENUS,     // waits until x menus of this process show
        NEW_MENU,  // waits until a menu shows that did not at the wait before
        GRAB,      // reads the screen at (x, y) into the grab, until the grab is ready
        UNTIL,     // waits until the condition holds on the user-interface thread
        PLACES,    // notes the places of the menus that show
        WATCH,     // from here on, notes the focus of the window (x) and windows unmapped
        WATCHED,   // hands over what was noted since the watch began
    } kind;
    int x = 0, y = 0;
    KeySym key = 0;
    std::function<bool()> until;
    int count = 0;
    std::vector<std::set<MenuPlace>>* places = nullptr;
    std::vector<std::string>* watched = nullptr;

    static XStep Make(Kind kind, int x = 0, int y = 0, KeySym key = 0) {
        XStep step{kind, x, y, key, nullptr, 0, nullptr, nullptr};
        return step;
    }
    static XStep Move(int x, int y) { return Make(MOVE, x, y); }
    static XStep MoveTo(int x, int y, int menus) {
        XStep step = Make(MOVE_TO, x, y);
        step.count = menus;
        return step;
    }
    static XStep Click() { return Make(CLICK); }
    static XStep Press() { return Make(PRESS); }
    static XStep Release() { return Make(RELEASE); }
    static XStep Key(KeySym key) { return Make(KEY, 0, 0, key); }
    static XStep Menus(int count) { return Make(MENUS, count); }
    static XStep NewMenu() { return Make(NEW_MENU); }
    static XStep Grab(int x, int y) { return Make(GRAB, x, y); }
    static XStep Until(std::function<bool()> condition) {
        XStep step = Make(UNTIL);
        step.until = std::move(condition);
        return step;
    }
    static XStep Places(std::vector<std::set<MenuPlace>>* places) {
        XStep step = Make(PLACES);
        step.places = places;
        return step;
    }
    static XStep Watch(::Window window) {
        XStep step = Make(WATCH);
        step.key = window;
        return step;
    }
    static XStep Watched(std::vector<std::string>* watched) {
        XStep step = Make(WATCHED);
        step.watched = watched;
        return step;
    }
};

// The screen rectangle that GRAB steps read, as RGB rows top first, and what makes it ready.
struct ScreenGrab {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::function<bool(const ScreenGrab&)> ready;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + x) * 3]; }
};

bool Grab(Display* display, int left, int top, ScreenGrab& grab) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, unsigned(grab.width),
                              unsigned(grab.height), AllPlanes, ZPixmap);
    if (!image) return false;
    grab.rgb.clear();
    for (int y = 0; y < grab.height; ++y) {
        for (int x = 0; x < grab.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            grab.rgb.push_back(uint8_t(pixel >> 16));
            grab.rgb.push_back(uint8_t(pixel >> 8));
            grab.rgb.push_back(uint8_t(pixel));
        }
    }
    XDestroyImage(image);
    return true;
}

// The open menus' windows with their places: a menu window is kept for the next menu that
// opens at its level, so a menu that opens anew may show in the window of the one before.
std::set<MenuPlace> MenuPlaces(Display* display) {
    std::set<MenuPlace> places;
    for (::Window each : QOR::Test::MenuWindows(display)) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, each, &attributes)) continue;
        places.emplace(each, attributes.x, attributes.y, attributes.width, attributes.height);
    }
    return places;
}

// Runs the steps on a connection of its own. A wait that ends without its state goes on with
// the next step: the test then fails on what it checks, and the fixture's watchdog ends a menu
// that waits for keys that never come.
std::thread XSteps(InputWindow* window, std::vector<XStep> steps, ScreenGrab* grab = nullptr) {
    return std::thread([window, steps = std::move(steps), grab] {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        std::set<MenuPlace> shown;
        for (const XStep& step : steps) {
            switch (step.kind) {
                case XStep::MOVE:
                    XTestFakeMotionEvent(display, -1, step.x, step.y, CurrentTime);
                    break;
                case XStep::MOVE_TO: {
                    // A menu takes the place of the pointer as it opens for one where the
                    // pointer stands still (the window system repeats it as windows map): a
                    // move that came before the menu looked is no move of the user's to it.
                    // The pointer steps one pixel aside and back every 200 ms or so, as a
                    // hand would, until the menus the move leads to show.
                    int moves = 0;
                    QOR::Test::WaitUntil([&] {
                        if (moves % 40 == 0) {
                            XTestFakeMotionEvent(display, -1, step.x + (moves / 40) % 2, step.y,
                                                 CurrentTime);
                            XSync(display, False);
                        }
                        ++moves;
                        shown = MenuPlaces(display);
                        return static_cast<int>(shown.size()) == step.count;
                    });
                    break;
                }
                case XStep::CLICK:
                    XTestFakeButtonEvent(display, 1, True, CurrentTime);
                    XTestFakeButtonEvent(display, 1, False, CurrentTime);
                    break;
                case XStep::PRESS:
                case XStep::RELEASE:
                    XTestFakeButtonEvent(display, 1, step.kind == XStep::PRESS ? True : False,
                                         CurrentTime);
                    break;
                case XStep::KEY: {
                    const KeyCode code = XKeysymToKeycode(display, step.key);
                    XTestFakeKeyEvent(display, code, True, CurrentTime);
                    XTestFakeKeyEvent(display, code, False, CurrentTime);
                    break;
                }
                case XStep::MENUS:
                    QOR::Test::WaitUntil([&] {
                        shown = MenuPlaces(display);
                        return static_cast<int>(shown.size()) == step.x;
                    });
                    break;
                case XStep::NEW_MENU:
                    QOR::Test::WaitUntil([&] {
                        const std::set<MenuPlace> now = MenuPlaces(display);
                        for (const MenuPlace& each : now) {
                            if (shown.count(each)) continue;
                            shown = now;
                            return true;
                        }
                        return false;
                    });
                    break;
                case XStep::GRAB:
                    QOR::Test::WaitUntil([&] {
                        return Grab(display, step.x, step.y, *grab) &&
                               (!grab->ready || grab->ready(*grab));
                    });
                    break;
                case XStep::UNTIL:
                    window->probe.Await(*window, step.until);
                    break;
                case XStep::PLACES:
                    step.places->push_back(MenuPlaces(display));
                    break;
                case XStep::WATCH:
                    XSelectInput(display, ::Window(step.key), FocusChangeMask);
                    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
                    break;
                case XStep::WATCHED:
                    XSync(display, False);
                    while (XPending(display)) {
                        XEvent event;
                        XNextEvent(display, &event);
                        // The keyboard's own moves, not the pointer's or a child's.
                        const bool focus = event.type == FocusIn || event.type == FocusOut;
                        if (focus && (event.xfocus.detail == NotifyPointer ||
                                      event.xfocus.detail == NotifyInferior)) {
                            continue;
                        }
                        if (focus) step.watched->push_back(event.type == FocusIn ? "in" : "out");
                        if (event.type == UnmapNotify) step.watched->push_back("unmap");
                    }
                    break;
            }
            XSync(display, False);
        }
        XCloseDisplay(display);
    });
}

TEST_F(WindowInput, APopupMenuAnswersTheChosenItemAndSkipsGreyedOnes) {
    Menu menu("Context");
    menu.AddItem("Cut", 768, 'X', 0);
    menu.AddSeparator();
    menu.AddItem("Copy", 769);
    menu.AddItem("Paste", 770);
    menu.DisableItem(769);

    // Down reaches Cut, the next Down skips the separator and the greyed Copy.
    using S = XStep;
    std::thread keys =
        XSteps(window.Get(), {S::Menus(1), S::Key(XK_Down), S::Key(XK_Down), S::Key(XK_Return)});
    EXPECT_EQ(PopUp(menu, 10, 10), 770);
    keys.join();
    EXPECT_FALSE(application->IsTrackingMenu());

    keys = XSteps(window.Get(), {S::Menus(1), S::Key(XK_Down), S::Key(XK_Escape)});
    EXPECT_EQ(PopUp(menu, 10, 10), 0);
    keys.join();

    // A click on the window outside the menu closes it.
    int32_t x = 150, y = 120;
    window->WindowToScreen(x, y);
    keys = XSteps(window.Get(), {S::Menus(1), S::Move(x, y), S::Click()});
    EXPECT_EQ(PopUp(menu, 10, 10), 0);
    keys.join();

    // A click on an item chooses it (the first row lies at the point given).
    x = 20;
    y = 20;
    window->WindowToScreen(x, y);
    keys = XSteps(window.Get(), {S::Menus(1), S::Move(x + 5, y + 5), S::Click()});
    EXPECT_EQ(PopUp(menu, 20, 20), 768);
    keys.join();
}

TEST_F(WindowInput, SubmenusOpenBesideTheirRowAndCloseOneLevelAtATime) {
    Menu menu("Context");
    menu.AddItem("Cut", 768);
    auto* more = new Menu("More");
    more->AddItem("Deeper", 900);
    more->AddItem("Greyed", 901);
    more->DisableItem(901);
    ASSERT_TRUE(menu.AddSubMenu(more));
    auto* off = new Menu("Off");
    off->AddItem("Hidden", 902);
    ASSERT_TRUE(menu.AddSubMenu(off));
    off->Disable();
    // The pointer away from where the menus open.
    XTestFakeMotionEvent(display, -1, 1, 1, CurrentTime);
    XSync(display, False);

    // Right opens More; Down passes the greyed item round to Deeper again.
    using S = XStep;
    std::thread keys =
        XSteps(window.Get(), {S::Menus(1), S::Key(XK_Down), S::Key(XK_Down), S::Key(XK_Right),
                              S::Menus(2), S::Key(XK_Down), S::Key(XK_Down), S::Key(XK_Return)});
    EXPECT_EQ(PopUp(menu, 10, 10), 900);
    keys.join();
    // Left closes only More; the greyed Off is never reached; Up goes back to Cut.
    keys = XSteps(window.Get(),
                  {S::Menus(1), S::Key(XK_Down), S::Key(XK_Down), S::Key(XK_Return), S::Menus(2),
                   S::Key(XK_Left), S::Menus(1), S::Key(XK_Up), S::Key(XK_Return)});
    EXPECT_EQ(PopUp(menu, 10, 10), 768);
    keys.join();
    keys = XSteps(window.Get(), {S::Menus(1), S::Key(XK_Down), S::Key(XK_Down), S::Key(XK_Right),
                                 S::Menus(2), S::Key(XK_Escape), S::Menus(1), S::Key(XK_Escape)});
    EXPECT_EQ(PopUp(menu, 10, 10), 0);
    keys.join();

    // The pointer resting on More's row opens it; a click on Deeper chooses it.
    int32_t x = 20, y = 20;
    window->WindowToScreen(x, y);
    const int32_t rowY = y + MenuPopup::ROW_HEIGHT + MenuPopup::ROW_HEIGHT / 2;
    std::vector<XStep> steps = {S::Menus(1), S::Move(x + 30, rowY), S::Menus(2)};
    // Along the row into the submenu, whose first row lies level with it.
    for (int step = 40; step <= MenuPopup::MIN_WIDTH + 60; step += 20)
        steps.push_back(S::Move(x + step, rowY));
    steps.push_back(S::Click());
    std::thread pointer = XSteps(window.Get(), std::move(steps));
    EXPECT_EQ(PopUp(menu, 20, 20), 900);
    pointer.join();
}

TEST_F(WindowInput, MenusOpenedInTurnShowAtTheirOwnSizeAndPlace) {
    Menu tall("Tall");
    for (int i = 0; i < 8; ++i) tall.AddItem("Command number " + std::to_string(i), 800 + i);
    Menu small("Small");
    small.AddItem("Go", 900);
    const MenuLayout tallLayout = MenuLayout::Measure(tall, window->GetRenderer());
    const MenuLayout smallLayout = MenuLayout::Measure(small, window->GetRenderer());
    ASSERT_LT(smallLayout.height, tallLayout.height);
    ASSERT_LT(smallLayout.width, tallLayout.width);

    std::vector<std::set<MenuPlace>> seen;
    using S = XStep;
    std::thread keys = XSteps(window.Get(), {S::Menus(1), S::Places(&seen), S::Key(XK_Escape)});
    EXPECT_EQ(PopUp(tall, 10, 10), 0);
    keys.join();
    // The small menu elsewhere: its only row lies at the point given.
    int32_t x = 40, y = 30;
    window->WindowToScreen(x, y);
    keys = XSteps(window.Get(), {S::Menus(1), S::Places(&seen), S::Move(x + 5, y + 5), S::Click()});
    EXPECT_EQ(PopUp(small, 40, 30), 900);
    keys.join();

    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(seen[0].size(), 1u);
    ASSERT_EQ(seen[1].size(), 1u);
    const auto [tallWindow, tallX, tallY, tallWidth, tallHeight] = *seen[0].begin();
    const auto [smallWindow, smallX, smallY, smallWidth, smallHeight] = *seen[1].begin();
    EXPECT_NE(smallWindow, 0u);
    EXPECT_NE(tallWindow, 0u);
    EXPECT_EQ(std::make_pair(tallWidth, tallHeight),
              std::make_pair(int(tallLayout.width), int(tallLayout.height)));
    EXPECT_EQ(std::make_pair(smallWidth, smallHeight),
              std::make_pair(int(smallLayout.width), int(smallLayout.height)));
    EXPECT_EQ(std::make_pair(smallX - tallX, smallY - tallY), std::make_pair(30, 20));
}

TEST_F(WindowInput, AMenuClosesWhenAnotherProgramTakesTheFocus) {
    Menu menu("Context");
    menu.AddItem("Cut", 768);
    // The menu's first row.
    int32_t rowX = 15, rowY = 15;
    window->WindowToScreen(rowX, rowY);
    std::thread other([rowX, rowY] {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        QOR::Test::WaitUntil([&] { return QOR::Test::MenuWindows(display).size() == 1; });
        const ::Window theirs =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
        XMapWindow(display, theirs);
        XSync(display, False);
        QOR::Test::WaitUntil([&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(display, theirs, &attributes) &&
                   attributes.map_state == IsViewable;
        });
        XSetInputFocus(display, theirs, RevertToParent, CurrentTime);
        XSync(display, False);
        // The menu closes; one still open would choose Cut.
        QOR::Test::WaitUntil([&] { return QOR::Test::MenuWindows(display).empty(); });
        XDestroyWindow(display, theirs);
        XTestFakeMotionEvent(display, -1, rowX, rowY, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
    });
    EXPECT_EQ(PopUp(menu, 10, 10), 0);
    other.join();
    Focus();
}

TEST_F(WindowInput, TicksAndCommandsGoOnWhileAMenuIsOpen) {
    Menu menu("Context");
    menu.AddItem("Cut", 768);
    uint32_t timer = TimerService::AddTimer(window.Get(), 20.0f);
    ASSERT_NE(timer, 0u);
    const std::string tick = "tick " + std::to_string(timer);
    window->PostCommand(4242);
    // Escape once the menu's loop has handed on the command and a tick.
    std::thread keys = XSteps(window.Get(), {XStep::Menus(1), XStep::Until([&] {
                                                 return Contains(window->journal, "command 4242") &&
                                                        Contains(window->journal, tick);
                                             }),
                                             XStep::Key(XK_Escape)});
    EXPECT_EQ(PopUp(menu, 10, 10), 0);
    keys.join();
    const std::vector<std::string> seen = Take();
    EXPECT_TRUE(Contains(seen, "command 4242"));
    EXPECT_TRUE(Contains(seen, tick));
    TimerService::KillTimer(window.Get(), timer);
}

// The bar of File (Open 36874), Edit (Undo 199, Redo 1108) and View (Zoom 36869).
bool AddFileEditView(Window& window) {
    auto file = std::make_unique<Menu>("File");
    file->AddItem("Open", 36874);
    auto edit = std::make_unique<Menu>("Edit");
    edit->AddItem("Undo", 199);
    edit->AddItem("Redo", 1108);
    auto view = std::make_unique<Menu>("View");
    view->AddItem("Zoom", 36869);
    return window.AddMenu(std::move(file)) && window.AddMenu(std::move(edit)) &&
           window.AddMenu(std::move(view));
}

TEST_F(WindowInput, TheKeyboardReachesTheWindowsMenus) {
    ASSERT_TRUE(AddFileEditView(*window));
    window->GetMenu("View")->Disable();
    Focus();
    // F10 opens File; Right goes to Edit; Down, Down and Return choose Redo. A key that opens
    // a menu is followed once the menu shows.
    using S = XStep;
    std::thread keys =
        XSteps(window.Get(), {S::Key(XK_F10), S::NewMenu(), S::Key(XK_Right), S::NewMenu(),
                              S::Key(XK_Down), S::Key(XK_Down), S::Key(XK_Return)});
    const auto waitFor = [&](const std::string& entry) {
        for (int waited = 0; waited < 15000 && !Contains(window->journal, entry); waited += 50)
            Pump(50);
        const std::vector<std::string> seen = Take();
        std::string joined;
        for (const std::string& each : seen) joined += each + "; ";
        return ::testing::AssertionResult(Contains(seen, entry)) << joined;
    };
    EXPECT_TRUE(waitFor("command 1108"));
    keys.join();
    // Alt alone opens File; Left passes the greyed View and reaches Edit; Escape closes.
    keys = XSteps(window.Get(), {S::Key(XK_Alt_L), S::NewMenu(), S::Key(XK_Left), S::NewMenu(),
                                 S::Key(XK_Down), S::Key(XK_Escape), S::Menus(0), S::Key(XK_F10),
                                 S::NewMenu(), S::Key(XK_Down), S::Key(XK_Return)});
    EXPECT_TRUE(waitFor("command 36874"));
    keys.join();
    EXPECT_FALSE(Contains(window->journal, "command 199"));
}

TEST_F(WindowInput, AltHeldWhileALetterIsTypedLeavesTheMenusClosed) {
    auto file = std::make_unique<Menu>("File");
    file->AddItem("Open", 36874);
    ASSERT_TRUE(window->AddMenu(std::move(file)));
    // The letter released before Alt, and after it.
    for (const bool letterFirst : {true, false}) {
        SCOPED_TRACE(letterFirst);
        Key(XK_Alt_L, true);
        Key(XK_a, true);
        if (letterFirst) Key(XK_a, false);
        Key(XK_Alt_L, false);
        if (!letterFirst) Key(XK_a, false);
        // A menu opened by mistake is answered with Down and Return, which choose Open.
        std::atomic<bool> done{false};
        std::thread keys([&done] {
            Display* other = XOpenDisplay(nullptr);
            if (!other) return;
            if (QOR::Test::WaitUntil(
                    [&] { return done.load() || !QOR::Test::MenuWindows(other).empty(); }) &&
                !done.load()) {
                for (KeySym key : {XK_Down, XK_Return}) {
                    XTestFakeKeyEvent(other, XKeysymToKeycode(other, key), True, CurrentTime);
                    XTestFakeKeyEvent(other, XKeysymToKeycode(other, key), False, CurrentTime);
                }
                XSync(other, False);
            }
            XCloseDisplay(other);
        });
        // Shift after the keys: once its release arrived, the keys before it were handled.
        Tap(XK_Shift_L);
        WaitFor([&] { return Contains(window->journal, "up 16 special"); });
        done = true;
        keys.join();
        EXPECT_FALSE(Contains(Take(), "command 36874"));
    }
}

::testing::AssertionResult Near(const uint8_t* pixel, const ColorRGBA& color) {
    const float expected[3] = {color.r, color.g, color.b};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int(pixel[i]) - int(expected[i] * 255.0f + 0.5f)) > 3) {
            return ::testing::AssertionFailure()
                   << "pixel " << int(pixel[0]) << "," << int(pixel[1]) << "," << int(pixel[2]);
        }
    }
    return ::testing::AssertionSuccess();
}

// The pointer leaving a submenu for another row of its parent: the submenu closes and the
// parent stays in view, the new row highlighted, above the window that owns the menu.
TEST_F(WindowInput, AMenuStaysInViewWhenItsSubmenuCloses) {
    Menu menu("Context");
    menu.AddItem("Cut", 768);
    auto* more = new Menu("More");
    more->AddItem("Deeper", 900);
    ASSERT_TRUE(menu.AddSubMenu(more));
    menu.AddItem("Paste", 770);
    // The pointer away from the menu, where the program sees it too: a menu takes where the
    // pointer stands as it opens for no move of the user's, and the place the program knew
    // may be one left by a test before (where the pointer is to go on to).
    XTestFakeMotionEvent(display, -1, 1, 1, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(WaitFor([&] {
        int32_t pointerX = 0, pointerY = 0;
        return Platform::GetWindowSystem().GetCursorPosition(pointerX, pointerY) && pointerX == 1 &&
               pointerY == 1;
    }));

    int32_t x = 20, y = 20;
    window->WindowToScreen(x, y);
    const int32_t moreY = y + MenuPopup::ROW_HEIGHT + MenuPopup::ROW_HEIGHT / 2;
    const int32_t pasteY = moreY + MenuPopup::ROW_HEIGHT;
    // The left end of Paste's row, well away from where the submenu showed.
    ScreenGrab grab;
    grab.width = 4;
    grab.height = 4;
    grab.ready = [](const ScreenGrab& shown) {
        return bool(Near(shown.At(1, 1), MenuColors::HIGHLIGHT));
    };
    using S = XStep;
    std::thread pointer =
        XSteps(window.Get(),
               {S::Menus(1), S::MoveTo(x + 30, moreY, 2), S::MoveTo(x + 30, pasteY, 1),
                S::Grab(x + 3, pasteY - 2), S::Click()},
               &grab);
    EXPECT_EQ(PopUp(menu, 20, 20), 770);
    pointer.join();
    ASSERT_EQ(grab.rgb.size(), size_t(grab.width * grab.height * 3));
    EXPECT_TRUE(Near(grab.At(1, 1), MenuColors::HIGHLIGHT));
}

// A borderless window (as a menu's) shown and hidden in turn, quicker than the display's
// notices of its maps and unmaps come: the window keeps the state it was last given, on the
// display and in the program, and the notices, when they arrive, neither show it again nor
// minimise or restore it.
TEST_F(WindowInput, ABorderlessWindowShownAndHiddenInTurnKeepsTheLastStateAndIsNeverMinimised) {
    ObjectPointer<RenderWindow> popup =
        new RenderWindow("Popup", Rectangle(700, 500, 60, 40), ColorRGBA(0.5f, 0.5f, 0.5f, 1),
                         Window::TYPE_BORDERLESS, 0);
    Platform::WindowSystem& system = Platform::GetWindowSystem();
    const Platform::WindowHandle handle = popup->GetWindowHandle();
    ASSERT_NE(handle, nullptr);
    auto* sdl = static_cast<SDL_Window*>(system.GetNativeObject(handle));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(sdl && SDL_GetWindowWMInfo(sdl, &info));
    const ::Window xwindow = info.info.x11.window;
    const auto mapState = [&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, xwindow, &attributes) ? attributes.map_state : -1;
    };
    // The system commands that reach the window while the messages are handed out.
    std::vector<uint64_t> commands;
    const auto settle = [&] {
        const auto end = Clock::now() + std::chrono::milliseconds(300);
        Platform::Message message;
        while (Clock::now() < end) {
            if (!system.GetMessage(message, 10)) continue;
            if (message.window == handle && message.message == Platform::NM_SYSCOMMAND) {
                commands.push_back(message.first);
            }
            Application::DispatchMessage(message);
        }
    };
    for (int round = 0; round < 3; ++round) {
        popup->Show();
        popup->Hide();
        popup->Show();
        settle();
        EXPECT_FALSE(popup->IsHidden()) << "round " << round;
        EXPECT_EQ(mapState(), IsViewable) << "round " << round;
        popup->Hide();
        popup->Show();
        popup->Hide();
        settle();
        EXPECT_TRUE(popup->IsHidden()) << "round " << round;
        EXPECT_EQ(mapState(), IsUnmapped) << "round " << round;
    }
    EXPECT_TRUE(commands.empty()) << commands.size() << " system commands, the first "
                                  << (commands.empty() ? 0 : commands.front());
}

class WindowMenuBar : public WindowInput {
protected:
    void SetUp() override {
        WindowInput::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(Platform::GetWindowSystem().GetClientRect(window->GetWindowHandle(), clientX,
                                                              clientY, clientWidth, clientHeight));
        ASSERT_TRUE(AddFileEditView(*window));
        Pump(300);
        Focus();
    }
    // The screen point in the middle of the title of the bar's menu at that place.
    void Title(int32_t index, int32_t& x, int32_t& y) {
        int32_t left = 0;
        while (left < clientWidth && window->GetMenuBarItemAt(left, -5) != index) ++left;
        x = clientX + left + MenuBar::TITLE_PADDING + 4;
        y = clientY - MenuBar::HEIGHT / 2;
    }
    ::testing::AssertionResult WaitForEntry(const std::string& entry) {
        for (int waited = 0; waited < 10000 && !Contains(window->journal, entry); waited += 50)
            Pump(50);
        std::string joined;
        for (const std::string& each : window->journal) joined += each + "; ";
        return ::testing::AssertionResult(Contains(Take(), entry)) << joined;
    }
    int32_t clientX = 0, clientY = 0, clientWidth = 0, clientHeight = 0;
};

TEST_F(WindowMenuBar, LiesAboveTheClientAreaWhoseCoordinatesStay) {
    int32_t x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(
        Platform::GetWindowSystem().GetClientRect(window->GetWindowHandle(), x, y, width, height));
    EXPECT_EQ(std::vector<int32_t>({x, y, width, height}),
              std::vector<int32_t>({clientX, clientY, clientWidth, clientHeight}));
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    window->GetFrame(left, top, right, bottom);
    EXPECT_EQ(top, clientY - MenuBar::HEIGHT);
    EXPECT_EQ(bottom, clientY + clientHeight);
    // A click in the client area's top-left corner reaches the window at (0, 0)-ish, one on
    // the bar beside the titles reaches no view.
    XTestFakeMotionEvent(display, -1, clientX + 1, clientY + 1, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    ExpectJournal({"click 1 1", "click 1 0"});
    XTestFakeMotionEvent(display, -1, clientX + clientWidth - 3, clientY - 5, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    Pump(500);
    EXPECT_EQ(Take(), std::vector<std::string>{"click 1 0"});
    EXPECT_EQ(window->GetOpenBarMenu(), -1);
    // Without menus the frame has no bar.
    for (const char* name : {"File", "Edit", "View"}) ASSERT_TRUE(window->RemoveMenu(name));
    Pump(300);
    window->GetFrame(left, top, right, bottom);
    EXPECT_EQ(top, clientY);
    ASSERT_TRUE(
        Platform::GetWindowSystem().GetClientRect(window->GetWindowHandle(), x, y, width, height));
    EXPECT_EQ(std::vector<int32_t>({x, y, width, height}),
              std::vector<int32_t>({clientX, clientY, clientWidth, clientHeight}));
}

TEST_F(WindowMenuBar, AClickOpensAMenuUnderItsTitleAndThePointerMovesBetweenTitles) {
    int32_t fileX = 0, fileY = 0, editX = 0, editY = 0;
    Title(0, fileX, fileY);
    Title(1, editX, editY);
    // What the screen shows while File is open: the bar, the menu under its title and the
    // client area beside it.
    ScreenGrab grab;
    grab.width = clientWidth;
    grab.height = MenuBar::HEIGHT + 60;
    const int grabTop = clientY - MenuBar::HEIGHT;
    const int fileLeft = fileX - clientX - MenuBar::TITLE_PADDING - 4;
    // Text drawn into the menu's first row: darker pixels in the grey.
    const auto darkInRow = [fileLeft](const ScreenGrab& shown) {
        int dark = 0;
        for (int y = MenuBar::HEIGHT + 2; y < MenuBar::HEIGHT + MenuPopup::ROW_HEIGHT - 2; ++y) {
            for (int x = fileLeft + MenuPopup::TEXT_LEFT; x < fileLeft + 60; ++x)
                dark += shown.At(x, y)[0] < 128;
        }
        return dark;
    };
    // Read once the title shows highlighted and the menu under it drew its row.
    grab.ready = [&](const ScreenGrab& shown) {
        return Near(shown.At(fileLeft + 1, 3), MenuColors::HIGHLIGHT) &&
               Near(shown.At(fileLeft + 3, MenuBar::HEIGHT + 2), MenuColors::BACKGROUND) &&
               darkInRow(shown) > 10;
    };
    // A click on File opens it; the pointer on Edit opens Edit instead, where Down, Down and
    // Return choose Redo (File has no second item).
    using S = XStep;
    std::thread actions =
        XSteps(window.Get(),
               {S::Move(fileX, fileY), S::Click(), S::NewMenu(), S::Grab(clientX, grabTop),
                S::Move(fileX + 6, fileY), S::Move(editX, editY), S::NewMenu(), S::Key(XK_Down),
                S::Key(XK_Down), S::Key(XK_Return)},
               &grab);
    EXPECT_TRUE(WaitForEntry("command 1108"));
    actions.join();
    EXPECT_EQ(window->GetOpenBarMenu(), -1);
    EXPECT_FALSE(application->IsTrackingMenu());

    ASSERT_EQ(grab.rgb.size(), size_t(grab.width * grab.height * 3));
    if (auto exporter = Platform::OpenImageExporter(Platform::ImageFileType::PNG))
        exporter->Export(grab.rgb.data(), grab.width, grab.height, Platform::PixelLayout::RGB8,
                         "MenuBar.png");
    // The open title is highlighted, the bar beside the titles is the menus' grey with its
    // line at the bottom.
    EXPECT_TRUE(Near(grab.At(fileLeft + 1, 3), MenuColors::HIGHLIGHT));
    EXPECT_TRUE(Near(grab.At(grab.width - 3, 3), MenuColors::BACKGROUND));
    EXPECT_TRUE(Near(grab.At(grab.width - 3, MenuBar::HEIGHT - 1), MenuColors::LINE));
    // The menu lies under its title, its row not highlighted yet; the client area beside it
    // shows the window's black.
    EXPECT_TRUE(Near(grab.At(fileLeft + 3, MenuBar::HEIGHT + 2), MenuColors::BACKGROUND));
    EXPECT_TRUE(Near(grab.At(grab.width - 3, MenuBar::HEIGHT + 40), ColorRGBA(0, 0, 0, 1)));
    // Text was drawn into the row: darker pixels in the grey.
    EXPECT_GT(darkInRow(grab), 10);
}

TEST_F(WindowMenuBar, AClickOutsideOrOnTheOpenTitleClosesTheMenu) {
    int32_t fileX = 0, fileY = 0;
    Title(0, fileX, fileY);
    for (const bool onTitle : {false, true}) {
        SCOPED_TRACE(onTitle);
        const int32_t closeX = onTitle ? fileX : clientX + clientWidth - 20;
        const int32_t closeY = onTitle ? fileY : clientY + clientHeight - 20;
        // A menu still open would choose Open on Return.
        using S = XStep;
        std::vector<std::string> watched;
        std::thread actions =
            XSteps(window.Get(), {S::Watch(XWindow()), S::Move(fileX, fileY), S::Click(),
                                  S::Menus(1), S::Move(closeX, closeY), S::Click(), S::Menus(0),
                                  S::Key(XK_Return), S::Watched(&watched)});
        EXPECT_TRUE(WaitForEntry("down 141 special"));
        actions.join();
        // A menu window that took the keyboard as it showed gives it back to the window before
        // it goes: keys typed as the menu closes never find the keyboard with no window.
        const auto unmap = std::find(watched.rbegin(), watched.rend(), "unmap");
        ASSERT_NE(unmap, watched.rend());
        const auto focus = std::find_if(unmap, watched.rend(), [](const std::string& each) {
            return each == "in" || each == "out";
        });
        EXPECT_TRUE(focus == watched.rend() || *focus == "in") << testing::PrintToString(watched);
        Pump(200);
        EXPECT_FALSE(Contains(Take(), "command 36874"));
        EXPECT_EQ(window->GetOpenBarMenu(), -1);
    }
}

TEST_F(WindowMenuBar, APressOnATitleDraggedToAnItemChoosesItWhereTheButtonIsLetGo) {
    int32_t editX = 0, editY = 0;
    Title(1, editX, editY);
    // The Edit menu opens under its title at the client area's top: Redo is its second row.
    const int32_t redoY = clientY + MenuPopup::ROW_HEIGHT + MenuPopup::ROW_HEIGHT / 2;
    using S = XStep;
    std::thread actions =
        XSteps(window.Get(), {S::Move(editX, editY), S::Press(), S::NewMenu(),
                              S::Move(editX, redoY - 8), S::Move(editX, redoY), S::Release()});
    EXPECT_TRUE(WaitForEntry("command 1108"));
    actions.join();
    EXPECT_EQ(window->GetOpenBarMenu(), -1);

    // Let go outside every item (on the client area beside the menu, or back on the bar
    // beside the titles): the menu closes and nothing is chosen. A menu still open would
    // choose Undo on Down and Return.
    const int32_t away[][2] = {{clientX + clientWidth - 10, clientY + clientHeight - 10},
                               {clientX + clientWidth - 3, clientY - 5}};
    for (const auto& point : away) {
        SCOPED_TRACE(point[1]);
        actions =
            XSteps(window.Get(), {S::Move(editX, editY), S::Press(), S::NewMenu(),
                                  S::Move(editX, redoY), S::Move(point[0], point[1]), S::Release(),
                                  S::Menus(0), S::Key(XK_Down), S::Key(XK_Return)});
        EXPECT_TRUE(WaitForEntry("down 141 special"));
        actions.join();
        Pump(200);
        const std::vector<std::string> seen = Take();
        EXPECT_FALSE(Contains(seen, "command 199"));
        EXPECT_FALSE(Contains(seen, "command 1108"));
        EXPECT_EQ(window->GetOpenBarMenu(), -1);
    }
}

TEST_F(WindowMenuBar, PointerMovesOverTheBarReachNoView) {
    int32_t viewX = 0, viewY = 0;
    Title(2, viewX, viewY);
    MoveTo(20, 20);
    ASSERT_TRUE(WaitFor([&] { return window->motionsInside > 0; }));
    // Over a title and beside the titles, then back into the client area: once that move
    // arrived, the ones before it were handled.
    for (const auto& [x, y] : {std::pair{viewX, viewY}, std::pair{viewX + 3, viewY - 2},
                               std::pair{clientX + clientWidth - 3, clientY - 5}}) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
        Pump(100);
    }
    window->motionsInside = 0;
    MoveTo(30, 25);
    ASSERT_TRUE(WaitFor([&] { return window->motionsInside > 0; }));
    EXPECT_EQ(window->motionsAbove, 0);
    EXPECT_EQ(window->GetOpenBarMenu(), -1);
}

int LoadWindowClasses(lua_State* L) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    return RegisterToolkitClasses(machine) && Window::RegisterClass(machine) ? 1 : 0;
}

TEST_F(WindowInput, ScriptsReadTheClipboardByPositionAndName) {
    if (!HasXclip()) GTEST_SKIP() << "no xclip";
    ASSERT_TRUE(window->AcquireClipboard());
    const std::string text = "caf\xC3\xA9";
    ASSERT_TRUE(window->PutClipboardItemData(0, "Standard Text", text.data(), text.size()));
    ASSERT_TRUE(window->PutClipboardItemData(0, "Bitmap Image", "BM", 2));
    window->ReleaseClipboard();
    VirtualMachine machine(&LoadWindowClasses);
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    ASSERT_TRUE(window->PushToLua(&machine, false));
    lua_setglobal(L, "window");
    const char* script = R"(
        local names, found = window:GetClipboardItemTypes(0)
        assert(found == true and names[1] == "Standard Text", "position 0")
        assert(window:GetClipboardItemTypes(1)[1] == "Unicode Text", "position 1")
        assert(window:GetClipboardItemTypes(2)[1] == "Bitmap Image", "position 2")
        assert(select("#", window:GetClipboardItemTypes(3)) == 0, "past the last")
        assert(window:GetClipboardItemQuantity() == 3, "quantity")
        local ok, data, size = window:GetClipboardItemData(0, "Standard Text")
        assert(ok == true and data == "caf\195\169" and size == 6, "text and its zero")
        ok, data, size = window:GetClipboardItemData(0, "Bitmap Image")
        assert(ok == false and data == "" and size == 0, "a bitmap reads without data")
        ok, data, size = window:GetClipboardItemData(0, "Rich Text")
        assert(ok == false and data == "" and size == 0, "no such format")
        assert(window:AcquireClipboard() == true, "acquired")
        window:ReleaseClipboard()
        assert(window:GetClipboardItemQuantity() == 0, "emptied")
    )";
    EXPECT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
    Platform::ShutDownClipboard();
}

}  // namespace
}  // namespace QOR
