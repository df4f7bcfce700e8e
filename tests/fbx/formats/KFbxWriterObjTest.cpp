// The OBJ writer: group, point and face lines of meshes (triangulated or not, numbers running
// on from mesh to mesh), the material library beside the file (named after it, one entry per
// material, the default entry for meshes without one, the transparency read back as written),
// the scene left as it was, and writes that fail on the disk.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/core/KFbxIOSettings.h"
#include "fbx/formats/obj/KFbxReaderObj.h"
#include "fbx/formats/obj/KFbxWriterObj.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxSkinning.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;

// Returns the file's whole content as one string. A file that cannot be opened gives an empty
// string instead of an error, so a missing output shows up as a failed search in the caller.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the lines that begin with start. Searching backwards from position 0 can match at the
// front of a line and nowhere else. A trailing blank in the argument matters: "v " counts points
// but not "vt" or "vn" lines.
int CountLines(const std::string& text, const std::string& start) {
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0) ++count;
    return count;
}

// Holds the scene a test fills through AddSquare and the directory it writes to. Nothing here
// destroys the objects created with the manager.
class KFbxWriterObjTest : public Test::FbxTest {
protected:
    // A node with a square mesh (one quadrilateral) under the root, shifted along x.
    KFbxNode* AddSquare(const char* name, double x) {
        KFbxNode* node = KFbxNode::Create(manager, name);
        KFbxMesh* mesh = KFbxMesh::Create(manager, "");
        mesh->InitControlPoints(4);
        // The corners run counter-clockwise in the plane z = 0, and polygon corner i uses point i,
        // so numbering from 1 gives "1 2 3 4" for the first square.
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i)
            mesh->SetControlPointAt(KFbxVector4(corners[i][0], corners[i][1], 0.0), i);
        mesh->BeginPolygon();
        for (int i = 0; i < 4; ++i) mesh->AddPolygon(i);
        node->SetNodeAttribute(mesh);
        // The shift goes into the node's translation while the control points stay at 0 and 1, so
        // a shifted "v" line shows that the writer applies the node's transform.
        KFbxDouble3 translation{{x, 0.0, 0.0}};
        node->LclTranslation.Set(&translation, eFbxVector);
        scene->GetRootNode()->AddChild(node);
        return node;
    }
    bool Write(const std::string& path, bool triangulate) {
        KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
        settings->CreateProperties(true);
        settings->SetBoolProp(KFbxWriterObj::TRIANGULATE_OPTION, triangulate);
        KFbxWriterObj writer(manager, 0);
        writer.SetIOSettings(settings);
        if (!writer.FileCreate(path.c_str())) return false;
        // The result is kept until after the close: FileClose stands first in the return
        // expression, so the file is closed even when Write failed. The opposite order would skip
        // the call.
        const bool written = writer.Write(scene);
        return writer.FileClose() && written;
    }
    void SetUp() override {
        FbxTest::SetUp();
        scene = KFbxScene::Create(manager, "");
    }

    TempDir dir;
    KFbxScene* scene = nullptr;
};

TEST_F(KFbxWriterObjTest, MeshesBecomeGroupsWithRunningNumbers) {
    AddSquare("First", 0.0);
    AddSquare("Second", 5.0);
    ASSERT_TRUE(Write(dir / "plain.obj", false));
    const std::string text = ReadText(dir / "plain.obj");
    EXPECT_EQ(text.rfind("# \n# Wavefront OBJ file\n# Created with Rezeviv FBX\n# \ng First\n", 0),
              0u)
        << text;
    EXPECT_EQ(CountLines(text, "v "), 8);
    EXPECT_NE(text.find("f 1 2 3 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("g Second\nv 5.000000 0.000000 0.000000\n"), std::string::npos) << text;
    // Four points precede this mesh in the file, so its corners 0 to 3 become 5 to 8.
    EXPECT_NE(text.find("f 5 6 7 8\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("mtllib"), std::string::npos);

    // Triangulated on a copy: the file gets two triangles per square, the scene keeps its
    // quadrilaterals.
    ASSERT_TRUE(Write(dir / "triangles.obj", true));
    EXPECT_EQ(CountLines(ReadText(dir / "triangles.obj"), "f "), 4);
    EXPECT_EQ(scene->GetRootNode()->GetChild(0)->GetMesh()->GetPolygonCount(), 1);
    EXPECT_EQ(scene->GetRootNode()->GetChild(0)->GetMesh()->GetPolygonSize(0), 4);
}

TEST_F(KFbxWriterObjTest, MaterialsGoToALibraryNamedAfterTheFile) {
    KFbxNode* glass = AddSquare("Glass", 0.0);
    AddSquare("Bare", 2.0);
    KFbxSurfaceLambert* material = KFbxSurfaceLambert::Create(manager, "Clear glass");
    const double quarter = 0.25;
    material->TransparencyFactor.Set(&quarter, eFbxNumber);
    KFbxDouble3 white{{1.0, 1.0, 1.0}};
    material->TransparentColor.Set(&white, eFbxVector);
    glass->AddMaterial(material);
    // The mixed-case name and upper-case extension check that the library takes the stem "Model"
    // unchanged and swaps the extension for ".mtl".
    ASSERT_TRUE(Write(dir / "Out/Model.OBJ", false));
    const std::string text = ReadText(dir / "Out/Model.OBJ");
    EXPECT_NE(text.find("mtllib Model.mtl\n"), std::string::npos) << text;
    // The blank in the name is written as an underscore, and in the same way after "newmtl", since
    // the two must match for a reader to find the entry.
    EXPECT_NE(text.find("usemtl Clear_glass\n"), std::string::npos) << text;
    EXPECT_NE(text.find("g Bare\n"), std::string::npos);
    EXPECT_NE(text.find("usemtl default\n"), std::string::npos) << text;
    const std::string library = ReadText(dir / "Out/Model.mtl");
    EXPECT_NE(library.find("newmtl Clear_glass\n"), std::string::npos) << library;
    EXPECT_NE(library.find("illum 1\nTr 0.250000\n"), std::string::npos) << library;
    EXPECT_NE(library.find("newmtl default\nillum 2\n"), std::string::npos) << library;

    // Read back, the material is as transparent as it was.
    KFbxScene* back = KFbxScene::Create(manager, "");
    KFbxReaderObj reader(manager, 0);
    ASSERT_TRUE(reader.FileOpen((dir / "Out/Model.OBJ").c_str()));
    ASSERT_TRUE(reader.Read(back));
    KFbxNode* group = back->GetRootNode()->GetChild(0)->FindChild("Glass");
    ASSERT_NE(group, nullptr);
    auto* read = dynamic_cast<KFbxSurfaceLambert*>(group->GetMaterial(0));
    ASSERT_NE(read, nullptr);
    // The reader has to take "Tr" in the writer's sense: read as opacity, 0.25 would come back as
    // 0.75. Six decimals hold 0.25 exactly, so the tolerance can be tight.
    EXPECT_NEAR(read->TransparencyFactor.GetDoubleValue(), 0.25, 1e-9);
}

TEST_F(KFbxWriterObjTest, ShapesMoveTheWrittenPointsOnly) {
    KFbxMesh* mesh = AddSquare("Face", 0.0)->GetMesh();
    KFbxShape* shape = KFbxShape::Create(manager, "");
    // A shape holds full target positions, not offsets, so it starts from the mesh's own points
    // and changes z alone.
    shape->InitControlPoints(4);
    for (int i = 0; i < 4; ++i) {
        KFbxVector4 point = mesh->GetControlPoints()[i];
        point[2] = 2.0;
        shape->SetControlPointAt(point, i);
    }
    ASSERT_GE(mesh->AddShape(shape, "Lift"), 0);
    const double half = 0.5;
    // The channel's weight is a property of the mesh, found by the name given to AddShape. At 0.5
    // a point goes half the way from z = 0 to the shape's z = 2, which gives the 1.000000 searched
    // for below.
    mesh->FindProperty("Lift").Set(&half, eFbxNumber);
    ASSERT_EQ(mesh->GetShapeChannelValue(0), 0.5);
    ASSERT_TRUE(Write(dir / "shaped.obj", false));
    EXPECT_NE(ReadText(dir / "shaped.obj").find("v 0.000000 0.000000 1.000000\n"),
              std::string::npos);
    EXPECT_EQ(mesh->GetControlPoints()[0][2], 0.0);
}

// A bone bound where it stands and then raised by 3 carries the points it holds: fully the
// one of weight 1, halfway the one shared half and half with a bone that stays.
TEST_F(KFbxWriterObjTest, SkinsMoveTheWrittenPointsByTheirBones) {
    KFbxNode* node = AddSquare("Skinned", 0.0);
    KFbxMesh* mesh = node->GetMesh();
    KFbxNode* raised = KFbxNode::Create(manager, "Raised");
    KFbxNode* still = KFbxNode::Create(manager, "Still");
    scene->GetRootNode()->AddChild(raised);
    scene->GetRootNode()->AddChild(still);
    // Points 2 and 3 have no weight. Binding has to come before the translation is set, because a
    // bone bound in its raised place would move nothing.
    QOR::Test::AddFbxSkin(manager, mesh, {{raised, {{0, 1.0}, {1, 0.5}}}, {still, {{1, 0.5}}}});
    KFbxDouble3 up{{0.0, 0.0, 3.0}};
    raised->LclTranslation.Set(&up, eFbxVector);
    for (const bool deform : {true, false}) {
        KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
        settings->CreateProperties(true);
        settings->SetBoolProp(KFbxWriterObj::DEFORMATION_OPTION, deform);
        KFbxWriterObj writer(manager, 0);
        writer.SetIOSettings(settings);
        const std::string path = dir / (deform ? "skinned.obj" : "stored.obj");
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.Write(scene));
        ASSERT_TRUE(writer.FileClose());
        const std::string text = ReadText(path);
        // The search result is compared with the option. With deformation on, z must be 1 * 3 = 3
        // for point 0 and 0.5 * 3 + 0.5 * 0 = 1.5 for point 1; with it off, this pair of lines
        // must be absent.
        EXPECT_EQ(text.find("v 0.000000 0.000000 3.000000\nv 1.000000 0.000000 1.500000\n") !=
                      std::string::npos,
                  deform)
            << text;
    }
    EXPECT_EQ(mesh->GetControlPoints()[0][2], 0.0) << "the mesh keeps its points";
}

// A bone bound where it stands and then turned a quarter about x turns the normals of the
// points it holds with them, whether or not the writer triangulates the mesh into a copy.
TEST_F(KFbxWriterObjTest, SkinsTurnTheNormalsOfTheirPoints) {
    KFbxMesh* mesh = AddSquare("Skinned", 0.0)->GetMesh();
    auto* normals = KFbxLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(KFbxLayerElement::MappingByControlPoint);
    for (int i = 0; i < 4; ++i) normals->GetDirectArray().Add(KFbxVector4(0, 0, 1));
    (mesh->GetLayer(0) ? mesh->GetLayer(0) : mesh->GetLayer(mesh->CreateLayer()))
        ->SetNormals(normals);
    KFbxNode* bone = KFbxNode::Create(manager, "Bone");
    scene->GetRootNode()->AddChild(bone);
    // Points 0 and 3 are the square's left edge. The turn takes the normal (0, 0, 1) to (0, -1,
    // 0), leaves point 0 at the origin and takes point 3 from (0, 1, 0) to (0, 0, 1).
    QOR::Test::AddFbxSkin(manager, mesh, {{bone, {{0, 1.0}, {3, 1.0}}}});
    KFbxDouble3 turn{{90.0, 0.0, 0.0}};
    bone->LclRotation.Set(&turn, eFbxVector);
    // Each "vn" and "v" line as numbers.
    const auto vectors = [](const std::string& text, const std::string& tag) {
        std::vector<std::vector<double>> found;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string word;
            double x = 0, y = 0, z = 0;
            if (words >> word && word == tag && words >> x >> y >> z) found.push_back({x, y, z});
        }
        return found;
    };
    // The tolerance on the summed differences leaves room for the rounding to six decimals in the
    // file.
    const auto near = [](const std::vector<double>& a, const std::vector<double>& b) {
        return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) < 1e-5;
    };
    for (const bool triangulate : {false, true}) {
        const std::string path = dir / (triangulate ? "triangles.obj" : "quad.obj");
        ASSERT_TRUE(Write(path, triangulate));
        const std::string text = ReadText(path);
        // Normals are counted per polygon corner. A quadrilateral has four, two of them turned.
        // Two triangles have six, and either diagonal splits them three to three: with 0 1 2 and 0
        // 2 3, point 0 counts twice and point 3 once.
        int turned = 0, kept = 0;
        for (const std::vector<double>& n : vectors(text, "vn")) {
            turned += near(n, {0, -1, 0});
            kept += near(n, {0, 0, 1});
        }
        // Corners of points 0 and 3 turn, those of 1 and 2 do not.
        EXPECT_EQ(turned, triangulate ? 3 : 2) << text;
        EXPECT_EQ(kept, triangulate ? 3 : 2) << text;
        const auto points = vectors(text, "v");
        ASSERT_EQ(points.size(), 4u) << text;
        EXPECT_TRUE(near(points[3], {0, 0, 1})) << "the point turns too\n" << text;
    }
    EXPECT_EQ(normals->GetDirectArray().GetAt(0)[2], 1.0) << "the mesh keeps its normals";
}

// A file read and written again keeps its texture coordinates and its material's texture; the
// reader's placeholder texture of the plain faces names no file and gets no "map_Kd".
TEST_F(KFbxWriterObjTest, AReadFileIsWrittenWithItsCoordinatesAndTextures) {
    // The source has a directory of its own, so a skin.png in the output directory must have been
    // put there by the write.
    TempDir source;
    source.Write("lib.mtl", "newmtl skin\nKd 1 0.5 0\nmap_Kd skin.png\n");
    source.Write("skin.png", "pixels");
    // The first face precedes "usemtl" and so has no material. The second pairs point 4 with
    // coordinate 2, so mixing up point and coordinate numbers would show.
    source.Write("model.obj",
                 "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                 "vt 0.25 0.5\nvt 0.75 0.5\nvt 0.75 1\nf 1/1 2/2 3/3\n"
                 "usemtl skin\nf 1/1 3/3 4/2\n");
    KFbxReaderObj reader(manager, 0);
    ASSERT_TRUE(reader.FileOpen((source / "model.obj").c_str()));
    ASSERT_TRUE(reader.Read(scene));
    ASSERT_TRUE(Write(dir / "again.obj", false));
    const std::string text = ReadText(dir / "again.obj");
    for (const char* line :
         {"vt 0.250000 0.500000\n", "vt 0.750000 0.500000\n", "vt 0.750000 1.000000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_EQ(text.find("vt 0.000000 0.000000\n"), std::string::npos) << text;
    const std::string library = ReadText(dir / "again.mtl");
    EXPECT_EQ(CountLines(library, "map_Kd"), 1) << library;
    EXPECT_NE(library.find("map_Kd skin.png\n"), std::string::npos) << library;
    EXPECT_NE(library.find("Kd 1.000000 0.500000 0.000000\n"), std::string::npos) << library;
    EXPECT_TRUE(std::filesystem::exists(dir / "skin.png"));
}

TEST_F(KFbxWriterObjTest, AWriteThatFailsOnTheDiskFails) {
    AddSquare("First", 0.0);
    // On Linux /dev/full opens normally and fails on writing as a full disk would; systems without
    // it skip the test.
    if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // So short a text can wait in a buffer, so the error may not show before the close. Write
    // joins both results into one.
    EXPECT_FALSE(Write("/dev/full", false));
}

}  // namespace
}  // namespace QOR::Fbx
