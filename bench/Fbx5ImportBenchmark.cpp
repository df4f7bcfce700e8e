// Reading a generated scene of 500 textures and 500 materials (every second one equal to the
// one before it, so that the FBX 5 read merges 250 of each) and a mesh of 1,000,000 quads,
// written record by record once as an FBX 5 file (5.8 with "Definitions") and once as an FBX 6
// file of the same records, by the toolkit's FBX 5 and FBX 6 readers. Besides the time,
// "peak_MB" is the most heap memory held at once during one read, above what was held before
// it: this executable counts every malloc, calloc, realloc and free of the process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FbxBenchSupport.h"
#include "HeapAccounting.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

namespace {

constexpr int OBJECTS = 500;
constexpr int GRID = 1000;

KFbxSdkManager* Manager() {
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    return manager;
}

void Begin(KFbx& fbx, const char* name, const std::string& full, const char* subType) {
    fbx.FieldWriteBegin(name);
    fbx.FieldWriteString(full.c_str());
    fbx.FieldWriteString(subType);
    fbx.FieldWriteBlockBegin();
}

void End(KFbx& fbx) {
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// The scene's records at the given version (5800 or 6100).
std::string WriteScene(int version) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("qor_bench_fbx5_" + std::to_string(version) + ".fbx"))
                                 .string();
    KFbx fbx;
    if (!fbx.ProjectCreate(path.c_str(), nullptr, version, true, false) ||
        !fbx.WriteHeaderExtensionBlock(nullptr))
        std::fprintf(stderr, "the file could not be created\n");
    fbx.FieldWriteBegin("Definitions");
    fbx.FieldWriteBlockBegin();
    for (const char* type : {"Model", "Material", "Texture"}) {
        fbx.FieldWriteBegin("ObjectType");
        fbx.FieldWriteString(type);
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteIntNamed("Count", type[0] == 'M' && type[1] == 'o' ? 1 : OBJECTS);
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    fbx.FieldWriteBegin("Objects");
    fbx.FieldWriteBlockBegin();
    Begin(fbx, "Model", "Model::Grid", "Mesh");
    fbx.FieldWriteIntNamed("Version", 232);
    const int side = GRID + 1;
    std::vector<double> points;
    points.reserve(size_t(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) points.insert(points.end(), {double(x), double(y), 0.0});
    fbx.FieldWriteBegin("Vertices");
    // Files of these versions keep plain value lists, not arrays.
    for (double value : points) fbx.FieldWriteDouble(value);
    fbx.FieldWriteEnd();
    std::vector<int32_t> corners;
    corners.reserve(size_t(GRID) * GRID * 4);
    for (int y = 0; y < GRID; ++y)
        for (int x = 0; x < GRID; ++x)
            corners.insert(corners.end(), {y * side + x, y * side + x + 1, (y + 1) * side + x + 1,
                                           -((y + 1) * side + x) - 1});
    fbx.FieldWriteBegin("PolygonVertexIndex");
    for (int32_t value : corners) fbx.FieldWriteInt(value);
    fbx.FieldWriteEnd();
    End(fbx);
    for (int i = 0; i < OBJECTS; ++i) {
        const int kind = i / 2;  // pairs of equal objects
        char name[64];
        std::snprintf(name, sizeof name, "Material::M%d", kind);
        Begin(fbx, "Material", name, "");
        fbx.FieldWriteStringNamed("ShadingModel", "phong");
        End(fbx);
        std::snprintf(name, sizeof name, "Texture::T%d", kind);
        Begin(fbx, "Texture", name, "");
        std::snprintf(name, sizeof name, "t%d.png", kind);
        fbx.FieldWriteStringNamed("FileName", name);
        End(fbx);
    }
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    if (!fbx.ProjectClose()) std::fprintf(stderr, "the file could not be written\n");
    return path;
}

template <typename Reader> void Run(benchmark::State& state, int version) {
    static const std::string path = WriteScene(version);
    double peak = 0;
    for (auto _ : state) {
        const long long before = g_held.load();
        g_peak.store(before);
        Reader reader(Manager(), nullptr, 0);
        const bool opened = reader.FileOpen(path.c_str());
        KFbxScene* scene = KFbxScene::Create(Manager(), "");
        const bool read = opened && reader.Read(scene);
        if (opened) reader.FileClose();
        benchmark::DoNotOptimize(scene->GetRootNode()->GetChildCount());
        scene->Destroy(true);
        if (!read) {
            state.SkipWithError(reader.GetLastErrorString());
            return;
        }
        peak = double(g_peak.load() - before) / (1024.0 * 1024.0);
    }
    state.counters["peak_MB"] = peak;
}

void BM_Toolkit_Fbx5(benchmark::State& state) { Run<KFbxReaderFbx>(state, 5800); }
void BM_Toolkit_Fbx6(benchmark::State& state) { Run<KFbxReaderFbx6>(state, 6100); }

BENCHMARK(BM_Toolkit_Fbx5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Toolkit_Fbx6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
