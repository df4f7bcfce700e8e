// PeriodicTimers: periodic timers whose callbacks run on one timer thread of our own, timed
// by the steady clock, and the millisecond clock they keep. A callback must be short (it
// only posts a message); timers that fall behind skip the periods they missed and keep their
// phase, so a stalled thread never fires a burst.
//
// Killing is synchronous: once KillPeriodicTimer returns, the callback of that timer is not
// running and never runs again, so the caller may free what its context points to.
//
// Tests switch to a manual clock, which stands still until AdvanceTimerClock moves it: the
// timer thread then fires every tick due on the way, in time order, each at its own time,
// and AdvanceTimerClock returns when all of them have run.
#pragma once

#include <cstdint>

namespace QOR::Platform {

using TimerCallback = void (*)(void* context);

// Starts a timer that calls callback(context) every periodMilliseconds (at least 1), the
// first time one period from now. Answers its id (never 0), or 0 for a zero period.
uint32_t StartPeriodicTimer(uint32_t periodMilliseconds, TimerCallback callback, void* context);
// Stops a timer (see above); false for an id that names no running timer.
bool KillPeriodicTimer(uint32_t id);
// The clock's milliseconds, counted from the first use in this process and wrapping at 2^32.
uint32_t GetTimerMilliseconds();
// The same clock on 64 bits: it does not wrap in the life of a process.
uint64_t GetTimerMilliseconds64();

// Switches between the steady clock and the manual one, which starts at the steady clock's
// present time. Meant for tests, while no timer runs.
void SetManualTimerClock(bool manual);
bool IsManualTimerClock();
// Moves the manual clock on (see above); nothing on the steady clock.
void AdvanceTimerClock(uint32_t milliseconds);

}  // namespace QOR::Platform
