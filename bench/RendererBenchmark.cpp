// The draw pipeline's own cost per draw: a frame of 10,000 geometries in the buckets of one
// bucket manager (every tenth one blended, so the TRANSPARENT bucket is walked too), each
// with its own core effect over one shared program pair, four computed vertex constants
// (WVPMatrix, WMatrix, MaterialDiffuse, Light0WorldDirection), one fixed constant, one light
// slot, one texture slot with a coordinate-channel texture matrix, and a material state per
// group of 100 geometries. The pipeline walks the buckets, applies the states, prepares
// the effect (lights, texture matrix), binds programs, textures and buffers, computes and
// uploads the constants through the register cache and draws.
//
// Two back ends: the recording back end of the tests (every operation logged as text), and
// a null back end whose operations return at once. The null back end's time is the
// pipeline's own cost (with the virtual calls into the back end); its share of the
// recording back end's time is the share spent outside that back end.
#include <benchmark/benchmark.h>

#include <string>
#include <type_traits>
#include <vector>

#include "BenchCoreEffect.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/PixelShader.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexShader.h"
#include "object/Main.h"
#include "renderer/Renderer.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "shading/CoreEffect.h"
#include "shading/LightingAtom.h"
#include "shading/RenderingCaps.h"
#include "shading/TextureAtom.h"
#include "support/RecordingRenderer.h"

namespace QOR::Bench {

// A back end that does nothing: every device operation returns its default at once; the
// load operations hand out identifiers.
class NullDevice : public Renderer {
public:
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define QOR_RENDERER_OP(result, name, parameters, ...) \
    result name parameters __VA_ARGS__ override { return Nothing<result>(); }
#include "renderer/RendererOperations.inc"
#pragma GCC diagnostic pop

protected:
    NullDevice() : Renderer(RendererConfig{2, 2, 1, 1, 0, 640, 480, nullptr, RA_OPENGL}) {}

private:
    template <class Result> static Result Nothing() {
        if constexpr (!std::is_void_v<Result>) return Result{};
    }
};

class NullRenderer : public NullDevice {
public:
    NullRenderer() {
        m_maxLights = 8;
        AllocateLights();
    }
    ~NullRenderer() override { ReleaseAll(); }

    bool OnLoadVertexProgram(ResourceId& id, Program*) override { return Hand(id); }
    bool OnLoadPixelProgram(ResourceId& id, Program*) override { return Hand(id); }
    void OnLoadTexture(ResourceId& id, Texture*) override { Hand(id); }
    void OnLoadVertexBuffer(ResourceId& id, const Attributes&, const Attributes&,
                            VertexBuffer*) override {
        Hand(id);
    }
    void OnLoadIndexBuffer(ResourceId& id, IndexBuffer*) override { Hand(id); }

private:
    bool Hand(ResourceId& id) {
        id = m_next++;
        return true;
    }
    ResourceId m_next = 1;
};

}  // namespace QOR::Bench

namespace {

using QOR::ObjectPointer;
using QOR::Vector3f;

constexpr int kObjects = 10000;
constexpr int kGroup = 100;

void Initialize() {
    if (!QOR::Object::FindFactory("Node")) QOR::Main::Initialize();
}

void FillFull(QOR::RenderingCaps& caps) {
    using namespace QOR;
    for (int type :
         {CT_SEPSPEC, CT_DYNTEXTURES, CT_COPYTOVIDMEM, CT_COPYTOSYSMEM, CT_CUBEMAPS, CT_MIPMAPS,
          CT_WRAPUV, CT_LINEZ, CT_VERTEXSHADING, CT_FF_TEXTURES, CT_PIXELSHADING, CT_OFFSCREEN}) {
        caps.SetCapability(type, 1);
    }
    caps.SetCapability(CT_TEXWIDTH, 4096);
    caps.SetCapability(CT_TEXHEIGHT, 4096);
    caps.Fill("bench", "bench", 0, "n/a", "1");
}

const std::string kVertexText = "!!ARBvp1.0\n# bench\nEND\n";
const std::string kPixelText = "!!ARBfp1.0\n# bench\nEND\n";

// The frame's scene, drawn by any renderer.
struct Frame {
    ObjectPointer<QOR::Node> root = new QOR::Node;
    std::vector<ObjectPointer<QOR::TriMesh>> meshes;
    std::vector<ObjectPointer<QOR::MaterialState>> materials;
    ObjectPointer<QOR::Light> light = new QOR::Light(QOR::Light::LT_DIRECTIONAL);
    ObjectPointer<QOR::LightingAtom> lighting = new QOR::LightingAtom("sun", light);
    ObjectPointer<QOR::TextureAtom> texture = new QOR::TextureAtom("skin", "skin", 0);
    ObjectPointer<QOR::Camera> camera = new QOR::Camera(true);
    QOR::BucketManager buckets;

    Frame() {
        Initialize();
        light->Diffuse = QOR::ColorRGB(1, 1, 1);
        camera->SetFrame(Vector3f(0, 0, 50), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                         Vector3f(1, 0, 0));
        QOR::Attributes attributes;
        attributes.SetPChannels(3);
        attributes.SetTChannels(0, 2);
        ObjectPointer<QOR::VertexBuffer> vertices = new QOR::VertexBuffer(attributes, 3);
        ObjectPointer<QOR::IndexBuffer> indices = new QOR::IndexBuffer(3);
        ObjectPointer<QOR::AlphaState> blend = new QOR::AlphaState;
        for (int i = 0; i < kObjects; ++i) {
            if (i % kGroup == 0) {
                materials.push_back(new QOR::MaterialState);
                materials.back()->Diffuse = QOR::ColorRGB(float(i % 7) / 7.0f, 0.5f, 0.5f);
            }
            ObjectPointer<QOR::TriMesh> mesh = new QOR::TriMesh(vertices, indices);
            mesh->Local.SetTranslate(Vector3f(float(i % 100), float(i / 100), 0.0f));
            mesh->AttachGlobalState(materials.back());
            if (i % 10 == 9) mesh->AttachGlobalState(blend);
            mesh->AddTCoordChannel(0, 0);
            root->AttachChild(mesh);
            meshes.push_back(mesh);
        }
        root->UpdateGS(0.0, true);
        root->UpdateRS();
        for (const ObjectPointer<QOR::TriMesh>& mesh : meshes) {
            QOR::Bench::AttachBenchCore(mesh, lighting, texture, kVertexText, kPixelText, 0,
                                        QOR::Vector4f(0.5f, 0.5f, 0.5f, 1.0f));
        }
    }

    void Collect() {
        buckets.Clear();
        for (const ObjectPointer<QOR::TriMesh>& mesh : meshes) buckets.Insert(mesh);
    }
};

Frame& SharedFrame() {
    static Frame frame;
    return frame;
}

// Draws the frame once (every resource loaded), then once per iteration; `between` runs
// before each frame (the recording back end empties its log there).
template <class Back, class Between>
void DrawFrames(benchmark::State& state, Back& renderer, Between between) {
    FillFull(*renderer.GetCaps());
    Frame& frame = SharedFrame();
    frame.Collect();
    renderer.SetCamera(frame.camera, true);
    renderer.Activate();
    renderer.DrawBuckets(&frame.buckets, false, false, false);
    int64_t draws = 0;
    for (auto _ : state) {
        between();
        renderer.DrawBuckets(&frame.buckets, false, false, false);
        draws += kObjects;
    }
    renderer.SetCamera(nullptr, false);
    state.SetItemsProcessed(draws);
    state.counters["ns_per_draw"] = benchmark::Counter(
        double(draws), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PipelineNullBackEnd(benchmark::State& state) {
    QOR::Bench::NullRenderer renderer;
    DrawFrames(state, renderer, [] {});
}
BENCHMARK(BM_PipelineNullBackEnd)->Unit(benchmark::kMillisecond);

void BM_PipelineRecordingBackEnd(benchmark::State& state) {
    QOR::Test::RecordingRenderer renderer;
    DrawFrames(state, renderer, [&] { renderer.Clear(); });
    state.counters["lines_per_draw"] = double(renderer.Log.size()) / kObjects;
}
BENCHMARK(BM_PipelineRecordingBackEnd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
