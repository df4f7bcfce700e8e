/*
 * Checks curve nodes as trees of channels, as chains of layers and as sources of values at a time.
 * Each node test builds its own small tree, hands the root to a Tree that destroys it at scope
 * end, changes it through the node's methods and reads back structure, curves or keys. Evaluation
 * tests go through Values, which turns what Evaluate writes into a vector whose length is part of
 * the result. Two further tests call the free angle functions without any node. The inputs are
 * small enough that the expected numbers can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/core/KDataType.h"
#include "fbx/core/KFbxMatrix.h"
#include "support/FbxCurveNodes.h"

namespace QOR {
namespace {

using Fbx::KDataType;
using Fbx::KFCurve;
using Fbx::KFCurveNode;
using Fbx::KTime;
using Test::MakeCompound;
using Test::MakeCurve;
using Test::MakeLeaf;
using Test::Sec;
using Attr = Fbx::KFCurveKeyAttribute;

// Owns a root node for the length of a test.
struct Tree {
    explicit Tree(KFCurveNode* node) : root(node) {}
    // Runs also when a failed ASSERT returns from the test early, so the nodes are released on
    // that path too.
    ~Tree() { KFCurveNode::Destroy(root); }
    KFCurveNode* operator->() const { return root; }
    // Open to the tests because functions such as Replace and LayerIds take the bare pointer, and
    // parent, base and template checks compare against it.
    KFCurveNode* root;
};

// Collects the layer IDs from the given node onwards in chain order, the node itself included.
// Null gives an empty list.
std::vector<int> LayerIds(KFCurveNode* node) {
    std::vector<int> ids;
    for (; node; node = node->GetNextLayer()) ids.push_back(node->GetLayerID());
    return ids;
}

TEST(KFCurveNode, SearchesByNameAndByTheShortTransformNames) {
    Tree take(KFCurveNode::Create("Take", nullptr));
    KFCurveNode* model = KFCurveNode::Create("Model", nullptr);
    // From here on model is reached through take; the test puts just the root in a Tree and
    // destroys no child itself.
    take->Add(model);
    KFCurveNode* rotation = MakeCompound("Lcl Rotation", "Lcl Rotation", 2,
                                         {MakeCurve({}), MakeCurve({}), MakeCurve({})});
    model->Add(rotation);
    KFCurveNode* lower = KFCurveNode::Create("r", nullptr);
    take->Add(lower);
    // Case decides between these two: R finds the "Lcl Rotation" compound below model, r finds the
    // node that is really named r. The name "Model", in contrast, is found from "model".
    EXPECT_EQ(take->FindRecurse("R"), rotation);
    EXPECT_EQ(take->FindRecurse("r"), lower);
    EXPECT_EQ(take->FindRecurse("model"), model);
    EXPECT_EQ(take->FindRecurse("X"), rotation->Get(0));
    EXPECT_EQ(take->FindRecurse("nothing"), nullptr);
    EXPECT_EQ(rotation->GetParent(), model);
    // Looks at the direct children and ignores case: model is at 0 and the node r at 1. The
    // rotation compound is a grandchild and does not count.
    EXPECT_EQ(take->IndexOfName("R"), 1);
    // An index past the children gives null, so callers can probe without asking for the count
    // first.
    EXPECT_EQ(take->Get(7), nullptr);
    // A node made with the time-warp type has no user name.
    Tree warp(KFCurveNode::Create("Warp", KDataType::Find("TimeWarp")));
    EXPECT_STREQ(warp->GetUserName(), "");
    EXPECT_STREQ(model->GetUserName(), "Model");
}

TEST(KFCurveNode, TransformCurvesNeedAllNineChannels) {
    Tree node(KFCurveNode::Create("Transform", nullptr));
    node->Add(
        MakeCompound("T", "Lcl Translation", 1, {MakeCurve({}), MakeCurve({}), MakeCurve({})}));
    node->Add(MakeCompound("R", "Lcl Rotation", 2, {MakeCurve({}), MakeCurve({}), MakeCurve({})}));
    KFCurveNode* scaling =
        MakeCompound("S", "Lcl Scaling", 3, {MakeCurve({}), MakeCurve({}), MakeCurve({})});
    node->Add(scaling);
    KFCurve *t[3], *r[3], *s[3];
    EXPECT_TRUE(node->GetTransformCurves(t, r, s));
    // Each array is indexed by channel, so s[2] is the curve of the third scaling child.
    EXPECT_EQ(s[2], scaling->Get(2)->GetCurve());
    // A leaf without a curve is a miss, not a dereference.
    scaling->Get(1)->SetCurve(nullptr);
    // One missing curve out of nine fails the whole call, so the arrays may be used just when it
    // returns true.
    EXPECT_FALSE(node->GetTransformCurves(t, r, s));
}

TEST(KFCurveNode, LayerTypesAddAndRemoveTheQuaternionChannel) {
    Tree node(MakeCompound("R", nullptr, 0, {MakeCurve({}), MakeCurve({}), MakeCurve({})}));
    // Going to the quaternion type appends a fourth child W that already has a curve; going back
    // to Euler takes it away again, leaving the three original channels.
    node->SetLayerType(KFCurveNode::eLAYER_QUATERNION);
    ASSERT_EQ(node->GetCount(), 4);
    EXPECT_STREQ(node->Get(3)->GetName(), "W");
    EXPECT_NE(node->Get(3)->GetCurve(), nullptr);
    node->SetLayerType(KFCurveNode::eLAYER_EULER);
    EXPECT_EQ(node->GetCount(), 3);
    // With two children there is no fourth channel to take away, so the change to Euler must set
    // the type and leave the count alone.
    Tree two(MakeCompound("P", nullptr, 0, {MakeCurve({}), MakeCurve({})}));
    two->SetLayerType(KFCurveNode::eLAYER_EULER);
    EXPECT_EQ(two->GetCount(), 2);
    EXPECT_EQ(two->GetLayerType(), KFCurveNode::eLAYER_EULER);
}

TEST(KFCurveNode, AddLayerKeepsTheChainOrdered) {
    Tree node(
        MakeCompound("T", "Lcl Translation", 1, {MakeCurve({}), MakeCurve({}), MakeCurve({})}));
    ASSERT_NE(node->AddLayer(10), nullptr);
    // Added after 10 but sorted in before it, so the chain order comes from the IDs and not from
    // the order of the calls.
    ASSERT_NE(node->AddLayer(5), nullptr);
    EXPECT_EQ(LayerIds(node.root), (std::vector<int>{0, 5, 10}));
    // A layer ID occurs once in a chain: asking to add an existing one gives null and not the
    // layer already there. FindLayer is the call that looks one up.
    EXPECT_EQ(node->AddLayer(10), nullptr);
    ASSERT_NE(node->AddLayer(20), nullptr);
    // Goes between 10 and 20, while 20 and 30 go at the end, so both middle and tail insertion are
    // covered. The loop below then checks that each layer points to the root as its base, wherever
    // it was inserted.
    ASSERT_NE(node->AddLayer(15), nullptr);
    ASSERT_NE(node->AddLayer(30), nullptr);
    EXPECT_EQ(LayerIds(node.root), (std::vector<int>{0, 5, 10, 15, 20, 30}));
    for (KFCurveNode* layer = node->GetNextLayer(); layer; layer = layer->GetNextLayer())
        EXPECT_EQ(layer->GetBaseNode(), node.root);
    EXPECT_EQ(node->FindLayer(15)->GetLayerID(), 15);
    EXPECT_EQ(node->FindLayer(16), nullptr);
    // Disabled layers: every request means layer 0 and nothing is created.
    node->SetFlags(node->GetFlags() & ~uint32_t(KFCurveNode::eFLAG_LAYERS));
    // Layer 15 is still in the chain, yet with the flag cleared the request is answered by the
    // root.
    EXPECT_EQ(node->GetLayer(15), node.root);
    EXPECT_EQ(node->AddLayer(40), nullptr);
}

// An empty layer must not change the result. Scaling layers multiply, so their neutral value is 1;
// translation layers add, so theirs is 0.
TEST(KFCurveNode, NewLayersStartAtTheNeutralValue) {
    struct Case {
        int layerType;
        float neutral;
    };
    for (const Case& c :
         {Case{KFCurveNode::eLAYER_SCALING, 1.0f}, Case{KFCurveNode::eLAYER_TRANSLATION, 0.0f}}) {
        Tree node(MakeCompound("N", nullptr, c.layerType,
                               {MakeCurve({{0, 4}}), MakeCurve({{0, 5}}), MakeCurve({{0, 6}})}));
        // Layer 3 is made directly on layer 0; the IDs between them need not exist.
        KFCurveNode* layer = node->CreateLayer(3);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->GetLayerID(), 3);
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(layer->Get(i)->GetCurve(), nullptr);
            // The base curves hold one key each (4, 5 and 6). The new layer gets curves of its own
            // without those keys, and its value comes from the curve's default.
            EXPECT_EQ(layer->Get(i)->GetCurve()->KeyGetCount(), 0);
            EXPECT_EQ(layer->Get(i)->GetCurve()->GetValue(), c.neutral) << c.layerType;
        }
    }
}

TEST(KFCurveNode, CopiesAndClones) {
    Tree node(MakeCompound("T", "Lcl Translation", 1,
                           {MakeCurve({{0, 1}, {1, 2}}), MakeCurve({{0, 3}}), MakeCurve({})}, 4));
    // With -1 as the last argument the copy keeps the node's layer 4. It has a name record of its
    // own, whereas the clone below shares the node's record and names the node as its template.
    Tree copy(node->Copy(false, true, false, -1));
    EXPECT_EQ(copy->GetLayerID(), 4);
    EXPECT_NE(copy->GetNameRecord(), node->GetNameRecord());
    EXPECT_EQ(copy->Get(0)->GetCurve()->KeyGetCount(), 2);
    Tree empty(node->Copy(false, false, true, 0));
    EXPECT_EQ(empty->Get(0)->GetCurve()->KeyGetCount(), 0);
    // Declared after node and therefore destroyed before it, so the clone never outlives the node
    // that GetTemplate returns.
    Tree clone(node->Clone(true));
    EXPECT_EQ(clone->GetNameRecord(), node->GetNameRecord());
    EXPECT_EQ(clone->GetTemplate(), node.root);
    EXPECT_EQ(clone->Get(1)->GetCurve()->KeyGetValue(0), 3.0f);
}

TEST(KFCurveNode, KeyTimesAndIntervalAcrossChildren) {
    Tree node(MakeCompound(
        "T", nullptr, 1, {MakeCurve({{1, 0}, {3, 0}}), MakeCurve({{2, 0}}), MakeCurve({{5, 0}})}));
    // The search is strictly later than the given time: X has a key at 1 itself, and the answer is
    // Y's key at 2.
    EXPECT_EQ(node->GetNextKeyTime(Sec(1)).Get(), Sec(2).Get());
    EXPECT_EQ(node->GetPreviousKeyTime(Sec(2.5)).Get(), Sec(2).Get());
    // No key lies before 0.5, so the time passed in comes back unchanged.
    EXPECT_EQ(node->GetPreviousKeyTime(Sec(0.5)).Get(), Sec(0.5).Get());
    // One byte per channel, nonzero to include it. With Y masked out its key at 2 is skipped and
    // X's key at 3 is next.
    const uint8_t onlyX[4] = {1, 0, 0, 0};
    EXPECT_EQ(node->GetNextKeyTime(Sec(1), onlyX).Get(), Sec(3).Get());
    EXPECT_EQ(node->KeyGetCount(), 4);
    // Starts from a reversed, empty interval, so that the keys alone decide the result: 1 from X
    // and 5 from Z.
    KTime start(KTime::INFINITE), stop(KTime::MINUS_INFINITE);
    EXPECT_TRUE(node->GetAnimationInterval(start, stop));
    EXPECT_EQ(start.Get(), Sec(1).Get());
    EXPECT_EQ(stop.Get(), Sec(5).Get());
}

TEST(KFCurveNode, EulerClosestEquivalentCases) {
    struct Case {
        double angles[3], reference[3], expected[3];
        bool alternate;
    };
    const int xyz[3] = {0, 1, 2};
    // 190 moves a turn to -170, nearer to 0. With the middle angle at 90 just the difference of
    // the outer two is fixed: 0 and 0 may become 15 and 15, the equal pair closest to 10 and 20.
    // In the fourth case the other triple for the same rotation wins, (0 + 180, 180 - 170, 0 +
    // 180) = (180, 10, 180), and that choice is what the return value reports.
    for (const Case& c : {Case{{190, 0, 0}, {0, 0, 0}, {-170, 0, 0}, false},
                          Case{{0, 90, 0}, {10, 80, 20}, {15, 90, 15}, false},
                          Case{{-170, 0, 0}, {170, 0, 0}, {190, 0, 0}, false},
                          Case{{0, 170, 0}, {180, 0, 180}, {180, 10, 180}, true},
                          // The middle angle a turn and a quarter: still the gimbal case.
                          Case{{0, 450, 0}, {10, 450, 20}, {15, 450, 15}, false}}) {
        double out[3];
        EXPECT_EQ(Fbx::EulerClosestEquivalent(out, c.angles, c.reference, xyz), c.alternate);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-9) << c.angles[0];
    }
    double out[3];
    const double angles[3] = {400, 0, 0}, reference[3] = {0, 0, 0};
    // With order 12 the angle comes back as it was: 400 stays 400, although a turn less would give
    // 40, nearer to the reference.
    EXPECT_FALSE(Fbx::EulerClosestEquivalentByOrder(out, angles, reference, 12));
    EXPECT_EQ(out[0], 400.0);
}

// The nearest angle is the angle moved by whole turns as std::trunc counts them, bit for bit:
// zero turns keep a negative zero's sign, and turns past the integers' range still count.
TEST(KFCurveNode, NearestAngleMovesByWholeTurns) {
    const auto expected = [](double angle, double reference) {
        const double turns = (reference - angle) / 360.0;
        // Truncation goes towards zero and the rest keeps the sign of the turns, so a rest beyond
        // half a turn adds one more in that direction. For 350 near 10 the turns are -0.944, k
        // goes from 0 to -1 and the result is -10. Exactly half a turn does not move the angle.
        double k = std::trunc(turns);
        const double rest = turns - k;
        if (rest > 0.5) k += 1.0;
        if (rest < -0.5) k -= 1.0;
        return angle + 360.0 * k;
    };
    struct Case {
        double angle, reference;
    };
    for (const Case c : {Case{-0.0, -10.0}, Case{-0.0, 10.0}, Case{0.0, -10.0}, Case{350, 10},
                         Case{-190, 170}, Case{-1e20, 0.0}, Case{1e20, 5.0}, Case{725, -725}}) {
        const double got = Fbx::NearestAngle(c.angle, c.reference);
        // Compared as bits because 0.0 == -0.0 would hide a lost sign. From -0.0 towards -10 the
        // turns truncate to -0.0 and the sum stays -0.0; towards 10 they truncate to 0.0 and the
        // sum is 0.0.
        EXPECT_EQ(std::bit_cast<uint64_t>(got),
                  std::bit_cast<uint64_t>(expected(c.angle, c.reference)))
            << c.angle << " " << c.reference;
    }
    EXPECT_TRUE(std::isnan(Fbx::NearestAngle(std::nan(""), 0.0)));
}

// Values of a node at a time, as many as it writes.
std::vector<double> Values(KFCurveNode& node, double seconds, bool candidate = false) {
    // Evaluate writes through a bare pointer, so a node tested here may give at most 16 values.
    // The returned end sets the vector's length, which lets tests tell three Euler angles from
    // four quaternion values.
    double out[16] = {};
    const double* end = node.Evaluate(out, Sec(seconds), nullptr, candidate);
    const double* begin = out;
    return std::vector<double>(begin, end);
}

TEST(KFCurveNode, LayersCombineByLayerType) {
    // Translation adds, scaling multiplies.
    for (int type : {KFCurveNode::eLAYER_TRANSLATION, KFCurveNode::eLAYER_SCALING}) {
        Tree node(MakeCompound("N", nullptr, type,
                               {MakeCurve({}, 8, 2), MakeCurve({}, 8, 3), MakeCurve({}, 8, 4)}));
        KFCurveNode* layer = node->CreateLayer(1);
        // Base and layer both hold 2, 3 and 4. The first channel gives 4 either way, so it is the
        // other two that tell adding (6, 8) from multiplying (9, 16).
        for (int i = 0; i < 3; ++i) layer->Get(i)->GetCurve()->SetValue(float(i + 2));
        const std::vector<double> v = Values(*node.root, 0);
        ASSERT_EQ(v.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(v[size_t(i)],
                      type == KFCurveNode::eLAYER_SCALING ? (i + 2.0) * (i + 2.0) : 2.0 * (i + 2))
                << type;
    }
    // Euler compounds compose their rotations: 30 then 60 degrees about Z.
    Tree euler(MakeCompound("R", "Lcl Rotation", 2,
                            {MakeCurve({}, 8, 0), MakeCurve({}, 8, 0), MakeCurve({}, 8, 30)}));
    euler->CreateLayer(1)->Get(2)->GetCurve()->SetValue(60);
    const std::vector<double> r = Values(*euler.root, 0);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NEAR(r[0], 0.0, 1e-9);
    EXPECT_NEAR(r[1], 0.0, 1e-9);
    EXPECT_NEAR(r[2], 90.0, 1e-9);
}

TEST(KFCurveNode, QuaternionCompoundsWriteEulerAnglesOnTheBaseLayer) {
    // A quarter turn about Z as (0, 0, sin 45, cos 45).
    const float h = float(std::sqrt(0.5));
    Tree node(MakeCompound(
        "Q", nullptr, 4,
        {MakeCurve({}, 8, 0), MakeCurve({}, 8, 0), MakeCurve({}, 8, h), MakeCurve({}, 8, h)}));
    std::vector<double> v = Values(*node.root, 0);
    ASSERT_EQ(v.size(), 3u);
    // The looser tolerance allows for h being rounded to float before the angle is computed from
    // it.
    EXPECT_NEAR(v[2], 90.0, 1e-4);
    // The same node on a higher layer writes its four values.
    node->SetLayerID(2);
    // The channels are moved to layer 2 together with their compound, so the IDs agree throughout
    // the node.
    for (int i = 0; i < 4; ++i) node->Get(i)->SetLayerID(2);
    v = Values(*node.root, 0);
    EXPECT_EQ(v.size(), 4u);
}

TEST(KFCurveNode, CandidateEvaluationIsAnsweredFromTheStoredValues) {
    const float h = float(std::sqrt(0.5));
    Tree node(MakeCompound("Q", nullptr, 4,
                           {MakeCurve({{0, 0}, {1, 0}}), MakeCurve({}, 8, 0),
                            MakeCurve({{0, h}, {1, 0}}), MakeCurve({{0, h}, {1, 1}})}));
    const std::vector<double> first = Values(*node.root, 0.5, true);
    // State 2 means the angles are stored; the wide node in the next test stays at 1 because
    // nothing was kept.
    EXPECT_EQ(node->GetStoredState(), 2);
    // The curves change; the stored angles answer the same time.
    node->Get(2)->GetCurve()->KeySetValue(0, 0.0f);
    EXPECT_EQ(Values(*node.root, 0.5, true), first);
    // Changing a curve does not drop the stored angles, so whoever edits keys must clear them
    // before asking for the same time again.
    node->CandidateClear();
    EXPECT_NE(Values(*node.root, 0.5, true), first);
}

TEST(KFCurveNode, CandidateEvaluationOfWideNodesStoresNothing) {
    // Six values: more than the four stored ones.
    Tree node(KFCurveNode::Create("Wide", nullptr));
    for (int i = 0; i < 6; ++i) node->Add(MakeLeaf("C", MakeCurve({{0, float(i)}, {1, 1}})));
    const std::vector<double> v = Values(*node.root, 0, true);
    ASSERT_EQ(v.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[size_t(i)], double(i));
    EXPECT_EQ(node->GetStoredState(), 1);
    // The second request has to be computed anew and still give six values.
    EXPECT_EQ(Values(*node.root, 0, true), v);
}

TEST(KFCurveNode, TimeWarpsRemapTheTime) {
    Tree node(MakeCompound("T", nullptr, 1, {MakeCurve({{0, 0}, {2, 20}}, Attr::LINEAR)}));
    // The warp doubles the time.
    KFCurveNode* warp = KFCurveNode::Create("Warp", KDataType::Find("TimeWarp"));
    warp->SetCurve(MakeCurve({{0, 0}, {1, 2}}, Attr::LINEAR));
    node->SetTimeWarp(warp);
    // The test never destroys the warp itself; the one reference counted here is there once the
    // node has taken it.
    EXPECT_EQ(warp->GetReferenceCount(), 1);
    // Time 0.5 is warped to 1, where the curve of 10 per second gives 10. Without the warp the
    // value would be 5.
    EXPECT_NEAR(Values(*node.root, 0.5)[0], 10.0, 1e-4);
}

TEST(KFCurveNode, QuaternionPathsFollowASingleAxisRotation) {
    Tree node(MakeCompound(
        "R", "Lcl Rotation", 2,
        {MakeCurve({{0, 0}, {1, 170}}, Attr::LINEAR), MakeCurve({{0, 0}, {1, 0}}, Attr::LINEAR),
         MakeCurve({{0, 0}, {1, 0}}, Attr::LINEAR)}));
    // Before the switch each channel is interpolated on its own: half of 170 is 85. The
    // quaternions of the two keys lie 85 degrees apart, and their middle at 42.5 is again 85
    // degrees of rotation, so both paths must agree here.
    EXPECT_NEAR(Values(*node.root, 0.5)[0], 85.0, 1e-4);
    node->SetQuaternionInterpolation(true);
    // About one axis the linear quaternion blend passes the half angle at the middle.
    EXPECT_NEAR(Values(*node.root, 0.5)[0], 85.0, 1e-3);
    // On a key the evaluation is per channel.
    EXPECT_NEAR(Values(*node.root, 1.0)[0], 170.0, 1e-4);
}

TEST(KFCurveNode, CubicQuaternionPathsAreContinuousThroughTheirKeys) {
    // Cubic keys about X with every tangent mode: the blended rotation passes each key and
    // moves smoothly between them, staying on the X axis.
    for (uint32_t mode : {Attr::AUTO, Attr::TCB, Attr::USER}) {
        Tree node(MakeCompound("R", "Lcl Rotation", 2,
                               {MakeCurve({{0, 0}, {1, 60}, {2, 150}, {3, 170}}),
                                MakeCurve({{0, 0}, {1, 0}, {2, 0}, {3, 0}}),
                                MakeCurve({{0, 0}, {1, 0}, {2, 0}, {3, 0}})}));
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k) node->Get(c)->GetCurve()->KeySetTangentMode(k, mode);
        node->SetQuaternionInterpolation(true);
        const double keys[4] = {0, 60, 150, 170};
        double previous = 0.0;
        // Samples every hundredth of a second, so each hundredth sample falls on a key.
        for (int i = 0; i <= 300; ++i) {
            const std::vector<double> v = Values(*node.root, i / 100.0);
            ASSERT_EQ(v.size(), 3u);
            EXPECT_NEAR(v[1], 0.0, 1e-6) << mode << " " << i;
            EXPECT_NEAR(v[2], 0.0, 1e-6) << mode << " " << i;
            if (i % 100 == 0) EXPECT_NEAR(v[0], keys[i / 100], 1e-4);
            // The keys rise by at most 90 degrees in a second, about 0.9 a sample on average. A
            // limit of 3 leaves room for the curve's shape but catches a jump or a turn of the
            // angle. The first sample has no predecessor to compare with.
            if (i > 0) EXPECT_LT(std::fabs(v[0] - previous), 3.0) << mode << " " << i;
            previous = v[0];
        }
    }
}

TEST(KFCurveNode, ReplaceKeepsEulerRotationsContinuous) {
    // This node has keys before the span at X = 10; the source says 370 there.
    Tree node(MakeCompound("R", "Lcl Rotation", 2,
                           {MakeCurve({{0, 10}, {1, 10}, {2, 10}}), MakeCurve({{0, 0}, {2, 0}}),
                            MakeCurve({{0, 0}, {2, 0}})}));
    Tree source(MakeCompound("R", "Lcl Rotation", 2,
                             {MakeCurve({{1, 370}, {1.5, 380}}), MakeCurve({{1, 0}, {1.5, 0}}),
                              MakeCurve({{1, 0}, {1.5, 0}})}));
    // The source's X keys are brought to the turn of the keys before the span: 370 becomes 10 and
    // 380 becomes 20, both moved by -360, so the rise of 10 between them survives.
    node->Replace(source.root, Sec(1), Sec(1.5), false, true, KTime(0));
    KFCurve* x = node->Get(0)->GetCurve();
    EXPECT_NEAR(x->Evaluate(Sec(1)), 10.0, 1e-3);
    EXPECT_NEAR(x->Evaluate(Sec(1.5)), 20.0, 1e-3);
}

TEST(KFCurveNode, KeyAppendFastFixesEulerCandidates) {
    Tree node(MakeCompound("R", "Lcl Rotation", 2,
                           {MakeCurve({{0, 170}}), MakeCurve({{0, 0}}), MakeCurve({{0, 0}})}));
    double values[3] = {-170, 0, 0};
    // One value per channel. With the last argument true, -170 is stored as 190, which is 20 away
    // from the previous key at 170 instead of 340, so interpolation does not swing back through
    // zero.
    node->KeyAppendFast(Sec(1), values, true);
    EXPECT_EQ(node->Get(0)->GetCurve()->KeyGetValue(1), 190.0f);
}

}  // namespace
}  // namespace QOR
