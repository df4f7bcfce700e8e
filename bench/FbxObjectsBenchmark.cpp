// The FBX toolkit's objects and properties: 1,000,000 property reads and writes by name and by
// handle on objects whose values are class defaults or their own copies, property reads by
// name against a std::unordered_map<std::string, double> of the same names, and creating and
// destroying 100,000 objects connected in a tree, making and destroying an empty scene (the
// fixed cost of every import), tearing down a scene that holds many objects, making 1,000
// objects of each class the importers make in a scene, and 1,000 animation tracks (a curve
// node on a node's translation in a layer, with a curve on each of its three channels).
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxNode.h"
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

// The classes whose objects the importers make, by name; the argument picks one.
const char* const IMPORTED_CLASSES[] = {"KFbxNode",           "KFbxMesh",      "KFbxSurfacePhong",
                                        "KFbxSurfaceLambert", "KFbxTexture",   "KFbxAnimCurveNode",
                                        "KFbxAnimCurve",      "KFbxAnimStack", "KFbxAnimLayer",
                                        "KFbxLight",          "KFbxCamera"};
constexpr int CREATED = 1000;

// CREATED objects of the class made in a scene (each a source of it, as the readers make
// them), then the scene destroyed with them outside the timing.
void CreateInScene(benchmark::State& state) {
    KFbxSdkManager* manager = TheToolkit().manager;
    const char* name = IMPORTED_CLASSES[state.range(0)];
    const KFbxClassId classId = KFbxDataType::FindClassByName(name);
    state.SetLabel(name);
    for (auto _ : state) {
        state.PauseTiming();
        KFbxScene* scene = KFbxScene::Create(manager, "");
        state.ResumeTiming();
        for (int i = 0; i < CREATED; ++i)
            scene->RootProperty.ConnectSrcObject(manager->CreateObject(classId, "object"));
        state.PauseTiming();
        scene->Destroy(true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * CREATED);
}

// CREATED tracks, each on a node of its own: the curve node the layer makes for the node's
// translation and a curve on each channel, as a reader makes a keyed track.
void CreateTracks(benchmark::State& state) {
    KFbxSdkManager* manager = TheToolkit().manager;
    for (auto _ : state) {
        state.PauseTiming();
        KFbxScene* scene = KFbxScene::Create(manager, "");
        KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(scene, "Take");
        KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(scene, "Base Layer");
        stack->AddMember(layer);
        std::vector<KFbxNode*> nodes(CREATED);
        for (KFbxNode*& node : nodes) {
            node = KFbxNode::Create(manager, "node");
            scene->GetRootNode()->AddChild(node);
        }
        state.ResumeTiming();
        for (KFbxNode* node : nodes) {
            KFbxAnimCurveNode* track = layer->CreateCurveNode(node->LclTranslation);
            for (KFbxProperty channel = track->GetChannelsProperty().GetChild(); channel.IsValid();
                 channel = channel.GetSibling())
                track->CreateChannelCurve(channel, channel);
        }
        state.PauseTiming();
        scene->Destroy(true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * CREATED);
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
BENCHMARK(CreateInScene)
    ->DenseRange(0, int(std::size(IMPORTED_CLASSES)) - 1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CreateTracks)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
