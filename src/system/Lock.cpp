#include "system/Lock.h"

#include "system/System.h"

#include <new>

namespace QOR {

Lock::Lock(const std::string& name) : count(0), m_section(nullptr), m_name(name) {
    m_section = new (std::nothrow) std::recursive_mutex();
    if (!m_section) DisplayFatalMessage("Cannot create lock");
}

Lock::~Lock() {
    if (m_section) {
        // Wait until no other thread holds the lock; a mutex must be free when destroyed.
        m_section->lock();
        m_section->unlock();
        delete m_section;
        m_section = nullptr;
    }
    m_name.clear();
}

bool Lock::Enter() {
    if (!m_section) return false;
    m_section->lock();
    return ++count != 0;
}

void Lock::Leave() {
    if (!m_section) return;
    --count;
    m_section->unlock();
}

}  // namespace QOR
