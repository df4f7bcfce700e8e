// The COLLADA writer's documents as the Assimp library reads them: a scene built with the FBX
// toolkit (a hierarchy with a pivot, a mesh with two materials, a camera and two lights, a
// skinned mesh and an animated transform) gives the same nodes, meshes, materials, bones,
// cameras, lights and animation channels, and the same node transforms, in both transform
// forms. (Assimp keeps the "#" of a morph's source and finds no mesh for it, so morphs are
// checked by the toolkit's own tests.)
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <assimp/Importer.hpp>

#include <string>
#include <utility>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/formats/collada/KFbxWriterCollada.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxDeformer.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxCurveNodes.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using E = KFbxLayerElement;
using QOR::Test::Sec;

// The property receives only an address, so the type tag has to name what the address points to:
// eFbxVector goes with a KFbxDouble3.
void SetVector(KFbxProperty& property, const KFbxDouble3& value) {
    property.Set(&value, eFbxVector);
}
void SetEnum(KFbxProperty& property, int value) { property.Set(&value, eFbxEnum); }

KFbxNode* AddNode(KFbxSdkManager* manager, KFbxNode* parent, const char* name) {
    KFbxNode* node = KFbxNode::Create(manager, name);
    parent->AddChild(node);
    return node;
}

// Gives the node a mesh of separate triangles that share no control points: triangle p owns points
// 3p to 3p+2, which lie at (0,0), (1,0) and (0,1) in the plane z = p. Point 4, for instance, is
// (1, 0, 1). Polygons take material slots 0 and 1 in turn, and the slots refer to the node's
// materials, so the caller must add those in slot order; a single triangle uses slot 0 alone.
KFbxMesh* Triangles(KFbxSdkManager* manager, KFbxNode* node, int count) {
    KFbxMesh* mesh = KFbxMesh::Create(manager, node->GetName());
    mesh->InitControlPoints(3 * count);
    for (int i = 0; i < 3 * count; ++i)
        mesh->GetControlPoints()[i] = KFbxVector4(i % 3 == 1 ? 1 : 0, i % 3 == 2 ? 1 : 0, i / 3);
    // Set up ahead of the polygons, so that there is a per-polygon material element for the index
    // BeginPolygon passes.
    mesh->InitMaterialIndices(E::MappingByPolygon);
    for (int p = 0; p < count; ++p) {
        mesh->BeginPolygon(p % 2);
        for (int v = 0; v < 3; ++v) mesh->AddPolygon(3 * p + v);
    }
    node->SetNodeAttribute(mesh);
    return mesh;
}

// Adds linear keys with times in seconds. The curve is used unchecked, so it must exist already;
// the caller asks for it with creation turned on.
void Keys(KFbxAnimCurve* curve, std::initializer_list<std::pair<double, float>> keys) {
    for (const auto& [t, v] : keys) {
        KFCurveKeyInfo info;
        info.Set(Sec(t), v, KFCurveKeyAttribute::LINEAR, 0, 0, 0, 0, 0.33333334f, 0.33333334f, 0,
                 0);
        curve->GetHeldKFCurve()->KeyAdd(info.mTime, info);
    }
}

// Builds the scene whose make-up the test's expected counts rely on: a node, material, bone or
// curve added here changes those numbers too.
KFbxScene* BuildScene(KFbxSdkManager* manager) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxAnimLayer* layer =
        KFbxAnimLayer::CreateInContainer(KFbxAnimStack::CreateInContainer(scene, "take"), "base");
    KFbxNode* arm = AddNode(manager, scene->GetRootNode(), "arm");
    SetVector(arm->LclTranslation, {{1, 2, 3}});
    SetVector(arm->LclRotation, {{10, 20, 30}});
    // The pivot counts only while rotation is active. It stays fixed under the rotation, so the
    // local point (1, 0, 0) lands at (1, 0, 0) + (1, 2, 3) = (2, 2, 3), and the local matrix's
    // translation is no longer plainly (1, 2, 3). A writer that dropped the pivot would fail the
    // matrix comparison.
    arm->SetRotationActive(true);
    arm->SetRotationPivot(0, KFbxVector4(1, 0, 0));
    KFbxNode* hand = AddNode(manager, arm, "hand");
    SetVector(hand->LclTranslation, {{0, 5, 0}});
    // With four triangles, polygons 0 and 2 take "shiny" and polygons 1 and 3 take "matte", so
    // both materials are in use and the reader has a mesh to split.
    Triangles(manager, hand, 4);
    hand->AddMaterial(KFbxSurfacePhong::Create(manager, "shiny"));
    hand->AddMaterial(KFbxSurfaceLambert::Create(manager, "matte"));
    // Only X is animated, from 0 to 10 over one second. At time 0 the curve equals the static X of
    // 0, so the local transform compared at time 0 is (0, 5, 0) with or without the animation.
    Keys(hand->LclTranslation.GetCurveForChannel(layer, "X", true), {{0, 0}, {1, 10}});

    KFbxNode* eye = AddNode(manager, scene->GetRootNode(), "eye");
    eye->SetNodeAttribute(KFbxCamera::Create(manager, "eye"));
    for (const auto& [name, type] : {std::pair{"bulb", 0}, std::pair{"sun", 1}}) {
        KFbxLight* light = KFbxLight::Create(manager, name);
        SetEnum(light->LightType, type);
        AddNode(manager, scene->GetRootNode(), name)->SetNodeAttribute(light);
    }

    // A bone that happens to be named "root", a child of the scene's own root node.
    KFbxNode* root = AddNode(manager, scene->GetRootNode(), "root");
    KFbxNode* tip = AddNode(manager, root, "tip");
    SetVector(tip->LclTranslation, {{0, 2, 0}});
    KFbxNode* body = AddNode(manager, scene->GetRootNode(), "body");
    KFbxMesh* skinned = Triangles(manager, body, 1);
    body->AddMaterial(KFbxSurfaceLambert::Create(manager, "skin"));
    KFbxSkin* skin = KFbxSkin::Create(manager, "skin");
    for (KFbxNode* bone : {root, tip}) {
        KFbxCluster* cluster = KFbxCluster::Create(manager, "");
        cluster->SetLink(bone);
        // Records the bone's global placement at binding time, so the bones' transforms must be
        // set before this loop: tip is bound at (0, 2, 0).
        cluster->SetTransformLinkMatrix(bone->EvaluateGlobalTransform());
        // Both bones hold all three points at 0.5, so each point's weights add up to 1.
        for (int i = 0; i < 3; ++i) cluster->AddControlPointIndex(i, 0.5);
        skin->RootProperty.ConnectSrcObject(cluster);
    }
    skinned->AddDeformer(skin);

    return scene;
}

struct Counts {
    int nodes = 0, meshes = 0, bones = 0;
};

// Counts the node itself and then its whole subtree. It adds to what the caller passes in, so a
// fresh Counts is needed for each scene.
void Count(const aiNode* node, Counts& counts) {
    ++counts.nodes;
    for (unsigned i = 0; i < node->mNumChildren; ++i) Count(node->mChildren[i], counts);
}

// The test framework makes a new fixture object for each test, and with it a new directory member.
class KFbxWriterColladaAssimpTest : public Test::FbxTest {
protected:
    QOR::Test::TempDir dir;
};

TEST_F(KFbxWriterColladaAssimpTest, AssimpReadsTheSameScene) {
    KFbxScene* scene = BuildScene(manager);
    // The one scene is exported in both forms and held to the same expectations, so the form may
    // change how transforms are written but not what they amount to. The second round reuses the
    // file name of the first.
    for (const bool singleMatrix : {true, false}) {
        SCOPED_TRACE(singleMatrix ? "matrix form" : "decomposed form");
        const std::string path = dir / "assimp.dae";
        KFbxExporter* exporter = KFbxExporter::Create(manager, "");
        ASSERT_TRUE(exporter->Initialize(
            path.c_str(), manager->GetIOPluginRegistry()->FindWriterByExtension("dae")));
        // Has to be set before Export, which writes the document in the chosen form.
        exporter->GetIOSettings()->SetBoolProp(KFbxWriterCollada::SINGLE_MATRIX_OPTION,
                                               singleMatrix);
        ASSERT_TRUE(exporter->Export(scene));
        exporter->Destroy();

        Assimp::Importer importer;
        // Flags of 0 ask for no post-processing, so no optional step merges or splits meshes
        // before they are counted. The importer owns the returned scene, so everything read from
        // it must be used while the importer is alive.
        const aiScene* read = importer.ReadFile(path, 0);
        ASSERT_NE(read, nullptr) << importer.GetErrorString() << QOR::Test::TempDir::Read(path);
        Counts counts;
        // The nine nodes are the scene's root plus arm, hand, eye, bulb, sun, root, tip and body.
        Count(read->mRootNode, counts);
        // The source's nodes under one root.
        EXPECT_EQ(counts.nodes, 9);
        // One mesh for each material of a geometry.
        EXPECT_EQ(read->mNumMeshes, 3u);
        // The materials are shiny, matte and skin. The three meshes are the two parts of hand and
        // the one of body.
        EXPECT_EQ(read->mNumMaterials, 3u);
        EXPECT_EQ(read->mNumCameras, 1u);
        EXPECT_EQ(read->mNumLights, 2u);
        // Bones are listed per mesh. Only body is skinned, and its single material leaves it in
        // one piece, so root and tip are counted once each.
        unsigned bones = 0;
        for (unsigned m = 0; m < read->mNumMeshes; ++m) bones += read->mMeshes[m]->mNumBones;
        EXPECT_EQ(bones, 2u);
        ASSERT_EQ(read->mNumAnimations, 1u);
        ASSERT_EQ(read->mAnimations[0]->mNumChannels, 1u);
        EXPECT_STREQ(read->mAnimations[0]->mChannels[0]->mNodeName.C_Str(), "hand");

        // These cover a rotation about a pivot, an animated node and a plain translated bone.
        for (const char* name : {"arm", "hand", "tip"}) {
            const aiNode* node = read->mRootNode->FindNode(name);
            ASSERT_NE(node, nullptr) << name;
            KFbxNode* source = scene->FindNodeByName(name);
            ASSERT_NE(source, nullptr) << name;
            const KFbxMatrix local =
                scene->GetEvaluator()->GetNodeLocalTransform(source, KTime(0), 0, false, true);
            const aiMatrix4x4& m = node->mTransformation;
            // Assimp keeps the translation in the last column, the toolkit in the last row. Hand's
            // Y of 5 is m.b4, so rows[1][3] is compared with local.Get(3, 1).
            const float rows[4][4] = {{m.a1, m.a2, m.a3, m.a4},
                                      {m.b1, m.b2, m.b3, m.b4},
                                      {m.c1, m.c2, m.c3, m.c4},
                                      {m.d1, m.d2, m.d3, m.d4}};
            // Assimp's rows are the columns of the stored matrix.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(rows[r][c], local.Get(c, r), 1e-4) << name << " " << r << c;
        }
    }
}

}  // namespace
}  // namespace QOR::Fbx
