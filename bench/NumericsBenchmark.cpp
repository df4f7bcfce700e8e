// Throughput of the culling and picking queries against the same work done with GLM, in
// one executable so that both see the same compiler flags and data.
//
// Culling: 100,000 oriented boxes against one perspective frustum. The QOR case is the
// separating-axis test of IntrBox3Frustum (exact: it also culls boxes beside the frustum's
// edges); the GLM case is the usual six-plane test (a box is culled when it lies wholly
// outside one plane), which is cheaper but conservative. Picking: 100,000 ray-triangle
// intersections with barycentric results, IntrRay3Triangle3::Find against the Moller-
// Trumbore test on glm::vec3. The ratio of interest is the QOR time over the GLM time.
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
#include <random>
#include <vector>

namespace
{

using namespace QOR;

constexpr std::size_t kCount = 100000;

struct Scene
{
    std::vector<Box3f> boxes;
    std::vector<Triangle3f> triangles;
    std::vector<Ray3f> rays;
};

const Scene& Data()
{
    static const Scene scene = [] {
        std::mt19937 engine(2024);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        auto point = [&](float range) {
            return Vector3f(range * uniform(engine), range * uniform(engine), range * uniform(engine));
        };
        auto unit = [&] {
            Vector3f v;
            do
                v = point(1.0f);
            while (v.SquaredLength() < 0.04f || v.SquaredLength() > 1.0f);
            v.Normalize();
            return v;
        };
        Scene s;
        s.boxes.reserve(kCount);
        for (std::size_t i = 0; i < kCount; ++i)
        {
            const Matrix3f rotation(unit(), 3.14159f * uniform(engine));
            Box3f box;
            box.Center = point(60.0f) + Vector3f(0, 0, 50.0f);
            for (int j = 0; j < 3; ++j)
            {
                box.Axis[j] = rotation.GetColumn(j);
                box.Extent[j] = 0.5f + 2.0f * (uniform(engine) + 1.0f);
            }
            s.boxes.push_back(box);

            const Vector3f centre = point(5.0f);
            s.triangles.emplace_back(centre + point(2.0f), centre + point(2.0f), centre + point(2.0f));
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

glm::vec3 ToGlm(const Vector3f& v)
{
    return glm::vec3(v.x, v.y, v.z);
}

void BM_FrustumCullBoxes_QOR(benchmark::State& state)
{
    const Scene& s = Data();
    for (auto _ : state)
    {
        std::size_t visible = 0;
        for (const Box3f& box : s.boxes)
        {
            IntrBox3Frustum query(box, kFrustum);
            visible += query.Test() ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kCount));
}

void BM_FrustumCullBoxes_GLM(benchmark::State& state)
{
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
    for (const Box3f& box : s.boxes)
    {
        centres.push_back(ToGlm(box.Center));
        for (int j = 0; j < 3; ++j)
        {
            axes.push_back(ToGlm(box.Axis[j]));
            extents.push_back(box.Extent[j]);
        }
    }
    for (auto _ : state)
    {
        std::size_t visible = 0;
        for (std::size_t i = 0; i < kCount; ++i)
        {
            bool inside = true;
            for (const glm::vec4& p : planes)
            {
                const glm::vec3 normal(p);
                const float radius = extents[3 * i] * std::fabs(glm::dot(normal, axes[3 * i])) +
                                     extents[3 * i + 1] * std::fabs(glm::dot(normal, axes[3 * i + 1])) +
                                     extents[3 * i + 2] * std::fabs(glm::dot(normal, axes[3 * i + 2]));
                if (glm::dot(normal, centres[i]) + p.w < -radius)
                {
                    inside = false;
                    break;
                }
            }
            visible += inside ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kCount));
}

void BM_RayTrianglePick_QOR(benchmark::State& state)
{
    const Scene& s = Data();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (std::size_t i = 0; i < kCount; ++i)
        {
            IntrRay3Triangle3 query(s.rays[i], s.triangles[i]);
            if (query.Find())
                sum += query.GetLineParameter() + query.GetTriangleBary1();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kCount));
}

void BM_RayTrianglePick_GLM(benchmark::State& state)
{
    const Scene& s = Data();
    std::vector<glm::vec3> v0, v1, v2, origins, directions;
    for (std::size_t i = 0; i < kCount; ++i)
    {
        v0.push_back(ToGlm(s.triangles[i].V[0]));
        v1.push_back(ToGlm(s.triangles[i].V[1]));
        v2.push_back(ToGlm(s.triangles[i].V[2]));
        origins.push_back(ToGlm(s.rays[i].Origin));
        directions.push_back(ToGlm(s.rays[i].Direction));
    }
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (std::size_t i = 0; i < kCount; ++i)
        {
            // Moller-Trumbore, both windings, hits behind the origin included (as the
            // picker's test).
            const glm::vec3 e1 = v1[i] - v0[i];
            const glm::vec3 e2 = v2[i] - v0[i];
            const glm::vec3 p = glm::cross(directions[i], e2);
            const float det = glm::dot(e1, p);
            if (std::fabs(det) <= 1e-6f)
                continue;
            const float inv = 1.0f / det;
            const glm::vec3 q = origins[i] - v0[i];
            const float b1 = glm::dot(q, p) * inv;
            if (b1 < 0.0f || b1 > 1.0f)
                continue;
            const glm::vec3 qe = glm::cross(q, e1);
            const float b2 = glm::dot(directions[i], qe) * inv;
            if (b2 < 0.0f || b1 + b2 > 1.0f)
                continue;
            sum += glm::dot(e2, qe) * inv + b1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kCount));
}

BENCHMARK(BM_FrustumCullBoxes_QOR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrustumCullBoxes_GLM)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayTrianglePick_QOR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayTrianglePick_GLM)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
