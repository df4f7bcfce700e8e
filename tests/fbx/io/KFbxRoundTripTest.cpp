// Every kind of value and array, written and read back in each of the three forms.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fbx/io/KFbx.h"
#include "support/FbxFieldFiles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::FbxForm;
using QOR::Test::TempDir;

// Builds a list of rows, each pairing a function that writes a field with one that checks it, and
// runs the list through a file. The parameterised test writes all rows into one file, reopens it,
// and opens each row's field before calling its check. Reading follows the order of writing,
// because several rows share a field name and are told apart only by position. ArrayRow makes the
// rows for plain arrays from a pair of KFbx member functions. Bits compares numbers by their
// stored bits, so 0.0 and -0.0 count as different.
template <typename T> uint64_t Bits(T value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// Gives evenly spaced values around zero: five values with step 2 are -4, -2, 0, 2, 4. Small
// unsigned types wrap: for 2000 bytes with step 3 the middle, 1000, becomes 232, and the first
// element, 0 - 696, is stored as 72. A count of 0 gives an empty vector. Doubles in counts of 127
// and 128 take 1,016 and 1,024 bytes, one just below the compression threshold and one on it.
template <typename T> std::vector<T> Ramp(int count, T step) {
    std::vector<T> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) values[size_t(i)] = T(i) * step - T(count / 2) * step;
    return values;
}

// The write function begins and ends its own field, and that field must bear the row's name. The
// check function starts with the field already open at its first value and must leave one open,
// because the test ends it afterwards.
struct Row {
    const char* name;
    std::function<void(KFbx&)> write;
    std::function<void(KFbx&)> check;
};

// Floats and doubles whose text forms must come back to the same bits.
const float FLOATS[] = {0.0f,
                        -0.0f,
                        1.5f,
                        0.25f,
                        1e-7f,
                        0.1f,
                        3.4028235e38f,
                        1.4e-45f,
                        1.17549435e-38f,
                        -123456.789f,
                        std::numeric_limits<float>::infinity()};
// Covers the edges of the type: both zeros, 5e-324 as the smallest value above zero,
// 2.2250738585072014e-308 as the smallest normal one, 1e-320 between them, the largest finite
// value and an infinity. 0.1 and 1.0 / 3.0 have no exact binary form, so the text needs enough
// digits to find the same double again.
const double DOUBLES[] = {0.0,
                          -0.0,
                          0.1,
                          1e-7,
                          1.0 / 3.0,
                          5e-324,
                          2.2250738585072014e-308,
                          1e-320,
                          DBL_MAX,
                          -987654321.123456789,
                          -std::numeric_limits<double>::infinity()};

// Makes a row for an array of one element type; the two member pointers choose the typed write and
// read functions. The arguments 1, 0, 0 stand for one value per entry and elements packed without
// a gap. The values are captured by copy, so the row stays valid after this function returns.
template <typename T>
Row ArrayRow(const char* name, std::vector<T> values,
             void (KFbx::*write)(int, const T*, int, int, char), const T* (KFbx::*read)(int&)) {
    return {name,
            [name, values, write](KFbx& fbx) {
                fbx.FieldWriteBegin(name);
                (fbx.*write)(int(values.size()), values.data(), 1, 0, 0);
                fbx.FieldWriteEnd();
            },
            [values, read](KFbx& fbx) {
                // Starts at -1 so that a read which does not set the count fails even for the
                // empty array, where 0 is expected.
                int count = -1;
                const T* data = (fbx.*read)(count);
                ASSERT_EQ(count, int(values.size()));
                for (size_t i = 0; i < values.size(); ++i)
                    ASSERT_EQ(Bits(data[i]), Bits(values[i])) << "element " << i;
            }};
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    rows.push_back({"Integers",
                    [](KFbx& fbx) {
                        fbx.FieldWriteBegin("Integers");
                        fbx.FieldWriteChar('x');
                        // A comma and a quote have a meaning of their own in the ASCII form, so
                        // they must be written in a way that keeps them as values.
                        fbx.FieldWriteChar(',');
                        fbx.FieldWriteChar('"');
                        fbx.FieldWriteByte(-7);
                        // The unsigned writers have no reader of their own here. 255 comes back
                        // through the signed FieldReadByte as -1, and the cast in the check turns
                        // it into 255 again; the 16-, 32- and 64-bit maxima work the same way.
                        fbx.FieldWriteUByte(255);
                        fbx.FieldWriteShort(-32768);
                        fbx.FieldWriteUShort(65535);
                        fbx.FieldWriteInt(-5);
                        fbx.FieldWriteUInt(4294967295u);
                        fbx.FieldWriteBool(true);
                        fbx.FieldWriteInt64(INT64_MIN);
                        fbx.FieldWriteUInt64(UINT64_MAX);
                        fbx.FieldWriteEnd();
                    },
                    [](KFbx& fbx) {
                        // Twelve writes must give twelve values; the comma written as a character
                        // must not split one in two.
                        EXPECT_EQ(fbx.FieldGetValueCount(), 12);
                        EXPECT_EQ(fbx.FieldReadChar(), 'x');
                        EXPECT_EQ(fbx.FieldReadChar(), ',');
                        EXPECT_EQ(fbx.FieldReadChar(), '"');
                        EXPECT_EQ(fbx.FieldReadByte(), -7);
                        EXPECT_EQ(uint8_t(fbx.FieldReadByte()), 255);
                        EXPECT_EQ(fbx.FieldReadShort(), -32768);
                        EXPECT_EQ(uint16_t(fbx.FieldReadShort()), 65535);
                        EXPECT_EQ(fbx.FieldReadInt(), -5);
                        EXPECT_EQ(uint32_t(fbx.FieldReadInt()), 4294967295u);
                        EXPECT_TRUE(fbx.FieldReadBool());
                        EXPECT_EQ(fbx.FieldReadInt64(), INT64_MIN);
                        EXPECT_EQ(uint64_t(fbx.FieldReadInt64()), UINT64_MAX);
                    }});
    rows.push_back({"Reals",
                    [](KFbx& fbx) {
                        fbx.FieldWriteBegin("Reals");
                        for (float f : FLOATS) fbx.FieldWriteFloat(f);
                        for (double d : DOUBLES) fbx.FieldWriteDouble(d);
                        fbx.FieldWriteEnd();
                    },
                    [](KFbx& fbx) {
                        // The reads must follow the writes exactly, all floats and then all
                        // doubles, since the field is one sequence of values.
                        for (float f : FLOATS) EXPECT_EQ(Bits(fbx.FieldReadFloat()), Bits(f)) << f;
                        for (double d : DOUBLES)
                            EXPECT_EQ(Bits(fbx.FieldReadDouble()), Bits(d)) << d;
                    }});
    // Key attribute words whose bits are NaN patterns travel as integers.
    rows.push_back({"Patterns",
                    [](KFbx& fbx) {
                        fbx.FieldWriteBegin("Patterns");
                        fbx.FieldWriteInt(int32_t(0x7FC01234));
                        fbx.FieldWriteInt(int32_t(0xFFFFFFFF));
                        const uint8_t raw[8] = {0x01, 0x00, 0xF0, 0x7F, 0xFF, 0xFF, 0xF8, 0xFF};
                        fbx.FieldWriteRaw(raw, sizeof raw);
                        fbx.FieldWriteEnd();
                    },
                    [](KFbx& fbx) {
                        // Compared as unsigned words, so the bit pattern is what counts and not
                        // the sign: 0xFFFFFFFF is read as -1.
                        EXPECT_EQ(uint32_t(fbx.FieldReadInt()), 0x7FC01234u);
                        EXPECT_EQ(uint32_t(fbx.FieldReadInt()), 0xFFFFFFFFu);
                        int size = 0;
                        const void* raw = fbx.FieldReadRaw(size);
                        const uint8_t expected[8] = {0x01, 0x00, 0xF0, 0x7F,
                                                     0xFF, 0xFF, 0xF8, 0xFF};
                        // A wrong size ends the check here, before memcmp reads eight bytes.
                        ASSERT_EQ(size, 8);
                        EXPECT_EQ(std::memcmp(raw, expected, 8), 0);
                    }});
    rows.push_back({"Strings",
                    [](KFbx& fbx) {
                        fbx.FieldWriteBegin("Strings");
                        // The class::name form must come back in the same order, although binary
                        // files store the name ahead of the class.
                        fbx.FieldWriteString("Model::Cube");
                        fbx.FieldWriteString("");
                        // Quotes, line breaks, commas, colons, braces and semicolons all belong to
                        // the syntax of ASCII files, so this text tests that they survive inside a
                        // string.
                        fbx.FieldWriteString("quote \" line\nfeed\rreturn, colon: @ {braces};");
                        // Passes a KString instead of a character pointer, and a class whose
                        // object name is empty; the "::" must not be lost.
                        fbx.FieldWriteString(KString("Material::"));
                        fbx.FieldWriteEnd();
                    },
                    [](KFbx& fbx) {
                        EXPECT_STREQ(fbx.FieldReadString(), "Model::Cube");
                        EXPECT_STREQ(fbx.FieldReadString(), "");
                        EXPECT_STREQ(fbx.FieldReadString(),
                                     "quote \" line\nfeed\rreturn, colon: @ {braces};");
                        EXPECT_STREQ(fbx.FieldReadString(), "Material::");
                        // Nothing may be left over, which would happen if one of the four strings
                        // had been split.
                        EXPECT_EQ(fbx.FieldGetRemainingValueCount(), 0);
                    }});
    rows.push_back({"Raw",
                    [](KFbx& fbx) {
                        std::string bytes;
                        // The product is cut to one byte: i = 37 gives 259, stored as 3. As 7 is
                        // odd, each run of 256 bytes holds every byte value once, zero included,
                        // so the 700 bytes also show that no value ends the data early.
                        for (int i = 0; i < 700; ++i) bytes.push_back(char(i * 7));
                        fbx.FieldWriteBegin("Raw");
                        fbx.FieldWriteRaw(bytes.data(), 1);
                        fbx.FieldWriteRaw(bytes.data(), 2);
                        fbx.FieldWriteRaw(bytes.data(), int(bytes.size()));
                        fbx.FieldWriteEnd();
                    },
                    [](KFbx& fbx) {
                        for (int size : {1, 2, 700}) {
                            int read = 0;
                            const auto* bytes = static_cast<const uint8_t*>(fbx.FieldReadRaw(read));
                            ASSERT_EQ(read, size);
                            for (int i = 0; i < size; ++i) ASSERT_EQ(bytes[i], uint8_t(i * 7));
                        }
                    }});
    rows.push_back({"Times",
                    [](KFbx& fbx) {
                        // Writes the whole field in one call, with no begin or end around it. The
                        // two times are read back as two values, one of them negative.
                        fbx.FieldWriteTimeSpanNamed("Times", KTime(-5),
                                                    KTime(KTime::ONE_SECOND * 3));
                    },
                    [](KFbx& fbx) {
                        EXPECT_EQ(fbx.FieldReadTime().Get(), -5);
                        EXPECT_EQ(fbx.FieldReadTime().Get(), KTime::ONE_SECOND * 3);
                    }});
    rows.push_back({"Blocks",
                    [](KFbx& fbx) {
                        fbx.FieldWriteBegin("Blocks");
                        fbx.FieldWriteInt(1);
                        fbx.FieldWriteBlockBegin();
                        // A block with nothing in it must still be stored as a block, so that
                        // FieldReadBlockBegin succeeds on it later.
                        fbx.FieldWriteBegin("Empty");
                        fbx.FieldWriteBlockBegin();
                        fbx.FieldWriteBlockEnd();
                        fbx.FieldWriteEnd();
                        fbx.FieldWriteBegin("Inner");
                        fbx.FieldWriteString("Deformer::Skin");
                        fbx.FieldWriteBlockBegin();
                        fbx.FieldWriteIntNamed("Deepest", 3);
                        fbx.FieldWriteBlockEnd();
                        fbx.FieldWriteEnd();
                        // Follows a nested block, so it is found only if closing that block brings
                        // the reader back to the right level.
                        fbx.FieldWriteIntNamed("After", 2);
                        fbx.FieldWriteBlockEnd();
                        fbx.FieldWriteEnd();
                    },
                    [](KFbx& fbx) {
                        EXPECT_EQ(fbx.FieldReadInt(), 1);
                        ASSERT_TRUE(fbx.FieldReadBlockBegin());
                        ASSERT_TRUE(fbx.FieldReadBegin("Empty"));
                        ASSERT_TRUE(fbx.FieldReadBlockBegin()) << "an empty block is a block";
                        // Deepest exists in the neighbouring block Inner; a count of 0 here shows
                        // that a search stays within the open block.
                        EXPECT_EQ(fbx.FieldGetInstanceCount("Deepest"), 0);
                        fbx.FieldReadBlockEnd();
                        fbx.FieldReadEnd();
                        ASSERT_TRUE(fbx.FieldReadBegin("Inner"));
                        // The value ahead of the block is read before the block is opened.
                        EXPECT_STREQ(fbx.FieldReadString(), "Deformer::Skin");
                        ASSERT_TRUE(fbx.FieldReadBlockBegin());
                        EXPECT_EQ(fbx.FieldReadIntNamed("Deepest", 0), 3);
                        fbx.FieldReadBlockEnd();
                        fbx.FieldReadEnd();
                        EXPECT_EQ(fbx.FieldReadIntNamed("After", 0), 2);
                        // Closes the block alone; the test ends the field "Blocks" itself after
                        // this check returns.
                        fbx.FieldReadBlockEnd();
                    }});
    // Arrays around the compression threshold (1,024 bytes), strided and empty.
    for (int count : {0, 1, 127, 128, 255, 5000})
        rows.push_back(ArrayRow("Doubles", Ramp<double>(count, 0.1), &KFbx::FieldWriteArrayDouble,
                                &KFbx::FieldReadDoubleArray));
    // FLOATS has 11 entries, so this range is the whole table, now sent as an array instead of
    // single values. A new entry in the table has to be counted here too.
    rows.push_back(ArrayRow("Floats", std::vector<float>(FLOATS, FLOATS + 11),
                            &KFbx::FieldWriteArrayFloat, &KFbx::FieldReadFloatArray));
    // 300 floats take 1,200 bytes, so this row is above the threshold, where the 44 bytes of the
    // row before are below it.
    rows.push_back(ArrayRow("Floats", Ramp<float>(300, 1e-7f), &KFbx::FieldWriteArrayFloat,
                            &KFbx::FieldReadFloatArray));
    rows.push_back(ArrayRow("Ints", Ramp<int32_t>(1000, 7919), &KFbx::FieldWriteArrayInt,
                            &KFbx::FieldReadIntArray));
    // The last two values do not fit a signed 32-bit integer, so they show that the unsigned
    // reader keeps the top bit.
    rows.push_back(ArrayRow("UInts", std::vector<uint32_t>{0, 1, 4294967295u, 2147483648u},
                            &KFbx::FieldWriteArrayUInt, &KFbx::FieldReadUIntArray));
    // With a step of 2^40 the values exceed 32 bits, so a loss of the upper half would be noticed.
    rows.push_back(ArrayRow("Int64s", Ramp<int64_t>(600, 1LL << 40), &KFbx::FieldWriteArrayInt64,
                            &KFbx::FieldReadInt64Array));
    rows.push_back(ArrayRow("Bytes", Ramp<uint8_t>(2000, 3), &KFbx::FieldWriteArrayByte,
                            &KFbx::FieldReadByteArray));
    rows.push_back(ArrayRow("Bools", std::vector<uint8_t>{1, 0, 0, 1, 1},
                            &KFbx::FieldWriteArrayByte, &KFbx::FieldReadByteArray));
    // Written out by hand because ArrayRow keeps its values in a vector, and std::vector<bool>
    // packs its elements and has no pointer to bool to hand over.
    rows.push_back({"BoolArray",
                    [](KFbx& fbx) {
                        bool values[1500];
                        for (int i = 0; i < 1500; ++i) values[i] = i % 3 == 0;
                        fbx.FieldWriteBegin("BoolArray");
                        fbx.FieldWriteArrayBool(1500, values);
                        fbx.FieldWriteEnd();
                    },
                    [](KFbx& fbx) {
                        int count = 0;
                        const bool* values = fbx.FieldReadBoolArray(count);
                        ASSERT_EQ(count, 1500);
                        for (int i = 0; i < 1500; ++i) ASSERT_EQ(values[i], i % 3 == 0);
                    }});
    // Entries of three values taken from records of four (a stride).
    rows.push_back({"Strided",
                    [](KFbx& fbx) {
                        std::vector<double> records(4 * 400);
                        for (size_t i = 0; i < records.size(); ++i) records[i] = double(i);
                        // Writes two fields with the same name: 400 entries make 1,200 doubles,
                        // far above the threshold, and 2 entries make 6 doubles, or 48 bytes,
                        // below it.
                        for (int entries : {400, 2}) {
                            fbx.FieldWriteBegin("Strided");
                            // Three values are taken from each entry, and the next entry begins
                            // four doubles on, the stride being in bytes. Entry 1 gives 4, 5 and
                            // 6, and the 7 is skipped.
                            fbx.FieldWriteArrayDouble(entries, records.data(), 3,
                                                      4 * sizeof(double));
                            fbx.FieldWriteEnd();
                        }
                    },
                    [](KFbx& fbx) {
                        for (int entries : {400, 2}) {
                            // The test opened only the first of the two fields. The check ends
                            // that one and begins the next of the same name, which it leaves open
                            // for the test to end.
                            if (entries == 2) {
                                fbx.FieldReadEnd();
                                ASSERT_TRUE(fbx.FieldReadBegin("Strided"));
                            }
                            int count = 0;
                            const double* values = fbx.FieldReadDoubleArray(count);
                            // The count is in values, not entries: 400 entries come back as 1,200
                            // packed doubles.
                            ASSERT_EQ(count, entries * 3);
                            for (int e = 0; e < entries; ++e)
                                for (int v = 0; v < 3; ++v)
                                    ASSERT_EQ(values[e * 3 + v], double(e * 4 + v));
                        }
                    }});
    return rows;
}

// The parameter is the file form and whether arrays are compressed.
class KFbxRoundTripTest : public ::testing::TestWithParam<std::tuple<FbxForm, bool>> {};

TEST_P(KFbxRoundTripTest, EveryValueKindReadsBack) {
    const FbxForm form = std::get<0>(GetParam());
    const bool compress = std::get<1>(GetParam());
    TempDir dir;
    const std::string path = dir / "values.fbx";
    // The same list serves writing and checking, so the order of the fields and the order of the
    // reads cannot drift apart.
    const std::vector<Row> rows = Rows();
    ASSERT_TRUE(QOR::Test::WriteFbx(path, form, [&](KFbx& fbx) {
        // Set before the first row is written, so that it applies to the arrays of all rows.
        fbx.SetCompressArrays(compress);
        for (const Row& row : rows) row.write(fbx);
    }));
    KFbx fbx;
    ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path, true)) << fbx.GetLastErrorString();
    // A protected file is a binary file too, so only the ASCII form is expected to answer false.
    EXPECT_EQ(fbx.IsBinary(), form != FbxForm::Ascii);
    EXPECT_EQ(fbx.IsEncrypted(), form == FbxForm::Protected);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Six rows are named "Doubles" and two "Floats". Each begin takes the next field of that
        // name, so a row whose check fails to finish its fields would shift the ones after it.
        ASSERT_TRUE(fbx.FieldReadBegin(row.name));
        row.check(fbx);
        fbx.FieldReadEnd();
    }
    // The value -1 means that no error was recorded, so a read that failed without a visible wrong
    // value is still noticed.
    EXPECT_EQ(fbx.GetLastErrorID(), -1) << fbx.GetLastErrorString();
}

// Three forms times two settings give six runs. The last argument names them, for example
// "AsciiPlain" or "ProtectedCompressed"; GoogleTest needs these names to be unique and accepts no
// blanks in them.
INSTANTIATE_TEST_SUITE_P(Forms, KFbxRoundTripTest,
                         ::testing::Combine(::testing::Values(FbxForm::Binary, FbxForm::Ascii,
                                                              FbxForm::Protected),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             const FbxForm form = std::get<0>(info.param);
                             const char* name = form == FbxForm::Binary  ? "Binary"
                                                : form == FbxForm::Ascii ? "Ascii"
                                                                         : "Protected";
                             return std::string(name) +
                                    (std::get<1>(info.param) ? "Compressed" : "Plain");
                         });

}  // namespace
}  // namespace QOR::Fbx
