// Writing and reading the plain mesh formats: a scene whose one mesh has 1,000,000 triangles
// (a 500 x 1,000 quad grid) with one material, written as OBJ and as 3DS by the toolkit's
// writers and, for the same scene built as an Assimp scene, by Assimp's exporters; and DXF
// drawings (wuson.dxf of the test-model package when it is installed, and a generated one of
// 500,000 "3DFACE" entities) read by the toolkit's DXF reader and by Assimp's importer.
// Besides the time, "peak_MB" is the most heap memory held at once during one run, above what
// was held before it.
#include <benchmark/benchmark.h>

#include <assimp/scene.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ExportGridSupport.h"
#include "HeapAccounting.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/3ds/KFbxWriter3DS.h"
#include "fbx/formats/dxf/KFbxReaderDxf.h"
#include "fbx/formats/obj/KFbxWriterObj.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/io/KFbxWriter.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR;

namespace {

// Both scenes are built from these two counts, so the two sides write the same grid: 500 x 1,000
// quads at two triangles each is 1,000,000 triangles over 501 x 1,001 = 501,501 points.
constexpr int COLUMNS = 500;
constexpr int ROWS = 1000;
constexpr int DXF_FACES = 500000;

std::string OutputPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

Fbx::KFbxScene* ToolkitScene(Fbx::KFbxSdkManager* manager) {
    using namespace Fbx;
    KFbxScene* scene = KFbxScene::Create(manager, "bench");
    KFbxNode* body = KFbxNode::Create(manager, "body");
    scene->GetRootNode()->AddChild(body);
    KFbxMesh* mesh = QOR::Bench::MakeToolkitGrid(manager, "body", COLUMNS, ROWS);
    body->SetNodeAttribute(mesh);
    body->AddMaterial(KFbxSurfaceLambert::Create(manager, "clay"));
    return scene;
}

// The caller owns the result. Deleting the scene also frees its nodes, its material and the mesh,
// so the mesh must not be deleted separately.
aiScene* AssimpScene() {
    return QOR::Bench::MakeAssimpBodyScene(QOR::Bench::MakeAssimpGrid("body", COLUMNS, ROWS),
                                           "clay");
}

// Times run, which returns whether it succeeded, and derives the peak from the process-wide heap
// counters. Each iteration overwrites the figure, so the counter reports the last successful run,
// or 0 if the first one fails.
template <typename Run> void Measure(benchmark::State& state, Run run) {
    double peak = 0;
    for (auto _ : state) {
        const long long before = g_held.load();
        // The peak restarts from what is held now; otherwise building the scene or an earlier run
        // could hide this run's own maximum. With 200 MB held before and a highest total of 260
        // MB, the result is 60.
        g_peak.store(before);
        if (!run()) {
            state.SkipWithError("the run failed");
            break;
        }
        peak = double(g_peak.load() - before) / (1024.0 * 1024.0);
    }
    state.counters["peak_MB"] = peak;
}

template <typename Writer> void ToolkitExport(benchmark::State& state, const char* extension) {
    Fbx::KFbxSdkManager* manager = Fbx::KFbxSdkManager::Create();
    Fbx::KFbxScene* scene = ToolkitScene(manager);
    const std::string path = OutputPath(std::string("qor_bench_export") + extension);
    Measure(state, [&] {
        // A new writer for each run puts its construction and destruction inside the measured
        // time.
        Writer writer(manager, 0);
        const bool written = writer.FileCreate(path.c_str()) && writer.Write(scene);
        // FileClose stands first so that it runs even when creating or writing failed; with the
        // operands swapped, a failure would skip it.
        return writer.FileClose() && written;
    });
    manager->Destroy();
}

// The format id selects Assimp's exporter; the extension only shapes the file name.
void AssimpExport(benchmark::State& state, const char* format, const char* extension) {
    aiScene* scene = AssimpScene();
    const std::string path = OutputPath(std::string("qor_bench_export_assimp") + extension);
    Measure(state, [&] {
        Assimp::Exporter exporter;
        return exporter.Export(scene, format, path) == aiReturn_SUCCESS;
    });
    delete scene;
}

void BM_ToolkitObjExport(benchmark::State& state) {
    ToolkitExport<Fbx::KFbxWriterObj>(state, ".obj");
}
void BM_AssimpObjExport(benchmark::State& state) { AssimpExport(state, "obj", ".obj"); }
void BM_Toolkit3dsExport(benchmark::State& state) {
    ToolkitExport<Fbx::KFbxWriter3DS>(state, ".3ds");
}
void BM_Assimp3dsExport(benchmark::State& state) { AssimpExport(state, "3ds", ".3ds"); }
// A fixed iteration count stops the library from calling the function again to estimate one, so
// the costly scene is built once per benchmark.
BENCHMARK(BM_ToolkitObjExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AssimpObjExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Toolkit3dsExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Assimp3dsExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// A drawing of DXF_FACES faces in rows of 1,000, each a "3DFACE" on layer 0.
const std::string& GeneratedDrawing() {
    // The file is written on the first call, and both generated-drawing benchmarks then share it.
    // If it can't be opened, the path is returned all the same and no later call tries again.
    static const std::string path = [] {
        const std::string out = OutputPath("qor_bench_faces.dxf");
        std::FILE* file = std::fopen(out.c_str(), "w");
        if (!file) return out;
        std::fputs("  0\nSECTION\n  2\nENTITIES\n", file);
        for (int i = 0; i < DXF_FACES; ++i) {
            // Face 1234 lands at x = 234, y = 1; the 500,000 faces fill rows 0 to 499.
            const int x = i % 1000, y = i / 1000;
            // The fourth corner repeats the third, which is how a 3DFACE describes a triangle.
            // Face 1234 has the corners (234, 1), (235, 1), (235, 2) and (235, 2).
            std::fprintf(file,
                         "  0\n3DFACE\n  8\n0\n 10\n%d.0\n 20\n%d.0\n 30\n0.0\n 11\n%d.0\n 21\n"
                         "%d.0\n 31\n0.0\n 12\n%d.0\n 22\n%d.0\n 32\n0.0\n 13\n%d.0\n 23\n%d.0\n"
                         " 33\n0.0\n",
                         x, y, x + 1, y, x + 1, y + 1, x + 1, y + 1);
        }
        std::fputs("  0\nENDSEC\n  0\nEOF\n", file);
        std::fclose(file);
        return out;
    }();
    return path;
}

const char* const WUSON = "/usr/share/assimp/models/DXF/wuson.dxf";

void ToolkitDxfRead(benchmark::State& state, const std::string& path) {
    // Without the drawing the benchmark is reported as skipped with an error, before a manager is
    // created.
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("the drawing is not installed");
        return;
    }
    Fbx::KFbxSdkManager* manager = Fbx::KFbxSdkManager::Create();
    Measure(state, [&] {
        // Each run reads into its own empty scene and destroys it before returning, so creation
        // and teardown count towards the time and scenes don't pile up between runs.
        Fbx::KFbxScene* scene = Fbx::KFbxScene::Create(manager, "");
        Fbx::KFbxReaderDxf reader(manager, 0);
        const bool read = reader.FileOpen(path.c_str()) && reader.Read(scene);
        reader.FileClose();
        scene->Destroy(true);
        return read;
    });
    manager->Destroy();
}

void AssimpDxfRead(benchmark::State& state, const std::string& path) {
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("the drawing is not installed");
        return;
    }
    Measure(state, [&] {
        Assimp::Importer importer;
        // The flags value 0 asks for no post-processing steps. The importer owns the scene it
        // returns and frees it on leaving the lambda, so that release is timed too.
        return importer.ReadFile(path, 0) != nullptr;
    });
}

void BM_ToolkitDxfReadWuson(benchmark::State& state) { ToolkitDxfRead(state, WUSON); }
void BM_AssimpDxfReadWuson(benchmark::State& state) { AssimpDxfRead(state, WUSON); }
void BM_ToolkitDxfReadGenerated(benchmark::State& state) {
    // The argument is evaluated before the call, so generating the drawing stays outside the
    // measured loop.
    ToolkitDxfRead(state, GeneratedDrawing());
}
void BM_AssimpDxfReadGenerated(benchmark::State& state) {
    AssimpDxfRead(state, GeneratedDrawing());
}
BENCHMARK(BM_ToolkitDxfReadWuson)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AssimpDxfReadWuson)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ToolkitDxfReadGenerated)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AssimpDxfReadGenerated)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
