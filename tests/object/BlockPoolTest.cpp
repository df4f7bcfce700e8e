#include "object/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace QOR {
namespace {

// Thousands of blocks of every pooled size and beyond, across many chunks: each block is
// aligned, holds its own bytes untouched by the others, and a freed block serves the next
// request of its size class (and only of its class).
TEST(BlockPoolTest, BlocksAreDistinctAlignedAndReusedWithinTheirSizeClass) {
    BlockPool pool;
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (int round = 0; round < 20; ++round) {
        for (size_t size = 1; size <= BlockPool::MAX_POOLED + 40; size += 13) {
            auto* block = static_cast<unsigned char*>(pool.Allocate(size));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % BlockPool::GRANULE, 0u);
            std::memset(block, int(blocks.size() & 0xFF), size);
            blocks.emplace_back(block, size);
        }
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto [block, size] = blocks[i];
        for (size_t b = 0; b < size; ++b) ASSERT_EQ(block[b], i & 0xFF) << i;
    }

    // 48 and 40 bytes share the 48-byte class; 64 bytes does not.
    void* freed = blocks[3].first;
    ASSERT_EQ(blocks[3].second, 40u);
    pool.Free(freed, 40);
    EXPECT_NE(pool.Allocate(64), freed);
    void* reused = pool.Allocate(48);
    EXPECT_EQ(reused, freed);
    blocks[3].first = static_cast<unsigned char*>(reused);
    for (const auto& [block, size] : blocks) pool.Free(block, size);
}

// A class that outgrows the doubling chunks is served from large-page mappings: blocks
// past the first megabytes stay distinct, aligned and intact, freed ones are reused, and
// the pool gives every mapping back when it goes (the sanitizer sees no leak).
TEST(BlockPoolTest, LargeClassesSpanMappedChunks) {
    BlockPool pool;
    constexpr size_t SIZE = BlockPool::MAX_POOLED;
    constexpr size_t COUNT = (size_t(12) << 20) / SIZE;  // 12 MB: several 2 MB chunks
    std::vector<uint32_t*> blocks;
    blocks.reserve(COUNT);
    for (size_t i = 0; i < COUNT; ++i) {
        auto* block = static_cast<uint32_t*>(pool.Allocate(SIZE));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % BlockPool::GRANULE, 0u);
        block[0] = uint32_t(i);
        block[SIZE / sizeof(uint32_t) - 1] = ~uint32_t(i);
        blocks.push_back(block);
    }
    for (size_t i = 0; i < COUNT; ++i) {
        ASSERT_EQ(blocks[i][0], uint32_t(i));
        ASSERT_EQ(blocks[i][SIZE / sizeof(uint32_t) - 1], ~uint32_t(i));
    }
    uint32_t* last = blocks.back();
    pool.Free(last, SIZE);
    EXPECT_EQ(pool.Allocate(SIZE), last);
}

}  // namespace
}  // namespace QOR
