// Writing a scene of one 1,000,000-polygon mesh (a 1000 x 1000 grid of quads with normals and
// UVs per corner) as a binary file: the toolkit's FBX 6 writer against its FBX 7 writer.
// Besides the time, "peak_MB" is the most heap memory held at once during one write, above
// what was held before it (the scene itself is built once, before): this executable counts
// every malloc, calloc, realloc and free of the process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "FbxBenchSupport.h"
#include "HeapAccounting.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

namespace {

constexpr int GRID = 1000;

KFbxSdkManager* Manager() {
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    return manager;
}

KFbxScene* Scene() {
    static KFbxScene* scene = QOR::Bench::MakeGridScene(Manager(), GRID);
    return scene;
}

template <typename Writer> void Run(benchmark::State& state, const char* name) {
    KFbxScene* scene = Scene();
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    KFbxIOSettings* settings = KFbxIOSettings::Create(Manager(), "io");
    double peak = 0;
    for (auto _ : state) {
        const long long before = g_held.load();
        g_peak.store(before);
        Writer writer(Manager(), nullptr, KFbxWriter::eBinaryFile, 0);
        writer.SetIOSettings(settings);
        if (!writer.FileCreate(path.c_str()) || !writer.Write(scene) || !writer.FileClose()) {
            state.SkipWithError("the write failed");
            return;
        }
        peak = double(g_peak.load() - before) / (1024.0 * 1024.0);
    }
    state.counters["peak_MB"] = peak;
    std::error_code error;
    std::filesystem::remove(path, error);
}

void BM_Toolkit_Fbx6Write(benchmark::State& state) {
    Run<KFbxWriterFbx6>(state, "qor_bench_fbx6_export.fbx");
}

void BM_Toolkit_Fbx7Write(benchmark::State& state) {
    Run<KFbxWriterFbx7>(state, "qor_bench_fbx7_export.fbx");
}

BENCHMARK(BM_Toolkit_Fbx6Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Toolkit_Fbx7Write)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
