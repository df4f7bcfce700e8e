// MessageQueue: the queue of private messages that the user-interface thread's loop pulls
// from: timer ticks posted by the timer thread, commands and redisplay requests that windows
// post to themselves. Each message is addressed to a native window handle, and messages of
// one window can be taken out again by kind or by kind and first parameter, keeping every
// other message in its place, which is how the ticks of one timer are purged.
//
// Any thread may post. The loop either blocks in Wait, or, when it blocks in another event
// source (the windowing system's), installs a wake handler: a post that finds the queue
// empty calls it, so a loop that drains the queue before it blocks never misses a message.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/WindowHandle.h"

namespace QOR::Platform {

struct Message {
    WindowHandle window = nullptr;
    uint32_t message = 0;
    uint64_t first = 0;
    int64_t second = 0;
};

class MessageQueue {
public:
    // Answers whether a message may be posted; asked under the queue's lock (see PostIf).
    using Condition = bool (*)(void* context);
    using WakeHandler = void (*)(void* context);

    MessageQueue() = default;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // The queue of the user-interface thread (made on first use, never destroyed, so the
    // timer thread can post until the process ends).
    static MessageQueue& Main();

    // Appends the message.
    void Post(const Message& message);
    // Appends the message when condition(context) answers true. The condition runs under
    // the queue's lock: a thread that sets a mark the condition reads and then removes the
    // messages of that kind either sees the message (posted before) and removes it, or the
    // condition sees the mark; no message slips in after the removal.
    bool PostIf(const Message& message, Condition condition, void* context);

    // Takes the oldest message; false when the queue is empty.
    bool Pop(Message& message);
    // Pop, waiting up to timeoutMilliseconds for a message (a negative timeout waits
    // without limit).
    bool Wait(Message& message, int timeoutMilliseconds);

    // Removes the messages of that kind to that window, or only those whose first parameter
    // is `first`; the others keep their order. Answers the number removed.
    size_t Remove(WindowHandle window, uint32_t kind);
    size_t Remove(WindowHandle window, uint32_t kind, uint64_t first);

    // A copy of the waiting messages, oldest first.
    std::vector<Message> GetPending() const;
    size_t GetQuantity() const;

    // Install before any thread posts; null removes the handler.
    void SetWakeHandler(WakeHandler handler, void* context);

private:
    // The wake handler to call after a post that found the queue empty.
    struct Wake {
        WakeHandler handler = nullptr;
        void* context = nullptr;
    };
    // Appends under the lock.
    Wake Append(const Message& message);

    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<Message> m_messages;
    int m_waiters = 0;
    WakeHandler m_wakeHandler = nullptr;
    void* m_wakeContext = nullptr;
};

}  // namespace QOR::Platform
