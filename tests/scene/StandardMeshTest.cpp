// Standard meshes: vertex and triangle counts of every shape, outside and inside; the
// literal rectangle, disk and box; normals that point out of (or into) the curved shapes
// and agree with the triangles' winding; texture coordinates; the bounds each shape sets;
// the transformation; refused counts and texture units of one channel.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "scene/BoundingVolume.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "support/LogCapture.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

class StandardMeshTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }

    // Positions, normals and one texture unit of two channels.
    static Attributes Full() { return QOR::Test::FullLayout(); }
};

Vector3f Normal(TriMesh& mesh, int v) {
    const float* n = mesh.GetVertices()->Normal3(v);
    return Vector3f(n[0], n[1], n[2]);
}

// Equal values (0 and -0 alike).
void ExpectSame(const Vector3f& a, const Vector3f& b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

struct Shape {
    const char* name;
    std::function<ObjectPointer<TriMesh>(StandardMesh&)> make;
    int vertices;
    int triangles;
    // Where "out of the shape" points at a vertex, or null for flat shapes.
    std::function<Vector3f(const Vector3f& position)> outward;
};

std::vector<Shape> Shapes() {
    auto radial = [](const Vector3f& p) { return p; };
    auto tube = [](const Vector3f& p) { return Vector3f(p.x, p.y, 0.0f); };
    auto torus = [](const Vector3f& p) {
        Vector3f ring(p.x, p.y, 0.0f);
        ring.Normalize();
        return p - 3.0f * ring;
    };
    return {
        {"Rectangle(4,3)", [](StandardMesh& g) { return g.Rectangle(4, 3, 2, 1); }, 12, 12,
         nullptr},
        {"Disk(3,5)", [](StandardMesh& g) { return g.Disk(3, 5, 2); }, 11, 15, nullptr},
        {"Box welded", [](StandardMesh& g) { return g.Box(1, 2, 3, true); }, 8, 12, radial},
        {"Box", [](StandardMesh& g) { return g.Box(1, 2, 3, false); }, 24, 12, radial},
        {"Sphere(6,8)", [](StandardMesh& g) { return g.Sphere(6, 8, 2); }, 38, 64, radial},
        {"Torus(8,6)", [](StandardMesh& g) { return g.Torus(8, 6, 3, 1); }, 63, 96, torus},
        {"Cylinder open(4,8)", [](StandardMesh& g) { return g.Cylinder(4, 8, 1, 4, true); }, 36, 48,
         tube},
        {"Cylinder closed(5,8)", [](StandardMesh& g) { return g.Cylinder(5, 8, 1, 4, false); }, 29,
         48, radial},
    };
}

TEST_F(StandardMeshTest, ShapesHaveTheirCountsAndFaceTheirSide) {
    for (bool inside : {false, true}) {
        StandardMesh generator(Full(), inside);
        for (const Shape& shape : Shapes()) {
            SCOPED_TRACE(std::string(shape.name) + (inside ? " inside" : ""));
            const ObjectPointer<TriMesh> mesh = shape.make(generator);
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), shape.vertices);
            EXPECT_EQ(mesh->GetTriangleQuantity(), shape.triangles);
            if (!shape.outward) continue;
            const float side = inside ? -1.0f : 1.0f;
            for (int t = 0; t < mesh->GetTriangleQuantity(); ++t) {
                Triangle3f tri;
                ASSERT_TRUE(mesh->GetModelTriangle(t, tri));
                const Vector3f centre = (tri.V[0] + tri.V[1] + tri.V[2]) * (1.0f / 3.0f);
                const Vector3f face = (tri.V[1] - tri.V[0]).Cross(tri.V[2] - tri.V[0]);
                if (face.Length() < 1e-6f) continue;
                EXPECT_GT(side * face.Dot(shape.outward(centre)), 0.0f) << "triangle " << t;
            }
            for (int v = 0; v < mesh->GetVertices()->GetVertexQuantity(); ++v) {
                const Vector3f n = Normal(*mesh, v);
                EXPECT_NEAR(n.Length(), 1.0f, 1e-5f) << "vertex " << v;
                EXPECT_GT(side * n.Dot(shape.outward(mesh->GetVertices()->GetPosition(v))), 0.0f)
                    << "vertex " << v;
            }
        }
    }
}

TEST_F(StandardMeshTest, TheRectangleAndTheDiskAreLaidOutAsGiven) {
    StandardMesh generator(Full());
    const ObjectPointer<TriMesh> rectangle = generator.Rectangle(2, 2, 1, 1);
    const Vector3f positions[4] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    const float tcoords[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int v = 0; v < 4; ++v) {
        ExpectSame(rectangle->GetVertices()->GetPosition(v), positions[v]);
        EXPECT_EQ(rectangle->GetVertices()->TCoord(0, v)[0], tcoords[v][0]);
        EXPECT_EQ(rectangle->GetVertices()->TCoord(0, v)[1], tcoords[v][1]);
        ExpectSame(Normal(*rectangle, v), Vector3f(0, 0, 1));
    }
    const int32_t* r = rectangle->GetIndices()->GetIndices();
    EXPECT_EQ(std::vector<int32_t>(r, r + 6), (std::vector<int32_t>{0, 1, 3, 0, 3, 2}));

    const ObjectPointer<TriMesh> disk = generator.Disk(2, 4, 1);
    const int32_t* d = disk->GetIndices()->GetIndices();
    EXPECT_EQ(std::vector<int32_t>(d, d + 12),
              (std::vector<int32_t>{0, 4, 1, 0, 1, 2, 0, 2, 3, 0, 3, 4}));
    EXPECT_EQ(disk->GetVertices()->TCoord(0, 0)[0], 0.5f);
    EXPECT_NEAR(disk->GetVertices()->GetPosition(2).y, 1.0f, 1e-6f);
}

TEST_F(StandardMeshTest, TheBoxFollowsItsTables) {
    StandardMesh outside(Full());
    const ObjectPointer<TriMesh> welded = outside.Box(1, 2, 3, true);
    ExpectSame(welded->GetVertices()->GetPosition(6), Vector3f(1, 2, 3));
    EXPECT_EQ(welded->GetVertices()->TCoord(0, 0)[0], 0.25f);
    EXPECT_EQ(welded->GetVertices()->TCoord(0, 0)[1], 0.75f);
    const int32_t* w = welded->GetIndices()->GetIndices();
    EXPECT_EQ(std::vector<int32_t>(w, w + 3), (std::vector<int32_t>{0, 2, 1}));

    const ObjectPointer<TriMesh> faces = outside.Box(1, 2, 3, false);
    // Corner 5 (+x, -y, +z) at vertices 5, 13 and 21; vertex 13 takes (0, 0) of the +x face.
    for (int v : {5, 13, 21}) ExpectSame(faces->GetVertices()->GetPosition(v), Vector3f(1, -2, 3));
    EXPECT_EQ(faces->GetVertices()->TCoord(0, 13)[0], 0.0f);
    ExpectSame(Normal(*faces, 13), Vector3f(1, 0, 0));

    // Inside and welded: every triangle reversed, the normals derived from them.
    StandardMesh inside(Full(), true);
    const ObjectPointer<TriMesh> reversed = inside.Box(1, 2, 3, true);
    const int32_t* i = reversed->GetIndices()->GetIndices();
    for (int k = 0; k < 36; k += 3) {
        EXPECT_EQ(i[k], w[k]);
        EXPECT_EQ(i[k + 1], w[k + 2]);
        EXPECT_EQ(i[k + 2], w[k + 1]);
    }
    EXPECT_LT(Normal(*reversed, 6).x, 0.0f);

    // Both out-pointers: the buffers and no mesh; one of them: a mesh and nothing stored.
    ObjectPointer<VertexBuffer> vertices;
    ObjectPointer<IndexBuffer> indices;
    EXPECT_EQ(outside.Box(1, 1, 1, true, &vertices, &indices), nullptr);
    EXPECT_EQ(vertices->GetVertexQuantity(), 8);
    EXPECT_EQ(indices->GetIndexQuantity(), 36);
    ObjectPointer<VertexBuffer> alone;
    EXPECT_NE(outside.Box(1, 1, 1, true, &alone, nullptr), nullptr);
    EXPECT_EQ(alone, nullptr);
}

TEST_F(StandardMeshTest, CurvedShapesSetTheirBoundsAndTextureCoordinates) {
    Transformation moved;
    moved.SetTranslate(Vector3f(10, 0, 0));
    moved.SetUniformScale(3);
    StandardMesh generator(Full(), false, &moved);
    // The sphere's bound is the untransformed sphere, whatever the transformation.
    const ObjectPointer<TriMesh> sphere = generator.Sphere(3, 4, 2);
    ExpectSame(sphere->GetModelBound()->GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(sphere->GetModelBound()->GetRadius(), 2.0f);
    // One slice at z = 0: 2n triangles, every vertex moved by the transformation.
    EXPECT_EQ(sphere->GetTriangleQuantity(), 8);
    EXPECT_NEAR(sphere->GetVertices()->GetPosition(0).x, 16.0f, 1e-5f);
    // A torus keeps the box its vertices give.
    const ObjectPointer<TriMesh> torus = generator.Torus(8, 6, 3, 1);
    EXPECT_EQ(torus->GetModelBound()->GetBVType(), BoundingVolume::BV_BOX);
    EXPECT_NEAR(torus->GetModelBound()->GetCenter().x, 10.0f, 1e-4f);

    StandardMesh plain(Full());
    const ObjectPointer<TriMesh> cylinder = plain.Cylinder(5, 8, 1, 4, false);
    VertexBuffer& v = *cylinder->GetVertices();
    EXPECT_EQ(v.GetPosition(v.GetVertexQuantity() - 2).z, -2.0f);
    EXPECT_EQ(v.GetPosition(v.GetVertexQuantity() - 1).z, 2.0f);
    // The lowest and highest rings on the caps, every ring on the cylinder's surface.
    EXPECT_NEAR(v.GetPosition(0).z, -2.0f, 1e-5f);
    EXPECT_NEAR(v.GetPosition(2 * 9).z, 2.0f, 1e-5f);
    for (int i = 0; i < v.GetVertexQuantity() - 2; ++i) {
        const Vector3f p = v.GetPosition(i);
        EXPECT_NEAR(p.x * p.x + p.y * p.y, 1.0f, 1e-5f) << i;
    }
    // Texture coordinates span [0, 1]; each ring's repeated vertex takes u = 1.
    const ObjectPointer<TriMesh> tube = plain.Cylinder(3, 4, 1, 2, true);
    EXPECT_EQ(tube->GetVertices()->TCoord(0, 4)[0], 1.0f);
    EXPECT_EQ(tube->GetVertices()->TCoord(0, 4)[1], 0.0f);
    EXPECT_EQ(tube->GetVertices()->TCoord(0, 14)[1], 1.0f);
}

TEST_F(StandardMeshTest, CountsWithoutAShapeAreRefused) {
    QOR::Test::LogCapture log;
    StandardMesh generator(Full());
    EXPECT_EQ(generator.Rectangle(1, 5, 1, 1), nullptr);
    EXPECT_NE(log.Last().find("Rectangle: both sample counts must be at least 2"),
              std::string::npos);
    EXPECT_EQ(generator.Disk(2, 0, 1), nullptr);
    EXPECT_EQ(generator.Sphere(2, 8, 1), nullptr);
    EXPECT_EQ(generator.Torus(8, -3, 2, 1), nullptr);
    EXPECT_EQ(generator.Cylinder(1, 8, 1, 1, true), nullptr);
    // A closed cylinder maps its lowest and highest rings onto the caps: three samples give
    // one ring.
    EXPECT_EQ(generator.Cylinder(3, 8, 1, 1, false), nullptr);
    EXPECT_EQ(generator.Rectangle(1 << 13, 1 << 13, 1, 1), nullptr);
    EXPECT_NE(log.Last().find("more than 16777216"), std::string::npos);
}

TEST_F(StandardMeshTest, AUnitOfOneChannelTakesTheFirstCoordinate) {
    Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetTChannels(0, 1);
    attributes.SetTChannels(2, 2);
    StandardMesh generator(attributes);
    // The last vertex's unit 2 follows unit 0 in the buffer: a second value written into a
    // one-channel unit would land there, or past the array.
    const ObjectPointer<TriMesh> rectangle = generator.Rectangle(2, 2, 1, 1);
    VertexBuffer& v = *rectangle->GetVertices();
    EXPECT_EQ(v.TCoord(0, 3)[0], 1.0f);
    EXPECT_EQ(v.TCoord(2, 3)[0], 1.0f);
    EXPECT_EQ(v.TCoord(2, 3)[1], 1.0f);
    EXPECT_EQ(v.TCoord(2, 2)[0], 0.0f);
    EXPECT_EQ(v.TCoord(2, 2)[1], 1.0f);
    for (const Shape& shape : Shapes()) EXPECT_NE(shape.make(generator), nullptr) << shape.name;
}

}  // namespace
}  // namespace QOR
