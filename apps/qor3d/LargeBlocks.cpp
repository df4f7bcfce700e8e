// The program's allocation of large blocks: a block of several megabytes (a reader's buffer,
// the arrays of a big model) is advised to the kernel for huge pages before it is first
// touched, so that filling it takes a few faults of 2 MB instead of thousands of 4 KB ones,
// which is most of the cost of a fresh buffer on a virtual machine. Only the program's own
// `operator new` is replaced; the array and nothrow forms call it, and every form of
// `operator delete` hands the block back to free as before. Builds with a sanitizer keep the
// sanitizer's allocator.
//
// The same holds for the many small blocks of a big import (a model's records and arrays of
// millions of faces), which come from the C allocator's main heap: once that heap has grown
// large, it grows in steps of several megabytes, each advised for huge pages before it is
// used, and blocks below such a step come from it rather than from mappings of their own.
// A heap that stays small (a start, a small model) is left as it is, so that it never holds
// half-used huge pages. (The viewer gives the freed pages back after an open's first frame.)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define QOR_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOR_SANITIZER_ALLOCATOR 1
#endif

#ifndef QOR_SANITIZER_ALLOCATOR

namespace {

constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t(2) << 20;
// Below this a block gains little, and a half-used one would be held in whole huge pages.
constexpr std::size_t LARGE_BLOCK = 4 * HUGE_PAGE;

// Only the whole huge pages inside the block are advised, never memory of another block.
void AdviseHugePages(void* block, std::size_t size) {
    const std::uintptr_t start = std::uintptr_t(block);
    const std::uintptr_t first = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t end = (start + size) & ~(HUGE_PAGE - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// The heap's size from which its growth is advised, and the step it then grows by.
constexpr std::uintptr_t LARGE_HEAP = std::uintptr_t(64) << 20;
constexpr int HEAP_STEP = 32 << 20;

// The span of the heap's end within which nothing is to do: its end stays below the next
// whole huge page past what was advised, and above the advised memory that the allocator
// keeps when it hands memory back (0 and the heap's first end before the first allocation).
std::atomic<std::uintptr_t> g_heapLow{0};
std::atomic<std::uintptr_t> g_heapMark{0};
std::atomic<std::uintptr_t> g_heapAdvised{0};

// Bytes a thread allocates between two looks at the heap's end: a look costs a call, and a
// step of the grown heap is many of these.
constexpr std::size_t LOOK_BYTES = std::size_t(1) << 20;
thread_local std::size_t t_bytesSinceLook = 0;

// The end of the main heap is read without a system call; a race between threads at most
// advises a range twice.
void AdviseHeapGrowth(std::size_t size) {
    t_bytesSinceLook += size;
    if (t_bytesSinceLook < LOOK_BYTES) return;
    t_bytesSinceLook = 0;
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t mark = g_heapMark.load(std::memory_order_relaxed);
    if (top < mark && top >= g_heapLow.load(std::memory_order_relaxed)) return;
    if (mark == 0) {
        g_heapMark.store(top + LARGE_HEAP, std::memory_order_relaxed);
        return;
    }
    std::uintptr_t advised = g_heapAdvised.load(std::memory_order_relaxed);
    if (advised == 0) {
        // The heap is large now: what it holds was touched already, its growth from here on
        // comes in whole steps, untouched until advised, and takes the blocks that would have
        // been mapped apart in small pages.
        mallopt(M_TOP_PAD, HEAP_STEP);
        mallopt(M_MMAP_THRESHOLD, HEAP_STEP);
        advised = (top + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    } else if (top < advised) {
        // The allocator gave the end of the heap back: its growth is advised again from here.
        advised = (top + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    } else {
        const std::uintptr_t end = top & ~(HUGE_PAGE - 1);
        if (end > advised) madvise(reinterpret_cast<void*>(advised), end - advised, MADV_HUGEPAGE);
        advised = std::max(advised, end);
    }
    g_heapAdvised.store(advised, std::memory_order_relaxed);
    g_heapLow.store(advised - std::min<std::uintptr_t>(advised, HUGE_PAGE),
                    std::memory_order_relaxed);
    g_heapMark.store(advised + HUGE_PAGE, std::memory_order_relaxed);
}

}  // namespace

void* operator new(std::size_t size) {
    for (;;) {
        if (void* block = std::malloc(size ? size : 1)) {
            if (size >= LARGE_BLOCK) AdviseHugePages(block, size);
            AdviseHeapGrowth(size);
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

#endif
