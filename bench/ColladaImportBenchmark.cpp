// Importing COLLADA documents into an engine scene: a generated document of 1,000 nodes, each
// instancing a geometry of its own of 1,000 triangles (1,000,000 in all, positions and normals
// indexed per corner, one bound material), and the package sample COLLADA.dae when it is
// installed. Compared: the FBX adapter (the toolkit's COLLADA reader, then the scene
// conversion), the toolkit's read alone, and the Assimp library's ReadFile with Triangulate.
// Besides the time, "peak_MB" is the most heap memory held at once during one import, above
// what was held before it: this executable counts every allocation of the process.
#include <benchmark/benchmark.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "HeapAccounting.h"
#include "ImportMeasure.h"
#include "MediaBenchSupport.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "import/fbx/FbxAdapter.h"
#include "media/SceneIO.h"
#include "scene/Node.h"

using namespace QOR;

namespace {

constexpr int NODES = 1000;
constexpr int SIDE = 20;  // a strip of 20 x 25 quads: 1,000 triangles a geometry
constexpr int ROWS = 25;
constexpr const char* SAMPLE = "/usr/share/assimp/models/Collada/COLLADA.dae";

std::string GeneratedFile() {
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / "qor_bench_nodes.dae").string();
        std::ofstream out(file);
        out << "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><asset><up_axis>Y_UP"
               "</up_axis></asset><library_effects><effect id=\"E\"><profile_COMMON>"
               "<technique sid=\"t\"><phong><diffuse><color>0.8 0.7 0.6 1</color></diffuse>"
               "</phong></technique></profile_COMMON></effect></library_effects>"
               "<library_materials><material id=\"M\"><instance_effect url=\"#E\"/>"
               "</material></library_materials><library_geometries>\n";
        const int points = (SIDE + 1) * (ROWS + 1);
        for (int g = 0; g < NODES; ++g) {
            out << "<geometry id=\"G" << g << "\"><mesh><source id=\"P" << g
                << "\"><float_array id=\"PA" << g << "\" count=\"" << points * 3 << "\">";
            for (int y = 0; y <= ROWS; ++y)
                for (int x = 0; x <= SIDE; ++x) out << x << ' ' << y << ' ' << (x * y) % 7 << ' ';
            out << "</float_array><technique_common><accessor source=\"#PA" << g << "\" count=\""
                << points << "\" stride=\"3\"/></technique_common></source><source id=\"N" << g
                << "\"><float_array id=\"NA" << g
                << "\" count=\"3\">0 0 1</float_array><technique_common><accessor source=\"#NA" << g
                << "\" count=\"1\" stride=\"3\"/></technique_common></source>"
                << "<vertices id=\"V" << g << "\"><input semantic=\"POSITION\" source=\"#P" << g
                << "\"/></vertices><triangles material=\"S\" count=\"" << SIDE * ROWS * 2
                << "\"><input semantic=\"VERTEX\" source=\"#V" << g
                << "\" offset=\"0\"/><input semantic=\"NORMAL\" source=\"#N" << g
                << "\" offset=\"1\"/><p>";
            for (int y = 0; y < ROWS; ++y)
                for (int x = 0; x < SIDE; ++x) {
                    const int a = y * (SIDE + 1) + x, b = a + 1, c = a + SIDE + 2, d = a + SIDE + 1;
                    out << a << " 0 " << b << " 0 " << c << " 0 " << a << " 0 " << c << " 0 " << d
                        << " 0 ";
                }
            out << "</p></triangles></mesh></geometry>\n";
        }
        out << "</library_geometries><library_visual_scenes><visual_scene id=\"VS\">\n";
        for (int n = 0; n < NODES; ++n)
            out << "<node id=\"n" << n << "\" name=\"n" << n << "\"><translate>" << n % 40 * 30
                << " 0 " << n / 40 * 30 << "</translate><instance_geometry url=\"#G" << n
                << "\"><bind_material><technique_common><instance_material symbol=\"S\" "
                   "target=\"#M\"/></technique_common></bind_material></instance_geometry>"
                   "</node>\n";
        out << "</visual_scene></library_visual_scenes><scene><instance_visual_scene "
               "url=\"#VS\"/></scene></COLLADA>\n";
        return file;
    }();
    return path;
}

std::string FileOf(const benchmark::State& state) {
    return state.range(0) == 0 ? GeneratedFile() : std::string(SAMPLE);
}

void CountPolygons(Fbx::KFbxNode* node, int64_t& polygons) {
    for (int i = 0; i < node->GetChildCount(); ++i) {
        Fbx::KFbxNode* child = node->GetChild(i);
        if (Fbx::KFbxMesh* mesh = child->GetMesh()) polygons += mesh->GetPolygonCount();
        CountPolygons(child, polygons);
    }
}

// Times the import and reports its heap peak and the triangles it made (none: it failed).
void Measure(benchmark::State& state, const std::function<int64_t(const std::string&)>& import) {
    Bench::StartMediaServices();
    const std::string path = FileOf(state);
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("the sample is not installed");
        return;
    }
    Bench::MeasureImport(state, path, import);
}

void BM_ColladaFbxAdapter(benchmark::State& state) {
    Measure(state, [](const std::string& path) -> int64_t {
        ObjectPointer<Spatial> root = FbxAdapter(path, false).Import();
        return root ? Bench::CountTriangles(root) : 0;
    });
}

// The toolkit's read alone, into a toolkit scene; its polygons stand for the triangles.
void BM_ColladaToolkitRead(benchmark::State& state) {
    Measure(state, [](const std::string& path) -> int64_t {
        Fbx::KFbxSdkManager* manager = SceneIO::GetFbxManager();
        Fbx::KFbxReaderCollada reader(manager, 0);
        Fbx::KFbxScene* scene = Fbx::KFbxScene::Create(manager, "");
        int64_t polygons = 0;
        if (reader.FileOpen(path.c_str()) && reader.Read(scene))
            CountPolygons(scene->GetRootNode(), polygons);
        reader.FileClose();
        scene->Destroy(true);
        return polygons;
    });
}

void BM_ColladaAssimpReadFile(benchmark::State& state) {
    Measure(state, [](const std::string& path) -> int64_t {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
        if (!scene) return 0;
        int64_t triangles = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) triangles += scene->mMeshes[m]->mNumFaces;
        return triangles;
    });
}

BENCHMARK(BM_ColladaFbxAdapter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColladaToolkitRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColladaAssimpReadFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
