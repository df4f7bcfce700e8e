// The 3DS writer: its name rules, the records it puts (faces, smoothing, materials and their
// maps, tracks), a scene read back by the 3DS reader, the scene left as it was, a large mesh
// split into several objects, and writes that fail.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/formats/3ds/Database3ds.h"
#include "fbx/formats/3ds/FileRecord3ds.h"
#include "fbx/formats/3ds/KFbxReader3DS.h"
#include "fbx/formats/3ds/KFbxWriter3DS.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using E = KFbxLayerElement;

// Scenes are built in memory, written as 3DS files and judged by what the files then hold. The
// first two tests take the naming functions alone. For the others the fixture offers AddMesh and
// AddTexturedMaterial to fill the scene, Write to save it with chosen options and Read to fetch
// the records with the chunk toolkit, so most checks do not depend on the scene reader; one test
// near the end does use it. Write leaves the writer's warnings in message, which holds those of
// the latest write.
TEST(KRenamingStrategy3DSTest, NamesFitTheirLimitsAndClashesGetNumbers) {
    struct Case {
        std::vector<std::string> names;
        int limit;
        std::vector<std::string> expected;
        // What RenameWithLimit returns: true when a number was added, and false when the name was
        // kept or only shortened.
        std::vector<bool> numbered;
    };
    // Anything up to the :: is dropped and the rest cut to the limit. If a name that had to be cut
    // clashes, it loses three more characters: the second Cylinder-0 becomes Cylinde, and only the
    // third gets a number. The limit does not cover the number, so ExactlyTen1 has eleven
    // characters.
    const Case cases[] = {
        {{"Box", "Box", "Box"}, 10, {"Box", "Box1", "Box2"}, {false, true, true}},
        {{"Scene::Camera01"}, 10, {"Camera01"}, {false}},
        {{"Cylinder-001", "Cylinder-002", "Cylinder-003"},
         10,
         {"Cylinder-0", "Cylinde", "Cylinde1"},
         {false, false, true}},
        {{"ExactlyTen", "ExactlyTen"}, 10, {"ExactlyTen", "ExactlyTen1"}, {false, true}},
        {{"AVeryLongMaterialName"}, 15, {"AVeryLongMateri"}, {false}},
    };
    for (const Case& c : cases) {
        // The strategy remembers the names it has given out, so each case starts with a new one.
        KRenamingStrategy3DS renaming;
        for (size_t i = 0; i < c.names.size(); ++i) {
            KString name = c.names[i].c_str();
            // The name is changed in place; the test compares it after the call.
            const bool numbered = renaming.RenameWithLimit(name, c.limit);
            EXPECT_EQ(std::string(name.GetBuffer()), c.expected[i]) << c.names[i];
            EXPECT_EQ(numbered, c.numbered[i]) << c.names[i];
        }
    }
}

TEST(KRenamingStrategy3DSTest, ShortenTo83KeepsTheStemShortAndTheWholeExtension) {
    // A name of up to 12 characters stays as it is, even with a stem of nine as in exactly12.ab.
    // In a longer one the stem is cut to eight characters and the extension is kept whole, so
    // ab.cdefghijklmn does not change. Without a dot the whole name counts as the stem.
    const std::pair<const char*, const char*> cases[] = {
        {"wood.jpg", "wood.jpg"},
        {"exactly12.ab", "exactly12.ab"},
        {"mytexturefile.png", "mytextur.png"},
        {"texture_without_dot", "texture_"},
        {"longtexturename.jpeg", "longtext.jpeg"},
        {"ab.cdefghijklmn", "ab.cdefghijklmn"},
    };
    for (const auto& [in, out] : cases) {
        KString name = in;
        ShortenTo83(name);
        EXPECT_STREQ(name.GetBuffer(), out) << in;
    }
}

// Holds a scene that each test fills and writes. The scene is created with the manager of the base
// fixture, so the base has to be set up first and torn down last.
class KFbxWriter3DSTest : public Test::FbxTest {
protected:
    void SetUp() override {
        FbxTest::SetUp();
        scene = KFbxScene::Create(manager, "");
    }
    void TearDown() override {
        // A test that stops at a failed assertion may leave a file open in the toolkit, so all of
        // them are closed here.
        CloseAllFiles3ds();
        FbxTest::TearDown();
    }
    static void SetVector(KFbxProperty& property, double x, double y, double z) {
        // The property reads its value through a pointer and is told the type separately, so the
        // two must agree: three doubles go with eFbxVector.
        KFbxDouble3 value{{x, y, z}};
        property.Set(&value, eFbxVector);
    }
    // A node with a mesh of one polygon per corner list, each corner (x y z).
    KFbxNode* AddMesh(const char* name, const std::vector<std::vector<double>>& polygons,
                      KFbxNode* parent = nullptr) {
        KFbxNode* node = KFbxNode::Create(manager, name);
        KFbxMesh* mesh = KFbxMesh::Create(manager, "");
        int count = 0;
        // Three numbers make a corner, so a list of 12 gives four points. Polygons share no
        // points, and the total is simply the sum.
        for (const auto& polygon : polygons) count += int(polygon.size() / 3);
        mesh->InitControlPoints(count);
        int point = 0;
        for (const auto& polygon : polygons) {
            mesh->BeginPolygon();
            // The point number runs on from one polygon to the next, which gives each corner a
            // control point of its own.
            for (size_t i = 0; i < polygon.size(); i += 3, ++point) {
                mesh->SetControlPointAt(KFbxVector4(polygon[i], polygon[i + 1], polygon[i + 2]),
                                        point);
                mesh->AddPolygon(point);
            }
        }
        node->SetNodeAttribute(mesh);
        (parent ? parent : scene->GetRootNode())->AddChild(node);
        return node;
    }
    // A Phong material with a diffuse texture listed in layer 0 for every polygon.
    KFbxTexture* AddTexturedMaterial(KFbxNode* node, const char* material, const char* file) {
        KFbxSurfacePhong* phong = KFbxSurfacePhong::Create(manager, material);
        // The node needs its mesh before this helper is called, because the layer elements are
        // created on that mesh.
        node->AddMaterial(phong);
        KFbxTexture* texture = KFbxTexture::Create(manager, file);
        texture->SetFileName(file);
        texture->SetMappingType(KFbxTexture::eUV);
        KFbxMesh* mesh = node->GetMesh();
        // Layer 0 is reused if it exists, so elements set earlier stay in place.
        KFbxLayer* layer =
            mesh->GetLayer(0) ? mesh->GetLayer(0) : mesh->GetLayer(mesh->CreateLayer());
        auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
        materials->SetMappingMode(E::MappingAllSame);
        materials->SetReferenceMode(E::ReferenceIndexToDirect);
        // One index serves the whole mesh because the mapping is all-same. It is 0, the node's
        // first material, so the helper suits a node that has no materials yet.
        materials->GetIndexArray().Add(0);
        layer->SetMaterials(materials);
        auto* textures = KFbxLayerElementTexture::Create(mesh, "");
        textures->SetMappingMode(E::MappingAllSame);
        textures->SetReferenceMode(E::ReferenceIndexToDirect);
        // The texture is listed in the layer element and not connected to the material, so it
        // stays with the mesh when the materials are removed. The grey default test builds on
        // that.
        textures->GetDirectArray().Add(texture);
        textures->GetIndexArray().Add(0);
        layer->SetTextures(E::KindDiffuse, textures);
        return texture;
    }
    bool Write(const std::string& path, std::vector<std::pair<const char*, bool>> options = {}) {
        KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
        // The properties have to exist before the options can be set on them. An option that is
        // not listed keeps its default.
        settings->CreateProperties(true);
        // An option's full name is the writer's group, a bar and the short name given by the test.
        for (const auto& [name, on] : options)
            settings->SetBoolProp((std::string(KFbxWriter3DS::OPTION_GROUP) + "|" + name).c_str(),
                                  on);
        KFbxWriter3DS writer(manager, 0);
        writer.SetIOSettings(settings);
        // If the file cannot be created nothing is written, and message keeps its earlier text.
        if (!writer.FileCreate(path.c_str())) return false;
        const bool written = writer.Write(scene);
        // The warnings are fetched whether or not the write succeeded, so a test can look at them
        // either way.
        writer.GetMessage(message);
        // FileClose stands first so that it also runs after a failed Write; the other way round
        // the short-circuit would leave the file open.
        return writer.FileClose() && written;
    }
    // The file's records through the chunk toolkit.
    struct Records {
        std::vector<MeshObject3ds> meshes;
        std::vector<Material3ds> materials;
        std::vector<ObjectMotion3ds> objects;
        MeshSettings3ds settings;
        KfSettings3ds keyframer;
        // Of lights and cameras only the numbers are kept. The test that needs their values opens
        // the file itself.
        size_t omnis = 0, spots = 0, cameras = 0;
    };
    static Records Read(const std::string& path) {
        Records records;
        FileRecord3ds* file = OpenFile3ds(path.c_str(), "rb");
        // A file that does not open gives empty records, so a test's check of the counts fails
        // instead of crashing.
        if (!file) return records;
        Database3ds* database = nullptr;
        InitDatabase3ds(&database);
        ReadDatabase3ds(file, database);
        // The toolkit hands out one record for each index, so the lists are first given their size
        // and then filled in place.
        records.meshes.resize(GetMeshCount3ds(database));
        for (size_t i = 0; i < records.meshes.size(); ++i)
            GetMeshByIndex3ds(database, i, records.meshes[i]);
        records.materials.resize(GetMaterialCount3ds(database));
        for (size_t i = 0; i < records.materials.size(); ++i)
            GetMaterialByIndex3ds(database, i, records.materials[i]);
        records.objects.resize(GetObjectNodeCount3ds(database));
        for (size_t i = 0; i < records.objects.size(); ++i)
            GetObjectMotionByIndex3ds(database, i, records.objects[i]);
        GetMeshSettings3ds(database, records.settings);
        GetKfSettings3ds(database, records.keyframer);
        records.omnis = GetOmnilightCount3ds(database);
        records.spots = GetSpotlightCount3ds(database);
        records.cameras = GetCameraCount3ds(database);
        // The database is released and the file closed only after everything has been fetched from
        // them.
        ReleaseDatabase3ds(&database);
        CloseFile3ds(file);
        return records;
    }
    static std::string Bytes(const std::string& path) {
        // Binary mode keeps line ends as they are, so two files compare byte by byte. A missing
        // file gives an empty string.
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    TempDir dir;
    KFbxScene* scene = nullptr;
    KString message;
};

// Corners as x, y, z in a row, counter-clockwise as seen from +Z. This quad becomes two triangles
// in the file and the pentagon below becomes three.
const std::vector<double> QUAD = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const std::vector<double> PENTAGON = {0, 0, 0, 2, 0, 0, 3, 1, 0, 1, 2, 0, -1, 1, 0};

// The triangles are taken from both ends of the polygon in turn and not as a fan around corner 0.
// In the hexagon the third triangle is 0 3 5, which leaves 3 4 5 for the last.
TEST_F(KFbxWriter3DSTest, PolygonsAreCutByTheZigzagAndPointsTurnedToTheFilesAxes) {
    AddMesh("Quad", {QUAD});
    AddMesh("Penta", {PENTAGON});
    KFbxNode* hexagon = AddMesh("Hexa", {{0, 0, 0, 1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 2, 0, -1, 1, 0}});
    // The translation shows that vertices are written in world space. Corner 2 of the hexagon is
    // (2, 1, 0); moved it is (3, 3, 3), and in the file's axes (3, -3, 3).
    SetVector(hexagon->LclTranslation, 1, 2, 3);
    ASSERT_TRUE(Write(dir / "faces.3ds"));
    const Records records = Read(dir / "faces.3ds");
    ASSERT_EQ(records.meshes.size(), 3u);
    const auto corners = [](const MeshObject3ds& mesh) {
        std::vector<std::array<int, 3>> out;
        for (const FaceEntry3ds& face : mesh.faces) out.push_back({face.v1, face.v2, face.v3});
        return out;
    };
    using T = std::vector<std::array<int, 3>>;
    // The meshes are told apart by name, so their order in the file does not matter.
    for (const MeshObject3ds& mesh : records.meshes) {
        if (mesh.name == "Quad") EXPECT_EQ(corners(mesh), (T{{0, 1, 2}, {2, 3, 0}}));
        if (mesh.name == "Penta") EXPECT_EQ(corners(mesh), (T{{0, 1, 2}, {2, 3, 0}, {0, 3, 4}}));
        if (mesh.name == "Hexa") {
            EXPECT_EQ(corners(mesh), (T{{0, 1, 2}, {2, 3, 0}, {0, 3, 5}, {3, 4, 5}}));
            // (x, y, z) + (1, 2, 3) becomes (x, -z, y).
            EXPECT_EQ(mesh.vertices[2], (Point3ds{3, -3, 3}));
        }
        // Triangles beside a cut line have the same flags as the others.
        for (const FaceEntry3ds& face : mesh.faces) EXPECT_EQ(face.flags, 7);
        // Without normals every face is smooth.
        for (uint32_t mask : mesh.smoothing_groups) EXPECT_EQ(mask, 1u);
    }
}

TEST_F(KFbxWriter3DSTest, FacesFlatToTheirNormalsGetTheirOwnSmoothingBits) {
    // Seventeen separate triangles stacked along Z, one more than is needed to see two faces
    // beyond the last free bit. Each turns counter-clockwise, so its own normal is (0, 0, 1), the
    // same as the normals given to its points.
    std::vector<std::vector<double>> triangles;
    for (int i = 0; i < 17; ++i)
        triangles.push_back({0, 0, double(i), 1, 0, double(i), 0, 1, double(i)});
    KFbxNode* node = AddMesh("Flat", triangles);
    KFbxMesh* mesh = node->GetMesh();
    auto* normals = KFbxLayerElementNormal::Create(mesh, "");
    // One normal for each control point, 17 times 3, all equal to the face normal. That is what
    // makes the faces count as flat.
    normals->SetMappingMode(E::MappingByControlPoint);
    for (int i = 0; i < mesh->GetControlPointsCount(); ++i)
        normals->GetDirectArray().Add(KFbxVector4(0, 0, 1));
    (mesh->GetLayer(0) ? mesh->GetLayer(0) : mesh->GetLayer(mesh->CreateLayer()))
        ->SetNormals(normals);
    ASSERT_TRUE(Write(dir / "flat.3ds"));
    const Records records = Read(dir / "flat.3ds");
    ASSERT_EQ(records.meshes.size(), 1u);
    const auto& masks = records.meshes[0].smoothing_groups;
    ASSERT_EQ(masks.size(), 17u);
    // Flat face i gets bit 2i + 2: face 0 has bit 2, which is 4, face 1 has bit 4, which is 16,
    // and face 14 has bit 30. Face 15 would need bit 32, which a 32-bit mask does not have, so it
    // and those after it get no bit.
    EXPECT_EQ(masks[0], 4u);
    EXPECT_EQ(masks[1], 16u);
    EXPECT_EQ(masks[14], 1u << 30);
    EXPECT_EQ(masks[15], 0u) << "from the sixteenth flat face on";
    EXPECT_EQ(masks[16], 0u);
}

TEST_F(KFbxWriter3DSTest, MaterialsTakeTheirValuesNamesAndMapPlacement) {
    KFbxNode* node = AddMesh("Box", {QUAD});
    // The path has a folder, a stem longer than eight characters and an extension of four letters,
    // and no such file exists. One texture therefore brings out both the shortening and the
    // warning about a file that is not found.
    KFbxTexture* texture = AddTexturedMaterial(node, "Wood", "C:\\maps\\longtexturename.jpeg");
    texture->SetScale(2, 2);
    auto* phong = static_cast<KFbxSurfacePhong*>(node->GetMaterial(0));
    const double exponent = 32.0, factor = 1.0;
    phong->Shininess.Set(&exponent, eFbxNumber);
    phong->SpecularFactor.Set(&factor, eFbxNumber);
    KFbxNode* plain = AddMesh("Plain", {QUAD});
    KFbxSurfaceLambert* lambert = KFbxSurfaceLambert::Create(manager, "Glass");
    // The file has a single transparency value, while the scene has a colour and a factor: 0.5
    // with a factor of 1 comes out as 0.5.
    SetVector(lambert->TransparentColor, 0.5, 0.5, 0.5);
    const double one = 1.0;
    lambert->TransparencyFactor.Set(&one, eFbxNumber);
    plain->AddMaterial(lambert);
    ASSERT_TRUE(Write(dir / "materials.3ds"));
    const Records records = Read(dir / "materials.3ds");
    ASSERT_EQ(records.materials.size(), 2u);
    const Material3ds* textured = nullptr;
    const Material3ds* glass = nullptr;
    // The textured material is written under a made-up name and the plain one keeps its own. They
    // are found by name, whatever their order.
    for (const Material3ds& material : records.materials) {
        if (material.name == "1.Mat0Tex0") textured = &material;
        if (material.name == "Glass") glass = &material;
    }
    // Both pointers are used below, so the test has to stop here if one was not found.
    ASSERT_NE(textured, nullptr);
    ASSERT_NE(glass, nullptr);
    EXPECT_FLOAT_EQ(textured->shininess, 0.5f);
    EXPECT_FLOAT_EQ(textured->shininess_strength, 0.75f);
    EXPECT_TRUE(textured->two_sided);
    // The extension is cut to three letters here, unlike in ShortenTo83, which would leave
    // longtext.jpeg. The material refers to the map by this short name.
    EXPECT_EQ(textured->texture.name, "longtext.jpe");
    EXPECT_FLOAT_EQ(textured->texture.u_offset, -0.25f);
    EXPECT_FLOAT_EQ(textured->texture.v_offset, 0.25f);
    EXPECT_FLOAT_EQ(textured->texture.u_scale, 2.0f);
    EXPECT_NE(std::string(message.GetBuffer())
                  .find("Texture filename: \"longtexturename.jpeg\" is "
                        "too long.\nTexture filename changed to: "
                        "\"longtext.jpe\" in material \"1.Mat0Tex0\""),
              std::string::npos)
        << message.GetBuffer();
    // The missing file is only a warning: the write above succeeded and the material still names
    // its map.
    EXPECT_NE(std::string(message.GetBuffer()).find("Unable to locate texture file"),
              std::string::npos);
    EXPECT_FLOAT_EQ(glass->transparency, 0.5f);
    EXPECT_FLOAT_EQ(glass->shininess, 0.0f);
    for (const MeshObject3ds& mesh : records.meshes) {
        // Each quad has one material, so there is one group with both of its triangles. The group
        // names the material as written in the file, not as in the scene.
        ASSERT_EQ(mesh.groups.size(), 1u) << mesh.name;
        EXPECT_EQ(mesh.groups[0].faces.size(), 2u);
        EXPECT_EQ(mesh.groups[0].name, mesh.name == "Box" ? "1.Mat0Tex0" : "Glass");
    }
}

TEST_F(KFbxWriter3DSTest, TexturesAreCopiedBesideTheFileUnderTheirShortNames) {
    // The source lies in a folder of its own, so a file found beside the 3DS file can only be a
    // copy.
    TempDir maps;
    const std::string source = maps / "mytexturefile.png";
    // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
    // before the write begins.
    std::ofstream(source) << "pixels";
    AddTexturedMaterial(AddMesh("Box", {QUAD}), "Wood", source.c_str());
    ASSERT_TRUE(Write(dir / "copy.3ds"));
    // The copy has the shortened name, the one that the material in the file refers to.
    EXPECT_EQ(Bytes(dir / "mytextur.png"), "pixels");
    EXPECT_EQ(std::string(message.GetBuffer()).find("Unable"), std::string::npos);
}

TEST_F(KFbxWriter3DSTest, ATexturedMeshWithoutMaterialsGetsTheGreyDefault) {
    KFbxNode* node = AddMesh("Box", {QUAD});
    AddTexturedMaterial(node, "Wood", "wood.jpg");
    // This takes the material from the node and leaves the texture in the mesh's layer, so the
    // writer has a map but no material to put it on.
    node->RemoveAllMaterials();
    ASSERT_TRUE(Write(dir / "default.3ds"));
    EXPECT_EQ(node->GetMaterialCount(), 0) << "the scene gains no material";
    const Records records = Read(dir / "default.3ds");
    ASSERT_EQ(records.materials.size(), 1u);
    // The nearest byte to 0.588 is 150, and 150 / 255 is 0.5882. The tolerance is one step of a
    // byte.
    EXPECT_NEAR(records.materials[0].diffuse[0], 0.588f, 1.0 / 255) << "a colour of bytes";
    EXPECT_EQ(records.materials[0].texture.name, "wood.jpg");
}

// A grid of quads large enough for several objects.
TEST_F(KFbxWriter3DSTest, AMeshOfMoreThan65535FacesIsSplitIntoSeveralObjects) {
    constexpr int SIDE = 200;  // 40,401 points, 80,000 triangles
    KFbxNode* node = KFbxNode::Create(manager, "Terrain");
    KFbxMesh* mesh = KFbxMesh::Create(manager, "");
    // A row of 200 quads needs 201 points. Neighbouring quads share them, so the points alone
    // would fit in one object and it is the faces that force the split.
    mesh->InitControlPoints((SIDE + 1) * (SIDE + 1));
    for (int y = 0; y <= SIDE; ++y)
        for (int x = 0; x <= SIDE; ++x)
            mesh->SetControlPointAt(KFbxVector4(x, y, 0), y * (SIDE + 1) + x);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            // The quad's first corner. One row further on is SIDE + 1 points later, so the four
            // corners listed below run round the quad and not across it.
            const int corner = y * (SIDE + 1) + x;
            mesh->BeginPolygon();
            for (int point : {corner, corner + 1, corner + SIDE + 2, corner + SIDE + 1})
                mesh->AddPolygon(point);
        }
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    ASSERT_TRUE(Write(dir / "large.3ds"));
    const Records records = Read(dir / "large.3ds");
    // 80,000 triangles are too many for one object of 65,535 and fit in two.
    ASSERT_EQ(records.meshes.size(), 2u);
    size_t faces = 0;
    for (const MeshObject3ds& object : records.meshes) {
        EXPECT_LE(object.faces.size(), 65535u);
        EXPECT_LE(object.vertices.size(), 65535u);
        // Each object has its own vertex list, so the indices have to be renumbered for it. An
        // index left over from the whole mesh could point past the end of the part's list.
        for (const FaceEntry3ds& face : object.faces)
            EXPECT_LT(std::max({face.v1, face.v2, face.v3}), object.vertices.size());
        faces += object.faces.size();
    }
    // Together the parts have all 2 * 200 * 200 = 80,000 triangles, so the split neither loses nor
    // repeats any.
    EXPECT_EQ(faces, size_t(2 * SIDE * SIDE));
    EXPECT_EQ(records.meshes[0].name, "Terrain");
    EXPECT_EQ(records.meshes[1].name, "Terrain1");
    // Each part has its track.
    EXPECT_EQ(records.objects.size(), 3u) << "the root's dummy and two parts";
}

TEST_F(KFbxWriter3DSTest, TracksSampleEveryFrameAndRotationKeysHoldTheTurnSinceTheLast) {
    KFbxNode* node = AddMesh("Spinner", {QUAD});
    // The curve belongs to a layer and the layer to a stack of the scene, so they are created in
    // this order.
    KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(scene, "Take 001");
    KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(stack, "Base");
    KFbxAnimCurve* curve = node->LclRotation.GetCurveForChannel(layer, "X", true);
    ASSERT_NE(curve, nullptr);
    // Two linear keys, at frame 0 with 0 degrees and at frame 3 with 90, make 30 degrees a frame
    // at 30 frames a second.
    for (int k = 0; k <= 3; k += 3) {
        const int index = curve->KeyAddDefault(KTime(k * (KTime::ONE_SECOND / 30)));
        curve->KeySetParameters(index, KTime(k * (KTime::ONE_SECOND / 30)), float(k * 30),
                                KFCurveKeyAttribute::LINEAR, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    ASSERT_TRUE(Write(dir / "spin.3ds"));
    const Records records = Read(dir / "spin.3ds");
    const ObjectMotion3ds* motion = nullptr;
    for (const ObjectMotion3ds& object : records.objects)
        if (object.name == "Spinner") motion = &object;
    ASSERT_NE(motion, nullptr);
    // Frames 0 to 3 are sampled, both ends included, which makes four keys although the curve has
    // two. The position, which does not move, is sampled in the same way.
    ASSERT_EQ(motion->rotation.keys.size(), 4u);
    EXPECT_EQ(motion->position.keys.size(), 4u);
    EXPECT_EQ(motion->parent, "$$$DUMMY.RootNode") << "the root node's dummy";
    // Each key takes four floats, the angle and then the axis x, y and z, so key k starts at 4k.
    const std::vector<float>& values = motion->rotation.values;
    EXPECT_FLOAT_EQ(values[0], 0.0f);
    EXPECT_FLOAT_EQ(values[1], -1.0f);
    for (int k = 1; k <= 3; ++k) {
        // Each key holds only the step since the one before: 30 degrees are 0.5236 radians. Whole
        // angles would grow to 1.5708 at the last key. The axis is compared without its sign.
        EXPECT_NEAR(values[size_t(4 * k)], -0.5236f, 1e-3) << k;
        EXPECT_NEAR(std::fabs(values[size_t(4 * k + 1)]), 1.0f, 1e-5) << k;
    }
    // The length is the number of the last frame, not the number of keys.
    EXPECT_EQ(records.keyframer.anim_length, 3);

    // Without the animation option every track has one key.
    ASSERT_TRUE(Write(dir / "still.3ds", {{"Animation", false}}));
    // The loop's reference to the member keeps the whole temporary Records alive until the loop
    // ends.
    for (const ObjectMotion3ds& object : Read(dir / "still.3ds").objects)
        EXPECT_EQ(object.rotation.keys.size(), 1u) << object.name;
}

TEST_F(KFbxWriter3DSTest, LightsAndCamerasByKindAndOption) {
    const auto addLight = [&](const char* name, int type) {
        KFbxNode* node = KFbxNode::Create(manager, name);
        KFbxLight* light = KFbxLight::Create(manager, "");
        // The light type is an enum property that is set from an int: 0 for the point light, 1 for
        // the directional one and 2 for the spot.
        light->LightType.Set(&type, eFbxEnum);
        const double cone = 60;
        light->ConeAngle.Set(&cone, eFbxNumber);
        node->SetNodeAttribute(light);
        scene->GetRootNode()->AddChild(node);
    };
    addLight("Omni", 0);
    addLight("Sun", 1);
    addLight("Spot", 2);
    KFbxNode* cameraNode = KFbxNode::Create(manager, "Cam");
    cameraNode->SetNodeAttribute(KFbxCamera::Create(manager, ""));
    scene->GetRootNode()->AddChild(cameraNode);
    ASSERT_TRUE(Write(dir / "lights.3ds"));
    Records records = Read(dir / "lights.3ds");
    // Three lights go in and two come out: the directional one is counted neither as an omni nor
    // as a spot.
    EXPECT_EQ(records.omnis, 1u);
    EXPECT_EQ(records.spots, 1u);
    EXPECT_EQ(records.cameras, 1u);
    // The same scene is written again with both options off, so the missing records are due to the
    // options alone.
    ASSERT_TRUE(Write(dir / "none.3ds", {{"Light", false}, {"Camera", false}}));
    records = Read(dir / "none.3ds");
    EXPECT_EQ(records.omnis + records.spots + records.cameras, 0u);
}

// The file stands Z up, -Y to the front, right-handed; a scene is carried there from the
// axis system it declares.
struct AxisCase {
    const char* name;
    KFbxAxisSystem axes;
    Point3ds point;  // where the scene point (1, 2, 3) lands
    // The corner order has to change with the mirroring, or the faces would point inwards.
    bool mirrored;   // a left-handed scene: faces turn the other way
    int upAxis;      // the scene's up axis, about which a turn becomes one about the file's Z
};
// The file's own axis system, so a scene that declares it is written with its points unchanged.
const KFbxAxisSystem Z_UP(KFbxAxisSystem::eZAxis, -KFbxAxisSystem::eParityOdd,
                          KFbxAxisSystem::eRightHanded);
// In each case the coordinate along the scene's up axis ends as the file's z: of (1, 2, 3) that is
// 2 with Y up, 3 with Z up and 1 with X up. The left-handed case differs from the right-handed one
// in the sign of x, and that is the mirroring.
const AxisCase AXIS_CASES[] = {
    {"Y up",
     KFbxAxisSystem(KFbxAxisSystem::eYAxis, KFbxAxisSystem::eParityOdd,
                    KFbxAxisSystem::eRightHanded),
     {1, -3, 2},
     false,
     1},
    {"Z up", Z_UP, {1, 2, 3}, false, 2},
    {"X up",
     KFbxAxisSystem(KFbxAxisSystem::eXAxis, KFbxAxisSystem::eParityOdd,
                    KFbxAxisSystem::eRightHanded),
     {-2, -3, 1},
     false,
     0},
    {"Y up, left-handed",
     KFbxAxisSystem(KFbxAxisSystem::eYAxis, KFbxAxisSystem::eParityOdd,
                    KFbxAxisSystem::eLeftHanded),
     {-1, -3, 2},
     true,
     1},
};

TEST_F(KFbxWriter3DSTest, PointsAndTurnsGoFromTheScenesAxisSystemToTheFiles) {
    for (const AxisCase& c : AXIS_CASES) {
        SCOPED_TRACE(c.name);
        // A new scene for each case; in the old one the meshes of earlier cases would be written
        // too.
        scene = KFbxScene::Create(manager, "");
        scene->GetGlobalSettings()->SetAxisSystem(c.axes);
        // The first corner is the point (1, 2, 3) of the table and stays vertex 0 in the file.
        KFbxNode* node = AddMesh("Tri", {{1, 2, 3, 0, 0, 0, 1, 0, 0}});
        // A turn about the scene's up axis.
        double turn[3] = {0, 0, 0};
        // Only the component of the up axis is set, so the turn becomes a turn about the file's Z
        // whatever the axis system is.
        turn[c.upAxis] = 30;
        SetVector(node->LclRotation, turn[0], turn[1], turn[2]);
        const std::string path = dir / "axes.3ds";
        ASSERT_TRUE(Write(path));
        const Records records = Read(path);
        ASSERT_EQ(records.meshes.size(), 1u);
        // The vertex is written in world space: turn the expected point by the same amount
        // about the file's Z.
        const MeshObject3ds& mesh = records.meshes[0];
        const double a = 30 * M_PI / 180;
        const bool mirrored = c.mirrored;
        // A mirrored scene turns the other way in the file.
        const double s = mirrored ? -std::sin(a) : std::sin(a);
        const Point3ds& p = c.point;
        // The usual turn in the plane: x cos a - y sin a, and below it x sin a + y cos a. The
        // height p[2] stays the same.
        const float x = float(p[0] * std::cos(a) - p[1] * s);
        const float y = float(p[0] * s + p[1] * std::cos(a));
        EXPECT_NEAR(mesh.vertices[0][0], x, 1e-5);
        EXPECT_NEAR(mesh.vertices[0][1], y, 1e-5);
        EXPECT_NEAR(mesh.vertices[0][2], p[2], 1e-5);
        const FaceEntry3ds& face = mesh.faces[0];
        // In a mirrored scene the second and third corners change places, which keeps the face
        // turned to the same side.
        EXPECT_EQ((std::array<int, 3>{face.v1, face.v2, face.v3}),
                  (mirrored ? std::array<int, 3>{0, 2, 1} : std::array<int, 3>{0, 1, 2}));
        // The track's first key turns about the file's Z.
        const ObjectMotion3ds* track = nullptr;
        for (const ObjectMotion3ds& object : records.objects)
            if (object.name == "Tri") track = &object;
        ASSERT_NE(track, nullptr);
        const std::vector<float>& rotation = track->rotation.values;
        // Nothing is animated, so there is one key of four floats, the angle followed by the axis.
        ASSERT_EQ(rotation.size(), 4u);
        // A turn by a about an axis equals one by -a about the opposite axis, so the angle and the
        // axis are compared without their signs.
        EXPECT_NEAR(std::fabs(rotation[0]), a, 1e-5);
        EXPECT_NEAR(rotation[1], 0, 1e-5);
        EXPECT_NEAR(rotation[2], 0, 1e-5);
        EXPECT_NEAR(std::fabs(rotation[3]), 1, 1e-5);
    }
}

TEST_F(KFbxWriter3DSTest, StaticCameraAndSpotRecordsCarryTheSceneNotTheDefaults) {
    KFbxNode* target = KFbxNode::Create(manager, "Aim");
    // The target is a node of its own. Its place (4, 5, 6) becomes (4, -6, 5) in the file's axes,
    // for the camera and for the spot.
    SetVector(target->LclTranslation, 4, 5, 6);
    scene->GetRootNode()->AddChild(target);
    KFbxNode* cameraNode = KFbxNode::Create(manager, "Cam");
    KFbxCamera* camera = KFbxCamera::Create(manager, "");
    const int byFieldOfView = 1;
    // The aperture mode is set so that the camera is described by the single field of view given
    // below.
    camera->ApertureMode.Set(&byFieldOfView, eFbxEnum);
    const double fov = 35;
    camera->FieldOfView.Set(&fov, eFbxNumber);
    cameraNode->SetNodeAttribute(camera);
    cameraNode->SetTarget(target);
    scene->GetRootNode()->AddChild(cameraNode);
    KFbxNode* spotNode = KFbxNode::Create(manager, "Spot");
    KFbxLight* spot = KFbxLight::Create(manager, "");
    const int spotType = 2;
    spot->LightType.Set(&spotType, eFbxEnum);
    const double cone = 70;
    spot->ConeAngle.Set(&cone, eFbxNumber);
    spotNode->SetNodeAttribute(spot);
    spotNode->SetTarget(target);
    scene->GetRootNode()->AddChild(spotNode);
    const std::string path = dir / "aimed.3ds";
    ASSERT_TRUE(Write(path));

    // The file is read here with the toolkit because the fixture's Records only count cameras and
    // lights.
    FileRecord3ds* file = OpenFile3ds(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    Database3ds* database = nullptr;
    InitDatabase3ds(&database);
    ReadDatabase3ds(file, database);
    Camera3ds read;
    GetCameraByIndex3ds(database, 0, read);
    Light3ds light;
    GetSpotlightByIndex3ds(database, 0, light);
    // The database and the file are given back before the checks, so an assertion that fails
    // cannot skip it.
    ReleaseDatabase3ds(&database);
    CloseFile3ds(file);
    // Stored as a lens, 2400 / fov: single precision both ways.
    EXPECT_NEAR(read.fov, 35.0f, 1e-4);
    EXPECT_EQ(read.target, (Point3ds{4, -6, 5}));
    // The spot part is optional in a light record, so its presence is asserted before it is used.
    ASSERT_TRUE(light.spot);
    // The scene gives a single cone angle, which is written for both the inner and the outer cone.
    EXPECT_EQ(light.spot->hotspot, 70.0f);
    EXPECT_EQ(light.spot->falloff, 70.0f);
    EXPECT_EQ(light.spot->target, (Point3ds{4, -6, 5}));
}

TEST_F(KFbxWriter3DSTest, TheRescalingOptionSetsTheMasterScale) {
    KFbxNode* reference = KFbxNode::Create(manager, "Fbx_Root");
    // Only the X scaling differs from 1, and it is the one that counts: the master scale is this
    // value divided by 2.54, so 2.54 gives 1.
    SetVector(reference->LclScaling, 2.54, 1, 1);
    scene->GetRootNode()->AddChild(reference);
    AddMesh("Box", {QUAD}, reference);
    ASSERT_TRUE(Write(dir / "scaled.3ds"));
    Records records = Read(dir / "scaled.3ds");
    EXPECT_NEAR(records.settings.master_scale, 1.0f, 1e-6);
    // The scene is the same and only the option is off; the master scale then stays at 1 whatever
    // the reference node says.
    ASSERT_TRUE(Write(dir / "plain.3ds", {{"Rescaling", false}}));
    EXPECT_FLOAT_EQ(Read(dir / "plain.3ds").settings.master_scale, 1.0f);
    // The reference node is left out of the tracks, so the mesh below it is attached to the root's
    // dummy instead.
    for (const ObjectMotion3ds& object : Read(dir / "plain.3ds").objects) {
        EXPECT_NE(object.instance, "Fbx_Root") << "never a dummy";
        if (object.name == "Box")
            EXPECT_EQ(object.parent, "$$$DUMMY.RootNode") << "the root's dummy";
    }
}

TEST_F(KFbxWriter3DSTest, TheReferenceScaleHoldsWhateverTheNodeOrder) {
    // A mesh written before the reference node still gets the reference node's scale.
    AddMesh("First", {QUAD});
    // The reference node is added after the mesh, so the writer has to know its scale before it
    // comes to the node. 5.08 / 2.54 gives 2.
    KFbxNode* reference = KFbxNode::Create(manager, "Fbx_Root");
    SetVector(reference->LclScaling, 5.08, 1, 1);
    scene->GetRootNode()->AddChild(reference);
    ASSERT_TRUE(Write(dir / "late.3ds"));
    EXPECT_NEAR(Read(dir / "late.3ds").settings.master_scale, 2.0f, 1e-6);
    // A mesh named like the reference node is a mesh, not a scale.
    reference->SetName("Plain");
    // The name begins like that of the reference node, which has just been renamed, so the scene
    // no longer has a reference node.
    AddMesh("Fbx_RootMesh", {QUAD});
    ASSERT_TRUE(Write(dir / "named.3ds"));
    // This is 1 / 2.54, the scale of a scene without a reference node.
    EXPECT_NEAR(Read(dir / "named.3ds").settings.master_scale, 0.3937007874015748, 1e-6);
}

TEST_F(KFbxWriter3DSTest, ASceneReadsBackAndTheWriteLeavesItAsItWas) {
    // The prefix is dropped and the rest cut to ten characters, so the group reads back as
    // AGroupWith.
    KFbxNode* group = KFbxNode::Create(manager, "Scene::AGroupWithALongName");
    scene->GetRootNode()->AddChild(group);
    // Two nodes and a material share the name Box on purpose. In the file the second node has to
    // become Box1, while all three keep their names in the scene.
    KFbxNode* box = AddMesh("Box", {QUAD, PENTAGON}, group);
    KFbxTexture* texture = AddTexturedMaterial(box, "Box", "wood.jpg");
    KFbxNode* twin = AddMesh("Box", {QUAD}, group);
    SetVector(twin->LclTranslation, 5, 0, 0);
    KFbxNode* cameraNode = KFbxNode::Create(manager, "Camera01");
    KFbxCamera* camera = KFbxCamera::Create(manager, "");
    cameraNode->SetNodeAttribute(camera);
    scene->GetRootNode()->AddChild(cameraNode);
    KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(scene, "Take 001");
    KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(stack, "Base");
    KFbxAnimCurve* fov = camera->FieldOfView.GetCurve(layer, true);
    ASSERT_NE(fov, nullptr);
    // The animated field of view makes the writer go through the camera's curve, and the checks
    // after the writes show that the keys keep their values.
    fov->KeySetValue(fov->KeyAddDefault(KTime(0)), 40.0f);
    fov->KeySetValue(fov->KeyAddDefault(KTime(KTime::ONE_SECOND)), 50.0f);

    ASSERT_TRUE(Write(dir / "scene.3ds"));
    ASSERT_TRUE(Write(dir / "again.3ds"));
    // If the first write left names, materials or keys changed in the scene, the second file would
    // differ from the first.
    EXPECT_EQ(Bytes(dir / "scene.3ds"), Bytes(dir / "again.3ds")) << "two writes, one file";
    EXPECT_STREQ(group->GetName(), "Scene::AGroupWithALongName");
    EXPECT_STREQ(box->GetName(), "Box");
    EXPECT_STREQ(twin->GetName(), "Box");
    EXPECT_STREQ(box->GetMaterial(0)->GetName(), "Box");
    EXPECT_FLOAT_EQ(fov->KeyGetValue(0), 40.0f);
    EXPECT_FLOAT_EQ(fov->KeyGetValue(1), 50.0f);
    EXPECT_EQ(box->GetMesh()->GetLayer(0)->GetTextures(E::KindDiffuse)->GetDirectArray().GetAt(0),
              texture);

    // The file is read into a scene of another manager, so nothing in it can come from the scene
    // that was written.
    KFbxSdkManager* other = KFbxSdkManager::Create();
    KFbxScene* read = KFbxScene::Create(other, "");
    KFbxReader3DS reader(other, 0);
    ASSERT_TRUE(reader.FileOpen((dir / "scene.3ds").c_str()));
    ASSERT_TRUE(reader.Read(read));
    reader.FileClose();
    std::vector<std::string> names;
    int triangles = 0;
    // The function calls itself through this variable, which is why it is a std::function; a
    // lambda held by auto could not name itself.
    std::function<void(KFbxNode*)> walk = [&](KFbxNode* node) {
        names.push_back(node->GetName());
        if (KFbxMesh* mesh = node->GetMesh()) triangles += mesh->GetPolygonCount();
        for (int i = 0; i < node->GetChildCount(); ++i) walk(node->GetChild(i));
    };
    walk(read->GetRootNode());
    for (const char* name : {"AGroupWith", "Box", "Box1", "Camera01"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The group comes back under its own name and still holds the boxes its tracks name it
    // the parent of.
    KFbxNode* readGroup = read->GetRootNode()->FindChild("AGroupWith");
    ASSERT_NE(readGroup, nullptr);
    ASSERT_EQ(readGroup->GetChildCount(), 2);
    EXPECT_STREQ(readGroup->GetChild(0)->GetName(), "Box");
    EXPECT_STREQ(readGroup->GetChild(1)->GetName(), "Box1");
    // Quad and pentagon of the first box give 2 + 3 triangles, and the second box's quad gives 2.
    EXPECT_EQ(triangles, 2 + 3 + 2);
    KFbxNode* readBox = read->GetRootNode()->FindChild("Box");
    ASSERT_NE(readBox, nullptr);
    ASSERT_EQ(readBox->GetMaterialCount(), 1);
    // The material comes back under the name the writer made for its texture, not as Box.
    EXPECT_STREQ(readBox->GetMaterial(0)->GetName(), "1.Mat0Tex0");
    // The scene that was read belongs to this manager, so neither it nor its nodes may be used
    // after this line.
    other->Destroy();
}

TEST_F(KFbxWriter3DSTest, WritesThatCannotHappenFail) {
    KFbxWriter3DS writer(manager, 0);
    EXPECT_FALSE(writer.FileCreate((dir / "missing/folder/x.3ds").c_str()));
    EXPECT_FALSE(writer.Write(nullptr));
    // A document that is not a scene is refused just as null is.
    EXPECT_FALSE(writer.Write(KFbxDocument::Create(manager, "not a scene")));
    AddMesh("Box", {QUAD});
    // Linux has a device that opens normally and refuses all data as if the disk were full. Where
    // it does not exist this part is skipped.
    if (std::ifstream("/dev/full").good()) {
        KFbxWriter3DS full(manager, 0);
        ASSERT_TRUE(full.FileCreate("/dev/full"));
        // Output may be buffered, so the error can show up in Write or only when the file is
        // closed; either one counts as the failure.
        EXPECT_FALSE(full.Write(scene) && full.FileClose()) << "a disk that takes nothing";
    }
}

}  // namespace
}  // namespace QOR::Fbx
