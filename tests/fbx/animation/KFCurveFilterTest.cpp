/*
 * Checks the general curve filters: key reduction, removal of constant keys, resampling, key
 * synchronising, scaling, and shifting in time. Filters change their curves in place, so a test
 * that needs the input afterwards copies it first or reads the values it wants before Apply. Loose
 * curves are held by a smart pointer and those in a node belong to its Tree. Besides the resulting
 * keys, the tests pin down the return value and error ID, which also tell when a filter found
 * nothing to do.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveFilterConstantKeyReducer.h"
#include "fbx/animation/KFCurveFilterKeyReducer.h"
#include "fbx/animation/KFCurveFilterKeySync.h"
#include "fbx/animation/KFCurveFilterResample.h"
#include "fbx/animation/KFCurveFilterScale.h"
#include "fbx/animation/KFCurveFilterTimeShiftAndScale.h"
#include "fbx/animation/KFCurveNode.h"
#include "support/FbxCurveNodes.h"

namespace QOR {
namespace {

using Fbx::KFCurve;
using Fbx::KFCurveNode;
using Fbx::KTime;
using Test::MakeCompound;
using Test::MakeCurve;
using Test::Sec;
using Attr = Fbx::KFCurveKeyAttribute;

// Curves are released through KFCurveDestroy and not with delete, so unique_ptr needs this
// deleter.
struct CurveDeleter {
    void operator()(KFCurve* curve) const { Fbx::KFCurveDestroy(curve); }
};
using Curve = std::unique_ptr<KFCurve, CurveDeleter>;

// Destroys the whole tree at the end of the scope, also when an ASSERT returns early. Curves
// handed to a node must not be held by a Curve as well, or they would be destroyed twice.
struct Tree {
    explicit Tree(KFCurveNode* node) : root(node) {}
    ~Tree() { KFCurveNode::Destroy(root); }
    KFCurveNode* operator->() const { return root; }
    KFCurveNode* root;
};

std::vector<double> KeyTimes(const KFCurve& curve) {
    std::vector<double> times;
    for (int i = 0; i < curve.KeyGetCount(); ++i)
        times.push_back(curve.KeyGetTime(i).GetSecondDouble());
    return times;
}

// An ASSERT in here ends just this helper and the calling test goes on. The size is checked first
// because the loop indexes both lists.
void ExpectTimes(const KFCurve& curve, std::vector<double> expected) {
    const std::vector<double> times = KeyTimes(curve);
    ASSERT_EQ(times.size(), expected.size());
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], expected[i], 1e-9) << i;
}

// ----- Framework -----

TEST(KFCurveFilter, SpanToKeys) {
    Curve curve(MakeCurve({{0, 0}, {1, 1}, {2, 2}}));
    Fbx::KFCurveFilterScale filter;
    EXPECT_EQ(filter.GetStartKey(*curve), 0);
    // With no span set, the filter covers the curve from its first key to its last.
    EXPECT_EQ(filter.GetStopKey(*curve), 2);
    filter.SetStartTime(Sec(-5));
    // A start before the first key is clamped to key 0, just as a stop at 9 s is clamped to the
    // last key below.
    EXPECT_EQ(filter.GetStartKey(*curve), 0);
    filter.SetStartTime(Sec(1.5));
    // A start between two keys gives the one before it: 1.5 s lies between keys 1 and 2, so key 1
    // is returned.
    EXPECT_EQ(filter.GetStartKey(*curve), 1);
    filter.SetStopTime(Sec(9));
    EXPECT_EQ(filter.GetStopKey(*curve), 2);
    Curve empty(MakeCurve({}));
    // -1 stands for no key, so it has to be checked before being used as an index.
    EXPECT_EQ(filter.GetStartKey(*empty), -1);
    EXPECT_STREQ(filter.GetName(), "Filter Scale");
}

TEST(KFCurveFilter, ArrayAndNodeFormsFailWhenAnyCurveFails) {
    Fbx::KFCurveFilterConstantKeyReducer filter;
    Curve flat(MakeCurve({{0, 5}, {1, 5}, {2, 5}}));
    Curve empty(MakeCurve({}));
    KFCurve* curves[2] = {flat.get(), empty.get()};
    // The array form goes on after a failure: one curve without keys makes the whole result false,
    // yet the flat curve beside it has been reduced. False therefore does not mean that nothing
    // changed.
    EXPECT_FALSE(filter.Apply(curves, 2));
    EXPECT_EQ(filter.GetLastErrorID(), 0);
    // The curve that could be filtered still was.
    EXPECT_EQ(flat->KeyGetCount(), 0);
    Tree node(MakeCompound("Visibility", nullptr, 0,
                           {MakeCurve({{0, 1}, {1, 1}}), MakeCurve({}), MakeCurve({{0, 2}})}));
    EXPECT_FALSE(filter.Apply(*node.root, true));
    // The same flat channel without the empty one succeeds, which shows that the empty curve
    // caused the failure above.
    Tree good(MakeCompound("Visibility", nullptr, 0, {MakeCurve({{0, 1}, {1, 1}})}));
    EXPECT_TRUE(filter.Apply(*good.root, true));
}

// ----- Key reduction -----

TEST(KFCurveFilterKeyReducer, TwoKeysBecomeAUserKeyAndAnAutoKey) {
    Curve curve(MakeCurve({{0, 0}, {1, 2}}, Attr::LINEAR));
    Fbx::KFCurveFilterKeyReducer filter;
    ASSERT_TRUE(filter.Apply(*curve));
    ASSERT_EQ(curve->KeyGetCount(), 2);
    EXPECT_EQ(curve->KeyGetInterpolation(0), Attr::CUBIC);
    EXPECT_EQ(curve->KeyGetTangentMode(0), Attr::USER);
    // The straight line from (0, 0) to (1, 2) has slope 2. The first key stores it as a user
    // tangent, while the last one is left to an automatic tangent.
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(0), 2.0f);
    EXPECT_EQ(curve->KeyGetTangentMode(1), Attr::AUTO);
    Curve single(MakeCurve({{0, 1}}));
    // One key leaves no span to fit, so the filter refuses with error 1.
    EXPECT_FALSE(filter.Apply(*single));
    EXPECT_EQ(filter.GetLastErrorID(), 1);
}

TEST(KFCurveFilterKeyReducer, KeepsOnlyKeysThatDepartBeyondThePrecision) {
    struct Case {
        float middle;
        int keys;
    };
    // Linear keys on a line, with the middle one raised: a deviation equal to the precision
    // adds no key, a larger one keeps it.
    for (const Case& c : {Case{5.0f, 2}, Case{6.0f, 2}, Case{6.5f, 3}}) {
        // No precision is set, so the filter's default decides. On a line through value i at
        // second i the middle key should be 5: 6.0 departs by 1 and is dropped, 6.5 departs by 1.5
        // and is kept next to the two end keys.
        Curve curve(MakeCurve({}, Attr::LINEAR));
        for (int i = 0; i <= 10; ++i) {
            Fbx::KFCurveKeyInfo info;
            info.Set(Sec(i), i == 5 ? c.middle : float(i), Attr::LINEAR, 0, 0, 0, 0, 0.33333334f,
                     0.33333334f, 0, 0);
            curve->KeyAdd(info.mTime, info);
        }
        Fbx::KFCurveFilterKeyReducer filter;
        ASSERT_TRUE(filter.Apply(*curve));
        EXPECT_EQ(curve->KeyGetCount(), c.keys) << c.middle;
    }
}

TEST(KFCurveFilterKeyReducer, ReducedCurvesStayWithinThePrecisionAtEveryInputKey) {
    Curve input(MakeCurve({}));
    // Two sines of different speeds, so that the curvature changes along the curve and no single
    // cubic fits all 400 keys.
    for (int i = 0; i < 400; ++i)
        input->KeyAppendFast(Sec(i / 30.0), float(3.0 * std::sin(i * 0.05) + std::cos(i * 0.13)));
    for (double precision : {0.5, 0.05, 0.005}) {
        Curve curve(Fbx::KFCurve::Create());
        curve->CopyFrom(*input, true);
        Fbx::KFCurveFilterKeyReducer filter;
        filter.SetPrecision(precision);
        ASSERT_TRUE(filter.Apply(*curve));
        EXPECT_LT(curve->KeyGetCount(), input->KeyGetCount()) << precision;
        // Only the input's key times are measured; nothing is claimed about the curve between
        // them. The factor 1.0001 leaves room for float rounding when the error comes right up to
        // the precision.
        for (int i = 0; i < input->KeyGetCount(); ++i)
            ASSERT_LE(std::fabs(curve->Evaluate(input->KeyGetTime(i)) - input->KeyGetValue(i)),
                      precision * 1.0001)
                << precision << " key " << i;
    }
}

// A zigzag whose swing shrinks key by key: every key departs from the reduced curve and the key
// next to a split is the farthest, so reducing it keeps every key through deeply nested splits.
KFCurve* ShrinkingZigzag(int keys) {
    KFCurve* curve = KFCurve::Create();
    // Values run 1000, -999.995, 999.99 and so on. The swing reaches about zero at index 200000,
    // so 200001 keys is about the longest curve for which it still shrinks throughout.
    for (int i = 0; i < keys; ++i)
        curve->KeyAppendFast(Sec(i / 30.0), (i % 2 ? -1.0f : 1.0f) * (1000.0f - float(i) * 0.005f));
    return curve;
}

// Counterpart to the zigzag: a smooth curve with keys that can be dropped, whose splits fall more
// evenly.
KFCurve* Wave(int keys) {
    KFCurve* curve = KFCurve::Create();
    for (int i = 0; i < keys; ++i)
        curve->KeyAppendFast(Sec(i / 30.0), float(3.0 * std::sin(i * 0.4) + std::cos(i * 1.3)));
    return curve;
}

// Keeps each progress report in the order it arrives, which makes the order of the splits visible
// from outside the filter.
class RecordingKeyReducer : public Fbx::KFCurveFilterKeyReducer {
public:
    void Progress(int64_t done, int64_t total) override { progress.emplace_back(done, total); }
    std::vector<std::pair<int64_t, int64_t>> progress;
};

TEST(KFCurveFilterKeyReducer, KeysAndProgressFollowTheSplitsDepthFirst) {
    // One key expected in the result: its index in the input, followed by its slopes and break
    // flag. Input keys absent from the list must have been removed.
    struct ReducedKey {
        int input;
        float right, left;
        bool broken;
    };
    struct Case {
        KFCurve* (*make)(int);
        int keys;
        double precision;
        std::vector<std::pair<int64_t, int64_t>> progress;
        std::vector<ReducedKey> reduced;
    };
    // A key's tangents depend on the keys added before it, and progress is reported after
    // each part of a split, the part before the split key first, for the first nine levels.
    const Case cases[] = {
        {ShrinkingZigzag,
         25,
         1.0,
         {{0, 2},   {4, 6},   {3, 6},   {2, 6},   {0, 6},   {13, 16}, {12, 16},
          {11, 16}, {10, 16}, {9, 16},  {8, 16},  {7, 16},  {6, 16},  {0, 16},
          {19, 21}, {18, 21}, {17, 21}, {16, 21}, {21, 23}, {21, 24}, {16, 24}},
         {
             {0, -59999.8477f, -59999.8477f, false},  {1, -0.150146469f, -0.150146469f, false},
             {2, 0.150146469f, 0.150146469f, false},  {3, -0.150146469f, -0.150146469f, false},
             {4, 0.150146469f, 0.150146469f, false},  {5, -0.150146469f, -0.150146469f, false},
             {6, 0.149230942f, 0.149230942f, false},  {7, -0.149230942f, -0.149230942f, false},
             {8, 0.150146469f, 0.150146469f, false},  {9, -0.150146469f, -0.150146469f, false},
             {10, 0.150146469f, 0.150146469f, false}, {11, -0.150146469f, -0.150146469f, false},
             {12, 0.150146469f, 0.150146469f, false}, {13, -0.150146469f, -0.150146469f, false},
             {14, 0.150146469f, 0.150146469f, false}, {15, -0.150146469f, -0.150146469f, false},
             {16, 0.150146469f, 0.150146469f, false}, {17, -0.150146469f, -0.150146469f, false},
             {18, 0.149230942f, 0.149230942f, false}, {19, -0.149230942f, -0.149230942f, false},
             {20, 0.150146469f, 0.150146469f, false}, {21, -0.150146469f, -0.150146469f, false},
             {22, 0.150146469f, 0.150146469f, false}, {23, -0.150146469f, -0.150146469f, false},
             {24, -14097653.0f, -14097653.0f, false},
         }},
        {Wave,
         30,
         0.05,
         {{1, 3},   {0, 3},   {3, 5},   {0, 5},   {5, 7},   {7, 9},   {7, 10},  {10, 12}, {7, 12},
          {5, 12},  {0, 12},  {12, 14}, {15, 17}, {14, 17}, {17, 19}, {14, 19}, {12, 19}, {20, 22},
          {19, 22}, {22, 24}, {24, 26}, {22, 26}, {19, 26}, {27, 29}, {26, 29}, {19, 29}, {12, 29}},
         {
             {0, 13.0726137f, 13.0726137f, false},    {1, 4.42769194f, 4.42769194f, false},
             {2, 9.51646614f, 9.51646614f, false},    {3, 32.5808716f, 32.5808716f, false},
             {4, 24.5144234f, 24.5144234f, false},    {5, -20.8033867f, -20.8033867f, false},
             {7, -42.2467728f, -42.2467728f, false},  {8, -11.0581179f, -11.0581179f, false},
             {9, -9.40280914f, -9.40280914f, false},  {10, -35.0543327f, -35.0543327f, false},
             {11, -39.2956619f, -39.2956619f, false}, {12, -0.0481760465f, -0.0481760465f, false},
             {13, 43.2783585f, 43.2783585f, false},   {14, 44.6655083f, 44.6655083f, false},
             {15, 16.1475258f, 16.1475258f, false},   {16, 7.96035004f, 7.96035004f, false},
             {17, 33.6106682f, 33.6106682f, false},   {19, 20.9284248f, 20.9284248f, false},
             {20, -27.1425171f, -27.1425171f, false}, {21, -42.1152039f, -42.1152039f, false},
             {22, -19.1784801f, -19.1784801f, false}, {24, -28.3176498f, -28.3176498f, false},
             {25, -54.9573021f, -54.9573021f, false}, {26, -39.523613f, -39.523613f, false},
             {27, 8.11265182f, 8.11265182f, false},   {28, 34.9612923f, 34.9612923f, false},
             {29, 36.0207748f, 36.0207748f, false},
         }},
    };
    for (const Case& c : cases) {
        Curve input(c.make(c.keys));
        Curve curve(KFCurve::Create());
        curve->CopyFrom(*input, true);
        RecordingKeyReducer filter;
        filter.SetPrecision(c.precision);
        ASSERT_TRUE(filter.Apply(*curve));
        // Sequence and numbers must match exactly. The first number may go down, as from 13 to 0
        // within the zigzag, so a listener must not expect it to rise steadily. The second reaches
        // the last key's index, 24 for 25 keys and 29 for 30.
        EXPECT_EQ(filter.progress, c.progress) << c.keys;
        ASSERT_EQ(curve->KeyGetCount(), int(c.reduced.size())) << c.keys;
        for (int i = 0; i < curve->KeyGetCount(); ++i) {
            const ReducedKey& key = c.reduced[size_t(i)];
            EXPECT_EQ(curve->KeyGetTime(i), input->KeyGetTime(key.input)) << c.keys << " " << i;
            EXPECT_EQ(curve->KeyGetValue(i), input->KeyGetValue(key.input)) << c.keys << " " << i;
            // Slopes are compared without tolerance. The literals carry nine significant digits,
            // which is enough to identify one float, so a changed order of the arithmetic can make
            // this fail.
            EXPECT_EQ(curve->KeyGetRightDerivative(i), key.right) << c.keys << " " << i;
            EXPECT_EQ(curve->KeyGetLeftDerivative(i), key.left) << c.keys << " " << i;
            EXPECT_EQ(curve->KeyGetBreak(i), key.broken) << c.keys << " " << i;
        }
    }
}

// A split per key must not take a call frame per key: the reduction runs on a thread with a
// small stack.
TEST(KFCurveFilterKeyReducer, DeepSubdivisionRunsOnASmallStack) {
    // Carries the curve to the worker thread and the result back. The worker writes applied and
    // the test reads it after the join, so no lock is needed.
    struct Run {
        KFCurve* curve;
        bool applied;
    };
    Curve input(ShrinkingZigzag(8001));
    Curve curve(KFCurve::Create());
    curve->CopyFrom(*input, true);
    Run run{curve.get(), false};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // 256 KiB shared by 8001 keys comes to about 32 bytes per key, too little for a call frame
    // each. Recursion once per split would overflow this stack.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            // The checks stay on the main thread; the worker only runs the filter and stores what
            // it returned.
            Run* run = static_cast<Run*>(data);
            Fbx::KFCurveFilterKeyReducer filter;
            run->applied = filter.Apply(*run->curve);
            return nullptr;
        },
        &run);
    // Released before the result is asserted, so that the attributes are freed even if the thread
    // could not be created.
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    ASSERT_TRUE(run.applied);
    // Keeping all the keys proves that the deep splitting really took place. Had the curve been
    // reduced early, the small stack would not have been put to the test.
    ASSERT_EQ(curve->KeyGetCount(), input->KeyGetCount());
    for (int i = 0; i < input->KeyGetCount(); ++i) {
        ASSERT_EQ(curve->KeyGetTime(i), input->KeyGetTime(i)) << i;
        ASSERT_LE(std::fabs(curve->Evaluate(input->KeyGetTime(i)) - input->KeyGetValue(i)), 1.0)
            << i;
    }
}

// A fit may scan each key of its span some tens of times, and some millions of keys beyond:
// a long zigzag, split once per key and so scanned a number of times that grows with the
// square of its keys, gives up early instead of running for minutes and keeps its
// keys exactly as they were; a wave of as many keys splits evenly and is still reduced.
TEST(KFCurveFilterKeyReducer, ALongCurveBeyondTheWorkBudgetKeepsItsKeysAsTheyWere) {
    struct Case {
        KFCurve* (*make)(int);
        bool reduced;
    };
    const Case cases[] = {{ShrinkingZigzag, false}, {Wave, true}};
    // Both curves get the same number of keys, so the different outcomes come from how the splits
    // fall and not from the length.
    const int keys = 200001;
    for (const Case& c : cases) {
        Curve input(c.make(keys));
        Curve curve(KFCurve::Create());
        curve->CopyFrom(*input, true);
        Fbx::KFCurveFilterKeyReducer filter;
        // Some 46 million keys scanned at most; unbounded, the zigzag took about 20 s and came
        // out reduced.
        const bool applied = filter.Apply(*curve);
        EXPECT_EQ(applied, c.reduced);
        if (c.reduced) {
            EXPECT_LT(curve->KeyGetCount(), keys);
            continue;
        }
        // Giving up reports the same error as a curve with a single key, so the ID alone does not
        // tell the two apart.
        EXPECT_EQ(filter.GetLastErrorID(), 1);
        ASSERT_EQ(curve->KeyGetCount(), keys);
        // Goes through every stored part of a key, because a partly written fit could leave times
        // and values intact and still change flags or tangents. ASSERT stops at the first
        // difference instead of printing up to 200001 of them.
        for (int i = 0; i < keys; ++i) {
            ASSERT_EQ(curve->KeyGetTime(i), input->KeyGetTime(i)) << i;
            ASSERT_EQ(curve->KeyGetValue(i), input->KeyGetValue(i)) << i;
            ASSERT_EQ(curve->KeyGetFlags(i), input->KeyGetFlags(i)) << i;
            ASSERT_EQ(curve->KeyGetRightDerivative(i), input->KeyGetRightDerivative(i)) << i;
            ASSERT_EQ(curve->KeyGetLeftDerivative(i), input->KeyGetLeftDerivative(i)) << i;
            ASSERT_EQ(curve->KeyGetDataFloat(i, 0), input->KeyGetDataFloat(i, 0)) << i;
            ASSERT_EQ(curve->KeyGetDataFloat(i, 1), input->KeyGetDataFloat(i, 1)) << i;
        }
    }
}

TEST(KFCurveFilterConstantKeyReducer, ConstantCurvesBecomeTheirValue) {
    struct Case {
        bool keepFirst, keepEnds;
        int keys;
    };
    // The four equal keys shrink to none, to the first, or to the two ends, depending on the
    // options.
    for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 2}}) {
        Curve curve(MakeCurve({{0, 5}, {1, 5}, {2, 5}, {3, 5}}));
        Fbx::KFCurveFilterConstantKeyReducer filter;
        filter.SetKeepFirstKey(c.keepFirst);
        filter.SetKeepEndKeys(c.keepEnds);
        ASSERT_TRUE(filter.Apply(*curve));
        EXPECT_EQ(curve->KeyGetCount(), c.keys) << c.keepFirst << c.keepEnds;
        // Without keys the answer comes from the curve's own value, so the filter has to store the
        // constant 5 there before it removes the last key.
        EXPECT_EQ(curve->Evaluate(Sec(1.5)), 5.0f);
    }
}

TEST(KFCurveFilterConstantKeyReducer, ToleranceFollowsTheChannelKind) {
    struct Case {
        const char* name;
        float step;
        bool removed;
    };
    // The limits lie between the listed steps: from 0.008 to 0.01 for rotation, from 0.00008 to
    // 0.008 for translation and from 0.003 to 0.005 for scaling. The node form is used because the
    // node's name selects the limit.
    for (const Case& c :
         {Case{"R", 0.008f, true}, Case{"Lcl Rotation", 0.01f, false}, Case{"T", 0.008f, false},
          Case{"T", 0.00008f, true}, Case{"S", 0.003f, true}, Case{"S", 0.005f, false},
          Case{"Visibility", 0.008f, true}}) {
        Tree node(MakeCompound(c.name, nullptr, 0,
                               {MakeCurve({{0, 1}, {1, 1 + c.step}, {2, 1}, {3, 1 + c.step}})}));
        Fbx::KFCurveFilterConstantKeyReducer filter;
        // True is returned for a curve that keeps all its keys too, so success does not say
        // whether anything was removed.
        EXPECT_TRUE(filter.Apply(*node.root, true));
        EXPECT_EQ(node->Get(0)->GetCurve()->KeyGetCount(), c.removed ? 0 : 4)
            << c.name << " " << c.step;
    }
}

TEST(KFCurveFilterConstantKeyReducer, KeysNearALeavingNeighbourStay) {
    // Keys 2 and 3 equal 1, but key 5 (two places from key 3) leaves the band.
    Curve curve(MakeCurve({{0, 9}, {1, 9}, {2, 1}, {3, 1}, {4, 1}, {5, 7}}));
    Fbx::KFCurveFilterConstantKeyReducer filter;
    ASSERT_TRUE(filter.Apply(*curve));
    EXPECT_EQ(KeyTimes(*curve), (std::vector<double>{0, 1, 2, 3, 4, 5}));
}

TEST(KFCurveFilterConstantKeyReducer, QuaternionAndConstantNodesAreLeftAlone) {
    Fbx::KFCurveFilterConstantKeyReducer filter;
    Tree quaternion(MakeCompound(
        "R", nullptr, 2, {MakeCurve({{0, 1}, {1, 1}}), MakeCurve({{0, 1}}), MakeCurve({{0, 1}})}));
    // The first channel is flat and would normally lose its keys. With quaternion interpolation
    // the node is refused and both keys remain.
    quaternion->SetQuaternionInterpolation(true);
    EXPECT_FALSE(filter.Apply(*quaternion.root, true));
    EXPECT_EQ(quaternion->Get(0)->GetCurve()->KeyGetCount(), 2);
    Tree constant(MakeCompound("T", nullptr, 1, {MakeCurve({{0, 1}, {1, 1}}, Attr::CONSTANT)}));
    // The values are flat here as well; it is the keys' constant interpolation that makes the
    // filter refuse the node.
    EXPECT_FALSE(filter.Apply(*constant.root, true));
    EXPECT_EQ(constant->Get(0)->GetCurve()->KeyGetCount(), 2);
}

// ----- Resampling, key sync, scale, time shift -----

TEST(KFCurveFilterResample, SamplesAtThePeriodAndAtTheStop) {
    struct Case {
        double period;
        std::vector<double> times;
    };
    // A period of 0.25 lands exactly on the stop and must not produce that key twice. One of 0.3
    // ends at 0.9, so the stop at 1 gets an extra, shorter step.
    for (const Case& c : {Case{0.25, {0, 0.25, 0.5, 0.75, 1}}, Case{0.3, {0, 0.3, 0.6, 0.9, 1}}}) {
        Curve curve(MakeCurve({{0, 0}, {1, 4}}));
        Fbx::KFCurveFilterResample filter;
        filter.SetPeriod(Sec(c.period));
        ASSERT_TRUE(filter.Apply(*curve));
        ExpectTimes(*curve, c.times);
    }
}

TEST(KFCurveFilterResample, ResampledValuesAreTheCurveValues) {
    Curve input(MakeCurve({{0, 0}, {0.4, 3}, {1.1, -2}, {2, 1}}));
    // The user tangent gives the curve a shape that automatic tangents through the same keys would
    // not, so the samples have to come from the curve as it really runs.
    input->KeySetTangentMode(1, Attr::USER);
    input->KeySetRightDerivative(1, 5.0f);
    for (bool keepTypes : {false, true}) {
        Curve curve(Fbx::KFCurve::Create());
        curve->CopyFrom(*input, true);
        Fbx::KFCurveFilterResample filter;
        filter.SetKeepKeyTypes(keepTypes);
        ASSERT_TRUE(filter.Apply(*curve));
        // No period is set. 61 keys over the two seconds mean 60 steps, so the default period is
        // 1/30 s.
        EXPECT_EQ(curve->KeyGetCount(), 61);
        // Compares with the untouched input, since the filtered curve would merely confirm its own
        // keys.
        for (int i = 0; i < curve->KeyGetCount(); ++i)
            EXPECT_NEAR(curve->KeyGetValue(i), input->Evaluate(curve->KeyGetTime(i)), 1e-6) << i;
    }
}

TEST(KFCurveFilterResample, AlignsTheStartAndKeepsKeysOutsideTheSpan) {
    const KTime frame = Sec(0.1);
    struct Case {
        double start, first;
    };
    // With a period of 0.1 a start at 0.11 moves up to the next multiple, 0.2, whereas 0.05, less
    // than one period from zero, is expected to stay where it is.
    for (const Case& c : {Case{0.11, 0.2}, Case{0.05, 0.05}}) {
        Curve curve(MakeCurve({{0, 0}, {1, 1}}));
        Fbx::KFCurveFilterResample filter;
        filter.SetPeriod(frame);
        filter.SetAlignOnPeriod(true);
        filter.SetStartTime(Sec(c.start));
        filter.SetStopTime(Sec(0.5));
        ASSERT_TRUE(filter.Apply(*curve));
        const std::vector<double> times = KeyTimes(*curve);
        ASSERT_GE(times.size(), 3u);
        // The keys at 0 and 1 lie outside the span that ends at 0.5, so they must remain as the
        // first and last key around the new samples.
        EXPECT_EQ(times.front(), 0.0);
        EXPECT_NEAR(times[1], c.first, 1e-9) << c.start;
        EXPECT_EQ(times.back(), 1.0);
    }
    // A user key before the span aims its outgoing tangent at the slope at the span start.
    Curve curve(MakeCurve({{0, 0}, {1, 1}, {2, 0}}));
    curve->KeySetTangentMode(0, Attr::USER);
    // Taken before Apply, which replaces the keys that define this slope.
    const float slope = curve->EvaluateRightDerivative(Sec(0.5));
    Fbx::KFCurveFilterResample filter;
    filter.SetPeriod(Sec(0.25));
    filter.SetStartTime(Sec(0.5));
    filter.SetStopTime(Sec(1.5));
    ASSERT_TRUE(filter.Apply(*curve));
    EXPECT_FLOAT_EQ(curve->KeyGetDataFloat(0, 1), slope);
    // A period of zero would never move the sampling forward, so it is refused with a message of
    // its own.
    filter.SetPeriod(KTime(0));
    EXPECT_FALSE(filter.Apply(*curve));
    EXPECT_STREQ(filter.GetLastErrorString(), "Bad Period");
}

TEST(KFCurveFilterKeySync, AlignsKeysAndKeepsShapes) {
    Curve a(MakeCurve({{0, 0}, {10 / 30.0, 10}}));
    Curve b(MakeCurve({{5 / 30.0, 3}}));
    // Read before the filter adds a key at this time; the new key has to carry the value the curve
    // already had there.
    const float aMiddle = a->Evaluate(Sec(5 / 30.0));
    KFCurve* curves[2] = {a.get(), b.get()};
    Fbx::KFCurveFilterKeySync filter;
    // Check returns true when the keys do not match, and false once they do, as the last line
    // shows. It is not a success flag like the result of Apply.
    EXPECT_TRUE(filter.Check(curves, 2));
    EXPECT_EQ(filter.GetLastErrorID(), 2);
    ASSERT_TRUE(filter.Apply(curves, 2));
    // Both curves end with the union of the key times: 0 and 10/30 from a, 5/30 from b.
    for (const KFCurve* curve : curves) ExpectTimes(*curve, {0, 5 / 30.0, 10 / 30.0});
    EXPECT_FLOAT_EQ(a->KeyGetValue(1), aMiddle);
    // b had a single key of value 3, so the keys it gains before and after that one hold 3 as
    // well.
    EXPECT_FLOAT_EQ(b->KeyGetValue(0), 3.0f);
    EXPECT_FLOAT_EQ(b->KeyGetValue(2), 3.0f);
    EXPECT_FALSE(filter.Check(curves, 2));
}

TEST(KFCurveFilterKeySync, RefusesMoreCurvesThanItHolds) {
    std::vector<Curve> owned;
    std::vector<KFCurve*> curves;
    // Each curve has its key at a different time, so the union grows by one key per curve and the
    // count shows how many took part.
    for (int i = 0; i < 21; ++i) {
        owned.emplace_back(MakeCurve({{i / 30.0, float(i)}}));
        curves.push_back(owned.back().get());
    }
    Fbx::KFCurveFilterKeySync filter;
    EXPECT_FALSE(filter.Apply(curves.data(), 21));
    EXPECT_EQ(filter.GetLastErrorID(), 4);
    // The refusal comes before anything is written, so the first curve still has its one key.
    EXPECT_EQ(curves[0]->KeyGetCount(), 1);
    EXPECT_TRUE(filter.Apply(curves.data(), 20));
    EXPECT_EQ(curves[0]->KeyGetCount(), 20);
    // A node of 20 channels is refused too; one with a channel without a curve skips it.
    Tree wide(KFCurveNode::Create("Wide", nullptr));
    // The array form accepts 20 curves but the node form already refuses 20 channels, so the two
    // limits must not be mixed up.
    for (int i = 0; i < 20; ++i) wide->Add(QOR::Test::MakeLeaf("C", MakeCurve({{i / 30.0, 1}})));
    EXPECT_FALSE(filter.Apply(*wide.root, true));
    EXPECT_EQ(filter.GetLastErrorID(), 4);
    Tree holed(MakeCompound("T", nullptr, 1, {MakeCurve({{0, 1}}), MakeCurve({{1, 1}})}));
    holed->Add(KFCurveNode::Create("Empty", nullptr));
    EXPECT_TRUE(filter.Apply(*holed.root, true));
    EXPECT_EQ(holed->Get(0)->GetCurve()->KeyGetCount(), 2);
}

TEST(KFCurveFilterScale, ScalesValuesAndFlipsSlopesWhenNegative) {
    Curve curve(MakeCurve({{0, 1}, {1, 3}, {2, 2}}, Attr::CUBIC, 4));
    curve->KeySetTangentMode(0, Attr::USER);
    curve->KeySetRightDerivative(0, 1.5f);
    Fbx::KFCurveFilterScale filter;
    // Doubles the curve's own value, 4 to 8, and the keys, 3 to 6. The user slope stays at 1.5: a
    // positive factor leaves the stored slopes as they are.
    filter.SetScale(2);
    ASSERT_TRUE(filter.Apply(*curve));
    EXPECT_EQ(curve->GetValue(), 8.0f);
    EXPECT_EQ(curve->KeyGetValue(1), 6.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(0), 1.5f);
    // Read between the two calls, so that it is compared with the sign change alone.
    const float lastLeft = curve->KeyGetLeftDerivative(2);
    filter.SetScale(-1);
    ASSERT_TRUE(filter.Apply(*curve));
    // The calls build on each other: the last key goes from 2 to 4 and then to -4, while the
    // slopes change sign and keep their size.
    EXPECT_EQ(curve->KeyGetValue(2), -4.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(0), -1.5f);
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(2), -lastLeft);
    // A factor of 1 would change nothing and is reported as failure with error 1, so a caller must
    // not take false for damage.
    filter.SetScale(1);
    EXPECT_FALSE(filter.Apply(*curve));
    EXPECT_EQ(filter.GetLastErrorID(), 1);
}

TEST(KFCurveFilterTimeShiftAndScale, MovesEveryKeyWhateverTheSpan) {
    Curve curve(MakeCurve({{0, 1}, {1, 3}, {2, 2}}));
    Fbx::KFCurveFilterTimeShiftAndScale filter;
    // With its default settings the filter has nothing to do, and it says so by returning false.
    EXPECT_FALSE(filter.Apply(*curve));
    filter.SetStartTime(Sec(1.5));
    filter.SetShift(Sec(1));
    ASSERT_TRUE(filter.Apply(*curve));
    // All three keys move by one second, including those before the start time of 1.5 s, which
    // this filter ignores.
    ExpectTimes(*curve, {1, 2, 3});
    filter.SetScale(2);
    ASSERT_TRUE(filter.Apply(*curve));
    // The shift of 1 s is still set and is applied before the scale: (1 + 1) * 2 = 4, (2 + 1) * 2
    // = 6, (3 + 1) * 2 = 8. Scaling first would have given 3, 5 and 7.
    ExpectTimes(*curve, {4, 6, 8});
    Curve empty(MakeCurve({}));
    EXPECT_FALSE(filter.Apply(*empty));
    // An empty curve fails with ID 0 here as in the constant key reducer, so 0 is a real error and
    // does not mean that all went well.
    EXPECT_EQ(filter.GetLastErrorID(), 0);
}

}  // namespace
}  // namespace QOR
