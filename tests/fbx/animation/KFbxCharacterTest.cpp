/*
 * Checks characters: the fixed catalogue of node ids, the links that bind ids to scene nodes,
 * control sets, and the plugs and poses that carry them. A binding shows in three places that must
 * agree: the character's link, the connection on its link property, and the link count on the
 * node. Control sets travel from one character to another through a plug, which the target reads
 * when it is connected. Copies are compared with their source to see which nodes they refer to.
 */
#include "fbx/animation/KFbxCharacter.h"

#include <gtest/gtest.h>

#include "fbx/animation/KFbxCharacterPose.h"
#include "fbx/animation/KFbxControlSetPlug.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

class KFbxCharacterTest : public FbxTest {};

TEST_F(KFbxCharacterTest, CatalogueOfNodeIds) {
    KString name;
    EXPECT_TRUE(KFbxCharacter::GetCharacterNodeNameFromNodeId(67, name));
    EXPECT_EQ(name, KString("Reference"));
    // Ids run from 0 to 190, so 191 is the first one refused.
    EXPECT_FALSE(KFbxCharacter::GetCharacterNodeNameFromNodeId(191, name));
    // One size for each group, in group order. The loop indexes this array up to GROUP_COUNT
    // without a check, so a new group needs a new entry here.
    const int sizes[] = {15, 7, 9, 8, 1, 30, 30, 5, 12, 9, 30, 30, 4};
    int total = 0;
    for (int group = 0; group < KFbxCharacter::GROUP_COUNT; ++group) {
        EXPECT_EQ(KFbxCharacter::GetCharacterGroupCount(group), sizes[group]);
        total += sizes[group];
    }
    EXPECT_EQ(total, 190) << "every id but 67 in one group";
    int group = -1, index = -1;
    // With false, the group is an output and the search finds it. With true, the group passed in
    // limits the search, so Neck1 is missed in group 1 and found in group 9.
    EXPECT_TRUE(KFbxCharacter::FindCharacterGroupIndexByName("Hips", false, group, index));
    EXPECT_EQ(group, 0);
    EXPECT_EQ(index, 0);
    group = 1;
    EXPECT_FALSE(KFbxCharacter::FindCharacterGroupIndexByName("Neck1", true, group, index));
    group = 9;
    EXPECT_TRUE(KFbxCharacter::FindCharacterGroupIndexByName("Neck1", true, group, index));
    EXPECT_EQ(KFbxCharacter::GetCharacterGroupElementByIndex(group, index), 92);
    EXPECT_STREQ(KFbxCharacter::GetCharacterGroupNameByIndex(5, 15), "LeftInHandThumb");
    EXPECT_STREQ(KFbxCharacter::GetCharacterGroupNameByIndex(10, 29), "LeftFootExtraFinger4");
    EXPECT_EQ(KFbxCharacter::GetCharacterGroupVersionByIndex(1, 5), 4500);
    EXPECT_EQ(KFbxCharacter::GetCharacterPropertyCount(), 168);
    // A name with a component suffix resolves to the property without it: a trailing Rotation is
    // dropped here, and the Z in ChestTOffsetZ is reported as component 2.
    const KFbxCharacterPropertyInfo* info =
        KFbxCharacter::FindCharacterPropertyInfo("ReachActorLeftAnkleRotationRotation");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mPropertyName, "ReachActorLeftAnkleRotation");
    info = KFbxCharacter::FindCharacterPropertyInfo("ChestTOffsetZ");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mPropertyName, "ChestTOffset");
    EXPECT_EQ(info->mComponent, 2);
    EXPECT_EQ(KFbxCharacter::FindCharacterPropertyInfo("Nothing"), nullptr);
}

TEST_F(KFbxCharacterTest, NewCharacterHasLinksAndSolverDefaults) {
    KFbxCharacter* character = KFbxCharacter::Create(manager, "character");
    EXPECT_EQ(character->GetConstraintType(), KFbxConstraint::eCHARACTER_CONSTRAINT);
    EXPECT_EQ(character->GetTypeName(), KString("Character"));
    // The ids at both ends and the one outside the groups. The tag is 1000 plus the id, so 67
    // gives 1067, and the id can be worked out from the property.
    for (int id : {0, 67, 190}) {
        const KFbxProperty link = character->FindProperty(
            (KString(KFbxCharacter::GetCharacterNodeName(id)) + "Link").GetBuffer());
        ASSERT_TRUE(link.IsValid());
        EXPECT_EQ(link.GetUserTag(), 1000 + id);
    }
    EXPECT_EQ(character->FindProperty("PullIterationCount").GetIntValue(), 10);
    EXPECT_EQ(character->FindProperty("ScaleCompensationMode").GetIntValue(), 1);
    EXPECT_EQ(character->FindProperty("CtrlEnforceGravity").GetDoubleValue(), 0.6);
    EXPECT_TRUE(character->FindProperty("FingerSolving").GetBoolValue());
    EXPECT_EQ(character->GetCharacterInputType(), KFbxCharacter::eInputStancePose);
    EXPECT_FALSE(character->SetCharacterLink(191, KFbxCharacterLink()));
    // An id without a node counts as unlinked, even though its link property exists.
    EXPECT_FALSE(character->GetCharacterLink(3));
}

TEST_F(KFbxCharacterTest, LinkPropertiesBindNodesBothWays) {
    KFbxCharacter* character = KFbxCharacter::Create(manager, "character");
    KFbxNode* foot = KFbxNode::Create(manager, "foot");
    KFbxProperty link = character->FindProperty("LeftFootLink");
    // Connecting a node to the property is enough to set the link for id 3, with no call to
    // SetCharacterLink; disconnecting it undoes both sides.
    link.ConnectSrcObject(foot);
    KFbxCharacterLink out;
    ASSERT_TRUE(character->GetCharacterLink(3, &out));
    EXPECT_EQ(out.mNode, foot);
    EXPECT_EQ(foot->GetCharacterLinkCount(), 1);
    link.DisconnectSrcObject(foot);
    EXPECT_FALSE(character->GetCharacterLink(3));
    EXPECT_EQ(foot->GetCharacterLinkCount(), 0);

    KFbxCharacterLink hips;
    hips.mNode = KFbxNode::Create(manager, "hips");
    hips.mOffsetT = KFbxVector4(1, 2, 3);
    // This is the opposite direction: setting the link with true also connects the node to the
    // HipsLink property.
    ASSERT_TRUE(character->SetCharacterLink(0, hips, true));
    EXPECT_EQ(character->FindProperty("HipsLink").GetSrcObjectAny(0), hips.mNode);
    // The copied character refers to the same node as the original, not to a copy of it, and takes
    // the offset along.
    KFbxCharacter* copy = KFbxCast<KFbxCharacter>(character->Clone(nullptr));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->GetCharacterLink(0, &out));
    EXPECT_EQ(out.mNode, hips.mNode);
    EXPECT_EQ(out.mOffsetT, KFbxVector4(1, 2, 3));
    character->ResetAllLinks();
    EXPECT_FALSE(character->GetCharacterLink(0));
    // Two characters refer to the node until the original resets its links, which takes the count
    // from 2 to 1.
    EXPECT_EQ(hips.mNode->GetCharacterLinkCount(), 1) << "only the copy's reference is left";
}

TEST_F(KFbxCharacterTest, ControlSetDefaultsAndAuxiliarySlots) {
    KFbxCharacter* character = KFbxCharacter::Create(manager, "character");
    KFbxControlSet& set = character->GetControlSet();
    EXPECT_EQ(set.GetType(), KFbxControlSet::eNone);
    EXPECT_TRUE(set.GetUseAxis());
    EXPECT_FALSE(set.GetEffector(0));
    // Effector indices run from 0 to 43, so asking for the name of 44 gives null.
    EXPECT_EQ(KFbxControlSet::GetEffectorNodeIndex("RightFootExtraFingerEffector"), 43);
    EXPECT_EQ(KFbxControlSet::GetEffectorNodeName(44), nullptr);
    KFbxNode* node = KFbxNode::Create(manager, "node");
    // Auxiliary slots are numbered 1 to 14. The refused calls for 0 and 15 must not register with
    // the node, which is why its count is 1 below.
    EXPECT_FALSE(set.SetEffectorAux(1, node, 0));
    EXPECT_FALSE(set.SetEffectorAux(1, node, 15));
    EXPECT_TRUE(set.SetEffectorAux(1, node, 14));
    KFbxNode* found = nullptr;
    EXPECT_TRUE(set.GetEffectorAux(1, &found, 14));
    EXPECT_EQ(found, node);
    EXPECT_EQ(node->GetCharacterLinkCount(), 1);
    // Resetting the set also releases the auxiliary node's link.
    set.Reset();
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
}

TEST_F(KFbxCharacterTest, PlugCarriesAControlSet) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxControlSetPlug* plug = KFbxControlSetPlug::CreateInContainer(scene, "plug");
    EXPECT_EQ(plug->GetLinkPropertyCount(), 171);
    EXPECT_EQ(plug->GetEffectorPropertyCount(), 44);
    EXPECT_FALSE(plug->FindProperty("HipsTranslation").IsValid());

    KFbxCharacter* source = KFbxCharacter::CreateInContainer(scene, "source");
    KFbxNode* hips = KFbxNode::Create(manager, "hips");
    KFbxNode* wrist = KFbxNode::Create(manager, "wrist");
    KFbxNode* aux = KFbxNode::Create(manager, "aux");
    KFbxControlSet& set = source->GetControlSet();
    set.SetType(KFbxControlSet::eIkOnly);
    set.SetControlSetLink(0, KFbxControlSetLink{hips, KString()});
    KFbxEffector flags;
    // Set on the source so that its absence on the target shows what the plug leaves behind.
    flags.mTActive = true;
    set.SetEffector(3, wrist, flags);
    set.SetEffectorAux(3, aux, 1);
    // Writes the set's present contents to the plug, so it has to follow the setters above.
    set.ToPlug(plug);

    KFbxCharacter* target = KFbxCharacter::CreateInContainer(scene, "target");
    // Connecting the plug is all the target needs: its control set is filled from the plug and its
    // input type changes to the marker set.
    target->RootProperty.ConnectSrcObject(plug);
    const KFbxControlSet& taken = target->GetControlSet();
    EXPECT_EQ(taken.GetType(), KFbxControlSet::eIkOnly);
    KFbxControlSetLink link;
    ASSERT_TRUE(taken.GetControlSetLink(0, &link));
    EXPECT_EQ(link.mNode, hips);
    KFbxEffector effector;
    ASSERT_TRUE(taken.GetEffector(3, &effector));
    EXPECT_EQ(effector.mNode, wrist);
    // The test never sets this flag; it is true on an effector that came through the plug.
    EXPECT_TRUE(effector.mShow);
    EXPECT_FALSE(effector.mTActive) << "a plug carries no effector flags";
    KFbxNode* found = nullptr;
    EXPECT_TRUE(taken.GetEffectorAux(3, &found, 1));
    EXPECT_EQ(found, aux);
    EXPECT_EQ(target->GetCharacterInputType(), KFbxCharacter::eInputMarkerSet);
    EXPECT_EQ(target->GetCharacterInputObject(), plug);
}

TEST_F(KFbxCharacterTest, CopiedPoseBindsItsOwnNodes) {
    KFbxCharacterPose* pose = KFbxCharacterPose::Create(manager, "pose");
    // A pose comes with its own character and root node, so neither is created here.
    ASSERT_NE(pose->GetCharacter(), nullptr);
    EXPECT_STREQ(pose->GetCharacter()->GetName(), "PoseCharacter");
    KFbxNode* hips = KFbxNode::Create(manager, "Hips");
    KFbxNode* spine = KFbxNode::Create(manager, "Spine");
    pose->GetRootNode()->AddChild(hips);
    hips->AddChild(spine);
    KFbxCharacterLink link;
    link.mNode = hips;
    link.mOffsetR = KFbxVector4(0, 90, 0);
    pose->GetCharacter()->SetCharacterLink(0, link, true);
    pose->GetCharacter()->GetControlSet().SetControlSetLink(9,
                                                            KFbxControlSetLink{spine, KString()});
    // Differs from the default of 10, so a copy that merely held defaults would fail.
    const int iterations = 25;
    pose->GetCharacter()->FindProperty("PullIterationCount").Set(&iterations, eFbxInteger);

    auto* copy = KFbxCast<KFbxCharacterPose>(pose->Clone(nullptr));
    ASSERT_NE(copy, nullptr);
    // A pose refuses to be cloned by reference and returns null.
    EXPECT_EQ(pose->Clone(nullptr, KFbxObject::eReferenceClone), nullptr);
    KFbxNode* copiedHips = copy->GetRootNode()->FindChild("Hips");
    ASSERT_NE(copiedHips, nullptr);
    EXPECT_NE(copiedHips, hips);
    // Spine is a grandchild of the root, so finding it needs a search below the direct children.
    ASSERT_NE(copy->GetRootNode()->FindChild("Spine"), nullptr) << "depth first";
    KFbxCharacterLink copied;
    ASSERT_TRUE(copy->GetCharacter()->GetCharacterLink(0, &copied));
    // Unlike a character cloned alone, a cloned pose has its links moved to the copied nodes,
    // while offsets keep their values.
    EXPECT_EQ(copied.mNode, copiedHips);
    EXPECT_EQ(copied.mOffsetR, KFbxVector4(0, 90, 0));
    EXPECT_EQ(copy->GetCharacter()->FindProperty("PullIterationCount").GetIntValue(), 25);
    KFbxControlSetLink controlLink;
    ASSERT_TRUE(copy->GetCharacter()->GetControlSet().GetControlSetLink(9, &controlLink));
    // Control set links are moved to the copied nodes in the same way.
    EXPECT_EQ(controlLink.mNode, copy->GetRootNode()->FindChild("Spine"));
}

}  // namespace
}  // namespace QOR::Fbx
