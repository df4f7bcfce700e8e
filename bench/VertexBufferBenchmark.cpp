// Building the interleaved array of a 1,000,000-vertex buffer (position 3, normal 3, one
// colour of 4 channels, two texture units of 2 channels) with VertexBuffer::
// BuildInterleavedArray, against a hand-written loop that knows the layout. Two target
// layouts: the buffer's own (what a renderer asks for most of the time) and a converted one
// (position padded to 4, colour packed into one word, texture unit 1 dropped). The ratio of
// interest is the BuildInterleavedArray time over the hand-written time of the same target.
#include "graphics/Attributes.h"
#include "graphics/VertexBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace QOR;

constexpr int VERTICES = 1000000;
constexpr int SIZE = 3 + 3 + 4 + 2 + 2;

Attributes SourceLayout() {
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    layout.SetCChannels(0, 4);
    layout.SetTChannels(0, 2);
    layout.SetTChannels(1, 2);
    return layout;
}

Attributes ConvertedLayout() {
    Attributes layout;
    layout.SetPChannels(4);
    layout.SetNChannels(3);
    layout.SetCChannels(0, 4);
    layout.SetTChannels(0, 2);
    return layout;
}

// One shared buffer of varied values (colours inside 0..1).
VertexBuffer& Buffer() {
    static VertexBuffer* buffer = [] {
        auto* b = new VertexBuffer(SourceLayout(), VERTICES);
        b->IncrementReferences();
        float* data = b->GetData();
        for (int i = 0; i < VERTICES * SIZE; ++i) data[i] = float(i % 997) / 997.0f;
        return b;
    }();
    return *buffer;
}

uint32_t Byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return uint32_t(v * 255.0f);
}

void HandOwn(const float* in, float* out) {
    for (int v = 0; v < VERTICES; ++v, in += SIZE) {
        for (int c = 0; c < SIZE; ++c) *out++ = in[c];
    }
}

void HandConverted(const float* in, float* out) {
    for (int v = 0; v < VERTICES; ++v, in += SIZE) {
        *out++ = in[0];
        *out++ = in[1];
        *out++ = in[2];
        *out++ = 1.0f;
        *out++ = in[3];
        *out++ = in[4];
        *out++ = in[5];
        const uint32_t word =
            (Byte(in[9]) << 24) | (Byte(in[6]) << 16) | (Byte(in[7]) << 8) | Byte(in[8]);
        std::memcpy(out++, &word, 4);
        *out++ = in[10];
        *out++ = in[11];
    }
}

void BM_BuildOwnLayout(benchmark::State& state) {
    VertexBuffer& buffer = Buffer();
    std::vector<float> out(size_t(VERTICES) * SIZE);
    const Attributes layout = SourceLayout();
    for (auto _ : state) {
        int count = 0;
        float* array = out.data();
        buffer.BuildInterleavedArray(layout, false, count, array);
        benchmark::DoNotOptimize(array);
        benchmark::ClobberMemory();
    }
}

void BM_HandOwnLayout(benchmark::State& state) {
    VertexBuffer& buffer = Buffer();
    std::vector<float> out(size_t(VERTICES) * SIZE);
    for (auto _ : state) {
        HandOwn(buffer.GetData(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_BuildConverted(benchmark::State& state) {
    VertexBuffer& buffer = Buffer();
    const Attributes layout = ConvertedLayout();
    std::vector<float> out(size_t(buffer.GetInterleavedCount(layout, true)));
    {
        // Both sides of the ratio must produce the same bytes.
        int count = 0;
        float* array = out.data();
        buffer.BuildInterleavedArray(layout, true, count, array);
        std::vector<float> hand(size_t(VERTICES) * 10);
        HandConverted(buffer.GetData(), hand.data());
        if (out.size() != hand.size() ||
            std::memcmp(out.data(), hand.data(), sizeof(float) * hand.size()) != 0) {
            std::fprintf(stderr,
                         "converted layout: BuildInterleavedArray differs from the hand loop\n");
            std::abort();
        }
    }
    for (auto _ : state) {
        int count = 0;
        float* array = out.data();
        buffer.BuildInterleavedArray(layout, true, count, array);
        benchmark::DoNotOptimize(array);
        benchmark::ClobberMemory();
    }
}

void BM_HandConverted(benchmark::State& state) {
    VertexBuffer& buffer = Buffer();
    std::vector<float> out(size_t(VERTICES) * 10);
    for (auto _ : state) {
        HandConverted(buffer.GetData(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_BuildOwnLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandOwnLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildConverted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandConverted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
