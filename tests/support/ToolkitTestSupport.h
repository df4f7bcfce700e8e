// Test support for the toolkit core: a window stand-in with a native window of its own, a
// view whose answers and side effects each test sets, a journal of what the doubles were
// asked, and a manual timer clock with a pump that plays the window's part for tick
// messages. The classes live in tests/ui/ToolkitTestClasses.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/EventHandler.h"
#include "ui/RenderWindow.h"
#include "ui/View.h"

struct lua_State;

namespace QOR::Test {

// What the doubles were asked, in order, as "<name>:<operation>" ("b:OnKeyDown", "b:~").
std::vector<std::string>& Journal();

// A render window stand-in (without a renderer) whose native window for timer ticks is its
// own address (none when hasHandle is cleared); it records its ticks. A window system must be
// installed while it is made (a RecordingWindowSystem).
class TestWindow : public RenderWindow {
    QOR_DECLARE_RTTI

public:
    explicit TestWindow(const std::string& name = "window")
        : RenderWindow(name, Rectangle(0, 0, 640, 480), ColorRGBA(0, 0, 0, 1), TYPE_DOCUMENT, 0) {}
    Platform::WindowHandle GetWindowHandle() override { return hasHandle ? this : nullptr; }
    void OnTimer(double elapsedMilliseconds) override { ticks.push_back(elapsedMilliseconds); }
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override {
        events.emplace_back(elapsedMilliseconds, timerId);
    }

    bool hasHandle = true;
    std::vector<double> ticks;
    std::vector<std::pair<double, uint32_t>> events;  // (elapsed, timer id)
};

// A view whose answers the test sets. Every operation it overrides is journalled, and
// `action`, when set, runs inside each input event and tick before the answer is given (a
// child that removes itself or adds a sibling, say).
class TestView : public View {
    QOR_DECLARE_RTTI

public:
    explicit TestView(const std::string& title, RenderWindow* window = nullptr);
    ~TestView() override;

    bool OnInitialize() override;
    bool OnTerminate() override;
    bool DetachFromParent(bool terminate) override;
    void OnTimer(double elapsedMilliseconds) override;
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override;
    void OnDisplay() override;
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    bool OnKeyUp(int32_t key, int32_t x, int32_t y) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    bool OnMouseWheel(int32_t direction, int32_t amount, int32_t x, int32_t y,
                      int32_t modifiers) override;
    void Fit(const Rectangle& parentRect) override;

    bool initializeAnswer = true;
    bool terminateAnswer = true;
    bool detachAnswer = true;
    bool eventAnswer = false;
    std::function<void(TestView&)> action;
    std::vector<double> ticks;
    std::vector<std::pair<double, uint32_t>> events;  // (elapsed, timer id)

private:
    bool Event(const char* operation);
};

// The timer clock stands still while one lives; at its end every timer is stopped and the
// message queue emptied.
class ManualTimerClock {
public:
    ManualTimerClock();
    ~ManualTimerClock();
    ManualTimerClock(const ManualTimerClock&) = delete;
    ManualTimerClock& operator=(const ManualTimerClock&) = delete;

    void Advance(uint32_t milliseconds);
};

// The window's part: takes every waiting message out of the queue and hands the tick
// messages to the timer service. Answers how many ticks were delivered.
int DeliverTicks();
// The kinds of the waiting messages to a window, oldest first.
std::vector<uint32_t> PendingKinds(Platform::WindowHandle window);

// The external loader of a script machine for the toolkit core's classes.
int LoadToolkitClasses(lua_State* L);

}  // namespace QOR::Test
