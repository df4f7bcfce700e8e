// Meshes: polygon queries and their out-of-range answers, building polygon by polygon with
// the material, texture and UV indices of layer 0, edges and their adjacency, removal of
// polygons with everything that belongs to them, vertex normals, and indices that name no
// control point.
#include "fbx/geometry/KFbxMesh.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using E = KFbxLayerElement;

// Every test starts from an empty mesh held in the member mesh. The helpers act on whatever that
// member points to at the time, so a test that points it at another mesh, as the packed-triangle
// cases do, redirects them too.
class KFbxMeshTest : public FbxTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the mesh is created through the inherited manager.
        FbxTest::SetUp();
        mesh = KFbxMesh::Create(manager, "mesh");
    }
    // A polygon needs no closing call: corners go to the polygon begun last, and the next
    // BeginPolygon starts a new one. The default material of -1 means none.
    void AddPolygon(std::initializer_list<int> corners, int material = -1) {
        mesh->BeginPolygon(material, -1, -1, false);
        for (int corner : corners) mesh->AddPolygon(corner);
    }
    // An edge is stored as the index of the polygon corner it starts from, not as a control point;
    // it runs from there to the next corner of the same polygon. The lists compared below are
    // therefore corner indices.
    std::vector<int> Edges() const {
        std::vector<int> edges;
        for (int e = 0; e < mesh->GetMeshEdgeCount(); ++e) edges.push_back(mesh->GetMeshEdge(e));
        return edges;
    }
    KFbxMesh* mesh = nullptr;
};

TEST_F(KFbxMeshTest, QueriesOfAnEmptyMesh) {
    EXPECT_EQ(mesh->GetPolygonCount(), 0);
    // A missing polygon answers -1 rather than 0, which keeps it apart from a polygon that exists
    // but has no corners yet.
    EXPECT_EQ(mesh->GetPolygonSize(0), -1);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 0), -1);
    // With no polygons there is none that fails the test, so a true answer does not promise that
    // there is a triangle to read.
    EXPECT_TRUE(mesh->IsTriangleMesh());
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 0);
    EXPECT_EQ(mesh->GetPolygonVertices(), nullptr);
    EXPECT_STREQ(mesh->GetTypeName().GetBuffer(), "Mesh");
    // A negative level is accepted without an error and reads back as 0.
    mesh->SetPreviewDivisionLevels(-2);
    EXPECT_EQ(mesh->GetPreviewDivisionLevels(), 0);
}

TEST_F(KFbxMeshTest, BuildingPolygonByPolygon) {
    // The third argument is the polygon group, read back below as 7.
    mesh->BeginPolygon(-1, -1, 7, false);
    mesh->AddPolygon(3);
    mesh->AddPolygon(5);
    mesh->AddPolygon(4);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonVertexStart(0), 0);
    EXPECT_EQ(mesh->GetPolygonSize(0), 3);
    EXPECT_EQ(mesh->GetPolygonGroup(0), 7);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 1), 5);
    // Corner 3 is one past the end of a three-corner polygon and -1 is before its start; both
    // bounds are checked for the corner as well as for the polygon.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 3), -1);
    EXPECT_EQ(mesh->GetPolygonVertex(0, -1), -1);

    // The first polygon's material makes the element; it records only by-polygon indices.
    KFbxMesh* materials = KFbxMesh::Create(manager, "materials");
    materials->BeginPolygon(2);
    KFbxLayerElementMaterial* element = materials->GetLayer(0)->GetMaterials();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetIndexArray().GetCount(), 0);
    element->SetMappingMode(E::MappingByPolygon);
    element->SetReferenceMode(E::ReferenceIndexToDirect);
    // From here on the element is by polygon and indexed, so opening a polygon records its
    // material. Polygon 0 was opened too early for that, yet the array ends up with three entries:
    // a slot for polygon 0 has to exist, or material 4 would land at index 0 instead of 1.
    materials->BeginPolygon(4);
    materials->BeginPolygon(-1);
    ASSERT_EQ(element->GetIndexArray().GetCount(), 3);
    EXPECT_EQ(element->GetIndexArray().GetAt(1), 4);
    EXPECT_EQ(element->GetIndexArray().GetAt(2), -1);
    // A caller that writes the material indices itself has the polygon calls leave them:
    // none made, none recorded.
    KFbxMesh* unindexed = KFbxMesh::Create(manager, "unindexed");
    unindexed->BeginPolygon(2, -1, -1, true, false);
    EXPECT_EQ(unindexed->GetLayer(0)->GetMaterials(), nullptr);
    // This sizes the array for the one polygon that exists. The second BeginPolygon must not
    // extend it, so the count stays 1 although the mesh then has two polygons.
    unindexed->InitMaterialIndices(E::MappingByPolygon);
    unindexed->BeginPolygon(3, -1, -1, true, false);
    KFbxLayerElementArrayTemplate<int>* unindexedMaterials = nullptr;
    ASSERT_TRUE(unindexed->GetMaterialIndices(&unindexedMaterials));
    EXPECT_EQ(unindexedMaterials->GetCount(), 1);

    // UV indices follow the corners of a by-corner, indexed UV set.
    materials->InitTextureUVIndices(E::MappingByPolygonVertex);
    // Corners go to the polygon opened last, which is polygon 2; polygons 0 and 1 stay empty. That
    // is why UV index 6 is found at (2, 1), while (0, 0) has no corner and answers -1.
    materials->AddPolygon(0, 5);
    materials->AddPolygon(1, 6);
    EXPECT_EQ(materials->GetTextureUVIndex(2, 1), 6);
    EXPECT_EQ(materials->GetTextureUVIndex(2, 2), -1);
    EXPECT_EQ(materials->GetTextureUVIndex(0, 0), -1);
}

TEST_F(KFbxMeshTest, MaterialTextureAndUVIndices) {
    AddPolygon({0, 1, 2});
    AddPolygon({0, 2, 3});
    mesh->InitMaterialIndices(E::MappingByPolygon);
    KFbxLayerElementArrayTemplate<int>* indices = nullptr;
    ASSERT_TRUE(mesh->GetMaterialIndices(&indices));
    EXPECT_EQ(indices->GetCount(), 2);
    // Initialising again resizes the same indices to the new mapping. The size follows the control
    // points the mesh holds, not the points its polygons name, so it drops from 2 to 0.
    mesh->InitMaterialIndices(E::MappingByControlPoint);
    ASSERT_TRUE(mesh->GetMaterialIndices(&indices));
    EXPECT_EQ(indices->GetCount(), 0) << "no control points yet";
    // By-edge mapping is not kept for textures: the element falls back to one index for the whole
    // mesh.
    mesh->InitTextureIndices(E::MappingByEdge, E::KindBump);
    ASSERT_TRUE(mesh->GetTextureIndices(&indices, E::KindBump));
    EXPECT_EQ(indices->GetCount(), 1);
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(E::KindBump)->GetMappingMode(), E::MappingAllSame);
    // Two slots are made first and the added UV is appended after them, so it sits at index 2 and
    // the count is 3.
    mesh->InitTextureUV(2);
    mesh->AddTextureUV(KFbxVector2(0.5, 0.5));
    EXPECT_EQ(mesh->GetTextureUVCount(), 3);
    KFbxLayerElementArrayTemplate<KFbxVector2>* uvs = nullptr;
    ASSERT_TRUE(mesh->GetTextureUV(&uvs));
    EXPECT_EQ(uvs->GetAt(2), KFbxVector2(0.5, 0.5));
    // The UVs above belong to the default texture kind; another kind has its own set and reports
    // false when there is none.
    EXPECT_FALSE(mesh->GetTextureUV(&uvs, E::KindEmissive));
}

TEST_F(KFbxMeshTest, EdgesAndAdjacency) {
    AddPolygon({0, 1, 2});
    AddPolygon({2, 1, 3});
    mesh->InitControlPoints(4);
    mesh->BuildMeshEdgeArray();
    // The corners hold points 0 1 2 2 1 3. Corner 3 runs 2-1, the same pair as corner 1 in the
    // other direction, so it adds no edge and the list skips from 2 to 4.
    EXPECT_EQ(Edges(), (std::vector<int>{0, 1, 2, 4, 5}))
        << "the shared edge keeps its first corner";
    KFbxMeshAdjacency adjacency;
    mesh->ComputeEdgeAdjacency(adjacency);
    // Edge 1 (1-2) joins both triangles; the others one each.
    ASSERT_EQ(adjacency.mEdgeToPolygonOffsets.size(), 6u);
    EXPECT_EQ(adjacency.mEdgeToPolygonOffsets[2] - adjacency.mEdgeToPolygonOffsets[1], 2);
    EXPECT_EQ(adjacency.mEdgeToPolygonOffsets[5], 6);
    EXPECT_EQ(adjacency.mPolygonToEdges[3], 1) << "the second triangle's first edge is 1";
}

TEST_F(KFbxMeshTest, RemovingAPolygon) {
    AddPolygon({0, 1, 2});
    AddPolygon({2, 1, 3});
    mesh->InitControlPoints(4);
    mesh->BuildMeshEdgeArray();
    KFbxLayer* layer = mesh->GetLayer(0);
    auto* normals =
        static_cast<KFbxLayerElementNormal*>(layer->CreateLayerElementOfType(E::KindNormal));
    normals->SetMappingMode(E::MappingByPolygonVertex);
    // Each normal carries its corner number in x, so the survivors can be told apart: corners 3 to
    // 5 must remain.
    for (int i = 0; i < 6; ++i) normals->GetDirectArray().Add(KFbxVector4(i, 0, 0, 0));
    auto* smoothing =
        static_cast<KFbxLayerElementSmoothing*>(layer->CreateLayerElementOfType(E::KindSmoothing));
    smoothing->SetMappingMode(E::MappingByEdge);
    // Edges 0 to 4 get the values 10 to 14. Removing the first triangle drops edges 0 and 2, so
    // the first value left must be 11, that of the shared edge.
    for (int i = 0; i < 5; ++i) smoothing->GetDirectArray().Add(10 + i);
    auto* visibility = static_cast<KFbxLayerElementVisibility*>(
        layer->CreateLayerElementOfType(E::KindVisibility));
    visibility->SetMappingMode(E::MappingByPolygon);
    visibility->GetDirectArray().Add(false);
    visibility->GetDirectArray().Add(true);

    // Polygon 2 does not exist, so nothing is removed and the answer is -1; a successful removal
    // returns the index it was given.
    EXPECT_EQ(mesh->RemovePolygon(2), -1);
    ASSERT_EQ(mesh->RemovePolygon(0), 0);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonVertexStart(0), 0);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 0), 2);
    // The shared edge moved to the second triangle's corner, then shifted by 3; the two edges
    // only the first triangle had are gone.
    EXPECT_EQ(Edges(), (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(normals->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(normals->GetDirectArray().GetAt(0)[0], 3.0);
    ASSERT_EQ(smoothing->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(smoothing->GetDirectArray().GetAt(0), 11);
    ASSERT_EQ(visibility->GetDirectArray().GetCount(), 1);
    EXPECT_TRUE(visibility->GetDirectArray().GetAt(0));
}

// The mesh conversion reads the corners of packed triangles straight from the polygon
// vertices: a polygon of another size, or one out of step, must send it the checked way.
TEST_F(KFbxMeshTest, PackedTriangles) {
    const struct {
        const char* name;
        std::vector<std::vector<int>> polygons;
        int removed;  // a polygon removed after building, or -1
        bool packed;
    } cases[] = {
        {"no polygons", {}, -1, true},
        {"triangles", {{0, 1, 2}, {2, 1, 3}}, -1, true},
        {"a quad", {{0, 1, 2}, {0, 1, 2, 3}}, -1, false},
        {"a polygon of two corners", {{0, 1}, {0, 1, 2}}, -1, false},
        {"an empty polygon after triangles", {{0, 1, 2}, {}}, -1, false},
        {"triangles left after a quad goes", {{0, 1, 2, 3}, {0, 1, 2}, {1, 2, 3}}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mesh for each case keeps the polygons of earlier cases out of the answer.
        mesh = KFbxMesh::Create(manager, c.name);
        mesh->InitControlPoints(4);
        for (const auto& polygon : c.polygons) {
            mesh->BeginPolygon(-1, -1, -1, false);
            for (int corner : polygon) mesh->AddPolygon(corner);
        }
        // Removing the leading quad moves the triangles from starts 4 and 7 to 0 and 3, which puts
        // them back in step with three corners per polygon.
        if (c.removed >= 0) ASSERT_EQ(mesh->RemovePolygon(c.removed), c.removed);
        EXPECT_EQ(mesh->HasPackedTriangles(), c.packed);
        // Corner k of polygon p is at 3 * p + k only when the triangles are packed, so the flat
        // array is compared only then. With no polygons the loop never touches the array.
        if (c.packed)
            for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(mesh->GetPolygonVertices()[3 * p + k], mesh->GetPolygonVertex(p, k));
    }
}

TEST_F(KFbxMeshTest, BadPolygons) {
    // A hundred points keep 90 to 92 in range, so the third polygon is bad for its repeated point
    // alone.
    mesh->InitControlPoints(100);
    AddPolygon({0, 1, 1, 2});
    AddPolygon({0, 1});
    AddPolygon({90, 91, 92, 90});
    AddPolygon({0, 1, 2});
    EXPECT_TRUE(mesh->IsBadPolygon(0));
    EXPECT_FALSE(mesh->IsBadPolygon(1)) << "size alone never makes a polygon bad";
    EXPECT_TRUE(mesh->IsBadPolygon(2)) << "beyond the small table";
    EXPECT_FALSE(mesh->IsBadPolygon(4));
    // Polygons 0 and 2 go, and the two-corner polygon survives as polygon 0. The triangle moves
    // from index 3 to 1, where its last corner is read.
    EXPECT_EQ(mesh->RemoveBadPolygons(), 2);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetPolygonVertex(1, 2), 2);
}

TEST_F(KFbxMeshTest, VertexNormals) {
    mesh->SetControlPointAt(KFbxVector4(0, 0, 0), 0);
    mesh->SetControlPointAt(KFbxVector4(1, 0, 0), 1);
    mesh->SetControlPointAt(KFbxVector4(1, 1, 0), 2);
    mesh->SetControlPointAt(KFbxVector4(0, 1, 0), 3);
    mesh->SetControlPointAt(KFbxVector4(5, 5, 5), 4);
    AddPolygon({0, 1, 2, 3});
    // The second pass recomputes over the normals of the first: the count must stay at one per
    // control point, and the direction must turn from +z to -z.
    for (const bool clockwise : {false, true}) {
        mesh->ComputeVertexNormals(clockwise);
        KFbxLayerElementArrayTemplate<KFbxVector4>* normals = nullptr;
        ASSERT_TRUE(mesh->GetNormals(&normals));
        ASSERT_EQ(normals->GetCount(), 5);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(normals->GetAt(i), KFbxVector4(0, 0, clockwise ? -1 : 1, 0)) << i;
        EXPECT_EQ(normals->GetAt(4), KFbxVector4(0, 0, 0, 1)) << "a point no corner uses";
    }
}

TEST_F(KFbxMeshTest, IndicesThatNameNoControlPointAreSkipped) {
    mesh->InitControlPoints(3);
    AddPolygon({0, 1, 2});
    // The mesh has three points, so 7 is too high and -4 is negative. Neither is repeated, and a
    // repeated point is what makes a polygon bad.
    AddPolygon({0, 7, -4});
    EXPECT_FALSE(mesh->IsBadPolygon(1));
    // The second polygon must not write a normal for a point outside the mesh, so there are still
    // exactly three normals.
    mesh->ComputeVertexNormals();
    KFbxLayerElementArrayTemplate<KFbxVector4>* normals = nullptr;
    ASSERT_TRUE(mesh->GetNormals(&normals));
    EXPECT_EQ(normals->GetCount(), 3);
    mesh->BuildMeshEdgeArray();
    EXPECT_EQ(mesh->GetMeshEdgeCount(), 4) << "edges are pairs of points, checked or not";
    KFbxMeshAdjacency adjacency;
    mesh->ComputeEdgeAdjacency(adjacency);
    // Raising the count beyond the built edges makes room for edge 5, which is then given a start
    // corner far beyond the six that exist. The adjacency must give it no polygon, seen as two
    // equal offsets.
    mesh->SetMeshEdgeCount(6);
    mesh->SetMeshEdge(5, 1000);
    mesh->ComputeEdgeAdjacency(adjacency);
    EXPECT_EQ(adjacency.mEdgeToPolygonOffsets[6], adjacency.mEdgeToPolygonOffsets[5]);
}

}  // namespace
}  // namespace QOR::Fbx
