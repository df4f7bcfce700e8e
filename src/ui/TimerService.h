// TimerService: periodic ticks for windows and views, delivered on the user-interface
// thread. Each timer is a periodic timer of the platform's timer thread whose callback only
// posts a message to the native window of the target's window; the window's message
// handling hands the message back here (DeliverTick), which calls the target's OnTimer or
// OnTimerEvent with the milliseconds elapsed since its previous tick.
//
// A target (a view, whose window receives the ticks, or a window, whose own native window
// does) has at most one single timer (a frame timer) and any number of identified timers,
// each known by its id. A single timer never has more than one tick waiting: it posts
// nothing while its tick is queued, until the tick has been handled (for a view target) or
// the window has painted after it (for a window target); identified ticks are not held back.
// While the second back end's device is lost, single ticks are posted regardless.
//
// Every record is known by a serial number that is never reused, and a tick carries the
// serial, not the record: a tick of a stopped timer is ignored, even when a new timer took
// its place. Stopping, killing and suspending a timer take its waiting ticks out of the queue
// and leave every other tick where it was.
//
// Threads: every function here runs on the user-interface thread. The timer thread reads
// only a record's suspended mark and the device-lost mark and sets the queued mark (all
// atomic), under the queue's lock, so that purging after a mark is set leaves no tick behind;
// once a timer is killed its callback never runs again and its record can go.
#pragma once

#include <cstdint>

#include "ui/PrivateMessage.h"

namespace QOR {

class EventHandler;

class TimerService {
public:
    // Creates the registries when missing; every start calls it.
    static void Initialize();
    // Stops every timer, drops their waiting ticks and deletes the registries (at the
    // application's end).
    static void Terminate();

    // Starts the target's single timer, replacing any it has. The period is the interval cut
    // to whole milliseconds. False for a target without a window to post to, a period below
    // 1 ms or beyond 32 bits, or a refused platform timer.
    static bool StartTimer(EventHandler* target, float intervalMilliseconds);
    // False when the target has no single timer.
    static bool StopTimer(EventHandler* target);
    // Starts one more identified timer of the target; its id, or 0 as StartTimer refuses.
    static uint32_t AddTimer(EventHandler* target, float intervalMilliseconds);
    // Stops one identified timer and sets the caller's id to 0; false, leaving the id, when
    // the target has no such timer.
    static bool KillTimer(EventHandler* target, uint32_t& timerId);
    // Hold and release the ticks of one identified timer; false when not found.
    static bool SuspendTimer(EventHandler* target, uint32_t timerId);
    static bool ResumeTimer(EventHandler* target, uint32_t timerId);
    // Pause and resume of the application: every timer holds its ticks, and none waits in
    // any queue; a timer started meanwhile starts suspended.
    static void SuspendAll();
    static void ResumeAll();
    static bool IsSuspendedAll();

    // Stops every timer of a target that is going away.
    static void RemoveTarget(EventHandler* target);

    // The window's side of a tick message (MSG_TIMER_TICK or MSG_TIMER_EVENT with its first
    // parameter): false for a stopped timer's tick, which is ignored.
    static bool DeliverTick(uint32_t message, uint64_t serial);
    // The window has painted: its own single timer may post again.
    static void OnWindowPainted(EventHandler* window);
    // The window handled its own tick without asking for a paint: its single timer may post
    // again all the same (a tick that has nothing to draw would otherwise be its last).
    static void ReleaseTick(EventHandler* window);

    // The timer clock in milliseconds, as an unsigned 32-bit count.
    static double GetTimeMilliseconds();

private:
    TimerService() = delete;
};

}  // namespace QOR
