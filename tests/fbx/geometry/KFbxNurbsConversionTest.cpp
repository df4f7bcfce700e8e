// The surface conversions of the geometry converter: the direction-normalising copies of the
// NURBS classes with their skins and shapes, the NURBS surface to KFbxNurb conversion,
// patches and NURBS triangulated into meshes (counts, texture coordinates, skins and shapes
// carried, failures reported), nodes converted in place, polygon smoothing into edges, and
// points split per polygon vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsCurve.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxNode.h"
#include "support/FbxConverterTest.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using E = KFbxLayerElement;

// The inherited manager makes the inputs, the converter is what the tests exercise, and the log
// receives the reasons for refusals. The helpers prepare a source geometry and read results back
// from the first skin or from layer 0.
class KFbxNurbsConversionTest : public Test::FbxConverterTest {
protected:
    // A skin of one cluster over the geometry's points with the given indices (weight 1).
    KFbxCluster* Skin(KFbxGeometry* geometry, const std::vector<int>& indices) {
        KFbxSkin* skin = KFbxSkin::Create(manager, "skin");
        KFbxCluster* cluster = KFbxCluster::Create(manager, "cluster");
        for (int index : indices) cluster->AddControlPointIndex(index, 1.0);
        // The cluster joins the skin as a connected source object, which is how GetCluster finds
        // it later. It is returned so that a test can still set its link and mode.
        skin->RootProperty.ConnectSrcObject(cluster);
        geometry->AddDeformer(skin);
        return cluster;
    }
    // The indices come back in stored order, unsorted, so the comparisons also check that a
    // conversion keeps the order of the cluster's entries.
    static std::vector<int> Indices(const KFbxCluster* cluster) {
        const int* indices = cluster->GetControlPointIndices();
        return std::vector<int>(indices, indices + cluster->GetControlPointIndicesCount());
    }
    static KFbxCluster* FirstCluster(const KFbxGeometry* geometry) {
        auto* skin = static_cast<KFbxSkin*>(geometry->GetDeformer(0, KFbxDeformer::eSKIN));
        // Null stands for a geometry without a skin, so a test can assert on the result before
        // reading from it.
        return skin ? skin->GetCluster(0) : nullptr;
    }
    // A bicubic patch or NURBS grid of nU x nV points with z a gentle bump.
    static void FillGrid(KFbxGeometry* geometry, int nU, int nV) {
        // The u index runs fastest: point (u, v) is stored at v * nU + u. The index sums in the
        // exchange tests rely on this layout, and x and y repeat the grid position so that a
        // misplaced point is noticed.
        for (int v = 0; v < nV; ++v)
            for (int u = 0; u < nU; ++u)
                geometry->SetControlPointAt(KFbxVector4(u, v, std::sin(u + 0.5 * v)), v * nU + u);
    }
    // A corner does not hold its UV directly: its index is looked up first and then used in the
    // direct array of layer 0.
    static KFbxVector2 UV(const KFbxMesh* mesh, int polygon, int corner) {
        const KFbxLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs();
        return uvs->GetDirectArray().GetAt(mesh->GetTextureUVIndex(polygon, corner));
    }
};

TEST_F(KFbxNurbsConversionTest, ConvertToNurbExchangesDirections) {
    KFbxNurb* nurb = KFbxNurb::Create(manager, "nurb");
    // Order, step, point count and form all differ between u and v, so an exchange that misses one
    // of them cannot pass unseen.
    nurb->SetOrder(3, 2);
    nurb->SetStep(5, 7);
    nurb->InitControlPoints(3, KFbxNurbsGrid::eOPEN, 2, KFbxNurbsGrid::eCLOSED);
    // Three points of order 3 give six u knots, numbered 0 to 5. After the exchange they must be
    // the v knots, with 5 last.
    for (int i = 0; i < nurb->GetUKnotCount(); ++i) nurb->GetUKnotVector()[i] = i;
    FillGrid(nurb, 3, 2);
    Skin(nurb, {4, 2, 0});
    KFbxShape* shape = KFbxShape::Create(manager, "shape");
    shape->InitControlPoints(6);
    // Each shape point holds its own index in x, which later tells where it was moved from.
    for (int i = 0; i < 6; ++i) shape->GetControlPoints()[i] = KFbxVector4(i, 0, 0);
    nurb->AddShape(shape, "shape");

    EXPECT_EQ(converter->ConvertToNurb(nullptr, true, true), nullptr);
    // With neither flag set the copy keeps its directions, so points and cluster indices stay
    // where they were.
    KFbxNurb* plain = converter->ConvertToNurb(nurb, false, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->GetName(), "nurb") << "the copy carries the name";
    EXPECT_EQ(plain->GetUCount(), 3);
    EXPECT_EQ(plain->GetControlPointAt(1), nurb->GetControlPointAt(1));
    EXPECT_EQ(Indices(FirstCluster(plain)), (std::vector<int>{4, 2, 0}));

    KFbxNurb* flipped = converter->ConvertToNurb(nurb, true, true);
    ASSERT_NE(flipped, nullptr);
    EXPECT_EQ(flipped->GetUCount(), 2);
    EXPECT_EQ(flipped->GetVCount(), 3);
    EXPECT_EQ(flipped->GetUOrder(), 2);
    EXPECT_EQ(flipped->GetVStep(), 5);
    EXPECT_EQ(flipped->GetUForm(), KFbxNurbsGrid::eCLOSED);
    ASSERT_EQ(flipped->GetVKnotCount(), 6);
    EXPECT_EQ(flipped->GetVKnotVector()[5], 5.0);
    // The new grid has two points per row, so old point (u, v) at v * 3 + u must be found at u * 2
    // + v.
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 3; ++u)
            EXPECT_EQ(flipped->GetControlPointAt(u * 2 + v), nurb->GetControlPointAt(v * 3 + u))
                << u << ", " << v;
    // Cluster indices follow their points: 4 is (1, 1) and becomes 1 * 2 + 1 = 3, 2 is (2, 0) and
    // becomes 4, and 0 stays.
    EXPECT_EQ(Indices(FirstCluster(flipped)), (std::vector<int>{3, 4, 0}));
    // Shape point i x 2 + j is old point j x 3 + i.
    const KFbxVector4* moved = flipped->GetShape(0)->GetControlPoints();
    // New point 1 has i = 0 and j = 1, so it was old point 3; new point 2 has i = 1 and j = 0, so
    // it was old point 1.
    EXPECT_EQ(moved[1][0], 3.0);
    EXPECT_EQ(moved[2][0], 1.0);
}

TEST_F(KFbxNurbsConversionTest, NurbsSurfaceBecomesNurb) {
    KFbxNode* node = KFbxNode::Create(manager, "node");
    KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(manager, "surface");
    node->SetNodeAttribute(surface);
    surface->SetOrder(2, 3);
    surface->InitControlPoints(2, KFbxNurbsGrid::eOPEN, 3, 7);
    FillGrid(surface, 2, 3);
    // Point 1 is (1, 0) and gets a weight other than 1, so the result shows both where it moves
    // and what becomes of its weight.
    surface->SetControlPointAt(KFbxVector4(9, 9, 9, 0.5), 1);
    // A two-dimensional trim curve on a node connected to the surface.
    KFbxNode* trimNode = KFbxNode::Create(manager, "trim");
    KFbxNurbsCurve* curve = KFbxNurbsCurve::Create(manager, "curve");
    curve->SetDimension(2);
    curve->InitControlPoints(1, KFbxNurbsCurve::eOPEN);
    curve->SetControlPointAt(KFbxVector4(1, 2, 0), 0);
    trimNode->SetNodeAttribute(curve);
    // No expectation reads the trim curve back; it makes the conversions below run with a trim
    // node connected to their source.
    surface->RootProperty.ConnectSrcObject(trimNode);

    // The first flag alone is enough to exchange the directions: the u count goes from 2 to 3.
    KFbxNurbsSurface* copy = converter->ConvertFromNurb(surface, true, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "surface");
    EXPECT_TRUE(copy->RootProperty.IsConnectedDstObject(node)) << "it answers for the node";
    EXPECT_EQ(copy->GetUCount(), 3);
    // The copy is connected to the node, so it is destroyed before the node's attributes are
    // counted further down.
    copy->Destroy();

    KFbxNurb* nurb = converter->ConvertNurbsSurfaceToNurb(surface);
    ASSERT_NE(nurb, nullptr);
    EXPECT_STREQ(nurb->GetName(), "surface");
    EXPECT_EQ(nurb->GetUCount(), 3) << "exchanged";
    EXPECT_EQ(nurb->GetUForm(), KFbxNurbsGrid::eOPEN) << "form 7 reads as open";
    // In the exchanged grid of three points per row, old point (1, 0) lies at 1 * 3 + 0 = 3. Its
    // x, y and z are carried as they are, not scaled by the old weight of 0.5, and its weight
    // becomes 1.
    EXPECT_EQ(nurb->GetControlPointAt(3), KFbxVector4(9, 9, 9)) << "point (0, 1) was (1, 0)";
    for (int i = 0; i < 6; ++i) EXPECT_EQ(nurb->GetControlPointAt(i)[3], 1.0);
    // The one attribute left is the surface itself, so the returned NURBS has not been attached to
    // the node either.
    EXPECT_EQ(node->GetNodeAttributeCount(), 1) << "the intermediate copy is gone";

    surface->SetFlipNormals(true);
    KFbxNurb* kept = converter->ConvertNurbsSurfaceToNurb(surface);
    EXPECT_EQ(kept->GetUCount(), 2) << "flipped normals keep the directions";

    // The in-place form replaces the node's attribute and destroys the surface. From here the
    // surface pointer serves only as a key for the registration check and must not be
    // dereferenced.
    EXPECT_TRUE(converter->ConvertNurbsSurfaceToNurbInPlace(node));
    EXPECT_EQ(node->GetNodeAttribute()->GetAttributeType(), KFbxNodeAttribute::eNURB);
    EXPECT_FALSE(manager->IsObjectRegistered(surface));
    EXPECT_FALSE(converter->ConvertNurbsSurfaceToNurbInPlace(node)) << "no surface any more";
}

TEST_F(KFbxNurbsConversionTest, PatchesBecomeMeshes) {
    // An open bicubic Bezier patch: 13 x 13 vertices, 2 x 12 x 12 triangles, UVs in steps of
    // 1/12. A closed 4 x 4 B-spline patch: 16 x 16 vertices and 2 x 16 x 16 triangles, the
    // last cells joining back to the first with u = 1.
    const struct {
        int type;
        bool closed;
        int grid;
        int cells;
    } cases[] = {{KFbxPatch::eBEZIER, false, 13, 12}, {KFbxPatch::eBSPLINE, true, 16, 16}};
    for (const auto& c : cases) {
        KFbxPatch* patch = KFbxPatch::Create(manager, "patch");
        patch->InitControlPoints(4, c.type, 4, c.type);
        // Four points with a step of 4 give 3 * 4 + 1 = 13 vertices each way when open. A closed
        // direction has a fourth span back to the first point and no repeated end vertex, hence 4
        // * 4 = 16.
        patch->SetStep(4, 4);
        patch->SetClosed(c.closed, c.closed);
        FillGrid(patch, 4, 4);
        KFbxMesh* mesh = converter->TriangulatePatch(patch);
        // On failure the last log line is printed, as the converter reports its reason there.
        ASSERT_NE(mesh, nullptr) << (log.lines.empty() ? "" : log.lines.back());
        EXPECT_EQ(mesh->GetControlPointsCount(), c.grid * c.grid);
        ASSERT_EQ(mesh->GetPolygonCount(), 2 * c.cells * c.cells);
        EXPECT_TRUE(mesh->IsTriangleMesh());
        const KFbxLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
        EXPECT_EQ(normals->GetMappingMode(), E::MappingByControlPoint);
        EXPECT_EQ(normals->GetDirectArray().GetCount(), c.grid * c.grid);
        EXPECT_EQ(normals->GetDirectArray().GetAt(3)[3], 1.0);
        EXPECT_EQ(mesh->GetControlPointAt(7)[3], 1.0);
        // A closed grid has as many cells as vertices, an open one has one cell fewer, so the UV
        // step is 1/16 or 1/12.
        const double step = 1.0 / (c.closed ? c.grid : c.grid - 1);
        // Cell (1, 2): triangles (a, d, b) and (b, d, e).
        const int cell = 2 * c.cells + 1;
        // Cells are numbered row by row with two triangles each. In the open case cell (1, 2) is
        // number 25, so its triangles are 50 and 51, with corners 27, 40, 28 and then 41 as the
        // last corner of the second.
        EXPECT_EQ(mesh->GetPolygonVertex(2 * cell, 0), 2 * c.grid + 1);
        EXPECT_EQ(mesh->GetPolygonVertex(2 * cell, 1), 3 * c.grid + 1);
        EXPECT_EQ(mesh->GetPolygonVertex(2 * cell, 2), 2 * c.grid + 2);
        EXPECT_EQ(mesh->GetPolygonVertex(2 * cell + 1, 2), 3 * c.grid + 2);
        EXPECT_NEAR(UV(mesh, 2 * cell, 0)[0], step, 1e-12);
        EXPECT_NEAR(UV(mesh, 2 * cell, 0)[1], 2 * step, 1e-12);
        EXPECT_NEAR(UV(mesh, 2 * cell + 1, 2)[0], 2 * step, 1e-12);
        // The last cell of row 0.
        const int last = 2 * (c.cells - 1);
        // When closed, the last cell uses vertex 0 again but needs u = 1 there, while the first
        // cell needs u = 0 at the same vertex. UVs therefore need indices of their own and cannot
        // share those of the control points.
        EXPECT_NEAR(UV(mesh, last + 1, 2)[0], 1.0, 1e-12);
        EXPECT_EQ(mesh->GetPolygonVertex(last, 2), c.closed ? 0 : c.grid - 1);
        patch->Destroy();
    }
}

TEST_F(KFbxNurbsConversionTest, NurbMeshCarriesSkinAndShapes) {
    KFbxNurb* nurb = KFbxNurb::Create(manager, "nurb");
    // Order 4 with four points makes a single cubic span each way, which takes the eight knots
    // below. A step of 4 then yields five samples per direction: 25 vertices and 4 * 4 * 2 = 32
    // triangles.
    nurb->SetOrder(4, 4);
    nurb->SetStep(4, 4);
    nurb->InitControlPoints(4, KFbxNurbsGrid::eOPEN, 4, KFbxNurbsGrid::eOPEN);
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) nurb->GetUKnotVector()[i] = nurb->GetVKnotVector()[i] = knots[i];
    FillGrid(nurb, 4, 4);
    // With equal weights the basis functions sum to 1 at every sample, so raising all sixteen
    // points by 2 raises the whole surface by exactly 2. The shape check below depends on that.
    for (int i = 0; i < 16; ++i) nurb->GetControlPoints()[i][3] = 1.0;
    // The cluster binds the whole first row with weight 1; normalised link mode.
    KFbxCluster* cluster = Skin(nurb, {0, 1, 2, 3});
    // The source cluster is set to a different link mode from the one expected on the mesh, so the
    // check below shows that the mode is set by the conversion and not copied.
    cluster->SetLinkMode(KFbxCluster::eNORMALIZE);
    KFbxNode* bone = KFbxNode::Create(manager, "bone");
    cluster->SetLink(bone);
    KFbxShape* raised = KFbxShape::Create(manager, "raised");
    raised->InitControlPoints(16);
    for (int i = 0; i < 16; ++i) {
        KFbxVector4 p = nurb->GetControlPointAt(i);
        p[2] += 2.0;
        raised->GetControlPoints()[i] = p;
    }
    nurb->AddShape(raised, "raised");

    KFbxMesh* mesh = converter->TriangulateNurb(nurb);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetControlPointsCount(), 25);
    EXPECT_EQ(mesh->GetPolygonCount(), 32);
    // The shape is the surface raised by 2.
    ASSERT_EQ(mesh->GetShapeCount(), 1);
    EXPECT_STREQ(mesh->GetShapeName(0), "raised");
    const KFbxShape* shape = mesh->GetShape(0);
    ASSERT_EQ(shape->GetControlPointsCount(), 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_NEAR(shape->GetControlPointAt(i)[2], mesh->GetControlPointAt(i)[2] + 2.0, 1e-12);
    // Row 0 of the samples lies on the bound row alone (weight 1); the other rows get the
    // share of the row-0 points in them, falling to almost nothing in the last row (sampled
    // just inside the span).
    const KFbxCluster* carried = FirstCluster(mesh);
    ASSERT_NE(carried, nullptr);
    // The mesh must get a cluster of its own that shares only the link, leaving the source's
    // cluster on the source.
    EXPECT_NE(carried, cluster);
    EXPECT_EQ(carried->GetLink(), bone);
    EXPECT_EQ(carried->GetLinkMode(), KFbxCluster::eTOTAL1);
    const std::vector<int> indices = Indices(carried);
    // Every vertex is listed, even those in the last row whose weight is almost zero.
    ASSERT_EQ(indices.size(), 25u);
    const double* weights = carried->GetControlPointWeights();
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(indices[size_t(i)], i);
        if (i < 5) EXPECT_NEAR(weights[i], 1.0, 1e-12);
        // Vertex i - 5 is the same column one row earlier. The share of the bound row at parameter
        // v is (1 - v) cubed, for example 0.125 at v = 0.5, so it has to fall strictly from row to
        // row.
        if (i >= 5) EXPECT_LT(weights[i], weights[i - 5]);
        if (i >= 20) EXPECT_LT(weights[i], 1e-20);
    }
}

TEST_F(KFbxNurbsConversionTest, NodesAreTriangulatedInPlaceOrLeftAlone) {
    KFbxNode* node = KFbxNode::Create(manager, "node");
    KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(manager, "surface");
    node->SetNodeAttribute(surface);
    surface->SetOrder(2, 2);
    surface->SetStep(1, 1);
    surface->InitControlPoints(2, KFbxNurbsGrid::eOPEN, 2, KFbxNurbsGrid::eOPEN);
    FillGrid(surface, 2, 2);
    // Knots that decrease: nothing changes and the log says why.
    const double bad[4] = {0, 0, -1, 1};
    for (int i = 0; i < 4; ++i)
        surface->GetUKnotVector()[i] = surface->GetVKnotVector()[i] = bad[i];
    EXPECT_FALSE(converter->TriangulateInPlace(node));
    // A refused conversion must leave the node as it was, with the surface still its attribute.
    EXPECT_EQ(node->GetNodeAttribute(), surface);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(),
              "WARNING: Surface \"surface\" cannot be triangulated: a knot vector is not finite "
              "and non-decreasing.");

    const double good[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        surface->GetUKnotVector()[i] = surface->GetVKnotVector()[i] = good[i];
    // The same surface converts once its knots are valid, so the refusal left it usable. A step of
    // 1 over one span gives a single cell: four points and two triangles.
    EXPECT_TRUE(converter->TriangulateInPlace(node));
    const KFbxMesh* mesh = node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 4);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_FALSE(manager->IsObjectRegistered(surface));

    // A patch whose points do not form its grid.
    KFbxPatch* patch = KFbxPatch::Create(manager, "patch");
    patch->InitControlPoints(2, KFbxPatch::eLINEAR, 2, KFbxPatch::eLINEAR);
    patch->SetStep(2, 2);
    // A 2 x 2 grid needs four points; with three the patch is refused before a mesh takes its
    // place.
    patch->SetControlPointCount(3);
    node->SetNodeAttribute(patch);
    EXPECT_FALSE(converter->TriangulateInPlace(node));
    EXPECT_EQ(log.lines.back(),
              "WARNING: Surface \"patch\" cannot be triangulated: its control points do not "
              "form its grid.");
    patch->SetControlPointCount(4);
    EXPECT_TRUE(converter->TriangulateInPlace(node));
    // One linear span with a step of 2 makes two cells each way, so 2 * 2 * 2 = 8 triangles.
    EXPECT_EQ(node->GetMesh()->GetPolygonCount(), 8);
}

TEST_F(KFbxNurbsConversionTest, PolygonSmoothingBecomesEdges) {
    // Two quads sharing the edge 1-4; the masks decide whether it is smooth; border edges are
    // smooth when their face has any bit.
    const struct {
        int left;
        int right;
        int shared;
        int border;
    } cases[] = {{1, 3, 1, 1}, {1, 2, 0, 1}, {0, 2, 0, 1}};
    for (const auto& c : cases) {
        KFbxMesh* mesh = KFbxMesh::Create(manager, "mesh");
        mesh->InitControlPoints(6);
        // The points form two rows, 0 1 2 and 3 4 5. Edge 1-4 starts at corner 1 in the left quad
        // and is met again, reversed, at corner 7 in the right one.
        for (const std::vector<int>& quad : {std::vector<int>{0, 1, 4, 3}, {1, 2, 5, 4}}) {
            mesh->BeginPolygon();
            for (int corner : quad) mesh->AddPolygon(corner);
        }
        mesh->CreateLayer();
        auto* smoothing = static_cast<KFbxLayerElementSmoothing*>(
            mesh->GetLayer(0)->CreateLayerElementOfType(E::KindSmoothing));
        // The new element is not mapped by polygon yet, so the conversion refuses; setting the
        // mode on the next line is what makes the later call succeed.
        EXPECT_FALSE(converter->ConvertPolygonSmoothingToEdge(mesh, 0)) << "not by polygon";
        smoothing->SetMappingMode(E::MappingByPolygon);
        smoothing->GetDirectArray().Add(c.left);
        smoothing->GetDirectArray().Add(c.right);
        ASSERT_TRUE(converter->ConvertPolygonSmoothingToEdge(mesh, 0));
        EXPECT_EQ(smoothing->GetMappingMode(), E::MappingByEdge);
        // Eight corners less the one shared edge counted twice leave seven edges, and the
        // per-polygon values are replaced by one value per edge.
        ASSERT_EQ(smoothing->GetDirectArray().GetCount(), 7);
        for (int e = 0; e < 7; ++e) {
            const int corner = mesh->GetMeshEdge(e);
            // The shared edge is recognised by either of its two start corners, so the test does
            // not depend on which quad the edge is stored with.
            const bool shared = corner == 1 || corner == 7;
            // The shared edge is smooth only if the masks have a bit in common: 1 and 3 do, 1 and
            // 2 do not. Edges 0 to 3 otherwise belong to the left quad and follow its mask; the
            // rest belong to the right quad, whose mask is non-zero in each case.
            EXPECT_EQ(smoothing->GetDirectArray().GetAt(e),
                      shared ? c.shared : (e < 4 ? (c.left != 0) : c.border))
                << c.left << "/" << c.right << " edge " << e;
        }
        mesh->Destroy();
    }
    EXPECT_FALSE(converter->ConvertPolygonSmoothingToEdge(nullptr, 0));
}

TEST_F(KFbxNurbsConversionTest, PointsSplitPerPolygonVertex) {
    // A cube: 8 points, 6 quads, normals per polygon vertex, a cluster on point 0.
    KFbxMesh* mesh = KFbxMesh::Create(manager, "cube");
    mesh->InitControlPoints(8);
    // The bits of the index are the coordinates: point 6 is binary 110, so x = 0, y = 1 and z = 1.
    for (int i = 0; i < 8; ++i)
        mesh->SetControlPointAt(KFbxVector4(i & 1, (i >> 1) & 1, (i >> 2) & 1), i);
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& face : faces) {
        mesh->BeginPolygon();
        for (int corner : face) mesh->AddPolygon(corner);
    }
    EXPECT_FALSE(converter->SplitPointsPerPolygonVertex(mesh)) << "no normals";
    // One normal for each of the 6 * 4 corners. Their values are never read here; their presence
    // and mapping are what the split needs.
    mesh->InitNormals(24);
    Skin(mesh, {0});
    ASSERT_TRUE(converter->SplitPointsPerPolygonVertex(mesh));
    EXPECT_EQ(mesh->GetControlPointsCount(), 24);
    EXPECT_EQ(mesh->GetLayer(0)->GetNormals()->GetMappingMode(), E::MappingByControlPoint);
    // After the split no two corners share a point, and the points are in corner order, so corner
    // k names point k.
    for (int k = 0; k < 24; ++k) EXPECT_EQ(mesh->GetPolygonVertices()[k], k);
    EXPECT_EQ(mesh->GetControlPointAt(5), KFbxVector4(0, 1, 1));  // face 1, corner 1: point 6
    // The cluster is fetched again from the mesh, as the split replaces the one that Skin
    // attached.
    const KFbxCluster* cluster = FirstCluster(mesh);
    ASSERT_NE(cluster, nullptr);
    // Point 0 is the first corner of faces 0, 2 and 4, at four corners per face, so its copies are
    // points 0, 8 and 16. Each copy keeps the full weight of 1 instead of a third of it, or the
    // split would change how the mesh deforms.
    EXPECT_EQ(Indices(cluster), (std::vector<int>{0, 8, 16}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cluster->GetControlPointWeights()[i], 1.0);
    auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(0));
    EXPECT_EQ(skin->GetClusterCount(), 1) << "the old cluster is gone";
}

}  // namespace
}  // namespace QOR::Fbx
