// Importing fels.3ds of the assimp-testmodels package into an engine scene through the whole
// toolkit road (the FBX adapter: the toolkit's 3DS reader, then the scene conversion) against
// the Assimp library's ReadFile of the same file without post-processing, and the toolkit's
// read alone into a toolkit scene besides. "peak_MB" is the most heap memory held at once
// during one import, above what was held before it: this executable counts every allocation.
#include <benchmark/benchmark.h>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <cstdint>
#include <functional>
#include <string>

#include "HeapAccounting.h"
#include "ImportMeasure.h"
#include "MediaBenchSupport.h"
#include "fbx/formats/3ds/KFbxReader3DS.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "import/fbx/FbxAdapter.h"
#include "media/SceneIO.h"
#include "scene/Node.h"

using namespace QOR;

namespace {

const std::string FELS = "/usr/share/assimp/models/3DS/fels.3ds";

void Measure(benchmark::State& state, const std::function<int64_t(const std::string&)>& import) {
    Bench::StartMediaServices();
    Bench::MeasureImport(state, FELS, import);
}

void BM_FelsFbxAdapter(benchmark::State& state) {
    Measure(state, [](const std::string& path) -> int64_t {
        ObjectPointer<Spatial> root = FbxAdapter(path, false).Import();
        return root ? Bench::CountTriangles(root) : 0;
    });
}

// The toolkit's read alone; the root's children stand for the triangles.
void BM_FelsToolkitRead(benchmark::State& state) {
    Measure(state, [](const std::string& path) -> int64_t {
        Fbx::KFbxSdkManager* manager = SceneIO::GetFbxManager();
        Fbx::KFbxReader3DS reader(manager, 0);
        Fbx::KFbxScene* scene = Fbx::KFbxScene::Create(manager, "");
        int64_t children = 0;
        if (reader.FileOpen(path.c_str()) && reader.Read(scene))
            children = scene->GetRootNode()->GetChildCount();
        reader.FileClose();
        scene->Destroy(true);
        return children;
    });
}

void BM_FelsAssimpReadFile(benchmark::State& state) {
    Measure(state, [](const std::string& path) -> int64_t {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, 0);
        if (!scene) return 0;
        int64_t triangles = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) triangles += scene->mMeshes[m]->mNumFaces;
        return triangles;
    });
}

BENCHMARK(BM_FelsFbxAdapter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FelsToolkitRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FelsAssimpReadFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
