// Parts under a renderer's vertex limit: the splits of the reference cases, every limit
// (1 to 3 included) covering the mesh's triangles in order within the limit, the renderer's
// selection order, refused selections, and a part set that follows replaced or changed
// buffers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "scene/TriMesh.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeTriMesh;
using Test::ModelTriangles;

class TrianglePartsTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// n disjoint triangles, vertex k at (k, k mod 3, 0).
ObjectPointer<TriMesh> DisjointTriangles(int n) {
    std::vector<Vector3f> positions;
    std::vector<int> indices;
    for (int k = 0; k < 3 * n; ++k) {
        positions.emplace_back(float(k), float(k % 3), 0.0f);
        indices.push_back(k);
    }
    return MakeTriMesh(positions, indices);
}

struct Part {
    int vertices;
    std::vector<std::vector<Vector3f>> triangles;
};

// Every part as the renderer draws it: its vertex count and its triangles' positions.
std::vector<Part> DrawParts(TriMesh& mesh) {
    std::vector<Part> parts;
    for (int i = 0; i < mesh.GetPartQuantity(); ++i) {
        EXPECT_TRUE(mesh.SelectPart(i));
        parts.push_back({mesh.GetVertices()->GetVertexQuantity(), ModelTriangles(mesh)});
    }
    if (!parts.empty()) EXPECT_TRUE(mesh.SelectPart(-1));
    return parts;
}

TEST_F(TrianglePartsTest, ReferenceSplitsOfFourDisjointTriangles) {
    struct Case {
        int limit;
        std::vector<int> partVertices;
        std::vector<int> partTriangles;
    };
    // Limit 6: each closed part holds the corners of the triangle that filled it; the last
    // corner of the last triangle fills part 2, which then takes that triangle too.
    const Case cases[] = {{6, {6, 6, 6}, {1, 1, 2}}, {7, {7, 6}, {2, 2}}, {12, {}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        ObjectPointer<TriMesh> mesh = DisjointTriangles(4);
        EXPECT_EQ(mesh->GetPartQuantity(), -1);
        EXPECT_EQ(mesh->BuildParts(c.limit), int(c.partVertices.size()));
        const std::vector<Part> parts = DrawParts(*mesh);
        ASSERT_EQ(parts.size(), c.partVertices.size());
        std::vector<std::vector<Vector3f>> drawn;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].vertices, c.partVertices[i]);
            EXPECT_EQ(int(parts[i].triangles.size()), c.partTriangles[i]);
            drawn.insert(drawn.end(), parts[i].triangles.begin(), parts[i].triangles.end());
        }
        if (!parts.empty()) EXPECT_EQ(drawn, ModelTriangles(*mesh));
        // Computed once: another limit answers the same.
        EXPECT_EQ(mesh->BuildParts(3), int(c.partVertices.size()));
        EXPECT_EQ(mesh->GetPartQuantity(), int(c.partVertices.size()));
    }
}

TEST_F(TrianglePartsTest, EveryLimitCoversTheTrianglesInOrderWithinTheLimit) {
    // A strip-like grid mesh whose triangles share vertices, in a shuffled vertex order.
    std::mt19937 random(7);
    const int columns = 9;
    std::vector<int> order(2 * (columns + 1));
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<Vector3f> positions(order.size());
    for (int i = 0; i <= columns; ++i) {
        positions[size_t(order[size_t(i)])] = Vector3f(float(i), 0.0f, 0.0f);
        positions[size_t(order[size_t(i + columns + 1)])] = Vector3f(float(i), 1.0f, 0.0f);
    }
    std::vector<int> indices;
    for (int i = 0; i < columns; ++i) {
        const int a = order[size_t(i)], b = order[size_t(i + 1)];
        const int c = order[size_t(i + columns + 1)], d = order[size_t(i + columns + 2)];
        indices.insert(indices.end(), {a, b, d, a, d, c});
    }
    for (int limit = -1; limit <= 21; ++limit) {
        SCOPED_TRACE(limit);
        ObjectPointer<TriMesh> mesh = MakeTriMesh(positions, indices);
        const int count = mesh->BuildParts(limit);
        if (limit >= int(positions.size())) {
            EXPECT_EQ(count, 0);
            continue;
        }
        ASSERT_GT(count, 0);
        std::vector<std::vector<Vector3f>> drawn;
        for (const Part& part : DrawParts(*mesh)) {
            // Limits 1 and 2 hold a triangle: they count as 3.
            if (limit > 0) EXPECT_LE(part.vertices, std::max(limit, 3));
            drawn.insert(drawn.end(), part.triangles.begin(), part.triangles.end());
        }
        EXPECT_EQ(drawn, ModelTriangles(*mesh));
        if (limit <= 0) EXPECT_EQ(count, 1);
    }
}

TEST_F(TrianglePartsTest, SelectionOrderRestoresTheMeshAndRefusesWhatDoesNotExist) {
    ObjectPointer<TriMesh> mesh = DisjointTriangles(4);
    VertexBuffer* vertices = mesh->GetVertices();
    IndexBuffer* indices = mesh->GetIndices();
    EXPECT_FALSE(mesh->SelectPart(0)) << "no parts yet";
    ASSERT_EQ(mesh->BuildParts(6), 3);
    EXPECT_FALSE(mesh->SelectPart(-1)) << "nothing selected";
    EXPECT_FALSE(mesh->SelectPart(3));
    EXPECT_EQ(mesh->GetVertices(), vertices);
    // Starting at another part, or selecting one twice, still keeps the mesh.
    ASSERT_TRUE(mesh->SelectPart(2));
    ASSERT_TRUE(mesh->SelectPart(0));
    ASSERT_TRUE(mesh->SelectPart(0));
    EXPECT_NE(mesh->GetVertices(), vertices);
    EXPECT_EQ(mesh->GetPartQuantity(), 3) << "a selected part does not make the set stale";
    ASSERT_TRUE(mesh->SelectPart(-1));
    EXPECT_EQ(mesh->GetVertices(), vertices);
    EXPECT_EQ(mesh->GetIndices(), indices);
    EXPECT_FALSE(mesh->SelectPart(-1));
}

TEST_F(TrianglePartsTest, UnsplitAndEmptyMeshes) {
    ObjectPointer<TriMesh> small = DisjointTriangles(2);
    EXPECT_EQ(small->BuildParts(6), 0);
    EXPECT_EQ(small->GetPartQuantity(), 0);
    EXPECT_FALSE(small->SelectPart(0));

    // More vertices than the limit but no index buffer: one empty part.
    ObjectPointer<TriMesh> bare = DisjointTriangles(2);
    bare->SetIndices(nullptr);
    ASSERT_EQ(bare->BuildParts(4), 1);
    ASSERT_TRUE(bare->SelectPart(0));
    EXPECT_EQ(bare->GetVertices()->GetVertexQuantity(), 0);
    EXPECT_EQ(bare->GetIndices()->GetIndexQuantity(), 0);
    EXPECT_TRUE(bare->SelectPart(-1));

    // Triangles that leave the vertex buffer are drawn in no part.
    ObjectPointer<TriMesh> hostile = MakeTriMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                                                 {0, 1, 2, 0, 9, 2, -1, 2, 3, 1, 3, 2});
    ASSERT_EQ(hostile->BuildParts(3), 2);
    const std::vector<Part> parts = DrawParts(*hostile);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].triangles.size() + parts[1].triangles.size(), 2u);
}

TEST_F(TrianglePartsTest, PartsFollowReplacedOrChangedBuffers) {
    ObjectPointer<TriMesh> mesh = DisjointTriangles(4);
    ASSERT_EQ(mesh->BuildParts(6), 3);
    // A weld makes new buffers: the parts of the old ones are not drawn.
    mesh->WeldVertices(0.0f);
    EXPECT_EQ(mesh->GetPartQuantity(), -1);
    EXPECT_EQ(mesh->BuildParts(7), 2);

    // Positions changed in place and announced by the model-space update.
    mesh->GetVertices()->Position3(0)[2] = 5.0f;
    mesh->UpdateMS(false);
    EXPECT_EQ(mesh->GetPartQuantity(), -1);
    ASSERT_EQ(mesh->BuildParts(7), 2);
    ASSERT_TRUE(mesh->SelectPart(0));
    EXPECT_EQ(mesh->GetVertices()->GetPosition(0).z, 5.0f);
    EXPECT_TRUE(mesh->SelectPart(-1));
}

}  // namespace
}  // namespace QOR
