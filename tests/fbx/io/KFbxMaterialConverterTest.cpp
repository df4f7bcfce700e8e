// The material converter: layered form (texture elements beside a material element) to
// connected form (textures on material properties) and back, checked against what each polygon
// carried before, with stacked textures, polygons without material, nodes without material,
// UV sets and layouts the conversion refuses.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxMaterialConverter.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using E = KFbxLayerElement;

// Plain integers, because the helpers below take the channel as an int and pass it on to the
// layer.
constexpr int DIFFUSE = E::KindDiffuse;
constexpr int BUMP = E::KindBump;

// Copies the array into a vector, so that a test can compare all indices at once and a failure
// prints them.
std::vector<int> Indices(const KFbxLayerElementArrayTemplate<int>& array) {
    std::vector<int> out;
    for (int i = 0; i < array.GetCount(); ++i) out.push_back(array.GetAt(i));
    return out;
}

// The textures connected to a material property: a plain texture, or the textures a layered
// one stacks.
std::vector<KFbxTexture*> TexturesOn(const KFbxSurfaceMaterial* material, const char* name) {
    // The order of the result counts: for a layered texture it is the order of the stack, and the
    // tests compare it element by element.
    std::vector<KFbxTexture*> out;
    const KFbxProperty property = material->FindProperty(name);
    // A material without such a property gives an empty list, the same result as a property
    // without textures.
    if (!property.IsValid()) return out;
    // Only the first connected texture is fetched. The query by KFbxTexture also finds a layered
    // texture, which is why the next step tries the narrower type before it takes the object as a
    // plain texture.
    auto* texture = static_cast<KFbxTexture*>(property.GetSrcObject(KFbxTexture::ClassId));
    if (auto* layered = KFbxCast<KFbxLayeredTexture>(texture)) {
        for (int i = 0; i < layered->RootProperty.GetSrcObjectCount(KFbxTexture::ClassId); ++i)
            out.push_back(static_cast<KFbxTexture*>(
                layered->RootProperty.GetSrcObject(KFbxTexture::ClassId, i)));
    } else if (texture) {
        out.push_back(texture);
    }
    return out;
}

// Builds small scenes by hand in the form a reader leaves them. The helpers add to whatever scene
// points to at the moment, so a test with several cases assigns a new scene first and then calls
// them.
class KFbxMaterialConverterTest : public FbxTest {
protected:
    void SetUp() override {
        FbxTest::SetUp();
        scene = KFbxScene::Create(manager, "scene");
    }

    // A node with a mesh of the given number of triangles and one layer.
    KFbxMesh* MeshNode(const char* name, int polygons, KFbxNode** nodeOut = nullptr) {
        // The mesh must be complete before the caller adds elements: Materials uses layer 0
        // without checking that it exists. Geometry plays no part, so all triangles share the same
        // three control points and only their number matters.
        KFbxMesh* mesh = KFbxMesh::Create(manager, (std::string(name) + "Mesh").c_str());
        scene->AddMember(mesh);
        mesh->InitControlPoints(3);
        for (int p = 0; p < polygons; ++p) {
            mesh->BeginPolygon(-1, -1, -1, false);
            for (int corner = 0; corner < 3; ++corner) mesh->AddPolygon(corner);
        }
        mesh->CreateLayer();
        KFbxNode* node = KFbxNode::Create(manager, name);
        // Hanging the node under the root puts it into the tree of the scene that is converted.
        // One test leaves a node out of that tree on purpose.
        scene->GetRootNode()->AddChild(node);
        node->SetNodeAttribute(mesh);
        if (nodeOut) *nodeOut = node;
        return mesh;
    }
    KFbxSurfaceMaterial* Material(const char* name) {
        // A Phong material has the DiffuseColor and Bump properties to which the tests expect
        // textures to be connected. It becomes a member of the scene but is put on no node here.
        KFbxSurfaceMaterial* material = KFbxSurfacePhong::Create(manager, name);
        scene->AddMember(material);
        return material;
    }
    KFbxTexture* Texture(const char* name) {
        KFbxTexture* texture = KFbxTexture::Create(manager, name);
        scene->AddMember(texture);
        return texture;
    }
    // Layer 0's material element as a reader leaves it: the materials and an index per polygon
    // (one index: AllSame).
    static KFbxLayerElementMaterial* Materials(KFbxMesh* mesh,
                                               const std::vector<KFbxSurfaceMaterial*>& direct,
                                               const std::vector<int>& indices,
                                               E::EMappingMode mapping = E::MappingByPolygon) {
        auto* element = KFbxLayerElementMaterial::Create(mesh, "");
        mesh->GetLayer(0)->SetMaterials(element);
        // A single index means AllSame, whatever mapping the caller passed. A test that needs
        // another mapping therefore has to give at least two indices, as the row with materials by
        // edge does with {0, 0}.
        element->SetMappingMode(indices.size() == 1 ? E::MappingAllSame : mapping);
        element->SetReferenceMode(E::ReferenceIndexToDirect);
        // The direct array holds the materials and the index array picks from it, so with {red,
        // blue} and {0, 1} polygon 0 is red and polygon 1 blue. An index of -1 stands for no
        // material.
        for (KFbxSurfaceMaterial* material : direct) element->GetDirectArray().Add(material);
        for (int index : indices) element->GetIndexArray().Add(index);
        return element;
    }
    static KFbxLayerElementTexture* Textures(KFbxMesh* mesh, int layer, int channel,
                                             const std::vector<KFbxTexture*>& direct,
                                             const std::vector<int>& indices, int blend = 0) {
        while (mesh->GetLayerCount() <= layer) mesh->CreateLayer();
        // Missing layers have been created above, so a test can ask for layer 1 straight away. The
        // element is returned for callers that want to change it afterwards, such as the row with
        // direct references.
        auto* element = KFbxLayerElementTexture::Create(mesh, "");
        mesh->GetLayer(layer)->SetTextures(channel, element);
        // The same rule as for the materials: one index covers the whole mesh, several are read
        // one per polygon.
        element->SetMappingMode(indices.size() == 1 ? E::MappingAllSame : E::MappingByPolygon);
        element->SetReferenceMode(E::ReferenceIndexToDirect);
        element->SetBlendMode(KFbxLayerElementTexture::EBlendMode(blend));
        for (KFbxTexture* texture : direct) element->GetDirectArray().Add(texture);
        for (int index : indices) element->GetIndexArray().Add(index);
        return element;
    }
    static KFbxLayerElementUV* UVs(KFbxMesh* mesh, int layer, int channel, const char* name) {
        while (mesh->GetLayerCount() <= layer) mesh->CreateLayer();
        auto* element = KFbxLayerElementUV::Create(mesh, name);
        element->SetMappingMode(E::MappingByControlPoint);
        // One value is enough, although the mapping is by control point: the tests look only at
        // which set sits on which layer and channel and at its name, not at coordinates.
        element->GetDirectArray().Add(KFbxVector2(layer, channel));
        mesh->GetLayer(layer)->SetUVs(element, channel);
        return element;
    }
    // Looks at each channel of each layer, so a false result means that no texture element is left
    // anywhere on the mesh, not just on the channel a test used.
    static bool HasTextureElements(const KFbxMesh* mesh) {
        for (int l = 0; l < mesh->GetLayerCount(); ++l)
            for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel)
                if (mesh->GetLayer(l)->GetTextures(channel)) return true;
        return false;
    }

    KFbxScene* scene = nullptr;
};

// The plain case: two polygons, one material and one texture, each with a single index. They form
// one combination, so the result is one material with AllSame mapping.
TEST_F(KFbxMaterialConverterTest, OneTextureMovesOntoACopyOfTheMaterial) {
    KFbxNode* node = nullptr;
    KFbxMesh* mesh = MeshNode("Box", 2, &node);
    KFbxSurfaceMaterial* red = Material("red");
    KFbxTexture* wood = Texture("wood");
    Materials(mesh, {red}, {0});
    Textures(mesh, 0, DIFFUSE, {wood}, {0});

    KFbxMaterialConverter converter(manager);
    ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
    ASSERT_EQ(node->GetMaterialCount(), 1);
    KFbxSurfaceMaterial* copy = node->GetMaterial(0);
    // The converter copies unless told otherwise, even though nothing but this node uses the
    // material.
    EXPECT_NE(copy, red);
    EXPECT_STREQ(copy->GetName(), "red");
    EXPECT_EQ(TexturesOn(copy, "DiffuseColor"), (std::vector<KFbxTexture*>{wood}));
    EXPECT_TRUE(TexturesOn(red, "DiffuseColor").empty()) << "the original is left alone";
    EXPECT_FALSE(HasTextureElements(mesh));
    const KFbxLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
    EXPECT_EQ(materials->GetMappingMode(), E::MappingAllSame);
    EXPECT_EQ(Indices(materials->GetIndexArray()), (std::vector<int>{0}));
}

// Told that the reader's materials are plain, the converter moves a material that nothing else
// holds once its node lets it go onto the scene in place of a copy; one that another node still
// holds, or that two combinations need, is copied as before.
TEST_F(KFbxMaterialConverterTest, APlainMaterialNothingElseHoldsMovesInsteadOfACopy) {
    // Only ALONE may reuse the material itself. The other cases each break one condition: a second
    // holder, or two different texture sets wanted from the same material.
    enum Case {
        ALONE,
        ON_ANOTHER_NODE,
        TWO_COMBINATIONS
    };
    for (Case which : {ALONE, ON_ANOTHER_NODE, TWO_COMBINATIONS}) {
        SCOPED_TRACE(which);
        // Each case starts from an empty scene, so materials and textures of the case before
        // cannot count as holders or members.
        scene = KFbxScene::Create(manager, "scene");
        KFbxNode* node = nullptr;
        KFbxMesh* mesh = MeshNode("Box", 2, &node);
        KFbxSurfaceMaterial* red = Material("red");
        KFbxProperty diffuse = red->FindProperty("DiffuseColor");
        KFbxDouble3 colour;
        // These fractions are exact in binary, so the comparison with EXPECT_EQ further down needs
        // no tolerance. They show that the colour survives both the move and the copy.
        colour.mData[0] = 0.5;
        colour.mData[1] = 0.25;
        colour.mData[2] = 0.125;
        diffuse.Set(&colour, eFbxVector);
        KFbxTexture* wood = Texture("wood");
        KFbxTexture* stone = Texture("stone");
        Materials(mesh, {red}, {0});
        if (which == TWO_COMBINATIONS)
            Textures(mesh, 0, DIFFUSE, {wood, stone}, {0, 1});
        else
            Textures(mesh, 0, DIFFUSE, {wood}, {0});
        KFbxNode* other = nullptr;
        // The second node uses red without any texture. It is not to be changed, so red must stay
        // on it without wood, which a move would break.
        if (which == ON_ANOTHER_NODE) Materials(MeshNode("Plain", 1, &other), {red}, {0});

        KFbxMaterialConverter converter(manager);
        converter.SetMovePlainMaterials(true);
        ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
        // With wood on polygon 0 and stone on polygon 1 the one material splits into two, both
        // named red; otherwise there is one.
        const int expected = which == TWO_COMBINATIONS ? 2 : 1;
        ASSERT_EQ(node->GetMaterialCount(), expected);
        for (int m = 0; m < expected; ++m) {
            KFbxSurfaceMaterial* material = node->GetMaterial(m);
            // Identity is what tells a move from a copy, since name and colour are the same in
            // both.
            EXPECT_EQ(material == red, which == ALONE) << m;
            EXPECT_STREQ(material->GetName(), "red");
            EXPECT_EQ(material->FindProperty("DiffuseColor").GetDouble3().mData[1], 0.25);
            EXPECT_EQ(TexturesOn(material, "DiffuseColor"),
                      (std::vector<KFbxTexture*>{m == 0 ? wood : stone}));
            // A moved or copied material must belong to the scene as well as to the node.
            EXPECT_TRUE(scene->IsMember(material));
        }
        if (which != ALONE)
            EXPECT_TRUE(TexturesOn(red, "DiffuseColor").empty()) << "the original is left alone";
        // Only set in the case with a second node, which must still hold the original.
        if (other) {
            ASSERT_EQ(other->GetMaterialCount(), 1);
            EXPECT_EQ(other->GetMaterial(0), red);
        }
    }
}

// A plain material that several textured nodes hold moves when each of them would take the
// same combination (same old index, same textures) from it; otherwise it is copied. Either way
// the scene reads as the copies leave it: the same materials on the nodes, with the same
// textures, in the same order among the scene's members.
TEST_F(KFbxMaterialConverterTest, APlainMaterialSharedByNodesTakingOneCombinationMoves) {
    // The first two cases are those in which red may move. Each of the others adds one obstacle:
    // another texture, another old index, two combinations on one node, or a holder that the
    // conversion does not visit.
    enum Case {
        SAME_TEXTURE,
        SAME_TEXTURE_FOR_ALL_POLYGONS,
        OTHER_TEXTURE,
        OTHER_INDEX,
        TWO_TEXTURES_ON_THE_LATER_NODE,
        HOLDER_OUTSIDE_THE_TREE
    };
    // Holds what the checks need from one build. The pointers belong to the scene built last, and
    // each build makes new objects.
    struct Built {
        KFbxSurfaceMaterial* red;
        std::vector<KFbxNode*> nodes;
    };
    // Replaces the fixture's scene on each call, so the copying and the moving run each start from
    // the same fresh state. The first and third nodes are the same in all cases; only the second
    // one varies.
    const auto build = [&](Case which) {
        scene = KFbxScene::Create(manager, "scene");
        Built built{Material("red"), {}};
        KFbxSurfaceMaterial* blue = Material("blue");
        KFbxTexture* wood = Texture("wood");
        KFbxTexture* stone = Texture("stone");
        KFbxNode* node = nullptr;
        KFbxMesh* first = MeshNode("first", 2, &node);
        built.nodes.push_back(node);
        // Polygon 0 is red and polygon 1 blue, both with wood. For red this gives old index 0 with
        // wood, the combination the other nodes are measured against.
        Materials(first, {built.red, blue}, {0, 1});
        Textures(first, 0, DIFFUSE, {wood}, {0, 0});
        KFbxMesh* second = MeshNode("second", 2, &node);
        built.nodes.push_back(node);
        KFbxMesh* third = MeshNode("third", 1, &node);
        built.nodes.push_back(node);
        Materials(third, {built.red}, {0});
        // The third node takes red with wood at index 0 too, so it agrees with the first in each
        // case. What decides is the second node or the loose holder.
        Textures(third, 0, DIFFUSE, {wood}, {0});
        switch (which) {
            case SAME_TEXTURE:
            case HOLDER_OUTSIDE_THE_TREE:
                // Polygon 0 is red with wood, as on the first node, and polygon 1 is blue with
                // stone. The nodes agree on red and differ on blue, so red can move although blue
                // has two combinations.
                Materials(second, {built.red, blue}, {0, 1});
                Textures(second, 0, DIFFUSE, {wood, stone}, {0, 1});
                break;
            case SAME_TEXTURE_FOR_ALL_POLYGONS:
                // One index for the whole mesh instead of one per polygon. The combination is
                // still red at index 0 with wood, so the mapping must not count as a difference.
                Materials(second, {built.red}, {0});
                Textures(second, 0, DIFFUSE, {wood}, {0});
                break;
            case OTHER_TEXTURE:
                Materials(second, {built.red}, {0});
                // The same old index but stone in place of wood: if red moved, one of the nodes
                // would show the wrong texture.
                Textures(second, 0, DIFFUSE, {stone}, {0});
                break;
            case OTHER_INDEX:
                // The list is turned round, so polygon 0 reaches red through index 1. The textures
                // agree, but the old index does not, and that alone is enough for a copy.
                Materials(second, {blue, built.red}, {1, 0});
                Textures(second, 0, DIFFUSE, {wood}, {0, 0});
                break;
            case TWO_TEXTURES_ON_THE_LATER_NODE:
                // Polygon 0 wants red with wood and polygon 1 red with stone. One object cannot
                // carry both, even though the first of the two matches the other nodes.
                Materials(second, {built.red}, {0, 0});
                Textures(second, 0, DIFFUSE, {wood, stone}, {0, 1});
                break;
        }
        if (which == HOLDER_OUTSIDE_THE_TREE) {
            // This node is not hung under the root, so a walk through the scene's tree does not
            // meet it. It still holds red, and a converter that counted only the nodes it visits
            // would move the material away from under it.
            KFbxNode* loose = KFbxNode::Create(manager, "loose");
            KFbxMesh* mesh = KFbxMesh::Create(manager, "looseMesh");
            loose->SetNodeAttribute(mesh);
            loose->AddMaterial(built.red);
        }
        return built;
    };
    // The materials of each node and of the scene, by name with their textures.
    const auto describe = [&](const Built& built) {
        // Uses names and not pointers, because the two runs work on different objects. The text of
        // one node looks like "first: red+wood blue+wood | ", followed at the end by the materials
        // of the scene in member order.
        std::string out;
        const auto material = [&](const KFbxSurfaceMaterial* m) {
            out += m->GetName();
            for (KFbxTexture* texture : TexturesOn(m, "DiffuseColor"))
                out += std::string("+") + texture->GetName();
            out += " ";
        };
        for (KFbxNode* node : built.nodes) {
            out += std::string(node->GetName()) + ": ";
            for (int m = 0; m < node->GetMaterialCount(); ++m) material(node->GetMaterial(m));
            out += "| ";
        }
        out += "scene: ";
        // The order among the scene's members is part of the text, so a moved material that ended
        // up in another place than its copy would show as a difference.
        for (int m = 0; m < scene->GetMaterialCount(); ++m) material(scene->GetMaterial(m));
        return out;
    };
    for (Case which : {SAME_TEXTURE, SAME_TEXTURE_FOR_ALL_POLYGONS, OTHER_TEXTURE, OTHER_INDEX,
                       TWO_TEXTURES_ON_THE_LATER_NODE, HOLDER_OUTSIDE_THE_TREE}) {
        SCOPED_TRACE(which);
        std::string copied;
        // Copying has to run first: its description is the reference that the moving run is
        // compared with.
        for (bool move : {false, true}) {
            const Built built = build(which);
            KFbxMaterialConverter converter(manager);
            converter.SetMovePlainMaterials(move);
            ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
            const std::string result = describe(built);
            if (!move) {
                copied = result;
                // With copies, red never takes a texture itself, whatever the case.
                EXPECT_TRUE(TexturesOn(built.red, "DiffuseColor").empty());
                continue;
            }
            // The description must be the same whether red was moved or copied, so callers see the
            // choice only in the identity of the objects.
            EXPECT_EQ(result, copied);
            const bool moves = which == SAME_TEXTURE || which == SAME_TEXTURE_FOR_ALL_POLYGONS;
            if (moves) EXPECT_TRUE(scene->IsMember(built.red));
            // The first and third nodes must agree on whether they hold red itself. In the other
            // cases neither may, as red has to stay without textures.
            EXPECT_EQ(built.nodes[0]->GetMaterial(0) == built.red, moves);
            EXPECT_EQ(built.nodes[2]->GetMaterial(0) == built.red, moves);
            if (!moves) EXPECT_TRUE(TexturesOn(built.red, "DiffuseColor").empty());
        }
    }
}

// Diffuse textures on two layers stack into one layered texture, which a second node with the
// same pair shares; the stack's order and blend modes follow the layers.
TEST_F(KFbxMaterialConverterTest, StackedTexturesBecomeOneSharedLayeredTexture) {
    KFbxSurfaceMaterial* red = Material("red");
    KFbxTexture* base = Texture("base");
    KFbxTexture* dirt = Texture("dirt");
    KFbxNode* first = nullptr;
    KFbxNode* second = nullptr;
    // Loops over the addresses of the two pointers, so that MeshNode can store each new node in
    // the right variable. Both nodes are built alike from the same material and textures.
    for (KFbxNode** node : {&first, &second}) {
        KFbxMesh* mesh = MeshNode(node == &first ? "first" : "second", 1, node);
        Materials(mesh, {red}, {0});
        Textures(mesh, 0, DIFFUSE, {base}, {0});
        // Only the upper layer gets a blend mode other than the default, so the check on entry 1
        // below cannot pass with the mode of the lower layer.
        Textures(mesh, 1, DIFFUSE, {dirt}, {0}, KFbxLayerElementTexture::BlendModulate);
    }

    KFbxMaterialConverter converter(manager);
    ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
    ASSERT_EQ(first->GetMaterialCount(), 1);
    ASSERT_EQ(second->GetMaterialCount(), 1);
    // Both nodes need red with base and dirt, so the material is made once and shared, not copied
    // per node.
    EXPECT_EQ(first->GetMaterial(0), second->GetMaterial(0)) << "one material per combination";
    const KFbxProperty diffuse = first->GetMaterial(0)->FindProperty("DiffuseColor");
    // Asking for the layered class alone makes sure that the property holds a stack and not just
    // one of the two textures.
    auto* layered = KFbxCast<KFbxLayeredTexture>(diffuse.GetSrcObject(KFbxLayeredTexture::ClassId));
    ASSERT_NE(layered, nullptr);
    EXPECT_STREQ(layered->GetName(), "NewLayeredTexture0");
    EXPECT_EQ(TexturesOn(first->GetMaterial(0), "DiffuseColor"),
              (std::vector<KFbxTexture*>{base, dirt}));
    int mode = -1;
    // Entry 1 is dirt, the texture of layer 1, and must have kept that layer's mode.
    ASSERT_TRUE(layered->GetTextureBlendMode(1, mode));
    EXPECT_EQ(mode, KFbxLayerElementTexture::BlendModulate);
}

// A textured node without a material gets one named after it; so does one whose material
// element names nothing.
TEST_F(KFbxMaterialConverterTest, ATexturedNodeWithoutMaterialGetsItsOwn) {
    for (bool withElement : {false, true}) {
        SCOPED_TRACE(withElement ? "an empty material element" : "no material element");
        scene = KFbxScene::Create(manager, "scene");
        KFbxNode* node = nullptr;
        KFbxMesh* mesh = MeshNode("Box", 1, &node);
        // The element exists but lists no material, and its one index is -1. This must lead to the
        // same result as a mesh with no element at all.
        if (withElement) Materials(mesh, {}, {-1});
        KFbxTexture* wood = Texture("wood");
        Textures(mesh, 0, DIFFUSE, {wood}, {0});
        KFbxMaterialConverter converter(manager);
        ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
        ASSERT_EQ(node->GetMaterialCount(), 1);
        // The name is the node's name followed by "Mat", so the node Box gives BoxMat.
        EXPECT_STREQ(node->GetMaterial(0)->GetName(), "BoxMat");
        // The new material must be a Phong material, as it needs a DiffuseColor property to take
        // the texture.
        EXPECT_NE(KFbxCast<KFbxSurfacePhong>(node->GetMaterial(0)), nullptr);
        EXPECT_EQ(TexturesOn(node->GetMaterial(0), "DiffuseColor"),
                  (std::vector<KFbxTexture*>{wood}));
        const KFbxLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
        // In the first round there was no material element, so the converter has to create one. In
        // both rounds index 0 must then replace the lack of a material.
        ASSERT_NE(materials, nullptr);
        EXPECT_EQ(materials->GetMappingMode(), E::MappingAllSame);
        EXPECT_EQ(materials->GetReferenceMode(), E::ReferenceIndexToDirect);
        EXPECT_EQ(Indices(materials->GetIndexArray()), (std::vector<int>{0}));
    }
}

// A polygon without material keeps index -1: it stands for a copy of the converter's default
// material, which no node holds.
TEST_F(KFbxMaterialConverterTest, APolygonWithoutMaterialKeepsNone) {
    KFbxNode* node = nullptr;
    KFbxMesh* mesh = MeshNode("Box", 2, &node);
    KFbxSurfaceMaterial* red = Material("red");
    KFbxTexture* wood = Texture("wood");
    // Polygon 1 has no material but does carry wood, so a combination exists for it and must still
    // not end up on the node.
    Materials(mesh, {red}, {0, -1});
    Textures(mesh, 0, DIFFUSE, {wood}, {0, 0});
    KFbxMaterialConverter converter(manager);
    ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
    EXPECT_EQ(Indices(mesh->GetLayer(0)->GetMaterials()->GetIndexArray()),
              (std::vector<int>{0, -1}));
    // Only the copy of red is on the node. A count of 2 would mean that the default material had
    // been added too.
    ASSERT_EQ(node->GetMaterialCount(), 1);
    EXPECT_STREQ(node->GetMaterial(0)->GetName(), "red");
    // The default material is a plain surface material: it has no property to take the
    // texture, so only the node's copy holds it.
    ASSERT_EQ(wood->RootProperty.GetDstPropertyCount(), 1);
    EXPECT_EQ(wood->RootProperty.GetDstProperty(0).GetFbxObject(), node->GetMaterial(0));
}

// Layouts the conversion does not take leave the node as it was and make the call fail; the
// other nodes are converted all the same, and a node without textures needs nothing.
TEST_F(KFbxMaterialConverterTest, RefusedLayoutsLeaveTheNodeAlone) {
    // The layout is a function and not ready data, because each row builds it on the mesh of its
    // own new scene.
    struct Row {
        const char* what;
        std::function<void(KFbxMesh*, KFbxSurfaceMaterial*, KFbxTexture*)> build;
    };
    const Row rows[] = {
        {"materials by edge",
         [](KFbxMesh* mesh, KFbxSurfaceMaterial* red, KFbxTexture* wood) {
             // Two indices are needed here, since the helper turns a single one into AllSame and
             // the edge mapping would be lost.
             Materials(mesh, {red}, {0, 0}, E::MappingByEdge);
             Textures(mesh, 0, DIFFUSE, {wood}, {0});
         }},
        {"a texture index past the textures",
         [](KFbxMesh* mesh, KFbxSurfaceMaterial* red, KFbxTexture* wood) {
             Materials(mesh, {red}, {0});
             // The list has one texture, so 0 is its only valid index. Polygon 1 asks for index 2,
             // which is past the end and not the same as the -1 that means no texture.
             Textures(mesh, 0, DIFFUSE, {wood}, {0, 2});
         }},
        {"a second material layer",
         [](KFbxMesh* mesh, KFbxSurfaceMaterial* red, KFbxTexture* wood) {
             Materials(mesh, {red}, {0});
             // This call comes first because it creates layer 1, on which the next statement then
             // sets a second material element. Even an empty one is enough for the refusal.
             Textures(mesh, 1, DIFFUSE, {wood}, {0});
             mesh->GetLayer(1)->SetMaterials(KFbxLayerElementMaterial::Create(mesh, ""));
         }},
        {"textures by direct reference",
         [](KFbxMesh* mesh, KFbxSurfaceMaterial* red, KFbxTexture* wood) {
             Materials(mesh, {red}, {0});
             // The index array is already filled, so only the reference mode makes this layout one
             // that is refused.
             Textures(mesh, 0, DIFFUSE, {wood}, {0})->SetReferenceMode(E::ReferenceDirect);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        scene = KFbxScene::Create(manager, "scene");
        KFbxNode* bad = nullptr;
        KFbxNode* good = nullptr;
        KFbxNode* plain = nullptr;
        // The refused node is added before the good one, so a converter that stopped at the first
        // failure would leave the good mesh with its texture elements.
        KFbxMesh* badMesh = MeshNode("bad", 2, &bad);
        KFbxTexture* wood = Texture("wood");
        row.build(badMesh, Material("red"), wood);
        KFbxMesh* goodMesh = MeshNode("good", 1, &good);
        Materials(goodMesh, {Material("blue")}, {0});
        Textures(goodMesh, 0, DIFFUSE, {wood}, {0});
        MeshNode("plain", 1, &plain);

        KFbxMaterialConverter converter(manager);
        // One refused node makes the whole call fail, so false does not mean that nothing was
        // converted: the scene can be partly in the new form.
        EXPECT_FALSE(converter.ConnectTexturesToMaterials(scene));
        EXPECT_TRUE(HasTextureElements(badMesh)) << "left unconverted";
        EXPECT_FALSE(HasTextureElements(goodMesh)) << "converted all the same";
        // A node without textures gets no material made for it, unlike the textured node without
        // one.
        EXPECT_EQ(plain->GetMaterialCount(), 0);
    }
}

// A mesh with neither materials nor textures is fine both ways and stays as it is.
TEST_F(KFbxMaterialConverterTest, AnUntexturedMeshNeedsNothing) {
    KFbxNode* node = nullptr;
    KFbxMesh* mesh = MeshNode("Plain", 3, &node);
    KFbxMaterialConverter converter(manager);
    // Having nothing to do counts as success in both directions, and neither call may leave an
    // empty element or a new material behind.
    EXPECT_TRUE(converter.ConnectTexturesToMaterials(scene));
    EXPECT_TRUE(converter.AssignTexturesToLayerElements(scene));
    EXPECT_EQ(node->GetMaterialCount(), 0);
    EXPECT_EQ(mesh->GetLayer(0)->GetMaterials(), nullptr);
    EXPECT_FALSE(HasTextureElements(mesh));
}

TEST_F(KFbxMaterialConverterTest, UnnamedUVSetsAreNumberedAndNamedByTheirTextures) {
    KFbxMesh* mesh = MeshNode("Box", 1);
    KFbxTexture* base = Texture("base");
    KFbxTexture* bump = Texture("bump");
    Materials(mesh, {Material("red")}, {0});
    Textures(mesh, 0, DIFFUSE, {base}, {0});
    // Channel and UV set do not match here: layer 1 has a bump texture, but its only UV set is on
    // the diffuse channel.
    Textures(mesh, 1, BUMP, {bump}, {0});
    KFbxLayerElementUV* first = UVs(mesh, 0, DIFFUSE, "");
    KFbxLayerElementUV* second = UVs(mesh, 1, DIFFUSE, "");
    KFbxMaterialConverter converter(manager);
    ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
    // The numbers follow the layers, starting from 0. Empty names would leave the textures nothing
    // to refer to once they sit on materials and no longer on a layer.
    EXPECT_STREQ(first->GetName(), "UVSet0");
    EXPECT_STREQ(second->GetName(), "UVSet1");
    // After the conversion the texture names its UV set itself. Before, the two were tied together
    // only by sharing a layer.
    EXPECT_STREQ(base->UVSet.GetStringValue().GetBuffer(), "UVSet0");
    EXPECT_STREQ(bump->UVSet.GetStringValue().GetBuffer(), "UVSet1")
        << "no bump UV set on layer 1: the layer's first one";
}

// Connected to layered: a bump texture naming a UV set gets a texture element on channel 24
// of that set's layer, and the set moves there.
TEST_F(KFbxMaterialConverterTest, ABumpTextureTakesItsUVSetAlong) {
    KFbxNode* node = nullptr;
    KFbxMesh* mesh = MeshNode("Box", 1, &node);
    KFbxSurfaceMaterial* red = Material("red");
    // Starts in connected form: red is on the node and the element holds only an index, with an
    // empty direct array. The last check of the test expects the converter to have filled that
    // array.
    node->AddMaterial(red);
    auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
    mesh->GetLayer(0)->SetMaterials(materials);
    materials->SetMappingMode(E::MappingAllSame);
    materials->SetReferenceMode(E::ReferenceIndexToDirect);
    materials->GetIndexArray().Add(0);
    KFbxLayerElementUV* uvs = UVs(mesh, 0, DIFFUSE, "map1");
    KFbxTexture* bump = Texture("bump");
    // The text has to equal the name of the UV element made above, as the name is the only link
    // from the texture to its set.
    const KString map1("map1");
    bump->UVSet.Set(&map1, eFbxKString);
    red->FindProperty("Bump").ConnectSrcObject(bump);

    KFbxMaterialConverter converter(manager);
    ASSERT_TRUE(converter.AssignTexturesToLayerElements(scene));
    // The set map1 is on layer 0, so the texture element must appear on that layer too, on the
    // bump channel.
    const KFbxLayerElementTexture* textures = mesh->GetLayer(0)->GetTextures(BUMP);
    ASSERT_NE(textures, nullptr);
    EXPECT_EQ(textures->GetDirectArray().GetAt(0), bump);
    EXPECT_EQ(Indices(textures->GetIndexArray()), (std::vector<int>{0}));
    // The very same UV object must now be on the bump channel and the diffuse slot must be empty,
    // so the set was moved and not duplicated.
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(BUMP), uvs);
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(DIFFUSE), nullptr);
    EXPECT_TRUE(TexturesOn(red, "Bump").empty()) << "the material lets its textures go";
    EXPECT_EQ(materials->GetDirectArray().GetAt(0), red);
}

// A mesh whose polygons mix three materials (and none), two diffuse layers and a bump layer:
// after the conversion every polygon's material carries exactly what the polygon carried
// before, and converting back gives every polygon its textures again. The result (materials,
// their names and order, the indices) is the same for the same scene built again.
class KFbxMaterialConverterMixTest : public KFbxMaterialConverterTest {
protected:
    // At a run length of 1 the texture pattern repeats after 60 polygons, the least common
    // multiple of its periods 4, 5 and 12, so the mesh covers it exactly once.
    static constexpr int POLYGONS = 60;
    // Records names and not objects, because the conversion may replace materials by copies. The
    // material is the old index with -1 for none, diffuse lists the textures from the lowest layer
    // up, and an empty bump means no bump texture.
    struct Carried {
        int material;
        std::vector<std::string> diffuse;
        std::string bump;
        bool operator==(const Carried&) const = default;
    };

    // The scene, and what each polygon carries computed from the index tables directly. With
    // a run above 1 the material indices (or the texture indices) hold for runs of that many
    // polygons, which come back to the indices of earlier runs; runs of different lengths
    // make polygons where only the material, or only the textures, change.
    std::vector<Carried> Build(KFbxNode*& node, KFbxMesh*& mesh, int materialRun = 1,
                               int textureRun = 1) {
        mesh = MeshNode("Mixed", POLYGONS, &node);
        KFbxSurfaceMaterial* direct[] = {Material("m0"), Material("m1"), Material("m2")};
        KFbxTexture* diffuse[] = {Texture("d0"), Texture("d1")};
        KFbxTexture* overlay[] = {Texture("o0")};
        KFbxTexture* bumps[] = {Texture("b0"), Texture("b1")};
        std::vector<int> materials, base, over, bump;
        for (int p = 0; p < POLYGONS; ++p) {
            // Whole-number division makes the runs: with a run of 4, polygons 0 to 3 share m = 0
            // and polygons 4 to 7 share m = 1. Run lengths must be at least 1.
            const int m = p / materialRun;
            const int i = p / textureRun;
            // With both runs at 1, polygon 5 gets material 2, base 1, overlay 0 and bump 0, so it
            // carries m2 with d1, o0 and b0. Polygon 6 has no material, since 6 % 7 is 6. The
            // different periods mix cases with and without each kind of texture.
            materials.push_back(m % 7 == 6 ? -1 : m % 3);
            base.push_back(i % 4 == 3 ? -1 : i % 2);
            over.push_back(i % 5 == 0 ? 0 : -1);
            bump.push_back(i % 6 < 3 ? -1 : (i / 6) % 2);
        }
        Materials(mesh, {direct[0], direct[1], direct[2]}, materials);
        Textures(mesh, 0, DIFFUSE, {diffuse[0], diffuse[1]}, base);
        Textures(mesh, 1, DIFFUSE, {overlay[0]}, over, KFbxLayerElementTexture::BlendAdd);
        Textures(mesh, 0, BUMP, {bumps[0], bumps[1]}, bump);
        std::vector<Carried> carried;
        for (int i = 0; i < POLYGONS; ++i) {
            // Taken from the index tables and not read back from the mesh, so an error in reading
            // the elements cannot hide in the expected values.
            Carried c{materials[size_t(i)], {}, ""};
            if (base[size_t(i)] >= 0) c.diffuse.push_back(diffuse[base[size_t(i)]]->GetName());
            // Added after the base texture, because the overlay is on layer 1 and the list runs
            // from the bottom up.
            if (over[size_t(i)] >= 0) c.diffuse.push_back(overlay[0]->GetName());
            if (bump[size_t(i)] >= 0) c.bump = bumps[bump[size_t(i)]]->GetName();
            carried.push_back(c);
        }
        return carried;
    }
    static std::vector<std::string> Names(const std::vector<KFbxTexture*>& textures) {
        std::vector<std::string> names;
        for (const KFbxTexture* texture : textures) names.emplace_back(texture->GetName());
        return names;
    }
    // The node's material names in order, and each polygon's material index.
    static std::tuple<std::vector<std::string>, std::vector<int>> Outcome(const KFbxNode* node,
                                                                          const KFbxMesh* mesh) {
        // Names and indices stay comparable between scenes, where the objects themselves differ.
        // The order of the names is kept, as it is part of what must repeat.
        std::vector<std::string> names;
        for (int m = 0; m < node->GetMaterialCount(); ++m)
            names.emplace_back(node->GetMaterial(m)->GetName());
        return {names, Indices(mesh->GetLayer(0)->GetMaterials()->GetIndexArray())};
    }
    void CheckEveryPolygonKeepsWhatItCarried(int materialRun, int textureRun);
};

TEST_F(KFbxMaterialConverterMixTest, EveryPolygonKeepsWhatItCarried) {
    // With {5, 1} the textures change on each polygon while the material holds for five, and {1,
    // 5} is the reverse. A converter that reuses the result of the polygon before must notice a
    // change in either one alone.
    const struct {
        int materialRun;
        int textureRun;
    } cases[] = {{1, 1}, {4, 4}, {5, 1}, {1, 5}};
    for (const auto& [materialRun, textureRun] : cases) {
        SCOPED_TRACE(testing::Message()
                     << "material run " << materialRun << ", texture run " << textureRun);
        scene = KFbxScene::Create(manager, "scene");
        // A failed ASSERT in the called function leaves only that function, so the remaining cases
        // still run.
        CheckEveryPolygonKeepsWhatItCarried(materialRun, textureRun);
    }
}

void KFbxMaterialConverterMixTest::CheckEveryPolygonKeepsWhatItCarried(int materialRun,
                                                                       int textureRun) {
    KFbxNode* node = nullptr;
    KFbxMesh* mesh = nullptr;
    // The expected values must be recorded before the conversion, which removes the texture
    // elements.
    const std::vector<Carried> before = Build(node, mesh, materialRun, textureRun);
    KFbxMaterialConverter converter(manager);
    ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
    EXPECT_FALSE(HasTextureElements(mesh));

    const std::vector<int> indices = Indices(mesh->GetLayer(0)->GetMaterials()->GetIndexArray());
    // One index per polygon must remain, otherwise the loop below would read past the end.
    ASSERT_EQ(indices.size(), size_t(POLYGONS));
    // Duplicates fall away in the set, so its size in the end is the number of different
    // combinations that polygons with a material carry.
    std::set<std::tuple<int, std::vector<std::string>, std::string>> combinations;
    for (int i = 0; i < POLYGONS; ++i) {
        SCOPED_TRACE(i);
        const Carried& was = before[size_t(i)];
        // Such a polygon leaves the loop before it is counted: it may carry textures, but no
        // material on the node stands for it.
        if (was.material == -1) {
            EXPECT_EQ(indices[size_t(i)], -1);
            continue;
        }
        combinations.emplace(was.material, was.diffuse, was.bump);
        // Both bounds are asserted, not just expected, because the index is used for a lookup
        // right after.
        ASSERT_GE(indices[size_t(i)], 0);
        ASSERT_LT(indices[size_t(i)], node->GetMaterialCount());
        const KFbxSurfaceMaterial* material = node->GetMaterial(indices[size_t(i)]);
        // A copy keeps the name of its original, so the name leads back to the old index: material
        // 2 must be called m2.
        EXPECT_EQ(std::string(material->GetName()), "m" + std::to_string(was.material));
        EXPECT_EQ(Names(TexturesOn(material, "DiffuseColor")), was.diffuse);
        const std::vector<std::string> bump = Names(TexturesOn(material, "Bump"));
        // No bump texture is an empty string in the record but an empty list on the material, so
        // the two forms are brought together here.
        EXPECT_EQ(bump, was.bump.empty() ? std::vector<std::string>{} : std::vector{was.bump});
    }
    // The count must match exactly. More would mean that equal combinations were not shared, fewer
    // would already have failed above.
    EXPECT_EQ(node->GetMaterialCount(), int(combinations.size())) << "one per combination";
    // The materials come in the order of the old indices.
    for (int m = 1; m < node->GetMaterialCount(); ++m)
        EXPECT_LE(std::string(node->GetMaterial(m - 1)->GetName()),
                  std::string(node->GetMaterial(m)->GetName()));
}

TEST_F(KFbxMaterialConverterMixTest, OneCombinationPerPolygonGoesBackToTheLayers) {
    // One material per polygon, so that every combination survives the trip.
    KFbxNode* node = nullptr;
    // Six polygons with a material each, so no two polygons share one and each material ends up
    // with the textures of a single polygon.
    KFbxMesh* mesh = MeshNode("Trip", 6, &node);
    std::vector<KFbxSurfaceMaterial*> direct;
    std::vector<int> materials;
    for (int i = 0; i < 6; ++i) {
        direct.push_back(Material(("m" + std::to_string(i)).c_str()));
        materials.push_back(i);
    }
    KFbxTexture* d0 = Texture("d0");
    KFbxTexture* d1 = Texture("d1");
    KFbxTexture* o0 = Texture("o0");
    Materials(mesh, direct, materials);
    // Read together with the next line by column: polygon 0 has d0 and o0, polygon 1 only d1,
    // polygon 2 only o0, and polygon 5 nothing at all.
    Textures(mesh, 0, DIFFUSE, {d0, d1}, {0, 1, -1, 0, 1, -1});
    Textures(mesh, 1, DIFFUSE, {o0}, {0, -1, 0, 0, -1, -1});
    KFbxMaterialConverter converter(manager);
    ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
    // Works on the result of the first call, so the textures can come only from the material
    // properties.
    ASSERT_TRUE(converter.AssignTexturesToLayerElements(scene));

    // Per polygon, the diffuse textures of the layers, bottom first.
    std::vector<std::vector<KFbxTexture*>> after(6);
    // Layers are visited from the bottom, which gives each polygon's list the order of the stack.
    for (int l = 0; l < mesh->GetLayerCount(); ++l) {
        const KFbxLayerElementTexture* textures = mesh->GetLayer(l)->GetTextures(DIFFUSE);
        // A layer need not have diffuse textures, so it is passed over and adds nothing to the
        // lists.
        if (!textures) continue;
        for (int i = 0; i < 6; ++i) {
            const int index = textures->GetIndexArray().GetAt(i);
            if (index >= 0) after[size_t(i)].push_back(textures->GetDirectArray().GetAt(index));
        }
    }
    // The lists show order but not the layer: the lone o0 of polygon 2 was on layer 1 before, and
    // the test does not ask on which layer it comes back.
    const std::vector<std::vector<KFbxTexture*>> expected = {{d0, o0}, {d1}, {o0},
                                                             {d0, o0}, {d1}, {}};
    EXPECT_EQ(after, expected);
}

// A node converted after another with the same element layout, larger and keyed on the same
// indices, takes nothing from it: each polygon gets only what its own layers carry.
TEST_F(KFbxMaterialConverterMixTest, ALaterNodeTakesNothingFromAnEarlierOne) {
    KFbxNode* mixed = nullptr;
    KFbxMesh* mixedMesh = nullptr;
    // The mixed mesh is built first, so its node comes before the small one in the tree. Its
    // record is not needed here, as only what it might leave behind in the converter matters.
    Build(mixed, mixedMesh);
    KFbxNode* small = nullptr;
    KFbxMesh* mesh = MeshNode("Small", 3, &small);
    KFbxSurfaceMaterial* s0 = Material("s0");
    KFbxSurfaceMaterial* s1 = Material("s1");
    KFbxTexture* sd = Texture("sd");
    KFbxTexture* so = Texture("so");
    KFbxTexture* sb = Texture("sb");
    // By column with the textures below: polygon 0 is s0 with sd, polygon 1 is s1 with sd and the
    // bump sb, and polygon 2 is s0 with so. Diffuse elements on two layers and a bump element on
    // layer 0 repeat the layout of the mixed mesh.
    Materials(mesh, {s0, s1}, {0, 1, 0});
    Textures(mesh, 0, DIFFUSE, {sd}, {0, 0, -1});
    Textures(mesh, 1, DIFFUSE, {so}, {-1, -1, 0}, KFbxLayerElementTexture::BlendAdd);
    Textures(mesh, 0, BUMP, {sb}, {-1, 0, -1});

    KFbxMaterialConverter converter(manager);
    ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
    const std::vector<int> indices = Indices(mesh->GetLayer(0)->GetMaterials()->GetIndexArray());
    // Both combinations of s0 come before the one of s1, so polygon 0 gets index 0, polygon 2 gets
    // 1 and polygon 1 gets 2.
    EXPECT_EQ(indices, (std::vector<int>{0, 2, 1})) << "in the order of the old indices";
    ASSERT_EQ(small->GetMaterialCount(), 3);
    // Listed by polygon and not by material, so each row is looked up through the polygon's new
    // index.
    const struct {
        const char* material;
        std::vector<std::string> diffuse;
        std::vector<std::string> bump;
    } expected[] = {{"s0", {"sd"}, {}}, {"s1", {"sd"}, {"sb"}}, {"s0", {"so"}, {}}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(indices[size_t(i)], 0);
        const KFbxSurfaceMaterial* material = small->GetMaterial(indices[size_t(i)]);
        EXPECT_STREQ(material->GetName(), expected[i].material);
        EXPECT_EQ(Names(TexturesOn(material, "DiffuseColor")), expected[i].diffuse);
        EXPECT_EQ(Names(TexturesOn(material, "Bump")), expected[i].bump);
    }
    EXPECT_FALSE(HasTextureElements(mesh));
    EXPECT_FALSE(HasTextureElements(mixedMesh));
}

TEST_F(KFbxMaterialConverterMixTest, TheSameSceneGivesTheSameResult) {
    std::vector<std::tuple<std::vector<std::string>, std::vector<int>>> outcomes;
    // The runs create 0, 7 and 14 extra textures before building. An order that depended on
    // identifiers or addresses could then come out differently, while one that follows the old
    // indices stays the same.
    for (int run = 0; run < 3; ++run) {
        scene = KFbxScene::Create(manager, "scene");
        // Objects made in between shift every identifier of the second and third scenes.
        for (int k = 0; k < run * 7; ++k) Texture("spacer");
        KFbxNode* node = nullptr;
        KFbxMesh* mesh = nullptr;
        Build(node, mesh);
        KFbxMaterialConverter converter(manager);
        ASSERT_TRUE(converter.ConnectTexturesToMaterials(scene));
        // Kept as names and indices, because each run has its own objects and pointers would never
        // be equal.
        outcomes.push_back(Outcome(node, mesh));
    }
    EXPECT_EQ(outcomes[0], outcomes[1]);
    EXPECT_EQ(outcomes[0], outcomes[2]);
}

}  // namespace
}  // namespace QOR::Fbx
