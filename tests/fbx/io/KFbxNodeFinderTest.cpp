// The duplicate-name finder: node names in walking order, against a reference scene, and the
// names of the materials, textures and videos of the nodes' geometries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxNodeFinderDuplicateName.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxVideo.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using E = KFbxLayerElement;
using Finder = KFbxNodeFinderDuplicateName;

// Copies the names in array order, so a comparison with the result checks the order of the finds
// and not just their set.
std::vector<std::string> Names(const KBaseArray<KFbxObject*>& objects) {
    std::vector<std::string> names;
    for (int i = 0; i < objects.GetCount(); ++i) names.emplace_back(objects[i]->GetName());
    return names;
}

// Copies the pointers into a vector that EXPECT_EQ can compare by identity. Names would not do
// here, because the objects under test share them on purpose.
template <typename T> std::vector<T*> Items(const KBaseArray<T*>& objects) {
    std::vector<T*> items;
    for (int i = 0; i < objects.GetCount(); ++i) items.push_back(objects[i]);
    return items;
}

class KFbxNodeFinderTest : public FbxTest {
protected:
    // A null parent gives a root. Children are added in call order, and the expected results
    // depend on that order because the walk follows it.
    KFbxNode* Node(KFbxNode* parent, const char* name) {
        KFbxNode* node = KFbxNode::Create(manager, name);
        if (parent) parent->AddChild(node);
        return node;
    }
    // A node with a mesh whose layer 0 lists the materials and the diffuse textures given.
    KFbxNode* Textured(KFbxNode* parent, const char* name,
                       const std::vector<KFbxSurfaceMaterial*>& materials,
                       const std::vector<KFbxTexture*>& textures) {
        KFbxNode* node = Node(parent, name);
        KFbxMesh* mesh = KFbxMesh::Create(manager, "");
        mesh->CreateLayer();
        node->SetNodeAttribute(mesh);
        // The materials are attached to the node, while the mesh's layer element gets only a
        // reference mode. The textures below take the other route and are stored in their
        // element's own direct array.
        for (KFbxSurfaceMaterial* material : materials) node->AddMaterial(material);
        auto* materialElement = KFbxLayerElementMaterial::Create(mesh, "");
        materialElement->SetReferenceMode(E::ReferenceIndexToDirect);
        mesh->GetLayer(0)->SetMaterials(materialElement);
        auto* textureElement = KFbxLayerElementTexture::Create(mesh, "");
        textureElement->SetReferenceMode(E::ReferenceDirect);
        // The list is passed on as given, so the same texture can appear twice on one mesh, as
        // {wood, wood} does further down.
        for (KFbxTexture* texture : textures) textureElement->GetDirectArray().Add(texture);
        mesh->GetLayer(0)->SetTextures(E::KindDiffuse, textureElement);
        return node;
    }
};

TEST_F(KFbxNodeFinderTest, NodeNamesTakenEarlierInTheWalk) {
    // Depth first: A, B, A (below B), A.
    KFbxNode* root = Node(nullptr, "A");
    KFbxNode* b = Node(root, "B");
    KFbxNode* second = Node(b, "A");
    KFbxNode* third = Node(root, "A");
    Finder finder(nullptr);
    // The root takes "A" first and so is not reported itself; both later nodes called "A" are.
    // Four nodes are visited and two are found.
    EXPECT_EQ(Items(finder.Apply(root)), (std::vector<KFbxNode*>{second, third}));
    EXPECT_EQ(Items(finder.GetNodeDuplicates()), (std::vector<KFbxObject*>{second, third}));
    EXPECT_EQ(Names(finder.GetVisited(Finder::eNodeName)),
              (std::vector<std::string>{"A", "B", "A", "A"}));
    EXPECT_EQ(Names(finder.GetVisited(Finder::eMaterialName)), std::vector<std::string>{})
        << "no geometry";

    // Case counts, and every check off finds nothing but still visits.
    finder.Reset();
    EXPECT_EQ(finder.GetFoundNodes().GetCount(), 0);
    // The walk now meets A, B, a, b. A comparison that ignored case would report the last two.
    second->SetName("a");
    third->SetName("b");
    EXPECT_EQ(finder.Apply(root).GetCount(), 0);
    finder.Reset();
    // With the third node called "A" again, the walk is A, B, a, A, which holds a real duplicate.
    // The empty result therefore comes from the switched-off check and not from the names.
    third->SetName("A");
    finder.SetCheck(Finder::eNodeName, false);
    EXPECT_EQ(finder.Apply(root).GetCount(), 0);
    EXPECT_EQ(finder.GetVisited(Finder::eNodeName).GetCount(), 4);
}

TEST_F(KFbxNodeFinderTest, AReferenceScenesNamesAreTakenFirst) {
    KFbxScene* reference = KFbxScene::Create(manager, "reference");
    // The reference scene's "A" lies two levels below its root node, so the names have to be
    // gathered from the whole tree and not only from the top level.
    Node(Node(reference->GetRootNode(), "group"), "A");
    KFbxNode* root = Node(nullptr, "top");
    // This is the only "A" in the walked tree, so without the reference scene nothing would be
    // found. "C" has no namesake on either side and must stay out of the result.
    KFbxNode* a = Node(root, "A");
    Node(root, "C");
    Finder finder(reference);
    EXPECT_EQ(Items(finder.Apply(root)), (std::vector<KFbxNode*>{a}))
        << "the first A of the walk is taken by the scene's";
}

// The material, texture and video checks, each on its own. An object met twice is no duplicate
// of itself (wood on the first node), but once another object took its name it is one (red on
// the third node).
TEST_F(KFbxNodeFinderTest, MaterialTextureAndVideoNames) {
    KFbxSurfaceMaterial* red = KFbxSurfaceMaterial::Create(manager, "red");
    KFbxSurfaceMaterial* otherRed = KFbxSurfaceMaterial::Create(manager, "red");
    KFbxTexture* wood = KFbxTexture::Create(manager, "wood");
    KFbxTexture* otherWood = KFbxTexture::Create(manager, "wood");
    KFbxTexture* stone = KFbxTexture::Create(manager, "stone");
    KFbxVideo* clip = KFbxVideo::Create(manager, "clip");
    KFbxVideo* otherClip = KFbxVideo::Create(manager, "clip");
    // The videos hang on the textures, so the finder can reach them only by way of a texture. Only
    // wood and stone get one; otherWood has none, which keeps the third node out of the video
    // result.
    wood->RootProperty.ConnectSrcObject(clip);
    stone->RootProperty.ConnectSrcObject(otherClip);

    KFbxNode* root = Node(nullptr, "root");
    Textured(root, "first", {red}, {wood, wood});
    KFbxNode* second = Textured(root, "second", {otherRed}, {stone});
    KFbxNode* third = Textured(root, "third", {red}, {otherWood});

    // One expected outcome per check: the nodes reported, the names of the duplicate objects, and
    // how many objects were visited.
    struct Row {
        Finder::ECheck kind;
        std::vector<KFbxNode*> found;
        std::vector<std::string> duplicates;
        int visited;
    };
    // For materials the walk meets red, otherRed, red: the second and third meetings are
    // duplicates, yet only two distinct objects are visited. For textures it meets wood, wood,
    // stone, otherWood, which makes three visited and one duplicate. For videos it meets clip
    // through wood, then otherClip through stone on the second node.
    const Row rows[] = {
        {Finder::eMaterialName, {second, third}, {"red", "red"}, 2},
        {Finder::eTextureName, {third}, {"wood"}, 3},
        {Finder::eVideoName, {second}, {"clip"}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // Each row gets a new finder, so names taken under one check cannot turn up as duplicates
        // in the next.
        Finder finder(nullptr);
        finder.SetCheck(Finder::eNodeName, false);
        finder.SetCheck(row.kind, true);
        EXPECT_EQ(Items(finder.Apply(root)), row.found);
        EXPECT_EQ(Names(finder.GetDuplicates(row.kind)), row.duplicates);
        EXPECT_EQ(finder.GetVisited(row.kind).GetCount(), row.visited);
    }
}

}  // namespace
}  // namespace QOR::Fbx
