#include "platform/LargeMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <utility>

namespace QOR::Platform {

void AdviseLargePages(void* memory, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t PAGE = std::uintptr_t(2) << 20;
    if (!memory || size < LARGE_BLOCK) return;
    const std::uintptr_t begin =
        (reinterpret_cast<std::uintptr_t>(memory) + PAGE - 1) & ~(PAGE - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(memory) + size) & ~(PAGE - 1);
    // Advice only: a system without large pages keeps the block as it is.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)size;
#endif
}

namespace {

constexpr std::size_t LARGE_PAGE = std::size_t(2) << 20;

// Asks for a range already in use to be made large pages at once (from Linux 6.1; older
// systems refuse it, which leaves the range as it is).
#ifdef MADV_COLLAPSE
constexpr int MADV_COLLAPSE_LARGE = MADV_COLLAPSE;
#else
constexpr int MADV_COLLAPSE_LARGE = 25;
#endif

std::size_t LargePagesFor(std::size_t size) { return (size + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1); }

}  // namespace

void* MapLargeBlock(std::size_t size) {
    if (size == 0 || size > SIZE_MAX / 2) return nullptr;
    const std::size_t length = LargePagesFor(size);
    // One large page more than needed, so that a start on a large page lies inside; the
    // rest is given back at once.
    void* mapped = mmap(nullptr, length + LARGE_PAGE, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t begin = (first + LARGE_PAGE - 1) & ~std::uintptr_t(LARGE_PAGE - 1);
    const std::uintptr_t end = first + length + LARGE_PAGE;
    if (begin > first) munmap(mapped, begin - first);
    if (end > begin + length) munmap(reinterpret_cast<void*>(begin + length), end - begin - length);
#ifdef MADV_HUGEPAGE
    // Advice only: without large pages the block is served page by page.
    madvise(reinterpret_cast<void*>(begin), length, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(begin);
}

void UnmapLargeBlock(void* block, std::size_t size) {
    if (block) munmap(block, LargePagesFor(size));
}

namespace {

// The blocks that ReleaseLargeBlock keeps, by mapped length; any thread may take or release.
struct KeptBlocks {
    static constexpr int SLOTS = 16;
    std::mutex lock;
    struct Slot {
        void* block = nullptr;
        std::size_t length = 0;
        bool inPlace = false;  // its pages are not marked free
    } slots[SLOTS];
    std::size_t total = 0;
    std::size_t inPlace = 0;
};

KeptBlocks& GetKeptBlocks() {
    // Never destroyed: blocks may be released while the process ends.
    static KeptBlocks& kept = *new KeptBlocks;
    return kept;
}

}  // namespace

void* TakeLargeBlock(std::size_t size) {
    if (size == 0 || size > SIZE_MAX / 2) return nullptr;
    const std::size_t length = LargePagesFor(size);
    KeptBlocks& kept = GetKeptBlocks();
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        for (KeptBlocks::Slot& slot : kept.slots) {
            if (slot.block && slot.length == length) {
                kept.total -= length;
                if (slot.inPlace) kept.inPlace -= length;
                return std::exchange(slot.block, nullptr);
            }
        }
    }
    return MapLargeBlock(size);
}

void ReleaseLargeBlock(void* block, std::size_t size) {
    if (!block) return;
    const std::size_t length = LargePagesFor(size);
    KeptBlocks& kept = GetKeptBlocks();
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        if (kept.total + length <= KEPT_LARGE_BLOCKS) {
            for (KeptBlocks::Slot& slot : kept.slots) {
                if (slot.block) continue;
                const bool inPlace = kept.inPlace + length <= KEPT_IN_PLACE;
#ifdef MADV_FREE
                // The contents are not needed again: short of memory, the system takes the
                // pages back instead of swapping them out.
                if (!inPlace) madvise(block, length, MADV_FREE);
#endif
                slot = {block, length, inPlace};
                kept.total += length;
                if (inPlace) kept.inPlace += length;
                return;
            }
        }
    }
    munmap(block, length);
}

std::size_t LargeBufferBytes(std::size_t size) {
    if (size < LARGE_BLOCK || size > SIZE_MAX / 2) return size;
    // The C library maps a block of this size on its own: a 16-byte header, the block, and
    // up to the next page. Sized to end 16 bytes short of a large page, the block and its
    // header fill whole large pages, and the system starts such a mapping on a large page.
    constexpr std::size_t HEADER = 16;
    return LargePagesFor(size + 2 * HEADER) - 2 * HEADER;
}

void AdviseLargeBuffer(void* buffer, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (!buffer || bytes < LARGE_BLOCK) return;
    // The pages that hold the block, header and end included; where the mapping lies
    // otherwise, the whole large pages among them are served as such all the same.
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(buffer) & ~(page - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(buffer) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    // The heap wrote the block's header before the advice, which left the first large page
    // to be served 4 KB at a time; made one large page now, it takes no more faults.
    if ((first & (LARGE_PAGE - 1)) == 0 && end - first >= LARGE_PAGE)
        madvise(reinterpret_cast<void*>(first), LARGE_PAGE, MADV_COLLAPSE_LARGE);
#else
    (void)buffer;
    (void)bytes;
#endif
}

std::unique_ptr<char[]> NewLargeBuffer(std::size_t size) {
    const std::size_t bytes = LargeBufferBytes(size);
    std::unique_ptr<char[]> buffer(new char[bytes]);
    AdviseLargeBuffer(buffer.get(), bytes);
    return buffer;
}

void ReturnFreeMemory() { malloc_trim(0); }

}  // namespace QOR::Platform
