#include "platform/LargeMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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

}  // namespace
}  // namespace QOR
