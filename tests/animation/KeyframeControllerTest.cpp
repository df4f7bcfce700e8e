// The keyframe controller: evaluation of its key arrays, look-ahead alignment, editing of the
// key map, baking (intervals, samples, splines, path orientation, the path box) and its
// records of every version.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "animation/KeyframeController.h"
#include "object/SharedArray.h"
#include "scene/Node.h"
#include "support/AnimationTestSupport.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using QOR::Test::ExpectNear;
using QOR::Test::MakeArray;

class KeyframeControllerTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

const Quaternionf NO_ROTATION(1, 0, 0, 0);
const Vector3f ONES(1, 1, 1), ZERO(0, 0, 0);

bool InsertTranslation(KeyframeController& c, float time, const Vector3f& t) {
    return c.InsertKey(time, false, false, true, NO_ROTATION, ONES, t, ZERO, ZERO, ZERO);
}

bool InsertRotation(KeyframeController& c, float time, const Quaternionf& q) {
    return c.InsertKey(time, true, false, false, q, ONES, ZERO, ZERO, ZERO, ZERO);
}

Quaternionf AboutZ(float angle) {
    Quaternionf q;
    q.FromRotationMatrix(Matrix3f(Vector3f(0, 0, 1), angle));
    return q;
}

TEST_F(KeyframeControllerTest, TranslationsInterpolateBetweenKeysAndHoldOutside) {
    ObjectPointer<Node> node = new Node;
    ObjectPointer<KeyframeController> c = new KeyframeController;
    node->AttachController(c);
    ASSERT_TRUE(InsertTranslation(*c, 0.0f, Vector3f(0, 0, 0)));
    ASSERT_TRUE(InsertTranslation(*c, 1.0f, Vector3f(10, 0, 0)));
    ASSERT_TRUE(c->UpdateKeyArrays(30));
    EXPECT_EQ(c->MinTime, 0.0);
    EXPECT_EQ(c->MaxTime, 1.0);
    const std::pair<double, float> inside[] = {{0.25, 2.5f}, {1.0, 10.0f}, {0.0, 0.0f}};
    for (const auto& [time, x] : inside) {
        ASSERT_TRUE(node->UpdateControllers(time));
        EXPECT_FLOAT_EQ(node->Local.GetTranslate().x, x) << time;
    }
    c->MinTime = -10.0;
    c->MaxTime = 10.0;
    const std::pair<double, float> outside[] = {{-5.0, 0.0f}, {7.0, 10.0f}};
    for (const auto& [time, x] : outside) {
        ASSERT_TRUE(node->UpdateControllers(time));
        EXPECT_FLOAT_EQ(node->Local.GetTranslate().x, x) << time;
    }
}

TEST_F(KeyframeControllerTest, TheSearchFindsItsIntervalForwardAndBackward) {
    const float times[] = {0, 1, 2, 3, 5};
    struct Case {
        float t;
        int i0, i1;
        float u;
    } cases[] = {{2.5f, 2, 3, 0.5f}, {0.5f, 0, 1, 0.5f},  {4.0f, 3, 4, 0.5f}, {2.0f, 1, 2, 1.0f},
                 {3.0f, 3, 4, 0.0f}, {-1.0f, 0, 0, 0.0f}, {9.0f, 4, 4, 0.0f}, {1.25f, 1, 2, 0.25f}};
    int last = 0;
    for (const Case& k : cases) {
        float u = -1.0f;
        int i0 = -1, i1 = -1;
        GetKeyInfo(k.t, 5, times, last, u, i0, i1);
        EXPECT_EQ(i0, k.i0) << k.t;
        EXPECT_EQ(i1, k.i1) << k.t;
        EXPECT_FLOAT_EQ(u, k.u) << k.t;
    }
    // A cached start outside the array is not read.
    last = 99;
    float u = 0;
    int i0 = 0, i1 = 0;
    GetKeyInfo(0.5f, 5, times, last, u, i0, i1);
    EXPECT_EQ(i1, 1);
}

// Runs the key search over each table from every cached start (from -1 to the key count plus
// beyond) through the times in turn, keeping the start it leaves as the next one: every answer
// is an interval of the table, then check sees the table, the time, u, the keys and the start.
template <class Check>
void SearchFromEveryStart(const std::vector<std::vector<float>>& tables,
                          const std::vector<float>& steps, int beyond, Check check) {
    for (const std::vector<float>& times : tables) {
        const int n = int(times.size());
        for (int start = -1; start <= n + beyond; ++start) {
            int last = start;
            for (float t : steps) {
                float u = -1.0f;
                int i0 = -1, i1 = -1;
                GetKeyInfo(t, n, times.data(), last, u, i0, i1);
                SCOPED_TRACE(testing::Message() << "n " << n << " start " << start << " t " << t);
                ASSERT_TRUE(i0 >= 0 && i0 <= i1 && i1 < n && i1 - i0 <= 1);
                check(times, t, u, i0, i1, last);
            }
        }
    }
}

// Whatever the cached start, the search lands on an interval that holds the time: strictly
// inside two distinct keys the interval is the one there is, with u to the bit; a time on a
// key or outside the ends interpolates that key. Time tables with repeated keys, a single key
// and two keys, times stepping forward by less than an interval, backward, and jumping.
TEST_F(KeyframeControllerTest, TheSearchFromAnyStartFindsTheIntervalOfTheTime) {
    const std::vector<std::vector<float>> tables = {
        {0, 1, 2, 3, 5}, {0, 0.5f, 0.5f, 0.5f, 2, 3}, {1}, {1, 2}, {0, 1, 2}, {-3, -1, 4, 4}};
    std::vector<float> steps;
    for (int i = -10; i <= 400; ++i) steps.push_back(float(i) / 60.0f);
    for (int i = 400; i >= -10; i -= 7) steps.push_back(float(i) / 60.0f);
    const float odd[] = {0.5f, 5.0f, 3.0f, -1.0f, 4.0f, 2.0f, 0.25f, 4.5f, 1.0f, 4.0f, 1e30f};
    steps.insert(steps.end(), std::begin(odd), std::end(odd));
    SearchFromEveryStart(
        tables, steps, 0,
        [](const std::vector<float>& times, float t, float u, int i0, int i1, int last) {
            const int n = int(times.size());
            EXPECT_TRUE(last == i0 || last == i1);
            if (t <= times[0] || t >= times[size_t(n - 1)]) {
                EXPECT_EQ(i0, i1);
                EXPECT_EQ(i0, t <= times[0] ? 0 : n - 1);
                EXPECT_EQ(u, 0.0f);
                return;
            }
            const float t0 = times[size_t(i0)], t1 = times[size_t(i1)];
            EXPECT_TRUE(t0 <= t && t <= t1);
            if (t0 == t1) {
                EXPECT_EQ(u, 0.0f);
            } else {
                EXPECT_EQ(std::bit_cast<uint32_t>(u),
                          std::bit_cast<uint32_t>((t - t0) / (t1 - t0)));
            }
        });
    // A time that is not a number, over one key and over a table, stays within the keys.
    const float one[] = {1}, three[] = {0, 1, 2};
    for (const float* times : {one, three}) {
        const int n = times == one ? 1 : 3;
        for (int start = -1; start <= n; ++start) {
            int last = start, i0 = -1, i1 = -1;
            float u = -1.0f;
            GetKeyInfo(std::nanf(""), n, times, last, u, i0, i1);
            EXPECT_TRUE(i0 >= 0 && i1 < n) << n << " " << start;
        }
    }
}

// The search's shortcut for a time in the last interval, the next one or on the next key
// gives what the walk gives from the same start, to the bit, and leaves the same start:
// baked times that frames land on exactly, repeated keys, runs forward, backward and by
// jumps from every start.
TEST_F(KeyframeControllerTest, TheSearchShortcutMatchesTheWalk) {
    std::vector<float> baked;
    for (int i = 0; i <= 300; ++i) baked.push_back(float(double(i) / 30.0));
    const std::vector<std::vector<float>> tables = {
        baked, {0, 1, 2, 3, 5}, {0, 0.5f, 0.5f, 0.5f, 2, 3}, {1, 2}, {0, 1, 2}, {-3, -1, 4, 4, 6}};
    std::vector<float> steps;
    for (int i = -10; i <= 700; ++i) steps.push_back(float(double(i) / 60.0));
    for (int i = 0; i <= 300; ++i) steps.push_back(float(double(i) / 30.0));
    for (int i = 700; i >= -10; i -= 7) steps.push_back(float(double(i) / 60.0));
    const float odd[] = {0.5f, 5.0f, 3.0f, 2.0f,  1.0f,   1.5f,          2.0f, 4.0f, 4.0f,
                         3.5f, 6.0f, 0.0f, 1e30f, -1e30f, std::nanf(""), 0.5f, 0.5f, 1.0f};
    steps.insert(steps.end(), std::begin(odd), std::end(odd));
    for (const std::vector<float>& times : tables) {
        const int n = int(times.size());
        // Every start of the short tables; of the long one, those near its ends and a spread.
        std::vector<int> starts;
        for (int start = -1; start <= n; ++start) {
            if (n < 20 || start < 3 || start > n - 4 || start % 37 == 0) starts.push_back(start);
        }
        for (int start : starts) {
            int last = start, walkLast = start;
            for (float t : steps) {
                float u = -1.0f, walkU = -1.0f;
                int i0 = -1, i1 = -1, walkI0 = -1, walkI1 = -1;
                GetKeyInfo(t, n, times.data(), last, u, i0, i1);
                if (t <= times[0] || t >= times[size_t(n - 1)]) {
                    walkLast = last;
                    continue;
                }
                WalkToKey(t, n, times.data(), walkLast, walkU, walkI0, walkI1);
                SCOPED_TRACE(testing::Message() << "n " << n << " start " << start << " t " << t);
                ASSERT_EQ(i0, walkI0);
                ASSERT_EQ(i1, walkI1);
                ASSERT_EQ(last, walkLast);
                ASSERT_EQ(std::bit_cast<uint32_t>(u), std::bit_cast<uint32_t>(walkU));
            }
        }
    }
}

// Times out of order (a damaged file's arrays) give no meaningful interval, but the search
// still answers keys inside the table, at most one apart, and a start among them: from
// every start, for times below, between, on and above the keys, and not a number.
TEST_F(KeyframeControllerTest, TheSearchOverUnorderedTimesStaysInsideTheTable) {
    const std::vector<std::vector<float>> tables = {
        {5, 3, 1, 0}, {0, 4, 1, 3, 2}, {2, 2, 1, 1}, {1, 0}, {3, -1, 7, 0, 9, -2}};
    const std::vector<float> steps = {-5.0f, 0.0f, 0.5f,  1.0f, 2.5f,          3.0f, 4.5f, 8.0f,
                                      20.0f, 1.5f, -1.0f, 6.0f, std::nanf(""), 2.0f, 0.25f};
    SearchFromEveryStart(tables, steps, 1,
                         [](const std::vector<float>& times, float, float, int, int, int last) {
                             EXPECT_TRUE(last >= 0 && last < int(times.size()));
                         });
}

TEST_F(KeyframeControllerTest, ChannelsSharingTimesAndScalesOfNodesAndLeaves) {
    ObjectPointer<FloatArray> times = MakeArray<float>({0, 2});
    ObjectPointer<KeyframeController> c = new KeyframeController;
    c->SetArrays(times, MakeArray<Vector3f>({{0, 0, 0}, {4, 0, 0}}), times,
                 MakeArray<Quaternionf>({NO_ROTATION, AboutZ(Math<float>::HALF_PI)}), times,
                 MakeArray<Vector3f>({{2, 3, 4}, {2, 3, 4}}));
    c->MaxTime = 2.0;
    ObjectPointer<Node> node = new Node;
    node->AttachController(c);
    ASSERT_TRUE(c->Update(1.0));
    ExpectNear(node->Local.GetTranslate(), Vector3f(2, 0, 0));
    const float h = std::sqrt(0.5f);
    ExpectNear(node->Local.GetRotate() * Vector3f(1, 0, 0), Vector3f(h, h, 0));
    EXPECT_TRUE(node->Local.IsUniformScale());
    EXPECT_FLOAT_EQ(node->Local.GetUniformScale(), 2.0f);

    ObjectPointer<QOR::Test::TestMesh> leaf = QOR::Test::MakeBoxMesh();
    node->DetachController(c);
    leaf->AttachController(c);
    ASSERT_TRUE(c->Update(1.5));
    ExpectNear(leaf->Local.GetScale(), Vector3f(2, 3, 4));
}

// Whether the node's rotation, once its controller is updated at that time, is the spherical
// interpolation of the two keys the time falls between, to the bit.
testing::AssertionResult RotationIsTheSlerpOfItsKeys(Node& node, const KeyframeController& c,
                                                     double time,
                                                     const std::vector<float>& keyTimes,
                                                     const QuaternionfArray& rotations) {
    if (!node.UpdateControllers(time))
        return testing::AssertionFailure() << "no update at " << time;
    int last = 0, i0 = 0, i1 = 0;
    float u = 0.0f;
    GetKeyInfo(float(c.GetControlTime(time)), int(keyTimes.size()), keyTimes.data(), last, u, i0,
               i1);
    Quaternionf q;
    q.Slerp(u, rotations[i0], rotations[i1]);
    const Matrix3f expected = q.ToRotationMatrix();
    const Matrix3f& actual = node.Local.GetRotate();
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            if (std::bit_cast<uint32_t>(actual(r, k)) != std::bit_cast<uint32_t>(expected(r, k))) {
                return testing::AssertionFailure()
                       << "time " << time << " keys " << i0 << " " << i1 << " entry " << r << k;
            }
        }
    }
    return testing::AssertionSuccess();
}

// A sampled rotation is the spherical interpolation of its two keys to the bit, whatever the
// frames before it sampled: frames inside one interval and across intervals, forward and
// backward, keys that are one point and keys far apart, and keys changed in place.
TEST_F(KeyframeControllerTest, RotationsAreTheSlerpOfTheirKeysToTheBit) {
    const std::vector<float> keyTimes = {0, 1, 2, 3, 4};
    ObjectPointer<FloatArray> times = MakeArray<float>(keyTimes);
    // Plain arcs, two equal keys, an arc beyond 150 degrees, and a return.
    ObjectPointer<QuaternionfArray> rotations = MakeArray<Quaternionf>(
        {NO_ROTATION, AboutZ(0.5f), AboutZ(0.5f),
         Quaternionf(std::cos(2.9f), 0.0f, 0.0f, std::sin(2.9f)), AboutZ(-1.0f)});
    ObjectPointer<KeyframeController> c = new KeyframeController;
    c->SetArrays(nullptr, nullptr, times, rotations, nullptr, nullptr);
    c->MaxTime = 4.0;
    ObjectPointer<Node> node = new Node;
    node->AttachController(c);

    auto expectSlerp = [&](double time) {
        EXPECT_TRUE(RotationIsTheSlerpOfItsKeys(*node, *c, time, keyTimes, *rotations));
    };
    for (int step = 0; step <= 48; ++step) expectSlerp(step / 12.0);
    for (int step = 47; step >= -2; --step) expectSlerp(step / 12.0 + 0.01);

    // Keys rewritten where they are: the next frame between them reads their new values.
    expectSlerp(0.25);
    (*rotations)[1] = AboutZ(1.5f);
    expectSlerp(0.3);
    (*rotations)[0] = AboutZ(-0.5f);
    expectSlerp(0.35);
}

// Frames that come back to a pair of keys, around a wrapping animation or after the arrays
// were replaced by shorter or longer ones, interpolate that pair's keys as they are now.
TEST_F(KeyframeControllerTest, RotationsStayTheSlerpOfTheirKeysAcrossCyclesAndNewArrays) {
    ObjectPointer<KeyframeController> c = new KeyframeController;
    c->Repeat = Controller::RT_WRAP;
    ObjectPointer<Node> node = new Node;
    node->AttachController(c);
    std::vector<float> keyTimes;
    ObjectPointer<QuaternionfArray> rotations;
    auto setKeys = [&](int n, float turn) {
        keyTimes.clear();
        std::vector<Quaternionf> keys;
        for (int i = 0; i < n; ++i) {
            keyTimes.push_back(float(i));
            keys.push_back(AboutZ(turn * float(i * i)));
        }
        rotations = MakeArray<Quaternionf>(keys);
        c->SetArrays(nullptr, nullptr, MakeArray<float>(keyTimes), rotations, nullptr, nullptr);
        c->MaxTime = double(n - 1);
    };
    double time = 0.0;
    auto expectCycles = [&](int cycles) {
        const int n = int(keyTimes.size());
        for (int frame = 0; frame < cycles * (n - 1) * 7; ++frame) {
            time += 1.0 / 7.0;
            ASSERT_TRUE(RotationIsTheSlerpOfItsKeys(*node, *c, time, keyTimes, *rotations));
        }
    };
    setKeys(6, 0.05f);
    expectCycles(3);
    // A key rewritten where it is, then fewer keys, then more, each with other arcs.
    (*rotations)[2] = AboutZ(-0.4f);
    expectCycles(2);
    setKeys(3, 0.3f);
    expectCycles(2);
    setKeys(9, -0.02f);
    expectCycles(2);
}

// The rotation written into the placement is the key's ToRotationMatrix to the bit, also for
// keys far from unit length: huge components whose products overflow, tiny and subnormal
// ones, negative zeros, an infinity. Each key comes twice, so that frames sample a key with
// itself as well as the spans between keys.
TEST_F(KeyframeControllerTest, TheRotationIsTheQuaternionsMatrixToTheBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<Quaternionf> odd = {AboutZ(0.7f) * 3.0f,
                                          Quaternionf(0.1f, -0.7f, 0.3f, 0.64f),
                                          Quaternionf(1e20f, -3e19f, 2e20f, 1e15f),
                                          Quaternionf(1e-30f, 3e-25f, -2e-22f, 1e-40f),
                                          Quaternionf(-0.0f, tiny, -tiny, 0.0f),
                                          Quaternionf(0.5f, inf, 0.5f, -0.5f),
                                          Quaternionf(-1.0f, -0.0f, -0.0f, -0.0f)};
    std::vector<float> keyTimes;
    std::vector<Quaternionf> keys;
    for (size_t i = 0; i < odd.size(); ++i) {
        for (float d : {0.0f, 0.5f}) {
            keyTimes.push_back(float(i) + d);
            keys.push_back(odd[i]);
        }
    }
    ObjectPointer<KeyframeController> c = new KeyframeController;
    c->SetArrays(nullptr, nullptr, MakeArray<float>(keyTimes), MakeArray<Quaternionf>(keys),
                 nullptr, nullptr);
    c->MaxTime = double(odd.size());
    ObjectPointer<Node> node = new Node;
    node->AttachController(c);
    for (size_t i = 0; i < odd.size(); ++i) {
        for (double d : {0.0, 0.25, 0.5, 0.75}) {
            ASSERT_TRUE(node->UpdateControllers(double(i) + d));
            int last = 0, i0 = 0, i1 = 0;
            float u = 0.0f;
            GetKeyInfo(float(double(i) + d), int(keyTimes.size()), keyTimes.data(), last, u, i0,
                       i1);
            Quaternionf q;
            q.Slerp(u, keys[size_t(i0)], keys[size_t(i1)]);
            const Matrix3f expected = q.ToRotationMatrix();
            const Matrix3f& actual = node->Local.GetRotate();
            for (int r = 0; r < 3; ++r) {
                for (int k = 0; k < 3; ++k) {
                    const float e = expected(r, k), a = actual(r, k);
                    if (std::isnan(e)) {
                        EXPECT_TRUE(std::isnan(a)) << "key " << i << " entry " << r << k;
                    } else {
                        EXPECT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(e))
                            << "key " << i << " time " << d << " entry " << r << k;
                    }
                }
            }
        }
    }
}

// Sampling reads the key data through what the controller kept of its arrays: every way of
// replacing or dropping them must reach it (a stale copy would read released arrays).
TEST_F(KeyframeControllerTest, SamplingFollowsEveryChangeOfTheArrays) {
    ObjectPointer<Node> node = new Node;
    ObjectPointer<KeyframeController> c = new KeyframeController;
    node->AttachController(c);
    ASSERT_TRUE(InsertTranslation(*c, 0.0f, Vector3f(0, 0, 0)));
    ASSERT_TRUE(InsertTranslation(*c, 1.0f, Vector3f(10, 0, 0)));
    ASSERT_TRUE(c->UpdateKeyArrays(0));
    c->Repeat = Controller::RT_WRAP;
    double time = 0.5;
    auto sampledX = [&](Node& n) {
        time += 1.0;  // a new time for each call, wrapping to the middle of [0, 1]
        EXPECT_TRUE(n.UpdateControllers(time));
        return n.Local.GetTranslate().x;
    };
    EXPECT_FLOAT_EQ(sampledX(*node), 5.0f);

    // Baking again releases the old arrays.
    ASSERT_TRUE(InsertTranslation(*c, 1.0f, Vector3f(20, 0, 0)));
    ASSERT_TRUE(c->UpdateKeyArrays(0));
    EXPECT_FLOAT_EQ(sampledX(*node), 10.0f);

    ObjectPointer<Object> clone;
    Object::Clone(c, clone);
    auto* cloned = DynamicCast<KeyframeController>(clone.Get());
    ASSERT_NE(cloned, nullptr);
    const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({c.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    // The load made the controlled node too; nothing else holds it.
    const ObjectPointer<Object> loadedNode = DynamicCast<Controller>(loaded[0].Get())->GetObject();
    for (Object* other : {static_cast<Object*>(cloned), loaded[0].Get()}) {
        ObjectPointer<Node> holder = new Node;
        holder->AttachController(other);
        EXPECT_FLOAT_EQ(sampledX(*holder), 10.0f);
    }

    c->SetArrays(MakeArray<float>({0, 1}), MakeArray<Vector3f>({{0, 0, 0}, {-4, 0, 0}}), nullptr,
                 nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(sampledX(*node), -2.0f);

    // Deleting the last keys drops the arrays: the placement stays as it is.
    ASSERT_TRUE(c->UpdateKeyArrays(0));
    ASSERT_TRUE(c->DeleteKey(0.0f, true, true, true));
    ASSERT_TRUE(c->DeleteKey(1.0f, true, true, true));
    node->Local.SetTranslate(Vector3f(7, 0, 0));
    EXPECT_FLOAT_EQ(sampledX(*node), 7.0f);
}

TEST_F(KeyframeControllerTest, LookAheadTurnsTheObjectAlongItsPath) {
    for (const float lookAhead : {0.0f, 0.5f}) {
        ObjectPointer<Node> node = new Node;
        ObjectPointer<KeyframeController> c = new KeyframeController;
        node->AttachController(c);
        InsertTranslation(*c, 0.0f, Vector3f(0, 0, 0));
        InsertTranslation(*c, 2.0f, Vector3f(4, 0, 0));
        c->UpdateKeyArrays(10);
        c->AlignToPath = true;
        c->LookAhead = lookAhead;
        ASSERT_TRUE(c->Update(0.5));
        ExpectNear(node->Local.GetTranslate(), Vector3f(1, 0, 0));
        // Facing along +x puts the third axis on -x; without look-ahead nothing turns.
        const Vector3f third = node->Local.GetRotate().GetColumn(2);
        ExpectNear(third, lookAhead == 0.0f ? Vector3f(0, 0, 1) : Vector3f(-1, 0, 0));
    }
}

TEST_F(KeyframeControllerTest, EditingMergesDeletesAndReleases) {
    KeyframeController c;
    EXPECT_TRUE(c.IsEditable());
    EXPECT_FALSE(c.InsertKey(1.0f, false, false, false, NO_ROTATION, ONES, ZERO, ZERO, ZERO, ZERO));
    EXPECT_TRUE(c.GetKeys().empty());
    const Vector3f tcb(0.1f, 0.2f, 0.3f);
    ASSERT_TRUE(
        c.InsertKey(1.0f, true, true, false, AboutZ(1.0f), Vector3f(2, 2, 2), ZERO, tcb, tcb, tcb));
    ASSERT_TRUE(c.InsertKey(1.0f, false, false, true, NO_ROTATION, ONES, Vector3f(5, 6, 7), ZERO,
                            ZERO, ZERO));
    const KeyframeKey& key = c.GetKeys().at(1.0f);
    EXPECT_TRUE(key.HasRotation && key.HasScale && key.HasTranslation);
    ExpectNear(key.Translation, Vector3f(5, 6, 7));
    ExpectNear(key.Scale, Vector3f(2, 2, 2));
    EXPECT_FLOAT_EQ(key.Rotation.w, AboutZ(1.0f).w);
    ExpectNear(key.TranslationTCB, tcb);

    InsertTranslation(c, 2.0f, Vector3f(1, 1, 1));
    ASSERT_TRUE(c.UpdateKeyArrays(10));
    ASSERT_NE(c.GetTranslationData(), nullptr);
    EXPECT_FALSE(c.DeleteKey(3.0f, true, true, true));
    ASSERT_TRUE(c.DeleteKey(1.0f, true, false, false));
    EXPECT_FALSE(c.GetKeys().at(1.0f).HasRotation);
    EXPECT_TRUE(c.GetKeys().at(1.0f).HasScale);
    ASSERT_TRUE(c.DeleteKey(1.0f, false, true, true));
    EXPECT_EQ(c.GetKeys().count(1.0f), 0u);
    EXPECT_NE(c.GetTranslationData(), nullptr);
    ASSERT_TRUE(c.DeleteKey(2.0f, true, true, true));
    EXPECT_EQ(c.GetTranslationTimes(), nullptr);
    EXPECT_EQ(c.GetTranslationData(), nullptr);
    EXPECT_TRUE(c.IsEditable());
    // The counts are those of the last baking.
    int r = -1, s = -1, t = -1;
    c.GetKeyQuantities(&r, &s, &t);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(t, 2);
}

TEST_F(KeyframeControllerTest, ThePlacementAtATimeAndTheDirtyFlagChangeNothingElse) {
    ObjectPointer<Node> node = new Node;
    ObjectPointer<KeyframeController> c = new KeyframeController;
    node->AttachController(c);
    InsertTranslation(*c, 0.0f, Vector3f(0, 0, 0));
    InsertTranslation(*c, 1.0f, Vector3f(0, 8, 0));
    c->UpdateKeyArrays(10);
    ASSERT_TRUE(c->Update(0.25));
    const Transformation at = c->GetTransformation(0.75);
    ExpectNear(at.GetTranslate(), Vector3f(0, 6, 0));
    ExpectNear(node->Local.GetTranslate(), Vector3f(0, 2, 0));
    EXPECT_FALSE(c->Update(0.25));
    c->SetDirty();
    node->Local.SetTranslate(Vector3f(9, 9, 9));
    EXPECT_TRUE(c->Update(0.25));
    ExpectNear(node->Local.GetTranslate(), Vector3f(0, 2, 0));
    // The rest placement is the one of the first update.
    EXPECT_TRUE(c->Rewind());
    ExpectNear(node->Local.GetTranslate(), Vector3f(0, 0, 0));
}

// ---- Baking -------------------------------------------------------------------------------

TEST_F(KeyframeControllerTest, BakingSetsTheIntervalUnlessTheUserDid) {
    KeyframeController c;
    InsertTranslation(c, 0.0f, ZERO);
    InsertTranslation(c, 2.0f, ONES);
    ASSERT_TRUE(c.UpdateKeyArrays(4));
    EXPECT_EQ(c.MinTime, 0.0);
    EXPECT_EQ(c.MaxTime, 2.0);
    EXPECT_EQ(c.MinBakeTime, 0.0);
    EXPECT_EQ(c.MaxBakeTime, 2.0);
    // Still following the keys after a second baking.
    InsertTranslation(c, 3.0f, ONES);
    ASSERT_TRUE(c.UpdateKeyArrays(4));
    EXPECT_EQ(c.MaxTime, 3.0);

    KeyframeController user;
    user.MaxTime = 10.0;
    InsertTranslation(user, 1.0f, ZERO);
    InsertTranslation(user, 3.0f, ONES);
    ASSERT_TRUE(user.UpdateKeyArrays(4));
    EXPECT_EQ(user.MinTime, 0.0);
    EXPECT_EQ(user.MaxTime, 10.0);
    EXPECT_EQ(user.MinBakeTime, 1.0);
    EXPECT_EQ(user.MaxBakeTime, 3.0);
}

std::vector<float> Values(const FloatArray* a) {
    return a ? std::vector<float>(a->GetData(), a->GetData() + a->GetQuantity())
             : std::vector<float>{};
}

TEST_F(KeyframeControllerTest, FewKeysStayKeysAndFourOrMoreAreResampled) {
    KeyframeController three;
    for (const float t : {0.0f, 0.4f, 1.0f}) InsertTranslation(three, t, Vector3f(t, 0, 0));
    ASSERT_TRUE(three.UpdateKeyArrays(4));
    EXPECT_EQ(Values(three.GetTranslationTimes()), (std::vector<float>{0.0f, 0.4f, 1.0f}));

    struct Case {
        double maxTime;
        std::vector<float> samples;
    } cases[] = {{1.0, {0, 0.25f, 0.5f, 0.75f, 1.0f}}, {1.1, {0, 0.25f, 0.5f, 0.75f, 1.0f, 1.1f}}};
    for (const Case& k : cases) {
        KeyframeController four;
        four.MaxTime = k.maxTime;
        four.MinBakeTime = 0.0;
        four.MaxBakeTime = k.maxTime;
        for (const float t : {0.0f, 0.3f, 0.6f, float(k.maxTime)}) {
            InsertTranslation(four, t, Vector3f(t, 2 * t, 0));
            InsertRotation(four, t, AboutZ(t));
        }
        ASSERT_TRUE(four.UpdateKeyArrays(4));
        EXPECT_EQ(Values(four.GetTranslationTimes()), k.samples);
        // Resampled channels share one times array; the spline passes through its keys.
        EXPECT_EQ(four.GetTranslationTimes(), four.GetRotationTimes());
        ExpectNear((*four.GetTranslationData())[0], Vector3f(0, 0, 0));
        const int last = four.GetTranslationData()->GetQuantity() - 1;
        ExpectNear((*four.GetTranslationData())[last],
                   Vector3f(float(k.maxTime), 2 * float(k.maxTime), 0));
    }
}

TEST_F(KeyframeControllerTest, EveryRateAndIntervalEndsItsSampling) {
    struct Case {
        int rate;
        float minTime, maxTime;
        size_t most;
    } cases[] = {{0, 0.0f, 1.0f, 2},
                 {-5, 0.0f, 1.0f, 2},
                 {1000000, 1e8f, 1e8f + 64.0f, 2},
                 {1000000, 0.0f, 1e7f, size_t(KeyframeController::MAX_BAKE_SAMPLES) + 1}};
    for (const Case& k : cases) {
        KeyframeController c;
        c.MinTime = c.MinBakeTime = k.minTime;
        c.MaxTime = c.MaxBakeTime = k.maxTime;
        for (int i = 0; i < 4; ++i)
            InsertTranslation(c, k.minTime + (k.maxTime - k.minTime) * float(i) / 3.0f, ONES);
        ASSERT_TRUE(c.UpdateKeyArrays(k.rate));
        const std::vector<float> samples = Values(c.GetTranslationTimes());
        ASSERT_FALSE(samples.empty());
        EXPECT_LE(samples.size(), k.most) << k.rate;
        EXPECT_EQ(samples.front(), k.minTime);
        EXPECT_EQ(samples.back(), k.maxTime);
    }
}

TEST_F(KeyframeControllerTest, AnEmptyMapBakesToNothing) {
    KeyframeController c;
    InsertTranslation(c, 0.0f, ZERO);
    c.UpdateKeyArrays(4);
    c.DeleteKey(0.0f, true, true, true);
    ASSERT_TRUE(c.UpdateKeyArrays(4));
    EXPECT_EQ(c.GetTranslationData(), nullptr);
    int r = -1, s = -1, t = -1;
    c.GetKeyQuantities(&r, &s, &t);
    EXPECT_EQ(r + s + t, 0);
    EXPECT_EQ(c.GetPathBound().Extent[0], -1.0f);
}

TEST_F(KeyframeControllerTest, PathOrientationFacesAlongThePathAndHoldsWhereItStops) {
    KeyframeController moving;
    moving.AlignToPath = true;
    for (const float t : {0.0f, 1.0f, 2.0f, 3.0f}) {
        InsertTranslation(moving, t, Vector3f(t, 0, 0));
        InsertRotation(moving, t, NO_ROTATION);
    }
    ASSERT_TRUE(moving.UpdateKeyArrays(2));
    const QuaternionfArray& turned = *moving.GetRotationData();
    for (int i = 0; i < turned.GetQuantity(); ++i) {
        const Matrix3f m = turned[i].ToRotationMatrix();
        ExpectNear(m.GetColumn(2), Vector3f(-1, 0, 0), 1e-4f);
        ExpectNear(m.GetColumn(1), Vector3f(0, 1, 0), 1e-4f);
    }

    KeyframeController still;
    still.AlignToPath = true;
    for (const float t : {0.0f, 1.0f, 2.0f, 3.0f}) {
        InsertTranslation(still, t, Vector3f(5, 5, 5));
        InsertRotation(still, t, AboutZ(t));
    }
    ASSERT_TRUE(still.UpdateKeyArrays(2));
    const QuaternionfArray& held = *still.GetRotationData();
    for (int i = 0; i < held.GetQuantity(); ++i) {
        EXPECT_FLOAT_EQ(held[i].w, AboutZ(0.0f).w);
        EXPECT_FLOAT_EQ(held[i].z, AboutZ(0.0f).z);
    }
}

TEST_F(KeyframeControllerTest, ThePathBoxSpansTheTranslations) {
    KeyframeController c;
    EXPECT_EQ(c.GetPathBound().Extent[2], -1.0f);
    InsertTranslation(c, 0.0f, Vector3f(-1, 2, 0));
    InsertTranslation(c, 1.0f, Vector3f(3, 4, 0));
    ASSERT_TRUE(c.UpdateKeyArrays(4));
    const Box3f& box = c.GetPathBound();
    ExpectNear(box.Center, Vector3f(1, 3, 0));
    EXPECT_FLOAT_EQ(box.Extent[0], 2.0f);
    EXPECT_FLOAT_EQ(box.Extent[1], 1.0f);
    EXPECT_FLOAT_EQ(box.Extent[2], 0.0f);
}

// ---- Records ------------------------------------------------------------------------------

void Bake(KeyframeController& c) {
    c.SetName("baked");
    c.AlignToPath = true;
    c.LookAhead = 0.25f;
    c.InsertKey(0.0f, true, true, true, AboutZ(0.5f), Vector3f(1, 2, 3), Vector3f(4, 5, 6),
                Vector3f(0.1f, 0.2f, 0.3f), Vector3f(0.4f, 0.5f, 0.6f), Vector3f(0.7f, 0.8f, 0.9f));
    InsertTranslation(c, 1.0f, Vector3f(7, 8, 9));
    c.UpdateKeyArrays(8);
}

ObjectPointer<KeyframeController> Baked() {
    ObjectPointer<KeyframeController> c = new KeyframeController;
    Bake(*c);
    return c;
}

QOR_STREAM_SAMPLE(KeyframeController) { Bake(object); }

TEST_F(KeyframeControllerTest, TheRecordKeepsKeysArraysAndBakedValues) {
    ObjectPointer<KeyframeController> c = Baked();
    const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({c.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* d = DynamicCast<KeyframeController>(loaded[0].Get());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->AlignToPath);
    EXPECT_EQ(d->LookAhead, 0.25f);
    ASSERT_EQ(d->GetKeys().size(), 2u);
    ExpectNear(d->GetKeys().at(0.0f).ScaleTCB, Vector3f(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(Values(d->GetTranslationTimes()), Values(c->GetTranslationTimes()));
    ExpectNear((*d->GetTranslationData())[1], Vector3f(7, 8, 9));
    EXPECT_EQ(d->MaxBakeTime, 1.0);
    int r = 0, s = 0, t = 0;
    d->GetKeyQuantities(&r, &s, &t);
    EXPECT_EQ(t, 2);
    ExpectNear(d->GetPathBound().Center, Vector3f(5.5f, 6.5f, 7.5f));
}

// A record of `version` with a scale link to an array record that follows it.
// A record of `version` whose scale link names an array record that follows it (uniform
// scales before 4.27), with one scale key from 4.21 (TCB (0.25, 0.5, 0.75) from 4.24) and the
// baked counts and bake range [0, 4] from 4.22.
std::string OldRecord(const StreamVersion& version) {
    QOR::Test::RecordBytes bytes;
    bytes.TopLevelHeader("QOR.KeyframeController", 1, "old");
    QOR::Test::ControllerFields fields;
    fields.minTime = 0.5;
    fields.maxTime = 1.5;
    QOR::Test::AppendController(bytes, version, fields);
    bytes.Bool(false).F32(0.0f);
    bytes.I32(0).I32(0).I32(0).I32(0).I32(2).I32(3);
    if (version.IsAtLeast(StreamVersion(4, 21))) {
        bytes.I32(1).F32(0.5f).Bool(false).Bool(true).Bool(false);
        bytes.F32(1).F32(0).F32(0).F32(0).F32(2).F32(2).F32(2).F32(0).F32(0).F32(0);
        if (version.IsAtLeast(StreamVersion(4, 24))) {
            bytes.F32(0.25f).F32(0.5f).F32(0.75f);
            for (int i = 0; i < 6; ++i) bytes.F32(0);
        }
    }
    if (version.IsAtLeast(StreamVersion(4, 22))) bytes.I32(0).I32(1).I32(0).F64(0.0).F64(4.0);
    bytes.ObjectHeader("QOR.FloatArray", 2).I32(1).F32(0.5f);
    if (version.IsAtLeast(StreamVersion(4, 27))) {
        bytes.ObjectHeader("QOR.Vector3fArray", 3).I32(1).F32(3).F32(3).F32(3);
    } else {
        bytes.ObjectHeader("QOR.FloatArray", 3).I32(1).F32(3.0f);
    }
    return bytes.data;
}

TEST_F(KeyframeControllerTest, OlderRecordsLoadWithTheirDefaults) {
    // Before 4.27 the scales are uniform; before 4.24 the TCB vectors are 0; before 4.22 the
    // bake range is the interval; before 4.21 there are no keys, so arrays make the
    // controller uneditable.
    for (const int minor : {20, 21, 23, 26, 31}) {
        const StreamVersion version(4, minor);
        SCOPED_TRACE(minor);
        const std::string record = OldRecord(version);
        const auto loaded = QOR::Test::LoadRecords(record, version);
        ASSERT_GE(loaded.size(), 1u);
        auto* c = DynamicCast<KeyframeController>(loaded[0].Get());
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->GetScaleData(), nullptr);
        ExpectNear((*c->GetScaleData())[0], Vector3f(3, 3, 3));
        const bool counted = minor >= 22;
        EXPECT_EQ(c->MinBakeTime, counted ? 0.0 : 0.5);
        EXPECT_EQ(c->MaxBakeTime, counted ? 4.0 : 1.5);
        int r = -1, s = -1, t = -1;
        c->GetKeyQuantities(&r, &s, &t);
        EXPECT_EQ(s, counted ? 1 : 0);
        const bool keyed = minor >= 21;
        if (keyed) {
            ExpectNear(c->GetKeys().at(0.5f).RotationTCB,
                       minor >= 24 ? Vector3f(0.25f, 0.5f, 0.75f) : ZERO);
        }
        EXPECT_EQ(c->IsEditable(), keyed);
        EXPECT_EQ(InsertTranslation(*c, 2.0f, ONES), keyed);
        EXPECT_EQ(c->UpdateKeyArrays(4), keyed);
    }
}

TEST_F(KeyframeControllerTest, AKeyCountBeyondTheDataFailsTheLoad) {
    for (const int32_t count : {-1, 2, 1000000}) {
        QOR::Test::RecordBytes bytes;
        bytes.TopLevelHeader("QOR.KeyframeController", 1);
        QOR::Test::AppendController(bytes, StreamVersion());
        bytes.Bool(false).F32(0.0f);
        for (int i = 0; i < 6; ++i) bytes.I32(0);
        bytes.I32(count);
        EXPECT_TRUE(QOR::Test::LoadRecords(bytes.data).empty()) << count;
    }
}

TEST_F(KeyframeControllerTest, ArraysShorterThanTheirTimesAreReadNoFurther) {
    ObjectPointer<Node> node = new Node;
    ObjectPointer<KeyframeController> c = new KeyframeController;
    c->SetArrays(MakeArray<float>({0, 1, 2}), MakeArray<Vector3f>({{1, 0, 0}}),
                 MakeArray<float>({0, 1, 2}), MakeArray<Quaternionf>({NO_ROTATION}), nullptr,
                 nullptr);
    c->MaxTime = 2.0;
    node->AttachController(c);
    EXPECT_TRUE(c->Update(1.5));
    EXPECT_TRUE(c->Update(0.0));
    ExpectNear(node->Local.GetTranslate(), Vector3f(1, 0, 0));
}

}  // namespace
}  // namespace QOR
