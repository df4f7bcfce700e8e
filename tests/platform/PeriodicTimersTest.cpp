/*
 * Checks periodic timers under two clocks. The manual clock moves only when the test advances it,
 * so exact tick times can be compared; the later tests use real time and threads to check that
 * killing a timer waits for its callback, and that a callback can kill its own timer.
 */
#include "platform/PeriodicTimers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QOR::Platform {
namespace {

// A callback's record of when it ran (timer clock) and under which name.
struct Recorder {
    std::string name;
    std::vector<std::string>* log;
    uint32_t origin;
};

void Record(void* context) {
    auto* recorder = static_cast<Recorder*>(context);
    // Times are logged relative to the start, as in "a3"; the unsigned subtraction stays right if
    // the clock wraps.
    recorder->log->push_back(recorder->name +
                             std::to_string(GetTimerMilliseconds() - recorder->origin));
}

TEST(PeriodicTimers, TheManualClockFiresEveryDueTickInTimeOrder) {
    SetManualTimerClock(true);
    std::vector<std::string> log;
    const uint32_t origin = GetTimerMilliseconds();
    Recorder a{"a", &log, origin}, b{"b", &log, origin};
    const uint32_t first = StartPeriodicTimer(3, &Record, &a);
    const uint32_t second = StartPeriodicTimer(5, &Record, &b);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);

    AdvanceTimerClock(2);
    EXPECT_TRUE(log.empty());
    // The clock goes from 2 to 15, so both timers are due at 15.
    AdvanceTimerClock(13);
    EXPECT_EQ(log, (std::vector<std::string>{"a3", "b5", "a6", "a9", "b10", "a12", "a15", "b15"}))
        << "each at its own time; the older timer first on a tie";
    EXPECT_EQ(GetTimerMilliseconds() - origin, 15u);

    EXPECT_TRUE(KillPeriodicTimer(first));
    EXPECT_FALSE(KillPeriodicTimer(first));
    log.clear();
    AdvanceTimerClock(10);
    EXPECT_EQ(log, (std::vector<std::string>{"b20", "b25"}));
    EXPECT_TRUE(KillPeriodicTimer(second));
    EXPECT_EQ(StartPeriodicTimer(0, &Record, &a), 0u);
    EXPECT_FALSE(KillPeriodicTimer(0));
    // Later tests wait for real ticks, which the manual clock would not deliver by itself.
    SetManualTimerClock(false);
}

// A callback that holds its timer's thread until released.
struct Gate {
    std::mutex mutex;
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
};

void HoldGate(void* context) {
    auto* gate = static_cast<Gate*>(context);
    gate->entered = true;
    std::lock_guard<std::mutex> hold(gate->mutex);
    gate->left = true;
}

TEST(PeriodicTimers, KillWaitsForARunningCallback) {
    Gate gate;
    // Locked before the timer starts, so the callback cannot get past the gate early.
    std::unique_lock<std::mutex> closed(gate.mutex);
    const uint32_t id = StartPeriodicTimer(1, &HoldGate, &gate);
    ASSERT_NE(id, 0u);
    while (!gate.entered) std::this_thread::yield();

    std::atomic<bool> killed{false};
    std::thread killer([&] {
        EXPECT_TRUE(KillPeriodicTimer(id));
        killed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(killed) << "the callback still runs";
    closed.unlock();
    killer.join();
    EXPECT_TRUE(gate.left) << "Kill returned after the callback";
}

void KillOwnTimer(void* context) {
    auto* id = static_cast<std::atomic<uint32_t>*>(context);
    // The first tick may come before the id is stored; it then takes 0, kills nothing, and a later
    // tick finds the id. Nothing touches the variable after the exchange, so the test may return
    // meanwhile.
    KillPeriodicTimer(id->exchange(0));
}

TEST(PeriodicTimers, ACallbackMayKillItsOwnTimer) {
    std::atomic<uint32_t> id{0};
    id = StartPeriodicTimer(1, &KillOwnTimer, &id);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (id != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(id, 0u);
}

}  // namespace
}  // namespace QOR::Platform
