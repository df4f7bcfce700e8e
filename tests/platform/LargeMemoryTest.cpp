#include "platform/LargeMemory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace QOR {
namespace {

constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t(2) << 20;

TEST(LargeMemory, MappedBlocksStartOnALargePageAndAreZeroedAndWritable) {
    for (std::size_t size : {std::size_t(1), std::size_t(1) << 20, (std::size_t(5) << 20) + 3}) {
        auto* block = static_cast<unsigned char*>(Platform::MapLargeBlock(size));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % LARGE_PAGE, 0u) << size;
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[size - 1], 0);
        std::memset(block, 0x5A, size);
        EXPECT_EQ(block[size - 1], 0x5A);
        Platform::UnmapLargeBlock(block, size);
    }
    EXPECT_EQ(Platform::MapLargeBlock(0), nullptr);
}

TEST(LargeMemory, LargeBuffersHoldTheirWholeSize) {
    for (std::size_t size : {std::size_t(100), Platform::LARGE_BLOCK - 1, Platform::LARGE_BLOCK,
                             (std::size_t(52) << 20) + 12345}) {
        std::unique_ptr<char[]> buffer = Platform::NewLargeBuffer(size);
        ASSERT_NE(buffer, nullptr);
        std::memset(buffer.get(), 0x33, size);
        EXPECT_EQ(buffer[size - 1], 0x33) << size;
    }
}

// A large array is advised, and its first large page may be remade at once, among other
// blocks of the heap: what they hold stays as it was.
TEST(LargeMemory, LargeArraysLeaveTheirNeighboursIntact) {
    // A large block freed first makes the C library serve the next ones of that size from
    // its heap, among small blocks, instead of from mappings of their own.
    {
        std::unique_ptr<char[]> freed(new char[std::size_t(24) << 20]);
        static_cast<volatile char*>(freed.get())[0] = 1;
    }
    std::vector<std::unique_ptr<uint32_t[]>> neighbours;
    std::vector<std::unique_ptr<uint32_t[]>> arrays;
    constexpr std::size_t NEIGHBOUR = 3000;
    for (std::size_t n : {Platform::LARGE_BLOCK / 4 + 1, std::size_t(3) << 20, std::size_t(5000)}) {
        neighbours.emplace_back(new uint32_t[NEIGHBOUR]);
        for (std::size_t i = 0; i < NEIGHBOUR; ++i)
            neighbours.back()[i] = uint32_t(i * 2654435761u);
        arrays.push_back(Platform::NewUnfilledArray<uint32_t>(n));
        ASSERT_NE(arrays.back(), nullptr);
        for (std::size_t i = 0; i < n; ++i) arrays.back()[i] = uint32_t(n - i);
        EXPECT_EQ(arrays.back()[0], uint32_t(n));
        EXPECT_EQ(arrays.back()[n - 1], 1u);
    }
    for (const auto& neighbour : neighbours) {
        for (std::size_t i = 0; i < NEIGHBOUR; ++i)
            ASSERT_EQ(neighbour[i], uint32_t(i * 2654435761u)) << i;
    }
    EXPECT_EQ(Platform::NewUnfilledArray<uint32_t>(0), nullptr);
}

// A released block comes back for the next block of its size, whole and writable, so a list
// made afresh for each save is not faulted in again; the kept blocks stay within their
// bound, and a block that does not fit is given back to the system.
TEST(LargeMemory, ReleasedBlocksAreReusedWithinTheirBound) {
    constexpr std::size_t SIZE = (std::size_t(3) << 20) + 5;
    auto* first = static_cast<unsigned char*>(Platform::TakeLargeBlock(SIZE));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % LARGE_PAGE, 0u);
    std::memset(first, 0x11, SIZE);
    Platform::ReleaseLargeBlock(first, SIZE);
    // Another size does not take it.
    void* other = Platform::TakeLargeBlock(std::size_t(6) << 20);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, static_cast<void*>(first));
    auto* again = static_cast<unsigned char*>(Platform::TakeLargeBlock(SIZE));
    EXPECT_EQ(again, first);
    std::memset(again, 0x22, SIZE);
    EXPECT_EQ(again[SIZE - 1], 0x22);
    Platform::ReleaseLargeBlock(again, SIZE);
    Platform::ReleaseLargeBlock(other, std::size_t(6) << 20);

    // Released past the bound, the blocks that no longer fit are unmapped; the system
    // answers whether a range is mapped still.
    constexpr std::size_t BIG = std::size_t(8) << 20;
    constexpr std::size_t COUNT = Platform::KEPT_LARGE_BLOCKS / BIG + 3;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < COUNT; ++i) {
        blocks.push_back(Platform::TakeLargeBlock(BIG));
        ASSERT_NE(blocks.back(), nullptr);
        static_cast<volatile char*>(blocks.back())[BIG - 1] = 1;
    }
    for (void* block : blocks) Platform::ReleaseLargeBlock(block, BIG);
    std::size_t kept = 0;
    std::vector<unsigned char> residency(BIG / std::size_t(sysconf(_SC_PAGESIZE)));
    for (void* block : blocks) kept += mincore(block, BIG, residency.data()) == 0;
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept * BIG, Platform::KEPT_LARGE_BLOCKS);
    std::vector<void*> taken;
    for (std::size_t i = 0; i < kept; ++i) {
        taken.push_back(Platform::TakeLargeBlock(BIG));
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), taken.back()), blocks.end());
        std::memset(taken.back(), 0x33, BIG);
    }
    for (void* block : taken) Platform::ReleaseLargeBlock(block, BIG);
    Platform::ReleaseLargeBlock(nullptr, BIG);
    EXPECT_EQ(Platform::TakeLargeBlock(0), nullptr);
}

}  // namespace
}  // namespace QOR
