/*
 * Checks how a stack of animation layers over a base node is evaluated, baked into curves and
 * taken apart again. Layered builds stacks of constants, so the results can be worked out by hand:
 * translation layers add up and scaling layers multiply. MergeLayers writes either into the node's
 * own curves, as its flags say, or into a separate result tree, sampling on a fixed period or by
 * the stack's key times. The remaining tests cover the rotation filter, tangent fitting and
 * segment refinement on small curves with known slopes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFCurveNodeLayers.h"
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

// Destroys its root at the end of the scope, also after a failed ASSERT. A tree made with Copy is
// separate from its source and needs a Tree of its own.
struct Tree {
    explicit Tree(KFCurveNode* node) : root(node) {}
    ~Tree() { KFCurveNode::Destroy(root); }
    KFCurveNode* operator->() const { return root; }
    KFCurveNode* root;
};

const KTime PERIOD = Fbx::GetLegacyPlotPeriod();

// A translation compound over three curves, with one layer of constants per entry of layers.
KFCurveNode* Layered(int layerType, float base, std::initializer_list<float> layers) {
    // Only the first curve has keys; the other two hold the base as a plain value, so both kinds
    // of channel go through each merge.
    KFCurveNode* node = MakeCompound(
        "N", nullptr, layerType,
        {MakeCurve({{0, base}, {1, base}}), MakeCurve({}, 8, base), MakeCurve({}, 8, base)});
    // Layer ids start at 1 because the base node itself counts as layer 0.
    int id = 1;
    for (float value : layers) {
        KFCurveNode* layer = node->AddLayer(id++);
        for (int c = 0; c < 3; ++c) {
            layer->Get(c)->GetCurve()->KeyAppendFast(Sec(0), value);
            layer->Get(c)->GetCurve()->KeyAppendFast(Sec(1), value);
        }
    }
    return node;
}

TEST(KFCurveNodeLayers, LayersMergeIntoTheBaseCurves) {
    struct Case {
        int layerType;
        float base;
        std::initializer_list<float> layers;
        float merged;
    };
    // Translation adds, 3 + 1 + 2 = 6, and scaling multiplies, 3 * 2 = 6. These small whole
    // numbers are exact in float, so the values can be compared without a tolerance.
    for (const Case& c : {Case{KFCurveNode::eLAYER_TRANSLATION, 3, {1, 2}, 6},
                          Case{KFCurveNode::eLAYER_SCALING, 3, {2}, 6}}) {
        Tree node(Layered(c.layerType, c.base, c.layers));
        // A null layer list takes in the whole stack, and with no result tree the samples go into
        // the node's own curves.
        Fbx::MergeLayers(node.root, nullptr, 0, Fbx::eMERGE_REPLACE_CURVES, Sec(0), Sec(1), PERIOD,
                         nullptr, nullptr, true, nullptr);
        for (int ch = 0; ch < 3; ++ch) {
            const KFCurve* curve = node->Get(ch)->GetCurve();
            // The channels without keys get the full set of samples too: one at 0, those up to the
            // stop and one beyond it.
            ASSERT_EQ(curve->KeyGetCount(), 32) << ch;
            for (int i = 0; i < curve->KeyGetCount(); ++i)
                EXPECT_EQ(curve->KeyGetValue(i), c.merged) << c.layerType << " " << i;
        }
    }
    Tree scaling(Layered(KFCurveNode::eLAYER_SCALING, 3, {2}));
    const double v[3] = {2, 4, 0.5};
    double inverse[3];
    Fbx::InvertLayerValues(scaling.root, inverse, v);
    // The inverse of a scaling is its reciprocal: 2 gives 0.5 and 0.5 gives 2, both exact in
    // binary.
    EXPECT_EQ(inverse[0], 0.5);
    EXPECT_EQ(inverse[2], 2.0);
}

TEST(KFCurveNodeLayers, FlagsBakeTheStackAndKeepItsValue) {
    struct Case {
        const char* name;
        int flags;
        bool listed;
        int layersLeft;
    };
    const std::vector<int> bothLayers = {0, 1};
    // The stack is worth 3 + 1 = 4 before and after each merge. Once 4 is baked into the base, a
    // layer still adding its 1 would give 5, so the layer has to be neutralised or removed. A
    // neutralised layer stays in the chain, which leaves 2 nodes; a removed one leaves 1.
    for (const Case& c :
         {Case{"neutralise others, replace base curves",
               Fbx::eMERGE_NEUTRALISE_LAYERS | Fbx::eMERGE_REPLACE_CURVES, false, 2},
          Case{"remove listed, replace base curves",
               Fbx::eMERGE_REMOVE_LAYERS | Fbx::eMERGE_REPLACE_CURVES, true, 1},
          Case{"neutralise others, replace base span",
               Fbx::eMERGE_NEUTRALISE_LAYERS | Fbx::eMERGE_REPLACE_SPAN, false, 2}}) {
        Tree node(Layered(KFCurveNode::eLAYER_TRANSLATION, 3, {1}));
        Fbx::MergeLayers(node.root, c.listed ? &bothLayers : nullptr, 0, c.flags, Sec(0), Sec(1),
                         PERIOD, nullptr, nullptr, false, nullptr);
        int layers = 0;
        // The count starts at the base node, so a stack without layers gives 1.
        for (KFCurveNode* layer = node.root; layer; layer = layer->GetNextLayer()) ++layers;
        EXPECT_EQ(layers, c.layersLeft) << c.name;
        for (double t : {0.0, 0.5, 1.0}) {
            double values[3];
            node->Evaluate(values, Sec(t));
            EXPECT_NEAR(values[0], 4.0, 1e-5) << c.name << " at " << t;
        }
    }
}

TEST(KFCurveNodeLayers, LegacyRotationFilterUnrollsTheTake) {
    Tree node(
        MakeCompound("R", "Lcl Rotation", 2,
                     {MakeCurve({{0, 170}, {1, -170}, {2, 170}}),
                      MakeCurve({{0, 0}, {1, 0}, {2, 0}}), MakeCurve({{0, 0}, {1, 0}, {2, 0}})}));
    Fbx::ApplyLegacyRotationFilter(node.root, Sec(0), Sec(2));
    // From 170 to -170 is a jump of 340 degrees; adding a full turn makes it 190, only 20 degrees
    // away.
    EXPECT_EQ(node->Get(0)->GetCurve()->KeyGetValue(1), 190.0f);
}

TEST(KFCurveNodeLayers, LayersAroundOneAreRemovedFromAStackValue) {
    struct Case {
        int layerType;
        std::initializer_list<float> layers;
        // The value of the full stack, and what is left when only layer 1 counts.
        double whole, middle;
    };
    for (const Case& c : {Case{KFCurveNode::eLAYER_TRANSLATION, {1, 2}, 6, 1},
                          Case{KFCurveNode::eLAYER_SCALING, {2, 4}, 24, 2}}) {
        Tree node(Layered(c.layerType, 3, c.layers));
        std::vector<int> before, after;
        Fbx::SplitLayersAround(node.root, nullptr, 1, before, after);
        EXPECT_EQ(before, std::vector<int>{0});
        EXPECT_EQ(after, std::vector<int>{2});
        double whole[3];
        Fbx::EvaluateLayerStack(node.root, whole, Sec(0.5), nullptr);
        EXPECT_NEAR(whole[0], c.whole, 1e-5);
        double middle[3];
        // Takes the layers on both sides back out of the stack value. For translation 6 - 3 - 2
        // leaves 1, and for scaling 24 / 3 / 4 leaves 2.
        Fbx::EvaluateWithoutLayers(node.root, middle, whole, Sec(0.5), before, after);
        EXPECT_NEAR(middle[0], c.middle, 1e-5) << c.layerType;
    }
}

TEST(KFCurveNodeLayers, SamplesFallOnThePeriodGridAndOneBeyondTheStop) {
    Tree node(Layered(KFCurveNode::eLAYER_TRANSLATION, 3, {1}));
    Tree result(node->Copy(false, false, true, 0));
    // With flags of 0 the samples go only to the result tree, so the node keeps its two keys and
    // its layer.
    Fbx::MergeLayers(node.root, nullptr, 0, 0, Sec(0), Sec(1), PERIOD, result.root, nullptr, false,
                     nullptr);
    const KFCurve* curve = result->Get(0)->GetCurve();
    ASSERT_EQ(curve->KeyGetCount(), 32);
    // Sample i lies at i periods from the start, compared exactly; the last one, i = 31, is the
    // sample past the stop.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(curve->KeyGetTime(i).Get(), i * PERIOD.Get()) << i;
    // Nothing else changed.
    EXPECT_EQ(node->Get(0)->GetCurve()->KeyGetCount(), 2);
    EXPECT_NE(node->GetNextLayer(), nullptr);
}

TEST(KFCurveNodeLayers, MergingByKeysKeepsTheStackKeyTimes) {
    Tree node(MakeCompound("T", nullptr, 1,
                           {MakeCurve({{0, 0}, {0.5, 1}, {1, 0}}), MakeCurve({{0, 0}, {0.7, 2}}),
                            MakeCurve({}, 8, 1)}));
    KFCurveNode* layer = node->AddLayer(1);
    // The layer has no key here, only a constant 10, so it adds to the values without adding key
    // times to the stack.
    layer->Get(0)->GetCurve()->SetValue(10);
    Fbx::KFCurveNodeMergeOptions options;
    options.mMergeByKeys = true;
    options.mDelta = KTime(KTime::ONE_SECOND / 120);
    Tree sparse(node->Copy(false, false, true, 0));
    Fbx::MergeLayers(node.root, nullptr, 0, 0, Sec(0), Sec(1), PERIOD, sparse.root, nullptr, false,
                     &options);
    // Each channel keeps its own key times and does not pick up those of the others. The third has
    // no keys and gets a single one at the start.
    const std::vector<std::vector<double>> expected = {{0, 0.5, 1}, {0, 0.7}, {0}};
    for (int c = 0; c < 3; ++c) {
        const KFCurve* curve = sparse->Get(c)->GetCurve();
        ASSERT_EQ(curve->KeyGetCount(), int(expected[size_t(c)].size())) << c;
        for (int i = 0; i < curve->KeyGetCount(); ++i)
            EXPECT_EQ(curve->KeyGetTime(i).Get(), Sec(expected[size_t(c)][size_t(i)]).Get());
    }
    // The base key of 1 at 0.5 s plus the layer's 10.
    EXPECT_EQ(sparse->Get(0)->GetCurve()->KeyGetValue(1), 11.0f);
    // The dense result has every sample: the grid and both sides of each key.
    options.mUseDenseResult = true;
    Tree dense(node->Copy(false, false, true, 0));
    Fbx::MergeLayers(node.root, nullptr, 0, 0, Sec(0), Sec(1), PERIOD, dense.root, nullptr, false,
                     &options);
    const KFCurve* x = dense->Get(0)->GetCurve();
    // The grid alone gives 32 samples, so a larger count shows that the ones around the keys came
    // on top.
    EXPECT_GT(x->KeyGetCount(), 32);
    for (int i = 0; i < x->KeyGetCount(); ++i) {
        const KTime t = x->KeyGetTime(i);
        double stacked[3];
        Fbx::EvaluateLayerStack(node.root, stacked, t, nullptr);
        EXPECT_NEAR(x->KeyGetValue(i), stacked[0], 1e-5) << i;
    }
}

TEST(KFCurveNodeLayers, FittedTangentsChangeOnlyWhatDeparts) {
    // A straight reference: a key on it with its slope is left alone.
    KFCurve* reference = MakeCurve({{0, 0}, {2, 2}}, Attr::LINEAR);
    // The middle key (1, 1) lies on the reference line, and its neighbours give it the same slope
    // of 1, so its flags must stay as they are.
    KFCurve* curve = MakeCurve({{0, 0}, {1, 1}, {2, 2}});
    const uint32_t before = curve->KeyGetFlags(1);
    Fbx::FitKeyTangents(1, curve, reference, Sec(0.1), 1e-3);
    EXPECT_EQ(curve->KeyGetFlags(1), before);
    // A bent reference breaks the key's tangents onto its slopes.
    KFCurve* bent = MakeCurve({{0, 0}, {1, 1}, {2, 0}}, Attr::LINEAR);
    Fbx::FitKeyTangents(1, curve, bent, Sec(0.1), 1e-3);
    // The reference climbs to the key at slope 1 and falls away at -1. One shared tangent cannot
    // hold both, so the key needs user tangents that are broken.
    EXPECT_EQ(curve->KeyGetTangentMode(1), Attr::USER | Attr::BREAK);
    EXPECT_NEAR(curve->KeyGetLeftDerivative(1), 1.0, 1e-4);
    EXPECT_NEAR(curve->KeyGetRightDerivative(1), -1.0, 1e-4);
    // No Tree owns these bare curves, so they are destroyed by hand. The checks above use EXPECT,
    // which does not return early and skip this.
    Fbx::KFCurveDestroy(reference);
    Fbx::KFCurveDestroy(curve);
    Fbx::KFCurveDestroy(bent);
}

TEST(KFCurveNodeLayers, RefinementInsertsKeysWhereTheCurveDeparts) {
    KFCurve* reference = MakeCurve({{0, 0}, {0.5, 3}, {1, 0}}, Attr::LINEAR);
    KFCurve* curve = MakeCurve({{0, 0}, {1, 0}}, Attr::LINEAR);
    // The flat curve misses the reference by 3 at 0.5 s, far over the tolerance of 0.1, so keys
    // have to be inserted.
    Fbx::RefineSegment(Sec(0), Sec(1), curve, reference, 0.1, 4, false, KTime(0), 0.0);
    EXPECT_GT(curve->KeyGetCount(), 2);
    // A step of 0.25 is exact in binary, so the loop does reach 1.0. Both curves are linear, so a
    // key of value 3 at 0.5 s is enough to make them agree at each of these times.
    for (double t = 0; t <= 1.0; t += 0.25)
        EXPECT_NEAR(curve->Evaluate(Sec(t)), reference->Evaluate(Sec(t)), 1e-4) << t;
    Fbx::KFCurveDestroy(reference);
    Fbx::KFCurveDestroy(curve);
}

}  // namespace
}  // namespace QOR
