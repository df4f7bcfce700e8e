/*
 * Checks the transforms and property values that the scene's evaluator computes from static
 * values, layered curves, limits and look-at targets. The fixture makes a stack in the scene; each
 * test adds layers to it where needed, puts constant curves on them and asks for a result at a
 * time. Results are kept in the evaluator's state, so several tests change something between two
 * requests and check that no outdated result comes back. The last test covers the growing bit set
 * on its own.
 */
#include "fbx/animation/KFbxAnimEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimEvalClassic.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeTransformData.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxAnimationScene.h"

namespace QOR {
namespace {

using namespace Fbx;

KTime Sec(double seconds) { return KTime(int64_t(seconds * KTime::ONE_SECOND)); }

class KFbxAnimEvaluatorTest : public Fbx::Test::FbxAnimationSceneTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because the scene it provides is used on the next
        // line.
        FbxAnimationSceneTest::SetUp();
        stack = KFbxAnimStack::CreateInContainer(scene, "take");
        evaluator = scene->GetEvaluator();
        ASSERT_NE(evaluator, nullptr);
    }
    // Layers blend in the order they are added, so tests add the base first. Set takes a pointer
    // and a type code, so the variable's type has to match the code: an int for eFbxEnum, a double
    // for eFbxNumber.
    KFbxAnimLayer* AddLayer(const char* name, int mode = 0, double weight = 100.0) {
        KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(stack, name);
        scene->RootProperty.ConnectSrcObject(layer);
        layer->BlendMode.Set(&mode, eFbxEnum);
        layer->Weight.Set(&weight, eFbxNumber);
        return layer;
    }
    // Animates the property's channels on the layer with constant curves of these values.
    static void Animate(KFbxProperty& property, KFbxAnimLayer* layer, KFbxDouble3 values) {
        KFbxAnimCurveNode* curveNode = property.GetCurveNode(layer, true);
        // A failed ASSERT leaves this helper but not the test that called it, so the test would go
        // on without its curves.
        ASSERT_NE(curveNode, nullptr);
        for (int i = 0; i < 3; ++i) {
            KFbxAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), i);
            ASSERT_NE(curve, nullptr);
            // A single key gives the same value at any time asked for. Values are narrowed to
            // float here, so tests that compare closely need numbers a float holds exactly, such
            // as 0.5.
            KFbxAnimCurveKey key(Sec(0), float(values.mData[i]));
            curve->KeyAdd(key.GetTime(), key);
        }
    }
    KFbxDouble3 Translation(KTime time) {
        const KFbxVector4 t = evaluator->GetNodeLocalTransform(node, time).GetTranslation();
        return KFbxDouble3{{t[0], t[1], t[2]}};
    }

    KFbxAnimStack* stack = nullptr;
    KFbxAnimEvaluator* evaluator = nullptr;
};

TEST_F(KFbxAnimEvaluatorTest, LayersBlendTranslationsByModeAndWeight) {
    const KFbxDouble3 still{{2.0, 4.0, 6.0}};
    node->LclTranslation.Set(&still, eFbxVector);
    KFbxAnimLayer* base = AddLayer("base");
    Animate(node->LclTranslation, base, KFbxDouble3{{10.0, 20.0, 30.0}});
    KFbxAnimLayer* top = AddLayer("top");
    Animate(node->LclTranslation, top, KFbxDouble3{{1.0, 2.0, 3.0}});
    // With top value 1 at weight 50 %, mode 0 adds: 10 + 0.5 = 10.5. Mode 1 drops the base: 0.5.
    // Mode 2 mixes both: 10 x 0.5 + 1 x 0.5 = 5.5. With bypass set, the additive case gives 0.5,
    // the same as mode 1.
    struct Case {
        int mode;
        double weight;
        bool bypass;
        double x;
    };
    // Base 10 applied directly; the top layer's 1 blended onto it.
    for (const Case& c :
         {Case{0, 100, false, 11.0}, Case{0, 50, false, 10.5}, Case{1, 50, false, 0.5},
          Case{2, 50, false, 5.5}, Case{0, 50, true, 0.5}}) {
        top->BlendMode.Set(&c.mode, eFbxEnum);
        top->Weight.Set(&c.weight, eFbxNumber);
        top->SetBlendModeBypass(eFbxVector, c.bypass);
        // Each pass asks for the same node at the same time, so the state is cleared to have the
        // new layer settings evaluated instead of a kept result.
        evaluator->GetState().Reset();
        EXPECT_NEAR(Translation(Sec(1)).mData[0], c.x, 1e-9) << c.mode << " " << c.weight;
    }
    // A muted base layer: the top layer blends onto the static value.
    const bool on = true;
    base->Mute.Set(&on, eFbxBool);
    top->SetBlendModeBypass(eFbxVector, false);
    const int additive = 0;
    const double full = 100.0;
    top->BlendMode.Set(&additive, eFbxEnum);
    top->Weight.Set(&full, eFbxNumber);
    evaluator->GetState().Reset();
    // The static y of 4 plus the top layer's 2; the muted layer's 20 must not appear.
    EXPECT_NEAR(Translation(Sec(1)).mData[1], 6.0, 1e-9);
}

TEST_F(KFbxAnimEvaluatorTest, RotationsAndScalingsBlendAsRotationsAndPowers) {
    // This layer gets no curves, so the nodes' static rotation and scaling pass through it and the
    // top layer blends onto them.
    AddLayer("base");
    KFbxAnimLayer* top = AddLayer("top");
    const KFbxDouble3 quarter{{90.0, 0.0, 0.0}};
    node->LclRotation.Set(&quarter, eFbxVector);
    Animate(node->LclRotation, top, quarter);
    const KFbxDouble3 negative{{-3.0, 1.0, 1.0}};
    node->LclScaling.Set(&negative, eFbxVector);
    Animate(node->LclScaling, top, KFbxDouble3{{2.0, 2.0, 2.0}});
    const KFbxMatrix& global = evaluator->GetNodeGlobalTransform(node, Sec(1));
    // 90 + 90 degrees about X: y goes to -y, z to -z.
    const KFbxVector4 y = global.MultVector(KFbxVector4(0.0, 1.0, 0.0, 0.0));
    EXPECT_NEAR(y[1], -2.0, 1e-9);  // scaled by 1 x 2
    EXPECT_NEAR(y[2], 0.0, 1e-9);
    // Scales multiply and lose their sign.
    const KFbxVector4 x = global.MultVector(KFbxVector4(1.0, 0.0, 0.0, 0.0));
    // X is the rotation axis, so the turn leaves this vector alone and the scale shows by itself:
    // 3 x 2 = 6.
    EXPECT_NEAR(x[0], 6.0, 1e-9);
}

TEST_F(KFbxAnimEvaluatorTest, ChildrenInheritTheParentsScaleAndResultsAreCached) {
    KFbxNode* child = KFbxNode::Create(manager, "child");
    node->AddChild(child);
    const KFbxDouble3 twice{{2.0, 2.0, 2.0}};
    node->LclScaling.Set(&twice, eFbxVector);
    const KFbxDouble3 offset{{1.0, 0.0, 0.0}};
    child->LclTranslation.Set(&offset, eFbxVector);
    // The child's offset of 1 lies in a space scaled by 2, which puts it at 2 globally, while its
    // local translation stays 1.
    const KFbxMatrix& global = evaluator->GetNodeGlobalTransform(child, Sec(0));
    EXPECT_NEAR(global.GetTranslation()[0], 2.0, 1e-9);
    EXPECT_NEAR(global.GetScaling()[1], 2.0, 1e-9);
    EXPECT_NEAR(evaluator->GetNodeLocalTransform(child, Sec(0)).GetTranslation()[0], 1.0, 1e-9);

    // Cached at one time until the node is written or the time changes.
    const KFbxDouble3 moved{{5.0, 0.0, 0.0}};
    // Counted once parent and child have both been evaluated, so the later comparison shows that
    // re-evaluating reuses the existing records.
    const int records = evaluator->GetState().GetRecordCount();
    child->LclTranslation.Set(&moved, eFbxVector);  // the node tells the evaluator
    EXPECT_NEAR(evaluator->GetNodeLocalTransform(child, Sec(0)).GetTranslation()[0], 5.0, 1e-9);
    EXPECT_EQ(evaluator->GetState().GetRecordCount(), records);
}

TEST_F(KFbxAnimEvaluatorTest, StillNodesKeptAcrossTimesFollowEveryChange) {
    // Results of nodes without curves serve later times too, until something they depend on
    // changes: each step changes one thing and asks at a new time.
    AddLayer("base");
    KFbxNode* child = KFbxNode::Create(manager, "child");
    KFbxNode* other = KFbxNode::Create(manager, "other");
    node->AddChild(child);
    scene->GetRootNode()->AddChild(other);
    const KFbxDouble3 one{{1.0, 0.0, 0.0}}, three{{3.0, 0.0, 0.0}}, seven{{7.0, 0.0, 0.0}};
    node->LclTranslation.Set(&one, eFbxVector);
    other->LclTranslation.Set(&seven, eFbxVector);
    struct Step {
        const char* change;
        double x;
    };
    // The steps build on each other, so their order matters. The child has no offset at first and
    // takes its parent's 1, then 3, then 7 under the other node; the curve adds 5 to make 12. The
    // last step changes just the pivot set asked for, which must not move anything.
    const Step steps[] = {{"none", 1.0},
                          {"parent written", 3.0},
                          {"reparented", 7.0},
                          {"curve node on a new layer", 12.0},
                          {"pivot set", 12.0}};
    int second = 1;
    for (const Step& step : steps) {
        const std::string change = step.change;
        if (change == "parent written") node->LclTranslation.Set(&three, eFbxVector);
        // Adding the child to another node also takes it from its old parent; otherwise the first
        // node's 3 could still count.
        if (change == "reparented") other->AddChild(child);
        if (change == "curve node on a new layer")
            Animate(child->LclTranslation, AddLayer("top"), KFbxDouble3{{5.0, 0.0, 0.0}});
        const int pivotSet = change == "pivot set" ? int(KFbxNode::eDESTINATION_SET) : 0;
        const KFbxVector4 global =
            evaluator->GetNodeGlobalTransform(child, Sec(second++), pivotSet).GetTranslation();
        EXPECT_NEAR(global[0], step.x, 1e-9) << step.change;
    }
    // The same records as a fresh evaluation at the last time.
    const KFbxMatrix kept = evaluator->GetNodeGlobalTransform(child, Sec(second), 0);
    evaluator->GetState().Reset();
    EXPECT_EQ(evaluator->GetNodeGlobalTransform(child, Sec(second), 0), kept);
}

TEST_F(KFbxAnimEvaluatorTest, ActiveLimitsClampTheAnimatedValues) {
    KFbxAnimLayer* base = AddLayer("base");
    Animate(node->LclTranslation, base, KFbxDouble3{{5.0, -5.0, 0.5}});
    KFbxNodeLimitBlock& limits = node->GetTransformData()->mTranslationLimits;
    // No flag is set for z, so its 0.5 has to come through unchanged.
    limits.mFlags = 0x10 | 0x4;  // x at most 1, y at least -2
    limits.mMax[0] = 1.0;
    limits.mMin[1] = -2.0;
    const bool on = true;
    // Besides the flags in the limit block, translation limiting is switched on through this
    // property.
    node->TranslationActive.Set(&on, eFbxBool);
    const KFbxDouble3 t = Translation(Sec(1));
    EXPECT_EQ(t.mData[0], 1.0);
    EXPECT_EQ(t.mData[1], -2.0);
    EXPECT_EQ(t.mData[2], 0.5);
}

TEST_F(KFbxAnimEvaluatorTest, LookAtTargetsTurnTheNodesXAxisToThem) {
    KFbxNode* target = KFbxNode::Create(manager, "target");
    scene->GetRootNode()->AddChild(target);
    const KFbxDouble3 there{{0.0, 0.0, 5.0}};
    target->LclTranslation.Set(&there, eFbxVector);
    ASSERT_TRUE(node->SetTarget(target));
    const KFbxMatrix& aimed = evaluator->GetNodeGlobalTransform(node, Sec(0), 0, true, true);
    const KFbxVector4 x = aimed.MultVector(KFbxVector4(1.0, 0.0, 0.0, 0.0));
    // The target lies 5 units along Z from the node, so the node's X axis must end up pointing
    // along Z, while Y stays upright as checked below.
    EXPECT_NEAR(x[2], 1.0, 1e-9);
    const KFbxVector4 y = aimed.MultVector(KFbxVector4(0.0, 1.0, 0.0, 0.0));
    EXPECT_NEAR(y[1], 1.0, 1e-9);
}

TEST_F(KFbxAnimEvaluatorTest, LookAtTargetsAskedForAfterAPlainResultAreApplied) {
    KFbxNode* target = KFbxNode::Create(manager, "target");
    scene->GetRootNode()->AddChild(target);
    const KFbxDouble3 there{{0.0, 0.0, 5.0}};
    target->LclTranslation.Set(&there, eFbxVector);
    ASSERT_TRUE(node->SetTarget(target));
    // This leaves a result without the target in the state. The node has no curves, so that result
    // could be served at later times too; the next request, which asks for the target, must not
    // receive it.
    evaluator->GetNodeGlobalTransform(node, Sec(0));
    const KFbxMatrix& aimed = evaluator->GetNodeGlobalTransform(node, Sec(1), 0, true);
    EXPECT_NEAR(aimed.MultVector(KFbxVector4(1.0, 0.0, 0.0, 0.0))[2], 1.0, 1e-9);
}

TEST_F(KFbxAnimEvaluatorTest, PropertiesBlendEveryLayer) {
    KFbxAnimLayer* base = AddLayer("base", 1, 50.0);
    KFbxProperty value = KFbxProperty::Create(node, DTNumber, "Value");
    value.ModifyFlag(PropertyFlag::Animatable, true);
    const double still = 8.0;
    value.Set(&still, eFbxNumber);
    KFbxAnimCurveNode* curveNode = value.GetCurveNode(base, true);
    ASSERT_NE(curveNode, nullptr);
    KFbxAnimCurve* curve = curveNode->CreateCurve("Value", 0);
    KFbxAnimCurveKey key(Sec(0), 4.0f);
    curve->KeyAdd(key.GetTime(), key);
    KFbxAnimEvalClassic* classic = KFbxCast<KFbxAnimEvalClassic>(evaluator);
    ASSERT_NE(classic, nullptr);
    // The result is not returned but written into the curve node's channel, where the next line
    // reads it.
    classic->EvaluateProperty(curveNode, value, Sec(1), stack);
    // 4 x 0.5 = 2; the static 8 does not enter.
    EXPECT_NEAR(curveNode->GetChannelValue(0, 0.0), 2.0, 1e-9);  // override at 50 %
}

TEST(KFbxBitSet, GrownBitsStartClear) {
    KFbxBitSet bits;
    // Reading beyond the stored bits gives false and does not grow the set: after bit 3 is set, it
    // holds just 4 bytes.
    EXPECT_FALSE(bits.GetBit(100));
    bits.SetBit(3);
    EXPECT_EQ(bits.GetByteCount(), 4);
    // Filling the first 32 bits before growing shows that the old bits survive and that the new
    // word does not take over their ones. Storage grows by 4 bytes at a time, so bit 40 needs 8.
    bits.SetAllBits();
    bits.SetBit(40);
    EXPECT_EQ(bits.GetByteCount(), 8);
    EXPECT_TRUE(bits.GetBit(31));
    for (int n = 32; n < 64; ++n) EXPECT_EQ(bits.GetBit(n), n == 40) << n;
    bits.UnsetBit(3);
    EXPECT_FALSE(bits.GetBit(3));
}

}  // namespace
}  // namespace QOR
