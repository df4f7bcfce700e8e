// The viewer program under the test run's X server, with folders of its own: the first start
// places "QORViewer" by default and clears the scene cache, quitting writes the configuration
// and the version file, and the next start comes back where the last one ended.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "math/Rectangle.h"
#include "scripting/VirtualMachine.h"
#include "support/FocusedWindowFixture.h"
#include "support/TempDir.h"
#include "viewer/ViewerConfigurationScript.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& done, int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The mapped top-level window titled "QORViewer", or 0 (windows of other tests come and go).
::Window FindViewer(Display* display) {
    const std::vector<::Window> found = QOR::Test::ViewableWindowsNamed(display, "QORViewer");
    return found.empty() ? 0 : found.front();
}

// The pixel of a window as 0xRRGGBB (24-bit visuals of the test server), or -1.
long PixelAt(Display* display, ::Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const long pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
}

// Whether the window shows its first frame: the view's colour at (40, 300) (kept in `shown`)
// and the menu bar's grey at the bar's right end. The window shows the view's colour alone
// while that frame is made.
bool ShowsFirstFrame(Display* display, ::Window window, long viewPixel, long& shown) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    shown = PixelAt(display, window, 40, 300);
    return shown == viewPixel && PixelAt(display, window, attributes.width - 10, 10) == 0xF0F0F0;
}

class ViewerProgram : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the test command runs Xvfb)";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        std::filesystem::create_directories(cache);
        std::filesystem::create_directories(data);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (display) XCloseDisplay(display);
    }

    // Starts the program with these arguments. Its message boxes take their answers at once
    // unless `interactive` is set, which puts them on the screen.
    void Start(const std::vector<std::string>& arguments = {}, bool interactive = false) {
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv("XDG_RUNTIME_DIR", (folder.Path() + "/runtime").c_str(), 1);
            setenv("XDG_DATA_HOME", (folder.Path() + "/data").c_str(), 1);
            setenv("XDG_CACHE_HOME", (folder.Path() + "/cache").c_str(), 1);
            setenv("HOME", folder.Path().c_str(), 1);
            if (interactive) {
                unsetenv("QOR_NONINTERACTIVE");
                unsetenv("CI");
            } else {
                setenv("QOR_NONINTERACTIVE", "1", 1);
            }
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            if (!displayName.empty()) setenv("DISPLAY", displayName.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(QOR_PROGRAM)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(QOR_PROGRAM, argv.data());
            _exit(127);
        }
    }

    // Starts the program, waits for its window and closes it, or ends it as `end` does; the
    // program's exit code, or -1000 when it did not open its window or end in the time given.
    int RunAndQuit(::Window* shown = nullptr, XWindowAttributes* attributes = nullptr,
                   const std::function<void()>& end = {}, int endMilliseconds = 30000) {
        Start();
        ::Window window = 0;
        if (!WaitUntil([&] { return (window = FindViewer(display)) != 0; }, 30000)) return -1000;
        if (shown) *shown = window;
        if (attributes) XGetWindowAttributes(display, window, attributes);
        // The 3D view fills the client area with the interface colour "spatialcolor" (0.22,
        // 0.24, 0.27) of the default look.
        WaitUntil([&] { return ShowsFirstFrame(display, window, backgroundPixel, shownPixel); },
                  10000);
        if (end) {
            end();
        } else {
            XEvent close{};
            close.xclient.type = ClientMessage;
            close.xclient.window = window;
            close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
            close.xclient.format = 32;
            close.xclient.data.l[0] =
                static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
            XSendEvent(display, window, False, NoEventMask, &close);
            XSync(display, False);
        }
        int status = 0;
        if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, endMilliseconds))
            return -1000;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    // The configuration's rectangle, maximised flag and one number preference.
    void ReadConfiguration(Rectangle& rectangle, bool& maximized, const char* key, double& value) {
        VirtualMachine machine;
        lua_State* L = machine.GetState();
        const int top = lua_gettop(L);
        const std::string text = ::QOR::Test::TempDir::Read(data + "QORViewerWindow.lua");
        ASSERT_TRUE(ViewerConfigurationScript::IsFullForm(text)) << text;
        ASSERT_TRUE(machine.RunString(text.c_str()));
        ASSERT_GE(lua_gettop(L) - top, 4);
        ViewerConfigurationScript::ReadStartup(L, top + 1, 2, rectangle, maximized);
        lua_getfield(L, top + 4, key);
        value = lua_tonumber(L, -1);
        lua_settop(L, top);
    }

    ::QOR::Test::FocusTurn turn;
    ::QOR::Test::TempDir folder;
    const std::string data = folder.Path() + "/data/QORViewer/";
    const std::string cache = folder.Path() + "/cache/QORViewer/QORTopScenes/";
    Display* display = nullptr;
    std::string displayName;  // the program's display when not the test run's
    pid_t pid = -1;
    long shownPixel = -1;
    long backgroundPixel = 0x383D45;  // the view's colour the start waits for
};

TEST_F(ViewerProgram, FirstStartClearsTheCacheAndQuittingWritesConfigurationAndVersion) {
    WriteFile(cache + "QORViewerCache_1_5f00.qor", "scene");
    const std::string kept = cache + "notes.txt";
    WriteFile(kept, "kept");
    XWindowAttributes attributes{};
    ASSERT_EQ(RunAndQuit(nullptr, &attributes), 0);
    // The default placement: 1000 by 625 client pixels at x 12.
    EXPECT_EQ(attributes.width, 1000);
    EXPECT_EQ(attributes.x, 12);
    EXPECT_EQ(shownPixel, 0x383D45) << std::hex << shownPixel;
    EXPECT_FALSE(std::filesystem::exists(cache + "QORViewerCache_1_5f00.qor"));
    EXPECT_TRUE(std::filesystem::exists(kept));

    const std::string version = ::QOR::Test::TempDir::Read(data + "QORViewerVersion.lua");
    EXPECT_EQ(version.rfind("-- QORViewerVersion.lua\nreturn \"", 0), 0u) << version;
    Rectangle rectangle;
    bool maximized = true;
    double quantity = 0;
    ReadConfiguration(rectangle, maximized, "TOP_SCENES_QUANTITY", quantity);
    EXPECT_EQ(rectangle.width, 1000);
    EXPECT_EQ(rectangle.height, 625);
    EXPECT_FALSE(maximized);
    EXPECT_EQ(quantity, 18);

    // The same version keeps the cache; the configuration's place and preferences come back.
    WriteFile(cache + "QORViewerCache_2_5f01.qor", "scene");
    WriteFile(data + "QORViewerWindow.lua",
              "-- QORViewerWindow configuration\n"
              "return QOR.Rectangle(30,60,800,500),false,{},{TOP_SCENES_QUANTITY = 30}\n");
    ASSERT_EQ(RunAndQuit(nullptr, &attributes), 0);
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.x, 30);
    EXPECT_TRUE(std::filesystem::exists(cache + "QORViewerCache_2_5f01.qor"));
    ReadConfiguration(rectangle, maximized, "TOP_SCENES_QUANTITY", quantity);
    EXPECT_EQ(rectangle, Rectangle(30, 60, 800, 500));
    EXPECT_EQ(quantity, 30);

    // Another version's file clears it.
    WriteFile(data + "QORViewerVersion.lua", "return \"0.0.0.1\"\n");
    ASSERT_EQ(RunAndQuit(), 0);
    EXPECT_FALSE(std::filesystem::exists(cache + "QORViewerCache_2_5f01.qor"));
    EXPECT_TRUE(std::filesystem::exists(kept));
}

// The configuration keeps the view's background colour only once one was chosen: a restart
// shows the look's own colour, a chosen colour comes back and is written again.
TEST_F(ViewerProgram, TheViewBackgroundComesBackAfterARestart) {
    const std::string configuration = data + "QORViewerWindow.lua";
    const std::string unchosen =
        "local spatialcolor = QOR.ColorRGBA(-1.000000,-1.000000,-1.000000,-1.000000)";
    ASSERT_EQ(RunAndQuit(), 0);
    EXPECT_NE(::QOR::Test::TempDir::Read(configuration).find(unchosen), std::string::npos);
    ASSERT_EQ(RunAndQuit(), 0);
    EXPECT_EQ(shownPixel, 0x383D45) << std::hex << shownPixel;
    EXPECT_NE(::QOR::Test::TempDir::Read(configuration).find(unchosen), std::string::npos);

    WriteFile(configuration,
              "-- QORViewerWindow configuration\n"
              "return QOR.Rectangle(12,48,1000,625),false,{},{},QOR.ColorRGBA(0.2,0.4,0.6,1)\n");
    backgroundPixel = 0x336699;
    ASSERT_EQ(RunAndQuit(), 0);
    EXPECT_EQ(shownPixel, 0x336699) << std::hex << shownPixel;
    EXPECT_NE(::QOR::Test::TempDir::Read(configuration)
                  .find("local spatialcolor = QOR.ColorRGBA(0.200000,0.400000,0.600000,1.000000)"),
              std::string::npos)
        << ::QOR::Test::TempDir::Read(configuration);
}

// The signals that end a program from outside (kill, Control+C in the terminal, the terminal
// closing) quit the viewer as File > Quit does: at once, with exit code 0 and the
// configuration written.
TEST_F(ViewerProgram, TerminationSignalsQuitAndWriteTheConfiguration) {
    const std::string configuration = data + "QORViewerWindow.lua";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove(configuration);
        // The sanitized program takes seconds to end on a loaded machine: the bound is the
        // one of a window closed by the user.
        EXPECT_EQ(RunAndQuit(nullptr, nullptr, [&] { kill(pid, signal); }), 0);
        EXPECT_TRUE(
            ViewerConfigurationScript::IsFullForm(::QOR::Test::TempDir::Read(configuration)));
    }
}

// Losing the X server (it stopped, the session ended) ends the viewer as a quit does: exit
// code 0 and the configuration written. The program runs on an X server of this test's own.
TEST_F(ViewerProgram, LosingTheXServerQuitsAndWritesTheConfiguration) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t server = fork();
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        GTEST_SKIP() << "no private X server";
    }
    displayName = ":" + number;
    Display* shared = display;
    display = XOpenDisplay(displayName.c_str());
    ASSERT_NE(display, nullptr);
    const std::string configuration = data + "QORViewerWindow.lua";
    std::filesystem::remove(configuration);
    const int code = RunAndQuit(nullptr, nullptr, [&] {
        // The test's own connection goes first, so that its loss does not end the test.
        XCloseDisplay(display);
        display = nullptr;
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    });
    if (display) {  // the window never came
        XCloseDisplay(display);
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }
    display = shared;
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ViewerConfigurationScript::IsFullForm(::QOR::Test::TempDir::Read(configuration)));
}

// A configuration that a former run, another screen or a damaged file left still starts the
// viewer with its window visible: the rectangle fits the screen, and a script that is damaged
// or never ends is stopped and the defaults are taken.
TEST_F(ViewerProgram, ADamagedConfigurationStillOpensTheWindowOnTheScreen) {
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    struct Case {
        const char* name;
        std::string script;
        bool defaults;  // the default placement: 1000 by 625 client pixels at x 12
    } cases[] = {
        {"too large for X", "return QOR.Rectangle(0,0,20000,20000),false\n", false},
        {"far off screen", "return QOR.Rectangle(-100000,-100000,800,500),false\n", false},
        {"larger than the screen", "return QOR.Rectangle(100,100,3000,2000),false\n", false},
        {"a script that never ends", "while true do end\n", true},
        {"garbage", std::string("\x7f\x45LF\x01\x00 }{ ][", 12), true},
        {"truncated", "-- QORViewerWindow configuration\nreturn QOR.Rectangle(30,60,", true},
        {"empty", "", true},
        {"wrongly typed", "return 5,\"yes\",7,\"prefs\",{}\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(data + "QORViewerWindow.lua", c.script);
        XWindowAttributes attributes{};
        ASSERT_EQ(RunAndQuit(nullptr, &attributes), 0);
        EXPECT_GE(attributes.x, 0);
        EXPECT_GE(attributes.y, 0);
        EXPECT_LE(attributes.x + attributes.width, screenWidth);
        EXPECT_LE(attributes.y + attributes.height, screenHeight);
        EXPECT_GT(attributes.width, 100);
        if (c.defaults) {
            EXPECT_EQ(attributes.width, 1000);
            EXPECT_EQ(attributes.x, 12);
        }
        // The quit wrote a whole configuration in its place.
        EXPECT_TRUE(ViewerConfigurationScript::IsFullForm(
            ::QOR::Test::TempDir::Read(data + "QORViewerWindow.lua")));
    }
}

// Clicks the first button at a point of the screen.
void ClickAt(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// The mapped top-level windows of the screen other than these, as found by their attributes.
std::vector<XWindowAttributes> OtherWindows(Display* display, const std::vector<::Window>& known) {
    std::vector<XWindowAttributes> found;
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler(&QOR::Test::PassOverXError);
    for (::Window window : QOR::Test::TopLevelWindows(display)) {
        XWindowAttributes attributes{};
        if (std::find(known.begin(), known.end(), window) == known.end() &&
            XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable)
            found.push_back(attributes);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

// File > Quit chosen with the pointer ends the program with exit code 0, every object it
// made released (no report of survivors beside its log) and the configuration written.
TEST_F(ViewerProgram, FileQuitThroughTheMenuEndsCleanly) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        GTEST_SKIP() << "the X server has no XTest";
    std::vector<::Window> before = QOR::Test::TopLevelWindows(display);
    const int code = RunAndQuit(nullptr, nullptr, [&] {
        const ::Window window = FindViewer(display);
        before.push_back(window);
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
        // The start may still be under way on a busy machine: the first frame first.
        long shown = -1;
        WaitUntil([&] { return ShowsFirstFrame(display, window, 0x383D45, shown); }, 60000);
        // "File" opens the first menu of the bar, at the window's top left corner; its
        // last row is "Quit". A click that came too early is repeated.
        const auto menuOpen = [&](XWindowAttributes& menu) {
            for (const XWindowAttributes& a : OtherWindows(display, before)) {
                if (a.height > 40 && a.width > 40) {
                    menu = a;
                    return true;
                }
            }
            return false;
        };
        XWindowAttributes found{};
        for (int i = 0; i < 10 && !menuOpen(found); ++i) {
            ClickAt(display, attributes.x + 17, attributes.y + 9);
            WaitUntil([&] { return menuOpen(found); }, 3000);
        }
        ASSERT_TRUE(menuOpen(found));
        const XWindowAttributes* menu = &found;
        XTestFakeMotionEvent(display, -1, menu->x + 20, menu->y + menu->height - 8, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ClickAt(display, menu->x + 20, menu->y + menu->height - 8);
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ViewerConfigurationScript::IsFullForm(
        ::QOR::Test::TempDir::Read(data + "QORViewerWindow.lua")));
    EXPECT_FALSE(std::filesystem::exists(data + "QORViewerAppLog.txt"))
        << ::QOR::Test::TempDir::Read(data + "QORViewerAppLog.txt");
    const std::string log = ::QOR::Test::TempDir::Read(data + "QORViewerLog.txt");
    EXPECT_EQ(log.find("Object count is not correct"), std::string::npos) << log;
}

// A file given at start that cannot be opened is named in a message box that waits on the
// screen; the window behind it has been painted (the view's colour), not left black.
TEST_F(ViewerProgram, AMessageAtStartStandsOverThePaintedWindow) {
    std::vector<::Window> known = QOR::Test::TopLevelWindows(display);
    Start({folder / "missing.obj"}, true);
    ::Window window = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = FindViewer(display);
            XWindowAttributes attributes{};
            return window && XGetWindowAttributes(display, window, &attributes) &&
                   attributes.width == 1000;
        },
        60000));
    known.push_back(window);
    ASSERT_TRUE(WaitUntil([&] { return !OtherWindows(display, known).empty(); }, 60000))
        << "no message box came";
    long pixel = -1;
    EXPECT_TRUE(WaitUntil([&] { return ShowsFirstFrame(display, window, 0x383D45, pixel); }, 10000))
        << std::hex << pixel;
    EXPECT_FALSE(OtherWindows(display, known).empty()) << "the message box waits for an answer";
}

}  // namespace
}  // namespace QOR
