// The rectangle packer's three strategies against stb_rect_pack (the skyline packer of the
// stb headers) on the same random rectangles, 1,000 and 10,000 of them, in one executable.
// Both pack padded cells (one unit on each side). stb packs into a fixed sheet, so it is
// given the packer's first estimate and, whenever a pass leaves rectangles out, a sheet grown
// the packer's way (equal sides both double, else the shorter one) until everything fits.
// Besides the time, each case reports its tight sheet area (the counter "area"): the ratio of
// interest is each strategy's area and time over stb's. The packer's cases also report a
// checksum of the placed positions, so that a faster packer can be seen to place alike.
#include <benchmark/benchmark.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "ui/RectanglePacker.h"

namespace {

// Random sizes from 1 to 48, the same set for every case of one count.
const std::vector<QOR::PackingRectangle>& Rectangles(int count) {
    static std::vector<std::vector<QOR::PackingRectangle>> sets(2);
    auto& set = sets[count > 1000 ? 1 : 0];
    if (set.empty()) {
        std::mt19937 engine(1000u + unsigned(count));
        std::uniform_int_distribution<int> side(1, 48);
        for (int i = 0; i < count; ++i)
            set.push_back({0.0f, 0.0f, float(side(engine)), float(side(engine))});
    }
    return set;
}

void BM_Packer(benchmark::State& state) {
    const int count = int(state.range(0));
    const auto strategy = int32_t(state.range(1));
    const std::vector<QOR::PackingRectangle>& source = Rectangles(count);
    int64_t area = 0;
    uint32_t checksum = 0;
    for (auto _ : state) {
        std::deque<QOR::PackingRectangle> rects(source.begin(), source.end());
        int32_t width = 0, height = 0;
        QOR::PackRectangles(rects, width, height, strategy);
        area = int64_t(width) * height;
        benchmark::DoNotOptimize(rects.front());
        state.PauseTiming();
        checksum = 0;
        for (const QOR::PackingRectangle& r : rects)
            checksum = checksum * 31u + uint32_t(r.x) * 65537u + uint32_t(r.y);
        state.ResumeTiming();
    }
    state.counters["area"] = double(area);
    state.counters["checksum"] = double(checksum);
}

void BM_Stb(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::vector<QOR::PackingRectangle>& source = Rectangles(count);
    int64_t total = 0;
    int32_t largestWidth = 0, largestHeight = 0;
    for (const auto& r : source) {
        total += int64_t(r.width + 2) * int64_t(r.height + 2);
        largestWidth = std::max(largestWidth, int32_t(r.width) + 2);
        largestHeight = std::max(largestHeight, int32_t(r.height) + 2);
    }
    int64_t area = 0;
    for (auto _ : state) {
        int32_t width = 0, height = 0;
        QOR::EstimateSheetSize(total, largestWidth, largestHeight, width, height);
        std::vector<stbrp_rect> rects(source.size());
        std::vector<stbrp_node> nodes;
        while (true) {
            for (size_t i = 0; i < source.size(); ++i) {
                rects[i] = stbrp_rect{};
                rects[i].id = int(i);
                rects[i].w = int(source[i].width) + 2;
                rects[i].h = int(source[i].height) + 2;
            }
            nodes.resize(size_t(width));
            stbrp_context context;
            stbrp_init_target(&context, width, height, nodes.data(), int(nodes.size()));
            if (stbrp_pack_rects(&context, rects.data(), int(rects.size()))) break;
            if (width == height) {
                width *= 2;
                height *= 2;
            } else if (width < height) {
                width *= 2;
            } else {
                height *= 2;
            }
        }
        int32_t right = 0, bottom = 0;
        for (const stbrp_rect& r : rects) {
            right = std::max(right, int32_t(r.x + r.w));
            bottom = std::max(bottom, int32_t(r.y + r.h));
        }
        area = int64_t(right) * bottom;
        benchmark::DoNotOptimize(rects.front());
    }
    state.counters["area"] = double(area);
}

}  // namespace

BENCHMARK(BM_Packer)
    ->ArgNames({"count", "strategy"})
    ->ArgsProduct({{1000, 10000},
                   {QOR::PACK_GUILLOTINE, QOR::PACK_SPLIT_TREE, QOR::PACK_CORNER_POINTS}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb)->ArgName("count")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
