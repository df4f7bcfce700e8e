#include "platform/HeapPrefault.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/LargeMemory.h"

namespace QOR {
namespace {

// Pages of [block, block + bytes) that are in memory.
std::size_t ResidentPages(void* block, std::size_t bytes) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(block) + bytes;
    std::vector<unsigned char> states((end - begin + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, states.data()) != 0) return 0;
    std::size_t resident = 0;
    for (unsigned char state : states) resident += state & 1;
    return resident;
}

// The buffers made after the release find the block's pages in place, not mapped afresh.
TEST(HeapPrefault, ReleasedBlockServesTheNextLargeBlocksFromPagesInPlace) {
    EXPECT_FALSE(Platform::PrefaultHeap(Platform::LARGE_BLOCK - 1));
    constexpr std::size_t BYTES = std::size_t(24) << 20;
    if (!Platform::PrefaultHeap(BYTES))
        GTEST_SKIP() << "the C library's heap cannot be told to keep the block";
    EXPECT_FALSE(Platform::PrefaultHeap(BYTES)) << "one block at a time";
    // A block above keeps the released one from being the heap's top, which the heap may
    // give back to the system.
    void* above = std::malloc(64);
    Platform::ReleasePrefaultedHeap();
    Platform::ReleasePrefaultedHeap();  // nothing held: nothing to do
    ASSERT_EQ(mallopt(M_MMAP_MAX, 0), 1);
    constexpr std::size_t BUFFER = std::size_t(20) << 20;
    void* buffer = std::malloc(BUFFER);
    mallopt(M_MMAP_MAX, 65536);
    ASSERT_NE(buffer, nullptr);
    const std::size_t pages = BUFFER / std::size_t(sysconf(_SC_PAGESIZE));
    EXPECT_GE(ResidentPages(buffer, BUFFER), pages - 1);
    std::free(buffer);
    std::free(above);
    // A new block may be taken once the last one went.
    EXPECT_TRUE(Platform::PrefaultHeap(Platform::LARGE_BLOCK));
    Platform::ReleasePrefaultedHeap();
}

}  // namespace
}  // namespace QOR
