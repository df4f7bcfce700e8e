// Reading fields by name and instance, typed reads that check the value's type, named reads
// with defaults, times, and the sticky write errors, including records that would pass 4 GiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fbx/core/KChainedFile.h"
#include "fbx/core/KFile.h"
#include "fbx/formats/fbx7/KFbxFieldNumbers.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFileImpl.h"
#include "support/FbxFieldFiles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::FbxForm;
using QOR::Test::TempDir;

// Each test gets a new file with known fields, written in the form under test and already open at
// its root. The tests read through fbx, whose position they move freely, since no other test
// shares it.
class KFbxFieldAccessTest : public ::testing::TestWithParam<FbxForm> {
protected:
    void SetUp() override {
        path = dir / "fields.fbx";
        // A fatal failure in SetUp keeps the test body from running, so the tests can take an open
        // file for granted.
        ASSERT_TRUE(QOR::Test::WriteFbx(path, GetParam(), [](KFbx& fbx) {
            fbx.FieldWriteBegin("Model");
            fbx.FieldWriteString("Model::First");
            fbx.FieldWriteInt(1);
            fbx.FieldWriteEnd();
            // It stands between the two "Model" fields so that reading by name has to skip over a
            // field of another name.
            fbx.FieldWriteIntNamed("Other", 7);
            fbx.FieldWriteBegin("Model");
            fbx.FieldWriteString("Model::Second");
            fbx.FieldWriteInt(2);
            fbx.FieldWriteEnd();
            // Four values of different types in one field: string, integer, double and integer
            // array. TypedReadsCheckTheType reads them in this order.
            fbx.FieldWriteBegin("Mixed");
            fbx.FieldWriteString("text");
            fbx.FieldWriteInt(12);
            fbx.FieldWriteDouble(2.5);
            const int values[] = {4, 5};
            fbx.FieldWriteArrayInt(2, values);
            fbx.FieldWriteEnd();
            fbx.FieldWriteTimeNamed("Time", KTime(KTime::ONE_SECOND / 2));
            // The temporary vector lives until the end of the full expression, so the pointer is
            // valid throughout the call.
            fbx.FieldWriteDoublesNamed("Vector", std::vector<double>{1, 2, 3}.data(), 3);
        }));
        ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path)) << fbx.GetLastErrorString();
    }

    // Members are destroyed in reverse order, so fbx goes before the folder that holds its file.
    TempDir dir;
    std::string path;
    KFbx fbx;
};

// Reading by name keeps a separate position for each name, moved on by each successful
// FieldReadBegin. FieldReadBeginAt picks an instance by its zero-based index, whatever that
// position is.
TEST_P(KFbxFieldAccessTest, InstancesReadInFileOrder) {
    EXPECT_EQ(fbx.FieldGetInstanceCount("Model"), 2);
    EXPECT_EQ(fbx.FieldGetInstanceCount("Missing"), 0);
    for (const char* name : {"Model::First", "Model::Second"}) {
        ASSERT_TRUE(fbx.FieldReadBegin("Model"));
        EXPECT_STREQ(fbx.FieldReadString(), name);
        fbx.FieldReadEnd();
    }
    EXPECT_FALSE(fbx.FieldReadBegin("Model")) << "every instance was read";
    EXPECT_EQ(fbx.FieldReadIntNamed("Other", 0), 7) << "names are read independently";
    // The first-to-last reading of "Model" is used up here, and an explicit index still works.
    ASSERT_TRUE(fbx.FieldReadBeginAt("Model", 1));
    EXPECT_STREQ(fbx.FieldReadString(), "Model::Second");
    EXPECT_FALSE(fbx.FieldReadBeginAt("Model", 2));
    // Resetting works with a field still open, and the next read by name starts again from the
    // first instance.
    fbx.FieldReadResetPosition();
    ASSERT_TRUE(fbx.FieldReadBegin("Model"));
    EXPECT_STREQ(fbx.FieldReadString(), "Model::First");
}

TEST_P(KFbxFieldAccessTest, NamedReadsOfMissingNamesGiveTheDefaults) {
    // A field is left open during the named reads, to show that they neither need its values nor
    // disturb its position.
    ASSERT_TRUE(fbx.FieldReadBegin("Model"));
    EXPECT_EQ(fbx.FieldReadIntNamed("Missing", -9), -9);
    EXPECT_STREQ(fbx.FieldReadStringNamed("Missing", "fallback"), "fallback");
    EXPECT_EQ(fbx.FieldReadDoubleNamed("Missing", 0.5), 0.5);
    EXPECT_EQ(fbx.FieldReadInt64Named("Missing", -1), -1);
    EXPECT_TRUE(fbx.FieldReadBoolNamed("Missing", true));
    EXPECT_EQ(fbx.FieldReadCharNamed("Missing", 'q'), 'q');
    EXPECT_EQ(fbx.FieldReadTimeNamed("Missing").Get(), 0);
    // Where the name is missing all three defaults are copied; where "Vector" exists below, its
    // own 1, 2, 3 replace them.
    const double defaults[3] = {7, 8, 9};
    double values[3] = {};
    fbx.FieldRead3DoublesNamed("Missing", values, defaults);
    EXPECT_EQ(values[2], 9.0);
    EXPECT_STREQ(fbx.FieldReadString(), "Model::First") << "the open field did not move";
    fbx.FieldRead3DoublesNamed("Vector", values, defaults);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[2], 3.0);
    EXPECT_EQ(fbx.FieldReadTimeNamed("Time").Get(), KTime::ONE_SECOND / 2);
}

// Reading beyond the values is no failure: it gives 0 or an empty string, and the position still
// moves on.
TEST_P(KFbxFieldAccessTest, ReadsPastTheLastValue) {
    ASSERT_TRUE(fbx.FieldReadBegin("Model"));
    EXPECT_EQ(fbx.FieldGetValueCount(), 2);
    fbx.FieldReadString();
    EXPECT_EQ(fbx.FieldReadInt(), 1);
    EXPECT_EQ(fbx.FieldGetRemainingValueCount(), 0);
    EXPECT_EQ(fbx.FieldReadInt(), 0);
    EXPECT_STREQ(fbx.FieldReadString(), "");
    // Four reads were made on two values, so the remainder is 2 - 4. Callers must therefore test
    // for greater than zero, not for nonzero.
    EXPECT_EQ(fbx.FieldGetRemainingValueCount(), -2);
    // Asking for the type past the end still gives an answer, the string type.
    EXPECT_EQ(fbx.FieldGetValueType(), 'S');
    fbx.FieldReadEnd();
    EXPECT_FALSE(fbx.FieldReadBlockBegin()) << "no open field";
}

TEST_P(KFbxFieldAccessTest, TypedReadsCheckTheType) {
    // The protected form counts as binary here, since its values keep their types too.
    const bool binary = GetParam() != FbxForm::Ascii;
    ASSERT_TRUE(fbx.FieldReadBegin("Mixed"));
    EXPECT_EQ(fbx.FieldGetValueType(), 'S');
    // The refused read still uses up the string, so the next read meets the integer 12. Scalars
    // differ in this from arrays, which stay in place when refused.
    EXPECT_EQ(fbx.FieldReadInt(), 0) << "a string is no number";
    if (binary) {
        EXPECT_STREQ(fbx.FieldReadString(), "") << "an integer is no string";
        EXPECT_EQ(fbx.FieldReadDouble(), 2.5);
    } else {
        // In ASCII the number is stored as text, so it can be read as a string.
        EXPECT_STREQ(fbx.FieldReadString(), "12");
        EXPECT_EQ(fbx.FieldReadDouble(), 2.5);
    }
    // Binary arrays report their element type, while ASCII has a single code for arrays.
    EXPECT_EQ(fbx.FieldGetValueType(), binary ? 'i' : 'a');
    int count = -1;
    const double* converted = fbx.FieldReadDoubleArray(count);
    if (!binary) {
        // ASCII arrays carry no element type: their texts convert.
        ASSERT_EQ(count, 2);
        EXPECT_EQ(converted[1], 5.0);
    } else {
        EXPECT_EQ(count, 0) << "ints are not doubles";
        EXPECT_EQ(fbx.FieldGetRemainingValueCount(), 1) << "a refused array read does not move";
        const int32_t* values = fbx.FieldReadIntArray(count);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(values[1], 5);
    }
}

// Reals read where integers are wanted (a damaged or hand-written file) keep their whole part
// within the integer's range and take its nearest end beyond it; NaN reads as 0.
TEST_P(KFbxFieldAccessTest, RealsReadAsIntegersStayInTheIntegersRange) {
    // 3e9 is beyond INT32_MAX (2147483647) and must be held there, while a plain conversion of
    // such a value is undefined in C++. The last entry is exactly INT32_MAX and must pass
    // unchanged.
    std::vector<double> reals = {2.7, -2.7, 1e300, -1e300, 3e9, -3e9, 2147483647.0};
    std::vector<int32_t> expected = {2, -2, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
    // NaN is tried in the Binary form alone; the other two forms check the seven finite values.
    if (GetParam() == FbxForm::Binary) {
        reals.push_back(std::nan(""));
        expected.push_back(0);
    }
    const std::string realsPath = dir / "reals.fbx";
    ASSERT_TRUE(QOR::Test::WriteFbx(realsPath, GetParam(), [&](KFbx& out) {
        out.FieldWriteBegin("Reals");
        out.FieldWriteArrayDouble(int(reals.size()), reals.data());
        out.FieldWriteEnd();
    }));
    KFbx in;
    ASSERT_TRUE(QOR::Test::OpenFbx(in, realsPath)) << in.GetLastErrorString();
    // The field is looked up by name and converted to the element type asked for, here from
    // doubles to int32_t.
    const KFbxFieldNumbers<int32_t> numbers(in, "Reals");
    ASSERT_TRUE(numbers.Found());
    EXPECT_EQ(numbers.ToVector(), expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, KFbxFieldAccessTest,
                         ::testing::Values(FbxForm::Binary, FbxForm::Ascii, FbxForm::Protected),
                         [](const auto& info) {
                             return info.param == FbxForm::Binary  ? "Binary"
                                    : info.param == FbxForm::Ascii ? "Ascii"
                                                                   : "Protected";
                         });

// Version 1.0 in the header comment becomes section version 1000, and in such an old section a
// time is a number of seconds: 1.5 reads as three halves of ONE_SECOND.
TEST(KFbxFieldWriteTest, TimesFollowTheSectionVersion) {
    TempDir dir;
    const std::string path = dir.Write("old.fbx", "; FBX 1.0 project file\nTime: 1.5\n");
    KFbx fbx;
    ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr));
    EXPECT_EQ(fbx.GetSectionVersion(0), 1000);
    EXPECT_EQ(fbx.FieldReadTimeNamed("Time").Get(), KTime::ONE_SECOND * 3 / 2) << "seconds";
}

// An error stays until it is cleared, and writes made meanwhile are dropped. The order of steps
// matters: each Clear opens the way for the next mistake, and the file is searched at the end for
// what got through.
TEST(KFbxFieldWriteTest, WriteErrorsAreSticky) {
    TempDir dir;
    for (const bool binary : {true, false}) {
        const std::string path = dir / (binary ? "sticky.fbx" : "sticky.txt.fbx");
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        ASSERT_TRUE(fbx.ProjectCreate(path.c_str(), nullptr, 7100, binary, false));
        ASSERT_TRUE(fbx.CreateFile());
        // A value with no field open raises the first error.
        fbx.FieldWriteInt(5);
        EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eInvalidData);
        EXPECT_STREQ(fbx.GetLastErrorString(), "Write field error : Field not opened");
        // Dropped because the error above still stands, so the name must not appear in the file.
        fbx.FieldWriteBegin("Ignored");
        fbx.FieldWriteEnd();
        fbx.GetError().Clear();
        // Ending with no field open must leave no error behind, or "First" would be dropped just
        // as "Ignored" was.
        fbx.FieldWriteEnd();
        fbx.FieldWriteBegin("First");
        // A second field may not begin while the first is open without a block. The error is
        // reported, yet the name is still written.
        fbx.FieldWriteBegin("Second");
        EXPECT_STREQ(fbx.GetLastErrorString(), "Begin Field error last field not closed");
        fbx.GetError().Clear();
        fbx.FieldWriteEnd();
        fbx.FieldWriteBegin("Null");
        fbx.FieldWriteString(static_cast<const char*>(nullptr));
        EXPECT_STREQ(fbx.GetLastErrorString(), "Write field error : NULL value");
        // Without this the FieldWriteEnd that closes "Null" would be dropped.
        fbx.GetError().Clear();
        fbx.FieldWriteEnd();
        // The project is closed before its bytes are read back.
        fbx.ProjectClose();
        const std::string bytes = TempDir::Read(path);
        EXPECT_EQ(bytes.find("Ignored"), std::string::npos) << "nothing is written after an error";
        EXPECT_NE(bytes.find("Second"), std::string::npos) << "the second field still started";
    }
}

TEST(KFbxFieldWriteTest, ArrayWriteChecks) {
    // Just three integers stand behind the pointer, so the case with 1 << 20 entries of 1025
    // values has to be refused before any element is read. Its size would be 4299161600 bytes,
    // more than 32 bits can hold.
    const int values[] = {1, 2, 3};
    const struct {
        const char* label;
        bool fbx7;
        int count;
        const int* data;
        int valuesPerEntry;
        // Counted in bytes. The last case gives 8 where an entry of three 4-byte integers needs
        // 12; 0 stands for entries without a gap.
        int stride;
        const char* message;
    } cases[] = {
        {"negative count", true, -1, values, 1, 0, "Write Array Count : negative count"},
        {"null data", true, 3, nullptr, 1, 0, "Write Field Error : NULL pointer received"},
        {"before FBX 7", false, 3, values, 1, 0,
         "Write field error : Arrays are not supported in FBX files versions prior to 7.0"},
        {"no value per entry", true, 3, values, 0, 0,
         "Write Array Error : Size must be at least one."},
        {"too many entries", true, 1 << 20, values, 1025, 0,
         "Write Array Error : Attempt to write too many entries in the array."},
        {"stride inside an entry", true, 1, values, 3, 8,
         "Write Array Error : Stride smaller than an entry."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        KFbx fbx;
        // The version passed to ProjectCreate is the same in every case, so this mode alone
        // decides whether arrays are allowed.
        fbx.SetFbx7Mode(c.fbx7);
        ASSERT_TRUE(fbx.ProjectCreate((dir / "a.fbx").c_str(), nullptr, 7100, true, false));
        ASSERT_TRUE(fbx.CreateFile());
        fbx.FieldWriteBegin("Array");
        fbx.FieldWriteArrayInt(c.count, c.data, c.valuesPerEntry, c.stride);
        EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eInvalidData) << c.label;
        EXPECT_STREQ(fbx.GetLastErrorString(), c.message) << c.label;
    }
}

// A file that stands near 4 GiB without holding the bytes: writes only move its position.
class FarFile : public KFile {
public:
    // The object is never opened, so the open kind is set directly to look like a file open for
    // both reading and writing.
    explicit FarFile(int64_t position) : mPosition(position) { mOpenKind = eREAD_WRITE; }
    size_t Write(const void*, size_t count) override {
        mPosition += int64_t(count);
        // The end is remembered apart from the position, so writing at an earlier place does not
        // pull it back.
        mEnd = std::max(mEnd, mPosition);
        return count;
    }
    int Seek(int origin, int64_t offset) override {
        // Origin 2 counts from the end, 1 from the current position, and other values from the
        // start. Until something is written the end is 0, not the position given to the
        // constructor.
        mPosition = origin == 2 ? mEnd + offset : origin == 1 ? mPosition + offset : offset;
        return 0;
    }
    int64_t Tell() override { return mPosition; }
    bool IsOpen() const override { return true; }
    int GetError() override { return 0; }

private:
    int64_t mPosition;
    int64_t mEnd = 0;
};

TEST(KFbxFieldWriteTest, RecordsPastFourGibibytesFailInsteadOfWrapping) {
    // 100 bytes are left for the whole record. A payload of 40 leaves 60 for the header, name and
    // closing null record; a payload of 90 leaves 10, which is too few.
    const int64_t nearEnd = KFbxFileImpl::MAX_OFFSET - 100;
    const struct {
        const char* label;
        int64_t start;
        int payload;  // bytes of a raw value
        bool fails;
    } cases[] = {{"fits", nearEnd, 40, false},
                 {"values beyond", nearEnd, 90, true},
                 {"record starting beyond", KFbxFileImpl::MAX_OFFSET + 10, 1, true}};
    for (const auto& c : cases) {
        FarFile file(c.start);
        KFbxFileImpl impl;
        // Both pointers refer to one object, so it is deleted once below and both are then
        // cleared.
        impl.mStreamOwner = new KChainedFile;
        impl.mStream = impl.mStreamOwner;
        impl.mStreamOwner->Attach(&file);
        impl.mBinary = true;
        impl.FieldWriteBegin("R");
        // The record that starts beyond the limit already fails in FieldWriteBegin, and the value
        // steps are then skipped.
        if (!impl.HasError()) {
            impl.BeginValue();
            const std::string bytes(size_t(c.payload), 'b');
            // The length is a little-endian 32-bit number with only its low byte filled in, so
            // payloads in the table must stay below 256.
            uint8_t length[4] = {uint8_t(c.payload), 0, 0, 0};
            impl.WriteBinaryValue('R', length, 4, bytes.data(), bytes.size());
            impl.FieldWriteEnd();
            impl.WriteNullRecord();
        }
        EXPECT_EQ(impl.HasError(), c.fails) << c.label;
        if (c.fails) EXPECT_EQ(impl.mError.GetLastErrorID(), KFbx::eWriteError) << c.label;
        // Deleted while file is still alive, because the chained file was attached to it.
        delete impl.mStreamOwner;
        impl.mStreamOwner = impl.mStream = nullptr;
    }
}

}  // namespace
}  // namespace QOR::Fbx
