// Pivot sets and limits: defaults of absent sets, what the setters feed the transform data,
// the copies between properties and set 0, resets, states, moving pivots into offsets, and
// the limit views of FBX 5 files.
#include "fbx/scene/KFbxLimitsView.h"

#include <gtest/gtest.h>

#include "fbx/core/KFbxChangeCount.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxNode.h"
#include "support/FbxAnimationDoubles.h"

namespace QOR::Fbx {
namespace {

using Test::FbxAnimationTest;
using Test::TestCurveNode;

// Nodes belong to the fixture's manager and stand outside any scene unless a test connects them to
// one.
class KFbxNodePivotsTest : public FbxAnimationTest {
protected:
    KFbxNode* NewNode(const char* name = "node") { return KFbxNode::Create(manager, name); }
};

// Compares exactly, without a tolerance, because the expected values are copied or come from sums
// that doubles hold exactly. The fourth element is not looked at, so a test that cares about it
// checks it separately.
void ExpectXYZ(const KFbxVector4& v, double x, double y, double z, const char* what = "") {
    EXPECT_EQ(v[0], x) << what;
    EXPECT_EQ(v[1], y) << what;
    EXPECT_EQ(v[2], z) << what;
}

// Set 0 feeds the transform data as soon as a setter runs, while values given to set 1 stay there
// until that set is applied. Reading a set that was never written must give neutral values, which
// for a scaling is 1 and not 0.
TEST_F(KFbxNodePivotsTest, AbsentSetsReadAsDefaultsAndSetsFeedTheTransformData) {
    KFbxNode* node = NewNode();
    KFbxVector4 scaling;
    node->GetGeometricScaling(scaling, KFbxNode::eDESTINATION_SET);
    EXPECT_EQ(scaling[3], 1.0);
    ExpectXYZ(scaling, 1, 1, 1);
    EXPECT_EQ(node->GetRotationOffset(0)[3], 1.0);
    ExpectXYZ(node->GetRotationOffset(0), 0, 0, 0);
    // Set numbers in use here are 0 and 1; a number such as 7 must fall back to the defaults and
    // not read out of range.
    ExpectXYZ(node->GetPreRotation(7), 0, 0, 0, "an unknown set reads defaults");

    // This reference is kept to the end of the test, so later setters have to change the same
    // transform data object in place.
    KFbxNodeTransformData& data = *node->GetTransformData();
    node->SetRotationPivot(0, KFbxVector4(1, 0, 0));
    EXPECT_EQ(data.mPieces, uint32_t(KFbxNodeTransformData::eROTATION_PIVOT));
    // Writing the default value back clears the piece's bit again: mPieces tells which pieces
    // differ from the default, not which were ever set.
    node->SetRotationPivot(0, KFbxVector4(0, 0, 0));
    EXPECT_EQ(data.mPieces, 0u);
    node->SetScalingOffset(1, KFbxVector4(2, 0, 0));
    EXPECT_EQ(data.mPieces, 0u) << "set 1 does not feed the transform data";
    ExpectXYZ(node->GetScalingOffset(1), 2, 0, 0);
    node->SetPreRotation(0, KFbxVector4(0, 90, 0));
    EXPECT_EQ(data.mRotation.mFlags, uint32_t(KFbxNodeRotationData::ePRE_ROTATION));
    // The pre-rotation is stored as a matrix, so the 90 degrees about Y show up as -sin(90) = -1
    // in row 0, column 2. The tolerance absorbs the rounding of the trigonometry.
    EXPECT_NEAR(data.mRotation.mPreRotation[0][2], -1.0, 1e-12) << "the XYZ Euler block";

    node->SetRotationOrder(0, 2);
    // The transform data numbers the rotation orders differently from the pivot set: 2 there is 4
    // here, and 3 becomes 6 in the next test. The getter below must still answer the set's own
    // number.
    EXPECT_EQ(data.mRotation.mOrder.GetOrder(), 4);
    int order = -1;
    node->GetRotationOrder(0, order);
    EXPECT_EQ(order, 2);
    node->SetUseRotationSpaceForLimitOnly(0, true);
    EXPECT_TRUE(data.mRotationSpaceForLimitOnly);
    EXPECT_FALSE(node->GetUseRotationSpaceForLimitOnly(1));

    int state = -1;
    node->SetPivotState(0, KFbxNode::ePIVOT_STATE_ACTIVE);
    node->SetPivotState(0, KFbxNode::ePIVOT_STATE_REFERENCE);
    node->GetPivotState(0, state);
    EXPECT_EQ(state, KFbxNode::ePIVOT_STATE_ACTIVE) << "once active, always active";
    KFbxNode* child = NewNode("child");
    node->AddChild(child);
    KFbxNode::SetPivotStateRecursive(node, 1, KFbxNode::ePIVOT_STATE_ACTIVE);
    child->GetPivotState(1, state);
    EXPECT_EQ(state, KFbxNode::ePIVOT_STATE_ACTIVE);
    // A null node is accepted and does nothing.
    KFbxNode::SetPivotStateRecursive(nullptr, 1, 0);

    // Applying a set replaces what the transform data held instead of adding to it. Set 1 has
    // nothing but its scaling offset of (2, 0, 0), so the pre-rotation and the order that came
    // from set 0 disappear.
    node->ApplyPivotSetToTransformData(1);
    EXPECT_EQ(data.mPieces, uint32_t(KFbxNodeTransformData::eSCALING_OFFSET));
    EXPECT_EQ(data.mRotation.mFlags, 0u);
    EXPECT_EQ(data.mRotation.mOrder.GetOrder(), 0);
}

// The copy from the properties decides by the pivot properties: while they all hold defaults the
// sets are left alone, and one changed value is enough to overwrite set 0 and reset set 1. Limits
// are copied in both cases.
TEST_F(KFbxNodePivotsTest, PropertiesAndSetZeroCopyBothWays) {
    KFbxNode* node = NewNode();
    // Pivot values at their defaults: the sets stay, but changed limits are copied.
    node->SetScalingPivot(1, KFbxVector4(3, 3, 3));
    // Boolean properties are set through a pointer to a single byte, and enumerations further down
    // through a 32-bit integer; the type given to Set has to match the variable behind the
    // pointer.
    const uint8_t on = 1;
    node->RotationActive.Set(&on, eFbxBool);
    node->RotationMaxY.Set(&on, eFbxBool);
    const double maximum[3] = {0, 45, 0};
    node->RotationMax.Set(maximum, eFbxVector);
    node->UpdatePivotInfoFromProperties();
    ExpectXYZ(node->GetScalingPivot(1), 3, 3, 3);
    KFbxNodeLimitSet& limits = node->GetLimits();
    EXPECT_TRUE(limits.GetRotationActive());
    bool x, y, z;
    limits.mRotationLimits.GetMaxActive(x, y, z);
    EXPECT_FALSE(x);
    EXPECT_TRUE(y);
    ExpectXYZ(limits.mRotationLimits.GetMax(), 0, 45, 0);

    // Any pivot value: set 0 takes them all, the transform data follows, set 1 is reset.
    const double pivot[3] = {1, 2, 3}, geometric[3] = {2, 2, 2};
    node->RotationPivot.Set(pivot, eFbxVector);
    node->GeometricScaling.Set(geometric, eFbxVector);
    const int32_t order = 3;
    node->RotationOrder.Set(&order, eFbxEnum);
    node->QuaternionInterpolate.Set(&on, eFbxBool);
    node->UpdatePivotInfoFromProperties();
    ExpectXYZ(node->GetRotationPivot(0), 1, 2, 3);
    KFbxVector4 scaling;
    node->GetGeometricScaling(scaling, 0);
    ExpectXYZ(scaling, 2, 2, 2);
    EXPECT_TRUE(node->GetQuaternionInterpolation(0));
    EXPECT_EQ(node->GetTransformData()->mRotation.mOrder.GetOrder(), 6);
    EXPECT_TRUE(node->GetTransformData()->mPieces & KFbxNodeTransformData::eROTATION_PIVOT);
    // Set 1 held (3, 3, 3) through the first copy; it goes back to the default now that set 0 was
    // taken from the properties.
    ExpectXYZ(node->GetScalingPivot(1), 0, 0, 0);

    // And back: set 0 and the limits into fresh properties.
    node->SetRotationOffset(0, KFbxVector4(-1, 0, 0));
    node->GetLimits().SetTranslationActive(true);
    node->GetLimits().mScalingLimits.SetMin(KFbxVector4(0.5, 0.5, 0.5));
    // The setters on the node and its limits leave the properties as they were; this call is what
    // brings them up to date.
    node->UpdatePropertiesFromPivotInfo();
    EXPECT_EQ(node->RotationOffset.GetDouble3().mData[0], -1.0);
    // The property gets the order in the pivot set's numbering, 3, and not the 6 of the transform
    // data.
    EXPECT_EQ(node->RotationOrder.GetIntValue(), 3);
    EXPECT_TRUE(node->TranslationActive.GetBoolValue());
    EXPECT_EQ(node->ScalingMin.GetDouble3().mData[1], 0.5);
    EXPECT_TRUE(node->RotationMaxY.GetBoolValue());
}

// The flag has to reach the rotation curve nodes of every stack in the scene, so two stacks are
// made and both are checked.
TEST_F(KFbxNodePivotsTest, QuaternionInterpolationReachesTheRotationCurveNodes) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* node = NewNode();
    scene->RootProperty.ConnectSrcObject(node);
    // The cast is unchecked and relies on the fixture making its curve nodes as TestCurveNode,
    // whose quaternion member records what the node was told.
    auto* first = static_cast<TestCurveNode*>(
        node->LclRotation.GetCurveNode(LayerOf(AddStack(scene, "one")), true));
    auto* second = static_cast<TestCurveNode*>(
        node->LclRotation.GetCurveNode(LayerOf(AddStack(scene, "two")), true));
    ASSERT_TRUE(first && second);
    const uint8_t on = 1;
    node->QuaternionInterpolate.Set(&on, eFbxBool);
    node->UpdatePivotInfoFromProperties();
    EXPECT_TRUE(first->quaternion);
    EXPECT_TRUE(second->quaternion);
}

TEST_F(KFbxNodePivotsTest, ResetsAndClearedLimitsReachTheSubtree) {
    KFbxNode* node = NewNode();
    KFbxNode* child = NewNode("child");
    node->AddChild(child);
    for (KFbxNode* n : {node, child}) {
        n->SetRotationPivot(0, KFbxVector4(1, 1, 1));
        n->SetGeometricScaling(0, KFbxVector4(2, 2, 2));
        n->SetPreRotation(0, KFbxVector4(10, 0, 0));
        n->SetRotationOrder(0, 4);
    }
    // The one difference between the two nodes: with this flag the pre-rotation serves the limits,
    // so the reset below keeps the child's (10, 0, 0) while clearing the parent's.
    child->SetUseRotationSpaceForLimitOnly(0, true);
    node->ResetPivotSet(0);
    for (KFbxNode* n : {node, child}) {
        ExpectXYZ(n->GetRotationPivot(0), 0, 0, 0);
        KFbxVector4 scaling;
        n->GetGeometricScaling(scaling, 0);
        ExpectXYZ(scaling, 1, 1, 1);
        int order = -1;
        n->GetRotationOrder(0, order);
        EXPECT_EQ(order, 0);
    }
    ExpectXYZ(node->GetPreRotation(0), 0, 0, 0);
    ExpectXYZ(child->GetPreRotation(0), 10, 0, 0, "kept for the limits");

    const uint8_t on = 1;
    child->ScalingActive.Set(&on, eFbxBool);
    child->ScalingMinZ.Set(&on, eFbxBool);
    const double low[3] = {0.1, 0.1, 0.1};
    child->ScalingMin.Set(low, eFbxVector);
    child->UpdatePivotInfoFromProperties();
    EXPECT_TRUE(child->GetLimits().GetScalingActive());
    // Clearing starts at the parent but must undo the child's properties as well as its limit
    // data, or a later copy from the properties would bring the limits back. The scaling minimum
    // returns from 0.1 to its default of 1, not to 0.
    node->ClearLimitsRecursive();
    EXPECT_FALSE(child->ScalingActive.GetBoolValue());
    EXPECT_EQ(child->ScalingMin.GetDouble3().mData[0], 1.0);
    EXPECT_FALSE(child->GetLimits().GetScalingActive());
    EXPECT_FALSE(child->GetLimits().mScalingLimits.GetAnyMinMaxActive());
}

// A node's rotation pivot is added to its rotation offset, and the scaling offset less that pivot
// is carried on: (0, 0, 3) - (0, 2, 0) = (0, -2, 3). The carried offset is added to the node's
// scaling pivot, (4, 0, 0) to (4, -2, 3), to its geometric translation, (0, 0, 1) to (0, -2, 4),
// and to the rotation offset of its children.
TEST_F(KFbxNodePivotsTest, PivotsMoveIntoOffsetsDownTheTree) {
    KFbxNode* root = NewNode("root");
    KFbxNode* node = NewNode();
    KFbxNode* child = NewNode("child");
    root->AddChild(node);
    node->AddChild(child);
    root->SetRotationPivot(0, KFbxVector4(9, 9, 9));
    node->SetRotationOffset(0, KFbxVector4(1, 0, 0));
    node->SetRotationPivot(0, KFbxVector4(0, 2, 0));
    node->SetScalingOffset(0, KFbxVector4(0, 0, 3));
    node->SetScalingPivot(0, KFbxVector4(4, 0, 0));
    node->SetGeometricTranslation(0, KFbxVector4(0, 0, 1));
    root->MovePivotsIntoOffsets(KFbxVector4(0, 0, 0));
    ExpectXYZ(root->GetRotationPivot(0), 9, 9, 9, "the root keeps its pivots");
    ExpectXYZ(node->GetRotationOffset(0), 1, 2, 0);
    ExpectXYZ(node->GetRotationPivot(0), 0, 0, 0);
    ExpectXYZ(node->GetScalingPivot(0), 4, -2, 3);
    ExpectXYZ(node->GetScalingOffset(0), 0, 0, 0);
    KFbxVector4 geometric;
    node->GetGeometricTranslation(geometric, 0);
    ExpectXYZ(geometric, 0, -2, 4);
    ExpectXYZ(child->GetRotationOffset(0), 0, -2, 3, "the carried offset");
}

// The bind matrices of the clusters that link a node follow its new rotation offset; those of
// the skins of its geometry lose the carried offset.
TEST_F(KFbxNodePivotsTest, PivotsMovedIntoOffsetsReachTheClusters) {
    KFbxNode* root = NewNode("root");
    KFbxNode* node = NewNode();
    root->AddChild(node);
    node->SetRotationOffset(0, KFbxVector4(1, 0, 0));
    node->SetRotationPivot(0, KFbxVector4(0, 2, 0));
    node->SetScalingOffset(0, KFbxVector4(0, 0, 3));
    KFbxMesh* mesh = KFbxMesh::Create(manager, "mesh");
    node->SetNodeAttribute(mesh);
    KFbxSkin* skin = KFbxSkin::Create(manager, "skin");
    mesh->AddDeformer(skin);
    KFbxCluster* skinned = KFbxCluster::Create(manager, "skinned");
    skin->RootProperty.ConnectSrcObject(skinned);
    skinned->SetTransformMatrix(
        KFbxMatrix(KFbxVector4(5, 5, 5), KFbxVector4(), KFbxVector4(1, 1, 1)));
    KFbxCluster* linking = KFbxCluster::Create(manager, "linking");
    // This cluster hangs on no skin of the node's mesh; it is reached through its link to the
    // node, while the other one is reached through the mesh.
    linking->SetLink(node);
    linking->SetTransformLinkMatrix(
        KFbxMatrix(KFbxVector4(10, 0, 0), KFbxVector4(), KFbxVector4(1, 1, 1)));
    root->MovePivotsIntoOffsets(KFbxVector4(0, 0, 0));
    // The new rotation offset is (1, 2, 0); the carried offset (0, -2, 3).
    ExpectXYZ(linking->GetStoredTransformLinkMatrix()[3], 11, 2, 0);
    // The translation is in row 3: (5, 5, 5) - (0, -2, 3) = (5, 7, 2).
    ExpectXYZ(skinned->GetStoredTransformMatrix()[3], 5, 7, 2);
    // The subtraction must leave the fourth element at 1, or the matrix would no longer be an
    // affine one.
    EXPECT_EQ(skinned->GetStoredTransformMatrix()[3][3], 1.0);
}

// A new node's limits are all off, with the scaling limits at 1, and a node made while another
// one's limits are on starts off all the same.
TEST_F(KFbxNodePivotsTest, NewNodesStartWithTheirLimitsOff) {
    KFbxNode* first = NewNode();
    for (int kind : {KFbxLimits::eTRANSLATION, KFbxLimits::eROTATION, KFbxLimits::eSCALING}) {
        KFbxLimits& limits = *first->GetLimits().GetLimits(kind);
        limits.SetActive(true);
        limits.SetMinActive(true, true, true);
        limits.SetMaxActive(true, true, true);
    }
    // Read after the first node's limits were switched on, so the increase checked below comes
    // from making the second node.
    const uint64_t before = GetModelChangeCount();
    KFbxNode* node = NewNode("second");
    EXPECT_GT(GetModelChangeCount(), before);
    for (int kind : {KFbxLimits::eTRANSLATION, KFbxLimits::eROTATION, KFbxLimits::eSCALING}) {
        SCOPED_TRACE(kind);
        const KFbxLimits& limits = *node->GetLimits().GetLimits(kind);
        EXPECT_FALSE(limits.GetActive());
        EXPECT_FALSE(limits.GetAnyMinMaxActive());
        const double start = kind == KFbxLimits::eSCALING ? 1.0 : 0.0;
        ExpectXYZ(limits.GetMin(), start, start, start);
        ExpectXYZ(limits.GetMax(), start, start, start);
        // The first node's limits are still on, which shows that the two nodes do not share limit
        // data.
        EXPECT_TRUE(first->GetLimits().GetLimits(kind)->GetActive());
    }
}

TEST_F(KFbxNodePivotsTest, LimitViewsOfFbx5Files) {
    KFbxNode* node = NewNode();
    // The view works on the node's own limits, so changes made through it are read back from the
    // node, and the reverse.
    KFbxLimitsView view(&node->GetLimits());
    KFbxLimits& translation = node->GetLimits().mTranslationLimits;
    translation.SetMinActive(true, false, false);
    // One active flag out of the six is enough for a kind to count as enabled, whereas SetEnable
    // writes all six at once.
    EXPECT_TRUE(view.GetEnable(KFbxLimits::eTRANSLATION));
    view.SetEnable(KFbxLimits::eTRANSLATION, false);
    EXPECT_FALSE(translation.GetAnyMinMaxActive()) << "all six cleared";
    view.SetEnable(KFbxLimits::eTRANSLATION, true);
    bool x, y, z;
    translation.GetMaxActive(x, y, z);
    EXPECT_TRUE(x && y && z);

    view.SetDefault(KFbxLimits::eTRANSLATION, KFbxVector4(1, 2, 3));
    ExpectXYZ(translation.GetMin(), 1, 2, 3);
    ExpectXYZ(translation.GetMax(), 1, 2, 3);
    // The default means something else for each kind: for translation it sets minimum and maximum
    // to the same point, for rotation it becomes the pre-rotation of set 0.
    view.SetDefault(KFbxLimits::eROTATION, KFbxVector4(0, 30, 0));
    ExpectXYZ(node->GetPreRotation(0), 0, 30, 0);
    ExpectXYZ(view.GetDefault(KFbxLimits::eROTATION), 0, 30, 0);

    EXPECT_TRUE(view.GetAuto(KFbxLimits::eROTATION));
    // Switching auto off turns the rotation limits on and makes the rotation space count for the
    // limits alone.
    view.SetAuto(KFbxLimits::eROTATION, false);
    EXPECT_TRUE(node->GetLimits().GetRotationActive());
    EXPECT_TRUE(node->GetUseRotationSpaceForLimitOnly(0));
    view.SetRotationEuler(false);
    EXPECT_TRUE(view.IsRotationSpheric());
    // Spheric rotation is kept as a rotation order of its own, 12 in the transform data's
    // numbering.
    EXPECT_EQ(node->GetTransformData()->mRotation.mOrder.GetOrder(), 12);
    view.SetRotationAxis(KFbxVector4(5, 0, 0));
    ExpectXYZ(node->GetPostRotation(0), 5, 0, 0);
    // The axis is stored as the post-rotation of set 0, and its length reads 1 although the vector
    // given was 5 long.
    EXPECT_EQ(view.GetAxisLength(), 1.0);

    // Any other kind changes nothing and answers defaults.
    view.SetMin(3, KFbxVector4(7, 7, 7));
    EXPECT_TRUE(view.GetAuto(3));
    EXPECT_FALSE(view.GetEnable(3));
    ExpectXYZ(view.GetMax(3), 0, 0, 0);
    // With no transform data and an unknown kind there is nowhere to keep the flag, so the setter
    // is ignored.
    KFbxLimits stray(nullptr, 5);
    stray.SetActive(true);
    EXPECT_FALSE(stray.GetActive());

    // A limit that owns its data copies the whole transform data of another.
    KFbxLimits own;
    // Assigning the rotation limits brings the other kinds along too: the translation flags
    // switched on through the view arrive in the copy.
    own = node->GetLimits().mRotationLimits;
    EXPECT_EQ(own.GetTransformData()->mRotation.mOrder.GetOrder(), 12);
    EXPECT_TRUE(own.GetTransformData()->mTranslationLimits.mFlags != 0);
}

}  // namespace
}  // namespace QOR::Fbx
