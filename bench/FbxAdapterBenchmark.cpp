// Importing FBX 7 files into engine scenes: the FBX adapter (the toolkit's importer reading the
// file into a toolkit scene, then the scene conversion) against the Assimp adapter (the
// library's ReadFile with the adapter's flags and properties, then its scene conversion), with
// reading and conversion measured apart. Files: every FBX 7 file of Debian's assimp-testmodels
// package, and a generated mesh of 1,000,000 quads (1001 x 1001 control points, normals and
// UVs by polygon vertex, one textured Phong material) written by the toolkit's writer twice:
// as a binary file, which only the toolkit reads (the magic of our binary files is not the one
// that library looks for), and as an ASCII file, which both read. Besides the time, "peak_MB"
// is the most heap memory held at once during one step, above what was held before it: this
// executable counts every malloc, calloc, realloc and free of the process.
#include <benchmark/benchmark.h>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FbxBenchSupport.h"
#include "HeapAccounting.h"
#include "MediaBenchSupport.h"
#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveKey.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxScene.h"
#include "graphics/IndexBuffer.h"
#include "import/fbx/FbxAdapter.h"
#include "media/AssimpAdapter.h"
#include "media/SceneIO.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"

using namespace QOR;
using namespace QOR::Fbx;

namespace {

constexpr int GRID = 1000;
// Arguments below 0 name the generated files.
constexpr int GRID_BINARY = -2;
constexpr int GRID_ASCII = -1;

}  // namespace

namespace {

// The generated grid in the writer's mode, written once per process.
std::string WriteGrid(int mode, const char* name) {
    using E = KFbxLayerElement;
    const std::string file = (std::filesystem::temp_directory_path() / name).string();
    KFbxSdkManager* manager = SceneIO::GetFbxManager();
    KFbxScene* scene = KFbxScene::Create(manager, "grid");
    KFbxNode* node = KFbxNode::Create(manager, "Grid");
    scene->GetRootNode()->AddChild(node);
    KFbxMesh* mesh = Bench::MakeGridMesh(manager, GRID);
    auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(E::MappingAllSame);
    materials->SetReferenceMode(E::ReferenceIndexToDirect);
    materials->GetIndexArray().Add(0);
    mesh->GetLayer(0)->SetMaterials(materials);
    node->SetNodeAttribute(mesh);
    KFbxSurfacePhong* paint = KFbxSurfacePhong::Create(manager, "Paint");
    KFbxTexture* texture = KFbxTexture::Create(manager, "Checker");
    texture->SetFileName("checker.png");
    paint->Diffuse.ConnectSrcObject(texture);
    node->AddMaterial(paint);
    KFbxWriterFbx7 writer(manager, nullptr, mode, 0);
    if (!writer.FileCreate(file.c_str()) || !writer.Write(scene) || !writer.FileClose())
        std::fprintf(stderr, "the generated mesh could not be written\n");
    scene->Destroy(true);
    return file;
}

std::string PathOf(int index) {
    Bench::StartMediaServices();
    if (index == GRID_BINARY) {
        static const std::string path = WriteGrid(KFbxWriter::eBinaryFile, "qor_bench_grid.fbx");
        return path;
    }
    if (index == GRID_ASCII) {
        static const std::string path =
            WriteGrid(KFbxWriter::eAsciiFile, "qor_bench_grid_ascii.fbx");
        return path;
    }
    return Bench::FbxModelsFolder() + Bench::FBX_FILES[index];
}

const char* LabelOf(int index) {
    if (index == GRID_BINARY) return "1M-polygon grid, binary";
    if (index == GRID_ASCII) return "1M-polygon grid, ASCII";
    return Bench::FBX_FILES[index];
}

// Measures the step between Begin and End of each iteration: the time and the heap peak.
class Step {
public:
    explicit Step(benchmark::State& state) : m_state(state) {}
    void Begin() {
        m_before = g_held.load();
        g_peak.store(m_before);
        m_state.ResumeTiming();
    }
    void End() {
        m_state.PauseTiming();
        m_peak = double(g_peak.load() - m_before) / (1024.0 * 1024.0);
    }
    ~Step() {
        m_state.counters["peak_MB"] = m_peak;
        if (Triangles >= 0) m_state.counters["triangles"] = double(Triangles);
    }
    // What a conversion made; -1 for a read.
    int64_t Triangles = -1;

private:
    benchmark::State& m_state;
    long long m_before = 0;
    double m_peak = 0;
};

// Reads the file into the adapter's toolkit scene with an importer of its own.
bool ReadInto(FbxAdapter& adapter, const std::string& path) {
    KFbxSdkManager* manager = SceneIO::GetFbxManager();
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    int format = -1;
    KFbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    if (!registry->DetectReaderFileFormat(path.c_str(), format) || format < 0)
        format = registry->GetNativeReaderFormat();
    const bool read =
        importer->Initialize(path.c_str(), format) && importer->Import(adapter.GetScene());
    importer->Destroy();
    return read;
}

template <typename Body> void Run(benchmark::State& state, Body body) {
    const int index = int(state.range(0));
    const std::string path = PathOf(index);
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("assimp-testmodels is not installed");
        return;
    }
    Step step(state);
    for (auto _ : state) {
        state.PauseTiming();
        if (!body(path, step)) {
            state.SkipWithError("the import failed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetLabel(LabelOf(index));
}

void BM_FbxAdapter_Read(benchmark::State& state) {
    Run(state, [](const std::string& path, Step& step) {
        FbxAdapter adapter(path, false);
        step.Begin();
        const bool read = ReadInto(adapter, path);
        step.End();
        return read;
    });
}

void BM_FbxAdapter_Convert(benchmark::State& state) {
    Run(state, [](const std::string& path, Step& step) {
        FbxAdapter adapter(path, false);
        if (!ReadInto(adapter, path)) return false;
        step.Begin();
        const bool converted = adapter.ConvertScene();
        step.End();
        step.Triangles = Bench::CountTriangles(adapter.GetRoot());
        return converted;
    });
}

const aiScene* ReadWithLibrary(Assimp::Importer& importer, const std::string& path) {
    AssimpAdapter::SetImporterProperties(importer);
    return importer.ReadFile(path, AssimpAdapter::PostProcessFlags());
}

void BM_AssimpAdapter_Read(benchmark::State& state) {
    if (state.range(0) == GRID_BINARY) return state.SkipWithError("the library cannot read it");
    Run(state, [](const std::string& path, Step& step) {
        Assimp::Importer importer;
        step.Begin();
        const aiScene* scene = ReadWithLibrary(importer, path);
        step.End();
        return scene != nullptr;
    });
}

void BM_AssimpAdapter_Convert(benchmark::State& state) {
    if (state.range(0) == GRID_BINARY) return state.SkipWithError("the library cannot read it");
    Run(state, [](const std::string& path, Step& step) {
        Assimp::Importer importer;
        const aiScene* scene = ReadWithLibrary(importer, path);
        if (!scene) return false;
        AssimpAdapter adapter(path, false);
        step.Begin();
        ObjectPointer<Node> root = adapter.ConvertScene(scene);
        step.End();
        step.Triangles = Bench::CountTriangles(root);
        return root != nullptr;
    });
}

// The animation conversion: 1,000 null nodes in a tree of four children per node, each with
// a take whose translation X and rotation Z curves hold 100 keys (one per frame at 25 frames
// per second), built in the adapter's scene. Argument 1 converts the scene with its take,
// argument 0 the same scene without it: the difference is the animation conversion alone.
constexpr int ANIMATED_NODES = 1000;
constexpr int ANIMATION_KEYS = 100;

void BuildAnimatedScene(KFbxScene* scene, bool animated) {
    KFbxSdkManager* manager = SceneIO::GetFbxManager();
    scene->GetGlobalSettings()->SetTimeMode(10);
    KFbxAnimLayer* layer = nullptr;
    if (animated) {
        KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(scene, "take");
        layer = KFbxAnimLayer::CreateInContainer(stack, "base");
        scene->RootProperty.ConnectSrcObject(layer);
        const KString take("take");
        scene->ActiveAnimStackName.Set(&take, eFbxKString);
    }
    std::vector<KFbxNode*> nodes;
    for (int i = 0; i < ANIMATED_NODES; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%d", i);
        KFbxNode* node = KFbxNode::Create(manager, name);
        node->SetNodeAttribute(KFbxNull::Create(manager, ""));
        (i == 0 ? scene->GetRootNode() : nodes[size_t((i - 1) / 4)])->AddChild(node);
        nodes.push_back(node);
        if (!layer) continue;
        for (KFbxProperty* property : {&node->LclTranslation, &node->LclRotation}) {
            KFbxAnimCurveNode* curves = property->GetCurveNode(layer, true);
            KFbxAnimCurve* curve =
                curves->CreateCurve(curves->GetName(), property == &node->LclTranslation ? 0 : 2);
            for (int k = 0; k < ANIMATION_KEYS; ++k) {
                KTime time;
                time.SetSecondDouble(k / 25.0);
                KFbxAnimCurveKey key(time, float(std::sin(0.1 * k + i)) * 30.0f);
                key.SetInterpolation(KFCurveKeyAttribute::LINEAR);
                curve->KeyAdd(time, key);
            }
        }
    }
}

void BM_FbxAdapter_ConvertAnimation(benchmark::State& state) {
    Bench::StartMediaServices();
    const bool animated = state.range(0) != 0;
    Step step(state);
    for (auto _ : state) {
        state.PauseTiming();
        {
            FbxAdapter adapter("animated.fbx", false);
            BuildAnimatedScene(adapter.GetScene(), animated);
            step.Begin();
            const bool converted = adapter.ConvertScene();
            step.End();
            if (!converted) {
                state.SkipWithError("the conversion failed");
                break;
            }
        }
        state.ResumeTiming();
    }
    state.SetLabel(animated ? "1,000 nodes, 100 keys" : "1,000 nodes, no take");
}

BENCHMARK(BM_FbxAdapter_ConvertAnimation)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void Files(benchmark::internal::Benchmark* bench) {
    bench->Arg(GRID_BINARY);
    bench->Arg(GRID_ASCII);
    for (int i = 0; i < int(std::size(Bench::FBX_FILES)); ++i) bench->Arg(i);
    bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FbxAdapter_Read)->Apply(Files);
BENCHMARK(BM_FbxAdapter_Convert)->Apply(Files);
BENCHMARK(BM_AssimpAdapter_Read)->Apply(Files);
BENCHMARK(BM_AssimpAdapter_Convert)->Apply(Files);

}  // namespace

BENCHMARK_MAIN();
