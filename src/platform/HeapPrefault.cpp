#include "platform/HeapPrefault.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/LargeMemory.h"

namespace QOR::Platform {

namespace {

struct PrefaultedBlock {
    std::thread thread;
    void* block = nullptr;
};

// Never destroyed: a block still held at the end of the process goes with it.
PrefaultedBlock& g_prefaulted = *new PrefaultedBlock;

}  // namespace

bool PrefaultHeap(std::size_t bytes) {
#if defined(__GLIBC__)
    if (g_prefaulted.block || bytes < LARGE_BLOCK) return false;
    // From the heap, not mapped apart: the block's pages must stay with the heap once freed.
    if (mallopt(M_MMAP_MAX, 0) != 1) return false;
    void* block = std::malloc(bytes);
    // The library's default count of blocks mapped apart, which nothing else changes.
    constexpr int DEFAULT_MAPPED_BLOCKS = 65536;
    mallopt(M_MMAP_MAX, DEFAULT_MAPPED_BLOCKS);
    if (!block) return false;
    AdviseLargePages(block, bytes);
    g_prefaulted.block = block;
    try {
        g_prefaulted.thread = std::thread([block, bytes] {
            const long page = sysconf(_SC_PAGESIZE);
            const std::size_t step = page > 0 ? std::size_t(page) : 4096;
            volatile char* bytesOf = static_cast<char*>(block);
            for (std::size_t at = 0; at < bytes; at += step) bytesOf[at] = 0;
        });
    } catch (const std::system_error&) {
        // No thread: the pages fault in where they are first used, as without the block.
    }
    return true;
#else
    (void)bytes;
    return false;
#endif
}

void ReleasePrefaultedHeap() {
    if (!g_prefaulted.block) return;
    if (g_prefaulted.thread.joinable()) g_prefaulted.thread.join();
    std::free(g_prefaulted.block);
    g_prefaulted.block = nullptr;
}

}  // namespace QOR::Platform
