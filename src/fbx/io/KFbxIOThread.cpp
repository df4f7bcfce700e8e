/*
 * Runs one piece of work at a time on a std::thread and publishes its progress and result through
 * two atomics.
 */
#include "fbx/io/KFbxIOThread.h"

#include <system_error>
#include <utility>

#include "fbx/io/ToolkitThreadRecord.h"

namespace QOR::Fbx {

KFbxIOThread::~KFbxIOThread() { Wait(); }

bool KFbxIOThread::Start(std::function<bool()> work) {
    Wait();
    mResult.store(false, std::memory_order_release);
    // Set before the thread starts, so that it cannot overwrite the false stored by work that ends
    // quickly.
    mRunning.store(true, std::memory_order_release);
    try {
        mThread = std::thread([this, work = std::move(work)] {
            ToolkitThreadRecord record;
            const bool result = work();
            // Stored before mRunning is cleared, so a poller that sees the work ended also sees
            // its result.
            mResult.store(result, std::memory_order_release);
            mRunning.store(false, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        mRunning.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

bool KFbxIOThread::Wait() {
    // A thread that joined itself would deadlock or throw.
    if (!mThread.joinable() || mThread.get_id() == std::this_thread::get_id()) return false;
    mThread.join();
    return true;
}

}  // namespace QOR::Fbx
