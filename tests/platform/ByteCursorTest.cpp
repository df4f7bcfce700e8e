/*
 * Checks that ByteCursor moves and reads only within its block, and that a refused seek leaves the
 * position alone.
 */
#include "platform/ByteCursor.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

using Platform::ByteCursor;

TEST(ByteCursor, SeeksAnywhereInTheBlockUpToItsEndButNotPast) {
    const char data[] = {1, 2, 3, 4, 5, 6};
    ByteCursor cursor(data, sizeof data);
    uint16_t value = 0;
    ASSERT_TRUE(cursor.Seek(4));
    // Passing true reads the high byte first: 5, 6 gives 0x0506. Without it, 2, 3 gives 0x0302.
    ASSERT_TRUE(cursor.ReadU16(value, true));
    EXPECT_EQ(value, 0x0506);
    ASSERT_TRUE(cursor.Seek(1));
    ASSERT_TRUE(cursor.ReadU16(value));
    EXPECT_EQ(value, 0x0302);
    EXPECT_TRUE(cursor.Seek(sizeof data));
    EXPECT_TRUE(cursor.IsAtEnd());
    // Past the end (also beyond 32 bits) the position stays where it was.
    ASSERT_TRUE(cursor.Seek(2));
    EXPECT_FALSE(cursor.Seek(sizeof data + 1));
    // Cut to 32 bits this offset would be 2, a valid position.
    EXPECT_FALSE(cursor.Seek(uint64_t(1) << 32 | 2));
    EXPECT_EQ(cursor.GetPosition(), 2u);
}

TEST(ByteCursor, ACursorOverNoBlockHoldsNothing) {
    // A null block counts as size 0 despite the 16, so only Seek(0) succeeds.
    ByteCursor cursor(nullptr, 16);
    uint8_t byte = 0;
    char buffer[4];
    EXPECT_EQ(cursor.GetSize(), 0u);
    EXPECT_FALSE(cursor.ReadU8(byte));
    EXPECT_EQ(cursor.ReadUpTo(buffer, sizeof buffer), 0u);
    EXPECT_EQ(cursor.View(1), nullptr);
    EXPECT_TRUE(cursor.Seek(0));
    EXPECT_FALSE(cursor.Seek(1));
}

}  // namespace
}  // namespace QOR
