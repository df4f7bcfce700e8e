// The program generator: the time to generate the program pair of a core effect for each
// combination of the generator tests' table (texture stages, lights of each kind and count,
// a projector; per pixel and per vertex), and, beside it in the same executable, the time
// Mesa's ARB program compiler (software rasteriser through EGL) takes to compile that pair:
// their ratio is the share of a material change that generation costs on top of the
// driver's own work. Then the frame of a scene of 100 geometries with 100 distinct materials
// (each lit by two of four lights, every other one textured): drawn with its compiled
// effects, and drawn right after every effect was marked for compilation again (the
// generated texts are found in the program catalogs, so no program is created twice).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/PixelShader.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexShader.h"
#include "object/Main.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "shading/CoreEffect.h"
#include "shading/LightingAtom.h"
#include "shading/RenderingCaps.h"
#include "shading/TextureAtom.h"
#include "support/MesaContext.h"
#include "support/RecordingRenderer.h"
#include "support/ShadingTestSupport.h"

namespace {

using namespace QOR;

// prefix + the decimal number (appended: g++ 12 warns about the operator+ form).
std::string Numbered(const char* prefix, int number) {
    std::string name = prefix;
    name.append(std::to_string(number));
    return name;
}

void Initialize() {
    if (!Object::FindFactory("Node")) Main::Initialize();
}

ObjectPointer<Light> MakeLight(int type) { return QOR::Test::MakeTableLight(type); }

ObjectPointer<TriMesh> MakeMesh() {
    Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetNChannels(3);
    attributes.SetTChannels(0, 2);
    attributes.SetTChannels(1, 2);
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, 3);
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(3);
    return new TriMesh(vertices, indices);
}

struct Combination {
    const char* name;
    std::vector<int> lights;
    int textures;
    int projector;  // light type of a projector, -1 for none
    bool perPixel;
};

const std::vector<Combination>& Combinations() {
    const int D = Light::LT_DIRECTIONAL, P = Light::LT_POINT, S = Light::LT_SPOT;
    static const std::vector<Combination> table = [&] {
        std::vector<Combination> rows;
        for (const bool perPixel : {true, false}) {
            rows.push_back({"one texture", {D}, 1, -1, perPixel});
            rows.push_back({"two textures", {D}, 2, -1, perPixel});
            rows.push_back({"directional", {D}, 0, -1, perPixel});
            rows.push_back({"point", {P}, 0, -1, perPixel});
            rows.push_back({"spot", {S}, 0, -1, perPixel});
            rows.push_back({"one of each, textured", {D, P, S}, 1, -1, perPixel});
            rows.push_back({"eight lights", {D, P, S, P, S, D, P, S}, 0, -1, perPixel});
            rows.push_back({"projecting spot, textured", {D}, 1, S, perPixel});
        }
        return rows;
    }();
    return table;
}

// A renderer with a Full profile, current, and one lit geometry of a combination.
struct Generator {
    Test::RecordingRenderer renderer;
    ObjectPointer<Node> root = new Node;
    ObjectPointer<TriMesh> mesh = MakeMesh();
    CoreEffect* effect = nullptr;

    explicit Generator(const Combination& c) {
        Initialize();
        renderer.FillProfile(AT_FULL);
        renderer.Activate();
        root->AttachChild(mesh);
        ObjectPointer<MaterialState> material = new MaterialState;
        material->Diffuse = ColorRGB(1, 1, 1);
        material->Specular = ColorRGB(0.5f, 0.5f, 0.5f);
        mesh->AttachGlobalState(material);
        mesh->CorePerPixel = c.perPixel;
        int n = 0;
        for (int type : c.lights)
            mesh->AttachShadingAtom(new LightingAtom(Numbered("l", n++), MakeLight(type)));
        for (int i = 0; i < c.textures; ++i)
            mesh->AttachShadingAtom(new TextureAtom(Numbered("t", i), "t.png", i));
        if (c.projector >= 0) {
            ObjectPointer<LightingAtom> atom = new LightingAtom("p", MakeLight(c.projector));
            atom->SetProjection(new Camera(true), "slide.png");
            mesh->AttachShadingAtom(atom);
        }
        root->UpdateGS(0.0, true);
        root->UpdateRS();
        effect = DynamicCast<CoreEffect>(mesh->GetEffect(0));
    }

    bool Generate() {
        if (!effect) return false;
        effect->SetName("");
        return effect->Compile(&renderer);
    }
    const std::string& VertexText() const { return effect->GetVShader(0)->GetShaderName(); }
    const std::string& PixelText() const { return effect->GetPShader(0)->GetShaderName(); }
};

void BM_GenerateProgramPair(benchmark::State& state) {
    const Combination& c = Combinations()[size_t(state.range(0))];
    Generator generator(c);
    for (auto _ : state) {
        if (!generator.Generate()) state.SkipWithError("the compile failed");
        benchmark::DoNotOptimize(generator.VertexText().data());
    }
    state.SetLabel(std::string(c.name) + (c.perPixel ? ", per pixel" : ", per vertex"));
    state.counters["text_bytes"] =
        double(generator.VertexText().size() + generator.PixelText().size());
}

// The driver's share, side by side: Mesa compiles the same pair.
void BM_MesaCompileProgramPair(benchmark::State& state) {
    const Combination& c = Combinations()[size_t(state.range(0))];
    Generator generator(c);
    Test::MesaContext* mesa = Test::MesaContext::Get();
    if (!mesa || !generator.Generate()) {
        state.SkipWithError("no EGL context or no program pair");
        return;
    }
    const std::string vertex = generator.VertexText(), pixel = generator.PixelText();
    for (auto _ : state) {
        const bool accepted =
            mesa->Compile(true, vertex).Accepted() && mesa->Compile(false, pixel).Accepted();
        if (!accepted) state.SkipWithError("Mesa refused the pair");
    }
    state.SetLabel(std::string(c.name) + (c.perPixel ? ", per pixel" : ", per vertex"));
}

// ---- The frame of 100 distinct materials ----------------------------------------------------

constexpr int kMaterials = 100;

struct MaterialScene {
    Test::RecordingRenderer renderer;
    ObjectPointer<Node> root = new Node;
    std::vector<ObjectPointer<TriMesh>> meshes;
    ObjectPointer<Camera> camera = new Camera(true);
    BucketManager buckets;

    MaterialScene() {
        Initialize();
        renderer.FillProfile(AT_FULL);
        renderer.Activate();
        const int types[4] = {Light::LT_DIRECTIONAL, Light::LT_POINT, Light::LT_SPOT,
                              Light::LT_POINT};
        std::vector<ObjectPointer<LightingAtom>> lights;
        for (int i = 0; i < 4; ++i)
            lights.push_back(new LightingAtom(Numbered("l", i), MakeLight(types[i])));
        ObjectPointer<TextureAtom> texture = new TextureAtom("skin", "skin.png", 0);
        for (int i = 0; i < kMaterials; ++i) {
            ObjectPointer<TriMesh> mesh = MakeMesh();
            mesh->SetName(Numbered("m", i));
            mesh->Local.SetTranslate(Vector3f(float(i % 10), float(i / 10), 0.0f));
            ObjectPointer<MaterialState> material = new MaterialState;
            material->Diffuse = ColorRGB(float(i) / kMaterials, 0.5f, 0.25f);
            material->Specular = ColorRGB(i % 3 == 0 ? 0.0f : 0.5f, 0.5f, 0.5f);
            material->Shininess = float(4 + i);
            mesh->AttachGlobalState(material);
            mesh->AttachShadingAtom(lights[size_t(i % 4)]);
            mesh->AttachShadingAtom(lights[size_t((i + 1) % 4)]);
            if (i % 2 == 0) mesh->AttachShadingAtom(texture);
            root->AttachChild(mesh);
            meshes.push_back(mesh);
        }
        root->UpdateGS(0.0, true);
        root->UpdateRS();
        camera->SetFrame(Vector3f(0, 0, 50), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                         Vector3f(1, 0, 0));
        renderer.SetCamera(camera, true);
        for (const ObjectPointer<TriMesh>& mesh : meshes) buckets.Insert(mesh);
        Draw();  // compiles every effect and loads every resource
    }
    ~MaterialScene() { renderer.SetCamera(nullptr, false); }

    void Draw() {
        renderer.Clear();
        renderer.DrawBuckets(&buckets, false, false, false);
    }
    void MarkForCompilation() {
        for (const ObjectPointer<TriMesh>& mesh : meshes) mesh->GetEffect(0)->SetName("");
    }
};

void BM_FrameOf100Materials(benchmark::State& state) {
    MaterialScene scene;
    for (auto _ : state) scene.Draw();
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaterials);
}

void BM_FrameOf100MaterialsCompiledAgain(benchmark::State& state) {
    MaterialScene scene;
    for (auto _ : state) {
        scene.MarkForCompilation();
        scene.Draw();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaterials);
}

void AllCombinations(benchmark::internal::Benchmark* b) {
    for (size_t i = 0; i < Combinations().size(); ++i) b->Arg(int64_t(i));
}

}  // namespace

BENCHMARK(BM_GenerateProgramPair)->Apply(AllCombinations);
BENCHMARK(BM_MesaCompileProgramPair)->Apply(AllCombinations);
BENCHMARK(BM_FrameOf100Materials);
BENCHMARK(BM_FrameOf100MaterialsCompiledAgain);
BENCHMARK_MAIN();
