/*
 * Exercises animation layers, stacks and curve nodes through a fixture that gives each test a
 * scene holding one stack with one layer. The usual path starts at a node property: the layer
 * makes a curve node for it, the curve node holds one channel per component, and curves connect to
 * channels as source objects. Evaluation, intervals and syncing are then checked against known
 * keys. Order matters in most tests, because a channel takes the property's value when the curve
 * node is made, and the position of a curve among a channel's sources decides which one counts.
 */
#include "fbx/animation/KFbxAnimCurveNode.h"

#include <algorithm>
#include <initializer_list>

#include <gtest/gtest.h>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "support/FbxAnimationScene.h"

namespace QOR {
namespace {

using namespace Fbx;

// The product is cut to whole ticks by the integer cast, so two calls with the same seconds give
// equal tick counts and the tests can compare times exactly through Get().
KTime Sec(double seconds) { return KTime(int64_t(seconds * KTime::ONE_SECOND)); }

// GoogleTest builds a new fixture object for every test, so the stack and layer start fresh each
// time and no keys or connections carry over. The scene, node and manager the tests use come from
// the base fixture.
class KFbxAnimationObjectsTest : public Fbx::Test::FbxAnimationSceneTest {
protected:
    void SetUp() override {
        // The base setup has to run first, because the next line already uses the scene as the
        // container for the stack.
        FbxAnimationSceneTest::SetUp();
        stack = KFbxAnimStack::CreateInContainer(scene, "take");
        layer = KFbxAnimLayer::CreateInContainer(stack, "base");
        scene->RootProperty.ConnectSrcObject(layer);
    }
    KFbxAnimStack* stack = nullptr;
    KFbxAnimLayer* layer = nullptr;
};

TEST_F(KFbxAnimationObjectsTest, NewLayersAndStacksHoldTheirDefaults) {
    EXPECT_EQ(layer->Weight.GetDoubleValue(), 100.0);
    EXPECT_TRUE(layer->Weight.GetFlag(PropertyFlag::Animatable));
    for (KFbxProperty* flag : {&layer->Mute, &layer->Solo, &layer->Lock})
        EXPECT_FALSE(flag->GetBoolValue());
    KFbxDouble3 color;
    layer->Color.Get(&color, eFbxVector);
    EXPECT_EQ(color.mData[1], 0.8);
    EXPECT_EQ(layer->BlendMode.GetIntValue(), 0);
    // The property is a mask in which bit n answers for index n: 1 << 12 makes index 12 true and
    // leaves its neighbour 11 false.
    uint64_t bits = uint64_t(1) << 12;
    layer->BlendModeBypass.Set(&bits, eFbxULongLong);
    EXPECT_TRUE(layer->GetBlendModeBypass(12));
    EXPECT_FALSE(layer->GetBlendModeBypass(11));
    // With all 64 bits set, 0 and 24 still answer false, so the getter limits the index itself and
    // does not just test the bit.
    bits = ~uint64_t(0);
    layer->BlendModeBypass.Set(&bits, eFbxULongLong);
    EXPECT_FALSE(layer->GetBlendModeBypass(0));
    EXPECT_FALSE(layer->GetBlendModeBypass(24));

    stack->SetLocalTimeSpan(KTimeSpan(Sec(1), Sec(2)));
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStop().Get(), Sec(2).Get());
    // Reset without a take clears the local span, so its stop falls from 2 s to 0. Given a take,
    // as below, it adopts the take's reference span, which starts at 3 s.
    stack->Reset();
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStop().Get(), 0);
    KFbxTakeInfo take;
    take.mReferenceTimeSpan = KTimeSpan(Sec(3), Sec(4));
    stack->Reset(&take);
    EXPECT_EQ(stack->GetReferenceTimeSpan().GetStart().Get(), Sec(3).Get());
}

TEST_F(KFbxAnimationObjectsTest, PropertiesMakeTypedCurveNodesOnTheirLayer) {
    // Set before the curve node exists, so that the channels are made with 10, 20 and 30. The
    // check on channel 1 below reads that 20 back.
    const KFbxDouble3 rotation{{10.0, 20.0, 30.0}};
    node->LclRotation.Set(&rotation, eFbxVector);
    // The second argument asks for the curve node to be made if the layer has none for this
    // property. The later call without it must find this same node and not make another.
    KFbxAnimCurveNode* curveNode = node->LclRotation.GetCurveNode(layer, true);
    ASSERT_NE(curveNode, nullptr);
    EXPECT_STREQ(curveNode->GetName(), "R");
    EXPECT_EQ(curveNode->GetKind(), KFbxAnimCurveNode::eEulerRotation);
    ASSERT_EQ(curveNode->GetChannelsCount(), 3);
    EXPECT_EQ(curveNode->GetChannelIndex("Z"), 2);
    EXPECT_EQ(curveNode->GetChannelIndex("Q"), -1);
    EXPECT_EQ(curveNode->GetChannelIndex(""), 0);
    EXPECT_EQ(curveNode->GetChannelValue(1, 0.0), 20.0);
    EXPECT_TRUE(layer->IsMember(curveNode));
    EXPECT_TRUE(node->LclRotation.GetFlag(PropertyFlag::Animated));
    EXPECT_EQ(node->LclRotation.GetCurveNode(layer), curveNode);

    // A curve per channel, its default the channel value; the first curve is evaluated.
    KFbxAnimCurve* curve = node->LclRotation.GetCurveForChannel(layer, "Y", true);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curveNode->GetCurve(1), curve);
    EXPECT_EQ(curve->GetHeldKFCurve()->GetValue(), 20.0f);
    // One key at 0 s with value 5 is enough for evaluation: at 1 s, past the last key, the curve
    // still gives 5. Channel 0 has no curve, so its own value, 10, comes out instead.
    KFbxAnimCurveKey key(Sec(0), 5.0f);
    curve->KeyAdd(key.GetTime(), key);
    double values[3] = {};
    curveNode->Evaluate(values, Sec(1));
    EXPECT_EQ(values[0], 10.0);
    EXPECT_EQ(values[1], 5.0);
    KFbxAnimCurve* second = KFbxAnimCurve::Create(manager, "second");
    KFbxAnimCurveKey other(Sec(0), -1.0f);
    second->KeyAdd(other.GetTime(), other);
    // Passing true puts the new curve ahead of the existing one. It becomes index 0, the older
    // curve moves to index 1, and the evaluated value changes from 5 to -1.
    ASSERT_TRUE(curveNode->ConnectToChannel(second, 1, true));
    EXPECT_EQ(curveNode->GetCurve(1, 0), second);
    EXPECT_EQ(curveNode->GetCurve(1, 1), curve);
    curveNode->Evaluate(values, Sec(1));
    EXPECT_EQ(values[1], -1.0);

    std::vector<KFbxAnimCurve*> curves;
    KFbxAnimCurveNode::GetAllCurvesOfObject(node, stack, curves);
    EXPECT_EQ(curves, (std::vector<KFbxAnimCurve*>{second, curve}));
    // The vector still holds the two curves from the call above. A size of 2 and not 4 shows that
    // old contents are not added to.
    KFbxAnimCurveNode::GetAllCurvesOfStack(stack, curves);
    EXPECT_EQ(curves.size(), 2u);
    // The sync copies a curve's default into its channel. As second is the curve at index 0 of
    // channel 1, its 12.5 replaces the 20 the channel was made with.
    KFbxAnimCurveNode::SetCurveDefault(second, 12.5);
    curveNode->SyncChannelsFromKFCurves();
    EXPECT_EQ(curveNode->GetChannelValue(1, 0.0), 12.5);

    // Intervals need two keys.
    KTime start(KTime::INFINITE), stop(KTime::MINUS_INFINITE);
    // Each curve has a single key at this point, so the call fails and leaves start at its
    // infinite initial value. The key added at 4 s gives second a span from 0 to 4 s, and the same
    // call then succeeds.
    EXPECT_FALSE(curveNode->GetAnimationInterval(start, stop));
    EXPECT_TRUE(start.IsInfinite());
    KFbxAnimCurveKey later(Sec(4), 1.0f);
    second->KeyAdd(later.GetTime(), later);
    EXPECT_TRUE(curveNode->GetAnimationInterval(start, stop));
    EXPECT_EQ(stop.Get(), Sec(4).Get());
}

// Curve nodes connected to a curve node are its sub-nodes: found by name, their curves reached
// by it and counted in its interval; a node with no sources has none.
TEST_F(KFbxAnimationObjectsTest, SubNodesAreFoundByNameAndWidenTheInterval) {
    KFbxAnimCurveNode* outer = node->LclTranslation.GetCurveNode(layer, true);
    ASSERT_NE(outer, nullptr);
    // The search includes the node it is called on, so a node is found under its own property's
    // name. The scaling name finds nothing until the connection below is made.
    EXPECT_EQ(outer->FindSubNode("Lcl Translation"), outer);
    EXPECT_EQ(outer->FindSubNode("Lcl Scaling"), nullptr);
    KTime start(KTime::INFINITE), stop(KTime::MINUS_INFINITE);
    EXPECT_FALSE(outer->GetAnimationInterval(start, stop));

    KFbxAnimCurveNode* inner = node->LclScaling.GetCurveNode(layer, true);
    ASSERT_NE(inner, nullptr);
    // Being on the same layer does not make inner a sub-node; this source connection on outer's
    // root property does.
    ASSERT_TRUE(outer->RootProperty.ConnectSrcObject(inner));
    EXPECT_EQ(outer->FindSubNode("Lcl Scaling"), inner);
    KFbxAnimCurve* curve = outer->CreateCurve("Lcl Scaling", 2);
    ASSERT_NE(curve, nullptr);
    // The short name "S" reaches the same node as "Lcl Scaling" did in CreateCurve. Without a
    // name, only outer's own channel 2 is counted, and that has no curve.
    EXPECT_EQ(outer->GetCurve(2, 0, "S"), curve);
    EXPECT_EQ(outer->GetCurveCount(2, "S"), 1);
    EXPECT_EQ(outer->GetCurveCount(2), 0);
    // The keys go on a curve of inner, while outer's own channels stay without curves. The
    // interval of 1 s to 3 s read from outer can therefore only come from the sub-node.
    for (double seconds : {1.0, 3.0}) {
        KFbxAnimCurveKey key(Sec(seconds), 1.0f);
        curve->KeyAdd(key.GetTime(), key);
    }
    EXPECT_TRUE(outer->GetAnimationInterval(start, stop));
    EXPECT_EQ(start.Get(), Sec(1).Get());
    EXPECT_EQ(stop.Get(), Sec(3).Get());
}

// A channel's curve is the first curve object among its sources, as a question by class
// answers: other objects and the properties of objects before it are passed over, whether or
// not such a question was asked before the later connections.
TEST_F(KFbxAnimationObjectsTest, AChannelsCurveIsItsFirstCurveSource) {
    KFbxAnimCurveNode* curveNode = node->LclTranslation.GetCurveNode(layer, true);
    ASSERT_NE(curveNode, nullptr);
    // Every key of a curve gets the same value, so evaluating between keys gives that value and
    // tells which curve was used.
    auto keyed = [&](std::initializer_list<double> seconds, float value) {
        KFbxAnimCurve* curve = KFbxAnimCurve::CreateInContainer(scene, "");
        for (double s : seconds) {
            KFbxAnimCurveKey key(Sec(s), value);
            curve->KeyAdd(key.GetTime(), key);
        }
        return curve;
    };
    KFbxNode* other = KFbxNode::Create(manager, "other");
    KFbxProperty x = curveNode->GetChannel(0), y = curveNode->GetChannel(1);
    KFbxProperty z = curveNode->GetChannel(2);
    // x: an object that is no curve, then two curves.
    ASSERT_TRUE(x.ConnectSrcObject(other));
    KFbxAnimCurve* first = keyed({1.0, 3.0}, 2.0f);
    ASSERT_TRUE(x.ConnectSrcObject(first));
    // This second curve is keyed from 0.5 s to 9 s, wider than all the others, so the interval
    // checks below would fail if more than the first curve of a channel were counted.
    ASSERT_TRUE(x.ConnectSrcObject(keyed({0.5, 9.0}, 5.0f)));
    // y: a property of another object, asked by class before the curve comes.
    ASSERT_TRUE(y.ConnectSrcProperty(other->LclScaling));
    // The question is asked on purpose while the answer is still null. The curve connected next
    // must be found all the same, so an earlier empty answer must not stick.
    EXPECT_EQ(y.GetSrcObject(KFbxAnimCurve::ClassId, 0), nullptr);
    KFbxAnimCurve* late = keyed({2.0, 4.0}, 7.0f);
    ASSERT_TRUE(y.ConnectSrcObject(late));
    // z: nothing.

    KTime start(KTime::INFINITE), stop(KTime::MINUS_INFINITE);
    // Channel x gives 1 to 3 s from its first curve, y gives 2 to 4 s, and z has no curve and adds
    // nothing. The union is 1 to 4 s.
    ASSERT_TRUE(curveNode->GetAnimationInterval(start, stop));
    EXPECT_EQ(start.Get(), Sec(1).Get());
    EXPECT_EQ(stop.Get(), Sec(4).Get());
    // The same answer by class, channel by channel.
    KTime slowStart(KTime::INFINITE), slowStop(KTime::MINUS_INFINITE);
    // Rebuilds the interval from plain class queries as an independent reference. Starting from
    // the inverted infinite pair lets min and max take the first real span as it is, and channels
    // without a curve are skipped.
    for (const KFbxProperty& channel : {x, y, z}) {
        auto* curve = static_cast<KFbxAnimCurve*>(channel.GetSrcObject(KFbxAnimCurve::ClassId, 0));
        KTime a(KTime::INFINITE), b(KTime::MINUS_INFINITE);
        if (!curve || !curve->GetTimeInterval(a, b)) continue;
        slowStart = KTime(std::min(slowStart.Get(), a.Get()));
        slowStop = KTime(std::max(slowStop.Get(), b.Get()));
    }
    EXPECT_EQ(start.Get(), slowStart.Get());
    EXPECT_EQ(stop.Get(), slowStop.Get());
    for (int c = 0; c < 3; ++c) {
        const KFbxProperty channel = curveNode->GetChannel(c);
        const int count = channel.GetSrcObjectCount(KFbxAnimCurve::ClassId);
        EXPECT_EQ(curveNode->GetCurveCount(c), count);
        EXPECT_EQ(KFbxAnimCurveNode::GetChannelCurveCount(channel), count);
        // Runs from -1 up to and including count, so the index just outside each end is compared
        // too: both lookups must agree there as well as on the real curves.
        for (int i = -1; i <= count; ++i)
            EXPECT_EQ(curveNode->GetCurve(c, i), channel.GetSrcObject(KFbxAnimCurve::ClassId, i))
                << c << " " << i;
    }
    EXPECT_EQ(curveNode->GetCurveCount(0), 2);
    EXPECT_EQ(curveNode->GetCurve(0, 0), first);

    double values[3] = {};
    curveNode->Evaluate(values, Sec(2));
    EXPECT_EQ(values[0], 2.0);
    EXPECT_EQ(values[1], 7.0);
    curveNode->SyncChannelsFromKFCurves();
    EXPECT_EQ(curveNode->GetChannelValue(1, 0.0), double(late->GetHeldKFCurve()->GetValue()));
}

// The channels a node is made with are handed back in the node's order, for every shape, and
// the numbers of a node of several channels are those the channels hold: a curve made with
// one as its default starts where a curve that reads the channel does.
void ExpectMadeChannels(KFbxAnimCurveNode* node, const KFbxProperty* made, int madeCount,
                        const double* madeValues = nullptr) {
    // A failed ASSERT returns from this helper only, and the calling test carries on. ASSERT also
    // needs a function returning void, which is why nothing is returned here.
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(madeCount, node->GetChannelsCount());
    for (int i = 0; i < madeCount; ++i) EXPECT_TRUE(made[i] == node->GetChannel(i)) << i;
    if (!madeValues || madeCount < 2) return;
    for (int i = 0; i < madeCount; ++i) {
        EXPECT_EQ(madeValues[i], node->GetChannelValue(i, -1.0)) << i;
        KFbxProperty channel = node->GetChannel(i);
        // The order of these two calls fixes the indexes: read becomes curve 0 of the channel and
        // given curve 1, as checked below. The channels must have no curves on entry, or given
        // would not be at index 1.
        KFbxAnimCurve* read = node->CreateChannelCurve(channel, channel);
        KFbxAnimCurve* given =
            node->CreateChannelCurveWithDefault(channel, madeValues[i], node->GetScene());
        ASSERT_NE(read, nullptr);
        ASSERT_NE(given, nullptr);
        EXPECT_EQ(given->GetHeldKFCurve()->GetValue(), read->GetHeldKFCurve()->GetValue()) << i;
        EXPECT_EQ(KFbxAnimCurveNode::GetChannelCurve(channel, 1), given) << i;
        EXPECT_EQ(given->GetScene(), node->GetScene()) << i;
    }
}

TEST_F(KFbxAnimationObjectsTest, ChannelSetsFollowTheDataType) {
    KFbxProperty made[KFbxAnimCurveNode::MAX_CHANNELS];
    // Starts at -1, which no channel count can equal, so a call that failed to write the count
    // would be caught by the helper.
    int madeCount = -1;
    KFbxProperty matrix = KFbxProperty::Create(node, DTMatrix, "Transform");
    matrix.ModifyFlag(PropertyFlag::Animatable, true);
    KFbxMatrix value;
    // Row 1, column 1 of a 4 by 4 matrix lands in channel 1 * 4 + 1 = 5. Channel 15 is row 3,
    // column 3, which keeps the 1 that a default matrix has there.
    value[1][1] = 7.0;
    matrix.Set(&value, eFbxMatrix);
    double madeValues[KFbxAnimCurveNode::MAX_CHANNELS];
    KFbxAnimCurveNode* matrixNode =
        layer->CreateCurveNodeWithChannels(matrix, made, &madeCount, madeValues);
    ASSERT_NE(matrixNode, nullptr);
    ASSERT_EQ(matrixNode->GetChannelsCount(), 16);
    EXPECT_EQ(matrixNode->GetChannel(15).GetName(), "F");
    EXPECT_EQ(matrixNode->GetChannelValue(5, 0.0), 7.0);  // row after row
    EXPECT_EQ(matrixNode->GetChannelValue(15, 0.0), 1.0);
    ExpectMadeChannels(matrixNode, made, madeCount, madeValues);

    KFbxProperty flag = KFbxProperty::Create(node, DTBool, "Flag");
    flag.ModifyFlag(PropertyFlag::Animatable, true);
    // No value array is passed, so the helper stops after comparing the channels. The single
    // channel takes the property's own name and data type.
    KFbxAnimCurveNode* flagNode = layer->CreateCurveNodeWithChannels(flag, made, &madeCount);
    ASSERT_NE(flagNode, nullptr);
    ASSERT_EQ(flagNode->GetChannelsCount(), 1);
    EXPECT_EQ(flagNode->GetChannel(0).GetName(), "Flag");
    EXPECT_TRUE(flagNode->GetChannel(0).GetPropertyDataType() == DTBool);
    ExpectMadeChannels(flagNode, made, madeCount);
    KFbxDouble3 scaling;
    scaling.mData[0] = 2.5;
    scaling.mData[1] = -0.125;
    // Unlike 2.5 and -0.125, 0.001 has no exact binary form. The helper compares the two curves
    // with each other, so both ways of setting the default must round alike.
    scaling.mData[2] = 1e-3;
    node->LclScaling.Set(&scaling, eFbxVector);
    KFbxAnimCurveNode* scalingNode =
        layer->CreateCurveNodeWithChannels(node->LclScaling, made, &madeCount, madeValues);
    EXPECT_EQ(madeCount, 3);
    ExpectMadeChannels(scalingNode, made, madeCount, madeValues);
    EXPECT_EQ(madeValues[1], -0.125);

    // Not animatable, or a layer outside any scene: nothing made.
    KFbxProperty plain = KFbxProperty::Create(node, DTNumber, "Plain");
    // The count still holds 3 from the scaling node, so reading 0 shows that a refused call resets
    // it. The property is refused because its Animatable flag was never turned on.
    EXPECT_EQ(layer->CreateCurveNodeWithChannels(plain, made, &madeCount), nullptr);
    EXPECT_EQ(madeCount, 0);
    KFbxAnimLayer* loose = KFbxAnimLayer::Create(manager, "loose");
    EXPECT_EQ(loose->CreateCurveNode(flag), nullptr);
    // The one curve node counted here is flagNode from above, so the refused call on the loose
    // layer left nothing connected to the property.
    EXPECT_EQ(flag.GetSrcObjectCount(KFbxAnimCurveNode::ClassId), 1);
}

// Each node walks its own channels: a copy's channels are its own properties, and a channel
// made on "d" after the walks began is walked too.
TEST_F(KFbxAnimationObjectsTest, ANodeAndItsCopyEachHoldTheirChannels) {
    const KFbxDouble3 position{{1.0, 2.0, 3.0}};
    node->LclTranslation.Set(&position, eFbxVector);
    KFbxAnimCurveNode* original = layer->CreateCurveNode(node->LclTranslation);
    ASSERT_NE(original, nullptr);
    ASSERT_EQ(original->GetChannelsCount(), 3);
    auto* copy = static_cast<KFbxAnimCurveNode*>(original->Clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetChannelsCount(), 3);
    EXPECT_EQ(copy->GetChannel(2).GetFbxObject(), copy);
    EXPECT_EQ(copy->GetChannelsProperty().GetFbxObject(), copy);
    // Writes go in both directions, copy first and then original, and each side must keep its own
    // number. Channel 0 of the copy still reads 1, the value it took over when cloned.
    copy->SetChannelValue(1, 9.0);
    EXPECT_EQ(copy->GetChannelValue(1, 0.0), 9.0);
    EXPECT_EQ(original->GetChannelValue(1, 0.0), 2.0);
    original->SetChannelValue(0, -4.0);
    EXPECT_EQ(copy->GetChannelValue(0, 0.0), 1.0);

    // Adds a child directly under the channels property, without going through the curve node. The
    // original must count it at once as index 3, after its first three, while the copy stays at
    // three.
    KFbxProperty extra =
        KFbxProperty::CreateChild(original->GetChannelsProperty(), DTNumber, "W", "", false);
    ASSERT_TRUE(extra.IsValid());
    EXPECT_EQ(original->GetChannelsCount(), 4);
    EXPECT_EQ(original->GetChannelIndex("W"), 3);
    EXPECT_EQ(copy->GetChannelsCount(), 3);
    copy->Destroy();
}

}  // namespace
}  // namespace QOR
