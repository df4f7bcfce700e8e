// What the window tests that drive the X server share: a turn at the keyboard focus across the
// test processes on one server, a fixture that starts an application of its own with one
// render window, waits until that window has the focus, hands the waiting messages to the
// loop's dispatch while a test waits, and moves and presses the pointer with XTest; and what
// a second thread that acts on the server while this one runs a nested loop (a menu's, a
// drag's) waits for: the menus shown, a drag begun, a state of the user-interface thread.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "object/Main.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "platform/MessageQueue.h"
#include "platform/WindowSystem.h"
#include "support/TempDir.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Window.h"

// Last: the X headers define macros that clash with names of ours.
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace QOR::Test {

// What a shell command prints on its standard output.
inline std::string CommandOutput(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
    return text;
}

// Tests that move the keyboard focus take turns across the test processes that share the X
// server (the shards run side by side).
class FocusTurn {
public:
    FocusTurn() {
        // One lock for each X server: runs on other displays do not wait for each other.
        std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        for (char& c : display)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        const std::string path =
            "/tmp/qor-test-focus-" + std::to_string(getuid()) + "-" + display + ".lock";
        m_file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_file >= 0) flock(m_file, LOCK_EX);
    }
    ~FocusTurn() {
        if (m_file >= 0) close(m_file);
    }
    FocusTurn(const FocusTurn&) = delete;
    FocusTurn& operator=(const FocusTurn&) = delete;

private:
    int m_file = -1;
};

// Waits until the condition holds, asking again every few milliseconds; false when it did not
// within the time.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline int PassOverXError(Display*, XErrorEvent*) { return 0; }

// The top-level windows of the screen, bottom of the stack first.
inline std::vector<::Window> TopLevelWindows(Display* display) {
    std::vector<::Window> windows;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        windows.assign(children, children + count);
    if (children) XFree(children);
    return windows;
}

// The viewable top-level windows with that title, bottom of the stack first. Windows of other
// processes come and go meanwhile; their errors are passed over.
inline std::vector<::Window> ViewableWindowsNamed(Display* display, const std::string& title) {
    std::vector<::Window> found;
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler(&PassOverXError);
    for (::Window window : TopLevelWindows(display)) {
        char* name = nullptr;
        if (!XFetchName(display, window, &name) || !name) continue;
        const bool named = title == name;
        XFree(name);
        XWindowAttributes attributes{};
        if (named && XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable)
            found.push_back(window);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

// The viewable top-level windows of this process titled "Menu": the popups of its open menus.
inline std::set<::Window> MenuWindows(Display* display) {
    std::set<::Window> found;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const XErrorHandler previous = XSetErrorHandler(&PassOverXError);
    for (::Window window : ViewableWindowsNamed(display, "Menu")) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        bool ours = true;
        if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data) {
            if (format == 32 && items == 1)
                ours = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == getpid();
            XFree(data);
        }
        if (ours) found.insert(window);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

// A drag that leaves through the desktop's protocol owns its selection while it runs: a test
// gives the selection up before the press and waits for the drag to take it.
inline void ReleaseDragSelection(Display* display) {
    XSetSelectionOwner(display, XInternAtom(display, "XdndSelection", False), None, CurrentTime);
    XSync(display, False);
}
inline bool DragBegun(Display* display) {
    return XGetSelectionOwner(display, XInternAtom(display, "XdndSelection", False)) != None;
}

// Lets another thread wait for a state of objects that only the user-interface thread may
// read. The probe goes to the window as a posted command, which the window's OnCommand hands
// to Answer; the nested loops of menus and drags dispatch commands as the main loop does, so
// the condition is asked there too.
class MainThreadProbe {
public:
    static constexpr int32_t COMMAND = 0x5E7A;

    // On the user-interface thread, from the window's OnCommand: true for the probe's command.
    bool Answer(int32_t command) {
        if (command != COMMAND) return false;
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_condition && !m_met) m_met = m_condition();
        m_answered.notify_all();
        return true;
    }

    // From another thread: true once the condition held on the user-interface thread, false
    // when it did not within the time.
    bool Await(Window& window, std::function<bool()> condition, int milliseconds = 20000) {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_condition = std::move(condition);
        m_met = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!m_met && std::chrono::steady_clock::now() < end) {
            hold.unlock();
            window.PostCommand(COMMAND);
            hold.lock();
            m_answered.wait_for(hold, std::chrono::milliseconds(20), [this] { return m_met; });
        }
        m_condition = nullptr;
        return m_met;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::function<bool()> m_condition;
    bool m_met = false;
};

// A point of a drag's path: where the pointer goes on the screen, and whether the window's drag
// has moved there (asked on the user-interface thread).
struct DragPoint {
    int32_t windowX = 0, windowY = 0;
    int32_t screenX = 0, screenY = 0;

    // The window points, with their places on the screen.
    static std::vector<DragPoint> Path(const Window& window,
                                       const std::vector<std::pair<int32_t, int32_t>>& points) {
        std::vector<DragPoint> path;
        for (auto [x, y] : points) {
            DragPoint point{x, y, x, y};
            window.WindowToScreen(point.screenX, point.screenY);
            path.push_back(point);
        }
        return path;
    }
    bool Reached(const Window& window) const {
        int32_t x = 0, y = 0;
        window.GetLastDragPosition(x, y);
        return window.IsDragging() && x == windowX && y == windowY;
    }
};

// ApplicationType is made with no arguments; WindowType is a RenderWindow made with none.
template <class ApplicationType, class WindowType>
class FocusedWindowFixture : public testing::Test {
protected:
    using Clock = std::chrono::steady_clock;

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the test command runs Xvfb)";
        if (!Object::FindFactory("ViewContainer")) Main::Initialize();
        savedPrefix = System::LogPrefix;
        setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", (folder.Path() + "/data").c_str(), 1);
        Application::SetStartsEngineServices(false);
        application = std::make_unique<ApplicationType>();
        ASSERT_TRUE(application->Initialize(false));
        window = new WindowType;
        window->SetRenderer(application->CreateMasterContext(window.Get(), 0, false));
        ASSERT_NE(window->GetRenderer(), nullptr);
        ASSERT_TRUE(application->AddWindow(window.Get(), true));
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // A loaded machine can take a while to map the window and hand it the focus.
        for (int waited = 0; waited < 5000 && !window->GetNativeWindow()->active; waited += 100)
            Pump(100);
        ASSERT_TRUE(window->GetNativeWindow()->active) << "the window did not get the focus";
        StartWatchdog();
    }

    ~FocusedWindowFixture() override { StopWatchdog(); }

    void TearDown() override {
        StopWatchdog();
        if (application) application->Terminate(false);
        application.reset();
        window = nullptr;
        Application::SetStartsEngineServices(true);
        std::snprintf(System::LogPrefix, sizeof System::LogPrefix, "%s", savedPrefix.c_str());
        if (display) XCloseDisplay(display);
        display = nullptr;
        Platform::Message message;
        while (Platform::MessageQueue::Main().Pop(message)) {}
    }

    // Hands the waiting messages to the loop's dispatch (accelerators, then the window
    // procedure) for a while.
    void Pump(int milliseconds) {
        const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        pumpingSince.store(Clock::now().time_since_epoch().count());
        Platform::Message message;
        while (Clock::now() < end) {
            if (Platform::MessageQueue::Main().Pop(message) ||
                Platform::GetWindowSystem().GetMessage(message, 10)) {
                Application::DispatchMessage(message);
            }
        }
        pumpingSince.store(0);
    }

    // Runs a call that loops by itself until a key or the pointer ends it (a popup menu, a
    // drag) under the watchdog, as a pump is.
    template <typename Call> auto Watched(Call&& call) {
        pumpingSince.store(Clock::now().time_since_epoch().count());
        auto result = call();
        pumpingSince.store(0);
        return result;
    }

    // A menu or a drag runs a loop of its own inside the dispatch until a key or the pointer
    // ends it. When the events a test sent for that were lost (a loaded machine, a window that
    // took the focus), the watchdog presses Escape, which closes menus and cancels drags, so
    // that the test fails instead of waiting for ever.
    void StartWatchdog() {
        watchdogStop.store(false);
        watchdog = std::thread([this] {
            Display* own = XOpenDisplay(nullptr);
            if (!own) return;
            const KeyCode escape = XKeysymToKeycode(own, XK_Escape);
            // Looks every quarter second, and ends as soon as it is told to.
            const auto stopped = [this](std::chrono::milliseconds wait) {
                std::unique_lock<std::mutex> hold(watchdogMutex);
                return watchdogWake.wait_for(hold, wait, [this] { return watchdogStop.load(); });
            };
            while (!stopped(std::chrono::milliseconds(250))) {
                const auto since = pumpingSince.load();
                if (since == 0) continue;
                const auto stuck = Clock::now() - Clock::time_point(Clock::duration(since));
                if (stuck < std::chrono::seconds(20)) continue;
                std::fprintf(stderr, "A pump has run for %lld s: pressing Escape\n",
                             static_cast<long long>(
                                 std::chrono::duration_cast<std::chrono::seconds>(stuck).count()));
                XTestFakeKeyEvent(own, escape, True, CurrentTime);
                XTestFakeKeyEvent(own, escape, False, CurrentTime);
                XSync(own, False);
                if (stopped(std::chrono::seconds(1))) break;
            }
            XCloseDisplay(own);
        });
    }
    void StopWatchdog() {
        {
            std::lock_guard<std::mutex> hold(watchdogMutex);
            watchdogStop.store(true);
        }
        watchdogWake.notify_all();
        if (watchdog.joinable()) watchdog.join();
    }

    // Waits until the condition holds (events may take a while on a loaded machine).
    bool WaitFor(const std::function<bool()>& done) {
        for (int waited = 0; waited < 5000 && !done(); waited += 50) Pump(50);
        return done();
    }

    // The X window of the render window, or 0.
    ::Window XWindow() {
        auto* sdl = static_cast<SDL_Window*>(
            Platform::GetWindowSystem().GetNativeObject(window->GetWindowHandle()));
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!sdl || !SDL_GetWindowWMInfo(sdl, &info)) return 0;
        return info.info.x11.window;
    }

    // Moves the pointer to a point of the window's client area (XTest) and lets the events
    // arrive.
    void MoveTo(int32_t x, int32_t y) {
        window->WindowToScreen(x, y);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
        Pump(100);
    }
    // Presses or releases the first button where the pointer is, the window focused.
    void Button(bool down) {
        Focus();
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XSync(display, False);
        Pump(100);
    }

    // Gives the window the focus again when windows of other tests took it meanwhile.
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

    FocusTurn turn;
    TempDir folder;
    std::string savedPrefix;
    std::unique_ptr<ApplicationType> application;
    ObjectPointer<WindowType> window;
    Display* display = nullptr;
    std::atomic<Clock::rep> pumpingSince{0};
    std::atomic<bool> watchdogStop{false};
    std::mutex watchdogMutex;
    std::condition_variable watchdogWake;
    std::thread watchdog;
};

}  // namespace QOR::Test
