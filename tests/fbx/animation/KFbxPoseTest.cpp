/*
 * Checks poses, which are lists of nodes with one matrix each, both alone and as found through a
 * scene or the whole manager. Nodes are added with a matrix and looked up by index or node, and
 * adding to a bind pose also compares it with the scene's other bind poses. The look-ups fill two
 * parallel arrays, one with the poses and one with the node's index in each. Destroying a pose or
 * a node must be reflected in later answers.
 */
#include "fbx/animation/KFbxPose.h"

#include <gtest/gtest.h>

#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

// Only one element differs from the identity, so each x gives a matrix that can be told from the
// others.
KFbxMatrix Translated(double x) {
    KFbxMatrix matrix;
    matrix.Set(3, 0, x);
    return matrix;
}

class KFbxPoseTest : public FbxTest {
protected:
    KFbxPose* AddPose(KFbxScene* scene, const char* name, bool bind) {
        KFbxPose* pose = KFbxPose::Create(manager, name);
        pose->SetIsBindPose(bind);
        // The scene look-ups and the comparison between bind poses need the pose connected to its
        // scene; a pose made by the manager alone has no such link.
        scene->RootProperty.ConnectSrcObject(pose);
        return pose;
    }
};

TEST_F(KFbxPoseTest, EntriesAddFindAndRemove) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxPose* pose = AddPose(scene, "rest", false);
    EXPECT_EQ(pose->GetTypeName(), KString("RestPose"));
    KFbxNode* nodes[3] = {KFbxNode::Create(manager, "a"), KFbxNode::Create(manager, "b"),
                          KFbxNode::Create(manager, "c")};
    // A null node is refused with -1 and leaves no entry behind.
    EXPECT_EQ(pose->Add(nullptr, KFbxMatrix()), -1);
    EXPECT_EQ(pose->GetCount(), 0);
    EXPECT_EQ(pose->Add(nodes[0], Translated(1), true), 0);
    EXPECT_EQ(pose->Add(nodes[1], Translated(2)), 1);
    EXPECT_EQ(pose->Add(nodes[2], Translated(3)), 2);
    EXPECT_EQ(pose->Add(nodes[0], Translated(9)), 0) << "a node keeps its first entry";
    // The second Add answered with the existing index and dropped its matrix, so x is still 1 and
    // not 9.
    EXPECT_EQ(pose->GetMatrix(0).Get(3, 0), 1.0);
    EXPECT_TRUE(pose->IsLocalMatrix(0));
    // Later entries move down by one: b goes from 1 to 0 and c from 2 to 1. Indexes held from
    // before a removal are therefore stale.
    pose->Remove(0);
    EXPECT_EQ(pose->GetNode(0), nodes[1]);
    EXPECT_EQ(pose->Find(nodes[2]), 1);
    EXPECT_EQ(pose->GetNodeName(1), KString("c"));
    pose->SetIsBindPose(true);
    EXPECT_EQ(pose->GetTypeName(), KString("BindPose"));
}

TEST_F(KFbxPoseTest, LookupsOutsideTheEntriesAnswerAFixedIdentity) {
    KFbxPose* pose = KFbxPose::Create(manager, "pose");
    pose->Add(KFbxNode::Create(manager, "a"), Translated(5));
    // The pose has a single entry at index 0, so these values test below, just past and far past
    // the end.
    for (int index : {-1, 1, 1000}) {
        EXPECT_EQ(pose->GetNode(index), nullptr);
        EXPECT_FALSE(pose->IsLocalMatrix(index));
        EXPECT_EQ(pose->GetMatrix(index), KFbxMatrix());
        EXPECT_EQ(pose->GetNodeName(index), KString(""));
    }
    // The answer is a const reference: no caller can turn it into another matrix.
    static_assert(std::is_same_v<decltype(pose->GetMatrix(-1)), const KFbxMatrix&>);
    // Removing outside the range is ignored and the one entry stays.
    pose->Remove(-1);
    pose->Remove(7);
    EXPECT_EQ(pose->GetCount(), 1);
}

TEST_F(KFbxPoseTest, BindPosesAgreeOnEveryNode) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxPose* first = AddPose(scene, "first", true);
    KFbxPose* second = AddPose(scene, "second", true);
    KFbxNode* node = KFbxNode::Create(manager, "node");
    ASSERT_EQ(first->Add(node, Translated(1)), 0);
    // The last argument false asks for agreement with the other bind poses. The first pose has x =
    // 1 for this node, so x = 2 is refused with -1 and nothing is stored.
    EXPECT_EQ(second->Add(node, Translated(2), false, false), -1);
    EXPECT_EQ(second->GetCount(), 0);
    EXPECT_EQ(second->Add(node, Translated(1), false, false), 0);
    KFbxPose* third = AddPose(scene, "third", true);
    EXPECT_EQ(third->Add(node, Translated(2), false, true), 0) << "allowed by the caller";

    KBaseArray<KFbxPose*> poses;
    KBaseArray<int> indices;
    EXPECT_TRUE(KFbxPose::GetBindPoseContaining(scene, node, poses, indices));
    EXPECT_EQ(poses.GetCount(), 3);
    KFbxPose* rest = AddPose(scene, "rest", false);
    rest->Add(node, Translated(4));
    // Cleared so that the counts below belong to the next look-up alone.
    poses.Clear();
    indices.Clear();
    EXPECT_TRUE(KFbxPose::GetPosesContaining(KFbxPose::eREST_POSE, scene, node, poses, indices));
    ASSERT_EQ(poses.GetCount(), 1);
    EXPECT_EQ(poses[0], rest);
    // Without a scene there is nothing to search, so the answer is false although the node is in
    // four poses.
    EXPECT_FALSE(KFbxPose::GetPosesContaining(KFbxPose::eANY_POSE, nullptr, node, poses, indices));
}

// The look-up over every document of the manager finds a pose while one lives, none once the
// last has gone, and again those made after.
TEST_F(KFbxPoseTest, ManagerLookupFollowsThePosesThatLive) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* node = KFbxNode::Create(manager, "node");
    KBaseArray<KFbxPose*> poses;
    KBaseArray<int> indices;
    EXPECT_FALSE(KFbxPose::GetPosesContaining(manager, node, poses, indices));
    KFbxPose* first = AddPose(scene, "first", true);
    KFbxPose* second = AddPose(scene, "second", false);
    // This other node takes index 0, so the node searched for sits at 1 and the look-up has to
    // report the entry's index, not the pose's place in the result.
    second->Add(KFbxNode::Create(manager, "other"), KFbxMatrix());
    ASSERT_EQ(second->Add(node, Translated(1)), 1);
    ASSERT_TRUE(KFbxPose::GetPosesContaining(manager, node, poses, indices));
    ASSERT_EQ(poses.GetCount(), 1);
    EXPECT_EQ(poses[0], second);
    EXPECT_EQ(indices[0], 1);
    second->Destroy();
    first->Destroy();
    // The arrays still hold the earlier result here; the look-up empties them even when it finds
    // nothing.
    EXPECT_FALSE(KFbxPose::GetPosesContaining(manager, node, poses, indices));
    EXPECT_EQ(poses.GetCount(), 0);
    KFbxPose* later = AddPose(scene, "later", true);
    ASSERT_EQ(later->Add(node, Translated(2)), 0);
    ASSERT_TRUE(KFbxPose::GetPosesContaining(manager, node, poses, indices));
    EXPECT_EQ(poses[0], later);
    node->Destroy();
    EXPECT_EQ(later->GetCount(), 0) << "a destroyed node leaves the pose";
}

TEST_F(KFbxPoseTest, CloneKeepsTheTypeNotTheEntries) {
    KFbxPose* pose = KFbxPose::Create(manager, "bind");
    pose->SetIsBindPose(true);
    pose->Add(KFbxNode::Create(manager, "a"), KFbxMatrix());
    auto* clone = KFbxCast<KFbxPose>(pose->Clone(nullptr, KFbxObject::eDeepClone));
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsBindPose());
    EXPECT_EQ(clone->GetCount(), 0);
    // 3 is not a clone type the pose accepts, and the answer is null rather than a copy.
    EXPECT_EQ(pose->Clone(nullptr, 3), nullptr);
}

}  // namespace
}  // namespace QOR::Fbx
