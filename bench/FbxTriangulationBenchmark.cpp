// The FBX toolkit's triangulation of a mesh of 1,000,000 quads (a 1001 x 1001 grid of points,
// slightly wavy) with normals per point, UVs per corner through indices and one material
// layer by polygon: KFbxGeometryConverter::TriangulateMesh makes the triangulated mesh with
// every element carried, against Assimp's triangulation step (aiProcess_Triangulate) on the
// same quads with normals and UVs per vertex. Assimp gets its scene from a loader of our own
// that builds it in memory; building and freeing the scenes is left out of both timings. The
// ratio of interest is our time over Assimp's.
//
// The toolkit makes a new mesh (some 160 MB here) where Assimp changes its mesh in place, and
// on a virtual machine every fresh page costs a fault of several microseconds. The pairs run
// twice: with the C library's allocator as it comes (large blocks are fresh pages every
// time), then told to keep freed memory for reuse (no page faults once warm), which shows
// the work itself.
#include <assimp/BaseImporter.h>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <assimp/Importer.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"

using namespace QOR::Fbx;

namespace {

constexpr int SIDE = 1001;  // points per side: 1000 x 1000 quads
constexpr int QUADS = (SIDE - 1) * (SIDE - 1);

struct Point {
    double x, y, z;
};

Point GridPoint(int i, int j) {
    return {double(i), double(j), 0.1 * std::sin(i * 0.05) * std::cos(j * 0.05)};
}

int Corner(int quad, int k) {
    const int i = quad % (SIDE - 1);
    const int j = quad / (SIDE - 1);
    static constexpr int DI[4] = {0, 1, 1, 0};
    static constexpr int DJ[4] = {0, 0, 1, 1};
    return (j + DJ[k]) * SIDE + i + DI[k];
}

// ----- The toolkit's side -----

struct FbxQuads {
    FbxQuads() {
        manager = KFbxSdkManager::Create();
        mesh = KFbxMesh::Create(manager, "grid");
        mesh->InitControlPoints(SIDE * SIDE);
        KFbxVector4* points = mesh->GetControlPoints();
        for (int j = 0; j < SIDE; ++j)
            for (int i = 0; i < SIDE; ++i) {
                const Point p = GridPoint(i, j);
                points[j * SIDE + i] = KFbxVector4(p.x, p.y, p.z);
            }
        for (int q = 0; q < QUADS; ++q) {
            mesh->BeginPolygon(-1, -1, -1, false);
            for (int k = 0; k < 4; ++k) mesh->AddPolygon(Corner(q, k));
        }
        mesh->InitNormals(0);
        KFbxLayerElementArrayTemplate<KFbxVector4>* normals = nullptr;
        mesh->GetNormals(&normals);
        KFbxVector4* n = normals->GetLocked();
        for (int i = 0; i < SIDE * SIDE; ++i) n[i] = KFbxVector4(0, 0, 1, 0);
        normals->Release(&n);

        KFbxLayer* layer = mesh->GetLayer(0);
        auto* uvs = static_cast<KFbxLayerElementUV*>(
            layer->CreateLayerElementOfType(KFbxLayerElement::KindUV));
        uvs->SetMappingMode(KFbxLayerElement::MappingByPolygonVertex);
        uvs->SetReferenceMode(KFbxLayerElement::ReferenceIndexToDirect);
        uvs->GetDirectArray().Resize(SIDE * SIDE);
        KFbxVector2* uv = uvs->GetDirectArray().GetLocked();
        for (int j = 0; j < SIDE; ++j)
            for (int i = 0; i < SIDE; ++i) uv[j * SIDE + i] = KFbxVector2(i / 1000.0, j / 1000.0);
        uvs->GetDirectArray().Release(&uv);
        uvs->GetIndexArray().Resize(4 * QUADS);
        int* index = uvs->GetIndexArray().GetLocked();
        for (int c = 0; c < 4 * QUADS; ++c) index[c] = mesh->GetPolygonVertices()[c];
        uvs->GetIndexArray().Release(&index);

        auto* materials = static_cast<KFbxLayerElementMaterial*>(
            layer->CreateLayerElementOfType(KFbxLayerElement::KindMaterial));
        materials->SetMappingMode(KFbxLayerElement::MappingByPolygon);
        materials->SetReferenceMode(KFbxLayerElement::ReferenceIndexToDirect);
        materials->GetDirectArray().Add(KFbxSurfaceMaterial::Create(manager, "red"));
        materials->GetDirectArray().Add(KFbxSurfaceMaterial::Create(manager, "blue"));
        materials->GetIndexArray().Resize(QUADS);
        int* material = materials->GetIndexArray().GetLocked();
        for (int q = 0; q < QUADS; ++q) material[q] = q % 2;
        materials->GetIndexArray().Release(&material);
    }
    ~FbxQuads() { manager->Destroy(); }

    KFbxSdkManager* manager;
    KFbxMesh* mesh;
};

// Freed memory stays with the process and is reused: no fresh pages after the first round.
void KeepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

void BM_FbxTriangulateMesh(benchmark::State& state) {
    if (state.range(0)) KeepFreedMemory();
    static FbxQuads quads;
    KFbxGeometryConverter converter(quads.manager);
    for (auto _ : state) {
        KFbxMesh* triangles = converter.TriangulateMesh(quads.mesh);
        state.PauseTiming();
        const bool right = triangles && triangles->GetPolygonCount() == 2 * QUADS;
        if (triangles) triangles->Destroy();
        if (!right) {
            state.SkipWithError("wrong triangle count");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * QUADS);
}

// ----- Assimp's side -----

constexpr const char* EXTENSION = "qorquads";

// A loader that makes the quads in memory.
class QuadLoader : public Assimp::BaseImporter {
public:
    bool CanRead(const std::string& file, Assimp::IOSystem*, bool) const override {
        return file.size() > 9 && file.compare(file.size() - 9, 9, ".qorquads") == 0;
    }
    const aiImporterDesc* GetInfo() const override {
        static const aiImporterDesc description = {"quads", "", "", "", 0, 0, 0, 0, 0, EXTENSION};
        return &description;
    }
    void InternReadFile(const std::string&, aiScene* scene, Assimp::IOSystem*) override {
        auto* mesh = new aiMesh();
        mesh->mNumVertices = SIDE * SIDE;
        mesh->mVertices = new aiVector3D[mesh->mNumVertices];
        mesh->mNormals = new aiVector3D[mesh->mNumVertices];
        mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
        mesh->mNumUVComponents[0] = 2;
        for (int j = 0; j < SIDE; ++j)
            for (int i = 0; i < SIDE; ++i) {
                const Point p = GridPoint(i, j);
                const int v = j * SIDE + i;
                mesh->mVertices[v] = aiVector3D(float(p.x), float(p.y), float(p.z));
                mesh->mNormals[v] = aiVector3D(0, 0, 1);
                mesh->mTextureCoords[0][v] = aiVector3D(i / 1000.0f, j / 1000.0f, 0);
            }
        mesh->mNumFaces = QUADS;
        mesh->mFaces = new aiFace[QUADS];
        for (int q = 0; q < QUADS; ++q) {
            aiFace& face = mesh->mFaces[q];
            face.mNumIndices = 4;
            face.mIndices = new unsigned int[4];
            for (int k = 0; k < 4; ++k) face.mIndices[k] = unsigned(Corner(q, k));
        }
        mesh->mMaterialIndex = 0;
        scene->mNumMeshes = 1;
        scene->mMeshes = new aiMesh* [1] { mesh };
        scene->mNumMaterials = 1;
        scene->mMaterials = new aiMaterial* [1] { new aiMaterial() };
        scene->mRootNode = new aiNode("grid");
        scene->mRootNode->mNumMeshes = 1;
        scene->mRootNode->mMeshes = new unsigned int[1]{0};
    }
};

// The file the importer insists exists (the loader never reads it), for the whole run.
struct QuadFile {
    QuadFile() : path("/tmp/qor_bench_" + std::to_string(getpid()) + ".qorquads") {
        if (FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
    }
    ~QuadFile() { std::remove(path.c_str()); }
    std::string path;
};

void BM_AssimpTriangulate(benchmark::State& state) {
    if (state.range(0)) KeepFreedMemory();
    static QuadFile file;
    Assimp::Importer importer;
    importer.RegisterLoader(new QuadLoader());
    for (auto _ : state) {
        state.PauseTiming();
        if (!importer.ReadFile(file.path, 0)) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        state.ResumeTiming();
        const aiScene* triangles = importer.ApplyPostProcessing(aiProcess_Triangulate);
        state.PauseTiming();
        const bool right = triangles && triangles->mMeshes[0]->mNumFaces == 2u * QUADS;
        importer.FreeScene();
        if (!right) {
            state.SkipWithError("wrong triangle count");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * QUADS);
}

}  // namespace

// Argument 0: fresh memory; 1: freed memory kept (set once, for the rest of the run).
BENCHMARK(BM_FbxTriangulateMesh)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_AssimpTriangulate)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_FbxTriangulateMesh)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_AssimpTriangulate)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

BENCHMARK_MAIN();
