// The file lists of drag and drop: text/uri-list from other programs (host rules,
// percent-decoding, malformed lists refused whole) and the file-drop block, both ways.
#include "platform/DropFormats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QOR::Platform {
namespace {

using Paths = std::vector<std::string>;

TEST(UriList, LocalFileUrisBecomeDecodedPathsInListOrder) {
    struct Case {
        const char* list;
        Paths paths;
        size_t skipped;
    } cases[] = {
        {"file:///tmp/a%20b.txt\r\nfile:///home/u/%C3%A9t%C3%A9.obj\r\n",
         {"/tmp/a b.txt", "/home/u/\xc3\xa9t\xc3\xa9.obj"},
         0},
        {"# a comment\nfile://localhost/x\n\nfile://LOCALHOST/y", {"/x", "/y"}, 0},
        {"file://myhost/mine\r\nfile://elsewhere/theirs\r\n", {"/mine"}, 1},
        {"http://example.invalid/x\r\nfile:/short/form\r\n", {"/short/form"}, 1},
        {"file:///q?query#frag\r\n", {"/q"}, 0},
        {"file:///ends/with/zero\r\n\0\0", {"/ends/with/zero"}, 0},
        {"", {}, 0},
    };
    for (const Case& c : cases) {
        std::string_view list(c.list, std::char_traits<char>::length(c.list));
        // The measured length stops at the first zero, so the view is widened by two to take in
        // the trailing zeros, which the parser must tolerate.
        if (std::string(c.list) == "file:///ends/with/zero\r\n") list = {c.list, list.size() + 2};
        UriListResult result;
        ASSERT_TRUE(ParseUriList(list, "myhost", result)) << c.list;
        EXPECT_EQ(result.paths, c.paths) << c.list;
        EXPECT_EQ(result.skipped, c.skipped) << c.list;
    }
}

TEST(UriList, AMalformedListIsRefusedWhole) {
    // The explicit length 19 is 9 + 1 + 9 characters; without it the string would end at the zero
    // and lose the data behind it. The last entry is one byte over the size limit.
    const std::string refused[] = {
        "file:///good\r\nfile:///bad%2\r\n",      // a cut escape
        "file:///bad%zz\r\n",                     // not hexadecimal
        "file:///nul%00byte\r\n",                 // a decoded zero
        "file://host-without-path\r\n",           // no path
        "file:relative/path\r\n",                 // not absolute
        std::string("file:///a\0file:///b", 19),  // data after a zero
        std::string(MAX_DROP_LIST_BYTES + 1, 'x'),
    };
    for (const std::string& list : refused) {
        UriListResult result;
        // Filled beforehand to show that a refusal empties the result. In the first list, the good
        // entry ahead of the bad one must not survive either.
        result.paths = {"stale"};
        EXPECT_FALSE(ParseUriList(list, "myhost", result)) << list.substr(0, 40);
        EXPECT_TRUE(result.paths.empty());
    }
    std::string many;
    // The <= makes one entry more than the maximum.
    for (size_t i = 0; i <= MAX_DROP_LIST_ENTRIES; ++i) many += "file:///f\n";
    UriListResult result;
    EXPECT_FALSE(ParseUriList(many, "", result)) << "more entries than a list may hold";
}

TEST(UriList, BuiltListsReadBackAndEscapeWhatMust) {
    // The empty path gets no line in the list. In the others the space, the percent sign and the
    // bytes of the accented letter are escaped, while the slashes stay.
    const Paths paths = {"/tmp/a b%.txt", "", "/d/\xc3\xa9"};
    const std::string list = BuildUriList(paths);
    EXPECT_EQ(list, "file:///tmp/a%20b%25.txt\r\nfile:///d/%C3%A9\r\n");
    UriListResult result;
    ASSERT_TRUE(ParseUriList(list, "", result));
    EXPECT_EQ(result.paths, (Paths{"/tmp/a b%.txt", "/d/\xc3\xa9"}));
}

TEST(FileDropBlock, PathsRoundTripAndDamagedBlocksAreRefused) {
    const Paths paths = {"/a/b c", "", "/\xc3\xa9/\xf0\x9f\x98\x80"};
    const std::vector<uint8_t> block = BuildFileDropBlock(paths);
    // A header of 20 bytes, then two-byte units: 6 and 5 of them, each name with its closing zero,
    // and one more zero to end the list, 48 bytes in all. The last character of the second name
    // takes two units. The empty path is left out, as it would read as the end of the list.
    ASSERT_EQ(block.size(), 20u + (6 + 1) * 2 + (5 + 1) * 2 + 2);
    // The header starts with the offset at which the names begin.
    EXPECT_EQ(block[0], 20);
    EXPECT_EQ(block[16], 1) << "wide text";
    Paths read;
    ASSERT_TRUE(ParseFileDropBlock(block.data(), block.size(), read));
    EXPECT_EQ(read, (Paths{"/a/b c", "/\xc3\xa9/\xf0\x9f\x98\x80"}));

    // The cuts are measured from a valid block: 19 bytes is one short of the header, 4 bytes off
    // the end remove both closing zeros, and 3 leave half a unit.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } damaged[] = {
        {"shorter than its header", std::vector<uint8_t>(block.begin(), block.begin() + 19)},
        {"without its final zero", std::vector<uint8_t>(block.begin(), block.end() - 4)},
        {"an odd byte at the end", std::vector<uint8_t>(block.begin(), block.end() - 3)},
    };
    for (const Case& c : damaged) {
        read = {"stale"};
        EXPECT_FALSE(ParseFileDropBlock(c.bytes.data(), c.bytes.size(), read)) << c.what;
        EXPECT_TRUE(read.empty()) << c.what;
    }
    std::vector<uint8_t> offset = block;
    // An offset of 255 points past the end of the 48-byte block.
    offset[0] = 0xFF;
    EXPECT_FALSE(ParseFileDropBlock(offset.data(), offset.size(), read)) << "offset outside";
    std::vector<uint8_t> narrow = block;
    // Only the flag changes; the names behind it are still wide.
    narrow[16] = 0;
    EXPECT_FALSE(ParseFileDropBlock(narrow.data(), narrow.size(), read)) << "narrow text";
    EXPECT_FALSE(ParseFileDropBlock(nullptr, 0, read));
}

}  // namespace
}  // namespace QOR::Platform
