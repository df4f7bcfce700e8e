// Importing a generated OBJ file of 1,000,000 triangles (a 1000 x 500 grid of quads cut in two,
// positions, texture coordinates and normals indexed per corner, one textured material from an
// MTL library) into an engine scene: the FBX adapter (the toolkit's OBJ reader, then the scene
// conversion), the Assimp library's ReadFile with Triangulate and JoinIdenticalVertices alone,
// and the Assimp adapter (the library's read with the adapter's flags, then its conversion);
// the toolkit's read alone besides.
// Besides the time, "peak_MB" is the most heap memory held at once during one import, above
// what was held before it: this executable counts every allocation of the process.
#include <benchmark/benchmark.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "HeapAccounting.h"
#include "ImportMeasure.h"
#include "MediaBenchSupport.h"
#include "fbx/formats/obj/KFbxReaderObj.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "graphics/IndexBuffer.h"
#include "import/fbx/FbxAdapter.h"
#include "media/AssimpAdapter.h"
#include "media/SceneIO.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"

using namespace QOR;

namespace {

constexpr int COLUMNS = 1000;
constexpr int ROWS = 500;

// The OBJ file and its library in the temporary folder, written once per process.
std::string GeneratedFile() {
    static const std::string path = [] {
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        std::ofstream(folder / "qor_bench_grid.mtl")
            << "newmtl paint\nKa 0.1 0.1 0.1\nKd 0.8 0.7 0.6\nKs 0.5 0.5 0.5\nNs 30\nd 1\n"
               "map_Kd checker.png\n";
        const std::string file = (folder / "qor_bench_grid.obj").string();
        std::ofstream out(file);
        out << "mtllib qor_bench_grid.mtl\n";
        for (int y = 0; y <= ROWS; ++y)
            for (int x = 0; x <= COLUMNS; ++x)
                out << "v " << x << ' ' << y << ' ' << (x * y) % 7 << '\n';
        for (int y = 0; y <= ROWS; ++y)
            for (int x = 0; x <= COLUMNS; ++x)
                out << "vt " << double(x) / COLUMNS << ' ' << double(y) / ROWS << '\n';
        out << "vn 0 0 1\ng grid\nusemtl paint\n";
        const int side = COLUMNS + 1;
        const auto triangle = [&out](int a, int b, int c) {
            out << 'f';
            for (int index : {a + 1, b + 1, c + 1}) out << ' ' << index << '/' << index << "/1";
            out << '\n';
        };
        for (int y = 0; y < ROWS; ++y)
            for (int x = 0; x < COLUMNS; ++x) {
                const int a = y * side + x;
                triangle(a, a + 1, a + side + 1);
                triangle(a, a + side + 1, a + side);
            }
        return file;
    }();
    return path;
}

// Times the import and reports its heap peak and the triangles it made (none: it failed).
void Measure(benchmark::State& state, const std::function<int64_t(const std::string&)>& import) {
    Bench::StartMediaServices();
    const std::string path = GeneratedFile();
    Bench::MeasureImport(state, path, import);
}

void BM_ObjFbxAdapter(benchmark::State& state) {
    Measure(state, [](const std::string& path) -> int64_t {
        ObjectPointer<Spatial> root = FbxAdapter(path, false).Import();
        return root ? Bench::CountTriangles(root) : 0;
    });
}

// The toolkit's read alone, into a toolkit scene; its polygons stand for the triangles.
void BM_ObjToolkitRead(benchmark::State& state) {
    Measure(state, [](const std::string& path) -> int64_t {
        Fbx::KFbxSdkManager* manager = SceneIO::GetFbxManager();
        Fbx::KFbxReaderObj reader(manager, 0);
        Fbx::KFbxScene* scene = Fbx::KFbxScene::Create(manager, "");
        int64_t polygons = 0;
        if (reader.FileOpen(path.c_str()) && reader.Read(scene)) {
            Fbx::KFbxNode* grid = scene->GetRootNode()->GetChild(0)->GetChild(0);
            polygons = grid && grid->GetMesh() ? grid->GetMesh()->GetPolygonCount() : 0;
        }
        reader.FileClose();
        scene->Destroy(true);
        return polygons;
    });
}

void BM_ObjAssimpReadFile(benchmark::State& state) {
    Measure(state, [](const std::string& path) -> int64_t {
        Assimp::Importer importer;
        const aiScene* scene =
            importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
        if (!scene) return 0;
        int64_t triangles = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) triangles += scene->mMeshes[m]->mNumFaces;
        return triangles;
    });
}

void BM_ObjAssimpAdapter(benchmark::State& state) {
    Measure(state, [](const std::string& path) -> int64_t {
        ObjectPointer<Spatial> root = AssimpAdapter(path, false).Import();
        return root ? Bench::CountTriangles(root) : 0;
    });
}

BENCHMARK(BM_ObjFbxAdapter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjToolkitRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjAssimpReadFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjAssimpAdapter)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
