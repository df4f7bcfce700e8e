// Frame time of the Direct3D 9 back end on the device layer under Mesa's software rasteriser
// without a display: the scene of MeshSceneBenchSupport.h (1,000 meshes of 1,000 triangles
// each, the same as the OpenGL back end's frame benchmark draws) through the renderer's bucket
// pipeline, the generated programs translated to shader assembly. Compare with
// BM_FrameThroughRenderer of bench_opengl_renderer for the ratio of the back ends.
//
// Counters: the draw calls and the device calls per frame (every call the layer's device
// receives, counted by its recording mode over one frame).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "MeshSceneBenchSupport.h"
#include "graphics/Image.h"
#include "object/Main.h"
#include "object/Object.h"
#include "renderer/RendererFactory.h"
#include "renderer/d3d9/Dx9LayerDevice.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/device/IDirect3DDevice9.h"

namespace {

using QOR::ObjectPointer;
using QOR::Bench::Frame;
using QOR::Bench::kMeshes;
using QOR::Bench::kSize;

struct Renderers {
    std::unique_ptr<QOR::Renderer> owner;
    std::unique_ptr<QOR::Dx9Renderer> window;
    Renderers() {
        if (!QOR::Object::FindFactory("Node")) QOR::Main::Initialize();
        QOR::RendererRequest request;
        request.config = {2, 2, 0, 0, 0, kSize, kSize, nullptr, QOR::RA_D3D};
        owner.reset(QOR::RendererFactory::CreateRenderer(QOR::RA_D3D, request));
        if (!owner) return;
        request.config.sharedRenderer = owner.get();
        request.config.buffering = 1;
        window.reset(static_cast<QOR::Dx9Renderer*>(
            QOR::RendererFactory::CreateRenderer(QOR::RA_D3D, request)));
        if (!window) return;
        window->MakeCurrent(true);
        window->Activate();
    }
};

Renderers& SharedRenderers() {
    static Renderers renderers;
    return renderers;
}

Frame& SharedFrame() {
    static Frame frame;
    return frame;
}

// One frame, finished: a pixel read back waits for the drawing.
void DrawFrame(QOR::Dx9Renderer& renderer, Frame& frame, QOR::Image& pixel) {
    if (!renderer.BeginScene()) return;
    renderer.ClearBuffers();
    renderer.DrawBuckets(&frame.buckets, false, false, false);
    renderer.EndScene();
    renderer.ReadPixels(kSize / 2, kSize / 2, 1, 1, &pixel);
}

void BM_Dx9FrameThroughRenderer(benchmark::State& state) {
    Renderers& renderers = SharedRenderers();
    if (!renderers.window) {
        state.SkipWithError("no Direct3D 9 device on the layer");
        return;
    }
    QOR::Dx9Renderer& renderer = *renderers.window;
    Frame& frame = SharedFrame();
    renderer.MakeCurrent(true);
    renderer.SetCamera(frame.camera, true);
    ObjectPointer<QOR::Image> pixel(
        new QOR::Image(QOR::Image::IT_RGBA8888, 1, 1, new unsigned char[4](), "pixel", false));
    DrawFrame(renderer, frame, *pixel);  // every resource loaded
    for (auto _ : state) DrawFrame(renderer, frame, *pixel);

    // One more frame, recorded: its device calls and draws.
    auto* layer = dynamic_cast<QOR::Dx9::Dx9LayerDevice*>(renderer.GetDevice());
    if (QOR::D3D9::IDirect3DDevice9* device = layer ? layer->GetLayerDevice() : nullptr) {
        device->StartRecording();
        DrawFrame(renderer, frame, *pixel);
        const std::vector<std::string> calls = device->StopRecording();
        double draws = 0.0;
        for (const std::string& call : calls) draws += call.rfind("DrawIndexedPrimitive", 0) == 0;
        state.counters["device_calls_per_frame"] = double(calls.size());
        state.counters["draws_per_frame"] = draws;
    }
    state.counters["meshes"] = kMeshes;
    double first = 0.0;
    state.counters["drawn_pixels"] = QOR::Bench::DrawnPixels(renderer, &first);
    state.counters["first_rgb"] = first;
    renderer.SetCamera(nullptr, false);
}
BENCHMARK(BM_Dx9FrameThroughRenderer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
