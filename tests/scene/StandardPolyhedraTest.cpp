// The regular polyhedra and the subdivided icosahedron: counts, unit positions, normals and
// windings seen from outside (and reversed inside), spherical texture coordinates, the
// transformation after both, and the subdivided sphere closed around its centre.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "scene/BoundingVolume.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

// Generates polyhedra through StandardMesh and checks the raw buffers that come back. The solids
// go through one table of generator methods, so a single loop compares counts, positions, normals
// and index order for an outside and an inside generator. ExpectClosedAndOutward holds the
// topological check and is shared with the subdivided icosahedron. The fixture initializes the
// scene library before each test, and meshes are built only after that.
class StandardPolyhedraTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

Vector3f Normal(VertexBuffer& v, int i) {
    return Vector3f(v.Normal3(i)[0], v.Normal3(i)[1], v.Normal3(i)[2]);
}

// One table row: make is a pointer to a StandardMesh member, so the same row can be run on
// differently configured generators with (generator.*solid.make)().
struct Solid {
    const char* name;
    ObjectPointer<TriMesh> (StandardMesh::*make)();
    int vertices, triangles;
};
// The counts fit a closed triangulated surface, where triangles = 2 * vertices - 4. The
// dodecahedron's 12 pentagons are cut into 3 triangles each, which gives 36 = 2 * 20 - 4.
constexpr Solid SOLIDS[] = {
    {"Tetrahedron", &StandardMesh::Tetrahedron, 4, 4},
    {"Hexahedron", &StandardMesh::Hexahedron, 8, 12},
    {"Octahedron", &StandardMesh::Octahedron, 6, 8},
    {"Dodecahedron", &StandardMesh::Dodecahedron, 20, 36},
    {"Icosahedron", &StandardMesh::Icosahedron, 12, 20},
};

// Every triangle is counterclockwise seen from outside a solid around the origin, and
// every edge is shared by exactly two triangles running it in opposite directions.
void ExpectClosedAndOutward(const TriMesh& mesh) {
    // Keys are directed edges, so (3, 7) and (7, 3) are separate entries. Two neighbours with the
    // same winding run their common edge in one direction, and that entry then counts 2.
    std::map<std::pair<int, int>, int> edges;
    for (int t = 0; t < mesh.GetTriangleQuantity(); ++t) {
        int v[3];
        ASSERT_TRUE(mesh.GetVertexTriangle(t, v[0], v[1], v[2]));
        Triangle3f triangle;
        ASSERT_TRUE(mesh.GetModelTriangle(t, triangle));
        const Vector3f n = (triangle.V[1] - triangle.V[0]).Cross(triangle.V[2] - triangle.V[0]);
        // The sum of the corners is three times the centroid, and only its direction matters. The
        // test therefore holds only for solids that contain the origin; a flipped or zero-area
        // triangle fails it.
        EXPECT_GT(n.Dot(triangle.V[0] + triangle.V[1] + triangle.V[2]), 0.0f) << t;
        for (int k = 0; k < 3; ++k) ++edges[{v[k], v[(k + 1) % 3]}];
    }
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
        // A missing reverse entry means a hole: the edge belongs to one triangle only.
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second;
    }
}

TEST_F(StandardPolyhedraTest, UnitSolidsWithOutwardNormalsAndWindings) {
    StandardMesh outside(QOR::Test::FullLayout());
    StandardMesh inside(QOR::Test::FullLayout(), true);
    for (const Solid& solid : SOLIDS) {
        SCOPED_TRACE(solid.name);
        ObjectPointer<TriMesh> mesh = (outside.*solid.make)();
        VertexBuffer& v = *mesh->GetVertices();
        ASSERT_EQ(v.GetVertexQuantity(), solid.vertices);
        ASSERT_EQ(mesh->GetTriangleQuantity(), solid.triangles);
        for (int i = 0; i < solid.vertices; ++i) {
            EXPECT_NEAR(v.GetPosition(i).Length(), 1.0f, 1e-6f) << i;
            // Compared exactly, without a tolerance: on a unit solid around the origin the normal
            // is the position itself.
            EXPECT_EQ(Normal(v, i), v.GetPosition(i)) << i;
        }
        ExpectClosedAndOutward(*mesh);

        ObjectPointer<TriMesh> turned = (inside.*solid.make)();
        const int32_t* a = mesh->GetIndices()->GetIndices();
        const int32_t* b = turned->GetIndices()->GetIndices();
        // The inside generator keeps the first index of a triangle and swaps the other two, so (a,
        // b, c) becomes (a, c, b). This reverses the winding without renumbering vertices.
        for (int t = 0; t < solid.triangles; ++t) {
            EXPECT_EQ(b[3 * t], a[3 * t]);
            EXPECT_EQ(b[3 * t + 1], a[3 * t + 2]);
            EXPECT_EQ(b[3 * t + 2], a[3 * t + 1]);
        }
        EXPECT_EQ(Normal(*turned->GetVertices(), 0), Normal(v, 0)) << "normals stay outward";
    }
}

TEST_F(StandardPolyhedraTest, SphericalCoordinatesComeFromTheUntransformedSolid) {
    Transformation moved;
    moved.SetTranslate(Vector3f(5, 0, 0));
    moved.SetUniformScale(3.0f);
    // The casts give both list elements one type; a bare nullptr next to a pointer would leave the
    // initializer list's type undeducible.
    for (const Transformation* transformation : {static_cast<const Transformation*>(nullptr),
                                                 static_cast<const Transformation*>(&moved)}) {
        StandardMesh generator(QOR::Test::FullLayout(), false, transformation);
        ObjectPointer<TriMesh> octahedron = generator.Octahedron();
        VertexBuffer& v = *octahedron->GetVertices();
        // Each row is a vertex index followed by its expected u and v. The same rows serve both
        // passes, so the move and the scale must not reach the texture coordinates.
        const float expected[][3] = {
            {4, 0.5f, 0.0f}, {5, 0.5f, 1.0f}, {0, 0.5f, 0.5f}, {2, 0.75f, 0.5f}};
        for (const auto& e : expected) {
            const int i = int(e[0]);
            EXPECT_FLOAT_EQ(v.TCoord(0, i)[0], e[1]) << i;
            EXPECT_FLOAT_EQ(v.TCoord(0, i)[1], e[2]) << i;
        }
        const float scale = transformation ? 3.0f : 1.0f;
        // Vertex 2 is (0, 1, 0) on the plain solid. Scaling by 3 and then moving by (5, 0, 0)
        // gives (5, 3, 0), while its normal stays of unit length.
        EXPECT_EQ(v.GetPosition(2), Vector3f(transformation ? 5.0f : 0.0f, scale, 0.0f));
        EXPECT_EQ(Normal(v, 2), Vector3f(0, 1, 0));
    }
}

TEST_F(StandardPolyhedraTest, TheSubdividedIcosahedronIsAClosedSphere) {
    // With n subdivisions per edge the sphere has 10 * n * n + 2 points and 20 * n * n triangles:
    // n = 5 gives 252 and 500.
    struct Case {
        int subdivisions;
        float radius;
        int points, triangles;
    };
    // Fewer than one subdivision counts as one.
    const Case cases[] = {
        {0, 0.125f, 12, 20}, {1, 0.125f, 12, 20}, {2, 1.0f, 42, 80}, {5, 1.0f, 252, 500}};
    StandardMesh generator(QOR::Test::FullLayout());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subdivisions);
        ObjectPointer<TriMesh> sphere = generator.SubdividedIcosahedron(c.subdivisions, c.radius);
        ASSERT_NE(sphere, nullptr);
        VertexBuffer& v = *sphere->GetVertices();
        EXPECT_EQ(v.GetVertexQuantity(), c.points);
        EXPECT_EQ(sphere->GetTriangleQuantity(), c.triangles);
        EXPECT_EQ(v.GetAttributes().GetMaxTCoords(), 0) << "positions and normals only";
        for (int i = 0; i < v.GetVertexQuantity(); ++i) {
            EXPECT_NEAR(v.GetPosition(i).Length(), c.radius, 1e-6f) << i;
            // Smooth normals of the welded faces, close to the radial direction.
            EXPECT_NEAR(Normal(v, i).Length(), 1.0f, 1e-6f) << i;
            // The normal has unit length and the position has length radius, so dividing by radius
            // leaves the cosine between them. A value above 0.99 allows a tilt of about 8 degrees.
            EXPECT_GT(Normal(v, i).Dot(v.GetPosition(i)), 0.99f * c.radius) << i;
        }
        ExpectClosedAndOutward(*sphere);
        EXPECT_EQ(sphere->GetModelBound()->GetCenter(), Vector3f(0, 0, 0));
        EXPECT_EQ(sphere->GetModelBound()->GetRadius(), c.radius);
    }
}

}  // namespace
}  // namespace QOR
