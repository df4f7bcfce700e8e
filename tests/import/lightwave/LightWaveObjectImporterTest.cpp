// The LightWave object importer: failures and their log lines, layer nodes and their names,
// polygon kinds into geometry kinds, welding, UV maps and weight maps, clips into texture
// atoms (repeated stills and references included) and atoms shared between objects.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "LightWaveImportFixtures.h"
#include "graphics/IndexBuffer.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "import/lightwave/LightWaveObject.h"
#include "media/SceneIO.h"
#include "scene/Polyline.h"
#include "scene/Polypoint.h"
#include "scene/TriMesh.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

using namespace Test;

using LightWaveObjectImport = LightWaveImportTest;

// The unit square in the plane z = 0, its points numbered around the edge: (0,0), (1,0), (1,1),
// (0,1). Polygons in the tests below refer to these numbers.
const std::string QUAD_POINTS = Points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});

// A failed import gives a null root and an exact list of log lines, compared whole, so an extra,
// missing or reordered line fails the test as well.
TEST_F(LightWaveObjectImport, FailuresGiveNullAndTheirLogLines) {
    // The message is logged twice: first by itself with a leading tab, then behind "Cannot load
    // LightWave Object" and the path, without the tab. That is why the expected lines below take
    // substr(1).
    const std::string clipFailure =
        "\tError importing file car.lwo: Invalid chunk type 'ISEQ'. Only 'STIL' clips (still "
        "images) and XREF (reference to clip) are supported at this time.\n";
    const std::string xrefFailure =
        "\tError importing file car.lwo: Invalid chunk type 'XREF'. Found an XREF to a clip "
        "that has not been loaded yet.\n";
    const std::string path = "/tmp/no_such_folder/objects/car.lwo";
    // A complete, valid object. Joined to a bad clip it shows that the clip alone makes the import
    // fail, even though no surface uses it.
    const std::string geometry = Tags({"a"}) + Layer(0) + QUAD_POINTS +
                                 Polygons("FACE", {{0, 1, 2}}) + PolygonTags("SURF", {{0, 0}}) +
                                 Surface("a");
    const std::string sequence =
        Chunk("CLIP", Fields().U4(1).Raw(SubChunk(
                          "ISEQ", Fields().U1(3).U1(0).U2(0).U2(1).U2(9).S0("img").S0(".png"))));
    struct Case {
        const char* what;
        std::string bytes;  // empty: the path names no file
        std::string path;
        std::vector<std::string> lines;
    };
    // References look backwards only: clip 7 stands in the file, but after the reference to it,
    // and gives the same message as clip 9, which is nowhere. The last two rows fail earlier,
    // before any chunk is imported, and log one line; the .lxo ending changes the product named in
    // that line.
    const Case cases[] = {
        {"image sequence clip",
         Form("LWO2", sequence + geometry),
         path,
         {clipFailure, "Cannot load LightWave Object " + path + ": " + clipFailure.substr(1)}},
        {"reference to a clip never loaded",
         Form("LWO2", ReferenceClip(2, 7) + StillClip(7, "late.png") + geometry),
         path,
         {xrefFailure, "Cannot load LightWave Object " + path + ": " + xrefFailure.substr(1)}},
        {"reference to no clip",
         Form("LWO2", ReferenceClip(2, 9) + geometry),
         path,
         {xrefFailure, "Cannot load LightWave Object " + path + ": " + xrefFailure.substr(1)}},
        {"unreadable file",
         "",
         "/tmp/no_such_folder/car.lxo",
         {"Cannot load modo Object  /tmp/no_such_folder/car.lxo\n"}},
        {"not an object",
         Form("JUNK", ""),
         path,
         {"Cannot import LightWave Object  " + path + "\n"}},
    };
    for (const Case& c : cases) {
        // A new capture for each row, made before the importer, so that the lines compared are
        // this row's alone.
        LogCapture log;
        ObjectPointer<Node> root;
        if (c.bytes.empty()) {
            root = LightWaveObjectImporter(c.path, false, false).Load();
        } else {
            LightWaveObjectImporter importer(c.path, c.bytes.data(), int32_t(c.bytes.size()), false,
                                             false);
            root = importer.Load();
        }
        EXPECT_EQ(root.Get(), nullptr) << c.what;
        EXPECT_EQ(log.Lines(), c.lines) << c.what;
    }
}

// The layer number is a position among the root's children and not just a label: numbers 0 and 3
// make four children, with empty nodes for 1 and 2.
TEST_F(LightWaveObjectImport, LayersFillTheirSlotsAndPolygonKindsChooseTheGeometry) {
    // Layer 0 (unnamed): triangles of surface B and points of surface A; layer 3: lines.
    const std::string bytes = Form(
        "LWO2", Tags({"A", "B"}) + Layer(0, "") + QUAD_POINTS +
                    Polygons("FACE", {{0, 1, 2}, {0, 2, 3}, {3}, {1}}) +
                    PolygonTags("SURF", {{0, 1}, {1, 1}, {2, 0}, {3, 0}}) + Layer(3, "top") +
                    QUAD_POINTS + Polygons("FACE", {{0, 1}, {1, 2}, {2, 3}}) +
                    PolygonTags("SURF", {{0, 0}, {1, 0}, {2, 0}}) + Surface("A") + Surface("B"));
    ObjectPointer<Node> root = Import(bytes, "/tmp/fixture/car.lwo");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "car.lwo");
    ASSERT_EQ(root->GetQuantity(), 4);
    // Unnamed layers take the file's name without its ending plus their position counted from one;
    // layer 3 brings its own name. The root keeps the full file name.
    const char* const names[] = {"car_1", "car_2", "car_3", "top"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(root->GetChild(i)->GetName(), names[i]);
    for (int i : {1, 2}) EXPECT_EQ(DynamicCast<Node>(root->GetChild(i))->GetQuantity(), 0);

    // Children in the order of the object's surfaces: A then B.
    auto* first = DynamicCast<Node>(root->GetChild(0));
    ASSERT_EQ(first->GetQuantity(), 2);
    auto* points = DynamicCast<Polypoint>(first->GetChild(0));
    auto* mesh = DynamicCast<TriMesh>(first->GetChild(1));
    ASSERT_TRUE(points && mesh);
    EXPECT_EQ(points->GetName(), "A");
    // The two one-corner polygons, points 3 and 1, are gathered into a single point set with one
    // vertex each.
    EXPECT_EQ(points->GetVertices()->GetVertexQuantity(), 2);
    EXPECT_EQ(mesh->GetName(), "B");
    EXPECT_EQ(mesh->GetVertices()->GetName(), "B_VB");
    EXPECT_EQ(mesh->GetIndices()->GetName(), "B_IB");
    EXPECT_EQ(mesh->GetTriangleQuantity(), 2);

    // Lines: one vertex per index entry, two per segment; A's builder keeps points (size 1)
    // from layer 0, so the two-corner polygons of layer 3 are dropped without a message.
    auto* top = DynamicCast<Node>(root->GetChild(3));
    EXPECT_EQ(top->GetQuantity(), 0);
}

TEST_F(LightWaveObjectImport, InterleavedSurfacesKeepTheirOwnTrianglesInEveryLayer) {
    // Polygons alternate between the surfaces, and the second layer takes them the other way
    // round: each surface still gets exactly its own triangles, welded over its own points.
    const std::string bytes = Form(
        "LWO2", Tags({"A", "B"}) + Layer(0) + QUAD_POINTS +
                    Polygons("FACE", {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}}) +
                    PolygonTags("SURF", {{0, 0}, {1, 1}, {2, 0}, {3, 1}}) + Layer(1) + QUAD_POINTS +
                    Polygons("FACE", {{0, 1, 2}, {0, 2, 3}, {0, 1, 3}, {1, 2, 3}}) +
                    PolygonTags("SURF", {{0, 1}, {1, 0}, {2, 1}, {3, 0}}) + Surface("A") +
                    Surface("B"));
    ObjectPointer<Node> root = Import(bytes, "/tmp/fixture/tiles.lwo");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->GetQuantity(), 2);
    // The corners of each triangle as point numbers of the unit square (x + 2 y), sorted.
    const auto corners = [](TriMesh* mesh) {
        std::set<std::set<int>> triangles;
        const int32_t* indices = mesh->GetIndices()->GetIndices();
        for (int t = 0; t < mesh->GetTriangleQuantity(); ++t) {
            std::set<int> triangle;
            for (int k = 0; k < 3; ++k) {
                const float* p = mesh->GetVertices()->Position3(indices[3 * t + k]);
                // The positions are exactly 0 or 1, so the cast loses nothing: (1,1) becomes 3 and
                // (0,1) becomes 2.
                triangle.insert(int(p[0]) + 2 * int(p[1]));
            }
            triangles.insert(triangle);
        }
        return triangles;
    };
    // Point numbers 0, 1, 3, 2 stand for the layer's points 0, 1, 2, 3.
    const std::set<std::set<int>> first = {{0, 1, 3}, {0, 1, 2}};
    const std::set<std::set<int>> second = {{0, 3, 2}, {1, 3, 2}};
    for (int layer = 0; layer < 2; ++layer) {
        SCOPED_TRACE(layer);
        auto* node = DynamicCast<Node>(root->GetChild(layer));
        ASSERT_TRUE(node);
        ASSERT_EQ(node->GetQuantity(), 2);
        auto* a = DynamicCast<TriMesh>(node->GetChild(0));
        auto* b = DynamicCast<TriMesh>(node->GetChild(1));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->GetName(), "A");
        EXPECT_EQ(b->GetName(), "B");
        for (TriMesh* mesh : {a, b}) {
            EXPECT_EQ(mesh->GetTriangleQuantity(), 2);
            // Two triangles have six corners, but they share two points with equal normals, so
            // welding leaves four vertices.
            EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), 4);
        }
        // In the second layer the tags are exchanged, so A must hold the triangles that B had in
        // the first. Triangles carried over from the previous layer would show up here.
        EXPECT_EQ(corners(a), layer == 0 ? first : second);
        EXPECT_EQ(corners(b), layer == 0 ? second : first);
    }
}

TEST_F(LightWaveObjectImport, LinesAreSegmentsWithTheSurfaceLineWidth) {
    // The LINE sub-chunk holds flags, the width 2.5 and an envelope index of 0.
    const std::string bytes =
        Form("LWO2", Tags({"wire"}) + Layer(0, "l") + QUAD_POINTS +
                         Polygons("FACE", {{0, 1}, {1, 2}, {2, 3}}) +
                         PolygonTags("SURF", {{0, 0}, {1, 0}, {2, 0}}) +
                         Surface("wire", SubChunk("LINE", Fields().U2(1).F4(2.5f).VX(0))));
    ObjectPointer<Node> root = Import(bytes);
    ASSERT_TRUE(root);
    auto* line = DynamicCast<Polyline>(GeometryNamed(root, "wire"));
    ASSERT_TRUE(line);
    // Segments and not a connected strip: three lines give 3 x 2 = 6 vertices, with points 1 and 2
    // stored twice.
    EXPECT_EQ(line->GetGeometryType(), Geometry::GT_POLYLINE_SEGMENTS);
    EXPECT_EQ(line->GetVertices()->GetVertexQuantity(), 6);
    EXPECT_FLOAT_EQ(line->GetWidth(), 2.5f);
    // Lines take every state but the wireframe one.
    EXPECT_EQ(line->GetGlobalState(GlobalState::WIREFRAME), nullptr);
    EXPECT_NE(line->GetGlobalState(GlobalState::MATERIAL), nullptr);
}

// Two indices from the line and three from the triangle make five, which can't be split into
// pairs. Only the surface is dropped: the import itself succeeds, and its root has no geometry.
TEST_F(LightWaveObjectImport, AnOddNumberOfLineIndicesDropsTheSurfaceWithAWarning) {
    // The first polygon makes the surface a line set; the triangle adds three indices.
    const std::string bytes = Form(
        "LWO2", Tags({"s"}) + Layer(0, "l") + QUAD_POINTS + Polygons("FACE", {{0, 1}, {0, 1, 2}}) +
                    PolygonTags("SURF", {{0, 0}, {1, 0}}) + Surface("s"));
    LogCapture log;
    ObjectPointer<Node> root = Import(bytes, "/tmp/fixture/odd.lwo");
    ASSERT_TRUE(root);
    EXPECT_TRUE(GeometriesOf(root).empty());
    // The message names both the surface and the layer, which is why the layer here has a name.
    EXPECT_EQ(log.Count("\tError importing file odd.lwo: Surface 's' in layer 'l' is not "
                        "representable by lines.\n"),
              1);
}

TEST_F(LightWaveObjectImport, APolygonWithoutCornersIsSkipped) {
    // Without the skip the empty polygon would fix the surface's kind at zero corners and
    // fail the whole import.
    const std::string bytes =
        Form("LWO2", Tags({"s"}) + Layer(0, "l") + QUAD_POINTS + Polygons("FACE", {{}, {0, 1, 2}}) +
                         PolygonTags("SURF", {{0, 0}, {1, 0}}) + Surface("s"));
    ObjectPointer<Node> root = Import(bytes);
    ASSERT_TRUE(root);
    auto* mesh = DynamicCast<TriMesh>(GeometryNamed(root, "s"));
    ASSERT_TRUE(mesh);
    // The polygon after the empty one still sets the kind, so the surface becomes a mesh of one
    // triangle.
    EXPECT_EQ(mesh->GetTriangleQuantity(), 1);
}

// The vertex buffer's positions, normals and set-0 coordinates.
struct Vertices {
    // Holds a borrowed pointer to the geometry's buffer, so the geometry, and the scene that owns
    // it, must outlive this view.
    explicit Vertices(Geometry* geometry) : buffer(geometry->GetVertices()) {}
    Vector3f Position(int i) const {
        const float* p = buffer->Position3(i);
        return Vector3f(p[0], p[1], p[2]);
    }
    Vector3f Normal(int i) const {
        const float* n = buffer->Normal3(i);
        return Vector3f(n[0], n[1], n[2]);
    }
    // Reads two floats, so the unit must be a set with two channels; callers look at the buffer's
    // attributes first where a mesh may have none.
    Vector2f UV(int unit, int i) const {
        const float* t = buffer->TCoord(unit, i);
        return Vector2f(t[0], t[1]);
    }
    VertexBuffer* buffer;
};

TEST_F(LightWaveObjectImport, WeldingKeepsDistinctNormalsAndCoordinatesApart) {
    // Keeps coordinates and winding as the file has them. The fixture puts the preferences back
    // after the test, so nothing has to be restored here.
    MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", false);
    const std::string textured = Surface("s", ImageLayer("COLR", 1, 5, "uv"));
    const std::string uv = UVMap("uv", {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}});
    // A seam: polygon 1 gives point 0 other coordinates.
    Fields seam;
    // A VMAD row is keyed by point and then polygon: point 0, polygon 1, with the coordinates
    // (0.5, 0.5).
    seam.Id("TXUV").U2(2).S0("uv").VX(0).VX(1).F4s({0.5f, 0.5f});
    const std::string cube = Points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,  //
                                     0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1});
    struct Case {
        const char* what;
        std::string bytes;
        int vertices, indices;
    };
    // The vertex counts follow from what may be merged. The quad has four corners, all different,
    // and two triangles of indices. The seam adds one vertex for point 0, 4 + 1 = 5. The cube's
    // points each lie on three faces with different normals, so nothing merges across faces: 6 x 4
    // = 24 vertices and 6 x 2 x 3 = 36 indices.
    const Case cases[] = {
        {"quad with shared coordinates",
         Form("LWO2", Tags({"s"}) + Layer(0) + QUAD_POINTS + Polygons("FACE", {{0, 1, 2, 3}}) +
                          PolygonTags("SURF", {{0, 0}}) + uv + StillClip(1, "a.png") + textured),
         4, 6},
        {"two triangles with a seam at point 0",
         Form("LWO2", Tags({"s"}) + Layer(0) + QUAD_POINTS +
                          Polygons("FACE", {{0, 1, 2}, {0, 2, 3}}) +
                          PolygonTags("SURF", {{0, 0}, {1, 0}}) + uv + Chunk("VMAD", seam) +
                          StillClip(1, "a.png") + textured),
         5, 6},
        {"cube with flat faces",
         Form("LWO2", Tags({"s"}) + Layer(0) + cube +
                          Polygons("FACE", {{0, 3, 2, 1},
                                            {4, 5, 6, 7},
                                            {0, 1, 5, 4},
                                            {2, 3, 7, 6},
                                            {1, 2, 6, 5},
                                            {0, 4, 7, 3}}) +
                          PolygonTags("SURF", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}) +
                          Surface("s")),
         24, 36},
    };
    for (const Case& c : cases) {
        ObjectPointer<Node> root = Import(c.bytes);
        ASSERT_TRUE(root) << c.what;
        auto* mesh = DynamicCast<TriMesh>(GeometryNamed(root, "s"));
        ASSERT_TRUE(mesh) << c.what;
        EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), c.vertices) << c.what;
        EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), c.indices) << c.what;
        // Every vertex is distinct: no two share position, normal and coordinates.
        const Vertices v(mesh);
        // The cube has no coordinate set. The flag lets the comparison below stop before it asks
        // the buffer for coordinates that aren't there.
        const bool uvs = mesh->GetVertices()->GetAttributes().GetTChannels(0) == 2;
        for (int i = 0; i < c.vertices; ++i)
            for (int j = i + 1; j < c.vertices; ++j)
                EXPECT_FALSE(v.Position(i) == v.Position(j) && v.Normal(i) == v.Normal(j) &&
                             (!uvs || v.UV(0, i) == v.UV(0, j)))
                    << c.what << ": " << i << ", " << j;
    }
}

// Covers the way from named maps to buffer sets: a map that a layer names but the file lacks, a
// map that no layer names, an entry for one polygon's corner, and a weight map next to them.
TEST_F(LightWaveObjectImport, UVMapsFeedTheirTextureUnitAndPerPolygonEntriesWin) {
    MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", false);
    Fields seam;
    // Point 2 as a corner of polygon 1 gets (0.25, 0.75) in place of the shared (1, 1).
    seam.Id("TXUV").U2(2).S0("uv").VX(2).VX(1).F4s({0.25f, 0.75f});
    // A weight map has one value per point. Points 0 and 3 are left out, to show that they get no
    // entry and not a weight of 0.
    Fields weights;
    weights.Id("WGHT").U2(1).S0("bend").VX(1).F4(0.5f).VX(2).F4(0.25f);
    // The colour layer names "other" (unit 0), the diffuse layer "uv" (unit 1).
    const std::string bytes =
        Form("LWO2",
             Tags({"s"}) + Layer(0) + QUAD_POINTS + Polygons("FACE", {{0, 1, 2}, {0, 2, 3}}) +
                 PolygonTags("SURF", {{0, 0}, {1, 0}}) +
                 UVMap("uv", {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}}) +
                 UVMap("unused", {{0, 9, 9}}) + Chunk("VMAD", seam) + Chunk("VMAP", weights) +
                 StillClip(1, "a.png") +
                 Surface("s", ImageLayer("COLR", 1, 5, "other") + ImageLayer("DIFF", 1, 5, "uv")));
    // Must stand before the import, since the missing map is reported while the surface is built.
    LogCapture log;
    ObjectPointer<Node> root = Import(bytes, "/tmp/fixture/uv.lwo");
    ASSERT_TRUE(root);
    auto* mesh = DynamicCast<TriMesh>(GeometryNamed(root, "s"));
    ASSERT_TRUE(mesh);
    // Unit 0 had no coordinates: only unit 1 becomes a set, set 0.
    const Attributes& layout = mesh->GetVertices()->GetAttributes();
    EXPECT_EQ(layout.GetTChannels(0), 2);
    EXPECT_EQ(layout.GetTChannels(1), 0);
    const Vertices v(mesh);
    // Point 2 is split: polygon 1 gives it coordinates of its own.
    ASSERT_EQ(mesh->GetVertices()->GetVertexQuantity(), 5);
    // The order is that of first use: polygon 0 brings points 0, 1 and 2, then polygon 1 reuses
    // point 0, adds its own version of point 2 and ends with point 3.
    const Vector2f expected[] = {{0, 0}, {1, 0}, {1, 1}, {0.25f, 0.75f}, {0, 1}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v.UV(0, i), expected[i]) << i;
    EXPECT_EQ(log.Count("references shared UV map 'other' which couldn't be found"), 1);
    const std::vector<TextureAtom*> atoms = TextureAtomsOf(mesh);
    // The colour layer's map was not found, so it gives no atom, and the one left is the diffuse
    // layer's. It still reports unit 1, the number it had before the empty unit 0 was left out of
    // the buffer.
    ASSERT_EQ(atoms.size(), 1u);
    EXPECT_EQ(atoms[0]->CoordUnit, 1);
    // Weights keyed by vertex: both vertices of point 2 carry its weight.
    ASSERT_EQ(mesh->WeightMaps.count("bend"), 1u);
    const Geometry::WeightMap& bend = mesh->WeightMaps.at("bend");
    // Vertices 2 and 3 both come from point 2, so the weight 0.25 appears twice; vertices 0 and 4
    // come from the points without a weight.
    EXPECT_EQ(bend, (Geometry::WeightMap{{1, 0.5f}, {2, 0.25f}, {3, 0.25f}}));
    // A clone (as a scene that places an object twice makes) keeps them for its skin.
    ObjectPointer<Object> clone;
    Object::Clone(mesh, clone);
    ASSERT_TRUE(DynamicCast<Geometry>(clone.Get()));
    EXPECT_EQ(DynamicCast<Geometry>(clone.Get())->WeightMaps, mesh->WeightMaps);
}

TEST_F(LightWaveObjectImport, SwappedZNegatesTheNormalsAndThePivotMovesTheVertices) {
    // The layer chunk is written by hand here because the pivot (1, 2, 0) has to go between the
    // flags and the name.
    const std::string bytes = Form(
        "LWO2", Tags({"s"}) + Chunk("LAYR", Fields().U2(0).U2(0).F4s({1, 2, 0}).S0("pivoted")) +
                    QUAD_POINTS + Polygons("FACE", {{0, 1, 2}}) + PolygonTags("SURF", {{0, 0}}) +
                    Surface("s"));
    for (bool swap : {false, true}) {
        MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", swap);
        LightWaveObjectImporter importer("/tmp/fixture/p.lwo", bytes.data(), int32_t(bytes.size()),
                                         false, false);
        // Keeps the parsed object after the load and hands it out through the pointer, so that the
        // scene can be compared with the data it was made from. From then on the test owns the
        // record and must free it.
        importer.SetDiscardRecord(false);
        LightWaveObject* record = nullptr;
        ObjectPointer<Node> root = importer.Load(&record);
        ASSERT_TRUE(root && record);
        Geometry* mesh = GeometryNamed(root, "s");
        ASSERT_TRUE(mesh);
        // Points into the record, so it may be read only until the Free at the end of the loop.
        const float* corner = record->layers[0]->polygons.vertices[0].normal;
        const float sign = swap ? -1.0f : 1.0f;
        const Vertices v(mesh);
        // With the swap on, the whole normal changes sign and not just its z.
        EXPECT_EQ(v.Normal(0), Vector3f(sign * corner[0], sign * corner[1], sign * corner[2]));
        const Vector3f moved = v.Position(1);
        // Point 1 is (1, 0, 0), and less the pivot (1, 2, 0) it becomes (0, -2, 0). Adding 0.0f
        // turns a negative zero, which the swap can produce, into a positive one, so the
        // comparison doesn't depend on the sign of zero.
        EXPECT_EQ(Vector3f(moved.x, moved.y, moved.z + 0.0f), Vector3f(0, -2, 0));
        // The layer's node takes the pivot as its translation. Vertices moved by minus the pivot
        // and a node moved by plus the pivot put the mesh back where the file had it.
        EXPECT_EQ(mesh->GetParent()->Local.GetTranslate(), Vector3f(1, 2, 0));
        // Needed once in each round, as each load hands out a new record.
        LightWaveObject::Free(record);
    }
}

// Three surfaces using clips 1 and 2 (both "wood.png") and 3 (a reference to clip 1).
std::string RepeatedClipFile() {
    // The reference stands after the still it refers to, as the importer resolves a reference only
    // to a clip it has already read. Each surface has one triangle, so each gives one mesh to look
    // up by name.
    return Form("LWO2", Tags({"one", "two", "three"}) + Layer(0) + QUAD_POINTS +
                            Polygons("FACE", {{0, 1, 2}, {0, 2, 3}, {1, 2, 3}}) +
                            PolygonTags("SURF", {{0, 0}, {1, 1}, {2, 2}}) +
                            UVMap("uv", {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}}) +
                            StillClip(1, "wood.png") + StillClip(2, "wood.png") +
                            ReferenceClip(3, 1) + Surface("one", ImageLayer("COLR", 1, 5, "uv")) +
                            Surface("two", ImageLayer("COLR", 2, 5, "uv")) +
                            Surface("three", ImageLayer("COLR", 3, 5, "uv")));
}

// Sharing goes by image and not by clip index: the three surfaces use three different clips but
// must end up with the same atom object, not just equal ones.
TEST_F(LightWaveObjectImport, RepeatedStillsAndReferencesShareTheAtomOfTheirImage) {
    LogCapture log;
    ObjectPointer<Node> root = Import(RepeatedClipFile());
    ASSERT_TRUE(root);
    TextureAtom* first = nullptr;
    for (const char* name : {"one", "two", "three"}) {
        const std::vector<TextureAtom*> atoms = TextureAtomsOf(GeometryNamed(root, name));
        ASSERT_EQ(atoms.size(), 1u) << name;
        EXPECT_EQ(atoms[0]->GetImageName(), "wood.png") << name;
        // The atom's name is the image name without its ending.
        EXPECT_EQ(atoms[0]->GetName(), "wood") << name;
        EXPECT_EQ(atoms[0]->Filter, Texture::LINEAR_NEAREST) << name;
        // The first surface's atom becomes the yardstick; its own comparison holds trivially and
        // the other two do the testing.
        if (!first) first = atoms[0];
        EXPECT_EQ(atoms[0], first) << name;
    }
    EXPECT_EQ(log.Count("which does not exist"), 0);
}

// The importer keeps its atoms across Reset, so a second object with the same image reuses them.
// The second file differs in clip index (4 against 1) and in projection (0 against 5), and neither
// may keep the atom from being shared.
TEST_F(LightWaveObjectImport, ObjectsLoadedByOneImporterShareTheAtomOfAnImage) {
    TempDir dir;
    const std::string a = dir.Write("a.lwo", RepeatedClipFile());
    const std::string b = dir.Write(
        "b.lwo",
        Form("LWO2", Tags({"other"}) + Layer(0) + QUAD_POINTS + Polygons("FACE", {{0, 1, 2}}) +
                         PolygonTags("SURF", {{0, 0}}) + StillClip(4, "wood.png") +
                         Surface("other", ImageLayer("COLR", 4, 0))));
    LightWaveObjectImporter importer(a, false, false);
    ObjectPointer<Node> first = importer.Load();
    int32_t count = 0;
    const uint8_t* header = importer.GetHeaderBytes(count);
    // The header is the first tenth of the file, rounded down by the integer division.
    EXPECT_EQ(count, int32_t(std::filesystem::file_size(a) / 10));
    EXPECT_EQ(std::memcmp(header, RepeatedClipFile().data(), size_t(count)), 0);
    // Points the importer at another file without loading it. Until the next Load there are no
    // header bytes, so the count must fall back to 0 and not keep the old file's value.
    importer.Reset(b);
    EXPECT_EQ(importer.GetHeaderBytes(count), importer.GetHeaderBytes(count));
    EXPECT_EQ(count, 0);
    ObjectPointer<Node> second = importer.Load();
    ASSERT_TRUE(first && second);
    const std::vector<TextureAtom*> one = TextureAtomsOf(GeometryNamed(first, "one"));
    const std::vector<TextureAtom*> other = TextureAtomsOf(GeometryNamed(second, "other"));
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    // A pointer comparison: the atom belongs to both scenes at once.
    EXPECT_EQ(one[0], other[0]);
}

TEST_F(LightWaveObjectImport, LoadReportsTenStepsOfProgressAndClosingTheImporterItsEnd) {
    // Static because the callback below is a lambda without captures, as a plain function pointer
    // needs, and so can't reach a local variable. It is cleared first in case the test runs more
    // than once in a process.
    static std::vector<std::pair<int, int>> reports;  // (current, phase)
    reports.clear();
    void* savedObject = nullptr;
    // The callback is global to the process, so the old one and its object are kept and put back
    // after the import.
    const ProgressCallback saved = System::GetProgressCallback(&savedObject);
    System::SetProgressCallback(
        [](void*, double current, double total, int phase) {
            EXPECT_EQ(total, 10.0);
            reports.emplace_back(int(current), phase);
        },
        nullptr);
    const std::string bytes = RepeatedClipFile();
    {
        // The inner block ends the importer's life while the test's callback is still in place;
        // otherwise its closing reports would go to the restored one. The first flag is true here,
        // where the other tests pass false.
        LightWaveObjectImporter importer("/tmp/fixture/p.lwo", bytes.data(), int32_t(bytes.size()),
                                         true, false);
        EXPECT_TRUE(importer.Load());
    }
    System::SetProgressCallback(saved, savedObject);
    // One report of phase 3, then phase 4 counting from 0 to 10, which is eleven reports for ten
    // steps, and two reports of phase 5 at the full count.
    const std::vector<std::pair<int, int>> expected = {{0, 3}, {0, 4},  {1, 4},  {2, 4}, {3, 4},
                                                       {4, 4}, {5, 4},  {6, 4},  {7, 4}, {8, 4},
                                                       {9, 4}, {10, 4}, {10, 5}, {10, 5}};
    EXPECT_EQ(reports, expected);
}

TEST_F(LightWaveObjectImport, ASmallFileHasNoHeaderBytes) {
    // Nine bytes are one too few for a header: 9 / 10 is 0 in integer division. They also end
    // inside the form type, so the load fails.
    const std::string nine = "FORMxxxxL";
    LightWaveObjectImporter importer("/tmp/fixture/nine.lwo", nine.data(), 9, false, false);
    LogCapture log;
    EXPECT_EQ(importer.Load().Get(), nullptr);
    // Starts at -1 so that the 0 below can only come from the call.
    int32_t count = -1;
    importer.GetHeaderBytes(count);
    EXPECT_EQ(count, 0);
}

// A planar reflection is bound to one plane, so a surface used at two heights needs two mirrors,
// while meshes in the same plane can share one. A cube reflection is bound to the mesh it is seen
// from.
TEST_F(LightWaveObjectImport, MeshesOffTheirMirrorPlaneGetAMirrorOfTheirOwn) {
    // Surface "mirror" (planar reflection) in three layers: y = 0, y = 1 and y = 0 again;
    // surface "ball" (rendered cube reflection) in the first layer.
    const auto quadAt = [](float y) {
        // Each layer repeats its points and polygon, since point and polygon numbers start again
        // with each layer.
        return Points({0, y, 0, 0, y, 1, 1, y, 1, 1, y, 0}) + Polygons("FACE", {{0, 1, 2, 3}}) +
               PolygonTags("SURF", {{0, 0}});
    };
    const std::string reflective = SubChunk("REFL", Fields().F4(0.5f).VX(0));
    // The two surfaces differ just in RFOP, 3 for the mirror and 0 for the ball. The ball's
    // triangle is in layer "d", the fourth child of the root.
    const std::string bytes =
        Form("LWO2", Tags({"mirror", "ball"}) + Layer(0, "a") + quadAt(0) + Layer(1, "b") +
                         quadAt(1) + Layer(2, "c") + quadAt(0) + Layer(3, "d") +
                         Points({0, 0, 0, 0, 1, 0, 1, 1, 0}) + Polygons("FACE", {{0, 1, 2}}) +
                         PolygonTags("SURF", {{0, 1}}) +
                         Surface("mirror", reflective + SubChunk("RFOP", Fields().U2(3))) +
                         Surface("ball", reflective + SubChunk("RFOP", Fields().U2(0))));
    ObjectPointer<Node> root = Import(bytes);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->GetQuantity(), 4);
    std::vector<Triangles*> meshes;
    std::vector<PlanarReflectionAtom*> mirrors;
    for (int i = 0; i < 3; ++i) {
        // Each of these layers holds one surface, so its mesh is the node's first child.
        auto* mesh = DynamicCast<Triangles>(DynamicCast<Node>(root->GetChild(i))->GetChild(0));
        ASSERT_TRUE(mesh) << i;
        meshes.push_back(mesh);
        PlanarReflectionAtom* mirror = nullptr;
        for (int k = 0; k < mesh->GetShadingAtomQuantity(); ++k)
            if (auto* found = DynamicCast<PlanarReflectionAtom>(mesh->GetShadingAtom(k)))
                mirror = found;
        ASSERT_TRUE(mirror) << i;
        mirrors.push_back(mirror);
        // The mirror has to render what surrounds it, so its scene is the root of the whole object
        // and not the layer's node.
        EXPECT_EQ(mirror->Scene.Get(), root.Get()) << i;
    }
    // A shared mirror keeps the mesh it was made for as its plane: layer "c" reuses the mirror
    // that belongs to the mesh of layer "a".
    EXPECT_EQ(mirrors[0]->GetPlane(), meshes[0]);
    EXPECT_NE(mirrors[1], mirrors[0]);
    EXPECT_EQ(mirrors[1]->GetPlane(), meshes[1]);
    EXPECT_EQ(mirrors[2], mirrors[0]);  // coplanar with the first: shared

    auto* ball = DynamicCast<Triangles>(DynamicCast<Node>(root->GetChild(3))->GetChild(0));
    ASSERT_TRUE(ball);
    CubicReflectionAtom* cube = nullptr;
    for (int k = 0; k < ball->GetShadingAtomQuantity(); ++k)
        if (auto* found = DynamicCast<CubicReflectionAtom>(ball->GetShadingAtom(k))) cube = found;
    ASSERT_TRUE(cube);
    EXPECT_TRUE(cube->IsDynamic());
    EXPECT_EQ(cube->Origin.Get(), ball);
    EXPECT_EQ(cube->Scene.Get(), root.Get());
    // Nothing has been rendered during the import, so the cube must start out as stale.
    EXPECT_FALSE(cube->UpToDate);
}

TEST_F(LightWaveObjectImport, AnObjectsFolderMakesTheContentFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Content/Objects/Cars");
    // The object lies one folder below Objects, so the content folder can't be found by going up a
    // fixed two levels. The file has neither tags nor surfaces.
    const std::string path =
        dir.Write("Content/Objects/Cars/car.lwo",
                  Form("LWO2", Layer(0) + QUAD_POINTS + Polygons("FACE", {{0, 1, 2}})));
    const std::string saved = SceneIO::CurrentFolder;
    // Cleared so that the value read after the load can only have been set by it.
    SceneIO::CurrentFolder.clear();
    ObjectPointer<Node> root = LightWaveObjectImporter(path, false, false).Load();
    // Copied and the old value put back before the first ASSERT, so that a failure here doesn't
    // leave the shared folder changed for later tests.
    const std::string content = SceneIO::CurrentFolder;
    SceneIO::CurrentFolder = saved;
    ASSERT_TRUE(root);
    // Both sides are normalised first, because the importer may write the same folder with other
    // separators or another ending.
    EXPECT_EQ(System::NormalizePath(content, true), System::NormalizePath(dir / "Content", true));
    EXPECT_GE(System::GetDirectoryIndex(content.c_str()), 0);
    // The object stands under the default surface of an object without tags.
    EXPECT_EQ(GeometriesOf(root).size(), 1u);
}

// Stills written as paths of another machine (from a drive, from the drive's root, on another
// machine) name the file near the object, in any case; names of this machine stay as written.
TEST_F(LightWaveObjectImport, StillsFromAnotherMachineNameTheFileNearTheObject) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Content/Objects");
    std::filesystem::create_directories(dir / "Content/Images");
    // One letter is enough as content, since the test looks at the atom's image name and not at
    // its pixels.
    const std::string image = dir.Write("Content/Images/wood.png", "x");
    const std::string saved = SceneIO::CurrentFolder;
    // The first three rows must lead to the same file, although they differ from it in case, in
    // the folders before Images, or in both. The fourth names no file that can be found and stays
    // as written, backslashes included. The last is a plain relative name and is left alone, even
    // though such a file exists below the content folder.
    const struct {
        std::string still, expected;
    } cases[] = {
        {"C:\\Work\\Content\\Images\\Wood.png", System::NormalizePath(image)},
        {"\\Content\\Images\\wood.PNG", System::NormalizePath(image)},
        {"\\\\host\\share\\Images\\wood.png", System::NormalizePath(image)},
        {"C:\\Work\\Images\\missing.png", "C:\\Work\\Images\\missing.png"},
        {"Images/wood.png", "Images/wood.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.still);
        // The same object file is overwritten in each round, and a new importer reads it, so no
        // atom from the round before can be reused.
        const std::string path = dir.Write(
            "Content/Objects/crate.lwo",
            Form("LWO2", Tags({"crate"}) + Layer(0) + QUAD_POINTS + Polygons("FACE", {{0, 1, 2}}) +
                             PolygonTags("SURF", {{0, 0}}) + StillClip(1, c.still) +
                             Surface("crate", ImageLayer("COLR", 1, 0))));
        ObjectPointer<Node> root = LightWaveObjectImporter(path, false, false).Load();
        ASSERT_TRUE(root);
        const std::vector<TextureAtom*> atoms = TextureAtomsOf(GeometryNamed(root, "crate"));
        ASSERT_EQ(atoms.size(), 1u);
        EXPECT_EQ(atoms[0]->GetImageName(), c.expected);
    }
    // Each load from an Objects folder sets the current folder, so it is put back after the last
    // round.
    SceneIO::CurrentFolder = saved;
}

}  // namespace
}  // namespace QOR
