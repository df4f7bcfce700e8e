// KCriticalSection: a re-entrant lock created on first use, embedded by value in the records
// it guards (the event emitters). The owning thread may enter it again while it holds it.
// Creation is not guarded: a section must be entered for the first time before a second
// thread can reach it.
#pragma once

namespace QOR::Fbx {

class KCriticalSection {
public:
    KCriticalSection() = default;
    ~KCriticalSection() { Destroy(); }
    KCriticalSection(const KCriticalSection&) = delete;
    KCriticalSection& operator=(const KCriticalSection&) = delete;

    // Creates the lock when it does not exist yet, then takes it. False only when the lock
    // could not be created (nothing is then held).
    bool Enter();
    void Leave();
    // Releases the lock object; the section can be entered again afterwards.
    void Destroy();

    bool IsCreated() const { return mSection != nullptr; }

private:
    void* mSection = nullptr;
};

}  // namespace QOR::Fbx
