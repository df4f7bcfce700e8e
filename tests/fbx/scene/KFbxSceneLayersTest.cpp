// The scene's passes that move material and texture references between geometry layers and
// the nodes that use them.
#include <gtest/gtest.h>

#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using E = KFbxLayerElement;

// Runs the scene's Connect and Build passes on small hand-wired graphs and reads the layer
// elements back. The Connect passes go from elements to nodes, the Build passes from nodes to
// elements. Both change what an index counts into, so the tests mostly check that an index still
// leads to the same material or texture afterwards, and becomes -1 where it leads to nothing. The
// fixture shares one scene and one mesh with its helpers: SetUp makes the mesh's layer 0, which
// the helper that builds material elements needs, and that helper works on whatever mesh the
// fixture points to at the time.
class KFbxSceneLayersTest : public FbxTest {
protected:
    void SetUp() override {
        // The base must run first: the creations below use its manager.
        FbxTest::SetUp();
        scene = KFbxScene::Create(manager, "scene");
        mesh = KFbxMesh::Create(manager, "mesh");
        scene->AddMember(mesh);
        mesh->CreateLayer();
    }
    // Puts the node under the root before attaching the geometry. The same geometry may be given
    // to several nodes, which is how a test gets a shared mesh.
    KFbxNode* NodeOf(KFbxMesh* geometry, const char* name) {
        KFbxNode* node = KFbxNode::Create(manager, name);
        scene->GetRootNode()->AddChild(node);
        node->SetNodeAttribute(geometry);
        return node;
    }
    KFbxSurfaceMaterial* Material(const char* name) {
        return KFbxSurfaceMaterial::Create(manager, name);
    }
    // Fills the element exactly as asked without checking that the arrays fit the mode, so a test
    // can pass indices with an empty direct array. The materials are not connected to any node
    // here; that is left to the test or to the pass.
    KFbxLayerElementMaterial* Materials(std::initializer_list<KFbxSurfaceMaterial*> direct,
                                        std::initializer_list<int> indices,
                                        E::EReferenceMode mode) {
        auto* element = static_cast<KFbxLayerElementMaterial*>(
            mesh->GetLayer(0)->CreateLayerElementOfType(E::KindMaterial));
        element->SetMappingMode(E::MappingByPolygon);
        element->SetReferenceMode(mode);
        for (KFbxSurfaceMaterial* material : direct) element->GetDirectArray().Add(material);
        for (int index : indices) element->GetIndexArray().Add(index);
        return element;
    }
    // Copies the array into a vector so that a test can compare it whole.
    static std::vector<int> Indices(const KFbxLayerElementArrayTemplate<int>& array) {
        std::vector<int> out;
        for (int i = 0; i < array.GetCount(); ++i) out.push_back(array.GetAt(i));
        return out;
    }
    KFbxScene* scene = nullptr;
    KFbxMesh* mesh = nullptr;
};

TEST_F(KFbxSceneLayersTest, MaterialsMoveToTheNodes) {
    KFbxSurfaceMaterial* a = Material("a");
    KFbxSurfaceMaterial* b = Material("b");
    KFbxSurfaceMaterial* c = Material("c");
    KFbxLayerElementMaterial* element = Materials({a, b}, {}, E::ReferenceDirect);
    KFbxNode* first = NodeOf(mesh, "first");
    // c takes slot 0 of the first node before the pass runs, so the element's own positions 0 and
    // 1 cannot simply be kept as indices.
    first->AddMaterial(c);
    // This node is not put under the root: it is tied to the mesh by its attribute alone and is
    // still expected to receive both materials.
    KFbxNode* second = KFbxNode::Create(manager, "second");
    second->SetNodeAttribute(mesh);
    scene->ConnectMaterialsToNodes();
    EXPECT_EQ(element->GetReferenceMode(), E::ReferenceIndexToDirect);
    for (KFbxNode* node : {first, second}) {
        EXPECT_TRUE(node->RootProperty.IsConnectedSrcObject(a)) << node->GetName();
        EXPECT_TRUE(node->RootProperty.IsConnectedSrcObject(b)) << node->GetName();
    }
    EXPECT_EQ(first->GetMaterial(0), c);
    // The indices follow the geometry's own node, the first: a and b come after c there.
    // The second node's order does not remap them again.
    EXPECT_EQ(Indices(element->GetIndexArray()), (std::vector<int>{1, 2}));
}

// No node uses the mesh here, so there is nowhere to move the references. The elements are
// expected to leave the layer and the mesh's element count too.
TEST_F(KFbxSceneLayersTest, GeometriesWithoutNodesLoseTheirElements) {
    Materials({Material("a")}, {}, E::ReferenceDirect);
    mesh->AddTexture(KFbxTexture::Create(manager, "t"), 0, E::KindBump);
    scene->ConnectMaterialsToNodes();
    scene->ConnectTexturesToNodes();
    EXPECT_EQ(mesh->GetLayer(0)->GetMaterials(), nullptr);
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(E::KindBump), nullptr);
    EXPECT_EQ(mesh->GetElementCount(), 0);
}

TEST_F(KFbxSceneLayersTest, MaterialsWithAnAssetReferenceAreStoodInFor) {
    KFbxSurfaceMaterial* asset = Material("asset");
    KFbxProperty reference = KFbxProperty::Create(asset, DTString, "ADSKAssetReferenceID");
    const KString id("42");
    reference.Set(&id, eFbxKString);
    KFbxNode* first = NodeOf(mesh, "first");
    KFbxNode* second = NodeOf(mesh, "second");
    KFbxLayerElementMaterial* element = Materials({asset}, {}, E::ReferenceDirect);
    scene->ConnectMaterialsToNodes();
    // The pass destroys the asset, so from here its pointer serves only as an address to look up
    // and must not be dereferenced.
    EXPECT_FALSE(manager->IsObjectRegistered(asset));
    KFbxObject* standIn = first->RootProperty.FindSrcObject(KFbxObject::ClassId, "asset");
    ASSERT_NE(standIn, nullptr);
    EXPECT_FALSE(standIn->IsKindOf(KFbxSurfaceMaterial::ClassId));
    EXPECT_STREQ(standIn->GetName(), "asset");
    EXPECT_STREQ(standIn->FindProperty("ADSKAssetReferenceID").GetStringValue().GetBuffer(), "42");
    EXPECT_TRUE(second->RootProperty.IsConnectedSrcObject(standIn)) << "one stand-in for all";
    EXPECT_EQ(first->GetMaterialCount(), 0);
    EXPECT_EQ(element->GetDirectArray().GetAt(0), nullptr) << "no entry names what is gone";
}

TEST_F(KFbxSceneLayersTest, TexturesMoveToTheNodes) {
    KFbxNode* node = NodeOf(mesh, "node");
    KFbxTexture* wood = KFbxTexture::Create(manager, "wood");
    mesh->AddTexture(wood, 0, E::KindDiffuse);
    KFbxLayerElementTexture* element = mesh->GetLayer(0)->GetTextures(E::KindDiffuse);
    element->SetMappingMode(E::MappingByPolygon);
    // Only wood is in the direct array, so 0 is the one index with an entry. It stays 0 because
    // wood is the node's first texture; 1 points past the end and becomes -1, and -1 stays as it
    // is.
    for (int index : {0, 1, -1}) element->GetIndexArray().Add(index);
    scene->ConnectTexturesToNodes();
    EXPECT_TRUE(node->RootProperty.IsConnectedSrcObject(wood));
    EXPECT_EQ(Indices(element->GetIndexArray()), (std::vector<int>{0, -1, -1}));
}

TEST_F(KFbxSceneLayersTest, LayersBuiltFromTheNodes) {
    KFbxNode* node = NodeOf(mesh, "node");
    KFbxSurfaceMaterial* a = Material("a");
    KFbxSurfaceMaterial* b = Material("b");
    node->AddMaterial(a);
    node->AddMaterial(b);
    // The indices count into the node's materials, a at 0 and b at 1: 1 means b, 0 means a, and 5
    // has no material.
    KFbxLayerElementMaterial* indexed = Materials({}, {1, 0, 5}, E::ReferenceIndex);
    scene->BuildMaterialLayersFromIndices();
    EXPECT_EQ(indexed->GetReferenceMode(), E::ReferenceIndexToDirect);
    const std::vector<int> indices = Indices(indexed->GetIndexArray());
    ASSERT_EQ(indices.size(), 3u);
    // Looked up through the new indices, so the test does not fix the order in which the pass
    // fills the direct array.
    EXPECT_EQ(indexed->GetDirectArray().GetAt(indices[0]), b);
    EXPECT_EQ(indexed->GetDirectArray().GetAt(indices[1]), a);
    EXPECT_EQ(indices[2], -1);

    KFbxMesh* other = KFbxMesh::Create(manager, "other");
    scene->AddMember(other);
    other->CreateLayer();
    KFbxNode* user = NodeOf(other, "user");
    KFbxTexture* textures[] = {KFbxTexture::Create(manager, "t0"),
                               KFbxTexture::Create(manager, "t1")};
    // The order of connection sets the numbering: t0 is 0 and t1 is 1.
    for (KFbxTexture* texture : textures) user->RootProperty.ConnectSrcObject(texture);
    auto* byIndex = static_cast<KFbxLayerElementTexture*>(
        other->GetLayer(0)->CreateLayerElementOfType(E::KindBump));
    byIndex->SetReferenceMode(E::ReferenceIndex);
    byIndex->GetIndexArray().Add(1);
    auto* direct = static_cast<KFbxLayerElementTexture*>(
        other->GetLayer(0)->CreateLayerElementOfType(E::KindDiffuse));
    direct->SetReferenceMode(E::ReferenceDirect);
    scene->BuildTextureLayersFromNodes();
    EXPECT_EQ(byIndex->GetReferenceMode(), E::ReferenceIndexToDirect);
    // Only the texture in use is taken over. Index 1 meant t1 on the node; t1 is now the sole
    // direct entry, so the index is rewritten to 0.
    ASSERT_EQ(byIndex->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(byIndex->GetDirectArray().GetAt(0), textures[1]);
    EXPECT_EQ(byIndex->GetIndexArray().GetAt(0), 0);
    ASSERT_EQ(direct->GetDirectArray().GetCount(), 2) << "channel 14 takes the node's textures";
    EXPECT_EQ(direct->GetDirectArray().GetAt(1), textures[1]);

    KFbxMesh* third = KFbxMesh::Create(manager, "third");
    scene->AddMember(third);
    third->CreateLayer();
    // Points the helper at the third mesh; without this the element would be made on the fixture's
    // first mesh.
    mesh = third;
    KFbxLayerElementMaterial* partial = Materials({a}, {}, E::ReferenceDirect);
    KFbxNode* owner = NodeOf(third, "owner");
    KFbxSurfaceMaterial* c = Material("c");
    owner->AddMaterial(a);
    owner->AddMaterial(c);
    scene->BuildMaterialLayersFromNodes();
    // The element already held a, and the node offers a and c. A count of 2 shows that a was not
    // added again and c was appended after it.
    ASSERT_EQ(partial->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(partial->GetDirectArray().GetAt(1), c);
}

}  // namespace
}  // namespace QOR::Fbx
