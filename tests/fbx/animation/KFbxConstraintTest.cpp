/*
 * Checks constraint objects made through the manager: their type names and numbers, default
 * property values, and what they report about connected nodes. A constraint finds its links
 * through its properties, so the tests connect nodes to named properties and read them back
 * through the getters, or set an offset and read the matching property. Each test creates its own
 * objects with the manager it inherits from the fixture.
 */
#include "fbx/animation/KFbxConstraint.h"

#include <gtest/gtest.h>

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/scene/KFbxNode.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

class KFbxConstraintTest : public FbxTest {};

TEST_F(KFbxConstraintTest, KindsNameTheirTypeAndProperties) {
    const struct {
        const KFbxClassId* classId;
        const char* typeName;
        int type;
        const char* property;  // one property of the kind
    } kinds[] = {
        {&KFbxConstraintPosition::ClassId, "Position From Positions", 1, "Translation"},
        {&KFbxConstraintRotation::ClassId, "Rotation From Rotations", 2, "Rotation"},
        {&KFbxConstraintScale::ClassId, "Scale From Scales", 3, "Scaling"},
        {&KFbxConstraintParent::ClassId, "Parent-Child", 4, "AffectScalingZ"},
        {&KFbxConstraintSingleChainIK::ClassId, "Single Chain IK", 5, "PoleVector"},
        {&KFbxConstraintAim::ClassId, "Aim", 6, "WorldUpVector"},
        {&KFbxConstraintCustom::ClassId, "Custom", 8, "Weight"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.typeName);
        // The cast proves that the class id made a constraint at all. A null ends the whole test,
        // so later kinds in the table would go unchecked.
        auto* constraint = KFbxConstraint::Cast(manager->CreateObject(*kind.classId, "c"));
        ASSERT_NE(constraint, nullptr);
        EXPECT_EQ(constraint->GetTypeName(), KString(kind.typeName));
        EXPECT_EQ(constraint->GetConstraintType(), kind.type);
        EXPECT_TRUE(constraint->FindProperty(kind.property).IsValid());
        EXPECT_TRUE(constraint->FindProperty("Active").GetBoolValue());
        EXPECT_FALSE(constraint->FindProperty("Lock").GetBoolValue());
        EXPECT_EQ(constraint->FindProperty("Weight").GetDoubleValue(), 100.0);
        // A reference clone is refused with null for the kinds in the table, so a caller has to
        // test the result.
        EXPECT_EQ(constraint->Clone(nullptr, KFbxObject::eReferenceClone), nullptr);
    }
    KFbxConstraintAim* aim = KFbxConstraintAim::Create(manager, "aim");
    EXPECT_EQ(aim->FindProperty("AimVector").GetDouble3().mData[0], 1.0);
    EXPECT_EQ(aim->FindProperty("UpVector").GetDouble3().mData[1], 1.0);
    KFbxConstraintParent* parent = KFbxConstraintParent::Create(manager, "parent");
    EXPECT_TRUE(parent->FindProperty("AffectRotationY").GetBoolValue());
    EXPECT_FALSE(parent->FindProperty("AffectScalingX").GetBoolValue());
}

TEST_F(KFbxConstraintTest, SourcesAndConstrainedObjectComeFromConnections) {
    KFbxConstraintPosition* position = KFbxConstraintPosition::Create(manager, "position");
    KFbxNode* target = KFbxNode::Create(manager, "target");
    KFbxNode* a = KFbxNode::Create(manager, "a");
    KFbxNode* b = KFbxNode::Create(manager, "b");
    position->FindProperty("Constrained Object").ConnectSrcObject(target);
    position->FindProperty("Source").ConnectSrcObject(a);
    position->FindProperty("Source").ConnectSrcObject(b);
    EXPECT_EQ(position->GetConstrainedObject(), target);
    EXPECT_EQ(position->GetConstraintSourceCount(), 2);
    EXPECT_EQ(position->GetConstraintSource(1), b);
    // With two sources the valid indexes are 0 and 1; one past the end or below zero gives null
    // instead of failing.
    EXPECT_EQ(position->GetConstraintSource(5), nullptr);
    EXPECT_EQ(position->GetConstraintSource(-1), nullptr);

    position->SetOffset(KFbxVector4(1, 2, 3));
    EXPECT_EQ(position->FindProperty("Translation").GetDouble3().mData[2], 3.0);
    KFbxConstraintSingleChainIK* ik = KFbxConstraintSingleChainIK::Create(manager, "ik");
    // Nothing is read back from this call. The getters after it show that a chain without
    // connections has no constrained object and no sources.
    ik->SetOffset(KFbxVector4(1, 2, 3));
    EXPECT_EQ(ik->GetConstrainedObject(), nullptr);
    EXPECT_EQ(ik->GetConstraintSourceCount(), 0);
}

TEST_F(KFbxConstraintTest, ParentOffsetsFollowTheSourceName) {
    KFbxConstraintParent* parent = KFbxConstraintParent::Create(manager, "parent");
    KFbxNode* source = KFbxNode::Create(manager, "arm");
    // No offset property exists for the source yet, so the getter falls back to zeros with a
    // fourth component of 1.
    EXPECT_EQ(parent->GetTranslationOffset(source), KFbxVector4(0, 0, 0, 1));
    // The property is found by the source node's name plus a suffix, so this text has to match the
    // name "arm" given above.
    KFbxProperty rotation = KFbxProperty::Create(parent, DTVector, "arm.Offset R");
    KFbxProperty::Create(parent, DTVector, "arm.Offset T");
    parent->SetRotationOffset(source, KFbxVector4(10, 20, 30, 0));
    EXPECT_EQ(rotation.GetDouble3().mData[1], 20.0);
    // The property holds three numbers, so the fourth is not kept: 0 goes in and 1 comes back.
    EXPECT_EQ(parent->GetRotationOffset(source), KFbxVector4(10, 20, 30, 1));
    EXPECT_EQ(parent->GetTranslationOffset(source), KFbxVector4(0, 0, 0, 1));
}

}  // namespace
}  // namespace QOR::Fbx
