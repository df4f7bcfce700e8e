// Importing FBX 7 files: the FBX toolkit's reader (open, read into a scene, close) against the
// Assimp library's FBX import (Assimp::Importer::ReadFile without post-processing) of the same
// files: every FBX 7 file of Debian's assimp-testmodels package, one by one, and a generated
// mesh of 1,000,000 quads (1001 x 1001 control points, normals and UVs by polygon vertex)
// written once by the toolkit's writer as an ASCII file (the magic of our binary files is not
// the one that library looks for). Besides the time, "peak_MB" is the most heap memory held
// at once during one import, above what was held before it: this executable counts every
// malloc, calloc, realloc and free of the process, both libraries' included.
#include <benchmark/benchmark.h>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FbxBenchSupport.h"
#include "HeapAccounting.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

namespace {

constexpr int GRID = 1000;

}  // namespace

namespace {

KFbxSdkManager* Manager() {
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    return manager;
}

// The generated mesh, written once.
const std::string& BigMesh() {
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / "qor_bench_fbx7_grid_ascii.fbx").string();
        KFbxSdkManager* manager = Manager();
        KFbxScene* scene = KFbxScene::Create(manager, "grid");
        KFbxNode* node = KFbxNode::Create(manager, "Grid");
        scene->GetRootNode()->AddChild(node);
        KFbxMesh* mesh = QOR::Bench::MakeGridMesh(manager, GRID);
        node->SetNodeAttribute(mesh);
        KFbxWriterFbx7 writer(manager, nullptr, KFbxWriter::eAsciiFile, 0);
        if (!writer.FileCreate(file.c_str()) || !writer.Write(scene) || !writer.FileClose())
            std::fprintf(stderr, "the generated mesh could not be written\n");
        scene->Destroy(true);
        return file;
    }();
    return path;
}

std::string PathOf(int index) {
    return index < 0 ? BigMesh() : QOR::Bench::FbxModelsFolder() + QOR::Bench::FBX_FILES[index];
}

template <typename Import> void Run(benchmark::State& state, Import import) {
    const std::string path = PathOf(int(state.range(0)));
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("assimp-testmodels is not installed");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        const long long before = g_held.load();
        g_peak.store(before);
        if (!import(path)) {
            state.SkipWithError("the import failed");
            return;
        }
        peak = double(g_peak.load() - before) / (1024.0 * 1024.0);
    }
    state.counters["peak_MB"] = peak;
    state.SetLabel(int(state.range(0)) < 0 ? "1M-polygon grid"
                                           : QOR::Bench::FBX_FILES[state.range(0)]);
}

void BM_Toolkit_Import(benchmark::State& state) {
    Run(state, [](const std::string& path) {
        return QOR::Bench::ToolkitRead<KFbxReaderFbx7>(Manager(), path);
    });
}

void BM_Assimp_Import(benchmark::State& state) {
    Run(state, [](const std::string& path) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        benchmark::DoNotOptimize(scene);
        return scene != nullptr;
    });
}

void Files(benchmark::internal::Benchmark* bench) {
    bench->Arg(-1);
    for (int i = 0; i < int(std::size(QOR::Bench::FBX_FILES)); ++i) bench->Arg(i);
    bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Toolkit_Import)->Apply(Files);
BENCHMARK(BM_Assimp_Import)->Apply(Files);

}  // namespace

BENCHMARK_MAIN();
