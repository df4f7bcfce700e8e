// The toolkit's memory entry points. Every block that the FBX toolkit allocates for its own
// records, objects, arrays and copied texts goes through one process-wide table of five
// entries (allocate, allocate zeroed, reallocate, free, block size), which starts out as the
// C run-time's functions, which keep freed blocks per thread (KFbxBlockCache.h). The functions
// below read the table on every call and add nothing: no checks, no counting, no alignment.
#pragma once

#include <cstddef>
#include <new>

namespace QOR::Fbx {

struct KFbxMemoryEntries {
    void* (*allocate)(size_t size);
    void* (*allocateZeroed)(size_t count, size_t size);
    void* (*reallocate)(void* pointer, size_t size);
    void (*free)(void* pointer);
    size_t (*blockSize)(void* pointer);
};

// The table in force. Installing other entries is meant for tests that need an allocator
// that fails; blocks must be freed by the entries that allocated them.
KFbxMemoryEntries KFbxGetMemoryEntries();
void KFbxSetMemoryEntries(const KFbxMemoryEntries& entries);
// Back to the C run-time's functions.
void KFbxResetMemoryEntries();

void* KFbxMalloc(size_t size);
void* KFbxCalloc(size_t count, size_t size);
void* KFbxRealloc(void* pointer, size_t size);
// NULL is a no-op that does not reach the table.
void KFbxFree(void* pointer);

// A standard allocator over a pair of the toolkit's memory functions, for the containers that
// hold its records: their blocks go where the records' go, and feed the same cache of blocks.
template <typename T, void* (*Allocate)(size_t), void (*Release)(void*)> struct KFbxAllocator {
    using value_type = T;
    template <typename U> struct rebind { using other = KFbxAllocator<U, Allocate, Release>; };
    KFbxAllocator() = default;
    template <typename U> KFbxAllocator(const KFbxAllocator<U, Allocate, Release>&) {}
    T* allocate(size_t count) {
        void* block = Allocate(count * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { Release(block); }
    template <typename U> bool operator==(const KFbxAllocator<U, Allocate, Release>&) const {
        return true;
    }
};

// Copy of a NUL-terminated text in a block from KFbxMalloc; NULL for NULL or when the
// allocation fails.
char* KFbxStrDup(const char* text);
// The same for a UTF-16 text.
char16_t* KFbxStrDupW(const char16_t* text);

}  // namespace QOR::Fbx
