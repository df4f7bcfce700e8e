/*
 * Checks that editing an animation curve changes just what the edit asks for. The shape tests
 * sample a curve, insert a key and sample again at the same times, so the inserted key must split
 * its segment without bending it. The removal tests follow which keys survive and how many storage
 * blocks return to a pool shared between curves. The remaining tests cover copies, which share
 * attribute records until one is changed, and the replacement of a time span by keys from another
 * curve.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveStorage.h"

namespace QOR {
namespace {

using Fbx::KFCurve;
using Fbx::KFCurveKeyInfo;
using Fbx::KTime;
using Attr = Fbx::KFCurveKeyAttribute;

// Rounds to the nearest tick, so equal seconds give equal times; finding an existing key again by
// its time depends on that.
KTime Sec(double seconds) { return KTime(int64_t(std::llround(seconds * KTime::ONE_SECOND))); }

// A key stores both slopes of the segment that starts at it: its own outgoing one and the incoming
// one of the next key. The nextIn given for one key therefore shapes the curve up to the key added
// after it.
void AddUser(KFCurve& curve, double t, float v, float out, float nextIn,
             uint32_t mode = Attr::USER) {
    KFCurveKeyInfo info;
    info.Set(Sec(t), v, Attr::CUBIC, mode, out, nextIn, 0, 1.0f / 3, 1.0f / 3, 0, 0);
    curve.KeyAdd(info.mTime, info);
}

TEST(KFCurveEdit, InsertingKeepsTheShapeOfAUserSegment) {
    KFCurve curve;
    AddUser(curve, 0, 0.0f, 2.0f, -1.0f);
    AddUser(curve, 2, 1.0f, -1.0f, 0.0f);
    std::vector<float> before;
    // Sampling starts before the first key and runs past the last, so the ends outside the keys
    // are compared too. The loop after the insertion repeats the same additions and hits identical
    // times.
    for (double t = -0.5; t < 2.5; t += 0.01) before.push_back(curve.Evaluate(Sec(t)));
    EXPECT_EQ(curve.KeyInsert(Sec(0.7)), 1);
    ASSERT_EQ(curve.KeyGetCount(), 3);
    size_t i = 0;
    for (double t = -0.5; t < 2.5; t += 0.01, ++i)
        EXPECT_NEAR(curve.Evaluate(Sec(t)), before[i], 2e-5) << t;
    // An existing time gives that key; a later time appends an auto key at the curve value.
    EXPECT_EQ(curve.KeyInsert(Sec(0.7)), 1);
    EXPECT_EQ(curve.KeyInsert(Sec(3)), 3);
    EXPECT_EQ(curve.KeyGetTangentMode(3), Attr::AUTO);
    EXPECT_FLOAT_EQ(curve.KeyGetValue(3), 1.0f);
}

TEST(KFCurveEdit, ShapeKeepingKeysInWeightedAndAutoSegments) {
    struct Case {
        const char* name;
        uint32_t mode, weighted;
    };
    for (const Case& c :
         {Case{"weighted user", Attr::USER, Attr::WEIGHTED}, Case{"auto", Attr::AUTO, 0u}}) {
        KFCurve curve;
        const double times[] = {0.0, 1.0, 2.5, 3.0};
        const float values[] = {0.0f, 2.0f, -1.0f, 0.5f};
        for (int i = 0; i < 4; ++i) {
            KFCurveKeyInfo info;
            // Unbroken user keys: each key's slope on both sides.
            const float slope = c.mode == Attr::USER ? 0.8f - 0.3f * i : 0.0f;
            // This is the slope formula for key i + 1, so both sides of a key agree: key 0 leaves
            // with 0.8 and arrives at key 1 with 0.5, the slope key 1 leaves with.
            const float nextSlope = c.mode == Attr::USER ? 0.8f - 0.3f * (i + 1) : 0.0f;
            info.Set(Sec(times[i]), values[i], Attr::CUBIC, c.mode, slope, nextSlope, c.weighted,
                     0.2f, 0.6f, 0, 0);
            curve.KeyAdd(info.mTime, info);
            curve.KeySetTangentMode(i, c.mode, true);
        }
        std::vector<float> before;
        for (double t = 0.0; t < 3.0; t += 0.01) before.push_back(curve.Evaluate(Sec(t)));
        // CandidateKey takes no time for the new key, so this call has to come first to set it.
        // 1.7 lies between the keys at 1.0 and 2.5, hence index 2 below.
        curve.CandidateEvaluate(Sec(1.7));
        int index = -1;
        ASSERT_TRUE(curve.CandidateKey(&index, Attr::CUBIC, c.mode, KFCurve::CONTINUITY_KEEP_SHAPE,
                                       true, KTime(KTime::INFINITE)));
        EXPECT_EQ(index, 2);
        if (c.weighted) {
            // The new key splits the segment of key 1, and both halves have to stay weighted to
            // keep the shape.
            EXPECT_EQ(curve.KeyGetTangentWeightMode(1), Attr::WEIGHTED);
            EXPECT_EQ(curve.KeyGetTangentWeightMode(2), Attr::WEIGHTED);
        }
        size_t i = 0;
        for (double t = 0.0; t < 3.0; t += 0.01, ++i)
            EXPECT_NEAR(curve.Evaluate(Sec(t)), before[i], 1e-4) << c.name << " at " << t;
        // Not over an existing key.
        curve.CandidateEvaluate(Sec(1.0));
        EXPECT_FALSE(curve.CandidateKey(nullptr, Attr::CUBIC, c.mode,
                                        KFCurve::CONTINUITY_KEEP_SHAPE, true,
                                        KTime(KTime::INFINITE)));
    }
}

TEST(KFCurveEdit, RemovingTimeSpansSparesOrTakesTheEnds) {
    for (bool inclusive : {false, true}) {
        KFCurve curve;
        // Each value equals its key's time, so the values left over tell which keys survived.
        for (double t : {0.0, 1.0, 1.5, 2.0, 3.0}) curve.KeyAppendFast(Sec(t), float(t));
        EXPECT_TRUE(curve.KeyRemoveTimeSpan(Sec(1), Sec(2), inclusive));
        std::vector<float> left;
        for (int i = 0; i < curve.KeyGetCount(); ++i) left.push_back(curve.KeyGetValue(i));
        EXPECT_EQ(left, inclusive ? std::vector<float>({0.0f, 3.0f})
                                  : std::vector<float>({0.0f, 1.0f, 2.0f, 3.0f}));
    }
    KFCurve empty;
    EXPECT_FALSE(empty.KeyRemoveRange(0, 0));
}

// Removing a long range gives the blocks it emptied back to the pool; the curve grows again
// afterwards.
TEST(KFCurveEdit, RemovingARangeGivesItsBlocksBack) {
    KFCurve curve;  // the pools live while a curve does
    Fbx::KFCurveBlockPool* pool = Fbx::KFCurveStorage::Blocks();
    ASSERT_NE(pool, nullptr);
    // At 64 keys a block, 320 keys fill exactly five blocks.
    for (int i = 0; i < 320; ++i) curve.KeyAppendFast(Sec(i), float(i));
    const int inUse = pool->GetBlocksInUse();
    // Keys 10 to 250 cover blocks 1 and 2 (keys 64 to 191) whole.
    EXPECT_TRUE(curve.KeyRemoveRange(10, 250));
    EXPECT_EQ(pool->GetBlocksInUse(), inUse - 2);
    // Both ends of the range are removed: 250 - 10 + 1 = 241 keys go and 79 stay, with old key 251
    // moving up to index 10.
    ASSERT_EQ(curve.KeyGetCount(), 79);
    EXPECT_EQ(curve.KeyGetValue(9), 9.0f);
    EXPECT_EQ(curve.KeyGetValue(10), 251.0f);
    EXPECT_EQ(curve.KeyGetValue(78), 319.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(Sec(280)), 280.0f);
    // A range inside one block frees none.
    EXPECT_TRUE(curve.KeyRemoveRange(20, 30));
    EXPECT_EQ(pool->GetBlocksInUse(), inUse - 2);
    for (int i = 320; i < 600; ++i) curve.KeyAppendFast(Sec(i), float(i));
    // The second removal took 11 keys and left 68; 280 appended ones make 348.
    ASSERT_EQ(curve.KeyGetCount(), 348);
    EXPECT_EQ(curve.KeyGetValue(347), 599.0f);
    curve.KeyClear();
    // inUse was read while this curve held five blocks, so clearing must return those and also
    // what it grew since.
    EXPECT_EQ(pool->GetBlocksInUse(), inUse - 5);
}

TEST(KFCurveEdit, CopiesShareRecordsUntilChanged) {
    KFCurve source;
    AddUser(source, 0, 0.0f, 1.0f, 1.0f);
    AddUser(source, 1, 1.0f, 1.0f, 1.0f);
    KFCurve copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.KeyPeekAttribute(0), source.KeyPeekAttribute(0));
    // Changing the copy has to give it a record of its own first; otherwise the source's slope
    // would change with it.
    copy.KeySetDataFloat(0, 0, 5.0f);
    EXPECT_NE(copy.KeyPeekAttribute(0), source.KeyPeekAttribute(0));
    EXPECT_EQ(source.KeyGetDataFloat(0, 0), 1.0f);
    KFCurve* whole = source.Copy(KTime(KFCurve::OPEN_START), KTime(KFCurve::OPEN_STOP));
    EXPECT_EQ(whole->KeyGetCount(), 2);
    // The two keys lie exactly on the bounds of this span and neither is copied, whereas the open
    // bounds above take both.
    KFCurve* part = source.Copy(Sec(0), Sec(1));
    EXPECT_EQ(part->KeyGetCount(), 0);
    // Copy returns a raw pointer, which the caller has to release this way.
    Fbx::KFCurveDestroy(whole);
    Fbx::KFCurveDestroy(part);
}

TEST(KFCurveEdit, ReplacingASpan) {
    // A source without keys in the span leaves a flat step at its default value.
    KFCurve target;
    for (double t : {0.0, 1.0, 2.0, 3.0, 4.0}) target.KeyAppendFast(Sec(t), float(t));
    KFCurve blank;
    blank.SetValue(9.0f);
    target.Replace(blank, Sec(1.5), Sec(2.5), true, true, KTime(0));
    EXPECT_FLOAT_EQ(target.Evaluate(Sec(1.5)), 9.0f);
    EXPECT_FLOAT_EQ(target.Evaluate(Sec(2.0)), 9.0f);
    EXPECT_FLOAT_EQ(target.Evaluate(Sec(2.5)), 9.0f);
    EXPECT_FLOAT_EQ(target.Evaluate(Sec(0.0)), 0.0f);
    EXPECT_FLOAT_EQ(target.Evaluate(Sec(4.0)), 4.0f);

    // Offsets inside the span, with and without negation (broken user keys: the incoming
    // derivative that the span's start takes over leaves their outgoing one alone).
    KFCurve source;
    AddUser(source, 1, 3.0f, 2.0f, 0.5f, Attr::USER | Attr::BREAK);
    AddUser(source, 2, 3.0f, 0.5f, 0.0f, Attr::USER | Attr::BREAK);
    struct Case {
        float offset;
        bool negate;
        float value, derivative;
    };
    // Negation subtracts the source from the offset: 10 - 3 = 7, and the slope 2 becomes -2.
    // Without it the sum is 10 + 3 = 13 and the slope stays. With offset 0 the negate flag has no
    // effect, so value 3 and slope 2 come through unchanged.
    for (const Case& c : {Case{0.0f, true, 3.0f, 2.0f}, Case{10.0f, true, 7.0f, -2.0f},
                          Case{10.0f, false, 13.0f, 2.0f}}) {
        KFCurve edited;
        for (double t : {0.0, 3.0}) edited.KeyAppendFast(Sec(t), 0.0f);
        edited.ReplaceAddingValue(source, Sec(1), Sec(2), c.offset, 0.0f, c.negate, false, true,
                                  false, KTime(0));
        // The keys at 0 and 3 lie outside the span and stay; the span adds one key at each of its
        // ends, 1 and 2.
        ASSERT_EQ(edited.KeyGetCount(), 4);
        EXPECT_FLOAT_EQ(edited.KeyGetValue(1), c.value);
        EXPECT_FLOAT_EQ(edited.KeyGetDataFloat(1, 0), c.derivative);
    }
}

}  // namespace
}  // namespace QOR
