// Image::Resample against stb_image_resize on the same 8-bit RGBA pixels, in one executable
// so that both see the same compiler flags and data: a 4096 x 4096 image reduced to
// 1024 x 1024, and the 1024 x 1024 image enlarged back to 4096 x 4096. The ratio of interest
// is the time of each Resample case over the time of its stb twin. The two do not compute
// the same filter (Resample averages box overlaps and interpolates linearly; stb uses its
// default Mitchell and Catmull-Rom kernels), so this compares the cost of a comparable job.
#include "graphics/Image.h"

#include <benchmark/benchmark.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int LARGE = 4096;
constexpr int SMALL = 1024;
constexpr int CHANNELS = 4;

const std::vector<unsigned char>& Pixels(int side) {
    static const std::vector<unsigned char> large = [] {
        std::mt19937 engine(2024);
        std::vector<unsigned char> pixels(size_t(LARGE) * LARGE * CHANNELS);
        for (unsigned char& p : pixels) p = static_cast<unsigned char>(engine() & 0xFF);
        return pixels;
    }();
    static const std::vector<unsigned char> small = [] {
        std::vector<unsigned char> pixels(size_t(SMALL) * SMALL * CHANNELS);
        QOR::Image::Resample(CHANNELS, LARGE, LARGE, false, large.data(), SMALL, SMALL, false,
                             pixels.data());
        return pixels;
    }();
    return side == LARGE ? large : small;
}

void SetBytes(benchmark::State& state, int from) {
    state.SetBytesProcessed(int64_t(state.iterations()) * from * from * CHANNELS);
}

void BM_ResampleReduce(benchmark::State& state) {
    const std::vector<unsigned char>& source = Pixels(LARGE);
    std::vector<unsigned char> result(size_t(SMALL) * SMALL * CHANNELS);
    for (auto _ : state) {
        QOR::Image::Resample(CHANNELS, LARGE, LARGE, false, source.data(), SMALL, SMALL, false,
                             result.data());
        benchmark::DoNotOptimize(result.data());
    }
    SetBytes(state, LARGE);
}

void BM_StbReduce(benchmark::State& state) {
    const std::vector<unsigned char>& source = Pixels(LARGE);
    std::vector<unsigned char> result(size_t(SMALL) * SMALL * CHANNELS);
    for (auto _ : state) {
        stbir_resize_uint8(source.data(), LARGE, LARGE, 0, result.data(), SMALL, SMALL, 0,
                           CHANNELS);
        benchmark::DoNotOptimize(result.data());
    }
    SetBytes(state, LARGE);
}

void BM_ResampleEnlarge(benchmark::State& state) {
    const std::vector<unsigned char>& source = Pixels(SMALL);
    std::vector<unsigned char> result(size_t(LARGE) * LARGE * CHANNELS);
    for (auto _ : state) {
        QOR::Image::Resample(CHANNELS, SMALL, SMALL, false, source.data(), LARGE, LARGE, false,
                             result.data());
        benchmark::DoNotOptimize(result.data());
    }
    SetBytes(state, SMALL);
}

void BM_StbEnlarge(benchmark::State& state) {
    const std::vector<unsigned char>& source = Pixels(SMALL);
    std::vector<unsigned char> result(size_t(LARGE) * LARGE * CHANNELS);
    for (auto _ : state) {
        stbir_resize_uint8(source.data(), SMALL, SMALL, 0, result.data(), LARGE, LARGE, 0,
                           CHANNELS);
        benchmark::DoNotOptimize(result.data());
    }
    SetBytes(state, SMALL);
}

}  // namespace

BENCHMARK(BM_ResampleReduce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbReduce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleEnlarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbEnlarge)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
