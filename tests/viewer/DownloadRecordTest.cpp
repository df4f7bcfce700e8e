#include "viewer/DownloadRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace QOR {
namespace {

constexpr int64_t MIB = 1048576;

// The first piece fixes the first capacity: 1 MiB, or the smallest power of two that holds it.
TEST(DownloadRecord, FirstPieceSetsTheCapacity) {
    struct Case {
        int64_t size;
        int64_t capacity;
    };
    const Case cases[] = {{100, MIB}, {0, MIB}, {MIB, MIB}, {MIB + 1, 2 * MIB}, {3 * MIB, 4 * MIB}};
    for (const Case& c : cases) {
        const std::string data(static_cast<size_t>(c.size), 'x');
        DownloadRecord record("t");
        ASSERT_TRUE(record.Append(data.data(), data.size(), static_cast<double>(c.size)));
        EXPECT_EQ(record.GetHeld(), c.size) << c.size;
        EXPECT_EQ(record.GetCapacity(), c.capacity) << c.size;
    }
}

// A full buffer doubles and keeps what it held.
TEST(DownloadRecord, GrowthDoublesAndKeepsTheHeldBytes) {
    std::string first(static_cast<size_t>(MIB), '\0');
    for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7);
    DownloadRecord record("t");
    ASSERT_TRUE(record.Append(first.data(), first.size(), static_cast<double>(MIB)));
    ASSERT_TRUE(record.Append("z", 1, 1.0));
    EXPECT_EQ(record.GetCapacity(), 2 * MIB);
    EXPECT_EQ(record.GetHeld(), MIB + 1);
    EXPECT_EQ(std::string(record.GetData(), static_cast<size_t>(MIB)), first);
    EXPECT_EQ(record.GetData()[MIB], 'z');
}

// Sizes are truncated; a negative or NaN size appends nothing; a size beyond the data appends
// only the data, never the bytes behind it.
TEST(DownloadRecord, SizesAppendAtMostTheData) {
    struct Case {
        const char* name;
        double size;
        const char* expected;
    };
    const Case cases[] = {
        {"whole", 5.0, "abcde"},         {"part", 2.0, "ab"},
        {"truncated", 2.9, "ab"},        {"beyond the data", 1000.0, "abcde"},
        {"negative", -1.0, ""},          {"NaN", std::nan(""), ""},
        {"infinite", INFINITY, "abcde"},
    };
    for (const Case& c : cases) {
        DownloadRecord record("t");
        ASSERT_TRUE(record.Append("abcde", 5, c.size)) << c.name;
        const std::string held =
            record.GetData() ? std::string(record.GetData(), static_cast<size_t>(record.GetHeld()))
                             : std::string();
        EXPECT_EQ(held, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace QOR
