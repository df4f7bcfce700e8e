/*
 * Runs one thread that sleeps until the earliest due time, fires that timer's callback with the
 * lock released, then looks again. The public functions forward to a single engine, whose timer
 * map, manual target and running id are shared under one mutex. Notifying m_wake tells the thread
 * that the timers, the clock mode or the target changed; m_done tells Kill and Advance that a
 * callback ended or the manual clock arrived. An exit handler stops the thread.
 */
#include "platform/PeriodicTimers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace QOR::Platform {

namespace {

using Clock = std::chrono::steady_clock;
// Engine time: microseconds since the engine was made.
using Micros = int64_t;

class TimerEngine {
public:
    uint32_t Start(uint32_t periodMilliseconds, TimerCallback callback, void* context) {
        if (periodMilliseconds == 0 || !callback) return 0;
        std::lock_guard<std::mutex> guard(m_mutex);
        // The thread is made with the first timer, and no longer once Stop has run.
        if (!m_thread.joinable() && !m_stopping) {
            m_thread = std::thread(&TimerEngine::Run, this);
            m_threadId = m_thread.get_id();
            std::atexit(&StopAtExit);
        }
        while (m_nextId == 0 || m_timers.count(m_nextId)) ++m_nextId;
        // After 4294967295 the counter wraps to 0, which the loop above skips: 0 means failure to
        // callers and no callback in m_running.
        const uint32_t id = m_nextId++;
        // Widened before multiplying: 5,000,000 ms is 5,000,000,000 microseconds, more than 32
        // bits hold.
        const Micros period = Micros(periodMilliseconds) * 1000;
        m_timers[id] = Timer{period, Now() + period, callback, context};
        m_wake.notify_all();
        return id;
    }

    bool Kill(uint32_t id) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto found = m_timers.find(id);
        if (found == m_timers.end()) return false;
        // Erased before the wait, so the thread cannot pick this timer again and at most the tick
        // under way is left.
        m_timers.erase(found);
        // A callback that kills its own timer must not wait for itself.
        if (std::this_thread::get_id() != m_threadId) {
            // The caller must not hold a lock that the callback needs, or neither can go on.
            m_done.wait(lock, [&] { return m_running != id; });
        }
        return true;
    }

    // Takes no lock, because Start calls it while holding m_mutex.
    Micros Now() const { return m_manual.load() ? m_manualNow.load() : RealNow(); }

    void SetManual(bool manual) {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (manual == m_manual.load()) return;
        if (manual) {
            // The time is set before the mode flips, so a lock-free Now that sees manual mode also
            // sees this time.
            m_manualTarget = RealNow();
            m_manualNow.store(m_manualTarget);
        }
        m_manual.store(manual);
        m_wake.notify_all();
    }

    bool IsManual() const { return m_manual.load(); }

    void Advance(uint32_t milliseconds) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_manual.load()) return;
        m_manualTarget += Micros(milliseconds) * 1000;
        // Without a thread nobody would move the clock, and the wait below would not end.
        if (!m_thread.joinable()) {
            m_manualNow.store(m_manualTarget);
            return;
        }
        m_wake.notify_all();
        // A callback must not call Advance: m_running would stay set while it waits for itself.
        m_done.wait(lock, [&] { return m_manualNow.load() == m_manualTarget && m_running == 0; });
    }

private:
    struct Timer {
        Micros period;
        Micros due;
        TimerCallback callback;
        void* context;
    };

    Micros RealNow() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_origin)
            .count();
    }

    // The timer due first; ties go to the older id.
    std::map<uint32_t, Timer>::iterator Earliest() {
        auto earliest = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (earliest == m_timers.end() || it->second.due < earliest->second.due) earliest = it;
        }
        return earliest;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping) {
            const auto next = Earliest();
            if (m_manual.load()) {
                // With a 10 ms timer started at manual time 0, Advance(25) steps the clock to 10
                // and then 20, firing at each, and leaves it at 25.
                if (next != m_timers.end() && next->second.due <= m_manualTarget) {
                    // A timer already overdue fires at the present time; the clock does not go
                    // back.
                    if (next->second.due > m_manualNow.load()) m_manualNow.store(next->second.due);
                    Fire(lock, next, m_manualNow.load(), false);
                    continue;
                }
                m_manualNow.store(m_manualTarget);
                m_done.notify_all();
                m_wake.wait(lock);
                continue;
            }
            if (next == m_timers.end()) {
                m_wake.wait(lock);
                continue;
            }
            const Micros now = RealNow();
            if (next->second.due > now) {
                // Any wakeup returns to Earliest, since a new timer may be due sooner and this
                // entry may have been erased.
                m_wake.wait_until(lock, m_origin + std::chrono::microseconds(next->second.due));
                continue;
            }
            Fire(lock, next, now, true);
        }
    }

    // Runs one tick without the lock. The entry is not touched once the lock is released:
    // Kill may erase it meanwhile.
    void Fire(std::unique_lock<std::mutex>& lock, std::map<uint32_t, Timer>::iterator entry,
              Micros now, bool skipMissed) {
        Timer& timer = entry->second;
        const TimerCallback callback = timer.callback;
        void* const context = timer.context;
        // Counted from the due time, not from now, so a late tick does not shift the later ones.
        timer.due += timer.period;
        if (skipMissed && timer.due <= now) {
            // With period 10, due 10 and now 37, due is 20 after the line above; (37 - 20) / 10 +
            // 1 = 2 periods more make it 40.
            timer.due += ((now - timer.due) / timer.period + 1) * timer.period;
        }
        // Set before unlocking, so a Kill that gets the lock during the callback knows to wait.
        m_running = entry->first;
        lock.unlock();
        callback(context);
        lock.lock();
        m_running = 0;
        m_done.notify_all();
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stopping = true;
            m_wake.notify_all();
        }
        if (!m_thread.joinable()) return;
        // An exit called from a callback runs this on the timer thread, which cannot join itself.
        if (std::this_thread::get_id() == m_threadId) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }

    static void StopAtExit();

    const Clock::time_point m_origin = Clock::now();
    std::mutex m_mutex;
    std::condition_variable m_wake;  // the timer thread waits here
    std::condition_variable m_done;  // Kill and Advance wait here
    std::map<uint32_t, Timer> m_timers;
    std::thread m_thread;
    std::thread::id m_threadId;
    bool m_stopping = false;
    uint32_t m_nextId = 1;
    uint32_t m_running = 0;  // the id whose callback runs now
    std::atomic<bool> m_manual{false};
    std::atomic<Micros> m_manualNow{0};
    // Guarded by m_mutex; m_manualNow trails it while ticks on the way are fired.
    Micros m_manualTarget = 0;
};

// Made on first use and never destroyed: callbacks may post until the thread stops at exit.
TimerEngine& Engine() {
    static auto* engine = new TimerEngine;
    return *engine;
}

void TimerEngine::StopAtExit() { Engine().Stop(); }

}  // namespace

uint32_t StartPeriodicTimer(uint32_t periodMilliseconds, TimerCallback callback, void* context) {
    return Engine().Start(periodMilliseconds, callback, context);
}

// Zero is turned away first, so it does not create the engine.
bool KillPeriodicTimer(uint32_t id) { return id != 0 && Engine().Kill(id); }

uint32_t GetTimerMilliseconds() { return static_cast<uint32_t>(Engine().Now() / 1000); }

uint64_t GetTimerMilliseconds64() { return static_cast<uint64_t>(Engine().Now() / 1000); }

void SetManualTimerClock(bool manual) { Engine().SetManual(manual); }

bool IsManualTimerClock() { return Engine().IsManual(); }

void AdvanceTimerClock(uint32_t milliseconds) { Engine().Advance(milliseconds); }

}  // namespace QOR::Platform
