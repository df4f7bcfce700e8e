/*
 * Runs periodic platform timers and turns their ticks into OnTimer and OnTimerEvent calls. A
 * callback on the timer thread posts the record's serial to a native window if a condition lets
 * it, and DeliverTick later looks the serial up and calls the target. The singles and identified
 * maps own the records, while the two live maps hold bare pointers to the same records. Launch and
 * Halt keep those pointers and the platform timers in step, so a launched record must pass through
 * Halt before it is freed.
 */
#include "ui/TimerService.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "platform/DeviceLost.h"
#include "platform/MessageQueue.h"
#include "platform/PeriodicTimers.h"
#include "ui/EventHandler.h"
#include "ui/RenderWindow.h"
#include "ui/View.h"

namespace QOR {

namespace {

// The timer thread gets this record's address as its callback context, so a running record must
// not move. The registry holds it through a unique_ptr, which keeps the address fixed while the
// containers change.
struct TimerRecord {
    EventHandler* owner = nullptr;  // the window whose native window receives the ticks
    View* view = nullptr;           // the target when it is a view
    Platform::WindowHandle handle = nullptr;
    bool single = false;
    uint64_t serial = 0;
    uint32_t timerId = 0;
    uint32_t lastTick = 0;  // timer clock, milliseconds
    // Shared with the timer thread.
    std::atomic<bool> queued{false};
    std::atomic<bool> suspended{false};

    EventHandler* Target() const { return view ? static_cast<EventHandler*>(view) : owner; }
    uint32_t Message() const { return single ? MSG_TIMER_TICK : MSG_TIMER_EVENT; }
};

using RecordPointer = std::unique_ptr<TimerRecord>;

struct Registry {
    std::map<EventHandler*, RecordPointer> singles;
    std::map<EventHandler*, std::deque<RecordPointer>> identified;
    // Serial -> record of every running timer; a tick whose serial is not here is stale.
    std::unordered_map<uint64_t, TimerRecord*> liveSingles;
    std::unordered_map<uint64_t, TimerRecord*> liveIdentified;
    uint64_t nextSerial = 1;
    bool suspendedAll = false;

    std::unordered_map<uint64_t, TimerRecord*>& Live(bool single) {
        return single ? liveSingles : liveIdentified;
    }
};

Registry* g_registry = nullptr;

Platform::MessageQueue& Queue() { return Platform::MessageQueue::Main(); }

// ---- The timer thread's side: conditions asked under the queue's lock ---------------------

bool MayPostSingleTick(void* context) {
    auto* record = static_cast<TimerRecord*>(context);
    // Tested before queued is touched: a suspended timer that set the mark without posting would
    // have no tick on its way to clear it.
    if (record->suspended.load()) return false;
    // The exchange sets the mark and reads its old value in one step. The first tick finds false
    // and is posted; the next finds true and is dropped unless the device is lost.
    const bool wasQueued = record->queued.exchange(true);
    return !wasQueued || Platform::IsDeviceLost();
}

bool MayPostEventTick(void* context) {
    return !static_cast<TimerRecord*>(context)->suspended.load();
}

void PostTick(void* context, Platform::MessageQueue::Condition condition) {
    auto* record = static_cast<TimerRecord*>(context);
    Queue().PostIf({record->handle, record->Message(), record->serial, 0}, condition, record);
}

void SingleTick(void* context) { PostTick(context, &MayPostSingleTick); }

void EventTick(void* context) { PostTick(context, &MayPostEventTick); }

// ---- Records ------------------------------------------------------------------------------

// A record for the target with its window and native window, or null when the target has
// no native window to post to (a view without a window, a window not yet shown, any other
// handler) or the interval gives no period.
RecordPointer MakeRecord(EventHandler* target, float intervalMilliseconds, bool single,
                         uint32_t& period) {
    // Written as negated comparisons so that NaN fails too. The upper bound is 2^32, which keeps
    // the cast below in range: 16.7 gives a period of 16, while 0.5 gives no record.
    if (!target || !(intervalMilliseconds >= 1.0f) || !(intervalMilliseconds < 4294967296.0f)) {
        return nullptr;
    }
    period = static_cast<uint32_t>(intervalMilliseconds);
    auto record = std::make_unique<TimerRecord>();
    record->view = DynamicCast<View>(target);
    record->owner = record->view ? static_cast<EventHandler*>(record->view->GetWindow()) : target;
    if (!record->owner) return nullptr;
    record->handle = record->owner->GetWindowHandle();
    if (!record->handle) return nullptr;
    record->single = single;
    record->serial = g_registry->nextSerial++;
    record->suspended.store(g_registry->suspendedAll);
    // The first tick's elapsed time is counted from here, as there is no earlier tick to measure
    // from.
    record->lastTick = Platform::GetTimerMilliseconds();
    return record;
}

// Starts the record's platform timer and lists it as live; false when refused.
bool Launch(TimerRecord& record, uint32_t period) {
    // The callback may fire before the record is listed as live. Its tick still finds the record,
    // because ticks are delivered on this same thread, after this function has returned.
    record.timerId =
        Platform::StartPeriodicTimer(period, record.single ? &SingleTick : &EventTick, &record);
    if (record.timerId == 0) return false;
    g_registry->Live(record.single)[record.serial] = &record;
    return true;
}

// Stops a record's ticks for good: it leaves the live set, its platform timer is killed
// (after which the timer thread never reads it) and its waiting ticks leave the queue.
void Halt(TimerRecord& record) {
    // Marked first so that a callback firing during the steps below posts nothing. The queue is
    // purged last, when the killed timer can add no more ticks.
    record.suspended.store(true);
    g_registry->Live(record.single).erase(record.serial);
    Platform::KillPeriodicTimer(record.timerId);
    Queue().Remove(record.handle, record.Message(), record.serial);
}

TimerRecord* FindIdentified(EventHandler* target, uint32_t timerId) {
    if (!g_registry) return nullptr;
    const auto entry = g_registry->identified.find(target);
    if (entry == g_registry->identified.end()) return nullptr;
    for (const RecordPointer& record : entry->second) {
        if (record->timerId == timerId) return record.get();
    }
    return nullptr;
}

}  // namespace

void TimerService::Initialize() {
    if (!g_registry) g_registry = new Registry;
}

void TimerService::Terminate() {
    if (!g_registry) return;
    // Halt changes the live maps but not the two maps walked here, so the loops stay valid. The
    // records themselves are freed with the registry, after their platform timers are dead.
    for (auto& [target, record] : g_registry->singles) Halt(*record);
    for (auto& [target, records] : g_registry->identified) {
        for (RecordPointer& record : records) Halt(*record);
    }
    delete g_registry;
    g_registry = nullptr;
}

bool TimerService::StartTimer(EventHandler* target, float intervalMilliseconds) {
    // The old timer goes before the new interval is checked, so a refused start leaves the target
    // with no single timer.
    StopTimer(target);
    Initialize();
    uint32_t period = 0;
    RecordPointer record = MakeRecord(target, intervalMilliseconds, true, period);
    if (!record || !Launch(*record, period)) return false;
    g_registry->singles[target] = std::move(record);
    return true;
}

bool TimerService::StopTimer(EventHandler* target) {
    if (!g_registry) return false;
    const auto entry = g_registry->singles.find(target);
    if (entry == g_registry->singles.end()) return false;
    // Ownership moves to a local so that the record outlives its map entry and is freed only after
    // Halt has killed the platform timer.
    RecordPointer record = std::move(entry->second);
    g_registry->singles.erase(entry);
    Halt(*record);
    return true;
}

uint32_t TimerService::AddTimer(EventHandler* target, float intervalMilliseconds) {
    Initialize();
    uint32_t period = 0;
    RecordPointer record = MakeRecord(target, intervalMilliseconds, false, period);
    if (!record || !Launch(*record, period)) return 0;
    const uint32_t timerId = record->timerId;
    g_registry->identified[target].push_back(std::move(record));
    return timerId;
}

bool TimerService::KillTimer(EventHandler* target, uint32_t& timerId) {
    if (!g_registry) return false;
    const auto entry = g_registry->identified.find(target);
    if (entry == g_registry->identified.end()) return false;
    std::deque<RecordPointer>& records = entry->second;
    for (auto it = records.begin(); it != records.end(); ++it) {
        if ((*it)->timerId != timerId) continue;
        // Taken out of the list before the erase, which would otherwise free the record while its
        // platform timer still runs.
        RecordPointer record = std::move(*it);
        records.erase(it);
        // This destroys the deque that records refers to, so neither records nor the iterator may
        // be used after it.
        if (records.empty()) g_registry->identified.erase(entry);
        Halt(*record);
        timerId = 0;
        return true;
    }
    return false;
}

bool TimerService::SuspendTimer(EventHandler* target, uint32_t timerId) {
    TimerRecord* record = FindIdentified(target, timerId);
    if (!record) return false;
    // Only the call that changes the mark purges the queue; a timer already suspended has had its
    // ticks removed.
    if (!record->suspended.exchange(true)) {
        Queue().Remove(record->handle, MSG_TIMER_EVENT, record->serial);
    }
    return true;
}

bool TimerService::ResumeTimer(EventHandler* target, uint32_t timerId) {
    TimerRecord* record = FindIdentified(target, timerId);
    if (!record) return false;
    record->suspended.store(false);
    return true;
}

void TimerService::SuspendAll() {
    // The registry is made even when no timer exists, so that suspendedAll is kept for timers
    // started during the pause.
    Initialize();
    g_registry->suspendedAll = true;
    // Every record is marked before its window is purged, and the set makes that one purge per
    // window: three timers on one window need a single Remove, which names no serial.
    std::set<Platform::WindowHandle> windows;
    for (auto& [target, records] : g_registry->identified) {
        for (RecordPointer& record : records) {
            record->suspended.store(true);
            windows.insert(record->handle);
        }
    }
    for (Platform::WindowHandle window : windows) Queue().Remove(window, MSG_TIMER_EVENT);
    windows.clear();
    for (auto& [target, record] : g_registry->singles) {
        record->suspended.store(true);
        // The waiting tick is about to be purged, so nothing would be delivered or painted to
        // clear this mark.
        record->queued.store(false);
        windows.insert(record->handle);
    }
    for (Platform::WindowHandle window : windows) Queue().Remove(window, MSG_TIMER_TICK);
}

void TimerService::ResumeAll() {
    if (!g_registry) return;
    g_registry->suspendedAll = false;
    for (auto& [target, records] : g_registry->identified) {
        for (RecordPointer& record : records) record->suspended.store(false);
    }
    for (auto& [target, record] : g_registry->singles) {
        record->suspended.store(false);
        // Cleared again because a callback that read suspended just before SuspendAll set it may
        // have set queued afterwards. Its tick was purged, and a mark left behind would keep the
        // timer silent.
        record->queued.store(false);
    }
}

bool TimerService::IsSuspendedAll() { return g_registry && g_registry->suspendedAll; }

// The target serves only as a map key here and is not dereferenced; Halt works from the handle
// stored in the record.
void TimerService::RemoveTarget(EventHandler* target) {
    if (!g_registry) return;
    StopTimer(target);
    const auto entry = g_registry->identified.find(target);
    if (entry == g_registry->identified.end()) return;
    std::deque<RecordPointer> records = std::move(entry->second);
    g_registry->identified.erase(entry);
    for (RecordPointer& record : records) Halt(*record);
}

bool TimerService::DeliverTick(uint32_t message, uint64_t serial) {
    if (!g_registry || (message != MSG_TIMER_TICK && message != MSG_TIMER_EVENT)) return false;
    const bool single = message == MSG_TIMER_TICK;
    const auto live = g_registry->Live(single).find(serial);
    if (live == g_registry->Live(single).end()) return false;
    TimerRecord& record = *live->second;
    const uint32_t now = Platform::GetTimerMilliseconds();
    // Unsigned subtraction stays right when the clock wraps: from 4294967290 to 10 it gives 16.
    const double elapsed = static_cast<double>(static_cast<uint32_t>(now - record.lastTick));
    // Stored before the handler runs, so the handler's own time counts towards the next tick.
    // Suspending does not touch it, so the first tick after a pause reports the whole gap.
    record.lastTick = now;
    if (!single) {
        record.Target()->OnTimerEvent(elapsed, record.timerId);
        return true;
    }
    if (!record.view) {
        // A window's own tick stays queued until the window has painted.
        record.owner->OnTimer(elapsed);
        return true;
    }
    record.view->OnTimer(elapsed);
    // The view may have stopped or replaced its timer meanwhile.
    if (g_registry) {
        // The handler may have freed the record, so neither record nor live may be used here and
        // the serial is looked up afresh. The registry itself is gone if the handler called
        // Terminate.
        const auto still = g_registry->liveSingles.find(serial);
        if (still != g_registry->liveSingles.end()) still->second->queued.store(false);
    }
    return true;
}

void TimerService::OnWindowPainted(EventHandler* window) {
    if (!g_registry) return;
    const auto entry = g_registry->singles.find(window);
    // A record with a view is left alone, since DeliverTick clears its mark once the view's
    // OnTimer returns.
    if (entry != g_registry->singles.end() && !entry->second->view) {
        entry->second->queued.store(false);
    }
}

void TimerService::ReleaseTick(EventHandler* window) { OnWindowPainted(window); }

// A double holds every 32-bit count exactly, but the value falls back to 0 after 4294967295, so
// the difference of two results can be negative.
double TimerService::GetTimeMilliseconds() {
    return static_cast<double>(Platform::GetTimerMilliseconds());
}

}  // namespace QOR
