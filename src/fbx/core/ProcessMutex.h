// ProcessMutex: one re-entrant lock for the whole process, created during static
// initialisation and released at exit. Its constructor raises awUtil::Error (code 1, the
// system's error text) when the lock cannot be made.
#pragma once

namespace QOR::Fbx {

class ProcessMutex {
public:
    ProcessMutex();
    ~ProcessMutex();
    ProcessMutex(const ProcessMutex&) = delete;
    ProcessMutex& operator=(const ProcessMutex&) = delete;

    void Lock();
    void Unlock();

    // The process's instance.
    static ProcessMutex& Get();

private:
    void* mCell;
};

}  // namespace QOR::Fbx
