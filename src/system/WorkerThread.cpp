/*
 * Runs a worker thread and its owner against two queues: m_inbox carries START, STOP and the
 * user's messages in, m_replies carries the answers back to Start and Stop. Start creates the
 * thread in Run, which calls Loop until a stop, a refusal or a false from a hook ends it, and then
 * End, which drains the inbox. m_running decides whether PostMessage accepts a message. Threads
 * that miss the stop deadline move to a list guarded by a mutex.
 */
#include "system/WorkerThread.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace QOR {

namespace {

constexpr int START_WAIT_MS = 1000;

std::mutex& AbandonedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::thread>& Abandoned() {
    static std::vector<std::thread> threads;
    return threads;
}

bool IsThreadRunning(void* context) { return static_cast<std::atomic<bool>*>(context)->load(); }

}  // namespace

WorkerThread::WorkerThread(int period, std::string name)
    : m_period(period), m_name(std::move(name)) {}

// A joinable std::thread must be joined or detached before it is destroyed, or the program is
// terminated; a thread cannot join itself, hence the detach.
WorkerThread::~WorkerThread() {
    if (!m_thread.joinable()) return;
    // The last share may be the thread's own, released as it ends.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

bool WorkerThread::Start() {
    if (m_thread.joinable()) return false;
    // Set before the thread exists, because PostMessage refuses messages while it is false and
    // START is posted just below.
    m_running = true;
    m_thread = std::thread(&WorkerThread::Run, shared_from_this());
    if (!PostMessage(MSG_START, 0)) return false;
    uint32_t reply = 0;
    if (!WaitReply(reply, START_WAIT_MS)) return false;
    if (reply == MSG_ACKNOWLEDGE) return true;
    m_thread.join();
    return false;
}

bool WorkerThread::Stop() {
    if (!m_thread.joinable()) return true;
    if (PostMessage(MSG_STOP, 0)) {
        uint32_t reply = 0;
        if (!WaitReply(reply, m_stopWait)) {
            // It stops at its next turn; the process joins it at exit.
            std::lock_guard<std::mutex> hold(AbandonedMutex());
            // Evaluating Abandoned() builds the vector before the handler is registered, so at
            // exit the handler runs before the vector is destroyed.
            if (Abandoned().empty()) std::atexit(&WorkerThread::JoinAbandoned);
            Abandoned().push_back(std::move(m_thread));
            return false;
        }
        // A refused stop leaves the thread running and joinable, so Stop can be called again.
        if (reply != MSG_ACKNOWLEDGE) return false;
    }
    m_thread.join();
    return true;
}

bool WorkerThread::PostMessage(uint32_t message, uint64_t argument) {
    return m_inbox.PostIf({nullptr, message, argument, 0}, &IsThreadRunning, &m_running);
}

void WorkerThread::JoinAbandoned() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> hold(AbandonedMutex());
        // Swapping the list out lets the joins run without the mutex held.
        threads.swap(Abandoned());
    }
    for (std::thread& thread : threads)
        if (thread.joinable()) thread.join();
}

void WorkerThread::Run(std::shared_ptr<WorkerThread> self) {
    self->Loop();
    self->End();
}

bool WorkerThread::WaitReply(uint32_t& reply, int milliseconds) {
    // One deadline covers the whole wait, so other replies skipped on the way do not extend it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        Platform::Message message;
        if (left.count() < 0 || !m_replies.Wait(message, int(left.count()))) return false;
        if (message.message == MSG_ACKNOWLEDGE || message.message == MSG_FAILURE) {
            reply = message.message;
            return true;
        }
    }
}

void WorkerThread::Loop() {
    Platform::Message message;
    if (!m_inbox.Wait(message, -1) || message.message != MSG_START) return;
    if (!OnStart()) {
        m_replies.Post({nullptr, MSG_FAILURE, 0, 0});
        return;
    }
    m_replies.Post({nullptr, MSG_ACKNOWLEDGE, 0, 0});
    // True when an acknowledged stop ends the thread.
    auto stop = [this] {
        const bool stopping = OnStop();
        m_replies.Post({nullptr, stopping ? MSG_ACKNOWLEDGE : MSG_FAILURE, 0, 0});
        return stopping;
    };
    for (;;) {
        if (m_inbox.Remove(nullptr, MSG_STOP) > 0 && stop()) return;
        const bool taken = m_period == -1 ? m_inbox.Wait(message, -1) : m_inbox.Pop(message);
        if (taken) {
            if (message.message == MSG_STOP) {
                if (stop()) return;
            } else if (message.message != 0 && !OnMessage(message.message, message.first)) {
                return;
            }
        }
        if (m_period > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_period));
        } else if (m_period == 0) {
            std::this_thread::yield();
        }
        if (!DoWork()) return;
    }
}

void WorkerThread::End() {
    // Cleared before the drain, so a post arriving afterwards is refused instead of being left in
    // a queue that no one reads.
    m_running = false;
    Platform::Message message;
    while (m_inbox.Pop(message)) OnDiscard(message.message, message.first);
}

}  // namespace QOR
