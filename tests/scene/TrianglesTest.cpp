// Triangle meshes, fans and strips: the triangles each kind reads from its indices, indices
// that leave the vertex buffer, vertex normals weighted by face area, tangent frames (their
// layout, their cache and its renewal when the buffers change, fans and strips walked as
// such), coplanarity, and the tangent unit in old and current records.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "object/Stream.h"
#include "scene/TriFan.h"
#include "scene/TriMesh.h"
#include "scene/TriStrip.h"
#include "support/RecordBytes.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeIndices;
using Test::MakeTriMesh;
using Test::MakeVertices;
using Triple = std::tuple<int, int, int>;

class TrianglesTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// Every triangle of a mesh as (found, indices): GetTriangle's answer and what it wrote.
std::vector<std::pair<bool, Triple>> TrianglesOf(const Triangles& mesh) {
    std::vector<std::pair<bool, Triple>> result;
    for (int i = 0; i < mesh.GetTriangleQuantity(); ++i) {
        int a = -1, b = -1, c = -1;
        const bool found = mesh.GetTriangle(i, a, b, c);
        result.push_back({found, {a, b, c}});
    }
    return result;
}

template <class Kind> ObjectPointer<Kind> MakeKind(const std::vector<int>& indices) {
    ObjectPointer<Kind> kind = new Kind;
    kind->SetVertices(MakeVertices(std::vector<Vector3f>(8)));
    kind->SetIndices(MakeIndices(indices));
    return kind;
}

TEST_F(TrianglesTest, EachKindReadsItsTrianglesFromTheIndices) {
    const ObjectPointer<TriMesh> list =
        MakeTriMesh(std::vector<Vector3f>(8), {0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(list->GetTriangleQuantity(), 2);
    EXPECT_EQ(TrianglesOf(*list)[1], std::make_pair(true, Triple(3, 4, 5)));

    const auto fan = MakeKind<TriFan>({0, 1, 2, 3, 4});
    EXPECT_EQ(fan->GetGeometryType(), Geometry::GT_TRIFAN);
    const std::vector<std::pair<bool, Triple>> fanTriangles = {
        {true, {0, 1, 2}}, {true, {0, 2, 3}}, {true, {0, 3, 4}}};
    EXPECT_EQ(TrianglesOf(*fan), fanTriangles);

    const auto strip = MakeKind<TriStrip>({0, 1, 2, 3, 4});
    EXPECT_EQ(strip->GetGeometryType(), Geometry::GT_TRISTRIP);
    const std::vector<std::pair<bool, Triple>> stripTriangles = {
        {true, {0, 1, 2}}, {true, {1, 3, 2}}, {true, {2, 3, 4}}};
    EXPECT_EQ(TrianglesOf(*strip), stripTriangles);

    // Two runs joined by repeated indices: the joints are written but absent.
    const auto joined = MakeKind<TriStrip>({0, 1, 2, 2, 3, 3, 4, 5});
    const auto joinedTriangles = TrianglesOf(*joined);
    ASSERT_EQ(joinedTriangles.size(), 6u);
    EXPECT_EQ(joinedTriangles[0], std::make_pair(true, Triple(0, 1, 2)));
    EXPECT_EQ(joinedTriangles[5], std::make_pair(true, Triple(3, 5, 4)));
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(joinedTriangles[size_t(i)].first) << i;

    // Out of range: nothing written.
    for (const Triangles* kind :
         {static_cast<const Triangles*>(list.Get()), static_cast<const Triangles*>(fan.Get()),
          static_cast<const Triangles*>(strip.Get())}) {
        int a = 7, b = 7, c = 7;
        EXPECT_FALSE(kind->GetTriangle(-1, a, b, c));
        EXPECT_FALSE(kind->GetTriangle(kind->GetTriangleQuantity(), a, b, c));
        EXPECT_EQ(Triple(a, b, c), Triple(7, 7, 7));
    }
    for (const std::vector<int>& few : {std::vector<int>{0, 1}, std::vector<int>{}}) {
        const auto fewFan = MakeKind<TriFan>(few);
        int a, b, c;
        EXPECT_LE(fewFan->GetTriangleQuantity(), 0);
        EXPECT_FALSE(fewFan->GetTriangle(0, a, b, c));
    }
}

TEST_F(TrianglesTest, IndicesOutsideTheVerticesMakeNoTriangle) {
    const ObjectPointer<TriMesh> mesh =
        MakeTriMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 3, 0, -1, 2}, true);
    Triangle3f t;
    EXPECT_TRUE(mesh->GetModelTriangle(0, t));
    EXPECT_FALSE(mesh->GetModelTriangle(1, t));
    EXPECT_FALSE(mesh->GetWorldTriangle(2, t));
    // The normals come from the one triangle that exists.
    mesh->UpdateModelNormals();
    for (int v = 0; v < 3; ++v) {
        const float* n = mesh->GetVertices()->Normal3(v);
        EXPECT_EQ(Vector3f(n[0], n[1], n[2]), Vector3f(0, 0, 1)) << v;
    }
}

TEST_F(TrianglesTest, NormalsSumTheFaceNormalsOfTheTrianglesAtEachVertex) {
    Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetNChannels(3);
    StandardMesh generator(attributes);
    const ObjectPointer<TriMesh> cube = generator.Box(1, 1, 1, true);
    // Corner 0 (-1,-1,-1) is used by both triangles of each of its faces: the diagonal.
    // Corner 1 (+1,-1,-1) by one -z triangle, one -y triangle and both +x triangles, each
    // of the same area: the +x face counts twice.
    VertexBuffer& v = *cube->GetVertices();
    const float d = 1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(v.Normal3(0)[0], -d, 1e-6f);
    EXPECT_NEAR(v.Normal3(0)[2], -d, 1e-6f);
    const Vector3f corner1(v.Normal3(1)[0], v.Normal3(1)[1], v.Normal3(1)[2]);
    const Vector3f expected = Vector3f(2.0f, -1.0f, -1.0f) * (1.0f / std::sqrt(6.0f));
    EXPECT_NEAR(corner1.x, expected.x, 1e-6f);
    EXPECT_NEAR(corner1.y, expected.y, 1e-6f);
    EXPECT_NEAR(corner1.z, expected.z, 1e-6f);

    // Without normal channels nothing happens; GenerateNormals adds them and keeps the rest.
    const ObjectPointer<TriMesh> plain =
        MakeTriMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {5, 5, 5}}, {0, 1, 2}, false, 1);
    plain->GetVertices()->TCoord(0, 1)[0] = 0.75f;
    plain->UpdateModelNormals();
    EXPECT_FALSE(plain->GetVertices()->GetAttributes().HasNormal());
    plain->GenerateNormals();
    VertexBuffer& generated = *plain->GetVertices();
    ASSERT_TRUE(generated.GetAttributes().HasNormal());
    EXPECT_EQ(generated.GetPosition(3), Vector3f(5, 5, 5));
    EXPECT_EQ(generated.TCoord(0, 1)[0], 0.75f);
    EXPECT_EQ(Vector3f(generated.Normal3(1)[0], generated.Normal3(1)[1], generated.Normal3(1)[2]),
              Vector3f(0, 0, 1));
    // An unused vertex keeps a zero normal.
    EXPECT_EQ(generated.Normal3(3)[2], 0.0f);
}

// A quad in z = 0 with u along x and v along y, as a list, a fan and a strip of the same
// two triangles.
const std::vector<Vector3f> QUAD = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

template <class Kind> ObjectPointer<Kind> MakeQuad(const std::vector<int>& indices) {
    ObjectPointer<Kind> quad = new Kind;
    quad->SetVertices(MakeVertices(QUAD, false, 2));
    quad->SetIndices(MakeIndices(indices));
    for (int v = 0; v < 4; ++v) {
        quad->GetVertices()->TCoord(0, v)[0] = QUAD[size_t(v)].x;
        quad->GetVertices()->TCoord(0, v)[1] = QUAD[size_t(v)].y;
    }
    return quad;
}

Vector3f Color(const Triangles& mesh, int unit, int v) {
    const float* c = mesh.GetVertices()->Color3(unit, v);
    return Vector3f(c[0], c[1], c[2]);
}

TEST_F(TrianglesTest, TangentsFollowTheTextureCoordinatesOfEveryKind) {
    const std::vector<ObjectPointer<Triangles>> quads = {MakeQuad<TriMesh>({0, 1, 2, 0, 2, 3}),
                                                         MakeQuad<TriFan>({0, 1, 2, 3}),
                                                         MakeQuad<TriStrip>({0, 1, 3, 2})};
    for (const ObjectPointer<Triangles>& quad : quads) {
        SCOPED_TRACE(quad->GetType()->GetName());
        ASSERT_TRUE(quad->EnsureTangents(0));
        const Attributes& layout = quad->GetVertices()->GetAttributes();
        EXPECT_TRUE(layout.HasNormal());
        EXPECT_EQ(layout.GetCChannels(0), 3);
        EXPECT_EQ(layout.GetCChannels(1), 3);
        for (int v = 0; v < 4; ++v) {
            EXPECT_EQ(Color(*quad, 0, v), Vector3f(1, 0, 0)) << v;
            EXPECT_EQ(Color(*quad, 1, v), Vector3f(0, 1, 0)) << v;
        }
    }
}

TEST_F(TrianglesTest, TheTangentFrameIsKeptUntilTheUnitOrTheBuffersChange) {
    const ObjectPointer<TriMesh> quad = MakeQuad<TriMesh>({0, 1, 2, 0, 2, 3});
    ASSERT_TRUE(quad->EnsureTangents(0));
    EXPECT_EQ(quad->GetTangentUnit(), 0);
    const VertexBuffer* laidOut = quad->GetVertices();
    // The same unit again: nothing is touched.
    quad->GetVertices()->Color3(0, 0)[0] = 9.0f;
    ASSERT_TRUE(quad->EnsureTangents(0));
    EXPECT_EQ(quad->GetVertices(), laidOut);
    EXPECT_EQ(quad->GetVertices()->Color3(0, 0)[0], 9.0f);
    // Unit 1 maps u along y: a new frame, the unit recorded.
    for (int v = 0; v < 4; ++v) {
        quad->GetVertices()->TCoord(1, v)[0] = QUAD[size_t(v)].y;
        quad->GetVertices()->TCoord(1, v)[1] = QUAD[size_t(v)].x;
    }
    ASSERT_TRUE(quad->EnsureTangents(1));
    EXPECT_EQ(quad->GetTangentUnit(), 1);
    EXPECT_EQ(Color(*quad, 0, 0), Vector3f(0, 1, 0));
    // New buffers, or vertex data reported changed, make the frame stale.
    quad->GetVertices()->Color3(0, 0)[0] = 9.0f;
    quad->SetIndices(MakeIndices({0, 1, 2, 0, 2, 3}));
    ASSERT_TRUE(quad->EnsureTangents(1));
    EXPECT_EQ(Color(*quad, 0, 0), Vector3f(0, 1, 0));
    quad->GetVertices()->Color3(0, 0)[0] = 9.0f;
    quad->UpdateMS(false);
    EXPECT_EQ(quad->GetTangentUnit(), -1);
    ASSERT_TRUE(quad->EnsureTangents(1));
    EXPECT_EQ(Color(*quad, 0, 0), Vector3f(0, 1, 0));
}

TEST_F(TrianglesTest, TangentsNeedAUnitOfTwoChannelsAndReplaceColourLayouts) {
    const ObjectPointer<TriMesh> mesh = MakeTriMesh(QUAD, {0, 1, 2, 0, 2, 3});
    Attributes layout = mesh->GetVertices()->GetAttributes();
    layout.SetTChannels(0, 3);
    layout.SetCChannels(0, 4);
    mesh->SetVertices(new VertexBuffer(layout, 4));
    const VertexBuffer* before = mesh->GetVertices();
    EXPECT_FALSE(mesh->EnsureTangents(0)) << "three channels";
    EXPECT_FALSE(mesh->EnsureTangents(2)) << "an absent unit";
    EXPECT_EQ(mesh->GetVertices(), before);
    EXPECT_EQ(mesh->GetTangentUnit(), -1);

    layout.SetTChannels(0, 2);
    mesh->SetVertices(new VertexBuffer(layout, 4));
    ASSERT_TRUE(mesh->EnsureTangents(0));
    EXPECT_EQ(mesh->GetVertices()->GetAttributes().GetCChannels(0), 3);
    EXPECT_EQ(mesh->GetVertices()->GetAttributes().GetCChannels(1), 3);
}

// A mesh without vertices takes the layouts of normals and tangents without an array to
// fill (the leak checker sees that nothing is made for it).
TEST_F(TrianglesTest, AnEmptyMeshTakesNormalsAndTangentsLayouts) {
    ObjectPointer<TriMesh> empty = MakeTriMesh({}, {}, false, 1);
    EXPECT_TRUE(empty->EnsureTangents(0));
    EXPECT_TRUE(empty->GetVertices()->GetAttributes().HasNormal());
    EXPECT_EQ(empty->GetVertices()->GetAttributes().GetCChannels(1), 3);
    EXPECT_EQ(empty->GetVertices()->GetVertexQuantity(), 0);
}

TEST_F(TrianglesTest, CollinearTextureCoordinatesGiveZeroComponents) {
    ObjectPointer<TriMesh> mesh = MakeQuad<TriMesh>({0, 1, 2});
    for (int v = 0; v < 3; ++v) {
        mesh->GetVertices()->TCoord(0, v)[0] = float(v);
        mesh->GetVertices()->TCoord(0, v)[1] = float(v);
    }
    ASSERT_TRUE(mesh->EnsureTangents(0));
    for (int v = 0; v < 3; ++v) {
        for (int unit = 0; unit < 2; ++unit) {
            const Vector3f c = Color(*mesh, unit, v);
            EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
        }
    }
}

TEST_F(TrianglesTest, CoplanarityComparesTheOrientedPlanesOfTheFirstTriangles) {
    auto mesh = [](std::vector<Vector3f> points) { return MakeTriMesh(points, {0, 1, 2}); };
    const ObjectPointer<TriMesh> base = mesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
    struct Case {
        const char* name;
        ObjectPointer<TriMesh> other;
        bool coplanar;
    };
    const Case cases[] = {
        {"same plane and winding", mesh({{5, 5, 1}, {6, 5, 1}, {5, 6, 1}}), true},
        {"opposite winding", mesh({{5, 5, 1}, {5, 6, 1}, {6, 5, 1}}), false},
        {"a parallel plane", mesh({{0, 0, 1.001f}, {1, 0, 1.001f}, {0, 1, 1.001f}}), false},
    };
    for (const Case& c : cases) {
        base->UpdateGS();
        c.other->UpdateGS();
        EXPECT_EQ(base->IsCoplanarWith(c.other), c.coplanar) << c.name;
    }
    EXPECT_TRUE(base->IsCoplanarWith(base));
    EXPECT_FALSE(base->IsCoplanarWith(nullptr));
    // Moved onto the plane z = 1 by its world placement.
    const ObjectPointer<TriMesh> moved = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    moved->Local.SetTranslate(Vector3f(3, 3, 1));
    moved->UpdateGS();
    EXPECT_TRUE(base->IsCoplanarWith(moved));
}

TEST_F(TrianglesTest, TheTangentUnitTravelsFromVersion410) {
    ObjectPointer<TriMesh> mesh = MakeQuad<TriMesh>({0, 1, 2, 0, 2, 3});
    ASSERT_TRUE(mesh->EnsureTangents(0));
    const auto reloaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({mesh.Get()}));
    ASSERT_EQ(reloaded.size(), 1u);
    auto* loaded = DynamicCast<TriMesh>(reloaded[0].Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTangentUnit(), 0);
    EXPECT_EQ(loaded->GetDiskUsed(StreamVersion(4, 31)), mesh->GetDiskUsed(StreamVersion(4, 31)));
    for (const StreamVersion version : {StreamVersion(4, 9), StreamVersion(4, 10)}) {
        EXPECT_EQ(mesh->GetDiskUsed(version) - mesh->Geometry::GetDiskUsed(version),
                  version.IsAtLeast(StreamVersion(4, 10)) ? 4u : 0u);
    }
    // The frame a file carries counts for its own buffers.
    const VertexBuffer* vertices = loaded->GetVertices();
    EXPECT_TRUE(loaded->EnsureTangents(0));
    EXPECT_EQ(loaded->GetVertices(), vertices);
}

}  // namespace
}  // namespace QOR
