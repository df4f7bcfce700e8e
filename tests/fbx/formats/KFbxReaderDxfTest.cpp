// The DXF reader on drawings written here (faces, polyface meshes, layers and their colours,
// block references, refused self-references, truncated files) and on the DXF files of Debian's
// assimp-testmodels package in the three object derivation modes.
#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <string>
#include <vector>

#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/formats/dxf/KFbxReaderDxf.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;

const char* const MODELS = "/usr/share/assimp/models/DXF";

// Groups written as a drawing: pairs of code and value.
std::string Groups(const std::vector<std::pair<int, std::string>>& groups) {
    // Each pair takes two lines, the code and then its value, so {0, "EOF"} becomes "0\nEOF\n".
    // The text therefore ends with a line end, which lets the helpers join their pieces by plain
    // concatenation.
    std::string text;
    for (const auto& [code, value] : groups) text += std::to_string(code) + "\n" + value + "\n";
    return text;
}

// A "3DFACE" of the layer with four corners (x y z each) and an optional colour.
std::string Face(const std::string& layer, const std::vector<double>& corners, int colour = 0) {
    // A colour of 0 leaves group 62 out, so the face has no colour of its own and its layer's
    // colour can apply. The corners vector must hold at least twelve numbers, since it is indexed
    // without a check.
    std::vector<std::pair<int, std::string>> groups = {{0, "3DFACE"}, {8, layer}};
    // Corner i takes the codes 10 + i, 20 + i and 30 + i for x, y and z, so the last corner is 13,
    // 23, 33. std::to_string keeps six decimals: 0.0000001 is written as 0.000000, and finer
    // differences need another way of writing.
    for (int i = 0; i < 4; ++i)
        for (int axis = 0; axis < 3; ++axis)
            groups.push_back({10 * (axis + 1) + i, std::to_string(corners[size_t(i * 3 + axis)])});
    if (colour) groups.push_back({62, std::to_string(colour)});
    return Groups(groups);
}

// The body must consist of whole entities. The section end and the "EOF" group are added here, so
// a test of a cut file has to build its text by hand or trim this result.
std::string Entities(const std::string& body) {
    return Groups({{0, "SECTION"}, {2, "ENTITIES"}}) + body + Groups({{0, "ENDSEC"}, {0, "EOF"}});
}

// A negative colour marks the layer as switched off while its absolute value still names the
// colour: -3 is colour 3 on a hidden layer.
std::string LayerTable(const std::string& name, int colour) {
    return Groups({{0, "SECTION"},
                   {2, "TABLES"},
                   {0, "TABLE"},
                   {2, "LAYER"},
                   {0, "LAYER"},
                   {2, name},
                   {62, std::to_string(colour)},
                   {0, "ENDTAB"},
                   {0, "ENDSEC"}});
}

// A polyface mesh over the points with the face records (71 to 74).
std::string Polyface(const std::vector<std::vector<double>>& points,
                     const std::vector<std::vector<int>>& faces, bool seqend = true) {
    // Flag 64 makes the polyline a polyface mesh. Its points carry 192, which is 128 + 64, and its
    // face records carry 128 alone; that flag is what separates the two kinds of VERTEX.
    std::string text = Groups({{0, "POLYLINE"}, {8, "0"}, {70, "64"}});
    for (const auto& p : points)
        text += Groups({{0, "VERTEX"},
                        {10, std::to_string(p[0])},
                        {20, std::to_string(p[1])},
                        {30, std::to_string(p[2])},
                        {70, "192"}});
    // The records follow the points and name them by number starting at 1, so {1, 2, 3} means the
    // first three points given.
    for (const auto& f : faces) {
        text += Groups({{0, "VERTEX"}, {70, "128"}});
        // A list of three numbers writes 71 to 73 and leaves 74 out, while an explicit 0 is
        // written as a group. Lists should hold at most four numbers to stay within the codes of a
        // face record.
        for (size_t i = 0; i < f.size(); ++i) text += Groups({{int(71 + i), std::to_string(f[i])}});
    }
    // Without "SEQEND" the next group in the drawing is the start of another entity, and that
    // alone has to end the polyline.
    return seqend ? text + Groups({{0, "SEQEND"}}) : text;
}

// The two squares share the edge from (1, 0, 0) to (1, 1, 0). Together they have eight corners in
// six places, the numbers the welding test relies on.
const std::vector<double> SQUARE = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const std::vector<double> NEXT_SQUARE = {1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0};

// Each call of Read() replaces scene, root and message, so a test that reads several drawings must
// fetch its nodes and meshes again after each call.
class KFbxReaderDxfTest : public Test::FbxTest {
protected:
    // Reads the drawing (or the named file) with the options; the nodes below "Fbx_Root".
    bool Read(const std::string& text, int derivation = KFbxReaderDxf::BY_LAYER, bool weld = true,
              const std::string& file = "") {
        // A file name takes precedence over the text, which is then ignored; the package drawings
        // are read this way with an empty text.
        const std::string path = file.empty() ? dir.Write("drawing.dxf", text) : file;
        scene = KFbxScene::Create(manager, "");
        KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
        settings->CreateProperties(true);
        settings->SetIntProp(KFbxReaderDxf::OBJECT_DERIVATION_OPTION, derivation);
        settings->SetBoolProp(KFbxReaderDxf::WELD_VERTICES_OPTION, weld);
        // The fallback -1 equals none of the modes the tests pass, so an option that did not reach
        // the settings shows up here instead of as a puzzling node tree later. The unusable mode 7
        // must be kept too, leaving its refusal to the reader.
        EXPECT_EQ(settings->GetEnumProp(KFbxReaderDxf::OBJECT_DERIVATION_OPTION, -1), derivation);
        KFbxReaderDxf reader(manager, 0);
        reader.SetIOSettings(settings);
        // The checks in this method are EXPECT, not ASSERT, because a fatal gtest assertion can
        // stand only in a function returning void, and this one returns the result of the read.
        EXPECT_TRUE(reader.FileOpen(path.c_str()));
        // The result is kept until the end so that the message is fetched and the file closed
        // after a failed read as well.
        const bool read = reader.Read(scene);
        KString text2;
        reader.GetMessage(text2);
        message = text2.GetBuffer();
        reader.FileClose();
        // The reference node is expected even when the read fails, so tests of refused or
        // truncated drawings also check that it was made.
        root = scene->GetRootNode()->GetChild(0);
        EXPECT_NE(root, nullptr);
        if (root) EXPECT_STREQ(root->GetName(), "Fbx_Root");
        return read;
    }
    // Gives null when there is no such node or it holds no mesh. Tests that go on to use the mesh
    // should assert on it first.
    KFbxMesh* Mesh(int child = 0) const {
        KFbxNode* node = root ? root->GetChild(child) : nullptr;
        return node ? node->GetMesh() : nullptr;
    }
    static std::vector<int> Polygon(const KFbxMesh* mesh, int polygon) {
        std::vector<int> corners;
        for (int i = 0; i < mesh->GetPolygonSize(polygon); ++i)
            corners.push_back(mesh->GetPolygonVertex(polygon, i));
        return corners;
    }
    // Counts the node's own polygons and those of its whole subtree, because the derivation mode
    // and the block references decide how the polygons are spread over nodes.
    static int CountPolygons(const KFbxNode* node) {
        int count = node->GetMesh() ? node->GetMesh()->GetPolygonCount() : 0;
        for (int i = 0; i < node->GetChildCount(); ++i) count += CountPolygons(node->GetChild(i));
        return count;
    }
    static KFbxDouble3 Vector(KFbxProperty& property) {
        KFbxDouble3 value;
        property.Get(&value, eFbxVector);
        return value;
    }

    TempDir dir;
    KFbxScene* scene = nullptr;
    KFbxNode* root = nullptr;
    std::string message;
};

// The numbers 10, 50, 90, 130, 170 and 210 step through red, yellow, green, cyan, blue and
// magenta, 40 numbers for each sixth of the colour circle. Next to 10, number 11 is a paler red
// and 12 a darker one.
TEST_F(KFbxReaderDxfTest, ColourNumbersGiveTheirColours) {
    struct Case {
        int index;
        double r, g, b;
    } cases[] = {{1, 1, 0, 0},
                 {3, 0, 1, 0},
                 {7, 1, 1, 1},
                 {8, 0.502, 0.502, 0.502},
                 {10, 1, 0, 0},
                 {11, 1, 0.5, 0.5},
                 {12, 0.65, 0, 0},
                 {50, 1, 1, 0},
                 {90, 0, 1, 0},
                 {130, 0, 1, 1},
                 {170, 0, 0, 1},
                 {210, 1, 0, 1},
                 {250, 0.33, 0.33, 0.33},
                 {255, 1.0, 1.0, 1.0},
                 {0, 0, 0, 0},
                 {256, 0, 0, 0},
                 {-3, 0, 0, 0}};
    for (const Case& c : cases) {
        // Starting from a grey that is no expected result shows that numbers outside the range,
        // such as 0, 256 and -3, are set to black and do not leave the colour as it was.
        KFbxColor color(0.2, 0.2, 0.2);
        KFbxReaderDxf::ColorIndexToRGB(c.index, color);
        EXPECT_NEAR(color.mRed, c.r, 1e-9) << c.index;
        EXPECT_NEAR(color.mGreen, c.g, 1e-9) << c.index;
        EXPECT_NEAR(color.mBlue, c.b, 1e-9) << c.index;
    }
}

TEST_F(KFbxReaderDxfTest, FacesAreReversedConvertedAndDegenerateOnesDropped) {
    // The fourth corner repeats the third, which is how a 3DFACE describes a triangle.
    const std::vector<double> triangle = {0, 0, 0, 1, 0, 0, 1, 2, 3, 1, 2, 3};
    // Corners 1 and 2 in one place: the triangle of corners 4, 3 and 1.
    const std::vector<double> pinched = {0, 0, 0, 0, 0, 0.0000001, 1, 1, 0, 0, 1, 0};
    // Two pairs of coinciding corners leave two distinct places, too few for a polygon.
    const std::vector<double> line = {0, 0, 0, 0, 0, 0.0000001, 1, 1, 0, 1, 1, 0};
    // The face "line" appears on layer A beside good faces and alone on layer Empty. It must add
    // no polygon to A, and Empty must get no node at all.
    ASSERT_TRUE(Read(Entities(Face("A", triangle) + Face("A", pinched) + Face("A", line) +
                              Face("Empty", line))));
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_STREQ(root->GetChild(0)->GetName(), "A");
    KFbxMesh* mesh = Mesh();
    ASSERT_EQ(mesh->GetPolygonCount(), 2);
    // New points are numbered as the reversed corners are met: corner 3 is point 0, corner 2 point
    // 1 and corner 1 point 2.
    EXPECT_EQ(Polygon(mesh, 0), (std::vector<int>{0, 1, 2}));
    // Its corner 1 is welded to the first face's corner 1.
    EXPECT_EQ(Polygon(mesh, 1), (std::vector<int>{3, 4, 2}));
    // Point 3 is the pinched face's corner 4, (0, 1, 0) in the drawing. The conversion (x, y, z)
    // to (x, z, -y) stores it as (0, 0, -1).
    EXPECT_DOUBLE_EQ(mesh->GetControlPoints()[3][2], -1.0);
    // Corner 3 comes first, (1, 2, 3) stored as (1, 3, -2).
    const KFbxVector4 first = mesh->GetControlPoints()[0];
    EXPECT_DOUBLE_EQ(first[0], 1.0);
    EXPECT_DOUBLE_EQ(first[1], 3.0);
    EXPECT_DOUBLE_EQ(first[2], -2.0);
}

// Whether or not the reference node stands the drawing up again, the axis system the scene
// declares is the one its world points are in: the drawing's Z is the declared up axis.
TEST_F(KFbxReaderDxfTest, TheDeclaredAxisSystemAgreesWithTheGeometry) {
    // A triangle lying level at height 3 in the drawing, with differing x and y values, so that a
    // mistaken up axis cannot give 3 at each point.
    const std::string path =
        dir.Write("level.dxf", Entities(Face("A", {1, 2, 3, 4, 2, 3, 1, 5, 3, 1, 5, 3})));
    for (const bool reference : {true, false}) {
        SCOPED_TRACE(reference);
        // Read() is not used here because it expects "Fbx_Root" as the first node, which the case
        // without a reference node does not have.
        KFbxScene* read = KFbxScene::Create(manager, "");
        KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
        settings->CreateProperties(true);
        settings->SetBoolProp(KFbxReaderDxf::REFERENCE_NODE_OPTION, reference);
        KFbxReaderDxf reader(manager, 0);
        reader.SetIOSettings(settings);
        ASSERT_TRUE(reader.FileOpen(path.c_str()));
        ASSERT_TRUE(reader.Read(read));
        reader.FileClose();
        KFbxNode* top = read->GetRootNode()->GetChild(0);
        ASSERT_NE(top, nullptr);
        // With the reference node the mesh sits one level deeper; without it the layer's node
        // hangs directly below the scene root.
        KFbxNode* node = reference ? top->GetChild(0) : top;
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->GetMesh(), nullptr);
        int sign = 0;
        // GetUpVector() numbers the axes from 1 and returns the direction through sign.
        // Subtracting 1 gives the index into a point, so an up axis of 2 reads component 1.
        const int up = read->GetGlobalSettings()->GetAxisSystem().GetUpVector(sign) - 1;
        const KFbxMatrix world = node->EvaluateGlobalTransform();
        const KFbxMesh* mesh = node->GetMesh();
        // The points are taken through the node's global transform first, since a rotation on the
        // reference node counts towards where they end up in the world.
        for (int i = 0; i < mesh->GetControlPointsCount(); ++i)
            EXPECT_NEAR(sign * world.MultVector(mesh->GetControlPoints()[i])[up], 3.0, 1e-9) << i;
    }
}

TEST_F(KFbxReaderDxfTest, WeldingJoinsSharedCornersOnlyWhenAsked) {
    // Unwelded, the two faces keep their eight corners; welded, the two on the common edge are
    // shared and six remain. The block mode has to weld the same way as the layer mode.
    const std::string drawing = Entities(Face("A", SQUARE) + Face("A", NEXT_SQUARE));
    ASSERT_TRUE(Read(drawing, KFbxReaderDxf::BY_LAYER, true));
    EXPECT_EQ(Mesh()->GetControlPointsCount(), 6);
    ASSERT_TRUE(Read(drawing, KFbxReaderDxf::BY_LAYER, false));
    EXPECT_EQ(Mesh()->GetControlPointsCount(), 8);
    ASSERT_TRUE(Read(drawing, KFbxReaderDxf::BY_BLOCK, true));
    EXPECT_EQ(Mesh()->GetControlPointsCount(), 6);
    // The entity mode makes one node for each face, with names made unique.
    ASSERT_TRUE(Read(drawing, KFbxReaderDxf::BY_ENTITY));
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_STREQ(root->GetChild(0)->GetName(), "3DFACE");
    EXPECT_STREQ(root->GetChild(1)->GetName(), "3DFACE1");
}

// Corners that agree within the tolerance weld wherever they fall on the welding grid: on
// either side of a cell boundary, and near a cell's middle.
TEST_F(KFbxReaderDxfTest, WeldingFindsCornersAcrossCellBoundaries) {
    // The positive shifts put the two corners 8e-7 apart on each axis, centred on the shift:
    // 1.9999e-6 gives 1.5999e-6 and 2.3999e-6. The negative one gives 0 and -4e-7, a pair on
    // either side of zero.
    for (const double shift : {-4e-7, 4e-7, 1.5e-6, 1.9999e-6, 2.0001e-6, 9.9e-7}) {
        SCOPED_TRACE(shift);
        const double base = shift < 0 ? 0.0 : shift - 4e-7;
        const double moved = shift < 0 ? shift : shift + 4e-7;
        // Only the first corners of the two faces lie close together; the others are units apart.
        // One weld therefore turns eight corners into the seven points expected below.
        const std::vector<double> first = {base, base, base, 5, 0, 0, 5, 5, 0, 0, 5, 0};
        const std::vector<double> second = {moved, moved, moved, -5, 0, 0, -5, -5, 0, 0, -5, 0};
        // Written with all their digits.
        const auto face = [](const std::vector<double>& corners) {
            std::vector<std::pair<int, std::string>> groups = {{0, "3DFACE"}, {8, "A"}};
            char number[40];
            for (int i = 0; i < 4; ++i)
                for (int axis = 0; axis < 3; ++axis) {
                    // Face() would round 8e-7 to 0.000001 and lose the distances under test.
                    // Twelve significant digits keep them, and 40 characters are ample for such a
                    // number with sign and exponent.
                    std::snprintf(number, sizeof number, "%.12g", corners[size_t(i * 3 + axis)]);
                    groups.push_back({10 * (axis + 1) + i, number});
                }
            return Groups(groups);
        };
        ASSERT_TRUE(Read(Entities(face(first) + face(second))));
        EXPECT_EQ(Mesh()->GetControlPointsCount(), 7);
    }
}

// Enough corners to grow the welding table several times: every shared corner is one point,
// and every polygon's corners lie where its face put them, last corner first.
TEST_F(KFbxReaderDxfTest, AGridOfFacesWeldsEverySharedCorner) {
    // 576 faces bring 2304 corners, which must come down to 25 * 25 = 625 points. An inner point
    // is shared by four faces.
    constexpr int SIDE = 24;
    std::string faces;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            // Multiples of 0.5 are exact both in binary and in the six decimals Face() writes,
            // which is why the coordinates can be compared below with EXPECT_EQ.
            const double x0 = x * 0.5, y0 = y * 0.5, x1 = x0 + 0.5, y1 = y0 + 0.5;
            faces += Face("A", {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0});
        }
    ASSERT_TRUE(Read(Entities(faces)));
    const KFbxMesh* mesh = Mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), (SIDE + 1) * (SIDE + 1));
    ASSERT_EQ(mesh->GetPolygonCount(), SIDE * SIDE);
    for (int p = 0; p < SIDE * SIDE; ++p) {
        SCOPED_TRACE(p);
        // The faces were written with x running fastest, so polygon p is column p % SIDE of row p
        // / SIDE: polygon 25 is column 1 of row 1 and starts at (0.5, 0.5).
        const double x0 = (p % SIDE) * 0.5, y0 = (p / SIDE) * 0.5, x1 = x0 + 0.5, y1 = y0 + 0.5;
        const double corners[4][2] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
        ASSERT_EQ(mesh->GetPolygonSize(p), 4);
        for (int k = 0; k < 4; ++k) {
            const KFbxVector4& point = mesh->GetControlPoints()[mesh->GetPolygonVertex(p, k)];
            EXPECT_EQ(point[0], corners[k][0]);
            // The drawing's y is stored negated as the third component, hence the minus sign.
            EXPECT_EQ(point[2], -corners[k][1]);
        }
    }
}

TEST_F(KFbxReaderDxfTest, PolyfaceRecordsAreCheckedAndReversed) {
    const std::vector<std::vector<double>> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // One face of the layer first, so that the polyface's vertex numbers start at 4.
    const std::vector<double> apart = {5, 5, 5, 6, 5, 5, 6, 6, 5, 5, 6, 5};
    // Face() and Polyface() both use layer "0" here, so they share one mesh. Of the five records,
    // {1, 2, 2, 0} and {0, 1, 2, 0} yield no polygon, {1, 2, 9, 0} names a point that does not
    // exist, and two remain beside the separate face.
    ASSERT_TRUE(Read(Entities(
        Face("0", apart) +
        Polyface(points,
                 {{1, 2, 3, 0}, {1, 2, 2, 0}, {1, -2, 3, 4}, {1, 2, 9, 0}, {0, 1, 2, 0}}))));
    KFbxMesh* mesh = Mesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPolygonCount(), 3);
    // Vertex n of the polyface is point n + 3 of the mesh, so record 1, 2, 3 reversed becomes 6,
    // 5, 4.
    EXPECT_EQ(Polygon(mesh, 1), (std::vector<int>{6, 5, 4}));
    // The minus in -2 marks an edge as invisible and does not change the vertex meant: 1, -2, 3, 4
    // gives all four corners.
    EXPECT_EQ(Polygon(mesh, 2), (std::vector<int>{7, 6, 5, 4}));
    // A bad vertex number drops its record and is reported, but the read as a whole still
    // succeeds.
    EXPECT_NE(message.find("vertex 9 of 4"), std::string::npos) << message;
}

TEST_F(KFbxReaderDxfTest, AnEntityAfterAPolylineWithoutEndIsKept) {
    const std::vector<std::vector<double>> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    // The "3DFACE" group is what ends the polyline, so the reader must still treat it as the start
    // of the next entity. Losing it would leave one polygon instead of two.
    ASSERT_TRUE(Read(Entities(Polyface(points, {{1, 2, 3}}, false) + Face("0", NEXT_SQUARE))));
    ASSERT_NE(Mesh(), nullptr);
    EXPECT_EQ(Mesh()->GetPolygonCount(), 2);
}

TEST_F(KFbxReaderDxfTest, LayerColoursGiveMaterialsAndHideLayersThatAreOff) {
    const std::string drawing =
        LayerTable("Off", -3) + Entities(Face("off", SQUARE) + Face("Other", NEXT_SQUARE, 256));
    ASSERT_TRUE(Read(drawing));
    ASSERT_EQ(root->GetChildCount(), 2);
    KFbxNode* off = root->GetChild(0);
    EXPECT_STREQ(off->GetName(), "off");
    EXPECT_FALSE(off->GetVisibility());
    ASSERT_EQ(off->GetMaterialCount(), 1);
    auto* green = dynamic_cast<KFbxSurfaceLambert*>(off->GetMaterial(0));
    ASSERT_NE(green, nullptr);
    const KFbxDouble3 diffuse = Vector(green->Diffuse);
    EXPECT_DOUBLE_EQ(diffuse.mData[0], 0.0);
    EXPECT_DOUBLE_EQ(diffuse.mData[1], 1.0);
    // Colour 256 is no colour number: no material.
    EXPECT_TRUE(root->GetChild(1)->GetVisibility());
    EXPECT_EQ(root->GetChild(1)->GetMaterialCount(), 0);
}

// The base point is (baseX, 0, 0) in the block's own coordinates, the point that an insert places
// at its position.
std::string Block(const std::string& name, const std::string& body, double baseX = 0) {
    return Groups({{0, "BLOCK"},
                   {8, "0"},
                   {2, name},
                   {70, "0"},
                   {10, std::to_string(baseX)},
                   {20, "0"},
                   {30, "0"}}) +
           body + Groups({{0, "ENDBLK"}});
}

// The extra groups place the reference: 10, 20 and 30 for the position, 41 to 43 for the scale and
// 50 for the rotation in degrees. Without them the block is placed unchanged at the origin.
std::string Insert(const std::string& name, const std::vector<std::pair<int, std::string>>& extra) {
    std::vector<std::pair<int, std::string>> groups = {{0, "INSERT"}, {8, "0"}, {2, name}};
    groups.insert(groups.end(), extra.begin(), extra.end());
    return Groups(groups);
}

// The blocks come before the entities, so each definition has been read by the time an insert in
// the entity section names it.
std::string WithBlocks(const std::string& blocks, const std::string& entities) {
    return Groups({{0, "SECTION"}, {2, "BLOCKS"}}) + blocks + Groups({{0, "ENDSEC"}}) +
           Entities(entities);
}

TEST_F(KFbxReaderDxfTest, InsertsPlaceTheirBlockUnderANodeOfTheirOwn) {
    const std::string blocks =
        Block("Part", Face("0", SQUARE)) + Block("Shifted", Face("0", NEXT_SQUARE), 1.0);
    const std::string drawing =
        WithBlocks(blocks, Insert("Part", {{10, "1"}, {20, "2"}, {30, "3"}, {50, "90"}}) +
                               Insert("Part", {{41, "2"}, {42, "3"}, {43, "4"}}) +
                               Insert("Missing", {}) + Insert("Shifted", {}));
    for (int mode : {KFbxReaderDxf::BY_LAYER, KFbxReaderDxf::BY_ENTITY, KFbxReaderDxf::BY_BLOCK}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(Read(drawing, mode));
        // Four inserts give three nodes: the one naming an undefined block is skipped without
        // failing the read, which makes "Shifted" child 2.
        ASSERT_EQ(root->GetChildCount(), 3);
        KFbxNode* first = root->GetChild(0);
        EXPECT_STREQ(first->GetName(), "Part");
        // The position follows the same axis change as the points, (1, 2, 3) to (1, 3, -2), and
        // the turn about the drawing's Z becomes a turn about Y.
        KFbxDouble3 value = Vector(first->LclTranslation);
        EXPECT_EQ((std::vector<double>(value.mData, value.mData + 3)),
                  (std::vector<double>{1, 3, -2}));
        value = Vector(first->LclRotation);
        EXPECT_EQ(value.mData[1], 90.0);
        value = Vector(first->LclScaling);
        EXPECT_EQ(value.mData[0], 1.0);
        KFbxNode* second = root->GetChild(1);
        EXPECT_STREQ(second->GetName(), "Part1");
        // Scales swap their y and z like the points but take no minus sign, as they are factors
        // along an axis: (2, 3, 4) becomes (2, 4, 3).
        value = Vector(second->LclScaling);
        EXPECT_EQ((std::vector<double>(value.mData, value.mData + 3)),
                  (std::vector<double>{2, 4, 3}));
        // The base point (1, 0, 0) is taken off the block's points: the face starts at 0.
        KFbxMesh* shifted = root->GetChild(2)->GetMesh();
        ASSERT_NE(shifted, nullptr);
        double least = 10;
        for (int i = 0; i < shifted->GetControlPointsCount(); ++i)
            least = std::min(least, shifted->GetControlPoints()[i][0]);
        EXPECT_DOUBLE_EQ(least, 0.0);
    }
}

TEST_F(KFbxReaderDxfTest, BlocksThatInsertThemselvesAreRefused) {
    // The loop goes through a second block, so comparing a block with its direct parent would not
    // find it. The reader must notice that Loop is still being placed when Other asks for it.
    const std::string blocks = Block("Loop", Face("0", SQUARE) + Insert("Other", {})) +
                               Block("Other", Face("0", NEXT_SQUARE) + Insert("Loop", {}));
    ASSERT_TRUE(Read(WithBlocks(blocks, Insert("Loop", {}))));
    ASSERT_EQ(root->GetChildCount(), 1);
    KFbxNode* loop = root->GetChild(0);
    ASSERT_EQ(loop->GetChildCount(), 1);
    // Loop and the Other inside it are built, and the chain stops at the second Loop, which is
    // reported by name while the read succeeds.
    EXPECT_EQ(loop->GetChild(0)->GetChildCount(), 0);
    EXPECT_NE(message.find("The block Loop inserts itself"), std::string::npos) << message;
}

TEST_F(KFbxReaderDxfTest, EndsOfFileDecideTheResult) {
    // An "EOF" group before any entity section: success with only the reference node.
    ASSERT_TRUE(Read(Groups({{0, "SECTION"}, {2, "HEADER"}, {0, "ENDSEC"}, {0, "EOF"}})));
    EXPECT_EQ(root->GetChildCount(), 0);
    // A section cut short, and a last line without its line end, fail.
    const std::string cut = Groups({{0, "SECTION"}, {2, "ENTITIES"}}) + Face("A", SQUARE);
    EXPECT_FALSE(Read(cut));
    std::string unended = Entities(Face("A", SQUARE));
    unended.pop_back();
    // Cutting off the last twelve characters leaves a text that ends with the code 0 and no value
    // for it, inside the entity section.
    EXPECT_FALSE(Read(unended.substr(0, unended.size() - std::string("ENDSEC\n0\nEOF").size())));
    // The complete drawing lacks nothing but the line end after "EOF", and that is accepted.
    EXPECT_TRUE(Read(unended));
    // The drawing itself is complete here; the derivation mode 7 is what makes the read fail.
    EXPECT_FALSE(Read(Entities(""), 7));
}

TEST_F(KFbxReaderDxfTest, PackageDrawingsReadInEveryMode) {
    if (!std::filesystem::exists(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed";
    struct Case {
        const char* file;
        // The total over the whole tree, the same for the three modes: they group the polygons
        // into nodes differently but must neither lose nor repeat one.
        int polygons;
    } cases[] = {{"PinkEggFromLW.dxf", 288},
                 {"issue_2229.dxf", 1290},
                 {"lineTest.dxf", 2},
                 {"lineTest", 2},
                 {"wuson.dxf", 3732}};
    for (const Case& c : cases)
        for (int mode :
             {KFbxReaderDxf::BY_LAYER, KFbxReaderDxf::BY_ENTITY, KFbxReaderDxf::BY_BLOCK}) {
            SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(mode));
            ASSERT_TRUE(Read("", mode, true, std::string(MODELS) + "/" + c.file));
            EXPECT_EQ(CountPolygons(root), c.polygons);
        }
}

}  // namespace
}  // namespace QOR::Fbx
