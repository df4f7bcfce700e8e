// The COLLADA reader on hand-written documents (versions, transforms composed in document
// order, instanced nodes, polygon primitives with checked indices, bound materials, cameras and
// lights) and on the COLLADA files of the installed test-model package.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;

// A document of the version with the libraries and visual scene given.
std::string Document(const std::string& body, const std::string& version = "1.4.1") {
    return "<?xml version=\"1.0\"?>\n<COLLADA version=\"" + version +
           "\"><asset><up_axis>Z_UP</up_axis><unit meter=\"0.01\"/></asset>" + body +
           "<scene><instance_visual_scene url=\"#VS\"/></scene></COLLADA>";
}

std::string Scene(const std::string& nodes) {
    return "<library_visual_scenes><visual_scene id=\"VS\">" + nodes +
           "</visual_scene></library_visual_scenes>";
}

// A unit square (four positions), its primitive given.
std::string Square(const std::string& primitive, const std::string& extraSources = "") {
    return "<library_geometries><geometry id=\"G\" name=\"square\"><mesh>"
           "<source id=\"P\"><float_array id=\"PA\" count=\"12\">0 0 0 1 0 0 1 1 0 0 1 0"
           "</float_array><technique_common><accessor source=\"#PA\" count=\"4\" stride=\"3\"/>"
           "</technique_common></source>" +
           extraSources +
           "<vertices id=\"V\"><input semantic=\"POSITION\" source=\"#P\"/>"
           "</vertices>" +
           primitive + "</mesh></geometry></library_geometries>";
}

class KFbxReaderColladaTest : public Test::FbxTest {
protected:
    bool Import(const std::string& text, const char* name = "model.dae") {
        dir.Write(name, text);
        return ImportPath(dir / name);
    }
    bool ImportPath(const std::string& path) {
        scene = KFbxScene::Create(manager, "");
        KFbxImporter* importer = KFbxImporter::Create(manager, "");
        if (!importer->Initialize(path.c_str())) {
            importer->Destroy();
            return false;
        }
        EXPECT_NE(dynamic_cast<KFbxReaderCollada*>(importer->GetReader()), nullptr);
        const bool imported = importer->Import(scene);
        message = importer->GetMessage().GetBuffer();
        importer->Destroy();
        return imported;
    }
    KFbxNode* Node(int index = 0) const { return scene->GetRootNode()->GetChild(index); }
    static void Count(KFbxNode* node, int& nodes, int& meshes, int& polygons) {
        for (int i = 0; i < node->GetChildCount(); ++i) {
            KFbxNode* child = node->GetChild(i);
            ++nodes;
            if (KFbxMesh* mesh = child->GetMesh()) {
                ++meshes;
                polygons += mesh->GetPolygonCount();
            }
            Count(child, nodes, meshes, polygons);
        }
    }

    static KFbxMesh* FindMesh(KFbxNode* node) {
        if (node->GetMesh()) return node->GetMesh();
        for (int i = 0; i < node->GetChildCount(); ++i)
            if (KFbxMesh* mesh = FindMesh(node->GetChild(i))) return mesh;
        return nullptr;
    }

    TempDir dir;
    KFbxScene* scene = nullptr;
    std::string message;
};

TEST_F(KFbxReaderColladaTest, VersionsAndRoots) {
    struct Case {
        const char* version;
        bool read;
        const char* message;
    } const cases[] = {
        {"1.4.1", true, ""},
        {"1.3.0", true, "Old Collada format (1.3.0)"},
        {"1.5.0", true, "Collada format 1.5.0 newer than supported format 1.4.*."},
        {"1", false, "Bad syntax for version number (1)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Import(Document(Scene("<node id=\"n\"/>"), c.version)), c.read) << c.version;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.version << ": " << message;
    }
    EXPECT_FALSE(Import("<collada version=\"1.4.1\"><asset/></collada>"));
    // A missing "asset" is a warning only (as some exporters leave it out).
    EXPECT_TRUE(Import("<COLLADA version=\"1.4.1\"><library_geometries/></COLLADA>"));
    EXPECT_NE(message.find("<asset> node not found, at node: <library_geometries>"),
              std::string::npos);
    EXPECT_FALSE(Import("<COLLADA version=\"1.4.1\"><asset>"));
    EXPECT_NE(message.find("Unable to parse xml/dae file"), std::string::npos);
    EXPECT_FALSE(Import(Document("").substr(0, 60) + "<!DOCTYPE x SYSTEM \"http://x/y\">"));
}

TEST_F(KFbxReaderColladaTest, TransformsComposeInDocumentOrder) {
    ASSERT_TRUE(Import(Document(
        Scene("<node id=\"a\"><translate>1 0 0</translate><translate>0 2 0</translate>"
              "<rotate>0 0 1 90</rotate><asset/><extra/>"
              "<node id=\"b\"><rotate>0 0 1 45</rotate><rotate>0 0 1 45</rotate>"
              "<scale>2 2 2</scale></node></node>"
              "<node id=\"m\"><matrix>1 0 0 5  0 1 0 6  0 0 1 7  0 0 0 1</matrix></node>"))));
    const KFbxTakeInfo* take = scene->GetTakeInfo("Take 001");
    ASSERT_NE(take, nullptr) << "a take without animation too";
    EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), 0);
    KFbxNode* a = Node(0);
    ASSERT_NE(a, nullptr);
    const KFbxDouble3 t = a->LclTranslation.GetDouble3();
    EXPECT_NEAR(t.mData[0], 1.0, 1e-9);
    EXPECT_NEAR(t.mData[1], 2.0, 1e-9) << "a second translate adds";
    EXPECT_NEAR(a->LclRotation.GetDouble3().mData[2], 90.0, 1e-6);
    ASSERT_EQ(a->GetChildCount(), 1) << "an unknown child keeps the node";
    KFbxNode* b = a->GetChild(0);
    EXPECT_NEAR(b->LclRotation.GetDouble3().mData[2], 90.0, 1e-6) << "rotations multiply";
    EXPECT_NEAR(b->LclScaling.GetDouble3().mData[0], 2.0, 1e-9);
    const KFbxDouble3 m = Node(1)->LclTranslation.GetDouble3();
    EXPECT_NEAR(m.mData[0], 5.0, 1e-9);
    EXPECT_NEAR(m.mData[2], 7.0, 1e-9);
}

TEST_F(KFbxReaderColladaTest, InstancedNodesAndCycles) {
    ASSERT_TRUE(Import(
        Document("<library_nodes><node id=\"L\" name=\"lib\"><instance_node url=\"#L\"/></node>"
                 "</library_nodes>" +
                 Scene("<node id=\"n\"><instance_node url=\"#L\"/><instance_node url=\"#missing\"/>"
                       "</node>"))));
    KFbxNode* n = Node(0);
    ASSERT_EQ(n->GetChildCount(), 1);
    EXPECT_STREQ(n->GetChild(0)->GetName(), "lib");
    EXPECT_NE(message.find("instanced in a cycle"), std::string::npos);
    EXPECT_NE(message.find("Instanced node not found: #missing"), std::string::npos);
}

TEST_F(KFbxReaderColladaTest, PrimitivesCheckEveryIndex) {
    struct Case {
        const char* primitive;
        int polygons;
        bool warned;
    } const cases[] = {
        {"<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<p>0 1 2 0 2 3</p></triangles>",
         2, false},
        {"<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<vcount>4</vcount><p>0 1 2 3</p></polylist>",
         1, false},
        {"<polygons count=\"2\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<p>0 1 2</p><ph><p>0 2 3</p><h>1 1 1</h></ph></polygons>",
         2, false},
        {"<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<p>0 1 4 0 2 -1</p></triangles>",
         0, true},
        {"<polylist count=\"2\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<vcount>3 2147483647</vcount><p>0 1 2 3</p></polylist>",
         1, true},
        {"<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<input semantic=\"NORMAL\" source=\"#N\" offset=\"1\"/>"
         "<p>0 0 1 0 2 1</p></triangles>",
         0, true},
        {"<tristrips count=\"1\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<p>0 1 2 3</p></tristrips>",
         0, true},
    };
    const std::string normals =
        "<source id=\"N\"><float_array id=\"NA\" count=\"3\">0 0 1</float_array>"
        "<technique_common><accessor source=\"#NA\" count=\"1\" stride=\"3\"/>"
        "</technique_common></source>";
    for (const Case& c : cases) {
        ASSERT_TRUE(Import(Document(Square(c.primitive, normals) +
                                    Scene("<node id=\"n\"><instance_geometry url=\"#G\"/>"
                                          "</node>"))))
            << c.primitive;
        KFbxMesh* mesh = Node(0)->GetMesh();
        ASSERT_NE(mesh, nullptr) << c.primitive;
        EXPECT_EQ(mesh->GetControlPointsCount(), 4);
        EXPECT_EQ(mesh->GetPolygonCount(), c.polygons) << c.primitive;
        EXPECT_EQ(message.find("left out") != std::string::npos ||
                      message.find("not read") != std::string::npos,
                  c.warned)
            << c.primitive << ": " << message;
    }
}

TEST_F(KFbxReaderColladaTest, MaterialsBoundPerInstance) {
    const std::string effects =
        "<library_effects><effect id=\"E1\"><profile_COMMON><technique sid=\"t\"><phong>"
        "<diffuse><color>1 0 0 1</color></diffuse><shininess><float>20</float></shininess>"
        "</phong></technique></profile_COMMON></effect>"
        "<effect id=\"E2\"><profile_COMMON><technique sid=\"t\"><lambert><diffuse>"
        "<color>0 1 0 1</color></diffuse></lambert></technique></profile_COMMON></effect>"
        "</library_effects><library_materials>"
        "<material id=\"M1\" name=\"red\"><instance_effect url=\"#E1\"/></material>"
        "<material id=\"M2\" name=\"green\"><instance_effect url=\"#E2\"/></material>"
        "</library_materials>";
    auto instance = [](const char* target) {
        return std::string(
                   "<instance_geometry url=\"#G\"><bind_material><technique_common>"
                   "<instance_material symbol=\"S\" target=\"") +
               target + "\"/></technique_common></bind_material></instance_geometry>";
    };
    ASSERT_TRUE(
        Import(Document(effects +
                        Square("<triangles material=\"S\" count=\"1\"><input semantic=\"VERTEX\" "
                               "source=\"#V\" offset=\"0\"/><p>0 1 2</p></triangles>") +
                        Scene("<node id=\"a\">" + instance("#M1") + "</node><node id=\"b\">" +
                              instance("#M2") + "</node>"))));
    ASSERT_EQ(Node(0)->GetMaterialCount(), 1);
    ASSERT_EQ(Node(1)->GetMaterialCount(), 1);
    EXPECT_STREQ(Node(0)->GetMaterial(0)->GetName(), "red");
    EXPECT_STREQ(Node(1)->GetMaterial(0)->GetName(), "green");
    EXPECT_TRUE(Node(0)->GetMaterial(0)->GetClassId().Is(KFbxSurfacePhong::ClassId));
}

TEST_F(KFbxReaderColladaTest, CamerasAndLights) {
    ASSERT_TRUE(Import(Document(
        "<library_cameras><camera id=\"C\"><optics><technique_common><perspective>"
        "<yfov>40</yfov><znear>0.5</znear><zfar>900</zfar></perspective>"
        "</technique_common></optics></camera></library_cameras>"
        "<library_lights><light id=\"L\"><technique_common><spot><color>1 0.5 0</color>"
        "<falloff_angle>30</falloff_angle></spot></technique_common></light></library_lights>" +
        Scene("<node id=\"c\"><instance_camera url=\"#C\"/><instance_light url=\"#L\"/>"
              "</node>"))));
    KFbxNode* node = Node(0);
    auto* camera = dynamic_cast<KFbxCamera*>(node->GetNodeAttribute());
    ASSERT_NE(camera, nullptr);
    EXPECT_DOUBLE_EQ(camera->FieldOfView.GetDoubleValue(), 40.0);
    EXPECT_DOUBLE_EQ(camera->GetFarPlane(), 900.0);
    ASSERT_EQ(node->GetChildCount(), 1) << "a second attribute gets a node of its own";
    auto* light = dynamic_cast<KFbxLight*>(node->GetChild(0)->GetNodeAttribute());
    ASSERT_NE(light, nullptr);
    EXPECT_DOUBLE_EQ(light->ConeAngle.GetDoubleValue(), 30.0);
    EXPECT_DOUBLE_EQ(light->Color.GetDouble3().mData[1], 0.5);
}

TEST_F(KFbxReaderColladaTest, SkinsWeighTheirJoints) {
    // Three joints, "v" naming joints 0 and 2 (and -1, the bind shape, and 5, out of range);
    // WEIGHT at offset 2 makes "v" three wide although there are two inputs; no
    // "bind_shape_matrix".
    const std::string controllers =
        "<library_controllers><controller id=\"K\"><skin source=\"#G\">"
        "<source id=\"J\"><Name_array id=\"JA\" count=\"3\">root mid tip</Name_array>"
        "<technique_common><accessor source=\"#JA\" count=\"3\"/></technique_common></source>"
        "<source id=\"W\"><float_array id=\"WA\" count=\"2\">0.25 0.75</float_array>"
        "<technique_common><accessor source=\"#WA\" count=\"2\"/></technique_common></source>"
        "<source id=\"B\"><float_array id=\"BA\" count=\"48\">"
        "1 0 0 -1 0 1 0 0 0 0 1 0 0 0 0 1  1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 "
        "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</float_array><technique_common>"
        "<accessor source=\"#BA\" count=\"3\" stride=\"16\"/></technique_common></source>"
        "<joints><input semantic=\"JOINT\" source=\"#J\"/>"
        "<input semantic=\"INV_BIND_MATRIX\" source=\"#B\"/></joints>"
        "<vertex_weights count=\"4\"><input semantic=\"JOINT\" source=\"#J\" offset=\"0\"/>"
        "<input semantic=\"WEIGHT\" source=\"#W\" offset=\"2\"/><vcount>1 2 1 1</vcount>"
        "<v>0 9 0  2 9 1 -1 9 0  2 9 1  5 9 0</v></vertex_weights></skin></controller>"
        "</library_controllers>";
    ASSERT_TRUE(
        Import(Document(controllers +
                        Square("<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#V\" "
                               "offset=\"0\"/><p>0 1 2 0 2 3</p></triangles>") +
                        Scene("<node id=\"skinned\"><instance_controller url=\"#K\"/></node>"
                              "<node id=\"j0\" sid=\"root\"><node id=\"j1\" sid=\"mid\"/></node>"
                              "<node id=\"tip\"/>"))));
    KFbxMesh* mesh = Node(0)->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetDeformerCount(), 1) << message;
    auto* skin = KFbxCast<KFbxSkin>(mesh->GetDeformer(0));
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetClusterCount(), 3);
    KFbxCluster* root = skin->GetCluster(0);
    ASSERT_EQ(root->GetControlPointIndicesCount(), 1);
    EXPECT_EQ(root->GetControlPointIndices()[0], 0);
    EXPECT_EQ(root->GetControlPointWeights()[0], 0.25);
    EXPECT_EQ(skin->GetCluster(1)->GetControlPointIndicesCount(), 0);
    ASSERT_EQ(skin->GetCluster(2)->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(skin->GetCluster(2)->GetControlPointIndices()[1], 2);
    EXPECT_EQ(root->GetLink(), Node(1)) << "linked by sid";
    EXPECT_EQ(skin->GetCluster(1)->GetLink(), Node(1)->GetChild(0));
    EXPECT_EQ(skin->GetCluster(2)->GetLink(), Node(2)) << "a name falls back to the id";
    EXPECT_TRUE(root->GetStoredTransformMatrix() == KFbxMatrix()) << "identity bind shape";
    EXPECT_DOUBLE_EQ(root->GetStoredTransformLinkMatrix().Get(3, 0), 1.0)
        << "the link matrix inverts the inverse bind matrix";
    EXPECT_NE(message.find("1 influences of controller K"), std::string::npos) << message;
}

TEST_F(KFbxReaderColladaTest, AnimatedTransformElementsComposeAndTheTakeSpansAll) {
    // Two animations: one moves "n" along X (keys at 0 and 1 s), the other turns it about Z
    // (keys at 0 and 2 s); a third animates the whole matrix of "m". Channels address
    // elements by sid, so only "m" is animated through a matrix.
    auto source = [](const std::string& id, const std::string& values, int count, int stride) {
        return "<source id=\"" + id + "\"><float_array id=\"" + id + "A\" count=\"" +
               std::to_string(count * stride) + "\">" + values +
               "</float_array><technique_common><accessor source=\"#" + id + "A\" count=\"" +
               std::to_string(count) + "\" stride=\"" + std::to_string(stride) +
               "\"/></technique_common></source>";
    };
    auto animation = [&](const std::string& id, const std::string& target, const std::string& times,
                         const std::string& values, int stride) {
        return "<animation id=\"" + id + "\">" + source(id + "i", times, 2, 1) +
               source(id + "o", values, 2, stride) + "<sampler id=\"" + id +
               "s\"><input semantic=\"INPUT\" source=\"#" + id +
               "i\"/><input semantic=\"OUTPUT\" source=\"#" + id +
               "o\"/></sampler>"
               "<channel source=\"#" +
               id + "s\" target=\"" + target + "\"/></animation>";
    };
    ASSERT_TRUE(Import(
        Document("<library_animations>" + animation("a1", "n/t.X", "0 1", "0 10", 1) +
                 "<animation>" + animation("a2", "n/rz.ANGLE", "0 2", "0 90", 1) + "</animation>" +
                 animation("a3", "m/xf", "0 1",
                           "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1  1 0 0 4 0 1 0 0 0 0 1 0 0 0 0 1", 16) +
                 "</library_animations>" +
                 Scene("<node id=\"n\"><translate sid=\"t\">0 0 0</translate>"
                       "<rotate sid=\"rz\">0 0 1 0</rotate></node>"
                       "<node id=\"m\"><matrix sid=\"xf\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>"
                       "</node>"))))
        << message;
    const KFbxTakeInfo* take = scene->GetTakeInfo("Take 001");
    ASSERT_NE(take, nullptr);
    EXPECT_DOUBLE_EQ(take->mLocalTimeSpan.GetStop().GetSecondDouble(), 2.0);
    KFbxAnimLayer* layer = nullptr;
    for (int i = 0; i < scene->RootProperty.GetSrcObjectCount(KFbxAnimLayer::ClassId); ++i)
        layer = static_cast<KFbxAnimLayer*>(
            scene->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, i));
    ASSERT_NE(layer, nullptr);
    KFbxAnimCurve* x = Node(0)->LclTranslation.GetCurveForChannel(layer, "X", false);
    KFbxAnimCurve* z = Node(0)->LclRotation.GetCurveForChannel(layer, "Z", false);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(x->KeyGetCount(), 3) << "keys at every time of the node's channels";
    EXPECT_FLOAT_EQ(x->KeyGetValue(1), 10.0f);
    EXPECT_FLOAT_EQ(x->KeyGetValue(2), 10.0f);
    EXPECT_NEAR(z->KeyGetValue(1), 45.0f, 1e-3);
    EXPECT_NEAR(z->KeyGetValue(2), 90.0f, 1e-3);
    KFbxAnimCurve* mx = Node(1)->LclTranslation.GetCurveForChannel(layer, "X", false);
    ASSERT_NE(mx, nullptr);
    EXPECT_FLOAT_EQ(mx->KeyGetValue(1), 4.0f);
}

TEST_F(KFbxReaderColladaTest, PackagedTestModelsRead) {
    const std::filesystem::path folder = "/usr/share/assimp/models/Collada";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no test models installed";
    // Per file: meshes with polygons expected.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        for (char& c : extension) c = char(std::tolower(c));
        if (extension != ".dae") continue;
        ++files;
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(ImportPath(entry.path().string())) << name << ": " << message;
        int nodes = 0, meshes = 0, polygons = 0;
        Count(scene->GetRootNode(), nodes, meshes, polygons);
        EXPECT_GT(nodes, 0) << name;
        if (name != "cube_tristrips.dae" && name != "cameras.dae" && name != "lights.dae")
            EXPECT_GT(polygons, 0) << name << ": " << message;
        if (name == "cube_tristrips.dae")
            EXPECT_NE(message.find("<tristrips> primitives are not read"), std::string::npos);
        if (name == "duck.dae") {
            // The duck's diffuse texture reaches its mesh through sampler, surface and image.
            KFbxMesh* mesh = FindMesh(scene->GetRootNode());
            ASSERT_NE(mesh, nullptr);
            ASSERT_EQ(mesh->GetTextureCount(), 1);
            EXPECT_NE(std::string(mesh->GetTexture(0)->GetFileName()).find("duckCM.tga"),
                      std::string::npos);
        }
        scene->Destroy(true);
        scene = nullptr;
    }
    EXPECT_EQ(files, 25);
}

}  // namespace
}  // namespace QOR::Fbx
