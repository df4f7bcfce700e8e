// Wide strings and their formatting, the error object, system error texts, chunk tags,
// Base64 and the curve key records.
#include "fbx/core/AwString.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fbx/core/AwError.h"
#include "fbx/core/KFCurveKeyRecord.h"
#include "fbx/core/KFbxBase64.h"
#include "fbx/core/KFbxChunkTag.h"
#include "fbx/core/KFbxMemory.h"
#include "fbx/core/KFbxWideFormat.h"
#include "fbx/core/KString.h"
#include "fbx/core/ProcessMutex.h"

namespace QOR::Fbx {
namespace {

// Formats through FormatV and checks that the returned length matches the stored text. It suits
// only formats with some output, because an empty result returns -1 while the length is 0. The
// returned string copies the characters before the local text is destroyed.
std::u16string Formatted(const char16_t* format, ...) {
    awString::IString text;
    va_list arguments;
    va_start(arguments, format);
    const int length = text.FormatV(format, arguments);
    va_end(arguments);
    EXPECT_EQ(length, text.GetLength());
    return text.GetText();
}

TEST(AwStringTest, StringInterface) {
    awString::IString empty;
    EXPECT_TRUE(empty.IsEmpty());
    // The last index of an empty text is 0, the same as for a single character, so it cannot be
    // used to detect emptiness.
    EXPECT_EQ(empty.GetLastIndex(), 0);
    EXPECT_EQ(empty.GetFirstIndex(), 0);
    // Each accented letter takes one 16-bit unit, so the length is 3 and the last index 2.
    awString::IString three(u"\u00e9t\u00e9");
    EXPECT_EQ(three.GetLength(), 3);
    EXPECT_EQ(three.GetLastIndex(), 2);
    EXPECT_EQ(awString::IString(nullptr).GetLength(), 0);
    EXPECT_GE(three.GetCapacity(), 7) << "short texts are held inline";
    EXPECT_EQ(three.Reserve(2), three.GetCapacity()) << "below the length: nothing done";
    // Growing past the inline space moves the text, so the contents are compared again afterwards.
    EXPECT_GE(three.Reserve(100), 100);
    EXPECT_EQ(std::u16string(three.GetText()), u"\u00e9t\u00e9");
    three.Append(awString::IString(u"!"));
    EXPECT_EQ(std::u16string(three.GetText()), u"\u00e9t\u00e9!");
    // Assigning null empties the text, just as constructing from null gives length 0.
    three.Assign(nullptr);
    EXPECT_TRUE(three.IsEmpty());
    // The limit is one less than the largest signed 32-bit integer.
    EXPECT_EQ(three.GetMaxLength(), 0x7FFFFFFE);
}

TEST(AwStringTest, FormattingTable) {
    EXPECT_EQ(Formatted(u"%d|%5d|%-4d|%x|%llu", -3, 42, 7, 255, 18446744073709551615ull),
              u"-3|   42|7   |ff|18446744073709551615");
    EXPECT_EQ(Formatted(u"%.2f %e", 3.14159, 1500.0), u"3.14 1.500000e+03");
    // Here %s takes narrow UTF-8 text and %S takes 16-bit text. The two bytes C3 A9 therefore
    // become one character in the result.
    EXPECT_EQ(Formatted(u"%s and %S", "caf\xC3\xA9", u"\u6771\u4eac"),
              u"caf\u00e9 and \u6771\u4eac");
    // The precision cuts before the width pads: "narrow" becomes "na" and then gets three spaces
    // in front to fill 5. The minus sign puts the padding after the x instead.
    EXPECT_EQ(Formatted(u"[%ls][%5.2s][%-3c][%C]", u"wide", "narrow", 'x', char16_t(0x00e9)),
              u"[wide][   na][x  ][\u00e9]");
    EXPECT_EQ(Formatted(u"100%% %s", "done"), u"100% done");
    // The star takes the width from the arguments, so 4 is the width and 1 the number.
    EXPECT_EQ(Formatted(u"%*d", 4, 1), u"   1");
    // 300 characters: more than the first buffer of 256.
    const std::string longText(300, 'w');
    EXPECT_EQ(Formatted(u"%s", longText.c_str()).size(), 300u);

    awString::IString kept(u"kept");
    // The result -1 covers both an empty output and a refused format, and in both cases the old
    // text stays as it was.
    EXPECT_EQ(kept.Format(u""), -1) << "empty output keeps the text";
    EXPECT_EQ(kept.Format(u"%n", nullptr), -1) << "%n is not formatted";
    EXPECT_EQ(std::u16string(kept.GetText()), u"kept");

    char16_t buffer[8];
    EXPECT_EQ(FormatWide(buffer, 8, u"%d", 123456), 6);
    EXPECT_EQ(std::u16string(buffer), u"123456");
    // Seven characters and a terminator would fill the 8 units exactly, yet this counts as
    // failure. A buffer therefore needs two units more than the longest text expected.
    EXPECT_EQ(FormatWide(buffer, 8, u"%d", 1234567), -1) << "count - 1 characters is failure";
    // The result is a separate allocation that the caller must free with KFbxFree, even when the
    // format comes back unchanged.
    char16_t* copy = FixWideFormat(u"%s %S %5.2c %-3C %%s %ls");
    EXPECT_EQ(std::u16string(copy), u"%s %S %5.2c %-3C %%s %ls")
        << "this platform's wide formatting already follows the portable convention";
    KFbxFree(copy);
}

TEST(AwStringTest, ErrorsAndSystemTexts) {
    const awUtil::Error plain(5);
    EXPECT_EQ(plain.GetCode(), 5);
    // An error without text has a null message, not an empty one, and an empty format leads to the
    // same. Callers have to test the pointer before reading it.
    EXPECT_EQ(plain.GetMessage(), nullptr);
    EXPECT_EQ(awUtil::Error(5, u"").GetMessage(), nullptr);
    const awUtil::Error withText(2, u"file %s: %d", "a.fbx", 7);
    ASSERT_NE(withText.GetMessage(), nullptr);
    EXPECT_EQ(std::u16string(withText.GetMessage()->GetText()), u"file a.fbx: 7");
    const awUtil::Error copy(withText);
    EXPECT_EQ(copy.GetCode(), 2);
    // The copy has a message object of its own, so neither error depends on the lifetime of the
    // other.
    EXPECT_NE(copy.GetMessage(), withText.GetMessage());
    EXPECT_EQ(std::u16string(copy.GetMessage()->GetText()), u"file a.fbx: 7");

    // No system text exists for this number, so the fallback sentence with the number in it is
    // used.
    EXPECT_EQ(std::u16string(FormatSystemErrorText(123456).GetText()),
              u"An unknown WIN32 error occurred: 123456");
    EXPECT_EQ(std::u16string(FormatSystemErrorText(ENOENT).GetText()),
              u"No such file or directory");
    // Set directly before the call that reads it, because library calls in between may change
    // errno.
    errno = EACCES;
    EXPECT_EQ(std::u16string(FormatLastErrorText().GetText()), u"Permission denied");

    ProcessMutex& mutex = ProcessMutex::Get();
    mutex.Lock();
    // The same thread locks twice, which would block forever if the mutex were not recursive. Each
    // Lock needs its own Unlock.
    mutex.Lock();
    mutex.Unlock();
    mutex.Unlock();
}

TEST(KFbxChunkTagTest, FirstCharacterIsMostSignificant) {
    // The letters are 43, 41, 43 and 48 in hexadecimal, and the first one fills the top byte.
    EXPECT_EQ(KFbxChunkTag('C', 'A', 'C', 'H').GetValue(), 0x43414348u);
    EXPECT_TRUE(KFbxChunkTag::CACH == KFbxChunkTag('C', 'A', 'C', 'H'));
    EXPECT_EQ(KFbxChunkTag::MYCH.GetValue(), 0x4D594348u);
}

TEST(KFbxBase64Test, EncodeAndDecodeTable) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    const Case cases[] = {{"", ""},
                          {"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        KString text;
        Base64Encode(c.bytes, std::strlen(c.bytes), text);
        EXPECT_STREQ(text.GetBuffer(), c.text);
        // The zero fill ends the text for the string comparison, so the test does not rely on the
        // decoder to write a terminator.
        char back[16] = {};
        EXPECT_EQ(Base64Decode(c.text, std::strlen(c.text), back, sizeof back),
                  std::strlen(c.bytes));
        EXPECT_STREQ(back, c.bytes);
    }
    unsigned char all[256];
    // Descending bytes bring both special characters early: FF starts with six one bits, value 63
    // or '/', and F9, which starts the third group, begins with 111110, value 62 or '+'.
    for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(255 - i);
    KString text;
    Base64Encode(all, sizeof all, text);
    EXPECT_GE(text.FindChar('+'), 0) << "the standard alphabet";
    EXPECT_GE(text.FindChar('/'), 0);
    unsigned char back[256] = {};
    EXPECT_EQ(Base64Decode(text.GetBuffer(), text.GetLen(), back, sizeof back), 256u);
    EXPECT_EQ(std::memcmp(back, all, 256), 0);
    // Ten bytes are three whole groups and one byte of the fourth, so the limit also holds inside
    // a group.
    EXPECT_EQ(Base64Decode(text.GetBuffer(), text.GetLen(), back, 10), 10u) << "bounded";
    EXPECT_EQ(Base64Decode("Zm9v\n YmFy", 10, back, sizeof back), 6u) << "white space skipped";
    EXPECT_EQ(Base64Decode("Zm9v*YmFy", 9, back, sizeof back), 3u) << "stops at a stranger";
    // Where char is signed this byte is negative, so it must not be used directly as a table
    // index.
    EXPECT_EQ(Base64Decode("Zm9v\xC3YmFy", 9, back, sizeof back), 3u) << "a byte above 127";
    EXPECT_EQ(Base64Decode("Zm9vY\nmFyZm9v", 13, back, sizeof back), 9u) << "a group split";
    EXPECT_EQ(std::memcmp(back, "foobarfoo", 9), 0);
    // The length given includes the embedded zero and the characters after it, yet decoding stops
    // at the zero with the first three bytes.
    EXPECT_EQ(Base64Decode("Zm9v\0YmFy", 9, back, sizeof back), 3u) << "ends at a NUL";
    EXPECT_EQ(Base64Decode("Zm9vYmFy", 8, back, 4), 4u) << "a group cut by the buffer";
    EXPECT_EQ(std::memcmp(back, "foob", 4), 0);
}

// The checked decoding takes whole groups of the alphabet up to the padding and nothing else.
TEST(KFbxBase64Test, CheckedDecodingRefusesWhatIsNotBase64) {
    struct Case {
        const char* text;
        int64_t decoded;
    };
    // The texts with white space are eight characters long, so it is the space or line feed that
    // is refused and not the length. "Z===" fails because one character carries only six bits,
    // less than a byte.
    const Case cases[] = {{"Zm9vYmFy", 6},  {"Zm9vYg==", 4},   {"Zm8=", 2},         {"", 0},
                          {"Zm9v YmF", -1}, {"Zm9v\nYmF", -1}, {"Zm9\xC3", -1},     {"Zm9vY", -1},
                          {"Z===", -1},     {"Zm9*", -1},      {"Zm9vYmFyZm9*", -1}};
    for (const Case& c : cases) {
        unsigned char back[16] = {};
        EXPECT_EQ(Base64DecodeChecked(c.text, std::strlen(c.text), back, sizeof back), c.decoded)
            << c.text;
    }
    // Every byte value, in each length of the last group.
    unsigned char all[256];
    // Since 7 is odd, i * 7 + 3 modulo 256 takes each byte value exactly once.
    for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i * 7 + 3);
    // The sizes leave 1, 0 and 2 bytes for the last group of three, so the encoded text ends with
    // two, no and one padding characters.
    for (const size_t size : {size_t(256), size_t(255), size_t(254)}) {
        KString text;
        Base64Encode(all, size, text);
        // The longest text has 86 groups, and 86 * 3 = 258 gives room for each group in full.
        unsigned char back[258] = {};
        ASSERT_EQ(Base64DecodeChecked(text.GetBuffer(), text.GetLen(), back, sizeof back),
                  int64_t(size));
        EXPECT_EQ(std::memcmp(back, all, size), 0) << size;
    }
}

TEST(KFCurveKeyRecordTest, RecordsAndKeyObjects) {
    KFbxAnimCurveKFCurveKey* key = KFbxAnimCurveKFCurveKey::NewDefault();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->mRecord.mFlags, 0x00002108u);
    // Weights are stored as integers scaled by 9999, so the default of a third is 3333.
    EXPECT_EQ(key->mRecord.mWeight[0], 3333);
    EXPECT_EQ(key->mRecord.mWeight[1], 3333);
    EXPECT_EQ(key->mRecord.mVelocity[0], 0);
    EXPECT_EQ(key->mReserved, 0);
    unsigned char bytes[32];
    std::memcpy(bytes, &key->mRecord, 32);
    EXPECT_EQ(bytes[24], 0x05);
    EXPECT_EQ(bytes[25], 0x0D) << "a third is 0x0D05, little-endian";

    KFCurveKeyRecord& record = key->mRecord;
    // Out-of-range weights are held within limits: 1.5 becomes 0.99, stored as 9899, and 0 is
    // raised to 1. Velocities lose their fraction, so 0.5 * 9999 = 4999.5 is stored as 4999. The
    // flags are the three flag arguments combined: 8, 0x0400 and 0x01000000.
    record.Set(100, 2.5f, 8, 0x0400, 1, 2, 0x01000000, 1.5f, 0.0f, 0.5f, -1.0f);
    EXPECT_EQ(record.mWeight[0], 9899);
    EXPECT_EQ(record.mWeight[1], 1);
    EXPECT_EQ(record.mVelocity[0], 4999);
    EXPECT_EQ(record.mVelocity[1], -9999);
    EXPECT_EQ(record.mFlags, 0x01000408u);
    EXPECT_EQ(record.mTime, 100);
    // A cubic key staying cubic keeps its weights until the new ones are stored.
    record.SetInterpolation(8);
    EXPECT_EQ(record.mWeight[0], 9899);
    record.SetInterpolation(2);
    // These bits are set on purpose before the change back to cubic. The change clears those under
    // 0x33000000 and leaves those under 0x00300000.
    record.mFlags |= 0x30300000;
    record.SetInterpolation(8);
    EXPECT_EQ(record.mWeight[0], 3333) << "becoming cubic resets the weights";
    EXPECT_EQ(record.mFlags & 0x33000000u, 0u);
    EXPECT_EQ(record.mFlags & 0x00300000u, 0x00300000u);

    record.Set(0, 0, 8, 0x0100, 0, 0, 0, 0.5f, 0.5f, 0, 0);
    // Passing 0x0100 also turns on 0x2000, whereas 0x0400 in the first Set was stored as given.
    EXPECT_EQ(record.mFlags & 0x3F00u, 0x2100u);
    // Set here so that the clearing done by SetTCB can be observed.
    record.mFlags |= 0x00300000;
    // Rewrites the whole kind of key: the 0x3F00 field becomes 0x0200 and the interpolation stays
    // 8. The last three arguments land in the two data slots and the bias.
    record.SetTCB(7, 1.0f, 0.25f, -0.5f, 0.75f);
    EXPECT_EQ(record.mFlags & 0x3F00u, 0x0200u);
    EXPECT_EQ(record.mFlags & 0x0Eu, 8u);
    EXPECT_EQ(record.mFlags & 0x00300000u, 0u);
    EXPECT_EQ(record.mData[0], 0.25f);
    EXPECT_EQ(record.mData[1], -0.5f);
    EXPECT_EQ(record.GetBias(), 0.75f);

    KFbxAnimCurveKFCurveKey* copy = KFbxAnimCurveKFCurveKey::NewCopy(*key);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(&copy->mRecord, &key->mRecord, 32), 0);
    KFbxAnimCurveKFCurveKey::Destroy(copy);
    KFbxAnimCurveKFCurveKey::Destroy(key);
    // Destroying null is allowed, so callers need no test of their own.
    KFbxAnimCurveKFCurveKey::Destroy(nullptr);
}

}  // namespace
}  // namespace QOR::Fbx
