// The 3DS reader: scenes built from small files written here and from the package's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Chunk3dsFixture.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/KFbxReader3DS.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/io/KFbxBuiltInFormats.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "support/TempDir.h"

using namespace QOR::Fbx;
using namespace QOR::Test;

namespace {

struct SceneCounts {
    int nodes = 0, meshes = 0, polygons = 0, points = 0, materials = 0;
};

void Walk(KFbxNode* node, const std::function<void(KFbxNode*)>& visit) {
    visit(node);
    for (int i = 0; i < node->GetChildCount(); ++i) Walk(node->GetChild(i), visit);
}

struct ReadScene {
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    KFbxScene* scene = KFbxScene::Create(manager, "");
    bool read = false;
    KString message;
    explicit ReadScene(const std::string& path) {
        KFbxReader3DS reader(manager, 0);
        read = reader.FileOpen(path.c_str()) && reader.Read(scene);
        reader.GetMessage(message);
        reader.FileClose();
    }
    ~ReadScene() { manager->Destroy(); }
    SceneCounts Count() const {
        SceneCounts counts;
        Walk(scene->GetRootNode(), [&](KFbxNode* node) {
            ++counts.nodes;
            counts.materials += node->GetMaterialCount();
            if (KFbxMesh* mesh = node->GetMesh()) {
                ++counts.meshes;
                counts.polygons += mesh->GetPolygonCount();
                counts.points += mesh->GetControlPointsCount();
            }
        });
        return counts;
    }
    KFbxNode* Find(const std::string& name) const {
        KFbxNode* found = nullptr;
        Walk(scene->GetRootNode(), [&](KFbxNode* node) {
            if (!found && name == node->GetName()) found = node;
        });
        return found;
    }
};

// Two triangles over four vertices sharing the edge 1-2, in smoothing groups 1 and 2; a third
// face names a vertex the mesh does not have, the material group lists a face past the end, and
// only two vertices have texture coordinates.
std::string TwoTriangles() {
    const std::string points = Chunk(POINT_ARRAY, {W(4), F(0), F(0), F(0), F(1), F(0), F(0), F(0),
                                                   F(1), F(0), F(1), F(1), F(0)});
    const std::string uvs = Chunk(TEX_VERTS, {W(2), F(0), F(0), F(1), F(0)});
    const std::string faces =
        Chunk(FACE_ARRAY, {W(3), W(0), W(1), W(2), W(0), W(1), W(3), W(2), W(0), W(0), W(1), W(9),
                           W(0), Chunk(MSH_MAT_GROUP, {Z("red"), W(2), W(0), W(40)}),
                           Chunk(SMOOTH_GROUP, D(1) + D(2) + D(1))});
    const std::string object =
        Chunk(NAMED_OBJECT, {Z("quad"), Chunk(N_TRI_OBJECT, {points, uvs, faces})});
    const std::string material =
        Chunk(MAT_ENTRY, {Chunk(MAT_NAME, Z("red")), Chunk(MAT_DECAL, ""),
                          Chunk(MAT_DIFFUSE, Chunk(COLOR_24, std::string("\xff\0\0", 3)))});
    return Chunk(M3DMAGIC, {Chunk(M3D_VERSION, D(3)),
                            Chunk(MDATA, {Chunk(MESH_VERSION, D(3)), material, object})});
}

}  // namespace

TEST(KFbxReader3DSTest, SmoothingGroupsSplitSharedVerticesAndBadIndicesAreLeftOut) {
    TempDir dir;
    ReadScene read(dir.Write("quad.3ds", TwoTriangles()));
    ASSERT_TRUE(read.read);
    const std::string message = read.message.GetBuffer();
    EXPECT_NE(message.find("1 faces name vertices"), std::string::npos) << message;
    EXPECT_NE(message.find("1 material group entries"), std::string::npos) << message;
    EXPECT_NE(message.find("have no texture coordinate"), std::string::npos) << message;
    KFbxNode* node = read.Find("quad");
    ASSERT_NE(node, nullptr);
    KFbxMesh* mesh = node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetControlPointsCount(), 6);
    EXPECT_EQ(node->GetMaterialCount(), 1);
    // Under the reference node, points keep their size: vertex 3 (1, 1, 0) is (1, 0, -1).
    ASSERT_NE(read.Find("Fbx_Root"), nullptr);
    const KFbxVector4 corner = mesh->GetControlPoints()[3];
    EXPECT_DOUBLE_EQ(corner[0], 1.0);
    EXPECT_DOUBLE_EQ(corner[2], -1.0);
}

TEST(KFbxReader3DSTest, ReadingOneFileTwiceGivesTheSameScene) {
    TempDir dir;
    const std::string path = dir.Write("quad.3ds", TwoTriangles());
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    SceneCounts counts[2];
    for (SceneCounts& count : counts) {
        KFbxScene* scene = KFbxScene::Create(manager, "");
        KFbxReader3DS reader(manager, 0);
        ASSERT_TRUE(reader.FileOpen(path.c_str()));
        ASSERT_TRUE(reader.Read(scene));
        reader.FileClose();
        Walk(scene->GetRootNode(), [&](KFbxNode* node) {
            ++count.nodes;
            count.materials += node->GetMaterialCount();
            if (node->GetMesh()) count.points += node->GetMesh()->GetControlPointsCount();
        });
    }
    EXPECT_EQ(counts[0].nodes, counts[1].nodes);
    EXPECT_EQ(counts[0].materials, counts[1].materials);
    EXPECT_EQ(counts[0].points, counts[1].points);
    manager->Destroy();
}

TEST(KFbxReader3DSTest, BadFilesFailWithTheToolkitsError) {
    TempDir dir;
    EXPECT_FALSE(ReadScene(dir.Write("empty.3ds", "")).read);
    EXPECT_FALSE(ReadScene(dir.Write("bad.3ds", RawChunk(M3DMAGIC, 400, std::string(10, 0)))).read);
    // A later good file reads.
    EXPECT_TRUE(ReadScene(dir.Write("quad.3ds", TwoTriangles())).read);
}

TEST(KFbxReader3DSTest, PackageFilesRead) {
    const std::string models = "/usr/share/assimp/models/3DS/";
    if (!std::filesystem::exists(models)) GTEST_SKIP() << "assimp-testmodels is not installed";
    // Meshes and triangles of each file; every file's faces are triangles already.
    const struct {
        const char* file;
        int meshes, polygons;
    } files[] = {{"CameraRollAnim.3ds", 1, 12},
                 {"CameraRollAnimWithChildObject.3ds", 2, 24},
                 {"RotatingCube.3DS", 1, 12},
                 {"TargetCameraAnim.3ds", 1, 12},
                 {"cube_with_diffuse_texture.3DS", 1, 12},
                 {"cube_with_specular_texture.3DS", 1, 12},
                 {"cubes_with_alpha.3DS", 5, 60},
                 {"fels.3ds", 1, 768},
                 {"test1.3ds", 9, 108},
                 {"testFormatDetection", 1, 1368}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.file);
        ReadScene read(models + file.file);
        ASSERT_TRUE(read.read);
        const SceneCounts counts = read.Count();
        EXPECT_EQ(counts.meshes, file.meshes);
        std::cout << file.file << ": nodes " << counts.nodes << " meshes " << counts.meshes
                  << " polygons " << counts.polygons << " points " << counts.points << " materials "
                  << counts.materials << "\n";
    }
    EXPECT_FALSE(ReadScene("/usr/share/assimp/models/invalid/empty.3ds").read);
}

TEST(KFbxReader3DSTest, KeyframerTracksBecomeCurvesOfTake001WithoutSkippedKeys) {
    const auto key = [](int32_t frame, float x) {
        return D(uint32_t(frame)) + W(0) + F(x) + F(2) + F(3);
    };
    const std::string track = Chunk(
        POS_TRACK_TAG, {W(0), D(0), D(0), D(4), key(0, 1), key(10, 2), key(10, 9), key(20, 4)});
    const std::string keyframer = Chunk(
        KFDATA,
        {Chunk(KFHDR, {W(5), Z(""), D(20)}),
         Chunk(OBJECT_NODE_TAG, {Chunk(NODE_ID, W(0)),
                                 Chunk(NODE_HDR, {Z("quad"), W(0), W(0), W(0xFFFF)}), track})});
    std::string file = TwoTriangles();
    file = Chunk(M3DMAGIC, file.substr(6) + keyframer);
    TempDir dir;
    ReadScene read(dir.Write("moving.3ds", file));
    ASSERT_TRUE(read.read);
    KFbxNode* node = read.Find("quad");
    ASSERT_NE(node, nullptr);
    const KFbxTakeInfo* take = read.scene->GetTakeInfo("Take 001");
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), 20 * 1539538600LL);
    bool found = false;
    const KFbxProperty& root = read.scene->RootProperty;
    for (int i = 0; i < root.GetSrcObjectCount(KFbxAnimLayer::ClassId); ++i) {
        auto* layer = static_cast<KFbxAnimLayer*>(root.GetSrcObject(KFbxAnimLayer::ClassId, i));
        if (std::string(layer->GetName()) != "Base Layer") continue;
        KFbxAnimCurve* x = node->LclTranslation.GetCurveForChannel(layer, "X", false);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->KeyGetCount(), 3);
        EXPECT_FLOAT_EQ(x->KeyGetValue(2), 4.0f);
        found = true;
    }
    EXPECT_TRUE(found);
}

TEST(KFbxReader3DSTest, LightsTakeTheirIntensityFromTheirOwnRecord) {
    const auto omni = [](const char* name, float multiplier) {
        return Chunk(NAMED_OBJECT,
                     {Z(name), Chunk(N_DIRECT_LIGHT,
                                     {F(0), F(0), F(0), Chunk(DL_MULTIPLIER, F(multiplier))})});
    };
    const auto node = [](const char* name, uint16_t id) {
        return Chunk(LIGHT_NODE_TAG,
                     {Chunk(NODE_ID, W(id)), Chunk(NODE_HDR, {Z(name), W(0), W(0), W(0xFFFF)})});
    };
    // The keyframer lists the lights in the other order.
    const std::string file = Chunk(
        M3DMAGIC,
        {Chunk(MDATA, {omni("dim", 0.5f), omni("bright", 2.0f)}),
         Chunk(KFDATA, {Chunk(KFHDR, {W(5), Z(""), D(30)}), node("bright", 0), node("dim", 1)})});
    TempDir dir;
    ReadScene read(dir.Write("lights.3ds", file));
    ASSERT_TRUE(read.read);
    for (const auto& [name, intensity] : {std::pair{"dim", 50.0}, std::pair{"bright", 200.0}}) {
        KFbxNode* light = read.Find(name);
        ASSERT_NE(light, nullptr);
        ASSERT_NE(light->GetLight(), nullptr);
        EXPECT_DOUBLE_EQ(light->GetLight()->Intensity.GetDoubleValue(), intensity) << name;
    }
}

TEST(KFbxReader3DSTest, TheRegistryReadsThreeDeeStudioFiles) {
    EXPECT_NE(KFbxGetBuiltInFormats().m3dsReader, nullptr);
}

TEST(KFbxReader3DSTest, CamerasAndProducersTakeTheSolidBackground) {
    const std::string camera =
        Chunk(NAMED_OBJECT, {Z("cam"), Chunk(N_CAMERA, {F(0), F(0), F(0), F(1), F(1), F(1), F(0),
                                                        F(2400.0f / 60.0f)})});
    const std::string file =
        Chunk(M3DMAGIC, Chunk(MDATA, {Chunk(SOLID_BGND, Chunk(COLOR_F, F(0.5f) + F(0.25f) + F(1))),
                                      Chunk(USE_SOLID_BGND, ""), camera}));
    TempDir dir;
    ReadScene read(dir.Write("camera.3ds", file));
    ASSERT_TRUE(read.read);
    KFbxNode* node = read.Find("cam");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetCamera(), nullptr);
    EXPECT_NEAR(node->GetCamera()->FocalLength.GetDoubleValue(), 40.0, 1e-4);
    EXPECT_DOUBLE_EQ(node->GetCamera()->BackgroundColor.GetDouble3().mData[1], 0.25);
    ASSERT_NE(read.Find("cam.Target"), nullptr);
    KFbxCamera* producer = read.scene->GetGlobalCameraSettings()->GetCameraProducerPerspective();
    ASSERT_NE(producer, nullptr);
    EXPECT_DOUBLE_EQ(producer->BackgroundColor.GetDouble3().mData[0], 0.5);
}
