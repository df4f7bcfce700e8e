// The program's allocation of large blocks: a block of several megabytes (a reader's buffer,
// the arrays of a big model) is advised to the kernel for huge pages before it is first
// touched, so that filling it takes a few faults of 2 MB instead of thousands of 4 KB ones,
// which is most of the cost of a fresh buffer on a virtual machine. Only the program's own
// `operator new` is replaced; the array and nothrow forms call it, and every form of
// `operator delete` hands the block back to free as before. Builds with a sanitizer keep the
// sanitizer's allocator.
#include <sys/mman.h>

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

}  // namespace

void* operator new(std::size_t size) {
    for (;;) {
        if (void* block = std::malloc(size ? size : 1)) {
            if (size >= LARGE_BLOCK) AdviseHugePages(block, size);
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

#endif
