// Nodes: their properties, the tree (which never gets a cycle), node attributes and the
// default one, materials, targets, display state, the caches and the evaluator that property
// writes reach, change counts, clones and copies, and what a destroyed node leaves behind.
#include "fbx/scene/KFbxNode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "support/FbxAnimationDoubles.h"

namespace QOR::Fbx {
namespace {

using Test::FbxAnimationTest;
using Test::FbxTest;
using Test::TestCurveNode;
using Test::TestEvaluator;
using Test::TestStack;

// The tests create their objects through the inherited manager. Helpers such as AddStack and
// LayerOf, used by the animation tests below, are inherited as well.
class KFbxNodeTest : public FbxAnimationTest {
protected:
    // The static_cast holds because the class id passed in is the one of the type cast to; change
    // both together.
    KFbxMesh* Mesh(const char* name) {
        return static_cast<KFbxMesh*>(manager->CreateObject(KFbxMesh::ClassId, name));
    }
};

// Fixes the names, their number and their order: a property added, dropped or moved in the node
// has to be changed at the same place in this list.
TEST_F(KFbxNodeTest, NewNodesHaveTheTableOfProperties) {
    KFbxNode* node = KFbxNode::Create(manager, "node");
    const char* const names[] = {"QuaternionInterpolate",
                                 "RotationOffset",
                                 "RotationPivot",
                                 "ScalingOffset",
                                 "ScalingPivot",
                                 "TranslationActive",
                                 "TranslationMin",
                                 "TranslationMax",
                                 "TranslationMinX",
                                 "TranslationMinY",
                                 "TranslationMinZ",
                                 "TranslationMaxX",
                                 "TranslationMaxY",
                                 "TranslationMaxZ",
                                 "RotationOrder",
                                 "RotationSpaceForLimitOnly",
                                 "RotationStiffnessX",
                                 "RotationStiffnessY",
                                 "RotationStiffnessZ",
                                 "AxisLen",
                                 "PreRotation",
                                 "PostRotation",
                                 "RotationActive",
                                 "RotationMin",
                                 "RotationMax",
                                 "RotationMinX",
                                 "RotationMinY",
                                 "RotationMinZ",
                                 "RotationMaxX",
                                 "RotationMaxY",
                                 "RotationMaxZ",
                                 "InheritType",
                                 "ScalingActive",
                                 "ScalingMin",
                                 "ScalingMax",
                                 "ScalingMinX",
                                 "ScalingMinY",
                                 "ScalingMinZ",
                                 "ScalingMaxX",
                                 "ScalingMaxY",
                                 "ScalingMaxZ",
                                 "GeometricTranslation",
                                 "GeometricRotation",
                                 "GeometricScaling",
                                 "MinDampRangeX",
                                 "MinDampRangeY",
                                 "MinDampRangeZ",
                                 "MaxDampRangeX",
                                 "MaxDampRangeY",
                                 "MaxDampRangeZ",
                                 "MinDampStrengthX",
                                 "MinDampStrengthY",
                                 "MinDampStrengthZ",
                                 "MaxDampStrengthX",
                                 "MaxDampStrengthY",
                                 "MaxDampStrengthZ",
                                 "PreferedAngleX",
                                 "PreferedAngleY",
                                 "PreferedAngleZ",
                                 "LookAtProperty",
                                 "UpVectorProperty",
                                 "Show",
                                 "NegativePercentShapeSupport",
                                 "DefaultAttributeIndex",
                                 "Freeze",
                                 "LODBox",
                                 "Lcl Translation",
                                 "Lcl Rotation",
                                 "Lcl Scaling",
                                 "Visibility"};
    std::vector<std::string> walked;
    // The walk starts at the first property and ends at the first invalid handle, so a property
    // that breaks the chain shows up as a shorter list.
    for (KFbxProperty p = node->GetFirstProperty(); p.IsValid(); p = node->GetNextProperty(p))
        walked.push_back(p.GetNameRaw());
    EXPECT_EQ(walked, std::vector<std::string>(std::begin(names), std::end(names)));

    // Samples the defaults that are not zero. A scaling of 1 on each axis is the neutral one, so a
    // new node that started from 0 here would collapse its geometry.
    EXPECT_EQ(node->AxisLen.GetDoubleValue(), 10.0);
    EXPECT_EQ(node->ScalingMax.GetDouble3().mData[1], 1.0);
    EXPECT_EQ(node->GeometricScaling.GetDouble3().mData[2], 1.0);
    EXPECT_EQ(node->LclScaling.GetDouble3().mData[0], 1.0);
    EXPECT_TRUE(node->Show.GetBoolValue());
    EXPECT_TRUE(node->NegativePercentShapeSupport.GetBoolValue());
    EXPECT_EQ(node->Visibility.GetDoubleValue(), 1.0);
    EXPECT_EQ(node->RotationOrder.GetEnumValue(6), std::string("Spheric XYZ"));
    EXPECT_EQ(node->InheritType.GetEnumValue(2), std::string("Rrs"));
    EXPECT_EQ(node->LclRotation.GetFlags(), 9u);
    EXPECT_EQ(node->Visibility.GetPropertyDataType().GetName(), std::string("Visibility"));
    // With no attribute the default index is -1 and the attribute itself is null, yet the type
    // name still reads "Null" instead of being empty.
    EXPECT_EQ(node->DefaultAttributeIndex.GetIntValue(), -1);
    EXPECT_EQ(node->GetNodeAttribute(), nullptr);
    EXPECT_EQ(node->GetTypeName(), "Null");
    EXPECT_EQ(node->GetShading(), 3);
    EXPECT_EQ(node->GetMultiTake(), 1);
    EXPECT_TRUE(KFbxNode::Create(manager, "second")->GetVisibility());
}

TEST_F(KFbxNodeTest, LaterNodesFindTheTableWhereTheirNamesAre) {
    // Nodes made after others take their handles without looking each name up: every handle
    // is the property of its name, also once a property of the class went meanwhile.
    using Handle = KFbxProperty KFbxNode::*;
    // Each row pairs a member handle of the node with the name it must stand for. The rows are a
    // sample from the start, the middle and the end of the table, so handles that are off by one
    // place show up.
    const std::pair<Handle, const char*> rows[] = {
        {&KFbxNode::QuaternionInterpolate, "QuaternionInterpolate"},
        {&KFbxNode::RotationOrder, "RotationOrder"},
        {&KFbxNode::LookAtProperty, "LookAtProperty"},
        {&KFbxNode::Freeze, "Freeze"},
        {&KFbxNode::LclTranslation, "Lcl Translation"},
        {&KFbxNode::Visibility, "Visibility"}};
    auto expectRows = [&rows](KFbxNode* node) {
        for (const auto& [handle, name] : rows) {
            // Reads the member through the pointer to member and checks it twice: against a lookup
            // by name, and by its own name, so that two handles that are equal but both wrong do
            // not pass.
            const KFbxProperty& property = node->*handle;
            EXPECT_EQ(property, node->FindProperty(name)) << name;
            EXPECT_STREQ(property.GetNameRaw(), name);
        }
    };
    for (int i = 0; i < 3; ++i) expectRows(KFbxNode::Create(manager, "node"));
    // This node stays alive while the property is taken from the class, so the class root it gives
    // access to is in use when the table changes.
    KFbxNode* held = KFbxNode::Create(manager, "held");
    KFbxProperty classFreeze = held->GetClassRootProperty().Find("Freeze");
    ASSERT_TRUE(classFreeze.IsValid());
    ASSERT_TRUE(classFreeze.Destroy());
    // The table of the class is now short of one entry when this node is made. Handles taken by
    // position alone would be shifted from Freeze on; they must still match their names, and
    // Freeze must exist and read false.
    KFbxNode* later = KFbxNode::Create(manager, "later");
    expectRows(later);
    EXPECT_FALSE(later->Freeze.GetBoolValue());
}

TEST_F(KFbxNodeTest, TheTreeMovesChildrenAndNeverGetsACycle) {
    KFbxNode* root = KFbxNode::Create(manager, "root");
    KFbxNode* a = KFbxNode::Create(manager, "a");
    KFbxNode* b = KFbxNode::Create(manager, "b");
    KFbxNode* a1 = KFbxNode::Create(manager, "target");
    KFbxNode* a11 = KFbxNode::Create(manager, "deep");
    // A null child is refused with false and leaves the tree as it was.
    EXPECT_FALSE(root->AddChild(nullptr));
    EXPECT_TRUE(root->AddChild(a));
    EXPECT_TRUE(root->AddChild(b));
    EXPECT_TRUE(a->AddChild(a1));
    EXPECT_TRUE(a1->AddChild(a11));
    // Builds root -> (a -> a1 -> a11, b). Without the flag only the direct children a and b count,
    // giving 2; with it the whole subtree a, a1, a11 and b counts, giving 4.
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->GetChildCount(true), 4);
    EXPECT_EQ(a1->GetParent(), a);
    // The valid indexes are 0 and 1; an index equal to the count gives null.
    EXPECT_EQ(root->GetChild(2), nullptr);

    // A grandchild under the first child is found before a matching second child.
    b->SetName("target");
    EXPECT_EQ(root->FindChild("target"), a1);
    // Without recursion only a and b are looked at, so b matches although a1 has the same name,
    // and "deep", three levels down, is not found.
    EXPECT_EQ(root->FindChild("target", false), b);
    EXPECT_EQ(root->FindChild("deep", false), nullptr);
    // SetName above changed the current name only. The third argument makes the search compare the
    // initial name, which is still "b".
    EXPECT_EQ(root->FindChild("b", true, true), b) << "by initial name";

    // Adding a node that has a parent moves it.
    EXPECT_TRUE(b->AddChild(a1));
    // The tree is now root -> (a, b -> a1 -> a11): the move took a11 along, because only the link
    // above a1 changed.
    EXPECT_EQ(a->GetChildCount(), 0);
    EXPECT_EQ(a1->GetParent(), b);

    // An ancestor (or the node itself) is refused, whoever connects.
    for (KFbxNode* ancestor : {root, b, a1}) {
        // After the move the ancestors of a1 are b and root; a1 itself is the third case.
        EXPECT_FALSE(a1->AddChild(ancestor)) << ancestor->GetName();
        EXPECT_EQ(a1->GetLastErrorID(), KFbxNode::eCYCLIC_GRAPH);
        EXPECT_STREQ(a1->GetLastErrorString(),
                     "Operation with a target of the entity would generate a cyclic graph");
    }
    // This connects through the property and not through AddChild, so the rule has to be kept
    // where connections are made, not only in the tree methods.
    EXPECT_FALSE(a11->RootProperty.ConnectSrcObject(root));
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), root) << "the refused child kept its parent";
    EXPECT_EQ(root->GetChildCount(true), 4);
    // A node below two parents is an ancestor along either path.
    EXPECT_TRUE(a->RootProperty.ConnectSrcObject(a1));
    // ConnectSrcObject adds a second parent where AddChild would have moved the node, so a1 now
    // hangs below both b and a. The node a is not on the path through b; only a search that
    // follows every parent finds it.
    EXPECT_FALSE(a1->AddChild(a));
}

TEST_F(KFbxNodeTest, AncestorsAreFoundUpADeepChainAndAlongEveryBranch) {
    KFbxNode* top = KFbxNode::Create(manager, "top");
    std::vector<KFbxNode*> chain{top};
    // Makes a chain of 301 nodes with top at index 0 and bottom at index 300. The names are empty,
    // so the nodes can be told apart by pointer only.
    for (int i = 0; i < 300; ++i) {
        KFbxNode* next = KFbxNode::Create(manager, "");
        ASSERT_TRUE(chain.back()->AddChild(next));
        chain.push_back(next);
    }
    KFbxNode* bottom = chain.back();
    // The search has to climb all 300 levels before it meets top; one that stopped at a fixed
    // smaller depth would let the cycle in.
    EXPECT_FALSE(bottom->AddChild(top));
    EXPECT_EQ(bottom->GetLastErrorID(), KFbxNode::eCYCLIC_GRAPH);
    EXPECT_FALSE(bottom->AddChild(bottom));
    // The node at index 150 is 150 levels above bottom, which checks an ancestor inside the chain
    // as well as its two ends.
    EXPECT_FALSE(bottom->AddChild(chain[150]));
    // A node halfway down gets a second parent: that one is an ancestor too.
    KFbxNode* side = KFbxNode::Create(manager, "side");
    // A plain connection leaves the first parent in place, so the node at index 150 is now below
    // both its neighbour in the chain and side.
    ASSERT_TRUE(side->RootProperty.ConnectSrcObject(chain[150]));
    EXPECT_FALSE(bottom->AddChild(side));
    // The refused call left side as it was, with its one child.
    EXPECT_EQ(side->GetChildCount(), 1);
    KFbxNode* loose = KFbxNode::Create(manager, "loose");
    // An unrelated node is accepted by the same parent, which shows that the refusals above come
    // from ancestry and not from bottom refusing every child.
    EXPECT_TRUE(bottom->AddChild(loose));
    EXPECT_EQ(loose->GetParent(), bottom);
}

TEST_F(KFbxNodeTest, AttributesAndTheDefaultOne) {
    KFbxNode* node = KFbxNode::Create(manager, "node");
    KFbxNull* x = KFbxNull::Create(manager, "x");
    KFbxNull* y = KFbxNull::Create(manager, "y");
    EXPECT_FALSE(node->AddNodeAttribute(nullptr));
    EXPECT_TRUE(node->AddNodeAttribute(x));
    // The first attribute attached becomes the default, which moves the index from -1 to 0.
    EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), 0);
    EXPECT_FALSE(node->AddNodeAttribute(x)) << "attached already";
    EXPECT_TRUE(node->AddNodeAttribute(y));
    EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), 0) << "the selection stays";
    EXPECT_EQ(node->GetNodeAttributeIndex(y), 1);
    // Both attributes are of the same class; the getter gives x because x is the default.
    EXPECT_EQ(node->GetNull(), x);
    EXPECT_EQ(node->GetTypeName(), "Null");
    EXPECT_EQ(x->GetNode(), node);
    EXPECT_EQ(x->GetNodeCount(), 1);

    // An attribute that is not attached gives -1 and leaves a text in the node's last error, so
    // callers can tell why.
    EXPECT_EQ(node->GetNodeAttributeIndex(KFbxNull::Create(manager, "loose")), -1);
    EXPECT_STREQ(node->GetLastErrorString(), "Attribute not connected");
    // With two attributes the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_FALSE(node->SetDefaultNodeAttributeIndex(2));
    EXPECT_STREQ(node->GetLastErrorString(), "Index out of range");

    // An attached attribute is only selected.
    EXPECT_EQ(node->SetNodeAttribute(y), nullptr);
    // The null result above means that nothing was detached: y is the default now, and x stays
    // attached beside it.
    EXPECT_EQ(node->GetNodeAttribute(), y);
    EXPECT_EQ(node->GetNodeAttributeCount(), 2);

    // A new one replaces them all: the default comes back detached, the other goes.
    EXPECT_TRUE(node->SetDefaultNodeAttributeIndex(0));
    // The light is made before the objects are counted, so the only change SetNodeAttribute can
    // show in the count is the loss of y.
    KFbxLight* light = KFbxLight::Create(manager, "light");
    const int before = manager->GetObjectCount();
    // The former default is handed back alive and without a node. From here on the caller has to
    // deal with it, which is why x is destroyed below.
    EXPECT_EQ(node->SetNodeAttribute(light), x);
    EXPECT_EQ(manager->GetObjectCount(), before - 1) << "y destroyed";
    EXPECT_EQ(x->GetNodeCount(), 0);
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
    EXPECT_EQ(node->GetLight(), light);
    // A new node without an attribute gives 1 here, so the value depends on the kind of attribute
    // attached.
    EXPECT_EQ(node->GetMultiTake(), 0) << "a light";
    EXPECT_EQ(node->GetTypeName(), "Light");
    x->Destroy();

    // NULL empties the node and reports the index.
    EXPECT_EQ(node->SetNodeAttribute(nullptr), light);
    // The light came back as the detached default, just as x did, and is the caller's to destroy.
    light->Destroy();
    EXPECT_EQ(node->GetNodeAttributeCount(), 0);
    EXPECT_EQ(node->GetNodeAttribute(), nullptr);
    EXPECT_EQ(node->GetLastErrorID(), KFbxNode::eINDEX_OUT_OF_RANGE);

    // An IK effector makes the node multi-layer.
    KFbxMarker* marker = KFbxMarker::Create(manager, "effector");
    marker->SetType(KFbxMarker::eIK_EFFECTOR);
    node->SetNodeAttribute(marker);
    EXPECT_TRUE(node->GetMultiLayer());
    // The value is 1 again after the 0 the light gave, so it follows the current attribute and is
    // not kept from an earlier one.
    EXPECT_EQ(node->GetMultiTake(), 1);
}

TEST_F(KFbxNodeTest, TypedGettersLookWhereTheyShould) {
    KFbxNode* node = KFbxNode::Create(manager, "node");
    KFbxCamera* camera = KFbxCamera::Create(manager, "camera");
    KFbxMesh* mesh = Mesh("mesh");
    // The camera is attached first and is therefore the default at index 0; the mesh at index 1 is
    // not.
    node->AddNodeAttribute(camera);
    node->AddNodeAttribute(mesh);
    EXPECT_EQ(node->GetCamera(), camera);
    EXPECT_EQ(node->GetMesh(), mesh) << "a mesh need not be the default";
    // GetGeometry looks at the default only. That is the camera here, so the attached mesh is not
    // returned, although GetMesh finds it.
    EXPECT_EQ(node->GetGeometry(), nullptr);
    EXPECT_EQ(node->GetLight(), nullptr);
    node->SetDefaultNodeAttributeIndex(1);
    EXPECT_EQ(node->GetCamera(), nullptr) << "a camera must be the default";
    // With the mesh as default the same getter returns it. GetMesh gives the same result either
    // way.
    EXPECT_EQ(static_cast<KFbxObject*>(node->GetGeometry()), mesh);
    EXPECT_EQ(node->GetMesh(), mesh);
    EXPECT_EQ(node->GetNurb(), nullptr);
    KFbxSkeleton* bone = KFbxSkeleton::Create(manager, "bone");
    KFbxNode* boneNode = KFbxNode::Create(manager, "boneNode");
    boneNode->SetNodeAttribute(bone);
    EXPECT_EQ(boneNode->GetSkeleton(), bone);
    // For a skeleton the node does not report the name of the class: a newly made bone reads as
    // "Root".
    EXPECT_EQ(boneNode->GetTypeName(), "Root");
}

TEST_F(KFbxNodeTest, MaterialsTargetsAndState) {
    KFbxNode* node = KFbxNode::Create(manager, "node");
    auto* wood = static_cast<KFbxSurfaceMaterial*>(
        manager->CreateObject(KFbxSurfaceMaterial::ClassId, "wood"));
    auto* stone = static_cast<KFbxSurfaceMaterial*>(
        manager->CreateObject(KFbxSurfaceMaterial::ClassId, "stone"));
    // AddMaterial returns the index the material got, and -1 for one that is attached already, so
    // a result below 0 means that nothing was added.
    EXPECT_EQ(node->AddMaterial(wood), 0);
    EXPECT_EQ(node->AddMaterial(stone), 1);
    EXPECT_EQ(node->AddMaterial(wood), -1);
    EXPECT_EQ(node->GetMaterialIndex("stone"), 1);
    // The lookup by name is case-sensitive.
    EXPECT_EQ(node->GetMaterialIndex("Stone"), -1);
    EXPECT_EQ(node->GetMaterial(2), nullptr);
    node->RemoveAllMaterials();
    EXPECT_EQ(node->GetMaterialCount(), 0);

    KFbxNode* target = KFbxNode::Create(manager, "target");
    KFbxNode* other = KFbxNode::Create(manager, "other");
    // A second SetTarget replaces the first target. The count of sources on LookAtProperty proves
    // it: one that only added would leave 2, and GetTarget alone might hide that.
    EXPECT_TRUE(node->SetTarget(target));
    EXPECT_TRUE(node->SetTarget(other));
    EXPECT_EQ(node->GetTarget(), other);
    EXPECT_EQ(node->LookAtProperty.GetSrcObjectCountAny(), 1);
    // The up target is kept apart from the target, so a node can serve as the one while another
    // serves as the other.
    EXPECT_TRUE(node->SetTargetUp(target));
    EXPECT_EQ(node->GetTargetUp(), target);
    EXPECT_TRUE(node->SetTarget(nullptr));
    EXPECT_EQ(node->GetTarget(), nullptr);
    node->SetPostTargetRotation(KFbxVector4(1, 2, 3));
    EXPECT_EQ(node->GetPostTargetRotation()[2], 3.0);

    // One call changes two properties: Visibility, whose value drops to 0.0, and Show, which turns
    // false.
    node->SetVisibility(false);
    EXPECT_FALSE(node->GetVisibility());
    EXPECT_EQ(node->GetVisibilityValue(), 0.0);
    EXPECT_FALSE(node->Show.GetBoolValue());
    node->SetInheritType(2);
    int inherit = 0;
    node->GetInheritType(inherit);
    EXPECT_EQ(inherit, 2);
    // The inherit type is held in the transform data as well as in the property; the two must
    // agree after a write.
    EXPECT_EQ(node->GetTransformData()->mInheritType, 2);
    node->SetRotationActive(true);
    EXPECT_TRUE(node->GetRotationActive());
    // The flag has to reach the limits object too, so code that reads only the limits sees the
    // same state.
    EXPECT_TRUE(node->GetLimits().GetRotationActive());

    node->AddPendingChildName("child");
    EXPECT_EQ(node->GetPendingChildCount(), 1);
    EXPECT_STREQ(node->GetPendingChildName(0), "child");
    // One name is pending, so index 1 is past the end and gives null.
    EXPECT_EQ(node->GetPendingChildName(1), nullptr);
    node->AddCharacterLink(target, 1, 0, 2);
    node->AddCharacterLink(target, 3, 2, 0);
    // A link is found by its node and its three numbers together. The second link added has index
    // 1; the same numbers with a null node match nothing.
    EXPECT_EQ(node->FindCharacterLink(target, 3, 2, 0), 1);
    EXPECT_EQ(node->FindCharacterLink(nullptr, 3, 2, 0), -1);
    // The result is the index the link had before it was removed, here 0.
    EXPECT_EQ(node->RemoveCharacterLink(target, 1, 0, 2), 0);
    EXPECT_EQ(node->FindCharacterLink(target, 3, 2, 0), 0) << "later links move down";
}

TEST_F(KFbxNodeTest, WritesClearTheCachesAndReachTheEvaluator) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* node = KFbxNode::Create(manager, "node");
    scene->GetRootNode()->AddChild(node);
    // Besides its place in the tree the node is connected to the scene itself, whose evaluator is
    // the one watched here.
    scene->RootProperty.ConnectSrcObject(node);
    // The cast relies on the scene having the evaluator of the test doubles, which records the
    // nodes it is told to invalidate.
    auto* evaluator = static_cast<TestEvaluator*>(scene->GetEvaluator());
    ASSERT_NE(evaluator, nullptr);
    KFbxNodeTransformCache& cache = node->GetTransformCache(0);
    KFbxNodeTransformCache& second = node->GetTransformCache(1);
    // Marks both caches as fully valid first, because only a flag that was true can show that a
    // write cleared it.
    for (KFbxNodeTransformCache* c : {&cache, &second})
        c->mTranslationValid = c->mRotationValid = c->mScalingValid = c->mComposedValid = true;

    const double angles[3] = {10, 20, 30};
    // A rotation write clears the rotation flag and the composed one, which depends on rotation.
    // Translation and scaling stay valid and need not be computed again.
    node->LclRotation.Set(angles, eFbxVector);
    EXPECT_TRUE(cache.mTranslationValid);
    EXPECT_FALSE(cache.mRotationValid);
    EXPECT_TRUE(cache.mScalingValid);
    EXPECT_FALSE(cache.mComposedValid);
    EXPECT_TRUE(second.mRotationValid) << "the first cache only";
    // Set again so that the next write can be seen to leave it alone: visibility has no part in
    // the transform.
    cache.mComposedValid = true;
    const double hidden = 0.0;
    node->Visibility.Set(&hidden, eFbxNumber);
    EXPECT_TRUE(cache.mComposedValid);
    // One entry for each of the two writes. The visibility write reaches the evaluator even though
    // it clears no transform cache.
    EXPECT_EQ(evaluator->invalidated, (std::vector<KFbxNode*>{node, node}));
}

// Caches read as empty whether they were asked for before or after the writes, and a copy
// empties them.
TEST_F(KFbxNodeTest, CachesStartEmptyAndACopyEmptiesThem) {
    KFbxNode* node = KFbxNode::Create(manager, "node");
    KFbxNode* source = KFbxNode::Create(manager, "source");
    const double angles[3] = {10, 20, 30};
    // The caches have not been asked for yet, so this write comes before them and must neither
    // fail nor leave them looking valid.
    node->LclRotation.Set(angles, eFbxVector);
    for (int set : {0, 1}) {
        const KFbxNodeTransformCache& cache = node->GetTransformCache(set);
        EXPECT_FALSE(cache.mTranslationValid || cache.mRotationValid || cache.mScalingValid ||
                     cache.mComposedValid);
        EXPECT_EQ(node->GetMatrixCache(set).mStamp, KFbxNodeMatrixCache::EMPTY);
    }
    // Compares addresses: a later call returns the same object, so a reference taken from it can
    // be held, as the previous test does across writes.
    EXPECT_EQ(&node->GetTransformCache(1), &node->GetTransformCache(1)) << "kept once made";
    for (int set : {0, 1}) {
        KFbxNodeTransformCache& cache = node->GetTransformCache(set);
        cache.mTranslationValid = cache.mComposedValid = true;
        // Makes both sets look filled, so that the copy has something to empty. Values computed
        // from the old data would otherwise outlive it.
        node->GetMatrixCache(set).mStamp = 7;
    }
    node->Copy(*source);
    for (int set : {0, 1}) {
        EXPECT_FALSE(node->GetTransformCache(set).mTranslationValid);
        EXPECT_FALSE(node->GetTransformCache(set).mComposedValid);
        EXPECT_EQ(node->GetMatrixCache(set).mStamp, KFbxNodeMatrixCache::EMPTY);
    }
}

// A node of a class derived from the node's, which counts the writes it is told of.
class WatchedNode : public KFbxNode {
public:
    // Filled in by the test that registers the class. Objects of this type must not be made before
    // that, since GetClassId returns this value.
    static inline KFbxClassId ClassId;
    KFbxClassId GetClassId() const override { return ClassId; }
    WatchedNode(KFbxSdkManager* manager, const char* name) : KFbxNode(manager, name) {}
    // Counts only what is reported after a write, then passes every event on, so the node's own
    // handling still runs and its result is the one returned.
    bool OnPropertyEvent(int kind, const KFbxProperty& property) override {
        if (kind == eAfterWrite) ++writes;
        return KFbxNode::OnPropertyEvent(kind, property);
    }
    // Writes made while the KFbxNode constructor runs are not counted, because virtual calls then
    // stay in the base class. The count covers what comes after construction.
    int writes = 0;
};

// The first node made after the last one of its class went takes up the kept defaults, and
// from the second such node on is only told what the writes would tell it: each ends with the
// change count the writes leave, and a derived class that acts on writes is still told each.
TEST_F(KFbxNodeTest, FirstNodesOverKeptDefaultsEndAsTheirWritesWouldLeaveThem) {
    // Registration comes before the loop because the list below copies the class id.
    WatchedNode::ClassId =
        manager->RegisterClass("WatchedNode", KFbxNode::ClassId, &KFbxCreate<WatchedNode>);
    for (const KFbxClassId& classId : {KFbxNode::ClassId, WatchedNode::ClassId}) {
        // Makes one node and destroys it at once, which leaves the class without a living node of
        // its own but with its defaults.
        manager->CreateObject(classId, "made")->Destroy();
        int changes = -1, writes = -1;
        // Round 0 makes the first node over the kept defaults; rounds 1 and 2 make the later ones,
        // which must end with the same numbers.
        for (int round = 0; round < 3; ++round) {
            KFbxObject* node = manager->CreateObject(classId, "again");
            // Only the watched class has a counter of its own; for a plain node the change count
            // stands in, and the second comparison then repeats the first.
            const int told = classId == WatchedNode::ClassId
                                 ? static_cast<WatchedNode*>(node)->writes
                                 : node->GetChangeCount();
            if (round == 0) {
                changes = node->GetChangeCount();
                writes = told;
                // Without this check the rounds would also agree if no write were ever reported,
                // as 0 equals 0.
                EXPECT_GT(writes, 1) << classId.GetName();
            }
            EXPECT_EQ(node->GetChangeCount(), changes) << classId.GetName() << " round " << round;
            EXPECT_EQ(told, writes) << classId.GetName() << " round " << round;
            // Destroyed before the next round, so that each node is made while no other of its
            // class is alive.
            node->Destroy();
        }
    }
}

TEST_F(KFbxNodeTest, ChangeCountsAddTheParents) {
    KFbxNode* parent = KFbxNode::Create(manager, "parent");
    KFbxNode* child = KFbxNode::Create(manager, "child");
    parent->AddChild(child);
    const double value = 4.0;
    parent->AxisLen.Set(&value, eFbxNumber);
    child->AxisLen.Set(&value, eFbxNumber);
    // The child gets two writes and the parent one, so neither count is left untouched before the
    // sums are compared.
    child->RotationStiffnessX.Set(&value, eFbxNumber);
    // The argument 1 adds the count of the parent, which is asked with 1 too, so the sum goes on
    // up through the ancestors.
    EXPECT_EQ(child->GetChangeCount(1), child->GetChangeCount(0) + parent->GetChangeCount(1));
    // Shows that the parent really adds something; the sum above would also hold if its count were
    // 0.
    EXPECT_NE(child->GetChangeCount(1), child->GetChangeCount(0));
}

TEST_F(KFbxNodeTest, ClonesKeepTheDataOfANewNodeAndCopiesTakeEverything) {
    KFbxNode* node = KFbxNode::Create(manager, "node");
    const double t[3] = {1, 2, 3};
    node->LclTranslation.Set(t, eFbxVector);
    // Pivots, culling type and shading are set besides a property value, because clones and copies
    // treat them differently below.
    node->SetRotationPivot(KFbxNode::eSOURCE_SET, KFbxVector4(4, 5, 6));
    node->SetCullingType(KFbxNode::eCULLING_ON_CW);
    node->SetShading(5);
    node->AddNodeAttribute(KFbxCamera::Create(manager, "camera"));
    node->AddChild(KFbxNode::Create(manager, "child"));

    KFbxNode* container = KFbxNode::Create(manager, "container");
    KFbxNode* reference = node->CloneNode(container, KFbxObject::eReferenceClone);
    ASSERT_NE(reference, nullptr);
    // A reference clone shows the property values of its source, but its pivots, attributes and
    // children are those of a new node. Its parent is the container passed in.
    EXPECT_EQ(reference->LclTranslation.GetDouble3().mData[2], 3.0);
    EXPECT_EQ(reference->GetRotationPivot(0)[0], 0.0) << "pivots of a new node";
    EXPECT_EQ(reference->GetNodeAttributeCount(), 0);
    EXPECT_EQ(reference->GetChildCount(), 0);
    EXPECT_EQ(reference->GetParent(), container);
    KFbxNode* deep = node->CloneNode(nullptr, KFbxObject::eDeepClone);
    // Here the translation reads 0 although the source has 3: the deep clone takes over the name,
    // but not this value.
    EXPECT_EQ(deep->LclTranslation.GetDouble3().mData[2], 0.0) << "default values";
    EXPECT_STREQ(deep->GetName(), "node");
    // A clone type of 3 gives null, so the result of Clone has to be checked before use.
    EXPECT_EQ(node->Clone(nullptr, 3), nullptr);

    KFbxNode* copy = KFbxNode::Create(manager, "copy");
    copy->Copy(*node);
    EXPECT_STREQ(copy->GetName(), "node");
    EXPECT_EQ(copy->LclTranslation.GetDouble3().mData[1], 2.0);
    EXPECT_EQ(copy->GetRotationPivot(0)[2], 6.0);
    EXPECT_EQ(copy->GetCullingType(), KFbxNode::eCULLING_ON_CW);
    EXPECT_EQ(copy->GetShading(), 5);
    ASSERT_NE(copy->GetCamera(), nullptr);
    // The copy has a camera of its own, so changing or destroying one node's attribute does not
    // touch the other's.
    EXPECT_NE(copy->GetCamera(), node->GetCamera()) << "attributes are cloned";
    // Children are not copied: the source has one, the copy has none.
    EXPECT_EQ(copy->GetChildCount(), 0);
    copy->Copy(*KFbxNull::Create(manager, "null"));
    EXPECT_STREQ(copy->GetName(), "node") << "another class changes nothing";
}

TEST_F(KFbxNodeTest, ADestroyedNodeLeavesPosesAndItsScene) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* node = KFbxNode::Create(manager, "node");
    scene->GetRootNode()->AddChild(node);
    KFbxPose* pose = KFbxPose::Create(manager, "bind");
    scene->RootProperty.ConnectSrcObject(pose);
    // The pose holds the root at index 0 and the node at index 1, so destroying the node must drop
    // the second entry and keep the first.
    pose->Add(scene->GetRootNode(), KFbxMatrix());
    pose->Add(node, KFbxMatrix());
    node->Destroy();
    // Stops the test on a wrong count, since the next line reads entry 0.
    ASSERT_EQ(pose->GetCount(), 1);
    EXPECT_EQ(pose->GetNode(0), scene->GetRootNode());
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
    // Destroying the root has to clear the scene's own pointer as well as the last entry of the
    // pose.
    scene->GetRootNode()->Destroy();
    EXPECT_EQ(scene->GetRootNode(), nullptr) << "no pointer to a destroyed root";
    EXPECT_EQ(pose->GetCount(), 0);
}

TEST_F(KFbxNodeTest, AnimationIntervalWidensOnly) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* node = KFbxNode::Create(manager, "node");
    KFbxNode* child = KFbxNode::Create(manager, "child");
    node->AddChild(child);
    scene->RootProperty.ConnectSrcObject(node);
    scene->RootProperty.ConnectSrcObject(child);
    // The times are passed in and out: they come in as a range that the call may only extend, here
    // 100 to 200.
    KTime start(100), stop(200);
    EXPECT_FALSE(node->GetAnimationInterval(start, stop)) << "no stack";
    TestStack* stack = AddStack(scene, "Take 001");
    EXPECT_FALSE(node->GetAnimationInterval(start, stop)) << "no animation";
    // A call that returns false leaves the range as it was.
    EXPECT_EQ(start.Get(), 100);
    // The curve node hangs on the child, not on the node that is asked, so a true result proves
    // that children are searched. The true argument has the missing curve node made.
    auto* curveNode =
        static_cast<TestCurveNode*>(child->LclTranslation.GetCurveNode(LayerOf(stack), true));
    ASSERT_NE(curveNode, nullptr);
    curveNode->animated = true;
    curveNode->intervalStart = KTime(50);
    curveNode->intervalStop = KTime(150);
    EXPECT_TRUE(node->GetAnimationInterval(start, stop));
    // The range 100 to 200 joined with 50 to 150 gives 50 to 200: the earlier start is taken, and
    // the later stop is kept.
    EXPECT_EQ(start.Get(), 50);
    EXPECT_EQ(stop.Get(), 200) << "never narrowed";
    // The last argument is a layer index, and 1 asks for a second layer in the stack; a missing
    // one counts as no animation.
    EXPECT_FALSE(node->GetAnimationInterval(start, stop, stack, 1)) << "no second layer";
}

TEST_F(KFbxNodeTest, AChildlessNodeIsRefusedOnlyAsItsOwnChild) {
    // top -> middle -> leaf, and middle below a second parent; "attributed" has a source that
    // is not a node.
    KFbxNode* top = KFbxNode::Create(manager, "top");
    KFbxNode* middle = KFbxNode::Create(manager, "middle");
    KFbxNode* leaf = KFbxNode::Create(manager, "leaf");
    KFbxNode* second = KFbxNode::Create(manager, "second");
    KFbxNode* attributed = KFbxNode::Create(manager, "attributed");
    ASSERT_TRUE(top->AddChild(middle));
    ASSERT_TRUE(middle->AddChild(leaf));
    ASSERT_TRUE(second->RootProperty.ConnectSrcObject(middle));
    // The null object is a source of this node without being a node, so "attributed" has a
    // connection below it and still counts as childless.
    ASSERT_TRUE(attributed->RootProperty.ConnectSrcObject(KFbxNull::Create(manager, "null")));
    // The rows run in order on one tree, and an accepted row changes it for those that follow.
    // After {leaf, attributed} the attributed node hangs below leaf; after the last row second
    // hangs below top.
    const struct {
        KFbxNode* parent;
        KFbxNode* child;
        bool refused;
    } cases[] = {
        {leaf, leaf, true},  // childless, the parent itself
        {attributed, attributed, true},
        {leaf, middle, true},       // has children, an ancestor
        {leaf, top, true},          // ancestor along the first parent
        {leaf, second, true},       // ancestor along the second parent
        {leaf, attributed, false},  // no node below it
        {middle, top, true},
        {top, second, false},  // has children, not an ancestor
    };
    for (const auto& c : cases) {
        // Taken before the attempt, because a refused child must keep its parent: the check has to
        // come before the old link is cut. For top it is null.
        KFbxNode* oldParent = c.child->GetParent();
        EXPECT_EQ(c.parent->AddChild(c.child), !c.refused)
            << c.parent->GetName() << " <- " << c.child->GetName();
        if (c.refused) {
            EXPECT_EQ(c.parent->GetLastErrorID(), KFbxNode::eCYCLIC_GRAPH);
            EXPECT_EQ(c.child->GetParent(), oldParent);
            // The connection itself is refused as well.
            EXPECT_FALSE(c.parent->RootProperty.ConnectSrcObject(c.child));
        } else {
            // Both accepted children had no parent before, so the parent reported now is the one
            // that just took them.
            EXPECT_EQ(c.child->GetParent(), c.parent);
        }
    }
}

}  // namespace
}  // namespace QOR::Fbx
