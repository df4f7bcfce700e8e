// KMemoryAllocator: the allocator object through which the toolkit's growable arrays take
// and release their blocks. It has no data; its operations forward to the memory entry table
// (KFbxMemory.h). One process-wide instance exists from static initialisation on, and the
// static Realloc and Free reach the table through that instance's virtual operations.
#pragma once

#include <cstddef>

namespace QOR::Fbx {

class KMemoryAllocator {
public:
    virtual ~KMemoryAllocator() = default;

    virtual void* AllocateBlock(size_t size);
    virtual void* AllocateZeroed(size_t count, size_t size);
    virtual void* ReallocateBlock(void* pointer, size_t size);
    virtual void FreeBlock(void* pointer);

    // The process-wide instance.
    static KMemoryAllocator& Instance();
    static void* Realloc(void* pointer, size_t size) {
        return Instance().ReallocateBlock(pointer, size);
    }
    static void Free(void* pointer) { Instance().FreeBlock(pointer); }
};

}  // namespace QOR::Fbx
