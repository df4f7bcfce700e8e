/*
 * Exercises the timer service against a clock moved by hand. Advancing the clock lets due timers
 * post messages to the main queue, and DeliverTicks then pops them and passes each to
 * TimerService::DeliverTick, which calls the target's handler. The tests look at the queue between
 * those two steps to see what was posted, held back or dropped, and at the lists kept by the views
 * and windows to see what arrived. The last test runs on the steady clock with the real timer
 * thread instead.
 */
#include "ui/TimerService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "object/ObjectPointer.h"
#include "platform/DeviceLost.h"
#include "platform/MessageQueue.h"
#include "platform/PeriodicTimers.h"
#include "support/RecordingWindowSystem.h"
#include "support/ToolkitTestSupport.h"

namespace QOR {
namespace {

using Kinds = std::vector<uint32_t>;
using QOR::Test::DeliverTicks;
using QOR::Test::PendingKinds;
using QOR::Test::TestView;
using QOR::Test::TestWindow;

Platform::MessageQueue& Queue() { return Platform::MessageQueue::Main(); }

// The first parameters (record serials) of the waiting messages of a kind, oldest first.
std::vector<uint64_t> Pending(Platform::WindowHandle window, uint32_t kind) {
    std::vector<uint64_t> serials;
    for (const Platform::Message& message : Queue().GetPending()) {
        if (message.window == window && message.message == kind) serials.push_back(message.first);
    }
    return serials;
}

class TimerServiceTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the views and windows go first, then the clock,
    // whose destructor terminates the service and empties the queue, and the window system last.
    // Keep the targets declared below the clock.
    QOR::Test::RecordingWindowSystem windowSystem;
    QOR::Test::ManualTimerClock clock;
    ObjectPointer<TestWindow> window = new TestWindow("one");
    ObjectPointer<TestWindow> other = new TestWindow("two");
    ObjectPointer<TestView> view = new TestView("view", window.Get());
    // Shares the window with view, so the ticks of both wait under the same window handle and only
    // their serials tell them apart.
    ObjectPointer<TestView> sibling = new TestView("sibling", window.Get());
};

TEST_F(TimerServiceTest, TheIntervalIsCutToWholeMilliseconds) {
    struct Case {
        float interval;
        uint32_t period;
    };
    // The fraction is dropped, not rounded: 16.667 gives 16, so nothing is due after 15 ms and one
    // tick is due after one more. 1.99 gives 1.
    const Case cases[] = {{16.667f, 16}, {33.334f, 33}, {8.0f, 8}, {1.0f, 1}, {1.99f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        ASSERT_TRUE(TimerService::StartTimer(view, c.interval));
        // For a period of 1 this advances by 0, which must not produce a tick.
        clock.Advance(c.period - 1);
        EXPECT_EQ(DeliverTicks(), 0);
        clock.Advance(1);
        EXPECT_EQ(DeliverTicks(), 1);
        EXPECT_EQ(view->ticks.back(), double(c.period)) << "elapsed since the start";
        EXPECT_TRUE(TimerService::StopTimer(view));
    }
}

TEST_F(TimerServiceTest, RefusedTargetsAndIntervalsChangeNothing) {
    ObjectPointer<TestView> orphan = new TestView("orphan");
    ObjectPointer<TestWindow> unshown = new TestWindow("unshown");
    unshown->hasHandle = false;
    // Three targets without a window handle to post to: no target at all, a view outside any
    // window, and a window that has no handle.
    for (EventHandler* target :
         {static_cast<EventHandler*>(nullptr), static_cast<EventHandler*>(orphan.Get()),
          static_cast<EventHandler*>(unshown.Get())}) {
        EXPECT_FALSE(TimerService::StartTimer(target, 10.0f));
        EXPECT_EQ(TimerService::AddTimer(target, 10.0f), 0u);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.5 is cut to 0 whole milliseconds, NaN compares false with everything, and 5e9 is above
    // 4294967295, the largest 32-bit unsigned value.
    for (float interval : {0.0f, 0.5f, -5.0f, nan, 5e9f}) {
        SCOPED_TRACE(interval);
        EXPECT_FALSE(TimerService::StartTimer(view, interval));
        EXPECT_EQ(TimerService::AddTimer(view, interval), 0u);
    }
    EXPECT_FALSE(TimerService::StopTimer(view));
    // KillTimer takes the id by reference and sets it to 0 on success, so a refused call must
    // leave the 77 alone.
    uint32_t id = 77;
    EXPECT_FALSE(TimerService::KillTimer(view, id));
    EXPECT_EQ(id, 77u) << "an unknown id stays";
    EXPECT_FALSE(TimerService::SuspendTimer(view, 77));
    EXPECT_FALSE(TimerService::ResumeTimer(view, 77));
    // A timer left behind by one of the refused 10 ms calls would post within this second.
    clock.Advance(1000);
    EXPECT_EQ(Queue().GetQuantity(), 0u);
}

TEST_F(TimerServiceTest, ASingleTimerKeepsAtMostOneTickWaiting) {
    ASSERT_TRUE(TimerService::StartTimer(view, 10.0f));
    // Periods end at 10, 20, 30, 40 and 50 ms. The first posts a tick and the others find it still
    // waiting. The elapsed time is taken at delivery, hence 55 and not 10.
    clock.Advance(55);
    EXPECT_EQ(PendingKinds(window), Kinds{MSG_TIMER_TICK}) << "five periods, one tick";
    EXPECT_EQ(DeliverTicks(), 1);
    EXPECT_EQ(view->ticks, std::vector<double>{55.0}) << "measured when handled";
    // The schedule keeps its beat: the next period ends at 60 ms, only 5 ms after the late
    // delivery at 55.
    clock.Advance(5);
    EXPECT_EQ(DeliverTicks(), 1) << "the view's tick is free again once handled";
    EXPECT_EQ(view->ticks.back(), 5.0);

    ASSERT_TRUE(TimerService::StartTimer(window, 10.0f));
    clock.Advance(30);
    EXPECT_EQ(Pending(window, MSG_TIMER_TICK).size(), 2u) << "the view's and the window's";
    EXPECT_EQ(DeliverTicks(), 2);
    // The view posts again because its tick was handled. The window's timer also needs
    // OnWindowPainted before it may post another, so only one tick arrives here.
    clock.Advance(30);
    EXPECT_EQ(DeliverTicks(), 1) << "the window's tick waits for its paint";
    TimerService::OnWindowPainted(window);
    clock.Advance(10);
    EXPECT_EQ(DeliverTicks(), 2);
    EXPECT_EQ(window->ticks.size(), 2u);
}

TEST_F(TimerServiceTest, WhileTheDeviceIsLostSingleTicksArePostedRegardless) {
    ASSERT_TRUE(TimerService::StartTimer(view, 10.0f));
    Platform::SetDeviceLost(true);
    // Each of the three periods posts, although the first tick is still waiting. Once the device
    // is back the usual limit applies, and the fourth period adds nothing to the three.
    clock.Advance(30);
    Platform::SetDeviceLost(false);
    EXPECT_EQ(PendingKinds(window), (Kinds{MSG_TIMER_TICK, MSG_TIMER_TICK, MSG_TIMER_TICK}));
    clock.Advance(10);
    EXPECT_EQ(Queue().GetQuantity(), 3u);
}

TEST_F(TimerServiceTest, RestartingReplacesTheTimerAndIgnoresItsOldTick) {
    ASSERT_TRUE(TimerService::StartTimer(view, 10.0f));
    clock.Advance(10);
    // Copied because the restart removes the message from the queue. The copy stands for a tick
    // that was already taken out when its timer was replaced.
    const std::vector<Platform::Message> old = Queue().GetPending();
    ASSERT_EQ(old.size(), 1u);

    ASSERT_TRUE(TimerService::StartTimer(view, 20.0f));
    EXPECT_EQ(Queue().GetQuantity(), 0u) << "the replaced timer's tick is dropped";
    EXPECT_FALSE(TimerService::DeliverTick(old[0].message, old[0].first))
        << "a stopped record's tick is ignored, though a new record took its place";
    EXPECT_TRUE(view->ticks.empty());
    clock.Advance(20);
    EXPECT_EQ(DeliverTicks(), 1);
    EXPECT_FALSE(TimerService::DeliverTick(MSG_COMMAND, old[0].first));
}

TEST_F(TimerServiceTest, StoppingATimerDropsOnlyItsOwnTicks) {
    ASSERT_TRUE(TimerService::StartTimer(view, 10.0f));
    ASSERT_TRUE(TimerService::StartTimer(sibling, 10.0f));
    const uint32_t event = TimerService::AddTimer(view, 10.0f);
    ASSERT_NE(event, 0u);
    clock.Advance(10);
    // A message that is no tick, to show that stopping a timer leaves other kinds in the queue.
    Queue().Post({window, MSG_COMMAND, 36880, 0});
    ASSERT_EQ(PendingKinds(window),
              (Kinds{MSG_TIMER_TICK, MSG_TIMER_TICK, MSG_TIMER_EVENT, MSG_COMMAND}));
    // Ticks due at the same moment are posted in the order the timers were started, so index 1
    // belongs to the sibling.
    const uint64_t siblings = Queue().GetPending()[1].first;

    EXPECT_TRUE(TimerService::StopTimer(view));
    EXPECT_EQ(PendingKinds(window), (Kinds{MSG_TIMER_TICK, MSG_TIMER_EVENT, MSG_COMMAND}));
    EXPECT_EQ(Pending(window, MSG_TIMER_TICK), std::vector<uint64_t>{siblings});
    EXPECT_FALSE(TimerService::StopTimer(view));
    Queue().Remove(window, MSG_COMMAND);
    // The sibling's tick and the view's identified one: StopTimer ends the single timer and leaves
    // those from AddTimer running.
    EXPECT_EQ(DeliverTicks(), 2);
    EXPECT_EQ(sibling->ticks.size(), 1u);
    EXPECT_TRUE(view->ticks.empty());
    EXPECT_EQ(view->events.size(), 1u);
}

TEST_F(TimerServiceTest, KillingOneIdentifiedTimerKeepsTheOthersTicksInOrder) {
    uint32_t first = TimerService::AddTimer(view, 10.0f);
    uint32_t second = TimerService::AddTimer(window, 10.0f);
    uint32_t third = TimerService::AddTimer(view, 10.0f);
    ASSERT_TRUE(first && second && third);
    EXPECT_NE(first, third);
    // Two periods of three timers queue first, second, third, first, second, third.
    clock.Advance(20);
    const std::vector<uint64_t> before = Pending(window, MSG_TIMER_EVENT);
    ASSERT_EQ(before.size(), 6u) << "identified ticks are not held back";

    // A successful kill sets second to 0, so its value is saved for the repeated attempt below.
    const uint32_t kept = second;
    EXPECT_TRUE(TimerService::KillTimer(window, second));
    EXPECT_EQ(second, 0u);
    std::vector<uint64_t> expected;
    for (uint64_t serial : before) {
        // Both ticks of a timer carry the same serial, so comparing with before[1] leaves out
        // positions 1 and 4 and keeps four.
        if (serial != before[1]) expected.push_back(serial);
    }
    EXPECT_EQ(Pending(window, MSG_TIMER_EVENT), expected);
    uint32_t again = kept;
    EXPECT_FALSE(TimerService::KillTimer(window, again)) << "killed already";
    EXPECT_EQ(again, kept);
    // A copy, so that a kill that wrongly succeeded would not also wipe first, which the checks
    // below still need.
    uint32_t views = first;
    EXPECT_FALSE(TimerService::KillTimer(window, views)) << "another target's id";
    EXPECT_EQ(views, first);

    EXPECT_EQ(DeliverTicks(), 4);
    ASSERT_EQ(view->events.size(), 4u);
    EXPECT_EQ(view->events[0].second, first);
    EXPECT_EQ(view->events[1].second, third);
    EXPECT_EQ(view->events[2].second, first);
    EXPECT_TRUE(window->events.empty());
}

TEST_F(TimerServiceTest, ASuspendedTimerHoldsItsTicksUntilResumed) {
    const uint32_t held = TimerService::AddTimer(view, 10.0f);
    const uint32_t running = TimerService::AddTimer(view, 10.0f);
    clock.Advance(10);
    EXPECT_TRUE(TimerService::SuspendTimer(view, held));
    EXPECT_TRUE(TimerService::SuspendTimer(view, held)) << "suspended already";
    clock.Advance(20);
    // The running timer's ticks from 10, 20 and 30 ms. The held timer's tick from 10 ms was
    // already waiting when it was suspended, and it is not delivered either.
    EXPECT_EQ(DeliverTicks(), 3);
    for (const auto& event : view->events) EXPECT_EQ(event.second, running);
    EXPECT_TRUE(TimerService::ResumeTimer(view, held));
    EXPECT_EQ(Queue().GetQuantity(), 0u) << "resuming posts nothing";
    clock.Advance(10);
    EXPECT_EQ(DeliverTicks(), 2);
}

TEST_F(TimerServiceTest, AfterSuspendAllNothingWaitsAndTimersStartedMeanwhileTickAfterResume) {
    ASSERT_TRUE(TimerService::StartTimer(view, 10.0f));
    ASSERT_TRUE(TimerService::AddTimer(window, 10.0f));
    ASSERT_TRUE(TimerService::AddTimer(other, 5.0f));
    // One tick for view, one for window and two for other, at 5 and 10 ms; the redisplay message
    // makes five.
    clock.Advance(10);
    Queue().Post({window, MSG_REDISPLAY, 0, 0});
    ASSERT_EQ(Queue().GetQuantity(), 5u);

    TimerService::SuspendAll();
    EXPECT_TRUE(TimerService::IsSuspendedAll());
    EXPECT_EQ(PendingKinds(window), Kinds{MSG_REDISPLAY}) << "only the ticks leave";
    EXPECT_TRUE(PendingKinds(other).empty());
    Queue().Remove(window, MSG_REDISPLAY);
    // Starting succeeds during the suspension, but the timer stays silent through the 100 ms
    // below.
    ASSERT_TRUE(TimerService::StartTimer(sibling, 10.0f));
    clock.Advance(100);
    EXPECT_EQ(Queue().GetQuantity(), 0u) << "nothing is posted while suspended";

    TimerService::ResumeAll();
    EXPECT_FALSE(TimerService::IsSuspendedAll());
    EXPECT_EQ(Queue().GetQuantity(), 0u);
    clock.Advance(10);
    EXPECT_EQ(PendingKinds(window), (Kinds{MSG_TIMER_TICK, MSG_TIMER_EVENT, MSG_TIMER_TICK}));
    EXPECT_EQ(PendingKinds(other), (Kinds{MSG_TIMER_EVENT, MSG_TIMER_EVENT}));
    DeliverTicks();
    EXPECT_EQ(sibling->ticks.size(), 1u) << "started while suspended, ticks after the resume";
}

TEST_F(TimerServiceTest, ATargetThatGoesAwayTakesItsTimersAlong) {
    ObjectPointer<TestView> doomed = new TestView("doomed", window.Get());
    ASSERT_TRUE(TimerService::StartTimer(doomed, 10.0f));
    ASSERT_NE(TimerService::AddTimer(doomed, 10.0f), 0u);
    ASSERT_NE(TimerService::AddTimer(view, 10.0f), 0u);
    clock.Advance(10);
    // Releasing the last reference destroys the view, and that alone ends both of its timers and
    // removes their waiting ticks.
    doomed = nullptr;
    EXPECT_EQ(PendingKinds(window), Kinds{MSG_TIMER_EVENT}) << "only the view's tick is left";
    clock.Advance(10);
    EXPECT_EQ(DeliverTicks(), 2);
    EXPECT_EQ(view->events.size(), 2u);
}

TEST_F(TimerServiceTest, ATickHandlerMayStopItsOwnTimer) {
    ASSERT_TRUE(TimerService::StartTimer(view, 10.0f));
    uint32_t event = TimerService::AddTimer(sibling, 10.0f);
    // The action runs inside OnTimer, so the timer is removed while its own tick is being
    // delivered. That delivery still counts.
    view->action = [](TestView& self) { TimerService::StopTimer(&self); };
    // Captured by reference, so the kill inside the handler sets the test's own variable to 0.
    sibling->action = [&event](TestView& self) { TimerService::KillTimer(&self, event); };
    clock.Advance(10);
    EXPECT_EQ(DeliverTicks(), 2);
    EXPECT_EQ(event, 0u);
    clock.Advance(50);
    EXPECT_EQ(DeliverTicks(), 0);
}

TEST_F(TimerServiceTest, TheClockCountsMilliseconds) {
    const double start = TimerService::GetTimeMilliseconds();
    clock.Advance(1234);
    EXPECT_EQ(TimerService::GetTimeMilliseconds() - start, 1234.0);
}

// On the steady clock: ticks arrive from the timer thread, and none is posted once the
// timer is killed. With the ThreadSanitizer build this runs the two threads against each
// other.
TEST(TimerServiceThreads, TicksArriveAndStopWithTheTimer) {
    QOR::Test::RecordingWindowSystem windowSystem;
    ObjectPointer<TestWindow> window = new TestWindow;
    ObjectPointer<TestView> view = new TestView("view", window.Get());
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(TimerService::StartTimer(view, 1.0f));
        uint32_t event = TimerService::AddTimer(view, 1.0f);
        ASSERT_NE(event, 0u);
        Platform::Message message;
        int delivered = 0;
        // A Wait that returns false ends the loop, so missing ticks fail the count below instead
        // of hanging the test.
        while (delivered < 3 && Queue().Wait(message, 1000)) {
            if (TimerService::DeliverTick(message.message, message.first)) ++delivered;
        }
        EXPECT_EQ(delivered, 3);
        // Odd rounds remove the timers while everything is suspended, even rounds while they are
        // running.
        if (round % 2) TimerService::SuspendAll();
        EXPECT_TRUE(TimerService::KillTimer(view, event));
        EXPECT_TRUE(TimerService::StopTimer(view));
        TimerService::ResumeAll();
        // Two periods of a 1 ms timer, long enough for a tick posted after the kill to show up in
        // the queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(Queue().GetQuantity(), 0u) << "round " << round;
    }
    // Called directly, since no ManualTimerClock is here to do it on destruction.
    TimerService::Terminate();
}

}  // namespace
}  // namespace QOR
