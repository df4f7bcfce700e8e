// Scenes built in code for the round trips of the FBX writers: the parametric geometries
// (a NURBS surface, an older-form NURBS, a patch, and a trimmed surface with its boundary and
// curve) and a rig (a skinned mesh with a bind and a rest pose, a character with a control
// set plug, one constraint of each kind, a selection set, a binding table, a generic node and
// scene information with a thumbnail).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxControlSetPlug.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxBindingTableEntry.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxBoundary.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsCurve.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxTrimNurbsSurface.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxContainer.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSelectionSet.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "support/FbxFbx7Scenes.h"

namespace QOR::Fbx::Test {

// Gives control point i the value (i, i % 3, -i, 1 + i % 2), so that points which are lost or
// swapped on the way through a file no longer compare equal: point 5 becomes (5, 2, -5, 2). The
// fourth component is the weight, and because it alternates between 1 and 2 the geometry is
// rational. The points must exist already, so call this after InitControlPoints.
inline void FillGrid(KFbxGeometry& geometry) {
    KFbxVector4* points = geometry.GetControlPoints();
    for (int i = 0; i < geometry.GetControlPointsCount(); ++i)
        points[i] = KFbxVector4(i, i % 3, -i, 1 + (i % 2));
}

// Picks by position among the scene's source objects of class T. The class filter is what makes
// the static_cast valid, and a null result stays null through it, so callers assert on the result
// before they use it.
template <typename T> inline T* First(KFbxScene* scene, int index = 0) {
    return static_cast<T*>(scene->RootProperty.GetSrcObject(T::ClassId, index));
}

// Hangs four geometries under the root, one node for each, with forms, orders and flags that
// differ between U and V where a mix-up would otherwise pass unseen. ExpectParametricGeometry
// repeats these numbers as literals, so a value changed here has to be changed there too.
inline KFbxScene* BuildNurbsScene(KFbxSdkManager* manager) {
    KFbxScene* scene = KFbxScene::Create(manager, "nurbs");
    // The attribute is reached through its node, and the node through the scene's root. The node
    // names matter: the check finds the first surface by "SurfaceNode".
    const auto place = [&](const char* name, KFbxNodeAttribute* attribute) {
        KFbxNode* node = KFbxNode::Create(manager, name);
        scene->GetRootNode()->AddChild(node);
        node->SetNodeAttribute(attribute);
    };
    KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(manager, "Surface");
    surface->SetOrder(4, 3);
    surface->InitControlPoints(4, KFbxNurbsGrid::eOPEN, 3, KFbxNurbsGrid::ePERIODIC);
    FillGrid(*surface);
    // An open direction has count + order knots, here 4 + 4 = 8, so the values run from 0 to 7 and
    // the check reads the last one, knot 7.
    for (int i = 0; i < surface->GetUKnotCount(); ++i) surface->GetUKnotVector()[i] = i;
    surface->SetFlipNormals(true);
    place("SurfaceNode", surface);

    KFbxNurb* nurb = KFbxNurb::Create(manager, "Nurb");
    nurb->SetOrder(3, 3);
    nurb->InitControlPoints(3, KFbxNurbsGrid::eCLOSED, 3, KFbxNurbsGrid::eOPEN);
    FillGrid(*nurb);
    // The multiplicity of one knot is raised to 2 so that the vector holds a value the check can
    // recognise after reading.
    nurb->GetUMultiplicityVector()[1] = 2;
    place("NurbNode", nurb);

    KFbxPatch* patch = KFbxPatch::Create(manager, "Patch");
    patch->InitControlPoints(3, KFbxPatch::eBSPLINE, 2, KFbxPatch::eBEZIER);
    FillGrid(*patch);
    // FillGrid leaves weight 2 on the odd points; the patch is meant to carry weight 1 throughout,
    // so the fourth component is overwritten after the fill. Doing it before the fill would have
    // no effect.
    for (int i = 0; i < patch->GetControlPointsCount(); ++i) patch->GetControlPoints()[i][3] = 1;
    // Closed in U and open in V, then capped at one end of V: the check expects the second
    // argument of SetVCapped to come back as the top cap.
    patch->SetClosed(true, false);
    patch->SetVCapped(false, true);
    place("PatchNode", patch);

    KFbxTrimNurbsSurface* trim = KFbxTrimNurbsSurface::Create(manager, "Trim");
    KFbxNurbsSurface* untrimmed = KFbxNurbsSurface::Create(manager, "Untrimmed");
    untrimmed->SetOrder(2, 2);
    untrimmed->InitControlPoints(2, KFbxNurbsGrid::eOPEN, 2, KFbxNurbsGrid::eOPEN);
    FillGrid(*untrimmed);
    // The trimmed surface holds its geometry by connections: the untrimmed surface is a source of
    // the trim, the curve a source of the boundary, and the boundary is added to the trim. The
    // check follows the same path back through GetNurbsSurface, GetBoundary and GetCurve.
    trim->RootProperty.ConnectSrcObject(untrimmed);
    KFbxBoundary* boundary = KFbxBoundary::Create(manager, "Boundary");
    KFbxNurbsCurve* curve = KFbxNurbsCurve::Create(manager, "Curve");
    curve->SetOrder(3);
    curve->InitControlPoints(4, KFbxNurbsCurve::ePERIODIC);
    FillGrid(*curve);
    // The periodic curve has 4 + 2 * 3 - 1 = 9 knots, so the last one, knot 8, is 0.5 * 8 = 4.0.
    // Steps of a half are exact in a double, which allows a comparison for equality.
    for (int i = 0; i < curve->GetKnotCount(); ++i) curve->GetKnotVector()[i] = 0.5 * i;
    boundary->RootProperty.ConnectSrcObject(curve);
    trim->AddBoundary(boundary);
    trim->SetFlipNormals(true);
    place("TrimNode", trim);
    // These three have no node of their own and hang below the trim, so they are connected to the
    // scene directly as well.
    for (KFbxObject* object : {static_cast<KFbxObject*>(untrimmed),
                               static_cast<KFbxObject*>(boundary), static_cast<KFbxObject*>(curve)})
        scene->RootProperty.ConnectSrcObject(object);
    return scene;
}

// Starts from the identity of a default matrix and puts the movement in row 3, the row vector
// layout, in which the translation is the last row and not the last column.
inline KFbxMatrix Translated(double x, double y, double z) {
    KFbxMatrix matrix;
    matrix.Set(3, 0, x);
    matrix.Set(3, 1, y);
    matrix.Set(3, 2, z);
    return matrix;
}

// Returns the first object of class T with this exact name, in connection order, or null when
// there is none. Only objects connected to the scene are seen. T may be a base class: the rig
// check looks up constraints of different kinds as KFbxConstraint.
template <typename T> inline T* Find(KFbxScene* scene, const char* name) {
    for (int i = 0; i < scene->RootProperty.GetSrcObjectCount(T::ClassId); ++i) {
        T* object = static_cast<T*>(scene->RootProperty.GetSrcObject(T::ClassId, i));
        if (std::string(object->GetName()) == name) return object;
    }
    return nullptr;
}

// Objects are created by the manager and then connected to the scene, since Find and First look
// only among the scene's sources. ExpectRigObjects relies on the names, weights and slot numbers
// used here.
inline KFbxScene* BuildRigScene(KFbxSdkManager* manager) {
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
    // Two clusters with different link modes, so that a mode that is lost or fixed to one value
    // can be told apart.
    const struct {
        KFbxNode* bone;
        int mode;
    } bones[] = {{hips, KFbxCluster::eNORMALIZE}, {spine, KFbxCluster::eTOTAL1}};
    for (const auto& bone : bones) {
        KFbxCluster* cluster = KFbxCluster::Create(manager, bone.bone->GetName());
        cluster->SetLink(bone.bone);
        cluster->SetLinkMode(bone.mode);
        cluster->SetUserData("id", "data");
        // The hips take points 0 and 1, the spine points 2 and 3, so no point is shared between
        // the clusters. Unequal weights, 0.25 and 0.75, show whether indices and weights stay
        // paired.
        cluster->AddControlPointIndex(bone.mode == 0 ? 0 : 2, 0.25);
        cluster->AddControlPointIndex(bone.mode == 0 ? 1 : 3, 0.75);
        cluster->SetTransformMatrix(Translated(1, 2, 3));
        cluster->SetTransformLinkMatrix(Translated(0, bone.mode, 0));
        // The parent matrix is optional. Setting it for the nonzero mode alone gives one cluster
        // with it and one without, so both cases are covered.
        if (bone.mode) cluster->SetTransformParentMatrix(Translated(4, 0, 0));
        skin->RootProperty.ConnectSrcObject(cluster);
    }
    KFbxPose* bind = KFbxPose::Create(manager, "BindPose");
    bind->SetIsBindPose(true);
    bind->Add(body, Translated(0, 0, 0));
    bind->Add(hips, Translated(0, 0, 0));
    bind->Add(spine, Translated(0, 1, 0));
    KFbxPose* rest = KFbxPose::Create(manager, "RestPose");
    // The last argument tells whether the matrix is local to the parent. The rest pose mixes both
    // kinds, a global one for the root and a local one for the spine.
    rest->Add(root, Translated(0, 0, 0), false);
    rest->Add(spine, Translated(0, 5, 0), true);
    for (KFbxObject* object : {static_cast<KFbxObject*>(skin), static_cast<KFbxObject*>(bind),
                               static_cast<KFbxObject*>(rest)})
        scene->RootProperty.ConnectSrcObject(object);
    // Runs after the clusters have been connected to the skin, because the count comes from the
    // skin.
    for (int b = 0; b < skin->GetClusterCount(); ++b)
        scene->RootProperty.ConnectSrcObject(skin->GetCluster(b));

    // A selection set of some vertices of the body and the whole hips; a binding table.
    KFbxSelectionSet* set = KFbxSelectionSet::Create(manager, "Picked");
    KFbxSelectionNode* picked = KFbxSelectionNode::Create(manager, "BodyPoints");
    picked->mVertexIndexArray = {0, 2};
    // The body belongs to the selection node and not to the set, while the hips are connected to
    // the set itself. Reading the set must therefore give one node and one direct object.
    picked->RootProperty.ConnectSrcObject(body);
    set->RootProperty.ConnectSrcObject(picked);
    set->RootProperty.ConnectSrcObject(hips);
    KFbxBindingTable* table = KFbxBindingTable::Create(manager, "Bindings");
    for (const char* name : {"diffuse", "specular"}) {
        KFbxBindingTableEntry* entry = table->AddNewEntry();
        entry->SetSource(name);
        // The flag selects the side of the entry: true sets the type of the source, false that of
        // the destination.
        entry->SetEntryType("FbxPropertyEntry", true);
        entry->SetDestination((std::string("shader.") + name).c_str());
        entry->SetEntryType("FbxSemanticEntry", false);
    }
    KFbxGenericNode* generic = KFbxGenericNode::Create(manager, "Helper");
    const double scale = 2.5;
    // Set takes an untyped address along with a type code, so the variable must be a double to
    // match eFbxNumber.
    UserProperty(generic, DTNumber, "Scale", false).Set(&scale, eFbxNumber);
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
    // Only the upper limit of axis 1 is switched on, with 45 as its value. The check also looks at
    // the lower limit's flag, which must stay off.
    link.mRLimitsMaxActive[1] = true;
    link.mRLimitsMax = KFbxVector4(0, 45, 0);
    character->SetCharacterLink(0, link, true);
    // A slot with a template name and no node: such a link must survive the round trip too.
    KFbxCharacterLink named;
    named.mTemplateName = "LeftThumbTemplate";
    character->SetCharacterLink(37, named, false);
    plug->FindProperty("Hips").ConnectSrcObject(hips);
    plug->FindProperty("HipsEffector").ConnectSrcObject(spine);
    character->RootProperty.ConnectSrcObject(plug);

    // The order fixes the names: the position constraint becomes Constraint0, the custom one
    // Constraint6.
    const KFbxClassId* kinds[] = {
        &KFbxConstraintPosition::ClassId,      &KFbxConstraintRotation::ClassId,
        &KFbxConstraintScale::ClassId,         &KFbxConstraintParent::ClassId,
        &KFbxConstraintSingleChainIK::ClassId, &KFbxConstraintAim::ClassId,
        &KFbxConstraintCustom::ClassId,
    };
    int n = 0;
    for (const KFbxClassId* kind : kinds) {
        // The name takes n before the increment, and the lines below see it after: Constraint0
        // gets offset 1 and weight 10, Constraint6 offset 7 and weight 70.
        auto* constraint = KFbxConstraint::Cast(
            manager->CreateObject(*kind, ("Constraint" + std::to_string(n++)).c_str()));
        scene->RootProperty.ConnectSrcObject(constraint);
        constraint->SetOffset(KFbxVector4(n, 0, 0));
        const double weight = 10.0 * n;
        constraint->FindProperty("Weight").Set(&weight, eFbxNumber);
        if (constraint->GetConstraintSourceCount() == 0 && !constraint->GetConstrainedObject()) {
            // Kinds without a property of this name give an invalid one and are left as they are.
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
    // Format and size are set first because the byte count follows from them.
    std::vector<uint8_t> pixels(size_t(thumbnail->GetSizeInBytes()));
    // The cast wraps modulo 256, so pixel byte 37 holds 259 - 256 = 3.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    thumbnail->SetThumbnailImage(pixels.data());
    info->SetSceneThumbnail(thumbnail);
    scene->SetDocumentInfo(info);

    // Find works here because the loop has already connected the constraint to the scene. Two
    // sources on one property test that a list of connections is kept, not just a single one.
    auto* position = Find<KFbxConstraintPosition>(scene, "Constraint0");
    position->FindProperty("Constrained Object").ConnectSrcObject(body);
    position->FindProperty("Source").ConnectSrcObject(hips);
    position->FindProperty("Source").ConnectSrcObject(spine);
    return scene;
}

// What a reader gives back of the parametric scene (BuildNurbsScene).
inline void ExpectParametricGeometry(KFbxScene* read) {
    // The scene holds two NURBS surfaces, this one and the untrimmed one, so it is fetched through
    // its node; First could return either. The ASSERT lines leave only this function when they
    // fail, and the calling test goes on unless it checks for fatal failures.
    auto* surface = KFbxCast<KFbxNurbsSurface>(
        read->GetRootNode()->FindChild("SurfaceNode")->GetNodeAttribute());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetUCount(), 4);
    EXPECT_EQ(surface->GetVForm(), KFbxNurbsGrid::ePERIODIC);
    EXPECT_EQ(surface->GetVOrder(), 3);
    EXPECT_TRUE(surface->GetFlipNormals());
    EXPECT_EQ(surface->GetControlPoints()[5], KFbxVector4(5, 2, -5, 2));
    EXPECT_EQ(surface->GetUKnotVector()[7], 7.0);
    auto* nurb = First<KFbxNurb>(read);
    ASSERT_NE(nurb, nullptr);
    EXPECT_EQ(nurb->GetUForm(), KFbxNurbsGrid::eCLOSED);
    EXPECT_EQ(nurb->GetUMultiplicityVector()[1], 2);
    EXPECT_EQ(nurb->GetControlPoints()[4], KFbxVector4(4, 1, -4, 2));
    auto* patch = First<KFbxPatch>(read);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetPatchUType(), KFbxPatch::eBSPLINE);
    EXPECT_EQ(patch->GetPatchVType(), KFbxPatch::eBEZIER);
    EXPECT_TRUE(patch->GetUClosed());
    EXPECT_TRUE(patch->GetVCappedTop());
    EXPECT_EQ(patch->GetControlPoints()[4], KFbxVector4(4, 1, -4, 1));
    auto* trim = First<KFbxTrimNurbsSurface>(read);
    ASSERT_NE(trim, nullptr);
    EXPECT_TRUE(trim->GetFlipNormals());
    ASSERT_NE(trim->GetNurbsSurface(), nullptr);
    ASSERT_EQ(trim->GetBoundaryCount(0), 1);
    const KFbxNurbsCurve* curve = trim->GetBoundary(0, 0)->GetCurve(0);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetForm(), KFbxNurbsCurve::ePERIODIC);
    EXPECT_TRUE(curve->IsRational());
    ASSERT_EQ(curve->GetKnotCount(), 4 + 2 * 3 - 1);
    EXPECT_EQ(curve->GetKnotVector()[8], 4.0);
}

// What a reader gives back of the character, constraints, selection set, generic node and
// binding table of the rig scene (BuildRigScene).
inline void ExpectRigObjects(KFbxScene* read) {
    auto* character = KFbxCast<KFbxCharacter>(read->GetCharacter(0));
    ASSERT_NE(character, nullptr);
    KFbxCharacterLink link;
    ASSERT_TRUE(character->GetCharacterLink(0, &link));
    ASSERT_NE(link.mNode, nullptr);
    EXPECT_STREQ(link.mNode->GetName(), "Hips");
    EXPECT_EQ(link.mOffsetT, KFbxVector4(1, 2, 3));
    EXPECT_EQ(link.mOffsetS, KFbxVector4(2, 2, 2));
    EXPECT_TRUE(link.mHasRotSpace);
    EXPECT_EQ(link.mPreRotation[2], 90.0);
    EXPECT_EQ(link.mRotOrder, 3);
    EXPECT_TRUE(link.mRLimitsMaxActive[1]);
    EXPECT_FALSE(link.mRLimitsMinActive[1]);
    EXPECT_EQ(link.mRLimitsMax[1], 45.0);
    // The same link variable is filled again, so values from slot 0 must not be relied on after
    // this call.
    ASSERT_TRUE(character->GetCharacterLink(37, &link));
    EXPECT_EQ(link.mTemplateName, KString("LeftThumbTemplate"));
    for (int n = 0; n < 7; ++n) {
        // Weights were set from the count after its increment, hence n + 1.
        auto* constraint = Find<KFbxConstraint>(read, ("Constraint" + std::to_string(n)).c_str());
        ASSERT_NE(constraint, nullptr) << n;
        EXPECT_EQ(constraint->FindProperty("Weight").GetDoubleValue(), 10.0 * (n + 1));
    }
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
    // Entries keep the order in which they were added, so entry 1 is "specular".
    EXPECT_STREQ(table->GetEntry(1).GetDestination(), "shader.specular");
    EXPECT_STREQ(table->GetEntry(1).GetEntryType(false), "FbxSemanticEntry");
}

}  // namespace QOR::Fbx::Test
