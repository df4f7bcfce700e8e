// The FBX 7 files of Debian's assimp-testmodels package (binary 7400 and 7500, ASCII 7.4 to
// 7.7, made by other programs) read into scenes whose node, polygon and polygon-vertex counts
// are those the Assimp library reports for the same files (its nodes less the pivot helpers
// it adds; it stores one vertex per polygon corner); the damaged file is refused. Skipped when
// the package is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fbx/animation/KFbxPose.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/io/KFbxReader.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

const char* const MODELS = "/usr/share/assimp/models/FBX";

int CountNodes(const KFbxNode* node) {
    int count = 1;
    for (int i = 0; i < node->GetChildCount(); ++i) count += CountNodes(node->GetChild(i));
    return count;
}

struct Counts {
    int nodes = 0;
    long polygons = 0;
    long corners = 0;
};

Counts CountScene(const KFbxScene& scene) {
    Counts counts;
    counts.nodes = CountNodes(scene.GetRootNode());
    for (int i = 0; i < scene.RootProperty.GetSrcObjectCount(KFbxMesh::ClassId); ++i) {
        const auto* mesh =
            static_cast<const KFbxMesh*>(scene.RootProperty.GetSrcObject(KFbxMesh::ClassId, i));
        // Each node that shows the mesh counts it once, as the reference does.
        const int users = mesh->RootProperty.GetDstObjectCount(KFbxNode::ClassId);
        counts.polygons += long(users) * mesh->GetPolygonCount();
        counts.corners += long(users) * mesh->GetPolygonVertexCount();
    }
    return counts;
}

class KFbxFbx7RealFilesTest : public FbxTest {
protected:
    // A copy of the packaged file in a folder of the test's own: reading a file with embedded
    // media extracts them into a folder beside it, never inside the package.
    std::string Model(const char* name) const {
        const std::filesystem::path copy = std::filesystem::path(m_dir.Path()) / name;
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file(std::string(MODELS) + "/" + name, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return copy.string();
    }

    ::QOR::Test::TempDir m_dir;
};

TEST_F(KFbxFbx7RealFilesTest, EveryFileReadsWithTheReferenceCounts) {
    if (!std::filesystem::exists(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed";
    const struct {
        const char* name;
        Counts expected;
    } files[] = {
        {"animation_with_skeleton.fbx", {21, 1056, 4224}},
        {"box.fbx", {2, 12, 36}},
        {"boxWithCompressedCTypeArray.FBX", {2, 6, 24}},
        {"boxWithUncompressedCTypeArray.FBX", {2, 6, 24}},
        {"box_orphant_embedded_texture.fbx", {2, 6, 24}},
        {"close_to_identity_transforms.fbx", {5, 210, 840}},
        {"cubes_nonames.fbx", {5, 210, 840}},
        {"cubes_with_mirroring_and_pivot.fbx", {5, 210, 840}},
        {"cubes_with_names.fbx", {5, 210, 840}},
        {"cubes_with_outofrange_float.fbx", {5, 210, 840}},
        {"embedded_ascii/box.FBX", {2, 6, 24}},
        {"embedded_ascii/box_embedded_texture_fragmented.fbx", {2, 6, 24}},
        {"global_settings.fbx", {7, 848, 3048}},
        {"huesitos.fbx", {16, 68, 256}},
        {"maxPbrMaterial_metalRough.fbx", {2, 6, 24}},
        {"maxPbrMaterial_specGloss.fbx", {2, 6, 24}},
        {"phong_cube.fbx", {2, 6, 24}},
        {"spider.fbx", {22, 1368, 4104}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        KFbxReaderFbx7 reader(manager, nullptr, 0);
        ASSERT_TRUE(reader.FileOpen(Model(file.name).c_str())) << reader.GetLastErrorString();
        KFbxScene* scene = KFbxScene::Create(manager, "");
        ASSERT_TRUE(reader.Read(scene));
        reader.FileClose();
        const Counts counts = CountScene(*scene);
        EXPECT_EQ(counts.nodes, file.expected.nodes);
        EXPECT_EQ(counts.polygons, file.expected.polygons);
        EXPECT_EQ(counts.corners, file.expected.corners);
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
        log.lines.clear();
        scene->Destroy();
    }
}

// Assimp makes one bone of each cluster (huesitos.fbx has one that binds no control point);
// the files' bind poses list every bone and the skinned mesh.
TEST_F(KFbxFbx7RealFilesTest, SkinsClustersAndBindPosesAgreeWithTheReference) {
    if (!std::filesystem::exists(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed";
    const struct {
        const char* name;
        int skins;
        int bones;
        int bindPoses;
    } files[] = {
        {"animation_with_skeleton.fbx", 1, 14, 1},
        {"huesitos.fbx", 1, 9, 1},
        {"spider.fbx", 0, 0, 0},
        {"box.fbx", 0, 0, 0},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        KFbxReaderFbx7 reader(manager, nullptr, 0);
        ASSERT_TRUE(reader.FileOpen(Model(file.name).c_str()));
        KFbxScene* scene = KFbxScene::Create(manager, "");
        ASSERT_TRUE(reader.Read(scene));
        reader.FileClose();
        int skins = 0, bones = 0;
        for (int i = 0; i < scene->RootProperty.GetSrcObjectCount(KFbxMesh::ClassId); ++i) {
            const auto* mesh =
                static_cast<KFbxMesh*>(scene->RootProperty.GetSrcObject(KFbxMesh::ClassId, i));
            for (int d = 0; d < mesh->GetDeformerCount(KFbxDeformer::eSKIN); ++d) {
                const auto* skin =
                    static_cast<KFbxSkin*>(mesh->GetDeformer(d, KFbxDeformer::eSKIN));
                ++skins;
                for (int c = 0; c < skin->GetClusterCount(); ++c) {
                    const KFbxCluster* cluster = skin->GetCluster(c);
                    ++bones;
                    EXPECT_NE(cluster->GetLink(), nullptr) << cluster->GetName();
                }
            }
        }
        EXPECT_EQ(skins, file.skins);
        EXPECT_EQ(bones, file.bones);
        int bindPoses = 0;
        for (int p = 0; p < scene->GetPoseCount(); ++p) {
            const KFbxPose* pose = scene->GetPose(p);
            if (!pose->IsBindPose()) continue;
            ++bindPoses;
            EXPECT_GT(pose->GetCount(), file.bones);
            for (int i = 0; i < pose->GetCount(); ++i) EXPECT_NE(pose->GetNode(i), nullptr);
        }
        EXPECT_EQ(bindPoses, file.bindPoses);
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
        log.lines.clear();
        scene->Destroy();
    }
}

TEST_F(KFbxFbx7RealFilesTest, DamagedFileIsRefused) {
    if (!std::filesystem::exists(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed";
    KFbxReaderFbx7 reader(manager, nullptr, 0);
    EXPECT_FALSE(reader.FileOpen(Model("transparentTest.fbx").c_str()));
    EXPECT_EQ(reader.GetLastErrorID(), KFbxReader::eFileCorrupted);
    EXPECT_NE(std::string(reader.GetLastErrorString()).find("transparentTest.fbx"),
              std::string::npos);
}

}  // namespace
}  // namespace QOR::Fbx
