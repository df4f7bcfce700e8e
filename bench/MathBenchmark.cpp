// Throughput of the math value types against the same work done with GLM, in one
// executable so that both see the same compiler flags and data.
//
// Each case runs over the same 1,000,000 pseudo-random inputs per iteration; the ratio of
// interest is the time of the QOR case over the time of its GLM twin.
#include "math/Matrix4.h"

#include <benchmark/benchmark.h>

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <random>
#include <vector>

namespace {

constexpr std::size_t COUNT = 1000000;

// The inputs: COUNT pairs of 4x4 matrices, as row-major arrays of 16 floats.
const std::vector<float>& Entries() {
    static const std::vector<float> entries = [] {
        std::mt19937 engine(2024);
        std::uniform_real_distribution<float> uniform(-2.0f, 2.0f);
        std::vector<float> values(2 * COUNT * 16);
        for (float& v : values) v = uniform(engine);
        return values;
    }();
    return entries;
}

void BM_Matrix4Multiply_QOR(benchmark::State& state) {
    const std::vector<float>& e = Entries();
    std::vector<QOR::Matrix4f> a(COUNT), b(COUNT), out(COUNT);
    for (std::size_t i = 0; i < COUNT; ++i)
        for (int k = 0; k < 16; ++k) {
            a[i].Data()[k] = e[32 * i + k];
            b[i].Data()[k] = e[32 * i + 16 + k];
        }
    for (auto _ : state) {
        for (std::size_t i = 0; i < COUNT; ++i) out[i] = a[i] * b[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}
BENCHMARK(BM_Matrix4Multiply_QOR)->Unit(benchmark::kMillisecond);

// GLM stores columns; the same row-major data loaded as GLM's transpose gives the same
// products (B^T A^T = (A B)^T), so both sides do identical arithmetic.
void BM_Matrix4Multiply_GLM(benchmark::State& state) {
    const std::vector<float>& e = Entries();
    std::vector<glm::mat4> a(COUNT), b(COUNT), out(COUNT);
    for (std::size_t i = 0; i < COUNT; ++i)
        for (int k = 0; k < 16; ++k) {
            a[i][k / 4][k % 4] = e[32 * i + k];
            b[i][k / 4][k % 4] = e[32 * i + 16 + k];
        }
    for (auto _ : state) {
        for (std::size_t i = 0; i < COUNT; ++i) out[i] = b[i] * a[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * COUNT));
}
BENCHMARK(BM_Matrix4Multiply_GLM)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
