// KFbxIOThread: the worker thread of a non-blocking import or export. The caller polls
// IsRunning and, once it is false, reads the result; the work's writes are visible to it then.
// A thread is always waited for, never ended from outside: starting another piece of work,
// Wait and the destructor first wait for the thread held. The thread carries a toolkit thread
// record while it works.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace QOR::Fbx {

class KFbxIOThread {
public:
    KFbxIOThread() = default;
    // Waits for the thread held.
    ~KFbxIOThread();
    KFbxIOThread(const KFbxIOThread&) = delete;
    KFbxIOThread& operator=(const KFbxIOThread&) = delete;

    // Waits for the thread held, then runs work on a new thread; false when no thread could be
    // started (nothing runs then and the result is false).
    bool Start(std::function<bool()> work);
    // Waits without a time limit for the thread held; false when there is none, or when asked
    // from that thread itself, which is never waited for.
    bool Wait();
    bool IsRunning() const { return mRunning.load(std::memory_order_acquire); }
    // The result of the last work; false while it runs.
    bool GetResult() const { return mResult.load(std::memory_order_acquire); }
    bool HasThread() const { return mThread.joinable(); }

private:
    std::thread mThread;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mResult{false};
};

}  // namespace QOR::Fbx
