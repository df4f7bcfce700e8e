/*
 * Wraps a std::recursive_mutex built by placement new in KFbxMalloc memory at the first Enter,
 * which is why Destroy runs its destructor by hand before freeing the block.
 */
#include "fbx/core/KCriticalSection.h"

#include <mutex>
#include <new>

#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

bool KCriticalSection::Enter() {
    if (!mSection) {
        void* block = KFbxMalloc(sizeof(std::recursive_mutex));
        if (!block) return false;
        mSection = new (block) std::recursive_mutex;
    }
    static_cast<std::recursive_mutex*>(mSection)->lock();
    return true;
}

void KCriticalSection::Leave() {
    if (mSection) static_cast<std::recursive_mutex*>(mSection)->unlock();
}

// No thread may hold the lock at this point.
void KCriticalSection::Destroy() {
    if (mSection) {
        static_cast<std::recursive_mutex*>(mSection)->~recursive_mutex();
        KFbxFree(mSection);
    }
    mSection = nullptr;
}

}  // namespace QOR::Fbx
