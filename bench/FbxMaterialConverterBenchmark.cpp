// The FBX toolkit's material converter on one mesh of 1,000,000 triangles with 8 materials and
// two texture channels (diffuse from 4 textures, bump from 2), each picked per polygon: 64
// combinations. KFbxMaterialConverter::ConnectTexturesToMaterials (layered form to connected
// form) and AssignTexturesToLayerElements (back again), against a plain grouping of the
// polygons by their (material, diffuse, bump) indices in a std::unordered_map, which is the
// least any conversion does: read three indices per polygon and give it the number of its
// combination. Building the scenes is left out of the timings. Rates are polygons per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxMaterialConverter.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

namespace {

using E = KFbxLayerElement;

constexpr int POLYGONS = 1000000;
constexpr int MATERIALS = 8;
constexpr int DIFFUSE = 4;
// 8 * 4 * 2 gives 64 combinations, and 1,000,000 polygons divide evenly into 15,625 for each.
constexpr int BUMP = 2;

// prefix followed by the number.
std::string Numbered(const char* prefix, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", prefix, number);
    return name;
}

// This and the next two functions split the polygon number like digits of mixed base, so any 64
// consecutive polygons cover each combination once. Polygon 45 has material 5, diffuse texture 1
// (45 / 8 = 5, 5 % 4) and bump texture 1 (45 / 32 = 1).
int MaterialOf(int polygon) { return polygon % MATERIALS; }
int DiffuseOf(int polygon) { return polygon / MATERIALS % DIFFUSE; }
int BumpOf(int polygon) { return polygon / (MATERIALS * DIFFUSE) % BUMP; }

// A manager with the layered form of the mesh, as a reader of a layered format leaves it.
struct LayeredScene {
    // The order matters: the manager makes everything else, and layer 0 has to exist before
    // Textures attaches its elements to it.
    LayeredScene() {
        manager = KFbxSdkManager::Create();
        scene = KFbxScene::Create(manager, "scene");
        mesh = KFbxMesh::Create(manager, "mesh");
        scene->AddMember(mesh);
        // All the triangles share the same three control points, which keeps the geometry small;
        // what varies between polygons is their indices.
        mesh->InitControlPoints(3);
        for (int p = 0; p < POLYGONS; ++p) {
            // No material, texture or group is given with the polygon; the indices are written
            // into the layer elements further down.
            mesh->BeginPolygon(-1, -1, -1, false);
            for (int corner = 0; corner < 3; ++corner) mesh->AddPolygon(corner);
        }
        mesh->CreateLayer();
        KFbxLayer* layer = mesh->GetLayer(0);
        auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
        // One index per polygon, pointing into the direct array of materials.
        materials->SetMappingMode(E::MappingByPolygon);
        materials->SetReferenceMode(E::ReferenceIndexToDirect);
        for (int m = 0; m < MATERIALS; ++m) {
            KFbxSurfacePhong* material =
                KFbxSurfacePhong::Create(manager, Numbered("m", m).c_str());
            scene->AddMember(material);
            // The position in the direct array is the number MaterialOf returns, so the materials
            // have to be added in order.
            materials->GetDirectArray().Add(material);
        }
        layer->SetMaterials(materials);
        auto* diffuse = Textures(E::KindDiffuse, DIFFUSE, "d");
        auto* bump = Textures(E::KindBump, BUMP, "b");
        auto& materialIndices = materials->GetIndexArray();
        auto& diffuseIndices = diffuse->GetIndexArray();
        auto& bumpIndices = bump->GetIndexArray();
        // The arrays get their full length first, as SetAt below writes to existing positions.
        materialIndices.Resize(POLYGONS);
        diffuseIndices.Resize(POLYGONS);
        bumpIndices.Resize(POLYGONS);
        for (int p = 0; p < POLYGONS; ++p) {
            materialIndices.SetAt(p, MaterialOf(p));
            diffuseIndices.SetAt(p, DiffuseOf(p));
            bumpIndices.SetAt(p, BumpOf(p));
        }
        node = KFbxNode::Create(manager, "node");
        scene->GetRootNode()->AddChild(node);
        // Hangs the mesh on a node of the scene; the benchmark later counts the converted
        // materials on this node.
        node->SetNodeAttribute(mesh);
    }
    // Destroying the manager releases the scene and the other objects made with it, so the
    // pointers below are not deleted one by one.
    ~LayeredScene() { manager->Destroy(); }
    // A copy would hold the same manager and destroy it a second time.
    LayeredScene(const LayeredScene&) = delete;
    LayeredScene& operator=(const LayeredScene&) = delete;

    // Makes the element of one texture channel and attaches it to layer 0. Its index array is
    // returned empty, for the constructor to fill with one index per polygon. The mesh, its layer
    // 0 and the scene must exist already.
    KFbxLayerElementTexture* Textures(int channel, int count, const char* prefix) {
        auto* element = KFbxLayerElementTexture::Create(mesh, "");
        element->SetMappingMode(E::MappingByPolygon);
        element->SetReferenceMode(E::ReferenceIndexToDirect);
        for (int t = 0; t < count; ++t) {
            KFbxTexture* texture = KFbxTexture::Create(manager, Numbered(prefix, t).c_str());
            scene->AddMember(texture);
            element->GetDirectArray().Add(texture);
        }
        mesh->GetLayer(0)->SetTextures(channel, element);
        return element;
    }

    KFbxSdkManager* manager = nullptr;
    KFbxScene* scene = nullptr;
    KFbxMesh* mesh = nullptr;
    KFbxNode* node = nullptr;
};

void BM_ConnectTexturesToMaterials(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that it can be deleted while the clock is stopped; a local object
        // would be destroyed at the end of the pass, after the clock has been started again. Each
        // pass needs a new scene, because the conversion changes it.
        auto* layered = new LayeredScene;
        state.ResumeTiming();
        KFbxMaterialConverter converter(layered->manager);
        const bool converted = converter.ConnectTexturesToMaterials(layered->scene);
        benchmark::DoNotOptimize(converted);
        state.PauseTiming();
        // All 64 combinations occur among the polygons, so a complete conversion leaves 64
        // materials on the node. The check itself is not timed.
        if (!converted || layered->node->GetMaterialCount() != MATERIALS * DIFFUSE * BUMP)
            state.SkipWithError("the conversion did not make one material per combination");
        delete layered;
        state.ResumeTiming();
    }
    // The value is the work of one pass; the flag multiplies it by the number of passes and
    // divides by the time.
    state.counters["polygons/s"] =
        benchmark::Counter(double(POLYGONS), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AssignTexturesToLayerElements(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto* layered = new LayeredScene;
        {
            // The connected form is prepared untimed. The inner scope ends this converter before
            // the clock starts, so the timed one below begins with no state from it.
            KFbxMaterialConverter converter(layered->manager);
            converter.ConnectTexturesToMaterials(layered->scene);
        }
        state.ResumeTiming();
        KFbxMaterialConverter converter(layered->manager);
        const bool converted = converter.AssignTexturesToLayerElements(layered->scene);
        benchmark::DoNotOptimize(converted);
        state.PauseTiming();
        if (!converted || !layered->mesh->GetLayer(0)->GetTextures(E::KindBump))
            state.SkipWithError("no texture elements came back");
        delete layered;
        state.ResumeTiming();
    }
    state.counters["polygons/s"] =
        benchmark::Counter(double(POLYGONS), benchmark::Counter::kIsIterationInvariantRate);
}

// The grouping alone, over the same index arrays.
void BM_GroupByIndices(benchmark::State& state) {
    // A single scene serves all the passes, since the grouping only reads its index arrays.
    LayeredScene layered;
    const KFbxLayer* layer = layered.mesh->GetLayer(0);
    const auto& materials = layer->GetMaterials()->GetIndexArray();
    const auto& diffuse = layer->GetTextures(E::KindDiffuse)->GetIndexArray();
    const auto& bump = layer->GetTextures(E::KindBump)->GetIndexArray();
    std::vector<int> combination(POLYGONS);
    for (auto _ : state) {
        // A new map for each pass, so every pass numbers the combinations from the start and pays
        // for their insertion.
        std::unordered_map<uint64_t, int> numbers;
        for (int p = 0; p < POLYGONS; ++p) {
            // Packs the three indices into separate bit ranges: bump from bit 0, diffuse from bit
            // 20, material from bit 40. The key is unique while bump and diffuse stay below 2^20,
            // and here they are below 2 and 4.
            const uint64_t key = uint64_t(uint32_t(materials.GetAt(p))) << 40 |
                                 uint64_t(uint32_t(diffuse.GetAt(p))) << 20 |
                                 uint64_t(uint32_t(bump.GetAt(p)));
            // The size is taken before the insertion, so a new combination gets the next free
            // number, and emplace leaves a known one unchanged and returns its number. The first
            // 64 polygons are all different, so polygon p gets p % 64.
            combination[size_t(p)] = numbers.emplace(key, int(numbers.size())).first->second;
        }
        benchmark::DoNotOptimize(combination.data());
        if (numbers.size() != size_t(MATERIALS * DIFFUSE * BUMP))
            state.SkipWithError("wrong number of combinations");
    }
    state.counters["polygons/s"] =
        benchmark::Counter(double(POLYGONS), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// The two seconds count timed work only. Building a scene for each pass comes on top, so the two
// conversion benchmarks run for longer than that.
BENCHMARK(BM_ConnectTexturesToMaterials)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AssignTexturesToLayerElements)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GroupByIndices)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
