#include "viewer/VersionText.h"

#include <gtest/gtest.h>

#include <string>

namespace QOR {
namespace {

// Versions compare number by number, not character by character; the white space a server
// leaves around the text changes nothing; an answer that is no version is never newer.
TEST(VersionText, NewerIsDecidedByTheNumbers) {
    struct Case {
        const char* own;
        const char* remote;
        bool newer;
    };
    const Case cases[] = {
        {"1.5.1.670", "1.5.2.700", true},
        {"1.5.2.700", "1.5.2.700", false},
        {"1.5.2.700", "1.5.2.700\n", false},
        {"1.5.2.700", "1.5.2.700\r\n", false},
        {"1.5.2.700", "  1.5.2.701\n", true},
        {"1.9.0.0", "1.10.0.0", true},
        {"1.10.0.0", "1.9.0.0", false},
        {"2.0.0.0", "1.99.99.99", false},
        {"1.5", "1.5.0.0", false},
        {"1.5", "1.5.0.1", true},
        {"1.0.0.0", "", false},
        {"1.0.0.0", "\n", false},
        {"1.0.0.0", "<html><body>Not Found</body></html>", false},
        {"1.0.0.0", "9.x", false},
        {"1.0.0.0", "1..2", false},
        {"1.0.0.0", "1.2.", false},
        {"1.0.0.0", "-2.0", false},
        {"1.0.0.0", "1234567890.0", false},  // a number too long is no version
        {"garbage", "0.0.0.1", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionText::IsNewer(c.own, c.remote), c.newer)
            << "'" << c.own << "' against '" << c.remote << "'";
    }
}

TEST(VersionText, ParseGivesTheNumbers) {
    std::vector<uint32_t> numbers;
    ASSERT_TRUE(VersionText::Parse(" 1.10.0.700\n", numbers));
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 10, 0, 700}));
    EXPECT_FALSE(VersionText::Parse("1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17", numbers));
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(VersionText::Trim("\t1.0 \r\n"), "1.0");
}

}  // namespace
}  // namespace QOR
