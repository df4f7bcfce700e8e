// Ear clipping of a 10,000-vertex simple polygon with each planar query kind. The polygon is
// star-shaped: vertices at evenly spaced angles around a centre with random radii, which
// makes about half of them reflex, so every ear test walks a long reflex list.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "numerics/PlanarQuery.h"
#include "numerics/TriangulateEC.h"

namespace {

constexpr int VERTICES = 10000;

std::vector<QOR::Vector2f> MakeStar(int n) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> radius(600.0, 1000.0);
    std::vector<QOR::Vector2f> polygon;
    polygon.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double angle = 6.283185307179586 * k / n;
        const double r = radius(rng);
        polygon.emplace_back(static_cast<float>(1000.0 + r * std::cos(angle)),
                             static_cast<float>(1000.0 + r * std::sin(angle)));
    }
    return polygon;
}

const char* KindName(int kind) {
    static const char* const NAMES[] = {"PQ_INT64", "PQ_INTEGER", "PQ_RATIONAL", "PQ_FLOAT",
                                        "PQ_FILTERED u=0.001"};
    return NAMES[kind];
}

void BM_TriangulateEC(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::vector<QOR::Vector2f> polygon = MakeStar(VERTICES);
    bool valid = false;
    size_t triangles = 0;
    for (auto _ : state) {
        std::vector<std::int32_t> indices;
        indices.reserve(3 * (polygon.size() - 2));
        const QOR::TriangulateEC triangulation(polygon, kind, 0.001f, indices);
        valid = triangulation.IsValid();
        triangles = indices.size() / 3;
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetLabel(KindName(kind));
    state.counters["valid"] = valid ? 1 : 0;
    state.counters["triangles"] = static_cast<double>(triangles);
}

}  // namespace

BENCHMARK(BM_TriangulateEC)
    ->Arg(QOR::PlanarQuery::PQ_FLOAT)
    ->Arg(QOR::PlanarQuery::PQ_FILTERED)
    ->Arg(QOR::PlanarQuery::PQ_INT64)
    ->Arg(QOR::PlanarQuery::PQ_INTEGER)
    ->Arg(QOR::PlanarQuery::PQ_RATIONAL)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
