/*
 * Checks the static byte and text helpers of System with small buffers and exact expected bytes.
 * The reads, writes and file writers answer the number of bytes handled, not of items. The text
 * helpers count the terminator as part of the destination's size, and a text that doesn't fit is
 * dropped whole, not cut short.
 */
#include "system/System.h"

#include <gtest/gtest.h>

#include <cstring>

namespace QOR {
namespace {

TEST(SystemBytes, ItemCopiesKeepOrReverseByteOrder) {
    const unsigned char be[] = {0x00, 0x00, 0x01, 0x02, 0x12, 0x34, 0x56, 0x78};
    uint32_t v[2] = {0, 0};
    // Two items of 4 bytes make 8; the first, 00 00 01 02, is 1 * 256 + 2 = 258.
    EXPECT_EQ(System::Read4be(be, 2, v), 8);
    EXPECT_EQ(v[0], 258u);
    EXPECT_EQ(v[1], 0x12345678u);

    uint16_t s = 0;
    EXPECT_EQ(System::Read2be(be + 2, 1, &s), 2);
    EXPECT_EQ(s, 0x0102);
    EXPECT_EQ(System::Read2le(be + 2, 1, &s), 2);
    EXPECT_EQ(s, 0x0201);

    // Little-endian writes and reads round-trip.
    const uint64_t wide[2] = {0x0102030405060708ull, 42};
    unsigned char bytes[16];
    EXPECT_EQ(System::Write8le(bytes, 2, wide), 16);
    // The lowest byte, 08, comes first whatever the machine's own order; the round trip alone
    // would not show that.
    EXPECT_EQ(bytes[0], 0x08);
    uint64_t back[2];
    EXPECT_EQ(System::Read8le(bytes, 2, back), 16);
    EXPECT_EQ(back[0], wide[0]);
    EXPECT_EQ(back[1], wide[1]);

    // Count 0 (and negative counts) copy nothing.
    unsigned char untouched[4] = {9, 9, 9, 9};
    EXPECT_EQ(System::Read2le(be, 0, untouched), 0);
    EXPECT_EQ(System::Read4le(be, -3, untouched), 0);
    EXPECT_EQ(untouched[0], 9);
}

TEST(SystemBytes, SwapBytesReversesEachItem) {
    unsigned char odd[] = {1, 2, 3, 4, 5, 6};
    // Two items of 3 bytes: 1 2 3 and 4 5 6 are reversed each on its own, and the items keep their
    // places.
    System::SwapBytes(3, 2, odd);
    EXPECT_EQ(std::memcmp(odd, "\3\2\1\6\5\4", 6), 0);
    unsigned char one[] = {1, 2};
    System::SwapBytes(1, 2, one);
    EXPECT_EQ(one[0], 1);
    EXPECT_EQ(one[1], 2);
}

TEST(SystemBytes, BoundedTextOperationsFailWithAnEmptyDestination) {
    char b[4];
    EXPECT_EQ(System::Sprintf(b, sizeof b, "%s", "abc"), 3);
    EXPECT_STREQ(b, "abc");
    // Four letters and the terminator need 5 bytes, one more than b has.
    EXPECT_EQ(System::Sprintf(b, sizeof b, "%s", "abcd"), -1);
    EXPECT_STREQ(b, "");
    EXPECT_EQ(System::Sprintf(nullptr, 4, "x"), -1);
    EXPECT_EQ(System::Sprintf(b, 0, "x"), -1);
    EXPECT_EQ(System::Sprintf(b, sizeof b, nullptr), -1);

    // Guard bytes after the destination must never change.
    char guarded[8];
    std::memset(guarded, '#', sizeof guarded);
    EXPECT_EQ(System::Strcpy(guarded, 4, "abcd"), nullptr);
    EXPECT_EQ(guarded[0], '\0');
    EXPECT_EQ(std::string(guarded + 4, 4), "####");
    EXPECT_EQ(System::Strcpy(guarded, 4, "abc"), guarded);
    EXPECT_STREQ(guarded, "abc");

    EXPECT_EQ(System::Strcpy(b, sizeof b, "ab"), b);
    EXPECT_EQ(System::Strcat(b, sizeof b, "c"), b);
    EXPECT_STREQ(b, "abc");
    // The failed append also discards the "abc" that was there before.
    EXPECT_EQ(System::Strcat(b, sizeof b, "d"), nullptr);
    EXPECT_STREQ(b, "");

    EXPECT_EQ(System::Strncpy(b, sizeof b, "abcdef", 3), b);
    EXPECT_STREQ(b, "abc");
    // The limit of 4 takes "abcd", which leaves no room for the terminator; with 3 the text just
    // fits.
    EXPECT_EQ(System::Strncpy(b, sizeof b, "abcdef", 4), nullptr);
    EXPECT_STREQ(b, "");

    char16_t w[3];
    // The size counts char16_t units, not bytes: two letters and the terminator fill all 3.
    EXPECT_EQ(System::Wcscpy(w, 3, u"ab"), w);
    EXPECT_EQ(std::u16string(w), u"ab");
    EXPECT_EQ(System::Wcscpy(w, 3, u"abc"), nullptr);
    EXPECT_EQ(w[0], u'\0');

    // Memcpy: a failed copy leaves an empty text; a null pointer or a zero size fails, also
    // for a count of 0.
    struct MemcpyCase {
        const char* name;
        size_t size;
        const char* source;
        size_t count;
        bool copies;
        const char* after;  // the destination's first three bytes afterwards
    };
    const MemcpyCase memcpyCases[] = {
        {"fits", 4, "ab", 3, true, "ab\0"},
        {"fills", 4, "abcd", 4, true, "abcd"},
        {"nothing to copy", 4, "ab", 0, true, "xyz"},
        {"too long", 4, "abcde", 5, false, "\0yz"},
        {"null source", 4, nullptr, 1, false, "\0yz"},
        {"null source, nothing to copy", 4, nullptr, 0, false, "\0yz"},
        {"zero size", 0, "ab", 0, false, "xyz"},
    };
    // Memcpy needs no room for a terminator, so 4 bytes fill a size of 4. On failure only the
    // first byte is cleared, which leaves "\0yz", and with a size of zero not even that one is
    // touched.
    for (const MemcpyCase& c : memcpyCases) {
        char m[4] = {'x', 'y', 'z', '\0'};
        EXPECT_EQ(System::Memcpy(m, c.size, c.source, c.count), c.copies ? m : nullptr) << c.name;
        // The explicit length of 3 compares the bytes behind a '\0' too; a plain text comparison
        // would stop there.
        EXPECT_EQ(std::string(m, 3), std::string(c.after, 3)) << c.name;
    }
    EXPECT_EQ(System::Memcpy(nullptr, 4, "a", 1), nullptr);
}

TEST(SystemBytes, RoundUpToPowerOfTwo) {
    const std::pair<int, int> cases[] = {{0, 1},        {1, 1},     {-5, 1},    {2, 2},
                                         {3, 4},        {256, 256}, {257, 512}, {1 << 30, 1 << 30},
                                         {INT32_MIN, 1}};
    // Powers of two stay as they are and other values go up to the next, 257 to 512; zero and
    // negative values give 1.
    for (auto [in, out] : cases) EXPECT_EQ(System::RoundUpToPowerOfTwo(in), out) << in;
    // Beyond 2^30 no power of two fits: no overflow, a result of 0.
    EXPECT_EQ(System::RoundUpToPowerOfTwo((1 << 30) + 1), 0);
}

TEST(SystemBytes, FileWritersWriteLittleEndianItems) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const uint32_t v = 0x11223344;
    EXPECT_EQ(System::WriteToFile4le(f, 1, &v), 4);
    EXPECT_EQ(System::WriteToFile1(f, 2, "ab"), 2);
    // C requires a repositioning between writing and reading on one stream; this one also returns
    // to the first byte.
    std::rewind(f);
    unsigned char got[6];
    ASSERT_EQ(std::fread(got, 1, 6, f), 6u);
    // The item 0x11223344 lies lowest byte first, followed directly by the two single bytes, 4 + 2
    // = 6 in all.
    EXPECT_EQ(std::memcmp(got,
                          "\x44\x33\x22\x11"
                          "ab",
                          6),
              0);
    std::fclose(f);
}

}  // namespace
}  // namespace QOR
