/*
 * Implements the recording test doubles and the hand-driven timer clock. A TestView writes each
 * call as "name:operation" to one journal shared by the whole process, and its event handlers then
 * run an optional action and return a preset answer. Advancing ManualTimerClock moves the
 * platform's timers, whose messages DeliverTicks takes from the main queue and passes to the timer
 * service.
 */
#include "platform/MessageQueue.h"
#include "platform/PeriodicTimers.h"
#include "scripting/VirtualMachine.h"
#include "support/ToolkitTestSupport.h"
#include "ui/TimerService.h"
#include "ui/ToolkitClasses.h"

namespace QOR::Test {

QOR_IMPLEMENT_RTTI(TestWindow, "QOR.TestWindow", RenderWindow)
QOR_IMPLEMENT_RTTI(TestView, "QOR.TestView", View)

std::vector<std::string>& Journal() {
    // Entries pile up across tests until a caller clears the list through the returned reference.
    static std::vector<std::string> journal;
    return journal;
}

namespace {

void Note(const View& view, const char* operation) {
    Journal().push_back(view.GetName() + ":" + operation);
}

}  // namespace

TestView::TestView(const std::string& title, RenderWindow* window)
    : View(window, title, Rectangle(0, 0, 10, 10), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)) {}

// The View part is still alive while this body runs, so the name can be read.
TestView::~TestView() { Note(*this, "~"); }

bool TestView::Event(const char* operation) {
    Note(*this, operation);
    if (action) {
        // A copy runs, so the action may replace or clear itself.
        const std::function<void(TestView&)> run = action;
        run(*this);
    }
    // Read after the action, so an action can change the answer to the very event it handles.
    return eventAnswer;
}

bool TestView::OnInitialize() {
    Note(*this, "OnInitialize");
    // The base runs even when the view is set to refuse. OnTerminate and DetachFromParent test
    // their answer first, so a refusal there leaves the base untouched.
    return View::OnInitialize() && initializeAnswer;
}

bool TestView::OnTerminate() {
    Note(*this, "OnTerminate");
    return terminateAnswer && View::OnTerminate();
}

bool TestView::DetachFromParent(bool terminate) {
    Note(*this, "DetachFromParent");
    return detachAnswer && View::DetachFromParent(terminate);
}

void TestView::OnTimer(double elapsedMilliseconds) {
    // Recorded before the action runs, so the action already sees this tick in the list.
    ticks.push_back(elapsedMilliseconds);
    Event("OnTimer");
}

void TestView::OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) {
    events.emplace_back(elapsedMilliseconds, timerId);
    Event("OnTimerEvent");
}

void TestView::OnDisplay() { Event("OnDisplay"); }

bool TestView::OnKeyDown(int32_t, int32_t, int32_t) { return Event("OnKeyDown"); }

bool TestView::OnKeyUp(int32_t, int32_t, int32_t) { return Event("OnKeyUp"); }

bool TestView::OnMouseClick(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return Event("OnMouseClick");
}

bool TestView::OnMouseMotion(int32_t, int32_t, int32_t, int32_t) { return Event("OnMouseMotion"); }

bool TestView::OnMouseWheel(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return Event("OnMouseWheel");
}

void TestView::Fit(const Rectangle& parentRect) {
    Note(*this, "Fit");
    View::Fit(parentRect);
}

ManualTimerClock::ManualTimerClock() { Platform::SetManualTimerClock(true); }

ManualTimerClock::~ManualTimerClock() {
    // Stop the timers first, or they could post again after the queue is drained. Emptying it
    // keeps leftover messages out of the next test.
    TimerService::Terminate();
    Platform::Message message;
    while (Platform::MessageQueue::Main().Pop(message)) {}
    Platform::SetManualTimerClock(false);
}

void ManualTimerClock::Advance(uint32_t milliseconds) { Platform::AdvanceTimerClock(milliseconds); }

int DeliverTicks() {
    int delivered = 0;
    Platform::Message message;
    // Empties the whole queue: messages of other kinds are taken out too, but not counted.
    while (Platform::MessageQueue::Main().Pop(message)) {
        if (TimerService::DeliverTick(message.message, message.first)) ++delivered;
    }
    return delivered;
}

std::vector<uint32_t> PendingKinds(Platform::WindowHandle window) {
    std::vector<uint32_t> kinds;
    for (const Platform::Message& message : Platform::MessageQueue::Main().GetPending()) {
        if (message.window == window) kinds.push_back(message.message);
    }
    return kinds;
}

int LoadToolkitClasses(lua_State* L) {
    return RegisterToolkitClasses(VirtualMachine::FromState(L));
}

}  // namespace QOR::Test
