/*
 * Stores curves in FBX files, reads them back and checks that keys, attributes and extrapolation
 * survive. The populate functions build the source curves, and a parameterized fixture writes and
 * retrieves them inside a "Curve" block for three file forms. The version given when storing picks
 * the layout: 4004 and 4005 write one list of keys, 4007 writes separate arrays. A second fixture
 * works on single fields, to check what is stored and how damaged input is repaired. Field and
 * block calls have to be closed in the reverse of the order they were opened.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/io/KFbx.h"
#include "support/FbxFieldFiles.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

using Fbx::KFbx;
using Fbx::KFCurve;
using Fbx::KFCurveKeyInfo;
using Fbx::KTime;
using Test::FbxForm;
using Test::TempDir;
using Attr = Fbx::KFCurveKeyAttribute;

// Rounding to whole ticks gives the same tick for the same seconds, so key times can be compared
// exactly after reading.
KTime Sec(double seconds) { return KTime(int64_t(std::llround(seconds * KTime::ONE_SECOND))); }

// Copies the flags and the four raw data words of the attribute, so a key carries the exact bit
// patterns that are compared later.
KFCurveKeyInfo InfoOf(double seconds, float value, const Attr& attribute) {
    KFCurveKeyInfo info;
    info.mTime = Sec(seconds);
    info.mValue = value;
    info.mFlags = attribute.mFlags;
    for (int n = 0; n < 4; ++n) info.mData[n] = attribute.GetWord(n);
    return info;
}

// A curve with a key of every tangent mode, weights, a negative velocity (its word is a NaN
// pattern as a float), a TCB bias, and shared records.
void Populate(KFCurve& curve) {
    Attr attribute;
    attribute.Set(Attr::CUBIC, Attr::USER, 1.5f, -2.0f, Attr::WEIGHTED, 0.2f, 0.7f, 0.5f, -0.01f);
    attribute.mFlags |= Attr::VELOCITY;
    curve.KeyAdd(Sec(0), InfoOf(0, 1.0f, attribute));
    Attr tcb;
    tcb.SetTCB(0.25f, -0.5f, 0.75f);
    curve.KeyAdd(Sec(1), InfoOf(1, 2.0f, tcb));
    Attr automatic;
    automatic.Set(Attr::CUBIC, Attr::AUTO | Attr::BREAK | Attr::CLAMP, 30.0f, -20.0f, 0, 0.3f, 0.3f,
                  0, 0);
    curve.KeyAdd(Sec(2), InfoOf(2, -1.0f, automatic));
    Attr broken;
    broken.Set(Attr::CUBIC, Attr::USER | Attr::BREAK, -3.0f, 4.0f, 0, 0.3f, 0.3f, 0, 0);
    curve.KeyAdd(Sec(2.5), InfoOf(2.5, 0.5f, broken));
    Attr linear;
    linear.Set(Attr::LINEAR, 0, 0, 0, 0, 0.3f, 0.3f, 0, 0);
    Attr constant;
    constant.Set(Attr::CONSTANT, 0, 0, 0, 0, 0.3f, 0.3f, 0, 0);
    constant.mFlags |= Attr::CONSTANT_NEXT;
    // Keys 4 to 6 get equal attributes on purpose: sharing below gives them one record, and the
    // array test expects that record to come back with three users.
    for (int i = 0; i < 3; ++i) curve.KeyAdd(Sec(3 + i), InfoOf(3 + i, float(i), linear));
    curve.KeyAdd(Sec(6), InfoOf(6, 4.0f, constant));
    curve.KeyAppendFast(Sec(7), 3.0f);
    // Sharing comes after the last key is added, so that it covers the whole curve.
    curve.KeyAttrShare(0, curve.KeyGetCount());
    curve.SetValue(0.125f);
    curve.SetPreExtrapolation(3);
    curve.SetPreExtrapolationCount(-1);
    curve.SetPostExtrapolation(4);
    curve.SetPostExtrapolationCount(2);
    const float color[3] = {0.25f, 0.5f, 0.75f};
    curve.SetColor(color);
}

void ExpectSameCurves(const KFCurve& read, const KFCurve& written) {
    // The counts must match before the loop, which uses the same index for both curves. A failure
    // here leaves this function, not the calling test.
    ASSERT_EQ(read.KeyGetCount(), written.KeyGetCount());
    EXPECT_EQ(read.GetValue(), written.GetValue());
    EXPECT_EQ(read.GetPreExtrapolation(), written.GetPreExtrapolation());
    EXPECT_EQ(read.GetPreExtrapolationCount(), written.GetPreExtrapolationCount());
    EXPECT_EQ(read.GetPostExtrapolation(), written.GetPostExtrapolation());
    EXPECT_EQ(read.GetPostExtrapolationCount(), written.GetPostExtrapolationCount());
    for (int i = 0; i < read.KeyGetCount(); ++i) {
        const KFCurveKeyInfo a = read.KeyGet(i), b = written.KeyGet(i);
        EXPECT_EQ(a.mTime.Get(), b.mTime.Get()) << i;
        // Values are compared as bits, so a changed sign of zero or last digit shows up.
        EXPECT_EQ(std::bit_cast<uint32_t>(a.mValue), std::bit_cast<uint32_t>(b.mValue)) << i;
        EXPECT_EQ(a.mFlags, b.mFlags) << i;
        for (int n = 0; n < 4; ++n) EXPECT_EQ(a.mData[n], b.mData[n]) << i << " word " << n;
    }
}

class KFCurveFbxTest : public ::testing::TestWithParam<FbxForm> {
protected:
    // Writes the curve as "Curve" { ... } and reads it back into read.
    void RoundTrip(KFCurve& written, KFCurve& read, int version, bool color = false) {
        // The name is fixed, so a second round trip in the same test writes to the same path.
        const std::string path = dir / "curve.fbx";
        ASSERT_TRUE(QOR::Test::WriteFbx(path, GetParam(), [&](KFbx& fbx) {
            fbx.FieldWriteBegin("Curve");
            fbx.FieldWriteBlockBegin();
            written.FbxStoreLegacy(&fbx, false, color, version);
            fbx.FieldWriteBlockEnd();
            fbx.FieldWriteEnd();
        }));
        KFbx fbx;
        ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
        ASSERT_TRUE(fbx.FieldReadBegin("Curve"));
        ASSERT_TRUE(fbx.FieldReadBlockBegin());
        ASSERT_TRUE(read.Retrieve(&fbx, false, color));
        fbx.FieldReadBlockEnd();
        fbx.FieldReadEnd();
        fbx.ProjectClose();
    }
    // Holds the files of one test, since each test gets its own fixture object.
    TempDir dir;
};

TEST_P(KFCurveFbxTest, KeyArraysCarryEveryAttributeWordBitForBit) {
    KFCurve written, read;
    Populate(written);
    RoundTrip(written, read, 4007, true);
    ExpectSameCurves(read, written);
    EXPECT_EQ(read.GetColor()[1], 0.5f);
    // Runs reproduce the sharing: the three linear keys share one record again.
    EXPECT_EQ(read.KeyPeekAttribute(4), read.KeyPeekAttribute(5));
    // Pointer equality above shows that two keys share a record; the count of 3 shows that the
    // third linear key does too and that no other key joined.
    EXPECT_EQ(read.KeyPeekAttribute(4)->mRefCount, 3);
    // Key 8 was appended without an attribute of its own, and it has to come back on the shared
    // default record, not on a copy.
    EXPECT_EQ(read.KeyPeekAttribute(8), KFCurve::GetDefaultAttribute());
    // The velocity -0.01 is held in steps of 1/9999: -0.01 * 9999 = -99.99 is cut to -99. It was
    // set on key 0 but is read at key 1, because a record also holds the values for arriving at
    // the next key.
    EXPECT_FLOAT_EQ(read.KeyGetLeftTangentVelocity(1), float(-99 / 9999.0));
    int hint = 0;
    for (double t = -10; t < 20; t += 0.03)
        ASSERT_EQ(read.Evaluate(Sec(t), &hint), written.Evaluate(Sec(t))) << t;
}

// Version 4004 writes derivatives in place of auto values, so its curve keeps auto keys
// among auto keys; version 4005 carries the auto values and takes the full curve.
void PopulateDerivatives(KFCurve& curve) {
    // d0 and d1 are auto values for the auto keys and slopes for the user keys.
    struct Key {
        double t;
        float v;
        uint32_t interpolation, tangent;
        float d0, d1;
    };
    for (const Key& k :
         {Key{0, 0, Attr::CUBIC, Attr::AUTO, 0, 0}, Key{1, 2, Attr::CUBIC, Attr::AUTO, 30, -20},
          Key{2, 1, Attr::CUBIC, Attr::AUTO, 0, 1.5f}, Key{3, 3, Attr::CUBIC, Attr::USER, -1, 2},
          Key{4, 0, Attr::CUBIC, Attr::USER | Attr::BREAK, 1, 0}, Key{5, 1, Attr::LINEAR, 0, 0, 0},
          Key{6, 2, Attr::CONSTANT, 0, 0, 0}, Key{7, 0, Attr::LINEAR, 0, 0, 0}}) {
        Attr attribute;
        attribute.Set(k.interpolation, k.tangent, k.d0, k.d1, 0, 0.3f, 0.3f, 0, 0);
        attribute.mFlags &= ~Attr::PLAIN_SLOPE;
        curve.KeyAdd(Sec(k.t), InfoOf(k.t, k.v, attribute));
    }
    Attr tcb;
    tcb.SetTCB(0.25f, -0.5f, 0.75f);
    curve.KeyAdd(Sec(8), InfoOf(8, 1.0f, tcb));
    curve.KeyAdd(Sec(9), InfoOf(9, 3.0f, tcb));
    curve.SetPreExtrapolation(3);
    curve.SetPreExtrapolationCount(-1);
    curve.SetPostExtrapolation(4);
    curve.SetPostExtrapolationCount(2);
}

TEST_P(KFCurveFbxTest, KeyListsOfBothVersionsReadBackTheSameCurve) {
    // List versions are compared by evaluating the curve with a tolerance, not word by word,
    // because 4004 converts auto values to derivatives and so cannot keep the words.
    for (int version : {4004, 4005}) {
        KFCurve written, read;
        if (version == 4004)
            PopulateDerivatives(written);
        else
            Populate(written);
        RoundTrip(written, read, version);
        ASSERT_EQ(read.KeyGetCount(), written.KeyGetCount()) << version;
        EXPECT_EQ(read.GetPostExtrapolation(), 4);
        int hint = 0;
        for (double t = -12; t < 30; t += 0.03)
            ASSERT_NEAR(read.Evaluate(Sec(t), &hint), written.Evaluate(Sec(t)), 1e-4)
                << version << " at " << t;
    }
}

TEST_P(KFCurveFbxTest, ACurveWithoutKeysStoresItsDefaultOnly) {
    KFCurve written, read;
    written.SetValue(3.5f);
    written.SetPreExtrapolation(2);
    // Gives the target a key first, so the test also shows that reading an empty curve removes
    // what was there.
    read.KeyAppendFast(Sec(1), 1.0f);
    RoundTrip(written, read, 4007);
    EXPECT_EQ(read.KeyGetCount(), 0);
    EXPECT_EQ(read.GetValue(), 3.5f);
    // The mode 2 set above is not carried over for a curve without keys; the reader ends with mode
    // 1.
    EXPECT_EQ(read.GetPreExtrapolation(), 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, KFCurveFbxTest,
                         ::testing::Values(FbxForm::Binary, FbxForm::Ascii, FbxForm::Protected),
                         [](const auto& info) {
                             // Test name suffixes may hold letters, digits and underscores and
                             // must differ from each other, so the form names are mapped to plain
                             // words.
                             return std::string(QOR::Test::FormName(info.param)) == "ASCII"
                                        ? std::string("Ascii")
                                    : std::string(QOR::Test::FormName(info.param)) == "binary"
                                        ? std::string("Binary")
                                        : std::string("Protected");
                         });

// Fields written by hand, read by the curve.
class KFCurveFbxFieldsTest : public ::testing::Test {
protected:
    // The body writes its fields at the top level, with no "Curve" block around them, so Retrieve
    // is called right after opening.
    void Read(const std::function<void(KFbx&)>& body, KFCurve& curve,
              FbxForm form = FbxForm::Binary) {
        const std::string path = dir / "fields.fbx";
        ASSERT_TRUE(QOR::Test::WriteFbx(path, form, body));
        KFbx fbx;
        ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
        ASSERT_TRUE(curve.Retrieve(&fbx));
        fbx.ProjectClose();
    }
    TempDir dir;
};

TEST_F(KFCurveFbxFieldsTest, RunsAndExtrapolationBlocksAreWrittenAsStored) {
    KFCurve curve;
    Attr user;
    user.Set(Attr::CUBIC, Attr::USER, 1, 1, 0, 0.3f, 0.3f, 0, 0);
    for (int i = 0; i < 3; ++i) curve.KeyAdd(Sec(i), InfoOf(i, 0.0f, user));
    // Gives the first three keys one record. With the default record of the appended key that
    // makes two runs, of 3 keys and 1 key.
    curve.KeyAttrShare(0, 3);
    curve.KeyAppendFast(Sec(4), 1.0f);
    curve.SetPostExtrapolationCount(2);  // mode 1 with a count: written
    const std::string path = dir / "runs.fbx";
    ASSERT_TRUE(
        QOR::Test::WriteFbx(path, FbxForm::Binary, [&](KFbx& fbx) { curve.FbxStoreLegacy(&fbx); }));
    KFbx fbx;
    ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
    int count = 0;
    ASSERT_TRUE(fbx.FieldReadBegin("KeyAttrFlags"));
    fbx.FieldReadIntArray(count);
    // One entry per run, not per key: four keys give two entries.
    EXPECT_EQ(count, 2);
    fbx.FieldReadEnd();
    ASSERT_TRUE(fbx.FieldReadBegin("KeyAttrRefCount"));
    const int32_t* runs = fbx.FieldReadIntArray(count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(runs[0], 3);
    EXPECT_EQ(runs[1], 1);
    fbx.FieldReadEnd();
    // The settings before the keys were left untouched, so no block is written for them.
    EXPECT_FALSE(fbx.FieldReadBegin("Pre-Extrapolation"));
    ASSERT_TRUE(fbx.FieldReadBegin("Post-Extrapolation"));
    ASSERT_TRUE(fbx.FieldReadBlockBegin());
    // The letter C stands for mode 1, the constant extrapolation.
    EXPECT_EQ(fbx.FieldReadCharNamed("Type"), 'C');
    EXPECT_EQ(fbx.FieldReadIntNamed("Repetition"), 2);
}

TEST_F(KFCurveFbxFieldsTest, KeyListLettersOfEachForm) {
    KFCurve curve;
    Attr constant;
    constant.Set(Attr::CONSTANT, 0, 0, 0, 0, 0.3f, 0.3f, 0, 0);
    constant.mFlags |= Attr::CONSTANT_NEXT;
    Attr linear;
    linear.Set(Attr::LINEAR, 0, 0, 0, 0, 0.3f, 0.3f, 0, 0);
    Attr clamped;
    clamped.Set(Attr::CUBIC, Attr::AUTO | Attr::CLAMP, 0, 0, 0, 0.3f, 0.3f, 0, 0);
    curve.KeyAdd(Sec(0), InfoOf(0, 1.0f, constant));
    curve.KeyAdd(Sec(1), InfoOf(1, 2.0f, linear));
    curve.KeyAdd(Sec(2), InfoOf(2, 3.0f, clamped));
    const std::string path = dir / "list.fbx";
    ASSERT_TRUE(QOR::Test::WriteFbx(
        path, FbxForm::Binary, [&](KFbx& fbx) { curve.FbxStoreLegacy(&fbx, false, false, 4005); }));
    KFbx fbx;
    ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
    EXPECT_EQ(fbx.FieldReadIntNamed("KeyVer"), 4005);
    EXPECT_EQ(fbx.FieldReadIntNamed("KeyCount"), 3);
    ASSERT_TRUE(fbx.FieldReadBegin("Key"));
    std::string letters;
    for (int i = 0; i < 3; ++i) {
        fbx.FieldReadTime();
        fbx.FieldReadDouble();
        // The 'C' here is the type code of a character value, not the letter of a constant key.
        // The loop ends at the next key's time, which is not a character, or at the end of the
        // field.
        while (fbx.FieldGetRemainingValueCount() > 0 && fbx.FieldGetValueType() == 'C')
            letters += fbx.FieldReadChar();
        letters += '|';
    }
    // The first letter gives the interpolation and the lower case ones refine it: n for holding
    // the next value, a for auto and c for clamp.
    EXPECT_EQ(letters, "Cn|L|Uac|");
}

TEST_F(KFCurveFbxFieldsTest, UnreadableKeysAreDroppedAndTheRestKept) {
    KFCurve curve;
    Read(
        [](KFbx& fbx) {
            fbx.FieldWriteDoubleNamed("Default", 1.0);
            fbx.FieldWriteIntNamed("KeyVer", 4005);
            // Counts all four keys, the two bad ones included, so the reader has to step over
            // those and still find the last key.
            fbx.FieldWriteIntNamed("KeyCount", 4);
            fbx.FieldWriteBegin("Key");
            fbx.FieldWriteTime(Sec(1));
            fbx.FieldWriteDouble(1.0);
            fbx.FieldWriteChar('L');
            fbx.FieldWriteTime(Sec(0.5));  // before the first: dropped
            fbx.FieldWriteDouble(5.0);
            fbx.FieldWriteChar('L');
            fbx.FieldWriteTime(Sec(2));
            fbx.FieldWriteDouble(2.0);
            fbx.FieldWriteChar('X');  // unknown letter: dropped
            fbx.FieldWriteTime(Sec(3));
            fbx.FieldWriteDouble(3.0);
            fbx.FieldWriteChar('L');
            fbx.FieldWriteEnd();
        },
        curve);
    ASSERT_EQ(curve.KeyGetCount(), 2);
    EXPECT_EQ(curve.KeyGetValue(0), 1.0f);
    EXPECT_EQ(curve.KeyGetValue(1), 3.0f);
    // One repair is counted for each dropped key.
    EXPECT_EQ(curve.GetRetrieveRepairs(), 2);
}

TEST_F(KFCurveFbxFieldsTest, ArraysWithDoublesOrMissingRunsStillGiveEveryKeyARecord) {
    KFCurve curve;
    Read(
        [](KFbx& fbx) {
            fbx.FieldWriteDoubleNamed("Default", 0.0);
            fbx.FieldWriteIntNamed("KeyVer", 4007);
            const int64_t times[] = {0, KTime::ONE_SECOND, 2 * KTime::ONE_SECOND};
            fbx.FieldWriteBegin("KeyTime");
            fbx.FieldWriteArrayInt64(3, times);
            fbx.FieldWriteEnd();
            const double values[] = {1.0, 2.0, 3.0};
            fbx.FieldWriteBegin("KeyValueDouble");
            fbx.FieldWriteArrayDouble(3, values);
            fbx.FieldWriteEnd();
            // Flags are stored per run, so this single entry has to serve all three keys.
            const int32_t flags[] = {Attr::LINEAR};
            fbx.FieldWriteBegin("KeyAttrFlags");
            fbx.FieldWriteArrayInt(1, flags);
            fbx.FieldWriteEnd();
            const int32_t runs[] = {7};  // more than there are keys
            fbx.FieldWriteBegin("KeyAttrRefCount");
            fbx.FieldWriteArrayInt(1, runs);
            fbx.FieldWriteEnd();
        },
        curve);
    ASSERT_EQ(curve.KeyGetCount(), 3);
    EXPECT_EQ(curve.KeyGetValue(2), 3.0f);
    // The run length of 7 is cut to the three keys that exist.
    EXPECT_EQ(curve.KeyPeekAttribute(0)->mRefCount, 3);
    // Halfway between the values 2 and 3, which shows that the linear flag reached key 1.
    EXPECT_EQ(curve.Evaluate(Sec(1.5)), 2.5f);
    EXPECT_GT(curve.GetRetrieveRepairs(), 0);  // the data words were missing
}

}  // namespace
}  // namespace QOR
