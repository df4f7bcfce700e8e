// A skinned mesh with a bind pose and a rest pose, a character with a control set plug, one
// constraint of each kind and scene information with a thumbnail, written as FBX 7 in binary and ASCII, reads back with the same
// clusters, pose entries, links, offsets and connections, and writes the same bytes again.
// Record fixtures in ASCII show the readers' rules: legacy "Link" clusters join the geometry's
// skin, cluster indices are checked against the geometry, character groups read by name or by
// position, and parent-child offsets of version 101.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxControlSetPlug.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxBindingTableEntry.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxContainer.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSelectionSet.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "support/FbxFbx7Scenes.h"
#include "support/FbxSampleScenes.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::BuildRigScene;
using Test::Find;
using Test::Translated;

class KFbxFbx7RigRoundTripTest : public Fbx::Test::FbxTest,
                                 public ::testing::WithParamInterface<int> {
protected:
    TempDir dir;
};

TEST_P(KFbxFbx7RigRoundTripTest, RigReadsBackAndRewritesTheSameBytes) {
    KFbxScene* scene = BuildRigScene(manager);
    const std::string first = dir / "first.fbx";
    ASSERT_TRUE(Fbx::Test::WriteFbx7(manager, scene, first, GetParam()));
    KFbxScene* read = KFbxScene::Create(manager, "rig");
    ASSERT_TRUE(Fbx::Test::ReadFbx7(manager, read, first));
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();

    // Skin and clusters.
    auto* mesh = Find<KFbxMesh>(read, "BodyMesh");
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetDeformerCount(KFbxDeformer::eSKIN), 1);
    auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(0, KFbxDeformer::eSKIN));
    EXPECT_EQ(skin->GetDeformAccuracy(), 25.0);
    ASSERT_EQ(skin->GetClusterCount(), 2);
    for (int c = 0; c < 2; ++c) {
        const KFbxCluster* cluster = skin->GetCluster(c);
        SCOPED_TRACE(cluster->GetName());
        EXPECT_STREQ(cluster->GetLink()->GetName(), cluster->GetName());
        EXPECT_EQ(cluster->GetLinkMode(), c == 0 ? KFbxCluster::eNORMALIZE : KFbxCluster::eTOTAL1);
        EXPECT_EQ(cluster->GetUserData(), KString("data"));
        ASSERT_EQ(cluster->GetControlPointIndicesCount(), 2);
        EXPECT_EQ(cluster->GetControlPointIndices()[1], c == 0 ? 1 : 3);
        EXPECT_EQ(cluster->GetControlPointWeights()[1], 0.75);
        EXPECT_EQ(cluster->GetStoredTransformMatrix(), Translated(1, 2, 3));
        EXPECT_EQ(cluster->GetStoredTransformLinkMatrix(), Translated(0, 2 * c, 0));
        EXPECT_EQ(cluster->IsTransformParentSet(), c == 1);
        if (c == 1) EXPECT_EQ(cluster->GetStoredTransformParentMatrix(), Translated(4, 0, 0));
    }
    // Poses.
    auto* bind = Find<KFbxPose>(read, "BindPose");
    auto* rest = Find<KFbxPose>(read, "RestPose");
    ASSERT_TRUE(bind && rest);
    EXPECT_TRUE(bind->IsBindPose());
    ASSERT_EQ(bind->GetCount(), 3);
    EXPECT_STREQ(bind->GetNode(2)->GetName(), "Spine");
    EXPECT_EQ(bind->GetMatrix(2), Translated(0, 1, 0));
    EXPECT_FALSE(rest->IsBindPose());
    ASSERT_EQ(rest->GetCount(), 2);
    EXPECT_EQ(rest->GetNode(0), read->GetRootNode()) << "the root is node 0";
    EXPECT_FALSE(rest->IsLocalMatrix(0));
    EXPECT_TRUE(rest->IsLocalMatrix(1));
    // Character, plug and constraints.
    Fbx::Test::ExpectRigObjects(read);
    auto* character = KFbxCast<KFbxCharacter>(read->GetCharacter(0));
    EXPECT_EQ(character->GetCharacterInputType(), KFbxCharacter::eInputMarkerSet);
    KFbxControlSetLink controlLink;
    ASSERT_TRUE(character->GetControlSet().GetControlSetLink(0, &controlLink));
    EXPECT_STREQ(controlLink.mNode->GetName(), "Hips");
    auto* position = Find<KFbxConstraintPosition>(read, "Constraint0");
    ASSERT_NE(position, nullptr);
    EXPECT_STREQ(position->GetConstrainedObject()->GetName(), "Body");
    EXPECT_EQ(position->GetConstraintSourceCount(), 2);
    EXPECT_EQ(position->FindProperty("Translation").GetDouble3().mData[0], 1.0);

    // Scene information.
    const KFbxDocumentInfo* info = read->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mTitle, KString("Rig"));
    EXPECT_EQ(info->mKeywords, KString("skin, pose"));
    EXPECT_EQ(info->mAuthor, KString(""));
    const KFbxThumbnail* thumbnail = info->GetSceneThumbnail();
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_EQ(thumbnail->GetSize(), KFbxThumbnail::e64x64);
    EXPECT_EQ(thumbnail->GetThumbnailImage()[100], uint8_t(700 % 256));

    const std::string second = dir / "second.fbx";
    ASSERT_TRUE(Fbx::Test::WriteFbx7(manager, read, second, GetParam()));
    EXPECT_TRUE(TempDir::Read(second) == TempDir::Read(first)) << "the rewritten file differs";
    // With QOR_WRITE_FUZZ_SEEDS=1 the file, less its thumbnail (the target takes inputs up to
    // 64 KiB), becomes a seed of the reader's fuzz target.
    if (std::getenv("QOR_WRITE_FUZZ_SEEDS")) {
        const std::string corpus = std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/fbx7_reader/";
        read->GetDocumentInfo()->SetSceneThumbnail(nullptr);
        ASSERT_TRUE(Fbx::Test::WriteFbx7(
            manager, read, corpus + (GetParam() ? "rig_binary.fbx" : "rig_ascii.fbx"), GetParam()));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, KFbxFbx7RigRoundTripTest, ::testing::Values(0, 1));

}  // namespace
}  // namespace QOR::Fbx
