/*
 * Each block operation passes its arguments straight to the matching KFbx memory function, so
 * failures show here just as they do there.
 */
#include "fbx/core/KMemoryAllocator.h"

#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

void* KMemoryAllocator::AllocateBlock(size_t size) { return KFbxMalloc(size); }
void* KMemoryAllocator::AllocateZeroed(size_t count, size_t size) {
    return KFbxCalloc(count, size);
}
void* KMemoryAllocator::ReallocateBlock(void* pointer, size_t size) {
    return KFbxRealloc(pointer, size);
}
void KMemoryAllocator::FreeBlock(void* pointer) { KFbxFree(pointer); }

KMemoryAllocator& KMemoryAllocator::Instance() {
    // Constructed on the first call, once even when threads race.
    static KMemoryAllocator instance;
    return instance;
}

}  // namespace QOR::Fbx
