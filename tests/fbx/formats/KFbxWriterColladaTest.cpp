// The COLLADA writer: scenes built in code written through the exporter and read back by the
// COLLADA reader (transforms in both transform forms, meshes with materials, normals and UVs,
// cameras and lights), the text of a small scene against its golden file, names that need
// escaping, the caller's scene left unchanged, one-material meshes and failed saves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KTime.h"
#include "fbx/formats/collada/KFbxWriterCollada.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxDeformer.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxLayerElementArray.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxCurveNodes.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::Sec;
using QOR::Test::TempDir;
using Attr = KFCurveKeyAttribute;
using E = KFbxLayerElement;

// Set receives an address together with a type tag, so the tag has to describe what the address
// points at: three doubles here, one double in SetNumber and one int in SetEnum. A double passed
// under the enum tag would have its bytes read as an int.
void SetVector(KFbxProperty& property, const KFbxDouble3& value) {
    property.Set(&value, eFbxVector);
}
void SetNumber(KFbxProperty& property, double value) { property.Set(&value, eFbxNumber); }
void SetEnum(KFbxProperty& property, int value) { property.Set(&value, eFbxEnum); }

// Two quads side by side: polygon 0 uses material 0, polygon 1 material 1 (by polygon), or
// one material for both (all same).
KFbxMesh* TwoQuads(KFbxSdkManager* manager, KFbxNode* node, int materialMapping) {
    KFbxMesh* mesh = KFbxMesh::Create(manager, "quads");
    mesh->InitControlPoints(6);
    // The points form a grid of three columns and two rows, by integer remainder and division: i =
    // 2 gives (2, 0, 0), i = 3 gives (0, 1, 0) and i = 5 gives (2, 1, 0). Several tests below rely
    // on this numbering, for example on the point indices in the expected polygon text.
    for (int i = 0; i < 6; ++i) mesh->GetControlPoints()[i] = KFbxVector4(i % 3, i / 3, 0);
    mesh->InitMaterialIndices(E::EMappingMode(materialMapping));
    // Both quads run counterclockwise seen from +Z, which agrees with the (0, 0, 1) normals added
    // below. They share the edge between points 1 and 4, so six control points serve eight polygon
    // corners, and an index per control point can be told apart from an index per corner.
    const int corners[2][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}};
    for (int p = 0; p < 2; ++p) {
        // The argument is the polygon's material index. It refers to the order in which the
        // materials are added to the node at the end: 0 is "shiny", 1 is "matte". With one
        // material for all, both polygons pass 0 and "matte" stays on the node without a polygon
        // that uses it.
        mesh->BeginPolygon(materialMapping == E::MappingByPolygon ? p : 0);
        for (int v : corners[p]) mesh->AddPolygon(v);
    }
    mesh->InitNormals();
    KFbxLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
    // Mapping by control point with direct reference means that entry i belongs to control point i
    // without an index array, so exactly six entries have to follow, one for each point. The UVs
    // below keep the same rule.
    normals->SetMappingMode(E::MappingByControlPoint);
    normals->SetReferenceMode(E::ReferenceDirect);
    for (int i = 0; i < 6; ++i) normals->GetDirectArray().Add(KFbxVector4(0, 0, 1, 0));
    mesh->InitTextureUV(0);
    KFbxLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs();
    uvs->SetMappingMode(E::MappingByControlPoint);
    uvs->SetReferenceMode(E::ReferenceDirect);
    // U divides by 2.0 and runs 0, 0.5, 1 along a row, while V uses integer division and is 0 for
    // the lower row and 1 for the upper. Point 4 gets (0.5, 1).
    for (int i = 0; i < 6; ++i) uvs->GetDirectArray().Add(KFbxVector2((i % 3) / 2.0, i / 3));
    // One texture for the whole mesh: it goes to the first material.
    KFbxTexture* wood = KFbxTexture::Create(manager, "wood");
    wood->SetFileName("C|/maps/wood.png");
    KFbxLayerElementTexture* textures = KFbxLayerElementTexture::Create(mesh, "");
    textures->SetMappingMode(E::MappingAllSame);
    textures->SetReferenceMode(E::ReferenceDirect);
    textures->GetDirectArray().Add(wood);
    mesh->GetLayer(0)->SetTextures(E::KindDiffuse, textures);
    node->SetNodeAttribute(mesh);
    KFbxSurfacePhong* shiny = KFbxSurfacePhong::Create(manager, "shiny");
    SetVector(shiny->Diffuse, {{0.5, 0.25, 1.0}});
    SetNumber(shiny->Shininess, 12.0);
    // The order of the two AddMaterial calls fixes the indices that the polygons use. Swapping
    // them would give polygon 0 the matte material and move the texture, which goes to the first
    // material, to the other one.
    node->AddMaterial(shiny);
    KFbxSurfaceLambert* matte = KFbxSurfaceLambert::Create(manager, "matte");
    SetVector(matte->Diffuse, {{0.0, 1.0, 0.0}});
    node->AddMaterial(matte);
    return mesh;
}

// Children are appended in the order of the calls. Tests that fetch children by index, such as the
// one for clashing names, depend on that order, so nodes should not be added in a different
// sequence without looking at them.
KFbxNode* AddNode(KFbxSdkManager* manager, KFbxNode* parent, const char* name) {
    KFbxNode* node = KFbxNode::Create(manager, name);
    parent->AddChild(node);
    return node;
}

// The tree holds six nodes below the root: arm with its child hand, then eye, bulb, sun and spot.
// The round trip test counts one matrix element for each of them, so a node added here changes its
// expected 6. Each call builds a new scene, which lets tests change the result freely.
KFbxScene* BuildScene(KFbxSdkManager* manager, int materialMapping = E::MappingByPolygon) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* arm = AddNode(manager, scene->GetRootNode(), "arm");
    SetVector(arm->LclTranslation, {{1, 2, 3}});
    SetVector(arm->LclRotation, {{10, 20, 30}});
    // The pre-rotation takes part in an FBX node's transform only while rotation is active, so
    // this flag has to be set for the 45 degrees below to have an effect.
    arm->SetRotationActive(true);
    // These two values are looked for in the decomposed text: the 45 degrees about Z come out as
    // the jointOrientZ rotation, and the pivot (1, 0, 0) comes out negated as the
    // rotatePivotInverse translation.
    arm->SetPreRotation(0, KFbxVector4(0, 0, 45));
    arm->SetRotationPivot(0, KFbxVector4(1, 0, 0));
    KFbxNode* hand = AddNode(manager, arm, "hand");
    // The scaling is uniform, so that the rotated parent above and this child still combine into
    // matrices that a translation, a rotation and a scaling can express.
    SetVector(hand->LclScaling, {{2, 2, 2}});
    SetVector(hand->LclTranslation, {{0, 5, 0}});
    TwoQuads(manager, hand, materialMapping);

    KFbxNode* eye = AddNode(manager, scene->GetRootNode(), "eye");
    SetVector(eye->LclTranslation, {{0, 0, 10}});
    KFbxCamera* camera = KFbxCamera::Create(manager, "eye");
    SetEnum(camera->ApertureMode, 2);
    SetNumber(camera->FieldOfView, 40.0);
    SetNumber(camera->NearPlane, 0.5);
    SetNumber(camera->FarPlane, 900.0);
    eye->SetNodeAttribute(camera);
    const double lightTypes[] = {0, 1, 2};
    const char* const lightNames[] = {"bulb", "sun", "spot"};
    // The position in the arrays is also the light type: bulb is 0 (point), sun is 1 (directional)
    // and spot is 2 (spot). The round trip test compares the type read back with the loop index,
    // so both arrays have to keep this order.
    for (int i = 0; i < 3; ++i) {
        KFbxNode* node = AddNode(manager, scene->GetRootNode(), lightNames[i]);
        KFbxLight* light = KFbxLight::Create(manager, lightNames[i]);
        SetEnum(light->LightType, int(lightTypes[i]));
        SetVector(light->Color, {{1.0, 0.5, 0.25}});
        SetNumber(light->ConeAngle, 30.0);
        node->SetNodeAttribute(light);
    }
    return scene;
}

// Debian's schema validator of COLLADA documents (opencollada-tools).
const char* const VALIDATOR = "/usr/bin/opencolladavalidator";

// The manager comes from the base fixture; the temporary folder is the link between the two main
// helpers. Export writes a file into it under a short name and returns the text, and Import reads
// the file of the same name into a new scene. Exporting again under one name replaces the earlier
// file, which the loops over both transform forms make use of.
class KFbxWriterColladaTest : public Test::FbxTest {
protected:
    // Exports through the registry's writer; the file's text.
    std::string Export(KFbxScene* scene, const std::string& name, bool singleMatrix = true,
                       bool triangulate = true) {
        const std::string path = dir / name;
        KFbxExporter* exporter = KFbxExporter::Create(manager, "");
        const int format = manager->GetIOPluginRegistry()->FindWriterByExtension("dae");
        EXPECT_GE(format, 0);
        // The checks in this helper are EXPECT and not ASSERT, because GoogleTest's ASSERT macros
        // return without a value and cannot be used in a function that returns a string. After a
        // failure the helper therefore goes on and returns whatever the file holds.
        EXPECT_TRUE(exporter->Initialize(path.c_str(), format)) << exporter->GetLastErrorString();
        // The options have to be in place before Export runs, since that call writes the document.
        // They are set in every call, so the defaults of this helper (one matrix for each node,
        // polygons triangulated) apply wherever a test passes nothing else.
        KFbxIOSettings* settings = exporter->GetIOSettings();
        if (settings) {
            settings->SetBoolProp(KFbxWriterCollada::SINGLE_MATRIX_OPTION, singleMatrix);
            settings->SetBoolProp(KFbxWriterCollada::TRIANGULATE_OPTION, triangulate);
        }
        EXPECT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorString();
        // The exporter is destroyed before the file is read, so the text is taken only after the
        // exporter is done with the file.
        exporter->Destroy();
        return TempDir::Read(path);
    }
    // No format is passed to Initialize here, unlike in Export, so the importer finds the reader
    // for the file by itself. The scene is returned even if the import failed, with the failure
    // recorded, which is why callers check the nodes they look up before using them.
    KFbxScene* Import(const std::string& name) {
        KFbxScene* read = KFbxScene::Create(manager, "read");
        KFbxImporter* importer = KFbxImporter::Create(manager, "");
        const std::string path = dir / name;
        EXPECT_TRUE(importer->Initialize(path.c_str())) << importer->GetLastErrorString();
        EXPECT_TRUE(importer->Import(read)) << importer->GetLastErrorString();
        importer->Destroy();
        return read;
    }
    // The tolerance is absolute and applies to each of the 16 elements. It leaves room for the
    // rounding of the text, where numbers have six decimals, and for the errors that add up when
    // transforms are multiplied down the tree.
    static void ExpectNear(const KFbxMatrix& a, const KFbxMatrix& b, const std::string& what) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(a.Get(r, c), b.Get(r, c), 1e-4)
                    << what << " [" << r << "][" << c << "]";
    }
    static KFbxMatrix Global(KFbxScene* scene, KFbxNode* node) {
        // The transform is taken at time zero. The last argument asks the evaluator to compute it
        // anew instead of giving a stored result, so changes made to the node since an earlier
        // evaluation are seen.
        return scene->GetEvaluator()->GetNodeGlobalTransform(node, KTime(0), 0, false, true);
    }
    // The first texture connected to the material's property, or none.
    static KFbxTexture* ChannelTexture(KFbxSurfaceMaterial* material,
                                       const char* property = "DiffuseColor") {
        // A null material gives a default property, which is not valid, and so the result is null
        // instead of a crash. The cast below is sound because the lookup is filtered by the
        // texture class id.
        const KFbxProperty channel = material ? material->FindProperty(property) : KFbxProperty();
        return channel.IsValid()
                   ? static_cast<KFbxTexture*>(channel.GetSrcObject(KFbxTexture::ClassId, 0))
                   : nullptr;
    }
    static std::string WithoutStamps(std::string text) {
        // The text between the tag and the next '<' is dropped and the tag name is put back
        // through $1, so "<created>X</created>" becomes "<created></created>". Without this, two
        // exports made at different times would differ in their stamps alone.
        return std::regex_replace(text, std::regex("<(created|modified)>[^<]*<"), "<$1><");
    }
    static int Occurrences(const std::string& text, const std::string& what) {
        int count = 0;
        // The search moves on by one character after a hit, so overlapping hits count as well.
        // Callers pass text with its delimiters to keep counts exact: "<polygons " with the space,
        // or an id with its closing quote, so that "twin" does not also count "twin_2".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }

    TempDir dir;
};

TEST_F(KFbxWriterColladaTest, ScenesReadBackWithTheirTransformsMeshesMaterialsCamerasAndLights) {
    // Both forms go through the same checks on a scene built anew, and the trace line adds the
    // form to each failure message so that the two passes can be told apart.
    for (const bool singleMatrix : {true, false}) {
        SCOPED_TRACE(singleMatrix ? "matrix form" : "decomposed form");
        KFbxScene* scene = BuildScene(manager);
        const std::string text = Export(scene, "round.dae", singleMatrix);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.find("<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
                            "version=\"1.4.0\">"),
                  std::string::npos);
        // Line ends are plain LF, which the comparison with the golden file needs as well.
        EXPECT_EQ(text.find('\r'), std::string::npos);
        // One matrix element is expected for each of the six nodes of BuildScene. The decomposed
        // form writes separate translations, rotations and scalings and must not contain any
        // matrix of this kind.
        EXPECT_EQ(Occurrences(text, "<matrix sid=\"matrix\">"), singleMatrix ? 6 : 0);
        if (!singleMatrix) {
            EXPECT_NE(text.find("<rotate sid=\"jointOrientZ\">0 0 1 45.000000</rotate>"),
                      std::string::npos);
            // The minus signs before the zeros are part of the expected text: the pivot (1, 0, 0)
            // is negated, negating 0.0 gives a negative zero, and printing keeps its sign.
            EXPECT_NE(text.find("<translate sid=\"rotatePivotInverse\">-1.000000 -0.000000 "
                                "-0.000000</translate>"),
                      std::string::npos);
        }
        KFbxScene* read = Import("round.dae");
        KFbxNode* arm = read->GetRootNode()->FindChild("arm");
        KFbxNode* hand = read->GetRootNode()->FindChild("hand");
        ASSERT_NE(arm, nullptr);
        ASSERT_NE(hand, nullptr);
        // The global transform of hand includes that of arm, so comparing both checks the written
        // values of each node and also how parent and child combine after reading.
        for (const char* name : {"arm", "hand"})
            ExpectNear(Global(read, read->GetRootNode()->FindChild(name)),
                       Global(scene, scene->GetRootNode()->FindChild(name)), name);
        KFbxMesh* mesh = hand->GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetControlPointsCount(), 6);
        // Each quad becomes two triangles, which makes four polygons, while the six control points
        // stay shared and are not duplicated.
        EXPECT_EQ(mesh->GetPolygonCount(), 4) << "two quads, triangulated as written";
        ASSERT_EQ(hand->GetMaterialCount(), 2);
        EXPECT_STREQ(hand->GetMaterial(0)->GetName(), "shiny");
        EXPECT_TRUE(hand->GetMaterial(0)->GetClassId().Is(KFbxSurfacePhong::ClassId));
        auto* matte = dynamic_cast<KFbxSurfaceLambert*>(hand->GetMaterial(1));
        ASSERT_NE(matte, nullptr);
        EXPECT_NEAR(matte->Diffuse.GetDouble3().mData[1], 1.0, 1e-6);
        // The mesh holds one texture for all polygons, and the writer gives it to the first
        // material. So material 0 has a diffuse texture after reading and material 1 has none.
        ASSERT_NE(ChannelTexture(hand->GetMaterial(0)), nullptr);
        EXPECT_STREQ(ChannelTexture(hand->GetMaterial(0))->GetFileName(), "C:/maps/wood.png");
        EXPECT_EQ(ChannelTexture(hand->GetMaterial(1)), nullptr);
        EXPECT_EQ(Occurrences(text, "<init_from>file://C:/maps/wood.png</init_from>"), 1);
        // The sampler name is built from the texture's name "wood", and CHANNEL0 ties the texture
        // to the first UV set. A count of one shows that the second material does not refer to it
        // too.
        EXPECT_EQ(Occurrences(text,
                              "<texture texture=\"wood-image-sampler\" "
                              "texcoord=\"CHANNEL0\">"),
                  1);
        ASSERT_NE(mesh->GetLayer(0)->GetNormals(), nullptr);
        ASSERT_NE(mesh->GetLayer(0)->GetUVs(), nullptr);

        auto* camera =
            dynamic_cast<KFbxCamera*>(read->GetRootNode()->FindChild("eye")->GetNodeAttribute());
        ASSERT_NE(camera, nullptr);
        EXPECT_NEAR(camera->FieldOfView.GetDoubleValue(), 40.0, 1e-4);
        EXPECT_NEAR(camera->GetFarPlane(), 900.0, 1e-4);
        EXPECT_NEAR(camera->GetNearPlane(), 0.5, 1e-4);
        const char* const lights[] = {"bulb", "sun", "spot"};
        for (int i = 0; i < 3; ++i) {
            KFbxNode* node = read->GetRootNode()->FindChild(lights[i]);
            ASSERT_NE(node, nullptr) << lights[i];
            auto* light = dynamic_cast<KFbxLight*>(node->GetNodeAttribute());
            ASSERT_NE(light, nullptr) << lights[i];
            // The loop index doubles as the expected light type, as the lights were created in
            // BuildScene.
            EXPECT_EQ(light->LightType.GetIntValue(), i) << lights[i];
            EXPECT_NEAR(light->Color.GetDouble3().mData[1], 0.5, 1e-6) << lights[i];
        }
    }
}

// The scene of the golden file: one triangle under a material, a point light and a camera.
KFbxScene* GoldenScene(KFbxSdkManager* manager) {
    // The golden file depends on every value and on the order of the calls below. After a change
    // here the file has to be written anew and its differences read through, since the comparison
    // covers the whole text.
    KFbxScene* scene = KFbxScene::Create(manager, "golden");
    KFbxNode* node = AddNode(manager, scene->GetRootNode(), "tri");
    SetVector(node->LclTranslation, {{0, 1, 0}});
    SetVector(node->LclRotation, {{0, 90, 0}});
    // The geometric translation moves the mesh but not the node's own frame, so the small scene
    // covers an offset that the node's translation and rotation do not show.
    node->SetGeometricTranslation(0, KFbxVector4(0, 0, 2));
    KFbxMesh* mesh = KFbxMesh::Create(manager, "tri");
    mesh->InitControlPoints(3);
    // The comparisons turn into 0 or 1 and give the corners of a right triangle: (0, 0, 0), (1, 0,
    // 0) and (0, 1, 0). The skin test and SmilingTriangle build their points in the same way.
    for (int i = 0; i < 3; ++i) mesh->GetControlPoints()[i] = KFbxVector4(i == 1, i == 2, 0);
    mesh->InitMaterialIndices(E::MappingAllSame);
    mesh->BeginPolygon(0);
    for (int v = 0; v < 3; ++v) mesh->AddPolygon(v);
    node->SetNodeAttribute(mesh);
    node->AddMaterial(KFbxSurfaceLambert::Create(manager, "clay"));
    KFbxNode* lamp = AddNode(manager, scene->GetRootNode(), "lamp");
    KFbxLight* light = KFbxLight::Create(manager, "lamp");
    SetNumber(light->Intensity, 100.0);
    lamp->SetNodeAttribute(light);
    KFbxNode* eye = AddNode(manager, scene->GetRootNode(), "eye");
    KFbxCamera* camera = KFbxCamera::Create(manager, "eye");
    // The film measures give an aspect ratio of 0.816 / 0.612, which is 4 to 3.
    SetNumber(camera->FilmWidth, 0.816);
    SetNumber(camera->FilmHeight, 0.612);
    eye->SetNodeAttribute(camera);
    return scene;
}

// The text of the small scene equals its golden file apart from the time stamps (LF line
// ends); QOR_WRITE_GOLDEN=1 writes the file anew.
TEST_F(KFbxWriterColladaTest, SmallSceneMatchesItsGoldenFile) {
    const std::string text = WithoutStamps(Export(GoldenScene(manager), "golden.dae", false));
    const std::string path = std::string(QOR_TEST_SOURCE_DIR) + "/data/collada/small_scene.dae";
    // Only the presence of the variable is tested, so any value counts, even 0. A run that writes
    // the file then compares the text with what it has just written and passes by construction; a
    // second run without the variable is the real check. Binary mode keeps LF line ends on every
    // platform.
    if (std::getenv("QOR_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
    const std::string golden = TempDir::Read(path);
    // An absent or empty golden file stops the test here instead of giving a long comparison
    // failure.
    ASSERT_FALSE(golden.empty());
    // Comparing inside EXPECT_TRUE prints just the new text on failure, where EXPECT_EQ would
    // print both documents.
    EXPECT_TRUE(text == golden) << text;
}

TEST_F(KFbxWriterColladaTest, TwoExportsOfOneSceneGiveTheSameBytesAndLeaveTheSceneAlone) {
    KFbxScene* scene = BuildScene(manager);
    // The pointers are fetched before the exports and used after them, so the test also relies on
    // the writer keeping these nodes in place.
    KFbxNode* eye = scene->GetRootNode()->FindChild("eye");
    KFbxNode* sun = scene->GetRootNode()->FindChild("sun");
    // The decomposed form is used because it shows the post-rotations as elements of their own; in
    // the matrix form the turns would be folded into the 16 numbers.
    const std::string first = WithoutStamps(Export(scene, "first.dae", false));
    EXPECT_NE(first.find("<rotate sid=\"post-rotationY\">0 1 0 90.000000</rotate>"),
              std::string::npos)
        << "cameras are turned for the export";
    EXPECT_NE(first.find("<rotate sid=\"post-rotationX\">1 0 0 90.000000</rotate>"),
              std::string::npos)
        << "directional and spot lights are turned for the export";
    // If the first export left its 90 degree turns on the nodes, the second would start from
    // turned cameras and lights and its text would differ. The loop below checks the same on the
    // nodes: all three angles are back at 0.
    const std::string second = WithoutStamps(Export(scene, "second.dae", false));
    EXPECT_TRUE(first == second);
    for (KFbxNode* node : {eye, sun})
        for (int i = 0; i < 3; ++i) EXPECT_EQ(node->GetPostRotation(0).mData[i], 0.0);
    // The mesh still has its name and its four-cornered polygon, so the node was not left with a
    // triangulated copy in place of its own mesh.
    EXPECT_STREQ(scene->GetRootNode()->FindChild("hand")->GetMesh()->GetName(), "quads");
    EXPECT_EQ(scene->GetRootNode()->FindChild("hand")->GetMesh()->GetPolygonSize(0), 4)
        << "polygons are triangulated in the file, not in the scene";
}

TEST_F(KFbxWriterColladaTest, MaterialsWritePolygonsOnceEach) {
    // Polygons are grouped by material, with one polygons element for each material in use: two
    // when the quads differ, one when they share material 0. The number of triangles, and so of p
    // elements, is four in both cases.
    const struct {
        int mapping;
        int polygonsElements;
        int triangles;
    } cases[] = {{E::MappingByPolygon, 2, 4}, {E::MappingAllSame, 1, 4}};
    for (const auto& c : cases) {
        const std::string text = Export(BuildScene(manager, c.mapping), "materials.dae");
        EXPECT_EQ(Occurrences(text, "<polygons "), c.polygonsElements) << c.mapping;
        EXPECT_EQ(Occurrences(text, "<p>"), c.triangles) << c.mapping;
    }
    // Without triangulation the quads stay quads.
    const std::string quads = Export(BuildScene(manager), "quads.dae", true, false);
    EXPECT_EQ(Occurrences(quads, "<p>"), 2);
    // Each corner is written as three indices for position, normal and UV. All three are mapped by
    // control point here, so they are equal: polygon 0 with the corners 0, 1, 4, 3 gives 0 0 0, 1
    // 1 1, 4 4 4, 3 3 3.
    EXPECT_NE(quads.find("<p>0 0 0 1 1 1 4 4 4 3 3 3</p>"), std::string::npos) << quads;
}

// Names that need escaping are written escaped and read back as the reader renames them (its
// characters other than letters and digits become '_'); names that clash (two nodes, or a node
// and a material) still give unique ids.
TEST_F(KFbxWriterColladaTest, NamesAreEscapedAndIdsUnique) {
    // In the name attribute the apostrophe stays as it is, because the attribute stands in double
    // quotes. In the id each of the five special characters becomes one '_', and '>' followed by
    // '"' gives the double '__' in "a_b_c__d_e".
    const char* const name = "a&b<c>\"d'e";
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    AddNode(manager, scene->GetRootNode(), name);
    AddNode(manager, scene->GetRootNode(), "twin");
    KFbxNode* twin = AddNode(manager, scene->GetRootNode(), "twin");
    // The mesh gets the name of material 0 and, below, material 1 gets the name of the two nodes.
    // Three objects thus ask for the id "twin" and are expected as twin, twin_2 and twin_3, while
    // "shiny" must still appear as an id just once.
    TwoQuads(manager, twin, E::MappingByPolygon)->SetName("shiny");
    twin->GetMaterial(1)->SetName("twin");
    const std::string text = Export(scene, "names.dae");
    EXPECT_NE(text.find("name=\"a&amp;b&lt;c&gt;&quot;d'e\""), std::string::npos) << text;
    EXPECT_NE(text.find("id=\"a_b_c__d_e\""), std::string::npos) << text;
    for (const char* id : {"twin", "twin_2", "twin_3", "shiny"})
        EXPECT_EQ(Occurrences(text, std::string("id=\"") + id + "\""), 1) << id << text;
    KFbxScene* read = Import("names.dae");
    ASSERT_EQ(read->GetRootNode()->GetChildCount(), 3);
    EXPECT_STREQ(read->GetRootNode()->GetChild(0)->GetName(), "a_b_c__d_e");
    // The child is fetched by index because two nodes asked for the same name. Index 2 is the node
    // that was added last and holds the mesh.
    KFbxNode* readTwin = read->GetRootNode()->GetChild(2);
    ASSERT_EQ(readTwin->GetMaterialCount(), 2);
    EXPECT_EQ(readTwin->GetMesh()->GetPolygonCount(), 4);
}

TEST_F(KFbxWriterColladaTest, FailuresAreReportedAndNeverTrue) {
    KFbxScene* scene = BuildScene(manager);
    // The writer is driven directly, without an exporter, so that each step (FileCreate, Write,
    // FileClose) can be made to fail and its error id read on its own.
    KFbxWriterCollada writer(manager, 0);
    EXPECT_FALSE(writer.Write(scene)) << "no file";
    const std::string folder = dir / "gone";
    // FileCreate succeeds although nothing in this test has made the folder "gone" yet. The
    // create_directories call further down works whether or not the folder exists by then.
    ASSERT_TRUE(writer.FileCreate((folder + "/out.dae").c_str()));
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eInvalidDocumentHandle);
    // A plain document is a valid handle but not a scene, so it has an error id of its own,
    // different from the one for a null pointer.
    KFbxDocument* document = KFbxDocument::Create(manager, "not a scene");
    EXPECT_FALSE(writer.Write(document));
    EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eUnsupportedDocumentType);
    writer.FileClose();
    // An unwritable folder.
    std::filesystem::create_directories(folder);
    // The owner keeps the rights to read and enter the folder but loses the right to write, so no
    // new file can be made in it. A process with root rights passes over these bits, which is why
    // a successful FileCreate below is logged and not treated as a failure.
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (!writer.FileCreate((folder + "/out.dae").c_str()))
        EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotOpened);
    else
        GTEST_LOG_(INFO) << "running with rights that write into read-only folders";
    writer.FileClose();
    // The rights are given back so that the temporary folder and what is in it can be removed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // A full disk: the write or the completion of the file fails, never both succeed.
    KFbxWriterCollada full(manager, 0);
    // On Linux this device can be opened like a file, but writing to it fails as if the disk were
    // full. Because output may be buffered, the error can appear during Write or only when
    // FileClose flushes the rest, and the checks below accept either moment.
    ASSERT_TRUE(full.FileCreate("/dev/full"));
    const bool written = full.Write(scene);
    // FileClose runs inside this expression only if Write returned true. If Write has already
    // failed, the file is closed by the later call.
    EXPECT_FALSE(written && full.FileClose());
    if (!written) {
        EXPECT_EQ(full.GetLastErrorID(), KFbxWriter::eFileNotCreated);
        EXPECT_NE(full.GetMessages().find("ERROR: Could not save the file"), std::string::npos);
    }
    full.FileClose();
    // A failed save, too, has to undo the turn that the writer gives cameras for the export.
    EXPECT_EQ(scene->GetRootNode()->FindChild("eye")->GetPostRotation(0).mData[1], 0.0);
}

// Two bones skin a triangle: point 0 follows the first bone, point 1 both by halves, point 2
// neither. The controller's weights, counts and joints read back onto clusters linked to the
// bones.
TEST_F(KFbxWriterColladaTest, SkinsWriteTheirJointsAndWeights) {
    KFbxScene* scene = KFbxScene::Create(manager, "skinned");
    KFbxNode* root = AddNode(manager, scene->GetRootNode(), "root");
    KFbxNode* tip = AddNode(manager, root, "tip");
    // The tip stands two units above the root bone, so the link matrices of the two bones differ
    // and a mix-up of the joints would show.
    SetVector(tip->LclTranslation, {{0, 2, 0}});
    KFbxNode* body = AddNode(manager, scene->GetRootNode(), "body");
    KFbxMesh* mesh = KFbxMesh::Create(manager, "body");
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; ++i) mesh->GetControlPoints()[i] = KFbxVector4(i == 1, i == 2, 0);
    mesh->BeginPolygon();
    for (int v = 0; v < 3; ++v) mesh->AddPolygon(v);
    body->SetNodeAttribute(mesh);
    KFbxSkin* skin = KFbxSkin::Create(manager, "skin");
    const struct {
        KFbxNode* bone;
        // Each pair is a control point index and its weight. The order of this array is the order
        // of the clusters in the skin, and so the joint numbering in the file: root is 0 and tip
        // is 1.
        std::vector<std::pair<int, double>> weights;
    } bones[] = {{root, {{0, 1.0}, {1, 0.5}}}, {tip, {{1, 0.5}}}};
    for (const auto& b : bones) {
        KFbxCluster* cluster = KFbxCluster::Create(manager, "");
        cluster->SetLink(b.bone);
        cluster->SetTransformLinkMatrix(b.bone->EvaluateGlobalTransform());
        // The mesh is bound with a shift of one along Z, although its node stands at the origin. A
        // bind shape matrix that was dropped or replaced by the identity would be noticed, because
        // element (3, 2), the Z translation, is checked later.
        cluster->SetTransformMatrix(
            KFbxMatrix(KFbxVector4(0, 0, 1), KFbxVector4(0, 0, 0), KFbxVector4(1, 1, 1)));
        for (const auto& [point, weight] : b.weights) cluster->AddControlPointIndex(point, weight);
        skin->RootProperty.ConnectSrcObject(cluster);
    }
    mesh->AddDeformer(skin);
    const std::string text = Export(scene, "skin.dae");
    EXPECT_NE(text.find("<instance_controller url=\"#bodyController\"/>"), std::string::npos);
    EXPECT_NE(text.find("<vertex_weights count=\"3\">"), std::string::npos);
    // The counts are the number of joints for each control point: one for point 0, two for point 1
    // and none for point 2, which still needs its 0 so that the entries stay aligned with the
    // points.
    EXPECT_NE(text.find("<vcount>1 2 0</vcount>"), std::string::npos) << text;
    // The numbers are pairs of joint and weight index. Point 0 takes joint 0 with weight 1; point
    // 1 takes joint 0 with weight 2 and joint 1 with weight 3. The weight indices of these
    // influences start at 1.
    EXPECT_NE(text.find("<v>0 1 0 2 1 3</v>"), std::string::npos) << text;

    KFbxScene* read = Import("skin.dae");
    KFbxMesh* readMesh = read->GetRootNode()->FindChild("body")->GetMesh();
    ASSERT_NE(readMesh, nullptr);
    ASSERT_EQ(readMesh->GetDeformerCount(KFbxDeformer::eSKIN), 1);
    auto* readSkin = static_cast<KFbxSkin*>(readMesh->GetDeformer(0, KFbxDeformer::eSKIN));
    ASSERT_EQ(readSkin->GetClusterCount(), 2);
    const char* const names[] = {"root", "tip"};
    for (int c = 0; c < 2; ++c) {
        KFbxCluster* cluster = readSkin->GetCluster(c);
        ASSERT_NE(cluster->GetLink(), nullptr);
        EXPECT_STREQ(cluster->GetLink()->GetName(), names[c]);
        // Both the number and the order of the influences must survive, since the loop below
        // compares them position by position with the array the skin was built from.
        ASSERT_EQ(cluster->GetControlPointIndicesCount(), int(bones[c].weights.size()));
        for (int p = 0; p < cluster->GetControlPointIndicesCount(); ++p) {
            EXPECT_EQ(cluster->GetControlPointIndices()[p], bones[c].weights[size_t(p)].first);
            EXPECT_FLOAT_EQ(float(cluster->GetControlPointWeights()[p]),
                            float(bones[c].weights[size_t(p)].second));
        }
        KFbxMatrix link, source;
        cluster->GetTransformLinkMatrix(link);
        // The source cluster is found by the same index, which works because clusters come back in
        // the order in which they were connected.
        skin->GetCluster(c)->GetTransformLinkMatrix(source);
        ExpectNear(link, source, names[c]);
        KFbxMatrix shape;
        cluster->GetTransformMatrix(shape);
        EXPECT_NEAR(shape.Get(3, 2), 1.0, 1e-6) << "the bind shape matrix";
    }
    // The bind pose: the skinned node at its bind shape, each joint at its link matrix.
    ASSERT_EQ(read->GetPoseCount(), 1);
    KFbxPose* pose = read->GetPose(0);
    EXPECT_TRUE(pose->IsBindPose());
    // The three entries are the skinned node and its two joints.
    ASSERT_EQ(pose->GetCount(), 3);
    EXPECT_NEAR(pose->GetMatrix(pose->Find(read->GetRootNode()->FindChild("body"))).Get(3, 2), 1.0,
                1e-6);
    KFbxNode* readTip = read->GetRootNode()->FindChild("tip");
    // Find gives an index, and a negative one means that the node is not in the pose, so this is
    // checked before the index is used to fetch a matrix.
    ASSERT_GE(pose->Find(readTip), 0);
    ExpectNear(pose->GetMatrix(pose->Find(readTip)), tip->EvaluateGlobalTransform(), "tip pose");
}

// Keys of one interpolation (weights a third) on a curve.
KFbxAnimCurve* Keys(KFbxAnimCurve* curve, std::initializer_list<std::pair<double, float>> keys,
                    uint32_t interpolation = Attr::LINEAR) {
    for (const auto& [t, v] : keys) {
        KFCurveKeyInfo info;
        // Cubic keys get automatic tangents, whose slopes follow from the neighbouring keys, so
        // the zero slopes passed here do not shape the curve. Other interpolations need no tangent
        // mode and pass 0.
        info.Set(Sec(t), v, interpolation, interpolation == Attr::CUBIC ? Attr::AUTO : 0, 0, 0, 0,
                 0.33333334f, 0.33333334f, 0, 0);
        curve->GetHeldKFCurve()->KeyAdd(info.mTime, info);
    }
    return curve;
}

// A triangle with normals by control point and a shape "smile" that lifts every point by one.
KFbxMesh* SmilingTriangle(KFbxSdkManager* manager, KFbxNode* node) {
    KFbxMesh* mesh = KFbxMesh::Create(manager, "face");
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; ++i) mesh->GetControlPoints()[i] = KFbxVector4(i == 1, i == 2, 0);
    mesh->BeginPolygon();
    for (int v = 0; v < 3; ++v) mesh->AddPolygon(v);
    mesh->InitNormals();
    KFbxLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
    normals->SetMappingMode(E::MappingByControlPoint);
    for (int i = 0; i < 3; ++i) normals->GetDirectArray().Add(KFbxVector4(0, 0, 1, 0));
    node->SetNodeAttribute(mesh);
    KFbxShape* smile = KFbxShape::Create(manager, "smile");
    smile->InitControlPoints(3);
    // The shape holds full positions and not offsets from the base. Z is 1 + i, so points 0, 1 and
    // 2 end at heights 1, 2 and 3, and a target whose points were exchanged would be noticed.
    for (int i = 0; i < 3; ++i) smile->GetControlPoints()[i] = KFbxVector4(i == 1, i == 2, 1.0 + i);
    // The name given here is also the name of the mesh property that holds the shape's weight,
    // which the morph test uses to set it. The index 0 is the one used to fetch the animation
    // channel of the shape.
    EXPECT_EQ(mesh->AddShape(smile, "smile"), 0);
    return mesh;
}

// A box moving along X and turning about Y round a pivot, a spot light changing colour and intensity, a
// face with an animated shape weight and a camera zooming by its focal length; the box's
// scaling has one key only.
KFbxScene* AnimatedScene(KFbxSdkManager* manager) {
    KFbxScene* scene = KFbxScene::Create(manager, "animated");
    // The stack has to exist before the layer, and the layer before the curves: each curve below
    // is made on this layer by passing true, which asks for a curve where there is none.
    KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(scene, "take");
    KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(stack, "base");
    KFbxNode* box = AddNode(manager, scene->GetRootNode(), "box");
    // Only X gets a curve, so Y keeps this value of 2 throughout and has to come back next to the
    // animated channel.
    SetVector(box->LclTranslation, {{0, 2, 0}});
    box->SetRotationActive(true);
    box->SetRotationPivot(0, KFbxVector4(1, 0, 0));
    box->SetPreRotation(0, KFbxVector4(0, 0, 30));
    Keys(box->LclTranslation.GetCurveForChannel(layer, "X", true), {{0, 0}, {1, 10}});
    // The middle key makes three cubic keys, which the animation test expects as three BEZIER
    // entries. The light's intensity uses constant keys and gives STEP, so more than one
    // interpolation is covered.
    Keys(box->LclRotation.GetCurveForChannel(layer, "Y", true), {{0, 0}, {0.5, 45}, {1, 90}},
         Attr::CUBIC);
    // One key gives the scale a value of 2 at time zero but no movement. The decomposed form must
    // not write an animation for it, which the animation test checks.
    Keys(box->LclScaling.GetCurveForChannel(layer, "Z", true), {{0, 2}});
    KFbxNode* lamp = AddNode(manager, scene->GetRootNode(), "lamp");
    KFbxLight* light = KFbxLight::Create(manager, "lamp");
    SetEnum(light->LightType, 2);
    lamp->SetNodeAttribute(light);
    Keys(light->Color.GetCurveForChannel(layer, "X", true), {{0, 1}, {1, 0.5f}});
    Keys(light->Intensity.GetCurve(layer, true), {{0, 100}, {1, 50}}, Attr::CONSTANT);
    KFbxNode* face = AddNode(manager, scene->GetRootNode(), "face");
    KFbxMesh* mesh = SmilingTriangle(manager, face);
    Keys(mesh->GetShapeChannel(0, layer, true), {{0, 0}, {1, 50}});
    KFbxNode* eye = AddNode(manager, scene->GetRootNode(), "eye");
    KFbxCamera* camera = KFbxCamera::Create(manager, "eye");
    // In this mode the lens is given by the focal length, so its curve has to be turned into
    // field-of-view values when the camera is written.
    SetEnum(camera->ApertureMode, KFbxCamera::eFOCAL_LENGTH);
    eye->SetNodeAttribute(camera);
    Keys(camera->FocalLength.GetCurve(layer, true), {{0, 35}, {1, 50}});
    return scene;
}

// Curves go out key for key with the ids and targets of their elements; the reader gives the
// node transforms back at the key times, in both transform forms; the export leaves the
// scene as it was.
TEST_F(KFbxWriterColladaTest, AnimationCurvesTargetTheirElementsAndReadBack) {
    KFbxScene* scene = AnimatedScene(manager);
    const std::string text = Export(scene, "anim.dae", false);
    const std::string channels[] = {
        "<channel source=\"#box-translate-animationX\" target=\"box/translate.X\"/>",
        "<channel source=\"#box-rotateY-animationANGLE\" target=\"box/rotateY.ANGLE\"/>",
        "<channel source=\"#lamp-lib-color-animationR\" target=\"lamp-lib/color.R\"/>",
        "<channel source=\"#lamp-lib-intensity-animation\" target=\"lamp-lib/intensity\"/>",
        "<channel source=\"#face-lib-morph-weights-animationWeight0\" "
        "target=\"face-lib-morph-weights(Weight0)\"/>",
        "<channel source=\"#eye-lib-xfov-animation\" target=\"eye-lib/xfov\"/>"};
    for (const std::string& channel : channels)
        EXPECT_EQ(Occurrences(text, channel), 1) << channel << text;
    EXPECT_EQ(text.find("box-scale-animation"), std::string::npos) << "one key is no animation";
    // The six channels above belong to four identified animations, as many as there are animated
    // objects: box, lamp, face and eye.
    EXPECT_EQ(Occurrences(text, "<animation id="), 4);
    // Times, values (intensity and weight in hundredths), tangents and interpolations.
    const auto array = [&](const std::string& id) {
        // The array is found by its id, and the result is the raw text between the end of its
        // opening tag and the next '<'. An id that is not there gives an empty string, so the
        // comparison that follows fails with a readable message.
        const size_t at = text.find("<float_array id=\"" + id + "-array\"");
        if (at == std::string::npos) return std::string();
        const size_t open = text.find('>', at) + 1;
        return text.substr(open, text.find('<', open) - open);
    };
    EXPECT_EQ(array("box-translate-animation-inputX"), "\n\n0.000000 1.000000");
    EXPECT_EQ(array("box-translate-animation-outputX"), "\n\n0.000000 10.000000");
    EXPECT_EQ(array("box-rotateY-animation-inputANGLE"), "\n\n0.000000 0.500000 1.000000");
    // The scene's 100 and 50 are percentages and are written as 1 and 0.5. The shape weight of 50
    // becomes 0.5 in the same way.
    EXPECT_EQ(array("lamp-lib-intensity-animation-output"), "\n\n1.000000 0.500000");
    EXPECT_EQ(array("face-lib-morph-weights-animation-outputWeight0"), "\n\n0.000000 0.500000");
    // Ten characters cover the two line breaks and the eight characters of the first number, so
    // only the start of the tangent list is fixed here.
    EXPECT_EQ(array("face-lib-morph-weights-animation-intanWeight0").substr(0, 10), "\n\n0.000000");
    EXPECT_NE(text.find(">\n STEP STEP</Name_array>"), std::string::npos) << text;
    EXPECT_NE(text.find(">\n BEZIER BEZIER BEZIER</Name_array>"), std::string::npos);
    auto* camera =
        static_cast<KFbxCamera*>(scene->GetRootNode()->FindChild("eye")->GetNodeAttribute());
    // The expected text is made from the camera's own lens formula. The values are narrowed to
    // float first, because curve keys hold floats, and then go through the writer's formatting so
    // that the last digit matches too.
    EXPECT_EQ(array("eye-lib-xfov-animation-output"),
              "\n\n" + KFbxWriterCollada::FormatDouble(float(camera->ComputeFieldOfView(35))) +
                  " " + KFbxWriterCollada::FormatDouble(float(camera->ComputeFieldOfView(50))));
    EXPECT_NE(text.find("<param name=\"Weight0\" type=\"float\"/>"), std::string::npos);
    EXPECT_NE(text.find("<param type=\"float\"/>"), std::string::npos)
        << "an empty member gives a parameter without a name";
    EXPECT_TRUE(WithoutStamps(text) == WithoutStamps(Export(scene, "again.dae", false)));
    EXPECT_EQ(scene->GetRootNode()->FindChild("eye")->GetPostRotation(0).mData[1], 0.0);

    KFbxNode* box = scene->GetRootNode()->FindChild("box");
    for (const bool singleMatrix : {false, true}) {
        SCOPED_TRACE(singleMatrix ? "matrix form" : "decomposed form");
        // The same file name serves both forms, and the file is read back before the next pass
        // replaces it.
        Export(scene, "box.dae", singleMatrix);
        KFbxScene* read = Import("box.dae");
        KFbxNode* readBox = read->GetRootNode()->FindChild("box");
        ASSERT_NE(readBox, nullptr);
        // At half a second the translation lies between its keys, at 5, while the rotation has a
        // key there. So the middle sample checks interpolation as well as stored keys.
        for (const double t : {0.0, 0.5, 1.0})
            ExpectNear(read->GetEvaluator()->GetNodeLocalTransform(readBox, Sec(t)),
                       scene->GetEvaluator()->GetNodeLocalTransform(box, Sec(t)),
                       "box at " + std::to_string(t));
    }
}

// The curves of a light's colour and intensity, a camera's field of view (from its focal
// length) and a shape's weight read back on their properties, key for key, in both forms.
TEST_F(KFbxWriterColladaTest, ParameterCurvesReadBackOnTheirProperties) {
    KFbxScene* scene = AnimatedScene(manager);
    auto* camera =
        static_cast<KFbxCamera*>(scene->GetRootNode()->FindChild("eye")->GetNodeAttribute());
    const float fov35 = float(camera->ComputeFieldOfView(35)),
                fov50 = float(camera->ComputeFieldOfView(50));
    for (const bool singleMatrix : {false, true}) {
        SCOPED_TRACE(singleMatrix ? "matrix form" : "decomposed form");
        Export(scene, "curves.dae", singleMatrix);
        KFbxScene* read = Import("curves.dae");
        KFbxAnimLayer* layer = nullptr;
        // The loop keeps the last animation layer connected to the scene. AnimatedScene makes just
        // one, so that is the layer on which the curves are looked up.
        for (int i = 0; i < read->RootProperty.GetSrcObjectCount(KFbxAnimLayer::ClassId); ++i)
            layer = static_cast<KFbxAnimLayer*>(
                read->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, i));
        ASSERT_NE(layer, nullptr);
        KFbxNode* lamp = read->GetRootNode()->FindChild("lamp");
        KFbxNode* face = read->GetRootNode()->FindChild("face");
        KFbxNode* eye = read->GetRootNode()->FindChild("eye");
        ASSERT_TRUE(lamp && face && eye);
        auto* light = dynamic_cast<KFbxLight*>(lamp->GetNodeAttribute());
        auto* lens = dynamic_cast<KFbxCamera*>(eye->GetNodeAttribute());
        ASSERT_TRUE(light && lens && face->GetMesh());
        ASSERT_EQ(face->GetMesh()->GetShapeCount(), 1);
        const struct {
            const char* name;
            KFbxAnimCurve* curve;
            float values[2];
        } cases[] = {{"red", light->Color.GetCurveForChannel(layer, "X", false), {1, 0.5f}},
                     {"intensity", light->Intensity.GetCurve(layer), {100, 50}},
                     {"field of view", lens->FieldOfView.GetCurve(layer), {fov35, fov50}},
                     {"shape weight", face->GetMesh()->GetShapeChannel(0, layer), {0, 50}}};
        // The expected values are in the units of the scene, not of the file: 100 and 50 for the
        // intensity and 0 and 50 for the weight. The reader therefore has to undo the division by
        // 100. Two keys in both forms mean that these curves are not sampled frame by frame, even
        // where transforms are.
        for (const auto& c : cases) {
            ASSERT_NE(c.curve, nullptr) << c.name;
            ASSERT_EQ(c.curve->KeyGetCount(), 2) << c.name;
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(c.curve->KeyGetTime(k), Sec(k)) << c.name;
                EXPECT_NEAR(c.curve->KeyGetValue(k), c.values[k], 1e-3) << c.name << " " << k;
            }
        }
        // Index 1 is the intensity, the one curve with constant keys, so the cases above have to
        // keep their order.
        EXPECT_EQ(cases[1].curve->KeyGetInterpolation(0), Attr::CONSTANT);
    }
}

// A focal-length curve becomes a field-of-view curve with the same key times, the values the
// camera's lens gives, and user slopes carried through the tangents' control points.
TEST_F(KFbxWriterColladaTest, FocalLengthCurvesConvertToFieldOfView) {
    KFbxCamera* camera = KFbxCamera::Create(manager, "lens");
    KFbxAnimCurve* focal = KFbxAnimCurve::Create(manager, "focal");
    // The curve has a value of its own besides its keys, and the conversion has to put this
    // through the lens too.
    focal->GetKFCurve()->SetValue(35.0f);
    const struct {
        double time;
        float value, rightSlope, nextLeftSlope;
    } keys[] = {{0, 35, 6, 4}, {2, 50, 0, 0}};
    for (const auto& k : keys) {
        KFCurveKeyInfo info;
        // A key holds its own right slope and the left slope of the next key. So the first entry
        // describes both ends of the only segment: it leaves 35 with slope 6 and reaches 50 with
        // slope 4. The slopes of the last key belong to no segment.
        info.Set(Sec(k.time), k.value, Attr::CUBIC, Attr::USER, k.rightSlope, k.nextLeftSlope, 0,
                 0.33333334f, 0.33333334f, 0, 0);
        focal->GetHeldKFCurve()->KeyAdd(info.mTime, info);
    }
    KFbxAnimCurve* fov = KFbxAnimCurve::Create(manager, "fov");
    KFbxWriterCollada::ConvertFocalLengthCurveToFov(fov, focal, camera);
    const auto lens = [camera](double f) { return camera->ComputeFieldOfView(f); };
    EXPECT_FLOAT_EQ(fov->GetKFCurve()->GetValue(), float(lens(35)));
    ASSERT_EQ(fov->KeyGetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fov->KeyGetTime(i), Sec(keys[i].time));
        EXPECT_FLOAT_EQ(fov->KeyGetValue(i), float(lens(keys[i].value)));
    }
    const double w0 = focal->KeyGetRightTangentWeight(0), w1 = focal->KeyGetLeftTangentWeight(1);
    // The segment lasts 2 seconds and the weight is a third, so the control point lies about 0.667
    // seconds after the key, at 35 + 6 * 0.667 = 39. The lens formula is not linear, so that point
    // is converted and the slope is taken from it: (lens(39) - lens(35)) / 0.667.
    EXPECT_NEAR(fov->KeyGetRightDerivative(0), (lens(35 + 6 * 2 * w0) - lens(35)) / (2 * w0), 1e-3);
    // The left side works backwards from the second key: its control point is at 50 - 4 * 0.667,
    // about 47.33, and the slope runs from there to the key.
    EXPECT_NEAR(fov->KeyGetLeftDerivative(1), (lens(50) - lens(50 - 4 * 2 * w1)) / (2 * w1), 1e-3);
    fov->Destroy();
    focal->Destroy();
}

// The matrix form samples the node's local transform once a frame over its animated
// interval: 31 samples for one second at 30 frames, one for a single key.
TEST_F(KFbxWriterColladaTest, SampledTransformsCoverTheAnimatedInterval) {
    KFbxScene* scene = AnimatedScene(manager);
    const std::string text = Export(scene, "sampled.dae", true);
    // One second at 30 frames has 30 steps and, with both ends counted, 31 samples. The output
    // array below holds 16 numbers for each sample: 31 * 16 = 496.
    EXPECT_NE(text.find("<float_array id=\"box-Matrix-animation-input-array\" count=\"31\">"),
              std::string::npos);
    EXPECT_NE(text.find("<float_array id=\"box-Matrix-animation-output-transform-array\" "
                        "count=\"496\">"),
              std::string::npos);
    EXPECT_NE(text.find("<channel source=\"#box-Matrix-animation-transform\" "
                        "target=\"box/matrix\"/>"),
              std::string::npos);
    // In this form the sampled matrix replaces the curves of the separate channels, so writing
    // both would animate the same transform twice. The weight curve of the face is no transform
    // and is still written as before.
    EXPECT_EQ(text.find("box-translate-animation"), std::string::npos);
    EXPECT_EQ(text.find("face-Matrix"), std::string::npos) << "the face is not moved";
    EXPECT_NE(text.find("target=\"face-lib-morph-weights(Weight0)\""), std::string::npos);

    KFbxScene* single = KFbxScene::Create(manager, "single");
    KFbxAnimLayer* layer =
        KFbxAnimLayer::CreateInContainer(KFbxAnimStack::CreateInContainer(single, "take"), "base");
    KFbxNode* node = AddNode(manager, single->GetRootNode(), "still");
    // The only key is at 0.25 seconds, which is frame 7.5 and so falls between two frames. The
    // sample has to be taken at the key's own time, as the search for "0.250000" below expects.
    Keys(node->LclTranslation.GetCurveForChannel(layer, "Y", true), {{0.25, 3}});
    const std::string one = Export(single, "single.dae", true);
    EXPECT_NE(one.find("<float_array id=\"still-Matrix-animation-input-array\" count=\"1\">"),
              std::string::npos)
        << one;
    EXPECT_NE(one.find("0.250000"), std::string::npos);
}

// The matrix form holds the pivots, offsets, pre- and post-rotations of an animated node and
// the geometric transform of a mesh: read back, the globals and the mesh's points in the
// world are those of the written scene.
TEST_F(KFbxWriterColladaTest, MatricesCarryThePivotsOfAnimatedNodes) {
    KFbxScene* scene = KFbxScene::Create(manager, "pivots");
    KFbxAnimLayer* layer =
        KFbxAnimLayer::CreateInContainer(KFbxAnimStack::CreateInContainer(scene, "take"), "base");
    KFbxNode* arm = AddNode(manager, scene->GetRootNode(), "arm");
    arm->SetRotationActive(true);
    // Every pivot, offset and extra rotation is set, on different axes and with different sizes,
    // so that leaving one out or applying it in the wrong order changes the matrix.
    arm->SetRotationOffset(0, KFbxVector4(1, 0, 0));
    arm->SetRotationPivot(0, KFbxVector4(0, 2, 0));
    arm->SetScalingOffset(0, KFbxVector4(0, 0, 1));
    arm->SetScalingPivot(0, KFbxVector4(1, 1, 0));
    arm->SetPreRotation(0, KFbxVector4(0, 0, 30));
    arm->SetPostRotation(0, KFbxVector4(10, 0, 0));
    // Uniform: a matrix under a parent's uneven scaling would carry a shear that no
    // translation, rotation and scaling read back hold.
    SetVector(arm->LclScaling, {{1.5, 1.5, 1.5}});
    // Only the arm is animated. The hand has a fixed local transform and moves through its parent,
    // so its global transform at each time also tests the sampled matrices of the arm.
    Keys(arm->LclRotation.GetCurveForChannel(layer, "Y", true), {{0, 0}, {1, 90}});
    Keys(arm->LclTranslation.GetCurveForChannel(layer, "X", true), {{0, 0}, {1, 4}});
    KFbxNode* hand = AddNode(manager, arm, "hand");
    hand->SetRotationPivot(0, KFbxVector4(0.5, 0, 0));
    hand->SetGeometricTranslation(0, KFbxVector4(0, 0, 2));
    SetVector(hand->LclRotation, {{0, 0, 45}});
    TwoQuads(manager, hand, E::MappingAllSame);

    const double times[] = {0.0, 0.5, 1.0};
    auto global = [](KFbxScene* in, KFbxNode* node, double t) {
        return in->GetEvaluator()->GetNodeGlobalTransform(node, Sec(t), 0, false, true);
    };
    // A point of the mesh in the world: through the geometric transform, then the global.
    auto world = [&](KFbxScene* in, KFbxNode* node) {
        // Control point 5 is (2, 1, 0). The geometric translation of the written hand takes it to
        // (2, 1, 2), and only then does the global transform apply, since a geometric transform
        // belongs to the mesh and is not part of the node's own frame.
        KFbxVector4 t, r, s;
        node->GetGeometricTranslation(t, 0);
        node->GetGeometricRotation(r, 0);
        node->GetGeometricScaling(s, 0);
        const KFbxVector4 local =
            KFbxMatrix(t, r, s).MultVector(node->GetMesh()->GetControlPoints()[5]);
        return global(in, node, 0.0).MultVector(local);
    };
    // The matrices are stored time by time, with arm before hand in each step, which makes six.
    // The loop after the import walks through times and nodes in the same order and takes them
    // with a running index.
    std::vector<KFbxMatrix> before;
    for (double t : times)
        for (KFbxNode* node : {arm, hand}) before.push_back(global(scene, node, t));
    const KFbxVector4 point = world(scene, hand);

    Export(scene, "pivots.dae", true);
    KFbxScene* read = Import("pivots.dae");
    KFbxNode* readArm = read->GetRootNode()->FindChild("arm");
    KFbxNode* readHand = read->GetRootNode()->FindChild("hand");
    ASSERT_NE(readArm, nullptr);
    ASSERT_NE(readHand, nullptr);
    size_t i = 0;
    for (double t : times)
        for (KFbxNode* node : {readArm, readHand})
            ExpectNear(global(read, node, t), before[i++],
                       std::string(node->GetName()) + " at " + std::to_string(t));
    // The geometric transform is written once: in the points or in a node of its own.
    KFbxNode* meshNode = readHand->GetMesh() ? readHand : readHand->FindChild("hand-Pivot");
    ASSERT_NE(meshNode, nullptr);
    ASSERT_NE(meshNode->GetMesh(), nullptr);
    // The point goes through the geometric transform and the global of the node that holds the
    // mesh after reading, so the comparison holds wherever the offset was stored. An offset
    // applied twice would move the point and fail.
    const KFbxVector4 readPoint = world(read, meshNode);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(readPoint[c], point[c], 1e-4) << c;
}

// A shape becomes a morph controller over the base geometry and a target geometry with the
// shape's points, instanced by a node of its own after the tree; the weight is written from
// 0 to 1. With a skin as well, the skin deforms the morph.
TEST_F(KFbxWriterColladaTest, ShapesBecomeMorphTargets) {
    KFbxScene* scene = KFbxScene::Create(manager, "morphed");
    KFbxNode* face = AddNode(manager, scene->GetRootNode(), "face");
    KFbxMesh* mesh = SmilingTriangle(manager, face);
    KFbxShape* frown = KFbxShape::Create(manager, "frown");
    // The shape has one point fewer than the mesh. The written target must still have three, with
    // the last taken from the base mesh, which is why the third point of "frown" is expected at
    // (0, 1, 0).
    frown->InitControlPoints(2);
    for (int i = 0; i < 2; ++i) frown->GetControlPoints()[i] = KFbxVector4(5, 5, 5);
    ASSERT_EQ(mesh->AddShape(frown, "frown"), 1);
    const double half = 50.0;
    // The weight is the property named after the shape, in percent: 50 is written as 0.5, and the
    // untouched weight of "frown" as 0.
    mesh->FindProperty("smile").Set(&half, eFbxNumber);
    const std::string text = Export(scene, "morph.dae");
    EXPECT_NE(text.find("<instance_controller url=\"#face-lib-morph\"/>"), std::string::npos);
    EXPECT_NE(text.find("<morph source=\"#face-lib\" method=\"RELATIVE\">"), std::string::npos);
    EXPECT_NE(text.find(">\n smile-lib frown-lib</Name_array>"), std::string::npos) << text;
    EXPECT_NE(text.find("0.500000 0.000000</float_array>"), std::string::npos);
    for (const char* id : {"smile-lib", "frown-lib"})
        EXPECT_EQ(Occurrences(text, std::string("<geometry id=\"") + id + "\""), 1) << id;
    EXPECT_NE(text.find("<instance_geometry url=\"#frown-lib\"/>"), std::string::npos);

    KFbxScene* read = Import("morph.dae");
    // Face is joined by one node for each of the two targets, which are geometries of their own in
    // the file. The scene that was exported does not gain these nodes, as the repeated export
    // below confirms.
    ASSERT_EQ(read->GetRootNode()->GetChildCount(), 3);
    const struct {
        const char* node;
        KFbxVector4 points[3];
    } cases[] = {{"face", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
                 {"smile", {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}}},
                 {"frown", {{5, 5, 5}, {5, 5, 5}, {0, 1, 0}}}};
    for (const auto& c : cases) {
        KFbxNode* node = read->GetRootNode()->FindChild(c.node);
        ASSERT_NE(node, nullptr) << c.node;
        KFbxMesh* readMesh = node->GetMesh();
        ASSERT_NE(readMesh, nullptr) << c.node;
        ASSERT_EQ(readMesh->GetControlPointsCount(), 3) << c.node;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(readMesh->GetControlPoints()[i].mData[k], c.points[i].mData[k], 1e-6)
                    << c.node << " point " << i;
        // A target has the base mesh's polygon along with its own points, since the shape itself
        // holds no polygons.
        EXPECT_EQ(readMesh->GetPolygonCount(), 1) << c.node;
    }
    EXPECT_TRUE(WithoutStamps(text) == WithoutStamps(Export(scene, "again.dae")));

    // A bone and a skin are added to the mesh that already has shapes. The skin's source must then
    // be the morph controller and not the geometry, so that the morph is applied first and its
    // result is deformed by the joints.
    KFbxNode* bone = AddNode(manager, scene->GetRootNode(), "bone");
    KFbxSkin* skin = KFbxSkin::Create(manager, "skin");
    KFbxCluster* cluster = KFbxCluster::Create(manager, "");
    cluster->SetLink(bone);
    for (int i = 0; i < 3; ++i) cluster->AddControlPointIndex(i, 1.0);
    skin->RootProperty.ConnectSrcObject(cluster);
    mesh->AddDeformer(skin);
    const std::string both = Export(scene, "both.dae");
    EXPECT_NE(both.find("<instance_controller url=\"#faceController\"/>"), std::string::npos);
    EXPECT_NE(both.find("<skin source=\"#face-lib-morph\">"), std::string::npos);
    EXPECT_LT(both.find("<controller id=\"faceController\">"),
              both.find("<controller id=\"face-lib-morph\">"));
}

// A textured mesh without materials: its texture goes to a material made for the export, which
// the file binds and the reader gives back; the scene gains no material.
TEST_F(KFbxWriterColladaTest, TexturesWithoutMaterialsGetOneOfTheirOwn) {
    KFbxScene* scene = KFbxScene::Create(manager, "bare");
    KFbxNode* node = AddNode(manager, scene->GetRootNode(), "plank");
    KFbxMesh* mesh = TwoQuads(manager, node, E::MappingAllSame);
    // Materials have to go from two places: the list on the node and the layer element with the
    // indices of the polygons. The texture on the layer stays.
    node->RemoveAllMaterials();
    mesh->GetLayer(0)->SetMaterials(nullptr);
    const int materialsBefore = scene->GetMaterialCount();
    const std::string text = Export(scene, "bare.dae");
    // The name is made from the texture's name and its channel. The count is 4 because the two
    // quads are triangulated, and all of the triangles share the one material.
    EXPECT_NE(text.find("<polygons material=\"wood-diffuse-Material\" count=\"4\">"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<instance_material symbol=\"wood-diffuse-Material\" "
                        "target=\"#wood-diffuse-Material\"/>"),
              std::string::npos);
    EXPECT_EQ(Occurrences(text, "<texture texture=\"wood-image-sampler\""), 1);
    EXPECT_EQ(Occurrences(text, "<polygons "), 1);
    // The material made for the export must not stay on the node or in the scene. The second
    // export would otherwise find a material and could give different text.
    EXPECT_EQ(node->GetMaterialCount(), 0);
    EXPECT_EQ(scene->GetMaterialCount(), materialsBefore);
    EXPECT_TRUE(WithoutStamps(text) == WithoutStamps(Export(scene, "again.dae")));

    KFbxNode* read = Import("bare.dae")->GetRootNode()->FindChild("plank");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetMaterialCount(), 1);
    // The reader turns the '-' characters of the written name into '_'.
    EXPECT_STREQ(read->GetMaterial(0)->GetName(), "wood_diffuse_Material");
    EXPECT_NE(ChannelTexture(read->GetMaterial(0)), nullptr);
    EXPECT_EQ(read->GetMesh()->GetPolygonCount(), 4);
}

// The value a layer element gives polygon vertex c on control point v.
template <typename Element> auto LayerValue(Element* element, int c, int v) {
    // Mapping by control point looks up v, and any other mapping is treated as by polygon vertex,
    // so the helper fits just these two. Unless the reference is direct, the index passes through
    // the index array first: for the second UV set below, c = 1 gives entry 3 and so (0.75,
    // 0.625).
    int index = element->GetMappingMode() == E::MappingByControlPoint ? v : c;
    if (element->GetReferenceMode() != E::ReferenceDirect)
        index = element->GetIndexArray().GetAt(index);
    return element->GetDirectArray().GetAt(index);
}

// A second UV set on layer 1 is written as set 1; vertex colours by polygon vertex, the first
// UV set and the values of a Phong material read back as they were written.
TEST_F(KFbxWriterColladaTest, UVSetsVertexColoursAndPhongValuesReadBack) {
    KFbxScene* scene = BuildScene(manager);
    KFbxNode* hand = scene->GetRootNode()->FindChild("hand");
    KFbxMesh* mesh = hand->GetMesh();
    // The mesh has only layer 0 so far, so the new layer must get the index 1; the writer uses
    // that number in the id UV1 and in the set attribute.
    ASSERT_EQ(mesh->CreateLayer(), 1);
    auto* uvs = static_cast<KFbxLayerElementUV*>(
        mesh->GetLayer(1)->CreateLayerElementOfType(E::KindDiffuse, true));
    ASSERT_NE(uvs, nullptr);
    uvs->SetMappingMode(E::MappingByPolygonVertex);
    uvs->SetReferenceMode(E::ReferenceIndexToDirect);
    // The values are fractions of powers of two, which float and double hold exactly and six
    // decimals write without loss. The vertex colours below go in steps of an eighth for the same
    // effect.
    for (int i = 0; i < 4; ++i) uvs->GetDirectArray().Add(KFbxVector2(0.25 * i, 1.0 - 0.125 * i));
    // The eight corners take the entries 0, 3, 2, 1, 0, 3, 2, 1. The order differs from both the
    // corner and the point numbers, so an index taken from the wrong list would show.
    for (int c = 0; c < 8; ++c) uvs->GetIndexArray().Add((c * 3) % 4);
    auto* colours = KFbxLayerElementVertexColor::Create(mesh, "");
    colours->SetMappingMode(E::MappingByPolygonVertex);
    colours->SetReferenceMode(E::ReferenceDirect);
    for (int c = 0; c < 8; ++c)
        colours->GetDirectArray().Add(KFbxColor(c / 8.0, 0.5, 1.0 - c / 8.0, 1.0));
    mesh->GetLayer(0)->SetVertexColors(colours);
    auto* shiny = static_cast<KFbxSurfacePhong*>(hand->GetMaterial(0));
    SetVector(shiny->Specular, {{0.25, 0.5, 0.75}});
    SetVector(shiny->Ambient, {{0.1, 0.2, 0.3}});
    SetVector(shiny->Emissive, {{0.0, 0.0, 0.5}});
    SetVector(shiny->Reflection, {{0.5, 0.5, 0.0}});
    SetNumber(shiny->ReflectionFactor, 0.4);
    SetNumber(shiny->TransparencyFactor, 0.25);

    // Triangulation is switched off so that the polygons and corners of the file match those of
    // the source one to one, which the comparisons by corner below need.
    const std::string text = Export(scene, "layers.dae", true, false);
    // The second set: its source and its input after layer 0's normal, UV and colour inputs.
    EXPECT_NE(text.find("<input semantic=\"TEXCOORD\" offset=\"4\" set=\"1\" "
                        "source=\"#hand-lib-UV1\"/>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<float_array id=\"hand-lib-UV1-array\" count=\"8\">\n0.000000 1.000000\n"
                        "0.250000 0.875000\n0.500000 0.750000\n0.750000 0.625000\n</float_array>"),
              std::string::npos);
    // The reader takes no reflection; the texture takes the diffuse colour's place.
    EXPECT_NE(text.find("sid=\"reflective\">0.500000 0.500000 0.000000 1.000000<"),
              std::string::npos);
    EXPECT_NE(text.find("sid=\"reflectivity\">0.400000<"), std::string::npos);
    // Transparency 1 is opaque.
    EXPECT_NE(text.find("sid=\"transparency\">0.750000<"), std::string::npos);
    // Each corner has five indices. The second corner reads 1 1 1 1 3: point, normal and first UV
    // follow control point 1, the colour follows corner 1, and the second UV set takes entry 3.
    // The third corner, 4 4 4 2 2, shows the point and corner numbers coming apart.
    EXPECT_NE(text.find("<p>0 0 0 0 0 1 1 1 1 3 4 4 4 2 2 3 3 3 3 1</p>"), std::string::npos);
    KFbxNode* readHand = Import("layers.dae")->GetRootNode()->FindChild("hand");
    ASSERT_NE(readHand, nullptr);
    KFbxMesh* read = readHand->GetMesh();
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetPolygonCount(), 2);
    KFbxLayerElementUV* readUVs = read->GetLayer(0)->GetUVs();
    KFbxLayerElementUV* sourceUVs = mesh->GetLayer(0)->GetUVs();
    KFbxLayerElementVertexColor* readColours = read->GetLayer(0)->GetVertexColors();
    ASSERT_NE(readUVs, nullptr);
    ASSERT_NE(readColours, nullptr);
    for (int p = 0, c = 0; p < 2; ++p)
        for (int corner = 0; corner < 4; ++corner, ++c) {
            // The corner number c runs on across polygons while v is the control point under it,
            // so polygon 1 starts at c = 4. LayerValue gets both and uses the one that the mapping
            // of each element asks for, which lets the reader choose another mapping than the
            // source had.
            const int v = mesh->GetPolygonVertex(p, corner);
            ASSERT_EQ(read->GetPolygonVertex(p, corner), v);
            for (int k = 0; k < 2; ++k)
                EXPECT_FLOAT_EQ(float(LayerValue(readUVs, c, v).mData[k]),
                                float(LayerValue(sourceUVs, c, v).mData[k]))
                    << "corner " << c;
            // Red rises and blue falls with the corner number, so these two channels are enough to
            // tell the eight corners apart.
            const KFbxColor a = LayerValue(readColours, c, v), b = LayerValue(colours, c, v);
            EXPECT_FLOAT_EQ(float(a.mRed), float(b.mRed)) << c;
            EXPECT_FLOAT_EQ(float(a.mBlue), float(b.mBlue)) << c;
        }
    ASSERT_GE(read->GetLayerCount(), 2);
    KFbxLayerElementUV* readSecond = read->GetLayer(1)->GetUVs();
    ASSERT_NE(readSecond, nullptr) << "the second set on the second layer";
    // The second set is mapped by polygon vertex, so the control point plays no part in the lookup
    // and 0 is passed for it.
    for (int p = 0, c = 0; p < 2; ++p)
        for (int corner = 0; corner < 4; ++corner, ++c)
            for (int k = 0; k < 2; ++k)
                EXPECT_FLOAT_EQ(float(LayerValue(readSecond, c, 0).mData[k]),
                                float(LayerValue(uvs, c, 0).mData[k]))
                    << "corner " << c;
    auto* readShiny = dynamic_cast<KFbxSurfacePhong*>(readHand->GetMaterial(0));
    ASSERT_NE(readShiny, nullptr);
    // Pointers to members let one loop read the same property from the source material and from
    // the one read back.
    const struct {
        KFbxProperty KFbxSurfacePhong::*property;
        const char* name;
    } colourCases[] = {{&KFbxSurfacePhong::Specular, "specular"},
                       {&KFbxSurfacePhong::Ambient, "ambient"},
                       {&KFbxSurfacePhong::Emissive, "emissive"}};
    for (const auto& colourCase : colourCases)
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(float((readShiny->*colourCase.property).GetDouble3().mData[k]),
                            float((shiny->*colourCase.property).GetDouble3().mData[k]))
                << colourCase.name << " " << k;
    // The transparency is written as 1 - 0.25 = 0.75 and compared here with the original 0.25, so
    // the reader has to turn it round again.
    const struct {
        KFbxProperty KFbxSurfacePhong::*property;
        const char* name;
    } numberCases[] = {{&KFbxSurfacePhong::Shininess, "shininess"},
                       {&KFbxSurfacePhong::TransparencyFactor, "transparency"}};
    for (const auto& numberCase : numberCases)
        EXPECT_FLOAT_EQ(float((readShiny->*numberCase.property).GetDoubleValue()),
                        float((shiny->*numberCase.property).GetDoubleValue()))
            << numberCase.name;
}

// Textures connected to the colour properties of materials (rather than held by the mesh's
// layers) go to the effect channels of those properties; a layered texture gives its textures.
TEST_F(KFbxWriterColladaTest, TexturesOfMaterialPropertiesGoToTheirChannels) {
    KFbxScene* scene = BuildScene(manager);
    KFbxNode* hand = scene->GetRootNode()->FindChild("hand");
    // The layer's texture is taken away first, so that any texture found later came through a
    // connection to a material property.
    hand->GetMesh()->GetLayer(0)->SetTextures(E::KindDiffuse, nullptr);
    KFbxTexture* oak = KFbxTexture::Create(manager, "oak");
    oak->SetFileName("/maps/oak.png");
    hand->GetMaterial(1)->FindProperty("DiffuseColor").ConnectSrcObject(oak);
    KFbxLayeredTexture* stack = KFbxLayeredTexture::Create(manager, "stack");
    KFbxTexture* glow = KFbxTexture::Create(manager, "glow");
    glow->SetFileName("/maps/glow.png");
    // The layered texture holds "glow" as a connected object and is itself connected to the
    // emissive colour. The writer has to look through it to the texture inside.
    stack->RootProperty.ConnectSrcObject(glow);
    hand->GetMaterial(0)->FindProperty("EmissiveColor").ConnectSrcObject(stack);
    // The cast gives the list one element type, which the loop needs to deduce it.
    for (KFbxTexture* texture : {oak, glow, static_cast<KFbxTexture*>(stack)})
        scene->RootProperty.ConnectSrcObject(texture);
    const std::string text = Export(scene, "connected.dae");
    // Three textures are connected but only two images are expected: the layered texture has no
    // image of its own.
    EXPECT_EQ(Occurrences(text, "<image id="), 2) << text;
    // The expected text includes the line break and the indentation, so it ties the texture
    // directly to its channel, and a change in the writer's layout has to be followed here.
    EXPECT_NE(text.find("<emission>\n              <texture texture=\"glow-image-sampler\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<diffuse>\n              <texture texture=\"oak-image-sampler\""),
              std::string::npos);
    KFbxNode* read = Import("connected.dae")->GetRootNode()->FindChild("hand");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetMaterialCount(), 2);
    ASSERT_NE(ChannelTexture(read->GetMaterial(1)), nullptr);
    EXPECT_STREQ(ChannelTexture(read->GetMaterial(1))->GetFileName(), "/maps/oak.png");
    ASSERT_NE(ChannelTexture(read->GetMaterial(0), "EmissiveColor"), nullptr);
    EXPECT_STREQ(ChannelTexture(read->GetMaterial(0), "EmissiveColor")->GetFileName(),
                 "/maps/glow.png");
}

// NURBS surfaces and patches are written as their triangulations, made for the export: the
// scene keeps its surfaces, and the reader gets the triangles the converter makes.
TEST_F(KFbxWriterColladaTest, SurfacesAreWrittenAsTheirTriangulation) {
    KFbxScene* scene = KFbxScene::Create(manager, "surfaces");
    KFbxNurb* nurb = KFbxNurb::Create(manager, "nurb");
    nurb->SetOrder(4, 4);
    nurb->SetStep(4, 4);
    nurb->InitControlPoints(4, KFbxNurbsGrid::eOPEN, 4, KFbxNurbsGrid::eOPEN);
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    // Order 4 with four control points needs 4 + 4 = 8 knots in each direction. Four equal knots
    // at both ends clamp the surface to its outer control points, so it is a single cubic piece.
    for (int i = 0; i < 8; ++i) nurb->GetUKnotVector()[i] = nurb->GetVKnotVector()[i] = knots[i];
    for (int i = 0; i < 16; ++i) nurb->GetControlPoints()[i] = KFbxVector4(i % 4, i / 4, 0, 1);
    KFbxPatch* patch = KFbxPatch::Create(manager, "patch");
    patch->InitControlPoints(2, KFbxPatch::eLINEAR, 2, KFbxPatch::eLINEAR);
    patch->SetStep(2, 2);
    for (int i = 0; i < 4; ++i) patch->GetControlPoints()[i] = KFbxVector4(i % 2, i / 2, 1);
    KFbxGeometry* surfaces[] = {nurb, patch};
    for (KFbxGeometry* surface : surfaces) {
        KFbxNode* node = AddNode(manager, scene->GetRootNode(), surface->GetName());
        node->SetNodeAttribute(surface);
    }
    // The converter makes its meshes here just to count their triangles; they are not put on a
    // node, so the exported scene still holds the surfaces themselves.
    KFbxGeometryConverter converter(manager);
    const int triangles[] = {converter.TriangulateNurb(nurb)->GetPolygonCount(),
                             converter.TriangulatePatch(patch)->GetPolygonCount()};
    // Without triangles the comparison of the counts at the end would prove nothing, so both
    // surfaces must give some.
    ASSERT_GT(triangles[0], 0);
    ASSERT_GT(triangles[1], 0);

    const std::string text = Export(scene, "surfaces.dae");
    EXPECT_EQ(Occurrences(text, "<instance_geometry "), 2);
    // The pointers are compared, not just the types: the node must still hold the very same
    // surface object, even though a mesh was written for it.
    EXPECT_EQ(scene->GetRootNode()->FindChild("nurb")->GetNodeAttribute(), nurb);
    EXPECT_EQ(scene->GetRootNode()->FindChild("patch")->GetNodeAttribute(), patch);
    EXPECT_TRUE(WithoutStamps(text) == WithoutStamps(Export(scene, "again.dae")));
    KFbxScene* read = Import("surfaces.dae");
    for (int i = 0; i < 2; ++i) {
        KFbxNode* node = read->GetRootNode()->FindChild(surfaces[i]->GetName());
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->GetMesh(), nullptr);
        EXPECT_EQ(node->GetMesh()->GetPolygonCount(), triangles[i]) << surfaces[i]->GetName();
    }
}

// Every kind of document the writer makes is valid against the COLLADA 1.4.1 schema, as
// Debian's opencollada-tools check it (skipped without them).
TEST_F(KFbxWriterColladaTest, DocumentsAreValidAgainstTheSchema) {
    if (!std::filesystem::exists(VALIDATOR)) GTEST_SKIP() << "no validator installed";
    // This scene has a shape but no animation, so the morph controller is also checked with a
    // fixed weight, next to the animated one in the second entry.
    KFbxScene* morphed = KFbxScene::Create(manager, "morphed");
    SmilingTriangle(manager, AddNode(manager, morphed->GetRootNode(), "face"));
    const struct {
        const char* name;
        KFbxScene* scene;
    } scenes[] = {{"scene", BuildScene(manager)},
                  {"animated", AnimatedScene(manager)},
                  {"golden", GoldenScene(manager)},
                  {"morphed", morphed}};
    for (const auto& entry : scenes)
        for (const bool singleMatrix : {true, false}) {
            // The suffix gives each form a file and a report of its own, for example
            // "animated_m.dae" and "animated_d.dae", so all of them exist side by side while the
            // test runs.
            const std::string name =
                std::string(entry.name) + (singleMatrix ? "_m" : "_d") + ".dae";
            Export(entry.scene, name, singleMatrix);
            const std::string report = dir / (name + ".txt");
            // The paths are quoted for the shell, and both output streams go into the report so
            // that it can be printed with a failure.
            const std::string command =
                std::string(VALIDATOR) + " '" + (dir / name) + "' > '" + report + "' 2>&1";
            // The exit code and the sentence in the report are both required, so a run that ends
            // normally without stating that the document is valid still fails.
            EXPECT_EQ(std::system(command.c_str()), 0) << name << "\n" << TempDir::Read(report);
            EXPECT_NE(TempDir::Read(report).find("is valid against the COLLADA 1.4.1 schema"),
                      std::string::npos)
                << name << "\n"
                << TempDir::Read(report);
        }
}

// The packaged COLLADA test models, read, written and read again, keep their node, mesh and
// material counts (polygons may only grow, by triangulation); the documents written are valid
// against the schema when the validator is installed.
TEST_F(KFbxWriterColladaTest, PackagedTestModelsReadBackAfterWriting) {
    const std::filesystem::path folder = "/usr/share/assimp/models/Collada";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no test models installed";
    struct Counts {
        int nodes = 0, meshes = 0, polygons = 0, materials = 0;
        // The node passed in is not counted itself, only what is below it, so the root is left out
        // on both sides. Materials are summed for each node, and one that is used by two nodes
        // counts twice.
        void Add(KFbxNode* node) {
            for (int i = 0; i < node->GetChildCount(); ++i) {
                KFbxNode* child = node->GetChild(i);
                ++nodes;
                materials += child->GetMaterialCount();
                if (KFbxMesh* mesh = child->GetMesh()) {
                    ++meshes;
                    polygons += mesh->GetPolygonCount();
                }
                Add(child);
            }
        }
    };
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Only the two usual spellings of the extension are taken; other entries of the folder,
        // such as textures, are passed over.
        if (entry.path().extension() != ".dae" && entry.path().extension() != ".DAE") continue;
        const std::string name = entry.path().filename().string();
        KFbxScene* source = KFbxScene::Create(manager, "source");
        KFbxImporter* importer = KFbxImporter::Create(manager, "");
        // A model that cannot be read ends the whole test here, because counts of a scene that was
        // not loaded would say nothing about the writer.
        ASSERT_TRUE(importer->Initialize(entry.path().string().c_str())) << name;
        ASSERT_TRUE(importer->Import(source)) << name;
        importer->Destroy();
        Counts before;
        before.Add(source->GetRootNode());
        Export(source, "rewritten.dae");
        // The validator is optional here, unlike in the test above: without it the counts are
        // still compared.
        if (std::filesystem::exists(VALIDATOR)) {
            const std::string report = dir / "rewritten.txt";
            const std::string command = std::string(VALIDATOR) + " '" + (dir / "rewritten.dae") +
                                        "' > '" + report + "' 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0) << name;
            EXPECT_NE(TempDir::Read(report).find("is valid against the COLLADA 1.4.1 schema"),
                      std::string::npos)
                << name << "\n"
                << TempDir::Read(report);
        }
        Counts after;
        after.Add(Import("rewritten.dae")->GetRootNode());
        EXPECT_EQ(after.nodes, before.nodes) << name;
        EXPECT_EQ(after.meshes, before.meshes) << name;
        EXPECT_EQ(after.materials, before.materials) << name;
        // The export triangulates by default, so a quad counts as two polygons after the round
        // trip and only a loss is a failure. Nodes, meshes and materials must match exactly.
        EXPECT_GE(after.polygons, before.polygons) << name;
    }
}

}  // namespace
}  // namespace QOR::Fbx
