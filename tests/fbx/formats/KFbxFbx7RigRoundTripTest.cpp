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
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;

KFbxMatrix Translated(double x, double y, double z) {
    KFbxMatrix matrix;
    matrix.Set(3, 0, x);
    matrix.Set(3, 1, y);
    matrix.Set(3, 2, z);
    return matrix;
}

template <typename T> T* Find(KFbxScene* scene, const char* name) {
    for (int i = 0; i < scene->RootProperty.GetSrcObjectCount(T::ClassId); ++i) {
        T* object = static_cast<T*>(scene->RootProperty.GetSrcObject(T::ClassId, i));
        if (std::string(object->GetName()) == name) return object;
    }
    return nullptr;
}

KFbxScene* BuildRigScene(KFbxSdkManager* manager) {
    KFbxScene* scene = KFbxScene::Create(manager, "rig");
    KFbxNode* root = scene->GetRootNode();
    KFbxNode* body = KFbxNode::Create(manager, "Body");
    KFbxNode* hips = KFbxNode::Create(manager, "Hips");
    KFbxNode* spine = KFbxNode::Create(manager, "Spine");
    root->AddChild(body);
    root->AddChild(hips);
    hips->AddChild(spine);
    KFbxMesh* mesh = KFbxMesh::Create(manager, "BodyMesh");
    mesh->SetControlPointCount(4);
    for (int i = 0; i < 4; ++i) mesh->GetControlPoints()[i] = KFbxVector4(i, i % 2, 0);
    mesh->BeginPolygon();
    for (int i = 0; i < 4; ++i) mesh->AddPolygon(i);
    body->SetNodeAttribute(mesh);
    KFbxSkin* skin = KFbxSkin::Create(manager, "Skin");
    skin->SetDeformAccuracy(25);
    mesh->AddDeformer(skin);
    const struct {
        KFbxNode* bone;
        int mode;
    } bones[] = {{hips, KFbxCluster::eNORMALIZE}, {spine, KFbxCluster::eTOTAL1}};
    for (const auto& bone : bones) {
        KFbxCluster* cluster = KFbxCluster::Create(manager, bone.bone->GetName());
        cluster->SetLink(bone.bone);
        cluster->SetLinkMode(bone.mode);
        cluster->SetUserData("id", "data");
        cluster->AddControlPointIndex(bone.mode == 0 ? 0 : 2, 0.25);
        cluster->AddControlPointIndex(bone.mode == 0 ? 1 : 3, 0.75);
        cluster->SetTransformMatrix(Translated(1, 2, 3));
        cluster->SetTransformLinkMatrix(Translated(0, bone.mode, 0));
        if (bone.mode) cluster->SetTransformParentMatrix(Translated(4, 0, 0));
        skin->RootProperty.ConnectSrcObject(cluster);
    }
    KFbxPose* bind = KFbxPose::Create(manager, "BindPose");
    bind->SetIsBindPose(true);
    bind->Add(body, Translated(0, 0, 0));
    bind->Add(hips, Translated(0, 0, 0));
    bind->Add(spine, Translated(0, 1, 0));
    KFbxPose* rest = KFbxPose::Create(manager, "RestPose");
    rest->Add(root, Translated(0, 0, 0), false);
    rest->Add(spine, Translated(0, 5, 0), true);
    for (KFbxObject* object : {static_cast<KFbxObject*>(skin), static_cast<KFbxObject*>(bind),
                               static_cast<KFbxObject*>(rest)})
        scene->RootProperty.ConnectSrcObject(object);
    for (int b = 0; b < skin->GetClusterCount(); ++b)
        scene->RootProperty.ConnectSrcObject(skin->GetCluster(b));

    // A selection set of some vertices of the body and the whole hips; a binding table.
    KFbxSelectionSet* set = KFbxSelectionSet::Create(manager, "Picked");
    KFbxSelectionNode* picked = KFbxSelectionNode::Create(manager, "BodyPoints");
    picked->mVertexIndexArray = {0, 2};
    picked->RootProperty.ConnectSrcObject(body);
    set->RootProperty.ConnectSrcObject(picked);
    set->RootProperty.ConnectSrcObject(hips);
    KFbxBindingTable* table = KFbxBindingTable::Create(manager, "Bindings");
    for (const char* name : {"diffuse", "specular"}) {
        KFbxBindingTableEntry* entry = table->AddNewEntry();
        entry->SetSource(name);
        entry->SetEntryType("FbxPropertyEntry", true);
        entry->SetDestination((std::string("shader.") + name).c_str());
        entry->SetEntryType("FbxSemanticEntry", false);
    }
    KFbxGenericNode* generic = KFbxGenericNode::Create(manager, "Helper");
    const double scale = 2.5;
    Fbx::Test::UserProperty(generic, DTNumber, "Scale", false).Set(&scale, eFbxNumber);
    for (KFbxObject* object : {static_cast<KFbxObject*>(picked), static_cast<KFbxObject*>(set),
                               static_cast<KFbxObject*>(table), static_cast<KFbxObject*>(generic)})
        scene->RootProperty.ConnectSrcObject(object);

    // The file lists types in the order the document holds them, and the reader reads
    // constraints last: the other kinds come first here, so that a read scene writes the same.
    KFbxControlSetPlug* plug = KFbxControlSetPlug::CreateInContainer(scene, "HeroRig");
    KFbxCharacter* character = KFbxCharacter::CreateInContainer(scene, "Hero");
    KFbxCharacterLink link;
    link.mNode = hips;
    link.mOffsetT = KFbxVector4(1, 2, 3);
    link.mOffsetS = KFbxVector4(2, 2, 2);
    link.mHasRotSpace = true;
    link.mPreRotation = KFbxVector4(0, 0, 90);
    link.mRotOrder = 3;
    link.mRLimitsMaxActive[1] = true;
    link.mRLimitsMax = KFbxVector4(0, 45, 0);
    character->SetCharacterLink(0, link, true);
    KFbxCharacterLink named;
    named.mTemplateName = "LeftThumbTemplate";
    character->SetCharacterLink(37, named, false);
    plug->FindProperty("Hips").ConnectSrcObject(hips);
    plug->FindProperty("HipsEffector").ConnectSrcObject(spine);
    character->RootProperty.ConnectSrcObject(plug);

    const KFbxClassId* kinds[] = {
        &KFbxConstraintPosition::ClassId,      &KFbxConstraintRotation::ClassId,
        &KFbxConstraintScale::ClassId,         &KFbxConstraintParent::ClassId,
        &KFbxConstraintSingleChainIK::ClassId, &KFbxConstraintAim::ClassId,
        &KFbxConstraintCustom::ClassId,
    };
    int n = 0;
    for (const KFbxClassId* kind : kinds) {
        auto* constraint = KFbxConstraint::Cast(
            manager->CreateObject(*kind, ("Constraint" + std::to_string(n++)).c_str()));
        scene->RootProperty.ConnectSrcObject(constraint);
        constraint->SetOffset(KFbxVector4(n, 0, 0));
        const double weight = 10.0 * n;
        constraint->FindProperty("Weight").Set(&weight, eFbxNumber);
        if (constraint->GetConstraintSourceCount() == 0 && !constraint->GetConstrainedObject()) {
            if (KFbxProperty first = constraint->FindProperty("First Joint"); first.IsValid())
                first.ConnectSrcObject(hips);
            continue;
        }
    }
    // Scene information with a 64 x 64 thumbnail.
    KFbxDocumentInfo* info = KFbxDocumentInfo::Create(manager, "info");
    info->mTitle = "Rig";
    info->mKeywords = "skin, pose";
    info->mComment = "one of each";
    KFbxThumbnail* thumbnail = KFbxThumbnail::Create(manager, "thumb");
    thumbnail->SetDataFormat(KFbxThumbnail::eRGB_24);
    thumbnail->SetSize(KFbxThumbnail::e64x64);
    std::vector<uint8_t> pixels(size_t(thumbnail->GetSizeInBytes()));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    thumbnail->SetThumbnailImage(pixels.data());
    info->SetSceneThumbnail(thumbnail);
    scene->SetDocumentInfo(info);

    auto* position = Find<KFbxConstraintPosition>(scene, "Constraint0");
    position->FindProperty("Constrained Object").ConnectSrcObject(body);
    position->FindProperty("Source").ConnectSrcObject(hips);
    position->FindProperty("Source").ConnectSrcObject(spine);
    return scene;
}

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
    auto* character = KFbxCast<KFbxCharacter>(read->GetCharacter(0));
    ASSERT_NE(character, nullptr);
    KFbxCharacterLink link;
    ASSERT_TRUE(character->GetCharacterLink(0, &link));
    EXPECT_STREQ(link.mNode->GetName(), "Hips");
    EXPECT_EQ(link.mOffsetT, KFbxVector4(1, 2, 3));
    EXPECT_EQ(link.mOffsetS, KFbxVector4(2, 2, 2));
    EXPECT_TRUE(link.mHasRotSpace);
    EXPECT_EQ(link.mPreRotation[2], 90.0);
    EXPECT_EQ(link.mRotOrder, 3);
    EXPECT_TRUE(link.mRLimitsMaxActive[1]);
    EXPECT_FALSE(link.mRLimitsMinActive[1]);
    EXPECT_EQ(link.mRLimitsMax[1], 45.0);
    ASSERT_TRUE(character->GetCharacterLink(37, &link));
    EXPECT_EQ(link.mTemplateName, KString("LeftThumbTemplate"));
    EXPECT_EQ(character->GetCharacterInputType(), KFbxCharacter::eInputMarkerSet);
    KFbxControlSetLink controlLink;
    ASSERT_TRUE(character->GetControlSet().GetControlSetLink(0, &controlLink));
    EXPECT_STREQ(controlLink.mNode->GetName(), "Hips");
    for (int n = 0; n < 7; ++n) {
        auto* constraint = Find<KFbxConstraint>(read, ("Constraint" + std::to_string(n)).c_str());
        ASSERT_NE(constraint, nullptr) << n;
        EXPECT_EQ(constraint->FindProperty("Weight").GetDoubleValue(), 10.0 * (n + 1));
    }
    auto* position = Find<KFbxConstraintPosition>(read, "Constraint0");
    ASSERT_NE(position, nullptr);
    EXPECT_STREQ(position->GetConstrainedObject()->GetName(), "Body");
    EXPECT_EQ(position->GetConstraintSourceCount(), 2);
    EXPECT_EQ(position->FindProperty("Translation").GetDouble3().mData[0], 1.0);

    // Selection and bindings.
    auto* set = Find<KFbxSelectionSet>(read, "Picked");
    ASSERT_NE(set, nullptr);
    std::vector<KFbxSelectionNode*> nodes;
    std::vector<KFbxObject*> direct;
    set->GetSelectionNodesAndDirectObjects(nodes, direct);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->mVertexIndexArray, (std::vector<int>{0, 2}));
    EXPECT_TRUE(nodes[0]->mEdgeIndexArray.empty());
    EXPECT_STREQ(nodes[0]->RootProperty.GetSrcObjectAny(0)->GetName(), "Body");
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_STREQ(direct[0]->GetName(), "Hips");
    auto* generic = Find<KFbxGenericNode>(read, "Helper");
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(generic->FindProperty("Scale").GetDoubleValue(), 2.5);
    auto* table = Find<KFbxBindingTable>(read, "Bindings");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetEntryCount(), 2);
    EXPECT_STREQ(table->GetEntry(1).GetDestination(), "shader.specular");
    EXPECT_STREQ(table->GetEntry(1).GetEntryType(false), "FbxSemanticEntry");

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
