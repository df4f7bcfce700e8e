// The FBX adapter's export: an engine scene built in code written to every format the adapter
// lists and read back by the adapter with its names, triangles and material, the engine scene
// left as it was, the transformations and targets of the toolkit scene, and exports that fail.
#include <gtest/gtest.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <fstream>
#include <sstream>
#include <string>

#include "fbx/core/KFbxValueCode.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/io/KFbxWriter.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/VertexBuffer.h"
#include "import/fbx/FbxAdapter.h"
#include "media/MediaManager.h"
#include "media/MediaTestSupport.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/Polyline.h"
#include "scene/TriMesh.h"
#include "support/FbxFbx7Scenes.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

using namespace Fbx;
using QOR::Test::TempDir;

// Shared ground for the export tests: it builds one small engine scene in code, gives each test
// its own directory in m_dir, and offers recursive helpers that count triangles, find names and
// find a material in whatever a reader hands back. Two preferences are held at false while a test
// runs.
class FbxAdapterExportTest : public testing::Test {
protected:
    // Media is started before the preferences are touched. Each old value is saved before it is
    // overwritten, since TearDown has no other record of it.
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        for (int i = 0; i < 2; ++i) {
            m_saved[i] = MediaManager::GetBoolPref(PREFS[i]);
            MediaManager::SetBoolPref(PREFS[i], false);
        }
    }
    // googletest runs this after a failed ASSERT too, so later tests in the same process find the
    // preferences as they were.
    void TearDown() override {
        for (int i = 0; i < 2; ++i) MediaManager::SetBoolPref(PREFS[i], m_saved[i]);
    }

    // A unit square of two triangles with normals.
    static ObjectPointer<TriMesh> Square(const std::string& name) {
        Attributes attributes;
        attributes.SetPChannels(3);
        attributes.SetNChannels(3);
        auto* vertices = new VertexBuffer(attributes, 4);
        // The corners run counter-clockwise seen from +Z, which agrees with the normal (0, 0, 1)
        // given to each vertex.
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            float* p = vertices->Position3(i);
            p[0] = corners[i][0];
            p[1] = corners[i][1];
            p[2] = 0;
            float* n = vertices->Normal3(i);
            n[0] = n[1] = 0;
            n[2] = 1;
        }
        auto* indices = new IndexBuffer(6);
        // Both triangles share the diagonal 0-2 and keep the winding. The 4 vertices and 6 / 3 = 2
        // triangles are the counts the tests expect.
        const int32_t order[6] = {0, 1, 2, 0, 2, 3};
        std::copy(order, order + 6, indices->GetIndices());
        ObjectPointer<TriMesh> mesh = new TriMesh(vertices, indices);
        mesh->SetName(name);
        return mesh;
    }
    // Scene(Group(Box), Lamp, Eye) with a red material on Group, Eye looking at Lamp.
    static ObjectPointer<Node> BuildScene() {
        ObjectPointer<Node> scene = new Node;
        scene->SetName("Scene");
        ObjectPointer<Node> group = new Node;
        group->SetName("Group");
        // Three different values, so a swapped or lost axis would show.
        group->Local.SetTranslate(Vector3f(1, 2, 3));
        ObjectPointer<MaterialState> red = new MaterialState;
        red->SetName("Red");
        red->Diffuse = ColorRGB(1, 0, 0);
        // The material sits on the group, not on the mesh, so an exporter has to carry it down to
        // Box for the material checks to pass.
        group->AttachGlobalState(red);
        group->AttachChild(Square("Box"));
        // Group must stay the first child: the tests reach it as GetChild(0) and one of them casts
        // it to Node.
        scene->AttachChild(group);
        ObjectPointer<LightNode> lamp = new LightNode(new Light);
        lamp->SetName("Lamp");
        lamp->Local.SetTranslate(Vector3f(0, 5, 0));
        scene->AttachChild(lamp);
        ObjectPointer<CameraNode> eye = new CameraNode(new Camera(true));
        eye->SetName("Eye");
        eye->SetTarget(lamp);
        scene->AttachChild(eye);
        return scene;
    }
    // A mesh counts its indices over 3 and a node adds up its children. Anything else, null
    // included, fails both casts and counts 0.
    static int Triangles(Spatial* spatial) {
        if (auto* mesh = dynamic_cast<TriMesh*>(spatial))
            return mesh->GetIndices()->GetIndexQuantity() / 3;
        int total = 0;
        if (auto* node = dynamic_cast<Node*>(spatial))
            for (int i = 0; i < node->GetQuantity(); ++i) total += Triangles(node->GetChild(i));
        return total;
    }
    // Depth first, starting with the object itself, and the name must match exactly. The null
    // check comes first because GetName is called on the pointer directly.
    static bool Has(Spatial* spatial, const std::string& name) {
        if (!spatial) return false;
        if (spatial->GetName() == name) return true;
        if (auto* node = dynamic_cast<Node*>(spatial))
            for (int i = 0; i < node->GetQuantity(); ++i)
                if (Has(node->GetChild(i), name)) return true;
        return false;
    }
    // Gives the first material met depth first. A mesh without one returns null, and the parent's
    // loop then goes on to the next child.
    static MaterialState* AnyMaterial(Spatial* spatial) {
        if (auto* mesh = dynamic_cast<TriMesh*>(spatial))
            return FbxAdapter::FindMaterialState(mesh);
        if (auto* node = dynamic_cast<Node*>(spatial))
            for (int i = 0; i < node->GetQuantity(); ++i)
                if (MaterialState* found = AnyMaterial(node->GetChild(i))) return found;
        return nullptr;
    }
    // Binary mode keeps line ends untranslated, so the comparison is of the real bytes. A file
    // that cannot be opened gives an empty string, not an error, so callers assert the export
    // first.
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // PREFS[i] belongs to m_saved[i], and the loops in SetUp and TearDown run to a fixed 2.
    // Another preference means changing both arrays and both loops.
    static constexpr const char* PREFS[2] = {"ASSIMP_HANDLE_RAZUZORO", "ASSIMP_HANDLE_COLLADA"};
    bool m_saved[2] = {};
    TempDir m_dir;
};

TEST_F(FbxAdapterExportTest, EveryListedFormatReadsBackWithItsMeshAndMaterial) {
    ObjectPointer<Node> scene = BuildScene();
    // A copy taken before the first export, to compare with the node's translation after the last
    // one.
    const Vector3f before = scene->GetChild(0)->Local.GetTranslate();
    for (const char* extension : {".fbx", ".dae", ".3ds", ".obj", ".dxf"}) {
        SCOPED_TRACE(extension);
        const std::string path = m_dir / (std::string("scene") + extension);
        ASSERT_TRUE(FbxAdapter::IsSupportedFileType(path));
        // Writing and reading use separate adapters, so the import below cannot lean on state left
        // in the exporting one.
        ASSERT_TRUE(FbxAdapter(path, false).Export(scene));
        ObjectPointer<Spatial> read = FbxAdapter(path, false).Import();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(Triangles(read), 2);
        EXPECT_TRUE(Has(read, "Box"));
        if (std::string(extension) != ".dxf") {
            MaterialState* material = AnyMaterial(read);
            ASSERT_NE(material, nullptr);
            // The tolerance leaves room for rounded colours: one step of an 8-bit channel is
            // 1/255, about 0.004.
            EXPECT_NEAR(material->Diffuse[0], 1.0f, 0.01f);
            EXPECT_NEAR(material->Diffuse[1], 0.0f, 0.01f);
        }
        // Lights and cameras are read only on request; the group keeps its name.
        if (std::string(extension) == ".fbx" || std::string(extension) == ".dae")
            EXPECT_TRUE(Has(read, "Group"));
    }
    // The engine scene is as it was.
    EXPECT_EQ(scene->GetQuantity(), 3);
    EXPECT_EQ(scene->GetChild(0)->Local.GetTranslate(), before);
    EXPECT_EQ(scene->GetChild(0)->GetName(), "Group");
    // Two exports give the same file.
    for (const char* extension : {".3ds", ".obj", ".dxf"}) {
        const std::string first = m_dir / (std::string("one") + extension);
        const std::string second = m_dir / (std::string("two") + extension);
        ASSERT_TRUE(FbxAdapter(first, false).Export(scene));
        ASSERT_TRUE(FbxAdapter(second, false).Export(scene));
        // The two library names have the same length, 7, so the swap moves nothing else. Only the
        // first mention is replaced, and if there were none, replace would throw and fail the
        // test.
        std::string a = Bytes(first), b = Bytes(second);
        // The OBJ file names its library, which carries the file's own name.
        if (std::string(extension) == ".obj") a.replace(a.find("one.mtl"), 7, "two.mtl");
        EXPECT_EQ(a, b) << extension;
    }
}

// Another reader takes what the writers make: the same triangles, and the red material.
TEST_F(FbxAdapterExportTest, TheWrittenFilesReadElsewhereWithTheSameCounts) {
    ObjectPointer<Node> scene = BuildScene();
    for (const char* extension : {".fbx", ".dae", ".3ds", ".obj", ".dxf"}) {
        SCOPED_TRACE(extension);
        const std::string path = m_dir / (std::string("other") + extension);
        // Kept as a variable because the toolkit scene it holds is needed after the export: for
        // .fbx it is written again over the same path.
        FbxAdapter adapter(path, false);
        ASSERT_TRUE(adapter.Export(scene));
        // The FBX scene in its ASCII form.
        if (std::string(extension) == ".fbx")
            ASSERT_TRUE(Fbx::Test::WriteFbx7(adapter.GetScene()->GetSdkManager(),
                                             adapter.GetScene(), path, KFbxWriter::eAsciiFile));
        Assimp::Importer importer;
        const aiScene* read = importer.ReadFile(path, aiProcess_Triangulate);
        ASSERT_NE(read, nullptr) << importer.GetErrorString();
        // Faces are summed over all meshes, so the count holds however the reader divides the
        // geometry. Triangulation makes it a count of triangles even if a polygon were written.
        unsigned faces = 0;
        for (unsigned m = 0; m < read->mNumMeshes; ++m) faces += read->mMeshes[m]->mNumFaces;
        EXPECT_EQ(faces, 2u);
        if (std::string(extension) == ".dxf") continue;
        bool red = false;
        // One red material is enough, so further materials in the reader's list do no harm. One
        // without a diffuse colour is passed over.
        for (unsigned m = 0; m < read->mNumMaterials; ++m) {
            aiColor3D diffuse;
            if (read->mMaterials[m]->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS)
                red = red || (diffuse.r > 0.99f && diffuse.g < 0.01f && diffuse.b < 0.01f);
        }
        EXPECT_TRUE(red);
    }
}

TEST_F(FbxAdapterExportTest, TransformationsScalesAndTargetsReachTheToolkitScene) {
    ObjectPointer<Node> scene = BuildScene();
    // Unequal components tell the two cases apart: the group's (2, 3, 4) is expected to arrive
    // with 2 in Y, while the mesh below keeps its 4 in Z.
    scene->GetChild(0)->Local.SetScale(Vector3f(2, 3, 4));
    ObjectPointer<TriMesh> scaled = Square("Scaled");
    scaled->Local.SetScale(Vector3f(2, 3, 4));
    scene->AttachChild(scaled);
    // The upper-case extension also checks that the format is recognised whatever the case.
    FbxAdapter adapter(m_dir / "scene.FBX", false);
    ASSERT_TRUE(adapter.Export(scene));
    KFbxNode* root = adapter.GetScene()->GetRootNode();
    // The engine's top node becomes the toolkit's root itself, not a child beneath it.
    EXPECT_STREQ(root->GetName(), "Scene");
    KFbxNode* group = root->FindChild("Group");
    KFbxNode* mesh = root->FindChild("Scaled");
    KFbxNode* eye = root->FindChild("Eye");
    KFbxNode* lamp = root->FindChild("Lamp");
    // Stops here if a node is missing, since all four pointers are used below.
    ASSERT_TRUE(group && mesh && eye && lamp);
    const KFbxDouble3 groupScale = group->LclScaling.GetDouble3();
    EXPECT_EQ(groupScale.mData[1], 2.0) << "a node's scale is its first component";
    EXPECT_EQ(mesh->LclScaling.GetDouble3().mData[2], 4.0);
    EXPECT_EQ(group->LclTranslation.GetDouble3().mData[2], 3.0);
    // Compares pointers: the target must be the very node made for Lamp, not a copy of it.
    EXPECT_EQ(eye->GetTarget(), lamp);
    KFbxNode* box = group->FindChild("Box");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetMesh(), nullptr);
    EXPECT_EQ(box->GetMesh()->GetPolygonCount(), 2);
    // The shared corners stay shared: 4 control points, not one for each of the 6 indices.
    EXPECT_EQ(box->GetMesh()->GetControlPointsCount(), 4);
    ASSERT_EQ(box->GetMaterialCount(), 1);
    // Red was attached to Group, so finding it on Box shows that the inherited material was
    // resolved.
    EXPECT_STREQ(box->GetMaterial(0)->GetName(), "Red");
}

TEST_F(FbxAdapterExportTest, ANullSceneOrAnObjectWithoutAFormFails) {
    // Created before the first export so that its message is captured.
    QOR::Test::LogCapture log;
    EXPECT_FALSE(FbxAdapter(m_dir / "null.fbx", false).Export(nullptr));
    EXPECT_EQ(log.Count("FBX cannot export a null scene!"), 1);
    ObjectPointer<Node> scene = BuildScene();
    Attributes attributes;
    attributes.SetPChannels(3);
    ObjectPointer<Polyline> line = new Polyline(new VertexBuffer(attributes, 2), false, true);
    line->SetName("Line");
    // The line goes one level down, inside Group, so the failure has to travel up from a nested
    // child to the result of Export.
    static_cast<Node*>(scene->GetChild(0))->AttachChild(line);
    const std::string path = m_dir / "line.obj";
    EXPECT_FALSE(FbxAdapter(path, false).Export(scene));
    // The message names Group, the branch that holds the line, and not the line itself.
    EXPECT_EQ(log.Count("FBX cannot export Group to " + path + "!"), 1) << log.Last();
    EXPECT_FALSE(std::ifstream(path).good()) << "nothing is written";
}

}  // namespace
}  // namespace QOR
