// 10,000,000 evaluations of a 10,000-key function curve (cubic keys with user tangents), at
// increasing times with the caller's key hint and at random times, against a plain cubic
// Hermite evaluation that finds the segment with std::upper_bound over the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "fbx/animation/KFCurve.h"

using namespace QOR::Fbx;

namespace {

constexpr int KEYS = 10000;
constexpr int EVALUATIONS = 10000000;
// One thirtieth of a second in whole ticks. Key i sits at exactly i * STEP, so the key times
// strictly increase, which the binary search in PlainHermite relies on.
constexpr int64_t STEP = KTime::ONE_SECOND / 30;  // one key per frame

// Parallel arrays with one entry per key. A segment from key a to key b uses outSlopes[a] and
// inSlopes[b], both in value units per second.
struct Keys {
    std::vector<int64_t> times;
    std::vector<float> values, outSlopes, inSlopes;
};

// Built once, on the first call, from a fixed seed, so the curve and the plain loop read identical
// keys in every run. The order of the draws (value, outgoing slope, incoming slope) decides the
// data.
const Keys& MakeKeys() {
    static Keys keys = [] {
        Keys k;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-10.0f, 10.0f);
        for (int i = 0; i < KEYS; ++i) {
            k.times.push_back(int64_t(i) * STEP);
            k.values.push_back(value(random));
            k.outSlopes.push_back(value(random));
            k.inSlopes.push_back(value(random));
        }
        return k;
    }();
    return keys;
}

// The shared storage is set up before the first curve is constructed. The curve is built once and
// then lives until the process ends, so all the benchmarks that use it evaluate the same object.
KFCurve& MakeCurve() {
    static KFCurve* curve = [] {
        KFCurve::InitializeSharedStorage();
        auto* c = new KFCurve();
        const Keys& k = MakeKeys();
        c->ResizeKeyBuffer(KEYS);
        for (int i = 0; i < KEYS; ++i) {
            KFCurveKeyInfo info;
            // Data 1 is the next key's incoming slope.
            const float nextIn = i + 1 < KEYS ? k.inSlopes[size_t(i) + 1] : 0.0f;
            // A key carries both slopes of the segment it opens: key 0 gets outSlopes[0] and
            // inSlopes[1]. The last key opens no segment, so its second slope is 0.
            info.Set(KTime(k.times[size_t(i)]), k.values[size_t(i)], KFCurveKeyAttribute::CUBIC,
                     KFCurveKeyAttribute::USER, k.outSlopes[size_t(i)], nextIn, 0, 0.3f, 0.3f, 0.0f,
                     0.0f);
            c->KeyAdd(info.mTime, info);
        }
        return c;
    }();
    return *curve;
}

std::vector<int64_t> SampleTimes(bool sorted) {
    std::vector<int64_t> times(static_cast<size_t>(EVALUATIONS));
    const int64_t last = int64_t(KEYS - 1) * STEP;
    // Sorted samples are evenly spaced, about 1,000 to a segment, and stop just short of the last
    // key. The product is formed in double rather than in 64-bit integers. Random samples may hit
    // the last key exactly.
    if (sorted) {
        for (int i = 0; i < EVALUATIONS; ++i)
            times[size_t(i)] = int64_t(double(last) * i / EVALUATIONS);
    } else {
        std::mt19937_64 random(11);
        std::uniform_int_distribution<int64_t> pick(0, last);
        for (int64_t& t : times) t = pick(random);
    }
    return times;
}

float PlainHermite(const Keys& k, int64_t t) {
    // Finds the first key strictly later than t, so a t that falls on a key starts that key's
    // segment. Times before the first key or from the last key on hold the end value.
    const auto at = std::upper_bound(k.times.begin(), k.times.end(), t);
    size_t b = size_t(at - k.times.begin());
    if (b == 0) return k.values.front();
    if (b >= k.times.size()) return k.values.back();
    const size_t a = b - 1;
    // The slopes are per second, so the span has to be in seconds, while u is a plain ratio of
    // ticks.
    const float span = float(double(k.times[b] - k.times[a]) / double(KTime::ONE_SECOND));
    const float u = float(double(t - k.times[a]) / double(k.times[b] - k.times[a]));
    const float u2 = u * u, u3 = u2 * u;
    // At t = 1.5 * STEP, a is 1, b is 2 and u is 0.5, which gives the weights 0.5, 0.125, 0.5 and
    // -0.125, the two slope weights being scaled by the span as well.
    return (2 * u3 - 3 * u2 + 1) * k.values[a] + (u3 - 2 * u2 + u) * span * k.outSlopes[a] +
           (-2 * u3 + 3 * u2) * k.values[b] + (u3 - u2) * span * k.inSlopes[b];
}

// Evaluations at the sample times by the function curve (with the caller's hint) or by the
// plain loop.
void Run(benchmark::State& state, bool curveEvaluation, bool increasing) {
    KFCurve& curve = MakeCurve();
    const Keys& keys = MakeKeys();
    const std::vector<int64_t> times = SampleTimes(increasing);
    for (auto _ : state) {
        // Starting again from 0 makes each pass begin alike. Within a pass the same hint goes
        // through all the evaluations, also at random times.
        int hint = 0;
        float sum = 0.0f;
        if (curveEvaluation)
            for (int64_t t : times) sum += curve.Evaluate(KTime(t), &hint);
        else
            for (int64_t t : times) sum += PlainHermite(keys, t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * EVALUATIONS);
}

void CurveIncreasing(benchmark::State& state) { Run(state, true, true); }
void PlainIncreasing(benchmark::State& state) { Run(state, false, true); }
void CurveRandom(benchmark::State& state) { Run(state, true, false); }
void PlainRandom(benchmark::State& state) { Run(state, false, false); }

}  // namespace

BENCHMARK(CurveIncreasing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainIncreasing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CurveRandom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PlainRandom)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
