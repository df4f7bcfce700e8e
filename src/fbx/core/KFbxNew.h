// Objects and records of the toolkit live in blocks of the toolkit's allocator (KFbxMemory.h):
// KFbxNew builds one in place and answers NULL when the block cannot be had; KFbxDelete runs
// the destructor and returns the block.
#pragma once

#include <new>
#include <utility>

#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

template <typename T, typename... Args> T* KFbxNew(Args&&... args) {
    void* block = KFbxMalloc(sizeof(T));
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T> void KFbxDelete(T* object) {
    if (!object) return;
    object->~T();
    KFbxFree(const_cast<void*>(static_cast<const void*>(object)));
}

}  // namespace QOR::Fbx
