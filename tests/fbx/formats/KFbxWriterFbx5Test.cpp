// The FBX 5 writer: a scene built here written in ASCII and binary and read back through the
// FBX 5 reader, written again to the same bytes; character poses inside FBX 6 and FBX 7 files;
// golden ASCII files and the block order of the binary form checked by the tests' own codec;
// the failures a caller sees and the scene left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxCharacterPose.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/formats/fbx5/KFbxWriterFbx.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxLimitsView.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxTest;
using E = KFbxLayerElement;

// Matches from a "Year:" to the nearest "Millisecond:" line. The class [\s\S] is needed because a
// dot in this regex grammar stops at a line end, and the lazy *? keeps one match from running on
// to a later stamp. Text with these matches cut out can be compared between writes made at
// different times.
const std::regex STAMP("Year:[\\s\\S]*?Millisecond: [0-9]+\n");

// The node's name, attribute type and children, the children in name order (the reader files
// the models of these files by name).
std::string Tree(const KFbxNode* node) {
    // Recursive: a child's whole text is built before it is sorted into its parent's. A null node
    // P holding a skeleton K would give "P<1>(K<3>() )": the number is the attribute type, left
    // out when a node has no attribute, and a space follows each child.
    std::string out = node->GetName();
    if (const KFbxNodeAttribute* attribute = node->GetNodeAttribute())
        out += "<" + std::to_string(attribute->GetAttributeType()) + ">";
    std::vector<std::string> children;
    for (int i = 0; i < node->GetChildCount(); ++i) children.push_back(Tree(node->GetChild(i)));
    // Sorting the finished strings makes two trees equal when they differ only in the order of
    // siblings, so this comparison says nothing about child order.
    std::sort(children.begin(), children.end());
    out += "(";
    for (const std::string& child : children) out += child + " ";
    return out + ")";
}

// The reader gives file names with either separator.
std::string Slashed(const char* path) {
    // A null path becomes an empty string, so a missing name fails a comparison and does not crash
    // the test.
    std::string out = path ? path : "";
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Adds one linear key to the X translation of the node on the given layer. The curve is made on
// the first call and found again on later ones, so repeated calls build up one curve. The function
// returns void because ASSERT_NE leaves by a plain return; that ends only this helper, and the
// calling test runs on.
void Key(KFbxNode* node, KFbxAnimLayer* layer, double seconds, float value) {
    KFbxAnimCurve* curve = node->LclTranslation.GetCurveForChannel(layer, "X", true);
    ASSERT_NE(curve, nullptr);
    KFCurveKeyInfo key;
    // Key times are whole ticks: seconds times KTime::ONE_SECOND, cut to int64_t.
    key.Set(KTime(int64_t(seconds * KTime::ONE_SECOND)), value, KFCurveKeyAttribute::LINEAR, 0, 0,
            0, 0, 0, 0, 0, 0);
    curve->GetHeldKFCurve()->KeyAdd(key.mTime, key);
}

// Root -> Hips (skeleton root) -> Spine (limb node); Root -> Eye (camera looking at Hips, with
// a background) ; Root -> Lamp (spot light with a gobo); Root -> Body (mesh: a quad and a
// triangle with normals, UVs, two materials, a texture, colours, a shape, a skin on Hips);
// Root -> Sheet (NURBS); Root -> Tile (patch); a bind pose, a character with a control set
// and two takes.
KFbxScene* BuildScene(KFbxSdkManager* manager, const std::string& textureFile) {
    KFbxScene* scene = KFbxScene::Create(manager, "Stage");
    KFbxNode* root = scene->GetRootNode();
    KFbxNode* hips = KFbxNode::Create(manager, "Hips");
    KFbxSkeleton* rootBone = KFbxSkeleton::Create(manager, "");
    rootBone->SetSkeletonType(KFbxSkeleton::eROOT);
    hips->SetNodeAttribute(rootBone);
    KFbxNode* spine = KFbxNode::Create(manager, "Spine");
    KFbxSkeleton* limbNode = KFbxSkeleton::Create(manager, "");
    limbNode->SetSkeletonType(KFbxSkeleton::eLIMB_NODE);
    spine->SetNodeAttribute(limbNode);
    hips->AddChild(spine);
    root->AddChild(hips);

    KFbxNode* eye = KFbxNode::Create(manager, "Eye");
    KFbxCamera* camera = KFbxCamera::Create(manager, "");
    camera->SetBackgroundFileName("/nowhere/sky.avi");
    eye->SetNodeAttribute(camera);
    // The target is a node pointer, so Hips has to exist before the camera node is set up. The
    // round trip checks that the read scene's Eye points at a node of the same name.
    eye->SetTarget(hips);
    root->AddChild(eye);

    KFbxNode* lamp = KFbxNode::Create(manager, "Lamp");
    KFbxLight* light = KFbxLight::Create(manager, "");
    // Set takes the address of a value and a type code, so the number needs a variable of the type
    // the code names: an int for eFbxEnum here, a KString for eFbxKString below.
    const int spot = 2;
    light->LightType.Set(&spot, eFbxEnum);
    const KString gobo("/nowhere/leaves.tif");
    light->FileName.Set(&gobo, eFbxKString);
    lamp->SetNodeAttribute(light);
    root->AddChild(lamp);

    KFbxNode* body = KFbxNode::Create(manager, "Body");
    KFbxMesh* mesh = KFbxMesh::Create(manager, "");
    body->SetNodeAttribute(mesh);
    mesh->InitControlPoints(5);
    // Points 0 to 3 are the corners of a unit square and point 4 lies at x = 2, so the quad
    // 0,1,2,3 and the triangle 1,4,2 share the edge between points 1 and 2.
    const double points[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    for (int i = 0; i < 5; ++i)
        mesh->SetControlPointAt(KFbxVector4(points[i][0], points[i][1], points[i][2]), i);
    for (const std::vector<int>& polygon : {std::vector<int>{0, 1, 2, 3}, {1, 4, 2}}) {
        mesh->BeginPolygon();
        for (int index : polygon) mesh->AddPolygon(index);
    }
    // A layer is made only if the mesh has none, so that GetLayer(0) has something to return.
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    KFbxLayer* layer = mesh->GetLayer(0);
    auto* normals = KFbxLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(E::MappingByControlPoint);
    for (int i = 0; i < 5; ++i) normals->GetDirectArray().Add(KFbxVector4(0, 0, 1));
    layer->SetNormals(normals);
    auto* colors = KFbxLayerElementVertexColor::Create(mesh, "");
    colors->SetMappingMode(E::MappingByControlPoint);
    // Red grows with the index, so each point has its own colour. For point 3 the product 0.1 * 3
    // is not exactly 0.3 in a double, which is why the value read back is compared with a
    // tolerance.
    for (int i = 0; i < 5; ++i) colors->GetDirectArray().Add(KFbxColor(0.1 * i, 0.5, 1, 1));
    layer->SetVertexColors(colors);
    KFbxSurfacePhong* red = KFbxSurfacePhong::Create(manager, "Red");
    const double redColor[3] = {1, 0, 0};
    red->Diffuse.Set(redColor, eFbxVector);
    KFbxSurfacePhong* blue = KFbxSurfacePhong::Create(manager, "Blue");
    // The order of these two calls gives the materials their numbers: Red is 0 and Blue is 1, and
    // the layer's index array below refers to them by those numbers.
    body->AddMaterial(red);
    body->AddMaterial(blue);
    auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(E::MappingByPolygon);
    materials->SetReferenceMode(E::ReferenceIndexToDirect);
    // One index per polygon: the quad takes material 0 and the triangle material 1. The array must
    // stay as long as the polygon list.
    materials->GetIndexArray().Add(0);
    materials->GetIndexArray().Add(1);
    layer->SetMaterials(materials);
    KFbxTexture* texture = KFbxTexture::Create(manager, "Wood");
    texture->SetFileName(textureFile.c_str());
    auto* textures = KFbxLayerElementTexture::Create(mesh, "");
    // With one mapping for the whole mesh, a single index, 0, is enough; it picks the only texture
    // in the direct array.
    textures->SetMappingMode(E::MappingAllSame);
    textures->SetReferenceMode(E::ReferenceIndexToDirect);
    textures->GetDirectArray().Add(texture);
    textures->GetIndexArray().Add(0);
    layer->SetTextures(E::KindDiffuse, textures);
    auto* uvs = KFbxLayerElementUV::Create(mesh, "");
    uvs->SetMappingMode(E::MappingByControlPoint);
    for (int i = 0; i < 5; ++i) uvs->GetDirectArray().Add(KFbxVector2(points[i][0], points[i][1]));
    layer->SetUVs(uvs, E::KindDiffuse);
    // Makes the texture a member of the scene as well as of the mesh's layer; another test fetches
    // it with scene->GetTexture(0).
    scene->AddMember(texture);
    KFbxShape* shape = KFbxShape::Create(manager, "");
    shape->InitControlPoints(5);
    // The shape has as many points as the mesh and differs from it in one place: point 2 goes from
    // z = 0 to z = 0.5. That value is what the round trip looks for.
    for (int i = 0; i < 5; ++i)
        shape->SetControlPointAt(KFbxVector4(points[i][0], points[i][1], i == 2 ? 0.5 : 0.0), i);
    mesh->AddShape(shape, "Bulge");
    KFbxSkin* skin = KFbxSkin::Create(manager, "");
    KFbxCluster* cluster = KFbxCluster::Create(manager, "");
    cluster->SetLink(hips);
    cluster->SetLinkMode(1);
    // Two of the five points are bound, with different weights, so the count of two read back
    // later cannot be mistaken for the size of the mesh.
    cluster->AddControlPointIndex(0, 1.0);
    cluster->AddControlPointIndex(3, 0.5);
    skin->RootProperty.ConnectSrcObject(cluster);
    mesh->AddDeformer(skin);
    root->AddChild(body);

    KFbxNode* sheet = KFbxNode::Create(manager, "Sheet");
    KFbxNurb* nurb = KFbxNurb::Create(manager, "");
    nurb->SetOrder(2, 2);
    nurb->InitControlPoints(2, 2, 2, 2);
    // i % 2 and i / 2 walk the 2 by 2 grid with x running fastest: (0,0), (1,0), (0,1), (1,1). The
    // patch below does the same over 4 by 4, which gives its 16 points.
    for (int i = 0; i < 4; ++i) nurb->SetControlPointAt(KFbxVector4(i % 2, i / 2, 0, 1), i);
    sheet->SetNodeAttribute(nurb);
    root->AddChild(sheet);

    KFbxNode* tile = KFbxNode::Create(manager, "Tile");
    KFbxPatch* patch = KFbxPatch::Create(manager, "");
    patch->InitControlPoints(4, 0, 4, 0);
    for (int i = 0; i < 16; ++i) patch->SetControlPointAt(KFbxVector4(i % 4, i / 4, 0), i);
    tile->SetNodeAttribute(patch);
    root->AddChild(tile);

    KFbxPose* pose = KFbxPose::Create(manager, "Bind");
    pose->SetIsBindPose(true);
    KFbxMatrix matrix;
    // A single element away from the default is enough to tell this matrix from a fresh one; the
    // round trip reads the same element, row 3 and column 0.
    matrix.Set(3, 0, 2.0);
    pose->Add(hips, matrix);
    scene->AddMember(pose);

    // CreateCharacter returns an index, not the object, so the character is fetched by that index
    // and cast before it can take a link.
    const int index = scene->CreateCharacter("Hero");
    auto* character = KFbxCast<KFbxCharacter>(scene->GetCharacter(index));
    KFbxCharacterLink link;
    link.mNode = hips;
    link.mOffsetT = KFbxVector4(0, 1, 0);
    character->SetCharacterLink(KFbxCharacter::GetCharacterGroupElementByIndex(0, 0), link);
    character->GetControlSet().SetType(1);

    // Both takes start at 1 and end differently, Walk at 3 and Run at 7. A file that mixed the
    // takes up, or gave both the same curve, would show in the last key.
    for (const char* name : {"Walk", "Run"}) {
        KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(scene, name);
        KFbxAnimLayer* animLayer = KFbxAnimLayer::CreateInContainer(stack, "Base");
        scene->RootProperty.ConnectSrcObject(animLayer);
        Key(hips, animLayer, 0, 1.0f);
        Key(hips, animLayer, 1, std::string(name) == "Walk" ? 3.0f : 7.0f);
    }
    return scene;
}

// Shared by the suites below. Write and Read each make their own writer or reader with their own
// settings, so that two calls in one test share only the manager and the objects passed in.
class KFbxWriterFbx5Test : public FbxTest {
public:
    // Public way to Write for WriteAscii, which is a free function and cannot reach a protected
    // member. It always uses default settings.
    int WriteFor(KFbxDocument* document, const std::string& path, int mode) {
        return Write(document, path, mode);
    }

protected:
    // Writes the scene on the writer's own road in the mode; the writer's error code.
    int Write(KFbxDocument* document, const std::string& path, int mode,
              KFbxIOSettings* settings = nullptr, bool* written = nullptr) {
        // Returns -1 for a successful write and otherwise the writer's error code, so callers
        // compare with one number. The flag behind written is set only once Write has run: if the
        // file cannot be created it keeps the caller's value, which is why callers start it at
        // true and expect false.
        KFbxWriterFbx writer(manager, nullptr, 0);
        writer.SetFileMode(mode);
        writer.SetIOSettings(settings ? settings : KFbxIOSettings::Create(manager, "io"));
        if (!writer.FileCreate(path.c_str())) return writer.GetLastErrorID();
        const bool result = writer.Write(document);
        if (written) *written = result;
        // The file is closed after a failed write too, and the close must succeed. The error code
        // is read only after that, so it has to outlast FileClose.
        const bool closed = writer.FileClose();
        EXPECT_TRUE(closed);
        return result ? -1 : writer.GetLastErrorID();
    }
    // Opens the file, takes the read options, reads and closes, in that order. Because the
    // function returns a value it can only use EXPECT, not ASSERT: after a failure it still
    // returns the scene, perhaps without content, so callers check the nodes they look up before
    // using them.
    KFbxScene* Read(const std::string& path) {
        KFbxReaderFbx reader(manager, nullptr, 0);
        reader.SetIOSettings(KFbxIOSettings::Create(manager, "in"));
        EXPECT_TRUE(reader.FileOpen(path.c_str())) << reader.GetLastErrorString();
        EXPECT_TRUE(reader.GetReadOptions(true));
        KFbxScene* scene = KFbxScene::Create(manager, "");
        EXPECT_TRUE(reader.Read(scene)) << reader.GetLastErrorString();
        reader.FileClose();
        return scene;
    }
};

// The parameter is the file mode, so each TEST_P of this suite runs once for ASCII and once for
// binary.
class KFbxWriterFbx5RoundTripTest : public KFbxWriterFbx5Test,
                                    public ::testing::WithParamInterface<int> {};

TEST_P(KFbxWriterFbx5RoundTripTest, SceneReadsBackEqualAndRewritesTheSameBytes) {
    TempDir dir;
    const std::string textureFile = dir.Write("wood.png", "not really a picture");
    KFbxScene* scene = BuildScene(manager, textureFile);
    const std::string path = dir / "scene.fbx";
    ASSERT_EQ(Write(scene, path, GetParam()), -1);
    KFbxScene* read = Read(path);
    // One string comparison covers the names, attribute types and parents of the whole hierarchy;
    // the checks after it look at what the nodes hold.
    EXPECT_EQ(Tree(read->GetRootNode()), Tree(scene->GetRootNode()));

    KFbxNode* eye = read->GetRootNode()->FindChild("Eye");
    ASSERT_NE(eye, nullptr);
    ASSERT_NE(eye->GetTarget(), nullptr);
    EXPECT_STREQ(eye->GetTarget()->GetName(), "Hips");
    EXPECT_EQ(Slashed(eye->GetCamera()->GetBackgroundFileName()), "/nowhere/sky.avi");
    EXPECT_EQ(read->GetRootNode()->FindChild("Lamp")->GetLight()->LightType.GetIntValue(), 2);
    EXPECT_EQ(read->GetRootNode()->FindChild("Spine")->GetSkeleton()->GetSkeletonType(),
              KFbxSkeleton::eLIMB_NODE);

    KFbxNode* body = read->GetRootNode()->FindChild("Body");
    ASSERT_NE(body, nullptr);
    KFbxMesh* mesh = body->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetControlPointsCount(), 5);
    EXPECT_DOUBLE_EQ(mesh->GetControlPoints()[4].mData[0], 2.0);
    ASSERT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetPolygonSize(0), 4);
    // Polygon 1 was built from 1, 4, 2, so its corner 1 is point 4. A wrong split between the quad
    // and the triangle would give another number here.
    EXPECT_EQ(mesh->GetPolygonVertex(1, 1), 4);
    const KFbxLayer* layer = mesh->GetLayer(0);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->GetNormals(), nullptr);
    EXPECT_EQ(layer->GetNormals()->GetDirectArray().GetCount(), 5);
    ASSERT_NE(layer->GetVertexColors(), nullptr);
    EXPECT_NEAR(layer->GetVertexColors()->GetDirectArray().GetAt(3).mRed, 0.3, 1e-12);
    ASSERT_NE(layer->GetUVs(E::KindDiffuse), nullptr);
    EXPECT_EQ(layer->GetUVs(E::KindDiffuse)->GetDirectArray().GetCount(), 5);
    ASSERT_EQ(body->GetMaterialCount(), 2);
    ASSERT_NE(layer->GetMaterials(), nullptr);
    EXPECT_EQ(layer->GetMaterials()->GetIndexArray().GetAt(1), 1);
    EXPECT_DOUBLE_EQ(
        body->GetMaterial(0)->FindProperty(KFbxSurfaceMaterial::sDiffuse).GetDouble3().mData[0],
        1.0);
    ASSERT_EQ(read->GetTextureCount(), 1);
    const KFbxTexture* texture = read->GetTexture(0);
    // The path is compared with forward slashes on the read side, since the reader may give either
    // separator.
    EXPECT_EQ(Slashed(texture->GetFileName()), textureFile);
    ASSERT_EQ(mesh->GetShapeCount(), 1);
    EXPECT_DOUBLE_EQ(mesh->GetShape(0)->GetControlPoints()[2].mData[2], 0.5);
    auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(0, 1));
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetClusterCount(), 1);
    // Compares pointers, not names: the cluster has to be linked to the Hips node of the scene
    // that was read.
    EXPECT_EQ(skin->GetCluster(0)->GetLink(), read->GetRootNode()->FindChild("Hips"));
    EXPECT_EQ(skin->GetCluster(0)->GetControlPointIndicesCount(), 2);

    const KFbxNurb* nurb = read->GetRootNode()->FindChild("Sheet")->GetNurb();
    ASSERT_NE(nurb, nullptr);
    EXPECT_EQ(nurb->GetUCount(), 2);
    EXPECT_EQ(nurb->GetControlPointsCount(), 4);
    const KFbxPatch* patch = read->GetRootNode()->FindChild("Tile")->GetPatch();
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetControlPointsCount(), 16);

    ASSERT_EQ(read->GetPoseCount(), 1);
    EXPECT_TRUE(read->GetPose(0)->IsBindPose());
    ASSERT_EQ(read->GetPose(0)->GetCount(), 1);
    EXPECT_DOUBLE_EQ(read->GetPose(0)->GetMatrix(0).Get(3, 0), 2.0);

    ASSERT_EQ(read->GetCharacterCount(), 1);
    auto* character = KFbxCast<KFbxCharacter>(read->GetCharacter(0));
    KFbxCharacterLink link;
    ASSERT_TRUE(
        character->GetCharacterLink(KFbxCharacter::GetCharacterGroupElementByIndex(0, 0), &link));
    // As with the cluster, the character's link must lead to the node in the read scene itself.
    EXPECT_EQ(link.mNode, read->GetRootNode()->FindChild("Hips"));
    EXPECT_DOUBLE_EQ(link.mOffsetT.mData[1], 1.0);
    EXPECT_EQ(character->GetControlSet().GetType(), 1);

    // Both takes, each with its own keys on the hips.
    for (const auto& [name, last] : {std::pair<const char*, double>{"Walk", 3.0}, {"Run", 7.0}}) {
        // Stacks are searched by name, so the order in which the reader creates them does not
        // matter. If none matches, the pointer stays null and the assertion after the loop names
        // the take.
        KFbxAnimStack* stack = nullptr;
        for (int i = 0; i < read->RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId); ++i) {
            KFbxObject* candidate = read->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, i);
            if (std::string(candidate->GetName()) == name)
                stack = static_cast<KFbxAnimStack*>(candidate);
        }
        ASSERT_NE(stack, nullptr) << name;
        auto* animLayer =
            static_cast<KFbxAnimLayer*>(stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId));
        // The last argument is false here, while Key passes true: a curve that did not come back
        // has to show as null and must not be made on the spot.
        KFbxAnimCurve* curve =
            read->GetRootNode()->FindChild("Hips")->LclTranslation.GetCurveForChannel(animLayer,
                                                                                      "X", false);
        ASSERT_NE(curve, nullptr) << name;
        ASSERT_EQ(curve->KeyGetCount(), 2) << name;
        EXPECT_DOUBLE_EQ(curve->GetHeldKFCurve()->KeyGetValue(1), last) << name;
    }

    // The same scene written again gives the same bytes, the creation time aside.
    const std::string again = dir / "again.fbx";
    ASSERT_EQ(Write(scene, again, GetParam()), -1);
    const std::string first = TempDir::Read(path);
    const std::string second = TempDir::Read(again);
    if (GetParam() == KFbxWriter::eAsciiFile) {
        EXPECT_EQ(std::regex_replace(first, STAMP, ""), std::regex_replace(second, STAMP, ""));
    } else {
        // The creation time stands in the header of each section and in the footers: the main
        // section from its first model to some way before the summary section's header (the
        // footer is there), and the summary up to the file's footer.
        const auto body = [](const std::string& bytes) {
            // In the binary form a record's name follows a byte with its length, so "\x05Model"
            // finds a record name and not the word Model inside some other text.
            const size_t start = bytes.find("\x05Model");
            const size_t end = bytes.find("CreationTime", start);
            const size_t summary = bytes.rfind("\x07Summary");
            // The lengths below are unsigned: without these checks, end - 400 - start could wrap
            // round to a huge number. A file without the expected marks, or too short for the
            // margins, gives an empty string.
            if (start == std::string::npos || end == std::string::npos || end < start + 400 ||
                summary == std::string::npos || bytes.size() < summary + 200)
                return std::string();
            return bytes.substr(start, end - 400 - start) +
                   bytes.substr(summary, bytes.size() - 200 - summary);
        };
        // Two empty strings would compare equal, so a minimum length makes sure that something was
        // really compared.
        EXPECT_GT(body(first).size(), 1000u);
        EXPECT_EQ(body(first), body(second));
    }
}

// A take's thumbnail is written with the take, in the takes section and in the summary, and
// comes back on the take's stack.
TEST_P(KFbxWriterFbx5RoundTripTest, TakeThumbnailsComeBackOnTheirStacks) {
    TempDir dir;
    KFbxScene* scene = KFbxScene::Create(manager, "Stage");
    KFbxNode* box = KFbxNode::Create(manager, "Box");
    scene->GetRootNode()->AddChild(box);
    // 64 by 64 pixels of four bytes each: 16384 bytes, the size expected back further down.
    std::vector<uint8_t> pixels(64 * 64 * 4);
    // The bytes step by 7 and wrap at 256 (0, 7, 14, ... 252, 3), so neighbouring bytes differ and
    // swapped channels or a shift by a few bytes would be noticed.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    for (const char* name : {"Walk", "Still"}) {
        KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(scene, name);
        KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(stack, "Base");
        Key(box, layer, 0, 1.0f);
        Key(box, layer, 1, 2.0f);
        // Still gets its keys but no thumbnail, so the test also sees whether a picture ends up on
        // a stack it does not belong to.
        if (std::string(name) == "Still") continue;
        KFbxThumbnail* thumbnail = KFbxThumbnail::Create(manager, "");
        // Format and size are set before the image, because SetThumbnailImage is given a bare
        // pointer with no length.
        thumbnail->SetDataFormat(KFbxThumbnail::eRGBA_32);
        thumbnail->SetSize(KFbxThumbnail::e64x64);
        ASSERT_TRUE(thumbnail->SetThumbnailImage(pixels.data()));
        scene->AddMember(thumbnail);
        stack->SetThumbnail(thumbnail);
    }
    const std::string path = dir / "thumbnails.fbx";
    ASSERT_EQ(Write(scene, path, GetParam()), -1);
    // The binary form also lists the take with its thumbnail in the summary section.
    const std::string bytes = TempDir::Read(path);
    const size_t summary = bytes.find("\x07Summary");
    // Only the binary form puts a length byte before a name, so the search for "\x07Summary" is
    // meaningful only there. Starting the second search at the summary skips the thumbnail written
    // in the takes section.
    if (GetParam() == int(KFbxWriter::eBinaryFile)) {
        ASSERT_NE(summary, std::string::npos);
        EXPECT_NE(bytes.find("\x09Thumbnail", summary), std::string::npos);
    }
    KFbxScene* read = Read(path);
    for (const char* name : {"Walk", "Still"}) {
        SCOPED_TRACE(name);
        KFbxAnimStack* stack = nullptr;
        for (int i = 0; i < read->RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId); ++i) {
            auto* candidate =
                KFbxCast<KFbxAnimStack>(read->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, i));
            if (candidate && std::string(candidate->GetName()) == name) stack = candidate;
        }
        ASSERT_NE(stack, nullptr);
        const KFbxThumbnail* thumbnail = stack->GetThumbnail();
        if (std::string(name) == "Still") {
            EXPECT_EQ(thumbnail, nullptr);
            continue;
        }
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->GetDataFormat(), KFbxThumbnail::eRGBA_32);
        EXPECT_EQ(thumbnail->GetSize(), KFbxThumbnail::e64x64);
        // Must be an assertion that stops the test: std::equal below reads as many bytes as pixels
        // holds and would run past the end of a smaller image.
        ASSERT_EQ(thumbnail->GetSizeInBytes(), int(pixels.size()));
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), thumbnail->GetThumbnailImage()));
    }
}

// The enumerators are turned into int because the suite's parameter type is int.
INSTANTIATE_TEST_SUITE_P(Forms, KFbxWriterFbx5RoundTripTest,
                         ::testing::Values(int(KFbxWriter::eAsciiFile),
                                           int(KFbxWriter::eBinaryFile)));

// ----- Character poses inside FBX 6 and FBX 7 files -----

// A scene with one character pose whose own scene holds a small hierarchy.
KFbxScene* PoseScene(KFbxSdkManager* manager) {
    // The outer scene holds only Actor and the character pose. PoseHips and PoseKnee hang under
    // the root of the pose's own scene, so a reader that put them into the outer scene, or lost
    // the pose scene, would be found out.
    KFbxScene* scene = KFbxScene::Create(manager, "Outer");
    scene->GetRootNode()->AddChild(KFbxNode::Create(manager, "Actor"));
    const int index = scene->CreateCharacterPose("Stance");
    auto* pose = KFbxCast<KFbxCharacterPose>(scene->GetCharacterPose(index));
    KFbxNode* hips = KFbxNode::Create(manager, "PoseHips");
    hips->SetNodeAttribute(KFbxSkeleton::Create(manager, ""));
    const double up[3] = {0, 90, 0};
    // A value away from zero, to be read back from the pose scene: y = 90.
    hips->LclTranslation.Set(up, eFbxVector);
    KFbxNode* knee = KFbxNode::Create(manager, "PoseKnee");
    knee->SetNodeAttribute(KFbxNull::Create(manager, ""));
    hips->AddChild(knee);
    pose->GetPoseScene()->GetRootNode()->AddChild(hips);
    return scene;
}

// One run of the pose test. mGeneration selects the writer and reader pair, where 6 takes the FBX
// 6 classes and any other number the FBX 7 ones; mMode goes to the writer's constructor.
struct PoseCase {
    // Becomes the last part of the test's name, so it must be unique in the list and use only
    // letters, digits and underscores.
    const char* mName;
    int mGeneration;  // 6 or 7
    int mMode;
};

class KFbxWriterFbx5PoseTest : public KFbxWriterFbx5Test,
                               public ::testing::WithParamInterface<PoseCase> {};

// The same settings object is used for the write and then examined, so a nested write that changed
// the two options for its own purposes and left them changed would be seen.
TEST_P(KFbxWriterFbx5PoseTest, CharacterPoseSceneReadsBackAndTheOptionsComeBack) {
    TempDir dir;
    KFbxScene* scene = PoseScene(manager);
    const std::string path = dir / "poses.fbx";
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|Model", true);
    // An ASSERT inside a lambda leaves only the lambda. If the file cannot be created, the test
    // itself goes on to the read, which then reports its own failures.
    const auto write = [&](KFbxWriter& writer) {
        writer.SetIOSettings(settings);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        EXPECT_TRUE(writer.Write(scene)) << writer.GetLastErrorString();
        EXPECT_TRUE(writer.FileClose());
    };
    // Takes the reader by its base class, so both generations share these steps. It must return a
    // scene, so only EXPECT can be used inside it. The scene is created from the manager and stays
    // usable after the reader is gone.
    const auto read = [&](KFbxReader& reader) {
        reader.SetIOSettings(KFbxIOSettings::Create(manager, "in"));
        EXPECT_TRUE(reader.FileOpen(path.c_str()));
        reader.GetReadOptions(true);
        KFbxScene* back = KFbxScene::Create(manager, "");
        EXPECT_TRUE(reader.Read(back)) << reader.GetLastErrorString();
        reader.FileClose();
        return back;
    };
    KFbxScene* back = nullptr;
    if (GetParam().mGeneration == 6) {
        KFbxWriterFbx6 writer(manager, nullptr, GetParam().mMode, 0);
        write(writer);
        KFbxReaderFbx6 reader(manager, nullptr, 0);
        back = read(reader);
    } else {
        KFbxWriterFbx7 writer(manager, nullptr, GetParam().mMode, 0);
        write(writer);
        KFbxReaderFbx7 reader(manager, nullptr, 0);
        back = read(reader);
    }
    // The nested write put the options back as they were.
    EXPECT_TRUE(settings->GetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", false));
    // The fallback passed here is false and the option was set to true, so a lost option would
    // fail as well as a changed one.
    EXPECT_TRUE(settings->GetBoolProp("Export|AdvOptGrp|Fbx|Model", false));
    ASSERT_EQ(back->GetCharacterPoseCount(), 1);
    auto* pose = KFbxCast<KFbxCharacterPose>(back->GetCharacterPose(0));
    ASSERT_NE(pose, nullptr);
    EXPECT_STREQ(pose->GetName(), "Stance");
    KFbxScene* poseScene = pose->GetPoseScene();
    ASSERT_NE(poseScene, nullptr);
    // In this string 3 is the attribute type of the skeleton and 1 that of the null; RootNode has
    // no attribute and so no number.
    EXPECT_EQ(Tree(poseScene->GetRootNode()), "RootNode(PoseHips<3>(PoseKnee<1>() ) )");
    const KFbxNode* hips = poseScene->GetRootNode()->FindChild("PoseHips");
    ASSERT_NE(hips, nullptr);
    EXPECT_DOUBLE_EQ(hips->LclTranslation.GetDouble3().mData[1], 90.0);
    // The outer scene is whole around it.
    EXPECT_NE(back->GetRootNode()->FindChild("Actor"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, KFbxWriterFbx5PoseTest,
                         ::testing::Values(PoseCase{"Fbx6Binary", 6, KFbxWriter::eBinaryFile},
                                           PoseCase{"Fbx6Ascii", 6, KFbxWriter::eAsciiFile},
                                           PoseCase{"Fbx7Binary", 7, KFbxWriter::eBinaryFile},
                                           PoseCase{"Fbx7Ascii", 7, KFbxWriter::eAsciiFile}),
                         [](const ::testing::TestParamInfo<PoseCase>& info) {
                             return info.param.mName;
                         });

// An FBX 5 file of its own holds the pose scene the same way, inside "SceneGenericPersistence".
TEST_F(KFbxWriterFbx5Test, CharacterPoseOfAnFbx5FileReadsBack) {
    TempDir dir;
    const std::string path = dir / "poses5.fbx";
    ASSERT_EQ(Write(PoseScene(manager), path, KFbxWriter::eBinaryFile), -1);
    KFbxScene* back = Read(path);
    ASSERT_EQ(back->GetCharacterPoseCount(), 1);
    auto* pose = KFbxCast<KFbxCharacterPose>(back->GetCharacterPose(0));
    EXPECT_EQ(Tree(pose->GetPoseScene()->GetRootNode()), "RootNode(PoseHips<3>(PoseKnee<1>() ) )");
}

// ----- Layout: golden files and block order -----

// The names of the top-level records of the main section of an ASCII file, in order.
std::vector<std::string> TopLevelNames(const std::string& text) {
    // Works on the layout of the text, not on its grammar: an indented line belongs to a nested
    // field, a semicolon starts a comment and a brace in the first column ends a block. From what
    // is left it takes the part before the first colon, so "Takes:  {" gives "Takes". Repeated
    // records give repeated names.
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == ' ' || line[0] == ';' || line[0] == '}') continue;
        const size_t colon = line.find(':');
        if (colon != std::string::npos) names.push_back(line.substr(0, colon));
    }
    return names;
}

// Writes the scene as ASCII and returns the text without its creation time. The fixture is passed
// in because the write needs its manager. A failed write is recorded here, but the text is
// returned all the same.
std::string WriteAscii(KFbxWriterFbx5Test& test, KFbxScene* scene, const std::string& path) {
    EXPECT_EQ(test.WriteFor(scene, path, KFbxWriter::eAsciiFile), -1);
    return std::regex_replace(TempDir::Read(path), STAMP, "");
}

// A null with a child, and a triangle with a material: each equals its golden file byte for
// byte (LF line ends), the creation time aside.
TEST_F(KFbxWriterFbx5Test, SmallScenesMatchTheirGoldenAsciiFiles) {
    TempDir dir;
    KFbxScene* nulls = KFbxScene::Create(manager, "Nulls");
    KFbxNode* box = KFbxNode::Create(manager, "Box");
    box->SetNodeAttribute(KFbxNull::Create(manager, ""));
    box->AddChild(KFbxNode::Create(manager, "Lid"));
    nulls->GetRootNode()->AddChild(box);

    KFbxScene* triangle = KFbxScene::Create(manager, "Triangle");
    KFbxNode* node = KFbxNode::Create(manager, "Tri");
    KFbxMesh* mesh = KFbxMesh::Create(manager, "");
    mesh->InitControlPoints(3);
    // The points are (0,0,0), (1,1,0) and (2,0,0): i % 2 lifts the middle one, so the triangle has
    // an area.
    for (int i = 0; i < 3; ++i) mesh->SetControlPointAt(KFbxVector4(i, i % 2, 0), i);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; ++i) mesh->AddPolygon(i);
    node->SetNodeAttribute(mesh);
    node->AddMaterial(KFbxSurfaceLambert::Create(manager, "Matte"));
    triangle->GetRootNode()->AddChild(node);

    // The same file name serves for the output in the temporary directory and for the expected
    // text in the source tree, so a new case needs a scene here and a golden file of that name.
    for (const auto& [scene, golden] :
         {std::pair<KFbxScene*, const char*>{nulls, "nulls.fbx"}, {triangle, "triangle.fbx"}}) {
        const std::string text = WriteAscii(*this, scene, dir / golden);
        const std::string expected =
            TempDir::Read(std::string(QOR_TEST_SOURCE_DIR) + "/data/fbx5/" + golden);
        // Reports an empty golden text by name before the comparison.
        ASSERT_FALSE(expected.empty()) << golden;
        EXPECT_EQ(text, expected) << golden;
    }
}

// The main section of a full scene holds its blocks in the documented order, and the summary
// follows in its own section (seen in the binary form, whose sections the codec of the tests
// reads record by record).
TEST_F(KFbxWriterFbx5Test, BlocksStandInTheirOrder) {
    TempDir dir;
    const std::string textureFile = dir.Write("wood.png", "pixels");
    KFbxScene* scene = BuildScene(manager, textureFile);
    KFbxDocumentInfo* info = KFbxDocumentInfo::Create(manager, "");
    info->mTitle = "Stage";
    scene->SetDocumentInfo(info);
    const std::string text = WriteAscii(*this, scene, dir / "order.fbx");
    std::vector<std::string> names = TopLevelNames(text);
    // std::unique drops only equal neighbours. The run of Model records shrinks to one entry, but
    // a Model that turned up again after Takes would stay in the list and fail the comparison.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const std::vector<std::string> expected = {"FBXHeaderExtension",
                                               "Media",
                                               "Switcher",
                                               "Model",
                                               "Takes",
                                               "GoboManager",
                                               "CHARACTER",
                                               "SceneGenericPersistence",
                                               "Constraints",
                                               "AmbientRenderSettings",
                                               "FogOptions",
                                               "RendererSetting",
                                               "Settings"};
    EXPECT_EQ(names, expected);
    // The binary form: the same top-level order in its main section.
    const std::string binary = dir / "order_binary.fbx";
    ASSERT_EQ(WriteFor(scene, binary, KFbxWriter::eBinaryFile), -1);
    const std::string bytes = TempDir::Read(binary);
    // Each search starts where the last name was found, so a block is found only if it comes after
    // the one before it. The searched text is the length byte and then the name: for "Takes" a
    // byte of 5 and five letters.
    size_t last = 0;
    for (const std::string& name : expected) {
        if (name == "FBXHeaderExtension") continue;
        const size_t at = bytes.find(std::string(1, char(name.size())) + name, last);
        ASSERT_NE(at, std::string::npos) << name;
        last = at;
    }
    EXPECT_NE(bytes.find("\x07Summary", last), std::string::npos);
}

// ----- Failures and the scene after the write -----

TEST_F(KFbxWriterFbx5Test, FailuresReportTheWriterTableErrors) {
    TempDir dir;
    KFbxWriterFbx writer(manager, nullptr, 0);
    writer.SetIOSettings(KFbxIOSettings::Create(manager, "io"));
    // No file has been created yet, so closing has to fail. The steps below use this one writer,
    // and each check of its error comes right after the call that set it.
    EXPECT_FALSE(writer.FileClose());
    EXPECT_STREQ(writer.GetLastErrorString(), "File not opened");
    // No file at all: the document has nowhere to go.
    EXPECT_FALSE(writer.WriteDocument(KFbxScene::Create(manager, ""), nullptr));
    EXPECT_STREQ(writer.GetLastErrorString(), "File not created");
    ASSERT_TRUE(writer.FileCreate((dir / "failures.fbx").c_str()));
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eInvalidDocumentHandle);
    EXPECT_STREQ(writer.GetLastErrorString(), "Invalid Document Handle");
    // A plain document is not null but is no scene either, so it gets another error than the null
    // above.
    EXPECT_FALSE(writer.Write(KFbxDocument::Create(manager, "NotAScene")));
    EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eUnsupportedDocumentType);
    EXPECT_STREQ(writer.GetLastErrorString(), "Unsupported Document Type");
    // The two refused writes must leave the file open and able to be closed normally.
    EXPECT_TRUE(writer.FileClose());
}

// A field file in error (here one never opened) makes the write fail on the embedded road, and
// the exporter reports it.
TEST_F(KFbxWriterFbx5Test, AFieldFileInErrorFailsTheWrite) {
    KFbxScene* scene = PoseScene(manager);
    // Never opened, so it stands for any field file that is already in error when the writer
    // receives it.
    KFbx closed;
    KFbxWriterFbx writer(manager, nullptr, 0);
    EXPECT_FALSE(writer.WriteDocument(scene, &closed));
    EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eOutOfDiskSpace);
    // The writer must let go of the caller's file after a failure too.
    EXPECT_EQ(writer.GetFbx(), nullptr);
    KFbxExporter* exporter = KFbxExporter::Create(manager, "");
    EXPECT_FALSE(exporter->ExportToFbx(scene, &closed));
    EXPECT_EQ(exporter->GetLastErrorID(), 5);
    exporter->Destroy();
}

// A stack without a layer ends the takes: the open take and the section are closed, the
// file reads back, and the write reports the failure.
TEST_F(KFbxWriterFbx5Test, AStackWithoutALayerClosesTheTakesAndFailsTheWrite) {
    TempDir dir;
    KFbxScene* scene = PoseScene(manager);
    // PoseScene adds one child to the root, so child 0 is Actor.
    KFbxNode* actor = scene->GetRootNode()->GetChild(0);
    KFbxAnimStack* walk = KFbxAnimStack::CreateInContainer(scene, "Walk");
    KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(walk, "Base");
    scene->RootProperty.ConnectSrcObject(layer);
    Key(actor, layer, 1, 4.0f);
    // Bare is made after Walk and has no layer. The first take is therefore complete when the
    // second one stops the takes, and the file holds both a good take and a broken one.
    KFbxAnimStack::CreateInContainer(scene, "Bare");
    const std::string path = dir / "bare.fbx";
    // Starts as true, so that false below can only have come from the writer's own result.
    bool written = true;
    EXPECT_EQ(Write(scene, path, KFbxWriter::eAsciiFile, nullptr, &written),
              KFbxWriter::eUnidentifiedError);
    EXPECT_FALSE(written);
    const std::string text = TempDir::Read(path);
    // The expected text is the broken take with nothing but its file name, its closing brace, and
    // then the brace of the takes section in the first column.
    EXPECT_NE(text.find("    Take: \"Bare\" {\n        FileName: \"Bare.tak\"\n    }\n}\n"),
              std::string::npos);
    KFbxScene* back = Read(path);
    EXPECT_NE(back->GetRootNode()->FindChild("Actor"), nullptr);
}

// After a write the scene holds what it held before: media names, and for the older
// products' tag the names, the NURBS surface and the pivots.
TEST_F(KFbxWriterFbx5Test, TheSceneIsAsBeforeAfterTheWrite) {
    TempDir dir;
    KFbxScene* scene = BuildScene(manager, dir.Write("wood.png", "pixels"));
    KFbxTexture* texture = scene->GetTexture(0);
    // Media names unlike the files' own: the text below has "wood" and "sky.avi", so the writer
    // uses other names while it writes and must bring these back.
    texture->SetMediaName("MyOwnName");
    KFbxCamera* camera = scene->GetRootNode()->FindChild("Eye")->GetCamera();
    camera->SetBackgroundMediaName("MySky");
    // Two siblings with the same name, which the file tells apart: the first stays Twin and the
    // second is written with a suffix, while both nodes must still be called Twin afterwards.
    KFbxNode* first = KFbxNode::Create(manager, "Twin");
    KFbxNode* second = KFbxNode::Create(manager, "Twin");
    scene->GetRootNode()->AddChild(first);
    scene->GetRootNode()->AddChild(second);
    KFbxNode* surfaceNode = KFbxNode::Create(manager, "Surface");
    KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(manager, "");
    surface->SetOrder(2, 2);
    surface->InitControlPoints(2, KFbxNurbsGrid::eOPEN, 2, KFbxNurbsGrid::eOPEN);
    surfaceNode->SetNodeAttribute(surface);
    scene->GetRootNode()->AddChild(surfaceNode);
    // Tree includes the attribute type numbers, so a surface left behind as a NURBS of the other
    // class would change this string as well as a changed name would.
    const std::string before = Tree(scene->GetRootNode());
    KFbxWriterFbx writer(manager, nullptr, 0);
    writer.SetFileMode(KFbxWriter::eAsciiFile);
    writer.SetIOSettings(KFbxIOSettings::Create(manager, "io"));
    writer.SetFileExportVersion("FBX53_LG55");
    const std::string path = dir / "restored.fbx";
    ASSERT_TRUE(writer.FileCreate(path.c_str()));
    ASSERT_TRUE(writer.Write(scene)) << writer.GetLastErrorString();
    ASSERT_TRUE(writer.FileClose());
    EXPECT_EQ(texture->GetMediaName(), KString("MyOwnName"));
    EXPECT_STREQ(camera->GetBackgroundMediaName(), "MySky");
    EXPECT_STREQ(first->GetName(), "Twin");
    EXPECT_STREQ(second->GetName(), "Twin");
    // The same object must be back on the node, not a new surface equal to it.
    EXPECT_EQ(surfaceNode->GetNodeAttribute(), surface);
    EXPECT_EQ(Tree(scene->GetRootNode()), before);
    // The file holds the names chosen for it and the surface as a NURBS.
    const std::string text = TempDir::Read(path);
    EXPECT_NE(text.find("Media: \"wood\""), std::string::npos);
    EXPECT_NE(text.find("Media: \"sky.avi\""), std::string::npos);
    EXPECT_NE(text.find("Model: \"Model::Twin\""), std::string::npos);
    // The closing quote is left out on purpose: only the start of the name is checked, and
    // whatever follows "Twin_ncl1_" may vary.
    EXPECT_NE(text.find("Model: \"Model::Twin_ncl1_"), std::string::npos);
    const size_t surfaceModel = text.find("Model: \"Model::Surface\"");
    ASSERT_NE(surfaceModel, std::string::npos);
    // The search begins at the Surface model, because the Sheet node, added to the root earlier,
    // is a NURBS too and would otherwise satisfy it.
    EXPECT_NE(text.find("Type: \"Nurb\"", surfaceModel), std::string::npos);
}

// The older products read no pivots: with their tag the pivots, offsets, pre- and
// post-rotations of an animated node go into its keys, the file reads back to the same
// globals, and the scene itself keeps its motion.
TEST_F(KFbxWriterFbx5Test, TheOlderProductsTagWritesThePivotsIntoTheKeys) {
    TempDir dir;
    KFbxScene* scene = KFbxScene::Create(manager, "Pivots");
    KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(scene, "Take 001");
    KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(stack, "base");
    KFbxNode* arm = KFbxNode::Create(manager, "Arm");
    scene->GetRootNode()->AddChild(arm);
    // Every part that has to be worked into the keys is given a value other than zero, so that
    // dropping one of them would move the node away from the globals stored below.
    arm->SetRotationActive(true);
    arm->SetRotationOffset(0, KFbxVector4(1, 0, 0));
    arm->SetRotationPivot(0, KFbxVector4(0, 2, 0));
    arm->SetScalingPivot(0, KFbxVector4(1, 1, 0));
    arm->SetPreRotation(0, KFbxVector4(0, 0, 30));
    arm->SetPostRotation(0, KFbxVector4(10, 0, 0));
    const double scaling[3] = {1, 2, 1};
    arm->LclScaling.Set(scaling, eFbxVector);
    // Only Y rotation is animated, from 0 at the start to 90 at one second. Turning about pivots
    // that are not at the origin also moves the arm, so translation cannot stay constant in the
    // file.
    KFbxAnimCurve* turn = arm->LclRotation.GetCurveForChannel(layer, "Y", true);
    ASSERT_NE(turn, nullptr);
    for (const auto& [seconds, value] : {std::pair{0.0, 0.0f}, std::pair{1.0, 90.0f}}) {
        KFCurveKeyInfo key;
        key.Set(KTime(int64_t(seconds * KTime::ONE_SECOND)), value, KFCurveKeyAttribute::LINEAR, 0,
                0, 0, 0, 0, 0, 0, 0);
        turn->GetHeldKFCurve()->KeyAdd(key.mTime, key);
    }
    auto global = [](KFbxScene* in, KFbxNode* node, double seconds) {
        return in->GetEvaluator()->GetNodeGlobalTransform(
            node, KTime(int64_t(seconds * KTime::ONE_SECOND)), 0, false, true);
    };
    // Half a second lies between the two original keys, where the curve is at 45. Correct values
    // at the ends alone would not show whether the motion in between was kept.
    const double times[] = {0.0, 0.5, 1.0};
    std::vector<KFbxMatrix> before;
    // The matrices are copied before the write, so they stay a fixed reference for both scenes
    // whatever the writer does to the nodes.
    for (double t : times) before.push_back(global(scene, arm, t));

    KFbxWriterFbx writer(manager, nullptr, 0);
    writer.SetFileMode(KFbxWriter::eAsciiFile);
    writer.SetIOSettings(KFbxIOSettings::Create(manager, "io"));
    writer.SetFileExportVersion("FBX53_LG55");
    const std::string path = dir / "pivots.fbx";
    ASSERT_TRUE(writer.FileCreate(path.c_str()));
    ASSERT_TRUE(writer.Write(scene)) << writer.GetLastErrorString();
    ASSERT_TRUE(writer.FileClose());

    KFbxScene* read = Read(path);
    KFbxNode* readArm = read->GetRootNode()->FindChild("Arm");
    ASSERT_NE(readArm, nullptr);
    for (size_t i = 0; i < std::size(times); ++i)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // Compares all 16 elements at the three times. The file holds the motion in
                // another form and as text, so a small tolerance is allowed in place of exact
                // equality.
                EXPECT_NEAR(global(read, readArm, times[i]).Get(r, c), before[i].Get(r, c), 1e-4)
                    << "read back at " << times[i] << " [" << r << "][" << c << "]";
                // The same check on the scene that was written: its pivots and curves must give
                // the old result once the writer is done.
                EXPECT_NEAR(global(scene, arm, times[i]).Get(r, c), before[i].Get(r, c), 1e-4)
                    << "the scene at " << times[i] << " [" << r << "][" << c << "]";
            }
}

// Shapes write only indices of the base's points, and indices that name nothing are written
// as 0 (lists) or left out (links), with a log line.
TEST_F(KFbxWriterFbx5Test, IndicesAreCheckedAgainstTheirArrays) {
    TempDir dir;
    KFbxScene* scene = KFbxScene::Create(manager, "Checks");
    KFbxNode* node = KFbxNode::Create(manager, "Blob");
    KFbxMesh* mesh = KFbxMesh::Create(manager, "");
    mesh->InitControlPoints(3);
    mesh->BeginPolygon();
    // The mesh has points 0 to 2, so 7 names nothing and is written as 0. A polygon's last index
    // is stored as its bitwise complement, and ~0 is -1, hence "0,1,-1" in the text.
    for (int index : {0, 1, 7}) mesh->AddPolygon(index);
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    // A shape with more points than its base, and one with a point moved.
    KFbxShape* larger = KFbxShape::Create(manager, "");
    larger->InitControlPoints(5);
    // Point 4 is the only one set in this shape, and the base ends at point 2. With no point of
    // the base moved, the expected text holds a single entry: index 0 with a zero offset.
    larger->SetControlPointAt(KFbxVector4(9, 9, 9), 4);
    mesh->AddShape(larger, "Larger");
    KFbxShape* moved = KFbxShape::Create(manager, "");
    moved->InitControlPoints(3);
    // A NaN compares unequal to everything and is never greater than a limit, so the way the
    // writer tests for a moved point matters: index 2 must be listed.
    moved->SetControlPointAt(KFbxVector4(0, 0, std::nan("")), 2);
    mesh->AddShape(moved, "Moved");
    KFbxSkin* skin = KFbxSkin::Create(manager, "");
    KFbxCluster* cluster = KFbxCluster::Create(manager, "");
    cluster->SetLink(node);
    cluster->AddControlPointIndex(1, 1.0);
    // Index 42 has no point behind it. The link is expected with index 1 and its weight only, so
    // both lists must lose the entry together.
    cluster->AddControlPointIndex(42, 1.0);
    skin->RootProperty.ConnectSrcObject(cluster);
    mesh->AddDeformer(skin);
    const std::string path = dir / "checks.fbx";
    ASSERT_EQ(Write(scene, path, KFbxWriter::eAsciiFile), -1);
    const std::string text = TempDir::Read(path);
    EXPECT_NE(text.find("PolygonVertexIndex: 0,1,-1\n"), std::string::npos);
    EXPECT_NE(text.find("Shape: \"Larger\" {\n        Indexes: 0\n        Vertices: 0,0,0\n"),
              std::string::npos);
    EXPECT_NE(text.find("Shape: \"Moved\" {\n        Indexes: 2\n"), std::string::npos);
    // "Indexes:" also appears in the shapes, so the check of the link's list starts at the link
    // itself.
    const size_t link = text.find("Link: \"Blob\"");
    ASSERT_NE(link, std::string::npos);
    EXPECT_NE(text.find("Indexes: 1\n        Weights: 1\n", link), std::string::npos);
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& line) {
        return line.find("outside") != std::string::npos;
    }));
}

// Embedding a media file that cannot be read fails the write with the embedding error.
TEST_F(KFbxWriterFbx5Test, AFailedEmbeddingFailsTheWrite) {
    TempDir dir;
    // The path lies in the new temporary directory, but no file is ever written there.
    KFbxScene* scene = BuildScene(manager, dir / "missing.png");
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
    bool written = true;
    EXPECT_EQ(Write(scene, dir / "embedded.fbx", KFbxWriter::eBinaryFile, settings, &written),
              KFbxWriter::eOutOfMemoryForEmbedding);
    EXPECT_FALSE(written);
    // ASCII files never embed: the same scene writes.
    EXPECT_EQ(Write(scene, dir / "plain.fbx", KFbxWriter::eAsciiFile, settings), -1);
}

// The nested write into a caller's file leaves the file's section open, writes no summary and
// leaves the writer without a file.
TEST_F(KFbxWriterFbx5Test, TheNestedWriteLeavesTheCallersFileAsFound) {
    TempDir dir;
    const std::string path = dir / "outer.fbx";
    // Used only to get an open file: its Write is never called, so all the records in the file
    // come from the nested writer or from the field calls here.
    KFbxWriterFbx outer(manager, nullptr, 0);
    outer.SetFileMode(KFbxWriter::eAsciiFile);
    outer.SetIOSettings(KFbxIOSettings::Create(manager, "io"));
    ASSERT_TRUE(outer.FileCreate(path.c_str()));
    KFbx* file = outer.GetFbx();
    file->FieldWriteBegin("Outer");
    // The nested writer is called while this block is open, and the block is ended afterwards in
    // reverse order. That works only if the nested write closes exactly what it opened.
    file->FieldWriteBlockBegin();
    KFbxWriterFbx nested(manager, nullptr, 0);
    nested.SetIOSettings(KFbxIOSettings::Create(manager, "nested"));
    EXPECT_TRUE(nested.WriteDocument(PoseScene(manager), file));
    EXPECT_EQ(nested.GetFbx(), nullptr);
    file->FieldWriteBlockEnd();
    file->FieldWriteEnd();
    ASSERT_TRUE(outer.FileClose());
    const std::string text = TempDir::Read(path);
    // The model is the first record in the block and is indented by one level, so the nested write
    // adds no header before it.
    EXPECT_NE(text.find("Outer:  {\n    Model: \"Model::Actor\" {"), std::string::npos);
    EXPECT_EQ(text.find("Summary"), std::string::npos);
}

// Numbers go out with a decimal point whatever the numeric locale, which is the same after.
TEST_F(KFbxWriterFbx5Test, NumbersIgnoreTheNumericLocale) {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns a pointer into storage that a later call may overwrite, so the name is
    // copied before the locale is changed.
    const std::string saved = current ? current : "C";
    // The second locale is tried only if the first is not installed. When both fail, the locale is
    // unchanged and the test can be skipped with nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma here";
    const std::string comma = std::setlocale(LC_NUMERIC, nullptr);
    TempDir dir;
    KFbxScene* scene = KFbxScene::Create(manager, "Locale");
    KFbxNode* node = KFbxNode::Create(manager, "Half");
    const double half[3] = {0.5, 0, 0};
    node->LclTranslation.Set(half, eFbxVector);
    scene->GetRootNode()->AddChild(node);
    const std::string path = dir / "locale.fbx";
    // EXPECT and not ASSERT: a failed write must not leave the test before the old locale is put
    // back, or later tests in this process would run with a decimal comma.
    EXPECT_EQ(Write(scene, path, KFbxWriter::eAsciiFile), -1);
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), comma);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(TempDir::Read(path).find("Default: 0.5\n"), std::string::npos);
}

// ----- Model and attribute fields -----

struct ModelCase {
    const char* mName;
    // Changes the node "N" after it has joined the scene and before the write.
    std::function<void(KFbxSdkManager*, KFbxNode*)> mSetUp;
    std::vector<std::string> mPresent;
    // Looked for only inside the node's own block, so a text listed here may still occur elsewhere
    // in the file.
    std::vector<std::string> mAbsent;
};

// One node "N" set up by each case: the text of its model block holds the fields the case
// names and none of those it rules out.
TEST_F(KFbxWriterFbx5Test, ModelBlocksWriteTheirFields) {
    // Takes the value as a copy, so that literals such as true or 9 have an address to pass on.
    // The code has to fit the type of the value, because Set sees only a pointer.
    const auto set = [](KFbxObject& object, const char* name, auto value, int code) {
        object.FindProperty(name).Set(&value, code);
    };
    const std::vector<ModelCase> cases = {
        {"plain node",
         [](KFbxSdkManager*, KFbxNode* node) {
             node->SetShading(0);
             // Written as "CullingOff", the name expected for this number; a shading of 0 leaves
             // the Shading field out altogether.
             node->SetCullingType(7);
         },
         {"Culling: \"CullingOff\"", "TAuto: 1\n        RAuto: 1\n        SAuto: 1\n    }",
          "Type: \"Null\"", "Size: 100\n"},
         {"Shading:", "Children:", "TEnable"}},
        {"scaling default",
         [](KFbxSdkManager*, KFbxNode* node) {
             KFbxLimitsView limits(&node->GetLimits());
             limits.SetAuto(2, false);
             // Only Y differs from a scale of 1, so SYDefault is written and the fields for X and
             // Z must be missing.
             limits.SetDefault(2, KFbxVector4(1, 2, 1));
         },
         {"SAuto: 0", "SYDefault: 2\n"},
         {"SXDefault", "SZDefault"}},
        {"user property with a suffix",
         [](KFbxSdkManager*, KFbxNode* node) {
             KFbxProperty weight = KFbxProperty::Create(node, DTNumber, "Weight (Number)", "");
             // The property has to be flagged as the user's own to be listed after the standard
             // ones. The file is expected to hold the name without its " (Number)" ending and to
             // give the type in a field of its own.
             weight.ModifyFlag(PropertyFlag::UserDefined, true);
         },
         {"\"Lcl Scaling\", \"Weight\"\n", "Name: \"Weight\"", "Type: \"Number\""},
         {"Weight (Number)"}},
        {"skeleton of type 3",
         [](KFbxSdkManager* manager, KFbxNode* node) {
             KFbxSkeleton* skeleton = KFbxSkeleton::Create(manager, "");
             skeleton->SetSkeletonType(3);
             node->SetNodeAttribute(skeleton);
         },
         {"Type: \"Root\"", "TypeFlags: \"Null\", \"Skeleton\", \"Root\""},
         {}},
        {"marker of type 5",
         [](KFbxSdkManager* manager, KFbxNode* node) {
             KFbxMarker* marker = KFbxMarker::Create(manager, "");
             // For this type the flags still say Marker, but neither of the two marker names may
             // appear as the Type.
             marker->SetType(5);
             node->SetNodeAttribute(marker);
         },
         {"TypeFlags: \"Marker\""},
         {"Type: \"Marker\"", "Type: \"OpticalMarker\""}},
        {"camera with fit and crop, format 9",
         [&](KFbxSdkManager* manager, KFbxNode* node) {
             KFbxCamera* camera = KFbxCamera::Create(manager, "");
             set(*camera, "FitImage", true, eFbxBool);
             set(*camera, "Center", false, eFbxBool);
             set(*camera, "KeepRatio", false, eFbxBool);
             set(*camera, "Crop", true, eFbxBool);
             set(*camera, "CameraFormat", 9, eFbxEnum);
             node->SetNodeAttribute(camera);
         },
         {"DisplayMode: 9\n", "FormatName: \"Custom\"", "Name: \"Model::N\""},
         {}},
        {"patch with a U type outside the names",
         [](KFbxSdkManager* manager, KFbxNode* node) {
             KFbxPatch* patch = KFbxPatch::Create(manager, "");
             // The U type is 7 and the V type 3; the file is expected to hold the one name BSpline
             // for the pair.
             patch->InitControlPoints(4, 7, 4, 3);
             node->SetNodeAttribute(patch);
         },
         {"PatchType: \"BSpline\"\n", "Dimensions: 4,4"},
         {}},
        {"mesh while models are off",
         [](KFbxSdkManager* manager, KFbxNode* node) {
             KFbxMesh* mesh = KFbxMesh::Create(manager, "");
             mesh->InitControlPoints(3);
             node->SetNodeAttribute(mesh);
         },
         {"Type: \"Null\"", "Size: 100\n"},
         {"Vertices"}},
    };
    for (const ModelCase& test : cases) {
        // Each case has its own directory, scene and settings, so nothing set for one case can
        // reach the next.
        TempDir dir;
        KFbxScene* scene = KFbxScene::Create(manager, "Case");
        KFbxNode* node = KFbxNode::Create(manager, "N");
        scene->GetRootNode()->AddChild(node);
        test.mSetUp(manager, node);
        KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
        if (std::string(test.mName) == "mesh while models are off")
            settings->SetBoolProp("Export|AdvOptGrp|Fbx|Model", false);
        const std::string path = dir / "case.fbx";
        ASSERT_EQ(Write(scene, path, KFbxWriter::eAsciiFile, settings), -1) << test.mName;
        const std::string text = TempDir::Read(path);
        const size_t start = text.find("Model: \"Model::N\" {");
        ASSERT_NE(start, std::string::npos) << test.mName;
        // The block ends at the first brace that stands alone in the first column. Braces of
        // nested fields are indented, as in the "SAuto: 1" text of the first case, and do not end
        // it, while fields of other models stay out of the checks.
        const std::string block = text.substr(start, text.find("\n}\n", start) - start);
        for (const std::string& present : test.mPresent)
            EXPECT_NE(block.find(present), std::string::npos) << test.mName << ": " << present;
        for (const std::string& absent : test.mAbsent)
            EXPECT_EQ(block.find(absent), std::string::npos) << test.mName << ": " << absent;
    }
}

}  // namespace
}  // namespace QOR::Fbx
