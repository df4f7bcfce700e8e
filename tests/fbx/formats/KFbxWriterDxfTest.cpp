// The DXF writer: the drawing's fixed parts, points turned Z-up, layers coloured after the
// last material (negated when hidden), polygons of more than four corners as triangle fans,
// the scene left as it was, the drawing read back by the DXF reader, colour numbers, and a
// write that fails on the disk.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/formats/dxf/KFbxReaderDxf.h"
#include "fbx/formats/dxf/KFbxWriterDxf.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxSkinning.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;

class KFbxWriterDxfTest : public Test::FbxTest {
protected:
    void SetUp() override {
        FbxTest::SetUp();
        scene = KFbxScene::Create(manager, "");
    }
    // A node with one polygon over the corners (x y z each).
    KFbxNode* AddPolygon(const char* name, const std::vector<double>& corners) {
        KFbxNode* node = KFbxNode::Create(manager, name);
        KFbxMesh* mesh = KFbxMesh::Create(manager, "");
        const int count = int(corners.size() / 3);
        mesh->InitControlPoints(count);
        for (int i = 0; i < count; ++i)
            mesh->SetControlPointAt(KFbxVector4(corners[size_t(3 * i)], corners[size_t(3 * i + 1)],
                                                corners[size_t(3 * i + 2)]),
                                    i);
        mesh->BeginPolygon();
        for (int i = 0; i < count; ++i) mesh->AddPolygon(i);
        node->SetNodeAttribute(mesh);
        scene->GetRootNode()->AddChild(node);
        return node;
    }
    bool Write(const std::string& path, bool triangulate) {
        KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
        settings->CreateProperties(true);
        settings->SetBoolProp(KFbxWriterDxf::TRIANGULATE_OPTION, triangulate);
        KFbxWriterDxf writer(manager, 0);
        writer.SetIOSettings(settings);
        if (!writer.FileCreate(path.c_str())) return false;
        const bool written = writer.Write(scene);
        return writer.FileClose() && written;
    }
    std::string Text(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir dir;
    KFbxScene* scene = nullptr;
};

// A convex pentagon in boundary order.
const std::vector<double> PENTAGON = {0, 0, 0, 2, 0, 0, 3, 0, -1, 1, 0, -2, -1, 0, -1};

TEST_F(KFbxWriterDxfTest, AnEmptySceneGivesTheFixedParts) {
    ASSERT_TRUE(Write(dir / "empty.dxf", true));
    const std::string text = Text(dir / "empty.dxf");
    EXPECT_EQ(text.rfind("999\nRezeviv Dxf writer for FBX\n  0\nSECTION\n  2\nHEADER\n"
                         "  9\n$ACADVER\n  1\nAC1008\n",
                         0),
              0u);
    const std::string tail =
        "  0\nSECTION\n  2\nTABLES\n  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n"
        "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(KFbxWriterDxfTest, PolygonsPointsAndLayersAreWrittenZUp) {
    AddPolygon("Triangle", {1, 2, 3, 4, 2, 3, 1, 5, 3});
    KFbxNode* pentagon = AddPolygon("Pentagon", PENTAGON);
    pentagon->SetVisibility(false);
    KFbxSurfaceLambert* blue = KFbxSurfaceLambert::Create(manager, "blue");
    KFbxDouble3 colour{{0.0, 0.0, 1.0}};
    blue->Diffuse.Set(&colour, eFbxVector);
    pentagon->AddMaterial(blue);
    ASSERT_TRUE(Write(dir / "shapes.dxf", false));
    const std::string text = Text(dir / "shapes.dxf");
    EXPECT_NE(text.find("  0\nLAYER\n  2\nTriangle\n 70\n   0\n 62\n   0\n  6\nCONTINUOUS\n"),
              std::string::npos);
    EXPECT_NE(text.find("  2\nPentagon\n 70\n   0\n 62\n   -5\n"), std::string::npos);
    EXPECT_NE(text.find(" 10\n1.000000\n 20\n-3.000000\n 30\n2.000000\n 70\n   192\n"),
              std::string::npos);
    EXPECT_NE(text.find(" 70\n   128\n 71\n   3\n 72\n   2\n 73\n   1\n"), std::string::npos);
    EXPECT_NE(text.find("  8\nPentagon\n 62\n   5\n 66\n"), std::string::npos);
    // The pentagon is one polygon of the polyline and three fan triangles.
    EXPECT_NE(text.find(" 71\n   5\n 72\n   1\n"), std::string::npos);
    EXPECT_NE(text.find(" 71\n   3\n 72\n   2\n 73\n   1\n  0\nVERTEX\n  8\nPentagon\n 62\n 5\n"
                        " 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   128\n 71\n   4\n 72\n   3\n"
                        " 73\n   1\n"),
              std::string::npos)
        << text;
    // Triangulated on a copy: the scene keeps its pentagon.
    ASSERT_TRUE(Write(dir / "triangles.dxf", true));
    EXPECT_EQ(pentagon->GetMesh()->GetPolygonSize(0), 5);
}

// The drawing stands Z up, -Y to the front, right-handed: points come from the axis system
// the scene declares, and a left-handed scene, mirrored, turns its faces the other way.
TEST_F(KFbxWriterDxfTest, PointsGoFromTheScenesAxisSystemToTheDrawings) {
    using A = KFbxAxisSystem;
    const struct {
        const char* name;
        A axes;
        const char* point;
        const char* face;
    } cases[] = {
        {"Y up", A(A::eYAxis, A::eParityOdd, A::eRightHanded),
         " 10\n1.000000\n 20\n-3.000000\n 30\n2.000000\n", " 71\n   3\n 72\n   2\n 73\n   1\n"},
        {"Z up", A(A::eZAxis, -A::eParityOdd, A::eRightHanded),
         " 10\n1.000000\n 20\n2.000000\n 30\n3.000000\n", " 71\n   3\n 72\n   2\n 73\n   1\n"},
        {"X up", A(A::eXAxis, A::eParityOdd, A::eRightHanded),
         " 10\n-2.000000\n 20\n-3.000000\n 30\n1.000000\n", " 71\n   3\n 72\n   2\n 73\n   1\n"},
        {"Y up, left-handed", A(A::eYAxis, A::eParityOdd, A::eLeftHanded),
         " 10\n-1.000000\n 20\n-3.000000\n 30\n2.000000\n", " 71\n   1\n 72\n   2\n 73\n   3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene = KFbxScene::Create(manager, "");
        scene->GetGlobalSettings()->SetAxisSystem(c.axes);
        AddPolygon("Triangle", {1, 2, 3, 0, 0, 0, 1, 0, 0});
        ASSERT_TRUE(Write(dir / "axes.dxf", false));
        const std::string text = Text(dir / "axes.dxf");
        EXPECT_NE(text.find(std::string(c.point) + " 70\n   192\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(" 70\n   128\n") + c.face), std::string::npos) << text;
    }
}

// A quadrilateral bound to a bone that is then raised by 3: its points are written raised,
// also when the writer triangulates the mesh into a copy that holds no skin.
TEST_F(KFbxWriterDxfTest, SkinsMoveThePointsOfTriangulatedCopiesToo) {
    KFbxMesh* mesh = AddPolygon("Skinned", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0})->GetMesh();
    KFbxNode* bone = KFbxNode::Create(manager, "Bone");
    scene->GetRootNode()->AddChild(bone);
    QOR::Test::AddFbxSkin(manager, mesh, {{bone, {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}}}});
    KFbxDouble3 up{{0.0, 0.0, 3.0}};
    bone->LclTranslation.Set(&up, eFbxVector);
    for (const bool triangulate : {false, true}) {
        const std::string path = dir / (triangulate ? "triangles.dxf" : "quad.dxf");
        ASSERT_TRUE(Write(path, triangulate));
        const std::string text = Text(path);
        EXPECT_NE(text.find(" 10\n1.000000\n 20\n-3.000000\n 30\n1.000000\n"), std::string::npos)
            << "triangulated " << triangulate << "\n"
            << text;
    }
    EXPECT_EQ(mesh->GetControlPoints()[2][2], 0.0) << "the mesh keeps its points";
}

TEST_F(KFbxWriterDxfTest, TheDrawingReadsBackAsWritten) {
    AddPolygon("Pentagon", PENTAGON);
    ASSERT_TRUE(Write(dir / "back.dxf", false));
    KFbxScene* back = KFbxScene::Create(manager, "");
    KFbxReaderDxf reader(manager, 0);
    ASSERT_TRUE(reader.FileOpen((dir / "back.dxf").c_str()));
    ASSERT_TRUE(reader.Read(back));
    KFbxNode* node = back->GetRootNode()->FindChild("Pentagon");
    ASSERT_NE(node, nullptr);
    KFbxMesh* mesh = node->GetMesh();
    ASSERT_EQ(mesh->GetPolygonCount(), 3);
    // Each triangle holds the first corner: a fan, which covers the pentagon.
    for (int p = 0; p < 3; ++p) {
        bool first = false;
        for (int c = 0; c < 3; ++c) first = first || mesh->GetPolygonVertex(p, c) == 0;
        EXPECT_TRUE(first) << p;
    }
    // Drawing Z-up turned back: the points are where they were.
    const KFbxVector4 point = mesh->GetControlPoints()[2];
    EXPECT_DOUBLE_EQ(point[0], 3.0);
    EXPECT_DOUBLE_EQ(point[2], -1.0);
}

TEST_F(KFbxWriterDxfTest, ColoursGiveTheirNumbers) {
    struct Case {
        double rgb[3];
        int index;
    } cases[] = {{{1, 0, 0}, 1},         {{0, 0, 1}, 5},         {{0, 0, 0}, 250},
                 {{0.5, 0.5, 0.5}, 251}, {{0.7, 0.7, 0.7}, 253}, {{0.5, 0, 0}, 14},
                 {{1, 0.5, 0.5}, 11},    {{1, 0.75, 0}, 40}};
    for (const Case& c : cases) EXPECT_EQ(KFbxWriterDxf::RGBToColorIndex(c.rgb), c.index);
    for (int index : {14, 11, 40}) {
        KFbxColor colour(0, 0, 0);
        KFbxReaderDxf::ColorIndexToRGB(index, colour);
        const double rgb[3] = {colour.mRed, colour.mGreen, colour.mBlue};
        EXPECT_EQ(KFbxWriterDxf::RGBToColorIndex(rgb), index);
    }
}

TEST_F(KFbxWriterDxfTest, AWriteThatFailsOnTheDiskFails) {
    AddPolygon("Triangle", {1, 2, 3, 4, 2, 3, 1, 5, 3});
    if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(Write("/dev/full", false));
}

}  // namespace
}  // namespace QOR::Fbx
