#include "fbx/core/KFbxMemory.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fbx/core/KFbxBlockCache.h"

#if defined(__SANITIZE_ADDRESS__)
#define QOR_FBX_BLOCKS_UNCACHED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_FBX_BLOCKS_UNCACHED 1
#endif
#endif

namespace QOR::Fbx {

namespace {

size_t BlockSize(void* pointer) { return pointer ? malloc_usable_size(pointer) : 0; }

// Blocks given back to the run-time entries are kept per thread, by usable size, for the next
// block of their size. Tearing a scene down frees hundreds of records and objects of a few
// sizes at once, far more than the C library keeps at hand per size: each of those frees, and
// each allocation of the next import, then took the library's slow path (coalescing, bin
// searches). Blocks of up to LARGEST_KEPT bytes are kept, at most KEPT_BYTES per thread; the
// rest go back at once, and a thread's blocks go back when it ends.
//
// Class k holds blocks whose usable size is at least k * GRAIN + 8 (the run time's sizes are
// 8 above a multiple of 16, from 24), and serves requests of up to that many bytes. A kept
// block holds its successor in its first word and the cache's key in its second, which a
// second free of the same block finds: the block is then looked for in its class and the
// process stops there, as the run time does for a double free.
constexpr size_t GRAIN = 16;
constexpr size_t CLASSES = 257;
constexpr size_t LARGEST_KEPT = (CLASSES - 1) * GRAIN + 8;
constexpr size_t KEPT_BYTES = size_t(1) << 20;
constexpr uintptr_t KEPT_KEY = uintptr_t(0x6B6570744B666278u);

struct KeptBlock {
    KeptBlock* mNext;
    uintptr_t mKey;
};

// Trivially destructible, so that frees made while the thread's other objects are destroyed
// find it whole; the Reaper gives the blocks back and closes it.
struct BlockCache {
    KeptBlock* mHeads[CLASSES];
    size_t mBytes;
    bool mOpen;
    bool mClosed;
};

thread_local BlockCache tCache;

void GiveAllBack(BlockCache& cache) {
    for (KeptBlock*& head : cache.mHeads) {
        while (KeptBlock* block = head) {
            head = block->mNext;
            std::free(block);
        }
    }
    cache.mBytes = 0;
}

struct Reaper {
    ~Reaper() {
        GiveAllBack(tCache);
        tCache.mOpen = false;
        tCache.mClosed = true;
    }
};

thread_local Reaper tReaper;

// The cache of this thread, opened on first use; NULL once the thread is ending.
BlockCache* ThreadCache() {
    BlockCache& cache = tCache;
    if (cache.mOpen) return &cache;
    if (cache.mClosed) return nullptr;
    // Touching the reaper registers its destructor for this thread.
    static_cast<void>(&tReaper);
    cache.mOpen = true;
    return &cache;
}

void* KeptOrNewBlock(size_t size) {
    if (size <= LARGEST_KEPT) {
        const size_t k = size <= GRAIN + 8 ? 1 : (size - 8 + GRAIN - 1) / GRAIN;
        BlockCache* cache = ThreadCache();
        if (cache && cache->mHeads[k]) {
            KeptBlock* block = cache->mHeads[k];
            cache->mHeads[k] = block->mNext;
            cache->mBytes -= k * GRAIN + 8;
            block->mKey = 0;
            return block;
        }
    }
    return std::malloc(size);
}

void KeepOrFreeBlock(void* pointer) {
    if (!pointer) return;
    const size_t usable = malloc_usable_size(pointer);
    BlockCache* cache =
        usable >= GRAIN + 8 && usable - 8 < CLASSES * GRAIN ? ThreadCache() : nullptr;
    if (!cache) {
        std::free(pointer);
        return;
    }
    const size_t k = (usable - 8) / GRAIN;
    KeptBlock* block = static_cast<KeptBlock*>(pointer);
    if (block->mKey == KEPT_KEY) {
        for (const KeptBlock* kept = cache->mHeads[k]; kept; kept = kept->mNext)
            if (kept == block) std::abort();
    }
    if (cache->mBytes + k * GRAIN + 8 > KEPT_BYTES) {
        std::free(pointer);
        return;
    }
    block->mNext = cache->mHeads[k];
    block->mKey = KEPT_KEY;
    cache->mHeads[k] = block;
    cache->mBytes += k * GRAIN + 8;
}

// Zeroed and resized blocks go through the kept ones too. Each kept size is then drawn on as
// often as it is fed: a zeroed block taken from the C library, or a block that the library
// grew into a larger size, was still kept when freed, so that each import left blocks of a
// few sizes behind until the cache was full, and every later free and allocation of the sizes
// in use went through the library's slow path again.
void* KeptOrNewZeroedBlock(size_t count, size_t size) {
    if (size != 0 && count > LARGEST_KEPT / size) return std::calloc(count, size);
    const size_t bytes = count * size;
    void* block = KeptOrNewBlock(bytes);
    if (block) std::memset(block, 0, bytes);
    return block;
}

// A block that still holds the size, and is not more than twice it, is answered as it is; a
// block of a kept size moves to a kept or new block of the size asked for. Larger blocks, and
// a size of 0 (which frees the block), are left to the C library.
void* KeptOrResizedBlock(void* pointer, size_t size) {
    if (!pointer) return KeptOrNewBlock(size);
    const size_t usable = malloc_usable_size(pointer);
    if (size == 0 || usable > LARGEST_KEPT || size > LARGEST_KEPT)
        return std::realloc(pointer, size);
    if (size <= usable && usable / 2 <= size) return pointer;
    void* block = KeptOrNewBlock(size);
    if (!block) return nullptr;
    std::memcpy(block, pointer, size < usable ? size : usable);
    KeepOrFreeBlock(pointer);
    return block;
}

constexpr KFbxMemoryEntries KEEPING_ENTRIES = {&KeptOrNewBlock, &KeptOrNewZeroedBlock,
                                               &KeptOrResizedBlock, &KeepOrFreeBlock, &BlockSize};

#ifdef QOR_FBX_BLOCKS_UNCACHED
// Under the address sanitizer every block goes straight to the run time, so that a use after
// free or a double free is reported where it happens.
constexpr KFbxMemoryEntries RUNTIME_ENTRIES = {&std::malloc, &std::calloc, &std::realloc,
                                               &std::free, &BlockSize};
#else
constexpr KFbxMemoryEntries RUNTIME_ENTRIES = KEEPING_ENTRIES;
#endif

KFbxMemoryEntries gEntries = RUNTIME_ENTRIES;

}  // namespace

KFbxMemoryEntries KFbxBlockCacheEntries() { return KEEPING_ENTRIES; }

void* KFbxRuntimeMalloc(size_t size) { return RUNTIME_ENTRIES.allocate(size); }
void* KFbxRuntimeRealloc(void* pointer, size_t size) {
    return RUNTIME_ENTRIES.reallocate(pointer, size);
}
void KFbxRuntimeFree(void* pointer) {
    if (pointer) RUNTIME_ENTRIES.free(pointer);
}

KFbxMemoryEntries KFbxGetMemoryEntries() { return gEntries; }
void KFbxSetMemoryEntries(const KFbxMemoryEntries& entries) { gEntries = entries; }
void KFbxResetMemoryEntries() { gEntries = RUNTIME_ENTRIES; }

void* KFbxMalloc(size_t size) { return gEntries.allocate(size); }
void* KFbxCalloc(size_t count, size_t size) { return gEntries.allocateZeroed(count, size); }
void* KFbxRealloc(void* pointer, size_t size) { return gEntries.reallocate(pointer, size); }

void KFbxFree(void* pointer) {
    if (pointer) gEntries.free(pointer);
}

char* KFbxStrDup(const char* text) {
    if (!text) return nullptr;
    const size_t bytes = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KFbxMalloc(bytes));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}

char16_t* KFbxStrDupW(const char16_t* text) {
    if (!text) return nullptr;
    size_t length = 0;
    while (text[length]) ++length;
    const size_t bytes = (length + 1) * sizeof(char16_t);
    char16_t* copy = static_cast<char16_t*>(KFbxMalloc(bytes));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}

}  // namespace QOR::Fbx
