// The LightWave object reader against the Assimp library's LWO importer, side by side over
// the largest object files of the Assimp test models (Debian's assimp-testmodels), each held
// in memory: our reader builds the object record with all its derived data (bounds, face
// and corner normals, point and vertex-map links, surfaces); Assimp reads the same bytes with
// no post-processing, which also builds its meshes (so the comparison flatters Assimp's side).
// The whole import into an engine scene (reader, surfaces, texture layers, welded and
// triangulated geometry with its render resources) is set against OpenSceneGraph's LWO
// plugin, which reads the same files from disk into its scene graph (ours reads them from
// disk too), and against the Assimp rows above.
// Bytes per second count the file; items per second count its polygons. The record of the
// largest file holds large arrays that the allocator hands back to the system after each
// read, so every read pays their page faults again; with MALLOC_TRIM_THRESHOLD_ and
// MALLOC_MMAP_THRESHOLD_ set high (memory kept, as in a running viewer) that cost goes.
#include <benchmark/benchmark.h>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <osg/Node>
#include <osg/Notify>
#include <osg/ref_ptr>
#include <osgDB/Registry>

#include "MediaBenchSupport.h"
#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectImporter.h"
#include "import/lightwave/LightWaveObjectReader.h"
#include "media/ByteReader.h"
#include "scene/Node.h"

namespace QOR {
namespace {

const char* const FILES[] = {
    "/usr/share/assimp/models/LWO/LWO2/UglyVertexColors.lwo",
    "/usr/share/assimp/models/LWO/LXOB_Modo/CrazyEngine.lxo",
    "/usr/share/assimp/models/LWO/LWO2/ModoExport_vertNormals.lwo",
    "/usr/share/assimp/models/LWO/LWO2/box_2vc_1unused.lwo",
};

std::string Load(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<LightWaveObject> ReadRecord(const std::string& bytes) {
    return LightWaveObjectReader::Read(
        std::make_unique<ByteReader>(bytes.data(), int32_t(bytes.size()), true));
}

size_t PolygonCount(const LightWaveObject& object) {
    size_t count = 0;
    for (const auto& layer : object.layers) count += layer->polygons.polygons.size();
    return count;
}

void ReaderRecord(benchmark::State& state) {
    const std::string bytes = Load(FILES[state.range(0)]);
    const auto probe = ReadRecord(bytes);
    if (!probe) return state.SkipWithError("the file cannot be read");
    for (auto _ : state) {
        auto object = ReadRecord(bytes);
        benchmark::DoNotOptimize(object.get());
    }
    state.SetLabel(FILES[state.range(0)]);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
    state.SetItemsProcessed(state.iterations() * int64_t(PolygonCount(*probe)));
}
BENCHMARK(ReaderRecord)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void AssimpImporter(benchmark::State& state) {
    const std::string bytes = Load(FILES[state.range(0)]);
    const auto probe = ReadRecord(bytes);
    if (!probe) return state.SkipWithError("the file cannot be read");
    const std::string path = FILES[state.range(0)];
    const std::string hint = path.substr(path.rfind('.') + 1);
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene =
            importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, hint.c_str());
        if (!scene) return state.SkipWithError("Assimp cannot read the file");
        benchmark::DoNotOptimize(scene);
    }
    state.SetLabel(path);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
    state.SetItemsProcessed(state.iterations() * int64_t(PolygonCount(*probe)));
}
BENCHMARK(AssimpImporter)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The engine scene of the file, read from disk by a new importer, as scene I/O does it.
void ImporterScene(benchmark::State& state) {
    Bench::StartMediaServices();
    const std::string path = FILES[state.range(0)];
    const std::string bytes = Load(path.c_str());
    const auto probe = ReadRecord(bytes);
    if (!probe || !LightWaveObjectImporter(path, false, false).Load())
        return state.SkipWithError("the file cannot be imported");
    for (auto _ : state) {
        ObjectPointer<Node> scene = LightWaveObjectImporter(path, false, false).Load();
        benchmark::DoNotOptimize(scene.Get());
    }
    state.SetLabel(path);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
    state.SetItemsProcessed(state.iterations() * int64_t(PolygonCount(*probe)));
}
BENCHMARK(ImporterScene)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// OpenSceneGraph's LWO plugin: the file from disk into its scene graph.
void OsgLwoPlugin(benchmark::State& state) {
    const std::string path = FILES[state.range(0)];
    const std::string bytes = Load(path.c_str());
    const auto probe = ReadRecord(bytes);
    osg::setNotifyLevel(osg::FATAL);  // the plugin's warnings about vertex colour maps
    osgDB::ReaderWriter* plugin = osgDB::Registry::instance()->getReaderWriterForExtension("lwo");
    if (!probe || !plugin) return state.SkipWithError("no LWO plugin");
    if (!plugin->readNode(path).getNode())
        return state.SkipWithError("the plugin cannot read the file");
    for (auto _ : state) {
        osg::ref_ptr<osg::Node> scene = plugin->readNode(path).getNode();
        benchmark::DoNotOptimize(scene.get());
    }
    state.SetLabel(path);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
    state.SetItemsProcessed(state.iterations() * int64_t(PolygonCount(*probe)));
}
BENCHMARK(OsgLwoPlugin)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace QOR

BENCHMARK_MAIN();
