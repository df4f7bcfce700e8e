// Writing a scene of one 1,000,000-polygon mesh (a 1000 x 1000 grid of quads with normals and
// UVs per corner) as a binary file: the toolkit's FBX 5 writer against its FBX 6 writer and
// against the Assimp library's FBX export of the same mesh (built once as an aiScene with one
// vertex per corner, as that library keeps normals and UVs per vertex). Besides the time,
// "peak_MB" is the most heap memory held at once during one write, above what was held
// before it (the scenes are built once, before): this executable counts every malloc, calloc,
// realloc and free of the process.
#include <benchmark/benchmark.h>

#include <assimp/scene.h>
#include <assimp/Exporter.hpp>
#include <filesystem>
#include <string>

#include "FbxBenchSupport.h"
#include "HeapAccounting.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx5/KFbxWriterFbx.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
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

// The same grid for the library: four vertices per quad with the corner's normal and UV.
const aiScene* LibraryScene() {
    static aiScene* scene = [] {
        auto* made = new aiScene;
        made->mRootNode = new aiNode("Grid");
        made->mRootNode->mNumMeshes = 1;
        made->mRootNode->mMeshes = new unsigned[1]{0};
        made->mNumMaterials = 1;
        made->mMaterials = new aiMaterial* [1] { new aiMaterial };
        auto* mesh = new aiMesh;
        mesh->mName = "GridMesh";
        mesh->mPrimitiveTypes = aiPrimitiveType_POLYGON;
        const int side = GRID + 1;
        const unsigned corners = unsigned(GRID) * GRID * 4;
        mesh->mNumVertices = corners;
        mesh->mVertices = new aiVector3D[corners];
        mesh->mNormals = new aiVector3D[corners];
        mesh->mTextureCoords[0] = new aiVector3D[corners];
        mesh->mNumUVComponents[0] = 2;
        mesh->mNumFaces = unsigned(GRID) * GRID;
        mesh->mFaces = new aiFace[mesh->mNumFaces];
        unsigned vertex = 0;
        for (int y = 0; y < GRID; ++y)
            for (int x = 0; x < GRID; ++x) {
                aiFace& face = mesh->mFaces[y * GRID + x];
                face.mNumIndices = 4;
                face.mIndices = new unsigned[4];
                const int points[4] = {y * side + x, y * side + x + 1, (y + 1) * side + x + 1,
                                       (y + 1) * side + x};
                for (int k = 0; k < 4; ++k, ++vertex) {
                    const int px = points[k] % side, py = points[k] / side;
                    mesh->mVertices[vertex] = aiVector3D(float(px), float(py), float(px * py % 7));
                    mesh->mNormals[vertex] = aiVector3D(0, 0, 1);
                    mesh->mTextureCoords[0][vertex] =
                        aiVector3D(float(px) / GRID, float(py) / GRID, 0);
                    face.mIndices[k] = vertex;
                }
            }
        made->mNumMeshes = 1;
        made->mMeshes = new aiMesh* [1] { mesh };
        return made;
    }();
    return scene;
}

template <typename Write> void Measure(benchmark::State& state, const char* name, Write write) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    double peak = 0;
    for (auto _ : state) {
        const long long before = g_held.load();
        g_peak.store(before);
        if (!write(path)) {
            state.SkipWithError("the write failed");
            return;
        }
        peak = double(g_peak.load() - before) / (1024.0 * 1024.0);
    }
    state.counters["peak_MB"] = peak;
    std::error_code error;
    std::filesystem::remove(path, error);
}

template <typename Writer> bool WriteWith(Writer& writer, const std::string& path) {
    writer.SetIOSettings(KFbxIOSettings::Create(Manager(), "io"));
    return writer.FileCreate(path.c_str()) && writer.Write(Scene()) && writer.FileClose();
}

void BM_Toolkit_Fbx5Write(benchmark::State& state) {
    Scene();
    Measure(state, "qor_bench_fbx5_export.fbx", [](const std::string& path) {
        KFbxWriterFbx writer(Manager(), nullptr, 0);
        writer.SetFileMode(KFbxWriter::eBinaryFile);
        return WriteWith(writer, path);
    });
}

void BM_Toolkit_Fbx6Write(benchmark::State& state) {
    Scene();
    Measure(state, "qor_bench_fbx5_export_as6.fbx", [](const std::string& path) {
        KFbxWriterFbx6 writer(Manager(), nullptr, KFbxWriter::eBinaryFile, 0);
        return WriteWith(writer, path);
    });
}

void BM_Library_FbxExport(benchmark::State& state) {
    LibraryScene();
    Measure(state, "qor_bench_fbx5_export_library.fbx", [](const std::string& path) {
        Assimp::Exporter exporter;
        return exporter.Export(LibraryScene(), "fbx", path) == aiReturn_SUCCESS;
    });
}

BENCHMARK(BM_Toolkit_Fbx5Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Toolkit_Fbx6Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Library_FbxExport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
