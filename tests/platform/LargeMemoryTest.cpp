#include "platform/LargeMemory.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace QOR
