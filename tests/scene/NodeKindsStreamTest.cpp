// Records of the node and primitive kinds: the reference files of make_scene_golden.py
// (kinds.qors reproduced byte for byte, the older layouts of triangles and level-of-detail
// nodes read with their defaults and repairs), exact sizes of default and populated
// objects, clones and dumps.
#include <gtest/gtest.h>

#include <cfloat>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Bone.h"
#include "scene/Bound.h"
#include "scene/BoxBV.h"
#include "scene/CameraNode.h"
#include "scene/DlodNode.h"
#include "scene/LightNode.h"
#include "scene/SkyBoxBackground.h"
#include "scene/StandardMesh.h"
#include "scene/SwitchNode.h"
#include "scene/TriFan.h"
#include "scene/TriStrip.h"
#include "support/RecordBytes.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

// Saves, loads, clones and dumps the node and primitive kinds and compares the results with
// reference files under this folder. KindsScene builds one graph holding each kind; the writer
// must turn it into the bytes of kinds.qors, and the reader must bring those bytes back to the
// same graph. Files of earlier versions check the values that loading fills in or corrects. The
// sample functions and constants register a default and a populated object per kind for a separate
// check. Tests reach the children by index, so they depend on the order in which KindsScene
// attaches them.
const std::string kGolden = std::string(QOR_TEST_SOURCE_DIR) + "/data/scene/";

std::string ReadFile(const std::string& path) { return Test::ReadFileBytes(path); }

// The bytes of a current-version file of the top-level objects; empty when the save fails
// (a record whose bytes differ from its computed size fails it).
std::string SaveBytes(std::initializer_list<Object*> objects) { return Test::SaveFile(objects); }

// Stream samples of the node and primitive kinds, for the check over the factory table.
template <class T> void FillWithTriangleBuffers(T& geometry) {
    Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetNChannels(3);
    geometry.SetVertices(new VertexBuffer(attributes, 5));
    geometry.SetIndices(new IndexBuffer(6));
    geometry.SetName("shape");
    geometry.Local.SetTranslate(Vector3f(1, 2, 3));
}
QOR_STREAM_SAMPLE(TriMesh) { FillWithTriangleBuffers(object); }
QOR_STREAM_SAMPLE(TriFan) { FillWithTriangleBuffers(object); }
QOR_STREAM_SAMPLE(TriStrip) { FillWithTriangleBuffers(object); }
// Bound gets a pair of functions instead of the sample macro, because its box goes in through the
// constructor, while the macro's body fills an object that already exists.
ObjectPointer<Bound> DefaultBound() { return new Bound; }
ObjectPointer<Bound> PopulatedBound() {
    // The three extents differ, so two of them swapped in the record would change the object that
    // comes back.
    ObjectPointer<Bound> bound = new Bound(
        Box3f(Vector3f(1, 2, 3), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), 1, 2, 3));
    bound->SetName("region");
    return bound;
}
// The initialiser does the work: it registers the two functions during static initialisation.
// Nothing reads the constant afterwards, hence maybe_unused.
[[maybe_unused]] const bool g_boundSample =
    Test::RegisterStreamSample<Bound>(&DefaultBound, &PopulatedBound);
QOR_STREAM_SAMPLE(Bone) {
    object.SetName("bone");
    object.Local.SetTranslate(Vector3f(0, 2, 0));
    object.AttachChild(new Bone("tip"));
}
QOR_STREAM_SAMPLE(SkyBoxBackground) { object.SetName("stars"); }
// Slot 0 is empty and the active index is 1, so the record has to carry a null child and keep the
// position of the one after it.
QOR_STREAM_SAMPLE(SwitchNode) {
    object.SetChild(0, nullptr);
    object.SetChild(1, new Node);
    object.SetActiveChild(1);
}
// The children come first, since amounts are addressed by child slot. Both amounts, 10 and 100,
// lie within the range 0 to 100, so loading has no reason to spread them again.
QOR_STREAM_SAMPLE(DlodNode) {
    object.SetChild(0, new Node);
    object.SetChild(1, nullptr);
    object.ModelCenter = Vector3f(1, 2, 3);
    object.SetSelectMode(DlodNode::SM_DISTANCE);
    object.SetMinMax(0, 100);
    object.SetAmount(0, 10);
    object.SetAmount(1, 100);
}
ObjectPointer<CameraNode> DefaultCameraNode() { return new CameraNode; }
ObjectPointer<CameraNode> PopulatedCameraNode() {
    ObjectPointer<Camera> camera = new Camera(true);
    camera->SetFrame(Vector3f(1, 2, 3), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    return new CameraNode(camera);
}
[[maybe_unused]] const bool g_cameraNodeSample =
    Test::RegisterStreamSample<CameraNode>(&DefaultCameraNode, &PopulatedCameraNode);
ObjectPointer<LightNode> DefaultLightNode() { return new LightNode; }
ObjectPointer<LightNode> PopulatedLightNode() { return new LightNode(new Light(Light::LT_SPOT)); }
[[maybe_unused]] const bool g_lightNodeSample =
    Test::RegisterStreamSample<LightNode>(&DefaultLightNode, &PopulatedLightNode);

class NodeKindsStreamTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// The graph of kinds.qors.
ObjectPointer<Node> KindsScene() {
    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    ObjectPointer<SkyBackground> sky = new SkyBoxBackground("stars");
    sky->SetName("sky");
    root->SetSkyBackground(sky);
    // Hands back the pointer it was given, as a Spatial*, so that a node can be created, named and
    // attached in one expression.
    auto named = [](Spatial* spatial, const char* name) {
        spatial->SetName(name);
        return spatial;
    };
    // The attach order fixes both the bytes of the saved file and the indices the tests use: 0 is
    // the mesh, 4 the eye, 7 the switch and 8 the level-of-detail node.
    root->AttachChild(named(new TriMesh, "mesh"));
    root->AttachChild(named(new TriFan, "fan"));
    root->AttachChild(named(new TriStrip, "strip"));
    root->AttachChild(named(new Bound, "bound"));
    ObjectPointer<Camera> camera = new Camera(true);
    camera->SetFrame(Vector3f(1, 2, 3), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    camera->SetFrustumExtents(-3, 3, -2, 2, -5, 5);
    root->AttachChild(named(new CameraNode(camera), "eye"));
    root->AttachChild(named(new LightNode, "lamp"));
    root->AttachChild(named(new Bone, "bone"));
    ObjectPointer<SwitchNode> switchNode = new SwitchNode;
    switchNode->SetChild(0, nullptr);
    switchNode->SetChild(1, named(new Node, "inner"));
    switchNode->SetActiveChild(1);
    root->AttachChild(named(switchNode, "switch"));
    ObjectPointer<DlodNode> lod = new DlodNode;
    // Null children still make two levels, which gives amounts 0 and 1 their slots.
    lod->SetChild(0, nullptr);
    lod->SetChild(1, nullptr);
    lod->ModelCenter = Vector3f(1, 2, 3);
    lod->SetSelectMode(DlodNode::SM_DISTANCE);
    lod->SetMinMax(0, 100);
    lod->SetAmount(0, 10);
    lod->SetAmount(1, 100);
    root->AttachChild(named(lod, "lod"));
    return root;
}

TEST_F(NodeKindsStreamTest, TheWriterReproducesTheReferenceFile) {
    const ObjectPointer<Node> root = KindsScene();
    const std::string expected = ReadFile(kGolden + "kinds.qors");
    // A failed save also returns an empty string, so without this check an unreadable reference
    // file could compare equal to it.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(SaveBytes({root.Get()}), expected);
}

TEST_F(NodeKindsStreamTest, TheReferenceFileLoadsEveryKindAndSavesAgainUnchanged) {
    Stream stream;
    ASSERT_TRUE(stream.LoadFile(kGolden + "kinds.qors"));
    auto* root = DynamicCast<Node>(stream.GetObjectAt(0));
    ASSERT_NE(root, nullptr);
    const char* kinds[] = {"QOR.TriMesh", "QOR.TriFan",     "QOR.TriStrip",
                           "QOR.Bound",   "QOR.CameraNode", "QOR.LightNode",
                           "QOR.Bone",    "QOR.SwitchNode", "QOR.DlodNode"};
    // The count is asserted first, as the loop dereferences nine children without checking them.
    ASSERT_EQ(root->GetQuantity(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_STREQ(root->GetChild(i)->GetType()->GetName(), kinds[i]);
    auto* sky = DynamicCast<SkyBoxBackground>(root->GetSkyBackground());
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetImageName(), "stars");
    EXPECT_EQ(sky->GetSkyType(), SkyBackground::ST_BOX);
    EXPECT_EQ(DynamicCast<TriMesh>(root->GetChild(0))->GetGeometryType(), Geometry::GT_TRIMESH);
    EXPECT_EQ(DynamicCast<TriFan>(root->GetChild(1))->GetGeometryType(), Geometry::GT_TRIFAN);
    EXPECT_EQ(DynamicCast<TriStrip>(root->GetChild(2))->GetGeometryType(), Geometry::GT_TRISTRIP);
    auto* eye = DynamicCast<CameraNode>(root->GetChild(4));
    ASSERT_TRUE(eye && eye->GetCamera());
    EXPECT_EQ(eye->GetCamera()->GetLocation(), Vector3f(1, 2, 3));
    // The placement travels in the scene object's own record.
    EXPECT_EQ(eye->Local.GetTranslate(), Vector3f(1, 2, 3));
    // The lamp was built without a light, and the null link has to come back as null, not as a
    // default light.
    EXPECT_EQ(DynamicCast<LightNode>(root->GetChild(5))->GetLight(), nullptr);
    auto* choice = DynamicCast<SwitchNode>(root->GetChild(7));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->GetActiveChild(), 1);
    EXPECT_EQ(choice->GetChild(1)->GetName(), "inner");
    auto* lod = DynamicCast<DlodNode>(root->GetChild(8));
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->GetAmount(1), 100.0f);
    EXPECT_EQ(lod->ModelCenter, Vector3f(1, 2, 3));
    // Saving the loaded graph must give the same bytes again, which catches anything the reader
    // dropped or altered that the checks above do not look at.
    EXPECT_EQ(SaveBytes({root}), ReadFile(kGolden + "kinds.qors"));
}

TEST_F(NodeKindsStreamTest, ASaveThatFailsLeavesTheFileAtItsPathAsItWas) {
    // Records loaded from an older version and written without taking the current one do not
    // fill the room computed for them (the level-of-detail record grew): the save fails before
    // the file is touched.
    QOR::Test::TempDir dir;
    const std::string path = dir / "scene.qors";
    {
        std::ofstream out(path, std::ios::binary);
        // Four known bytes stand in for an earlier file, so that any write by the failing save
        // would show.
        out << "kept";
    }
    Stream older;
    ASSERT_TRUE(older.LoadFile(kGolden + "kinds_v4_10.qors"));
    EXPECT_FALSE(older.SaveFile(path));
    EXPECT_EQ(ReadFile(path), "kept");
    // From here on the computed sizes and the written layout belong to the same version, so the
    // same objects now save.
    older.SetVersion(StreamVersion());
    EXPECT_TRUE(older.SaveFile(path));
    EXPECT_NE(ReadFile(path), "kept");
}

TEST_F(NodeKindsStreamTest, OlderRecordsKeepTheirDefaultsAndRepairTheirAmounts) {
    {
        Stream stream;
        ASSERT_TRUE(stream.LoadFile(kGolden + "kinds_v4_05.qors"));
        auto* mesh = DynamicCast<TriMesh>(stream.GetObjectAt(0));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetTangentUnit(), -1);
    }
    {
        Stream stream;
        ASSERT_TRUE(stream.LoadFile(kGolden + "kinds_v4_10.qors"));
        auto* lod = DynamicCast<DlodNode>(stream.GetObjectAt(0));
        ASSERT_NE(lod, nullptr);
        EXPECT_EQ(lod->GetSelectMode(), DlodNode::SM_DISTANCE);
        EXPECT_EQ(lod->GetModelMinDistance(1), 2.0f);
        EXPECT_EQ(lod->GetWorldMinDistance(1), 6.0f);
        EXPECT_EQ(lod->GetModelMaxDistance(0), 10.0f);
        EXPECT_EQ(lod->GetWorldMaxDistance(1), 60.0f);
        EXPECT_EQ(lod->GetMin(), 0.0f);
        EXPECT_EQ(lod->GetMax(), 30.0f);
        EXPECT_EQ(lod->GetAmount(0), 10.0f);
        EXPECT_EQ(lod->GetAmount(1), 30.0f);
        EXPECT_EQ(lod->GetDiskUsed(StreamVersion(4, 10)),
                  lod->SwitchNode::GetDiskUsed(StreamVersion(4, 10)) + 20 + 4 * 8);
    }
    {
        Stream stream;
        ASSERT_TRUE(stream.LoadFile(kGolden + "kinds_v4_11.qors"));
        auto* lod = DynamicCast<DlodNode>(stream.GetObjectAt(0));
        ASSERT_NE(lod, nullptr);
        // The expected value is 2^-23, the float epsilon: the first amount comes back just above
        // zero, not as zero.
        EXPECT_EQ(lod->GetAmount(0), 1.1920929e-7f);
        EXPECT_EQ(lod->GetAmount(1), 100.0f);
    }
    // A level without an amount gets FLT_MAX, and amounts that Min and Max cut into are
    // spread again: the k-th entry at Min + (1/2 + ... + 1/2^k of the finite ones) x span.
    ObjectPointer<DlodNode> lod = new DlodNode;
    // With Min 10 and Max 20, the amounts 5 and 50 both fall outside. The span is 10, so they
    // become 10 + 0.5 x 10 = 15 and 10 + 0.75 x 10 = 17.5. Levels 2 and 3 are given no amount and
    // read FLT_MAX.
    for (int i = 0; i < 4; ++i) lod->SetChild(i, nullptr);
    lod->SetMinMax(10, 20);
    lod->SetAmount(0, 5);
    lod->SetAmount(1, 50);
    const auto reloaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({lod.Get()}));
    ASSERT_EQ(reloaded.size(), 1u);
    auto* loaded = DynamicCast<DlodNode>(reloaded[0].Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetAmount(0), 15.0f);
    EXPECT_EQ(loaded->GetAmount(1), 17.5f);
    EXPECT_EQ(loaded->GetAmount(2), FLT_MAX);
    EXPECT_EQ(loaded->GetAmount(3), FLT_MAX);
}

TEST_F(NodeKindsStreamTest, EveryKindSavesInExactlyItsComputedSize) {
    Attributes attributes;
    attributes.SetPChannels(3);
    attributes.SetNChannels(3);
    attributes.SetTChannels(0, 2);
    StandardMesh generator(attributes);
    ObjectPointer<TriMesh> sphere = generator.Sphere(6, 8, 1);
    // Tangents for unit 0 are built on the texture coordinates that the attributes above ask for.
    // Asserted, because otherwise the sphere's record would be saved without the tangents it is
    // here to cover.
    ASSERT_TRUE(sphere->EnsureTangents(0));
    ObjectPointer<LightNode> lamp = new LightNode(new Light(Light::LT_SPOT));
    lamp->AttachChild(new Bone("bone"));
    ObjectPointer<DlodNode> lod = new DlodNode;
    lod->AttachChild(generator.Box(1, 1, 1, false));
    lod->SetAmount(0, 3);
    lod->SetModelDistance(0, 1, 2);
    ObjectPointer<SwitchNode> choice = new SwitchNode;
    choice->AttachChild(new Bound(Box3f()));
    // The image name makes the record's length vary, so a long one tests that its size is computed
    // from the text.
    const ObjectPointer<SkyBackground> sky = new SkyBoxBackground("a rather long image name");
    sky->SetName("sky");
    // Fresh objects come first, then populated ones. The vector's pointers keep the fresh objects
    // and the root returned by KindsScene alive once the temporaries of this statement are gone.
    const std::vector<ObjectPointer<Object>> objects = {
        new TriMesh,   new TriFan, new TriStrip,   new Bound,    new CameraNode,
        new LightNode, new Bone,   new SwitchNode, new DlodNode, sphere.Get(),
        lamp.Get(),    lod.Get(),  choice.Get(),   sky.Get(),    KindsScene().Get()};
    for (const ObjectPointer<Object>& object : objects) {
        SCOPED_TRACE(object->GetType()->GetName());
        EXPECT_FALSE(SaveBytes({object.Get()}).empty());
    }
}

TEST_F(NodeKindsStreamTest, ClonesKeepTheKindsState) {
    const ObjectPointer<Node> root = KindsScene();
    root->UpdateGS();
    ObjectPointer<Object> clone;
    Object::Clone(root, clone);
    auto* copy = DynamicCast<Node>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(DynamicCast<SwitchNode>(copy->GetChild(7))->GetActiveChild(), 1);
    auto* lod = DynamicCast<DlodNode>(copy->GetChild(8));
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->GetAmount(0), 10.0f);
    EXPECT_EQ(lod->GetMax(), 100.0f);
    EXPECT_EQ(lod->ModelCenter, Vector3f(1, 2, 3));
    auto* bone = DynamicCast<Bone>(copy->GetChild(6));
    ASSERT_NE(bone, nullptr);
    // The two bones must not share a helper, so the clone needs one of its own. The sky background
    // below is the opposite case: original and clone point to the same object.
    EXPECT_NE(bone->GetHelper(true), DynamicCast<Bone>(root->GetChild(6))->GetHelper(true));
    EXPECT_EQ(copy->GetSkyBackground(), root->GetSkyBackground());
    EXPECT_STREQ(copy->GetChild(1)->GetType()->GetName(), "QOR.TriFan");
    EXPECT_STREQ(copy->GetChild(3)->GetType()->GetName(), "QOR.Bound");
}

// The tree's lines as one text (titles and lines, children indented).
std::string Dump(const Object& object) { return object.SaveStrings()->ToText(); }

TEST_F(NodeKindsStreamTest, DumpsNameTheirPartsAndStayInRange) {
    const ObjectPointer<SkyBackground> sky = new SkyBoxBackground("stars");
    const std::string skyText = Dump(*sky);
    // The sky has no name, so the brackets are empty; a result of 0 means that the text starts
    // with this line.
    EXPECT_EQ(skyText.rfind("QOR.SkyBoxBackground <>\n", 0), 0u) << skyText;
    // The base class's part appears as a child of the first line, indented by two spaces.
    EXPECT_NE(skyText.find("  QOR.SkyBackground <>\n  skyType BOX\n"), std::string::npos)
        << skyText;
    // A sky type only a file can bring has no name: its number is shown.
    const std::string file = ReadFile(kGolden + "kinds.qors");
    std::string odd = file;
    // The image name as stored: a 4-byte length, lowest byte first, then the characters. The
    // explicit 9 is needed because the zeros in the length would otherwise end the literal after
    // its first byte.
    const std::string record = std::string("\x05\x00\x00\x00stars", 9);
    const size_t at = odd.find(record);
    ASSERT_NE(at, std::string::npos);
    // The sky type is the 4-byte integer right before the image name, and its lowest byte comes
    // first, so this turns the type into 7. Replacing a byte in place leaves the sizes in the file
    // valid.
    odd[at - 4] = 7;
    Stream stream;
    // Load is given the data after the label, so both the pointer and the size skip LABEL_LENGTH.
    ASSERT_TRUE(stream.Load(odd.data() + StreamVersion::LABEL_LENGTH,
                            uint32_t(odd.size() - StreamVersion::LABEL_LENGTH)));
    auto* root = DynamicCast<Node>(stream.GetObjectAt(0));
    ASSERT_TRUE(root && root->GetSkyBackground());
    EXPECT_NE(Dump(*root->GetSkyBackground()).find("skyType 7"), std::string::npos);

    ObjectPointer<Node> kinds = KindsScene();
    const std::string text = Dump(*kinds);
    // Parts of lines are enough here: each entry has to occur somewhere in the dump, whatever its
    // indentation and whatever values follow it.
    for (const char* line :
         {"QOR.TriMesh <mesh>", "tangents = -1", "QOR.SwitchNode <switch>", "active = 1",
          "QOR.DlodNode <lod>", "selectMode = 0", "model lod center =", "model min dist",
          "QOR.CameraNode <eye>", "QOR.Bone <bone>", "QOR.Bound <bound>", "QOR.TriFan <fan>"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace QOR
