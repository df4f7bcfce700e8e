/*
 * Keeps a mutex-guarded deque that posts fill at the back and Pop and Wait drain from the front. A
 * reader is woken in two ways: through the condition variable when it sleeps in Wait, and through
 * the installed handler when it sleeps elsewhere. Both posting methods append under the lock and
 * call the handler after releasing it.
 */
#include "platform/MessageQueue.h"

#include <algorithm>
#include <chrono>

namespace QOR::Platform {

MessageQueue& MessageQueue::Main() {
    static auto* queue = new MessageQueue;
    return *queue;
}

// The caller holds m_mutex. Three posts onto an empty queue with no read between them yield the
// handler once, for the first.
MessageQueue::Wake MessageQueue::Append(const Message& message) {
    const bool wasEmpty = m_messages.empty();
    m_messages.push_back(message);
    if (m_waiters > 0) m_posted.notify_one();
    return wasEmpty ? Wake{m_wakeHandler, m_wakeContext} : Wake{};
}

void MessageQueue::Post(const Message& message) {
    Wake wake;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        wake = Append(message);
    }
    // Called without the lock, so the handler may use this queue itself; the mutex is not
    // recursive.
    if (wake.handler) wake.handler(wake.context);
}

bool MessageQueue::PostIf(const Message& message, Condition condition, void* context) {
    Wake wake;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // For the same reason the condition must not call back into this queue.
        if (!condition(context)) return false;
        wake = Append(message);
    }
    if (wake.handler) wake.handler(wake.context);
    return true;
}

bool MessageQueue::Pop(Message& message) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_messages.empty()) return false;
    message = m_messages.front();
    m_messages.pop_front();
    return true;
}

bool MessageQueue::Wait(Message& message, int timeoutMilliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waiters;
    // Checked before sleeping too, so a message already queued is taken even with a timeout of 0.
    const auto ready = [this] { return !m_messages.empty(); };
    if (timeoutMilliseconds < 0) {
        m_posted.wait(lock, ready);
    } else {
        m_posted.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), ready);
    }
    --m_waiters;
    // Still empty means the time ran out; message is left as it was.
    if (m_messages.empty()) return false;
    message = m_messages.front();
    m_messages.pop_front();
    return true;
}

size_t MessageQueue::Remove(WindowHandle window, uint32_t kind) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return std::erase_if(m_messages,
                         [&](const Message& m) { return m.window == window && m.message == kind; });
}

size_t MessageQueue::Remove(WindowHandle window, uint32_t kind, uint64_t first) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return std::erase_if(m_messages, [&](const Message& m) {
        return m.window == window && m.message == kind && m.first == first;
    });
}

std::vector<Message> MessageQueue::GetPending() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return {m_messages.begin(), m_messages.end()};
}

size_t MessageQueue::GetQuantity() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_messages.size();
}

void MessageQueue::SetWakeHandler(WakeHandler handler, void* context) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_wakeHandler = handler;
    m_wakeContext = context;
}

}  // namespace QOR::Platform
