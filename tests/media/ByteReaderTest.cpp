// ByteReader: byte orders, reads that run short (consuming nothing), the line rules, the
// padded strings, bounded skips, rows and raw lines, and readers over files that cannot be
// read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/ByteReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "system/FormatText.h"

namespace QOR {
namespace {

// A reader over the bytes, which must outlive it.
ByteReader Over(const std::string& bytes, bool bigEndian = false) {
    // The reader's size is a signed 32-bit count, hence the narrowing cast; the test strings are
    // far below that limit.
    return ByteReader(bytes.data(), int32_t(bytes.size()), bigEndian);
}
// A temporary string would be destroyed at the end of the statement and leave the reader pointing
// at freed bytes, so passing one is made a compile error. Every test therefore keeps its bytes in
// a named variable.
ByteReader Over(std::string&&, bool = false) = delete;

// One byte sequence is read in both orders, so a value that ignored the order flag would fail in
// one half.
TEST(ByteReader, ReadsValuesInEitherByteOrder) {
    // The length is given because the data holds zero bytes, at which construction from a plain
    // literal would stop.
    const std::string bytes("\x12\x34\x56\x78\x3f\x80\x00\x00\x9a", 9);
    ByteReader big = Over(bytes, true);
    EXPECT_EQ(big.ReadU16(), 0x1234);
    EXPECT_EQ(big.ReadU16(), 0x5678);
    // 3f 80 00 00 is the IEEE single-precision pattern of 1.0 with its high byte first.
    EXPECT_EQ(big.ReadFloat(), 1.0f);
    EXPECT_EQ(big.ReadU8(), 0x9a);
    EXPECT_TRUE(big.IsAtEnd());

    ByteReader little = Over(bytes, false);
    EXPECT_EQ(little.ReadU16(), 0x3412);
    // The cursor stands at 2, so the bytes 56 78 3f 80 are taken lowest first and give 0x803f7856;
    // the read need not start at a multiple of four.
    EXPECT_EQ(little.ReadU32(), 0x803f7856u);
    EXPECT_EQ(little.GetPosition(), 6);
}

TEST(ByteReader, ShortReadsConsumeNothing) {
    const std::string bytes("\x01\x02\x03", 3);
    ByteReader reader = Over(bytes);
    // Four bytes are asked for and three remain. The numeric reads report this only as zero, which
    // a caller can't tell from a stored zero without checking the position or CanRead.
    EXPECT_EQ(reader.ReadU32(), 0u);
    EXPECT_EQ(reader.ReadFloat(), 0.0f);
    char buffer[4] = {};
    EXPECT_FALSE(reader.Read(buffer, 4));
    EXPECT_EQ(reader.ReadBlock(4), nullptr);
    EXPECT_EQ(reader.GetPosition(), 0);
    EXPECT_EQ(reader.ReadU8(), 1);  // the cursor stayed where it was
    EXPECT_EQ(reader.ReadU16(), 0x0302);
    EXPECT_EQ(reader.ReadU16(), 0);
    EXPECT_EQ(reader.ReadU8(), 0);
    EXPECT_EQ(reader.GetPosition(), 3);
}

TEST(ByteReader, CanReadAndZeroLengthReadsTellWhetherDataRemains) {
    const std::string bytes = "ab";
    ByteReader reader = Over(bytes);
    char buffer[2];
    EXPECT_TRUE(reader.CanRead(0));
    EXPECT_TRUE(reader.CanRead(2));
    EXPECT_FALSE(reader.CanRead(3));
    EXPECT_FALSE(reader.CanRead(-1));
    EXPECT_TRUE(reader.Read(buffer, 0));
    ASSERT_TRUE(reader.Read(buffer, 2));
    // With both bytes consumed, a zero length is refused, although it was accepted while data
    // remained: length zero asks whether the end has been reached.
    EXPECT_FALSE(reader.CanRead(0));
    EXPECT_FALSE(reader.Read(buffer, 0));
}

TEST(ByteReader, BlocksAndCStringsAreMallocCopies) {
    const std::string bytes("abc\0xy\0\0", 8);
    ByteReader reader = Over(bytes);
    char* block = reader.ReadBlock(2);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, 2), "ab");
    // The caller owns the block and must release it with free, not delete.
    std::free(block);
    int32_t count = -1;
    // The cursor is at 2 after the block. The count covers text and terminator, 1 + 1 = 2, which
    // is already even, so "xy" stays unread.
    char* text = reader.ReadCString(count);  // "c", its terminator, no pad (2 bytes)
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "c");
    EXPECT_EQ(count, 2);
    std::free(text);
}

TEST(ByteReader, ViewsPointIntoTheDataOrConsumeNothing) {
    const std::string bytes = "abcde";
    ByteReader reader = Over(bytes);
    // A view is compared by address, not by content: it is no copy, must not be freed and lives
    // only as long as the data.
    EXPECT_EQ(reader.ReadView(2), bytes.data());
    EXPECT_EQ(reader.ReadView(4), nullptr);  // 3 remain
    EXPECT_EQ(reader.GetPosition(), 2);
    EXPECT_EQ(reader.ReadView(3), bytes.data() + 2);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(reader.ReadView(-1), nullptr);
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(ByteReader, LinesEndAtCrLfOrZeroAndAbsorbOneFollowingBreak) {
    // In "a\n\n\nb" the first break ends "a" and takes the second with it; the third then ends an
    // empty line before "b". A zero byte ends a line but absorbs nothing, so the break after it
    // yields an empty line of its own.
    const std::vector<LineCase> cases = {
        {"crlf then lf lf", std::string("a\r\nb\n\nc"), {"a", "b", "c"}},
        {"lf cr", std::string("a\n\rb"), {"a", "b"}},
        {"cr cr", std::string("a\r\rb"), {"a", "b"}},
        {"three breaks leave one empty line", std::string("a\n\n\nb"), {"a", "", "b"}},
        {"zero byte ends a line, next break stays", std::string("a\0\nb", 4), {"a", "", "b"}},
        {"final break", std::string("x\n"), {"x"}},
        {"lone break", std::string("\n"), {""}},
        {"no break", std::string("last"), {"last"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader reader = Over(c.bytes);
        // The loop is capped at ten lines, so a reader that stopped advancing would fail the
        // comparison instead of hanging the test.
        std::vector<std::string> lines;
        while (!reader.IsAtEnd() && lines.size() < 10) lines.push_back(reader.ReadLine());
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(reader.ReadLine(), "");  // at the end
    }
}

TEST(ByteReader, LongLinesComeInPiecesOfTheLimit) {
    const std::string line(3000, 'q');
    const std::string bytes = line + "\nnext";
    ByteReader reader = Over(bytes);
    EXPECT_EQ(reader.ReadLine(), std::string(ByteReader::MAX_LINE, 'q'));
    // The second piece is shorter than the limit, so it reaches the break and consumes it; "next"
    // follows without an empty line between.
    EXPECT_EQ(reader.ReadLine(), std::string(3000 - ByteReader::MAX_LINE, 'q'));
    EXPECT_EQ(reader.ReadLine(), "next");

    // A line of exactly the limit leaves its break for the next read, an empty line.
    const std::string exact = std::string(ByteReader::MAX_LINE, 'e') + "\nz";
    ByteReader limit = Over(exact);
    EXPECT_EQ(limit.ReadLine().size(), size_t(ByteReader::MAX_LINE));
    EXPECT_EQ(limit.ReadLine(), "");
    EXPECT_EQ(limit.ReadLine(), "z");
}

// The count is the number of bytes consumed, including terminator and pad, so from a fresh reader
// it equals the position.
struct StringCase {
    const char* name;
    std::string bytes;
    std::string text;
    int32_t count;
    int32_t position;
};

// For "ab" the count is 2 characters + 1 terminator + 1 pad = 4; for "xyz" it is 3 + 1 = 4 and no
// pad is taken. At the end of the data the count may stay odd.
TEST(ByteReader, StringsArePaddedToEvenCounts) {
    const std::vector<StringCase> cases = {
        {"odd text, terminator makes it even", std::string("xyz\0!", 5), "xyz", 4, 4},
        {"even text takes a pad byte", std::string("ab\0\0!", 5), "ab", 4, 4},
        {"one character", std::string("a\0!", 3), "a", 2, 2},
        {"empty text takes a pad byte", std::string("\0\0!", 3), "", 2, 2},
        {"pad byte missing at the end", std::string("ab\0", 3), "ab", 3, 3},
        {"no terminator keeps what is there", std::string("abc"), "abc", 3, 3},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader reader = Over(c.bytes);
        // The starting value is one that no read yields, so a count left unset would show.
        int32_t count = -1;
        EXPECT_EQ(reader.ReadString(count), c.text);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(reader.GetPosition(), c.position);
    }
}

TEST(ByteReader, LongStringsStopAtTheLimitWithoutTheirTerminator) {
    const std::string bytes = std::string(2100, 's') + std::string("\0\0", 2);
    ByteReader reader = Over(bytes);
    int32_t count = 0;
    // A string cut at the limit takes neither terminator nor pad; the next read carries on with
    // the remaining characters.
    EXPECT_EQ(reader.ReadString(count), std::string(ByteReader::MAX_LINE, 's'));
    EXPECT_EQ(count, ByteReader::MAX_LINE);
    EXPECT_EQ(reader.ReadString(count), std::string(60, 's'));  // 60 + terminator, then pad
    EXPECT_EQ(count, 62);
    EXPECT_TRUE(reader.IsAtEnd());

    count = 7;
    EXPECT_EQ(reader.ReadString(count), "");
    EXPECT_EQ(count, 7);  // left alone at the end
}

TEST(ByteReader, SkipsStopAtEitherEndAndLaterReadsFailAsAtTheEnd) {
    const std::string bytes("\x01\x02\x03\x04", 4);
    ByteReader reader = Over(bytes);
    reader.Skip(100);
    EXPECT_EQ(reader.GetPosition(), 4);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(reader.ReadU8(), 0);
    EXPECT_EQ(reader.ReadLine(), "");
    int32_t count = 0;
    EXPECT_EQ(reader.ReadString(count), "");

    // Skipping back from the end makes reads work again: 4 - 2 = 2, where the byte 3 lies.
    reader.Skip(-2);
    EXPECT_EQ(reader.ReadU8(), 3);
    reader.Skip(-100);
    EXPECT_EQ(reader.GetPosition(), 0);
    EXPECT_EQ(reader.ReadU8(), 1);
    // The cursor is at 1, so a plain 32-bit sum would overflow; the skip has to be bounded before
    // or without such an addition.
    reader.Skip(INT32_MAX);
    reader.Skip(INT32_MAX);
    EXPECT_EQ(reader.GetPosition(), 4);
}

TEST(ByteReader, RowsAndRawLines) {
    const std::string bytes = "abcdefg";
    ByteReader reader = Over(bytes);
    char rows[9];
    // The filler shows which bytes the read left untouched.
    std::memset(rows, '.', sizeof rows);
    // Seven bytes fill two rows of three and start a third; the partial row is counted and its
    // remainder isn't cleared.
    EXPECT_EQ(reader.ReadRows(rows, 3, 3), 3);  // the last row holds one byte
    EXPECT_EQ(std::string(rows, 9), "abcdefg..");
    EXPECT_EQ(reader.ReadRows(rows, 3, 3), 0);

    const std::string text = "one\ntwo three\nx";
    ByteReader lines = Over(text);
    // The limit of 7 counts characters without the terminator, so the buffer needs one byte more.
    char buffer[8];
    // Unlike ReadLine, this call keeps the break in the text, and a line over the limit continues
    // in the next call.
    EXPECT_STREQ(lines.ReadLineInto(buffer, 7), "one\n");
    EXPECT_STREQ(lines.ReadLineInto(buffer, 7), "two thr");
    EXPECT_STREQ(lines.ReadLineInto(buffer, 7), "ee\n");
    EXPECT_STREQ(lines.ReadLineInto(buffer, 7), "x");
    EXPECT_EQ(lines.ReadLineInto(buffer, 7), nullptr);
}

TEST(ByteReader, MemoryReadersAreNamedByAddressAndSize) {
    const char data[10] = {};
    ByteReader reader(data, 10, false);
    // The address differs between runs, so the expected name is formatted from the same pointer.
    EXPECT_EQ(reader.GetName(), FormatText("Memory_%p_%d", static_cast<const void*>(data), 10));
    EXPECT_TRUE(reader.IsValid());
    EXPECT_EQ(reader.GetSize(), 10);
}

TEST(ByteReader, FileReadersOwnTheirDataOrFailEveryRead) {
    QOR::Test::TempDir dir;
    const std::string path = dir.Write("data.bin", std::string("\0\x2a line\n", 8));
    ByteReader reader(path, true);
    ASSERT_TRUE(reader.IsValid());
    EXPECT_EQ(reader.GetName(), path);
    // Big-endian 00 2a gives 0x2a; the line read then begins at the space.
    EXPECT_EQ(reader.ReadU16(), 0x2a);
    EXPECT_EQ(reader.ReadLine(), " line");

    QOR::Test::LogCapture log;
    ByteReader missing(dir / "missing.bin", false);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetName(), dir / "missing.bin");
    char buffer[4];
    // A nonzero start proves that a failed string read leaves the count alone.
    int32_t count = 5;
    EXPECT_EQ(missing.ReadU8(), 0);
    EXPECT_FALSE(missing.Read(buffer, 0));
    EXPECT_FALSE(missing.CanRead(0));
    EXPECT_EQ(missing.ReadLine(), "");
    EXPECT_EQ(missing.ReadString(count), "");
    EXPECT_EQ(count, 5);
    EXPECT_EQ(missing.ReadLineInto(buffer, 3), nullptr);
    EXPECT_EQ(missing.ReadRows(buffer, 2, 2), 0);

    // A file that exists but holds no bytes is as invalid as a missing one.
    ByteReader empty(dir.Write("empty.bin", ""), false);
    EXPECT_FALSE(empty.IsValid());
}

}  // namespace
}  // namespace QOR
