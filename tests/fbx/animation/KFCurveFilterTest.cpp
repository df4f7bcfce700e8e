#include <gtest/gtest.h>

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

struct CurveDeleter {
    void operator()(KFCurve* curve) const { Fbx::KFCurveDestroy(curve); }
};
using Curve = std::unique_ptr<KFCurve, CurveDeleter>;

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
    EXPECT_EQ(filter.GetStopKey(*curve), 2);
    filter.SetStartTime(Sec(-5));
    EXPECT_EQ(filter.GetStartKey(*curve), 0);
    filter.SetStartTime(Sec(1.5));
    EXPECT_EQ(filter.GetStartKey(*curve), 1);
    filter.SetStopTime(Sec(9));
    EXPECT_EQ(filter.GetStopKey(*curve), 2);
    Curve empty(MakeCurve({}));
    EXPECT_EQ(filter.GetStartKey(*empty), -1);
    EXPECT_STREQ(filter.GetName(), "Filter Scale");
}

TEST(KFCurveFilter, ArrayAndNodeFormsFailWhenAnyCurveFails) {
    Fbx::KFCurveFilterConstantKeyReducer filter;
    Curve flat(MakeCurve({{0, 5}, {1, 5}, {2, 5}}));
    Curve empty(MakeCurve({}));
    KFCurve* curves[2] = {flat.get(), empty.get()};
    EXPECT_FALSE(filter.Apply(curves, 2));
    EXPECT_EQ(filter.GetLastErrorID(), 0);
    // The curve that could be filtered still was.
    EXPECT_EQ(flat->KeyGetCount(), 0);
    Tree node(MakeCompound("Visibility", nullptr, 0,
                           {MakeCurve({{0, 1}, {1, 1}}), MakeCurve({}), MakeCurve({{0, 2}})}));
    EXPECT_FALSE(filter.Apply(*node.root, true));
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
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(0), 2.0f);
    EXPECT_EQ(curve->KeyGetTangentMode(1), Attr::AUTO);
    Curve single(MakeCurve({{0, 1}}));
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
    for (int i = 0; i < 400; ++i)
        input->KeyAppendFast(Sec(i / 30.0), float(3.0 * std::sin(i * 0.05) + std::cos(i * 0.13)));
    for (double precision : {0.5, 0.05, 0.005}) {
        Curve curve(Fbx::KFCurve::Create());
        curve->CopyFrom(*input, true);
        Fbx::KFCurveFilterKeyReducer filter;
        filter.SetPrecision(precision);
        ASSERT_TRUE(filter.Apply(*curve));
        EXPECT_LT(curve->KeyGetCount(), input->KeyGetCount()) << precision;
        for (int i = 0; i < input->KeyGetCount(); ++i)
            ASSERT_LE(std::fabs(curve->Evaluate(input->KeyGetTime(i)) - input->KeyGetValue(i)),
                      precision * 1.0001)
                << precision << " key " << i;
    }
}

TEST(KFCurveFilterConstantKeyReducer, ConstantCurvesBecomeTheirValue) {
    struct Case {
        bool keepFirst, keepEnds;
        int keys;
    };
    for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 2}}) {
        Curve curve(MakeCurve({{0, 5}, {1, 5}, {2, 5}, {3, 5}}));
        Fbx::KFCurveFilterConstantKeyReducer filter;
        filter.SetKeepFirstKey(c.keepFirst);
        filter.SetKeepEndKeys(c.keepEnds);
        ASSERT_TRUE(filter.Apply(*curve));
        EXPECT_EQ(curve->KeyGetCount(), c.keys) << c.keepFirst << c.keepEnds;
        EXPECT_EQ(curve->Evaluate(Sec(1.5)), 5.0f);
    }
}

TEST(KFCurveFilterConstantKeyReducer, ToleranceFollowsTheChannelKind) {
    struct Case {
        const char* name;
        float step;
        bool removed;
    };
    for (const Case& c :
         {Case{"R", 0.008f, true}, Case{"Lcl Rotation", 0.01f, false}, Case{"T", 0.008f, false},
          Case{"T", 0.00008f, true}, Case{"S", 0.003f, true}, Case{"S", 0.005f, false},
          Case{"Visibility", 0.008f, true}}) {
        Tree node(MakeCompound(c.name, nullptr, 0,
                               {MakeCurve({{0, 1}, {1, 1 + c.step}, {2, 1}, {3, 1 + c.step}})}));
        Fbx::KFCurveFilterConstantKeyReducer filter;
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
    quaternion->SetQuaternionInterpolation(true);
    EXPECT_FALSE(filter.Apply(*quaternion.root, true));
    EXPECT_EQ(quaternion->Get(0)->GetCurve()->KeyGetCount(), 2);
    Tree constant(MakeCompound("T", nullptr, 1, {MakeCurve({{0, 1}, {1, 1}}, Attr::CONSTANT)}));
    EXPECT_FALSE(filter.Apply(*constant.root, true));
    EXPECT_EQ(constant->Get(0)->GetCurve()->KeyGetCount(), 2);
}

// ----- Resampling, key sync, scale, time shift -----

TEST(KFCurveFilterResample, SamplesAtThePeriodAndAtTheStop) {
    struct Case {
        double period;
        std::vector<double> times;
    };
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
    input->KeySetTangentMode(1, Attr::USER);
    input->KeySetRightDerivative(1, 5.0f);
    for (bool keepTypes : {false, true}) {
        Curve curve(Fbx::KFCurve::Create());
        curve->CopyFrom(*input, true);
        Fbx::KFCurveFilterResample filter;
        filter.SetKeepKeyTypes(keepTypes);
        ASSERT_TRUE(filter.Apply(*curve));
        EXPECT_EQ(curve->KeyGetCount(), 61);
        for (int i = 0; i < curve->KeyGetCount(); ++i)
            EXPECT_NEAR(curve->KeyGetValue(i), input->Evaluate(curve->KeyGetTime(i)), 1e-6) << i;
    }
}

TEST(KFCurveFilterResample, AlignsTheStartAndKeepsKeysOutsideTheSpan) {
    const KTime frame = Sec(0.1);
    struct Case {
        double start, first;
    };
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
        EXPECT_EQ(times.front(), 0.0);
        EXPECT_NEAR(times[1], c.first, 1e-9) << c.start;
        EXPECT_EQ(times.back(), 1.0);
    }
    // A user key before the span aims its outgoing tangent at the slope at the span start.
    Curve curve(MakeCurve({{0, 0}, {1, 1}, {2, 0}}));
    curve->KeySetTangentMode(0, Attr::USER);
    const float slope = curve->EvaluateRightDerivative(Sec(0.5));
    Fbx::KFCurveFilterResample filter;
    filter.SetPeriod(Sec(0.25));
    filter.SetStartTime(Sec(0.5));
    filter.SetStopTime(Sec(1.5));
    ASSERT_TRUE(filter.Apply(*curve));
    EXPECT_FLOAT_EQ(curve->KeyGetDataFloat(0, 1), slope);
    filter.SetPeriod(KTime(0));
    EXPECT_FALSE(filter.Apply(*curve));
    EXPECT_STREQ(filter.GetLastErrorString(), "Bad Period");
}

TEST(KFCurveFilterKeySync, AlignsKeysAndKeepsShapes) {
    Curve a(MakeCurve({{0, 0}, {10 / 30.0, 10}}));
    Curve b(MakeCurve({{5 / 30.0, 3}}));
    const float aMiddle = a->Evaluate(Sec(5 / 30.0));
    KFCurve* curves[2] = {a.get(), b.get()};
    Fbx::KFCurveFilterKeySync filter;
    EXPECT_TRUE(filter.Check(curves, 2));
    EXPECT_EQ(filter.GetLastErrorID(), 2);
    ASSERT_TRUE(filter.Apply(curves, 2));
    for (const KFCurve* curve : curves) ExpectTimes(*curve, {0, 5 / 30.0, 10 / 30.0});
    EXPECT_FLOAT_EQ(a->KeyGetValue(1), aMiddle);
    EXPECT_FLOAT_EQ(b->KeyGetValue(0), 3.0f);
    EXPECT_FLOAT_EQ(b->KeyGetValue(2), 3.0f);
    EXPECT_FALSE(filter.Check(curves, 2));
}

TEST(KFCurveFilterKeySync, RefusesMoreCurvesThanItHolds) {
    std::vector<Curve> owned;
    std::vector<KFCurve*> curves;
    for (int i = 0; i < 21; ++i) {
        owned.emplace_back(MakeCurve({{i / 30.0, float(i)}}));
        curves.push_back(owned.back().get());
    }
    Fbx::KFCurveFilterKeySync filter;
    EXPECT_FALSE(filter.Apply(curves.data(), 21));
    EXPECT_EQ(filter.GetLastErrorID(), 4);
    EXPECT_EQ(curves[0]->KeyGetCount(), 1);
    EXPECT_TRUE(filter.Apply(curves.data(), 20));
    EXPECT_EQ(curves[0]->KeyGetCount(), 20);
    // A node of 20 channels is refused too; one with a channel without a curve skips it.
    Tree wide(KFCurveNode::Create("Wide", nullptr));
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
    filter.SetScale(2);
    ASSERT_TRUE(filter.Apply(*curve));
    EXPECT_EQ(curve->GetValue(), 8.0f);
    EXPECT_EQ(curve->KeyGetValue(1), 6.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(0), 1.5f);
    const float lastLeft = curve->KeyGetLeftDerivative(2);
    filter.SetScale(-1);
    ASSERT_TRUE(filter.Apply(*curve));
    EXPECT_EQ(curve->KeyGetValue(2), -4.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(0), -1.5f);
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(2), -lastLeft);
    filter.SetScale(1);
    EXPECT_FALSE(filter.Apply(*curve));
    EXPECT_EQ(filter.GetLastErrorID(), 1);
}

TEST(KFCurveFilterTimeShiftAndScale, MovesEveryKeyWhateverTheSpan) {
    Curve curve(MakeCurve({{0, 1}, {1, 3}, {2, 2}}));
    Fbx::KFCurveFilterTimeShiftAndScale filter;
    EXPECT_FALSE(filter.Apply(*curve));
    filter.SetStartTime(Sec(1.5));
    filter.SetShift(Sec(1));
    ASSERT_TRUE(filter.Apply(*curve));
    ExpectTimes(*curve, {1, 2, 3});
    filter.SetScale(2);
    ASSERT_TRUE(filter.Apply(*curve));
    ExpectTimes(*curve, {4, 6, 8});
    Curve empty(MakeCurve({}));
    EXPECT_FALSE(filter.Apply(*empty));
    EXPECT_EQ(filter.GetLastErrorID(), 0);
}

}  // namespace
}  // namespace QOR
