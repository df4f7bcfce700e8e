// Layers and the layer container: the slots (the UV slot of kind 6 shared with channel 14),
// lookups by kind, memory usage, the content stream of a layer, copies, the conversion of
// direct materials, and the material and texture helpers.
#include "fbx/geometry/KFbxLayer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxStream.h"
#include "fbx/geometry/KFbxLayerContainer.h"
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

// Puts elements into the slots of a mesh's layers and checks what the layer and the mesh, as the
// layers' container, report about them. Each test starts with a mesh that has one empty layer, and
// further layers are added where a case needs them. The elements are created on the mesh and then
// set in a slot, or made in place by the layer. From there the tests look them up by kind and
// channel, stream or copy the layer to another mesh, or reach it through the mesh's material and
// texture helpers.
class KFbxLayerTest : public FbxTest {
protected:
    void SetUp() override {
        FbxTest::SetUp();
        mesh = KFbxMesh::Create(manager, "mesh");
        // The layer must be created before GetLayer(0) is asked for it, since a mesh gives null
        // for a layer it doesn't have.
        mesh->CreateLayer();
        layer = mesh->GetLayer(0);
    }
    KFbxMesh* mesh = nullptr;
    KFbxLayer* layer = nullptr;
};

TEST_F(KFbxLayerTest, SlotsAndLookups) {
    KFbxLayerElementUV* uv = KFbxLayerElementUV::Create(mesh, "");
    layer->SetUVs(uv, E::KindDiffuse);
    EXPECT_EQ(layer->GetLayerElementOfType(E::KindUV), uv) << "kind 6 is channel 14's UV set";
    EXPECT_EQ(layer->GetUVs(E::KindDiffuse), uv);
    KFbxLayerElementUV* ignored = KFbxLayerElementUV::Create(mesh, "");
    // Channel 30 is past the last one, so the element stays out of every slot. It still belongs to
    // the mesh, and the test destroys it by hand at the end.
    layer->SetUVs(ignored, 30);
    EXPECT_EQ(layer->GetUVs(30), nullptr);
    // A texture element given to a channel outside 14 to 29 is not stored anywhere.
    KFbxLayerElementTexture* texture = KFbxLayerElementTexture::Create(mesh, "");
    layer->SetTextures(30, texture);
    EXPECT_EQ(layer->GetTextures(30), nullptr);
    layer->SetTextures(E::KindSpecular, texture);
    // Setting a texture element in a slot changes the element: it started with the general texture
    // data type and now has that of the specular channel.
    EXPECT_EQ(*texture->GetDataType(), DTSpecular) << "the channel's data type";

    KFbxLayerElementUV* specularUV =
        static_cast<KFbxLayerElementUV*>(layer->CreateLayerElementOfType(E::KindSpecular, true));
    // A channel has two slots, one for textures and one for UVs, and the flag chooses between
    // them. Making the UV set leaves the texture element in its place.
    EXPECT_EQ(layer->GetLayerElementOfType(E::KindSpecular, true), specularUV);
    EXPECT_EQ(layer->GetLayerElementOfType(E::KindSpecular, false), texture);
    EXPECT_EQ(layer->GetLayerElementOfType(0, true), nullptr);
    // User data can't be made from its kind alone, as its Create also takes an id and lists of
    // field types and names.
    EXPECT_EQ(layer->CreateLayerElementOfType(E::KindUserData), nullptr);
    KBaseArray<int> channels;
    layer->GetUVSetChannels(channels);
    // The set in the shared slot is reported once, as the diffuse channel and not again as kind 6.
    // That gives two channels, in ascending order.
    ASSERT_EQ(channels.GetCount(), 2);
    EXPECT_EQ(channels[0], E::KindDiffuse);
    EXPECT_EQ(channels[1], E::KindSpecular);

    mesh->CreateLayer();
    mesh->GetLayer(1)->CreateLayerElementOfType(E::KindNormal);
    layer->CreateLayerElementOfType(E::KindNormal);
    // Both layers now have normals, and the order in which they were made doesn't matter. Index 1
    // finds the second layer, while index 2 is past the end and gives -1.
    EXPECT_EQ(mesh->GetLayerCountOfType(E::KindNormal), 2);
    EXPECT_EQ(mesh->GetLayerCountOfType(E::KindNormal, true), 0) << "only channels have UVs";
    EXPECT_EQ(mesh->GetLayerCountOfType(E::KindSpecular, true), 1);
    EXPECT_EQ(mesh->GetLayerIndexOfType(1, E::KindNormal), 1);
    EXPECT_EQ(mesh->GetLayerIndexOfType(2, E::KindNormal), -1);
    EXPECT_EQ(mesh->GetLayerOfType(0, E::KindSpecular, true), layer);
    EXPECT_EQ(mesh->GetLayer(2), nullptr);
    ignored->Destroy();
}

TEST_F(KFbxLayerTest, MemoryUsage) {
    // An empty layer already counts 188 bytes. The next steps add to this base, so a change to it
    // shifts every total in this test.
    EXPECT_EQ(layer->MemoryUsage(), 188);
    KFbxLayerElementNormal* normals = KFbxLayerElementNormal::Create(mesh, "");
    normals->GetDirectArray().Resize(8);
    layer->SetNormals(normals);
    EXPECT_EQ(layer->MemoryUsage(), 188 + 256);
    // The mesh adds 68 bytes of its own to the layer's 444, which makes 512. The normals are in
    // the mesh's element list and in the layer, yet are counted once.
    EXPECT_EQ(mesh->MemoryUsage(), 68 + 188 + 256);
}

TEST_F(KFbxLayerTest, ContentStream) {
    KFbxMemoryStream empty;
    ASSERT_TRUE(layer->ContentWriteTo(empty));
    // Kinds 14 to 29 are the 16 channels with two records each, 32 in all, and the 13 other kinds
    // have one. That makes 45 records, and an empty slot takes 5 bytes, so the stream has 225.
    EXPECT_EQ(empty.GetBytes().size(), 45u * 5) << "a record per kind, two per channel";

    KFbxLayerElementUV* uv =
        static_cast<KFbxLayerElementUV*>(layer->CreateLayerElementOfType(E::KindUV));
    uv->GetDirectArray().Add(KFbxVector2(0.5, 0.25));
    uv->SetMappingMode(E::MappingByControlPoint);
    auto* smoothing =
        static_cast<KFbxLayerElementSmoothing*>(layer->CreateLayerElementOfType(E::KindSmoothing));
    smoothing->GetDirectArray().Add(3);
    KFbxMemoryStream stream;
    ASSERT_TRUE(layer->ContentWriteTo(stream));

    KFbxMesh* other = KFbxMesh::Create(manager, "other");
    other->CreateLayer();
    ASSERT_TRUE(other->GetLayer(0)->ContentReadFrom(stream));
    // The reader must stop exactly at the end of the layer's records; a remainder would put
    // whatever is read next from the same stream out of step.
    EXPECT_EQ(stream.GetRemaining(), 0u);
    KFbxLayer* read = other->GetLayer(0);
    ASSERT_NE(read->GetUVs(), nullptr);
    // Kind 6 and channel 14 still lead to one element after reading, so the shared slot has not
    // been split into two UV sets.
    EXPECT_EQ(read->GetLayerElementOfType(E::KindUV), read->GetUVs());
    EXPECT_EQ(read->GetUVs()->GetDirectArray().GetAt(0), KFbxVector2(0.5, 0.25));
    EXPECT_EQ(read->GetUVs()->GetMappingMode(), E::MappingByControlPoint);
    ASSERT_NE(read->GetSmoothing(), nullptr);
    EXPECT_EQ(read->GetSmoothing()->GetDirectArray().GetAt(0), 3);
    EXPECT_EQ(read->GetNormals(), nullptr);

    // A record of another kind than its place: the stream is not a layer's.
    std::vector<unsigned char> bytes = empty.GetBytes();
    // With 5 bytes to a record, byte 5 begins the second one and holds its kind. The other bytes
    // are those of a valid empty layer, so the refusal comes from this change alone.
    bytes[5] = 9;
    KFbxMemoryStream wrong(bytes.data(), bytes.size());
    EXPECT_FALSE(read->ContentReadFrom(wrong));
}

TEST_F(KFbxLayerTest, CopiesAndContainerCopies) {
    KFbxLayerElementTexture* textures =
        static_cast<KFbxLayerElementTexture*>(layer->CreateLayerElementOfType(E::KindBump));
    textures->SetName("bumps");
    textures->SetBlendMode(KFbxLayerElementTexture::BlendModulate);
    textures->SetAlpha(0.5);
    textures->GetIndexArray().Add(0);
    auto* colours = static_cast<KFbxLayerElementVertexColor*>(
        layer->CreateLayerElementOfType(E::KindVertexColor));
    colours->GetDirectArray().Add(KFbxColor(1, 0, 0));

    KFbxMesh* copy = KFbxMesh::Create(manager, "copy");
    // Copying builds new elements on the receiving mesh. The blend mode, alpha and name come along
    // with the arrays, whereas a plain assignment between elements keeps the target's name.
    copy->CopyLayers(mesh);
    ASSERT_EQ(copy->GetLayerCount(), 1);
    KFbxLayer* copied = copy->GetLayer(0);
    ASSERT_NE(copied->GetTextures(E::KindBump), nullptr);
    EXPECT_STREQ(copied->GetTextures(E::KindBump)->GetName(), "bumps");
    EXPECT_EQ(copied->GetTextures(E::KindBump)->GetBlendMode(),
              KFbxLayerElementTexture::BlendModulate);
    EXPECT_EQ(copied->GetTextures(E::KindBump)->GetAlpha(), 0.5);
    EXPECT_EQ(copied->GetTextures(E::KindBump)->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(copied->GetVertexColors()->GetDirectArray().GetAt(0), KFbxColor(1, 0, 0));
    EXPECT_EQ(copied->GetLayerElementOfType(E::KindUV), nullptr);
    // The new owner matters for lifetime: the copy's elements go with the copy, and the source
    // mesh keeps its own.
    EXPECT_EQ(copied->GetVertexColors()->GetOwner(), copy);
    EXPECT_NE(copied->GetVertexColors(), colours);

    // A container destroys the layers' elements and those it owns in no layer.
    KFbxLayerElementHole::Create(copy, "");
    // Two copied elements and the hole element make three. The hole element is in no layer, so
    // destroying the mesh has to reach it through the element list.
    EXPECT_EQ(copy->GetElementCount(), 3);
    copy->Destroy();
}

TEST_F(KFbxLayerTest, DirectMaterialsBecomeIndexToDirect) {
    KFbxLayerElementMaterial* materials = KFbxLayerElementMaterial::Create(mesh, "");
    layer->SetMaterials(materials);
    for (const char* name : {"a", "b", "c"})
        materials->GetDirectArray().Add(KFbxSurfaceMaterial::Create(manager, name));
    // The conversion adds an index for each direct material, with item i pointing to i, so the
    // three materials keep their order and meaning.
    ASSERT_TRUE(mesh->ConvertDirectToIndexToDirect(0));
    EXPECT_EQ(materials->GetReferenceMode(), E::ReferenceIndexToDirect);
    ASSERT_EQ(materials->GetIndexArray().GetCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(materials->GetIndexArray().GetAt(i), i);
    // The second call finds the element no longer direct and refuses, which keeps the indices from
    // being written twice. Layer 3 doesn't exist and is refused as well.
    EXPECT_FALSE(mesh->ConvertDirectToIndexToDirect(0));
    EXPECT_FALSE(mesh->ConvertDirectToIndexToDirect(3));
}

TEST_F(KFbxLayerTest, MaterialAndTextureHelpers) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* node = KFbxNode::Create(manager, "node");
    scene->GetRootNode()->AddChild(node);
    // The mesh must be on the node before materials are added, since without a layer argument
    // AddMaterial passes them to the node.
    node->SetNodeAttribute(mesh);
    KFbxSurfaceMaterial* wood = KFbxSurfaceMaterial::Create(manager, "wood");
    EXPECT_EQ(mesh->AddMaterial(wood), 0) << "to the node";
    EXPECT_EQ(mesh->GetMaterialCount(), 1);
    EXPECT_EQ(mesh->GetMaterialIndex(wood), 0);
    EXPECT_EQ(mesh->GetMaterial(0), wood);
    EXPECT_EQ(mesh->AddMaterial(wood, 1, nullptr, true), 0) << "to layer 1, made on the way";
    EXPECT_EQ(mesh->GetLayerCount(), 2);
    // The same material in the same layer is refused with -1. AddTexture behaves differently: for
    // a texture it already has, it returns the existing position.
    EXPECT_EQ(mesh->AddMaterial(wood, 1, nullptr, true), -1);
    // The test never adds wood to the scene directly, so its membership comes through the
    // AddMaterial calls.
    EXPECT_TRUE(scene->IsMember(wood));

    KFbxTexture* first = KFbxTexture::Create(manager, "first");
    KFbxTexture* second = KFbxTexture::Create(manager, "second");
    EXPECT_EQ(mesh->AddTexture(first, 0, E::KindDiffuse), 0);
    EXPECT_EQ(mesh->AddTexture(second, 0, E::KindDiffuse), 1);
    EXPECT_EQ(mesh->AddTexture(first, 0, E::KindDiffuse), 0) << "the position it has";
    EXPECT_EQ(mesh->AddTexture(first, -1, E::KindDiffuse), -1);
    // Kind 31 is outside the channels 14 to 29, so there is no slot for the texture.
    EXPECT_EQ(mesh->AddTexture(first, 0, 31), -1);
    EXPECT_EQ(mesh->GetTexture(1), second);
    EXPECT_EQ(mesh->GetTexture(2), nullptr);
    EXPECT_EQ(mesh->GetTextureIndex("second"), 1);
    // Names are compared with regard to case, and -1 means that no texture has the name.
    EXPECT_EQ(mesh->GetTextureIndex("Second"), -1);
    EXPECT_EQ(mesh->GetTextureCount(), 2);

    // With index references, the node's textures count, at most once per distinct index.
    KFbxLayerElementTexture* element = layer->GetTextures(E::KindDiffuse);
    element->SetReferenceMode(E::ReferenceIndex);
    for (int index : {2, 0, 2}) element->GetIndexArray().Add(index);
    for (int i = 0; i < 5; ++i)
        node->RootProperty.ConnectSrcObject(KFbxTexture::Create(manager, "on node"));
    // The indices 2, 0 and 2 hold two distinct values, so the count is 2 although the node has
    // five textures.
    EXPECT_EQ(mesh->GetTextureCount(), 2);
    // In index mode the position refers to the node's textures, not to the element's direct items.
    // Those five share one name, so the check compares the objects themselves.
    EXPECT_EQ(mesh->GetTexture(4), node->RootProperty.GetSrcObject(KFbxTexture::ClassId, 4));
}

}  // namespace
}  // namespace QOR::Fbx
