// Mapping 1,000,000 points by a rotation-scale-translation: Transformation against the
// same map done with GLM, as a 4x4 matrix and as a 3x3 matrix plus a translation.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "math/Matrix3.h"
#include "math/Transformation.h"
#include "math/Vector3.h"

namespace {

// Points per pass; each benchmark multiplies its iterations by this, so the reported item rate is
// points per second.
constexpr int POINTS = 1000000;
constexpr float ANGLE = 0.7f;
const QOR::Vector3f kAxis(0.48f, 0.6f, 0.64f);  // unit length
const QOR::Vector3f kScale(1.5f, 0.75f, 2.0f);
const QOR::Vector3f kTranslate(3.0f, -1.0f, 7.5f);

// The generator is seeded with the constant 1 on every call, so each benchmark builds the same
// points, with coordinates between -100 and 100, and the timings differ by the mapping alone.
std::vector<QOR::Vector3f> MakePoints() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
    std::vector<QOR::Vector3f> points(POINTS);
    for (QOR::Vector3f& p : points) {
        p = QOR::Vector3f(coord(rng), coord(rng), coord(rng));
    }
    return points;
}

// Must describe the same map as MakeGlmMatrix, from the same constants; g_sameMapCheck stops the
// program when the two drift apart.
QOR::Transformation MakeTransformation() {
    QOR::Transformation t;
    t.SetRotate(QOR::Matrix3f(kAxis, ANGLE));
    t.SetScale(kScale);
    t.SetTranslate(kTranslate);
    return t;
}

// Each GLM call multiplies its matrix on the right, giving translate * rotate * scale, so a point
// is scaled first and translated last. Swapping the calls would change the map: as it stands the
// origin goes to (3, -1, 7.5), the plain translation.
glm::mat4 MakeGlmMatrix() {
    glm::mat4 m =
        glm::translate(glm::mat4(1.0f), glm::vec3(kTranslate.x, kTranslate.y, kTranslate.z));
    m = glm::rotate(m, ANGLE, glm::vec3(kAxis.x, kAxis.y, kAxis.z));
    return glm::scale(m, glm::vec3(kScale.x, kScale.y, kScale.z));
}

void TransformationArray(benchmark::State& state) {
    const std::vector<QOR::Vector3f> in = MakePoints();
    // Input, output and transformation are built before the loop, so neither allocation nor random
    // numbers are timed.
    std::vector<QOR::Vector3f> out(in.size());
    const QOR::Transformation t = MakeTransformation();
    for (auto _ : state) {
        t.ApplyForward(POINTS, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        // Together with DoNotOptimize on the pointer, this makes the compiler treat the output as
        // read, so the stores of a pass can't be dropped as dead.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(TransformationArray)->Unit(benchmark::kMillisecond);

void TransformationPerPoint(benchmark::State& state) {
    const std::vector<QOR::Vector3f> in = MakePoints();
    std::vector<QOR::Vector3f> out(in.size());
    const QOR::Transformation t = MakeTransformation();
    for (auto _ : state) {
        for (int i = 0; i < POINTS; ++i) {
            // The same map through the one-point overload, so the gap to TransformationArray is
            // the cost or gain of going point by point.
            out[i] = t.ApplyForward(in[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(TransformationPerPoint)->Unit(benchmark::kMillisecond);

void GlmMat4(benchmark::State& state) {
    const std::vector<QOR::Vector3f> points = MakePoints();
    std::vector<glm::vec3> in(points.size()), out(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // Converted to GLM's own vector type ahead of the timed loop, so the conversion doesn't
        // count against GLM.
        in[i] = glm::vec3(points[i].x, points[i].y, points[i].z);
    }
    const glm::mat4 m = MakeGlmMatrix();
    for (auto _ : state) {
        for (int i = 0; i < POINTS; ++i) {
            // The w of 1 lets the fourth column, the translation, take effect; the result's w is
            // dropped.
            out[i] = glm::vec3(m * glm::vec4(in[i], 1.0f));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(GlmMat4)->Unit(benchmark::kMillisecond);

void GlmMat3PlusTranslation(benchmark::State& state) {
    const std::vector<QOR::Vector3f> points = MakePoints();
    std::vector<glm::vec3> in(points.size()), out(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        in[i] = glm::vec3(points[i].x, points[i].y, points[i].z);
    }
    const glm::mat4 full = MakeGlmMatrix();
    // Keeps the upper-left 3x3 block, which is rotation times scale.
    const glm::mat3 m(full);
    // GLM indexes matrices by column, so full[3] is the translation column (3, -1, 7.5, 1), cut to
    // its first three components.
    const glm::vec3 t(full[3]);
    for (auto _ : state) {
        for (int i = 0; i < POINTS; ++i) {
            out[i] = m * in[i] + t;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(GlmMat3PlusTranslation)->Unit(benchmark::kMillisecond);

// The same operations as Transformation, in the same order: the point scaled first, then
// rotated, then translated (GLM's 4x4 and 3x3 forms above fold the scale into the matrix,
// which rounds differently and saves three multiplications per point).
void GlmScaleRotateTranslate(benchmark::State& state) {
    const std::vector<QOR::Vector3f> points = MakePoints();
    std::vector<glm::vec3> in(points.size()), out(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        in[i] = glm::vec3(points[i].x, points[i].y, points[i].z);
    }
    const glm::mat3 rotate(
        glm::rotate(glm::mat4(1.0f), ANGLE, glm::vec3(kAxis.x, kAxis.y, kAxis.z)));
    const glm::vec3 scale(kScale.x, kScale.y, kScale.z);
    const glm::vec3 t(kTranslate.x, kTranslate.y, kTranslate.z);
    for (auto _ : state) {
        for (int i = 0; i < POINTS; ++i) {
            // The product of two vectors is taken per component: (10, -20, 30) becomes (15, -15,
            // 60) before the rotation.
            out[i] = rotate * (scale * in[i]) + t;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(GlmScaleRotateTranslate)->Unit(benchmark::kMillisecond);

// Both sides must compute the same map; checked once before timing.
struct SameMapCheck {
    // Runs during static initialisation, before main. g_sameMapCheck has to stay below kAxis,
    // kScale and kTranslate, since globals of one source file are initialised in order of
    // definition and this reads all three.
    SameMapCheck() {
        const QOR::Transformation t = MakeTransformation();
        const glm::mat4 m = MakeGlmMatrix();
        const QOR::Vector3f p(10.0f, -20.0f, 30.0f);
        const QOR::Vector3f a = t.ApplyForward(p);
        const glm::vec4 b = m * glm::vec4(p.x, p.y, p.z, 1.0f);
        // Compared by distance, not equality, because the two sides round differently.
        if ((a - QOR::Vector3f(b.x, b.y, b.z)).Length() > 1e-3f) {
            std::fprintf(stderr, "transformation benchmark: the two maps differ\n");
            std::abort();
        }
    }
} g_sameMapCheck;

}  // namespace

BENCHMARK_MAIN();
