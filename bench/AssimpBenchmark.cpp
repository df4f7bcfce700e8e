// The Assimp import against the library's own read, side by side over the largest OBJ,
// COLLADA and glTF 2 files of the Assimp test models (Debian's assimp-testmodels): the
// adapter reads the file through our file access with the flags and properties of the
// default preferences, converts the scene into engine objects (materials, meshes, cameras,
// lights, node tree, animations and skins) and updates it; the peer is the library's
// ReadFile of the same path with the same flags and properties. The ratio of the two is the
// cost of the conversion. Items per second count the library's vertices.
#include <benchmark/benchmark.h>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <cstdint>

#include "MediaBenchSupport.h"
#include "media/AssimpAdapter.h"
#include "scene/Spatial.h"

namespace QOR {
namespace {

const char* const FILES[] = {
    "/usr/share/assimp/models/OBJ/WusonOBJ.obj",
    "/usr/share/assimp/models/Collada/COLLADA.dae",
    "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
};

const aiScene* ReadWithLibrary(Assimp::Importer& importer, const char* path) {
    AssimpAdapter::SetImporterProperties(importer);
    return importer.ReadFile(path, AssimpAdapter::PostProcessFlags());
}

int64_t VertexCount(const char* path) {
    Assimp::Importer importer;
    const aiScene* scene = ReadWithLibrary(importer, path);
    int64_t count = 0;
    for (unsigned int i = 0; scene && i < scene->mNumMeshes; ++i)
        count += scene->mMeshes[i]->mNumVertices;
    return count;
}

void AdapterImport(benchmark::State& state) {
    Bench::StartMediaServices();
    const char* path = FILES[state.range(0)];
    const int64_t vertices = VertexCount(path);
    for (auto _ : state) {
        ObjectPointer<Spatial> scene = AssimpAdapter(path, false).Import();
        if (!scene) return state.SkipWithError("the file does not import");
        benchmark::DoNotOptimize(scene.Get());
    }
    state.SetLabel(path);
    state.SetItemsProcessed(state.iterations() * vertices);
}
BENCHMARK(AdapterImport)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void LibraryReadFile(benchmark::State& state) {
    Bench::StartMediaServices();
    const char* path = FILES[state.range(0)];
    const int64_t vertices = VertexCount(path);
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = ReadWithLibrary(importer, path);
        if (!scene) return state.SkipWithError("the library cannot read the file");
        benchmark::DoNotOptimize(scene);
    }
    state.SetLabel(path);
    state.SetItemsProcessed(state.iterations() * vertices);
}
BENCHMARK(LibraryReadFile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace QOR

BENCHMARK_MAIN();
