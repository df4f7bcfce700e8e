// The LightWave scene import against OpenSceneGraph's LWS plugin, over the scene files of
// the Assimp test models (Debian's assimp-testmodels) that the plugin reads, all in one
// iteration: ours reads each scene text from disk, loads its object file through the object
// importer and assembles the engine scene with lights, cameras and motion controllers;
// the plugin reads the same files from disk into its scene graph with its animation paths
// (it finds object files from the working folder, so both run in the scenes' folder).
// Items per second count the scene files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <osg/Node>
#include <osg/Notify>
#include <osg/ref_ptr>
#include <osgDB/Registry>

#include "MediaBenchSupport.h"
#include "import/lightwave/LightWaveSceneImporter.h"
#include "media/SceneIO.h"
#include "scene/Node.h"

namespace QOR {
namespace {

const char* const FOLDER = "/usr/share/assimp/models/LWS";

// The LWS plugin, its library loaded on first use.
osgDB::ReaderWriter* LwsPlugin() {
    osgDB::Registry* registry = osgDB::Registry::instance();
    osgDB::ReaderWriter* plugin = registry->getReaderWriterForExtension("lws");
    if (!plugin) {
        registry->loadLibrary(registry->createLibraryNameForExtension("lws"));
        plugin = registry->getReaderWriterForExtension("lws");
    }
    return plugin;
}

// The scenes of the folder that both importers read, in name order.
const std::vector<std::string>& Scenes() {
    static const std::vector<std::string> scenes = [] {
        Bench::StartMediaServices();
        osg::setNotifyLevel(osg::FATAL);
        osgDB::ReaderWriter* plugin = LwsPlugin();
        std::vector<std::string> found;
        std::error_code error;
        // The plugin looks for object files from the working folder.
        std::filesystem::current_path(FOLDER, error);
        for (const auto& entry : std::filesystem::directory_iterator(FOLDER, error)) {
            const std::string path = entry.path().string();
            if (entry.path().extension() != ".lws") continue;
            if (!LightWaveSceneImporter(path, false).Load()) continue;
            if (!plugin || !plugin->readNode(path).getNode()) continue;
            found.push_back(path);
        }
        std::sort(found.begin(), found.end());
        return found;
    }();
    return scenes;
}

void SceneImporter(benchmark::State& state) {
    const std::vector<std::string>& scenes = Scenes();
    if (scenes.empty()) return state.SkipWithError("no scene that both importers read");
    for (auto _ : state) {
        for (const std::string& path : scenes) {
            ObjectPointer<Node> scene = LightWaveSceneImporter(path, false).Load();
            SceneIO::CurrentFolder.clear();
            benchmark::DoNotOptimize(scene.Get());
        }
    }
    state.SetLabel(std::to_string(scenes.size()) + " scenes");
    state.SetItemsProcessed(state.iterations() * int64_t(scenes.size()));
}
BENCHMARK(SceneImporter)->Unit(benchmark::kMicrosecond);

void OsgLwsPlugin(benchmark::State& state) {
    const std::vector<std::string>& scenes = Scenes();
    osgDB::ReaderWriter* plugin = LwsPlugin();
    if (scenes.empty() || !plugin) return state.SkipWithError("no LWS plugin");
    for (auto _ : state) {
        for (const std::string& path : scenes) {
            osg::ref_ptr<osg::Node> scene = plugin->readNode(path).getNode();
            benchmark::DoNotOptimize(scene.get());
        }
    }
    state.SetLabel(std::to_string(scenes.size()) + " scenes");
    state.SetItemsProcessed(state.iterations() * int64_t(scenes.size()));
}
BENCHMARK(OsgLwsPlugin)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace QOR

BENCHMARK_MAIN();
