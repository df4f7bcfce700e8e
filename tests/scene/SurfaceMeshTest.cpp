// Surface patches and subdivided surface meshes: B-spline patch records (uniform, non-uniform
// and looped directions) and their samples against the tensor Bezier formula, the frame of a
// flat patch, vertex and triangle counts per level, the order of the split triangles and
// the placement of new vertices on the patch, locking, refused levels and originals, and
// the mesh's record and clone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/StringTree.h"
#include "scene/SurfaceMesh.h"
#include "support/RecordBytes.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

// P(u, v) = (2u, 3v, 0): the bilinear patch over the four corners.
ObjectPointer<BSplineSurfacePatch> FlatPatch() {
    // Degree 1 with two open control points per direction interpolates the corners linearly. The
    // outer list runs along u and the inner one along v, so (1, 1) lands on (2, 3, 0).
    return new BSplineSurfacePatch(
        1, {{Vector3f(0, 0, 0), Vector3f(0, 3, 0)}, {Vector3f(2, 0, 0), Vector3f(2, 3, 0)}}, 1, 1,
        false, false, true, true);
}

// Triangles over the flat patch: vertex i at parameter params[i], positions and normals
// set from the patch.
ObjectPointer<SurfaceMesh> FlatMesh(const std::vector<Vector2f>& params,
                                    const std::vector<int>& indices, bool dynamic = false) {
    // The texture coordinate stores the vertex's patch parameter. Tests can then recompute the
    // position a vertex should have from the buffer alone.
    Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetNChannels(3);
    attributes.SetTChannels(0, 2);
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, int(params.size()));
    for (size_t i = 0; i < params.size(); ++i) {
        float* p = vertices->Position3(int(i));
        p[0] = 2 * params[i].x;
        p[1] = 3 * params[i].y;
        p[2] = 0;
        vertices->Normal3(int(i))[2] = 1;
        vertices->TCoord(0, int(i))[0] = params[i].x;
        vertices->TCoord(0, int(i))[1] = params[i].y;
    }
    ObjectPointer<IndexBuffer> index = new IndexBuffer(int(indices.size()));
    for (size_t k = 0; k < indices.size(); ++k) index->GetIndices()[k] = indices[k];
    auto* corners = new Vector2f[indices.size()];
    // Parameters belong to triangle corners and not to vertices, so a shared vertex appears once
    // per use: the square's indices {0, 1, 2, 0, 2, 3} give six parameters for four vertices.
    for (size_t k = 0; k < indices.size(); ++k) corners[k] = params[size_t(indices[k])];
    ObjectPointer<Vector2fArray> parameters = new Vector2fArray(int(indices.size()), corners);
    const ObjectPointer<SurfacePatch> patch = FlatPatch();
    // One entry per triangle, all pointing at the same patch object. The record test relies on
    // this when it compares patch pointers.
    std::vector<ObjectPointer<SurfacePatch>> patches(indices.size() / 3, patch);
    return new SurfaceMesh(vertices, index, parameters, patches, dynamic);
}

const std::vector<Vector2f> kTriangle = {{0, 0}, {1, 0}, {0, 1}};
// Listed counterclockwise in (u, v), so the triangles (0, 1, 2) and (0, 2, 3) have the same
// winding and share the diagonal from 0 to 2.
const std::vector<Vector2f> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

ObjectPointer<BSplineSurfacePatch> DefaultPatch() { return new BSplineSurfacePatch; }
ObjectPointer<BSplineSurfacePatch> PopulatedPatch() {
    // Loops in the first direction and has knots in both. Three points of degree 1 need one inner
    // knot when not looped and two when looped, hence {0.5} and {0.3, 0.6}.
    ObjectPointer<BSplineSurfacePatch> patch =
        new BSplineSurfacePatch(4,
                                {{Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 2, 1)},
                                 {Vector3f(1, 0, 0), Vector3f(1, 1, 2), Vector3f(1, 2, 0)},
                                 {Vector3f(2, 0, 1), Vector3f(2, 1, 0), Vector3f(2, 2, 0)}},
                                1, 1, true, false, true, true, {0.3f, 0.6f}, {0.5f});
    patch->SetName("patch");
    // These members are not constructor arguments, so the record has to carry them separately from
    // the control points and knots.
    patch->UMin = -1.0f;
    patch->Rectangular = false;
    return patch;
}
// The initializer is there for its side effect of registering the sample; nothing reads the flag,
// hence maybe_unused.
[[maybe_unused]] const bool g_patchSample =
    Test::RegisterStreamSample<BSplineSurfacePatch>(&DefaultPatch, &PopulatedPatch);
ObjectPointer<SurfaceMesh> DefaultSurfaceMesh() { return new SurfaceMesh; }
ObjectPointer<SurfaceMesh> PopulatedSurfaceMesh() {
    ObjectPointer<SurfaceMesh> mesh = FlatMesh(kTriangle, {0, 1, 2}, true);
    // Raising the level makes the sample hold subdivided buffers next to its originals, so both
    // kinds of state pass through the stream.
    mesh->SetLevel(1);
    return mesh;
}
[[maybe_unused]] const bool g_surfaceMeshSample =
    Test::RegisterStreamSample<SurfaceMesh>(&DefaultSurfaceMesh, &PopulatedSurfaceMesh);

class SurfaceMeshTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// Saves one object and returns the top-level objects read back. The returned vector holds the
// references, so callers must keep it alive while they use raw pointers taken from it.
std::vector<ObjectPointer<Object>> RoundTrip(Object* object) {
    const std::string bytes = QOR::Test::SaveRecords({object});
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_FALSE(bytes.empty());
    return QOR::Test::LoadObjects(bytes);
}

// ---- Patches ---------------------------------------------------------------------------------

TEST_F(SurfaceMeshTest, PatchRecordsKeepPointsDegreesFlagsAndKnotsLoopsIncluded) {
    // Point (i, j) lies at x = i and y = j, so an exchanged row and column shows up at once. The
    // height i * j % 3 bends the surface: point (2, 2) has height 1.
    auto grid = [](int n0, int n1) {
        std::vector<std::vector<Vector3f>> points(static_cast<size_t>(n0));
        for (int i = 0; i < n0; ++i) {
            for (int j = 0; j < n1; ++j)
                points[size_t(i)].emplace_back(float(i), float(j), float(i * j % 3));
        }
        return points;
    };
    struct Case {
        const char* what;
        ObjectPointer<BSplineSurfacePatch> patch;
        // Knots expected to be stored per direction. A uniform direction stores none; an open
        // non-uniform one stores points - degree - 1, so 6 points of degree 2 give 3.
        int knots0, knots1;
    };
    // The first constructor argument goes with the knot lists: 1 has none, 2 only the second
    // direction's, 3 only the first's and 4 both.
    const Case cases[] = {
        {"uniform, open both ways",
         new BSplineSurfacePatch(1, grid(4, 4), 3, 3, false, false, true, true), 0, 0},
        {"non-uniform both ways",
         new BSplineSurfacePatch(4, grid(6, 5), 2, 3, false, false, true, true, {0.2f, 0.5f, 0.7f},
                                 {0.4f}),
         3, 1},
        {"uniform then non-uniform",
         new BSplineSurfacePatch(2, grid(4, 5), 2, 2, false, false, false, true, {}, {0.3f, 0.6f}),
         0, 2},
        {"looped periodic directions",
         new BSplineSurfacePatch(1, grid(5, 4), 2, 3, true, true, false, false), 0, 0},
        // A looped non-uniform direction's basis runs over one repeated row: one knot more.
        {"looped non-uniform direction",
         new BSplineSurfacePatch(3, grid(5, 4), 2, 2, true, false, true, true, {0.2f, 0.4f, 0.8f}),
         3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BSplineSurfacePatch& source = *c.patch;
        EXPECT_EQ(source.GetStoredKnotQuantity(0), c.knots0);
        EXPECT_EQ(source.GetStoredKnotQuantity(1), c.knots1);
        const auto loaded = RoundTrip(&source);
        ASSERT_EQ(loaded.size(), 1u);
        auto* copy = DynamicCast<BSplineSurfacePatch>(loaded[0].Get());
        // The rectangle is dereferenced just below, so a copy without one has to end the test
        // here.
        ASSERT_TRUE(copy && copy->GetRectangle());
        const BSplineRectangle& a = *source.GetRectangle();
        const BSplineRectangle& b = *copy->GetRectangle();
        EXPECT_EQ(copy->GetConstructorKind(), source.GetConstructorKind());
        for (int dim = 0; dim < 2; ++dim) {
            EXPECT_EQ(b.GetNumCtrlPoints(dim), a.GetNumCtrlPoints(dim));
            EXPECT_EQ(b.GetDegree(dim), a.GetDegree(dim));
            EXPECT_EQ(b.IsLoop(dim), a.IsLoop(dim));
            EXPECT_EQ(b.IsOpen(dim), a.IsOpen(dim));
        }
        for (int i = 0; i < a.GetNumCtrlPoints(0); ++i) {
            for (int j = 0; j < a.GetNumCtrlPoints(1); ++j)
                EXPECT_EQ(b.GetControlPoint(i, j), a.GetControlPoint(i, j));
        }
        // The evaluations are compared exactly: equal points, degrees and knots must run through
        // the same arithmetic to the same floats.
        for (const float u : {0.0f, 0.3f, 0.9f}) {
            for (const float v : {0.1f, 0.5f, 1.0f})
                EXPECT_EQ(copy->Position(u, v), source.Position(u, v));
        }
        // Saving the copy must reproduce the source's bytes, which also covers fields that have no
        // check of their own above.
        EXPECT_EQ(QOR::Test::SaveRecords({copy}), QOR::Test::SaveRecords({&source}));
    }
}

TEST_F(SurfaceMeshTest, PatchSamplesFollowTheTensorBezierFormulaAndTheFrameIsRightHanded) {
    // Degree 2 with three open points per direction: the quadratic Bezier patch.
    std::vector<std::vector<Vector3f>> points(3);
    // The table is not symmetric: [0][1] is 1 and [1][0] is 2. Swapping u and v would therefore
    // change the sampled heights.
    const float heights[3][3] = {{0, 1, 0}, {2, 4, 1}, {0, 1, 3}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            points[size_t(i)].emplace_back(float(i), float(j), heights[i][j]);
    }
    // Three open points of degree 2 leave 3 - 2 - 1 = 0 inner knots, so the spline is a single
    // Bezier piece and the Bernstein formula applies directly.
    BSplineSurfacePatch patch(1, points, 2, 2, false, false, true, true);
    // Quadratic Bernstein weights, which sum to 1: t = 0.25 gives 0.5625, 0.375 and 0.0625.
    auto bernstein = [](int i, float t) {
        const float s = 1 - t;
        return i == 0 ? s * s : (i == 1 ? 2 * s * t : t * t);
    };
    for (const float u : {0.0f, 0.25f, 0.6f, 1.0f}) {
        for (const float v : {0.0f, 0.5f, 0.9f}) {
            float z = 0;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) z += bernstein(i, u) * bernstein(j, v) * heights[i][j];
            }
            const Vector3f p = patch.Position(u, v);
            // Evenly spaced control points reproduce the parameter linearly. At u = 0.25 the x
            // value is 0.375 * 1 + 0.0625 * 2 = 0.5, which is 2u.
            EXPECT_NEAR(p.x, 2 * u, 1e-5f);
            EXPECT_NEAR(p.y, 2 * v, 1e-5f);
            EXPECT_NEAR(p.z, z, 1e-5f);
        }
    }
    Vector3f position, tangent, second, normal;
    // The derivatives are (2, 0, 0) and (0, 3, 0), but the frame returns them at unit length. The
    // normal is tangent cross second, which points along +z.
    FlatPatch()->ComputeFrame(0.5f, 0.5f, position, tangent, second, normal);
    EXPECT_EQ(FlatPatch()->DerivativeU(0.5f, 0.5f), Vector3f(2, 0, 0));
    EXPECT_EQ(FlatPatch()->DerivativeV(0.5f, 0.5f), Vector3f(0, 3, 0));
    EXPECT_EQ(position, Vector3f(1, 1.5f, 0));
    EXPECT_EQ(tangent, Vector3f(1, 0, 0));
    EXPECT_EQ(second, Vector3f(0, 1, 0));
    EXPECT_EQ(normal, Vector3f(0, 0, 1));
    // A patch without a rectangle evaluates to the origin.
    EXPECT_EQ(BSplineSurfacePatch().Position(0.5f, 0.5f), Vector3f(0, 0, 0));
}

// ---- Subdivision -------------------------------------------------------------------------------

TEST_F(SurfaceMeshTest, EachLevelSplitsEveryTriangleIntoFour) {
    struct Case {
        const char* what;
        std::vector<Vector2f> params;
        std::vector<int> indices;
        int level, vertices, triangles;
    };
    // Each level halves the edges. One triangle at level L has (2^L + 1)(2^L + 2) / 2 vertices, 15
    // at level 2, and the square has (2^L + 1)^2, 81 at level 3. These counts hold only if the
    // middle of the shared diagonal is created once.
    const Case cases[] = {
        {"one triangle, level 1", kTriangle, {0, 1, 2}, 1, 6, 4},
        {"one triangle, level 2", kTriangle, {0, 1, 2}, 2, 15, 16},
        {"two triangles sharing an edge, level 1", kSquare, {0, 1, 2, 0, 2, 3}, 1, 9, 8},
        {"two triangles sharing an edge, level 3", kSquare, {0, 1, 2, 0, 2, 3}, 3, 81, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectPointer<SurfaceMesh> mesh = FlatMesh(c.params, c.indices);
        mesh->SetLevel(c.level);
        EXPECT_EQ(mesh->GetLevel(), c.level);
        EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), c.vertices);
        EXPECT_EQ(mesh->GetFullVertexQuantity(), c.vertices);
        EXPECT_EQ(mesh->GetTriangleQuantity(), c.triangles);
        // Every vertex lies on the patch: its texture coordinate is its parameter.
        VertexBuffer& vertices = *mesh->GetVertices();
        for (int i = 0; i < c.vertices; ++i) {
            const float* t = vertices.TCoord(0, i);
            // Exact comparison works because halving 0 and 1 repeatedly gives fractions such as
            // 0.125, which floats represent without rounding.
            EXPECT_EQ(vertices.GetPosition(i), Vector3f(2 * t[0], 3 * t[1], 0)) << i;
        }
    }
}

// The new vertices' numbers follow the edge table's walk, and stored meshes and their
// dynamic-change records depend on them: a grid large enough for the edge index to probe
// past occupied slots and to move entries back on removal keeps the exact index slots it
// has always had.
TEST_F(SurfaceMeshTest, TheNumberingOfNewVerticesStaysAsItWas) {
    constexpr int COLUMNS = 8, ROWS = 5;
    std::vector<Vector2f> params;
    for (int r = 0; r <= ROWS; ++r) {
        // Row parameters such as 1 / 5 are not exact in binary. Only indices enter the hash below,
        // so that rounding cannot affect it.
        for (int c = 0; c <= COLUMNS; ++c) params.emplace_back(float(c) / COLUMNS, float(r) / ROWS);
    }
    std::vector<int> indices;
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < COLUMNS; ++c) {
            // Corners of one cell, with d and e in the next row. The first cell has a = 0, b = 1,
            // d = 9 and e = 10, giving the triangles (0, 1, 10) and (0, 10, 9).
            const int a = r * (COLUMNS + 1) + c, b = a + 1, d = a + COLUMNS + 1, e = d + 1;
            indices.insert(indices.end(), {a, b, e, a, e, d});
        }
    }
    const ObjectPointer<SurfaceMesh> mesh = FlatMesh(params, indices);
    mesh->SetLevel(3);
    // Three levels split each of the two triangles per cell into 4^3 = 64, so the grid ends with
    // 5120.
    ASSERT_EQ(mesh->GetTriangleQuantity(), 2 * COLUMNS * ROWS * 64);
    // FNV-1a over the index slots.
    uint64_t hash = 14695981039346656037ull;
    auto add = [&](const void* data, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) {
            // The xor comes before the multiplication, as FNV-1a requires, and the unsigned
            // product wraps modulo 2^64 by design.
            hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
        }
    };
    const IndexBuffer& out = *mesh->GetIndices();
    add(out.GetIndices(), sizeof(int32_t) * size_t(out.GetIndexQuantity()));
    // The hash depends on the order of the slots, so the same triangles listed or numbered
    // differently fail too. It covers raw int32_t bytes and therefore also depends on the
    // machine's byte order.
    EXPECT_EQ(hash, 5724357729450768170ull);
}

// Meshes whose triangles repeat a vertex or share their three vertices with another share
// inner edges between split triangles; their numbering stays as it was too.
TEST_F(SurfaceMeshTest, TrianglesThatRepeatVerticesKeepTheirNumbering) {
    struct Case {
        const char* what;
        std::vector<int> indices;
        int vertices;
        uint64_t hash;
    };
    // The plain square reaches 81 vertices at level 3. Here the additional triangle raises this by
    // 21 when it repeats a whole triangle, and by 28 when it repeats a vertex within itself.
    const Case cases[] = {
        {"a triangle twice, once turned over",
         {0, 1, 2, 0, 2, 3, 0, 3, 2},
         102,
         4141806876778790412ull},
        {"the same triangle twice", {0, 1, 2, 0, 2, 3, 2, 3, 0}, 102, 1872780803760060172ull},
        {"a triangle with a vertex twice", {0, 1, 2, 0, 2, 3, 2, 3, 2}, 109, 521257861572032728ull},
        {"a triangle of one vertex", {0, 1, 2, 1, 1, 1, 0, 2, 3}, 109, 2156399314036365436ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ObjectPointer<SurfaceMesh> mesh = FlatMesh(kSquare, c.indices);
        mesh->SetLevel(3);
        // FNV-1a over the index slots and the positions.
        uint64_t hash = 14695981039346656037ull;
        auto add = [&](const void* data, size_t bytes) {
            for (size_t i = 0; i < bytes; ++i)
                hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
        };
        const IndexBuffer& out = *mesh->GetIndices();
        add(out.GetIndices(), sizeof(int32_t) * size_t(out.GetIndexQuantity()));
        const VertexBuffer& vertices = *mesh->GetVertices();
        // Positions follow the indices into the same hash in vertex order, so moving a vertex or
        // exchanging two of them fails even where the counts agree.
        for (int i = 0; i < vertices.GetVertexQuantity(); ++i) {
            const Vector3f p = vertices.GetPosition(i);
            add(&p, sizeof p);
        }
        EXPECT_EQ(vertices.GetVertexQuantity(), c.vertices);
        EXPECT_EQ(hash, c.hash);
    }
}

TEST_F(SurfaceMeshTest, TheSplitTrianglesKeepTheirOrderAndLevelZeroRestoresTheOriginals) {
    const ObjectPointer<SurfaceMesh> mesh = FlatMesh(kTriangle, {0, 1, 2});
    // Kept to compare against after the level has gone up and back down. The mesh must hold on to
    // its original buffer for the later reads through this pointer.
    VertexBuffer* original = mesh->GetVertices();
    mesh->SetLevel(1);
    // The middle of edge (a, b) is where (u, v) = (0.5, 0).
    const int32_t* idx = mesh->GetIndices()->GetIndices();
    // Finds a level 1 vertex by its place on the patch and returns -1 if there is none. The
    // expected order can then be written without assuming how the middles are numbered.
    auto vertexAt = [&](float u, float v) {
        for (int i = 0; i < 6; ++i) {
            if (mesh->GetVertices()->GetPosition(i) == Vector3f(2 * u, 3 * v, 0)) return i;
        }
        return -1;
    };
    const int a = 0, b = 1, c = 2;
    const int mab = vertexAt(0.5f, 0), mbc = vertexAt(0.5f, 0.5f), mca = vertexAt(0, 0.5f);
    // The inner triangle comes first, followed by the corner triangles at a, b and c. All four
    // keep the winding of (a, b, c).
    const std::vector<int> expected = {mab, mbc, mca, a, mab, mca, mab, b, mbc, mca, mbc, c};
    EXPECT_EQ(std::vector<int>(idx, idx + 12), expected);
    // Patch normals on the new vertices.
    EXPECT_EQ(Vector3f(mesh->GetVertices()->Normal3(mab)[0], mesh->GetVertices()->Normal3(mab)[1],
                       mesh->GetVertices()->Normal3(mab)[2]),
              Vector3f(0, 0, 1));

    const IndexBuffer* levelOne = mesh->GetIndices();
    mesh->SetLevel(1);
    // Asking for the current level must not rebuild the buffers, so the pointer stays the same.
    EXPECT_EQ(mesh->GetIndices(), levelOne);
    mesh->SetLevel(2);
    mesh->SetLevel(0);
    EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), 3);
    // Level zero shows a separate buffer with the original values, not the original buffer itself.
    EXPECT_NE(mesh->GetVertices(), original);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mesh->GetVertices()->GetPosition(i), original->GetPosition(i));
    EXPECT_EQ(
        std::vector<int>(mesh->GetIndices()->GetIndices(), mesh->GetIndices()->GetIndices() + 3),
        (std::vector<int>{0, 1, 2}));
}

TEST_F(SurfaceMeshTest, ALockedMeshKeepsItsLevelAndRefusedLevelsChangeNothing) {
    const ObjectPointer<SurfaceMesh> mesh = FlatMesh(kTriangle, {0, 1, 2});
    // A negative level has no meaning, and level 40 would need 4^40 triangles, far more than an
    // int can count. Both must leave the mesh at level 0 with its one triangle.
    for (const int level : {-1, 40}) {
        mesh->SetLevel(level);
        EXPECT_EQ(mesh->GetLevel(), 0);
        EXPECT_EQ(mesh->GetTriangleQuantity(), 1);
    }
    mesh->SetLevel(1);
    mesh->Lock();
    EXPECT_TRUE(mesh->IsLocked());
    mesh->SetLevel(3);
    EXPECT_EQ(mesh->GetLevel(), 1);
    EXPECT_EQ(mesh->GetTriangleQuantity(), 4);
    // Starts out false, so a dump that lacks the line fails as well as one that says the mesh is
    // unlocked.
    bool lockedLine = false;
    const auto dump = mesh->SaveStrings();
    for (int i = 0; i < dump->GetLineQuantity(); ++i) {
        const std::string& line = dump->GetLine(i);
        if (line.find("locked =") != std::string::npos)
            lockedLine = line.find("true") != std::string::npos;
    }
    EXPECT_TRUE(lockedLine);
    // A locked clone comes out locked with the same mesh.
    ObjectPointer<Object> clone;
    Object::Clone(mesh, clone);
    auto* copy = DynamicCast<SurfaceMesh>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsLocked());
    EXPECT_EQ(copy->GetLevel(), 1);
    EXPECT_EQ(copy->GetTriangleQuantity(), 4);

    // Originals whose indices leave the vertices are refused.
    const ObjectPointer<SurfaceMesh> broken = FlatMesh(kTriangle, {0, 1, 2});
    // Only vertices 0 to 2 exist. The index is changed before the first subdivision, so SetLevel
    // has to find it when it reads the originals.
    broken->GetOriginalIndices()->GetIndices()[2] = 7;
    broken->SetLevel(1);
    EXPECT_EQ(broken->GetLevel(), 0);
}

TEST_F(SurfaceMeshTest, TheRecordKeepsOriginalsPatchesAndVertexPatches) {
    const ObjectPointer<SurfaceMesh> mesh = FlatMesh(kSquare, {0, 1, 2, 0, 2, 3}, true);
    mesh->SetLevel(1);
    const auto loaded = RoundTrip(mesh);
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = DynamicCast<SurfaceMesh>(loaded[0].Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->IsLocked());
    EXPECT_EQ(copy->GetLevel(), 1);
    EXPECT_EQ(copy->GetPatchQuantity(), 2);
    ASSERT_NE(copy->GetPatch(1), nullptr);
    // Both triangles used one patch when saved. Equal pointers after loading show that the patch
    // was restored once and linked twice.
    EXPECT_EQ(copy->GetPatch(0), copy->GetPatch(1));
    // One entry per current vertex: the square at level 1 has 9, so entry 8 belongs to a vertex
    // created by subdivision.
    ASSERT_EQ(copy->GetSurfaceInfo().size(), 9u);
    EXPECT_EQ(copy->GetSurfaceInfo()[8].Patch.Get(), copy->GetPatch(0));
    EXPECT_EQ(copy->GetSurfaceInfo()[8].Param, mesh->GetSurfaceInfo()[8].Param);
    // Going on from the loaded state shows that the originals, parameters and patches arrived in
    // usable form: 2 triangles * 4^2 = 32.
    copy->SetLevel(2);
    EXPECT_EQ(copy->GetTriangleQuantity(), 32);

    ObjectPointer<Object> clone;
    Object::Clone(mesh, clone);
    auto* twin = DynamicCast<SurfaceMesh>(clone.Get());
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->GetLevel(), 1);
    EXPECT_EQ(twin->GetTriangleQuantity(), 8);
    // The clone shares the original vertex buffer with its source instead of copying it, so
    // changing that buffer affects both.
    EXPECT_EQ(twin->GetOriginalVertices(), mesh->GetOriginalVertices());
}

}  // namespace
}  // namespace QOR
