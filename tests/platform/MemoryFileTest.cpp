/*
 * Checks a memory file both ways round: opened over fixed bytes it only reads, and opened on an
 * output buffer it writes into that buffer and gives nothing back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ImageCodecs.h"

namespace QOR {
namespace {

using Platform::ImageCodecs::Bytes;
using Platform::ImageCodecs::CursorOver;
using Platform::ImageCodecs::MemoryFile;

TEST(MemoryFile, AReadFileStopsAtItsEndAndMovesNoFurther) {
    const unsigned char data[] = {'a', 'b', 'c', 'd', 'e'};
    MemoryFile file(CursorOver(data, sizeof data));
    char buffer[8] = {};
    EXPECT_FALSE(file.IsWriting());
    EXPECT_EQ(file.GetSize(), 5u);
    ASSERT_TRUE(file.MoveTo(3));
    // Two of the five bytes remain from position 3, so a request for eight returns 2.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(std::memcmp(buffer, "de", 2), 0);
    EXPECT_TRUE(file.IsAtEnd());
    EXPECT_EQ(file.Read(buffer, 1), 0u);
    // Position 5, the end, is allowed but 6 is refused, and a refused move leaves the position
    // alone.
    EXPECT_FALSE(file.MoveTo(6));
    EXPECT_EQ(file.GetPosition(), 5u);
    EXPECT_FALSE(file.Write("x", 1));
}

TEST(MemoryFile, AWrittenFileGrowsWhereverItIsWritten) {
    Bytes output;
    MemoryFile file(output);
    char buffer[1];
    ASSERT_TRUE(file.Write("ab", 2));
    ASSERT_TRUE(file.MoveTo(4));  // past the end: the gap is filled with zeros
    ASSERT_TRUE(file.Write("c", 1));
    ASSERT_TRUE(file.MoveTo(1));
    ASSERT_TRUE(file.Write("B", 1));
    EXPECT_EQ(output, (Bytes{'a', 'B', 0, 0, 'c'}));
    EXPECT_EQ(file.GetSize(), 5u);
    EXPECT_EQ(file.GetPosition(), 2u);
    EXPECT_EQ(file.Read(buffer, 1), 0u);
}

}  // namespace
}  // namespace QOR
