// Pivot conversion of a large animated scene: 10,000 nodes in 100 chains of 100, each with rotation
// and scaling pivots and offsets, pre- and post-rotations and a rotation order in its source
// set, and nine transform curves of 5 keys over 2 seconds, converted into the empty
// destination set at 30 frames a second. The counters give the time per node and per input
// key.
#include <benchmark/benchmark.h>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveKey.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

namespace {

// Each pass of the benchmark loop builds a new scene with timing paused, times one recursive
// conversion started at the root node, then destroys the manager with timing paused again.
// BuildScene gives the nodes their pivot values and passes three properties of each to Animate,
// which keys them on the one layer the whole scene shares. Because the scene is rebuilt, the timed
// call starts from unconverted curves.
constexpr int CHAINS = 100;
constexpr int NODES = 10000;
constexpr int KEYS = 5;
// Three animated properties of three components each. Only the per-key counter uses it, so it must
// follow any change to the Animate calls.
constexpr int CURVES = 9;

// Components lie one step apart: for rotation (base 20, step 15) the first curve runs from 20 to
// 80, the third from 50 to 110.
void Animate(KFbxProperty& property, KFbxAnimLayer* layer, double base, double step) {
    KFbxAnimCurveNode* curveNode = property.GetCurveNode(layer, true);
    for (int c = 0; c < 3; ++c) {
        KFbxAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), c);
        for (int k = 0; k < KEYS; ++k) {
            // Multiplying before halving keeps the half seconds: k = 3 gives 1.5 seconds, where k
            // / 2 first would give 1.
            KFbxAnimCurveKey key(KTime(int64_t(k) * KTime::ONE_SECOND / 2),
                                 float(base + step * (k + c)));
            curve->KeyAdd(key.GetTime(), key);
        }
    }
}

KFbxScene* BuildScene(KFbxSdkManager* manager) {
    KFbxScene* scene = KFbxScene::Create(manager, "pivots");
    KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(scene, "take");
    KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(stack, "base");
    scene->RootProperty.ConnectSrcObject(layer);
    KFbxNode* parent = scene->GetRootNode();
    for (int i = 0; i < NODES; ++i) {
        KFbxNode* node = KFbxNode::CreateForScene(scene, "node");
        // Nodes 0, 100, 200 and so on start a chain at the root; the others hang below the node
        // made just before.
        if (i % (NODES / CHAINS) == 0) parent = scene->GetRootNode();
        parent->AddChild(node);
        parent = node;
        node->SetRotationActive(true);
        node->SetPivotState(KFbxNode::eSOURCE_SET, KFbxNode::ePIVOT_STATE_ACTIVE);
        node->SetRotationOffset(0, KFbxVector4(1.0, -2.0, 0.5));
        node->SetRotationPivot(0, KFbxVector4(0.5, 3.0, -1.0));
        node->SetScalingOffset(0, KFbxVector4(-0.75, 0.25, 2.0));
        node->SetScalingPivot(0, KFbxVector4(2.0, -1.0, 0.5));
        node->SetPreRotation(0, KFbxVector4(10.0, -20.0, 35.0));
        node->SetPostRotation(0, KFbxVector4(-15.0, 25.0, 5.0));
        node->SetRotationOrder(0, i % 2 == 0 ? 0 : 2);
        Animate(node->LclTranslation, layer, 1.0, 0.5);
        Animate(node->LclRotation, layer, 20.0, 15.0);
        Animate(node->LclScaling, layer, 1.0, 0.125);
    }
    return scene;
}

void ConvertPivotAnimation(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        KFbxSdkManager* manager = KFbxSdkManager::Create();
        KFbxScene* scene = BuildScene(manager);
        state.ResumeTiming();
        scene->GetRootNode()->ConvertPivotAnimationRecursive(nullptr, true, 30.0, false);
        state.PauseTiming();
        manager->Destroy();
        state.ResumeTiming();
    }
    // The two flags together give time divided by iterations times nodes: a 2 second conversion
    // reads as 200 microseconds per node.
    state.counters["per_node"] = benchmark::Counter(
        NODES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_key"] = benchmark::Counter(
        double(NODES) * CURVES * KEYS,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// A fixed count keeps the library from repeating the costly untimed scene building to gather
// enough timed seconds.
BENCHMARK(ConvertPivotAnimation)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
