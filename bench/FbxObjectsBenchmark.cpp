// The FBX toolkit's objects and properties: 1,000,000 property reads and writes by name and by
// handle on objects whose values are class defaults or their own copies, property reads by
// name against a std::unordered_map<std::string, double> of the same names, and creating and
// destroying 100,000 objects connected in a tree, making and destroying an empty scene (the
// fixed cost of every import), and tearing down a scene that holds many objects.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

namespace {

constexpr int ACCESSES = 1000000;
constexpr int OBJECTS = 100000;
// Each object's parent is one of the objects made before it: a tree of this fan-out.
constexpr int FAN_OUT = 8;

// Twelve double properties, as a node or a material carries them.
const char* const NAMES[] = {"Weight",     "Intensity", "Opacity",   "Shininess",
                             "Reflection", "Bump",      "Roughness", "Metalness",
                             "Scale",      "Offset",    "Speed",     "Distance"};
constexpr int NAME_COUNT = int(sizeof NAMES / sizeof NAMES[0]);

class BenchNode : public KFbxObject {
public:
    static inline KFbxClassId ClassId;
    KFbxClassId GetClassId() const override { return ClassId; }
    BenchNode(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}
    bool CreateProperties(bool forceSet) override {
        RootProperty.BeginCreateOrFind();
        for (int i = 0; i < NAME_COUNT; ++i) {
            bool found = false;
            KFbxProperty property =
                KFbxProperty::Create(this, DTNumber, NAMES[i], "", true, &found);
            const double value = i;
            if (forceSet || !found) property.Set(&value, eFbxNumber, false);
        }
        RootProperty.EndCreateOrFind();
        return true;
    }
};

struct Toolkit {
    Toolkit() {
        manager = KFbxSdkManager::Create();
        BenchNode::ClassId =
            manager->RegisterClass("BenchNode", KFbxObject::ClassId, &KFbxCreate<BenchNode>);
        defaults = manager->CreateObject(BenchNode::ClassId, "defaults");
        own = manager->CreateObject(BenchNode::ClassId, "own");
        for (int i = 0; i < NAME_COUNT; ++i) {
            const double value = 100.0 + i;
            own->FindProperty(NAMES[i]).Set(&value, eFbxNumber);
        }
    }
    ~Toolkit() { manager->Destroy(); }
    KFbxSdkManager* manager;
    KFbxObject* defaults;  // reads the class defaults
    KFbxObject* own;       // holds a copy of every value
};

Toolkit& TheToolkit() {
    static Toolkit toolkit;
    return toolkit;
}

KFbxObject* Subject(const benchmark::State& state) {
    return state.range(0) ? TheToolkit().own : TheToolkit().defaults;
}

std::vector<KFbxProperty> Handles(const KFbxObject* object) {
    std::vector<KFbxProperty> handles;
    for (const char* name : NAMES) handles.push_back(object->FindProperty(name));
    return handles;
}

void ReadByName(benchmark::State& state) {
    KFbxObject* object = Subject(state);
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < ACCESSES; ++i)
            sum += object->FindProperty(NAMES[i % NAME_COUNT]).GetDoubleValue();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ACCESSES);
}

void ReadByNameUnorderedMap(benchmark::State& state) {
    std::unordered_map<std::string, double> values;
    for (int i = 0; i < NAME_COUNT; ++i) values[NAMES[i]] = i;
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < ACCESSES; ++i) sum += values.find(NAMES[i % NAME_COUNT])->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ACCESSES);
}

void WriteByName(benchmark::State& state) {
    KFbxObject* object = Subject(state);
    for (auto _ : state) {
        for (int i = 0; i < ACCESSES; ++i) {
            const double value = 1000.0 + (i & 1);
            object->FindProperty(NAMES[i % NAME_COUNT]).Set(&value, eFbxNumber, false);
        }
    }
    state.SetItemsProcessed(state.iterations() * ACCESSES);
}

void ReadByHandle(benchmark::State& state) {
    std::vector<KFbxProperty> handles = Handles(Subject(state));
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < ACCESSES; ++i) sum += handles[i % NAME_COUNT].GetDoubleValue();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ACCESSES);
}

void WriteByHandle(benchmark::State& state) {
    std::vector<KFbxProperty> handles = Handles(Subject(state));
    for (auto _ : state) {
        for (int i = 0; i < ACCESSES; ++i) {
            const double value = 1000.0 + (i & 1);
            handles[i % NAME_COUNT].Set(&value, eFbxNumber, false);
        }
    }
    state.SetItemsProcessed(state.iterations() * ACCESSES);
}

// 100,000 objects, each a source of an earlier one, then all destroyed by the manager.
void CreateAndDestroyConnected(benchmark::State& state) {
    KFbxSdkManager* manager = TheToolkit().manager;
    const int count = int(state.range(0));
    std::vector<KFbxObject*> objects(count);
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            objects[i] = manager->CreateObject(BenchNode::ClassId, "node");
            if (i) objects[(i - 1) / FAN_OUT]->RootProperty.ConnectSrcObject(objects[i]);
        }
        for (int i = count - 1; i >= 0; --i) objects[i]->Destroy();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// An empty scene made and destroyed, as every import begins and ends.
void CreateAndDestroyScene(benchmark::State& state) {
    KFbxSdkManager* manager = TheToolkit().manager;
    for (auto _ : state) {
        KFbxScene* scene = KFbxScene::Create(manager, "");
        benchmark::DoNotOptimize(scene);
        scene->Destroy(true);
    }
}

// A scene holding that many objects torn down, as every import ends: the scene lets its
// objects go from the front of its list. The scene is filled outside the timing.
void DestroyFilledScene(benchmark::State& state) {
    KFbxSdkManager* manager = TheToolkit().manager;
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        KFbxScene* scene = KFbxScene::Create(manager, "");
        for (int i = 0; i < count; ++i)
            scene->RootProperty.ConnectSrcObject(manager->CreateObject(BenchNode::ClassId, "node"));
        state.ResumeTiming();
        scene->Destroy(true);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

// Argument 0: the object reads its class defaults; 1: it holds its own values.
BENCHMARK(ReadByName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadByNameUnorderedMap)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteByName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadByHandle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteByHandle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CreateAndDestroyConnected)->Arg(OBJECTS)->Unit(benchmark::kMillisecond);
BENCHMARK(CreateAndDestroyScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(DestroyFilledScene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
