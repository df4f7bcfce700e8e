// The FBX toolkit's scene model: the global matrices of 100,000 nodes in a tree of depth 8
// (each node below its parent, parents first), every node with rotation and scaling pivots
// and offsets, a pre-rotation, an active rotation in one of the six Euler orders and an
// inherit type, evaluated from the node properties; against the floor of one plain 4 x 4
// product per node over the same tree (glm::dmat4, the local matrices made beforehand). The
// tree pass computes every matrix from the properties again; the per-node query of the static
// tree answers from the matrices each node keeps until the model changes.
#include <benchmark/benchmark.h>

#include <glm/mat4x4.hpp>

#include <vector>

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxNode.h"

using namespace QOR::Fbx;

namespace {

constexpr int NODES = 100000;
// A node's parent is node (i - 1) / FAN_OUT: 100,000 nodes reach depth 8.
constexpr int FAN_OUT = 5;

// A small deterministic spread of values.
double Value(int i, int salt, double range) {
    const unsigned h = unsigned(i) * 2654435761u + unsigned(salt) * 40503u;
    return (double(h % 2001u) / 1000.0 - 1.0) * range;
}

struct Tree {
    Tree() {
        manager = KFbxSdkManager::Create();
        nodes.resize(NODES);
        parents.resize(NODES, -1);
        for (int i = 0; i < NODES; ++i) {
            KFbxNode* node = KFbxNode::Create(manager, "node");
            nodes[i] = node;
            if (i) {
                parents[i] = (i - 1) / FAN_OUT;
                nodes[parents[i]]->AddChild(node);
            }
            const double t[3] = {Value(i, 1, 10), Value(i, 2, 10), Value(i, 3, 10)};
            const double r[3] = {Value(i, 4, 80), Value(i, 5, 80), Value(i, 6, 80)};
            const double s[3] = {1.0 + Value(i, 7, 0.2), 1.0 + Value(i, 8, 0.2),
                                 1.0 + Value(i, 9, 0.2)};
            node->LclTranslation.Set(t, eFbxVector);
            node->LclRotation.Set(r, eFbxVector);
            node->LclScaling.Set(s, eFbxVector);
            node->SetRotationOffset(0, KFbxVector4(Value(i, 10, 1), 0.5, 0));
            node->SetRotationPivot(0, KFbxVector4(0, Value(i, 11, 1), 1));
            node->SetScalingOffset(0, KFbxVector4(0.25, 0, Value(i, 12, 1)));
            node->SetScalingPivot(0, KFbxVector4(Value(i, 13, 1), 1, 0));
            node->SetPreRotation(0, KFbxVector4(Value(i, 14, 30), Value(i, 15, 30), 0));
            node->SetRotationOrder(0, i % 6);
            node->SetRotationActive(true);
            node->SetInheritType(i % 3 == 2 ? 1 : 0);
        }
        // The floor: each node's local matrix as one 4 x 4 matrix, made beforehand.
        locals.resize(NODES);
        for (int i = 0; i < NODES; ++i) {
            const KFbxMatrix global = nodes[i]->EvaluateGlobalTransform();
            const KFbxMatrix parent =
                parents[i] < 0 ? KFbxMatrix() : nodes[parents[i]]->EvaluateGlobalTransform();
            const KFbxMatrix local = parent.Inverse() * global;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) locals[i][r][c] = local[r][c];
        }
    }
    ~Tree() { manager->Destroy(); }

    KFbxSdkManager* manager;
    std::vector<KFbxNode*> nodes;
    std::vector<int> parents;
    std::vector<glm::dmat4> locals;
};

Tree& TheTree() {
    static Tree tree;
    return tree;
}

// Parents first: each node from its parent's global matrix and local scaling.
void GlobalMatricesTreePass(benchmark::State& state) {
    Tree& tree = TheTree();
    std::vector<KFbxMatrix> globals(NODES);
    std::vector<KFbxVector4> scalings(NODES);
    for (auto _ : state) {
        for (int i = 0; i < NODES; ++i) {
            KFbxNode* node = tree.nodes[i];
            KFbxVector4 t, r, s;
            node->EvaluateLocalTRS(t, r, s);
            KFbxNodeTransformData* data = node->GetTransformData();
            data->mInheritType = node->InheritType.GetIntValue();
            const int parent = tree.parents[i];
            data->ComputeGlobalMatrix(globals[i], parent < 0 ? nullptr : &globals[parent],
                                      parent < 0 ? s : scalings[parent], t, r, s);
            scalings[i] = s;
        }
        benchmark::DoNotOptimize(globals.data());
    }
    state.SetItemsProcessed(state.iterations() * NODES);
}

// Every node on its own: the first pass computes and keeps each chain, the later ones read the
// kept matrices.
void GlobalMatricesPerNode(benchmark::State& state) {
    Tree& tree = TheTree();
    std::vector<KFbxMatrix> globals(NODES);
    for (auto _ : state) {
        for (int i = 0; i < NODES; ++i) globals[i] = tree.nodes[i]->EvaluateGlobalTransform();
        benchmark::DoNotOptimize(globals.data());
    }
    state.SetItemsProcessed(state.iterations() * NODES);
}

void GlobalMatricesPlainProducts(benchmark::State& state) {
    Tree& tree = TheTree();
    std::vector<glm::dmat4> globals(NODES);
    for (auto _ : state) {
        for (int i = 0; i < NODES; ++i) {
            const int parent = tree.parents[i];
            // Row vectors in our matrices are columns for glm: the local one applies first.
            globals[i] = parent < 0 ? tree.locals[i] : globals[parent] * tree.locals[i];
        }
        benchmark::DoNotOptimize(globals.data());
    }
    state.SetItemsProcessed(state.iterations() * NODES);
}

}  // namespace

BENCHMARK(GlobalMatricesTreePass)->Unit(benchmark::kMillisecond);
BENCHMARK(GlobalMatricesPerNode)->Unit(benchmark::kMillisecond);
BENCHMARK(GlobalMatricesPlainProducts)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
