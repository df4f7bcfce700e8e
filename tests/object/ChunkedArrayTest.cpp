#include "object/ChunkedArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QOR {
namespace {

// Enough elements that the last chunks are large blocks mapped on their own.
constexpr uint32_t MANY = 600000;

uint64_t ValueAt(uint32_t i) { return uint64_t(i) * 0x9E3779B97F4A7C15ull; }

TEST(ChunkedArray, ElementsKeepTheirValuesAndAddressesAcrossChunksAndClear) {
    ChunkedArray<uint64_t> array;
    std::vector<uint64_t*> addresses;
    for (uint32_t i = 0; i < MANY; ++i) {
        uint64_t& element = array.Append();
        element = ValueAt(i);
        if (i % 997 == 0 || i == MANY - 1) addresses.push_back(&element);
    }
    ASSERT_EQ(array.GetSize(), MANY);
    for (uint32_t i = 0; i < MANY; ++i) ASSERT_EQ(array[i], ValueAt(i)) << i;

    // After Clear the same chunks serve the same indices.
    array.Clear();
    EXPECT_EQ(array.GetSize(), 0u);
    size_t next = 0;
    for (uint32_t i = 0; i < MANY; ++i) {
        uint64_t& element = array.Append();
        if (i % 997 == 0 || i == MANY - 1) EXPECT_EQ(&element, addresses[next++]) << i;
        element = ~ValueAt(i);
    }
    for (uint32_t i = 0; i < MANY; i += 4999) EXPECT_EQ(array[i], ~ValueAt(i));
    EXPECT_EQ(array[MANY - 1], ~ValueAt(MANY - 1));
}

TEST(ChunkedArray, CapacityCountsTheChunksMadeAndSwapTradesThem) {
    ChunkedArray<uint32_t> a, b;
    EXPECT_EQ(a.GetCapacity(), 0u);
    // Chunks of 16, 32, 64, ... elements: 1000 elements fill six of them (1008).
    for (uint32_t i = 0; i < 1000; ++i) a.Append() = i;
    EXPECT_EQ(a.GetCapacity(), 1008u);
    b.Append() = 7;
    const uint32_t* first = &a[0];
    a.Swap(b);
    EXPECT_EQ(a.GetSize(), 1u);
    EXPECT_EQ(a[0], 7u);
    EXPECT_EQ(a.GetCapacity(), 16u);
    ASSERT_EQ(b.GetSize(), 1000u);
    EXPECT_EQ(&b[0], first);
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(b[i], i);
    // Appends go on where each array left off, in its own chunks.
    for (uint32_t i = 0; i < 20; ++i) a.Append() = 100 + i;
    b.Append() = 1000;
    EXPECT_EQ(a[20], 119u);
    EXPECT_EQ(b[1000], 1000u);
    b.Clear();
    EXPECT_EQ(b.GetCapacity(), 1008u);
    EXPECT_EQ(&b.Append(), first);
}

TEST(ChunkedArray, ElementsOfAClassAreConstructedAndDestroyed) {
    ChunkedArray<std::string> array;
    for (uint32_t i = 0; i < 5000; ++i) array.Append() = std::string(40, char('a' + i % 26));
    EXPECT_EQ(array[4999], std::string(40, char('a' + 4999 % 26)));
    EXPECT_TRUE(array[0].size() == 40);
}

}  // namespace
}  // namespace QOR
