// A scene built in code (a hierarchy, a cube with normals, UVs and a material with a texture,
// a camera, a light, user properties) written as FBX 7, binary and ASCII, reads back equal,
// and writing what was read gives the same bytes again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/io/KFbxFileImpl.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "support/FbxFbx7Scenes.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxTest;
using E = KFbxLayerElement;

// The tests write a scene built in code, read the file into a second scene and compare the two,
// finding nodes by name and comparing hierarchies as strings. The main test runs once for each
// file form and ends by writing the scene it read, so a value lost on reading but not checked by
// itself can still show up as a difference in bytes. The other two tests look at the ASCII text
// and go through the exporter and importer. The search by name is depth first, tests a node before
// its children, and returns null for a null start or an unknown name.
KFbxNode* FindNode(KFbxNode* node, const char* name) {
    if (!node) return nullptr;
    if (std::string(node->GetName()) == name) return node;
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (KFbxNode* found = FindNode(node->GetChild(i), name)) return found;
    return nullptr;
}

// Puts a hierarchy into one string, so that names, nesting and child order are compared at once. A
// node R with children A and B, where B has a child C, gives "R(A,B(C))"; a leaf has no
// parentheses.
std::string Tree(const KFbxNode* node) {
    std::string out = node->GetName();
    if (node->GetChildCount()) {
        out += "(";
        for (int i = 0; i < node->GetChildCount(); ++i)
            out += (i ? "," : "") + Tree(node->GetChild(i));
        out += ")";
    }
    return out;
}

// The parameter is the file form passed to the writer. Tests declared with TEST_F share this class
// but have no parameter, so they must not call GetParam.
class KFbxFbx7RoundTripTest : public FbxTest, public ::testing::WithParamInterface<int> {};

// Goes from the hierarchy through geometry, materials, camera, light and thumbnail to the user
// properties, then rewrites the file. Pointers and counts are mostly asserted before use, since a
// failed EXPECT would let the test run on into a null pointer.
TEST_P(KFbxFbx7RoundTripTest, SceneReadsBackEqualAndRewritesTheSameBytes) {
    TempDir dir;
    const int mode = GetParam();
    KFbxScene* scene = QOR::Fbx::Test::BuildFbx7Scene(manager);
    const std::string first = dir / "first.fbx";
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, scene, first, mode)) << first;

    KFbxScene* read = KFbxScene::Create(manager, "built");
    ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, read, first));

    EXPECT_EQ(Tree(read->GetRootNode()), Tree(scene->GetRootNode()));
    KFbxNode* cube = FindNode(read->GetRootNode(), "Cube");
    ASSERT_NE(cube, nullptr);
    const KFbxDouble3 translation = cube->LclTranslation.GetDouble3();
    EXPECT_DOUBLE_EQ(translation.mData[0], 1.5);
    EXPECT_DOUBLE_EQ(translation.mData[2], -2.0);
    auto* mesh = KFbxCast<KFbxMesh>(cube->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    // The source mesh is the reference for the comparison, so points and polygons need no second
    // copy of their numbers here.
    const auto* original =
        static_cast<KFbxMesh*>(FindNode(scene->GetRootNode(), "Cube")->GetNodeAttribute());
    ASSERT_EQ(mesh->GetControlPointsCount(), original->GetControlPointsCount());
    // Compared exactly and not within a tolerance: the ASCII form too must carry enough digits to
    // give back the same double.
    for (int i = 0; i < mesh->GetControlPointsCount(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(mesh->GetControlPoints()[i].mData[k],
                      original->GetControlPoints()[i].mData[k]);
    // Six faces with four corners each make 24 polygon vertices, the number expected below for the
    // normals and the UV indices.
    ASSERT_EQ(mesh->GetPolygonCount(), 6);
    for (int p = 0; p < 6; ++p) {
        ASSERT_EQ(mesh->GetPolygonSize(p), 4);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(mesh->GetPolygonVertex(p, c), original->GetPolygonVertex(p, c));
    }
    ASSERT_EQ(mesh->GetShapeCount(), 1);
    EXPECT_STREQ(mesh->GetShapeName(0), "Bulge");
    // Checking two neighbouring points, 7 at 1.5 and 6 at 1.0, also shows that the shape's values
    // sit at the right indices.
    EXPECT_EQ(mesh->GetShape(0)->GetControlPoints()[7].mData[2], 1.5);
    EXPECT_EQ(mesh->GetShape(0)->GetControlPoints()[6].mData[2], 1.0);
    ASSERT_GE(mesh->GetLayerCount(), 1);
    const KFbxLayer* layer = mesh->GetLayer(0);
    ASSERT_NE(layer->GetNormals(), nullptr);
    EXPECT_EQ(layer->GetNormals()->GetMappingMode(), E::MappingByPolygonVertex);
    EXPECT_EQ(layer->GetNormals()->GetDirectArray().GetCount(), 24);
    ASSERT_NE(layer->GetUVs(), nullptr);
    EXPECT_STREQ(layer->GetUVs()->GetName(), "map1");
    // With this mode the 24 corners hold indices into the direct array, so both arrays have to
    // survive for a UV to be right.
    EXPECT_EQ(layer->GetUVs()->GetReferenceMode(), E::ReferenceIndexToDirect);
    EXPECT_EQ(layer->GetUVs()->GetIndexArray().GetCount(), 24);
    EXPECT_EQ(layer->GetUVs()->GetDirectArray().GetAt(2).mData[0], 1.0);
    const KFbxLayerElementUserData* user = layer->GetUserData();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetId(), 7);
    // The fields have different types, double for field 0 and bool for field 1. Each typed array
    // is asserted to be non-null before its values are read.
    ASSERT_EQ(user->GetFieldCount(), 2);
    EXPECT_STREQ(user->GetFieldName(1), "hard");
    ASSERT_NE(user->GetFieldArrayOf<double>(0), nullptr);
    ASSERT_EQ(user->GetFieldArrayOf<double>(0)->GetCount(), 8);
    EXPECT_EQ(user->GetFieldArrayOf<double>(0)->GetAt(6), 1.5);
    ASSERT_NE(user->GetFieldArrayOf<bool>(1), nullptr);
    EXPECT_TRUE(user->GetFieldArrayOf<bool>(1)->GetAt(3));
    EXPECT_FALSE(user->GetFieldArrayOf<bool>(1)->GetAt(4));
    ASSERT_NE(layer->GetMaterials(), nullptr);
    // One material covers the whole mesh, which fits the single material on the node.
    EXPECT_EQ(layer->GetMaterials()->GetMappingMode(), E::MappingAllSame);
    const KFbxLayerElementTexture* textures = layer->GetTextures(E::KindDiffuse);
    ASSERT_NE(textures, nullptr);

    ASSERT_EQ(cube->GetMaterialCount(), 1);
    auto* phong = KFbxCast<KFbxSurfacePhong>(cube->GetMaterial(0));
    ASSERT_NE(phong, nullptr);
    EXPECT_STREQ(phong->GetName(), "Red");
    EXPECT_DOUBLE_EQ(phong->Diffuse.GetDouble3().mData[0], 0.8);
    // The texture is found through its connection to the Diffuse property and not through the
    // layer, so this checks the link from object to property.
    auto* texture = static_cast<KFbxTexture*>(phong->Diffuse.GetSrcObject(KFbxTexture::ClassId));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetRelativeFileName(), "bricks.png");
    // The texture element names the texture through the node.
    ASSERT_EQ(textures->GetIndexArray().GetCount(), 1);
    // Goes from the index array to the direct array and must end at the same object that the
    // material's Diffuse property gave, not at a copy.
    EXPECT_EQ(textures->GetDirectArray().GetAt(textures->GetIndexArray().GetAt(0)), texture);
    EXPECT_DOUBLE_EQ(texture->GetScaleU(), 2.0);

    KFbxNode* eye = FindNode(read->GetRootNode(), "Eye");
    ASSERT_NE(eye, nullptr);
    auto* camera = KFbxCast<KFbxCamera>(eye->GetNodeAttribute());
    ASSERT_NE(camera, nullptr);
    EXPECT_DOUBLE_EQ(camera->Position.GetDouble3().mData[1], 7.0);
    KFbxNode* lamp = FindNode(read->GetRootNode(), "Lamp");
    ASSERT_NE(lamp, nullptr);
    auto* light = KFbxCast<KFbxLight>(lamp->GetNodeAttribute());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->LightType.GetIntValue(), 1);

    auto* thumbnail =
        static_cast<KFbxThumbnail*>(read->RootProperty.GetSrcObject(KFbxThumbnail::ClassId));
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_EQ(thumbnail->GetSize(), 64);
    // Three bytes for each of 64 by 64 pixels, 12288 in all.
    ASSERT_EQ(thumbnail->GetSizeInBytes(), 64 * 64 * 3);
    // The byte pattern wraps at 256: 1000 * 31 is 31000, which leaves 24.
    EXPECT_EQ(thumbnail->GetThumbnailImage()[1000], uint8_t(1000 * 31));

    // User properties: an animatable integer with integer limits, one without limits, an
    // enumeration with its items.
    KFbxNode* group = FindNode(read->GetRootNode(), "Group");
    // Level has limits and Free has none. The pair shows that absent limits stay absent and are
    // not read back as zeros.
    const KFbxProperty level = group->FindProperty("Level");
    ASSERT_TRUE(level.IsValid());
    EXPECT_EQ(level.GetIntValue(), 5);
    ASSERT_TRUE(level.HasMinLimit() && level.HasMaxLimit());
    EXPECT_EQ(level.GetMinLimit(), 1.0);
    EXPECT_EQ(level.GetMaxLimit(), 9.0);
    const KFbxProperty free = group->FindProperty("Free");
    ASSERT_TRUE(free.IsValid());
    EXPECT_EQ(free.GetIntValue(), 3);
    EXPECT_FALSE(free.HasMinLimit());
    EXPECT_FALSE(free.HasMaxLimit());
    const KFbxProperty mood = group->FindProperty("Mood");
    ASSERT_TRUE(mood.IsValid());
    // The value of an enumeration is the index of its item, so 1 stands for "b" in the list a, b.
    ASSERT_EQ(mood.GetEnumCount(), 2);
    EXPECT_STREQ(mood.GetEnumValue(1), "b");
    EXPECT_EQ(mood.GetIntValue(), 1);
    const KFbxProperty note = group->FindProperty("Note");
    EXPECT_EQ(std::string(note.GetStringValue().GetBuffer()), "hello");
    // Echo on the cube has Note on the group as its source, a connection between two properties of
    // different objects.
    EXPECT_TRUE(cube->FindProperty("Echo").IsConnectedSrcProperty(note));

    // Reading again into the same scene replaces what it held.
    {
        // If the second read added to the scene, the tree would have its nodes twice and the mesh
        // count would be 2.
        KFbxScene* twice = KFbxScene::Create(manager, "built");
        ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, twice, first));
        ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, twice, first));
        EXPECT_EQ(Tree(twice->GetRootNode()), Tree(scene->GetRootNode()));
        EXPECT_EQ(twice->RootProperty.GetSrcObjectCount(KFbxMesh::ClassId), 1);
    }
    const std::string second = dir / "second.fbx";
    // Writes the scene that was read, not the one built, and in the same form as the first file so
    // that the bytes can be compared.
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, read, second, mode));
    EXPECT_EQ(TempDir::Read(second), TempDir::Read(first));
    // With QOR_WRITE_FUZZ_SEEDS=1 the file becomes a seed of the reader's fuzz target.
    if (std::getenv("QOR_WRITE_FUZZ_SEEDS")) {
        const std::string corpus = std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/fbx7_reader/";
        std::filesystem::create_directories(corpus);
        // Overwriting is asked for because copy_file otherwise fails when a seed from an earlier
        // run is there. Any value of the variable turns this on, as only its presence is tested.
        std::filesystem::copy_file(first, corpus + (mode ? "scene_binary.fbx" : "scene_ascii.fbx"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Comes last so that it covers all the reads and writes above. GoogleTest evaluates the
    // message only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// The ASCII form shows the record layout: banners, property records with their flags, limits
// and items, values that only differ from the class template, the root node as identifier 0.
TEST_F(KFbxFbx7RoundTripTest, AsciiFileShowsTheRecordLayout) {
    TempDir dir;
    const std::string path = dir / "layout.fbx";
    // The form is fixed to ASCII here, since the expected pieces are searched for as plain text.
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, QOR::Fbx::Test::BuildFbx7Scene(manager), path,
                                          KFbxWriter::eAsciiFile));
    const std::string text = TempDir::Read(path);
    // Each piece must occur somewhere; their order is not checked. Level ends in 5,1,9 for value,
    // minimum and maximum, while the line end right after the 3 of Free shows that no limits
    // follow. The camera's block closes right after Position, so no other value was written there.
    // The 5, 9 and 10 in the connections are object identifiers, which can shift when the built
    // scene changes.
    for (const char* expected :
         {"; Object "
          "definitions\n;------------------------------------------------------------------\n",
          "P: \"Level\", \"Integer\", \"\", \"AU\",5,1,9\n",
          "P: \"Free\", \"Integer\", \"\", \"AU\",3\n",
          "P: \"Mood\", \"enum\", \"\", \"U\",1, \"a~b\"\n",
          "P: \"Note\", \"KString\", \"\", \"U\", \"hello\"\n",
          "Properties70:  {\n            P: \"Position\", \"Vector\", \"\", \"A+\",0,7,10\n        "
          "}\n",
          "PropertyTemplate: \"KFbxCamera\"", "C: \"OO\",5,0\n",
          "C: \"OP\",10,9, \"DiffuseColor\"\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

// The exporter and importer reach the FBX 7 writer and reader through the plug-in registry.
TEST_F(KFbxFbx7RoundTripTest, ExporterAndImporterUseTheRegistrysFbx7Formats) {
    TempDir dir;
    KFbxScene* scene = QOR::Fbx::Test::BuildFbx7Scene(manager);
    const std::string path = dir / "exported.fbx";
    KFbxExporter* exporter = KFbxExporter::Create(manager, "");
    // Only the path is given, so the choice of format is left to the exporter, and likewise to the
    // importer below.
    ASSERT_TRUE(exporter->Initialize(path.c_str())) << exporter->GetLastErrorString();
    ASSERT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorString();
    // The exporter is destroyed before the importer opens the same path.
    exporter->Destroy();
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetLastErrorString();
    KFbxScene* read = KFbxScene::Create(manager, "read");
    ASSERT_TRUE(importer->Import(read)) << importer->GetLastErrorString();
    importer->Destroy();
    // Only the hierarchy is compared, as the contents are covered by the test for both forms.
    EXPECT_EQ(Tree(read->GetRootNode()), Tree(scene->GetRootNode()));
}

// The last argument names the runs Binary and Ascii in place of numbers. It takes any nonzero
// parameter as binary, as the seed file names above do.
INSTANTIATE_TEST_SUITE_P(Forms, KFbxFbx7RoundTripTest,
                         ::testing::Values(int(KFbxWriter::eBinaryFile),
                                           int(KFbxWriter::eAsciiFile)),
                         [](const auto& info) { return info.param ? "Binary" : "Ascii"; });

}  // namespace
}  // namespace QOR::Fbx
