// Triangle trees: a box query answers what a scan of every triangle's box finds, ascending,
// for lists and strips; absent triangles never, triangles with a coordinate that is not
// finite always; and a mesh's tree is made again after its buffers change, but not after
// reads.
#include "scene/TriangleTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "scene/TriMesh.h"
#include "scene/TriStrip.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeIndices;
using Test::MakeTriMesh;
using Test::MakeVertices;

struct QueryBox {
    float low[3], high[3];
};

// A rolling grid of side x side quads, two triangles each, with coordinates that repeat
// (many triangles share a box side with a query box exactly).
std::vector<Vector3f> GridPositions(int side) {
    std::vector<Vector3f> points;
    for (int i = 0; i <= side; ++i) {
        for (int k = 0; k <= side; ++k)
            points.emplace_back(float(i), std::round(2.0f * std::sin(0.7f * i + 0.3f * k)),
                                float(k));
    }
    return points;
}

std::vector<int> GridList(int side) {
    std::vector<int> indices;
    for (int i = 0; i < side; ++i) {
        for (int k = 0; k < side; ++k) {
            const int a = i * (side + 1) + k, b = a + 1, c = a + side + 1, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    }
    return indices;
}

// The triangles whose three positions are not all beyond one side of the box, by a scan.
std::vector<int32_t> Scan(const Triangles& mesh, const QueryBox& box) {
    std::vector<int32_t> found;
    for (int t = 0; t < mesh.GetTriangleQuantity(); ++t) {
        Triangle3f triangle;
        if (!mesh.GetModelTriangle(t, triangle)) continue;
        bool misses = false;
        for (int a = 0; a < 3; ++a) {
            const float low = std::min({triangle.V[0][a], triangle.V[1][a], triangle.V[2][a]});
            const float high = std::max({triangle.V[0][a], triangle.V[1][a], triangle.V[2][a]});
            misses = misses || high < box.low[a] || low > box.high[a];
        }
        if (!misses) found.push_back(t);
    }
    return found;
}

std::vector<int32_t> Query(Triangles& mesh, const QueryBox& box) {
    std::vector<int32_t> found = {-7};  // answers are appended to what the vector holds
    mesh.GetTriangleTree().Query(box.low, box.high, found);
    EXPECT_EQ(found.front(), -7);
    found.erase(found.begin());
    return found;
}

const std::vector<QueryBox> BOXES = {
    {{3.2f, -1.0f, 4.1f}, {4.7f, 1.0f, 5.5f}},       // a few triangles
    {{5.0f, -5.0f, 5.0f}, {5.0f, 5.0f, 5.0f}},       // a line through a grid point: closed
    {{2.0f, 2.0f, 0.0f}, {9.0f, 2.0f, 12.0f}},       // flat, at the top height
    {{-100, -100, -100}, {100, 100, 100}},           // everything
    {{20.0f, 0.0f, 20.0f}, {21.0f, 1.0f, 21.0f}},    // nothing
    {{6.5f, -3.0f, -1.0f}, {6.5001f, 3.0f, 13.0f}},  // a thin slab across
};

class TriangleTreeTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

TEST_F(TriangleTreeTest, QueriesAnswerWhatAScanFinds) {
    constexpr int SIDE = 12;
    ObjectPointer<TriMesh> list = MakeTriMesh(GridPositions(SIDE), GridList(SIDE));
    // A strip along the first row of the grid: its odd triangles swap their last two corners.
    ObjectPointer<TriStrip> strip = new TriStrip;
    strip->SetVertices(MakeVertices(GridPositions(SIDE)));
    std::vector<int> row;
    for (int i = 0; i <= SIDE; ++i) row.insert(row.end(), {i * (SIDE + 1), i * (SIDE + 1) + 1});
    strip->SetIndices(MakeIndices(row));
    for (Triangles* mesh :
         {static_cast<Triangles*>(list.Get()), static_cast<Triangles*>(strip.Get())}) {
        EXPECT_EQ(mesh->GetTriangleTree().GetTriangleQuantity(), mesh->GetTriangleQuantity());
        for (size_t b = 0; b < BOXES.size(); ++b) {
            const std::vector<int32_t> expected = Scan(*mesh, BOXES[b]);
            EXPECT_EQ(Query(*mesh, BOXES[b]), expected) << "box " << b;
        }
    }
    EXPECT_EQ(Query(*list, BOXES[3]).size(), size_t(2 * SIDE * SIDE));
    EXPECT_TRUE(Query(*list, BOXES[4]).empty());
}

TEST_F(TriangleTreeTest, AbsentTrianglesNeverAndUnboundedOnesAlwaysAnswer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Vector3f> points = GridPositions(2);
    points.emplace_back(nan, 0.0f, 0.0f);
    const int unbounded = int(points.size()) - 1;
    // Triangle 0 names a vertex the buffer lacks, triangle 1 the point that is not a number.
    std::vector<int> indices = {0, 1, 99, 0, 1, unbounded, 0, 1, -1};
    const std::vector<int> grid = GridList(2);
    indices.insert(indices.end(), grid.begin(), grid.end());
    ObjectPointer<TriMesh> mesh = MakeTriMesh(points, indices);
    EXPECT_EQ(mesh->GetTriangleTree().GetTriangleQuantity(), 1 + 8);
    EXPECT_EQ(Query(*mesh, BOXES[4]), (std::vector<int32_t>{1})) << "far away";
    const std::vector<int32_t> all = Query(*mesh, BOXES[3]);
    EXPECT_EQ(all, (std::vector<int32_t>{1, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// The tree is made again after each way its buffers can change, and only then.
TEST_F(TriangleTreeTest, ATreeFollowsItsBuffers) {
    constexpr int SIDE = 4;
    const QueryBox farBox = {{50, 50, 50}, {51, 51, 51}};
    struct Change {
        const char* name;
        std::function<void(TriMesh&)> apply;
        std::vector<int32_t> near;  // the triangles then near the far point
    };
    // Vertex 0 is a corner of triangles 0 and 1.
    const std::vector<Change> changes = {
        {"a position written",
         [](TriMesh& m) {
             float* p = m.GetVertices()->Position3(0);
             p[0] = p[1] = p[2] = 50.5f;
         },
         {0, 1}},
        {"the raw floats written",
         [](TriMesh& m) {
             float* p = m.GetVertices()->GetData() + m.GetVertices()->GetAttributes().GetPOffset();
             p[0] = p[1] = p[2] = 50.5f;
         },
         {0, 1}},
        {"an index rewritten",
         [](TriMesh& m) {
             const int far = m.GetVertices()->GetVertexQuantity() - 1;
             m.GetIndices()->GetIndices()[0] = far;
         },
         {0}},
        {"a new vertex buffer",
         [](TriMesh& m) {
             std::vector<Vector3f> points = GridPositions(SIDE);
             points[0] = Vector3f(50.5f, 50.5f, 50.5f);
             m.SetVertices(MakeVertices(points));
         },
         {0, 1}},
    };
    for (const auto& [name, change, near] : changes) {
        std::vector<Vector3f> points = GridPositions(SIDE);
        points.emplace_back(50.5f, 50.5f, 50.5f);  // used by no triangle at first
        ObjectPointer<TriMesh> mesh = MakeTriMesh(points, GridList(SIDE));
        EXPECT_TRUE(Query(*mesh, farBox).empty()) << name;
        const TriangleTree* first = &mesh->GetTriangleTree();
        // Reads leave the tree current.
        Triangle3f triangle;
        int a, b, c;
        EXPECT_TRUE(mesh->GetModelTriangle(3, triangle));
        EXPECT_TRUE(mesh->GetVertexTriangle(3, a, b, c));
        EXPECT_TRUE(first->IsCurrentFor(*mesh)) << name;

        change(*mesh);
        EXPECT_FALSE(first->IsCurrentFor(*mesh)) << name;
        EXPECT_EQ(Query(*mesh, farBox), near) << name;
        EXPECT_TRUE(mesh->GetTriangleTree().IsCurrentFor(*mesh)) << name;
    }

    // Fewer indices in use: the last triangles leave the tree.
    ObjectPointer<TriMesh> mesh = MakeTriMesh(GridPositions(SIDE), GridList(SIDE));
    EXPECT_EQ(Query(*mesh, BOXES[3]).size(), size_t(2 * SIDE * SIDE));
    mesh->GetIndices()->SetIndexQuantity(6);
    EXPECT_EQ(Query(*mesh, BOXES[3]), (std::vector<int32_t>{0, 1}));
}

}  // namespace
}  // namespace QOR
