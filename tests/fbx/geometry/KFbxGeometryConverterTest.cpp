// Triangulation: the fixed corner pattern, layer elements and edges carried from polygons to
// their triangles, edge smoothing turned into smoothing groups, the source left as it was,
// meshes replaced on their nodes, and concave, degenerate and tiny polygons. Concave and
// degenerate polygons are checked against areas computed here from the points: the triangles
// keep the polygon's winding, cover its area exactly and do not overlap.
#include "fbx/geometry/KFbxGeometryConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxPolygonTriangulation.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxConverterTest.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using E = KFbxLayerElement;
using Triangles = std::vector<int>;

constexpr double PI = 3.14159265358979323846;

// The expected corners are written out for 3 to 8 corners. Larger polygons are checked only for
// the number of corners and their range.
TEST(KFbxTriangleCornersTest, FixedPattern) {
    const struct {
        int n;
        Triangles corners;
    } cases[] = {
        {3, {0, 1, 2}},
        {4, {0, 1, 2, 2, 3, 0}},
        {5, {0, 1, 2, 2, 3, 0, 0, 3, 4}},
        {6, {0, 1, 2, 2, 3, 0, 0, 3, 5, 3, 4, 5}},
        {7, {0, 1, 2, 2, 3, 0, 0, 3, 6, 3, 4, 6, 6, 4, 5}},
        {8, {0, 1, 2, 2, 3, 0, 0, 3, 7, 3, 4, 7, 7, 4, 6, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        // Filled with -1, so an entry that the function does not write is noticed. The same marker
        // makes the range check below catch gaps.
        Triangles corners(c.corners.size(), -1);
        KFbxGeometryConverter::ComputeTriangleCorners(corners.data(), c.n);
        EXPECT_EQ(corners, c.corners) << c.n;
    }
    // Every pattern uses n - 2 triangles of corners inside the polygon.
    for (int n = 9; n < 40; ++n) {
        // n - 2 triangles of three corners each: for 9 corners, 21 entries.
        Triangles corners(size_t(3 * (n - 2)), -1);
        KFbxGeometryConverter::ComputeTriangleCorners(corners.data(), n);
        for (int corner : corners) ASSERT_TRUE(corner >= 0 && corner < n) << n;
    }
}

class KFbxGeometryConverterTest : public Test::FbxConverterTest {
protected:
    // Builds a mesh from its points and from the control point indices of each polygon. An empty
    // index list still begins a polygon, which gives one without corners. The tests use layer 0 of
    // the result at once, so it must exist by then.
    KFbxMesh* Mesh(const std::vector<KFbxVector4>& points,
                   const std::vector<std::vector<int>>& polygons) {
        KFbxMesh* mesh = KFbxMesh::Create(manager, "mesh");
        mesh->InitControlPoints(int(points.size()));
        for (size_t i = 0; i < points.size(); ++i) mesh->GetControlPoints()[i] = points[i];
        for (const std::vector<int>& polygon : polygons) {
            // The 3 is a polygon group. It is set so that the first triangulation test can show
            // that groups are not passed on.
            mesh->BeginPolygon(-1, -1, 3, false);
            for (int corner : polygon) mesh->AddPolygon(corner);
        }
        return mesh;
    }
    // The control point indices of all polygons in one flat list. In a triangulated mesh, triangle
    // t takes entries 3t to 3t + 2.
    static std::vector<int> Corners(const KFbxMesh* mesh) {
        const int* vertices = mesh->GetPolygonVertices();
        return std::vector<int>(vertices, vertices + mesh->GetPolygonVertexCount());
    }
    // Runs the converter and expects success. status starts as false, so a conversion that never
    // sets it fails. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    KFbxMesh* Triangulate(KFbxMesh* mesh) {
        bool status = false;
        KFbxMesh* result = converter->TriangulateMesh(mesh, &status);
        EXPECT_TRUE(status);
        return result;
    }
};

TEST_F(KFbxGeometryConverterTest, QuadsPentagonsAndTriangles) {
    const std::vector<KFbxVector4> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    KFbxMesh* quad = Triangulate(Mesh(square, {{0, 1, 2, 3}}));
    EXPECT_EQ(Corners(quad), (std::vector<int>{0, 1, 2, 2, 3, 0}));
    ASSERT_EQ(quad->GetPolygonCount(), 2);
    EXPECT_EQ(quad->GetPolygonGroup(0), -1) << "groups are not carried";
    EXPECT_TRUE(quad->IsTriangleMesh());

    // Five points on the unit circle, 72 degrees apart. The polygon is convex, so the fixed
    // pattern for five corners applies.
    std::vector<KFbxVector4> pentagon;
    for (int i = 0; i < 5; ++i)
        pentagon.emplace_back(std::cos(i * 2 * PI / 5), std::sin(i * 2 * PI / 5), 0.0);
    EXPECT_EQ(Corners(Triangulate(Mesh(pentagon, {{0, 1, 2, 3, 4}}))),
              (std::vector<int>{0, 1, 2, 2, 3, 0, 0, 3, 4}));

    // A mesh that is already made of triangles must keep its corner order. The UVs differ at each
    // corner, so any reordering would show.
    KFbxMesh* triangles = Mesh(square, {{0, 1, 2}, {2, 3, 0}});
    auto* uvs = static_cast<KFbxLayerElementUV*>(
        triangles->GetLayer(0)->CreateLayerElementOfType(E::KindUV));
    uvs->SetMappingMode(E::MappingByPolygonVertex);
    for (int i = 0; i < 6; ++i) uvs->GetDirectArray().Add(KFbxVector2(i, -i));
    KFbxMesh* same = Triangulate(triangles);
    EXPECT_EQ(Corners(same), Corners(triangles));
    const KFbxLayerElementUV* carried = same->GetLayer(0)->GetUVs();
    ASSERT_EQ(carried->GetDirectArray().GetCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(carried->GetDirectArray().GetAt(i), KFbxVector2(i, -i));
}

// Checks two ways of mapping on one convex hexagon: a value per polygon is repeated for its
// triangles, and a value per corner is looked up again for each triangle corner.
TEST_F(KFbxGeometryConverterTest, ElementsFollowTheCorners) {
    std::vector<KFbxVector4> hexagon;
    for (int i = 0; i < 6; ++i)
        hexagon.emplace_back(std::cos(i * PI / 3), std::sin(i * PI / 3), 0.0);
    KFbxMesh* mesh = Mesh(hexagon, {{0, 1, 2, 3, 4, 5}});
    KFbxLayer* layer = mesh->GetLayer(0);
    auto* normals =
        static_cast<KFbxLayerElementNormal*>(layer->CreateLayerElementOfType(E::KindNormal));
    normals->SetMappingMode(E::MappingByPolygon);
    normals->GetDirectArray().Add(KFbxVector4(0, 0, 1, 0));
    auto* uvs = static_cast<KFbxLayerElementUV*>(layer->CreateLayerElementOfType(E::KindUV));
    uvs->SetMappingMode(E::MappingByPolygonVertex);
    // With indexed references only the index array is rebuilt, to twelve entries here. UV i
    // belongs to corner i, so the new indices spell out the fixed pattern for six corners.
    uvs->SetReferenceMode(E::ReferenceIndexToDirect);
    for (int i = 0; i < 6; ++i) {
        uvs->GetDirectArray().Add(KFbxVector2(i, 0));
        uvs->GetIndexArray().Add(i);
    }
    KFbxMesh* result = Triangulate(mesh);
    const KFbxLayer* out = result->GetLayer(0);
    // Six corners make 6 - 2 = 4 triangles, each with a copy of the polygon's one normal.
    ASSERT_EQ(out->GetNormals()->GetDirectArray().GetCount(), 4);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(out->GetNormals()->GetDirectArray().GetAt(t), KFbxVector4(0, 0, 1, 0));
    const auto& indices = out->GetUVs()->GetIndexArray();
    std::vector<int> corners;
    for (int i = 0; i < indices.GetCount(); ++i) corners.push_back(indices.GetAt(i));
    EXPECT_EQ(corners, (std::vector<int>{0, 1, 2, 2, 3, 0, 0, 3, 5, 3, 4, 5}));
    EXPECT_EQ(out->GetUVs()->GetDirectArray().GetCount(), 6) << "the direct items as copied";
}

// A quadrilateral and a triangle with one material each become three triangles that index the two
// materials as 0, 0, 1.
TEST_F(KFbxGeometryConverterTest, DirectMaterialsComeOutIndexed) {
    const std::vector<KFbxVector4> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    KFbxMesh* mesh = Mesh(points, {{0, 1, 2, 3}, {1, 4, 2}});
    auto* materials = static_cast<KFbxLayerElementMaterial*>(
        mesh->GetLayer(0)->CreateLayerElementOfType(E::KindMaterial));
    materials->SetMappingMode(E::MappingByPolygon);
    materials->GetDirectArray().Add(KFbxSurfaceMaterial::Create(manager, "a"));
    materials->GetDirectArray().Add(KFbxSurfaceMaterial::Create(manager, "b"));
    // A stray index in an element that is used directly. It must not influence the result, and the
    // source has to keep it.
    materials->GetIndexArray().Add(9);
    KFbxMesh* result = Triangulate(mesh);
    const KFbxLayerElementMaterial* carried = result->GetLayer(0)->GetMaterials();
    EXPECT_EQ(carried->GetReferenceMode(), E::ReferenceIndexToDirect);
    const auto& indices = carried->GetIndexArray();
    ASSERT_EQ(indices.GetCount(), 3);
    EXPECT_EQ(indices.GetAt(0), 0);
    EXPECT_EQ(indices.GetAt(1), 0);
    EXPECT_EQ(indices.GetAt(2), 1);
    // The source reads exactly as before.
    EXPECT_EQ(materials->GetReferenceMode(), E::ReferenceDirect);
    ASSERT_EQ(materials->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(materials->GetIndexArray().GetAt(0), 9);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
}

// An edge is stored as the corner where it starts and runs to the next corner of the same polygon,
// so edge numbers have to be found anew for the triangles.
TEST_F(KFbxGeometryConverterTest, EdgesFollowTheTriangles) {
    const std::vector<KFbxVector4> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    KFbxMesh* mesh = Mesh(square, {{0, 1, 2, 3}});
    mesh->BuildMeshEdgeArray();
    KFbxMesh* result = Triangulate(mesh);
    std::vector<int> edges;
    for (int e = 0; e < result->GetMeshEdgeCount(); ++e) edges.push_back(result->GetMeshEdge(e));
    // The corners hold points 0, 1, 2, 2, 3, 0. Corners 0, 1, 3 and 4 start the sides 0-1, 1-2,
    // 2-3 and 3-0. Corner 2 starts the diagonal 2-0. Corner 5 starts that diagonal too, but it is
    // listed once.
    EXPECT_EQ(edges, (std::vector<int>{0, 1, 3, 4, 2})) << "the diagonal comes last";
}

// A cube of hard edges and a cylinder of smooth sides and hard caps.
TEST_F(KFbxGeometryConverterTest, EdgeSmoothingBecomesGroups) {
    // Gives each edge the value that isSmooth returns for its two points. The edge array is built
    // first because the smoothing needs one entry per edge, in edge order.
    auto smoothByEdge = [](KFbxMesh* mesh, auto&& isSmooth) {
        mesh->BuildMeshEdgeArray();
        auto* smoothing = static_cast<KFbxLayerElementSmoothing*>(
            mesh->GetLayer(0)->CreateLayerElementOfType(E::KindSmoothing));
        smoothing->SetMappingMode(E::MappingByEdge);
        for (int e = 0; e < mesh->GetMeshEdgeCount(); ++e) {
            const int corner = mesh->GetMeshEdge(e);
            int polygon = 0;
            // Finds the polygon that holds the corner. In the cube, corner 7 is past polygon 0,
            // whose corners are 0 to 3, and falls into polygon 1.
            while (mesh->GetPolygonVertexStart(polygon) + mesh->GetPolygonSize(polygon) <= corner)
                ++polygon;
            const int k = corner - mesh->GetPolygonVertexStart(polygon);
            const int a = mesh->GetPolygonVertex(polygon, k);
            // The modulo closes the polygon: the last corner's edge runs back to the first. Corner
            // 7 of the cube joins point 6 to point 4.
            const int b = mesh->GetPolygonVertex(polygon, (k + 1) % mesh->GetPolygonSize(polygon));
            smoothing->GetDirectArray().Add(isSmooth(a, b) ? 1 : 0);
        }
        return smoothing;
    };
    // Reads the smoothing values in order. After triangulation there is one for each triangle.
    auto groups = [](const KFbxMesh* mesh) {
        const auto& values = mesh->GetLayer(0)->GetSmoothing()->GetDirectArray();
        std::vector<int> out;
        for (int i = 0; i < values.GetCount(); ++i) out.push_back(values.GetAt(i));
        return out;
    };

    std::vector<KFbxVector4> corners;
    // The bits of i are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so point 5 is (1,
    // 0, 1).
    for (int i = 0; i < 8; ++i) corners.emplace_back(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    KFbxMesh* cube =
        Mesh(corners,
             {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
    KFbxLayerElementSmoothing* hard = smoothByEdge(cube, [](int, int) { return false; });
    KFbxMesh* cubeTriangles = Triangulate(cube);
    EXPECT_EQ(cubeTriangles->GetLayer(0)->GetSmoothing()->GetMappingMode(), E::MappingByPolygon);
    // Six quadrilaterals make twelve triangles. No smooth edge joins any of them, so none belongs
    // to a group.
    EXPECT_EQ(groups(cubeTriangles), std::vector<int>(12, 0));
    EXPECT_EQ(hard->GetMappingMode(), E::MappingByEdge) << "the source keeps its edges";

    const int n = 8;
    std::vector<KFbxVector4> ring;
    for (int level = 0; level < 2; ++level)
        for (int i = 0; i < n; ++i)
            ring.emplace_back(std::cos(i * 2 * PI / n), std::sin(i * 2 * PI / n), level);
    std::vector<std::vector<int>> polygons;
    // Side i joins points i and i + 1 of the lower ring to those above them. The modulo closes the
    // ring: the last side is 7, 0, 8, 15.
    for (int i = 0; i < n; ++i) polygons.push_back({i, (i + 1) % n, n + (i + 1) % n, n + i});
    std::vector<int> bottom, top;
    for (int i = 0; i < n; ++i) {
        // The bottom runs backwards, 7 to 0, and the top forwards, so that both caps face outwards
        // as the sides do.
        bottom.push_back(n - 1 - i);
        top.push_back(n + i);
    }
    polygons.push_back(bottom);
    polygons.push_back(top);
    KFbxMesh* cylinder = Mesh(ring, polygons);
    // Only the upright edges join points n apart. Neighbours on a ring differ by 1, or by 7 where
    // it closes, so the edges between sides and caps are hard.
    smoothByEdge(cylinder, [](int a, int b) { return std::abs(a - b) == n; });
    const std::vector<int> result = groups(Triangulate(cylinder));
    // Eight sides give 16 triangles and the two caps 6 each, 28 in all. The sides were added
    // first, so their triangles are the first 16.
    ASSERT_EQ(result.size(), size_t(2 * n + 2 * (n - 2)));
    for (int t = 0; t < 2 * n; ++t) EXPECT_EQ(result[size_t(t)], result[0]) << t;
    EXPECT_NE(result[0], 0);
    // Clearing the lowest set bit leaves nothing if just one was set. Together with the check for
    // non-zero, this means that the sides share a single group.
    EXPECT_EQ(result[0] & (result[0] - 1), 0) << "one bit";
    for (size_t t = size_t(2 * n); t < result.size(); ++t) EXPECT_EQ(result[t], 0) << t;
}

// The checks of a triangulation of planar polygons from the points alone.
struct Shape {
    std::string name;
    std::vector<KFbxVector4> points;
};

// Half the cross product of two sides, seen in the XY plane; z is not used. It is positive for
// counter-clockwise corners: (0, 0), (1, 0), (1, 1) gives 0.5.
double SignedArea(const KFbxVector4& a, const KFbxVector4& b, const KFbxVector4& c) {
    return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

// Sums the cross products of neighbouring points round the outline. The sign gives the winding:
// the L, listed counter-clockwise, has area 3, and a clockwise outline comes out negative.
double PolygonArea(const std::vector<KFbxVector4>& p) {
    double area = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const KFbxVector4& a = p[i];
        const KFbxVector4& b = p[(i + 1) % p.size()];
        area += a[0] * b[1] - b[0] * a[1];
    }
    return 0.5 * area;
}

// Whether the open interiors of two triangles meet: no axis of their edges separates them.
bool InteriorsMeet(const KFbxVector4* t, const KFbxVector4* u) {
    // Both triangles are projected onto the normal of each of the six edges. If the ranges do not
    // overlap on one of them, the triangles are apart.
    for (const KFbxVector4* tri : {t, u}) {
        for (int e = 0; e < 3; ++e) {
            // The edge direction turned by 90 degrees. An edge of length zero gives a zero axis,
            // on which all projections are 0, so a triangle with a repeated point counts as having
            // no interior.
            const double nx = -(tri[(e + 1) % 3][1] - tri[e][1]);
            const double ny = tri[(e + 1) % 3][0] - tri[e][0];
            double minT = 1e300, maxT = -1e300, minU = 1e300, maxU = -1e300;
            for (int i = 0; i < 3; ++i) {
                const double pt = t[i][0] * nx + t[i][1] * ny;
                const double pu = u[i][0] * nx + u[i][1] * ny;
                minT = std::min(minT, pt);
                maxT = std::max(maxT, pt);
                minU = std::min(minU, pu);
                maxU = std::max(maxU, pu);
            }
            // The tolerance lets triangles that share an edge or a corner pass as separate, even
            // when rounding makes their ranges overlap slightly.
            if (maxT <= minU + 1e-9 || maxU <= minT + 1e-9) return false;
        }
    }
    return true;
}

// Checks the triangles of one polygon lying in the XY plane. The right count, the polygon's
// winding, a total equal to its area and no overlapping pair together mean that it is covered
// exactly.
void ExpectTiles(const Shape& shape, const KFbxMesh* result) {
    const double area = PolygonArea(shape.points);
    const int n = int(shape.points.size());
    ASSERT_EQ(result->GetPolygonCount(), n - 2) << shape.name;
    std::vector<std::array<KFbxVector4, 3>> triangles;
    double total = 0.0;
    for (int t = 0; t < n - 2; ++t) {
        std::array<KFbxVector4, 3> tri;
        for (int k = 0; k < 3; ++k)
            tri[size_t(k)] = result->GetControlPointAt(result->GetPolygonVertex(t, k));
        const double piece = SignedArea(tri[0], tri[1], tri[2]);
        // Multiplying by the polygon's own area makes the test fit both windings: equal signs give
        // a positive product. Zero is allowed, since degenerate polygons produce flat triangles.
        EXPECT_GE(piece * area, -1e-12) << shape.name << ": triangle " << t << " turned over";
        // Absolute values are added, so a triangle that is turned over cannot cancel the excess of
        // another.
        total += std::fabs(piece);
        triangles.push_back(tri);
    }
    EXPECT_NEAR(total, std::fabs(area), 1e-9) << shape.name;
    for (size_t i = 0; i < triangles.size(); ++i)
        for (size_t j = i + 1; j < triangles.size(); ++j)
            EXPECT_FALSE(InteriorsMeet(triangles[i].data(), triangles[j].data()))
                << shape.name << ": triangles " << i << " and " << j << " overlap";
}

// Simple outlines of both windings with at least one reflex corner each. The L must stay first,
// because two tests below fetch it as element 0.
std::vector<Shape> ConcaveShapes() {
    std::vector<Shape> shapes = {
        {"L", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}},
        {"dart", {{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {1, 1, 0}}},
        {"dart reflex at the first corner", {{1, 1, 0}, {0, 0, 0}, {2, 1, 0}, {0, 2, 0}}},
        {"clockwise arrow", {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {1, 1, 0}}},
        {"U with a straight corner",
         {{0, 0, 0},
          {3, 0, 0},
          {3, 2, 0},
          {2, 2, 0},
          {2, 1, 0},
          {1.5, 1, 0},
          {1, 1, 0},
          {1, 2, 0},
          {0, 2, 0}}},
    };
    // Ten points alternate between radius 1 and 0.4. The negative angle makes the outline
    // clockwise, with a reflex corner at each inner point.
    Shape star{"star", {}};
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 0.4 : 1.0;
        star.points.emplace_back(r * std::cos(-i * PI / 5), r * std::sin(-i * PI / 5), 0.0);
    }
    shapes.push_back(star);
    // A bar 17 long and 1 deep with eight teeth of height 3 on it, listed clockwise: 1 + 8 * 4 + 3
    // = 36 points, so 34 triangles. Its area is 17 + 8 * 3 = 41.
    Shape comb{"comb", {{0, 0, 0}}};
    for (int tooth = 0; tooth < 8; ++tooth) {
        comb.points.emplace_back(2 * tooth + 1, 0, 0);
        comb.points.emplace_back(2 * tooth + 1, 3, 0);
        comb.points.emplace_back(2 * tooth + 2, 3, 0);
        comb.points.emplace_back(2 * tooth + 2, 0, 0);
    }
    comb.points.emplace_back(17, 0, 0);
    comb.points.emplace_back(17, -1, 0);
    comb.points.emplace_back(0, -1, 0);
    shapes.push_back(comb);
    return shapes;
}

TEST_F(KFbxGeometryConverterTest, ConcavePolygonsAreTiled) {
    for (const Shape& shape : ConcaveShapes()) {
        std::vector<int> corners;
        // Corner i is control point i, which lets ExpectTiles take the outline from the list of
        // points.
        for (size_t i = 0; i < shape.points.size(); ++i) corners.push_back(int(i));
        KFbxMesh* mesh = Mesh(shape.points, {corners});
        ExpectTiles(shape, Triangulate(mesh));
    }
}

// Quadrilaterals, the common case, by their shape: convex ones in any plane and either winding
// keep the fixed pattern; a dart is ear-clipped wherever its reflex corner lies; a corner
// repeated anywhere leaves a triangle, cut whole.
TEST_F(KFbxGeometryConverterTest, QuadsByTheirShape) {
    // Calls the cutting function directly, since its result tells which method was chosen,
    // something the finished mesh does not show.
    const auto cut = [](const std::vector<KFbxVector4>& points, Triangles& corners) {
        const int order[4] = {0, 1, 2, 3};
        corners.assign(6, -1);
        return KFbxCutPolygon(points.data(), 4, order, 4, corners.data());
    };
    const auto rotated = [](std::vector<KFbxVector4> points, int by, bool reversed) {
        // Starting the outline elsewhere moves the reflex corner. Corner 3 of the dart goes to (7
        // - by) % 4, so to 2 when by is 1, before any reversal.
        std::rotate(points.begin(), points.begin() + by, points.end());
        if (reversed) std::reverse(points.begin(), points.end());
        return points;
    };
    // Axes (x, y, z) of the plane's two directions and its offset.
    const auto placed = [](const std::vector<KFbxVector4>& flat, int axisU, int axisV) {
        std::vector<KFbxVector4> points;
        for (const KFbxVector4& f : flat) {
            // The third coordinate keeps its offset, so the plane does not pass through the
            // origin.
            KFbxVector4 p(0.5, -2, 3);
            p[axisU] += f[0];
            p[axisV] += f[1];
            points.push_back(p);
        }
        return points;
    };
    const std::vector<KFbxVector4> kite = {{0, 0, 0}, {2, -1, 0}, {3, 1, 0}, {0.5, 2, 0}};
    // At its second corner the outline turns by only about 1e-7, yet it is still convex and must
    // not be taken for a dart.
    const std::vector<KFbxVector4> nearlyTriangle = {{0, 0, 0}, {1, 0, 0}, {2, 1e-7, 0}, {0, 2, 0}};
    const std::vector<KFbxVector4> dart = {{0, 0, 0}, {2, 1, 0}, {0, 2, 0}, {0.5, 1, 0}};
    Triangles corners;
    for (int by = 0; by < 4; ++by) {
        for (bool reversed : {false, true}) {
            // The three coordinate planes, then XY with its axes swapped, which mirrors the
            // outline and so turns its winding round.
            for (const auto& [axisU, axisV] : {std::pair{0, 1}, {1, 2}, {2, 0}, {1, 0}}) {
                for (const auto* convex : {&kite, &nearlyTriangle}) {
                    const auto points = placed(rotated(*convex, by, reversed), axisU, axisV);
                    EXPECT_EQ(cut(points, corners), EFbxPolygonCut::eFixedPattern) << by;
                    EXPECT_EQ(corners, (Triangles{0, 1, 2, 2, 3, 0}));
                }
                EXPECT_EQ(cut(placed(rotated(dart, by, reversed), axisU, axisV), corners),
                          EFbxPolygonCut::eEarClipping)
                    << "reflex corner at " << (3 + 4 - by) % 4 << (reversed ? ", clockwise" : "");
            }
            // The finished mesh is checked with the flat dart alone, because ExpectTiles looks at
            // x and y only.
            const Shape shape{"dart", rotated(dart, by, reversed)};
            ExpectTiles(shape, Triangulate(Mesh(shape.points, {{0, 1, 2, 3}})));
        }
        std::vector<KFbxVector4> repeated = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
        // Doubles one corner of a triangle. For by = 3 the first point is appended at the end, so
        // the two equal corners meet where the outline closes.
        repeated.insert(repeated.begin() + by, repeated[size_t(by % 3)]);
        EXPECT_EQ(cut(repeated, corners), EFbxPolygonCut::eFixedPattern) << by;
        // The fixed pattern then yields one flat triangle and one with the whole area of 2, so the
        // checks of count and area both hold.
        ExpectTiles({"a corner twice", repeated}, Triangulate(Mesh(repeated, {{0, 1, 2, 3}})));
    }
}

TEST_F(KFbxGeometryConverterTest, ElementsAndEdgesFollowTheActualTriangles) {
    // The L is cut along diagonals of its own and not by the fixed pattern, so elements and edges
    // have to follow the triangles that were really made.
    const Shape l = ConcaveShapes()[0];
    KFbxMesh* mesh = Mesh(l.points, {{0, 1, 2, 3, 4, 5}});
    auto* uvs =
        static_cast<KFbxLayerElementUV*>(mesh->GetLayer(0)->CreateLayerElementOfType(E::KindUV));
    uvs->SetMappingMode(E::MappingByPolygonVertex);
    // Each UV repeats the x and y of its point, so any triangle corner can be checked against the
    // point it uses, whichever diagonals were chosen.
    for (const KFbxVector4& point : l.points)
        uvs->GetDirectArray().Add(KFbxVector2(point[0], point[1]));
    mesh->BuildMeshEdgeArray();
    KFbxMesh* result = Triangulate(mesh);
    const auto& carried = result->GetLayer(0)->GetUVs()->GetDirectArray();
    ASSERT_EQ(carried.GetCount(), 12);
    for (int c = 0; c < 12; ++c) {
        const KFbxVector4 point = result->GetControlPointAt(result->GetPolygonVertices()[c]);
        EXPECT_EQ(carried.GetAt(c), KFbxVector2(point[0], point[1])) << "corner " << c;
    }
    // Each source edge starts at the triangle corner that runs between the same two points;
    // the three diagonals follow, each once.
    ASSERT_EQ(result->GetMeshEdgeCount(), 6 + 3);
    for (int e = 0; e < 6; ++e) {
        const int corner = result->GetMeshEdge(e);
        // The next corner within the same triangle: from corner 5 this gives 5 - 2 + 0 = 3, not 6.
        const int next = corner - corner % 3 + (corner + 1) % 3;
        EXPECT_EQ(result->GetPolygonVertices()[corner], e) << e;
        EXPECT_EQ(result->GetPolygonVertices()[next], (e + 1) % 6) << e;
    }
}

TEST_F(KFbxGeometryConverterTest, ConcavePolygonsOutOfThePlane) {
    // The L turned about the X axis and moved: cut in its own plane.
    const Shape l = ConcaveShapes()[0];
    std::vector<KFbxVector4> tilted;
    const double c = std::cos(1.0), s = std::sin(1.0);
    // A turn by one radian keeps lengths and areas, so the outline is still the same L in a tilted
    // plane. The shifts by 3 and -2 move it off the origin.
    for (const KFbxVector4& p : l.points) tilted.emplace_back(p[0] + 3, p[1] * c, p[1] * s - 2);
    KFbxMesh* result = Triangulate(Mesh(tilted, {{0, 1, 2, 3, 4, 5}}));
    // Back in the plane, the triangles tile the L.
    Shape flat{"tilted L", l.points};
    // ExpectTiles measures in the XY plane, so the triangles found for the tilted points are
    // rebuilt on the flat ones. This works because the result numbers its control points as the
    // source does.
    KFbxMesh* check = KFbxMesh::Create(manager, "check");
    check->InitControlPoints(6);
    for (int i = 0; i < 6; ++i) check->GetControlPoints()[i] = l.points[size_t(i)];
    for (int t = 0; t < result->GetPolygonCount(); ++t) {
        check->BeginPolygon();
        for (int k = 0; k < 3; ++k) check->AddPolygon(result->GetPolygonVertex(t, k));
    }
    ExpectTiles(flat, check);
}

TEST_F(KFbxGeometryConverterTest, DegeneratePolygons) {
    // Cases with repeated or straight corners. The last two have no area at all, yet must still
    // give n - 2 triangles, each of them flat.
    const std::vector<Shape> shapes = {
        {"a point twice", {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 1, 0}, {0, 2, 0}}},
        {"straight corners", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 1, 0}, {0, 2, 0}}},
        {"on a line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
        {"a point", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
    };
    for (const Shape& shape : shapes) {
        std::vector<int> corners;
        for (size_t i = 0; i < shape.points.size(); ++i) corners.push_back(int(i));
        ExpectTiles(shape, Triangulate(Mesh(shape.points, {corners})));
    }
    // A polygon whose corner repeats a control point, concave elsewhere.
    KFbxMesh* repeated =
        Mesh({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 1, 0}, {0, 2, 0}}, {{0, 1, 1, 2, 3, 4}});
    // Six corners use only five control points, so the outline is written out here by corner, with
    // the shared point twice.
    ExpectTiles({"a control point twice",
                 {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 1, 0}, {0, 2, 0}}},
                Triangulate(repeated));
    // A bow tie is not simple: it keeps the fixed pattern, whole and counted.
    KFbxMesh* bowTie =
        Triangulate(Mesh({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2, 3}}));
    // Its sides 0-1 and 2-3 cross at (1, 1), and the signed area adds up to 0, so the tiling
    // checks cannot be applied. The corners are compared instead.
    EXPECT_EQ(Corners(bowTie), (std::vector<int>{0, 1, 2, 2, 3, 0}));
    // Corners that name no point keep the fixed pattern too.
    KFbxMesh* missing = Triangulate(Mesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 9, -2}}));
    // The indices 9 and -2 lie outside the two points. They are passed on as they are, and no
    // point may be read through them.
    EXPECT_EQ(Corners(missing), (std::vector<int>{0, 1, 9, 9, -2, 0}));
}

// One normal proper polygon stands among three that are too small: with two corners, with none and
// with one. Their elements must go, and those of the remaining polygon must not shift.
TEST_F(KFbxGeometryConverterTest, PolygonsOfFewerThanThreeCornersAreLeftOut) {
    const std::vector<KFbxVector4> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    KFbxMesh* mesh = Mesh(square, {{0, 1}, {0, 1, 2, 3}, {}, {3}});
    auto* normals = static_cast<KFbxLayerElementNormal*>(
        mesh->GetLayer(0)->CreateLayerElementOfType(E::KindNormal));
    normals->SetMappingMode(E::MappingByPolygon);
    // The x of each normal is its polygon's number, so the 1.0 expected below shows that the
    // triangles took the normal of polygon 1.
    for (int p = 0; p < 4; ++p) normals->GetDirectArray().Add(KFbxVector4(p, 0, 0, 0));
    mesh->BuildMeshEdgeArray();
    KFbxMesh* result = Triangulate(mesh);
    EXPECT_EQ(Corners(result), (std::vector<int>{0, 1, 2, 2, 3, 0}));
    ASSERT_EQ(result->GetLayer(0)->GetNormals()->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(result->GetLayer(0)->GetNormals()->GetDirectArray().GetAt(1)[0], 1.0);
    // The edge of the two-corner polygon moved to the triangle corner between its points.
    EXPECT_EQ(result->GetMeshEdge(0), 0);
    // An assertion, because back() on an empty list is undefined.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(),
              "WARNING: Mesh \"mesh\": 3 polygons with fewer than three corners are left out of "
              "its triangles.");
}

TEST_F(KFbxGeometryConverterTest, MeshesReplacedOnTheirNodes) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* node = KFbxNode::Create(manager, "node");
    scene->GetRootNode()->AddChild(node);
    KFbxMesh* mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    mesh->AddShape(KFbxShape::Create(manager, "shape"), "Open");
    const double weight = 0.75;
    // Adding the shape under this name has made a property of the same name on the mesh. Its value
    // has to be moved to the new mesh, since the old one is destroyed.
    mesh->FindProperty("Open").Set(&weight, eFbxNumber);
    node->SetNodeAttribute(mesh);
    ASSERT_TRUE(converter->TriangulateInPlace(node));
    // Fetched again from the node because the old mesh no longer exists. From here on, mesh is
    // only compared as an address and must not be followed.
    KFbxMesh* replaced = node->GetMesh();
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, mesh);
    EXPECT_FALSE(manager->IsObjectRegistered(mesh)) << "the old mesh is destroyed";
    EXPECT_EQ(replaced->GetPolygonCount(), 2);
    EXPECT_EQ(replaced->FindProperty("Open").GetDoubleValue(), 0.75) << "the static weight stays";
    // The source mesh was created from the manager, so the replacement has to find its scene
    // through the node.
    EXPECT_EQ(replaced->GetScene(), scene);

    KFbxNode* viewpoint = KFbxNode::Create(manager, "camera");
    viewpoint->SetNodeAttribute(KFbxCamera::Create(manager, "camera"));
    // A node without a mesh is refused and keeps the attribute it has. A null node is refused in
    // the same way.
    EXPECT_FALSE(converter->TriangulateInPlace(viewpoint));
    EXPECT_NE(viewpoint->GetCamera(), nullptr);
    EXPECT_FALSE(converter->TriangulateInPlace(nullptr));
}

}  // namespace
}  // namespace QOR::Fbx
