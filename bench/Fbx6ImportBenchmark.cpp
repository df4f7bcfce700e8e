// Reading a generated scene of 10,000 nodes (100 chains of 100 models, each with its
// translation, rotation and a user property, linked by connections), and a generated mesh of
// 1,000,000 quads (1001 x 1001 control points, normals and UVs by polygon vertex), each in
// three ways: the FBX 6
// file that a small record writer here makes, read by the toolkit's FBX 6 reader; the same
// scene written as an FBX 7 file by the toolkit's writer and read by its FBX 7 reader; and
// that FBX 7 file (ASCII, whose magic that library recognises) read by the Assimp library's
// import without post-processing, as it does not read FBX 6 files. Besides the time,
// "peak_MB" is the most heap memory held at once during one read, above what was held before
// it: this executable counts every malloc, calloc, realloc and free of the process. The FBX 6
// mesh is read from a binary and from an ASCII file.
#include <benchmark/benchmark.h>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "FbxBenchSupport.h"
#include "HeapAccounting.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

namespace {

// CHAINS * DEPTH gives the 10,000 models, and the same product goes into the "Count" of the
// definitions, so changing either constant keeps file and count in step.
constexpr int CHAINS = 100;
constexpr int DEPTH = 100;

// Both the model records and the connections build their names here, since a connection refers to
// a model by its name string. Chain 3, level 7 gives "Node_3_7", which is unique per pair.
std::string NodeName(int chain, int level) {
    return "Node_" + std::to_string(chain) + "_" + std::to_string(level);
}

}  // namespace

namespace {

// Created on the first call and shared by the file writers and the toolkit reads, so its creation
// is not repeated per iteration.
KFbxSdkManager* Manager() {
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    return manager;
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// Writes one property record: three strings, then count doubles from values, which must hold at
// least that many. Vectors pass 3, a single number passes the address of one double and 1.
void Property(KFbx& fbx, const char* name, const char* type, const char* flags,
              const double* values, int count) {
    fbx.FieldWriteBegin("Property");
    fbx.FieldWriteString(name);
    fbx.FieldWriteString(type);
    fbx.FieldWriteString(flags);
    for (int i = 0; i < count; ++i) fbx.FieldWriteDouble(values[i]);
    fbx.FieldWriteEnd();
}

// A new FBX 6 file with its "Definitions": models of the count.
void BeginFile(KFbx& fbx, const std::string& file, bool binary, int models) {
    // Leaves the file open: the caller still has to write "Objects" and "Connections" and then
    // call ProjectClose. A failure is reported on stderr and not returned.
    if (!fbx.ProjectCreate(file.c_str(), nullptr, 6100, binary, false) ||
        !fbx.WriteHeaderExtensionBlock(nullptr))
        std::fprintf(stderr, "the FBX 6 file %s could not be created\n", file.c_str());
    // Fields and blocks nest, so they are closed in reverse order: the block of a field ends
    // before the field itself, the inner "ObjectType" before "Definitions".
    fbx.FieldWriteBegin("Definitions");
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteBegin("ObjectType");
    fbx.FieldWriteString("Model");
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteIntNamed("Count", models);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// The FBX 6 file, written record by record once.
const std::string& Fbx6File() {
    // The lambda runs once, when the static is first initialised; later calls return the stored
    // path, so the reference stays valid and the file is not written again.
    static const std::string path = [] {
        const std::string file = TempPath("qor_bench_fbx6_nodes.fbx");
        KFbx fbx;
        BeginFile(fbx, file, true, CHAINS * DEPTH);
        fbx.FieldWriteBegin("Objects");
        fbx.FieldWriteBlockBegin();
        for (int chain = 0; chain < CHAINS; ++chain)
            for (int level = 0; level < DEPTH; ++level) {
                fbx.FieldWriteBegin("Model");
                fbx.FieldWriteString(("Model::" + NodeName(chain, level)).c_str());
                fbx.FieldWriteString("Null");
                fbx.FieldWriteBlockBegin();
                fbx.FieldWriteIntNamed("Version", 232);
                fbx.FieldWriteBegin("Properties60");
                fbx.FieldWriteBlockBegin();
                const double translation[3] = {double(chain), double(level), 0};
                // The modulo keeps the angle from 0 to 89: level 45 gives 45, level 95 gives 5.
                const double rotation[3] = {0, double(level % 90), 0};
                const double weight = level * 0.5;
                Property(fbx, "Lcl Translation", "Lcl Translation", "A", translation, 3);
                Property(fbx, "Lcl Rotation", "Lcl Rotation", "A", rotation, 3);
                // This is the user property, told apart from the two transforms by the flags "AU"
                // instead of "A". Level 45 has the weight 22.5.
                Property(fbx, "Weight", "double", "AU", &weight, 1);
                fbx.FieldWriteBlockEnd();
                fbx.FieldWriteEnd();
                fbx.FieldWriteBlockEnd();
                fbx.FieldWriteEnd();
            }
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
        fbx.FieldWriteBegin("Connections");
        fbx.FieldWriteBlockBegin();
        for (int chain = 0; chain < CHAINS; ++chain)
            for (int level = 0; level < DEPTH; ++level) {
                // The child comes first, the parent second. Level 0 hangs under "Model::Scene",
                // any deeper level under the one above it: Node_3_5 connects to Node_3_4, which
                // makes each chain 100 nodes deep.
                fbx.FieldWriteBegin("Connect");
                fbx.FieldWriteString("OO");
                fbx.FieldWriteString(("Model::" + NodeName(chain, level)).c_str());
                // The temporary string behind c_str() lives until the whole call has ended, so the
                // pointer is valid while the field is written. Storing the pointer first and using
                // it in a later statement would leave it dangling.
                fbx.FieldWriteString(level ? ("Model::" + NodeName(chain, level - 1)).c_str()
                                           : "Model::Scene");
                fbx.FieldWriteEnd();
            }
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
        if (!fbx.ProjectClose()) std::fprintf(stderr, "the FBX 6 file could not be written\n");
        return file;
    }();
    return path;
}

// The same scene read from the FBX 6 file, written by the FBX 7 writer once.
const std::string& Fbx7File() {
    static const std::string path = [] {
        const std::string file = TempPath("qor_bench_fbx6_nodes_as7.fbx");
        KFbxSdkManager* manager = Manager();
        KFbxReaderFbx6 reader(manager, nullptr, 0);
        KFbxScene* scene = KFbxScene::Create(manager, "");
        // Calling Fbx6File here writes the FBX 6 file if no benchmark has asked for it yet. Read
        // is skipped when the open fails.
        if (!reader.FileOpen(Fbx6File().c_str()) || !reader.Read(scene))
            std::fprintf(stderr, "the FBX 6 file could not be read\n");
        reader.FileClose();
        KFbxWriterFbx7 writer(manager, nullptr, KFbxWriter::eAsciiFile, 0);
        // The steps depend on their order, and || stops at the first one that fails. The scene has
        // to stay alive until Write is done, hence its destruction after this.
        if (!writer.FileCreate(file.c_str()) || !writer.Write(scene) || !writer.FileClose())
            std::fprintf(stderr, "the FBX 7 file could not be written\n");
        scene->Destroy(true);
        return file;
    }();
    return path;
}

// Quads per side: 1000 x 1000 quads have 4,000,000 corners, but share 1001 x 1001 = 1,002,001
// control points.
constexpr int GRID = 1000;

// The numbers of a field, one value after the other (FBX 6 files hold no array values).
template <typename T> void Numbers(KFbx& fbx, const char* name, const std::vector<T>& values) {
    fbx.FieldWriteBegin(name);
    for (T value : values) {
        // The type is chosen at compile time: exactly double is written as a double, and any other
        // T, float included, would go through FieldWriteInt.
        if constexpr (std::is_same_v<T, double>)
            fbx.FieldWriteDouble(value);
        else
            fbx.FieldWriteInt(value);
    }
    fbx.FieldWriteEnd();
}

// Opens a layer element and its block and leaves both open, so that the caller can add the value
// fields. Each call must be followed by FieldWriteBlockEnd and FieldWriteEnd.
void LayerElement(KFbx& fbx, const char* name, const char* reference) {
    fbx.FieldWriteBegin(name);
    // The element's index, which the "TypedIndex" of 0 in the "Layer" record refers to.
    fbx.FieldWriteInt(0);
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteIntNamed("Version", 101);
    fbx.FieldWriteStringNamed("Name", "");
    fbx.FieldWriteStringNamed("MappingInformationType", "ByPolygonVertex");
    fbx.FieldWriteStringNamed("ReferenceInformationType", reference);
}

// The grid mesh of the FBX 7 benchmarks as an FBX 6 model record, written once per form.
std::string GridFbx6File(bool binary) {
    const std::string file =
        TempPath(binary ? "qor_bench_fbx6_grid_binary.fbx" : "qor_bench_fbx6_grid_ascii.fbx");
    // The mesh is just a source of numbers: its arrays are copied into plain vectors, then it is
    // destroyed before the file is written.
    KFbxMesh* mesh = QOR::Bench::MakeGridMesh(Manager(), GRID);
    std::vector<double> points;
    for (int i = 0; i < mesh->GetControlPointsCount(); ++i)
        for (int k = 0; k < 3; ++k) points.push_back(mesh->GetControlPoints()[i][k]);
    std::vector<int32_t> corners;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        for (int v = 0; v < mesh->GetPolygonSize(p); ++v) {
            const int index = mesh->GetPolygonVertex(p, v);
            // The last corner of a polygon is stored as -index - 1, which marks where the polygon
            // ends. The first quad 0, 1, 1002, 1001 becomes 0, 1, 1002, -1002. The extra 1 is
            // needed because index 0 has no negative of its own; it becomes -1.
            corners.push_back(v + 1 == mesh->GetPolygonSize(p) ? -index - 1 : index);
        }
    std::vector<double> normals, uvs;
    std::vector<int32_t> uvIndex;
    // The layer belongs to the mesh, so normals and UVs must be copied before mesh->Destroy().
    const KFbxLayer* layer = mesh->GetLayer(0);
    for (int i = 0; i < layer->GetNormals()->GetDirectArray().GetCount(); ++i)
        for (int k = 0; k < 3; ++k)
            normals.push_back(layer->GetNormals()->GetDirectArray().GetAt(i)[k]);
    for (int i = 0; i < layer->GetUVs()->GetDirectArray().GetCount(); ++i) {
        for (int k = 0; k < 2; ++k) uvs.push_back(layer->GetUVs()->GetDirectArray().GetAt(i)[k]);
        // The mesh has one UV per corner, so the index is the identity: corner 5 uses pair 5, the
        // values 10 and 11 of "UV". The "IndexToDirect" element needs this list all the same.
        uvIndex.push_back(i);
    }
    mesh->Destroy();
    KFbx fbx;
    BeginFile(fbx, file, binary, 1);
    fbx.FieldWriteBegin("Objects");
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteBegin("Model");
    fbx.FieldWriteString("Model::Grid");
    fbx.FieldWriteString("Mesh");
    fbx.FieldWriteBlockBegin();
    Numbers(fbx, "Vertices", points);
    Numbers(fbx, "PolygonVertexIndex", corners);
    // "Direct" needs no index list: the n-th normal belongs to the n-th polygon corner, in the
    // order of "PolygonVertexIndex".
    LayerElement(fbx, "LayerElementNormal", "Direct");
    Numbers(fbx, "Normals", normals);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    LayerElement(fbx, "LayerElementUV", "IndexToDirect");
    Numbers(fbx, "UV", uvs);
    Numbers(fbx, "UVIndex", uvIndex);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    fbx.FieldWriteBegin("Layer");
    fbx.FieldWriteInt(0);
    fbx.FieldWriteBlockBegin();
    // The layer names each element by type and index; the type strings must equal the record names
    // given to LayerElement above.
    for (const char* type : {"LayerElementNormal", "LayerElementUV"}) {
        fbx.FieldWriteBegin("LayerElement");
        fbx.FieldWriteBlockBegin();
        fbx.FieldWriteStringNamed("Type", type);
        fbx.FieldWriteIntNamed("TypedIndex", 0);
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    fbx.FieldWriteBegin("Connections");
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteBegin("Connect");
    for (const char* value : {"OO", "Model::Grid", "Model::Scene"}) fbx.FieldWriteString(value);
    fbx.FieldWriteEnd();
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    if (!fbx.ProjectClose()) std::fprintf(stderr, "the FBX 6 mesh file could not be written\n");
    return file;
}

// Each form has its own static, so a run filtered to one benchmark writes just the file it needs.
const std::string& GridFbx6Binary() {
    static const std::string path = GridFbx6File(true);
    return path;
}

const std::string& GridFbx6Ascii() {
    static const std::string path = GridFbx6File(false);
    return path;
}

// The same mesh written by the FBX 7 writer as an ASCII file (Assimp reads that form).
const std::string& GridFbx7File() {
    // Unlike Fbx7File, this scene is built directly from the generated mesh and does not pass
    // through the FBX 6 reader.
    static const std::string path = [] {
        const std::string file = TempPath("qor_bench_fbx6_grid_as7.fbx");
        KFbxSdkManager* manager = Manager();
        KFbxScene* scene = KFbxScene::Create(manager, "grid");
        KFbxNode* node = KFbxNode::Create(manager, "Grid");
        scene->GetRootNode()->AddChild(node);
        node->SetNodeAttribute(QOR::Bench::MakeGridMesh(manager, GRID));
        KFbxWriterFbx7 writer(manager, nullptr, KFbxWriter::eAsciiFile, 0);
        if (!writer.FileCreate(file.c_str()) || !writer.Write(scene) || !writer.FileClose())
            std::fprintf(stderr, "the FBX 7 mesh file could not be written\n");
        scene->Destroy(true);
        return file;
    }();
    return path;
}

// Callers pass the path as an argument, so a file is generated before the timed loop starts and
// before the heap baseline is taken. The import gets the path and returns whether it succeeded.
template <typename Import>
void Run(benchmark::State& state, const std::string& path, Import import) {
    double peak = 0;
    for (auto _ : state) {
        const long long before = g_held.load();
        // Resetting the peak to what is held now keeps an earlier iteration or the file generation
        // from counting. With 40 MB held before and a peak of 100 MB, the result is 60.
        g_peak.store(before);
        if (!import(path)) {
            state.SkipWithError("the read failed");
            return;
        }
        // Overwritten in each iteration, so the counter reports the last one, not a maximum or a
        // mean.
        peak = double(g_peak.load() - before) / (1024.0 * 1024.0);
    }
    state.counters["peak_MB"] = peak;
}

// Binds the shared manager so that the reader fits the one-argument import of Run. The timed work
// includes destroying the scene, as the support function does that before it returns.
template <typename Reader> bool ToolkitRead(const std::string& path) {
    return QOR::Bench::ToolkitRead<Reader>(Manager(), path);
}

void BM_Toolkit_Fbx6(benchmark::State& state) {
    Run(state, Fbx6File(), ToolkitRead<KFbxReaderFbx6>);
}

void BM_Toolkit_Fbx7(benchmark::State& state) {
    Run(state, Fbx7File(), ToolkitRead<KFbxReaderFbx7>);
}

bool AssimpRead(const std::string& path) {
    // The importer owns the scene it returns and frees it on leaving this function, so teardown is
    // timed here as it is in the toolkit's reads.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    benchmark::DoNotOptimize(scene);
    return scene != nullptr;
}

void BM_Assimp_Fbx7(benchmark::State& state) { Run(state, Fbx7File(), AssimpRead); }

void BM_Toolkit_Fbx6_Mesh_Binary(benchmark::State& state) {
    Run(state, GridFbx6Binary(), ToolkitRead<KFbxReaderFbx6>);
}

void BM_Toolkit_Fbx6_Mesh_Ascii(benchmark::State& state) {
    Run(state, GridFbx6Ascii(), ToolkitRead<KFbxReaderFbx6>);
}

void BM_Toolkit_Fbx7_Mesh(benchmark::State& state) {
    Run(state, GridFbx7File(), ToolkitRead<KFbxReaderFbx7>);
}

void BM_Assimp_Fbx7_Mesh(benchmark::State& state) { Run(state, GridFbx7File(), AssimpRead); }

BENCHMARK(BM_Toolkit_Fbx6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Toolkit_Fbx7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Assimp_Fbx7)->Unit(benchmark::kMillisecond);
// The mesh reads run a fixed three iterations instead of letting the library choose a number from
// the time taken.
BENCHMARK(BM_Toolkit_Fbx6_Mesh_Binary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Toolkit_Fbx6_Mesh_Ascii)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Toolkit_Fbx7_Mesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Assimp_Fbx7_Mesh)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
