// The curve filters on large inputs: the key reducer and the resample filter on a
// 100,000-key curve (one key per frame of a smooth signal with noise), and the matrix converter
// on 1,000 frames of a node's nine transform curves under offsets, pivots and pre- and
// post-rotations. Items are input keys (reducer, resampler) and frames (converter) per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveFilterKeyReducer.h"
#include "fbx/animation/KFCurveFilterMatrixConverter.h"
#include "fbx/animation/KFCurveFilterResample.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/core/KDataType.h"

using namespace QOR::Fbx;

namespace {

constexpr int KEYS = 100000;
constexpr int FRAMES = 1000;
constexpr int64_t FRAME = KTime::ONE_SECOND / 30;

// A curve of count cubic auto keys, one per frame.
void Fill(KFCurve& curve, int count, double phase) {
    // The seed restarts on each call, so curves of equal length get the same noise and differ only
    // by the phase of the sine.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    curve.ResizeKeyBuffer(count);
    for (int i = 0; i < count; ++i) {
        const float value =
            float(10.0 * std::sin(i * 0.01 + phase) + 3.0 * std::cos(i * 0.037)) + noise(random);
        KFCurveKeyInfo info;
        info.Set(KTime(int64_t(i) * FRAME), value, KFCurveKeyAttribute::CUBIC,
                 KFCurveKeyAttribute::AUTO, 0, 0, 0, 0.33333334f, 0.33333334f, 0, 0);
        // Keys go in by increasing time, each one frame after the one before.
        curve.KeyAdd(info.mTime, info);
    }
}

// Built on first use and handed out as const: the filters change the curve they are given, so each
// pass works on a copy and this one stays as it was.
const KFCurve& Source() {
    static KFCurve* curve = [] {
        KFCurve::InitializeSharedStorage();
        auto* c = new KFCurve();
        Fill(*c, KEYS, 0.0);
        return c;
    }();
    return *curve;
}

void KeyReducer(benchmark::State& state) {
    const KFCurve& source = Source();
    KFCurveFilterKeyReducer filter;
    // The noise reaches 0.01 either way, a fifth of this precision, while the signal itself swings
    // by up to 13.
    filter.SetPrecision(0.05);
    int keys = 0;
    for (auto _ : state) {
        // The copy is made with the clock stopped. A new one is needed for each pass, as a second
        // Apply on the same curve would start from keys that were already reduced.
        state.PauseTiming();
        KFCurve curve;
        curve.CopyFrom(source, true);
        state.ResumeTiming();
        filter.Apply(curve);
        // Each pass starts from the same source, so the count kept from the last pass stands for
        // all of them.
        keys = curve.KeyGetCount();
    }
    state.counters["keys left"] = keys;
    state.SetItemsProcessed(state.iterations() * KEYS);
}

void Resample(benchmark::State& state) {
    const KFCurve& source = Source();
    KFCurveFilterResample filter;
    // Half a frame: twice as many keys out as in.
    filter.SetPeriod(KTime(FRAME / 2));
    for (auto _ : state) {
        state.PauseTiming();
        KFCurve curve;
        curve.CopyFrom(source, true);
        state.ResumeTiming();
        filter.Apply(curve);
        benchmark::DoNotOptimize(curve.KeyGetCount());
    }
    state.SetItemsProcessed(state.iterations() * KEYS);
}

// Builds a root with three compounds, each with an X, Y and Z child that holds a curve of FRAMES
// keys. The caller has to destroy the returned root.
KFCurveNode* Transform() {
    static const char* const COMPOUNDS[3][2] = {
        {"T", "Lcl Translation"}, {"R", "Lcl Rotation"}, {"S", "Lcl Scaling"}};
    static const char* const AXES[3] = {"X", "Y", "Z"};
    KFCurveNode* node = KFCurveNode::Create("Transform", nullptr);
    for (int c = 0; c < 3; ++c) {
        KFCurveNode* compound =
            KFCurveNode::Create(COMPOUNDS[c][0], KDataType::Find(COMPOUNDS[c][1]), c + 1);
        for (int a = 0; a < 3; ++a) {
            KFCurveNode* axis = KFCurveNode::Create(AXES[a], KDataType::Find("Number"));
            KFCurve* curve = KFCurve::Create();
            // The phase runs from 0 to 8 over the nine curves, so no two of them are equal.
            Fill(*curve, FRAMES, c * 3 + a);
            // The raw signal stays within about 13.01 of zero, so the scaling lies between about
            // 0.35 and 1.65. A scaling of zero or less, which would make a matrix singular or
            // mirrored, does not occur.
            if (c == 2)
                for (int i = 0; i < FRAMES; ++i)
                    curve->KeySetValue(i, 1.0f + 0.05f * curve->KeyGetValue(i));
            axis->SetCurve(curve);
            compound->Add(axis);
        }
        compound->SetLayerType(c == 1 ? 2 : c + 1);
        node->Add(compound);
    }
    return node;
}

// The source matrices and the period are set once, before the loop, and serve every pass; only the
// node tree is made anew.
void MatrixConverter(benchmark::State& state) {
    KFCurveFilterMatrixConverter filter;
    filter.SetSourceMatrix(KFCurveFilterMatrixConverter::ePreTranslate,
                           KFbxMatrix(KFbxVector4(1, 2, 3), KFbxVector4(), KFbxVector4(1, 1, 1)));
    filter.SetSourceMatrix(
        KFCurveFilterMatrixConverter::eRotationPivot,
        KFbxMatrix(KFbxVector4(0.5, 0, -1), KFbxVector4(), KFbxVector4(1, 1, 1)));
    filter.SetSourceMatrix(KFCurveFilterMatrixConverter::ePreRotate, KFbxMatrix(10.0, 20.0, 30.0));
    filter.SetSourceMatrix(KFCurveFilterMatrixConverter::ePostRotate, KFbxMatrix(-5.0, 0.0, 15.0));
    filter.SetSourceMatrix(KFCurveFilterMatrixConverter::eScalingPivot,
                           KFbxMatrix(KFbxVector4(0, 1, 0), KFbxVector4(), KFbxVector4(1, 1, 1)));
    // The period equals the spacing of the keys, so the sampling step is one input frame.
    filter.SetPeriod(KTime(FRAME));
    for (auto _ : state) {
        state.PauseTiming();
        // Apply takes the tree by non-const reference, so each pass gets an unconverted one, built
        // and destroyed outside the timing.
        KFCurveNode* node = Transform();
        state.ResumeTiming();
        filter.Apply(*node, true);
        state.PauseTiming();
        KFCurveNode::Destroy(node);
        // The clock has to run again before the pass ends, because the next pass and the end of
        // the loop stop it themselves, and the library does not allow stopping a stopped clock.
        state.ResumeTiming();
    }
    // One frame counts as one item, although it covers a value from each of nine curves.
    state.SetItemsProcessed(state.iterations() * FRAMES);
}

}  // namespace

// Fixed pass counts bound the whole run. Left to itself the library would choose the count from
// the timed part alone and take no account of the copying and building done while paused.
BENCHMARK(KeyReducer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Resample)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MatrixConverter)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
