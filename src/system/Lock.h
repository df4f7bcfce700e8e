// Lock: the system's named, re-entrant mutual-exclusion object. It counts how often it is
// currently held, so that users may peek (without guarantee) whether anyone holds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace QOR {

class Lock {
public:
    explicit Lock(const std::string& name);
    ~Lock();

    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // Blocks until the calling thread holds the lock; true when the count after the
    // increment is not 0. False only when the lock could not be created.
    bool Enter();
    // Matches one Enter on the same thread.
    void Leave();

    const std::string& GetName() const { return m_name; }

    // Number of Enter calls not yet matched by Leave; 0 when nobody holds the lock. Read
    // from any thread; the value may be stale by the time the reader acts on it.
    std::atomic<int32_t> count;

private:
    std::recursive_mutex* m_section;
    std::string m_name;
};

}  // namespace QOR
