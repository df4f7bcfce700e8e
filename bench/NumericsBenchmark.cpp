// Throughput of the culling and picking queries against the same work done with GLM, in
// one executable so that both see the same compiler flags and data.
//
// Culling: 100,000 oriented boxes against one perspective frustum. The QOR case is the
// separating-axis test of IntrBox3Frustum (exact: it also culls boxes beside the frustum's
// edges). Its GLM counterpart is the same algorithm written on glm::vec3 (the same 26
// axes in the same order, the same early exits); setup checks that both answer alike for
// every box. A third row, the usual six-plane test (a box is culled when it lies wholly
// outside one plane), is a different and cheaper algorithm that is only conservative; it
// is there for scale, not as the comparison. Picking: 100,000 ray-triangle intersections
// with barycentric results, IntrRay3Triangle3::Find against the Moller-Trumbore test on
// glm::vec3. The ratios of interest are the QOR time over the GLM separating-axis time and
// over the GLM picking time.
#include "math/Box3.h"
#include "math/Matrix3.h"
#include "numerics/Frustum3.h"
#include "numerics/IntrBox3Frustum.h"
#include "numerics/IntrRay3Triangle3.h"

#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace QOR;

constexpr std::size_t COUNT = 100000;

struct Scene {
    std::vector<Box3f> boxes;
    std::vector<Triangle3f> triangles;
    std::vector<Ray3f> rays;
};

const Scene& Data() {
    static const Scene scene = [] {
        std::mt19937 engine(2024);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        auto point = [&](float range) {
            return Vector3f(range * uniform(engine), range * uniform(engine),
                            range * uniform(engine));
        };
        auto unit = [&] {
            Vector3f v;
            do v = point(1.0f);
            while (v.SquaredLength() < 0.04f || v.SquaredLength() > 1.0f);
            v.Normalize();
            return v;
        };
        Scene s;
        s.boxes.reserve(COUNT);
        for (std::size_t i = 0; i < COUNT; ++i) {
            const Matrix3f rotation(unit(), 3.14159f * uniform(engine));
            Box3f box;
            box.Center = point(60.0f) + Vector3f(0, 0, 50.0f);
            for (int j = 0; j < 3; ++j) {
                box.Axis[j] = rotation.GetColumn(j);
                box.Extent[j] = 0.5f + 2.0f * (uniform(engine) + 1.0f);
            }
            s.boxes.push_back(box);

            const Vector3f centre = point(5.0f);
            s.triangles.emplace_back(centre + point(2.0f), centre + point(2.0f),
                                     centre + point(2.0f));
            const Vector3f origin = point(10.0f);
            Vector3f direction = centre + point(1.0f) - origin;
            direction.Normalize();
            s.rays.emplace_back(origin, direction);
        }
        return s;
    }();
    return scene;
}

// The camera: eye at the origin looking along +z, 60 by 45 degrees, near 1, far 100.
const Frustum3 kFrustum(Vector3f::ZERO, Vector3f::UNIT_Z, Vector3f::UNIT_Y, Vector3f::UNIT_X, 1.0f,
                        100.0f, 0.41421356f, 0.57735027f);

glm::vec3 ToGlm(const Vector3f& v) { return glm::vec3(v.x, v.y, v.z); }

// The boxes as GLM values, one after another.
struct GlmBox {
    glm::vec3 center;
    glm::vec3 axis[3];
    float extent[3];
};

struct GlmFrustum {
    glm::vec3 origin, dVector, uVector, rVector;
    float dMin, dMax, uBound, rBound, dRatio, mTwoUF, mTwoRF;
};

void GlmScaleToFarFace(float ratio, float& min, float& max) {
    if (min < 0.0f) min *= ratio;
    if (max > 0.0f) max *= ratio;
}

// IntrBox3Frustum::Test on GLM types, operation for operation: the same axes in the same
// order with the same exits, so that both do the same work and give the same answers.
bool SeparatingAxisGlm(const GlmBox& box, const GlmFrustum& F) {
    const float* e = box.extent;
    const float n = F.dMin;
    const float f = F.dMax;
    const float u = F.uBound;
    const float r = F.rBound;

    const glm::vec3 diff = box.center - F.origin;
    const float d0 = glm::dot(diff, F.rVector);
    const float d1 = glm::dot(diff, F.uVector);
    const float d2 = glm::dot(diff, F.dVector);

    float A[3], B[3], C[3];
    for (int i = 0; i < 3; ++i) C[i] = glm::dot(box.axis[i], F.dVector);
    float radius = e[0] * std::fabs(C[0]) + e[1] * std::fabs(C[1]) + e[2] * std::fabs(C[2]);
    if (n > d2 + radius || f < d2 - radius) return false;

    float NA[3], NB[3], NC[3];
    float NAmRC[3], NApRC[3], NBmUC[3], NBpUC[3], RBpUA[3], RBmUA[3];
    for (int i = 0; i < 3; ++i) {
        A[i] = glm::dot(box.axis[i], F.rVector);
        B[i] = glm::dot(box.axis[i], F.uVector);
        NA[i] = n * A[i];
        NB[i] = n * B[i];
        NC[i] = n * C[i];
        NAmRC[i] = NA[i] - r * C[i];
        NApRC[i] = NA[i] + r * C[i];
        NBmUC[i] = NB[i] - u * C[i];
        NBpUC[i] = NB[i] + u * C[i];
        RBpUA[i] = r * B[i] + u * A[i];
        RBmUA[i] = r * B[i] - u * A[i];
    }

    float dd, p, min, max;

    radius = e[0] * std::fabs(NAmRC[0]) + e[1] * std::fabs(NAmRC[1]) + e[2] * std::fabs(NAmRC[2]);
    dd = n * d0 - r * d2;
    if (F.mTwoRF > dd + radius || dd > radius) return false;

    radius = e[0] * std::fabs(NApRC[0]) + e[1] * std::fabs(NApRC[1]) + e[2] * std::fabs(NApRC[2]);
    dd = -(n * d0 + r * d2);
    if (F.mTwoRF > dd + radius || dd > radius) return false;

    radius = e[0] * std::fabs(NBmUC[0]) + e[1] * std::fabs(NBmUC[1]) + e[2] * std::fabs(NBmUC[2]);
    dd = n * d1 - u * d2;
    if (F.mTwoUF > dd + radius || dd > radius) return false;

    radius = e[0] * std::fabs(NBpUC[0]) + e[1] * std::fabs(NBpUC[1]) + e[2] * std::fabs(NBpUC[2]);
    dd = -(n * d1 + u * d2);
    if (F.mTwoUF > dd + radius || dd > radius) return false;

    for (int i = 0; i < 3; ++i) {
        p = r * std::fabs(A[i]) + u * std::fabs(B[i]);
        min = NC[i] - p;
        max = NC[i] + p;
        GlmScaleToFarFace(F.dRatio, min, max);
        dd = A[i] * d0 + B[i] * d1 + C[i] * d2;
        if (min > dd + e[i] || max < dd - e[i]) return false;
    }

    for (int i = 0; i < 3; ++i) {
        p = u * std::fabs(C[i]);
        min = -NB[i] - p;
        max = -NB[i] + p;
        GlmScaleToFarFace(F.dRatio, min, max);
        dd = C[i] * d1 - B[i] * d2;
        radius = e[0] * std::fabs(B[i] * C[0] - B[0] * C[i]) +
                 e[1] * std::fabs(B[i] * C[1] - B[1] * C[i]) +
                 e[2] * std::fabs(B[i] * C[2] - B[2] * C[i]);
        if (min > dd + radius || max < dd - radius) return false;
    }

    for (int i = 0; i < 3; ++i) {
        p = r * std::fabs(C[i]);
        min = NA[i] - p;
        max = NA[i] + p;
        GlmScaleToFarFace(F.dRatio, min, max);
        dd = A[i] * d2 - C[i] * d0;
        radius = e[0] * std::fabs(A[i] * C[0] - A[0] * C[i]) +
                 e[1] * std::fabs(A[i] * C[1] - A[1] * C[i]) +
                 e[2] * std::fabs(A[i] * C[2] - A[2] * C[i]);
        if (min > dd + radius || max < dd - radius) return false;
    }

    struct EdgeGroup {
        const float* F;
        const float* G;
        const float* H;
        float s;
    };
    const EdgeGroup groups[4] = {
        {NBmUC, NAmRC, RBmUA, -1.0f},
        {NBpUC, NAmRC, RBpUA, -1.0f},
        {NBmUC, NApRC, RBpUA, +1.0f},
        {NBpUC, NApRC, RBmUA, +1.0f},
    };
    for (const EdgeGroup& group : groups) {
        for (int i = 0; i < 3; ++i) {
            const float Fi = group.F[i];
            const float Gi = group.G[i];
            const float Hi = group.H[i];
            p = u * std::fabs(Gi) + r * std::fabs(Fi);
            const float m = group.s * n * Hi;
            min = m - p;
            max = m + p;
            GlmScaleToFarFace(F.dRatio, min, max);
            dd = d0 * Fi - d1 * Gi + group.s * d2 * Hi;
            radius = e[0] * std::fabs(A[0] * Fi - B[0] * Gi + group.s * C[0] * Hi) +
                     e[1] * std::fabs(A[1] * Fi - B[1] * Gi + group.s * C[1] * Hi) +
                     e[2] * std::fabs(A[2] * Fi - B[2] * Gi + group.s * C[2] * Hi);
            if (min > dd + radius || max < dd - radius) return false;
        }
    }
    return true;
}

struct GlmCulling {
    std::vector<GlmBox> boxes;
    GlmFrustum frustum;
};

// The GLM copy of the boxes and the frustum. Built once; the QOR and GLM separating-axis
// tests must agree on every box, or the comparison would be of different work.
const GlmCulling& CullingData() {
    static const GlmCulling data = [] {
        const Scene& s = Data();
        GlmCulling d;
        d.frustum = {ToGlm(kFrustum.origin),  ToGlm(kFrustum.dVector), ToGlm(kFrustum.uVector),
                     ToGlm(kFrustum.rVector), kFrustum.dMin,           kFrustum.dMax,
                     kFrustum.uBound,         kFrustum.rBound,         kFrustum.dRatio,
                     kFrustum.mTwoUF,         kFrustum.mTwoRF};
        d.boxes.reserve(COUNT);
        std::size_t visible = 0;
        for (const Box3f& box : s.boxes) {
            GlmBox b{ToGlm(box.Center),
                     {ToGlm(box.Axis[0]), ToGlm(box.Axis[1]), ToGlm(box.Axis[2])},
                     {box.Extent[0], box.Extent[1], box.Extent[2]}};
            IntrBox3Frustum query(box, kFrustum);
            const bool qor = query.Test();
            if (qor != SeparatingAxisGlm(b, d.frustum)) {
                std::fprintf(stderr,
                             "culling: QOR and GLM separating-axis tests disagree on box %zu\n",
                             d.boxes.size());
                std::abort();
            }
            visible += qor ? 1 : 0;
            d.boxes.push_back(b);
        }
        // A data set that culls everything or nothing would not exercise the later axes.
        if (visible == 0 || visible == COUNT) {
            std::fprintf(stderr, "culling: %zu of %zu boxes visible\n", visible, COUNT);
            std::abort();
        }
        return d;
    }();
    return data;
}

void BM_FrustumCullBoxes_QOR(benchmark::State& state) {
    const Scene& s = Data();
    CullingData();  // the agreement check
    std::size_t visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const Box3f& box : s.boxes) {
            IntrBox3Frustum query(box, kFrustum);
            visible += query.Test() ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(state.iterations() * std::int64_t(COUNT));
}

void BM_FrustumCullBoxes_GLM(benchmark::State& state) {
    const GlmCulling& d = CullingData();
    std::size_t visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const GlmBox& box : d.boxes) visible += SeparatingAxisGlm(box, d.frustum) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(state.iterations() * std::int64_t(COUNT));
}

// A different, cheaper algorithm (conservative: keeps some boxes that the separating-axis
// test culls); not the comparison for the ratio.
void BM_FrustumCullBoxes_GLM_SixPlanes(benchmark::State& state) {
    const Scene& s = Data();
    // The six planes as (inward unit normal, -distance): n . x + w >= 0 inside.
    const float n = kFrustum.dMin, u = kFrustum.uBound, r = kFrustum.rBound;
    std::vector<glm::vec4> planes;
    auto add = [&](glm::vec3 normal, glm::vec3 point) {
        normal = glm::normalize(normal);
        planes.emplace_back(normal, -glm::dot(normal, point));
    };
    add(glm::vec3(0, 0, 1), glm::vec3(0, 0, kFrustum.dMin));
    add(glm::vec3(0, 0, -1), glm::vec3(0, 0, kFrustum.dMax));
    add(glm::vec3(-n, 0, r), glm::vec3(0));
    add(glm::vec3(n, 0, r), glm::vec3(0));
    add(glm::vec3(0, -n, u), glm::vec3(0));
    add(glm::vec3(0, n, u), glm::vec3(0));

    std::vector<glm::vec3> centres, axes;
    std::vector<float> extents;
    for (const Box3f& box : s.boxes) {
        centres.push_back(ToGlm(box.Center));
        for (int j = 0; j < 3; ++j) {
            axes.push_back(ToGlm(box.Axis[j]));
            extents.push_back(box.Extent[j]);
        }
    }
    std::size_t visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (std::size_t i = 0; i < COUNT; ++i) {
            bool inside = true;
            for (const glm::vec4& p : planes) {
                const glm::vec3 normal(p);
                const float radius =
                    extents[3 * i] * std::fabs(glm::dot(normal, axes[3 * i])) +
                    extents[3 * i + 1] * std::fabs(glm::dot(normal, axes[3 * i + 1])) +
                    extents[3 * i + 2] * std::fabs(glm::dot(normal, axes[3 * i + 2]));
                if (glm::dot(normal, centres[i]) + p.w < -radius) {
                    inside = false;
                    break;
                }
            }
            visible += inside ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(state.iterations() * std::int64_t(COUNT));
}

void BM_RayTrianglePick_QOR(benchmark::State& state) {
    const Scene& s = Data();
    for (auto _ : state) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < COUNT; ++i) {
            IntrRay3Triangle3 query(s.rays[i], s.triangles[i]);
            if (query.Find()) sum += query.GetLineParameter() + query.GetTriangleBary1();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(COUNT));
}

void BM_RayTrianglePick_GLM(benchmark::State& state) {
    const Scene& s = Data();
    std::vector<glm::vec3> v0, v1, v2, origins, directions;
    for (std::size_t i = 0; i < COUNT; ++i) {
        v0.push_back(ToGlm(s.triangles[i].V[0]));
        v1.push_back(ToGlm(s.triangles[i].V[1]));
        v2.push_back(ToGlm(s.triangles[i].V[2]));
        origins.push_back(ToGlm(s.rays[i].Origin));
        directions.push_back(ToGlm(s.rays[i].Direction));
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < COUNT; ++i) {
            // Moller-Trumbore, both windings, hits behind the origin included (as the
            // picker's test).
            const glm::vec3 e1 = v1[i] - v0[i];
            const glm::vec3 e2 = v2[i] - v0[i];
            const glm::vec3 p = glm::cross(directions[i], e2);
            const float det = glm::dot(e1, p);
            if (std::fabs(det) <= 1e-6f) continue;
            const float inv = 1.0f / det;
            const glm::vec3 q = origins[i] - v0[i];
            const float b1 = glm::dot(q, p) * inv;
            if (b1 < 0.0f || b1 > 1.0f) continue;
            const glm::vec3 qe = glm::cross(q, e1);
            const float b2 = glm::dot(directions[i], qe) * inv;
            if (b2 < 0.0f || b1 + b2 > 1.0f) continue;
            sum += glm::dot(e2, qe) * inv + b1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(COUNT));
}

BENCHMARK(BM_FrustumCullBoxes_QOR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrustumCullBoxes_GLM)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrustumCullBoxes_GLM_SixPlanes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayTrianglePick_QOR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayTrianglePick_GLM)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
