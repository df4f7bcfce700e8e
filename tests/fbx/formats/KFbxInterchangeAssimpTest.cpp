// Files of the FBX 7 (text), 3DS and DXF writers as an independent reader sees them: the scene
// (a hierarchy with rotations and non-uniform scales, a textured material, a camera and a spot
// light aimed at a target, a skin, a shape, an animated transform) is written, read by the
// `assimp` command (exported to its JSON form) and by our own readers, and both must agree
// with the scene on node names, world vertex positions, triangle counts, material colours,
// texture file names, the camera's field of view and the spot's cone, as far as the format
// carries them. Skipped when the command is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/formats/3ds/KFbxWriter3DS.h"
#include "fbx/formats/KFbxAxisConversion.h"
#include "fbx/formats/dxf/KFbxWriterDxf.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"
#include "support/JsonValue.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using E = KFbxLayerElement;
using QOR::Test::JsonValue;
using QOR::Test::TempDir;
using Point = std::array<double, 3>;

constexpr double TOLERANCE = 1e-4;
constexpr double DEGREES = 180.0 / M_PI;
const double DIFFUSE[3] = {0.25, 0.5, 0.75};
constexpr double FIELD_OF_VIEW = 40.0;
constexpr double CONE = 50.0;

void SetVector(KFbxProperty& property, double x, double y, double z) {
    KFbxDouble3 value{{x, y, z}};
    property.Set(&value, eFbxVector);
}

KFbxNode* AddNode(KFbxSdkManager* manager, KFbxNode* parent, const char* name) {
    KFbxNode* node = KFbxNode::Create(manager, name);
    parent->AddChild(node);
    return node;
}

// The scene every writer writes. Names fit the 3DS limit of ten characters.
KFbxScene* BuildScene(KFbxSdkManager* manager, const std::string& textureFile) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* root = scene->GetRootNode();
    KFbxNode* arm = AddNode(manager, root, "Arm");
    SetVector(arm->LclTranslation, 1, 2, 3);
    SetVector(arm->LclRotation, 10, 20, 30);
    SetVector(arm->LclScaling, 1, 2, 3);
    KFbxNode* hand = AddNode(manager, arm, "Hand");
    SetVector(hand->LclTranslation, 0, 5, 0);
    SetVector(hand->LclRotation, 0, 0, 45);
    SetVector(hand->LclScaling, 2, 1, 1);
    // Below a parent's non-uniform scale the plain product of the local matrices, which every
    // format and reader knows.
    hand->SetInheritType(1);

    // Two quadrangles sharing an edge, with UVs by control point.
    KFbxMesh* mesh = KFbxMesh::Create(manager, "HandMesh");
    const double points[6][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1}, {2, 1, 1}};
    mesh->InitControlPoints(6);
    for (int i = 0; i < 6; ++i)
        mesh->SetControlPointAt(KFbxVector4(points[i][0], points[i][1], points[i][2]), i);
    for (const std::vector<int>& polygon : {std::vector<int>{0, 1, 2, 3}, {1, 4, 5, 2}}) {
        mesh->BeginPolygon();
        for (int corner : polygon) mesh->AddPolygon(corner);
    }
    hand->SetNodeAttribute(mesh);
    KFbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    auto* uvs = KFbxLayerElementUV::Create(mesh, "");
    uvs->SetMappingMode(E::MappingByControlPoint);
    uvs->SetReferenceMode(E::ReferenceDirect);
    for (int i = 0; i < 6; ++i)
        uvs->GetDirectArray().Add(KFbxVector2(points[i][0] / 2, points[i][1]));
    layer->SetUVs(uvs);
    KFbxSurfacePhong* material = KFbxSurfacePhong::Create(manager, "Skin");
    KFbxDouble3 diffuse{{DIFFUSE[0], DIFFUSE[1], DIFFUSE[2]}};
    material->Diffuse.Set(&diffuse, eFbxVector);
    hand->AddMaterial(material);
    auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(E::MappingAllSame);
    materials->SetReferenceMode(E::ReferenceIndexToDirect);
    materials->GetIndexArray().Add(0);
    layer->SetMaterials(materials);
    KFbxTexture* texture = KFbxTexture::Create(manager, "SkinMap");
    texture->SetFileName(textureFile.c_str());
    texture->SetMappingType(KFbxTexture::eUV);
    auto* textures = KFbxLayerElementTexture::Create(mesh, "");
    textures->SetMappingMode(E::MappingAllSame);
    textures->SetReferenceMode(E::ReferenceIndexToDirect);
    textures->GetDirectArray().Add(texture);
    textures->GetIndexArray().Add(0);
    layer->SetTextures(E::KindDiffuse, textures);
    material->Diffuse.ConnectSrcObject(texture);

    // A skin in its bind pose and a shape at weight 0: neither moves a point.
    KFbxSkin* skin = KFbxSkin::Create(manager, "HandSkin");
    KFbxCluster* cluster = KFbxCluster::Create(manager, "");
    cluster->SetLink(arm);
    cluster->SetTransformLinkMatrix(arm->EvaluateGlobalTransform());
    cluster->SetTransformMatrix(hand->EvaluateGlobalTransform());
    for (int i = 0; i < 6; ++i) cluster->AddControlPointIndex(i, 1.0);
    skin->RootProperty.ConnectSrcObject(cluster);
    mesh->AddDeformer(skin);
    KFbxShape* shape = KFbxShape::Create(manager, "Bulge");
    shape->InitControlPoints(6);
    for (int i = 0; i < 6; ++i)
        shape->SetControlPointAt(KFbxVector4(points[i][0], points[i][1], points[i][2] + 1), i);
    mesh->AddShape(shape, "Bulge");

    KFbxNode* aim = AddNode(manager, root, "Aim");
    SetVector(aim->LclTranslation, 1, 1, 1);
    KFbxNode* eye = AddNode(manager, root, "Eye");
    SetVector(eye->LclTranslation, 0, 10, 20);
    KFbxCamera* camera = KFbxCamera::Create(manager, "Eye");
    const int byFieldOfView = 1;
    camera->ApertureMode.Set(&byFieldOfView, eFbxEnum);
    const double fov = FIELD_OF_VIEW;
    camera->FieldOfView.Set(&fov, eFbxNumber);
    eye->SetNodeAttribute(camera);
    eye->SetTarget(aim);
    KFbxNode* lamp = AddNode(manager, root, "Lamp");
    SetVector(lamp->LclTranslation, 5, 5, 5);
    KFbxLight* light = KFbxLight::Create(manager, "Lamp");
    const int spot = 2;
    light->LightType.Set(&spot, eFbxEnum);
    const double cone = CONE;
    light->ConeAngle.Set(&cone, eFbxNumber);
    lamp->SetNodeAttribute(light);
    lamp->SetTarget(aim);

    // The arm moves along X over a second, from where it stands.
    KFbxAnimLayer* base =
        KFbxAnimLayer::CreateInContainer(KFbxAnimStack::CreateInContainer(scene, "Take"), "Base");
    KFbxAnimCurve* curve = arm->LclTranslation.GetCurveForChannel(base, "X", true);
    for (const auto& [seconds, value] : {std::pair{0, 1.0f}, std::pair{1, 11.0f}}) {
        const KTime time(int64_t(seconds) * KTime::ONE_SECOND);
        const int key = curve->KeyAddDefault(time);
        curve->KeySetParameters(key, time, value, KFCurveKeyAttribute::LINEAR, 0, 0, 0, 0, 0, 0, 0,
                                0);
    }
    return scene;
}

// What a reader made of a file, in the scene's own axes (Y up).
struct Seen {
    std::set<std::string> names;
    std::vector<Point> worldPoints;
    int triangles = 0;
    std::vector<Point> diffuse;
    std::set<std::string> textures;
    std::vector<double> fieldsOfView;  // degrees
    std::vector<double> cones;         // degrees
};

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return Lower(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Our view of a scene: every node below the root, world points at time 0 carried from the
// axis system the scene declares to Y up.
Seen SeeScene(KFbxScene* scene) {
    Seen seen;
    KFbxAnimEvaluator* evaluator = scene->GetEvaluator();
    const KFbxAxisConversion toYUp(
        scene->GetGlobalSettings()->GetAxisSystem(),
        KFbxAxisSystem(KFbxAxisSystem::eYAxis, KFbxAxisSystem::eParityOdd,
                       KFbxAxisSystem::eRightHanded));
    const auto transform = [&](const KFbxMatrix& m, const KFbxVector4& p) {
        const KFbxVector4 q = toYUp.Point(m.MultVector(p));
        return Point{q[0], q[1], q[2]};
    };
    std::vector<KFbxNode*> pending{scene->GetRootNode()};
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        for (int i = 0; i < node->GetChildCount(); ++i) pending.push_back(node->GetChild(i));
        if (node == scene->GetRootNode()) continue;
        seen.names.insert(node->GetName());
        const KFbxMatrix world = evaluator->GetNodeGlobalTransform(node, KTime(0));
        if (KFbxMesh* mesh = node->GetMesh()) {
            for (int i = 0; i < mesh->GetControlPointsCount(); ++i) {
                // A point no polygon uses is not part of what a reader sees.
                bool used = false;
                for (int p = 0; p < mesh->GetPolygonCount() && !used; ++p)
                    for (int c = 0; c < mesh->GetPolygonSize(p) && !used; ++c)
                        used = mesh->GetPolygonVertex(p, c) == i;
                if (used) seen.worldPoints.push_back(transform(world, mesh->GetControlPoints()[i]));
            }
            for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                seen.triangles += std::max(0, mesh->GetPolygonSize(p) - 2);
            // Textures stand in the layers or hang from the materials' diffuse colour.
            for (int m = 0; m < node->GetMaterialCount(); ++m) {
                const KFbxProperty diffuse = node->GetMaterial(m)->FindProperty("DiffuseColor");
                const KFbxDouble3 d = diffuse.GetDouble3();
                seen.diffuse.push_back({d.mData[0], d.mData[1], d.mData[2]});
                for (int t = 0; t < diffuse.GetSrcObjectCount(KFbxTexture::ClassId); ++t)
                    if (auto* texture = static_cast<KFbxTexture*>(
                            diffuse.GetSrcObject(KFbxTexture::ClassId, t)))
                        seen.textures.insert(BaseName(texture->GetFileName()));
            }
            for (int l = 0; l < mesh->GetLayerCount(); ++l)
                if (const KFbxLayerElementTexture* textures =
                        mesh->GetLayer(l)->GetTextures(E::KindDiffuse))
                    for (int t = 0; t < textures->GetDirectArray().GetCount(); ++t)
                        if (KFbxTexture* texture = textures->GetDirectArray().GetAt(t))
                            seen.textures.insert(BaseName(texture->GetFileName()));
        }
        if (KFbxCamera* camera = node->GetCamera())
            seen.fieldsOfView.push_back(camera->FieldOfView.GetDoubleValue());
        if (KFbxLight* light = node->GetLight(); light && light->LightType.GetIntValue() == 2)
            seen.cones.push_back(light->ConeAngle.GetDoubleValue());
    }
    return seen;
}

// Assimp's matrices are row-major and act on column vectors.
using Matrix = std::array<double, 16>;
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out[size_t(4 * r + c)] += a[size_t(4 * r + k)] * b[size_t(4 * k + c)];
    return out;
}

void SeeAssimpNode(const JsonValue& json, const JsonValue& node, const Matrix& parent,
                   const Matrix& toScene, Seen& seen) {
    Matrix local{};
    for (size_t i = 0; i < 16; ++i) local[i] = node["transformation"][i].AsNumber();
    const Matrix world = Multiply(parent, local);
    seen.names.insert(node["name"].AsString());
    const JsonValue& meshes = node["meshes"];
    for (size_t m = 0; m < meshes.Size(); ++m) {
        const JsonValue& mesh = json["meshes"][size_t(meshes[m].AsNumber())];
        const JsonValue& vertices = mesh["vertices"];
        const Matrix placed = Multiply(toScene, world);
        for (size_t v = 0; v + 2 < vertices.Size(); v += 3) {
            Point p{};
            for (int r = 0; r < 3; ++r)
                p[size_t(r)] = placed[size_t(4 * r)] * vertices[v].AsNumber() +
                               placed[size_t(4 * r + 1)] * vertices[v + 1].AsNumber() +
                               placed[size_t(4 * r + 2)] * vertices[v + 2].AsNumber() +
                               placed[size_t(4 * r + 3)];
            seen.worldPoints.push_back(p);
        }
        for (size_t f = 0; f < mesh["faces"].Size(); ++f)
            seen.triangles += std::max(0, int(mesh["faces"][f].Size()) - 2);
    }
    for (size_t i = 0; i < node["children"].Size(); ++i)
        SeeAssimpNode(json, node["children"][i], world, toScene, seen);
}

// Assimp's view of a file through its command, or an empty view with the reason in failure.
Seen SeeWithAssimp(const std::string& path, const Matrix& toScene, double fovScale,
                   double coneScale, std::string& failure) {
    Seen seen;
    const std::string json = path + ".json";
    const std::string command =
        "assimp export '" + path + "' '" + json + "' -fassjson > '" + path + ".log' 2>&1";
    if (std::system(command.c_str()) != 0) {
        failure = "assimp could not read " + path + ": " + TempDir::Read(path + ".log");
        return seen;
    }
    const JsonValue document = JsonValue::Parse(TempDir::Read(json));
    if (document.IsNull()) {
        failure = "assimp wrote no JSON for " + path;
        return seen;
    }
    Matrix identity{};
    for (int i = 0; i < 4; ++i) identity[size_t(5 * i)] = 1;
    SeeAssimpNode(document, document["rootnode"], identity, toScene, seen);
    for (size_t m = 0; m < document["materials"].Size(); ++m) {
        const JsonValue& properties = document["materials"][m]["properties"];
        for (size_t p = 0; p < properties.Size(); ++p) {
            const JsonValue& property = properties[p];
            const std::string key = property["key"].AsString();
            if (key == "$clr.diffuse")
                seen.diffuse.push_back({property["value"][size_t(0)].AsNumber(),
                                        property["value"][size_t(1)].AsNumber(),
                                        property["value"][size_t(2)].AsNumber()});
            if (key == "$tex.file") seen.textures.insert(BaseName(property["value"].AsString()));
        }
    }
    // Assimp keeps the angles in radians, each format's importer by its own measure.
    for (size_t c = 0; c < document["cameras"].Size(); ++c)
        seen.fieldsOfView.push_back(document["cameras"][c]["horizontalfov"].AsNumber() * DEGREES *
                                    fovScale);
    for (size_t l = 0; l < document["lights"].Size(); ++l)
        if (document["lights"][l]["type"].AsNumber() == 3)
            seen.cones.push_back(document["lights"][l]["angleoutercone"].AsNumber() * DEGREES *
                                 coneScale);
    return seen;
}

// Every point of one list lies within the tolerance of a point of the other, both ways.
void ExpectSamePoints(const std::vector<Point>& expected, const std::vector<Point>& actual) {
    const auto near = [](const Point& a, const Point& b) {
        return std::fabs(a[0] - b[0]) <= TOLERANCE && std::fabs(a[1] - b[1]) <= TOLERANCE &&
               std::fabs(a[2] - b[2]) <= TOLERANCE;
    };
    for (const auto& [from, to, what] :
         {std::tuple{&expected, &actual, "written"}, std::tuple{&actual, &expected, "read"}})
        for (const Point& p : *from)
            EXPECT_TRUE(
                std::any_of(to->begin(), to->end(), [&](const Point& q) { return near(p, q); }))
                << what << " point (" << p[0] << ", " << p[1] << ", " << p[2] << ") has no match";
}

struct Format {
    const char* name;
    const char* extension;
    bool names, materials, camera, light;
    // The colours' precision: 3DS keeps bytes.
    double colourTolerance;
    // Assimp's measure of the format's angles: its FBX importer gives the whole field of view
    // where its 3DS importer gives half, and its 3DS importer doubles the cone.
    double assimpFovScale, assimpConeScale;
    // Disagreements still open, as "reader:check" words (reader "ours" or "assimp"; check
    // points, names, textures, fov, cone): each is a known fault waiting for its fix.
    const char* open;
    // From the reader's world axes to the scene's (Y up), row-major on column vectors.
    Matrix assimpToScene;
};

constexpr Matrix IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class KFbxInterchangeAssimpTest : public Test::FbxTest,
                                  public ::testing::WithParamInterface<Format> {
protected:
    static bool HaveAssimp() { return std::system("command -v assimp > /dev/null 2>&1") == 0; }

    bool Write(KFbxScene* scene, const std::string& path) {
        const std::string extension = GetParam().extension;
        KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
        settings->CreateProperties(true);
        // The master scale stays 1. The drawing takes the skinned points in their bind pose,
        // which under the arm's rotation and non-uniform scale is sheared.
        settings->SetBoolProp(KFbxWriter3DS::OptionPath(KFbxWriter3DS::RESCALING).c_str(), false);
        KFbxWriterFbx7 fbx(manager, nullptr, KFbxWriter::eAsciiFile, 0);
        KFbxWriter3DS max(manager, 0);
        KFbxWriterDxf dxf(manager, 0);
        KFbxWriter& writer = extension == "fbx"   ? static_cast<KFbxWriter&>(fbx)
                             : extension == "3ds" ? static_cast<KFbxWriter&>(max)
                                                  : static_cast<KFbxWriter&>(dxf);
        writer.SetIOSettings(settings);
        if (!writer.FileCreate(path.c_str())) return false;
        const bool written = writer.Write(scene);
        return writer.FileClose() && written;
    }

    TempDir dir;
};

TEST_P(KFbxInterchangeAssimpTest, AssimpAndOurReaderSeeTheWrittenScene) {
    const Format& format = GetParam();
    const std::string textureFile = dir / "skin.png";
    std::ofstream(textureFile) << "not really an image";
    KFbxScene* scene = BuildScene(manager, textureFile);
    const Seen expected = SeeScene(scene);
    const std::string path = dir / (std::string("scene.") + format.extension);
    ASSERT_TRUE(Write(scene, path));

    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    // The file was written at master scale 1, so it is read without the inch rescaling.
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "read");
    manager->AddStandardOptions(settings, true);
    manager->FillReaderOptions(settings);
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Max_3ds|Rescaling", false);
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, settings)) << importer->GetLastErrorString();
    KFbxScene* read = KFbxScene::Create(manager, "read");
    ASSERT_TRUE(importer->Import(read)) << importer->GetLastErrorString();
    importer->Destroy();
    std::vector<std::pair<std::string, Seen>> views{{"our reader", SeeScene(read)}};
    if (HaveAssimp()) {
        std::string failure;
        Seen assimp = SeeWithAssimp(path, format.assimpToScene, format.assimpFovScale,
                                    format.assimpConeScale, failure);
        EXPECT_EQ(failure, "");
        views.emplace_back("assimp", std::move(assimp));
    }

    for (const auto& view : views) {
        const std::string& reader = view.first;
        const Seen& seen = view.second;
        SCOPED_TRACE(reader);
        const auto checked = [&](const char* check) {
            const std::string word =
                (reader == "assimp" ? "assimp:" : "ours:") + std::string(check);
            return (" " + std::string(format.open) + " ").find(" " + word + " ") ==
                   std::string::npos;
        };
        EXPECT_EQ(seen.triangles, expected.triangles);
        if (checked("points")) ExpectSamePoints(expected.worldPoints, seen.worldPoints);
        if (format.names && checked("names"))
            for (const char* name : {"Arm", "Hand", "Eye", "Lamp"})
                EXPECT_TRUE(seen.names.count(name)) << name;
        if (format.materials) {
            ASSERT_FALSE(seen.diffuse.empty());
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(seen.diffuse[0][size_t(c)], DIFFUSE[c], format.colourTolerance);
            if (checked("textures"))
                EXPECT_TRUE(seen.textures.count("skin.png"))
                    << (seen.textures.empty() ? "no texture" : *seen.textures.begin());
        }
        if (format.camera && checked("fov")) {
            ASSERT_EQ(seen.fieldsOfView.size(), 1u);
            EXPECT_NEAR(seen.fieldsOfView[0], FIELD_OF_VIEW, TOLERANCE);
        }
        if (format.light && checked("cone")) {
            ASSERT_EQ(seen.cones.size(), 1u);
            EXPECT_NEAR(seen.cones[0], CONE, TOLERANCE);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, KFbxInterchangeAssimpTest,
    ::testing::Values(
        Format{"Fbx7Text", "fbx", true, true, true, true, TOLERANCE, 1, 1, "", IDENTITY},
        // Assimp takes the camera's lens (millimetres) for an angle in degrees: its fault.
        Format{"Chunk3ds", "3ds", true, true, true, true, 1.0 / 255, 2, 0.5, "assimp:fov",
               IDENTITY},
        Format{"Dxf", "dxf", false, false, false, false, 0, 1, 1, "", IDENTITY}),
    [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace QOR::Fbx
