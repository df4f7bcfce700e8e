/*
 * Checks in-memory zlib compression and inflation, inflation bounded by a declared size, and
 * compression from file to file. Inputs are either packed by the code under test or by the
 * separate Deflate helper, then inflated and compared byte for byte, so each direction is also
 * tested apart from the other. Output buffers come back as arrays that the caller must free, which
 * the tests do through unique_ptr<char[]>. Failures have to leave a null pointer and a zero
 * length.
 */
#include "system/System.h"

#include "support/Deflate.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace QOR {
namespace {

using Test::Deflate;
using Test::TempDir;

// Turns a failed call into the text "<failed>", so that one string comparison covers both the
// result and the success flag.
std::string Inflate(const std::string& packed) {
    char* out = nullptr;
    uint32_t n = 0;
    if (!System::Uncompress(packed.data(), static_cast<uint32_t>(packed.size()), out, n))
        return "<failed>";
    // Takes the array over before the string is built, so it is freed even if that copy throws.
    std::unique_ptr<char[]> owner(out);
    return std::string(out, n);
}

TEST(SystemCompression, RoundTripsThroughZlib) {
    std::string data;
    // 7919 % 251 is 138, so the bytes run 0, 138, 25 and so on, and repeat after 251 steps: varied
    // data that still compresses.
    for (int i = 0; i < 50000; ++i) data += static_cast<char>((i * 7919) % 251);
    for (const std::string& input : {std::string(), std::string("x"), data}) {
        char* packed = nullptr;
        uint32_t n = 0;
        ASSERT_TRUE(System::Compress(input.data(), static_cast<uint32_t>(input.size()), packed, n));
        std::unique_ptr<char[]> owner(packed);
        // Holds for the empty input too, since a zlib stream carries a header and a checksum even
        // around no data.
        EXPECT_GT(n, 0u);
        EXPECT_EQ(Inflate(std::string(packed, n)), input);
    }
}

TEST(SystemCompression, InflatesHighRatiosAcrossManyBlocks) {
    // 100:1 and about 1000:1, the most deflate gives; both must come back byte for byte.
    std::string hundred;
    // Each letter fills 100 bytes: i = 0 to 99 gives 'a', 100 to 199 gives 'b', and 1000 starts at
    // 'a' again.
    for (int i = 0; i < 200000; ++i) hundred += "abcdefghij"[(i / 100) % 10];
    const std::string packed = Deflate(hundred);
    EXPECT_EQ(Inflate(packed), hundred);
    const std::string zeros(20 << 20, '\0');
    EXPECT_EQ(Inflate(Deflate(zeros)), zeros);
}

TEST(SystemCompression, BadStreamsFailWithNullAndZero) {
    const std::string good = Deflate(std::string(100000, 'a') + "tail");
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x55;
    std::string badChecksum = good;
    // Only the trailing checksum is changed here; the data before it still inflates, so nothing
    // but the final comparison can reject this stream.
    badChecksum.back() ^= 1;
    const std::string cases[] = {
        "not a zlib stream at all",
        good.substr(0, good.size() - 6),  // truncated in the middle
        good.substr(0, 2),                // header only
        flipped,
        badChecksum,
        std::string("\x78\x9c", 2) + std::string(40, '\xff'),
    };
    for (const std::string& c : cases) {
        // Starting from a non-null pointer and 99 shows that the failing call itself resets both
        // outputs.
        char* out = reinterpret_cast<char*>(1);
        uint32_t n = 99;
        EXPECT_FALSE(System::Uncompress(c.data(), static_cast<uint32_t>(c.size()), out, n));
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(n, 0u);
    }
    char* out = nullptr;
    uint32_t n = 0;
    EXPECT_FALSE(System::Uncompress(nullptr, 10, out, n));
    EXPECT_FALSE(System::Uncompress(good.data(), 0, out, n));
}

// A declared size bounds the inflation: the relation decides which inflated sizes pass, and
// the output holds at most the declared size.
TEST(SystemCompression, DeclaredSizesBoundTheInflation) {
    using Size = System::InflatedSize;
    const std::string text = "declared sizes bound what is inflated";
    const std::string packed = Deflate(text);
    // The text has 37 characters, so the cases below declare 36 (one too few), 38 (one too many)
    // and 137 (ample room).
    const uint32_t n = uint32_t(text.size());
    struct Case {
        const char* name;
        std::string input;
        uint32_t size;
        Size relation;
        const char* result;  // the output, or null for a failure
    };
    const Case cases[] = {
        {"exact", packed, n, Size::Exactly, text.c_str()},
        {"exact, the data is longer", packed, n - 1, Size::Exactly, nullptr},
        {"exact, the data is shorter", packed, n + 1, Size::Exactly, nullptr},
        {"at most, the data fits", packed, n + 100, Size::AtMost, text.c_str()},
        {"at most, the data is longer", packed, n - 1, Size::AtMost, nullptr},
        {"at least, the first bytes", packed, 8, Size::AtLeast, "declared"},
        {"at least, the data is shorter", packed, n + 1, Size::AtLeast, nullptr},
        {"the stream ends early", packed.substr(0, packed.size() - 6), n, Size::Exactly, nullptr},
        {"not zlib", "not a zlib stream", 10, Size::AtMost, nullptr},
        {"beyond what the input can hold", packed, 4000000000u, Size::Exactly, nullptr},
        {"empty input", "", 0, Size::AtMost, nullptr},
        {"nothing declared, nothing inflated", Deflate(""), 0, Size::Exactly, ""},
        {"nothing declared, something inflated", packed, 0, Size::AtMost, nullptr},
    };
    for (const Case& c : cases) {
        char* out = reinterpret_cast<char*>(1);
        uint32_t length = 7;
        const bool ok = System::UncompressDeclared(c.input.data(), uint32_t(c.input.size()), c.size,
                                                   c.relation, out, length);
        // Must come before the ASSERT, which returns from the test on a mismatch; after a failure
        // it holds null and frees nothing.
        std::unique_ptr<char[]> owner(out);
        ASSERT_EQ(ok, c.result != nullptr) << c.name;
        if (ok)
            EXPECT_EQ(std::string(out, length), c.result) << c.name;
        else
            EXPECT_TRUE(out == nullptr && length == 0) << c.name;
    }
}

TEST(SystemCompression, CompressFileStoresTheSourceAsIsAndNeverLeavesPartialFiles) {
    TempDir dir;
    const std::string payload = "native image bytes";
    // A ".qoriz" source is not inflated on reading: the result is compressed twice.
    const std::string once = Deflate(payload);
    const std::string source = dir.Write("img.qoriz", once);
    ASSERT_TRUE(System::CompressFile(source, dir / "twice.qoriz"));
    EXPECT_TRUE(System::InflateOnLoad);
    // The inner call undoes CompressFile and the outer one undoes Deflate. Had the source been
    // inflated on reading, the inner call would already give the payload and the outer one
    // "<failed>".
    EXPECT_EQ(Inflate(Inflate(TempDir::Read(dir / "twice.qoriz"))), payload);

    EXPECT_FALSE(System::CompressFile(source, dir / "missing/out.qoriz"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_FALSE(System::CompressFile(dir / "absent.qori", dir / "out.qoriz"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.qoriz"));
}

}  // namespace
}  // namespace QOR
