// Stand-ins for the FBX toolkit's animation classes, registered under their own class rows as
// the animation's issue will register the real ones: curves that keep their key values and
// record the key edits asked of them, curve nodes whose channels are the children of "d",
// layers that make a curve node per property (a channel per component), stacks that record
// the take they were reset from, an evaluator that records the nodes it is told about, and
// poses that list nodes. FbxAnimationTest registers them over an SDK manager.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx::Test {

// Keys are values; the edits multiply them and count what was asked.
class TestCurve : public KFbxAnimCurve {
public:
    TestCurve(KFbxSdkManager* manager, const char* name) : KFbxAnimCurve(manager, name) {}
    void KeyClear() override { values.clear(); }
    int KeyGetCount() const override { return int(values.size()); }
    int KeyAdd(KTime, KFbxAnimCurveKey&, int*) override {
        values.push_back(0.0f);
        return int(values.size()) - 1;
    }
    bool KeySet(int, KFbxAnimCurveKey&) override { return false; }
    bool KeyRemove(int) override { return false; }
    void KeySetTime(int, KTime) override {}
    float Evaluate(KTime, int*) override { return values.empty() ? 0.0f : values[0]; }
    float EvaluateIndex(double) override { return 0.0f; }
    bool Store(KFbx*) override { return false; }
    bool Retrieve(KFbx*) override { return false; }
    void KeyModifyBegin() override { ++brackets; }
    void KeyModifyEnd() override { --brackets; }
    void KeyMultValue(int index, float factor) override {
        EXPECT_EQ(brackets, 1) << "key edits inside one bracket";
        values[size_t(index)] *= factor;
    }
    void KeyMultDerivative(int, float factor) override { derivativeFactors.push_back(factor); }
    bool CopyFrom(const KFbxAnimCurve& source, bool withKeys) override {
        const auto* curve = dynamic_cast<const TestCurve*>(&source);
        if (!curve) return false;
        if (withKeys) values = curve->values;
        return true;
    }

    std::vector<float> values;
    std::vector<float> derivativeFactors;
    int brackets = 0;
};

// Channels are the children of "d"; curves are the channels' sources. The animation interval
// is what the test sets.
class TestCurveNode : public KFbxAnimCurveNode {
public:
    TestCurveNode(KFbxSdkManager* manager, const char* name) : KFbxAnimCurveNode(manager, name) {}
    bool CreateProperties(bool) override {
        channels = KFbxProperty::Create(this, DTCompound, "d");
        return true;
    }
    void AddChannel(const char* name, double value = 0.0) {
        KFbxProperty channel = KFbxProperty::CreateChild(channels, DTNumber, name, "", false);
        channel.ModifyFlag(PropertyFlag::Animatable | PropertyFlag::Animated, true);
        channel.Set(&value, eFbxNumber, false);
    }
    int GetChannelsCount() const override {
        int count = 0;
        for (KFbxProperty c = channels.GetChild(); c.IsValid(); c = c.GetSibling()) ++count;
        return count;
    }
    int GetChannelIndex(const char* name) const override {
        if (!name || !*name) return 0;
        for (int i = 0; i < GetChannelsCount(); ++i)
            if (GetChannel(i).GetName() == name) return i;
        return -1;
    }
    KFbxAnimCurve* GetCurve(int channel, int index = 0, const char* = nullptr) const override {
        return KFbxCast<KFbxAnimCurve>(
            GetChannel(channel).GetSrcObject(KFbxAnimCurve::ClassId, index));
    }
    KFbxAnimCurve* CreateCurve(const char*, int channel) override {
        auto* curve =
            static_cast<KFbxAnimCurve*>(GetSdkManager()->CreateObject(KFbxAnimCurve::ClassId, ""));
        ConnectToChannel(curve, channel);
        return curve;
    }
    KFbxAnimCurveNode* FindSubNode(const char* name) override {
        return (name && *name && GetNameAsString() == name) ? this : nullptr;
    }
    bool GetAnimationInterval(KTime& start, KTime& stop) const override {
        if (!animated) return false;
        start = KTime::Min(start, intervalStart);
        stop = KTime::Max(stop, intervalStop);
        return true;
    }
    void SetQuaternionInterpolate(bool on) override { quaternion = on; }

    KFbxProperty channels;
    bool animated = false;
    KTime intervalStart;
    KTime intervalStop;
    bool quaternion = false;
};

// Makes a curve node per animatable property of an object in a scene: channels X, Y and Z
// with the property's values for three doubles, else one channel named after it.
class TestLayer : public KFbxAnimLayer {
public:
    TestLayer(KFbxSdkManager* manager, const char* name) : KFbxAnimLayer(manager, name) {}
    KFbxAnimCurveNode* CreateCurveNode(KFbxProperty& property) override {
        if (!property.IsValid() || !property.GetFlag(PropertyFlag::Animatable) || !GetScene())
            return nullptr;
        auto* node = static_cast<TestCurveNode*>(
            GetSdkManager()->CreateObject(KFbxAnimCurveNode::ClassId, property.GetNameRaw()));
        if (property.GetTypeCode() == eFbxVector) {
            const KFbxDouble3 value = property.GetDouble3();
            node->AddChannel("X", value.mData[0]);
            node->AddChannel("Y", value.mData[1]);
            node->AddChannel("Z", value.mData[2]);
        } else {
            node->AddChannel(property.GetNameRaw());
        }
        RootProperty.ConnectSrcObject(node);
        property.ModifyFlag(PropertyFlag::Animated, true);
        property.ConnectSrcObject(node);
        return node;
    }
};

class TestStack : public KFbxAnimStack {
public:
    TestStack(KFbxSdkManager* manager, const char* name) : KFbxAnimStack(manager, name) {}
    void Reset(const KFbxTakeInfo* take) override {
        ++resets;
        description = take ? take->mDescription.GetBuffer() : "";
        local = take ? take->mLocalTimeSpan : KTimeSpan();
    }
    int resets = 0;
    std::string description;
    KTimeSpan local;
};

class TestEvaluator : public KFbxAnimEvaluator {
public:
    TestEvaluator(KFbxSdkManager* manager, const char* name) : KFbxAnimEvaluator(manager, name) {}
    void InvalidateNode(KFbxNode* node) override { invalidated.push_back(node); }
    std::vector<KFbxNode*> invalidated;
};

// A manager with the stand-ins registered.
class FbxAnimationTest : public FbxTest {
protected:
    void SetUp() override {
        FbxTest::SetUp();
        Register(eFbxClass_KFbxAnimCurve, KFbxAnimCurveBase::ClassId, &KFbxCreate<TestCurve>,
                 "AnimationCurve");
        Register(eFbxClass_KFbxAnimCurveNode, KFbxObject::ClassId, &KFbxCreate<TestCurveNode>,
                 "AnimationCurveNode");
        Register(eFbxClass_KFbxAnimLayer, KFbxCollection::ClassId, &KFbxCreate<TestLayer>,
                 "AnimationLayer");
        Register(eFbxClass_KFbxAnimStack, KFbxCollection::ClassId, &KFbxCreate<TestStack>,
                 "AnimationStack");
        Register(eFbxClass_KFbxAnimEvaluator, KFbxObject::ClassId, nullptr, nullptr);
        Register(eFbxClass_KFbxAnimEvalClassic, KFbxAnimEvaluator::ClassId,
                 &KFbxCreate<TestEvaluator>, "AnimationEvaluator");
    }

    // A stack of the scene with one layer.
    TestStack* AddStack(KFbxScene* scene, const char* name) {
        auto* stack = static_cast<TestStack*>(manager->CreateObject(KFbxAnimStack::ClassId, name));
        auto* layer =
            static_cast<TestLayer*>(manager->CreateObject(KFbxAnimLayer::ClassId, "base"));
        scene->RootProperty.ConnectSrcObject(stack);
        stack->RootProperty.ConnectSrcObject(layer);
        scene->RootProperty.ConnectSrcObject(layer);
        return stack;
    }
    static TestLayer* LayerOf(KFbxAnimStack* stack) {
        return static_cast<TestLayer*>(stack->GetSrcAnimLayer(0));
    }

private:
    // Under names of their own: the rows of the built classes are registered already.
    void Register(EFbxClass row, const KFbxClassId& parent, KFbxObjectAllocator create,
                  const char* typeName) {
        const std::string name = std::string("Test") + KFbxGetClassRow(row).mName;
        KFbxClassIdOf(row) = manager->RegisterClass(name.c_str(), parent, create, typeName);
        if (!create) KFbxClassIdOf(row).SetAbstract(true);
    }
};

}  // namespace QOR::Fbx::Test
