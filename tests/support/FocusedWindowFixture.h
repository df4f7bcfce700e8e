// What the window tests that drive the X server share: a turn at the keyboard focus across the
// test processes on one server, and a fixture that starts an application of its own with one
// render window, waits until that window has the focus, hands the waiting messages to the
// loop's dispatch while a test waits, and moves and presses the pointer with XTest.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "object/Main.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "platform/MessageQueue.h"
#include "platform/WindowSystem.h"
#include "support/TempDir.h"
#include "system/System.h"
#include "ui/Application.h"

// Last: the X headers define macros that clash with names of ours.
#include <SDL2/SDL_syswm.h>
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
            while (!watchdogStop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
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
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            XCloseDisplay(own);
        });
    }
    void StopWatchdog() {
        watchdogStop.store(true);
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
    std::thread watchdog;
};

}  // namespace QOR::Test
