// The NURBS surface evaluator on a bicubic rational surface of 16 x 16 control points, sampled
// on a 64 x 64 grid (9 knot spans a direction, 7 samples a span and the end), against a plain
// de Boor evaluation of the same surface at the same parameters written here: per sample, the
// span's 4 x 4 homogeneous points reduced by de Boor's recurrence along u, then along v, and
// divided by w. The evaluator also gives the partial derivatives and normals of every sample;
// the reference gives points only.
//
// "Kept" evaluates again with the evaluator's basis tables kept from the previous call (what a
// re-evaluation after moving control points costs); "Fresh" builds a new evaluator each time.
// The ratio of interest is the evaluator's time over de Boor's.
//
// A fresh evaluator allocates its derivative arrays (two of 128 KB) anew, and on a virtual
// machine the C library's allocator hands back fresh pages each time, every one a fault of
// several microseconds: run with MALLOC_TRIM_THRESHOLD_ and MALLOC_MMAP_THRESHOLD_ set high
// (freed memory kept for reuse) to see the work itself, which is then that of "Kept".
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fbx/core/KFbxVector4.h"
#include "fbx/geometry/KFbxSurfaceEvaluator.h"

using namespace QOR::Fbx;

namespace {

constexpr int POINTS = 16;
constexpr int ORDER = 4;
constexpr int STEP = 7;
constexpr int GRID = 64;

// Clamped knots with four doubled interior knots: 9 spans over 16 points.
const std::vector<double>& Knots() {
    static const std::vector<double> knots = {0, 0, 0, 0, 1, 1, 2, 3, 3, 4,
                                              5, 5, 6, 7, 7, 8, 9, 9, 9, 9};
    return knots;
}

struct Surface {
    Surface() {
        for (int v = 0; v < POINTS; ++v)
            for (int u = 0; u < POINTS; ++u) {
                points.emplace_back(u, v, std::sin(u * 0.7) * std::cos(v * 0.4), 1.0);
                weights.push_back(1.0 + 0.25 * std::sin(u + 2.0 * v));
            }
    }
    std::vector<KFbxVector4> points;
    std::vector<double> weights;
};

const Surface& TheSurface() {
    static const Surface surface;
    return surface;
}

std::unique_ptr<KFBXNURBSurfaceEvaluator> MakeEvaluator(std::vector<KFbxVector4>& out,
                                                        std::vector<KFbxVector4>& normals) {
    const Surface& s = TheSurface();
    std::unique_ptr<KFBXNURBSurfaceEvaluator> e(
        KFBXNURBSurfaceEvaluator::CreateForNurb(ORDER, ORDER));
    e->SetControlPoints(s.points.data(), POINTS, POINTS);
    e->SetArray(KFBXSurfaceEvaluator::eWEIGHTS, s.weights.data(), int(s.weights.size()));
    e->SetArray(KFBXSurfaceEvaluator::eU_KNOTS, Knots().data(), int(Knots().size()));
    e->SetArray(KFBXSurfaceEvaluator::eV_KNOTS, Knots().data(), int(Knots().size()));
    e->SetUStep(STEP);
    e->SetVStep(STEP);
    e->SetPointOutput(out.data(), int(out.size()));
    e->SetNormalOutput(normals.data(), int(normals.size()));
    return e;
}

// The parameters the evaluator samples: per span, knot i + q (knot i+1 - knot i) / (step +
// 1e-8), and the end of the last span; with the span of each.
struct Parameter {
    double t;
    int span;
};

std::vector<Parameter> Parameters() {
    const std::vector<double>& k = Knots();
    std::vector<Parameter> out;
    int lastSpan = 0;
    for (int i = ORDER - 1; i < POINTS; ++i)
        if (k[i + 1] > k[i]) lastSpan = i;
    for (int i = ORDER - 1; i < POINTS; ++i) {
        const double length = k[i + 1] - k[i];
        if (length <= 0.0) continue;
        const int count = i == lastSpan ? STEP + 1 : STEP;
        for (int q = 0; q < count; ++q) out.push_back({k[i] + q * length / (STEP + 1e-8), i});
    }
    return out;
}

// de Boor's recurrence over the order points d (homogeneous) of span i at t.
void DeBoor(const double* knots, int span, double t, double (*d)[4]) {
    for (int r = 1; r < ORDER; ++r)
        for (int j = ORDER - 1; j >= r; --j) {
            const int i = span - ORDER + 1 + j;
            const double a = (t - knots[i]) / (knots[i + ORDER - r] - knots[i]);
            for (int c = 0; c < 4; ++c) d[j][c] = (1.0 - a) * d[j - 1][c] + a * d[j][c];
        }
}

void DeBoorSurface(const std::vector<Parameter>& params, std::vector<KFbxVector4>& out) {
    const Surface& s = TheSurface();
    const double* knots = Knots().data();
    size_t sample = 0;
    for (const Parameter& pv : params)
        for (const Parameter& pu : params) {
            double column[ORDER][4];
            for (int row = 0; row < ORDER; ++row) {
                const int v = pv.span - ORDER + 1 + row;
                double d[ORDER][4];
                for (int j = 0; j < ORDER; ++j) {
                    const int index = v * POINTS + pu.span - ORDER + 1 + j;
                    const KFbxVector4& p = s.points[size_t(index)];
                    const double w = s.weights[size_t(index)];
                    d[j][0] = p[0] * w;
                    d[j][1] = p[1] * w;
                    d[j][2] = p[2] * w;
                    d[j][3] = w;
                }
                DeBoor(knots, pu.span, pu.t, d);
                for (int c = 0; c < 4; ++c) column[row][c] = d[ORDER - 1][c];
            }
            DeBoor(knots, pv.span, pv.t, column);
            const double* h = column[ORDER - 1];
            out[sample++] = KFbxVector4(h[0] / h[3], h[1] / h[3], h[2] / h[3], 1.0);
        }
}

void BM_EvaluatorKept(benchmark::State& state) {
    std::vector<KFbxVector4> out(GRID * GRID), normals(GRID * GRID);
    auto e = MakeEvaluator(out, normals);
    if (e->GetUGridCount() != GRID || !e->Evaluate()) state.SkipWithError(e->GetError());
    for (auto _ : state) {
        e->Evaluate();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * GRID * GRID);
}

void BM_EvaluatorFresh(benchmark::State& state) {
    std::vector<KFbxVector4> out(GRID * GRID), normals(GRID * GRID);
    for (auto _ : state) {
        auto e = MakeEvaluator(out, normals);
        e->Evaluate();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * GRID * GRID);
}

void BM_DeBoor(benchmark::State& state) {
    const std::vector<Parameter> params = Parameters();
    std::vector<KFbxVector4> out(params.size() * params.size());
    // The two must agree before either is timed.
    std::vector<KFbxVector4> reference(GRID * GRID), normals(GRID * GRID);
    MakeEvaluator(reference, normals)->Evaluate();
    DeBoorSurface(params, out);
    for (size_t i = 0; i < out.size(); ++i)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(out[i][c] - reference[i][c]) > 1e-9) {
                state.SkipWithError("de Boor and the evaluator disagree");
                return;
            }
    for (auto _ : state) {
        DeBoorSurface(params, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * GRID * GRID);
}

BENCHMARK(BM_EvaluatorKept);
BENCHMARK(BM_EvaluatorFresh);
BENCHMARK(BM_DeBoor);

}  // namespace

BENCHMARK_MAIN();
