#include "platform/LargeMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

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

void ReturnFreeMemory() { malloc_trim(0); }

}  // namespace QOR::Platform
