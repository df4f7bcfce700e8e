// Converting pivot animation: a chain of nodes with rotation and scaling pivots and offsets,
// pre- and post-rotations and a rotation order, animated, gives the same global matrices
// with the other pivot set after the conversion as with its own set before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveKey.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

constexpr double FRAME_RATE = 30.0;

KTime Frame(int frame) { return KTime(int64_t(frame) * KTime::ONE_SECOND / 30); }

// Largest element difference relative to the larger of 1 and the largest element.
double RelativeDifference(const KFbxMatrix& a, const KFbxMatrix& b) {
    double difference = 0.0, size = 1.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            difference = std::max(difference, std::fabs(a.Get(i, j) - b.Get(i, j)));
            size = std::max(size, std::fabs(a.Get(i, j)));
        }
    return difference / size;
}

void SetXYZ(KFbxProperty& property, double x, double y, double z) {
    const double value[3] = {x, y, z};
    property.Set(value, eFbxVector);
}

class KFbxNodePivotConversionTest : public Test::FbxTest {
protected:
    void SetUp() override {
        FbxTest::SetUp();
        scene = KFbxScene::Create(manager, "scene");
    }

    void AddStack() {
        stack = KFbxAnimStack::CreateInContainer(scene, "take");
        layer = KFbxAnimLayer::CreateInContainer(stack, "base");
        scene->RootProperty.ConnectSrcObject(layer);
    }

    // Keys at frames 0, 10, 25 and 40 of value base + step x k (k the key's number).
    void Animate(KFbxProperty& property, const double base[3], const double step[3]) {
        KFbxAnimCurveNode* curveNode = property.GetCurveNode(layer, true);
        ASSERT_NE(curveNode, nullptr);
        const int frames[4] = {0, 10, 25, 40};
        for (int c = 0; c < 3; ++c) {
            KFbxAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), c);
            ASSERT_NE(curve, nullptr);
            for (int k = 0; k < 4; ++k) {
                KFbxAnimCurveKey key(Frame(frames[k]), float(base[c] + step[c] * k));
                curve->KeyAdd(key.GetTime(), key);
            }
        }
    }

    // Every pivot value in the given set, differing from node to node.
    static void GivePivots(KFbxNode* node, int set, int seed) {
        const double s = seed;
        node->SetRotationOffset(set, KFbxVector4(1.5 + s, -2.0, 0.5));
        node->SetRotationPivot(set, KFbxVector4(0.5, 3.0 - s, -1.0));
        node->SetScalingOffset(set, KFbxVector4(-0.75, 0.25, 2.0 + s));
        node->SetScalingPivot(set, KFbxVector4(2.0, -1.0 + s, 0.5));
        node->SetPreRotation(set, KFbxVector4(10.0 + 5 * s, -20.0, 35.0));
        node->SetPostRotation(set, KFbxVector4(-15.0, 25.0 - 5 * s, 5.0));
        node->SetRotationOrder(set, seed % 2 == 0 ? 0 : 2);
    }

    // root - a - b - c, each animated (with a stack) and with pivots in the set.
    void BuildChain(int set, bool animated) {
        if (animated) AddStack();
        KFbxNode* parent = scene->GetRootNode();
        const char* names[3] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            KFbxNode* node = KFbxNode::CreateForScene(scene, names[i]);
            parent->AddChild(node);
            node->SetRotationActive(true);
            for (int s = 0; s < 2; ++s) node->SetPivotState(s, KFbxNode::ePIVOT_STATE_ACTIVE);
            GivePivots(node, set, i);
            SetXYZ(node->LclTranslation, 1.0 + i, 2.0, -3.0);
            SetXYZ(node->LclRotation, 20.0, -30.0 * i, 45.0);
            SetXYZ(node->LclScaling, 1.0, 1.5, 0.75 + 0.25 * i);
            if (animated) {
                const double t0[3] = {1.0 + i, 2.0, -3.0}, dt[3] = {0.5, -1.25, 2.0};
                const double r0[3] = {20.0, -30.0 * i, 45.0}, dr[3] = {30.0, 17.0, -40.0};
                const double s0[3] = {1.0, 1.5, 0.75}, ds[3] = {0.25, -0.125, 0.5};
                Animate(node->LclTranslation, t0, dt);
                Animate(node->LclRotation, r0, dr);
                Animate(node->LclScaling, s0, ds);
            }
            nodes.push_back(node);
            parent = node;
        }
    }

    // The global matrices of the nodes at 20 frames inside the keys, with the set.
    std::vector<KFbxMatrix> Globals(int set) {
        std::vector<KFbxMatrix> globals;
        KFbxAnimEvaluator* evaluator = scene->GetEvaluator();
        for (int frame = 0; frame < 40; frame += 2)
            for (KFbxNode* node : nodes)
                globals.push_back(evaluator->GetNodeGlobalTransform(node, Frame(frame), set));
        return globals;
    }

    static double LargestDifference(const std::vector<KFbxMatrix>& before,
                                    const std::vector<KFbxMatrix>& after) {
        double largest = 0.0;
        for (size_t i = 0; i < before.size(); ++i)
            largest = std::max(largest, RelativeDifference(before[i], after[i]));
        return largest;
    }

    KFbxScene* scene = nullptr;
    KFbxAnimStack* stack = nullptr;
    KFbxAnimLayer* layer = nullptr;
    std::vector<KFbxNode*> nodes;
};

// Keys hold single-precision values: the converted animation agrees to their precision (the
// largest difference seen is 1.5e-7); converted static values agree to double precision.
constexpr double KEY_PRECISION = 1e-6;

TEST_F(KFbxNodePivotConversionTest, ConvertedAnimationGivesTheSameGlobalsWithTheOtherSet) {
    struct Case {
        const char* name;
        bool toDestination;
        bool animated;
    };
    const Case cases[] = {
        {"source to destination", true, true},
        {"destination to source", false, true},
        {"static values", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        nodes.clear();
        stack = nullptr;
        layer = nullptr;
        const int from = c.toDestination ? 0 : 1, to = c.toDestination ? 1 : 0;
        BuildChain(from, c.animated);
        const std::vector<KFbxMatrix> before = Globals(from);
        // The chain's own sets really differ: the other set gives other globals.
        ASSERT_GT(LargestDifference(before, Globals(to)), 0.1);
        scene->GetRootNode()->ConvertPivotAnimationRecursive(nullptr, c.toDestination, FRAME_RATE,
                                                             false);
        EXPECT_LT(LargestDifference(before, Globals(to)), c.animated ? KEY_PRECISION : 1e-9);
    }
}

TEST_F(KFbxNodePivotConversionTest, ResetAndConvertLeavesNoPivotAndTheSameGlobals) {
    BuildChain(0, true);
    const std::vector<KFbxMatrix> before = Globals(0);
    scene->GetRootNode()->ResetPivotSetAndConvertAnimation(FRAME_RATE, false, true, false);
    for (KFbxNode* node : nodes) {
        for (int set = 0; set < 2; ++set) {
            EXPECT_FALSE(
                KFbxVector4::IsDifferent3(node->GetRotationPivot(set), KFbxVector4(), 0.0));
            EXPECT_FALSE(KFbxVector4::IsDifferent3(node->GetPreRotation(set), KFbxVector4(), 0.0));
        }
        KFbxAnimCurve* curve = node->LclRotation.GetCurveForChannel(layer, "X");
        ASSERT_NE(curve, nullptr);
        EXPECT_GT(curve->KeyGetCount(), 4) << "sampled at the frame rate";
    }
    EXPECT_LT(LargestDifference(before, Globals(0)), KEY_PRECISION);
}

TEST_F(KFbxNodePivotConversionTest, EqualSetsLeaveTheAnimationAlone) {
    BuildChain(0, true);
    for (size_t i = 0; i < nodes.size(); ++i) GivePivots(nodes[i], 1, int(i));
    KFbxAnimCurve* curve = nodes[1]->LclRotation.GetCurveForChannel(layer, "Y");
    ASSERT_NE(curve, nullptr);
    const float value = curve->KeyGetValue(2);
    scene->GetRootNode()->ConvertPivotAnimationRecursive(nullptr, true, FRAME_RATE, false);
    EXPECT_EQ(nodes[1]->LclRotation.GetCurveForChannel(layer, "Y"), curve);
    EXPECT_EQ(curve->KeyGetCount(), 4);
    EXPECT_EQ(curve->KeyGetValue(2), value);
}

TEST_F(KFbxNodePivotConversionTest, InactiveSetsAndBadRatesConvertNothing) {
    BuildChain(0, true);
    KFbxNode* node = nodes[0];
    KFbxAnimCurve* curve = node->LclTranslation.GetCurveForChannel(layer, "X");
    ASSERT_NE(curve, nullptr);
    for (double rate : {0.0, -30.0, std::nan("")}) {
        node->ConvertPivotAnimation(nullptr, true, rate, false);
        EXPECT_EQ(curve->KeyGetCount(), 4) << rate;
    }
    // Set 0 made a reference set of a fresh node: both sets count as defaults.
    KFbxNode* fresh = KFbxNode::CreateForScene(scene, "fresh");
    scene->GetRootNode()->AddChild(fresh);
    fresh->SetRotationPivot(0, KFbxVector4(5.0, 0.0, 0.0));
    SetXYZ(fresh->LclRotation, 0.0, 90.0, 0.0);
    fresh->ConvertPivotAnimation(nullptr, true, FRAME_RATE, false);
    EXPECT_EQ(fresh->LclTranslation.GetDouble3().mData[0], 0.0);
}

// Moving pivots into offsets moves the bind matrices of the skinned node with them.
TEST_F(KFbxNodePivotConversionTest, PivotsMovedIntoOffsetsReachTheBindPoses) {
    KFbxNode* node = KFbxNode::CreateForScene(scene, "node");
    scene->GetRootNode()->AddChild(node);
    node->SetRotationPivot(0, KFbxVector4(0, 2, 0));
    node->SetScalingOffset(0, KFbxVector4(0, 0, 3));
    KFbxMesh* mesh = KFbxMesh::Create(manager, "mesh");
    node->SetNodeAttribute(mesh);
    KFbxPose* bindPose = KFbxPose::Create(manager, "bind");
    bindPose->SetIsBindPose(true);
    scene->RootProperty.ConnectSrcObject(bindPose);
    const KFbxMatrix bound(KFbxVector4(5, 5, 5), KFbxVector4(0, 0, 0), KFbxVector4(1, 1, 1));
    bindPose->Add(node, bound);
    KFbxPose* restPose = KFbxPose::Create(manager, "rest");
    restPose->SetIsBindPose(false);
    scene->RootProperty.ConnectSrcObject(restPose);
    restPose->Add(node, bound);

    // Without a skin the bind pose is left alone.
    scene->GetRootNode()->MovePivotsIntoOffsets(KFbxVector4(0, 0, 0));
    EXPECT_EQ(bindPose->GetMatrix(bindPose->Find(node))[3][1], 5.0);

    node->SetRotationPivot(0, KFbxVector4(0, 2, 0));
    node->SetScalingOffset(0, KFbxVector4(0, 0, 3));
    mesh->AddDeformer(KFbxSkin::Create(manager, "skin"));
    scene->GetRootNode()->MovePivotsIntoOffsets(KFbxVector4(0, 0, 0));
    // The carried offset is the scaling offset less the rotation pivot: (0, -2, 3).
    const KFbxVector4 moved = bindPose->GetMatrix(bindPose->Find(node))[3];
    EXPECT_EQ(moved[0], 5.0);
    EXPECT_EQ(moved[1], 7.0);
    EXPECT_EQ(moved[2], 2.0);
    EXPECT_FALSE(bindPose->IsLocalMatrix(bindPose->Find(node)));
    EXPECT_EQ(restPose->GetMatrix(restPose->Find(node))[3][1], 5.0) << "rest poses stay";
}

}  // namespace
}  // namespace QOR::Fbx
