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

constexpr int kLarge = 4096;
constexpr int kSmall = 1024;
constexpr int kChannels = 4;

const std::vector<unsigned char>& Pixels(int side) {
    static const std::vector<unsigned char> large = [] {
        std::mt19937 engine(2024);
        std::vector<unsigned char> pixels(size_t(kLarge) * kLarge * kChannels);
        for (unsigned char& p : pixels) p = static_cast<unsigned char>(engine() & 0xFF);
        return pixels;
    }();
    static const std::vector<unsigned char> small = [] {
        std::vector<unsigned char> pixels(size_t(kSmall) * kSmall * kChannels);
        QOR::Image::Resample(kChannels, kLarge, kLarge, false, large.data(), kSmall, kSmall, false,
                             pixels.data());
        return pixels;
    }();
    return side == kLarge ? large : small;
}

void SetBytes(benchmark::State& state, int from) {
    state.SetBytesProcessed(int64_t(state.iterations()) * from * from * kChannels);
}

void BM_ResampleReduce(benchmark::State& state) {
    const std::vector<unsigned char>& source = Pixels(kLarge);
    std::vector<unsigned char> result(size_t(kSmall) * kSmall * kChannels);
    for (auto _ : state) {
        QOR::Image::Resample(kChannels, kLarge, kLarge, false, source.data(), kSmall, kSmall, false,
                             result.data());
        benchmark::DoNotOptimize(result.data());
    }
    SetBytes(state, kLarge);
}

void BM_StbReduce(benchmark::State& state) {
    const std::vector<unsigned char>& source = Pixels(kLarge);
    std::vector<unsigned char> result(size_t(kSmall) * kSmall * kChannels);
    for (auto _ : state) {
        stbir_resize_uint8(source.data(), kLarge, kLarge, 0, result.data(), kSmall, kSmall, 0,
                           kChannels);
        benchmark::DoNotOptimize(result.data());
    }
    SetBytes(state, kLarge);
}

void BM_ResampleEnlarge(benchmark::State& state) {
    const std::vector<unsigned char>& source = Pixels(kSmall);
    std::vector<unsigned char> result(size_t(kLarge) * kLarge * kChannels);
    for (auto _ : state) {
        QOR::Image::Resample(kChannels, kSmall, kSmall, false, source.data(), kLarge, kLarge, false,
                             result.data());
        benchmark::DoNotOptimize(result.data());
    }
    SetBytes(state, kSmall);
}

void BM_StbEnlarge(benchmark::State& state) {
    const std::vector<unsigned char>& source = Pixels(kSmall);
    std::vector<unsigned char> result(size_t(kLarge) * kLarge * kChannels);
    for (auto _ : state) {
        stbir_resize_uint8(source.data(), kSmall, kSmall, 0, result.data(), kLarge, kLarge, 0,
                           kChannels);
        benchmark::DoNotOptimize(result.data());
    }
    SetBytes(state, kSmall);
}

}  // namespace

BENCHMARK(BM_ResampleReduce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbReduce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleEnlarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbEnlarge)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
