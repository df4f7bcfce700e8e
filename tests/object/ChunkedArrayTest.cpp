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

TEST(ChunkedArray, ElementsOfAClassAreConstructedAndDestroyed) {
    ChunkedArray<std::string> array;
    for (uint32_t i = 0; i < 5000; ++i) array.Append() = std::string(40, char('a' + i % 26));
    EXPECT_EQ(array[4999], std::string(40, char('a' + 4999 % 26)));
    EXPECT_TRUE(array[0].size() == 40);
}

}  // namespace
}  // namespace QOR
