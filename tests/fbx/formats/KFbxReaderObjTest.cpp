// The OBJ reader on small files written here: face indices (one-based, negative, out of
// range), groups and their node names, smoothing-group order, vertex statements (weights,
// colours, continued lines, a last line without a line end), the MTL materials (opacity and
// transparency, Lambert or Phong, textures), text encodings, unsupported statements, the
// reference-node option and rational B-spline surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "fbx/core/KFbxIOSettings.h"
#include "fbx/formats/obj/KFbxObjText.h"
#include "fbx/formats/obj/KFbxReaderObj.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;

// Small OBJ texts go into a temporary folder, are imported into a new scene, and the nodes,
// meshes, materials and warnings that come out are checked. The fixture's Import does all of that
// and leaves its result in scene, parent, message and error; Mesh and the tests read from there,
// so an Import has to come first, and the next one replaces everything. The last test needs no
// scene and drives the text scanner directly. The square below has four positions and no faces, so
// each test adds the faces it needs.
constexpr const char* SQUARE = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

class KFbxReaderObjTest : public Test::FbxTest {
protected:
    // Writes the files and imports the first; the scene's nodes below the reference node.
    bool Import(const std::vector<std::pair<std::string, std::string>>& files,
                bool referenceNode = true) {
        // All files are written before the import starts, so a library named by mtllib already
        // lies beside the model. Only the first entry is imported, so the list must not be empty.
        for (const auto& [name, text] : files) dir.Write(name, text);
        scene = KFbxScene::Create(manager, "");
        KFbxImporter* importer = KFbxImporter::Create(manager, "");
        if (!importer->Initialize((dir / files[0].first).c_str())) return false;
        // The importer picks the reader itself. Were another one chosen, the tests below would say
        // nothing about the OBJ reader.
        EXPECT_NE(dynamic_cast<KFbxReaderObj*>(importer->GetReader()), nullptr);
        // The settings are reached through the importer, so the option is set after Initialize and
        // before Import, which reads the file.
        importer->GetIOSettings()->SetBoolProp(KFbxReaderObj::REFERENCE_NODE_OPTION, referenceNode);
        const bool imported = importer->Import(scene);
        // Both texts are copied into strings while the importer still exists, because the tests
        // look at them after it is destroyed.
        message = importer->GetMessage().GetBuffer();
        error = importer->GetLastErrorString();
        importer->Destroy();
        parent = scene->GetRootNode();
        // The root's first child is taken for the reference node. With a B-spline surface in the
        // file the first child is that surface instead, so the surface test goes through the
        // scene's root and not through parent.
        if (referenceNode && parent->GetChildCount() > 0) parent = parent->GetChild(0);
        return imported;
    }
    bool ImportText(const std::string& text) { return Import({{"model.obj", text}}); }

    // The child number counts below parent, so it is the group's place in name order, not in file
    // order. A missing child gives null, which a test can assert on.
    KFbxMesh* Mesh(int child = 0) const {
        KFbxNode* node = parent->GetChild(child);
        return node ? node->GetMesh() : nullptr;
    }
    // The x of each corner of each polygon.
    static std::vector<std::vector<double>> Corners(const KFbxMesh& mesh) {
        // Corners are listed by position and not by index, in the polygon's own order. Where the
        // positions have different x values, the list shows both which points were taken and which
        // way round.
        std::vector<std::vector<double>> polygons;
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            polygons.emplace_back();
            for (int c = 0; c < mesh.GetPolygonSize(p); ++c)
                polygons.back().push_back(
                    mesh.GetControlPointAt(mesh.GetPolygonVertex(p, c)).mData[0]);
        }
        return polygons;
    }

    TempDir dir;
    KFbxScene* scene = nullptr;
    // The node that holds the groups: the reference node, or the scene's root when that option is
    // off or the root has no children.
    KFbxNode* parent = nullptr;
    std::string message, error;
};

TEST_F(KFbxReaderObjTest, FaceIndicesAreOneBasedOrRelativeAndOutOfRangeCornersAreLeftOut) {
    // The x of each position is its own one-based number, so the expected corners read as resolved
    // indices: with four positions, -1 is 4 and -3 is 2.
    const std::string positions = "v 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\n";
    // An index past either end costs only its corner: 99 is dropped and leaves a polygon of two,
    // and -5 lies one before the first of four positions. The whole face goes when an index is 0,
    // is no number or does not fit in 32 bits (2147483648 is one too many), or when fewer than
    // three corners are written.
    const struct {
        const char* face;
        std::vector<std::vector<double>> corners;
    } CASES[] = {
        {"f 1 2 3", {{1, 2, 3}}},
        {"f -1 -2 -3", {{4, 3, 2}}},
        {"f 1/1/1 2/1/1 3/1/1 4/1/1", {{1, 2, 3, 4}}},
        {"f 1 2 99", {{1, 2}}},
        {"f 1 2 -5 3", {{1, 2, 3}}},
        {"f 0 1 2", {}},
        {"f 1 2", {}},
        {"f 1 x 3", {}},
        {"f 1 2 2147483648 3", {}},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.face);
        // One UV and one normal are defined so that the 1/1/1 corners have something to refer to.
        ASSERT_TRUE(ImportText(positions + "vt 0 0\nvn 0 0 1\n" + c.face + "\n"));
        // A refused face does not fail the import. Its group is then empty, and an empty group
        // gets no node.
        if (c.corners.empty()) {
            EXPECT_EQ(parent->GetChildCount(), 0);
            continue;
        }
        ASSERT_NE(Mesh(), nullptr);
        EXPECT_EQ(Corners(*Mesh()), c.corners);
    }
}

// The two kinds follow different rules. Normals are dropped as soon as one face of the group lacks
// them, while UVs stay if any face has them and the other corners are filled in. The first text
// has normals on both faces but UVs on the second alone; the second text has a face without
// normals.
TEST_F(KFbxReaderObjTest, NormalsAndUVsAreKeptOnlyWhenEveryFaceOfTheGroupHasThem) {
    ASSERT_TRUE(ImportText(std::string(SQUARE) +
                           "vn 0 0 1\nvt 0.5 0.25\nf 1//1 2//1 3//1\nf 1/1/1 3/1/1 4/1/1\n"));
    KFbxMesh* mesh = Mesh();
    ASSERT_NE(mesh, nullptr);
    KFbxLayerElementArrayTemplate<KFbxVector4>* normals = nullptr;
    ASSERT_TRUE(mesh->GetNormals(&normals));
    EXPECT_EQ(normals->GetCount(), 6);
    EXPECT_EQ(normals->GetAt(5).mData[2], 1.0);
    KFbxLayerElementArrayTemplate<KFbxVector2>* uvs = nullptr;
    ASSERT_TRUE(mesh->GetTextureUV(&uvs));
    // The file has one vt statement, but the array has an entry for each corner: two triangles of
    // three corners make six.
    ASSERT_EQ(uvs->GetCount(), 6);
    EXPECT_EQ(uvs->GetAt(0).mData[0], 0.0) << "a corner without a UV gets (0, 0)";
    EXPECT_EQ(uvs->GetAt(3).mData[1], 0.25);
    // Each corner's coordinate is found through its own index.
    KFbxLayerElementUV* element = mesh->GetLayer(0)->GetUVs();
    EXPECT_EQ(element->GetMappingMode(), KFbxLayerElement::MappingByPolygonVertex);
    EXPECT_EQ(element->GetReferenceMode(), KFbxLayerElement::ReferenceIndexToDirect);
    // Polygon 1, corner 2 follows the three corners of polygon 0, so its index is 3 + 2 = 5.
    EXPECT_EQ(mesh->GetTextureUVIndex(1, 2), 5);

    ASSERT_TRUE(ImportText(std::string(SQUARE) + "vn 0 0 1\nf 1//1 2//1 3//1\nf 1 3 4\n"));
    EXPECT_FALSE(Mesh()->GetNormals(&normals));
}

// A name of several words is joined with underscores, names differing only in case share the node
// of the first spelling, and a bare g means the default group. The group zeta has no faces and so
// no node. The nodes are sorted by name: wheel comes first in the file and last here.
TEST_F(KFbxReaderObjTest, GroupsNameTheirNodesInCaseBlindOrder) {
    ASSERT_TRUE(ImportText(std::string(SQUARE) +
                           "g wheel front\nf 1 2 3\ng Box\nf 1 2 3\ng box\nf 2 3 4\ng\nf 1 3 4\n"
                           "g zeta\ng Axle\nf 1 2 4\n"));
    // The reference node is named after the file, model.obj, with _root added.
    ASSERT_EQ(std::string(parent->GetName()), "model_root");
    std::vector<std::string> names;
    for (int i = 0; i < parent->GetChildCount(); ++i)
        names.push_back(parent->GetChild(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Axle", "Box", "default", "wheel_front"}));
    EXPECT_EQ(Mesh(1)->GetPolygonCount(), 2) << "Box and box are one group";

    // Without the reference node the groups hang directly below the scene's root. Faces written
    // before any g statement belong to the default group.
    ASSERT_TRUE(Import({{"plain.obj", std::string(SQUARE) + "f 1 2 3\n"}}, false));
    ASSERT_EQ(parent, scene->GetRootNode());
    ASSERT_EQ(parent->GetChildCount(), 1);
    EXPECT_STREQ(parent->GetChild(0)->GetName(), "default");
}

// Faces under off, which counts as group 0, come first, then group 2, then -1, which sorts as a
// large unsigned number would. An unreadable group leaves the current one in force, so the face
// after s nonsense stays with group 2. Within a group the file order is kept.
TEST_F(KFbxReaderObjTest, FacesGoBySmoothingGroupThenInFileOrder) {
    ASSERT_TRUE(
        ImportText("v 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nv 5 0 0\n"
                   "s 2\nf 1 2 3\ns off\nf 2 3 4\ns -1\nf 3 4 5\ns 2\nf 5 4 3\n"
                   "s nonsense\nf 4 5 1\n"));
    EXPECT_EQ(Corners(*Mesh()), (std::vector<std::vector<double>>{
                                    {2, 3, 4}, {1, 2, 3}, {5, 4, 3}, {4, 5, 1}, {3, 4, 5}}));
}

// One number after the position is a weight, while three are a colour and leave the weight at 1. A
// backslash continues the line, and a carriage return before the line end is ignored. A statement
// with too few numbers fails the whole import.
TEST_F(KFbxReaderObjTest, VertexStatements) {
    const struct {
        const char* text;
        bool read;
        double weight;
    } CASES[] = {
        {"v 1 2 3\n", true, 1.0},
        {"v 1 2 3 0.5\n", true, 0.5},
        {"v 1 2 3 0.5 0.25 0.125\n", true, 1.0},  // position and colour
        {"v 1 2 \\\n 3\n", true, 1.0},
        {"v 1 2 3\r\n", true, 1.0},
        {"v +1 2.e0 3\n", true, 1.0},
        {"v 1 2\n", false, 0.0},
        {"vn 1 2\n", false, 0.0},
        {"vt\n", false, 0.0},
        {"vp\n", false, 0.0},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.text);
        // Two positions come before the case's own, which is therefore the third: the face names
        // it as 3 and the check finds it at control point 2.
        const std::string text = std::string("v 0 0 0\nv 0 1 0\n") + c.text + "f 1 2 3\n";
        EXPECT_EQ(ImportText(text), c.read);
        if (!c.read) {
            // The message ends with a line end, and so does the text of each case, so the two can
            // be compared whole.
            EXPECT_EQ(message, "Cannot read the statement : " + std::string(c.text));
            continue;
        }
        const KFbxVector4 point = Mesh()->GetControlPointAt(2);
        EXPECT_EQ(point.mData[0], 1.0);
        EXPECT_EQ(point.mData[2], 3.0);
        EXPECT_EQ(point.mData[3], c.weight);
    }
    // Colours after positions reach the corners; a position without one is white.
    ASSERT_TRUE(ImportText("v 0 0 0\nv 1 0 0 0.5 0.25 0.125\nv 1 1 0\nf 1 2 3\n"));
    KFbxLayerElementVertexColor* colors = Mesh()->GetLayer(0)->GetVertexColors();
    ASSERT_NE(colors, nullptr);
    // The colours are stored for each corner of the triangle, and the first and third positions,
    // which have none, count as white.
    ASSERT_EQ(colors->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(colors->GetDirectArray().GetAt(0).mRed, 1.0);
    EXPECT_EQ(colors->GetDirectArray().GetAt(1).mGreen, 0.25);
    EXPECT_EQ(colors->GetDirectArray().GetAt(2).mBlue, 1.0);
    ASSERT_TRUE(ImportText(std::string(SQUARE) + "f 1 2 3\n"));
    // With no coloured position at all the layer has no colour element, rather than one that is
    // white throughout.
    EXPECT_EQ(Mesh()->GetLayer(0)->GetVertexColors(), nullptr);

    // The last face is read without a line end, also after another statement.
    ASSERT_TRUE(ImportText(std::string(SQUARE) + "f 1 2 3\ng last\nf 1 3 4"));
    // A group without faces gets no node, so a count of two proves that the unfinished last line
    // was read as a face.
    EXPECT_EQ(parent->GetChildCount(), 2);
}

TEST_F(KFbxReaderObjTest, MaterialsComeFromTheLibraries) {
    // The three entries differ on purpose: glass gives an opacity, film a transparency and a map
    // name with blanks around it, and matte asks for illum 1 although it has specular values. The
    // text stops without a line end, so the last map name is also read at the end of the file.
    const std::string library =
        "newmtl glass\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 0.7 0.8 0.9\nNs 40\nd 0.25\n"
        "newmtl film\nKd 1 0 0\nTr 0.25\nmap_Kd  maps/film.png \n"
        "newmtl matte\nillum 1\nKs 1 1 1\nNs 10\nKd 0 0 1\nmap_Kd matte.png";
    ASSERT_TRUE(Import({{"model.obj", std::string("mtllib lib.mtl\n") + SQUARE +
                                          "g a\nusemtl glass\nf 1 2 3\nusemtl film\nf 1 3 4\n"
                                          "g b\nusemtl matte\nf 1 2 3\n"},
                        {"lib.mtl", library}}));
    EXPECT_EQ(message, "");
    KFbxNode* a = parent->GetChild(0);
    // A node's materials are numbered in the order its faces first use them: glass is 0 and film
    // is 1.
    ASSERT_EQ(a->GetMaterialCount(), 2);
    auto* glass = dynamic_cast<KFbxSurfacePhong*>(a->GetMaterial(0));
    ASSERT_NE(glass, nullptr);
    EXPECT_STREQ(glass->GetName(), "glass");
    EXPECT_EQ(glass->Ambient.GetDouble3().mData[2], 0.3);
    EXPECT_EQ(glass->Diffuse.GetDouble3().mData[0], 0.4);
    EXPECT_EQ(glass->Specular.GetDouble3().mData[1], 0.8);
    EXPECT_EQ(glass->Shininess.GetDoubleValue(), 40.0);
    // An opacity of 0.25 is stored as its complement, 1 - 0.25 = 0.75. The transparent colour is
    // white, so the factor alone sets the strength.
    EXPECT_EQ(glass->TransparencyFactor.GetDoubleValue(), 0.75) << "d is the opacity";
    EXPECT_EQ(glass->TransparentColor.GetDouble3().mData[1], 1.0);
    auto* film = dynamic_cast<KFbxSurfaceLambert*>(a->GetMaterial(1));
    ASSERT_NE(film, nullptr);
    EXPECT_EQ(film->TransparencyFactor.GetDoubleValue(), 0.25) << "Tr is the transparency";
    KFbxMesh* mesh = a->GetMesh();
    KFbxLayerElementArrayTemplate<int>* indices = nullptr;
    ASSERT_TRUE(mesh->GetMaterialIndices(&indices));
    EXPECT_EQ(indices->GetAt(1), 1);
    EXPECT_EQ(a->GetShading(), 5);

    KFbxNode* b = parent->GetChild(1);
    ASSERT_EQ(b->GetMaterialCount(), 1);
    EXPECT_EQ(dynamic_cast<KFbxSurfacePhong*>(b->GetMaterial(0)), nullptr) << "illum 1";
    // The texture is connected to the material's diffuse property, so it is looked up there and
    // not in the mesh's layer.
    const KFbxProperty diffuse = b->GetMaterial(0)->FindProperty("DiffuseColor");
    ASSERT_EQ(diffuse.GetSrcObjectCount(KFbxTexture::ClassId), 1);
    auto* texture = static_cast<KFbxTexture*>(diffuse.GetSrcObject(KFbxTexture::ClassId, 0));
    // Only the file's name is looked for, so the path may have a folder in front of it.
    EXPECT_NE(std::string(texture->GetFileName()).find("matte.png"), std::string::npos);
}

TEST_F(KFbxReaderObjTest, MissingLibrariesAndMaterialsAreReported) {
    // There is no library here, so each usemtl is reported again even for the same name. Neither
    // this nor the unsupported l statement stops the import.
    ASSERT_TRUE(
        ImportText(std::string(SQUARE) + "usemtl red\nf 1 2 3\nusemtl red\nf 1 3 4\nl 1 2\n"));
    EXPECT_EQ(message,
              "Unable to read material \"red\" in .mtl file\n"
              "Unable to read material \"red\" in .mtl file\n"
              "Object not supported : l\n");
    KFbxNode* node = parent->GetChild(0);
    // Whatever materials the node has, none may pass for the one that was not found. A node
    // without materials meets this too.
    for (int i = 0; i < node->GetMaterialCount(); ++i)
        EXPECT_STRNE(node->GetMaterial(i)->GetName(), "red");

    // A missing library or entry leaves the materials that were found in place.
    ASSERT_TRUE(Import({{"model.obj", std::string("mtllib missing.mtl lib.mtl\n") + SQUARE +
                                          "usemtl gone\nf 1 2 3\nusemtl blue\nf 1 3 4\n"},
                        {"lib.mtl", "newmtl blue\nKd 0 0 1\n"}}));
    EXPECT_EQ(message,
              "Unable to load material library\nUnable to read material \"gone\" in .mtl file\n");
    // The face of the missing entry adds no material of its own, so blue is the only one.
    ASSERT_EQ(parent->GetChild(0)->GetMaterialCount(), 1);
    EXPECT_STREQ(parent->GetChild(0)->GetMaterial(0)->GetName(), "blue");

    // A file of many unsupported statements gives a message of bounded length.
    std::string lines;
    for (int i = 0; i < 150; ++i) lines += "l 1 2\n";
    ASSERT_TRUE(ImportText(std::string(SQUARE) + lines));
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += "Object not supported : l\n";
    // The first 100 warnings are written out and the other 150 - 100 = 50 are only counted.
    EXPECT_EQ(message, expected + "50 more warnings\n");
}

TEST_F(KFbxReaderObjTest, AGroupMixingTexturedAndPlainFacesUsesAnEmptyTexture) {
    ASSERT_TRUE(Import({{"model.obj", std::string("mtllib lib.mtl\n") + SQUARE +
                                          "f 1 2 3\nusemtl skin\nf 1 3 4\n"},
                        {"lib.mtl", "newmtl skin\nmap_Kd skin.png\n"}}));
    KFbxMesh* mesh = Mesh();
    ASSERT_NE(mesh, nullptr);
    // The plain face takes material 0 with the empty texture.
    KFbxNode* node = parent->GetChild(0);
    // Slots follow the faces: the plain face comes first and takes 0, and the face with skin takes
    // 1.
    ASSERT_EQ(node->GetMaterialCount(), 2);
    const char* EXPECTED[] = {"_empty_", "skin"};
    // Both materials must have exactly one diffuse texture, the plain one included.
    for (int i = 0; i < 2; ++i) {
        const KFbxProperty diffuse = node->GetMaterial(i)->FindProperty("DiffuseColor");
        ASSERT_EQ(diffuse.GetSrcObjectCount(KFbxTexture::ClassId), 1);
        EXPECT_STREQ(diffuse.GetSrcObject(KFbxTexture::ClassId, 0)->GetName(), EXPECTED[i]);
    }
    KFbxLayerElementArrayTemplate<int>* indices = nullptr;
    ASSERT_TRUE(mesh->GetMaterialIndices(&indices));
    EXPECT_EQ(indices->GetAt(0), 0);
    EXPECT_EQ(indices->GetAt(1), 1);
}

TEST_F(KFbxReaderObjTest, TextEncodings) {
    const std::string obj = std::string(SQUARE) + "f 1 2 3\n";
    // The byte order marks: FF FE opens little-endian UTF-16 and FE FF big-endian.
    std::string little = "\xFF\xFE", big = "\xFE\xFF";
    // The text is plain ASCII, so each character becomes a UTF-16 unit by adding a zero byte,
    // after it or before it. The zero is added as a char, because as a string literal it would be
    // an empty string.
    for (char c : obj) {
        little += c, little += '\0';
        big += '\0', big += c;
    }
    const struct {
        std::string bytes;
        bool read;
    } CASES[] = {
        {obj, true},           {"\xEF\xBB\xBF" + obj, true}, {little, true},
        {big, true},           {big + "\xD8\x00", false},  // a lone high surrogate
        {little + "x", false},                             // an odd byte count
    };
    for (const auto& c : CASES) {
        ASSERT_EQ(ImportText(c.bytes), c.read);
        if (c.read) {
            EXPECT_EQ(Mesh()->GetPolygonCount(), 1);
        } else {
            // The reason must reach both the importer's last error and the message given to the
            // user.
            EXPECT_NE(error.find("UTF-16"), std::string::npos) << error;
            EXPECT_NE(message.find("UTF-16"), std::string::npos);
        }
    }
}

TEST_F(KFbxReaderObjTest, RationalBSplineSurfacesBecomeNurbs) {
    // The fourth number is the weight. Only the second point has one other than 1, so it can be
    // recognised after the reordering.
    const std::string points = "v 0 0 0 1\nv 1 0 0 2\nv 0 1 0 1\nv 1 1 0 1\nv 0 2 0 1\nv 1 2 0 1\n";
    // The counts follow from the knots: degree 1 means order 2, so four u knots give 4 - 2 = 2
    // points and five v knots give 3, together the six points listed in surf.
    const std::string block =
        "deg 1 1\nsurf 0 1 0 1 1 2 3 4 5 6\nparm u 0 0 1 1\nparm v 0 0 0.5 1 1\nend\n";
    ASSERT_TRUE(ImportText("cstype rat bspline\n" + points + block));
    // Surfaces go straight under the scene's root, before the reference node.
    ASSERT_EQ(scene->GetRootNode()->GetChildCount(), 2);
    KFbxNurb* nurb = scene->GetRootNode()->GetChild(0)->GetNurb();
    ASSERT_NE(nurb, nullptr);
    // OBJ u is the V direction: 2 u points, 3 v points.
    EXPECT_EQ(nurb->GetUCount(), 3);
    EXPECT_EQ(nurb->GetVCount(), 2);
    EXPECT_EQ(nurb->GetUOrder(), 2);
    EXPECT_EQ(nurb->GetVOrder(), 2);
    // The knot 0.5 is the third one of parm v, which shows that the knots change direction
    // together with the points.
    EXPECT_EQ(nurb->GetUKnotVector()[2], 0.5);
    // The file runs through u first, the surface through its own U, which is the file's v. Index 3
    // is the start of the second row of three, the file's second point; index 1 is one step along
    // the file's v, the third point, with y = 1.
    EXPECT_EQ(nurb->GetControlPointAt(3).mData[3], 2.0) << "the second point, with its weight";
    EXPECT_EQ(nurb->GetControlPointAt(1).mData[1], 1.0);

    // Surfaces that are not built: not rational, a later cstype that replaces the first, too few
    // points or no v knots, a negative degree, and a block without degree or end. In these the
    // import goes on without the surface; only a block with no cstype before it makes it fail.
    const struct {
        std::string text;
        bool read;
    } REFUSED[] = {
        {"cstype bspline\n" + points + block, true},
        {"cstype rat bspline\ncstype bezier\n" + points + block, true},
        {"cstype rat bspline\n" + points + "deg 1 1\nsurf 0 1 0 1 1 2 3\nparm u 0 0 1 1\nend\n",
         true},
        {"cstype rat bspline\n" + points + "deg -3 1\nsurf 0 1 0 1 1 2\nparm u 0 1\nend\n", true},
        {"cstype rat bspline\n" + points + "surf 0 1 0 1 1 2 3 4\nparm u 0 0 1 1\n", true},
        {points + block, false},
    };
    for (const auto& c : REFUSED) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(ImportText(c.text), c.read);
        // The one child left under the root is the reference node.
        if (c.read) EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 1);
    }
}

TEST(KFbxObjText, StatementsAndNumbers) {
    KFbxObjText text("  # note\n\nabcdefghijklmnopqrstuvwxyz rest  \\\n more\r\nlast");
    std::string keyword, arguments;
    // Blank lines are skipped, but a comment comes back as a statement with the keyword #. A
    // keyword ends after 20 characters and the rest opens the arguments. The backslash and its
    // line end turn into one blank: two before, that one and one after make four.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"#", "note"}, {"abcdefghijklmnopqrst", "uvwxyz rest    more"}, {"last", ""}};
    for (const auto& [k, a] : expected) {
        ASSERT_TRUE(text.NextStatement(keyword, arguments));
        EXPECT_EQ(keyword, k);
        EXPECT_EQ(arguments, a);
    }
    EXPECT_FALSE(text.NextStatement(keyword, arguments));

    double values[3] = {};
    // The result is the number of values read, and it may be lower than the room given. In 3.1+e2
    // the number ends before the plus sign.
    EXPECT_EQ(KFbxObjText::ScanDoubles(" 1e2 -.5 3.1+e2", values, 3), 3);
    EXPECT_EQ(values[0], 100.0);
    EXPECT_EQ(values[1], -0.5);
    EXPECT_EQ(values[2], 3.1);
    // A number too large for a double still counts and becomes infinity; the scan stops at the x,
    // so two are read.
    EXPECT_EQ(KFbxObjText::ScanDoubles("1 1e999 x", values, 3), 2);
    EXPECT_EQ(values[1], HUGE_VAL);
    EXPECT_EQ(KFbxObjText::ScanDoubles("1,5", values, 2), 1) << "no locale decimal comma";
}

}  // namespace
}  // namespace QOR::Fbx
