// Scenes written by the OBJ and COLLADA writers and read back both by our readers and by an
// independent one (the assimp command of Debian's assimp-utils, skipped when it is missing):
// a hierarchy with rotations under a non-uniform scale, textured and plain materials, two UV
// sets and a camera. Node names, world transforms, triangle counts, material colours, texture
// files and the camera's field of view agree within 1e-4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KTime.h"
#include "fbx/formats/KFbxTextureFileCopy.h"
#include "fbx/formats/collada/KFbxWriterCollada.h"
#include "fbx/formats/obj/KFbxReaderObj.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/io/KFbxWriter.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeTransformData.h"
#include "fbx/scene/KFbxScene.h"
#include "support/AssimpScene.h"
#include "support/FbxFbx7Scenes.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::AssimpScene;
using QOR::Test::TempDir;
using E = KFbxLayerElement;
using Matrix = AssimpScene::Matrix;

constexpr double PI = 3.14159265358979323846;
// One absolute bound serves matrix elements, points, colours and UVs, and angles too, whether in
// degrees (our readers) or radians (assimp).
constexpr double TOLERANCE = 1e-4;

// The nodes of the scene: name, parent (-1 the root), translation, Euler XYZ rotation in
// degrees, scaling, material (0 "paint" with a texture, 1 "plain").
struct NodeRow {
    const char* name;
    // An index into NODES that has to point to an earlier row: BuildScene looks the parent up
    // among the nodes it has already made, and World recurses until it meets a negative one.
    int parent;
    double t[3], r[3], s[3];
    int material;
};
// The rows form one chain. The rotated "arm" under the unevenly scaled "base" gives a sheared
// world matrix, which a reader that joins translations, rotations and scales separately would get
// wrong. "base" and "hand" share a material, so sharing is covered as well.
const NodeRow NODES[] = {
    {"base", -1, {1, 2, 3}, {0, 0, 30}, {2, 1, 0.5}, 0},
    {"arm", 0, {0, 1, 0}, {45, 0, 20}, {1, 3, 1}, 1},
    {"hand", 1, {0, 0, 2}, {0, 60, 0}, {1, 1, 1}, 0},
};
// The three channels differ within each colour, so a reader that swaps channels fails the
// comparison.
const double PAINT[3] = {0.8, 0.2, 0.1};
const double PLAIN[3] = {0.1, 0.5, 0.9};
constexpr double FIELD_OF_VIEW = 40.0;

// Debian's schema validator of COLLADA documents (opencollada-tools).
const char* const VALIDATOR = "/usr/bin/opencolladavalidator";

// Row-major product a x b. With column vectors b acts on a point first, so a parent's matrix goes
// on the left. The result must start at zero because the loop adds to it.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out[size_t(r * 4 + c)] += a[size_t(r * 4 + k)] * b[size_t(k * 4 + c)];
    return out;
}

// T x Rz x Ry x Rx x S, for column vectors: the matrix a COLLADA node composes.
Matrix Local(const NodeRow& node) {
    // The translation fills the fourth column, elements 3, 7 and 11. World points are later
    // computed from this layout.
    Matrix m = {1, 0, 0, node.t[0], 0, 1, 0, node.t[1], 0, 0, 1, node.t[2], 0, 0, 0, 1};
    // Each turn is multiplied on the right, so going from Z down to X leaves Rx next to the scale
    // and makes it the first rotation a point meets.
    for (int axis = 2; axis >= 0; --axis) {
        const double a = node.r[axis] * PI / 180.0, c = std::cos(a), s = std::sin(a);
        Matrix turn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The two axes that turn, taken in cyclic order so that one sign pattern fits all three
        // rotations. For Y, i is 2 and j is 0, which puts -sin in row 2, column 0 and +sin in row
        // 0, column 2.
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        turn[size_t(i * 4 + i)] = c;
        turn[size_t(i * 4 + j)] = -s;
        turn[size_t(j * 4 + i)] = s;
        turn[size_t(j * 4 + j)] = c;
        m = Multiply(m, turn);
    }
    const Matrix scale = {node.s[0], 0, 0, 0, 0, node.s[1], 0, 0, 0, 0, node.s[2], 0, 0, 0, 0, 1};
    // The scale acts first. For "base" the corner (1, 0, 0) becomes (2, 0, 0), turns by 30 degrees
    // to (1.732, 1, 0) and moves to (2.732, 3, 3).
    return Multiply(m, scale);
}

// The world matrix of each node: the product of its own and its parents' matrices.
Matrix World(int index) {
    const NodeRow& node = NODES[index];
    // The recursion ends at the row whose parent is -1; for "hand" it yields base x arm x hand.
    // The tests compare the readers' results with this product, which is worked out without the
    // toolkit's evaluator.
    return node.parent < 0 ? Local(node) : Multiply(World(node.parent), Local(node));
}

// Our row-vector matrix as a column-vector one.
Matrix FromToolkit(const KFbxMatrix& m) {
    Matrix out{};
    // Swapping the indices transposes the matrix, which brings the translation from the last row
    // to the last column, where Local puts it.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[size_t(r * 4 + c)] = m.Get(c, r);
    return out;
}

// The checks don't stop at the first mismatch, so a failure lists all the wrong elements. Element
// i is row i / 4, column i % 4: element 7 is the Y translation.
void ExpectNear(const Matrix& actual, const Matrix& expected, const std::string& what) {
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], TOLERANCE) << what << " element " << i;
}

// A unit cube's eight corners.
KFbxVector4 Corner(int i) { return KFbxVector4(i & 1, (i >> 1) & 1, (i >> 2) & 1); }

// The reference to an array of three makes the compiler refuse an array of another length.
void SetVector(KFbxProperty& property, const double (&value)[3]) {
    KFbxDouble3 vector{{value[0], value[1], value[2]}};
    property.Set(&vector, eFbxVector);
}

// The tests build a scene, export it, and compare what comes back with the NODES table and the
// colours above rather than with the scene object, so an error in the toolkit's own evaluation
// can't hide on both sides.
class KFbxObjColladaRoundTripTest : public Test::FbxTest {
protected:
    // The scene: the three boxes, each with two UV sets (the second mirrored), and a camera.
    KFbxScene* BuildScene() {
        // The texture sits in a subfolder so that the OBJ test can tell the copy placed beside the
        // model from the original file.
        std::filesystem::create_directories(dir / "maps");
        dir.Write("maps/grad.png", "not really an image");
        KFbxScene* scene = KFbxScene::Create(manager, "interchange");
        KFbxSurfacePhong* paint = KFbxSurfacePhong::Create(manager, "paint");
        SetVector(paint->Diffuse, PAINT);
        KFbxSurfaceLambert* plain = KFbxSurfaceLambert::Create(manager, "plain");
        SetVector(plain->Diffuse, PLAIN);
        KFbxTexture* grad = KFbxTexture::Create(manager, "grad");
        grad->SetFileName((dir / "maps/grad.png").c_str());
        // The texture hangs on the material's diffuse property, not in a mesh layer;
        // DiffuseTexture looks in that same place after a round trip.
        paint->Diffuse.ConnectSrcObject(grad);
        for (KFbxObject* object : {static_cast<KFbxObject*>(paint), static_cast<KFbxObject*>(plain),
                                   static_cast<KFbxObject*>(grad)})
            scene->RootProperty.ConnectSrcObject(object);

        std::vector<KFbxNode*> nodes;
        for (const NodeRow& entry : NODES) {
            KFbxNode* node = KFbxNode::Create(manager, entry.name);
            // With this inherit type a node's global matrix is the plain product of the local
            // ones, parent scale included, which is what World computes.
            node->SetInheritType(KFbxNodeTransformData::eRSrs);
            SetVector(node->LclTranslation, entry.t);
            SetVector(node->LclRotation, entry.r);
            SetVector(node->LclScaling, entry.s);
            (entry.parent < 0 ? scene->GetRootNode() : nodes[size_t(entry.parent)])->AddChild(node);
            // Kept in the order of NODES, since the parent indices of later rows count into this
            // list.
            nodes.push_back(node);
            node->SetNodeAttribute(Box(entry.name));
            node->AddMaterial(entry.material == 0 ? static_cast<KFbxSurfaceMaterial*>(paint)
                                                  : plain);
        }

        KFbxNode* eye = KFbxNode::Create(manager, "eye");
        const double position[3] = {0, 0, 10};
        SetVector(eye->LclTranslation, position);
        KFbxCamera* camera = KFbxCamera::Create(manager, "eye");
        // Makes the field of view the horizontal angle, which is the one compared with assimp's
        // camera.
        camera->SetApertureMode(KFbxCamera::eHORIZONTAL);
        camera->FieldOfView.Set(&FIELD_OF_VIEW, eFbxNumber);
        // The focal length is set to match the same 40 degrees. The COLLADA test reads both
        // properties back, and turns the focal length into an angle again to see that they still
        // agree.
        const double focal = camera->ComputeFocalLength(FIELD_OF_VIEW);
        camera->FocalLength.Set(&focal, eFbxNumber);
        eye->SetNodeAttribute(camera);
        scene->GetRootNode()->AddChild(eye);
        return scene;
    }

    // Builds six quads whose corners run counter-clockwise seen from outside. The bits of a
    // corner's number are its x, y and z, so face {4, 5, 7, 6} is the side at z = 1.
    KFbxMesh* Box(const char* name) {
        KFbxMesh* mesh = KFbxMesh::Create(manager, name);
        mesh->InitControlPoints(8);
        for (int i = 0; i < 8; ++i) mesh->SetControlPointAt(Corner(i), i);
        static const int FACES[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                        {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        // This has to come before the next line, which reaches into layer 0. The single index 0
        // stands for the node's first material, the one BuildScene adds.
        mesh->InitMaterialIndices(E::MappingAllSame);
        mesh->GetLayer(0)->GetMaterials()->GetIndexArray().SetAt(0, 0);
        // A second layer is needed because a layer holds one UV set here, and the loop below puts
        // set 1 into layer 1.
        mesh->CreateLayer();
        for (int set = 0; set < 2; ++set) {
            // The two sets have different names and opposite u directions: corner (0, 0) of "map"
            // is (1, 0) in "mirror".
            auto* uvs = KFbxLayerElementUV::Create(mesh, set == 0 ? "map" : "mirror");
            uvs->SetMappingMode(E::MappingByPolygonVertex);
            uvs->SetReferenceMode(E::ReferenceIndexToDirect);
            static const double SQUARE[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& uv : SQUARE)
                uvs->GetDirectArray().Add(set == 0 ? KFbxVector2(uv[0], uv[1])
                                                   : KFbxVector2(1 - uv[0], uv[1]));
            // One index per polygon corner: 6 faces of 4 corners give 24 entries, with face f,
            // corner c at f * 4 + c. The count must match the polygons added below.
            for (int f = 0; f < 6; ++f)
                for (int c = 0; c < 4; ++c) uvs->GetIndexArray().Add(c);
            mesh->GetLayer(set)->SetUVs(uvs);
        }
        for (const auto& face : FACES) {
            mesh->BeginPolygon();
            for (int corner : face) mesh->AddPolygon(corner);
        }
        return mesh;
    }

    std::string Export(KFbxScene* scene, const std::string& name) {
        const std::string path = dir / name;
        KFbxExporter* exporter = KFbxExporter::Create(manager, "");
        // The writer is picked by the name's extension, so the same helper serves both ".dae" and
        // ".obj".
        const int format = manager->GetIOPluginRegistry()->FindWriterByExtension(
            KFbxPath::GetExtension(name.c_str()).GetBuffer());
        // A function that returns a value can't use gtest's ASSERT macros, so a failed export is
        // recorded and the caller still gets the path.
        EXPECT_TRUE(exporter->Initialize(path.c_str(), format)) << exporter->GetLastErrorString();
        EXPECT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorString();
        exporter->Destroy();
        return path;
    }
    KFbxScene* Import(const std::string& path) {
        KFbxScene* read = KFbxScene::Create(manager, "read");
        KFbxImporter* importer = KFbxImporter::Create(manager, "");
        EXPECT_TRUE(importer->Initialize(path.c_str())) << importer->GetLastErrorString();
        // Set after Initialize and before Import, on the settings this importer holds. It is an
        // option of the OBJ reader, but it is set for COLLADA files too.
        importer->GetIOSettings()->SetBoolProp(KFbxReaderObj::REFERENCE_NODE_OPTION, false);
        EXPECT_TRUE(importer->Import(read)) << importer->GetLastErrorString();
        importer->Destroy();
        return read;
    }
    // Evaluates at time 0 and transposes, so that the result can be compared element by element
    // with World.
    static Matrix Global(KFbxScene* scene, KFbxNode* node) {
        return FromToolkit(scene->GetEvaluator()->GetNodeGlobalTransform(node, KTime(0)));
    }
    // The diffuse texture connected to the material, or none.
    static KFbxTexture* DiffuseTexture(KFbxSurfaceMaterial* material) {
        // A null material gives an invalid property and so a null result, which lets callers pass
        // a material without checking it. The class filter is what makes the static_cast below
        // correct.
        KFbxProperty diffuse = material ? material->FindProperty("DiffuseColor") : KFbxProperty();
        return diffuse.IsValid()
                   ? static_cast<KFbxTexture*>(diffuse.GetSrcObject(KFbxTexture::ClassId, 0))
                   : nullptr;
    }
    // A COLLADA colour parameter holds a colour or a texture: a textured diffuse colour
    // keeps only its texture.
    static void ExpectMaterial(KFbxSurfaceMaterial* material, int index, bool textureOrColour,
                               const std::string& what) {
        // An ASSERT here leaves this helper but not the test that called it, so the caller goes on
        // to its next check.
        ASSERT_NE(material, nullptr) << what;
        const KFbxDouble3 diffuse = material->FindProperty("DiffuseColor").GetDouble3();
        // The colour is skipped for the textured material (index 0) when the format keeps a
        // texture in its place. OBJ passes false and has both checked.
        for (int i = 0; i < 3 && !(textureOrColour && index == 0); ++i)
            EXPECT_NEAR(diffuse.mData[i], (index == 0 ? PAINT : PLAIN)[i], TOLERANCE) << what;
        KFbxTexture* texture = DiffuseTexture(material);
        // The plain material must come back without a texture object at all, not merely without a
        // file name.
        if (index == 1) {
            EXPECT_EQ(texture, nullptr) << what;
            return;
        }
        ASSERT_NE(texture, nullptr) << what;
        // The last part of the path is compared, since the folder may change on the way: the OBJ
        // export copies the texture.
        EXPECT_STREQ(KFbxPath::GetFileName(texture->GetFileName(), true).GetBuffer(), "grad.png")
            << what;
        EXPECT_EQ(std::string(texture->GetFileName()).find('\\'), std::string::npos) << what;
    }
    void ExpectAssimpMaterial(const AssimpScene& read, int mesh, int index, bool textureOrColour,
                              const std::string& what) {
        // A negative index means the mesh has no material. It must be ruled out before the number
        // is used as an index below.
        ASSERT_GE(read.meshes[size_t(mesh)].material, 0) << what;
        const AssimpScene::Material& material =
            read.materials[size_t(read.meshes[size_t(mesh)].material)];
        // Asked even of the textured COLLADA material, whose colour values are then not compared.
        ASSERT_TRUE(material.hasDiffuse) << what;
        for (size_t i = 0; i < 3 && !(textureOrColour && index == 0); ++i)
            EXPECT_NEAR(material.diffuse[i], (index == 0 ? PAINT : PLAIN)[i], TOLERANCE) << what;
        // For the plain material the expected name is empty, so a texture that turns up there
        // fails the check.
        EXPECT_EQ(KFbxPath::GetFileName(material.texture.c_str(), true),
                  KString(index == 0 ? "grad.png" : ""))
            << what;
    }

    // gtest makes a new fixture object for each test, so each test has its own TempDir object.
    TempDir dir;
};

TEST_F(KFbxObjColladaRoundTripTest, ColladaKeepsTransformsMaterialsTexturesAndTheCamera) {
    const std::string path = Export(BuildScene(), "scene.dae");
    // Textured materials included, the document is valid against the COLLADA 1.4.1 schema.
    if (std::filesystem::exists(VALIDATOR)) {
        const std::string report = dir / "scene.txt";
        // Standard output goes to the report first and the error stream follows it, so a failure
        // message shows both.
        const std::string command =
            std::string(VALIDATOR) + " '" + path + "' > '" + report + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << TempDir::Read(report);
        // A zero exit status alone doesn't pass: the report must also contain the validator's
        // sentence.
        EXPECT_NE(TempDir::Read(report).find("is valid against the COLLADA 1.4.1 schema"),
                  std::string::npos)
            << TempDir::Read(report);
    }

    // Our reader: every node evaluates to the product of its matrices.
    KFbxScene* read = Import(path);
    for (int i = 0; i < int(std::size(NODES)); ++i) {
        KFbxNode* node = read->GetRootNode()->FindChild(NODES[i].name);
        ASSERT_NE(node, nullptr) << NODES[i].name;
        // The index i names the same row in NODES and in World, so the table alone decides what is
        // expected.
        ExpectNear(Global(read, node), World(i), NODES[i].name);
        ASSERT_NE(node->GetMesh(), nullptr);
        // The box's six quads come back as triangles, two a quad.
        EXPECT_EQ(node->GetMesh()->GetPolygonCount(), 12) << NODES[i].name;
        ASSERT_EQ(node->GetMaterialCount(), 1) << NODES[i].name;
        ExpectMaterial(node->GetMaterial(0), NODES[i].material, true, NODES[i].name);
        // Asks for at least two layers here; the exact number of UV sets is checked in assimp's
        // view below.
        EXPECT_GE(node->GetMesh()->GetLayerCount(), 2) << "two UV sets";
    }
    KFbxNode* eye = read->GetRootNode()->FindChild("eye");
    ASSERT_NE(eye, nullptr);
    // The cast gives null both for a missing attribute and for one of another kind.
    auto* camera = dynamic_cast<KFbxCamera*>(eye->GetNodeAttribute());
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(camera->FieldOfView.GetDoubleValue(), FIELD_OF_VIEW, TOLERANCE);
    EXPECT_NEAR(camera->ComputeFieldOfView(camera->FocalLength.GetDoubleValue()), FIELD_OF_VIEW,
                TOLERANCE)
        << "the focal length goes with the field of view";

    // Written on as FBX 7, the scene keeps one textured material a node and its camera.
    const std::string fbx = dir / "scene.fbx";
    // What is written here is the scene our COLLADA reader produced, not the one BuildScene made,
    // so this also shows that an imported scene can be exported again.
    ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, read, fbx, KFbxWriter::eBinaryFile));
    KFbxScene* again = KFbxScene::Create(manager, "again");
    ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, again, fbx));
    for (int i = 0; i < int(std::size(NODES)); ++i) {
        KFbxNode* node = again->GetRootNode()->FindChild(NODES[i].name);
        ASSERT_NE(node, nullptr) << NODES[i].name;
        // A count other than one would show a material lost or connected twice on the way.
        ASSERT_EQ(node->GetMaterialCount(), 1) << NODES[i].name;
        ExpectMaterial(node->GetMaterial(0), NODES[i].material, true, NODES[i].name);
    }
    auto* written =
        dynamic_cast<KFbxCamera*>(again->GetRootNode()->FindChild("eye")->GetNodeAttribute());
    ASSERT_NE(written, nullptr);
    EXPECT_NEAR(written->ComputeFieldOfView(written->FocalLength.GetDoubleValue()), FIELD_OF_VIEW,
                TOLERANCE);

    // GTEST_SKIP leaves the test at once, so this stands after the checks of our own readers,
    // which have run by then and whose failures still count.
    if (!AssimpScene::Available()) GTEST_SKIP() << "assimp-utils is not installed";
    AssimpScene other;
    std::string error;
    ASSERT_TRUE(other.Load(path, dir.Path(), error)) << error;
    for (int i = 0; i < int(std::size(NODES)); ++i) {
        const AssimpScene::Node* node = other.FindNode(NODES[i].name);
        ASSERT_NE(node, nullptr) << NODES[i].name;
        ExpectNear(node->world, World(i), NODES[i].name);
        // One material a node means the mesh need not be split, so exactly one is expected, and
        // its index is used below.
        ASSERT_EQ(node->meshes.size(), 1u) << NODES[i].name;
        const int mesh = node->meshes[0];
        EXPECT_EQ(other.meshes[size_t(mesh)].triangles, 12) << NODES[i].name;
        EXPECT_EQ(other.meshes[size_t(mesh)].uvSets, 2) << NODES[i].name;
        ExpectAssimpMaterial(other, mesh, NODES[i].material, true, NODES[i].name);
    }
    ASSERT_EQ(other.cameras.size(), 1u);
    // Assimp's angle is in radians: 40 degrees is about 0.698.
    EXPECT_NEAR(other.cameras[0].horizontalFov, FIELD_OF_VIEW * PI / 180.0, TOLERANCE);
}

TEST_F(KFbxObjColladaRoundTripTest, ObjKeepsWorldPointsMaterialsAndTextures) {
    const std::string path = Export(BuildScene(), "scene.obj");
    EXPECT_TRUE(std::filesystem::exists(dir / "grad.png")) << "the texture is copied beside";

    // The points are written in world space, one group a node.
    const auto expectWorldPoints = [](const std::vector<KFbxVector4>& points, int node) {
        const Matrix world = World(node);
        ASSERT_FALSE(points.empty()) << NODES[node].name;
        // The order of the points is left open, as a writer or reader may change it. The check is
        // one-way: a corner that is missing from the list isn't noticed.
        for (size_t p = 0; p < points.size(); ++p) {
            // Each written point is one of the box's corners, moved into the world.
            bool found = false;
            for (int c = 0; c < 8 && !found; ++c) {
                const KFbxVector4 corner = Corner(c);
                bool same = true;
                for (int row = 0; row < 3; ++row) {
                    // Starts from the row's translation and adds the rotated and scaled corner.
                    // For "base", corner (1, 0, 0) must be found at (2.732, 3, 3).
                    double value = world[size_t(row * 4 + 3)];
                    for (int k = 0; k < 3; ++k) value += world[size_t(row * 4 + k)] * corner[k];
                    same = same && std::abs(value - points[p][row]) < TOLERANCE;
                }
                found = same;
            }
            EXPECT_TRUE(found) << NODES[node].name << " point " << p;
        }
    };

    KFbxScene* read = Import(path);
    for (int i = 0; i < int(std::size(NODES)); ++i) {
        KFbxNode* node = read->GetRootNode()->FindChild(NODES[i].name);
        ASSERT_NE(node, nullptr) << NODES[i].name;
        KFbxMesh* mesh = node->GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPolygonCount(), 12) << NODES[i].name;
        // The control points are compared without applying the node's transform, because the file
        // already holds world positions.
        expectWorldPoints(
            std::vector<KFbxVector4>(mesh->GetControlPoints(),
                                     mesh->GetControlPoints() + mesh->GetControlPointsCount()),
            i);
        ASSERT_EQ(node->GetMaterialCount(), 1) << NODES[i].name;
        // False because an OBJ material keeps its colour beside its texture, so both are compared
        // for "paint" too.
        ExpectMaterial(node->GetMaterial(0), NODES[i].material, false, NODES[i].name);
        // The first UV set's coordinates, read back corner by corner.
        double sum = 0.0;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            for (int c = 0; c < 3; ++c) {
                KFbxLayerElementArrayTemplate<KFbxVector2>* uvs = nullptr;
                ASSERT_TRUE(mesh->GetTextureUV(&uvs));
                const int index = mesh->GetTextureUVIndex(p, c);
                // Must hold before the index is used to fetch a coordinate.
                ASSERT_GE(index, 0);
                sum += uvs->GetAt(index)[0] + uvs->GetAt(index)[1];
            }
        // Shows that the UVs didn't come back as zeros. Whichever diagonal splits a quad, its two
        // triangles add up to 6, so an intact box gives 36.
        EXPECT_GT(sum, 0.0) << NODES[i].name;
    }

    if (!AssimpScene::Available()) GTEST_SKIP() << "assimp-utils is not installed";
    AssimpScene other;
    std::string error;
    ASSERT_TRUE(other.Load(path, dir.Path(), error)) << error;
    for (int i = 0; i < int(std::size(NODES)); ++i) {
        const AssimpScene::Node* node = other.FindNode(NODES[i].name);
        ASSERT_NE(node, nullptr) << NODES[i].name;
        ASSERT_EQ(node->meshes.size(), 1u) << NODES[i].name;
        const AssimpScene::Mesh& mesh = other.meshes[size_t(node->meshes[0])];
        EXPECT_EQ(mesh.triangles, 12) << NODES[i].name;
        std::vector<KFbxVector4> points;
        // The coordinates lie flat as x, y, z; the bound p + 2 keeps an incomplete triple at the
        // end from being read.
        for (size_t p = 0; p + 2 < mesh.points.size(); p += 3)
            points.emplace_back(mesh.points[p], mesh.points[p + 1], mesh.points[p + 2]);
        expectWorldPoints(points, i);
        ExpectAssimpMaterial(other, node->meshes[0], NODES[i].material, false, NODES[i].name);
    }
}

// The OBJ reader's placeholder texture of the plain faces names no file: COLLADA gets no
// image for it (an empty "init_from"), only the real texture's.
TEST_F(KFbxObjColladaRoundTripTest, PlaceholderTexturesGetNoImage) {
    dir.Write("lib.mtl", "newmtl skin\nmap_Kd skin.png\n");
    // The first face stands before "usemtl" and so has no material, while the second uses the
    // textured "skin".
    dir.Write("model.obj",
              "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
              "f 1 2 3\nusemtl skin\nf 1 3 4\n");
    const std::string text = TempDir::Read(Export(Import(dir / "model.obj"), "model.dae"));
    size_t images = 0;
    // The space after "<image" keeps longer element names from being counted, and at + 1 moves the
    // search past the match just found.
    for (size_t at = text.find("<image "); at != std::string::npos;
         at = text.find("<image ", at + 1))
        ++images;
    EXPECT_EQ(images, 1u) << text;
    EXPECT_NE(text.find("skin.png</init_from>"), std::string::npos) << text;
    // An empty element can be written in two ways, so both spellings are ruled out.
    EXPECT_EQ(text.find("<init_from></init_from>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<init_from/>"), std::string::npos) << text;
}

// A scene read from OBJ is written as FBX 7 with each material once (the textured one with its
// texture) and its UVs mapped corner by corner; the write leaves the scene as it was.
TEST_F(KFbxObjColladaRoundTripTest, ObjToFbx7KeepsEachMaterialOnce) {
    dir.Write("lib.mtl", "newmtl skin\nKd 1 0.5 0\nmap_Kd skin.png\nnewmtl bone\nKd 0 0 1\n");
    // Four positions share three UVs, so position and UV indices differ: the last corner, "4/2",
    // pairs the fourth point with the second coordinate.
    dir.Write("model.obj",
              "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
              "vt 0.25 0.5\nvt 0.75 0.5\nvt 0.75 1\ng part\nusemtl skin\n"
              "f 1/1 2/2 3/3\nusemtl bone\nf 1/1 3/3 4/2\n");
    KFbxScene* scene = Import(dir / "model.obj");
    KFbxNode* part = scene->GetRootNode()->FindChild("part");
    ASSERT_NE(part, nullptr);
    const auto materialsOf = [](KFbxNode* node) {
        std::vector<std::string> names;
        for (int m = 0; m < node->GetMaterialCount(); ++m)
            names.push_back(node->GetMaterial(m)->GetName());
        return names;
    };
    const auto indicesOf = [](KFbxNode* node) {
        std::vector<int> indices;
        KFbxLayerElementArrayTemplate<int>* array = nullptr;
        // Without material indices the list stays empty, and the comparisons below then fail
        // instead of reading a null array.
        if (node->GetMesh()->GetMaterialIndices(&array))
            for (int i = 0; i < array->GetCount(); ++i) indices.push_back(array->GetAt(i));
        return indices;
    };
    // Taken before the first write, to serve as the reference both for the caller's scene and for
    // what is read back.
    const std::vector<std::string> materials = materialsOf(part);
    const std::vector<int> indices = indicesOf(part);
    ASSERT_EQ(materials, (std::vector<std::string>{"skin", "bone"}));

    // Both passes write the same scene object, so a change left by the text write would reach the
    // binary one. The mode in the file name keeps the two files apart.
    for (const int mode : {KFbxWriter::eAsciiFile, KFbxWriter::eBinaryFile}) {
        const std::string path = dir / ("model" + std::to_string(mode) + ".fbx");
        ASSERT_TRUE(QOR::Fbx::Test::WriteFbx7(manager, scene, path, mode));
        EXPECT_EQ(materialsOf(part), materials) << "the caller's scene is left as it was";
        EXPECT_EQ(indicesOf(part), indices);

        KFbxScene* read = KFbxScene::Create(manager, "fbx");
        ASSERT_TRUE(QOR::Fbx::Test::ReadFbx7(manager, read, path));
        KFbxNode* back = read->GetRootNode()->FindChild("part");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(materialsOf(back), materials) << mode;
        EXPECT_EQ(indicesOf(back), indices) << mode;
        // The comparison of names above doesn't stop the test, so the count is asserted before
        // materials 0 and 1 are fetched.
        ASSERT_EQ(back->GetMaterialCount(), 2);
        ASSERT_NE(DiffuseTexture(back->GetMaterial(0)), nullptr) << mode;
        EXPECT_STREQ(
            KFbxPath::GetFileName(DiffuseTexture(back->GetMaterial(0))->GetFileName(), true)
                .GetBuffer(),
            "skin.png");
        // The plain face's material holds at most the reader's placeholder, without a file.
        EXPECT_FALSE(KFbxHasTextureFile(DiffuseTexture(back->GetMaterial(1)))) << mode;
        const KFbxLayerElementUV* uvs = back->GetMesh()->GetLayer(0)->GetUVs();
        ASSERT_NE(uvs, nullptr);
        EXPECT_EQ(uvs->GetMappingMode(), E::MappingByPolygonVertex) << mode;
        // Polygon 1, corner 2 is the "4/2" of the OBJ text: the second "vt" line, whose u is 0.75.
        EXPECT_NEAR(uvs->GetDirectArray().GetAt(back->GetMesh()->GetTextureUVIndex(1, 2))[0], 0.75,
                    TOLERANCE);
    }
}

}  // namespace
}  // namespace QOR::Fbx
