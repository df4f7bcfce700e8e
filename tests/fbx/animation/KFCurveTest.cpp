#include "fbx/animation/KFCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include "fbx/animation/KFCurveStorage.h"

namespace QOR {
namespace {

using Fbx::KFCurve;
using Fbx::KFCurveChangeEvent;
using Fbx::KFCurveKeyAttribute;
using Fbx::KFCurveKeyInfo;
using Fbx::KTime;
using Attr = KFCurveKeyAttribute;

KTime Sec(double seconds) { return KTime(int64_t(std::llround(seconds * KTime::ONE_SECOND))); }

// A key of the given interpolation and tangent mode; data are derivatives or auto values.
KFCurveKeyInfo Info(double seconds, float value, uint32_t interpolation,
                    uint32_t tangent = Attr::AUTO, float data0 = 0.0f, float data1 = 0.0f) {
    KFCurveKeyInfo info;
    info.Set(Sec(seconds), value, interpolation, tangent, data0, data1, 0, 1.0f / 3, 1.0f / 3, 0.0f,
             0.0f);
    return info;
}

void AddLinear(KFCurve& curve, std::initializer_list<std::pair<double, float>> keys) {
    for (const auto& [t, v] : keys) curve.KeyAdd(Sec(t), Info(t, v, Attr::LINEAR));
}

TEST(KFCurveKeys, FindGivesFractionalIndicesAndMovesTheHint) {
    KFCurve curve;
    AddLinear(curve, {{0.0, 0.0f}, {1.0, 10.0f}});
    struct Case {
        double seconds;
        int hintIn;
        double index;
        int hintOut;
    };
    for (const Case& c : {Case{0.25, 0, 0.25, 1}, Case{-1.0, 1, -0.5, 0}, Case{2.0, 0, 1.5, 2},
                          Case{1.0, 0, 1.0, 1}, Case{0.0, 1, 0.0, 0}, Case{0.5, 5, 0.5, 0}}) {
        int hint = c.hintIn;
        EXPECT_DOUBLE_EQ(curve.KeyFind(Sec(c.seconds), &hint), c.index) << c.seconds;
        EXPECT_EQ(hint, c.hintOut) << c.seconds;
    }
    KFCurve empty;
    EXPECT_EQ(empty.KeyFind(Sec(0)), -1.0);
}

TEST(KFCurveKeys, FindFromAnyHintGivesTheSegmentOfTheTime) {
    KFCurve curve;
    for (int i = 0; i < 300; ++i) curve.KeyAppendFast(Sec(i * 0.5 + (i % 3) * 0.1), 0.0f);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int probe = 0; probe < 2000; ++probe) {
        const KTime time(int64_t(next(160000)) * (KTime::ONE_SECOND / 1000) - KTime::ONE_SECOND);
        // The segment by a walk over every key.
        double expected = curve.KeyGetCount() - 0.5;
        if (time.Get() < curve.KeyGetTime(0).Get()) expected = -0.5;
        for (int i = 0; i + 1 < curve.KeyGetCount() && expected == curve.KeyGetCount() - 0.5; ++i) {
            const int64_t a = curve.KeyGetTime(i).Get(), b = curve.KeyGetTime(i + 1).Get();
            if (a <= time.Get() && time.Get() <= b)
                expected = i + double(time.Get() - a) / double(b - a);
        }
        int hint = int(next(320)) - 10;
        const double found = curve.KeyFind(time, &hint);
        EXPECT_NEAR(found, expected, 1e-9) << time.Get();
    }
}

TEST(KFCurveKeys, AddingInsertsInTimeOrderAcrossBlocksAndReplacesEqualTimes) {
    KFCurve curve;
    for (int i = 1; i <= 64; ++i) curve.KeyAdd(Sec(i), Info(i, float(i), Attr::LINEAR));
    EXPECT_EQ(curve.GetCapacity(), 4096);
    // The 65th key goes in front: key 63 moves into slot 0 of the second block.
    EXPECT_EQ(curve.KeyAdd(Sec(0), Info(0, 0.0f, Attr::LINEAR)), 0);
    ASSERT_EQ(curve.KeyGetCount(), 65);
    for (int i = 0; i < 65; ++i) EXPECT_EQ(curve.KeyGetValue(i), float(i)) << i;
    // An existing time is replaced, not added.
    EXPECT_EQ(curve.KeyAdd(Sec(10), Info(10, -1.0f, Attr::CONSTANT)), 10);
    EXPECT_EQ(curve.KeyGetCount(), 65);
    EXPECT_EQ(curve.KeyGetValue(10), -1.0f);
    EXPECT_EQ(curve.KeyGetInterpolation(10), Attr::CONSTANT);
    // Appending refuses earlier times; KeySet refuses to break the order.
    EXPECT_EQ(curve.KeyAppendFast(Sec(3), 1.0f), -1);
    EXPECT_EQ(curve.KeyAppendFast(Sec(64), 1.0f), 65);
    EXPECT_FALSE(curve.KeySet(5, Info(7, 0.0f, Attr::LINEAR)));
    EXPECT_EQ(curve.KeyGetTime(5).Get(), Sec(5).Get());
    EXPECT_EQ(curve.KeyPeekAttribute(65), KFCurve::GetDefaultAttribute());
    // Data words past the key's record read as zero.
    EXPECT_EQ(curve.KeyGetDataFloat(1, 0), 0.0f);
    for (const int word : {-1, 4, 5, 1000})
        EXPECT_EQ(curve.KeyGetDataFloat(10, word), 0.0f) << word;
}

// Keys added in any order, times repeated or not, give the curve of their last values in time
// order, each add answering the key's place (also left as the hint): the same curve as the one
// of those keys added from the last time to the first, where no add lands after every key.
TEST(KFCurveKeys, AddingInAnyOrderMatchesTheKeysAddedBackwards) {
    const std::vector<std::vector<double>> sequences = {
        {0, 1, 2, 3, 4},       {0.5, 0.5, 1, 1, 1, 2}, {3, 2, 1, 0}, {0, 2, 1, 3, 2.5, 4},
        {1, 1, 0, 2, 0, 2, 3}, {-2, -1, 0, -3, 5},     {7},          {0, 10, 5, 11, 12, 1},
        {0, 0.0001, 0.0002}};
    for (size_t s = 0; s < sequences.size(); ++s) {
        const std::vector<double>& times = sequences[s];
        for (const bool withHint : {true, false}) {
            KFCurve curve;
            std::map<int64_t, std::pair<float, uint32_t>> last;
            int hint = 0;
            for (size_t k = 0; k < times.size(); ++k) {
                const float value = float(k) * 1.5f - 2.0f;
                const uint32_t interpolation = k % 2 ? Attr::LINEAR : Attr::CONSTANT;
                last[Sec(times[k]).Get()] = {value, interpolation};
                const int expected =
                    int(std::distance(last.begin(), last.find(Sec(times[k]).Get())));
                const KFCurveKeyInfo info = Info(times[k], value, interpolation);
                EXPECT_EQ(curve.KeyAdd(Sec(times[k]), info, withHint ? &hint : nullptr), expected)
                    << s << " " << k;
                if (withHint) EXPECT_EQ(hint, expected) << s << " " << k;
            }
            KFCurve backwards;
            for (auto key = last.rbegin(); key != last.rend(); ++key)
                backwards.KeyAdd(KTime(key->first),
                                 Info(double(key->first) / double(KTime::ONE_SECOND),
                                      key->second.first, key->second.second));
            ASSERT_EQ(curve.KeyGetCount(), int(last.size())) << s;
            ASSERT_EQ(backwards.KeyGetCount(), int(last.size())) << s;
            int i = 0;
            for (const auto& [time, key] : last) {
                EXPECT_EQ(curve.KeyGetTime(i).Get(), time) << s << " " << i;
                EXPECT_EQ(curve.KeyGetValue(i), key.first) << s << " " << i;
                EXPECT_EQ(curve.KeyGetInterpolation(i), key.second) << s << " " << i;
                EXPECT_EQ(curve.KeyGetFlags(i), backwards.KeyGetFlags(i)) << s << " " << i;
                for (int word = 0; word < 4; ++word)
                    EXPECT_EQ(std::bit_cast<uint32_t>(curve.KeyGetDataFloat(i, word)),
                              std::bit_cast<uint32_t>(backwards.KeyGetDataFloat(i, word)))
                        << s << " " << i;
                ++i;
            }
            for (const double probe : {-4.0, 0.25, 1.0, 6.0, 13.0})
                EXPECT_EQ(curve.Evaluate(Sec(probe)), backwards.Evaluate(Sec(probe))) << s;
        }
    }
}

TEST(KFCurveKeys, SettingAKeyPastTheLastBlockMakesRoomForIt) {
    for (bool fromCurve : {false, true}) {
        KFCurve curve, source;
        curve.KeyAdd(Sec(0), Info(0, 1.0f, Attr::LINEAR));
        source.KeyAdd(Sec(9), Info(9, 9.0f, Attr::CONSTANT));
        ASSERT_EQ(curve.GetCapacity(), 4096);
        // Index 100 lies in the second block, which a curve of one key does not have yet.
        ASSERT_TRUE(fromCurve ? curve.KeySetFromCurve(100, source, 0)
                              : curve.KeySet(100, Info(9, 9.0f, Attr::CONSTANT)));
        ASSERT_EQ(curve.KeyGetCount(), 101);
        EXPECT_EQ(curve.KeyGetValue(0), 1.0f);
        EXPECT_EQ(curve.KeyGetTime(100), Sec(9));
        EXPECT_EQ(curve.KeyGetValue(100), 9.0f);
        EXPECT_EQ(curve.KeyGetInterpolation(100), Attr::CONSTANT);
    }
}

// Every setter by index makes room for a slot past the keys, in the block the curve holds or
// in one it lacks yet.
TEST(KFCurveKeys, EverySetterByIndexMakesRoomForItsSlot) {
    enum Path {
        SET,
        SET_FROM_CURVE,
        SET_TCB,
        SET_PARAMETERS
    };
    for (Path path : {SET, SET_FROM_CURVE, SET_TCB, SET_PARAMETERS}) {
        for (int index : {1, 5, 100}) {
            KFCurve curve, source;
            curve.KeyAdd(Sec(0), Info(0, 1.0f, Attr::LINEAR));
            source.KeyAdd(Sec(9), Info(9, 9.0f, Attr::CONSTANT));
            ASSERT_EQ(curve.GetCapacity(), 4096);
            switch (path) {
                case SET:
                    ASSERT_TRUE(curve.KeySet(index, Info(9, 9.0f, Attr::CONSTANT)));
                    break;
                case SET_FROM_CURVE:
                    ASSERT_TRUE(curve.KeySetFromCurve(index, source, 0));
                    break;
                case SET_TCB:
                    curve.KeySetTCB(index, Sec(9), 9.0f, 0.5f, 0.0f, 0.0f);
                    break;
                case SET_PARAMETERS:
                    curve.KeySetParameters(index, Sec(9), 9.0f, Attr::CONSTANT, 0, 0.0f, 0.0f, 0,
                                           1.0f / 3, 1.0f / 3, 0.0f, 0.0f);
                    break;
            }
            ASSERT_EQ(curve.KeyGetCount(), index + 1) << path << " " << index;
            EXPECT_EQ(curve.KeyGetValue(0), 1.0f);
            EXPECT_EQ(curve.KeyGetTime(index), Sec(9));
            EXPECT_EQ(curve.KeyGetValue(index), 9.0f);
            EXPECT_EQ(curve.KeyGetInterpolation(index),
                      path == SET_TCB ? Attr::CUBIC : Attr::CONSTANT);
            for (int gap = 1; gap < index; ++gap)
                EXPECT_EQ(curve.KeyPeekAttribute(gap), KFCurve::GetDefaultAttribute());
        }
    }
    // Past the capacity, or before the first slot, nothing is written; a source key that the
    // source does not have is not copied either.
    KFCurve curve, source;
    curve.KeyAdd(Sec(0), Info(0, 1.0f, Attr::LINEAR));
    source.KeyAdd(Sec(9), Info(9, 9.0f, Attr::CONSTANT));
    for (const int index : {5000, -1, -64, -65}) {
        SCOPED_TRACE(index);
        curve.KeySetValue(index, 2.0f);
        curve.KeySetTime(index, Sec(3));
        curve.KeySetTCB(index, Sec(9), 9.0f, 0.0f, 0.0f, 0.0f);
        curve.KeySetParameters(index, Sec(9), 9.0f, Attr::CONSTANT, 0, 0.0f, 0.0f, 0, 1.0f / 3,
                               1.0f / 3, 0.0f, 0.0f);
        EXPECT_FALSE(curve.KeySet(index, Info(9, 9.0f, Attr::CONSTANT)));
        EXPECT_FALSE(curve.KeySetFromCurve(index, source, 0));
        ASSERT_EQ(curve.KeyGetCount(), 1);
        EXPECT_EQ(curve.KeyGetTime(0), Sec(0));
        EXPECT_EQ(curve.KeyGetValue(0), 1.0f);
        EXPECT_EQ(curve.KeyGetInterpolation(0), Attr::LINEAR);
    }
    for (const int j : {-1, 1}) EXPECT_FALSE(curve.KeySetFromCurve(1, source, j));
    EXPECT_EQ(curve.KeyGetCount(), 1);
    // An empty curve has no slot before its first either.
    KFCurve empty;
    empty.KeySetValue(-1, 2.0f);
    EXPECT_FALSE(empty.KeySet(-1, Info(9, 9.0f, Attr::CONSTANT)));
    EXPECT_EQ(empty.KeyGetCount(), 0);
}

// A curve's first block grows with its keys; keys keep their places as it does, inserted in
// front, appended or copied, up to and across whole blocks.
TEST(KFCurveKeys, StorageGrowsWithTheKeys) {
    KFCurve one;  // the pools live while a curve does
    Fbx::KFCurveBlockPool* pool = Fbx::KFCurveStorage::Blocks();
    ASSERT_NE(pool, nullptr);
    const int inUse = pool->GetBlocksInUse();
    one.KeyAdd(Sec(1), Info(1, 1.0f, Attr::LINEAR));
    EXPECT_EQ(pool->GetBlocksInUse(), inUse) << "a curve of one key holds no whole block";
    for (int count : {2, 3, 33, 64, 65, 130}) {
        KFCurve front, back, copy;
        for (int i = count - 1; i >= 0; --i)
            front.KeyAdd(Sec(i), Info(i, float(i), i % 2 ? Attr::LINEAR : Attr::CONSTANT));
        for (int i = 0; i < count; ++i) back.KeyAppendFast(Sec(i), float(i));
        copy.CopyFrom(front);
        for (const KFCurve* curve : {&front, &back, &copy}) {
            ASSERT_EQ(curve->KeyGetCount(), count);
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(curve->KeyGetTime(i), Sec(i)) << count << " " << i;
                EXPECT_EQ(curve->KeyGetValue(i), float(i)) << count << " " << i;
            }
        }
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(copy.KeyGetInterpolation(i), i % 2 ? Attr::LINEAR : Attr::CONSTANT);
        front.KeyClear();
        front.KeyAdd(Sec(0), Info(0, 5.0f, Attr::LINEAR));
        EXPECT_EQ(front.KeyGetValue(0), 5.0f);
    }
    EXPECT_EQ(pool->GetBlocksInUse(), inUse) << "every block given back";
}

TEST(KFCurveKeys, RemovingTheOnlyKeyLeavesItsValueAsDefault) {
    KFCurve curve;
    curve.KeyAdd(Sec(1), Info(1, 7.5f, Attr::LINEAR));
    EXPECT_FALSE(curve.KeyRemove(1));
    EXPECT_TRUE(curve.KeyRemove(0));
    EXPECT_EQ(curve.KeyGetCount(), 0);
    EXPECT_EQ(curve.GetValue(), 7.5f);
    EXPECT_EQ(curve.Evaluate(Sec(100)), 7.5f);
}

TEST(KFCurveKeys, RemovingAKeyKeepsTheIncomingTangentOfTheNext) {
    KFCurve curve;
    curve.KeyAdd(Sec(0), Info(0, 0.0f, Attr::CUBIC, Attr::USER, 1.0f, 1.0f));
    curve.KeyAdd(Sec(1), Info(1, 1.0f, Attr::CUBIC, Attr::USER, 1.0f, 4.0f));
    curve.KeyAdd(Sec(2), Info(2, 2.0f, Attr::CUBIC, Attr::USER, 4.0f, 0.0f));
    ASSERT_FLOAT_EQ(curve.KeyGetLeftDerivative(2), 4.0f);
    ASSERT_TRUE(curve.KeyRemove(1));
    EXPECT_FLOAT_EQ(curve.KeyGetLeftDerivative(1), 4.0f);
}

TEST(KFCurveRecords, WeightsAreClampedAndScaledAsStored) {
    KFCurve curve;
    curve.KeyAdd(Sec(0), Info(0, 0.0f, Attr::CUBIC, Attr::USER));
    curve.KeyAdd(Sec(1), Info(1, 1.0f, Attr::CUBIC, Attr::USER));
    struct Case {
        float weight;
        bool adjust;
        int16_t stored;
    };
    for (const Case& c : {Case{0.995f, false, 9899}, Case{0.0f, false, 1}, Case{0.0f, true, 1},
                          Case{0.5f, false, 4999}, Case{0.25f, true, 2499}}) {
        curve.KeySetRightTangentWeight(0, c.weight, c.adjust);
        EXPECT_EQ(curve.KeyPeekAttribute(0)->mWeight[0], c.stored) << c.weight;
        EXPECT_TRUE(curve.KeyIsRightTangentWeighted(0));
    }
    // A small weight with adjusting scales the derivative so the product survives.
    curve.KeySetDataFloat(0, 0, 2.0f);
    curve.KeySetRightTangentWeight(0, 0.00015f, true);
    EXPECT_EQ(curve.KeyPeekAttribute(0)->mWeight[0], 1);
    EXPECT_NEAR(curve.KeyGetDataFloat(0, 0), 2.0f * 0.00015f * 9999.0f, 1e-4);
}

TEST(KFCurveRecords, SharedRecordsAreCopiedBeforeAChangeAndMergedByTheSharingPass) {
    KFCurve curve;
    for (int i = 0; i < 3; ++i) curve.KeyAppendFast(Sec(i), float(i));
    const Attr* shared = KFCurve::GetDefaultAttribute();
    const int references = shared->mRefCount;
    curve.KeySetTangentMode(1, Attr::USER);
    EXPECT_EQ(curve.KeyPeekAttribute(0), shared);
    EXPECT_EQ(curve.KeyPeekAttribute(2), shared);
    EXPECT_NE(curve.KeyPeekAttribute(1), shared);
    EXPECT_EQ(curve.KeyGetTangentMode(1), Attr::USER);
    EXPECT_EQ(shared->mRefCount, references - 1);

    // Three equal records become one with three references.
    KFCurve other;
    for (int i = 0; i < 3; ++i) other.KeyAdd(Sec(i), Info(i, 0.0f, Attr::CUBIC, Attr::USER, 5.0f));
    ASSERT_NE(other.KeyPeekAttribute(0), other.KeyPeekAttribute(1));
    other.KeyAttrShare(0, other.KeyGetCount());
    EXPECT_EQ(other.KeyPeekAttribute(0), other.KeyPeekAttribute(2));
    EXPECT_EQ(other.KeyPeekAttribute(0)->mRefCount, 3);
    // A record equal to the default one ends up on it.
    other.KeyAdd(Sec(3), Info(3, 0.0f, Attr::CUBIC, Attr::AUTO));
    other.KeyAttrShare(0, other.KeyGetCount());
    EXPECT_EQ(other.KeyPeekAttribute(3), KFCurve::GetDefaultAttribute());
}

// Keys added one by one, inside a modification block or each on its own, end with the records
// that the sharing pass gives like neighbours: runs of equal keys past the sharing threshold hold
// one record, each record counts the keys that hold it, and changing one key of a run copies
// its record for that key alone.
TEST(KFCurveRecords, AddedKeysShareTheRecordsOfLikeNeighbours) {
    // 24 linear keys, 4 constant ones, then 4 linear ones again.
    const auto interpolation = [](int i) {
        return i >= 24 && i < 28 ? Attr::CONSTANT : Attr::LINEAR;
    };
    for (const bool block : {true, false}) {
        SCOPED_TRACE(block ? "in one block" : "one by one");
        KFCurve curve;
        if (block) curve.KeyModifyBegin();
        for (int i = 0; i < 32; ++i) curve.KeyAdd(Sec(i), Info(i, float(i), interpolation(i)));
        if (block) curve.KeyModifyEnd();
        // One by one, the keys below the threshold keep records of their own.
        const int firstShared = block ? 0 : 15;
        for (int i = 1; i < 32; ++i) {
            const bool like = interpolation(i) == interpolation(i - 1) && i > firstShared;
            EXPECT_EQ(curve.KeyPeekAttribute(i) == curve.KeyPeekAttribute(i - 1), like) << i;
        }
        std::map<const Attr*, int> holders;
        for (int i = 0; i < 32; ++i) ++holders[curve.KeyPeekAttribute(i)];
        for (const auto& [record, count] : holders) EXPECT_EQ(record->mRefCount, count);
        EXPECT_EQ(curve.KeyPeekAttribute(31)->mRefCount, 4);

        const Attr* run = curve.KeyPeekAttribute(20);
        curve.KeySetInterpolation(20, Attr::CONSTANT);
        EXPECT_EQ(curve.KeyGetInterpolation(20), Attr::CONSTANT);
        EXPECT_NE(curve.KeyPeekAttribute(20), run);
        EXPECT_EQ(curve.KeyPeekAttribute(19), run);
        EXPECT_EQ(curve.KeyGetInterpolation(21), Attr::LINEAR);
    }
}

// The keys, records (and their sharing), events and change count of a curve.
struct CurveState {
    std::vector<KFCurveKeyInfo> keys;
    std::vector<int> firstHolder;  // per key, the first key holding the same record
    std::vector<int> refCounts;
    uint32_t changes = 0;
    int capacity = 0;
};

CurveState StateOf(const KFCurve& curve) {
    CurveState state;
    std::map<const Attr*, int> first;
    for (int i = 0; i < curve.KeyGetCount(); ++i) {
        state.keys.push_back(curve.KeyGet(i));
        const Attr* record = curve.KeyPeekAttribute(i);
        state.firstHolder.push_back(first.emplace(record, i).first->second);
        state.refCounts.push_back(record ? record->mRefCount : -1);
    }
    state.changes = curve.GetChangeCounter();
    state.capacity = curve.GetCapacity();
    return state;
}

void ExpectSameState(const CurveState& a, const CurveState& b) {
    ASSERT_EQ(a.keys.size(), b.keys.size());
    for (size_t i = 0; i < a.keys.size(); ++i) {
        EXPECT_EQ(a.keys[i].mTime, b.keys[i].mTime) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(a.keys[i].mValue),
                  std::bit_cast<uint32_t>(b.keys[i].mValue))
            << i;
        EXPECT_EQ(a.keys[i].mFlags, b.keys[i].mFlags) << i;
        for (int n = 0; n < 4; ++n) EXPECT_EQ(a.keys[i].mData[n], b.keys[i].mData[n]) << i;
    }
    EXPECT_EQ(a.firstHolder, b.firstHolder);
    EXPECT_EQ(a.refCounts, b.refCounts);
    EXPECT_EQ(a.changes, b.changes);
    EXPECT_EQ(a.capacity, b.capacity);
}

struct EventLog {
    std::vector<KFCurveChangeEvent> events;
    static void Record(KFCurve*, KFCurveChangeEvent* event, void* object) {
        static_cast<EventLog*>(object)->events.push_back(*event);
    }
};

// The same events, one for one.
void ExpectSameEvents(const EventLog& log, const EventLog& expected) {
    ASSERT_EQ(log.events.size(), expected.events.size());
    for (size_t e = 0; e < expected.events.size(); ++e) {
        EXPECT_EQ(log.events[e].mFlags, expected.events[e].mFlags) << e;
        EXPECT_EQ(log.events[e].mEventCount, expected.events[e].mEventCount) << e;
        EXPECT_EQ(log.events[e].mFirstKey, expected.events[e].mFirstKey) << e;
        EXPECT_EQ(log.events[e].mLastKey, expected.events[e].mLastKey) << e;
    }
}

// A curve that goes gives back every key's reference, whether its records are shared by runs
// of keys (across blocks) or held by one key; one with a listener tells it of the keys'
// removal and then of its end.
TEST(KFCurveRecords, ACurveThatGoesGivesBackEachKeysReference) {
    EventLog log;
    for (const bool listened : {false, true}) {
        SCOPED_TRACE(listened);
        // The shared records live while a curve does.
        KFCurve other;
        other.KeyAppendFast(Sec(0), 1.0f);
        const Attr* shared = KFCurve::GetDefaultAttribute();
        ASSERT_NE(shared, nullptr);
        const int references = shared->mRefCount;
        {
            KFCurve curve;
            if (listened) curve.CallbackRegister(&EventLog::Record, &log);
            for (int i = 0; i < 150; ++i) curve.KeyAppendFast(Sec(i), float(i));
            curve.KeySetTangentMode(70, Attr::USER);
            curve.KeySetTangentMode(71, Attr::USER);
            ASSERT_NE(curve.KeyPeekAttribute(70), shared);
            EXPECT_EQ(shared->mRefCount, references + 148);
            log.events.clear();
        }
        EXPECT_EQ(shared->mRefCount, references);
        EXPECT_EQ(other.KeyPeekAttribute(0), shared);
        ASSERT_EQ(log.events.size(), listened ? 2u : 0u);
        if (listened) {
            EXPECT_EQ(log.events[0].mFlags & KFCurve::EVENT_KEY_REMOVED,
                      KFCurve::EVENT_KEY_REMOVED);
            EXPECT_EQ(log.events[1].mFlags, KFCurve::EVENT_DESTROY);
        }
    }
}

TEST(KFCurveKeys, AppendingTcbKeysLeavesWhatAddingAndSettingEachLeaves) {
    // Short curves keep a record per key; past the sharing threshold runs of like keys share
    // one when the block ends, across the first block and into pool blocks: as the keys are
    // written when no outer block is open, at the end of the caller's block otherwise.
    // The records are taken in batches of 64: the counts cross their bounds. Tensions of
    // either sign of zero are alike as floats, not bit for bit.
    for (const int count : {1, 2, 5, 16, 17, 40, 64, 65, 150}) {
        std::vector<Fbx::KFCurveTCBKey> keys;
        for (int i = 0; i < count; ++i)
            keys.push_back({Sec(i * 0.25).Get(), float(i % 7),
                            i % 10 < 6 ? (i % 3 == 0 ? -0.0f : 0.0f) : 0.5f,
                            i % 4 == 0 ? -0.25f : 0.0f, 0.0f});
        for (const bool onKeys : {false, true})
            for (const bool outerBlock : {false, true}) {
                SCOPED_TRACE(testing::Message() << count << " keys, on keys " << onKeys
                                                << ", outer block " << outerBlock);
                KFCurve added, appended;
                EventLog addedEvents, appendedEvents;
                for (KFCurve* curve : {&added, &appended}) {
                    if (onKeys) curve->KeyAdd(Sec(-1), Info(-1, 3.0f, Attr::LINEAR));
                    if (outerBlock) curve->KeyModifyBegin();
                }
                added.CallbackRegister(&EventLog::Record, &addedEvents);
                appended.CallbackRegister(&EventLog::Record, &appendedEvents);
                added.KeyModifyBegin();
                for (const Fbx::KFCurveTCBKey& key : keys) {
                    const int index = added.KeyAdd(KTime(key.mTime), Info(0, 0.0f, Attr::CUBIC));
                    added.KeySetTCB(index, KTime(key.mTime), key.mValue, key.mTension,
                                    key.mContinuity, key.mBias);
                }
                added.KeyModifyEnd();
                EXPECT_TRUE(appended.KeyAppendTCB(keys.data(), int(keys.size())));
                for (KFCurve* curve : {&added, &appended})
                    if (outerBlock) curve->KeyModifyEnd();
                ExpectSameState(StateOf(added), StateOf(appended));
                ExpectSameEvents(appendedEvents, addedEvents);
                EXPECT_EQ(std::bit_cast<uint32_t>(appended.Evaluate(Sec(count * 0.125))),
                          std::bit_cast<uint32_t>(added.Evaluate(Sec(count * 0.125))));
                added.CallbackUnregister(&EventLog::Record, &addedEvents);
                appended.CallbackUnregister(&EventLog::Record, &appendedEvents);
            }
    }
}

TEST(KFCurveKeys, AppendingSharesTheRecordsOfChangesPendingBeforeIt) {
    // With notification off, keys set outside a block keep a record each until a block ends
    // and shares them: an append (of TCB keys or of whole keys) that shares its own keys as it
    // writes them still leaves the end of its block to share those, as adding each key does.
    std::vector<Fbx::KFCurveTCBKey> tcbKeys;
    std::vector<KFCurveKeyInfo> wholeKeys;
    for (int i = 20; i < 40; ++i) {
        tcbKeys.push_back({Sec(i).Get(), 1.0f, 0.5f, 0.0f, 0.0f});
        wholeKeys.push_back(Info(i, 1.0f, Attr::LINEAR));
    }
    for (const bool tcb : {true, false}) {
        SCOPED_TRACE(tcb ? "TCB keys" : "whole keys");
        KFCurve added, appended;
        for (KFCurve* curve : {&added, &appended}) {
            for (int i = 0; i < 20; ++i) curve->KeyAppendFast(Sec(i), float(i));
            curve->CallbackEnable(false);
            for (int i = 0; i < 20; ++i) curve->KeySetTCB(i, Sec(i), float(i), 0.25f, 0.0f, 0.0f);
            ASSERT_NE(curve->KeyPeekAttribute(0), curve->KeyPeekAttribute(1));
        }
        added.KeyModifyBegin();
        for (size_t k = 0; k < tcbKeys.size(); ++k) {
            const Fbx::KFCurveTCBKey& key = tcbKeys[k];
            if (!tcb) {
                added.KeyAdd(wholeKeys[k].mTime, wholeKeys[k]);
                continue;
            }
            const int index = added.KeyAdd(KTime(key.mTime), Info(0, 0.0f, Attr::CUBIC));
            added.KeySetTCB(index, KTime(key.mTime), key.mValue, key.mTension, key.mContinuity,
                            key.mBias);
        }
        added.KeyModifyEnd();
        EXPECT_TRUE(tcb ? appended.KeyAppendTCB(tcbKeys.data(), int(tcbKeys.size()))
                        : appended.KeyAppend(wholeKeys.data(), int(wholeKeys.size())));
        ExpectSameState(StateOf(added), StateOf(appended));
        EXPECT_EQ(appended.KeyPeekAttribute(0), appended.KeyPeekAttribute(19));
        EXPECT_EQ(appended.KeyPeekAttribute(20), appended.KeyPeekAttribute(39));
    }
}

TEST(KFCurveKeys, AppendingTcbKeysRefusesTimesThatDoNotRise) {
    KFCurve curve;
    curve.KeyAdd(Sec(1), Info(1, 1.0f, Attr::LINEAR));
    const CurveState before = StateOf(curve);
    using Keys = std::vector<Fbx::KFCurveTCBKey>;
    for (const Keys& keys : {Keys{{Sec(1).Get(), 2.0f}}, Keys{{Sec(0.5).Get(), 2.0f}},
                             Keys{{Sec(2).Get(), 2.0f}, {Sec(2).Get(), 3.0f}},
                             Keys{{Sec(2).Get(), 2.0f}, {Sec(3).Get(), 3.0f}, {Sec(2.5).Get()}}}) {
        EXPECT_FALSE(curve.KeyAppendTCB(keys.data(), int(keys.size())));
        ExpectSameState(StateOf(curve), before);
    }
    EXPECT_TRUE(curve.KeyAppendTCB(nullptr, 0));
    EXPECT_FALSE(curve.KeyAppendTCB(nullptr, 2));
    ExpectSameState(StateOf(curve), before);
}

// The keys of the bulk append test: runs of like keys, keys like the default record, data
// words that are NaN (unlike themselves as floats) and zeros of either sign (alike as floats).
std::vector<KFCurveKeyInfo> MixedKeys(int count) {
    const KFCurve storage;  // the default record lives while a curve does
    const Attr* fallback = KFCurve::GetDefaultAttribute();
    std::vector<KFCurveKeyInfo> keys;
    for (int i = 0; i < count; ++i) {
        KFCurveKeyInfo key;
        switch (i % 11) {
            case 3:
                key = Info(0, 0.0f, Attr::CUBIC, Attr::USER, std::nanf(""), 0.0f);
                break;
            case 4:
                key = Info(0, 0.0f, Attr::CUBIC, Attr::USER, -0.0f, 0.0f);
                break;
            case 5:
                key = Info(0, 0.0f, Attr::CUBIC, Attr::USER, 0.0f, 0.0f);
                break;
            case 6:
            case 7:
                key.mFlags = fallback->mFlags;
                for (int n = 0; n < 4; ++n) key.mData[n] = fallback->GetWord(n);
                break;
            default:
                key = Info(0, 0.0f, i % 11 < 2 ? Attr::LINEAR : Attr::CONSTANT);
        }
        key.mTime = Sec(i * 0.5);
        key.mValue = float(i % 5);
        keys.push_back(key);
    }
    return keys;
}

TEST(KFCurveKeys, AppendingWholeKeysLeavesWhatAddingEachInOneBlockLeaves) {
    // Around the sharing threshold, past the first block, after keys already there and inside
    // a block the caller holds open (its end then shares the records).
    for (const int count : {1, 5, 16, 17, 40, 150}) {
        const std::vector<KFCurveKeyInfo> keys = MixedKeys(count);
        for (const bool onKeys : {false, true})
            for (const bool outerBlock : {false, true}) {
                SCOPED_TRACE(testing::Message() << count << " keys, on keys " << onKeys
                                                << ", outer block " << outerBlock);
                KFCurve added, appended;
                EventLog addedEvents, appendedEvents;
                for (KFCurve* curve : {&added, &appended}) {
                    if (onKeys) AddLinear(*curve, {{-2.0, 1.0f}, {-1.0, 1.0f}});
                    if (outerBlock) curve->KeyModifyBegin();
                }
                added.CallbackRegister(&EventLog::Record, &addedEvents);
                appended.CallbackRegister(&EventLog::Record, &appendedEvents);
                added.KeyModifyBegin();
                for (const KFCurveKeyInfo& key : keys) added.KeyAdd(key.mTime, key);
                added.KeyModifyEnd();
                EXPECT_TRUE(appended.KeyAppend(keys.data(), count));
                for (KFCurve* curve : {&added, &appended})
                    if (outerBlock) curve->KeyModifyEnd();
                ExpectSameState(StateOf(added), StateOf(appended));
                ExpectSameEvents(appendedEvents, addedEvents);
                const KTime middle = Sec(count * 0.25 - 0.1);
                EXPECT_EQ(std::bit_cast<uint32_t>(appended.Evaluate(middle)),
                          std::bit_cast<uint32_t>(added.Evaluate(middle)));
                added.CallbackUnregister(&EventLog::Record, &addedEvents);
                appended.CallbackUnregister(&EventLog::Record, &appendedEvents);
            }
    }
}

TEST(KFCurveKeys, SettingARunOfValuesLeavesWhatSettingEachLeaves) {
    // Inside a block or not, a run within the keys, one reaching past the last key (which
    // makes room there) and one starting before the first.
    const float values[] = {4.0f, -1.5f, 0.25f, 9.0f};
    struct Case {
        int first, count;
    };
    for (const Case run : {Case{2, 4}, Case{0, 1}, Case{5, 4}, Case{-1, 3}})
        for (const bool inBlock : {false, true}) {
            SCOPED_TRACE(testing::Message() << "from " << run.first << ", " << run.count
                                            << " values, in a block " << inBlock);
            KFCurve each, together;
            EventLog eachEvents, togetherEvents;
            for (KFCurve* curve : {&each, &together})
                for (int i = 0; i < 7; ++i) curve->KeyAppendFast(Sec(i), float(i));
            each.CallbackRegister(&EventLog::Record, &eachEvents);
            together.CallbackRegister(&EventLog::Record, &togetherEvents);
            for (KFCurve* curve : {&each, &together})
                if (inBlock) curve->KeyModifyBegin();
            for (int k = 0; k < run.count; ++k) each.KeySetValue(run.first + k, values[k]);
            together.KeySetValues(run.first, values, run.count);
            for (KFCurve* curve : {&each, &together})
                if (inBlock) curve->KeyModifyEnd();
            ExpectSameState(StateOf(each), StateOf(together));
            ExpectSameEvents(togetherEvents, eachEvents);
            each.CallbackUnregister(&EventLog::Record, &eachEvents);
            together.CallbackUnregister(&EventLog::Record, &togetherEvents);
        }
}

TEST(KFCurveKeys, AppendingWholeKeysRefusesTimesThatDoNotRise) {
    KFCurve curve;
    curve.KeyAdd(Sec(1), Info(1, 1.0f, Attr::LINEAR));
    const CurveState before = StateOf(curve);
    const auto key = [](double seconds) { return Info(seconds, 2.0f, Attr::LINEAR); };
    using Keys = std::vector<KFCurveKeyInfo>;
    for (const Keys& keys :
         {Keys{key(1)}, Keys{key(0.5)}, Keys{key(2), key(2)}, Keys{key(2), key(3), key(2.5)}}) {
        EXPECT_FALSE(curve.KeyAppend(keys.data(), int(keys.size())));
        ExpectSameState(StateOf(curve), before);
    }
    EXPECT_TRUE(curve.KeyAppend(nullptr, 0));
    EXPECT_FALSE(curve.KeyAppend(nullptr, 2));
    ExpectSameState(StateOf(curve), before);
}

TEST(KFCurveEvents, AModificationBlockDeliversOneCombinedEvent) {
    KFCurve curve;
    for (int i = 0; i < 20; ++i) curve.KeyAppendFast(Sec(i), 0.0f);
    EventLog log;
    curve.CallbackRegister(&EventLog::Record, &log);
    curve.KeyModifyBegin();
    for (int i = 3; i < 13; ++i) curve.KeySetValue(i, 1.0f);
    EXPECT_TRUE(log.events.empty());
    curve.KeyModifyEnd();
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].mEventCount, 10);
    EXPECT_EQ(log.events[0].mFlags, KFCurve::EVENT_KEY_VALUE);
    EXPECT_EQ(log.events[0].mFirstKey, 3);
    EXPECT_EQ(log.events[0].mLastKey, 12);
    // Outside a block every change is delivered at once.
    curve.SetValue(2.0f);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[1].mFlags, KFCurve::EVENT_VALUE);
    EXPECT_EQ(log.events[1].mFirstKey, -1);
    curve.CallbackUnregister(&EventLog::Record, &log);
}

TEST(KFCurveStorage, PoolsKeepOneSpareBlockAndCountTheirBytes) {
    Fbx::KFCurveBlockPool pool(1024, 1);
    const int64_t start = Fbx::KFCurveStorage::MemoryInUse();
    void* block = pool.Allocate();  // the spare one: no new bytes
    EXPECT_EQ(Fbx::KFCurveStorage::MemoryInUse(), start);
    void* second = pool.Allocate();
    EXPECT_EQ(Fbx::KFCurveStorage::MemoryInUse(), start + 1024);
    static_cast<char*>(block)[5] = 1;
    pool.Release(block);
    pool.Release(second);  // the spare slot is taken: freed
    EXPECT_EQ(Fbx::KFCurveStorage::MemoryInUse(), start);
    void* again = pool.Allocate();
    EXPECT_EQ(static_cast<char*>(again)[5], 0);  // released blocks come back zeroed
    pool.Release(again);

    Fbx::KFCurveRecordPool fixed(24, 2, 0, false);
    void* first = fixed.Allocate();
    void* last = fixed.Allocate();
    EXPECT_NE(first, nullptr);
    EXPECT_NE(last, nullptr);
    EXPECT_EQ(fixed.Allocate(), nullptr);
    fixed.Release(first);
    fixed.Release(last);
    // Aligned records, pre-filled and grown, are freed through their raw address.
    Fbx::KFCurveRecordPool aligned(24, 4, 16, true);
    std::vector<void*> records;
    for (int i = 0; i < 6; ++i) {
        records.push_back(aligned.Allocate());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(records.back()) % 16, 0u);
    }
    for (void* record : records) aligned.Release(record);
}

// Taking or giving back many records under one lock leaves the pool as as many single calls
// in a row: the same records in the same order, the same free list after, the same counts.
TEST(KFCurveStorage, BatchesOfRecordsMatchSingleCallsInARow) {
    for (const bool mayGrow : {false, true}) {
        SCOPED_TRACE(mayGrow);
        Fbx::KFCurveRecordPool single(24, 5, 0, mayGrow), batch(24, 5, 0, mayGrow);
        // Free lists in a mixed order, made the same way in both pools.
        for (Fbx::KFCurveRecordPool* pool : {&single, &batch}) {
            void* a = pool->Allocate();
            void* b = pool->Allocate();
            pool->Release(a);
            pool->Release(b);
        }
        std::vector<void*> singles, batched(8, nullptr);
        for (int i = 0; i < 8; ++i)
            if (void* record = single.Allocate()) singles.push_back(record);
        const int had = batch.AllocateMany(batched.data(), 8);
        ASSERT_EQ(had, mayGrow ? 8 : 5);
        ASSERT_EQ(int(singles.size()), had);
        EXPECT_EQ(batch.GetFreeCount(), single.GetFreeCount());
        // Both pools were filled with distinct records: compare the places in each order.
        std::map<void*, int> singlePlace, batchPlace;
        for (int i = 0; i < had; ++i) {
            singlePlace[singles[size_t(i)]] = i;
            batchPlace[batched[size_t(i)]] = i;
        }
        EXPECT_EQ(int(singlePlace.size()), had);
        EXPECT_EQ(int(batchPlace.size()), had);
        // Given back in a scrambled order (a null entry is skipped), then taken again: the
        // same positions come back in the same order.
        const std::vector<int> order = {3, 0, 4, 1, 2};
        std::vector<void*> giving;
        for (int i : order) {
            single.Release(singles[size_t(i)]);
            giving.push_back(batched[size_t(i)]);
            if (i == 0) giving.push_back(nullptr);
        }
        batch.ReleaseMany(giving.data(), int(giving.size()));
        EXPECT_EQ(batch.GetFreeCount(), single.GetFreeCount());
        for (int i = 0; i < 5; ++i) {
            void* fromSingle = single.Allocate();
            void* fromBatch = batch.Allocate();
            ASSERT_NE(fromSingle, nullptr);
            ASSERT_NE(fromBatch, nullptr);
            EXPECT_EQ(singlePlace.at(fromSingle), batchPlace.at(fromBatch));
            singles.push_back(fromSingle);
            batched.push_back(fromBatch);
        }
        for (size_t i = size_t(had); i < singles.size(); ++i) single.Release(singles[i]);
        for (size_t i = size_t(had); i < batched.size(); ++i) batch.Release(batched[i]);
        if (mayGrow)
            for (int i = 5; i < 8; ++i) {
                single.Release(singles[size_t(i)]);
                batch.Release(batched[size_t(i)]);
            }
    }
    // The holder's batches are zeroed records counted as live; the default record is never
    // given back.
    KFCurve::InitializeSharedStorage();
    Fbx::KFCurveAttributeHolder* holder = Fbx::KFCurveStorage::Holder();
    ASSERT_NE(holder, nullptr);
    const int live = holder->GetLiveCount();
    Attr* records[70] = {};
    ASSERT_EQ(holder->TakeMany(records, 70), 70);
    EXPECT_EQ(holder->GetLiveCount(), live + 70);
    for (Attr* record : records) {
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mFlags, 0u);
        EXPECT_EQ(record->mRefCount, 0);
        record->mFlags = Attr::CUBIC;
    }
    Attr* backs[72];
    std::copy(std::begin(records), std::end(records), backs);
    backs[70] = holder->GetDefault();
    backs[71] = nullptr;
    holder->GiveMany(backs, 72);
    EXPECT_EQ(holder->GetLiveCount(), live);
    EXPECT_GT(holder->GetDefault()->mRefCount, 0);
    KFCurve::ReleaseSharedStorage();
}

// A curve of one key holds it in the curve itself: no block is counted for it, the key moves
// into the blocks as the curve grows past one and across a block's end, and the bytes counted
// go back with the curve, also when it is cleared and keyed once again.
TEST(KFCurveStorage, OneKeyTakesNoBlockAndMovesOutAsTheCurveGrows) {
    KFCurve::InitializeSharedStorage();
    const int64_t start = Fbx::KFCurveStorage::MemoryInUse();
    KFCurve* curve = KFCurve::Create();
    const Fbx::KFCurveTCBKey first{Sec(1).Get(), 1.0f, 0.5f, 0.0f, 0.0f};
    ASSERT_TRUE(curve->KeyAppendTCB(&first, 1));
    EXPECT_EQ(Fbx::KFCurveStorage::MemoryInUse(), start);
    for (int i = 2; i <= 70; ++i) curve->KeyAdd(Sec(i), Info(i, float(i), Attr::LINEAR));
    EXPECT_GT(Fbx::KFCurveStorage::MemoryInUse(), start);
    ASSERT_EQ(curve->KeyGetCount(), 70);
    EXPECT_EQ(curve->KeyGetTime(0).Get(), Sec(1).Get());
    for (int i = 0; i < 70; ++i) EXPECT_EQ(curve->KeyGetValue(i), float(i + 1)) << i;
    EXPECT_NE(curve->KeyGetFlags(0) & Attr::TCB, 0u);
    curve->KeyClear();
    EXPECT_EQ(Fbx::KFCurveStorage::MemoryInUse(), start);
    curve->KeyAdd(Sec(3), Info(3, 3.0f, Attr::LINEAR));
    curve->KeyAdd(Sec(4), Info(4, 4.0f, Attr::LINEAR));
    EXPECT_EQ(curve->Evaluate(Sec(3.5)), 3.5f);
    Fbx::KFCurveDestroy(curve);
    EXPECT_EQ(Fbx::KFCurveStorage::MemoryInUse(), start);
    KFCurve::ReleaseSharedStorage();
}

TEST(KFCurveStorage, CurvesOutliveTheStorageUsersThatCreatedThem) {
    KFCurve::InitializeSharedStorage();
    KFCurve* curve = KFCurve::Create();
    for (int i = 0; i < 100; ++i) curve->KeyAdd(Sec(i), Info(i, float(i), Attr::LINEAR));
    KFCurve::ReleaseSharedStorage();  // the user that set it up goes first
    KFCurve::InitializeSharedStorage();
    KFCurve::ReleaseSharedStorage();
    EXPECT_EQ(curve->Evaluate(Sec(50.5)), 50.5f);
    curve->KeyAdd(Sec(200), Info(200, 1.0f, Attr::LINEAR));
    Fbx::KFCurveDestroy(curve);
}

// Curves made and let go on several threads at once, the storage made and freed as its users
// come and go: every curve finds the storage standing while it lives, and it is held at the
// end as it was at the start.
TEST(KFCurveStorage, UsersComeAndGoOnManyThreads) {
    const bool heldBefore = Fbx::KFCurveStorage::Holder() != nullptr;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 3000; ++i) {
                KFCurve* curve = KFCurve::Create();
                if (i % 3 == 0) KFCurve::InitializeSharedStorage();
                curve->KeyAdd(Sec(i), Info(i, float(t), Attr::LINEAR));
                curve->KeyAdd(Sec(i + 1), Info(i + 1, float(t), Attr::LINEAR));
                if (!Fbx::KFCurveStorage::Holder() || curve->Evaluate(Sec(i + 0.5)) != float(t))
                    ++wrong;
                if (i % 3 == 0) KFCurve::ReleaseSharedStorage();
                Fbx::KFCurveDestroy(curve);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(Fbx::KFCurveStorage::Holder() != nullptr, heldBefore);
}

}  // namespace
}  // namespace QOR
