// A round trip through each interchange writer and its reader: a scene whose one mesh has
// 1,000,000 triangles (a 500 x 1,000 quad grid) with texture coordinates and a textured
// material is written and read back, by the toolkit (FBX 7 binary, 3DS and DXF writers, each
// format's reader through the importer) and, for the same scene built as an Assimp scene, by
// Assimp's exporter and importer of the format. Assimp has no DXF exporter: its DXF run reads
// the drawing the toolkit wrote. The ratio of the toolkit's time to Assimp's is the figure.
#include <benchmark/benchmark.h>

#include <assimp/scene.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <filesystem>
#include <string>

#include "ExportGridSupport.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/3ds/KFbxWriter3DS.h"
#include "fbx/formats/dxf/KFbxWriterDxf.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR;

namespace {

// A grid of 500 x 1,000 quads has 501 x 1,001 = 501,501 points, so loops over points run to <=
// COLUMNS and <= ROWS, while triangle counts use COLUMNS * ROWS * 2.
constexpr int COLUMNS = 500;
constexpr int ROWS = 1000;
// Both scenes store only a path ending in this name; the benchmarks never create the image.
constexpr const char* TEXTURE = "grid.png";

std::string OutputPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// Every object is created through the manager or hung on the mesh, and the caller releases the
// scene by destroying the manager, so the scene must not be used after that.
Fbx::KFbxScene* ToolkitScene(Fbx::KFbxSdkManager* manager) {
    using namespace Fbx;
    using E = KFbxLayerElement;
    KFbxScene* scene = KFbxScene::Create(manager, "bench");
    KFbxNode* body = KFbxNode::Create(manager, "body");
    scene->GetRootNode()->AddChild(body);
    KFbxMesh* mesh = Bench::MakeToolkitGrid(manager, "body", COLUMNS, ROWS);
    body->SetNodeAttribute(mesh);
    KFbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    auto* uvs = KFbxLayerElementUV::Create(mesh, "");
    uvs->SetMappingMode(E::MappingByControlPoint);
    uvs->SetReferenceMode(E::ReferenceDirect);
    // With direct mapping by control point, entry n belongs to point n, so the order of these
    // appends matters: x runs fastest, and the point at x = 250, y = 500 gets entry 500 * 501 +
    // 250 = 250,750 with coordinates (0.5, 0.5).
    for (int y = 0; y <= ROWS; ++y)
        for (int x = 0; x <= COLUMNS; ++x)
            uvs->GetDirectArray().Add(KFbxVector2(double(x) / COLUMNS, double(y) / ROWS));
    layer->SetUVs(uvs);
    body->AddMaterial(KFbxSurfacePhong::Create(manager, "painted"));
    auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
    // One index serves the whole mesh: the 0 added below picks the first material of the node,
    // which is why the material is attached to body and not to the layer.
    materials->SetMappingMode(E::MappingAllSame);
    materials->SetReferenceMode(E::ReferenceIndexToDirect);
    materials->GetIndexArray().Add(0);
    layer->SetMaterials(materials);
    KFbxTexture* texture = KFbxTexture::Create(manager, "grid");
    texture->SetFileName(OutputPath(TEXTURE).c_str());
    texture->SetMappingType(KFbxTexture::eUV);
    auto* textures = KFbxLayerElementTexture::Create(mesh, "");
    // As with the material, a single index covers all polygons, but here it points into the
    // element's own direct array, which holds the one texture.
    textures->SetMappingMode(E::MappingAllSame);
    textures->SetReferenceMode(E::ReferenceIndexToDirect);
    textures->GetDirectArray().Add(texture);
    textures->GetIndexArray().Add(0);
    layer->SetTextures(E::KindDiffuse, textures);
    return scene;
}

// Returns a scene the caller owns and must delete; the mesh and its coordinate array go with it.
aiScene* AssimpScene() {
    aiMesh* mesh = Bench::MakeAssimpGrid("body", COLUMNS, ROWS);
    mesh->mNumUVComponents[0] = 2;
    // The mesh destructor frees this array with delete[], so it must come from new[] and hold one
    // entry per vertex.
    mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
    // Entries are placed by GridPoint, so they follow the grid's own numbering whatever the loop
    // order. The casts to float come before the division, since integer division would give 0
    // everywhere but at the far edges.
    for (int y = 0; y <= ROWS; ++y)
        for (int x = 0; x <= COLUMNS; ++x)
            mesh->mTextureCoords[0][Bench::GridPoint(COLUMNS, x, y)] =
                aiVector3D(float(x) / COLUMNS, float(y) / ROWS, 0);
    aiScene* scene = Bench::MakeAssimpBodyScene(mesh, "painted");
    aiString texture(OutputPath(TEXTURE));
    scene->mMaterials[0]->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    return scene;
}

// Building the source scene stays outside the timed loop; creating the writer, importer and target
// scene, and destroying them, is timed in each iteration.
template <typename Make>
void ToolkitRoundTrip(benchmark::State& state, const char* extension, Make makeWriter) {
    Fbx::KFbxSdkManager* manager = Fbx::KFbxSdkManager::Create();
    Fbx::KFbxScene* scene = ToolkitScene(manager);
    // The file stays on disk afterwards; with ".dxf" this is the very name BM_AssimpDxfRead opens.
    const std::string path = OutputPath(std::string("qor_bench_round_trip") + extension);
    for (auto _ : state) {
        Fbx::KFbxWriter* writer = makeWriter(manager);
        bool ok = writer->FileCreate(path.c_str()) && writer->Write(scene);
        // FileClose stands first so that it runs even after a failed write; with ok first, the &&
        // would skip it.
        ok = writer->FileClose() && ok;
        delete writer;
        Fbx::KFbxImporter* importer = Fbx::KFbxImporter::Create(manager, "");
        Fbx::KFbxScene* read = Fbx::KFbxScene::Create(manager, "read");
        // Here ok comes first, so a failed write is never followed by an import of a stale or
        // partial file.
        ok = ok && importer->Initialize(path.c_str()) && importer->Import(read);
        // Both objects are destroyed before the check of ok, so the failure path cleans up too and
        // imported scenes do not pile up in the manager between iterations.
        importer->Destroy();
        read->Destroy(true);
        if (!ok) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
    // Each iteration counts 500 * 1,000 * 2 = 1,000,000 triangles, written and read back as one
    // item each.
    state.SetItemsProcessed(state.iterations() * int64_t(COLUMNS) * ROWS * 2);
    manager->Destroy();
}

// The format string picks the exporter, while the extension ends up in the file name. The separate
// file stem keeps these files from overwriting the toolkit's.
void AssimpRoundTrip(benchmark::State& state, const char* format, const char* extension) {
    aiScene* scene = AssimpScene();
    const std::string path = OutputPath(std::string("qor_bench_round_trip_assimp") + extension);
    for (auto _ : state) {
        Assimp::Exporter exporter;
        Assimp::Importer importer;
        // The || reads the file only if the export succeeded. The importer owns the scene it
        // returns, so its destructor frees it within the timed iteration.
        if (exporter.Export(scene, format, path) != aiReturn_SUCCESS ||
            !importer.ReadFile(path, 0)) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(COLUMNS) * ROWS * 2);
    delete scene;
}

void BM_ToolkitFbx7RoundTrip(benchmark::State& state) {
    ToolkitRoundTrip(state, ".fbx", [](Fbx::KFbxSdkManager* manager) -> Fbx::KFbxWriter* {
        return new Fbx::KFbxWriterFbx7(manager, nullptr, Fbx::KFbxWriter::eBinaryFile, 0);
    });
}
void BM_AssimpFbxRoundTrip(benchmark::State& state) { AssimpRoundTrip(state, "fbx", ".fbx"); }
void BM_Toolkit3dsRoundTrip(benchmark::State& state) {
    ToolkitRoundTrip(state, ".3ds", [](Fbx::KFbxSdkManager* manager) -> Fbx::KFbxWriter* {
        return new Fbx::KFbxWriter3DS(manager, 0);
    });
}
void BM_Assimp3dsRoundTrip(benchmark::State& state) { AssimpRoundTrip(state, "3ds", ".3ds"); }
void BM_ToolkitDxfRoundTrip(benchmark::State& state) {
    ToolkitRoundTrip(state, ".dxf", [](Fbx::KFbxSdkManager* manager) -> Fbx::KFbxWriter* {
        return new Fbx::KFbxWriterDxf(manager, 0);
    });
}
// The drawing the toolkit's DXF round trip wrote, read by Assimp.
void BM_AssimpDxfRead(benchmark::State& state) {
    const std::string path = OutputPath("qor_bench_round_trip.dxf");
    // Any drawing left by an earlier run also passes this check, so its content is as old as the
    // last toolkit DXF run.
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("run the toolkit's DXF round trip first");
        return;
    }
    for (auto _ : state) {
        Assimp::Importer importer;
        if (!importer.ReadFile(path, 0)) {
            state.SkipWithError("the drawing does not read");
            break;
        }
    }
    // The count is taken from the grid constants, not from the scene Assimp read.
    state.SetItemsProcessed(state.iterations() * int64_t(COLUMNS) * ROWS * 2);
}
BENCHMARK(BM_ToolkitFbx7RoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AssimpFbxRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Toolkit3dsRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Assimp3dsRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);
// Registered ahead of BM_AssimpDxfRead because benchmarks run in registration order by default and
// that one needs this one's file.
BENCHMARK(BM_ToolkitDxfRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AssimpDxfRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be a global function.
BENCHMARK_MAIN();
