// Subdividing a surface mesh of 10,000 triangles three levels (every new vertex evaluated
// on its B-spline patch), side by side with OpenSubdiv's uniform Loop refinement of the
// same triangles to the same level with one interpolation of the positions. The positions
// differ by design (ours lie on the patches), so only times and counts compare.
#include <benchmark/benchmark.h>

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>

#include <memory>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "scene/SurfaceMesh.h"

namespace {

using namespace QOR;

constexpr int COLUMNS = 100;  // quads along u
constexpr int ROWS = 50;      // quads along v: 2 x 100 x 50 = 10,000 triangles
// Each level of Loop refinement splits a triangle into four, so three levels turn 10,000 triangles
// into 640,000.
constexpr int LEVEL = 3;

// The (u, v) samples of the unit square, and three indices into them per triangle. Both benchmarks
// start from this data, which keeps their coarse triangles the same.
struct Grid {
    std::vector<Vector2f> params;
    std::vector<int> indices;
};

Grid MakeGrid() {
    Grid grid;
    // The loops run to ROWS and COLUMNS inclusive, because a strip of n quads needs n + 1 samples:
    // 51 x 101 = 5,151 in all, with u varying fastest.
    for (int r = 0; r <= ROWS; ++r) {
        for (int c = 0; c <= COLUMNS; ++c)
            grid.params.emplace_back(float(c) / COLUMNS, float(r) / ROWS);
    }
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < COLUMNS; ++c) {
            // The corners of one quad, a and b on row r, d and e on the row above. For r = 1, c =
            // 2 they are 103, 104, 204 and 205, giving triangles (103, 104, 205) and (103, 205,
            // 204), which share the diagonal a-e and wind the same way.
            const int a = r * (COLUMNS + 1) + c, b = a + 1, d = a + COLUMNS + 1, e = d + 1;
            grid.indices.insert(grid.indices.end(), {a, b, e, a, e, d});
        }
    }
    return grid;
}

// A quadratic B-spline (Bezier) patch over the unit square with a bump in the middle.
ObjectPointer<SurfacePatch> MakePatch() {
    std::vector<std::vector<Vector3f>> points(3);
    // The control heights are approached, not reached: with quadratic Bezier weights 1/4, 1/2, 1/4
    // the centre of the patch rises to 4 x 1/4 + 4 x 1/8 = 1.5.
    const float heights[3][3] = {{0, 1, 0}, {1, 4, 1}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            points[size_t(i)].emplace_back(float(i), float(j), heights[i][j]);
    }
    return new BSplineSurfacePatch(1, points, 2, 2, false, false, true, true);
}

void BM_SurfaceMeshThreeLevels(benchmark::State& state) {
    // The library may call this function more than once while it settles the iteration count, so
    // initialisation runs only if the factory isn't registered yet.
    if (!Object::FindFactory("Node")) Main::Initialize();
    const Grid grid = MakeGrid();
    const ObjectPointer<SurfacePatch> patch = MakePatch();
    Attributes attributes;
    attributes.SetPChannels(3);
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, int(grid.params.size()));
    for (size_t i = 0; i < grid.params.size(); ++i) {
        const Vector3f p = patch->Position(grid.params[i].x, grid.params[i].y);
        float* out = vertices->Position3(int(i));
        out[0] = p.x;
        out[1] = p.y;
        out[2] = p.z;
    }
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(int(grid.indices.size()));
    for (size_t k = 0; k < grid.indices.size(); ++k) indices->GetIndices()[k] = grid.indices[k];
    // Parameters are stored per triangle corner, not per vertex, so this array runs parallel to
    // the indices with 30,000 entries.
    auto* corners = new Vector2f[grid.indices.size()];
    for (size_t k = 0; k < grid.indices.size(); ++k)
        corners[k] = grid.params[size_t(grid.indices[k])];
    ObjectPointer<Vector2fArray> parameters = new Vector2fArray(int(grid.indices.size()), corners);
    // One entry per triangle, all pointing at the same patch.
    const std::vector<ObjectPointer<SurfacePatch>> patches(grid.indices.size() / 3, patch);
    int finalVertices = 0, finalTriangles = 0;
    for (auto _ : state) {
        ObjectPointer<SurfaceMesh> mesh =
            new SurfaceMesh(vertices, indices, parameters, patches, false);
        mesh->SetLevel(LEVEL);
        // Read inside the loop because the mesh is released at the end of each iteration.
        finalVertices = mesh->GetVertices()->GetVertexQuantity();
        finalTriangles = mesh->GetTriangleQuantity();
        benchmark::DoNotOptimize(mesh->GetVertices()->GetData());
    }
    state.counters["vertices"] = finalVertices;
    state.counters["triangles"] = finalTriangles;
}
BENCHMARK(BM_SurfaceMeshThreeLevels)->Unit(benchmark::kMillisecond);

// The vertex interface that PrimvarRefiner expects: it clears a destination vertex, then
// accumulates the weighted source vertices into it.
struct OsdVertex {
    void Clear(void* = nullptr) { p[0] = p[1] = p[2] = 0.0f; }
    void AddWithWeight(const OsdVertex& source, float weight) {
        p[0] += weight * source.p[0];
        p[1] += weight * source.p[1];
        p[2] += weight * source.p[2];
    }
    float p[3];
};

void BM_OpenSubdivLoopThreeLevels(benchmark::State& state) {
    using namespace OpenSubdiv;
    const Grid grid = MakeGrid();
    const ObjectPointer<SurfacePatch> patch = MakePatch();
    std::vector<OsdVertex> coarse(grid.params.size());
    for (size_t i = 0; i < grid.params.size(); ++i) {
        const Vector3f p = patch->Position(grid.params[i].x, grid.params[i].y);
        coarse[i].p[0] = p.x;
        coarse[i].p[1] = p.y;
        coarse[i].p[2] = p.z;
    }
    const std::vector<int> perFace(grid.indices.size() / 3, 3);
    Far::TopologyDescriptor descriptor;
    descriptor.numVertices = int(grid.params.size());
    descriptor.numFaces = int(perFace.size());
    // The descriptor keeps plain pointers, so perFace and grid.indices must outlive every Create
    // call in the loop.
    descriptor.numVertsPerFace = perFace.data();
    descriptor.vertIndicesPerFace = grid.indices.data();
    Sdc::Options options;
    // Boundary edges are kept sharp while the grid's corners may still round off.
    options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    int finalVertices = 0, finalTriangles = 0;
    for (auto _ : state) {
        std::unique_ptr<Far::TopologyRefiner> refiner(
            Factory::Create(descriptor, Factory::Options(Sdc::SCHEME_LOOP, options)));
        refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(LEVEL));
        // Room for all the levels back to back, the coarse one included: 5,151 + 20,301 + 80,601 +
        // 321,201 vertices.
        std::vector<OsdVertex> buffer(size_t(refiner->GetNumVerticesTotal()));
        std::copy(coarse.begin(), coarse.end(), buffer.begin());
        Far::PrimvarRefiner primvar(*refiner);
        OsdVertex* source = buffer.data();
        for (int level = 1; level <= LEVEL; ++level) {
            // Each level starts where the one before it ends, at offsets 5,151, 25,452 and
            // 106,053. Levels must go in ascending order, since each is interpolated from the
            // previous one's results.
            OsdVertex* destination = source + refiner->GetLevel(level - 1).GetNumVertices();
            primvar.Interpolate(level, source, destination);
            source = destination;
        }
        // Counts of the last level alone, not the totals over all levels that sized the buffer.
        finalVertices = refiner->GetLevel(LEVEL).GetNumVertices();
        finalTriangles = refiner->GetLevel(LEVEL).GetNumFaces();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["vertices"] = finalVertices;
    state.counters["triangles"] = finalTriangles;
}
BENCHMARK(BM_OpenSubdivLoopThreeLevels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
