/*
 * Checks animation curve objects and the key objects that travel in and out of them. A key is
 * built on its own, copied into a curve by adding or setting it, and read back through the curve
 * or its underlying function curve. Some tests look below the accessors at the stored record, its
 * flags and the function curve's change counter. The fixture supplies the manager that creates the
 * curves.
 */
#include "fbx/animation/KFbxAnimCurve.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "fbx/animation/KFbxAnimCurveKFCurve.h"
#include "support/FbxTestSupport.h"

namespace QOR {
namespace {

using namespace Fbx;
using Attr = KFCurveKeyAttribute;

KTime Sec(double seconds) { return KTime(int64_t(seconds * KTime::ONE_SECOND)); }

class KFbxAnimCurveTest : public Fbx::Test::FbxTest {};

TEST_F(KFbxAnimCurveTest, CurveObjectsHoldAFunctionCurveWithTheirSettings) {
    KFbxAnimCurve* curve = KFbxAnimCurve::Create(manager, "curve");
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(curve->GetClassId() == KFbxAnimCurve::ClassId);
    EXPECT_NE(KFbxCast<KFbxAnimCurveKFCurve>(curve), nullptr);
    EXPECT_EQ(curve->GetPreExtrapolation(), 1);
    curve->SetPostExtrapolation(4);
    curve->SetPostExtrapolationCount(-1);
    KFCurve* function = curve->GetKFCurve();
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->GetPostExtrapolation(), 4);
    EXPECT_EQ(function->GetPostExtrapolationCount(), -1);

    KFbxAnimCurveKey key(Sec(10), 1.0f);
    key.SetInterpolation(Attr::LINEAR);
    EXPECT_EQ(curve->KeyAdd(key.GetTime(), key), 0);
    KTime start, stop;
    // One key spans no interval, so the call fails until a second key exists.
    EXPECT_FALSE(curve->GetTimeInterval(start, stop));
    key.SetTime(Sec(30));
    key.SetValue(3.0f);
    EXPECT_EQ(curve->KeyAdd(key.GetTime(), key), 1);
    ASSERT_TRUE(curve->GetTimeInterval(start, stop));
    EXPECT_EQ(start.Get(), Sec(10).Get());
    EXPECT_EQ(stop.Get(), Sec(30).Get());
    // The line from (10 s, 1) to (30 s, 3) rises 0.1 a second: 1 + 10 x 0.1 = 2 here, and 3 + 20 x
    // 0.1 = 5 at 50 s.
    EXPECT_FLOAT_EQ(curve->Evaluate(Sec(20)), 2.0f);
    EXPECT_FLOAT_EQ(curve->Evaluate(Sec(50)), 5.0f);  // keeps the slope after the last key

    // A key object is a copy.
    KFbxAnimCurveKey copy = curve->KeyGet(0);
    copy.SetValue(-7.0f);
    EXPECT_EQ(curve->KeyGetValue(0), 1.0f);
    ASSERT_TRUE(curve->KeySet(0, copy));
    EXPECT_EQ(curve->KeyGetValue(0), -7.0f);
    curve->Destroy();
}

TEST_F(KFbxAnimCurveTest, KeyObjectsKeepTheirRecordExactly) {
    KFbxAnimCurveKey key;
    const KFCurveKeyInfo info = key.ToInfo();
    EXPECT_EQ(info.mFlags, 0x2108u);
    EXPECT_EQ(key.GetDataFloat(2), float(3333 / 9999.0));
    // Weights are stored as whole 9999ths and held within 1 to 9899, so 2.0 and 0.0 both end at a
    // bound.
    key.SetDataFloat(2, 2.0f);
    EXPECT_EQ(key.GetImpl()->mRecord.mWeight[0], 9899);
    key.SetDataFloat(2, 0.0f);
    EXPECT_EQ(key.GetImpl()->mRecord.mWeight[0], 1);
    key.SetTCB(Sec(1), 2.0f, 0.1f, 0.2f, -0.3f);
    EXPECT_EQ(key.GetDataFloat(2), -0.3f);
    // A TCB key keeps plain floats in this slot. As a weight, 0.75 would become 7499 / 9999 and
    // fail the exact comparison.
    key.SetDataFloat(2, 0.75f);
    EXPECT_EQ(key.GetDataFloat(2), 0.75f);
    EXPECT_EQ(key.GetTangentMode(), Attr::TCB);
}

TEST_F(KFbxAnimCurveTest, UnchangedAttributesSendNoEvent) {
    KFbxAnimCurve* curve = KFbxAnimCurve::Create(manager, "curve");
    KFbxAnimCurveKey key(Sec(0), 1.0f);
    curve->KeyAdd(key.GetTime(), key);
    KFCurve* function = curve->GetKFCurve();
    const uint32_t before = function->GetChangeCounter();
    // A new key is already unbroken and cubic, so these two writes change nothing and must leave
    // the counter alone.
    curve->KeySetBreak(0, false);
    curve->KeySetInterpolation(0, Attr::CUBIC);
    EXPECT_EQ(function->GetChangeCounter(), before);
    curve->KeySetBreak(0, true);
    EXPECT_NE(function->GetChangeCounter(), before);
    EXPECT_TRUE(curve->KeyGetBreak(0));
    curve->Destroy();
}

void ExpectSameKey(const KFCurveKeyInfo& a, const KFCurveKeyInfo& b) {
    EXPECT_EQ(a.mTime.Get(), b.mTime.Get());
    // Comparing bits tells 0.0 from -0.0, which a float comparison would treat as equal.
    EXPECT_EQ(std::bit_cast<uint32_t>(a.mValue), std::bit_cast<uint32_t>(b.mValue));
    EXPECT_EQ(a.mFlags, b.mFlags);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(a.mData[n], b.mData[n]) << "data word " << n;
}

// A default key is made without a key record; it must be the key a new key object holds,
// whether it is added anew or replaces a key of its time.
TEST_F(KFbxAnimCurveTest, DefaultKeysAreTheKeysOfNewKeyObjects) {
    const struct {
        double seconds;
        float value;
    } cases[] = {{0.0, 0.0f}, {1.5, -2.25f}, {-3.0, 1e30f}};
    for (const auto& c : cases)
        ExpectSameKey(KFbxAnimCurveKey::DefaultInfo(Sec(c.seconds), c.value),
                      KFbxAnimCurveKey(Sec(c.seconds), c.value).ToInfo());

    KFbxAnimCurve* curve = KFbxAnimCurve::Create(manager, "curve");
    KFbxAnimCurveKey tcb;
    // Starting from a TCB key makes leftovers visible: the default key added later at 1 s must
    // replace all of its data and keep the count at 2.
    tcb.SetTCB(Sec(1), 4.0f, 0.1f, 0.2f, 0.3f);
    curve->KeyAdd(tcb.GetTime(), tcb);
    int hint = 0;
    EXPECT_EQ(curve->KeyAddDefault(Sec(2), &hint), 1);
    EXPECT_EQ(hint, 1);
    EXPECT_EQ(curve->KeyAddDefault(Sec(1)), 0);
    ASSERT_EQ(curve->KeyGetCount(), 2);
    for (int k = 0; k < 2; ++k)
        ExpectSameKey(curve->KeyGet(k).ToInfo(), KFbxAnimCurveKey(Sec(k + 1)).ToInfo());
    curve->Destroy();
}

}  // namespace
}  // namespace QOR
