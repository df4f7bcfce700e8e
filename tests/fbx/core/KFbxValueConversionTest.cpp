// Value conversions between every pair of value codes, the equality of values, half floats,
// and the blob, distance, date and unit records.
#include "fbx/core/KFbxValueConversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "fbx/core/KFbxBlob.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxDateTime.h"
#include "fbx/core/KFbxDistance.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxSystemUnit.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KString.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {
namespace {

// The destinations each source code accepts, written out from the conversion rules.
const std::set<int> ACCEPTED[24] = {
    /* 0 undefined */ {},
    /* 1 Byte */ {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 21},
    /* 2 UByte */ {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 21},
    /* 3 Short */ {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 21},
    /* 4 UShort */ {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 21},
    /* 5 UInteger */ {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 21},
    /* 6 LongLong */ {5, 6, 7, 8, 9, 10, 12, 13, 14, 17, 18, 21},
    /* 7 ULongLong */ {5, 6, 7, 8, 9, 10, 12, 13, 14, 17, 18, 21},
    /* 8 HalfFloat */ {8, 11, 12, 13, 14, 18, 21},
    /* 9 Bool */ {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 21},
    /* 10 Integer */ {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 21},
    /* 11 Float */ {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 21},
    /* 12 Number */ {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 21},
    /* 13 Vector2 */ {12, 13, 18, 21},
    /* 14 Vector */ {12, 14, 15, 18, 21},
    /* 15 Vector4 */ {12, 14, 15, 18, 21},
    /* 16 Matrix */ {12, 16, 18, 21},
    /* 17 Enum */ {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 21},
    /* 18 KString */ {1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 17, 18, 21, 23},
    /* 19 Time */ {12, 18, 19, 21},
    /* 20 Reference */ {},
    /* 21 Blob */ {18, 21},
    /* 22 Distance */ {8, 11, 12, 18, 22},
    /* 23 DateTime */ {18, 23},
};

// A value buffer of any code, freed at the end; codes without storage get zeroed room.
class Value {
public:
    // NewValueBuffer decides which codes get a typed buffer; for the others Get() hands out mRoom,
    // so the tests can pass a usable pointer for any code, even -1 or 25.
    explicit Value(int code) : mCode(code), mBuffer(KFbxDataType::NewValueBuffer(code)) {
        if (!mBuffer) std::memset(mRoom, 0, sizeof mRoom);
    }
    // The buffer goes back under the code it was made with, because DeleteValueBuffer needs it to
    // know what it is freeing. mRoom is part of the object and needs no release.
    ~Value() {
        if (mBuffer) KFbxDataType::DeleteValueBuffer(mCode, mBuffer);
    }
    // A copy would hold the same mBuffer and free it a second time, so copying is ruled out and
    // helpers take a Value by reference.
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    void* Get() { return mBuffer ? mBuffer : mRoom; }
    // The cast is unchecked: T has to fit the storage of mCode. For vector codes As<double>()
    // yields the first component, and the tests step on from its address to reach the others.
    template <typename T> T& As() { return *static_cast<T*>(Get()); }

    // A value that no conversion leaves by accident.
    void Mark() {
        // Codes held as class objects are assigned through their type, because filling their bytes
        // would overwrite the objects' internals. Plain numbers, vectors and codes without storage
        // take the byte pattern in the default branch.
        switch (mCode) {
            case eFbxKString:
                As<KString>() = "sentinel";
                break;
            case eFbxBlob:
                As<KFbxBlob>().Assign("zz", 2);
                break;
            case eFbxDistance:
                As<KFbxDistance>() = KFbxDistance(7.0f, "km");
                break;
            case eFbxDateTime:
                As<KFbxDateTime>() = KFbxDateTime(1, 2, 3, 4, 5, 6, 7);
                break;
            case eFbxMatrix:
                // Element i, counted row by row, gets 0.123 * i, so the sixteen elements all
                // differ, from 0 up to 1.845, and a partial overwrite shows up.
                for (int i = 0; i < 16; ++i) As<KFbxMatrix>().Set(i / 4, i % 4, 0.123 * i);
                break;
            case eFbxTime:
                As<KTime>() = KTime(-99);
                break;
            default:
                // Only Size() bytes of a real buffer are filled, while the spare room is filled
                // whole. Read as a float or a double the pattern is a finite number, not a NaN, so
                // a marked value still equals its reference in KFbxValuesEqual.
                std::memset(Get(), 0x5A, mBuffer ? Size() : sizeof mRoom);
                break;
        }
    }

    // A typical value of the code for a source.
    void Sample() {
        // Each value must be one that the conversions can take, since EveryPairOfCodes expects
        // success for every pair listed in ACCEPTED. Where it can, it also sits at an awkward
        // spot, such as a negative number or one above the signed range of its width.
        switch (mCode) {
            case eFbxByte:
                As<int8_t>() = -5;
                break;
            case eFbxUByte:
                As<uint8_t>() = 200;
                break;
            case eFbxShort:
                As<int16_t>() = -300;
                break;
            case eFbxUShort:
                As<uint16_t>() = 40000;
                break;
            case eFbxUInteger:
                As<uint32_t>() = 4000000000u;
                break;
            case eFbxLongLong:
                As<int64_t>() = -5;
                break;
            case eFbxULongLong:
                As<uint64_t>() = UINT64_MAX;
                break;
            case eFbxHalfFloat:
                // The bits of 1.0 as a half float, as KFbxHalfTest also lists them.
                As<uint16_t>() = 0x3C00;
                break;
            case eFbxBool:
                // A byte that is neither 0 nor 1, yet counts as true.
                As<uint8_t>() = 2;
                break;
            case eFbxInteger:
            case eFbxEnum:
                As<int32_t>() = 300;
                break;
            case eFbxFloat:
                As<float>() = 2.5f;
                break;
            case eFbxNumber:
                As<double>() = -3.99;
                break;
            case eFbxVector2:
            case eFbxVector:
            case eFbxVector4:
                // Size() / 8 is the number of doubles: 2, 3 or 4 for the three vector codes. A
                // Vector therefore gets 1.5, 2.5, 3.5 and nothing is written past its 24 bytes.
                for (int i = 0; i < 4 && i < Size() / 8; ++i)
                    static_cast<double*>(Get())[i] = i + 1.5;
                break;
            case eFbxMatrix:
                As<KFbxMatrix>().SetIdentity();
                break;
            case eFbxKString:
                // The text has to be a complete date, because ACCEPTED lets a KString become a
                // DateTime and a text that is no date is refused. The numeric conversions read
                // just its leading 12.
                As<KString>() = "12/05/2010 10:20:30.400";
                break;
            case eFbxTime:
                As<KTime>() = KTime(KTime::ONE_SECOND);
                break;
            case eFbxBlob:
                As<KFbxBlob>().Assign("abc", 3);
                break;
            case eFbxDistance:
                As<KFbxDistance>() = KFbxDistance(5.0f, "m");
                break;
            case eFbxDateTime:
                As<KFbxDateTime>() = KFbxDateTime(31, 12, 2010, 23, 59, 59, 999);
                break;
            default:
                break;
        }
    }

private:
    int Size() const {
        // Bytes per value, indexed by value code. The zeros at 18, 21, 22 and 23 belong to the
        // class objects that Mark() fills by type; a new code of plain data needs its size here,
        // or Mark() would leave its buffer unfilled.
        static const int SIZES[24] = {0, 1,  1,  2,  2,   4, 8, 8, 2, 1, 4, 4,
                                      8, 16, 24, 32, 128, 4, 0, 8, 1, 0, 0, 0};
        // Values are also built with codes -1, 24 and 25, which must not index the table.
        return mCode >= 0 && mCode < 24 ? SIZES[mCode] : 0;
    }

    int mCode;
    void* mBuffer;
    // Aligned so that As<T>() may view it as any of the value types. Unchanged() compares 256
    // bytes of it, so the room must not become smaller than that.
    alignas(16) unsigned char mRoom[256];
};

// Marks a second value of the same code and compares the two, so it holds only if the first was
// marked and then not written to.
bool Unchanged(Value& value, int code) {
    Value reference(code);
    reference.Mark();
    // KFbxValuesEqual answers false for a reference whatever the bytes are, as ByCodeTable shows,
    // so the one byte that Size() gives for this code is compared directly.
    if (code == eFbxReference) return std::memcmp(value.Get(), reference.Get(), 1) == 0;
    // Undefined and out-of-range codes have no typed comparison either, so the whole spare room is
    // compared, which also catches a stray write beyond the first bytes.
    if (code <= 0 || code >= eFbxValueCodeCount)
        return std::memcmp(value.Get(), reference.Get(), 256) == 0;
    return KFbxValuesEqual(value.Get(), reference.Get(), code);
}

TEST(KFbxConvertValueTest, EveryPairOfCodes) {
    // Both loops run past the valid codes 0 to 23 at either end, which makes 27 * 27 = 729 pairs
    // and covers the refusal of codes that do not exist.
    for (int source = -1; source <= 25; ++source) {
        for (int destination = -1; destination <= 25; ++destination) {
            Value from(source);
            from.Sample();
            Value to(destination);
            to.Mark();
            // The range test comes first and keeps ACCEPTED from being indexed with -1, 24 or 25.
            // An invalid destination needs no such test: it is in none of the sets, so count()
            // gives 0.
            const bool expected = source >= 0 && source < 24 && ACCEPTED[source].count(destination);
            EXPECT_EQ(KFbxConvertValue(to.Get(), destination, from.Get(), source), expected)
                << source << " -> " << destination;
            // A refused conversion must leave its destination as it was. For accepted pairs just
            // the return value is checked here; the resulting values are the business of the
            // tables below.
            if (!expected)
                EXPECT_TRUE(Unchanged(to, destination)) << source << " -> " << destination;
        }
    }
}

// Converts one value through fresh buffers and returns a copy of the result, made before the
// buffers are freed. From and To must have the width of their codes but may differ in sign: a
// uint8_t read from eFbxByte shows the raw byte.
template <typename From, typename To>
To Convert(int sourceCode, From value, int destinationCode, bool* ok = nullptr) {
    Value to(destinationCode);
    Value from(sourceCode);
    from.As<From>() = value;
    const bool done = KFbxConvertValue(to.Get(), destinationCode, from.Get(), sourceCode);
    if (ok) *ok = done;
    return to.As<To>();
}

std::string ToText(int sourceCode, Value& from) {
    Value to(eFbxKString);
    // EXPECT rather than ASSERT, because the fatal macros return without a value and so cannot be
    // used in a function that returns a string.
    EXPECT_TRUE(KFbxConvertValue(to.Get(), eFbxKString, from.Get(), sourceCode)) << sourceCode;
    // The std::string copies the characters before the destructor of the local value frees the
    // KString that owns them.
    return to.As<KString>().GetBuffer();
}

TEST(KFbxConvertValueTest, NumbersTable) {
    // 300 is 0x12C, and its low byte 0x2C is 44: integers are cut to the narrower width, not
    // clamped.
    EXPECT_EQ((Convert<int32_t, int8_t>(eFbxInteger, 300, eFbxByte)), 44) << "the low byte";
    EXPECT_EQ((Convert<int16_t, uint16_t>(eFbxShort, -1, eFbxUShort)), 65535);
    EXPECT_EQ((Convert<uint8_t, int16_t>(eFbxUByte, 200, eFbxShort)), 200) << "zero-extended";
    // -56 is the byte 0xC8; widened with its sign it becomes 0xFFC8, which is 65536 - 56 = 65480.
    EXPECT_EQ((Convert<int8_t, uint16_t>(eFbxByte, -56, eFbxUShort)), 65480) << "sign-extended";
    EXPECT_EQ((Convert<uint8_t, int8_t>(eFbxUByte, 200, eFbxByte)), -56) << "the byte copied";
    // The same 32 bits read as signed: 4000000000 - 2^32 = -294967296. The next check takes the
    // value to a double, where it must stay positive.
    EXPECT_EQ((Convert<uint32_t, int32_t>(eFbxUInteger, 4000000000u, eFbxInteger)), -294967296);
    EXPECT_EQ((Convert<uint32_t, double>(eFbxUInteger, 4000000000u, eFbxNumber)), 4e9);
    // Keeps the low 32 bits: 2^32 - 5 = 4294967291.
    EXPECT_EQ((Convert<int64_t, uint32_t>(eFbxLongLong, -5, eFbxUInteger)), 4294967291u);
    // 2^40 does not fit in 32 bits, so this fails if the conversion goes through a narrower
    // integer.
    EXPECT_EQ((Convert<int64_t, double>(eFbxLongLong, int64_t(1) << 40, eFbxNumber)),
              1099511627776.0);
    // The source must be treated as unsigned, since a signed reading would give -1. The nearest
    // double to this number is 2^64, for the expected literal as well.
    EXPECT_EQ((Convert<uint64_t, double>(eFbxULongLong, UINT64_MAX, eFbxNumber)),
              18446744073709551615.0);
    EXPECT_EQ((Convert<uint64_t, uint16_t>(eFbxULongLong, 1, eFbxHalfFloat)), 0x3C00);
    // Only the first component of the vector is read back here.
    EXPECT_EQ((Convert<int32_t, double>(eFbxInteger, -7, eFbxVector2)), -7.0);
    EXPECT_EQ((Convert<int32_t, float>(eFbxEnum, 3, eFbxFloat)), 3.0f);

    // Floating values truncate toward zero; out of range and NaN give the most negative
    // value of the intermediate width.
    EXPECT_EQ((Convert<double, int32_t>(eFbxNumber, 3.99, eFbxInteger)), 3);
    EXPECT_EQ((Convert<double, int32_t>(eFbxNumber, -3.99, eFbxInteger)), -3);
    EXPECT_EQ((Convert<double, int32_t>(eFbxNumber, 1e10, eFbxInteger)), INT32_MIN);
    EXPECT_EQ((Convert<double, int32_t>(eFbxNumber, std::nan(""), eFbxEnum)), INT32_MIN);
    // 1e10 fits in 64 bits, and 10000000000 - 2 * 2^32 = 1410065408. With a 32-bit intermediate it
    // would be out of range, as in the eFbxInteger case above.
    EXPECT_EQ((Convert<double, uint32_t>(eFbxNumber, 1e10, eFbxUInteger)), 1410065408u)
        << "64-bit intermediate, low 32 bits";
    EXPECT_EQ((Convert<double, int64_t>(eFbxNumber, 1e30, eFbxLongLong)), INT64_MIN);
    // The result is read back as signed, so INT64_MIN stands for the bit pattern of 2^63 in the
    // unsigned destination.
    EXPECT_EQ((Convert<double, int64_t>(eFbxNumber, -std::numeric_limits<double>::infinity(),
                                        eFbxULongLong)),
              INT64_MIN);
    // Two steps: 300.7 truncates to 300, then the low byte of 300 is kept, which is 44.
    EXPECT_EQ((Convert<float, uint8_t>(eFbxFloat, 300.7f, eFbxByte)), 44);
    EXPECT_EQ((Convert<float, uint8_t>(eFbxFloat, 3e9f, eFbxUByte)), 0) << "-2^31 cut to a byte";
    EXPECT_EQ((Convert<double, uint16_t>(eFbxNumber, -1.0, eFbxUShort)), 65535);
    EXPECT_EQ((Convert<double, uint8_t>(eFbxNumber, std::nan(""), eFbxBool)), 1) << "NaN is not 0";
    EXPECT_EQ((Convert<double, uint8_t>(eFbxNumber, -0.0, eFbxBool)), 0);
    EXPECT_EQ((Convert<double, float>(eFbxNumber, 0.1, eFbxFloat)), 0.1f);
    EXPECT_EQ((Convert<double, float>(eFbxNumber, 1e300, eFbxFloat)),
              std::numeric_limits<float>::infinity());
    EXPECT_EQ((Convert<float, uint16_t>(eFbxFloat, 65504.0f, eFbxHalfFloat)), 0x7BFF);
    // The exponent bits of 0x3555 give 2^-2 and its fraction is 341 / 1024, so the value is 1365 /
    // 4096 = 0.333251953125. Each half is exact as a double, so the comparison needs no tolerance.
    EXPECT_EQ((Convert<uint16_t, double>(eFbxHalfFloat, 0x3555, eFbxNumber)), 0.333251953125);

    // Bools keep their byte; other sources give 0 or 1.
    EXPECT_EQ((Convert<uint8_t, uint8_t>(eFbxBool, 2, eFbxBool)), 2);
    EXPECT_EQ((Convert<uint8_t, int32_t>(eFbxBool, 2, eFbxInteger)), 2);
    EXPECT_EQ((Convert<int8_t, uint8_t>(eFbxByte, 2, eFbxBool)), 1);
    // The low 32 bits of 2^40 are all zero, so the test for nonzero has to look at the full 64
    // bits before anything is cut off.
    EXPECT_EQ((Convert<int64_t, uint8_t>(eFbxLongLong, int64_t(1) << 40, eFbxBool)), 1);
}

TEST(KFbxConvertValueTest, TextsTable) {
    struct Case {
        int code;
        // A plain function pointer is enough because the lambdas below capture nothing. Each must
        // write with the type that belongs to the code of its row.
        void (*fill)(Value&);
        const char* text;
    };
    // Floating values print with six decimals, and a matrix prints just its first row. A time
    // prints as a frame count: one second gives 30, and a time half a frame past frame 1 gives
    // "1*", the star marking the part left over. The unit name "parsec" is not known and falls
    // back to cm.
    const Case cases[] = {
        {eFbxBool, [](Value& v) { v.As<uint8_t>() = 1; }, "true"},
        {eFbxBool, [](Value& v) { v.As<uint8_t>() = 2; }, "true"},
        {eFbxBool, [](Value& v) { v.As<uint8_t>() = 0; }, "false"},
        {eFbxByte, [](Value& v) { v.As<int8_t>() = -128; }, "-128"},
        {eFbxUByte, [](Value& v) { v.As<uint8_t>() = 255; }, "255"},
        {eFbxShort, [](Value& v) { v.As<int16_t>() = -300; }, "-300"},
        {eFbxUShort, [](Value& v) { v.As<uint16_t>() = 65535; }, "65535"},
        {eFbxUInteger, [](Value& v) { v.As<uint32_t>() = 4000000000u; }, "4000000000"},
        {eFbxLongLong, [](Value& v) { v.As<int64_t>() = -5; }, "-5"},
        {eFbxULongLong, [](Value& v) { v.As<uint64_t>() = UINT64_MAX; }, "18446744073709551615"},
        {eFbxEnum, [](Value& v) { v.As<int32_t>() = 3; }, "3"},
        {eFbxHalfFloat, [](Value& v) { v.As<uint16_t>() = 0x3C00; }, "1.000000"},
        {eFbxFloat, [](Value& v) { v.As<float>() = 0.1f; }, "0.100000"},
        {eFbxNumber, [](Value& v) { v.As<double>() = -2.5e6; }, "-2500000.000000"},
        {eFbxVector2,
         [](Value& v) {
             // Sets x through the first double and y through the one after it, both inside the 16
             // bytes of a Vector2.
             v.As<double>() = 1;
             (&v.As<double>())[1] = -2;
         },
         "1.000000,-2.000000"},
        {eFbxVector,
         [](Value& v) {
             for (int i = 0; i < 3; ++i) (&v.As<double>())[i] = i;
         },
         "0.000000,1.000000,2.000000"},
        {eFbxVector4,
         [](Value& v) {
             for (int i = 0; i < 4; ++i) (&v.As<double>())[i] = 0.5;
         },
         "0.500000,0.500000,0.500000,0.500000"},
        {eFbxMatrix, [](Value& v) { v.As<KFbxMatrix>().SetIdentity(); },
         "1.000000,0.000000,0.000000,0.000000"},
        {eFbxTime, [](Value& v) { v.As<KTime>() = KTime(KTime::ONE_SECOND); }, "30"},
        {eFbxTime, [](Value& v) { v.As<KTime>() = KTime(int64_t(1539538600) + 769769300); }, "1*"},
        {eFbxBlob, [](Value& v) { v.As<KFbxBlob>().Assign("\0\1", 2); }, "<blob>"},
        {eFbxDistance, [](Value& v) { v.As<KFbxDistance>() = KFbxDistance(5.0f, "m"); },
         "5.000000 m"},
        {eFbxDistance, [](Value& v) { v.As<KFbxDistance>() = KFbxDistance(2.0f, "parsec"); },
         "2.000000 cm"},
        {eFbxDistance,
         [](Value& v) { v.As<KFbxDistance>() = KFbxDistance(1.0f, KFbxSystemUnit(3.0)); },
         "1.000000 custom unit"},
        {eFbxDateTime,
         [](Value& v) { v.As<KFbxDateTime>() = KFbxDateTime(31, 12, 2010, 23, 59, 59, 999); },
         "31/12/2010 23:59:59.999"},
        {eFbxDateTime, [](Value& v) { v.As<KFbxDateTime>() = KFbxDateTime(); }, ""},
        {eFbxKString, [](Value& v) { v.As<KString>() = "caf\xC3\xA9"; }, "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        // A new value for every row, so no text can come from what an earlier row left behind.
        Value from(c.code);
        c.fill(from);
        EXPECT_EQ(ToText(c.code, from), c.text) << "code " << c.code;
    }
}

TEST(KFbxConvertValueTest, FromTextTable) {
    // The destination belongs to the caller and outlives the call, which lets the date checks
    // below see what a refused text leaves in it.
    auto read = [](const char* text, int code, Value& to) {
        Value from(eFbxKString);
        from.As<KString>() = text;
        return KFbxConvertValue(to.Get(), code, from.Get(), eFbxKString);
    };
    struct IntCase {
        const char* text;
        int code;
        int64_t expected;
    };
    // Numbers are read from the start of the text up to the first character that does not fit, and
    // a text without digits gives 0. Values too large for the parser stop at its limit:
    // 99999999999 becomes INT32_MAX, not its low 32 bits 1215752191. Narrowing to a byte
    // afterwards still cuts, so "300" gives 44. For a bool just the exact text "true" gives 1.
    const IntCase ints[] = {
        {"12abc", eFbxInteger, 12},
        {"abc", eFbxInteger, 0},
        {"  -7", eFbxShort, -7},
        {"300", eFbxByte, 44},
        {"99999999999", eFbxInteger, INT32_MAX},
        {"4294967296", eFbxUInteger, 4294967295},
        {"-1", eFbxUInteger, 4294967295},
        {"99999999999", eFbxLongLong, 99999999999},
        {"-12", eFbxLongLong, -12},
        {"18446744073709551615", eFbxULongLong, -1},
        {"true", eFbxBool, 1},
        {"True", eFbxBool, 0},
        {"1", eFbxBool, 0},
        {"5", eFbxEnum, 5},
    };
    for (const IntCase& c : ints) {
        Value to(c.code);
        // Even "abc" as a number counts as a successful conversion, so callers cannot use the
        // return value to detect bad numeric text.
        EXPECT_TRUE(read(c.text, c.code, to)) << c.text;
        int64_t value = 0;
        // Reads the result at the width and sign of its code, then widens it to 64 bits for one
        // common comparison. UInteger must be read unsigned, or 4294967295 would appear as -1;
        // ULongLong is read signed, which is why its largest value is listed as -1.
        switch (c.code) {
            case eFbxByte:
                value = to.As<int8_t>();
                break;
            case eFbxShort:
                value = to.As<int16_t>();
                break;
            case eFbxUInteger:
                value = to.As<uint32_t>();
                break;
            case eFbxBool:
                value = to.As<uint8_t>();
                break;
            case eFbxLongLong:
            case eFbxULongLong:
                value = to.As<int64_t>();
                break;
            default:
                value = to.As<int32_t>();
                break;
        }
        EXPECT_EQ(value, c.expected) << c.text << " as " << c.code;
    }
    Value number(eFbxNumber);
    // Leading space is skipped, the exponent is applied, and reading stops at the x: 3.5 * 100 =
    // 350.
    EXPECT_TRUE(read(" 3.5e2xyz", eFbxNumber, number));
    EXPECT_EQ(number.As<double>(), 350.0);
    // Hexadecimal text is understood for doubles. The value still holds 350 from the read before,
    // so 16 proves it was written.
    EXPECT_TRUE(read("0x10", eFbxNumber, number));
    EXPECT_EQ(number.As<double>(), 16.0);
    Value blob(eFbxBlob);
    EXPECT_TRUE(read("abc", eFbxBlob, blob));
    // Fatal on a mismatch, so that the memcmp below does not read past a shorter blob.
    ASSERT_EQ(blob.As<KFbxBlob>().GetSize(), 3) << "no terminator";
    EXPECT_EQ(std::memcmp(blob.As<KFbxBlob>().GetData(), "abc", 3), 0);
    Value date(eFbxDateTime);
    // 2011 is no leap year, yet the date is taken as written.
    EXPECT_TRUE(read("29/02/2011 01:02:03.004", eFbxDateTime, date));
    EXPECT_TRUE(date.As<KFbxDateTime>() == KFbxDateTime(29, 2, 2011, 1, 2, 3, 4));
    // A text that cannot be read is refused, and the date from the successful read above must
    // still be there afterwards.
    EXPECT_FALSE(read("not a date", eFbxDateTime, date));
    EXPECT_TRUE(date.As<KFbxDateTime>() == KFbxDateTime(29, 2, 2011, 1, 2, 3, 4));
}

TEST(KFbxConvertValueTest, CompositesAndRecords) {
    Value vector(eFbxVector), vector4(eFbxVector4);
    // The source becomes 1, 2, 3, and the 9 set in the fourth component of the destination lies
    // beyond what a Vector can supply.
    for (int i = 0; i < 3; ++i) (&vector.As<double>())[i] = i + 1;
    (&vector4.As<double>())[3] = 9;
    ASSERT_TRUE(KFbxConvertValue(vector4.Get(), eFbxVector4, vector.Get(), eFbxVector));
    const double* v4 = &vector4.As<double>();
    EXPECT_EQ(v4[0], 1.0);
    EXPECT_EQ(v4[2], 3.0);
    EXPECT_EQ(v4[3], 9.0) << "the fourth component stays";
    (&vector4.As<double>())[0] = 7;
    // The reverse direction: the 7 replaces the 1 that the first component held, so the check
    // cannot pass on the old contents.
    ASSERT_TRUE(KFbxConvertValue(vector.Get(), eFbxVector, vector4.Get(), eFbxVector4));
    EXPECT_EQ(vector.As<double>(), 7.0);
    Value number(eFbxNumber);
    ASSERT_TRUE(KFbxConvertValue(number.Get(), eFbxNumber, vector4.Get(), eFbxVector4));
    EXPECT_EQ(number.As<double>(), 7.0) << "the first component";

    Value matrix(eFbxMatrix), blob(eFbxBlob);
    matrix.As<KFbxMatrix>().Set(3, 3, 42);
    ASSERT_TRUE(KFbxConvertValue(blob.Get(), eFbxBlob, matrix.Get(), eFbxMatrix));
    // 16 doubles of 8 bytes. Element (3, 3) is the last of them, at index 3 * 4 + 3 = 15.
    ASSERT_EQ(blob.As<KFbxBlob>().GetSize(), 128);
    EXPECT_EQ(static_cast<const double*>(blob.As<KFbxBlob>().GetData())[15], 42.0) << "row by row";

    Value distance(eFbxDistance), inches(eFbxNumber), half(eFbxHalfFloat);
    // A distance becomes a number in inches, whatever unit it carries, so one inch gives exactly
    // 1.
    distance.As<KFbxDistance>() = KFbxDistance(1.0f, "in");
    ASSERT_TRUE(KFbxConvertValue(inches.Get(), eFbxNumber, distance.Get(), eFbxDistance));
    EXPECT_EQ(inches.As<double>(), 1.0);
    // The unit name is matched without regard to case. 5 feet are 5 * 12 = 60 inches, checked with
    // a tolerance because the unit factors are not exact in binary.
    distance.As<KFbxDistance>() = KFbxDistance(5.0f, "FEET");
    ASSERT_TRUE(KFbxConvertValue(inches.Get(), eFbxNumber, distance.Get(), eFbxDistance));
    EXPECT_NEAR(inches.As<double>(), 60.0, 1e-12);
    ASSERT_TRUE(KFbxConvertValue(half.Get(), eFbxHalfFloat, distance.Get(), eFbxDistance));
    // The exponent bits of 0x5380 give 2^5 and its fraction is 896 / 1024, so the value is 32 *
    // 1.875 = 60.
    EXPECT_EQ(half.As<uint16_t>(), 0x5380);  // 60

    Value time(eFbxTime), seconds(eFbxNumber);
    time.As<KTime>() = KTime(KTime::ONE_SECOND * 3 / 2);
    ASSERT_TRUE(KFbxConvertValue(seconds.Get(), eFbxNumber, time.Get(), eFbxTime));
    EXPECT_EQ(seconds.As<double>(), 1.5);

    // Blob to blob shares the bytes.
    Value a(eFbxBlob), b(eFbxBlob);
    a.As<KFbxBlob>().Assign("xyz", 3);
    ASSERT_TRUE(KFbxConvertValue(b.Get(), eFbxBlob, a.Get(), eFbxBlob));
    // The same address and a count of 2 show that no bytes were copied: both blobs refer to one
    // buffer until one of them asks for modifiable data.
    EXPECT_EQ(b.As<KFbxBlob>().GetData(), a.As<KFbxBlob>().GetData());
    EXPECT_EQ(a.As<KFbxBlob>().GetReferenceCount(), 2);
}

TEST(KFbxValuesEqualTest, ByCodeTable) {
    // Takes x and y by value, so the two operands have different addresses and cannot be found
    // equal for being the same object. The argument types must match the code, hence the explicit
    // casts.
    auto equal = [](int code, auto x, auto y) { return KFbxValuesEqual(&x, &y, code); };
    // Doubles and floats compare as numbers, so a NaN differs from itself and the two zeros are
    // equal. Half floats below compare by their bits, which turns both answers around.
    EXPECT_FALSE(equal(eFbxNumber, std::nan(""), std::nan("")));
    EXPECT_TRUE(equal(eFbxNumber, 0.0, -0.0));
    EXPECT_TRUE(equal(eFbxFloat, 1.5f, 1.5f));
    // Both bytes mean true, but bools are compared by their stored byte.
    EXPECT_FALSE(equal(eFbxBool, uint8_t(1), uint8_t(2)));
    EXPECT_FALSE(equal(eFbxHalfFloat, uint16_t(0x0000), uint16_t(0x8000)));
    EXPECT_TRUE(equal(eFbxHalfFloat, uint16_t(0x7E00), uint16_t(0x7E00)));
    EXPECT_TRUE(equal(eFbxTime, KTime(5), KTime(5)));
    EXPECT_FALSE(equal(eFbxEnum, int32_t(1), int32_t(2)));
    // The two differ above bit 31 only, so the comparison has to cover all 64 bits.
    EXPECT_FALSE(equal(eFbxULongLong, uint64_t(1) << 40, uint64_t(0)));
    double v[4] = {1, 2, 3, 4}, w[4] = {1, 2, 3, 5};
    // The arrays differ in the fourth component only, which a Vector does not look at and a
    // Vector4 does.
    EXPECT_TRUE(KFbxValuesEqual(v, w, eFbxVector));
    EXPECT_FALSE(KFbxValuesEqual(v, w, eFbxVector4));
    KFbxMatrix m, n;
    n.Set(3, 3, 1 + 1e-12);
    EXPECT_FALSE(KFbxValuesEqual(&m, &n, eFbxMatrix));
    EXPECT_TRUE(equal(eFbxKString, KString("a"), KString("a")));
    EXPECT_FALSE(equal(eFbxKString, KString("a"), KString("A")));
    EXPECT_TRUE(equal(eFbxBlob, KFbxBlob("ab", 2), KFbxBlob("ab", 2)));
    EXPECT_TRUE(equal(eFbxBlob, KFbxBlob(), KFbxBlob()));
    EXPECT_FALSE(equal(eFbxBlob, KFbxBlob("ab", 2), KFbxBlob("ab", 1)));
    EXPECT_TRUE(
        equal(eFbxDistance, KFbxDistance(1.0f, KFbxSystemUnit(2.54)), KFbxDistance(1.0f, "inch")));
    // The same length in two units is not equal: the number and the unit are compared, not the
    // converted distance. The custom 2.54 unit above matches inch because the units themselves
    // compare equal.
    EXPECT_FALSE(equal(eFbxDistance, KFbxDistance(1.0f, "m"), KFbxDistance(100.0f, "cm")));
    EXPECT_TRUE(
        equal(eFbxDateTime, KFbxDateTime(1, 2, 3, 4, 5, 6, 7), KFbxDateTime(1, 2, 3, 4, 5, 6, 7)));
    // Codes without a comparison give false even for identical bytes, which is why Unchanged()
    // handles them separately.
    for (int code : {0, 20, 24, -1}) EXPECT_FALSE(equal(code, int64_t(0), int64_t(0))) << code;
}

TEST(KFbxHalfTest, ConversionTable) {
    struct Case {
        float value;
        uint16_t half;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Extra bits are cut off, not rounded: 65535 stays at 0x7BFF, the largest finite half, and
    // infinity starts at 65536. In the small range 0x1.ffcp-15 is 1023.5 steps of 2^-24 and gives
    // 1023, or 0x03FF. Values below one step give a zero that keeps its sign.
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65535.0f, 0x7BFF},
        {65536.0f, 0x7C00},
        {inf, 0x7C00},
        {-inf, 0xFC00},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {0x1p-14f, 0x0400},
        {0x1p-24f, 0x0001},
        {0x1p-25f, 0x0000},
        {-0x1p-25f, 0x8000},
        {1.0f + 0x1p-10f, 0x3C01},
        {1.0f + 0x1p-11f, 0x3C00},
        {0x1.ffcp-15f, 0x03FF},
        {1e-30f, 0x0000},
    };
    for (const Case& c : cases) EXPECT_EQ(KFbxFloatToHalf(c.value), c.half) << c.value;
    // A NaN becomes a half with all exponent and fraction bits set; just the sign is carried over.
    EXPECT_EQ(KFbxFloatToHalf(std::nanf("")), 0x7FFF);
    EXPECT_EQ(KFbxFloatToHalf(-std::nanf("")), 0xFFFF);
    EXPECT_EQ(KFbxHalfToFloat(0x0001), 0x1p-24f);
    // Compared as bits, because a NaN is equal to nothing, itself included. The fraction is filled
    // with ones whatever the half held.
    EXPECT_EQ(std::bit_cast<uint32_t>(KFbxHalfToFloat(0x7E00)), 0x7FFFFFFFu);
    EXPECT_EQ(std::bit_cast<uint32_t>(KFbxHalfToFloat(0xFC01)), 0xFFFFFFFFu);
    // -0.0 == 0.0 holds, so the sign has to be asked for directly.
    EXPECT_TRUE(std::signbit(KFbxHalfToFloat(0x8000)));
    // Every half that is not a NaN survives the trip to float and back.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        // An exponent of all ones with a nonzero fraction is a NaN, and those collapse to one
        // pattern per sign. The infinities 0x7C00 and 0xFC00 have a zero fraction and stay in the
        // test.
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF)) continue;
        ASSERT_EQ(KFbxFloatToHalf(KFbxHalfToFloat(uint16_t(h))), h) << std::hex << h;
    }
}

TEST(KFbxBlobTest, SharingAndCopyOnWrite) {
    // A negative size is treated as empty rather than passed on as a length.
    KFbxBlob empty(0), negative(-4);
    EXPECT_EQ(empty.GetSize(), 0);
    EXPECT_EQ(negative.GetData(), nullptr);
    EXPECT_EQ(KFbxBlob(5).GetSize(), 5);
    KFbxBlob a("hello", 5);
    EXPECT_EQ(a.GetReferenceCount(), 1);
    KFbxBlob b(a);
    KFbxBlob c;
    c = b;
    EXPECT_EQ(a.GetReferenceCount(), 3);
    EXPECT_EQ(c.GetData(), a.GetData());
    // Assigning a blob to itself must neither add a reference nor drop the buffer, so the count
    // stays at 3.
    const KFbxBlob& alias = c;
    c = alias;
    EXPECT_EQ(a.GetReferenceCount(), 3);
    // With three holders, c moves to a buffer of its own: a and b are left with a count of 2 and
    // the old text, and c starts at 1.
    char* bytes = static_cast<char*>(c.GetModifiableData());
    EXPECT_NE(bytes, a.GetData()) << "a shared buffer is copied before a change";
    bytes[0] = 'j';
    EXPECT_EQ(a.GetReferenceCount(), 2);
    EXPECT_EQ(c.GetReferenceCount(), 1);
    EXPECT_EQ(std::memcmp(a.GetData(), "hello", 5), 0);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(c.GetModifiableData(), bytes) << "a private buffer is not copied again";
    // Empties b alone; the buffer lives on with a as its last holder.
    b.Release();
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(a.GetReferenceCount(), 1);
    // The size decides, not the pointer: zero bytes leave the blob empty and equal to a default
    // one.
    a.Assign("xy", 0);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_TRUE(a == KFbxBlob());
}

TEST(KFbxDateTimeTest, TextForm) {
    KFbxDateTime date;
    EXPECT_FALSE(date.IsValid());
    ASSERT_TRUE(date.FromString("31/12/2010 23:59:59.999"));
    KString text;
    date.ToString(text);
    EXPECT_STREQ(text.GetBuffer(), "31/12/2010 23:59:59.999");
    EXPECT_TRUE(date.FromString("31/02/2011 00:00:00.000"))
        << "the day is not checked against the month";
    // Each text breaks one rule: missing milliseconds, day 0, month 13, hour 24, minute 60, and
    // then no date at all. The object keeps the 31/02/2011 read above through all of them, so a
    // failed read changes nothing.
    for (const char* bad :
         {"31/12/2010 23:59:59", "00/12/2010 01:00:00.000", "01/13/2010 01:00:00.000",
          "01/01/2010 24:00:00.000", "01/01/2010 00:60:00.000", "", "x"}) {
        EXPECT_FALSE(date.FromString(bad)) << bad;
        EXPECT_TRUE(date == KFbxDateTime(31, 2, 2011, 0, 0, 0, 0)) << bad;
    }
    EXPECT_FALSE(date.FromString(nullptr));
    // 1000 milliseconds are out of range. The text still holds the earlier date, so the empty
    // result shows that an invalid date clears the string instead of leaving it alone.
    KFbxDateTime(1, 1, 1, 1, 1, 1, 1000).ToString(text);
    EXPECT_STREQ(text.GetBuffer(), "");
}

TEST(KFbxSystemUnitTest, NamesAndFactors) {
    struct Case {
        // A reference, so a row names the predefined unit itself; it must be bound to an object
        // that outlives the table, as these static units do.
        const KFbxSystemUnit& unit;
        const char* shortName;
        const char* longName;
        const char* plural;
    };
    const Case cases[] = {
        {KFbxSystemUnit::mm, "mm", "millimeter", "Millimeters"},
        {KFbxSystemUnit::cm, "cm", "centimeter", "Centimeters"},
        {KFbxSystemUnit::dm, "dm", "decimeter", "Decimeters"},
        {KFbxSystemUnit::m, "m", "meter", "Meters"},
        {KFbxSystemUnit::km, "km", "kilometer", "Kilometers"},
        {KFbxSystemUnit::Inch, "in", "inch", "Inches"},
        {KFbxSystemUnit::Foot, "ft", "foot", "Feet"},
        {KFbxSystemUnit::Yard, "yd", "yard", "Yards"},
        {KFbxSystemUnit::Mile, "mi", "mile", "Miles"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.unit.GetScaleFactorAsString(true).GetBuffer(), c.shortName);
        EXPECT_STREQ(c.unit.GetScaleFactorAsString(false).GetBuffer(), c.longName);
        EXPECT_STREQ(c.unit.GetScaleFactorAsPluralString().GetBuffer(), c.plural);
    }
    EXPECT_EQ(KFbxSystemUnit::sPredefinedUnits[2], &KFbxSystemUnit::dm) << "mm, cm, dm, m order";
    // The scale is that of an inch, but the second argument of 2.0 makes the unit differ from
    // Inch, so it gets no predefined name.
    const KFbxSystemUnit custom(2.54, 2.0);
    EXPECT_TRUE(custom != KFbxSystemUnit::Inch);
    EXPECT_STREQ(custom.GetScaleFactorAsString().GetBuffer(), "custom unit");
    EXPECT_STREQ(custom.GetScaleFactorAsPluralString().GetBuffer(), "Custom unit");
    // Units compare with a tolerance: a difference of 5e-7 in the factor still counts as a meter.
    EXPECT_TRUE(KFbxSystemUnit(100.0000005) == KFbxSystemUnit::m);
    // The factor to another unit is that unit's scale divided by this one's: 1 / 100 = 0.01 from m
    // to cm. GetConversionFactorFrom is the inverse, 100 / 1.
    EXPECT_DOUBLE_EQ(KFbxSystemUnit::m.GetConversionFactorTo(KFbxSystemUnit::cm), 0.01);
    EXPECT_DOUBLE_EQ(KFbxSystemUnit::cm.GetConversionFactorTo(KFbxSystemUnit::m), 100.0);
    EXPECT_DOUBLE_EQ(KFbxSystemUnit::m.GetConversionFactorFrom(KFbxSystemUnit::cm), 100.0);
    // A ratio of zero comes back as -2^-52, and a positive one too small to use as 2^-52, so
    // neither result is zero and a caller can divide by it.
    EXPECT_EQ(KFbxSystemUnit(0.0).GetScaleRatio(KFbxSystemUnit::cm), -0x1p-52);
    EXPECT_EQ(KFbxSystemUnit(1e-20).GetScaleRatio(KFbxSystemUnit::cm), 0x1p-52);
    EXPECT_EQ(KFbxSystemUnit::cm.GetConversionFactorTo(KFbxSystemUnit(0.0)), -0x1p-52);

    // The inch and foot marks, spelled-out plurals and the British spelling all name units; a null
    // name gives cm, like the unknown name in TextsTable.
    EXPECT_TRUE(KFbxDistance(1.0f, "\"").GetUnit() == KFbxSystemUnit::Inch);
    EXPECT_TRUE(KFbxDistance(1.0f, "'").GetUnit() == KFbxSystemUnit::Foot);
    EXPECT_TRUE(KFbxDistance(1.0f, "Kilometres").GetUnit() == KFbxSystemUnit::km);
    EXPECT_TRUE(KFbxDistance(1.0f, nullptr).GetUnit() == KFbxSystemUnit::cm);
}

}  // namespace
}  // namespace QOR::Fbx
