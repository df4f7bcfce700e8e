// The FBX 6 writer: scenes built here written in ASCII, binary and protected form read back
// through the FBX 6 reader; the ASCII layout (section order, definition counts against the
// objects written, connections that name written objects only); the failures a caller sees;
// and the scene left as it was before the write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxGeometryWeightedMap.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSubdiv.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxWeightTable.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraStereo.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxVideo.h"
#include "support/FbxFbx7Scenes.h"
#include "support/FbxSampleScenes.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxTest;

// A user-defined animatable integer with its limits.
KFbxProperty LimitedInteger(KFbxObject* owner, const char* name, int value, int minimum,
                            int maximum) {
    // Builds the property on the owner, marks it, sets the value, then the limits. In the ASCII
    // text the two flags and the numbers stand side by side: a "Level" of 5 with limits 1 and 9 is
    // expected as "AU",5,1,9, while a property marked only UserDefined is expected as "U".
    KFbxProperty property = KFbxProperty::Create(owner, DTInteger, name, "");
    property.ModifyFlag(PropertyFlag::Animatable, true);
    property.ModifyFlag(PropertyFlag::UserDefined, true);
    // The value goes in through its address together with a type code, so the code has to match
    // the C++ type behind the pointer: eFbxInteger for int here, eFbxNumber for double in
    // BuildScene.
    property.Set(&value, eFbxInteger);
    property.SetMinLimit(minimum);
    property.SetMaxLimit(maximum);
    return property;
}

// Root -> Body (null, user properties) -> Arm (skeleton limb); Root -> Eye (camera);
// Root -> Lamp (light).
KFbxScene* BuildScene(KFbxSdkManager* manager) {
    // Nodes and attributes are created with the manager and enter the scene only by being attached
    // below its root node. Several tests count on the shape built here: four nodes besides the
    // root, and Body as the root's child 0.
    KFbxScene* scene = KFbxScene::Create(manager, "Stage");
    KFbxNode* body = KFbxNode::Create(manager, "Body");
    body->SetNodeAttribute(KFbxNull::Create(manager, "BodyNull"));
    body->SetShading(4);
    LimitedInteger(body, "Level", 5, 1, 9);
    // Counterpart to Level: a number with the same flags but no limits. It lets tests check that
    // limits are neither written nor read back where none were set.
    KFbxProperty free = KFbxProperty::Create(body, DTNumber, "Free", "");
    free.ModifyFlag(PropertyFlag::Animatable, true);
    free.ModifyFlag(PropertyFlag::UserDefined, true);
    const double value = 2.5;
    free.Set(&value, eFbxNumber);
    KFbxProperty mood = KFbxProperty::Create(body, DTEnum, "Mood", "");
    // Animatable is not set on this one, so its flags are expected in the text as "U" instead of
    // "AU". Its items are expected joined by a tilde, as "calm~wild", after the index.
    mood.ModifyFlag(PropertyFlag::UserDefined, true);
    mood.AddEnumValue("calm");
    mood.AddEnumValue("wild");
    // Index 1 is the second item. A value that fell back to the first item on the way through the
    // file would therefore show.
    const int wild = 1;
    mood.Set(&wild, eFbxEnum);
    KFbxNode* arm = KFbxNode::Create(manager, "Arm");
    KFbxSkeleton* limb = KFbxSkeleton::Create(manager, "ArmBone");
    limb->SetSkeletonType(1);
    arm->SetNodeAttribute(limb);
    body->AddChild(arm);
    KFbxNode* eye = KFbxNode::Create(manager, "Eye");
    eye->SetNodeAttribute(KFbxCamera::Create(manager, "EyeCam"));
    KFbxNode* lamp = KFbxNode::Create(manager, "Lamp");
    lamp->SetNodeAttribute(KFbxLight::Create(manager, "LampLight"));
    // Order matters: Body comes first, and tests fetch it with GetRootNode()->GetChild(0) instead
    // of by name.
    for (KFbxNode* node : {body, eye, lamp}) scene->GetRootNode()->AddChild(node);
    return scene;
}

// Turns a node and its descendants into one string, so two hierarchies can be compared with a
// single equality. A node A with attribute type 3 and one plain child B gives "A<3>(B() )". Names,
// attribute types and child order are covered; transforms, properties and attribute names are not,
// and tests that care about those check them separately.
std::string Tree(const KFbxNode* node) {
    std::string out = node->GetName();
    // A node without an attribute gets no angle brackets, so an attribute lost or gained on the
    // way through a file changes the string.
    if (const KFbxNodeAttribute* attribute = node->GetNodeAttribute())
        out += "<" + std::to_string(attribute->GetAttributeType()) + ">";
    out += "(";
    for (int i = 0; i < node->GetChildCount(); ++i) out += Tree(node->GetChild(i)) + " ";
    return out + ")";
}

// Value-parameterized fixture: the int is the writer's file mode, and the TEST_P bodies run once
// for each mode listed in the instantiation at the end. Write and Read make a new writer or reader
// per call, so what passes between them is the file alone.
class KFbxWriterFbx6Test : public FbxTest, public ::testing::WithParamInterface<int> {
protected:
    // Writes the scene with a writer of the mode (the test's parameter unless given).
    bool Write(KFbxDocument* document, const std::string& path) {
        KFbxWriterFbx6 writer(manager, nullptr, GetParam(), 0);
        writer.SetIOSettings(KFbxIOSettings::Create(manager, "io"));
        if (!writer.FileCreate(path.c_str())) return false;
        const bool written = writer.Write(document);
        // An error ID of -1 means no error. It is checked apart from the return value, so a write
        // that returns true but leaves an error behind still fails the test.
        EXPECT_EQ(writer.GetLastErrorID(), -1) << writer.GetLastErrorString();
        // FileClose stands on the left of && on purpose: the file gets closed even when Write
        // failed. With the operands exchanged, a failed write would skip the close.
        return writer.FileClose() && written;
    }
    // Uses EXPECT instead of ASSERT because gtest's ASSERT macros return from a void function, and
    // this one returns a scene. After a failed open or read the caller still gets a scene,
    // possibly unfilled, and its own checks then fail as well.
    KFbxScene* Read(const std::string& path) {
        KFbxReaderFbx6 reader(manager, nullptr, 0);
        reader.SetIOSettings(KFbxIOSettings::Create(manager, "in"));
        EXPECT_TRUE(reader.FileOpen(path.c_str())) << reader.GetLastErrorString();
        KFbxScene* scene = KFbxScene::Create(manager, "");
        EXPECT_TRUE(reader.Read(scene)) << reader.GetLastErrorString();
        reader.FileClose();
        return scene;
    }
};

TEST_P(KFbxWriterFbx6Test, SceneReadsBackWithHierarchyAttributesAndProperties) {
    TempDir dir;
    KFbxScene* scene = BuildScene(manager);
    const std::string path = dir / "scene.fbx";
    ASSERT_TRUE(Write(scene, path));
    KFbxScene* read = Read(path);
    EXPECT_STREQ(read->GetName(), "Stage");
    // Compares names, attribute types and child order from the root down, the root's own name
    // included. What Tree leaves out, such as shading and properties, is checked one by one below.
    EXPECT_EQ(Tree(read->GetRootNode()), Tree(scene->GetRootNode()));
    const KFbxNode* body = read->GetRootNode()->FindChild("Body", false);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetShading(), 4);
    // Limits come back only where they were set, and are not the value.
    const KFbxProperty level = body->FindProperty("Level");
    ASSERT_TRUE(level.IsValid());
    EXPECT_EQ(level.GetIntValue(), 5);
    // Value 5, minimum 1 and maximum 9 are three different numbers, so a reader that mixed up
    // their places would be caught by one of these checks.
    EXPECT_TRUE(level.HasMinLimit());
    EXPECT_DOUBLE_EQ(level.GetMinLimit(), 1);
    EXPECT_DOUBLE_EQ(level.GetMaxLimit(), 9);
    const KFbxProperty free = body->FindProperty("Free");
    ASSERT_TRUE(free.IsValid());
    EXPECT_DOUBLE_EQ(free.GetDoubleValue(), 2.5);
    EXPECT_FALSE(free.HasMinLimit());
    EXPECT_FALSE(free.HasMaxLimit());
    const KFbxProperty mood = body->FindProperty("Mood");
    ASSERT_TRUE(mood.IsValid());
    // Must be an ASSERT: the next line asks for item 1, which exists only when both items came
    // back.
    ASSERT_EQ(mood.GetEnumCount(), 2);
    EXPECT_STREQ(mood.GetEnumValue(1), "wild");
    EXPECT_EQ(mood.GetIntValue(), 1);
    // The source scene keeps its limits as they were.
    const KFbxProperty sourceFree = scene->GetRootNode()->GetChild(0)->FindProperty("Free");
    EXPECT_FALSE(sourceFree.HasMinLimit());
}

// A scene with a mesh, materials, textures, user data and a camera reads back with its tree.
TEST_P(KFbxWriterFbx6Test, RicherSceneReadsBackWithItsTree) {
    TempDir dir;
    KFbxScene* scene = QOR::Fbx::Test::BuildFbx7Scene(manager);
    const std::string path = dir / "rich.fbx";
    ASSERT_TRUE(Write(scene, path));
    KFbxScene* read = Read(path);
    // Only the tree is compared here. Mesh data, materials and textures are written and read, and
    // their errors would show through Write and Read, but their values are left to other tests.
    EXPECT_EQ(Tree(read->GetRootNode()), Tree(scene->GetRootNode()));
}

// Normals, binormals and tangents, direct and indexed, come back with their vectors and indices.
TEST_P(KFbxWriterFbx6Test, NormalBinormalAndTangentLayersReadBackEqual) {
    using E = KFbxLayerElement;
    TempDir dir;
    KFbxScene* scene = KFbxScene::Create(manager, "Vectors");
    KFbxMesh* mesh = KFbxMesh::Create(manager, "Quad");
    mesh->InitControlPoints(4);
    // Integer division and remainder lay the points on a unit square: 0 at (0,0), 1 at (0,1), 2 at
    // (1,0), 3 at (1,1). The polygon takes them as 0, 1, 3, 2 to run around the outline; in plain
    // order the edges would cross.
    for (int i = 0; i < 4; ++i) mesh->SetControlPointAt(KFbxVector4(i / 2, i % 2, 0), i);
    mesh->BeginPolygon(-1, -1, -1, false);
    for (int corner : {0, 1, 3, 2}) mesh->AddPolygon(corner);
    mesh->CreateLayer();
    KFbxLayer* layer = mesh->GetLayer(0);
    // Fills one layer element with four vectors that depend on base. Base 5 and i = 2 give (7, -5,
    // 0.5). The three kinds use bases 1, 5 and 9, so an element read back into the wrong slot
    // cannot match. The numbers are exact in binary, so going through text loses nothing. The
    // parameter is auto because the three element classes differ.
    auto fill = [](auto* element, E::EReferenceMode mode, double base) {
        // One entry per polygon corner: the mesh has a single quad, so four vectors, or four
        // indices, cover it.
        element->SetMappingMode(E::MappingByPolygonVertex);
        element->SetReferenceMode(mode);
        for (int i = 0; i < 4; ++i)
            element->GetDirectArray().Add(KFbxVector4(base + i, -base, 0.25 * i));
        // An indexed element also needs its index array. The order 3, 0, 2, 1 is deliberately not
        // 0, 1, 2, 3, so a writer or reader that resolved, sorted or rebuilt the indices would be
        // noticed.
        if (mode != E::ReferenceDirect)
            for (int index : {3, 0, 2, 1}) element->GetIndexArray().Add(index);
    };
    auto* normals = KFbxLayerElementNormal::Create(mesh, "n");
    fill(normals, E::ReferenceDirect, 1);
    layer->SetNormals(normals);
    auto* binormals = KFbxLayerElementBinormal::Create(mesh, "b");
    fill(binormals, E::ReferenceIndexToDirect, 5);
    layer->SetBinormals(binormals);
    auto* tangents = KFbxLayerElementTangent::Create(mesh, "t");
    fill(tangents, E::ReferenceIndexToDirect, 9);
    layer->SetTangents(tangents);
    KFbxNode* node = KFbxNode::Create(manager, "QuadNode");
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    const std::string path = dir / "vectors.fbx";
    ASSERT_TRUE(Write(scene, path));

    KFbxScene* read = Read(path);
    const KFbxNode* readNode = read->GetRootNode()->FindChild("QuadNode", false);
    ASSERT_NE(readNode, nullptr);
    const auto* readMesh = static_cast<const KFbxMesh*>(readNode->GetNodeAttribute());
    ASSERT_NE(readMesh, nullptr);
    const KFbxLayer* readLayer = readMesh->GetLayer(0);
    ASSERT_NE(readLayer, nullptr);
    // Checks one element against its source. The lambda returns nothing, which ASSERT needs, and a
    // failed ASSERT leaves only the lambda, so the other two elements are still checked.
    auto same = [](const KFbxLayerElementTemplate<KFbxVector4>* written,
                   const KFbxLayerElementTemplate<KFbxVector4>* back) {
        ASSERT_NE(back, nullptr) << written->GetName();
        EXPECT_STREQ(back->GetName(), written->GetName());
        EXPECT_EQ(back->GetMappingMode(), written->GetMappingMode());
        EXPECT_EQ(back->GetReferenceMode(), written->GetReferenceMode());
        // The counts have to agree before the loop, since the loop runs over the written count and
        // indexes both arrays with it.
        ASSERT_EQ(back->GetDirectArray().GetCount(), written->GetDirectArray().GetCount());
        // Compares x, y and z; the fourth component of the vector is left out of the comparison.
        for (int i = 0; i < written->GetDirectArray().GetCount(); ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_DOUBLE_EQ(back->GetDirectArray().GetAt(i).mData[c],
                                 written->GetDirectArray().GetAt(i).mData[c])
                    << written->GetName() << " " << i;
        // Applies to the direct normals too: no index was added to them, so none may turn up after
        // reading.
        ASSERT_EQ(back->GetIndexArray().GetCount(), written->GetIndexArray().GetCount());
        for (int i = 0; i < written->GetIndexArray().GetCount(); ++i)
            EXPECT_EQ(back->GetIndexArray().GetAt(i), written->GetIndexArray().GetAt(i));
    };
    same(normals, readLayer->GetNormals());
    same(binormals, readLayer->GetBinormals());
    same(tangents, readLayer->GetTangents());
}

TEST_P(KFbxWriterFbx6Test, WritingTheSameSceneAgainGivesTheSameBytes) {
    TempDir dir;
    KFbxScene* scene = BuildScene(manager);
    // Both writes use the same scene but a new writer each. Anything the first write left changed
    // in the scene, or any output that depends on memory addresses or other chance order, can show
    // up as a difference.
    ASSERT_TRUE(Write(scene, dir / "first.fbx"));
    ASSERT_TRUE(Write(scene, dir / "second.fbx"));
    std::string first = TempDir::Read(dir / "first.fbx");
    std::string second = TempDir::Read(dir / "second.fbx");
    ASSERT_FALSE(first.empty());
    // Only the ASCII form can have its time cut out by a text pattern. For the binary and
    // protected forms the check is limited to equal lengths.
    if (GetParam() != KFbxWriter::eAsciiFile) {
        // The creation time stands in fields of fixed sizes.
        EXPECT_EQ(first.size(), second.size());
    } else {
        // The creation time is the only difference allowed.
        const std::regex stamp("Year:[\\s\\S]*?Millisecond: [0-9]+\n");
        // The text from "Year:" to the end of the first "Millisecond:" line after it is cut from
        // both files before they are compared, so two writes at different moments still agree.
        EXPECT_EQ(std::regex_replace(first, stamp, ""), std::regex_replace(second, stamp, ""));
    }
}

// The top-level fields of an ASCII file in order, and the header fields of the objects
// section: a small reading of the text of our own.
struct AsciiLayout {
    // Names of the fields without indentation, in file order. Repeats are kept, so a section
    // written twice would show in the comparison.
    std::vector<std::string> mSections;
    // Count stated in the definitions, keyed by object type. Being a std::map it is sorted by type
    // name, so it says nothing about the order in the file.
    std::map<std::string, int> mDefinitionCounts;
    // Number of fields found directly inside the objects section, keyed by field name, to hold
    // against mDefinitionCounts.
    std::map<std::string, int> mObjectCounts;
    // The first quoted value of each object header, such as "Model::Body". As a set it merges
    // equal names, so how many objects there are has to be read from mObjectCounts.
    std::set<std::string> mObjectNames;
    // The quoted values of each Connect line in file order: the kind, then the connected object,
    // then its target. Body below the root gives "OO", "Model::Body", "Model::Scene".
    std::vector<std::vector<std::string>> mConnections;
};

// Collects the text between pairs of double quotes and drops the rest: the line for Level gives
// Level, Integer and AU, while 5,1,9 is lost. A line without quotes gives an empty list. Capture
// group 1 leaves the quotes out.
std::vector<std::string> QuotedValues(const std::string& line) {
    std::vector<std::string> values;
    const std::regex quoted("\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), quoted);
         it != std::sregex_iterator(); ++it)
        values.push_back((*it)[1]);
    return values;
}

// Reads line by line and relies on the writer's indentation of four spaces per level instead of
// counting braces. Two variables carry the state: section is the last top-level field, currentType
// the last ObjectType seen in the definitions. A change to the writer's indentation has to be
// followed here, or the tests built on this see empty tables.
AsciiLayout ReadLayout(const std::string& text) {
    AsciiLayout layout;
    std::istringstream lines(text);
    std::string line, section, currentType;
    while (std::getline(lines, line)) {
        // Empty lines and lines starting with a semicolon, the comments of the ASCII form, carry
        // no fields. A line without a colon, such as a closing brace, is dropped just below.
        if (line.empty() || line[0] == ';') continue;
        // The first colon ends the field name. In a line like Model: "Model::Body" the colons
        // inside the quotes come later and do no harm.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Cannot be npos, because the line is known to hold a colon. The number of leading spaces
        // tells the level: 0 is a section, 4 a direct member, 8 a field inside that member.
        const size_t indent = line.find_first_not_of(' ');
        const std::string name = line.substr(indent, colon - indent);
        // The section stays in force until the next field without indentation, so the lines in
        // between are read according to it.
        if (indent == 0) {
            section = name;
            layout.mSections.push_back(name);
        } else if (section == "Definitions" && indent == 4 && name == "ObjectType") {
            // at(0) throws when the header has no quoted type, which fails the test at once
            // instead of filing the next count under the previous type.
            currentType = QuotedValues(line).at(0);
        } else if (section == "Definitions" && indent == 8 && name == "Count") {
            // Indentation 8 picks the count inside an ObjectType block; a count standing directly
            // in the section would be at 4 and is passed over. std::stoi skips the space after the
            // colon.
            layout.mDefinitionCounts[currentType] = std::stoi(line.substr(colon + 1));
        } else if (section == "Objects" && indent == 4) {
            // Fields deeper inside an object are at 8 or more and are not counted, so a mesh held
            // in its model adds nothing here.
            ++layout.mObjectCounts[name];
            const std::vector<std::string> values = QuotedValues(line);
            if (!values.empty()) layout.mObjectNames.insert(values[0]);
        } else if (section == "Connections" && name == "Connect") {
            layout.mConnections.push_back(QuotedValues(line));
        }
    }
    return layout;
}

// Writes a scene in the mode with these settings; the writer's error when it fails.
int WriteWith(KFbxSdkManager* manager, KFbxDocument* document, const std::string& path, int mode,
              KFbxIOSettings* settings, bool& written) {
    // Returns the error ID, -1 for none, and passes the result of Write out through written. When
    // the file cannot be created, written keeps the caller's value. For that reason callers that
    // check it start it at the opposite of what they expect.
    KFbxWriterFbx6 writer(manager, nullptr, mode, 0);
    writer.SetIOSettings(settings);
    if (!writer.FileCreate(path.c_str())) return writer.GetLastErrorID();
    written = writer.Write(document);
    // Taken before FileClose, because closing can set an error of its own and would then hide the
    // one from the write.
    const int error = writer.GetLastErrorID();
    EXPECT_TRUE(writer.FileClose());
    return error;
}

// The scene written in ASCII with default settings, expected to succeed; the file's text.
std::string WriteAscii(KFbxSdkManager* manager, KFbxDocument* document, const std::string& path) {
    bool written = false;
    EXPECT_EQ(WriteWith(manager, document, path, KFbxWriter::eAsciiFile,
                        KFbxIOSettings::Create(manager, "io"), written),
              -1);
    EXPECT_TRUE(written);
    // The checks above do not stop the function, so after a failed write the caller still receives
    // whatever the file holds.
    return QOR::Test::TempDir::Read(path);
}

// The ASCII text of the document without the creation time.
std::string AsciiWithoutStamp(KFbxSdkManager* manager, KFbxDocument* document,
                              const std::string& path) {
    // The bracket [\s\S] matches line breaks as well, which a plain dot does not in this regex
    // grammar, and the time spans several lines. The lazy *? stops at the first Millisecond line;
    // a greedy match would run on to the last one in the text and swallow what lies between.
    const std::regex stamp("Year:[\\s\\S]*?Millisecond: [0-9]+\n");
    return std::regex_replace(WriteAscii(manager, document, path), stamp, "");
}

using KFbxWriterFbx6LayoutTest = FbxTest;

TEST_F(KFbxWriterFbx6LayoutTest, AsciiFileHasTheSectionOrderCountsAndConnectionsOfItsObjects) {
    TempDir dir;
    const std::string path = dir / "layout.fbx";
    const std::string text = WriteAscii(manager, BuildScene(manager), path);
    // Line ends have to be a bare LF on every platform, since the golden files are compared byte
    // for byte.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const AsciiLayout layout = ReadLayout(text);
    EXPECT_EQ(layout.mSections, (std::vector<std::string>{"FBXHeaderExtension", "Document",
                                                          "References", "Definitions", "Objects",
                                                          "Connections", "Takes", "Version5"}));
    // Every type counted has that many blocks; the root node has none.
    ASSERT_FALSE(layout.mDefinitionCounts.empty());
    // The map is sorted by name, so this is not about the first entry in the file. It says that
    // GlobalSettings is counted and that no type sorting before it, such as Deformer or Geometry,
    // is counted for this scene.
    EXPECT_EQ(layout.mDefinitionCounts.begin()->first, "GlobalSettings");
    // A type that is counted but has no block is looked up as 0, so it fails with its name in the
    // message instead of throwing from at().
    for (const auto& [type, count] : layout.mDefinitionCounts)
        EXPECT_EQ(layout.mObjectCounts.count(type) ? layout.mObjectCounts.at(type) : 0, count)
            << type;
    // Body, Arm, Eye and Lamp. The root node is not among them, since it is not written as a
    // model.
    EXPECT_EQ(layout.mDefinitionCounts.at("Model"), 4);
    // Connections name written objects (the root node as "Model::Scene"), and the attributes
    // inside models are not connected on their own.
    ASSERT_EQ(layout.mConnections.size(), 4u);
    // The four links are Body, Eye and Lamp to the root, and Arm to Body. Only the target may be
    // "Model::Scene": the root has no block of its own, so the source has to be a written object.
    for (const std::vector<std::string>& connect : layout.mConnections) {
        ASSERT_EQ(connect.size(), 3u);
        EXPECT_EQ(connect[0], "OO");
        EXPECT_TRUE(layout.mObjectNames.count(connect[1])) << connect[1];
        EXPECT_TRUE(connect[2] == "Model::Scene" || layout.mObjectNames.count(connect[2]))
            << connect[2];
    }
    // The user properties: limits where set, none where not, enumeration items joined.
    for (const char* expected : {"Property: \"Level\", \"Integer\", \"AU\",5,1,9\n",
                                 "Property: \"Free\", \"Number\", \"AU\",2.5\n",
                                 "Property: \"Mood\", \"enum\", \"U\",1, \"calm~wild\"\n",
                                 "Property: \"Size\", \"double\", \"N\",100\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

TEST_F(KFbxWriterFbx6LayoutTest, FailuresReturnFalseWithTheWritersError) {
    KFbxScene* scene = BuildScene(manager);
    {
        KFbxWriterFbx6 writer(manager, nullptr, KFbxWriter::eAsciiFile, 0);
        EXPECT_FALSE(writer.Write(nullptr));
        // This writer has no file open either, yet the error speaks of the document. The document
        // is therefore checked before the file, and this case fixes that order.
        EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eInvalidDocumentHandle);
    }
    {
        // No file open: the write fails and says so.
        KFbxWriterFbx6 writer(manager, nullptr, KFbxWriter::eAsciiFile, 0);
        EXPECT_FALSE(writer.Write(scene));
        EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotCreated);
        EXPECT_FALSE(writer.FileClose());
        // The failed close replaces the earlier eFileNotCreated with its own error, so each error
        // has to be read right after the call it belongs to.
        EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotOpened);
    }
    {
        TempDir dir;
        KFbxWriterFbx6 writer(manager, nullptr, KFbxWriter::eBinaryFile, 0);
        // Neither "missing" nor the folder inside it is created, so opening a file for writing
        // there has to fail.
        const std::string path = std::string(dir / "missing") + "/folder/x.fbx";
        EXPECT_FALSE(writer.FileCreate(path.c_str()));
        // Any error will do; only -1, which stands for none, is ruled out.
        EXPECT_NE(writer.GetLastErrorID(), -1);
        EXPECT_FALSE(writer.IsFileOpen());
    }
}

TEST_F(KFbxWriterFbx6LayoutTest, SceneIsAsBeforeAfterTheWrite) {
    TempDir dir;
    KFbxScene* scene = BuildScene(manager);
    // An unnamed attribute, two nodes of one name, an animation stack.
    KFbxNode* first = KFbxNode::Create(manager, "Twin");
    // Same name as the first twin. Connections in the file refer to objects by name, so the writer
    // has to tell the two apart there while both keep their name in the scene.
    KFbxNode* second = KFbxNode::Create(manager, "Twin");
    first->SetNodeAttribute(KFbxNull::Create(manager, ""));
    scene->GetRootNode()->AddChild(first);
    scene->GetRootNode()->AddChild(second);
    KFbxAnimStack* stack = KFbxAnimStack::CreateInContainer(scene, "Walk");
    KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(scene, "Base");
    stack->AddMember(layer);
    // Kept for comparison after the write, as the writer may change object flags on animation
    // objects while it works and has to put them back.
    const uint32_t stackFlags = stack->GetObjectFlagWord();
    // Tree does not include the attribute's name, nor say which node object bears which name, so
    // those are compared separately after the write.
    const std::string before = Tree(scene->GetRootNode());
    KFbxWriterFbx6 writer(manager, nullptr, KFbxWriter::eAsciiFile, 0);
    writer.SetIOSettings(KFbxIOSettings::Create(manager, "io"));
    const std::string path = dir / "again.fbx";
    ASSERT_TRUE(writer.FileCreate(path.c_str()));
    ASSERT_TRUE(writer.Write(scene)) << writer.GetLastErrorString();
    ASSERT_TRUE(writer.FileClose());
    EXPECT_EQ(Tree(scene->GetRootNode()), before);
    EXPECT_STREQ(first->GetName(), "Twin");
    EXPECT_STREQ(second->GetName(), "Twin");
    EXPECT_STREQ(first->GetNodeAttribute()->GetName(), "");
    EXPECT_EQ(stack->GetObjectFlagWord(), stackFlags);
    // In the file the twins are told apart and the attribute has its node's name.
    const std::string text = TempDir::Read(path);
    // The pattern stops before the closing quote, so the attribute may carry a suffix after its
    // node's name.
    EXPECT_NE(text.find("NodeAttributeName: \"NodeAttribute::Twin"), std::string::npos);
    const AsciiLayout layout = ReadLayout(text);
    // Four models from BuildScene and the two twins.
    EXPECT_EQ(layout.mObjectCounts.at("Model"), 6);
    // The set merges equal names, so this shows that the plain name is still in use by a twin;
    // that both were written is shown by the count of six above.
    EXPECT_EQ(layout.mObjectNames.count("Model::Twin"), 1u);
    EXPECT_NE(text.find("Take: \"Walk\""), std::string::npos);
}

// Two quads over six points, normals in two layers, a shape that moves one point and whose
// normal array is shorter than the base's.
KFbxNode* BuildMeshNode(KFbxSdkManager* manager) {
    using E = KFbxLayerElement;
    // Gives a node whose mesh covers the layer and shape code. The points are (0,0), (0,1), (1,0),
    // (1,1), (2,0), (2,1), so the quads 0,1,3,2 and 2,3,5,4 lie side by side and share the edge
    // from 2 to 3.
    KFbxMesh* mesh = KFbxMesh::Create(manager, "StripMesh");
    mesh->InitControlPoints(6);
    for (int i = 0; i < 6; ++i) mesh->SetControlPointAt(KFbxVector4(i / 2, i % 2, 0), i);
    for (const auto& quad : {std::vector<int>{0, 1, 3, 2}, std::vector<int>{2, 3, 5, 4}}) {
        mesh->BeginPolygon(-1, -1, -1, false);
        for (int corner : quad) mesh->AddPolygon(corner);
    }
    // Two layers, each with its own named normals, make the writer number both the elements and
    // the layers that refer to them. Six normals match six control points, as the mapping goes by
    // control point.
    for (int l = 0; l < 2; ++l) {
        mesh->CreateLayer();
        auto* normals = KFbxLayerElementNormal::Create(mesh, l ? "second" : "first");
        normals->SetMappingMode(E::MappingByControlPoint);
        normals->SetReferenceMode(E::ReferenceDirect);
        for (int i = 0; i < 6; ++i) normals->GetDirectArray().Add(KFbxVector4(0, 0, 1));
        mesh->GetLayer(l)->SetNormals(normals);
    }
    // The shape starts as a copy of the base points, and then point 5 alone moves from (2,1,0) to
    // (2,1,0.5). The file holds differences, so a single index 5 with the vector 0,0,0.5 is
    // expected.
    KFbxShape* bulge = KFbxShape::Create(manager, "");
    bulge->InitControlPoints(6);
    for (int i = 0; i < 6; ++i) bulge->SetControlPointAt(mesh->GetControlPoints()[i], i);
    bulge->SetControlPointAt(KFbxVector4(2, 1, 0.5), 5);
    bulge->CreateLayer();
    auto* bent = KFbxLayerElementNormal::Create(bulge, "");
    bent->SetMappingMode(E::MappingByControlPoint);
    bent->SetReferenceMode(E::ReferenceDirect);
    // Three normals for six points, so the moved point 5 lies beyond the end of this array. The
    // writer must neither read past the end nor lengthen the array.
    for (int i = 0; i < 3; ++i) bent->GetDirectArray().Add(KFbxVector4(0, 1, 1));
    bulge->GetLayer(0)->SetNormals(bent);
    mesh->AddShape(bulge, "Bulge");
    KFbxNode* node = KFbxNode::Create(manager, "Strip");
    node->SetNodeAttribute(mesh);
    return node;
}

TEST_F(KFbxWriterFbx6LayoutTest, MeshWritesItsBodyLayersAndShapes) {
    TempDir dir;
    KFbxScene* scene = KFbxScene::Create(manager, "Strip");
    KFbxNode* node = BuildMeshNode(manager);
    scene->GetRootNode()->AddChild(node);
    const std::string path = dir / "mesh.fbx";
    const std::string text = WriteAscii(manager, scene, path);
    // Each polygon ends with its last index written as -(i) - 1: the quad 0,1,3,2 ends in -3, the
    // quad 2,3,5,4 in -5. The sign marks the end of a polygon, and subtracting one keeps index 0
    // distinguishable.
    for (const char* expected :
         {"Vertices: 0,0,0,0,1,0,1,0,0,1,1,0,2,0,0,2,1,0\n",
          "PolygonVertexIndex: 0,1,3,-3,2,3,5,-5\n", "GeometryVersion: 124\n",
          "LayerElementNormal: 0 {", "LayerElementNormal: 1 {", "Name: \"second\"",
          "MappingInformationType: \"ByVertice\"", "ReferenceInformationType: \"Direct\"",
          "Layer: 0 {", "Layer: 1 {", "TypedIndex: 1\n", "Shape: \"Bulge\" {", "Indexes: 5\n",
          "Vertices: 0,0,0.5\n",
          // The shape's normals do not reach point 5: no difference is made up for it.
          "Normals: 0,0,0\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The mesh lives in its model: no geometry object, no connection of its own.
    const AsciiLayout layout = ReadLayout(text);
    EXPECT_EQ(layout.mObjectCounts.count("Geometry"), 0u);
    // The one connection is Strip to the root. Attributes and shapes written inside a model get
    // none.
    EXPECT_EQ(layout.mConnections.size(), 1u);
    // The shape's own normals are untouched.
    const KFbxShape* shape = static_cast<KFbxMesh*>(node->GetNodeAttribute())->GetShape(0);
    // Still the three entries put in by BuildMeshNode, although the writer had to deal with six
    // points.
    EXPECT_EQ(static_cast<const KFbxLayerElementNormal*>(
                  shape->GetLayer(0)->GetLayerElementOfType(KFbxLayerElement::KindNormal))
                  ->GetDirectArray()
                  .GetCount(),
              3);
}

TEST_F(KFbxWriterFbx6LayoutTest, MaterialsCarryTheirCombinedColoursForTheBlockOnly) {
    TempDir dir;
    KFbxScene* scene = KFbxScene::Create(manager, "Shading");
    KFbxSurfacePhong* shiny = KFbxSurfacePhong::Create(manager, "Shiny");
    const KFbxDouble3 reflection{{1.0, 0.5, 0.0}};
    // Passes the address of three doubles, which is what the eFbxVector code stands for here; the
    // factors are single doubles with eFbxNumber.
    shiny->Reflection.Set(reflection.mData, eFbxVector);
    const double half = 0.5;
    shiny->ReflectionFactor.Set(&half, eFbxNumber);
    KFbxSurfaceLambert* glass = KFbxSurfaceLambert::Create(manager, "Glass");
    const KFbxDouble3 white{{1.0, 1.0, 1.0}};
    glass->TransparentColor.Set(white.mData, eFbxVector);
    glass->TransparencyFactor.Set(&half, eFbxNumber);
    KFbxNode* node = KFbxNode::Create(manager, "Holder");
    scene->GetRootNode()->AddChild(node);
    node->AddMaterial(shiny);
    node->AddMaterial(glass);
    const std::string path = dir / "shading.fbx";
    const std::string text = WriteAscii(manager, scene, path);
    // The mean of (1, 0.5, 0) x 0.5, the factor taken once.
    EXPECT_NE(text.find("Property: \"Reflectivity\", \"double\", \"\",0.25\n"), std::string::npos);
    // White has a mean of 1 and the factor is 0.5, so the material is half transparent and half
    // opaque.
    EXPECT_NE(text.find("Property: \"Opacity\", \"double\", \"\",0.5\n"), std::string::npos);
    const AsciiLayout layout = ReadLayout(text);
    EXPECT_EQ(layout.mObjectCounts.at("Material"), 2);
    EXPECT_EQ(layout.mDefinitionCounts.at("Material"), 2);
    // Materials stand right after the models in the definitions.
    for (const auto& connect : layout.mConnections)
        EXPECT_TRUE(layout.mObjectNames.count(connect[1])) << connect[1];
    // Both combined values exist in the written block alone. If the writer added them to the
    // materials and left them there, the caller's scene would have grown a property by being
    // saved.
    EXPECT_FALSE(shiny->FindProperty("Reflectivity").IsValid());
    EXPECT_FALSE(glass->FindProperty("Opacity").IsValid());
}

TEST_F(KFbxWriterFbx6LayoutTest, AFailedEmbeddingIsReportedAndTheFileCompletes) {
    TempDir dir;
    KFbxScene* scene = KFbxScene::Create(manager, "Media");
    KFbxVideo* video = KFbxVideo::Create(manager, "Missing");
    // The folder is not created, so there is nothing to read when the writer tries to embed the
    // picture.
    video->SetFileName((std::string(dir / "nowhere") + "/missing.png").c_str());
    scene->AddMember(video);
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
    // The settings get the writer's options first, and then the one under test is changed.
    manager->FillWriterOptions(settings);
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
    const std::string path = dir / "media.fbx";
    // Starts true, so the false checked below has to come from Write.
    bool written = true;
    // The embedding error is not a reason to stop: the writer remembers it, finishes the file and
    // then returns false. A caller therefore has to expect a complete file behind a failed write.
    EXPECT_EQ(WriteWith(manager, scene, path, KFbxWriter::eBinaryFile, settings, written),
              KFbxWriter::eOutOfMemoryForEmbedding);
    EXPECT_FALSE(written);
    // The file is whole: it reads back.
    KFbxReaderFbx6 reader(manager, nullptr, 0);
    reader.SetIOSettings(KFbxIOSettings::Create(manager, "in"));
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    KFbxScene* read = KFbxScene::Create(manager, "");
    EXPECT_TRUE(reader.Read(read));
    // In ASCII nothing is embedded, so nothing fails.
    written = false;
    // Same scene and same settings, with embedding still switched on; only the mode differs. The
    // picture is just as unreadable, so success shows that the ASCII form does not try to embed
    // it.
    EXPECT_EQ(
        WriteWith(manager, scene, dir / "media.txt.fbx", KFbxWriter::eAsciiFile, settings, written),
        -1);
    EXPECT_TRUE(written);
    EXPECT_EQ(TempDir::Read(dir / "media.txt.fbx").find("Content:"), std::string::npos);
}

// A take of a stack with a keyed translation writes its model's channels; a later stack
// without a layer closes the open blocks, so the file stays whole and reads back.
TEST_F(KFbxWriterFbx6LayoutTest, TakesHoldTheKeyedChannelsAndStayWellFormed) {
    TempDir dir;
    KFbxScene* scene = BuildScene(manager);
    KFbxNode* body = scene->GetRootNode()->GetChild(0);
    // The space in the name is intended. The take keeps it as "Walk about", while the file name
    // derived from it is expected with an underscore, "Walk_about.tak".
    KFbxAnimStack* walk = KFbxAnimStack::CreateInContainer(scene, "Walk about");
    KFbxAnimLayer* layer = KFbxAnimLayer::CreateInContainer(walk, "Base");
    scene->RootProperty.ConnectSrcObject(layer);
    // The last argument asks for the curve to be made, as the channel has none yet.
    KFbxAnimCurve* curve = body->LclTranslation.GetCurveForChannel(layer, "X", true);
    ASSERT_NE(curve, nullptr);
    KFCurveKeyInfo key;
    // One linear key with the value 3 at one second is enough to make the X channel count as
    // animated.
    key.Set(KTime(KTime::ONE_SECOND), 3.0f, KFCurveKeyAttribute::LINEAR, 0, 0, 0, 0, 0, 0, 0, 0);
    curve->GetHeldKFCurve()->KeyAdd(key.mTime, key);
    // Created after the walk and without a layer, so its take comes last and has no channels to
    // write.
    KFbxAnimStack::CreateInContainer(scene, "Bare");
    const std::string path = dir / "takes.fbx";
    const std::string text = WriteAscii(manager, scene, path);
    const AsciiLayout layout = ReadLayout(text);
    // ReadLayout takes only fields without indentation for sections. A take that left a block open
    // would push Version5 inwards, and it would no longer be the last section.
    EXPECT_EQ(layout.mSections.back(), "Version5");
    for (const char* expected : {"Take: \"Walk about\" {", "FileName: \"Walk_about.tak\"",
                                 "Model: \"Model::Body\" {", "Channel: \"Transform\" {"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The text is matched down to the two closing braces: the take holds its file name and nothing
    // else, and the Takes section ends right behind it.
    EXPECT_NE(text.find("Take: \"Bare\" {\n        FileName: \"Bare.tak\"\n    }\n}"),
              std::string::npos);
    // The animation objects are not written as objects and come back with their flags.
    EXPECT_EQ(layout.mObjectCounts.count("AnimationStack"), 0u);
    EXPECT_FALSE(walk->GetObjectFlags(1));
    KFbxReaderFbx6 reader(manager, nullptr, 0);
    reader.SetIOSettings(KFbxIOSettings::Create(manager, "in"));
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    EXPECT_TRUE(reader.Read(KFbxScene::Create(manager, "")));
}

// The registry's three FBX 6 writer formats (binary, ASCII, protected) reach this writer
// through the exporter; the files read back through the FBX reader's generation probe.
TEST_F(KFbxWriterFbx6LayoutTest, ExporterWritesThroughTheRegistrysFbx6Formats) {
    TempDir dir;
    KFbxScene* scene = BuildScene(manager);
    const KFbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    ASSERT_NE(registry, nullptr);
    const char* const DESCRIPTIONS[] = {"FBX 6.0 binary (*.fbx)", "FBX 6.0 ascii (*.fbx)",
                                        "FBX 6.0 encrypted (*.fbx)"};
    // Each round looks up the format number, exports, inspects the first bytes, imports and
    // compares the tree. The number is looked up by description because it depends on the order in
    // which formats were registered.
    for (const char* description : DESCRIPTIONS) {
        // Stays at -1 when no description matches, which the ASSERT_GE below turns into a failure
        // naming the format.
        int format = -1;
        for (int i = 0; i < registry->GetWriterFormatCount(); ++i)
            if (std::string(registry->GetWriterFormatDescription(i)) == description) format = i;
        ASSERT_GE(format, 0) << description;
        // The format number is part of the file name, so the three rounds do not overwrite each
        // other in the shared folder.
        const std::string path = dir / (std::to_string(format) + ".fbx");
        KFbxExporter* exporter = KFbxExporter::Create(manager, "");
        ASSERT_TRUE(exporter->Initialize(path.c_str(), format)) << exporter->GetLastErrorString();
        ASSERT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorString();
        exporter->Destroy();
        const std::string bytes = TempDir::Read(path);
        // rfind with position 0 tests whether the file starts with that text. Comparing with the
        // description checks both directions: the ASCII format has to start with the comment line,
        // the other two must not.
        EXPECT_EQ(bytes.rfind("; FBX 6.1.0 project file", 0) == 0,
                  std::string(description).find("ascii") != std::string::npos);
        KFbxImporter* importer = KFbxImporter::Create(manager, "");
        // No format is passed, so the importer has to find out by itself which reader fits the
        // file.
        ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetLastErrorString();
        int major = 0, minor = 0, revision = 0;
        importer->GetFileVersion(major, minor, revision);
        EXPECT_EQ(major, 6) << description;
        KFbxScene* read = KFbxScene::Create(manager, "read");
        ASSERT_TRUE(importer->Import(read)) << importer->GetLastErrorString();
        importer->Destroy();
        EXPECT_EQ(Tree(read->GetRootNode()), Tree(scene->GetRootNode())) << description;
    }
}

// The version tag decides the property blocks and which property types older versions
// cannot hold; after the write every hidden property shows again.
TEST_F(KFbxWriterFbx6LayoutTest, VersionTagsChooseTheBlocksAndHiddenTypes) {
    // One row per version tag: whether the newer property blocks are used, and whether a short and
    // a distance property reach the file. FBX200900 drops the short but keeps the distance,
    // FBX60_MB60 drops both.
    const struct {
        const char* mTag;
        bool mProperties70;
        bool mShortWritten;
        bool mDistanceWritten;
    } CASES[] = {
        {"FBX200900v7", true, true, true}, {"FBX201000", false, true, true},
        {"FBX200900", false, false, true}, {"FBX60_MB60", false, false, false},
        {"", false, true, true},
    };
    // Every round builds a new scene, so flags left behind by one tag could not influence the
    // next.
    for (const auto& c : CASES) {
        TempDir dir;
        KFbxScene* scene = BuildScene(manager);
        KFbxNode* body = scene->GetRootNode()->GetChild(0);
        KFbxProperty small = KFbxProperty::Create(body, DTShort, "Small", "");
        small.ModifyFlag(PropertyFlag::UserDefined, true);
        KFbxProperty length = KFbxProperty::Create(body, DTDistance, "Length", "");
        length.ModifyFlag(PropertyFlag::UserDefined, true);
        KFbxProperty kept = KFbxProperty::Create(body, DTShort, "Kept", "");
        // Hidden by the caller before the write, unlike Small and Length. The writer hides types
        // through this same flag, so it must remember which ones it set itself; clearing the flag
        // everywhere afterwards would make Kept appear in the next save.
        kept.ModifyFlag(PropertyFlag::NotSaved, true);
        KFbxWriterFbx6 writer(manager, nullptr, KFbxWriter::eAsciiFile, 0);
        writer.SetIOSettings(KFbxIOSettings::Create(manager, "io"));
        // The tag is set before the file is created and the scene written, so the whole file
        // follows one version.
        writer.SetFileExportVersion(c.mTag);
        const std::string path = dir / "tagged.fbx";
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.Write(scene)) << writer.GetLastErrorString();
        ASSERT_TRUE(writer.FileClose());
        const std::string text = TempDir::Read(path);
        // Turns the search into a bool and compares it with the row, so both presence and absence
        // are checked with one line.
        EXPECT_EQ(text.find("Properties70:") != std::string::npos, c.mProperties70) << c.mTag;
        EXPECT_EQ(text.find("PropertyTemplate:") != std::string::npos, c.mProperties70) << c.mTag;
        EXPECT_EQ(text.find("Property: \"Small\"") != std::string::npos, c.mShortWritten) << c.mTag;
        EXPECT_EQ(text.find("Property: \"Length\"") != std::string::npos, c.mDistanceWritten)
            << c.mTag;
        EXPECT_EQ(text.find("Property: \"Kept\""), std::string::npos) << c.mTag;
        // Small is hidden during the write for some tags and not for others; in either case the
        // flag has to be off afterwards.
        EXPECT_FALSE(small.GetFlag(PropertyFlag::NotSaved)) << c.mTag;
        EXPECT_FALSE(length.GetFlag(PropertyFlag::NotSaved)) << c.mTag;
        EXPECT_TRUE(kept.GetFlag(PropertyFlag::NotSaved)) << c.mTag;
    }
}

// Small scenes written in ASCII equal their golden files byte for byte (LF line ends), apart
// from the creation time of the header: a null with a limited user property; a patch and a
// NURBS curve; a character with one link and a weighted map. QOR_WRITE_GOLDEN=1 writes the
// files anew.
KFbxScene* GoldenNull(KFbxSdkManager* manager) {
    // Changing anything in this scene, or in LimitedInteger, changes the bytes written and calls
    // for a new golden file. The same holds for the other two Golden functions.
    KFbxScene* scene = KFbxScene::Create(manager, "Golden");
    KFbxNode* box = KFbxNode::Create(manager, "Box");
    box->SetNodeAttribute(KFbxNull::Create(manager, "BoxNull"));
    LimitedInteger(box, "Level", 3, 0, 10);
    scene->GetRootNode()->AddChild(box);
    return scene;
}

KFbxScene* GoldenParametric(KFbxSdkManager* manager) {
    KFbxScene* scene = KFbxScene::Create(manager, "Parametric");
    KFbxPatch* patch = KFbxPatch::Create(manager, "SheetPatch");
    patch->InitControlPoints(2, KFbxPatch::eLINEAR, 2, KFbxPatch::eLINEAR);
    // The first index runs fastest: (0,0), (1,0), (0,1), (1,1) for the 2 by 2 points.
    for (int i = 0; i < 4; ++i) patch->GetControlPoints()[i] = KFbxVector4(i % 2, i / 2, 0);
    KFbxNurbsCurve* curve = KFbxNurbsCurve::Create(manager, "PathCurve");
    // The order goes in before the points are laid out. Together they give the knot count used
    // below: an open curve with 3 points of order 2 has 3 + 2 = 5 knots, which become 0 to 4.
    curve->SetOrder(2);
    curve->InitControlPoints(3, KFbxNurbsCurve::eOPEN);
    // The points (0,0), (1,1), (2,4) with weight 1, all whole numbers, so the golden text does not
    // depend on how fractions are printed.
    for (int i = 0; i < 3; ++i) curve->GetControlPoints()[i] = KFbxVector4(i, i * i, 0, 1);
    for (int i = 0; i < curve->GetKnotCount(); ++i) curve->GetKnotVector()[i] = i;
    // The pair type is spelled out for the first element so that the patch and the curve both
    // convert to the attribute base class. The order fixes the order of the nodes, Sheet before
    // Path.
    for (const auto& [name, attribute] :
         {std::pair<const char*, KFbxNodeAttribute*>{"Sheet", patch}, {"Path", curve}}) {
        KFbxNode* node = KFbxNode::Create(manager, name);
        node->SetNodeAttribute(attribute);
        scene->GetRootNode()->AddChild(node);
    }
    return scene;
}

KFbxScene* GoldenCharacter(KFbxSdkManager* manager) {
    KFbxScene* scene = KFbxScene::Create(manager, "Figure");
    KFbxNode* hips = KFbxNode::Create(manager, "Hips");
    hips->SetNodeAttribute(KFbxNull::Create(manager, "HipsNull"));
    scene->GetRootNode()->AddChild(hips);
    KFbxCharacter* character = KFbxCharacter::CreateInContainer(scene, "Hero");
    KFbxCharacterLink link;
    link.mNode = hips;
    link.mOffsetR = KFbxVector4(0, 90, 0);
    link.mHasRotSpace = true;
    // Activates just the minimum of the first axis, so the golden file shows a link with one limit
    // on (-30) and the others off.
    link.mRLimitsMinActive[0] = true;
    link.mRLimitsMin = KFbxVector4(-30, 0, 0);
    character->SetCharacterLink(0, link, true);
    KFbxGeometryWeightedMap* map = KFbxGeometryWeightedMap::Create(manager, "Transfer");
    auto* table = KFbxNew<KFbxWeightTable>(2, 2);
    // The arguments are source, destination and weight. The two relations cross over, source 0 to
    // destination 1 and source 1 to destination 0, so exchanged indices would alter the text.
    table->Add(0, 1, 0.5);
    table->Add(1, 0, 1.0);
    map->SetValues(table);
    scene->AddMember(map);
    return scene;
}

TEST_F(KFbxWriterFbx6LayoutTest, SmallScenesMatchTheirGoldenAsciiFiles) {
    const struct {
        const char* mFile;
        KFbxScene* (*mBuild)(KFbxSdkManager*);
    } CASES[] = {{"small_scene.fbx", &GoldenNull},
                 {"parametric_scene.fbx", &GoldenParametric},
                 {"character_scene.fbx", &GoldenCharacter}};
    // The text is checked twice: against the stored file, and through ReadLayout for its inner
    // consistency. The second check still means something in a run that has just rewritten the
    // golden files.
    for (const auto& c : CASES) {
        TempDir dir;
        const std::string text = AsciiWithoutStamp(manager, c.mBuild(manager), dir / c.mFile);
        const std::string path = std::string(QOR_TEST_SOURCE_DIR) + "/data/fbx6/" + c.mFile;
        // The variable counts as set whatever its value, even 0. The file is written before it is
        // read, so such a run compares the text with itself and passes; the change has to be
        // judged from the difference in the data folder. Binary mode keeps LF from being turned
        // into CRLF. The time is already cut out of the text, so golden files do not contain it.
        if (std::getenv("QOR_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
        const std::string golden = TempDir::Read(path);
        // An absent or empty golden file stops here with its name, before the comparison.
        ASSERT_FALSE(golden.empty()) << c.mFile;
        // Compares inside EXPECT_TRUE, so a mismatch prints the file name and not two whole files.
        EXPECT_TRUE(text == golden) << c.mFile << " differs from its golden file";
        // The independent reading of the text: definition counts against the blocks, and
        // connections that name written objects.
        const AsciiLayout layout = ReadLayout(text);
        for (const auto& [type, count] : layout.mDefinitionCounts)
            EXPECT_EQ(layout.mObjectCounts.count(type) ? layout.mObjectCounts.at(type) : 0, count)
                << c.mFile << " " << type;
        for (const auto& connect : layout.mConnections) {
            // "OO" and "OP" name objects second and third, "PO" and "PP" second and fourth.
            ASSERT_GE(connect.size(), 3u);
            // In "PO" and "PP" lines the source's property name stands between the two objects,
            // which moves the target from index 2 to index 3.
            const size_t other = connect[0][0] == 'P' ? 3 : 2;
            // The size is tested first, so a "P" line that is too short fails the check instead of
            // being indexed past its end.
            for (const size_t i : {size_t(1), other})
                EXPECT_TRUE(i < connect.size() &&
                            (connect[i] == "Model::Scene" || layout.mObjectNames.count(connect[i])))
                    << c.mFile << " " << connect[1];
        }
    }
}

// A skin with one cluster and a bind and a rest pose: the deformer and pose blocks, the
// names the preparation gives for the write only, and connections between written objects.
TEST_F(KFbxWriterFbx6LayoutTest, DeformersAndPosesWriteTheirBlocks) {
    TempDir dir;
    KFbxScene* scene = KFbxScene::Create(manager, "Rig");
    KFbxNode* strip = BuildMeshNode(manager);
    KFbxNode* bone = KFbxNode::Create(manager, "Bone");
    scene->GetRootNode()->AddChild(strip);
    scene->GetRootNode()->AddChild(bone);
    // Skin and cluster are written under names made from the nodes they belong to: "Skin Strip"
    // from the node of the mesh, "Cluster Bone" from the linked bone. The scene's own objects must
    // not keep those names.
    KFbxSkin* skin = KFbxSkin::Create(manager, "");
    KFbxCluster* cluster = KFbxCluster::Create(manager, "");
    cluster->SetLink(bone);
    cluster->SetLinkMode(0);
    // Two control points with weights 0.5 and 1, expected as the parallel lists Indexes: 0,1 and
    // Weights: 0.5,1.
    cluster->AddControlPointIndex(0, 0.5);
    cluster->AddControlPointIndex(1, 1.0);
    skin->RootProperty.ConnectSrcObject(cluster);
    static_cast<KFbxMesh*>(strip->GetNodeAttribute())->AddDeformer(skin);
    KFbxPose* bind = KFbxPose::Create(manager, "Bind");
    bind->SetIsBindPose(true);
    bind->Add(bone, KFbxMatrix());
    KFbxPose* rest = KFbxPose::Create(manager, "Rest");
    rest->SetIsBindPose(false);
    // The third argument marks the matrix as local, which the text shows as Local: 1. The bind
    // pose above is added without it.
    rest->Add(bone, KFbxMatrix(), true);
    // The casts give the list one element type; four different pointer types could not form a
    // braced list for the loop.
    for (KFbxObject* object : {static_cast<KFbxObject*>(skin), static_cast<KFbxObject*>(cluster),
                               static_cast<KFbxObject*>(bind), static_cast<KFbxObject*>(rest)})
        scene->AddMember(object);
    const std::string path = dir / "rig.fbx";
    bool written = false;
    ASSERT_EQ(WriteWith(manager, scene, path, KFbxWriter::eAsciiFile,
                        KFbxIOSettings::Create(manager, "io"), written),
              -1);
    const std::string text = TempDir::Read(path);
    for (const char* expected :
         {"Deformer: \"Deformer::Skin Strip\", \"Skin\" {", "Link_DeformAcuracy: 50\n",
          "Deformer: \"SubDeformer::Cluster Bone\", \"Cluster\" {", "Indexes: 0,1\n",
          "Weights: 0.5,1\n", "Pose: \"Pose::Bind\", \"BindPose\" {", "NbPoseNodes: 1\n",
          "Node: \"Model::Bone\"", "Type: \"RestPose\"", "Local: 1\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // Link mode 0 writes no mode.
    EXPECT_EQ(text.find("Mode: \"Additive\""), std::string::npos);
    EXPECT_EQ(text.find("Mode: \"Total1\""), std::string::npos);
    // Guards the caller's scene: the two names seen in the file were for the write and must be
    // gone again.
    EXPECT_STREQ(skin->GetName(), "");
    EXPECT_STREQ(cluster->GetName(), "");
    const AsciiLayout layout = ReadLayout(text);
    for (const auto& [type, count] : layout.mDefinitionCounts)
        EXPECT_EQ(layout.mObjectCounts.count(type) ? layout.mObjectCounts.at(type) : 0, count)
            << type;
    for (const auto& connect : layout.mConnections) {
        EXPECT_TRUE(layout.mObjectNames.count(connect[1])) << connect[1];
        EXPECT_TRUE(connect[2] == "Model::Scene" || layout.mObjectNames.count(connect[2]))
            << connect[2];
    }
}

// Constraints are written with their option on, and not at all, not even as generic
// objects, with it off.
TEST_F(KFbxWriterFbx6LayoutTest, ConstraintsFollowTheirOption) {
    // The scene, the settings and the folder are made anew in each round, so the option is the
    // only thing that differs.
    for (const bool on : {true, false}) {
        TempDir dir;
        KFbxScene* scene = BuildScene(manager);
        scene->AddMember(KFbxConstraint::Create(manager, "Aim"));
        KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
        manager->FillWriterOptions(settings);
        settings->SetBoolProp("Export|AdvOptGrp|Fbx|Constraint", on);
        const std::string path = dir / "constraint.fbx";
        bool written = false;
        ASSERT_EQ(WriteWith(manager, scene, path, KFbxWriter::eAsciiFile, settings, written), -1);
        const AsciiLayout layout = ReadLayout(TempDir::Read(path));
        EXPECT_EQ(
            layout.mObjectCounts.count("Constraint") ? layout.mObjectCounts.at("Constraint") : 0,
            on ? 1 : 0);
        // With the option off the type must vanish from the definitions as well; an entry with a
        // count of 0 would also be wrong.
        EXPECT_EQ(layout.mDefinitionCounts.count("Constraint") != 0, on);
        if (on) EXPECT_EQ(layout.mObjectNames.count("Constraint::Aim"), 1u);
    }
}

// The parametric geometries (in their models or as geometry objects of their own) and the
// camera kinds with fields of their own, read back through the FBX 6 reader.
KFbxScene* BuildParametricScene(KFbxSdkManager* manager) {
    // Extends the NURBS scene from the test support with a stereo camera, a camera switcher and a
    // subdivision surface. The numbers set here are the ones the test below expects after reading,
    // so the two have to be changed together.
    KFbxScene* scene = Fbx::Test::BuildNurbsScene(manager);
    KFbxNode* root = scene->GetRootNode();
    KFbxNode* rig = KFbxNode::Create(manager, "StereoRig");
    KFbxCameraStereo* stereo = KFbxCameraStereo::Create(manager, "Stereo");
    rig->SetNodeAttribute(stereo);
    root->AddChild(rig);
    KFbxNode* switcherNode = KFbxNode::Create(manager, "Camera Switcher");
    KFbxCameraSwitcher* switcher = KFbxCameraSwitcher::Create(manager, "Switcher");
    switcher->SetCameraIndex(2);
    switcher->AddCameraName("Left");
    switcher->AddCameraName("Right");
    switcherNode->SetNodeAttribute(switcher);
    root->AddChild(switcherNode);
    KFbxNode* smooth = KFbxNode::Create(manager, "Smooth");
    KFbxSubdiv* subdiv = KFbxSubdiv::Create(manager, "SmoothSubdiv");
    // Three levels with 2 as the current one and a smoothness of 1: different numbers, so values
    // read into the wrong field would not pass.
    subdiv->InitSubdivLevel(3, 3, 0);
    subdiv->SetCurrentLevel(2);
    subdiv->SetDisplaySmoothness(1);
    smooth->SetNodeAttribute(subdiv);
    root->AddChild(smooth);
    return scene;
}

TEST_P(KFbxWriterFbx6Test, ParametricGeometryAndCameraKindsReadBackAndRewriteTheSameText) {
    TempDir dir;
    KFbxScene* scene = BuildParametricScene(manager);
    const std::string path = dir / "parametric.fbx";
    ASSERT_TRUE(Write(scene, path));
    KFbxScene* read = Read(path);
    EXPECT_EQ(Tree(read->GetRootNode()), Tree(scene->GetRootNode()));

    Fbx::Test::ExpectParametricGeometry(read);

    // KFbxCast gives null for an object of another class, so the check that follows also proves
    // the type of the attribute.
    auto* switcher = KFbxCast<KFbxCameraSwitcher>(
        read->GetRootNode()->FindChild("Camera Switcher")->GetNodeAttribute());
    ASSERT_NE(switcher, nullptr);
    ASSERT_EQ(switcher->GetCameraNameCount(), 2);
    EXPECT_STREQ(switcher->GetCameraName(1), "Right");
    EXPECT_NE(
        KFbxCast<KFbxCameraStereo>(read->GetRootNode()->FindChild("StereoRig")->GetNodeAttribute()),
        nullptr);
    auto* subdiv = Fbx::Test::First<KFbxSubdiv>(read);
    ASSERT_NE(subdiv, nullptr);
    EXPECT_EQ(subdiv->GetLevelCount(), 3);
    EXPECT_EQ(subdiv->GetCurrentLevel(), 2);
    EXPECT_EQ(subdiv->GetDisplaySmoothness(), 1);

    // The scene read back writes the fields the built scene writes. The property blocks and
    // the order of the connections are the reader's business, so they are left out (the
    // connections are compared as a set).
    const auto fields = [&](KFbxDocument* document, const char* name) {
        // Writes the document as ASCII whatever the test's mode is. The mode affects just the
        // first write and read, so in the binary and protected runs the comparison shows whether
        // that form lost anything the text can show.
        const std::string text = AsciiWithoutStamp(manager, document, dir / name);
        std::istringstream lines(text);
        std::string line, kept;
        // Keeps the lines that hold neither a property nor a connection, in their order. They are
        // compared as text, so field order and number format count too.
        while (std::getline(lines, line))
            if (line.find("Property: ") == std::string::npos &&
                line.find("Connect: ") == std::string::npos)
                kept += line + "\n";
        std::vector<std::vector<std::string>> connections = ReadLayout(text).mConnections;
        // Sorting makes the comparison independent of order while still noticing a connection that
        // is absent, added or doubled.
        std::sort(connections.begin(), connections.end());
        return std::pair{kept, connections};
    };
    const auto again = fields(read, "again.fbx");
    const auto first = fields(scene, "first.fbx");
    // Both sides went through the same filter and the same mode, so a difference comes from the
    // scene that was read, not from the writer's settings.
    EXPECT_TRUE(again.first == first.first) << "the fields of the scene read back differ";
    EXPECT_EQ(again.second, first.second);
}

// Characters with their links and rotation spaces, selection sets, binding tables, generic
// nodes and constraints read back through the FBX 6 reader.
TEST_P(KFbxWriterFbx6Test, RigObjectsReadBack) {
    TempDir dir;
    KFbxScene* scene = Fbx::Test::BuildRigScene(manager);
    const std::string path = dir / "rig.fbx";
    ASSERT_TRUE(Write(scene, path));
    KFbxScene* read = Read(path);
    // The expectations live beside the builder in the test support, so a new kind of rig object is
    // added in both places there.
    Fbx::Test::ExpectRigObjects(read);
    // Writing the scene twice gives the same text.
    EXPECT_EQ(AsciiWithoutStamp(manager, scene, dir / "one.fbx"),
              AsciiWithoutStamp(manager, scene, dir / "two.fbx"));
}

// A weighted map comes back with its relations (a source without any, a relation of weight
// zero), connected where it was; relations of a damaged map that lead outside its counts are
// dropped.
TEST_P(KFbxWriterFbx6Test, WeightedMapsReadBackWithTheirRelations) {
    TempDir dir;
    KFbxScene* scene = KFbxScene::Create(manager, "Transfer");
    KFbxGeometryWeightedMap* map = KFbxGeometryWeightedMap::Create(manager, "Map");
    // Three sources and two destinations. Source 1 gets no relation at all, and the one from 0 to
    // 0 has weight zero; neither may be mistaken for something to leave out, and the count of
    // three sources has to survive.
    auto* table = KFbxNew<KFbxWeightTable>(3, 2);
    table->Add(0, 1, 0.5);
    table->Add(0, 0, 0.0);
    table->Add(2, 1, 1.0);
    map->SetValues(table);
    scene->AddMember(map);
    const std::string path = dir / "map.fbx";
    ASSERT_TRUE(Write(scene, path));
    KFbxScene* read = Read(path);
    // Searched from the scene's root property by class and name, so a map that was read but not
    // connected to the scene is not found.
    const auto* back = static_cast<KFbxGeometryWeightedMap*>(
        read->RootProperty.FindSrcObject(KFbxGeometryWeightedMap::ClassId, "Map"));
    ASSERT_NE(back, nullptr);
    const KFbxWeightTable* values = back->GetValues();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->GetCount(KFbxWeightTable::eSOURCE), 3);
    EXPECT_EQ(values->GetCount(KFbxWeightTable::eDESTINATION), 2);
    // Each row is a source, the position among that source's relations, and the destination and
    // weight expected there. Source 0 has its relations in the order they were added: destination
    // 1 first, then 0.
    const struct {
        int source, k, destination;
        double weight;
    } relations[] = {{0, 0, 1, 0.5}, {0, 1, 0, 0.0}, {2, 0, 1, 1.0}};
    for (const auto& r : relations) {
        const KFbxWeightTable::Relation* relation =
            values->GetRelation(KFbxWeightTable::eSOURCE, r.source, r.k);
        ASSERT_NE(relation, nullptr) << r.source << "/" << r.k;
        EXPECT_EQ(relation->mIndex, r.destination);
        // Exact comparison is in order, as 0.5, 0 and 1 are exact both in binary and as text.
        EXPECT_EQ(relation->mWeight, r.weight);
    }
    EXPECT_EQ(values->GetRelationCount(KFbxWeightTable::eSOURCE, 1), 0);
    // Counted from the other side: destination 1 is reached by sources 0 and 2.
    EXPECT_EQ(values->GetRelationCount(KFbxWeightTable::eDESTINATION, 1), 2);
}

TEST_F(KFbxWriterFbx6LayoutTest, AWeightedMapKeepsOnlyTheRelationsInsideItsCounts) {
    TempDir dir;
    KFbxScene* scene = KFbxScene::Create(manager, "Transfer");
    KFbxGeometryWeightedMap* map = KFbxGeometryWeightedMap::Create(manager, "Map");
    auto* table = KFbxNew<KFbxWeightTable>(2, 2);
    table->Add(0, 1, 0.5);
    table->Add(1, 0, 0.25);
    map->SetValues(table);
    scene->AddMember(map);
    // An IndexMapping line holds the source, its number of relations, and then pairs of
    // destination and weight. This table gives 0,1,1,0.5 and 1,1,0,0.25, and the replacements
    // below edit those lines.
    std::string text = WriteAscii(manager, scene, dir / "map.fbx");
    // The second relation names destination 7, the first mapping claims three relations.
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"IndexMapping: 1,1,0,", "IndexMapping: 1,1,7,"},
          {"IndexMapping: 0,1,1,0.5", "IndexMapping: 0,3,1,0.5"}}) {
        // Each pattern has to be found, or the test would read an undamaged file and prove
        // nothing. If the writer's number format changes, the patterns need to follow.
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    const std::string damaged = dir.Write("damaged.fbx", text);
    KFbxReaderFbx6 reader(manager, nullptr, 0);
    reader.SetIOSettings(KFbxIOSettings::Create(manager, "in"));
    ASSERT_TRUE(reader.FileOpen(damaged.c_str()));
    KFbxScene* read = KFbxScene::Create(manager, "");
    // Damage inside one map is not a failure of the whole read: the scene still loads.
    EXPECT_TRUE(reader.Read(read));
    reader.FileClose();
    const auto* back = static_cast<KFbxGeometryWeightedMap*>(
        read->RootProperty.FindSrcObject(KFbxGeometryWeightedMap::ClassId, "Map"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->GetValues(), nullptr);
    // The claim of three relations is cut down to the one pair that is really there.
    EXPECT_EQ(back->GetValues()->GetRelationCount(KFbxWeightTable::eSOURCE, 0), 1);
    // Destination 7 lies outside the count of two, so source 1 ends up with nothing.
    EXPECT_EQ(back->GetValues()->GetRelationCount(KFbxWeightTable::eSOURCE, 1), 0);
}

// The text from a header line that starts with head to the end of its block.
std::string BlockOf(const std::string& text, const std::string& head) {
    // Cuts out one block so a search cannot hit the same field in another object. An absent head
    // gives an empty string, in which a check for absence would pass, so callers that test for
    // absence first assert that the block is there, or also look for something present.
    const size_t start = text.find(head);
    if (start == std::string::npos) return "";
    // Number of spaces before the head. On the first line rfind gives npos, and the unsigned
    // arithmetic then still yields the right value, start itself.
    const size_t indent = start - text.rfind('\n', start) - 1;
    // Looks for a closing brace at the same indentation. Braces of inner blocks have more spaces
    // in front, so the pattern does not match them.
    const size_t end = text.find("\n" + std::string(indent, ' ') + "}", start);
    // The result includes the line break before the closing brace but not the brace, so patterns
    // ending in a line break also match the block's last field. Without a closing brace, the rest
    // of the text is returned.
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// The edge cases of the parametric writers in one scene: a NURBS that asks for its U and V
// exchanged, a patch with an unknown U type, a trimmed surface without regions, a weighted
// map; and what is left when the model option is off.
TEST_F(KFbxWriterFbx6LayoutTest, ParametricWritersFollowTheirFlagsTypesAndOptions) {
    TempDir dir;
    KFbxScene* scene = KFbxScene::Create(manager, "Edges");
    const auto place = [&](const char* name, KFbxNodeAttribute* attribute) {
        KFbxNode* node = KFbxNode::Create(manager, name);
        node->SetNodeAttribute(attribute);
        scene->GetRootNode()->AddChild(node);
    };
    // 3 x 2 points, U open of order 2 (5 knots), V periodic of order 2 (5 knots); exchanged,
    // the copy has 2 x 3 points.
    KFbxNurb* nurb = KFbxNurb::Create(manager, "Swapped");
    // U gets order 2 and V order 3. Exchanged, they have to appear as NurbOrder: 3,2, together
    // with the dimensions 2,3 and the forms Periodic, Open.
    nurb->SetOrder(2, 3);
    nurb->InitControlPoints(3, KFbxNurbsGrid::eOPEN, 2, KFbxNurbsGrid::ePERIODIC);
    // The x value numbers the points, with U running fastest over its three points. In the
    // exchanged copy the old V runs fastest over two, so the order becomes 0, 3, 1, 4, 2, 5, and
    // the expected text starts with the points 0, 3, 1, 4.
    for (int i = 0; i < 6; ++i) nurb->GetControlPoints()[i] = KFbxVector4(i, 0, 0, 1);
    for (int i = 0; i < nurb->GetUKnotCount(); ++i) nurb->GetUKnotVector()[i] = i;
    // V knots start at 10 and U knots at 0, so it is plain which list ended up under which name:
    // 10 to 16 belong under KnotVectorU after the exchange.
    for (int i = 0; i < nurb->GetVKnotCount(); ++i) nurb->GetVKnotVector()[i] = 10 + i;
    nurb->SetApplyFlipU(true);
    place("SwappedNode", nurb);
    KFbxPatch* patch = KFbxPatch::Create(manager, "Odd");
    // 7 is no named type of a patch direction. The expected PatchType line holds a single name,
    // Cardinal, from V.
    patch->InitControlPoints(2, 7, 2, KFbxPatch::eCARDINAL);
    place("OddNode", patch);
    KFbxTrimNurbsSurface* bare = KFbxTrimNurbsSurface::Create(manager, "Bare");
    place("BareNode", bare);
    KFbxGeometryWeightedMap* map = KFbxGeometryWeightedMap::Create(manager, "Map");
    auto* table = KFbxNew<KFbxWeightTable>(3, 2);
    table->Add(0, 1, 0.5);
    table->Add(0, 0, 0.25);
    table->Add(2, 1, 1.0);
    map->SetValues(table);
    scene->AddMember(map);

    const std::string text = WriteAscii(manager, scene, dir / "edges.fbx");
    const std::string swapped = BlockOf(text, "Model: \"Model::SwappedNode\"");
    for (const char* expected :
         {"NurbVersion: 200\n", "NurbOrder: 3,2\n", "Dimensions: 2,3\n",
          "Form: \"Periodic\", \"Open\"\n", "Points: 0,0,0,1,3,0,0,1,1,0,0,1,4,0,0,1,",
          "KnotVectorU: 10,11,12,13,14,15,16\n", "KnotVectorV: 0,1,2,3,4\n"})
        EXPECT_NE(swapped.find(expected), std::string::npos) << expected;
    // The NURBS itself is as it was.
    EXPECT_EQ(nurb->GetUCount(), 3);
    // Point 1 would be (3,0,0,1) if the exchange had been made in the caller's NURBS instead of in
    // a copy.
    EXPECT_EQ(nurb->GetControlPoints()[1], KFbxVector4(1, 0, 0, 1));
    // Likewise for the knots: entry 4 would be 14 had the two vectors changed places.
    EXPECT_EQ(nurb->GetUKnotVector()[4], 4.0);
    EXPECT_NE(BlockOf(text, "Model: \"Model::OddNode\"").find("PatchType: \"Cardinal\"\n"),
              std::string::npos);
    // Without regions the trimmed surface writes only its header fields and properties.
    const std::string trimmed = BlockOf(text, "Geometry: \"Geometry::Bare\"");
    // Needed before the two checks for absence, which an empty string would satisfy.
    ASSERT_FALSE(trimmed.empty());
    EXPECT_EQ(trimmed.find("TrimmedNurbVersion"), std::string::npos);
    EXPECT_EQ(trimmed.find("GeometryVersion"), std::string::npos);
    const std::string mapped = BlockOf(text, "GeometryWeightedMap: \"GeometryWeightedMap::Map\"");
    for (const char* expected : {"SourceCount: 3\n", "DestinationCount: 2\n",
                                 "IndexMapping: 0,2,1,0.5,0,0.25\n", "IndexMapping: 2,1,1,1\n"})
        EXPECT_NE(mapped.find(expected), std::string::npos) << expected;
    EXPECT_EQ(mapped.find("IndexMapping: 1,"), std::string::npos);
    EXPECT_EQ(mapped.find("Properties60"), std::string::npos);
    const AsciiLayout layout = ReadLayout(text);
    for (const auto& [type, count] : layout.mDefinitionCounts)
        EXPECT_EQ(layout.mObjectCounts.count(type) ? layout.mObjectCounts.at(type) : 0, count)
            << type;

    // With the model option off: "Null" type flags instead of the NURBS, no weighted map.
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
    manager->FillWriterOptions(settings);
    settings->SetBoolProp("Export|AdvOptGrp|Fbx|Model", false);
    bool written = false;
    ASSERT_EQ(
        WriteWith(manager, scene, dir / "bare.fbx", KFbxWriter::eAsciiFile, settings, written), -1);
    const std::string off = TempDir::Read(dir / "bare.fbx");
    // The model itself is still written with the option off; what goes is its geometry, leaving
    // the "Null" flags.
    const std::string model = BlockOf(off, "Model: \"Model::SwappedNode\"");
    EXPECT_NE(model.find("TypeFlags: \"Null\"\n"), std::string::npos);
    EXPECT_EQ(model.find("NurbVersion"), std::string::npos);
    EXPECT_EQ(model.find("NodeAttributeName"), std::string::npos);
    const AsciiLayout offLayout = ReadLayout(off);
    EXPECT_EQ(offLayout.mObjectCounts.count("GeometryWeightedMap"), 0u);
    EXPECT_EQ(offLayout.mDefinitionCounts.count("GeometryWeightedMap"), 0u);
}

// Characters follow the character option and other constraints the constraint option; a link
// to a node of another scene is written only when it names a template.
TEST_F(KFbxWriterFbx6LayoutTest, CharactersFollowTheirOptionAndWriteTheirLinks) {
    TempDir dir;
    KFbxScene* scene = BuildScene(manager);
    KFbxScene* other = KFbxScene::Create(manager, "Other");
    KFbxNode* stranger = KFbxNode::Create(manager, "Stranger");
    other->GetRootNode()->AddChild(stranger);
    KFbxCharacter* character = KFbxCharacter::CreateInContainer(scene, "Hero");
    KFbxCharacterLink hips;
    // Body belongs to the same scene as the character, so this link is to be written, with its
    // offset.
    hips.mNode = scene->GetRootNode()->GetChild(0);
    hips.mOffsetT = KFbxVector4(1, 2, 3);
    character->SetCharacterLink(0, hips, true);
    KFbxCharacterLink away;
    away.mNode = stranger;
    // Points into the other scene and has no template name, so the file could name nothing for it
    // and the link is left out.
    character->SetCharacterLink(1, away, true);
    KFbxCharacterLink named;
    named.mNode = stranger;
    named.mTemplateName = "SpineTemplate";
    // Same foreign node, but the template name gives the file something to write, so the link
    // stays.
    character->SetCharacterLink(8, named, false);
    scene->AddMember(KFbxConstraint::Create(manager, "Aim"));
    // Both rounds write the same scene, so the second also shows that the first left the character
    // and its links intact.
    for (const bool constraints : {true, false}) {
        KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
        manager->FillWriterOptions(settings);
        settings->SetBoolProp("Export|AdvOptGrp|Fbx|Constraint", constraints);
        const std::string path = dir / (constraints ? "all.fbx" : "characters.fbx");
        bool written = false;
        ASSERT_EQ(WriteWith(manager, scene, path, KFbxWriter::eAsciiFile, settings, written), -1);
        const std::string text = TempDir::Read(path);
        const AsciiLayout layout = ReadLayout(text);
        // Hero and Aim share the field name Constraint. With the option on both are written, with
        // it off only the character remains.
        EXPECT_EQ(layout.mObjectCounts.at("Constraint"), constraints ? 2 : 1);
        EXPECT_EQ(layout.mDefinitionCounts.at("Constraint"), constraints ? 2 : 1);
        const std::string hero = BlockOf(text, "Constraint: \"Constraint::Hero\", \"Character\"");
        ASSERT_FALSE(hero.empty());
        for (const char* expected : {"CHARACTERIZE: ", "REFERENCE:  {", "TOFFSETX: 1\n",
                                     "TOFFSETZ: 3\n", "NAME: \"SpineTemplate\"", "PROPS:  {"})
            EXPECT_NE(hero.find(expected), std::string::npos) << expected;
        // Link 1 (the stranger without a template) is the second element of the base group.
        const std::string base = BlockOf(hero, "BASE:");
        // The link names come from the character class instead of being repeated here, so a
        // renamed link would not make the check for absence pass by accident.
        EXPECT_EQ(base.find("LINK: \"" +
                            std::string(KFbxCharacter::GetCharacterGroupNameByIndex(0, 1)) + "\""),
                  std::string::npos);
        // Finding link 0 in the same block proves that the block was found, which gives the check
        // for absence above its meaning.
        EXPECT_NE(base.find("LINK: \"" +
                            std::string(KFbxCharacter::GetCharacterGroupNameByIndex(0, 0)) + "\""),
                  std::string::npos);
    }
}

// A container template, a binding-table file or a stereo camera's precomputation file that
// cannot be embedded is reported with the embedding error, the write returns false and the
// file is whole.
TEST_F(KFbxWriterFbx6LayoutTest, FailedEmbeddingsOfEveryKindAreReported) {
    // The three rounds differ in which object holds the unreadable path: a container, a binding
    // table or a stereo camera. The rest, from the settings to the reading back, is shared.
    for (const int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        KFbxScene* scene = BuildScene(manager);
        const KString missing((std::string(dir / "nowhere") + "/missing.file").c_str());
        // Stays null except in the round with the table, and the check after the write uses that
        // to skip itself.
        KFbxBindingTable* table = nullptr;
        if (kind == 0) {
            KFbxContainer* box = KFbxContainer::Create(manager, "Box");
            box->TemplatePath.Set(&missing, eFbxKString);
            scene->AddMember(box);
        } else if (kind == 1) {
            table = KFbxBindingTable::Create(manager, "Shader");
            table->DescAbsoluteURL.Set(&missing, eFbxKString);
            scene->AddMember(table);
        } else {
            KFbxCameraStereo* stereo = KFbxCameraStereo::Create(manager, "Stereo");
            stereo->PrecompFileName.Set(&missing, eFbxKString);
            const KString relative("missing.file");
            stereo->RelativePrecompFileName.Set(&relative, eFbxKString);
            // The camera is an attribute, so it needs a node below the root to be part of the
            // scene. It also adds a branch to the tree compared at the end.
            KFbxNode* rig = KFbxNode::Create(manager, "Rig");
            rig->SetNodeAttribute(stereo);
            scene->GetRootNode()->AddChild(rig);
        }
        KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
        manager->FillWriterOptions(settings);
        settings->SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        const std::string path = dir / "embedded.fbx";
        bool written = true;
        EXPECT_EQ(WriteWith(manager, scene, path, KFbxWriter::eBinaryFile, settings, written),
                  KFbxWriter::eOutOfMemoryForEmbedding);
        EXPECT_FALSE(written);
        // The relative URL the table is written with is the file's, not the table's.
        if (table) EXPECT_TRUE(table->DescRelativeURL.GetStringValue().IsEmpty());
        KFbxReaderFbx6 reader(manager, nullptr, 0);
        reader.SetIOSettings(KFbxIOSettings::Create(manager, "in"));
        ASSERT_TRUE(reader.FileOpen(path.c_str()));
        KFbxScene* read = KFbxScene::Create(manager, "");
        EXPECT_TRUE(reader.Read(read)) << reader.GetLastErrorString();
        // A whole file means more than one that opens: the full hierarchy has to be there despite
        // the failed embedding.
        EXPECT_EQ(Tree(read->GetRootNode()), Tree(scene->GetRootNode()));
    }
}

// Runs each TEST_P body in the three modes. The enumerators are converted because the fixture's
// parameter is a plain int.
INSTANTIATE_TEST_SUITE_P(Forms, KFbxWriterFbx6Test,
                         ::testing::Values(int(KFbxWriter::eBinaryFile),
                                           int(KFbxWriter::eAsciiFile),
                                           int(KFbxWriter::eEncryptedFile)),
                         [](const auto& info) {
                             // Gives the test names a readable ending in place of a number. A mode
                             // added to the list needs a branch of its own, as it would otherwise
                             // also be called Protected, and gtest does not accept two parameters
                             // with the same name.
                             return info.param == KFbxWriter::eBinaryFile  ? "Binary"
                                    : info.param == KFbxWriter::eAsciiFile ? "Ascii"
                                                                           : "Protected";
                         });

}  // namespace
}  // namespace QOR::Fbx
