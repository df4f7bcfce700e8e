// The FBX adapter: the file types it takes, imports through the toolkit that leave nothing in
// the toolkit manager, the version rule, and the conversion of toolkit scenes built in code:
// node kinds, world placements equal to the toolkit's global transforms, meshes split by
// material with shared vertices merged, and damaged mesh data refused or ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "animation/MorphController.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxSystemUnit.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/3ds/KFbxWriter3DS.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/formats/obj/KFbxWriterObj.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxPolygonTriangulation.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxWriter.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "graphics/AlphaState.h"
#include "graphics/Image.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "graphics/VertexBuffer.h"
#include "import/fbx/FbxAdapter.h"
#include "import/fbx/FbxSceneChecks.h"
#include "media/MediaManager.h"
#include "media/MediaTestSupport.h"
#include "media/SceneIO.h"
#include "scene/Bone.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/LightingAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "shading/TextureAtom.h"
#include "support/FbxFbx7Scenes.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderer.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

using namespace Fbx;
using QOR::Test::AssignMaterials;
using QOR::Test::TempDir;
using E = KFbxLayerElement;

// Fixture for the adapter tests. They share one toolkit manager and the process-wide preferences
// of MediaManager, so a test must leave both as it found them: SetUp reads the two ASSIMP_HANDLE
// preferences and TearDown writes them back. The FBX_ preferences are not covered here; a test
// that changes one sets it back itself or uses the texture fixture further down. Google Test makes
// a new fixture object for each test, so the members start afresh.
class FbxAdapterTest : public testing::Test {
protected:
    void SetUp() override {
        // Media has to be started before the manager is fetched and the preferences are read. A
        // null manager is a fatal failure in SetUp, and Google Test then does not run the test
        // body, so the tests can use m_manager without checking it.
        QOR::Test::EnsureMediaStarted();
        m_manager = SceneIO::GetFbxManager();
        ASSERT_NE(m_manager, nullptr);
        for (int i = 0; i < 2; ++i) m_saved[i] = MediaManager::GetBoolPref(PREFS[i]);
    }
    void TearDown() override {
        // Writes back what SetUp read, whatever the body set in between, so that a test which
        // hands OBJ or COLLADA files to the Assimp library does not change which types the adapter
        // offers in the tests that run after it.
        for (int i = 0; i < 2; ++i) MediaManager::SetBoolPref(PREFS[i], m_saved[i]);
    }

    // PREFS[i] and m_saved[i] belong together by index, and the loops in SetUp and TearDown count
    // to 2 by hand. A further preference here needs a longer m_saved and a higher bound in both
    // loops.
    static constexpr const char* PREFS[2] = {"ASSIMP_HANDLE_RAZUZORO", "ASSIMP_HANDLE_COLLADA"};
    bool m_saved[2] = {};

    static Spatial* Find(Spatial* spatial, const std::string& name) {
        return QOR::Test::FindConverted(spatial, name);
    }
    // The i-th submesh of the mesh Node made for the named toolkit node.
    static Spatial* Submesh(Spatial* root, const std::string& name, int i) {
        // The cast gives null for a name that was not found and for an object that is not a Node,
        // such as a mesh without materials, which is one TriMesh under the node's own name. Both
        // cases return null, as does an index past the last child, so callers check the result
        // before they use it. A negative index is not checked.
        Node* node = dynamic_cast<Node*>(Find(root, name));
        return node && i < node->GetQuantity() ? node->GetChild(i) : nullptr;
    }
    // The engine tree as text: name(children).
    static std::string Tree(Spatial* spatial) {
        // Works recursively, depth first. A leaf, or a Node without children, gives just its name,
        // so a root "built" over Group over Cube over a submesh Red reads
        // "built(Group(Cube(Red)))". Comparing this text checks names, nesting and child order in
        // one step. The spatial must not be null; null child slots are skipped below.
        std::string out = spatial->GetName();
        Node* node = dynamic_cast<Node*>(spatial);
        if (node && node->GetQuantity()) {
            out += "(";
            for (int i = 0; i < node->GetQuantity(); ++i)
                if (node->GetChild(i)) out += (i ? "," : "") + Tree(node->GetChild(i));
            out += ")";
        }
        return out;
    }

    // Borrowed from SceneIO and shared by the tests; the fixture does not destroy it. What a test
    // creates in it and does not release still counts in GetObjectCount for the tests that follow,
    // which is why those tests compare with a count of their own taken beforehand.
    KFbxSdkManager* m_manager = nullptr;
    // Each test has its own folder, so file names like "mesh.fbx" can be used again. Many tests
    // pass a path here that is not written at all: the adapter then serves as the owner of an
    // empty toolkit scene to fill by hand, and the file name without its extension becomes the
    // name of the engine root.
    TempDir m_dir;
};

// ---- File types ---------------------------------------------------------------------------

TEST_F(FbxAdapterTest, OffersFbxAlwaysAndOtherTypesOnlyWithTheirReader) {
    // The 3DS, OBJ, DXF and COLLADA readers are in the registry: ".3ds", ".obj" and ".dxf" are
    // offered while the Assimp library does not handle those formats, ".dae" while it does not
    // handle COLLADA.
    for (bool razuzoro : {false, true}) {
        // Runs through the four combinations of the two preferences, because each switches its own
        // group of types: one takes .3ds, .obj and .dxf together, the other .dae by itself.
        for (bool collada : {false, true}) {
            MediaManager::SetBoolPref("ASSIMP_HANDLE_RAZUZORO", razuzoro);
            MediaManager::SetBoolPref("ASSIMP_HANDLE_COLLADA", collada);
            // The list starts with an entry already in it, to show that ListFileTypes appends and
            // leaves what it finds. The order of the push_back calls below matters too, since the
            // lists are compared element by element.
            System::TokenList list{".qors"};
            System::TokenList expected{".qors", ".fbx"};
            if (!razuzoro) {
                expected.push_back(".3ds");
                expected.push_back(".obj");
                expected.push_back(".dxf");
            }
            if (!collada) expected.push_back(".dae");
            // The result is the number of types added, not the length of the list. With both
            // preferences clear the list holds six entries, ".qors" included, and the call returns
            // 5.
            EXPECT_EQ(FbxAdapter::ListFileTypes(list), int(expected.size()) - 1);
            EXPECT_EQ(list, expected);
            // A path is supported exactly when the list offers its extension.
            for (const char* type : {".fbx", ".3ds", ".obj", ".dxf", ".dae", ".lwo"}) {
                // Counting starts after ".qors", which was in the list before the call and is no
                // type of the adapter's. ".lwo" is in no expected list, so it checks a refusal
                // under each combination.
                const bool listed = std::count(expected.begin() + 1, expected.end(), type) != 0;
                EXPECT_EQ(FbxAdapter::IsSupportedFileType(std::string("m") + type), listed) << type;
                std::string upper = std::string("M") + type;
                // The cast to unsigned char is needed because toupper is undefined for negative
                // values, which a plain char can have.
                for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
                EXPECT_EQ(FbxAdapter::IsSupportedFileType(upper), listed) << upper;
            }
        }
    }
    // These run after the loop, so both preferences are still set, and "d.obj" is refused for that
    // reason. The other refusals are about the form of the name: "fbx" has no dot, "e.fbx.x" has
    // the type in the middle, where only the last extension counts, and "f." has an empty
    // extension.
    const struct {
        const char* path;
        bool supported;
    } cases[] = {{"a/b.fbx", true}, {"B.FBX", true},    {"c.Fbx", true}, {"fbx", false},
                 {"d.obj", false},  {"e.fbx.x", false}, {"f.", false}};
    for (const auto& c : cases)
        EXPECT_EQ(FbxAdapter::IsSupportedFileType(c.path), c.supported) << c.path;
}

// ---- Import -------------------------------------------------------------------------------

TEST_F(FbxAdapterTest, ImportsAFileAndLeavesNothingInTheManager) {
    const std::string path = m_dir / "built.fbx";
    {
        KFbxScene* built = Fbx::Test::BuildFbx7Scene(m_manager);
        ASSERT_TRUE(Fbx::Test::WriteFbx7(m_manager, built, path, 0));
        // The built scene goes before the count below is taken. Were it still alive, its objects
        // would be part of the count and the comparison would no longer start from the manager's
        // resting state.
        built->Destroy(true);
    }
    const int before = m_manager->GetObjectCount();
    std::string first;
    // The second pass shows that an import does not depend on what the one before it left: the
    // same count and the same tree must come out again.
    for (int pass = 0; pass < 2; ++pass) {
        // The adapter is a temporary that ends with this statement, while the engine scene lives
        // on in the pointer. The count that follows is therefore taken with the adapter gone and
        // the scene still alive, so the scene must not hold anything in the manager.
        ObjectPointer<Spatial> scene = FbxAdapter(path, false).Import();
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(m_manager->GetObjectCount(), before) << "pass " << pass;
        const std::string tree = Tree(scene);
        if (pass == 0) first = tree;
        EXPECT_EQ(tree, first);
    }
    // The root takes its name from the file, "built.fbx" without the extension. The mesh node Cube
    // becomes a Node whose child is the submesh named after its material, Red.
    EXPECT_EQ(first, "built(Group(Cube(Red)))");
}

// One manager serves every import: files of each format the toolkit reads, opened again and
// again, leave the manager with the objects it held before the first.
TEST_F(FbxAdapterTest, RepeatedImportsOfEachFormatLeaveTheManagerAsItWas) {
    KFbxScene* built = Fbx::Test::BuildFbx7Scene(m_manager);
    std::vector<std::string> paths{m_dir / "built7.fbx"};
    ASSERT_TRUE(Fbx::Test::WriteFbx7(m_manager, built, paths[0], KFbxWriter::eBinaryFile));
    // A path joins the list only after all three steps of its writer succeeded. The ASSERT macros
    // return from the lambda, not from the test, so a writer that fails records the failure and
    // leaves its file out of the loop below.
    auto write = [&](KFbxWriter& writer, const std::string& path) {
        ASSERT_TRUE(writer.FileCreate(path.c_str())) << path;
        ASSERT_TRUE(writer.Write(built)) << path;
        ASSERT_TRUE(writer.FileClose()) << path;
        paths.push_back(path);
    };
    // The three writers stay alive to the end of the test. If they hold anything in the manager,
    // it is in the count taken before the imports and in the later ones alike, so it cancels out.
    KFbxWriterFbx6 fbx6(m_manager, nullptr, KFbxWriter::eBinaryFile, 0);
    write(fbx6, m_dir / "built6.fbx");
    KFbxWriter3DS threeDs(m_manager, 0);
    write(threeDs, m_dir / "built.3ds");
    KFbxWriterObj obj(m_manager, 0);
    write(obj, m_dir / "built.obj");
    // Destroyed only after the last writer has used it, and before the count that the imports are
    // measured against.
    built->Destroy(true);

    // With this preference clear the adapter offers .3ds and .obj, the types of two of the files
    // written above.
    MediaManager::SetBoolPref("ASSIMP_HANDLE_RAZUZORO", false);
    const int before = m_manager->GetObjectCount();
    for (const std::string& path : paths) {
        for (int pass = 0; pass < 3; ++pass) {
            // Three passes over each file, so that something left behind by one import shows up at
            // the first comparison and growth from pass to pass shows in the message. The engine
            // scene is alive while the objects are counted.
            const ObjectPointer<Spatial> scene = FbxAdapter(path, false).Import();
            ASSERT_NE(scene, nullptr) << path;
            EXPECT_EQ(m_manager->GetObjectCount(), before) << path << " pass " << pass;
        }
    }
}

// Every triangle below the spatial.
int TotalTriangles(Spatial* spatial) {
    // A mesh counts its index buffer, three indices to a triangle, and returns without looking
    // further. A Node adds up its children. For a null spatial both casts give null and the result
    // is 0, so a failed look-up counts as no triangles and does not crash.
    if (auto* mesh = dynamic_cast<TriMesh*>(spatial))
        return mesh->GetIndices()->GetIndexQuantity() / 3;
    int total = 0;
    if (auto* node = dynamic_cast<Node*>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i)
            if (node->GetChild(i)) total += TotalTriangles(node->GetChild(i));
    return total;
}

// The names and world placements of the spatials, depth first.
void CollectPlacements(Spatial* spatial, std::vector<std::pair<std::string, Transformation>>& out) {
    // The parent goes in before its children, so entry 0 is the spatial that the call started
    // with, and two trees of the same shape give lists that can be compared index by index. The
    // spatial must not be null. World is copied, so the list stays valid after the scene is gone.
    out.emplace_back(spatial->GetName(), spatial->World);
    if (auto* node = dynamic_cast<Node*>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i)
            if (node->GetChild(i)) CollectPlacements(node->GetChild(i), out);
}

// The scene written as FBX 6, binary and ASCII, converts into the engine scene that its FBX 7
// form gives: the same tree, triangles and placements.
TEST_F(FbxAdapterTest, AnFbx6FileConvertsLikeItsFbx7Form) {
    KFbxScene* built = Fbx::Test::BuildFbx7Scene(m_manager);
    const std::string seven = m_dir / "built.fbx";
    ASSERT_TRUE(Fbx::Test::WriteFbx7(m_manager, built, seven, KFbxWriter::eBinaryFile));
    std::vector<std::string> sixes;
    // The mode is part of the file name, so that the ASCII file does not overwrite the binary one
    // before both are imported.
    for (int mode : {int(KFbxWriter::eBinaryFile), int(KFbxWriter::eAsciiFile)}) {
        const std::string path = m_dir / ("built6_" + std::to_string(mode) + ".fbx");
        KFbxWriterFbx6 writer(m_manager, nullptr, mode, 0);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.Write(built));
        ASSERT_TRUE(writer.FileClose());
        sixes.push_back(path);
    }
    built->Destroy(true);

    const ObjectPointer<Spatial> expected = FbxAdapter(seven, false).Import();
    ASSERT_NE(expected, nullptr);
    // Without this, an import that lost its meshes in both formats would pass, since two empty
    // scenes agree with each other.
    ASSERT_GT(TotalTriangles(expected), 0);
    std::vector<std::pair<std::string, Transformation>> places;
    CollectPlacements(expected, places);
    for (const std::string& path : sixes) {
        SCOPED_TRACE(path);
        const ObjectPointer<Spatial> scene = FbxAdapter(path, false).Import();
        ASSERT_NE(scene, nullptr);
        // The roots are named after their files.
        const std::string tree = Tree(scene), wanted = Tree(expected);
        // Cuts off the root's name, which differs with the file, and compares the rest:
        // "built(Group(Cube(Red)))" becomes "(Group(Cube(Red)))", and so does the tree whose root
        // is named after an FBX 6 file.
        EXPECT_EQ(tree.substr(tree.find('(')), wanted.substr(wanted.find('(')));
        EXPECT_EQ(TotalTriangles(scene), TotalTriangles(expected));
        std::vector<std::pair<std::string, Transformation>> got;
        CollectPlacements(scene, got);
        // Fatal on purpose: the loop below indexes both lists with one counter, so they must have
        // the same length.
        ASSERT_EQ(got.size(), places.size());
        // Starts at 1 because entry 0 is the root, whose name comes from the file and is bound to
        // differ.
        for (size_t i = 1; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, places[i].first);
            const Vector3f a = got[i].second.GetTranslate(), b = places[i].second.GetTranslate();
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-5f) << got[i].first;
        }
    }
}

TEST_F(FbxAdapterTest, TakesTheVersionsTheToolkitReads) {
    // The refused cases lie on each side of the accepted majors: 4.8 below, 8.0 above, 0.0 for a
    // version that was not filled in. A negative minor is refused even with a major that is
    // otherwise readable.
    const struct {
        int major, minor;
        bool read;
    } cases[] = {{5, 0, true},  {6, 1, true},  {7, 1, true},   {7, 2, true}, {7, 5, true},
                 {4, 8, false}, {8, 0, false}, {7, -1, false}, {0, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(FbxAdapter::IsReadableVersion(c.major, c.minor), c.read)
            << c.major << "." << c.minor;
}

TEST_F(FbxAdapterTest, FailsWithNullOnMissingAndDamagedFiles) {
    const int before = m_manager->GetObjectCount();
    EXPECT_EQ(FbxAdapter(m_dir / "missing.fbx", false).Import(), nullptr);
    const std::string damaged = m_dir.Write("damaged.fbx", "Rezeviv FBX Binary  \0\x1a\0garbage");
    EXPECT_EQ(FbxAdapter(damaged, false).Import(), nullptr);
    // Checked after both failures: an import that gives up must also release the toolkit objects
    // it made on the way, just as a successful one does.
    EXPECT_EQ(m_manager->GetObjectCount(), before);
}

// ---- Nodes and transforms -----------------------------------------------------------------

struct Placement {
    // Apply writes t to the local translation, r to the local rotation and s to all three axes of
    // the local scaling. The scale is one number because a Node carries one number for it, so a
    // stretched node could not be compared with its engine object.
    double t[3], r[3], s;
    // Tests write {} for the ones they do not need, which zero-initialises the three values and
    // leaves that pivot, offset or rotation without effect.
    double pre[3], post[3], rotationPivot[3], scalingPivot[3], rotationOffset[3];
    int order, inherit;
};

// Puts a node's whole transform in place through its properties. Each Set takes the address of a
// value together with a type tag, so the variable behind the pointer has to have the type of the
// tag: three doubles for eFbxVector, an int32_t for eFbxEnum, a uint8_t for eFbxBool.
void Apply(KFbxNode* node, const Placement& p) {
    node->LclTranslation.Set(p.t, eFbxVector);
    node->LclRotation.Set(p.r, eFbxVector);
    const double s[3] = {p.s, p.s, p.s};
    node->LclScaling.Set(s, eFbxVector);
    node->PreRotation.Set(p.pre, eFbxVector);
    node->PostRotation.Set(p.post, eFbxVector);
    node->RotationPivot.Set(p.rotationPivot, eFbxVector);
    node->ScalingPivot.Set(p.scalingPivot, eFbxVector);
    node->RotationOffset.Set(p.rotationOffset, eFbxVector);
    // Copied into int32_t variables because the enum properties are set through a pointer and need
    // an object of that type to point at.
    const int32_t order = p.order, inherit = p.inherit;
    node->RotationOrder.Set(&order, eFbxEnum);
    node->InheritType.Set(&inherit, eFbxEnum);
    // In the FBX node model the rotation order and the pre- and post-rotation count only while
    // RotationActive is on. Left off, the orders tried by the placement test would make no
    // difference to the toolkit's transforms.
    const uint8_t active = 1;
    node->RotationActive.Set(&active, eFbxBool);
    // Has to come last: it brings the node's pivot data in line with the properties, so a property
    // set after it would not be taken in.
    node->UpdatePivotInfoFromProperties();
}

// The engine object's world map and the toolkit node's global matrix send points to the same
// places.
void ExpectSamePlacement(const Spatial* spatial, const KFbxNode* node, const std::string& what) {
    QOR::Test::ExpectWorld(spatial, node->EvaluateGlobalTransform(), what);
}

TEST_F(FbxAdapterTest, WorldPlacementsEqualTheToolkitsGlobalTransforms) {
    // Six rotation orders times three inherit types give 18 scenes, each with an adapter of its
    // own, so that no placement carries over from the scene before. The combination goes into each
    // message, since the checks are otherwise the same.
    for (int order = 0; order <= 5; ++order) {
        for (int inherit = 0; inherit <= 2; ++inherit) {
            FbxAdapter adapter(m_dir / "placed.fbx", false);
            KFbxScene* scene = adapter.GetScene();
            KFbxNode* top = KFbxNode::Create(m_manager, "Top");
            top->SetNodeAttribute(KFbxNull::Create(m_manager, ""));
            scene->GetRootNode()->AddChild(top);
            // Top gets the rotation order under test but a fixed inherit type of 0. Its parent is
            // the bare root, so there is nothing for the inherit type to act on; it is varied on
            // the nodes further down, which have a scaled and rotated parent.
            Apply(top, {{1, 2, 3},
                        {30, -45, 60},
                        2.0,
                        {10, 0, 5},
                        {0, 15, 0},
                        {1, 0, 0},
                        {0, 1, 0},
                        {0, 0, 0.5},
                        order,
                        0});
            // A group without attribute and a "Texture" group that makes nothing: the nodes
            // below still land where the toolkit puts them.
            KFbxNode* plain = KFbxNode::Create(m_manager, "Plain");
            top->AddChild(plain);
            Apply(plain, {{0, -1, 0}, {5, 10, 15}, 0.5, {}, {}, {}, {}, {}, 0, inherit});
            KFbxNode* texture = KFbxNode::Create(m_manager, "TextureGroup");
            texture->SetNodeAttribute(KFbxNull::Create(m_manager, ""));
            plain->AddChild(texture);
            // The turn by 90 degrees and the shift by 3 are what make this group worth having. It
            // makes no engine object, so its transform has to be folded into the placement of the
            // Bone below it; with an identity here, a conversion that forgot the skipped node
            // would still pass.
            Apply(texture, {{3, 0, 0}, {0, 90, 0}, 1.0, {}, {}, {}, {}, {}, 0, 0});
            KFbxNode* bone = KFbxNode::Create(m_manager, "Bone");
            bone->SetNodeAttribute(KFbxSkeleton::Create(m_manager, ""));
            texture->AddChild(bone);
            // The deepest node has a full set of pre- and post-rotation, pivots and offset, on top
            // of three scaled or rotated ancestors, so an error in any step of the chain shows in
            // its world placement.
            Apply(bone, {{0, 0, 4},
                         {-20, 35, 70},
                         3.0,
                         {0, -10, 0},
                         {25, 0, 0},
                         {0, 0, 1},
                         {1, 1, 0},
                         {2, 0, 0},
                         order,
                         inherit});
            ASSERT_TRUE(adapter.ConvertScene());
            Node* root = adapter.GetRoot();
            const std::string what =
                "order " + std::to_string(order) + " inherit " + std::to_string(inherit);
            // The tree shows that Plain is kept although it has no attribute, and that
            // TextureGroup is left out, with Bone moving up to hang below Plain.
            EXPECT_EQ(Tree(root), "placed(Top(Plain(Bone)))") << what;
            ExpectSamePlacement(Find(root, "Top"), top, what + " top");
            ExpectSamePlacement(Find(root, "Plain"), plain, what + " plain");
            Spatial* engineBone = Find(root, "Bone");
            // A skeleton attribute has to give the Bone class, not a plain Node. The check is
            // fatal because the placement comparison uses the object.
            ASSERT_NE(dynamic_cast<Bone*>(engineBone), nullptr);
            ExpectSamePlacement(engineBone, bone, what + " bone");
        }
    }
}

TEST_F(FbxAdapterTest, ConvertsUnitsOnRequestAndAxesToYUp) {
    // The engine's unit is the metre: a centimetre scene is scaled by 0.01, a kilometre scene by
    // 1000 and a metre scene by 1. With the preference off the scale stays 1, whatever unit the
    // scene names.
    const struct {
        KFbxSystemUnit unit;
        bool convert;
        float scale;
    } cases[] = {{KFbxSystemUnit::cm, true, 0.01f},
                 {KFbxSystemUnit::cm, false, 1.0f},
                 {KFbxSystemUnit::m, true, 1.0f},
                 {KFbxSystemUnit::km, true, 1000.0f}};
    for (const auto& c : cases) {
        MediaManager::SetBoolPref("FBX_CONVERT_UNITS", c.convert);
        FbxAdapter adapter(m_dir / "units.fbx", false);
        KFbxScene* scene = adapter.GetScene();
        scene->GetGlobalSettings()->SetSystemUnit(c.unit);
        // Z up: the point (0, 0, 1) of the scene ends up on the engine's Y axis.
        scene->GetGlobalSettings()->SetAxisSystem(KFbxAxisSystem(3, 2, 0));
        KFbxNode* node = KFbxNode::Create(m_manager, "Up");
        scene->GetRootNode()->AddChild(node);
        const double t[3] = {0, 0, 1};
        node->LclTranslation.Set(t, eFbxVector);
        ASSERT_TRUE(adapter.ConvertScene());
        Node* root = adapter.GetRoot();
        // The unit scale sits on the root's local transform, and the nodes below take it up
        // through their world transforms. For centimetres the node one unit up the scene's Z axis
        // ends at a distance of 0.01 along the engine's Y axis.
        EXPECT_FLOAT_EQ(root->Local.GetUniformScale(), c.scale);
        const Vector3f up = Find(root, "Up")->World.GetTranslate();
        EXPECT_NEAR(up.x, 0.0f, 1e-5f);
        // Compares the distance along Y and leaves its sign open. The tolerance grows with the
        // scale, 0.01 for kilometres and 1e-7 for centimetres; one fixed tolerance would be too
        // strict for the first or meaningless for the second.
        EXPECT_NEAR(std::fabs(up.y), c.scale, 1e-5f * c.scale);
        EXPECT_NEAR(up.z, 0.0f, 1e-5f);
    }
    // Not one of the preferences that the fixture restores, so the test has to turn it off again
    // itself.
    MediaManager::SetBoolPref("FBX_CONVERT_UNITS", false);
}

TEST_F(FbxAdapterTest, NamesUntitledNodesAndHidesInvisibleOnes) {
    FbxAdapter adapter(m_dir / "names.fbx", false);
    KFbxScene* scene = adapter.GetScene();
    // Two nodes without a name, one at each end, show that the counter runs on across the scene
    // and moves only for nodes that need it: the last becomes untitled2 although two named nodes
    // lie between.
    for (const char* name : {"", "Shown", "Hidden", ""}) {
        KFbxNode* node = KFbxNode::Create(m_manager, name);
        scene->GetRootNode()->AddChild(node);
        if (std::string(name) == "Hidden") node->SetVisibility(false);
    }
    ASSERT_TRUE(adapter.ConvertScene());
    Node* root = adapter.GetRoot();
    EXPECT_EQ(Tree(root), "names(untitled1,Shown,Hidden,untitled2)");
    EXPECT_EQ(Find(root, "Shown")->Culling, Spatial::CULL_DYNAMIC);
    // A hidden node stays in the tree under its name and is only marked as culled, so its children
    // and its place are kept.
    EXPECT_EQ(Find(root, "Hidden")->Culling, Spatial::CULL_ALWAYS);
}

// ---- Cameras and lights -------------------------------------------------------------------

TEST_F(FbxAdapterTest, ConvertsLightsWithTheirIntensityAngleAndAtoms) {
    const struct {
        // The toolkit's numbers are 0 for point, 1 for directional and 2 for spot. The value 3
        // stands for no known kind and checks the fallback to an ambient light with a log line.
        int type;
        // The toolkit's intensity is divided by 200 for the engine: 100 gives 0.5, 50 gives 0.25
        // and 300 gives 1.5, so values above 1 are not cut off. The cone angle is given in
        // degrees.
        double intensity, cone;
        bool shadows;
        int engineType;
        // The cone angle in radians, 45 degrees giving pi/4 and 30 giving pi/6, kept strictly
        // between 0 and pi/2 by one float epsilon (1.1920929e-07). A cone of 180 degrees therefore
        // ends just below pi/2, and a cone of 0 at the epsilon itself.
        float engineIntensity, angle;
    } cases[] = {
        {0, 100.0, 45.0, false, Light::LT_POINT, 0.5f, float(M_PI / 4)},
        {1, 50.0, 45.0, false, Light::LT_DIRECTIONAL, 0.25f, float(M_PI / 4)},
        {2, 300.0, 180.0, true, Light::LT_SPOT, 1.5f, float(M_PI / 2) - 1.1920929e-07f},
        {2, 0.0, 0.0, false, Light::LT_SPOT, 0.0f, 1.1920929e-07f},
        {3, 200.0, 30.0, false, Light::LT_AMBIENT, 1.0f, float(M_PI / 6)},
    };
    for (bool attach : {false, true}) {
        MediaManager::SetBoolPref("FBX_IMPORT_LIGHTS", attach);
        for (const auto& c : cases) {
            const std::string what = "type " + std::to_string(c.type) + " intensity " +
                                     std::to_string(c.intensity) + " attach " +
                                     std::to_string(attach);
            // A new adapter for each case, because the check below counts the atoms on the root
            // and a light left from another case would add to them.
            FbxAdapter adapter(m_dir / "lit.fbx", false);
            KFbxNode* node = KFbxNode::Create(m_manager, "Lamp");
            adapter.GetScene()->GetRootNode()->AddChild(node);
            const double t[3] = {1, 2, 3};
            node->LclTranslation.Set(t, eFbxVector);
            KFbxLight* light = KFbxLight::Create(m_manager, "");
            const int32_t type = c.type;
            light->LightType.Set(&type, eFbxEnum);
            light->Intensity.Set(&c.intensity, eFbxNumber);
            light->ConeAngle.Set(&c.cone, eFbxNumber);
            const uint8_t shadows = c.shadows;
            light->CastShadows.Set(&shadows, eFbxBool);
            const double color[3] = {1.0, 0.5, 0.25};
            light->Color.Set(color, eFbxVector);
            node->SetNodeAttribute(light);
            // Made right before the conversion, so that what it holds comes from there.
            QOR::Test::LogCapture log;
            ASSERT_TRUE(adapter.ConvertScene()) << what;
            // An equality of two conditions: the message must appear for type 3 and must be absent
            // for the known types. It is expected with the preference off as well, so the light is
            // read even when it does not join the engine scene.
            EXPECT_EQ(log.All().find("Unknown light type 3 for 'Lamp', using ambient\n") !=
                          std::string::npos,
                      c.type == 3)
                << what;
            Node* root = adapter.GetRoot();
            LightNode* lightNode = dynamic_cast<LightNode*>(Find(root, "Lamp"));
            // With the preference off no LightNode may appear. With it on, this fatal check is
            // what allows lightNode to be dereferenced further down.
            ASSERT_EQ(lightNode != nullptr, attach) << what;
            // An attached light also puts one shading atom on the root, so that the whole scene is
            // lit by it. A light that casts shadows gives the shadow form of the atom.
            EXPECT_EQ(root->GetShadingAtomQuantity(), attach ? 1 : 0) << what;
            if (!attach) continue;
            if (c.shadows)
                EXPECT_NE(dynamic_cast<ShadowLightingAtom*>(root->GetShadingAtom(0)), nullptr);
            else
                EXPECT_NE(dynamic_cast<LightingAtom*>(root->GetShadingAtom(0)), nullptr);
            const Light* engine = lightNode->GetLight();
            EXPECT_EQ(engine->Type, c.engineType) << what;
            EXPECT_FLOAT_EQ(engine->Intensity, c.engineIntensity) << what;
            EXPECT_FLOAT_EQ(engine->Angle, c.angle) << what;
            // The diffuse colour is the toolkit's colour unchanged in each case, even where the
            // intensity is 0: the strength is carried by Intensity alone and not multiplied into
            // the colours.
            EXPECT_FLOAT_EQ(engine->Diffuse.g, 0.5f);
            EXPECT_FLOAT_EQ(engine->Ambient.r, 0.2f);
            // In the node's place, shining along the node's -Y: D is its +Y in the world.
            const Fbx::KFbxMatrix global(node->EvaluateGlobalTransform());
            // The node's origin and the point one unit up its Y axis are both sent through the
            // global matrix. Their difference has no translation left in it, and normalising
            // removes the scale, so it is the pure direction of the node's Y axis in the world.
            const KFbxVector4 origin = global.MultVector(KFbxVector4(0, 0, 0));
            const KFbxVector4 up = global.MultVector(KFbxVector4(0, 1, 0));
            const Vector3f place{float(origin[0]), float(origin[1]), float(origin[2])};
            Vector3f d{float(up[0] - origin[0]), float(up[1] - origin[1]),
                       float(up[2] - origin[2])};
            d.Normalize();
            // The tolerance is relative to the distance from the origin. For the node at (1, 2,
            // 3), whose distance is about 3.74, it comes to roughly 0.0047.
            EXPECT_LT((lightNode->World.GetTranslate() - place).Length(),
                      1e-3f * (1.0f + place.Length()))
                << what;
            EXPECT_LT((engine->DVector - d).Length(), 1e-3f) << what;
        }
    }
    MediaManager::SetBoolPref("FBX_IMPORT_LIGHTS", false);
}

TEST_F(FbxAdapterTest, EachConversionReadsTheLightAndCameraPreferencesAgain) {
    FbxAdapter adapter(m_dir / "lit.fbx", false);
    KFbxNode* lamp = KFbxNode::Create(m_manager, "Lamp");
    adapter.GetScene()->GetRootNode()->AddChild(lamp);
    lamp->SetNodeAttribute(KFbxLight::Create(m_manager, ""));
    KFbxNode* eye = KFbxNode::Create(m_manager, "Eye");
    adapter.GetScene()->GetRootNode()->AddChild(eye);
    eye->SetNodeAttribute(KFbxCamera::Create(m_manager, ""));
    // One adapter converts the same toolkit scene three times, with the two preferences set
    // opposite to each other. The third pass repeats the first, to show that the LightNode of the
    // second does not linger and that GetRoot gives the tree of the latest conversion.
    for (bool attach : {false, true, false}) {
        MediaManager::SetBoolPref("FBX_IMPORT_LIGHTS", attach);
        MediaManager::SetBoolPref("FBX_IMPORT_CAMERAS", !attach);
        ASSERT_TRUE(adapter.ConvertScene()) << attach;
        // The cast is null both when nothing carries the name and when the object is a plain one,
        // so the check does not depend on what the conversion puts in place of a light it does not
        // attach.
        EXPECT_EQ(dynamic_cast<LightNode*>(Find(adapter.GetRoot(), "Lamp")) != nullptr, attach);
        EXPECT_EQ(dynamic_cast<CameraNode*>(Find(adapter.GetRoot(), "Eye")) != nullptr, !attach);
    }
    MediaManager::SetBoolPref("FBX_IMPORT_LIGHTS", false);
    MediaManager::SetBoolPref("FBX_IMPORT_CAMERAS", false);
}

TEST_F(FbxAdapterTest, ConvertsCamerasWithTheirFrustumAndScale) {
    MediaManager::SetBoolPref("FBX_IMPORT_CAMERAS", true);
    FbxAdapter adapter(m_dir / "eye.fbx", false);
    KFbxScene* scene = adapter.GetScene();
    // Three cameras in one scene: an ordinary one, one whose near and far planes are equal and so
    // span no depth, and one with projection 1, where the zoom counts, below a scaled node.
    const struct {
        const char* name;
        int projection;
        double nearPlane, farPlane, scale, zoom;
    } cases[] = {{"Persp", 0, 1.0, 100.0, 1.0, 1.0},
                 {"Swapped", 0, 5.0, 5.0, 1.0, 1.0},
                 {"Scaled", 1, 1.0, 50.0, 2.0, 3.0}};
    for (const auto& c : cases) {
        KFbxNode* node = KFbxNode::Create(m_manager, c.name);
        scene->GetRootNode()->AddChild(node);
        const double t[3] = {0, 1, 2}, s[3] = {c.scale, c.scale, c.scale};
        node->LclTranslation.Set(t, eFbxVector);
        node->LclScaling.Set(s, eFbxVector);
        KFbxCamera* camera = KFbxCamera::Create(m_manager, "");
        const int32_t projection = c.projection;
        camera->ProjectionType.Set(&projection, eFbxEnum);
        camera->NearPlane.Set(&c.nearPlane, eFbxNumber);
        camera->FarPlane.Set(&c.farPlane, eFbxNumber);
        camera->OrthoZoom.Set(&c.zoom, eFbxNumber);
        node->SetNodeAttribute(camera);
    }
    ASSERT_TRUE(adapter.ConvertScene());
    // The preference counts during ConvertScene, so it can be cleared at once; the checks that
    // follow look at the finished engine tree.
    MediaManager::SetBoolPref("FBX_IMPORT_CAMERAS", false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraNode* node = dynamic_cast<CameraNode*>(Find(adapter.GetRoot(), c.name));
        ASSERT_NE(node, nullptr);
        // The scale does not stay on the CameraNode. It is multiplied into the frustum instead,
        // which the checks below follow.
        EXPECT_FLOAT_EQ(node->Local.GetUniformScale(), 1.0f);
        EXPECT_FLOAT_EQ(node->World.GetTranslate().y, 1.0f);
        float rMin, rMax, uMin, uMax, dMin, dMax;
        node->GetCamera()->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
        // A near plane at or beyond the far plane makes both unusable, and 0.1 and 10 take their
        // place. For "Swapped", 5 is not less than 5, so the extents are 0.1 and 10.
        const bool swapped = c.nearPlane >= c.farPlane;
        // For "Scaled" the near plane is 1 times 2, giving 2, and the far plane 50 times 2, giving
        // 100.
        EXPECT_FLOAT_EQ(dMin, float(c.scale * (swapped ? 0.1 : c.nearPlane)));
        EXPECT_FLOAT_EQ(dMax, float(c.scale * (swapped ? 10.0 : c.farPlane)));
        if (c.projection == 1) {
            // Half the zoom is the half height of the view: 0.5 times 3 times the scale 2 gives 3.
            EXPECT_FLOAT_EQ(uMax, float(0.5 * c.zoom * c.scale));
        }
    }
}

TEST_F(FbxAdapterTest, LookAtTargetsJoinTheConvertedObjects) {
    MediaManager::SetBoolPref("FBX_IMPORT_CAMERAS", true);
    FbxAdapter adapter(m_dir / "aim.fbx", false);
    KFbxScene* scene = adapter.GetScene();
    KFbxNode* eye = KFbxNode::Create(m_manager, "Eye");
    eye->SetNodeAttribute(KFbxCamera::Create(m_manager, ""));
    KFbxNode* spot = KFbxNode::Create(m_manager, "Spot");
    spot->SetNodeAttribute(KFbxNull::Create(m_manager, ""));
    KFbxNode* plain = KFbxNode::Create(m_manager, "Plain");  // no attribute: no target
    // Eye is added before the Spot it aims at, so the engine object of a target can lie later in
    // the tree than the object that points to it.
    for (KFbxNode* node : {eye, spot, plain}) scene->GetRootNode()->AddChild(node);
    eye->SetTarget(spot);
    spot->SetTarget(plain);
    ASSERT_TRUE(adapter.ConvertScene());
    MediaManager::SetBoolPref("FBX_IMPORT_CAMERAS", false);
    Node* root = adapter.GetRoot();
    EXPECT_EQ(Find(root, "Eye")->GetTarget(), Find(root, "Spot"));
    // Spot's own target is Plain, which has no attribute and is therefore not linked, so the
    // target stays null and does not point at something unrelated.
    EXPECT_EQ(Find(root, "Spot")->GetTarget(), nullptr);
}

// ---- Meshes -------------------------------------------------------------------------------

// A mesh node with a quad and a triangle over five points.
KFbxMesh* AddMesh(KFbxSdkManager* manager, KFbxScene* scene, const char* name) {
    KFbxNode* node = KFbxNode::Create(manager, name);
    scene->GetRootNode()->AddChild(node);
    KFbxMesh* mesh = KFbxMesh::Create(manager, "");
    mesh->InitControlPoints(5);
    // Points 1 and 2 are the edge that the quad and the triangle share. The polygons have seven
    // corners over five points, so a test sees 5 vertices when shared points merge and 7 when a
    // value by corner or polygon keeps them apart.
    const double points[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    for (int i = 0; i < 5; ++i)
        mesh->SetControlPointAt(KFbxVector4(points[i][0], points[i][1], points[i][2]), i);
    for (const std::vector<int>& polygon : {std::vector<int>{0, 1, 2, 3}, {1, 4, 2}}) {
        mesh->BeginPolygon(-1, -1, -1, false);
        for (int corner : polygon) mesh->AddPolygon(corner);
    }
    // Creates layer 0, so that callers can put normals, coordinates, colours or materials on
    // GetLayer(0) without checking for null.
    mesh->CreateLayer();
    node->SetNodeAttribute(mesh);
    return mesh;
}

// Texture coordinates by control point in the layer (the point's x and y).
void AddUVs(KFbxMesh* mesh, int layer) {
    while (mesh->GetLayerCount() <= layer) mesh->CreateLayer();
    // The layer number is added to u, so point (1, 0) gets u = 1 in layer 0 and u = 2 in layer 1,
    // and a test can tell from a coordinate which layer it was read from. The values are by
    // control point and without indices, so they have to be added in the order of the points, one
    // for each; the points must be set before.
    auto* uvs = KFbxLayerElementUV::Create(mesh, "");
    uvs->SetMappingMode(E::MappingByControlPoint);
    uvs->SetReferenceMode(E::ReferenceDirect);
    for (int i = 0; i < mesh->GetControlPointsCount(); ++i) {
        const KFbxVector4 p = mesh->GetControlPointAt(i);
        uvs->GetDirectArray().Add(KFbxVector2(p[0] + layer, p[1]));
    }
    mesh->GetLayer(layer)->SetUVs(uvs);
}

int CountVertices(Spatial* spatial) {
    // Returns -1 for null and for anything that is not a TriMesh. A missing submesh then fails the
    // caller's comparison with a readable number, where a dereference would end the run.
    TriMesh* mesh = dynamic_cast<TriMesh*>(spatial);
    return mesh ? mesh->GetVertices()->GetVertexQuantity() : -1;
}
int CountTriangles(Spatial* spatial) {
    // Gives -1 in the same cases, which keeps a missing mesh apart from a mesh with 0 triangles.
    TriMesh* mesh = dynamic_cast<TriMesh*>(spatial);
    return mesh ? mesh->GetIndices()->GetIndexQuantity() / 3 : -1;
}

// A mesh of five points and two triangles, (0, 1, 2) and (3, 4, 2), set on the node.
KFbxMesh* SetTwoTriangles(KFbxNode* node, const double (&points)[5][3]) {
    // The triangles share point 2 by its index, while points 1 and 3 are used once each. Tests
    // place 1 and 3 at or near one position: the mesh then has 4 vertices if the two were merged
    // and 5 if not. No layer is made, so callers that need one must create it.
    KFbxMesh* mesh = KFbxMesh::Create(node->GetSdkManager(), "");
    mesh->InitControlPoints(5);
    for (int i = 0; i < 5; ++i)
        mesh->SetControlPointAt(KFbxVector4(points[i][0], points[i][1], points[i][2]), i);
    for (const std::vector<int>& polygon : {std::vector<int>{0, 1, 2}, {3, 4, 2}}) {
        mesh->BeginPolygon(-1, -1, -1, false);
        for (int corner : polygon) mesh->AddPolygon(corner);
    }
    node->SetNodeAttribute(mesh);
    return mesh;
}

TEST_F(FbxAdapterTest, SplitsMeshesByMaterialAndMergesSharedVertices) {
    FbxAdapter adapter(m_dir / "mesh.fbx", false);
    KFbxMesh* mesh = AddMesh(m_manager, adapter.GetScene(), "Sheet");
    AssignMaterials(mesh, KFbxSurfacePhong::Create(m_manager, "A"),
                    KFbxSurfacePhong::Create(m_manager, "B"));
    ASSERT_TRUE(adapter.ConvertScene());
    Node* root = adapter.GetRoot();
    // A mesh with materials becomes a Node with one child for each material in use, named after
    // the material. Points 1 and 2 belong to both parts and appear in both vertex buffers, so the
    // parts hold 4 and 3 vertices for the mesh's 5 points.
    EXPECT_EQ(Tree(root), "mesh(Sheet(A,B))");
    // The quad: four corners, two triangles; the triangle by itself: three corners.
    EXPECT_EQ(CountVertices(Submesh(root, "Sheet", 0)), 4);
    EXPECT_EQ(CountTriangles(Submesh(root, "Sheet", 0)), 2);
    EXPECT_EQ(CountVertices(Submesh(root, "Sheet", 1)), 3);
    EXPECT_EQ(CountTriangles(Submesh(root, "Sheet", 1)), 1);
}

TEST_F(FbxAdapterTest, MaterialsBecomeSharedStatesAndTexturesAtoms) {
    FbxAdapter adapter(m_dir / "mesh.fbx", false);
    KFbxScene* scene = adapter.GetScene();
    // Two meshes with the same two materials: a transparent Phong and a textured Lambert.
    KFbxSurfacePhong* glass = KFbxSurfacePhong::Create(m_manager, "Glass");
    const double blue[3] = {0.0, 0.0, 1.0}, half = 0.5, fifty = 50.0, shine = 20.0;
    glass->Diffuse.Set(blue, eFbxVector);
    // The factor multiplies the colour: blue 1.0 times 0.5 gives the 0.5 that the state is checked
    // for.
    glass->DiffuseFactor.Set(&half, eFbxNumber);
    // A transparency above 1 is read as a percentage, so 50 is half transparent and the alpha
    // becomes 0.5.
    glass->TransparencyFactor.Set(&fifty, eFbxNumber);
    glass->FindProperty("ShininessExponent").Set(&shine, eFbxNumber);
    KFbxSurfaceLambert* wall = KFbxSurfaceLambert::Create(m_manager, "Wall");
    KFbxTexture* bricks = KFbxTexture::Create(m_manager, "Bricks");
    bricks->SetFileName("bricks.png");
    wall->Diffuse.ConnectSrcObject(bricks);
    for (const char* name : {"First", "Second"}) {
        KFbxMesh* mesh = AddMesh(m_manager, scene, name);
        // Both meshes get the same two material objects. The pointer comparisons below rest on
        // this: equal states would not be enough, the meshes have to hold the very same state and
        // atom.
        AssignMaterials(mesh, glass, wall);
        AddUVs(mesh, 0);
    }
    ASSERT_TRUE(adapter.ConvertScene());
    Node* root = adapter.GetRoot();
    Spatial* glass1 = Submesh(root, "First", 0);
    Spatial* glass2 = Submesh(root, "Second", 0);
    Spatial* wall1 = Submesh(root, "First", 1);
    Spatial* wall2 = Submesh(root, "Second", 1);
    ASSERT_TRUE(glass1 && glass2 && wall1 && wall2);
    auto* state = dynamic_cast<MaterialState*>(glass1->GetGlobalState(GlobalState::MATERIAL));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(glass2->GetGlobalState(GlobalState::MATERIAL), state);
    EXPECT_FLOAT_EQ(state->Diffuse.b, 0.5f);
    EXPECT_FLOAT_EQ(state->Alpha, 0.5f);
    // The exponent is scaled by 1.28, so that 100 would meet 128, the upper end of the engine's
    // range: 20 becomes 25.6.
    EXPECT_NEAR(state->Shininess, 25.6f, 1e-4);
    auto* alpha = dynamic_cast<AlphaState*>(glass1->GetGlobalState(GlobalState::ALPHA));
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->BlendEnabled);
    EXPECT_EQ(alpha->GetName(), "Glass_AS");
    EXPECT_EQ(glass2->GetGlobalState(GlobalState::ALPHA), alpha);
    // An opaque material gets no alpha state at all, so its meshes are not sent through blending.
    EXPECT_EQ(wall1->GetGlobalState(GlobalState::ALPHA), nullptr);
    ASSERT_EQ(wall1->GetShadingAtomQuantity(), 1);
    auto* atom = dynamic_cast<TextureAtom*>(wall1->GetShadingAtom(0));
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(atom->ImageName, "bricks.png");
    EXPECT_EQ(wall2->GetShadingAtom(0), atom);
    // The mesh has coordinates, but a material without textures gives no atom.
    EXPECT_EQ(glass1->GetShadingAtomQuantity(), 0);
}

TEST_F(FbxAdapterTest, MaterialsFollowTheirShadingModel) {
    const struct {
        const char* model;
        // A transparency of 0.5 is taken as it is and 50 as a percentage, while exactly 1.0 is
        // expected to leave the material opaque. A shininess of 20 becomes 25.6, 0 is raised to 1,
        // and 200, which would give 256, is held at 128.
        double transparency, shininess;
        bool state;
        // An expectedShininess of 0 means that the shininess is not checked in that row.
        float alpha, expectedShininess, specular;
    } cases[] = {
        {"Phong", 0.5, 20.0, true, 0.5f, 25.6f, 0.2f},
        {"phong", 50.0, 0.0, true, 0.5f, 1.0f, 0.2f},
        {"Phong", 1.0, 200.0, true, 1.0f, 128.0f, 0.2f},
        {"Lambert", 0.0, 20.0, true, 1.0f, 0.0f, 0.0f},
        {"PHONG", 0.0, 20.0, true, 1.0f, 0.0f, 0.0f},  // a standard model without specular
        {"Toon", 0.5, 20.0, false, 1.0f, 0.0f, 0.0f},
    };
    FbxAdapter adapter(m_dir / "models.fbx", false);
    int i = 0;
    for (const auto& c : cases) {
        const std::string name = "M" + std::to_string(i++);
        KFbxSurfacePhong* material = KFbxSurfacePhong::Create(m_manager, name.c_str());
        const KString model(c.model);
        // All the materials are of the Phong class and differ in this string, so the table shows
        // that the string decides and not the class. "Lambert" drops the specular colour that the
        // object holds, and "Toon" gives no material state.
        material->ShadingModel.Set(&model, eFbxKString);
        material->TransparencyFactor.Set(&c.transparency, eFbxNumber);
        material->FindProperty("ShininessExponent").Set(&c.shininess, eFbxNumber);
        const double grey[3] = {0.2, 0.2, 0.2};
        material->Specular.Set(grey, eFbxVector);
        KFbxMesh* mesh = AddMesh(m_manager, adapter.GetScene(), ("Mesh" + name).c_str());
        AssignMaterials(mesh, material, material);
    }
    ASSERT_TRUE(adapter.ConvertScene());
    // Starts the numbering again, so that the second loop builds the same names in the same order
    // as the first.
    i = 0;
    for (const auto& c : cases) {
        const std::string name = "M" + std::to_string(i++);
        SCOPED_TRACE(name + " " + c.model);
        Spatial* mesh = Submesh(adapter.GetRoot(), "Mesh" + name, 0);
        ASSERT_NE(mesh, nullptr);
        auto* state = dynamic_cast<MaterialState*>(mesh->GetGlobalState(GlobalState::MATERIAL));
        ASSERT_EQ(state != nullptr, c.state);
        auto* alpha = mesh->GetGlobalState(GlobalState::ALPHA);
        // An alpha state must be there exactly when the expected alpha is not 1. This runs before
        // the early exit below, so it also holds for "Toon", whose transparency of 0.5 must not
        // produce one.
        EXPECT_EQ(alpha != nullptr, c.alpha != 1.0f);
        if (!state) continue;
        EXPECT_EQ(state->GetName(), name + "_MS");
        EXPECT_FLOAT_EQ(state->Alpha, c.alpha);
        if (alpha) {
            EXPECT_EQ(alpha->GetName(), name + "_AS");
        }
        if (c.expectedShininess != 0.0f) {
            EXPECT_NEAR(state->Shininess, c.expectedShininess, 1e-4);
        }
        EXPECT_FLOAT_EQ(state->Specular.r, c.specular);
    }
}

TEST_F(FbxAdapterTest, ChannelPropertiesAreTheOnesALookUpByNameFinds) {
    // Lambert and Phong materials hold their class's properties as members; a plain material
    // has only those it was given, a material may name a property twice, and a member may be
    // destroyed through another handle and made again.
    KFbxSurfaceMaterial* plain = KFbxSurfaceMaterial::Create(m_manager, "Plain");
    // Plain gets the diffuse property and no other. For the remaining channels both look-ups must
    // come back without a property and still compare equal.
    KFbxProperty::Create(plain, DTColor, KFbxSurfaceMaterial::sDiffuse);
    KFbxSurfaceLambert* lambert = KFbxSurfaceLambert::Create(m_manager, "Lambert");
    KFbxSurfacePhong* phong = KFbxSurfacePhong::Create(m_manager, "Phong");
    // The last argument allows a second property of a name that the material already has. The
    // channel look-up then has to pick the same one of the two that FindProperty picks.
    KFbxProperty::Create(phong, DTColor, KFbxSurfaceMaterial::sDiffuse, "", false);
    KFbxSurfacePhong* remade = KFbxSurfacePhong::Create(m_manager, "Remade");
    for (const char* name : {KFbxSurfaceMaterial::sDiffuse, KFbxSurfaceMaterial::sShininess}) {
        // Destroys the property through a temporary handle, so the material's own member is not
        // told. The member can then no longer be used as a short cut to the property, and the
        // look-up has to notice that and find the one made in its place.
        KFbxProperty(remade->FindProperty(name)).Destroy();
        KFbxProperty::Create(remade, DTNumber, name);
    }
    // This one is destroyed and not made again, so the look-up must report it as absent.
    KFbxProperty(remade->FindProperty(KFbxSurfaceMaterial::sBump)).Destroy();
    for (KFbxSurfaceMaterial* material :
         {plain, static_cast<KFbxSurfaceMaterial*>(lambert),
          static_cast<KFbxSurfaceMaterial*>(phong), static_cast<KFbxSurfaceMaterial*>(remade)}) {
        for (const TextureChannel& channel : TEXTURE_CHANNELS) {
            // FindProperty searches the material as it stands now, which makes it the yardstick.
            // FindChannelProperty is asked by element type for the same channel, and the table
            // TEXTURE_CHANNELS pairs the two keys.
            const KFbxProperty found = material->FindProperty(channel.Property);
            EXPECT_TRUE(FbxAdapter::FindChannelProperty(material, channel.ElementType) == found)
                << material->GetName() << " " << channel.Property;
        }
    }
    // The equality above would also hold if both look-ups were wrong in the same way, so these two
    // lines pin down one channel that must be missing and one that must be there.
    EXPECT_FALSE(FbxAdapter::FindChannelProperty(remade, KFbxLayerElement::KindBump).IsValid());
    EXPECT_TRUE(FbxAdapter::FindChannelProperty(remade, KFbxLayerElement::KindDiffuse).IsValid());
}

TEST_F(FbxAdapterTest, MaterialsOfOneNameShareTheirStateWhileEqual) {
    FbxAdapter adapter(m_dir / "names.fbx", false);
    // Three separate materials, all called "Paint". The second differs from the first and needs a
    // state of its own in spite of the name. The third equals the second and must share its state,
    // so the look-up by name has to reach the state made last; one that knew only the first would
    // make a third state here.
    const double colors[3] = {0.1, 0.9, 0.9};
    const char* meshes[3] = {"First", "Second", "Third"};
    for (int i = 0; i < 3; ++i) {
        KFbxSurfaceLambert* paint = KFbxSurfaceLambert::Create(m_manager, "Paint");
        const double color[3] = {colors[i], 0.0, 0.0};
        paint->Diffuse.Set(color, eFbxVector);
        KFbxMesh* mesh = AddMesh(m_manager, adapter.GetScene(), meshes[i]);
        AssignMaterials(mesh, paint, paint);
    }
    ASSERT_TRUE(adapter.ConvertScene());
    auto state = [&](const char* mesh) {
        return dynamic_cast<MaterialState*>(
            Submesh(adapter.GetRoot(), mesh, 0)->GetGlobalState(GlobalState::MATERIAL));
    };
    // Fatal, because the next lines dereference both states.
    ASSERT_TRUE(state("First") && state("Second"));
    EXPECT_FLOAT_EQ(state("First")->Diffuse.r, 0.1f);
    EXPECT_FLOAT_EQ(state("Second")->Diffuse.r, 0.9f);
    EXPECT_EQ(state("Third"), state("Second"));
}

// A conversion reads each material once for all the meshes that show it; the next conversion
// of the same toolkit scene reads it again, with what changed in between.
TEST_F(FbxAdapterTest, EachConversionReadsTheMaterialsAgain) {
    FbxAdapter adapter(m_dir / "again.fbx", false);
    KFbxSurfacePhong* paint = KFbxSurfacePhong::Create(m_manager, "Paint");
    KFbxTexture* bricks = KFbxTexture::Create(m_manager, "Bricks");
    bricks->SetFileName("bricks.png");
    KFbxTexture* tiles = KFbxTexture::Create(m_manager, "Tiles");
    tiles->SetFileName("tiles.png");
    paint->Diffuse.ConnectSrcObject(bricks);
    for (const char* name : {"First", "Second"}) {
        KFbxMesh* mesh = AddMesh(m_manager, adapter.GetScene(), name);
        AssignMaterials(mesh, paint, paint);
        AddUVs(mesh, 0);
    }
    const struct {
        double red;
        KFbxTexture* texture;
        const char* image;
    } conversions[] = {{0.25, bricks, "bricks.png"}, {0.75, tiles, "tiles.png"}};
    for (const auto& c : conversions) {
        const double color[3] = {c.red, 0.0, 0.0};
        paint->Diffuse.Set(color, eFbxVector);
        // The diffuse property already has a texture connected, from the set-up or from the pass
        // before. Without this step the second conversion would find both bricks and tiles on the
        // channel.
        paint->Diffuse.DisconnectAllSrcObjectsOfClass(KFbxTexture::ClassId);
        paint->Diffuse.ConnectSrcObject(c.texture);
        // The same adapter converts again. A state or atom kept from the first pass would show
        // here as the old red or the old image.
        ASSERT_TRUE(adapter.ConvertScene()) << c.image;
        for (const char* name : {"First", "Second"}) {
            SCOPED_TRACE(std::string(name) + " " + c.image);
            Spatial* mesh = Submesh(adapter.GetRoot(), name, 0);
            ASSERT_NE(mesh, nullptr);
            auto* state = dynamic_cast<MaterialState*>(mesh->GetGlobalState(GlobalState::MATERIAL));
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->GetName(), "Paint_MS");
            EXPECT_FLOAT_EQ(state->Diffuse.r, float(c.red));
            // Exactly one atom: the first pass's texture must not be carried along beside the new
            // one.
            ASSERT_EQ(mesh->GetShadingAtomQuantity(), 1);
            auto* atom = dynamic_cast<TextureAtom*>(mesh->GetShadingAtom(0));
            ASSERT_NE(atom, nullptr);
            EXPECT_EQ(atom->ImageName, c.image);
        }
    }
}

TEST_F(FbxAdapterTest, MeshesLandWhereTheToolkitPutsThemAndMirroredOnesKeepFacingOut) {
    // A lone mesh hangs directly below its parent; one with a child node gets a Node of its
    // own that the child goes below.
    for (const auto& [mirror, withChild] :
         {std::pair{1.0, false}, {-1.0, false}, {1.0, true}, {-1.0, true}}) {
        FbxAdapter adapter(m_dir / "mirror.fbx", false);
        KFbxScene* scene = adapter.GetScene();
        KFbxNode* group = KFbxNode::Create(m_manager, "Group");
        scene->GetRootNode()->AddChild(group);
        // The parent is moved, turned and scaled, so the mesh's placement depends on the whole
        // chain and not just on its own translation and scale.
        Apply(group, {{1, 2, 3}, {0, 30, 0}, 2.0, {}, {}, {}, {}, {}, 0, 0});
        KFbxNode* node = KFbxNode::Create(m_manager, "Tri");
        group->AddChild(node);
        // A factor of -1 on one axis mirrors the mesh, which turns its faces inside out unless the
        // order of the corners is reversed as well. The check at the end of the loop is about
        // that.
        const double t[3] = {0, 0, 1}, scale[3] = {mirror, 1, 1};
        node->LclTranslation.Set(t, eFbxVector);
        node->LclScaling.Set(scale, eFbxVector);
        KFbxMesh* mesh = KFbxMesh::Create(m_manager, "");
        mesh->InitControlPoints(3);
        mesh->SetControlPointAt(KFbxVector4(0, 0, 0), 0);
        mesh->SetControlPointAt(KFbxVector4(1, 0, 0), 1);
        mesh->SetControlPointAt(KFbxVector4(0, 1, 0), 2);
        mesh->BeginPolygon(-1, -1, -1, false);
        for (int corner : {0, 1, 2}) mesh->AddPolygon(corner);
        node->SetNodeAttribute(mesh);
        if (withChild) node->AddChild(KFbxNode::Create(m_manager, "Below"));
        ASSERT_TRUE(adapter.ConvertScene());
        const std::string what =
            "mirror " + std::to_string(mirror) + (withChild ? " with child" : " alone");
        Spatial* placed = Find(adapter.GetRoot(), "Tri");
        EXPECT_EQ(Tree(adapter.GetRoot()),
                  withChild ? "mirror(Group(Tri(Tri,Below)))" : "mirror(Group(Tri))")
            << what;
        ExpectSamePlacement(placed, node, what);
        // With a child the name belongs to the Node, and the mesh is its first child. Alone, the
        // object found by name is the mesh itself.
        auto* triangles =
            dynamic_cast<TriMesh*>(withChild ? Submesh(adapter.GetRoot(), "Tri", 0) : placed);
        ASSERT_NE(triangles, nullptr) << what;
        EXPECT_EQ(triangles->GetVertices()->GetName(), "Tri_VB");
        EXPECT_EQ(triangles->GetIndices()->GetName(), "Tri_IB");
        // The face's normal (0, 0, 1) in the world, through the toolkit's global matrix, and
        // the normal the engine's winding gives in the world point the same way.
        const KFbxMatrix global = node->EvaluateGlobalTransform();
        const KFbxMatrix inverse = global.Inverse();
        Vector3f expected;
        // A normal goes through the inverse transpose, which for (0, 0, 1) comes down to one row
        // or column of the inverse. The vector is not normalised, as only its direction counts in
        // the dot product.
        for (int i = 0; i < 3; ++i) expected[i] = float(inverse.Get(i, 2));  // inverse transpose
        Vector3f corners[3];
        const int32_t* indices = triangles->GetIndices()->GetIndices();
        for (int i = 0; i < 3; ++i) {
            const float* p = triangles->GetVertices()->Position3(indices[i]);
            corners[i] = triangles->World.ApplyForward(Vector3f(p[0], p[1], p[2]));
        }
        // Takes the corners in index order. Leaving the group aside, a mirrored triangle has its
        // corners at (0,0), (-1,0) and (0,1), and their cross product points along -Z while the
        // true normal is still +Z. The dot product is positive only if the conversion swapped two
        // indices.
        const Vector3f facing = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
        EXPECT_GT(facing.Dot(expected), 0.0f) << what;
    }
}

TEST_F(FbxAdapterTest, CornerValuesSplitVerticesAndBadIndicesAreIgnored) {
    FbxAdapter adapter(m_dir / "mesh.fbx", false);
    KFbxMesh* mesh = AddMesh(m_manager, adapter.GetScene(), "Sheet");
    // Normals by corner: the two polygons' shared points get two normals each. The UVs'
    // indices lead outside their values for two corners, which then carry no UV.
    auto* normals = KFbxLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(E::MappingByPolygonVertex);
    normals->SetReferenceMode(E::ReferenceDirect);
    for (int corner = 0; corner < 7; ++corner)
        normals->GetDirectArray().Add(KFbxVector4(0, 0, corner < 4 ? 1 : -1));
    mesh->GetLayer(0)->SetNormals(normals);
    auto* uvs = KFbxLayerElementUV::Create(mesh, "map1");
    uvs->SetMappingMode(E::MappingByControlPoint);
    uvs->SetReferenceMode(E::ReferenceIndexToDirect);
    // The only value, so 0 is the only index that leads anywhere; 99 for point 2 and -5 for point
    // 3 cover both ends of the range check.
    uvs->GetDirectArray().Add(KFbxVector2(0.25, 0.75));
    for (int index : {0, 0, 99, -5, 0}) uvs->GetIndexArray().Add(index);
    mesh->GetLayer(0)->SetUVs(uvs);
    auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(E::MappingByPolygon);
    materials->SetReferenceMode(E::ReferenceIndexToDirect);
    // One entry for two polygons, and a slot that does not exist. The second polygon has no entry
    // at all, yet both must end up with the first material, which the count of three triangles in
    // one submesh confirms.
    materials->GetIndexArray().Add(7);  // no such material: the first
    mesh->GetLayer(0)->SetMaterials(materials);
    // The coordinates are kept for the material's texture.
    KFbxSurfaceLambert* wall = KFbxSurfaceLambert::Create(m_manager, "Wall");
    KFbxTexture* bricks = KFbxTexture::Create(m_manager, "Bricks");
    bricks->SetFileName("bricks.png");
    wall->Diffuse.ConnectSrcObject(bricks);
    mesh->GetNode()->AddMaterial(wall);
    ASSERT_TRUE(adapter.ConvertScene());
    Spatial* part = Submesh(adapter.GetRoot(), "Sheet", 0);
    // Points 1 and 2 carry the normal +Z in the quad and -Z in the triangle, so they cannot be
    // shared: 4 and 3 corners give 7 vertices.
    EXPECT_EQ(CountVertices(part), 7);
    EXPECT_EQ(CountTriangles(part), 3);
    VertexBuffer* vb = dynamic_cast<TriMesh*>(part)->GetVertices();
    // Point 2 has no UV (index 99): zero; point 0 has the first value as it is.
    EXPECT_FLOAT_EQ(vb->TCoord(0, 0)[0], 0.25f);
    EXPECT_FLOAT_EQ(vb->TCoord(0, 0)[1], 0.75f);
    // Vertex 2 is the quad's corner at point 2. Its coordinates are filled with zeros, so a vertex
    // without a value is still well defined in the buffer.
    EXPECT_FLOAT_EQ(vb->TCoord(0, 2)[0], 0.0f);
}

// Vertex colours of the first layer reach the engine mesh as a four-channel colour unit:
// by corner, the quad's and the triangle's shared points split when their colours differ;
// an index outside the colours leaves the corner opaque white. Without colours the mesh has
// no colour unit.
TEST_F(FbxAdapterTest, VertexColoursReachTheMeshAndSplitItsVertices) {
    for (const bool coloured : {true, false}) {
        SCOPED_TRACE(coloured ? "coloured" : "plain");
        FbxAdapter adapter(m_dir / "colours.fbx", false);
        KFbxMesh* mesh = AddMesh(m_manager, adapter.GetScene(), "Sheet");
        if (coloured) {
            auto* colors = KFbxLayerElementVertexColor::Create(mesh, "");
            colors->SetMappingMode(E::MappingByPolygonVertex);
            colors->SetReferenceMode(E::ReferenceIndexToDirect);
            // Index 0 is a half-transparent red, which shows that the alpha channel is carried
            // over, and index 1 an opaque blue.
            colors->GetDirectArray().Add(KFbxColor(1.0, 0.0, 0.0, 0.5));
            colors->GetDirectArray().Add(KFbxColor(0.0, 0.0, 1.0, 1.0));
            // The quad red, the triangle blue but for its last corner, whose index leads
            // nowhere.
            for (int index : {0, 0, 0, 0, 1, 1, 42}) colors->GetIndexArray().Add(index);
            mesh->GetLayer(0)->SetVertexColors(colors);
        }
        ASSERT_TRUE(adapter.ConvertScene());
        // Without materials the mesh is one TriMesh under the node's name.
        TriMesh* part = dynamic_cast<TriMesh*>(Find(adapter.GetRoot(), "Sheet"));
        ASSERT_NE(part, nullptr);
        VertexBuffer* vb = part->GetVertices();
        // Without colours the shared points have nothing to tell them apart and merge, so the five
        // points give five vertices.
        if (!coloured) {
            EXPECT_FALSE(vb->GetAttributes().HasColor(0));
            EXPECT_EQ(CountVertices(part), 5);
            continue;
        }
        ASSERT_EQ(vb->GetAttributes().GetCChannels(0), 4);
        // Points 1 and 2 are red in the quad and blue (1) or white (2) in the triangle.
        EXPECT_EQ(CountVertices(part), 7);
        int red = 0, blue = 0, white = 0;
        for (int i = 0; i < vb->GetVertexQuantity(); ++i) {
            // Reads four floats from the returned pointer, which is within the vertex's colour
            // because the check above made sure that the unit has four channels.
            const float* c = vb->Color3(0, i);
            const std::vector<float> rgba(c, c + 4);
            // Exact comparison is right here: 0, 0.5 and 1 have exact float values, so nothing is
            // rounded on the way.
            if (rgba == std::vector<float>{1.0f, 0.0f, 0.0f, 0.5f}) ++red;
            if (rgba == std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}) ++blue;
            if (rgba == std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}) ++white;
        }
        // The three counts add up to the 7 vertices, so no vertex has a colour outside these
        // three.
        EXPECT_EQ(red, 4);
        EXPECT_EQ(blue, 2);
        EXPECT_EQ(white, 1);
    }
}

TEST_F(FbxAdapterTest, RefusesAMeshThatNamesAMissingControlPoint) {
    FbxAdapter adapter(m_dir / "mesh.fbx", false);
    KFbxMesh* mesh = AddMesh(m_manager, adapter.GetScene(), "Broken");
    // A third polygon whose last corner names point 40, where the mesh has points 0 to 4. A bad
    // position cannot be replaced by a default as a bad colour or coordinate can, so the whole
    // conversion reports failure.
    mesh->BeginPolygon(-1, -1, -1, false);
    for (int corner : {0, 1, 40}) mesh->AddPolygon(corner);
    EXPECT_FALSE(adapter.ConvertScene());
}

// A mesh of polygons of every kind the triangulation meets: a convex quad, a concave
// pentagon (cut by ear clipping), a polygon of two corners (left out), a triangle and a convex
// hexagon; values by corner and by polygon whose arrays are too short or whose indices lead
// nowhere, materials by polygon without indices (the polygon's number is its slot), a
// textured material so that the coordinates are read, and, when skinned, a bone that weighs
// some points.
KFbxNode* AddPolygonMesh(KFbxSdkManager* manager, KFbxScene* scene, bool skinned) {
    KFbxNode* node = KFbxNode::Create(manager, "Polygons");
    scene->GetRootNode()->AddChild(node);
    KFbxMesh* mesh = KFbxMesh::Create(manager, "");
    const double points[][2] = {{0, 0},   {1, 0},  {1, 1},  {0, 1},  {10, 0},
                                {14, 0},  {14, 4}, {12, 1}, {10, 4}, {20, 0},
                                {22, -1}, {24, 0}, {24, 2}, {22, 3}, {20, 2}};
    // The height 0.01 * i gives each of the 15 points a position of its own, so no two are merged
    // because they lie at one place, and it leaves the polygons slightly out of plane.
    mesh->InitControlPoints(int(std::size(points)));
    for (int i = 0; i < int(std::size(points)); ++i)
        mesh->SetControlPointAt(KFbxVector4(points[i][0], points[i][1], 0.01 * i), i);
    // The polygons have 4, 5, 2, 3 and 6 corners, 20 in all. The value arrays below are measured
    // against that number, or against the five polygons.
    const std::vector<std::vector<int>> polygons = {
        {0, 1, 2, 3}, {4, 5, 6, 7, 8}, {0, 4}, {1, 4, 2}, {9, 10, 11, 12, 13, 14}};
    for (const std::vector<int>& polygon : polygons) {
        mesh->BeginPolygon(-1, -1, -1, false);
        for (int corner : polygon) mesh->AddPolygon(corner);
    }
    mesh->CreateLayer();
    KFbxLayer* layer = mesh->GetLayer(0);
    auto* normals = KFbxLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(E::MappingByPolygonVertex);
    normals->SetReferenceMode(E::ReferenceDirect);
    // Nine normals for 20 corners: the quad and the pentagon have one at each corner, and the
    // corners after them read past the end of the array.
    for (int corner = 0; corner < 9; ++corner)
        normals->GetDirectArray().Add(KFbxVector4(0, corner % 2, 1, 0));
    layer->SetNormals(normals);
    auto* colors = KFbxLayerElementVertexColor::Create(mesh, "");
    colors->SetMappingMode(E::MappingByPolygon);
    colors->SetReferenceMode(E::ReferenceDirect);
    // Two colours for five polygons, so the last three polygons have none.
    colors->GetDirectArray().Add(KFbxColor(1.0, 0.0, 0.0, 0.5));
    colors->GetDirectArray().Add(KFbxColor(0.0, 1.0, 0.0, 1.0));
    layer->SetVertexColors(colors);
    auto* uvs = KFbxLayerElementUV::Create(mesh, "map1");
    uvs->SetMappingMode(E::MappingByPolygonVertex);
    uvs->SetReferenceMode(E::ReferenceIndexToDirect);
    // Three values, so the indices in the next statement are good from 0 to 2. That list has 14
    // entries for 20 corners and contains 99 and -3, so some corners have a bad index and others
    // have none.
    for (int i = 0; i < 3; ++i) uvs->GetDirectArray().Add(KFbxVector2(0.25 * i, 1.0 - 0.5 * i));
    for (int index : {0, 1, 2, 1, 2, 99, 0, 1, 2, 0, 1, 2, -3, 1}) uvs->GetIndexArray().Add(index);
    layer->SetUVs(uvs);
    auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(E::MappingByPolygon);
    // No index is added, so a polygon's own number is taken as its material slot: polygon 0 gets
    // Wall and polygon 1 gets Trim. Polygons 2 to 4 lie beyond the two materials and go to the
    // first.
    materials->SetReferenceMode(E::ReferenceDirect);
    layer->SetMaterials(materials);
    node->SetNodeAttribute(mesh);
    KFbxSurfaceLambert* wall = KFbxSurfaceLambert::Create(manager, "Wall");
    KFbxTexture* bricks = KFbxTexture::Create(manager, "Bricks");
    bricks->SetFileName("bricks.png");
    wall->Diffuse.ConnectSrcObject(bricks);
    node->AddMaterial(wall);
    node->AddMaterial(KFbxSurfacePhong::Create(manager, "Trim"));
    if (skinned) {
        KFbxNode* bone = KFbxNode::Create(manager, "Bone");
        bone->SetNodeAttribute(KFbxSkeleton::Create(manager, ""));
        scene->GetRootNode()->AddChild(bone);
        KFbxSkin* skin = KFbxSkin::Create(manager, "");
        KFbxCluster* cluster = KFbxCluster::Create(manager, "");
        cluster->SetLink(bone);
        // The eight even points get a weight of 0.5 and the odd ones none, so there are points
        // whose weights do not add up to 1 and points that no bone moves.
        for (int i = 0; i < int(std::size(points)); i += 2) cluster->AddControlPointIndex(i, 0.5);
        skin->RootProperty.ConnectSrcObject(cluster);
        mesh->AddDeformer(skin);
    }
    return node;
}

// A mesh of polygons is read as triangles in place: the engine scene is, byte for byte in its
// stream, the one made from the toolkit's triangulated copy of the mesh.
TEST_F(FbxAdapterTest, PolygonsConvertAsTheToolkitsTriangulatedCopy) {
    for (const bool skinned : {false, true}) {
        SCOPED_TRACE(skinned ? "skinned" : "plain");
        std::string streams[2];
        for (const bool copied : {false, true}) {
            FbxAdapter adapter(m_dir / "polygons.fbx", false);
            KFbxNode* node = AddPolygonMesh(m_manager, adapter.GetScene(), skinned);
            // The pentagon is one that ear clipping cuts.
            KFbxMesh* mesh = node->GetMesh();
            // The corner at point 7, (12, 1), is pushed into the shape, which makes the pentagon
            // concave. The check below holds the test to that: if the points are changed so that a
            // simpler cut will do, it fails here and no longer claims to cover ear clipping.
            const int pentagon[5] = {4, 5, 6, 7, 8};
            // Room for the cut: five corners give 5 - 2 = 3 triangles of three corners each.
            int corners[9];
            ASSERT_EQ(KFbxCutPolygon(mesh->GetControlPoints(), mesh->GetControlPointsCount(),
                                     pentagon, 5, corners),
                      EFbxPolygonCut::eEarClipping);
            if (copied) {
                KFbxGeometryConverter converter(m_manager);
                ASSERT_TRUE(converter.TriangulateInPlace(node));
                // Asks the node for its mesh again, because the triangulation may have put a new
                // mesh on the node; the pointer taken earlier is not used after this point.
                ASSERT_TRUE(node->GetMesh()->IsTriangleMesh());
            }
            ASSERT_TRUE(adapter.ConvertScene());
            // The quad, the triangle and the hexagon in the first slot (polygons beyond the
            // materials take it), the pentagon in the second.
            Spatial* root = adapter.GetRoot();
            EXPECT_EQ(CountTriangles(Submesh(root, "Polygons", 0)), 2 + 1 + 4);
            EXPECT_EQ(CountTriangles(Submesh(root, "Polygons", 1)), 3);
            // The two streams go to different files, but both adapters were given the same scene
            // path. The root's name therefore agrees, and the bytes can be compared in full.
            const std::string path = m_dir / (copied ? "copied.qors" : "read.qors");
            ASSERT_TRUE(SceneIO::ExportToFile(root, path));
            streams[copied] = TempDir::Read(path);
        }
        // Keeps the comparison from passing on two files that could not be read or are empty.
        EXPECT_FALSE(streams[0].empty());
        EXPECT_TRUE(streams[0] == streams[1]);
    }
}

TEST_F(FbxAdapterTest, ControlPointsAtOnePositionShareAVertexUnlessSkinned) {
    // Points 1 and 3 lie at one place; the second triangle uses point 3.
    for (bool skinned : {false, true}) {
        FbxAdapter adapter(m_dir / "twins.fbx", false);
        KFbxScene* scene = adapter.GetScene();
        KFbxNode* node = KFbxNode::Create(m_manager, "Twins");
        scene->GetRootNode()->AddChild(node);
        const double points[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
        KFbxMesh* mesh = SetTwoTriangles(node, points);
        if (skinned) {
            KFbxNode* bone = KFbxNode::Create(m_manager, "Bone");
            bone->SetNodeAttribute(KFbxSkeleton::Create(m_manager, ""));
            scene->GetRootNode()->AddChild(bone);
            KFbxSkin* skin = KFbxSkin::Create(m_manager, "");
            KFbxCluster* cluster = KFbxCluster::Create(m_manager, "");
            cluster->SetLink(bone);
            // Each point has the same bone and the same weight, so points 1 and 3 agree in
            // everything. They still stay separate, because a skinned mesh keeps one vertex for
            // each control point, which the weights refer to.
            for (int i = 0; i < 5; ++i) cluster->AddControlPointIndex(i, 1.0);
            skin->RootProperty.ConnectSrcObject(cluster);
            mesh->AddDeformer(skin);
        }
        ASSERT_TRUE(adapter.ConvertScene());
        // Without a skin points 1 and 3 collapse into one vertex, leaving 4 of the 5.
        EXPECT_EQ(CountVertices(Find(adapter.GetRoot(), "Twins")), skinned ? 5 : 4) << skinned;
    }
}

// A shape that moves one of two points at one place: the points keep their own vertices, and
// the morph blends the shape in by its weight.
TEST_F(FbxAdapterTest, ShapesBecomeAMorphOfTheirMesh) {
    FbxAdapter adapter(m_dir / "morph.fbx", false);
    KFbxScene* scene = adapter.GetScene();
    KFbxNode* node = KFbxNode::Create(m_manager, "Face");
    scene->GetRootNode()->AddChild(node);
    const double points[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
    KFbxMesh* mesh = SetTwoTriangles(node, points);
    KFbxShape* shape = KFbxShape::Create(m_manager, "Lift");
    shape->InitControlPoints(5);
    for (int i = 0; i < 5; ++i)
        shape->SetControlPointAt(
            KFbxVector4(points[i][0], points[i][1], points[i][2] + (i == 3 ? 2.0 : 0.0)), i);
    ASSERT_GE(mesh->AddShape(shape, "Lift"), 0);
    // Shape weights are percentages: 50 blends in half of the shape's movement.
    const double half = 50.0;
    // The weight belongs to a property of the mesh that bears the shape's name, which AddShape has
    // to have made before this line.
    mesh->FindProperty("Lift").Set(&half, eFbxNumber);
    ASSERT_TRUE(adapter.ConvertScene());

    auto* triangles = dynamic_cast<TriMesh*>(Find(adapter.GetRoot(), "Face"));
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(CountVertices(triangles), 5);
    ASSERT_EQ(triangles->GetControllerQuantity(), 1);
    auto* morph = dynamic_cast<MorphController*>(triangles->GetController(0));
    ASSERT_NE(morph, nullptr);
    // One more than the number of shapes added.
    EXPECT_EQ(morph->GetTargetQuantity(), 2);
    // The controller is switched on by hand before the update, so that the test does not depend on
    // the state in which the conversion leaves it.
    morph->Active = true;
    // The update writes the blended positions into the mesh's vertex buffer, where the loop below
    // reads them. Point 3 is raised by 2.0 in the shape, and half of that is exactly 1.0; the
    // points that the shape does not move stay at 0.
    ASSERT_TRUE(morph->Update(0.0));
    VertexBuffer* vertices = triangles->GetVertices();
    int lifted = 0;
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i) {
        const float z = vertices->Position3(i)[2];
        EXPECT_TRUE(z == 0.0f || z == 1.0f) << i << ": " << z;
        lifted += z == 1.0f;
    }
    // Exactly one vertex has moved. Point 1 starts at the same place as point 3, so if the two had
    // been merged, the shape would have dragged both triangles along.
    EXPECT_EQ(lifted, 1);
}

// An import reads its toolkit scene once and lets it go as it converts (meshes emptied once
// converted, the scene released before the render-state pass): the engine scene is the one an
// import that keeps the toolkit scene makes, a mesh that two nodes show included.
TEST_F(FbxAdapterTest, AnImportThatReleasesTheToolkitSceneConvertsAsOneThatKeepsIt) {
    const std::string path = m_dir / "shared.fbx";
    {
        KFbxScene* built = KFbxScene::Create(m_manager, "");
        // Triangles only, so that no node gets a triangulated copy of its own.
        KFbxMesh* mesh = KFbxMesh::Create(m_manager, "");
        mesh->InitControlPoints(4);
        const double points[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (int i = 0; i < 4; ++i)
            mesh->SetControlPointAt(KFbxVector4(points[i][0], points[i][1], points[i][2]), i);
        for (const std::vector<int>& polygon : {std::vector<int>{0, 1, 2}, {0, 2, 3}}) {
            mesh->BeginPolygon(-1, -1, -1, false);
            for (int corner : polygon) mesh->AddPolygon(corner);
        }
        for (const char* name : {"First", "Second"}) {
            KFbxNode* node = KFbxNode::Create(m_manager, name);
            built->GetRootNode()->AddChild(node);
            // The same mesh object goes on both nodes, so the file holds one mesh that two nodes
            // show.
            node->SetNodeAttribute(mesh);
        }
        ASSERT_EQ(mesh->GetNodeCount(), 2);
        // A mesh with a quad and a single user, so that the file also covers polygons and the
        // ordinary case of one mesh to one node.
        AddMesh(m_manager, built, "Alone");
        ASSERT_TRUE(Fbx::Test::WriteFbx7(m_manager, built, path, KFbxWriter::eAsciiFile));
        built->Destroy(true);
    }
    const int before = m_manager->GetObjectCount();
    // Declared outside the block so that the engine scenes outlive both adapters. They are
    // compared after the toolkit scenes are gone, which shows that they do not lean on toolkit
    // data.
    ObjectPointer<Spatial> kept, released;
    {
        FbxAdapter keeping(path, false);
        // Has to be set before Import, which otherwise lets the toolkit scene go as it converts.
        keeping.SetKeepToolkitScene(true);
        kept = keeping.Import();
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(keeping.GetScene(), nullptr);
        // The kept scene is whole: its producer cameras too, which an import that lets its
        // scene go releases before reading.
        EXPECT_NE(keeping.GetScene()->GetGlobalCameraSettings()->GetCameraProducerTop(), nullptr);
        FbxAdapter releasing(path, false);
        released = releasing.Import();
        ASSERT_NE(released, nullptr);
        // Once the import has released its scene there is nothing left to hand out. Code that
        // needs the toolkit scene afterwards must ask for it to be kept beforehand.
        EXPECT_EQ(releasing.GetScene(), nullptr);
    }
    // A scene made for one conversion, without producer cameras, converts the same.
    ObjectPointer<Spatial> once = FbxAdapter::ImportOnce(path, false);
    ASSERT_NE(once, nullptr);
    // The count covers all three imports, the one that kept its scene included: that scene goes
    // when its adapter does, at the end of the block.
    EXPECT_EQ(m_manager->GetObjectCount(), before);
    EXPECT_EQ(Tree(released), Tree(kept));
    EXPECT_EQ(Tree(once), Tree(kept));
    EXPECT_GT(TotalTriangles(released), 0);
    for (const char* name : {"First", "Second", "Alone"}) {
        Spatial* made = Find(released, name);
        Spatial* reference = Find(kept, name);
        ASSERT_EQ(made != nullptr, reference != nullptr) << name;
        if (made) EXPECT_EQ(TotalTriangles(made), TotalTriangles(reference)) << name;
    }
    // The shared mesh has two triangles. If it were emptied after the first node had used it, the
    // second would come out with none, and this check does not rely on the other import being
    // right.
    EXPECT_EQ(TotalTriangles(Find(released, "Second")), 2);
}

// Vertices are welded by the bits of their values: two points whose values have equal bits
// (a NaN included) share a vertex; values that compare equal but differ in bits (0 and -0)
// or NaNs of another sign keep their own.
TEST_F(FbxAdapterTest, VerticesWeldOnlyWhenTheirBitsAreEqual) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Comparing with == would get four rows wrong: a NaN is not equal even to itself, which would
    // split the two NaN rows that must weld, and 0 equals -0, which would merge a pair that must
    // not. The last row differs by a single step of a float: around 1.5 the steps are about
    // 1.19e-07, so 1.5000001 rounds to the next value above 1.5.
    const struct {
        double First, Second;
        int Vertices;
    } cases[] = {
        {1.5, 1.5, 4},  {nan, nan, 4},  {inf, inf, 4},  {-nan, -nan, 4},
        {0.0, -0.0, 5}, {nan, -nan, 5}, {inf, -inf, 5}, {1.5, 1.5000001, 5},
    };
    for (const auto& c : cases) {
        FbxAdapter adapter(m_dir / "bits.fbx", false);
        KFbxNode* node = KFbxNode::Create(m_manager, "Bits");
        adapter.GetScene()->GetRootNode()->AddChild(node);
        // Points 1 and 3 differ only in the value under test, in their z.
        const double points[5][3] = {
            {0, 0, 0}, {1, 0, c.First}, {0, 1, 0}, {1, 0, c.Second}, {1, 1, 0}};
        SetTwoTriangles(node, points);
        ASSERT_TRUE(adapter.ConvertScene());
        // Four vertices mean that points 1 and 3 were welded, five that they were kept apart.
        EXPECT_EQ(CountVertices(Find(adapter.GetRoot(), "Bits")), c.Vertices)
            << c.First << " " << c.Second;
    }
}

// ---- Texture channels, layers and atoms ---------------------------------------------------

// The preferences that textures read, restored after each test that changes them.
class FbxTextureTest : public FbxAdapterTest {
protected:
    void SetUp() override {
        // The base goes first because it starts the media system, and the preferences are read
        // only after that. TearDown goes the other way round and restores this class's own
        // preferences before the base's.
        FbxAdapterTest::SetUp();
        for (int i = 0; i < 3; ++i) m_texturePrefs[i] = MediaManager::GetBoolPref(TEXTURE_PREFS[i]);
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) MediaManager::SetBoolPref(TEXTURE_PREFS[i], m_texturePrefs[i]);
        FbxAdapterTest::TearDown();
    }
    // Tied to m_texturePrefs by index and to the bound of 3 in both loops; all of them have to
    // change together.
    static constexpr const char* TEXTURE_PREFS[3] = {"FBX_USE_BLENDMODE", "FBX_DEFAULT_MATERIAL",
                                                     "FBX_SINGLE_CHANNEL_UVS"};
    bool m_texturePrefs[3] = {};

    KFbxTexture* MakeTexture(const std::string& file) {
        // The file name also serves as the name of the texture object, so two textures of one
        // image have the same name and are still separate objects.
        KFbxTexture* texture = KFbxTexture::Create(m_manager, file.c_str());
        texture->SetFileName(file.c_str());
        return texture;
    }
    // A mesh of the sheet's shape whose polygons all show the material, with coordinates in
    // layer 0.
    KFbxMesh* AddTexturedMesh(KFbxScene* scene, const char* name, KFbxSurfaceMaterial* material) {
        KFbxMesh* mesh = AddMesh(m_manager, scene, name);
        mesh->GetNode()->AddMaterial(material);
        auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
        // One entry, index 0, stands for all polygons. Since the mesh has a material, it becomes a
        // Node with one child, and the tests reach the geometry through Submesh(..., 0).
        materials->SetMappingMode(E::MappingAllSame);
        materials->SetReferenceMode(E::ReferenceIndexToDirect);
        materials->GetIndexArray().Add(0);
        mesh->GetLayer(0)->SetMaterials(materials);
        AddUVs(mesh, 0);
        return mesh;
    }
    static std::vector<TextureAtom*> Atoms(Spatial* spatial) {
        // An atom of another kind leaves a null entry and is not skipped, so the positions and the
        // number of entries match the spatial's own list. Tests check an entry for null where
        // other kinds could turn up.
        std::vector<TextureAtom*> atoms;
        for (int i = 0; i < spatial->GetShadingAtomQuantity(); ++i)
            atoms.push_back(dynamic_cast<TextureAtom*>(spatial->GetShadingAtom(i)));
        return atoms;
    }
};

TEST_F(FbxTextureTest, EachChannelBecomesItsAtomWithItsOwnUnit) {
    // The diffuse texture asks for additive blending in each case, and that takes effect only when
    // the first preference is on. The second preference replaces the material's red of 0.25 by the
    // default of 0.8.
    const struct {
        bool useBlendMode, defaultMaterial;
        int32_t diffuseBlend;
        float diffuseRed;
    } cases[] = {{false, false, TextureAtom::BM_MULTIPLY, 0.25f},
                 {true, false, TextureAtom::BM_ADD, 0.25f},
                 {false, true, TextureAtom::BM_MULTIPLY, 0.8f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "blend " << c.useBlendMode << " default " << c.defaultMaterial);
        MediaManager::SetBoolPref("FBX_USE_BLENDMODE", c.useBlendMode);
        MediaManager::SetBoolPref("FBX_DEFAULT_MATERIAL", c.defaultMaterial);
        FbxAdapter adapter(m_dir / "channels.fbx", false);
        KFbxSurfacePhong* skin = KFbxSurfacePhong::Create(m_manager, "Skin");
        const double red[3] = {0.25, 0.0, 0.0};
        skin->Diffuse.Set(red, eFbxVector);
        KFbxTexture* diffuse = MakeTexture("skin.png");
        diffuse->SetWrapMode(KFbxTexture::eCLAMP, KFbxTexture::eREPEAT);
        diffuse->SetBlendMode(KFbxTexture::eADDITIVE);
        KFbxTexture* reflection = MakeTexture("sky.png");
        reflection->SetMappingType(KFbxTexture::eENVIRONMENT);
        const struct {
            const char* property;
            KFbxTexture* texture;
        } connections[] = {{"DiffuseColor", diffuse},
                           {"SpecularColor", MakeTexture("shine.png")},
                           {"NormalMap", MakeTexture("normal.png")},
                           {"ShininessExponent", MakeTexture("gloss.png")},
                           {"TransparentColor", MakeTexture("cutout.png")},
                           {"ReflectionColor", reflection},
                           {"EmissiveColor", MakeTexture("glow.png")}};  // not a channel
        for (const auto& connection : connections) {
            // Not each of these names is sure to exist on a Phong material, so a missing one is
            // created before the texture is connected to it.
            KFbxProperty property = skin->FindProperty(connection.property);
            if (!property.IsValid())
                property = KFbxProperty::Create(skin, DTVector3D, connection.property);
            property.ConnectSrcObject(connection.texture);
        }
        AddTexturedMesh(adapter.GetScene(), "Body", skin);
        ASSERT_TRUE(adapter.ConvertScene());
        auto* body = dynamic_cast<TriMesh*>(Submesh(adapter.GetRoot(), "Body", 0));
        ASSERT_NE(body, nullptr);
        const std::vector<TextureAtom*> atoms = Atoms(body);
        // Seven textures are connected and six atoms come out: the emissive one is not read as a
        // channel and is left out without an error.
        ASSERT_EQ(atoms.size(), 6u);
        const struct {
            const char* image;
            const RuntimeType& type;
        } expected[] = {{"skin.png", TextureAtom::TYPE},   {"shine.png", AlterMaterialAtom::TYPE},
                        {"normal.png", BumpAtom::TYPE},    {"gloss.png", AlterMaterialAtom::TYPE},
                        {"cutout.png", TextureAtom::TYPE}, {"sky.png", CubicReflectionAtom::TYPE}};
        for (int i = 0; i < 6; ++i) {
            ASSERT_NE(atoms[i], nullptr);
            EXPECT_EQ(atoms[i]->ImageName, expected[i].image);
            // The bump, alter-material and reflection atoms are texture atoms as well, since the
            // cast in Atoms finds them. A test for the base type would accept them for any entry,
            // so the exact type is compared.
            EXPECT_TRUE(atoms[i]->IsExactly(expected[i].type)) << expected[i].image;
            // Each texture has a coordinate unit of its own although the mesh has one layer of
            // coordinates. The layer is repeated in the six units, and vertex 1 must have its x as
            // u in each.
            EXPECT_EQ(atoms[i]->CoordUnit, i) << expected[i].image;
            EXPECT_EQ(atoms[i]->Filter, Texture::LINEAR_NEAREST) << expected[i].image;
            // Every texture reads the layer's coordinates through its own unit.
            EXPECT_FLOAT_EQ(body->GetVertices()->TCoord(i, 1)[0],
                            body->GetVertices()->Position3(1)[0]);
        }
        EXPECT_EQ(atoms[0]->GetName(), "skin");
        EXPECT_EQ(atoms[0]->BlendMode, c.diffuseBlend);
        EXPECT_EQ(atoms[0]->Wrap[0], Texture::CLAMP_EDGE);
        EXPECT_EQ(atoms[0]->Wrap[1], Texture::REPEAT);
        // The kind of atoms 1 and 3 was compared in the loop above, which is what the static casts
        // go by. Specular uses the image's three colours, and shininess, a single number, just the
        // red channel.
        auto* specular = static_cast<AlterMaterialAtom*>(atoms[1]);
        EXPECT_EQ(specular->GetAlterSource(AlterMaterialAtom::AT_SPECULAR),
                  AlterMaterialAtom::AS_RGB);
        auto* gloss = static_cast<AlterMaterialAtom*>(atoms[3]);
        EXPECT_EQ(gloss->GetAlterSource(AlterMaterialAtom::AT_SHININESS), AlterMaterialAtom::AS_R);
        EXPECT_EQ(atoms[5]->CubemapProfile, TextureAtom::CP_EYENORMAL);
        // The opaque material is blended for its transparent texture.
        auto* alpha = dynamic_cast<AlphaState*>(body->GetGlobalState(GlobalState::ALPHA));
        ASSERT_NE(alpha, nullptr);
        EXPECT_EQ(alpha->GetName(), "Skin_AS");
        auto* material = dynamic_cast<MaterialState*>(body->GetGlobalState(GlobalState::MATERIAL));
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetName(), "Skin_MS");
        EXPECT_FLOAT_EQ(material->Diffuse.r, c.diffuseRed);
        EXPECT_EQ(FbxAdapter::GetAtomChannelType(body, 1, nullptr), 20);
        EXPECT_EQ(FbxAdapter::GetAtomChannelType(body, 2, nullptr), 24);
        EXPECT_EQ(FbxAdapter::FindMaterialState(body), material);
    }
}

// An exported texture wraps as the texture a renderer has loaded for its image, else as its
// atom says; the atom itself keeps its modes.
TEST_F(FbxTextureTest, ExportWrapsAsTheLoadedTextureAndLeavesTheAtom) {
    FbxAdapter adapter(m_dir / "wrap.fbx", false);
    KFbxSurfacePhong* skin = KFbxSurfacePhong::Create(m_manager, "Skin");
    KFbxTexture* diffuse = MakeTexture("wrapped.png");
    diffuse->SetWrapMode(KFbxTexture::eCLAMP, KFbxTexture::eREPEAT);
    skin->FindProperty("DiffuseColor").ConnectSrcObject(diffuse);
    AddTexturedMesh(adapter.GetScene(), "Body", skin);
    ASSERT_TRUE(adapter.ConvertScene());
    auto* body = dynamic_cast<TriMesh*>(Submesh(adapter.GetRoot(), "Body", 0));
    ASSERT_NE(body, nullptr);
    ASSERT_FALSE(Atoms(body).empty());
    TextureAtom* atom = Atoms(body)[0];
    ASSERT_NE(atom, nullptr);
    // Copied now, so that the last checks can tell whether an export wrote the loaded texture's
    // modes back into the atom.
    const int32_t atomWrap[2] = {atom->Wrap[0], atom->Wrap[1]};
    ASSERT_EQ(atomWrap[1], Texture::REPEAT);

    // A colour image of the name makes the atom a diffuse texture of the export.
    ObjectPointer<Image> image =
        new Image(Image::IT_RGB888, 1, 1, new unsigned char[3](), "wrapped.png", true);
    // The active catalogue is global. It is replaced by a local one for this test and must be put
    // back before the local one goes out of scope.
    TextureCatalog* active = TextureCatalog::GetActive();
    TextureCatalog catalog("wrap test");
    TextureCatalog::SetActive(&catalog);
    QOR::Test::RecordingRenderer renderer;
    ObjectPointer<Texture> texture = new Texture("wrapped.png");
    // Chosen to differ from the atom, which clamps in U and repeats in V, on both axes, so the
    // exported modes show which of the two they came from.
    texture->SetWrapType(0, Texture::MIRRORED_REPEAT);
    texture->SetWrapType(1, Texture::CLAMP_EDGE);
    ASSERT_TRUE(catalog.Insert(texture));
    // The exported diffuse texture's wrap modes (U, V).
    const auto exported = [&](const char* file) {
        // Exports into an adapter of its own, whose toolkit scene is then searched with a stack of
        // nodes for the first mesh that has a diffuse texture in layer 0. If there is none the
        // result is (-1, -1), which matches neither expectation.
        FbxAdapter out(m_dir / file, false);
        EXPECT_TRUE(out.Export(adapter.GetRoot()));
        std::vector<KFbxNode*> pending{out.GetScene()->GetRootNode()};
        while (!pending.empty()) {
            KFbxNode* node = pending.back();
            pending.pop_back();
            KFbxLayer* layer = node->GetMesh() ? node->GetMesh()->GetLayer(0) : nullptr;
            const KFbxLayerElementTexture* textures =
                layer ? layer->GetTextures(KFbxLayerElement::KindDiffuse) : nullptr;
            if (textures && textures->GetDirectArray().GetCount() > 0) {
                const KFbxTexture* found = textures->GetDirectArray().GetAt(0);
                return std::make_pair(found->GetWrapModeU(), found->GetWrapModeV());
            }
            for (int i = 0; i < node->GetChildCount(); ++i) pending.push_back(node->GetChild(i));
        }
        return std::make_pair(-1, -1);
    };
    // Listed but not loaded: the atom's modes.
    EXPECT_EQ(exported("listed.fbx"), std::make_pair(1, 0));
    // Giving the texture an identifier for a renderer is what makes it count as loaded; being in
    // the catalogue was not enough a line earlier. The modes then change from the atom's (1, 0),
    // clamp and repeat, to the texture's (0, 1), where mirrored repeat goes out as plain repeat.
    texture->AddIdentifier(&renderer, &Renderer::ReleaseTexture, 7, false);
    EXPECT_EQ(exported("loaded.fbx"), std::make_pair(0, 1));
    EXPECT_EQ(atom->Wrap[0], atomWrap[0]);
    EXPECT_EQ(atom->Wrap[1], atomWrap[1]);
    // The identifier refers to the local renderer, so it is released while that still exists. Then
    // the texture leaves the local catalogue and the former catalogue becomes active again.
    texture->Release(&renderer);
    catalog.Remove(texture);
    TextureCatalog::SetActive(active);
}

TEST_F(FbxTextureTest, ImagesGiveOneAtomEachFoundBelowTheirProjectFolder) {
    FbxAdapter adapter(m_dir / "paths.fbx", false);
    // One image in two channels: one atom, from the diffuse channel, and no alpha state.
    KFbxSurfaceLambert* wood = KFbxSurfaceLambert::Create(m_manager, "Wood");
    // The image name starts at the "textures" folder of a path and the part before it goes on the
    // search list: ".../proj/textures/wood/oak.jpg" is split into the folder "proj/" and the name
    // "textures/wood/oak.jpg". The images are not written to disk, so the split rests on the path
    // alone.
    const std::string oak = m_dir / "proj/textures/wood/oak.jpg";
    KFbxTexture* diffuse = MakeTexture(oak);
    wood->Diffuse.ConnectSrcObject(diffuse);
    // The same image on the transparency channel, through a second texture object. It must add
    // neither an atom nor the alpha state that a different image there would bring.
    wood->FindProperty("TransparentColor").ConnectSrcObject(MakeTexture(oak));
    KFbxSurfaceLambert* misc = KFbxSurfaceLambert::Create(m_manager, "Misc");
    misc->Diffuse.ConnectSrcObject(MakeTexture(m_dir / "misc/oak.jpg"));
    for (const char* name : {"A", "B"}) AddTexturedMesh(adapter.GetScene(), name, wood);
    AddTexturedMesh(adapter.GetScene(), "C", misc);
    ASSERT_TRUE(adapter.ConvertScene());
    Node* root = adapter.GetRoot();
    const std::vector<TextureAtom*> a = Atoms(Submesh(root, "A", 0));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0]->GetName(), "oak");
    EXPECT_EQ(a[0]->ImageName, "textures/wood/oak.jpg");
    EXPECT_EQ(Submesh(root, "A", 0)->GetGlobalState(GlobalState::ALPHA), nullptr);
    // The same image and unit: the same atom.
    EXPECT_EQ(Atoms(Submesh(root, "B", 0)), a);
    const std::vector<TextureAtom*> c = Atoms(Submesh(root, "C", 0));
    ASSERT_EQ(c.size(), 1u);
    // This path has no "textures" folder, so just the file name is left and its own folder goes on
    // the search list. The atom stays apart from the other oak.jpg because the image names differ.
    EXPECT_EQ(c[0]->ImageName, "oak.jpg");
    // The names are read through the search list: the project folder and the plain image
    // folder are on it.
    for (const std::string& folder : {m_dir / "proj/", m_dir / "misc/"})
        EXPECT_GE(System::GetDirectoryIndex(folder.c_str()), 0) << folder;
}

// Paths of another machine (from a drive, from the drive's root, on another machine) name the
// image found near the scene, in any case, by its own path; a second material naming the same
// path finds the same file.
TEST_F(FbxTextureTest, TexturesFromAnotherMachineAreFoundNearTheScene) {
    // The paths below have nothing in common with this folder but their end, maps and the file
    // name, in varying letter case. That end has to be matched against what lies beside the scene.
    std::filesystem::create_directories(m_dir / "scene/maps");
    const std::string wood = m_dir.Write("scene/maps/wood.png", "x");
    const std::string saved = SceneIO::CurrentFolder;
    // Set by hand to the scene's folder, where the search for the images takes place, and put back
    // at the end because it is shared by the whole process.
    SceneIO::CurrentFolder = System::NormalizePath(m_dir / "scene", true);
    for (const std::string path :
         {"C:\\Work\\maps\\Wood.png", "\\maps\\wood.PNG", "\\\\host\\share\\maps\\wood.png"}) {
        SCOPED_TRACE(path);
        FbxAdapter adapter(m_dir / "scene/foreign.fbx", false);
        KFbxSurfaceLambert* skin = KFbxSurfaceLambert::Create(m_manager, "Skin");
        skin->Diffuse.ConnectSrcObject(MakeTexture(path));
        AddTexturedMesh(adapter.GetScene(), "A", skin);
        KFbxSurfaceLambert* bark = KFbxSurfaceLambert::Create(m_manager, "Bark");
        // A second texture object with the same path on another material, so that the path is
        // resolved from two places within one conversion and must give the same file both times.
        bark->Diffuse.ConnectSrcObject(MakeTexture(path));
        AddTexturedMesh(adapter.GetScene(), "B", bark);
        ASSERT_TRUE(adapter.ConvertScene());
        for (const char* mesh : {"A", "B"}) {
            const std::vector<TextureAtom*> atoms = Atoms(Submesh(adapter.GetRoot(), mesh, 0));
            ASSERT_EQ(atoms.size(), 1u) << mesh;
            // The atom names the file that is really there, in its own spelling, and not the
            // spelling of the foreign path.
            EXPECT_EQ(atoms[0]->ImageName, System::NormalizePath(wood)) << mesh;
        }
    }
    SceneIO::CurrentFolder = saved;
}

// A COLLADA document made on another machine names its image from the root of the drive, with
// "..", in another letter case: read through the adapter, the mesh's texture names the file
// that lies there (by its name on the search path, which ignores case); an image that is
// nowhere still gives the texture, whose name finds no file.
TEST_F(FbxTextureTest, ColladaImagesNamedFromTheDrivesRootAreFound) {
    std::filesystem::create_directories(m_dir / "set/models");
    std::filesystem::create_directories(m_dir / "set/maps");
    // The document is written to set/models, so from there "../maps" leads to this folder. The
    // images are named with backslashes and other capitals, which have to be translated before the
    // file can be found.
    const std::string earth = m_dir.Write("set/maps/earthMap.png", "x");
    const std::string saved = SceneIO::CurrentFolder;
    const struct {
        const char* initFrom;
        bool found;
    } cases[] = {
        {"\\..\\maps\\EarthMap.png", true},
        {"file://..\\maps\\earthmap.PNG", true},
        {"\\..\\maps\\Moon.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initFrom);
        // Each pass writes the document again under the same name, with another image name in it.
        // The rest is the smallest scene that carries a texture: one triangle with coordinates and
        // a material bound to it.
        const std::string path = m_dir.Write(
            "set/models/globe.dae",
            std::string("<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\"><asset><up_axis>Y_UP"
                        "</up_axis></asset><library_images><image id=\"I\"><init_from>") +
                c.initFrom +
                "</init_from></image></library_images><library_effects><effect id=\"E\">"
                "<profile_COMMON><technique sid=\"t\"><lambert><diffuse><texture texture=\"I\" "
                "texcoord=\"UV\"/></diffuse></lambert></technique></profile_COMMON></effect>"
                "</library_effects><library_materials><material id=\"M\" name=\"Globe\">"
                "<instance_effect url=\"#E\"/></material></library_materials>"
                "<library_geometries><geometry id=\"G\"><mesh><source id=\"P\"><float_array "
                "id=\"PA\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array><technique_common>"
                "<accessor source=\"#PA\" count=\"3\" stride=\"3\"/></technique_common></source>"
                "<source id=\"U\"><float_array id=\"UA\" count=\"6\">0 0 1 0 0 1</float_array>"
                "<technique_common><accessor source=\"#UA\" count=\"3\" stride=\"2\"/>"
                "</technique_common></source><vertices id=\"V\"><input semantic=\"POSITION\" "
                "source=\"#P\"/></vertices><triangles material=\"S\" count=\"1\"><input "
                "semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/><input semantic=\"TEXCOORD\" "
                "source=\"#U\" offset=\"0\" set=\"0\"/><p>0 1 2</p></triangles></mesh>"
                "</geometry></library_geometries><library_visual_scenes><visual_scene id=\"VS\">"
                "<node id=\"ball\" name=\"ball\"><instance_geometry url=\"#G\"><bind_material>"
                "<technique_common><instance_material symbol=\"S\" target=\"#M\"/>"
                "</technique_common></bind_material></instance_geometry></node></visual_scene>"
                "</library_visual_scenes><scene><instance_visual_scene url=\"#VS\"/></scene>"
                "</COLLADA>");
        ObjectPointer<Spatial> scene = FbxAdapter(path, false).Import();
        ASSERT_NE(scene, nullptr);
        Spatial* mesh = Submesh(scene, "ball", 0);
        ASSERT_NE(mesh, nullptr) << Tree(scene);
        const std::vector<TextureAtom*> atoms = Atoms(mesh);
        ASSERT_EQ(atoms.size(), 1u);
        ASSERT_NE(atoms[0], nullptr);
        // GetPath looks the name up on the search path and gives null when nothing is there. For
        // the missing Moon.png the atom must still exist, as checked above, and only this look-up
        // fails.
        const char* image = System::GetPath(atoms[0]->ImageName.c_str());
        EXPECT_EQ(image != nullptr, c.found) << atoms[0]->ImageName;
        // Compares the files themselves and not their names, so a path in another spelling or
        // letter case still counts as the right one.
        if (image && c.found) EXPECT_TRUE(std::filesystem::equivalent(image, earth)) << image;
    }
    SceneIO::CurrentFolder = saved;
}

TEST_F(FbxTextureTest, LayersFeedTheTexturesOfTheirChannels) {
    // Layered diffuse textures: the mesh's second layer reads the second one. With a diffuse
    // and a specular texture and one channel per layer, the second layer (without material
    // element of its own) feeds the specular texture. The images lie beside the scene, so the
    // names the atoms take do not depend on what lies in the folders above it.
    for (const char* image : {"a.png", "b.png", "shine.png"}) m_dir.Write(image, "x");
    const struct {
        // "layered" connects two layered textures to the diffuse channel, and "single" turns on
        // the preference that gives each texture channel a coordinate layer of its own.
        bool layered, single;
        std::vector<std::string> images;
        std::vector<float> offsets;  // the layer of each unit's coordinates, as u offset
    } cases[] = {{true, false, {"a.png", "b.png"}, {0, 1}},
                 {false, false, {"a.png", "shine.png"}, {0, 0}},
                 {false, true, {"a.png", "shine.png"}, {0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "layered " << c.layered << " single " << c.single);
        MediaManager::SetBoolPref("FBX_SINGLE_CHANNEL_UVS", c.single);
        FbxAdapter adapter(m_dir / "layers.fbx", false);
        KFbxSurfacePhong* paint = KFbxSurfacePhong::Create(m_manager, "Paint");
        if (c.layered) {
            KFbxLayeredTexture* stack = KFbxLayeredTexture::Create(m_manager, "Stack");
            KFbxLayeredTexture* second = KFbxLayeredTexture::Create(m_manager, "Second");
            stack->RootProperty.ConnectSrcObject(MakeTexture("a.png"));
            second->RootProperty.ConnectSrcObject(MakeTexture("b.png"));
            paint->Diffuse.ConnectSrcObject(stack);
            // Each layered texture holds one image, and their order on the channel decides the
            // layer: the first goes with the mesh's layer 0, the second with layer 1.
            paint->Diffuse.ConnectSrcObject(second);
        } else {
            paint->Diffuse.ConnectSrcObject(MakeTexture("a.png"));
            paint->Specular.ConnectSrcObject(MakeTexture("shine.png"));
        }
        KFbxMesh* mesh = AddTexturedMesh(adapter.GetScene(), "Car", paint);
        // The second layer's u values are shifted by 1, which the offsets in the table rely on to
        // tell which layer a unit was filled from.
        AddUVs(mesh, 1);
        if (c.layered) {
            auto* materials = KFbxLayerElementMaterial::Create(mesh, "");
            materials->SetMappingMode(E::MappingAllSame);
            materials->SetReferenceMode(E::ReferenceIndexToDirect);
            materials->GetIndexArray().Add(0);
            // In the layered case the second layer names the material too. In the others it has
            // only coordinates, and whether those are used depends on the preference alone.
            mesh->GetLayer(1)->SetMaterials(materials);
        }
        ASSERT_TRUE(adapter.ConvertScene());
        auto* car = dynamic_cast<TriMesh*>(Submesh(adapter.GetRoot(), "Car", 0));
        ASSERT_NE(car, nullptr);
        const std::vector<TextureAtom*> atoms = Atoms(car);
        ASSERT_EQ(atoms.size(), c.images.size());
        VertexBuffer* vb = car->GetVertices();
        // No coordinate unit beyond the last atom: coordinates that no texture reads are not put
        // into the vertices.
        EXPECT_FALSE(vb->GetAttributes().HasTCoord(int(atoms.size())));
        for (size_t i = 0; i < atoms.size(); ++i) {
            EXPECT_EQ(atoms[i]->ImageName, c.images[i]);
            EXPECT_EQ(atoms[i]->CoordUnit, int(i));
            // For a vertex at x = 2, a unit filled from layer 0 must hold u = 2 and one filled
            // from layer 1 must hold u = 3.
            for (int v = 0; v < vb->GetVertexQuantity(); ++v)
                EXPECT_FLOAT_EQ(vb->TCoord(int(i), v)[0], vb->Position3(v)[0] + c.offsets[i]);
        }
    }
}

TEST_F(FbxTextureTest, PropertyNamedNormalMapsShareTheUnitBeforeThem) {
    for (bool diffuse : {true, false}) {
        SCOPED_TRACE(diffuse);
        FbxAdapter adapter(m_dir / "named.fbx", false);
        KFbxSurfaceLambert* plain = KFbxSurfaceLambert::Create(m_manager, "Plain");
        if (diffuse) plain->Diffuse.ConnectSrcObject(MakeTexture("base.png"));
        KFbxMesh* mesh = AddTexturedMesh(adapter.GetScene(), "Wall", plain);
        // On the node: the mesh's triangulation makes a new mesh.
        KFbxProperty named = KFbxProperty::Create(mesh->GetNode(), DTEnum, "normalmap");
        // The image is named by an entry of the enum property, not by a texture object, so there
        // is no texture connection for the material's channels to find.
        named.AddEnumValue("bumps.png");
        ASSERT_TRUE(adapter.ConvertScene());
        const std::vector<TextureAtom*> atoms = Atoms(Submesh(adapter.GetRoot(), "Wall", 0));
        // With no texture before it there is no coordinate unit to share, and the named normal map
        // is then left out altogether.
        if (!diffuse) {
            EXPECT_TRUE(atoms.empty());
            continue;
        }
        ASSERT_EQ(atoms.size(), 2u);
        EXPECT_TRUE(atoms[1]->IsExactly(BumpAtom::TYPE));
        EXPECT_EQ(atoms[1]->ImageName, "bumps.png");
        // Unit 0 and not 1: unlike the textures on channels, the named map reads the coordinates
        // of the diffuse texture.
        EXPECT_EQ(atoms[1]->CoordUnit, 0);
    }
}

// ---- Bindings and shared states -----------------------------------------------------------

TEST_F(FbxAdapterTest, BindingsCarryTheNodesDisplay) {
    FbxAdapter adapter(m_dir / "bound.fbx", false);
    const struct {
        const char* name;
        // A node is shown only at full visibility. There is no half-hidden state in the engine, so
        // 0.5 hides it just as 0 does.
        double visibility;
        int shading;
        bool hidden;
    } cases[] = {{"Full", 1.0, 0, false},
                 {"Half", 0.5, 0, true},
                 {"None", 0.0, 0, true},
                 {"Wire", 1.0, 1, false}};
    for (const auto& c : cases) {
        KFbxNode* node = KFbxNode::Create(m_manager, c.name);
        node->SetNodeAttribute(KFbxNull::Create(m_manager, ""));
        node->Visibility.Set(&c.visibility, eFbxNumber);
        // Shading mode 1 asks for wireframe and gives the object a state of its own, named after
        // the node with "_WS". Mode 0 adds none.
        node->SetShading(c.shading);
        adapter.GetScene()->GetRootNode()->AddChild(node);
    }
    ASSERT_TRUE(adapter.ConvertScene());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spatial* spatial = Find(adapter.GetRoot(), c.name);
        ASSERT_NE(spatial, nullptr);
        EXPECT_EQ(spatial->Culling, c.hidden ? Spatial::CULL_ALWAYS : Spatial::CULL_DYNAMIC);
        EXPECT_EQ(spatial->Visibility, c.hidden ? Spatial::VM_HIDDEN : Spatial::VM_VISIBLE);
        GlobalState* wire = spatial->GetGlobalState(GlobalState::WIREFRAME);
        ASSERT_EQ(wire != nullptr, c.shading == 1);
        if (wire) {
            EXPECT_EQ(wire->GetName(), std::string(c.name) + "_WS");
        }
        // The adapter keeps a map in each direction. Going from the engine object to its source
        // and back must end where it began.
        KFbxObject* source = adapter.GetSource(spatial);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(adapter.GetConverted(source), spatial);
    }
    // A second binding of a toolkit object keeps the first in the toolkit-to-engine map.
    KFbxObject* key = adapter.GetSource(Find(adapter.GetRoot(), "Full"));
    ObjectPointer<Node> other = new Node;
    // Two engine objects now have one source. The way back from the new object leads to the key,
    // while the way from the key still leads to the first object, so what was linked through it
    // earlier does not move.
    adapter.BindConvertedObject(other, key, KFbxNode::Create(m_manager, "Other"));
    EXPECT_EQ(adapter.GetConverted(key), Find(adapter.GetRoot(), "Full"));
    EXPECT_EQ(adapter.GetSource(other), key);
}

TEST_F(FbxAdapterTest, AlphaStatesAreSharedByKeyWhileEqual) {
    FbxAdapter adapter(m_dir / "alpha.fbx", false);
    ObjectPointer<Node> meshes[4] = {new Node, new Node, new Node, new Node};
    // The order matters. The first state is taken up under "Glass" and the second equals it and
    // shares it. The third differs, so it needs another state under the same key, and the fourth
    // must find that later one.
    const bool blend[4] = {true, true, false, false};
    for (int i = 0; i < 4; ++i) {
        ObjectPointer<AlphaState> state = new AlphaState;
        state->BlendEnabled = blend[i];
        adapter.AttachSharedAlphaState(meshes[i], state, "Glass");
        // The mesh does not get the state object passed in, not even for the first of its key, so
        // a caller cannot change the shared state through the one it handed over.
        EXPECT_NE(meshes[i]->GetGlobalState(GlobalState::ALPHA), state.Get()) << i;
    }
    auto alpha = [&](int i) { return meshes[i]->GetGlobalState(GlobalState::ALPHA); };
    EXPECT_EQ(alpha(0), alpha(1));
    EXPECT_NE(alpha(2), alpha(1));
    EXPECT_EQ(alpha(3), alpha(2));
    // The shared state has the third one's setting, so a differing state is kept as it is and not
    // swapped for the one already known under the key.
    EXPECT_FALSE(static_cast<AlphaState*>(alpha(2))->BlendEnabled);
}

}  // namespace
}  // namespace QOR
