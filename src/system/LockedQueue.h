// LockedQueue: a first-in first-out queue that two threads share, every operation under the
// queue's own mutex. The items are owned by the queue (destroyed with it or by Clear), so
// what is left in it when its users stop is freed.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace QOR {

template <class T> class LockedQueue {
public:
    void Push(T item) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_items.push_back(std::move(item));
    }
    // Calls visit(front item) under the lock and answers true, or false when empty.
    template <class Visit> bool VisitFront(Visit visit) {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_items.empty()) return false;
        visit(m_items.front());
        return true;
    }
    void Pop() {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (!m_items.empty()) m_items.pop_front();
    }
    size_t GetCount() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_items.size();
    }
    void Clear() {
        std::deque<T> items;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            items.swap(m_items);
        }
    }

private:
    mutable std::mutex m_mutex;
    std::deque<T> m_items;
};

}  // namespace QOR
