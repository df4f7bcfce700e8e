// Welding against meshoptimizer, in the same executable: a 500 x 1,000 grid of quads,
// 1,000,000 triangles whose 3,000,000 corners each have a vertex of their own (positions,
// normals and one texture unit of two coordinates: 32 bytes), welded back into its
// 501,501 distinct vertices. The engine's WeldVertices (tolerance 0) builds the new vertex
// and index buffers; the peer finds the same remap table (meshopt_generateVertexRemap over
// the same bytes) and builds its new index and vertex buffers
// (meshopt_remapIndexBuffer, meshopt_remapVertexBuffer).
// Two more show what the weld's contract costs: the weld with a tolerance (1e-4: the same
// vertices, each looked up in the 27 cells around it), and the peer writing into buffers
// made for each run, as the weld must (a weld hands its mesh new buffers; the peer's first
// run reuses the ones made before the timing).
#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <cstring>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "scene/TriMesh.h"

namespace {

using QOR::ObjectPointer;

constexpr int kColumns = 1000;
constexpr int kRows = 500;
constexpr int kTriangles = 2 * kColumns * kRows;
constexpr int kCorners = 3 * kTriangles;
constexpr int kFloats = 8;

// The unshared grid: every triangle's corners in order, and indices 0, 1, 2, ...
struct Grid {
    ObjectPointer<QOR::VertexBuffer> vertices;
    ObjectPointer<QOR::IndexBuffer> indices;
};

const Grid& MakeGrid() {
    static const Grid grid = [] {
        if (!QOR::Object::FindFactory("Node")) QOR::Main::Initialize();
        QOR::Attributes layout;
        layout.SetPChannels(3);
        layout.SetNChannels(3);
        layout.SetTChannels(0, 2);
        Grid g{new QOR::VertexBuffer(layout, kCorners), new QOR::IndexBuffer(kCorners)};
        float* out = g.vertices->GetData();
        auto corner = [&](int x, int y) {
            const float v[kFloats] = {
                float(x), float(y), 0.0f, 0.0f, 0.0f, 1.0f, float(x) / kColumns, float(y) / kRows};
            std::memcpy(out, v, sizeof v);
            out += kFloats;
        };
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < kColumns; ++x) {
                corner(x, y), corner(x + 1, y), corner(x + 1, y + 1);
                corner(x, y), corner(x + 1, y + 1), corner(x, y + 1);
            }
        }
        for (int i = 0; i < kCorners; ++i) g.indices->GetIndices()[i] = i;
        return g;
    }();
    return grid;
}

void Weld(benchmark::State& state, float tolerance) {
    const Grid& grid = MakeGrid();
    ObjectPointer<QOR::TriMesh> mesh = new QOR::TriMesh(grid.vertices, grid.indices);
    for (auto _ : state) {
        state.PauseTiming();
        mesh->SetVertices(grid.vertices);
        mesh->SetIndices(grid.indices);
        state.ResumeTiming();
        mesh->WeldVertices(tolerance);
        benchmark::DoNotOptimize(mesh->GetVertices());
    }
    if (mesh->GetVertices()->GetVertexQuantity() != (kColumns + 1) * (kRows + 1))
        state.SkipWithError("the weld did not find the grid's vertices");
    state.counters["vertices"] = mesh->GetVertices()->GetVertexQuantity();
}

void BM_WeldVertices(benchmark::State& state) { Weld(state, 0.0f); }
BENCHMARK(BM_WeldVertices)->Unit(benchmark::kMillisecond);

void BM_WeldVerticesWithTolerance(benchmark::State& state) { Weld(state, 1e-4f); }
BENCHMARK(BM_WeldVerticesWithTolerance)->Unit(benchmark::kMillisecond);

// The peer's index and vertex buffers of the grid through its remap table.
void Remap(const unsigned int* remap, const unsigned int* indices, const float* vertices,
           unsigned int* newIndices, float* newVertices) {
    meshopt_remapIndexBuffer(newIndices, indices, kCorners, remap);
    meshopt_remapVertexBuffer(newVertices, vertices, kCorners, kFloats * sizeof(float), remap);
    benchmark::DoNotOptimize(newVertices);
}

// Checks that the remap found the grid's vertices and notes their number.
void NoteRemap(benchmark::State& state, size_t unique) {
    if (unique != size_t(kColumns + 1) * (kRows + 1))
        state.SkipWithError("the remap did not find the grid's vertices");
    state.counters["vertices"] = double(unique);
}

void BM_MeshoptimizerRemap(benchmark::State& state) {
    const Grid& grid = MakeGrid();
    const auto* indices = reinterpret_cast<const unsigned int*>(grid.indices->GetIndices());
    const float* vertices = grid.vertices->GetData();
    std::vector<unsigned int> remap(kCorners), newIndices(kCorners);
    std::vector<float> newVertices(size_t(kCorners) * kFloats);
    size_t unique = 0;
    for (auto _ : state) {
        unique = meshopt_generateVertexRemap(remap.data(), indices, kCorners, vertices, kCorners,
                                             kFloats * sizeof(float));
        Remap(remap.data(), indices, vertices, newIndices.data(), newVertices.data());
    }
    NoteRemap(state, unique);
}
BENCHMARK(BM_MeshoptimizerRemap)->Unit(benchmark::kMillisecond);

void BM_MeshoptimizerRemapNewBuffers(benchmark::State& state) {
    const Grid& grid = MakeGrid();
    const auto* indices = reinterpret_cast<const unsigned int*>(grid.indices->GetIndices());
    const float* vertices = grid.vertices->GetData();
    size_t unique = 0;
    for (auto _ : state) {
        std::vector<unsigned int> remap(kCorners), newIndices(kCorners);
        unique = meshopt_generateVertexRemap(remap.data(), indices, kCorners, vertices, kCorners,
                                             kFloats * sizeof(float));
        std::vector<float> newVertices(unique * kFloats);
        Remap(remap.data(), indices, vertices, newIndices.data(), newVertices.data());
    }
    NoteRemap(state, unique);
}
BENCHMARK(BM_MeshoptimizerRemapNewBuffers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
