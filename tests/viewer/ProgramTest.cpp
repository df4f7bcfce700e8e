// The program under an X server (Xvfb in the test command), each process with a runtime folder
// of its own: it opens its window, keeps one instance (also after a killed first instance was
// started again) and ends when its window closes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

// Last: the X11 headers define macros (Bool, Status) that clash with ordinary names.
// Includes the X headers, which come after ours.
#include "support/FocusedWindowFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace QOR {
namespace {

using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& done, int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The top-level X window with that title, or 0. Other test processes open and close windows
// on the same server meanwhile, so a window listed may be gone when its name is asked for:
// such errors are passed over instead of ending the process.
::Window FindTopLevel(Display* display, const char* title) {
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler(&IgnoreXError);
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        XSetErrorHandler(previous);
        return 0;
    }
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::string(name) == title) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

// The colour of a window's pixel as 0xRRGGBB, or -1 when it cannot be read.
long PixelOf(Display* display, ::Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const auto channel = [pixel](unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<long>((pixel >> shift) & mask);
    };
    const long rgb = (channel(image->red_mask) << 16) | (channel(image->green_mask) << 8) |
                     channel(image->blue_mask);
    XDestroyImage(image);
    return rgb;
}

// ---- The program ----------------------------------------------------------------------------

class Program : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the test command runs Xvfb)";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        for (pid_t pid : started) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (display) XCloseDisplay(display);
    }

    // Starts the program with this test's folders; its process id.
    pid_t Start() {
        const pid_t pid = fork();
        if (pid == 0) {
            // The program ends with the test process, so that a test that dies never leaves it
            // running (holding the test runner's output open).
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv("XDG_RUNTIME_DIR", (folder.Path() + "/runtime").c_str(), 1);
            setenv("XDG_DATA_HOME", (folder.Path() + "/data").c_str(), 1);
            setenv("HOME", folder.Path().c_str(), 1);
            setenv("QOR_NONINTERACTIVE", "1", 1);
            // Leaks of the drivers at exit are not the program's.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            execl(QOR_PROGRAM, QOR_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        started.push_back(pid);
        return pid;
    }
    // Waits for the process to end; its exit code, or -1000 when it did not end in time.
    int Wait(pid_t pid, int milliseconds) {
        int status = 0;
        const bool ended = WaitFor(
            [&] {
                const pid_t result = waitpid(pid, &status, WNOHANG);
                return result == pid;
            },
            milliseconds);
        if (!ended) return -1000;
        std::erase(started, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    ::Window WaitForWindow() {
        ::Window window = 0;
        WaitFor([&] { return (window = FindTopLevel(display, "QORViewer")) != 0; }, 30000);
        return window;
    }

    QOR::Test::FocusTurn turn;
    QOR::Test::TempDir folder;
    Display* display = nullptr;
    std::vector<pid_t> started;
};

TEST_F(Program, OpensAWindowKeepsOneInstanceAndEndsWithItsWindow) {
    const pid_t first = Start();
    const ::Window window = WaitForWindow();
    ASSERT_NE(window, 0u) << "the program opened no window";
    EXPECT_NE(FindTopLevel(display, "HiddenMasterContext"), 0u);
    EXPECT_TRUE(WaitFor(
        [&] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, window, &attributes);
            return attributes.map_state == IsViewable;
        },
        30000));
    // The window shows its 3D view's background colour, give or take the rounding.
    long shown = -1;
    const auto near = [](long rgb, long expected) {
        for (int shift : {0, 8, 16}) {
            if (std::labs(((rgb >> shift) & 0xFF) - ((expected >> shift) & 0xFF)) > 1) return false;
        }
        return true;
    };
    EXPECT_TRUE(WaitFor(
        [&] {
            shown = PixelOf(display, window, 320, 240);
            return shown >= 0 && near(shown, 0x383D45);
        },
        30000))
        << std::hex << shown;

    // A second instance brings the first one's window forward and ends with 1.
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    EXPECT_EQ(Wait(Start(), 30000), 1);
    EXPECT_TRUE(WaitFor(
        [&] {
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            return focus == window;
        },
        5000));

    // A killed first instance leaves nothing that stops the next one.
    kill(first, SIGKILL);
    Wait(first, 10000);
    WaitFor([&] { return FindTopLevel(display, "QORViewer") == 0; }, 10000);
    const pid_t again = Start();
    const ::Window reopened = WaitForWindow();
    ASSERT_NE(reopened, 0u);
    EXPECT_EQ(Wait(Start(), 30000), 1);

    // Closing the last window ends the program.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = reopened;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, reopened, False, NoEventMask, &close);
    XSync(display, False);
    EXPECT_EQ(Wait(again, 30000), 0);
}

}  // namespace
}  // namespace QOR
