// Writing a COLLADA document: a scene of 1,000 nodes, one of them holding a mesh of 1,000,000
// triangles (a 500 x 1,000 quad grid) skinned by 50 bones (each point weighed by the two bones
// of its band), written by the toolkit's COLLADA writer and, for the same scene built as an
// Assimp scene, by Assimp's COLLADA export. Besides the time, "peak_MB" is the most heap memory
// held at once during one export, above what was held before it.
#include <benchmark/benchmark.h>

#include <assimp/scene.h>
#include <assimp/Exporter.hpp>

#include <filesystem>
#include <string>

#include "ExportGridSupport.h"
#include "HeapAccounting.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/collada/KFbxWriterCollada.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR;

namespace {

// The sizes fix the load: 500 x 1,000 quads of two triangles are 1,000,000 triangles over 501 x
// 1,001 = 501,501 points. NODES counts the bones and the body but not the root, and both scene
// builders need it to be greater than BONES.
constexpr int NODES = 1000;
constexpr int BONES = 50;
constexpr int COLUMNS = 500;
constexpr int ROWS = 1000;

std::string Numbered(const char* prefix, int n) {
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

// The weights of both scenes use this one numbering, so it has to agree with the order in which
// the grid makers store their points; the Assimp grid stores them row by row, COLUMNS + 1 to a
// row.
int Point(int x, int y) { return QOR::Bench::GridPoint(COLUMNS, x, y); }
// The bone band of a grid row, and the weight of its lower bone.
int Band(int y) { return y * (BONES - 1) / (ROWS + 1); }
// Falls from 1.0 to 0.05 over 20 rows, then starts again. Row 30 lies in band 30 * 49 / 1001 = 1
// and weighs 1 - 10 / 20 = 0.5, so bones 1 and 2 take half each. The last row, 1000, lies in band
// 48, which keeps Band(y) + 1 within the 50 bones.
double LowerWeight(int y) { return 1.0 - double(y % 20) / 20.0; }

std::string OutputPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

Fbx::KFbxScene* ToolkitScene(Fbx::KFbxSdkManager* manager) {
    using namespace Fbx;
    KFbxScene* scene = KFbxScene::Create(manager, "bench");
    KFbxNode* bones[BONES];
    KFbxNode* parent = scene->GetRootNode();
    // The bones form one chain, each the child of the bone before it, so the tree is 50 levels
    // deep at this place and flat elsewhere.
    for (int b = 0; b < BONES; ++b) {
        bones[b] = KFbxNode::Create(manager, Numbered("bone", b).c_str());
        parent->AddChild(bones[b]);
        parent = bones[b];
    }
    // Numbers 50 to 998 give 949 empty nodes; with the 50 bones and the body that makes 1,000
    // below the root.
    for (int n = BONES; n < NODES - 1; ++n)
        scene->GetRootNode()->AddChild(KFbxNode::Create(manager, Numbered("n", n).c_str()));
    KFbxNode* body = KFbxNode::Create(manager, "body");
    scene->GetRootNode()->AddChild(body);
    KFbxMesh* mesh = QOR::Bench::MakeToolkitGrid(manager, "body", COLUMNS, ROWS);
    body->SetNodeAttribute(mesh);
    body->AddMaterial(KFbxSurfaceLambert::Create(manager, "clay"));
    KFbxSkin* skin = KFbxSkin::Create(manager, "skin");
    KFbxCluster* clusters[BONES];
    for (int b = 0; b < BONES; ++b) {
        clusters[b] = KFbxCluster::Create(manager, "");
        clusters[b]->SetLink(bones[b]);
        skin->RootProperty.ConnectSrcObject(clusters[b]);
    }
    for (int y = 0; y <= ROWS; ++y)
        for (int x = 0; x <= COLUMNS; ++x) {
            // Both bones of the band get an entry for each point and the two weights add up to 1.
            // A zero weight is recorded too: row 20 gives bone 0 the weight 1.0 and bone 1 the
            // weight 0.0.
            clusters[Band(y)]->AddControlPointIndex(Point(x, y), LowerWeight(y));
            clusters[Band(y) + 1]->AddControlPointIndex(Point(x, y), 1.0 - LowerWeight(y));
        }
    mesh->AddDeformer(skin);
    return scene;
}

// Builds the same tree, mesh and weights as ToolkitScene from plain Assimp records. Everything is
// allocated with new because the scene's destructor deletes its nodes, meshes and materials.
aiScene* AssimpScene() {
    auto* scene = new aiScene;
    scene->mRootNode = new aiNode("bench");
    aiNode* root = scene->mRootNode;
    // The root's 951 slots hold the first bone, the 949 empty nodes and the body.
    root->mNumChildren = NODES - BONES + 1;
    root->mChildren = new aiNode*[root->mNumChildren];
    aiNode* parent = root;
    for (int b = 0; b < BONES; ++b) {
        auto* bone = new aiNode(Numbered("bone", b));
        bone->mParent = parent;
        // Only the first bone hangs from the root, whose child array already exists; each later
        // one gives its parent an array of a single child.
        if (b == 0) {
            root->mChildren[0] = bone;
        } else {
            parent->mNumChildren = 1;
            parent->mChildren = new aiNode* [1] { bone };
        }
        parent = bone;
    }
    for (int n = BONES; n < NODES; ++n) {
        auto* node = new aiNode(n == NODES - 1 ? std::string("body") : Numbered("n", n));
        node->mParent = root;
        // Number 50 goes to slot 1, after the bone chain, and number 999, the body, to slot 950,
        // the last one.
        root->mChildren[n - BONES + 1] = node;
    }
    aiNode* body = root->mChildren[root->mNumChildren - 1];
    body->mNumMeshes = 1;
    body->mMeshes = new unsigned[1]{0};

    QOR::Bench::SetAssimpMaterial(scene, "clay");
    auto* mesh = QOR::Bench::MakeAssimpGrid("body", COLUMNS, ROWS);
    mesh->mNumBones = BONES;
    mesh->mBones = new aiBone*[BONES];
    // Weights are gathered per bone first, since Assimp stores them in a plain array whose length
    // must be known when it is allocated.
    std::vector<std::vector<aiVertexWeight>> weights(BONES);
    for (int y = 0; y <= ROWS; ++y)
        for (int x = 0; x <= COLUMNS; ++x) {
            weights[size_t(Band(y))].emplace_back(Point(x, y), float(LowerWeight(y)));
            weights[size_t(Band(y) + 1)].emplace_back(Point(x, y), float(1.0 - LowerWeight(y)));
        }
    for (int b = 0; b < BONES; ++b) {
        auto* bone = new aiBone;
        // Assimp ties a bone to its node by name, so this has to be the same text as the node's
        // name above.
        bone->mName = Numbered("bone", b);
        bone->mNumWeights = unsigned(weights[size_t(b)].size());
        bone->mWeights = new aiVertexWeight[bone->mNumWeights];
        std::copy(weights[size_t(b)].begin(), weights[size_t(b)].end(), bone->mWeights);
        mesh->mBones[b] = bone;
    }
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh* [1] { mesh };
    return scene;
}

void Report(benchmark::State& state, double peak, const std::string& path) {
    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}

void BM_ToolkitColladaExport(benchmark::State& state) {
    Fbx::KFbxSdkManager* manager = Fbx::KFbxSdkManager::Create();
    Fbx::KFbxScene* scene = ToolkitScene(manager);
    const std::string path = OutputPath("qor_bench_export.dae");
    double peak = 0;
    for (auto _ : state) {
        const long long before = g_held.load();
        // Lowering the peak to what is held now keeps the building of the scene and earlier
        // iterations out of the figure.
        g_peak.store(before);
        Fbx::KFbxWriterCollada writer(manager, 0);
        // Closing the file is part of the timed export, and the chain stops at the first step that
        // fails.
        if (!writer.FileCreate(path.c_str()) || !writer.Write(scene) || !writer.FileClose()) {
            state.SkipWithError("the export failed");
            break;
        }
        // Read while the writer is still alive; each iteration overwrites the value, so the last
        // one is reported.
        peak = double(g_peak.load() - before) / (1024.0 * 1024.0);
    }
    Report(state, peak, path);
    manager->Destroy();
}
BENCHMARK(BM_ToolkitColladaExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AssimpColladaExport(benchmark::State& state) {
    aiScene* scene = AssimpScene();
    const std::string path = OutputPath("qor_bench_export_assimp.dae");
    double peak = 0;
    for (auto _ : state) {
        const long long before = g_held.load();
        g_peak.store(before);
        Assimp::Exporter exporter;
        if (exporter.Export(scene, "collada", path) != aiReturn_SUCCESS) {
            state.SkipWithError(exporter.GetErrorString());
            break;
        }
        peak = double(g_peak.load() - before) / (1024.0 * 1024.0);
    }
    Report(state, peak, path);
    // Frees the whole tree, the mesh with its bones, and the material.
    delete scene;
}
BENCHMARK(BM_AssimpColladaExport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
