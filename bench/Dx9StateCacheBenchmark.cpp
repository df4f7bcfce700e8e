// A frame of 1,000 draws through a Direct3D 9 window renderer's state cache: each draw sets
// the blend, depth and cull states, two sampler states, two stage states and its texture.
// Draws come in runs of ten with the same material, so nine in ten repeat the states in
// force and one in ten brings new ones. The device only counts what reaches it; the
// counters give the device calls per draw and the time is the cache's own cost per draw.
// The peer is the same frame with the cache disabled (render states still compared,
// sampler and stage states always sent).
#include <benchmark/benchmark.h>

#include <memory>

#include "object/Main.h"
#include "object/Object.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9StateCache.h"
#include "support/Dx9TraceDevice.h"

namespace {

using namespace QOR;
using namespace QOR::Dx9;
namespace R = QOR::D3D9;

constexpr int DRAWS = 1000;
constexpr int RUN = 10;

// Answers the state calls at once and counts them.
class CountingDevice : public Dx9TraceDevice {
public:
    std::uint64_t StateCalls = 0;
    HRESULT SetRenderState(DWORD, DWORD) override { return ++StateCalls, D3D_OK; }
    HRESULT SetSamplerState(DWORD, DWORD, DWORD) override { return ++StateCalls, D3D_OK; }
    HRESULT SetTextureStageState(DWORD, DWORD, DWORD) override { return ++StateCalls, D3D_OK; }
    HRESULT SetTexture(DWORD, void*) override { return ++StateCalls, D3D_OK; }
};

struct Setup {
    std::shared_ptr<CountingDevice> Device = std::make_shared<CountingDevice>();
    std::unique_ptr<Dx9Renderer> Owner;
    std::unique_ptr<Dx9Renderer> Window;
    int Handle = 0;
    Setup() {
        if (!Object::FindFactory("ShaderEffect")) Main::Initialize();
        Device->Recording = false;
        Owner = std::make_unique<Dx9Renderer>(
            nullptr, RendererConfig{2, 2, 0, 1, 0, 640, 480, nullptr, RA_D3D}, Device);
        Window = std::make_unique<Dx9Renderer>(
            &Handle, RendererConfig{2, 2, 0, 1, 0, 640, 480, Owner.get(), RA_D3D}, nullptr);
    }
};

void Frame(Dx9StateCache& cache, int textures[2]) {
    for (int draw = 0; draw < DRAWS; ++draw) {
        const DWORD material = DWORD(draw / RUN % 2);
        cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, material);
        cache.SetRenderState(R::D3DRS_SRCBLEND, material ? R::D3DBLEND_SRCALPHA : R::D3DBLEND_ONE);
        cache.SetRenderState(R::D3DRS_DESTBLEND,
                             material ? R::D3DBLEND_INVSRCALPHA : R::D3DBLEND_ZERO);
        cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 1 - material);
        cache.SetRenderState(R::D3DRS_ZFUNC, R::D3DCMP_LESSEQUAL);
        cache.SetRenderState(R::D3DRS_CULLMODE, R::D3DCULL_CW);
        cache.SetSamplerState(0, SAMP_MINFILTER, 2 + material);
        cache.SetSamplerState(0, SAMP_MAGFILTER, 2);
        cache.SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        cache.SetTextureStageState(0, TSS_ALPHAOP, material ? TOP_MODULATE : TOP_SELECTARG1);
        cache.SetTexture(0, &textures[material]);
    }
}

void RunFrames(benchmark::State& state, bool enabled) {
    Setup setup;
    Dx9StateCache& cache = *setup.Window->GetStateCache();
    if (!enabled) cache.Disable();
    int textures[2] = {0, 0};
    const std::uint64_t before = setup.Device->StateCalls;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        Frame(cache, textures);
        ++frames;
    }
    const double draws = double(frames) * DRAWS;
    state.counters["ns_per_draw"] =
        benchmark::Counter(draws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["device_calls_per_draw"] =
        double(setup.Device->StateCalls - before) / (draws > 0 ? draws : 1);
}

void CachedFrame(benchmark::State& state) { RunFrames(state, true); }
void UncachedFrame(benchmark::State& state) { RunFrames(state, false); }

BENCHMARK(CachedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(UncachedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
