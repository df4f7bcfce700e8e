// The COLLADA reader on hand-written documents (versions, transforms composed in document
// order, instanced nodes, polygon primitives with checked indices, bound materials, cameras and
// lights) and on the COLLADA files of the installed test-model package.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxUserNotification.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using E = KFbxLayerElement;

// A document of the version with the libraries and visual scene given.
std::string Document(const std::string& body, const std::string& version = "1.4.1") {
    return "<?xml version=\"1.0\"?>\n<COLLADA version=\"" + version +
           "\"><asset><up_axis>Z_UP</up_axis><unit meter=\"0.01\"/></asset>" + body +
           "<scene><instance_visual_scene url=\"#VS\"/></scene></COLLADA>";
}

// The id "VS" is the one Document's scene element refers to; with another id here, the nodes given
// would not be reached by the instanced scene.
std::string Scene(const std::string& nodes) {
    return "<library_visual_scenes><visual_scene id=\"VS\">" + nodes +
           "</visual_scene></library_visual_scenes>";
}

// A unit square (four positions), its primitive given.
std::string Square(const std::string& primitive, const std::string& extraSources = "") {
    // Primitives given here refer to the vertices as "#V", and nodes instance the result as "#G".
    // The points are 0 = (0,0,0), 1 = (1,0,0), 2 = (1,1,0) and 3 = (0,1,0), so 0 to 3 are the
    // valid position indices and 4 is the first one past the end. Further sources, such as normals
    // or texture coordinates, are put beside the positions so that the primitive's inputs can name
    // them.
    return "<library_geometries><geometry id=\"G\" name=\"square\"><mesh>"
           "<source id=\"P\"><float_array id=\"PA\" count=\"12\">0 0 0 1 0 0 1 1 0 0 1 0"
           "</float_array><technique_common><accessor source=\"#PA\" count=\"4\" stride=\"3\"/>"
           "</technique_common></source>" +
           extraSources +
           "<vertices id=\"V\"><input semantic=\"POSITION\" source=\"#P\"/>"
           "</vertices>" +
           primitive + "</mesh></geometry></library_geometries>";
}

// A source of numbers (count items of stride values) or of names.
std::string FloatSource(const std::string& id, const std::string& values, int count,
                        int stride = 1) {
    // The array takes the source's id with "A" added, and its count is the product: 4 items of
    // stride 2 announce 8 numbers. The text is not checked against that, so a caller passing "0 0
    // 1 0 1 1 0 1" must pass 4 and 2 with it.
    return "<source id=\"" + id + "\"><float_array id=\"" + id + "A\" count=\"" +
           std::to_string(count * stride) + "\">" + values +
           "</float_array><technique_common><accessor source=\"#" + id + "A\" count=\"" +
           std::to_string(count) + "\" stride=\"" + std::to_string(stride) +
           "\"/></technique_common></source>";
}

// The accessor has no stride here, unlike the one of FloatSource, because a name is one item by
// itself; the array's count and the accessor's are therefore the same number.
std::string NameSource(const std::string& id, const std::string& names, int count) {
    return "<source id=\"" + id + "\"><Name_array id=\"" + id + "A\" count=\"" +
           std::to_string(count) + "\">" + names +
           "</Name_array><technique_common><accessor source=\"#" + id + "A\" count=\"" +
           std::to_string(count) + "\"/></technique_common></source>";
}

// One animation of a channel: keys at the times, stride values each; the interpolation names
// (one a value or one a key) and the tangents (one number a value) when given.
std::string Animation(const std::string& id, const std::string& target, const std::string& times,
                      int keys, const std::string& values, int stride,
                      const std::string& interpolations = "", const std::string& in = "",
                      const std::string& out = "") {
    // The parts get their ids from the animation's id and one letter: "i" for the times, "o" for
    // the values, "n" for the interpolation names, "t" and "u" for the tangents and "s" for the
    // sampler. Ids must therefore differ between the animations of one document. Times have one
    // number a key, values have keys times stride numbers.
    std::string sources =
        FloatSource(id + "i", times, keys) + FloatSource(id + "o", values, keys, stride);
    // INPUT and OUTPUT are written for every sampler; the three inputs below are added only when
    // their text is given, so a test can leave the sampler without interpolation names and see
    // what the reader does by default.
    std::string inputs = "<input semantic=\"INPUT\" source=\"#" + id +
                         "i\"/><input semantic=\"OUTPUT\" source=\"#" + id + "o\"/>";
    if (!interpolations.empty()) {
        // A name begins at a character that is not a blank and is either the first one or follows
        // a blank. "STEP STEP" counts 2 and nine names count 9, so the source announces the right
        // number whether the caller gives one name a key or one a value.
        int names = 0;
        for (size_t i = 0; i < interpolations.size(); ++i)
            names += interpolations[i] != ' ' && (i == 0 || interpolations[i - 1] == ' ');
        sources += NameSource(id + "n", interpolations, names);
        inputs += "<input semantic=\"INTERPOLATION\" source=\"#" + id + "n\"/>";
    }
    if (!in.empty()) {
        // Tangents share the stride of the values, so they are plain value offsets, not pairs of
        // time and value. For 3 keys of stride 1 the text "0 1 0" is complete.
        sources += FloatSource(id + "t", in, keys, stride);
        inputs += "<input semantic=\"IN_TANGENT\" source=\"#" + id + "t\"/>";
    }
    if (!out.empty()) {
        sources += FloatSource(id + "u", out, keys, stride);
        inputs += "<input semantic=\"OUT_TANGENT\" source=\"#" + id + "u\"/>";
    }
    // The channel names the sampler, the sampler names its sources, and the target names the
    // element to animate, such as "n/t.X" for the X member of the element with sid "t" under the
    // node "n". The sources are written ahead of the sampler that refers to them.
    return "<animation id=\"" + id + "\">" + sources + "<sampler id=\"" + id + "s\">" + inputs +
           "</sampler><channel source=\"#" + id + "s\" target=\"" + target + "\"/></animation>";
}

// The file name, without folder, of the first texture connected to the material's property;
// "" for none.
std::string ChannelTexture(const KFbxSurfaceMaterial* material, const char* property) {
    // A null material yields an invalid property, which takes the same way out as a property the
    // material lacks: no texture and an empty result. That lets a caller compare with "" instead
    // of checking pointers first.
    const KFbxProperty channel = material ? material->FindProperty(property) : KFbxProperty();
    const auto* texture =
        channel.IsValid() ? static_cast<KFbxTexture*>(channel.GetSrcObject(KFbxTexture::ClassId, 0))
                          : nullptr;
    // The folder is cut off so that expectations do not depend on the temporary directory. The
    // result is a std::string made within this statement, so it does not point into the path
    // object, which ends with it.
    return texture ? KFbxPath::GetFileName(texture->GetFileName()).GetBuffer() : "";
}

// The only animation layer of the scene.
KFbxAnimLayer* LayerOf(KFbxScene& scene) {
    // The loop overwrites its result, so with several layers the last one would be returned and
    // with none the result is null. Tests with animation clips have one layer for each take and
    // walk the layers themselves instead of calling this.
    KFbxAnimLayer* layer = nullptr;
    for (int i = 0; i < scene.RootProperty.GetSrcObjectCount(KFbxAnimLayer::ClassId); ++i)
        layer =
            static_cast<KFbxAnimLayer*>(scene.RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, i));
    return layer;
}

// Each import replaces the scene and message members, so a test that reads several documents must
// finish its checks on one before it imports the next. The manager used for creating objects comes
// from the base fixture.
class KFbxReaderColladaTest : public Test::FbxTest {
protected:
    // The text goes through a real file, since the reader opens paths and binds relative image
    // names to the folder of the document. A name with a folder in it, such as "models/model.dae",
    // moves the document below the temporary directory, which is how the image path test gives
    // ".." parts something to climb out of.
    bool Import(const std::string& text, const char* name = "model.dae") {
        dir.Write(name, text);
        return ImportPath(dir / name);
    }
    // A new scene is made before the file is opened, so after a failed read the member is a scene
    // of this call and not the previous one. The message is stored only when the import itself
    // ran; if Initialize refuses the file, the text of the read before stays.
    bool ImportPath(const std::string& path) {
        scene = KFbxScene::Create(manager, "");
        KFbxImporter* importer = KFbxImporter::Create(manager, "");
        // On failure the importer is destroyed here, because the normal path below, which destroys
        // it after reading, is not reached.
        if (!importer->Initialize(path.c_str())) {
            importer->Destroy();
            return false;
        }
        // Every import through the fixture also proves that the importer picked the COLLADA
        // reader. The dynamic_cast gives null both for another reader class and for no reader, so
        // either case fails the check.
        EXPECT_NE(dynamic_cast<KFbxReaderCollada*>(importer->GetReader()), nullptr);
        const bool imported = importer->Import(scene);
        // The text is copied before Destroy, as it belongs to the importer. It is taken whatever
        // Import returned: a failed read explains itself there and a successful one leaves its
        // warnings.
        message = importer->GetMessage().GetBuffer();
        importer->Destroy();
        return imported;
    }
    // Indices count the direct children of the root in the order of the scene; nodes the reader
    // leaves out, such as a default camera view, take no index.
    KFbxNode* Node(int index = 0) const { return scene->GetRootNode()->GetChild(index); }
    // The totals are added to, not reset, so the caller starts them at 0. The node passed in is
    // not counted itself, which keeps the scene's root out of the numbers: a document of 3000
    // nodes gives 3000, not 3001.
    static void Count(KFbxNode* node, int& nodes, int& meshes, int& polygons) {
        for (int i = 0; i < node->GetChildCount(); ++i) {
            KFbxNode* child = node->GetChild(i);
            ++nodes;
            if (KFbxMesh* mesh = child->GetMesh()) {
                ++meshes;
                polygons += mesh->GetPolygonCount();
            }
            Count(child, nodes, meshes, polygons);
        }
    }

    // The search goes depth first and tests the node itself before its children, so the result is
    // the first mesh in document order along the first branch that has one; null means there is
    // none below the node.
    static KFbxMesh* FindMesh(KFbxNode* node) {
        if (node->GetMesh()) return node->GetMesh();
        for (int i = 0; i < node->GetChildCount(); ++i)
            if (KFbxMesh* mesh = FindMesh(node->GetChild(i))) return mesh;
        return nullptr;
    }

    TempDir dir;
    // Null until the first import. Tests that read many documents destroy it and set it back to
    // null between reads, the others simply let the next import put a new scene here.
    KFbxScene* scene = nullptr;
    // Holds the warnings and errors of one read as a single text, which is why the tests search in
    // it for parts instead of comparing the whole.
    std::string message;
};

// Checks which documents are accepted at all: the version decides between a clean read, a read
// with a note and a refusal, and after that the root element, the asset and the well-formedness of
// the XML are varied one at a time.
TEST_F(KFbxReaderColladaTest, VersionsAndRoots) {
    struct Case {
        const char* version;
        bool read;
        const char* message;
    } const cases[] = {
        {"1.4.1", true, ""},
        {"1.3.0", true, "Old Collada format (1.3.0)"},
        {"1.5.0", true, "Collada format 1.5.0 newer than supported format 1.4.*."},
        {"1", false, "Bad syntax for version number (1)"},
    };
    // Versions 1.3.0 and 1.5.0 stand for older and newer than the supported 1.4 and are read with
    // a remark, while "1" has no minor number and stops the read.
    for (const Case& c : cases) {
        EXPECT_EQ(Import(Document(Scene("<node id=\"n\"/>"), c.version)), c.read) << c.version;
        // An empty expected text is found at position 0 of any message, so the row for 1.4.1
        // checks only the result of the read and would not notice an extra warning.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.version << ": " << message;
    }
    // XML names are case sensitive, so a root written in lower case is another element and the
    // document is refused although its version is fine.
    EXPECT_FALSE(Import("<collada version=\"1.4.1\"><asset/></collada>"));
    // A missing "asset" is a warning only (as some exporters leave it out).
    EXPECT_TRUE(Import("<COLLADA version=\"1.4.1\"><library_geometries/></COLLADA>"));
    // The warning names the element found in the place where the asset was expected, here the
    // geometry library, which is the first child of the root.
    EXPECT_NE(message.find("<asset> node not found, at node: <library_geometries>"),
              std::string::npos);
    // Neither the asset nor the root is closed, so the parser reaches the end of the text with
    // open elements and the read fails as a whole instead of returning what was read so far.
    EXPECT_FALSE(Import("<COLLADA version=\"1.4.1\"><asset>"));
    EXPECT_NE(message.find("Unable to parse xml/dae file"), std::string::npos);
    // The first 60 characters are 22 for the declaration with its line break, 25 for the root's
    // start tag, 7 for the asset's and 6 of the up_axis tag. The cut therefore falls inside a
    // start tag, and the declaration appended there can not make a well-formed document.
    EXPECT_FALSE(Import(Document("").substr(0, 60) + "<!DOCTYPE x SYSTEM \"http://x/y\">"));
}

TEST_F(KFbxReaderColladaTest, DocumentsOfEveryLengthAndCompressedOnesRead) {
    // Many nodes: a document far longer than one read of the parser's input.
    std::string nodes;
    // Nodes n0 to n2999 make about 52,900 characters of text: 14 for each element plus one to four
    // digits. A name or tag split where one read ends and the next begins would show as a missing
    // or misnamed node.
    for (int i = 0; i < 3000; ++i) nodes += "<node id=\"n" + std::to_string(i) + "\"/>";
    ASSERT_TRUE(Import(Document(Scene(nodes)))) << message;
    int count = 0, meshes = 0, polygons = 0;
    Count(scene->GetRootNode(), count, meshes, polygons);
    EXPECT_EQ(count, 3000);
    // The last node is checked by name as well, since a right count alone would not show a change
    // of order. The nodes have no name attribute, so the name comes from the id.
    EXPECT_STREQ(Node(2999)->GetName(), "n2999");

    // A gzip-compressed document reads as the plain one does.
    const std::string path = dir / "packed.dae";
    // The compressed document has the plain extension ".dae", so the reader has nothing but the
    // content to tell it from an uncompressed one.
    gzFile packed = gzopen(path.c_str(), "wb");
    ASSERT_NE(packed, nullptr);
    const std::string text = Document(Scene("<node id=\"inside\"/>"));
    // gzwrite returns the number of uncompressed bytes it took and 0 on an error, so comparing
    // with the text's size catches a short write as well.
    ASSERT_EQ(gzwrite(packed, text.data(), unsigned(text.size())), int(text.size()));
    // Closing flushes what zlib still holds and writes the end of the stream. It has to succeed
    // before the file is read, or the reader would get a cut document and the test would blame it
    // wrongly.
    ASSERT_EQ(gzclose(packed), Z_OK);
    ASSERT_TRUE(ImportPath(path)) << message;
    ASSERT_NE(Node(), nullptr);
    EXPECT_STREQ(Node()->GetName(), "inside");

    // A document cut short fails with the line where the parser stopped; an empty file fails.
    EXPECT_FALSE(Import(Document(Scene("<node id=\"a\"/>")) + "\n\n<extra>"));
    EXPECT_NE(message.find("line 4: "), std::string::npos) << message;
    // An empty file has no root element and must end in the same parse error as broken XML, not in
    // an empty scene that counts as read.
    EXPECT_FALSE(Import(""));
    EXPECT_NE(message.find("Unable to parse xml/dae file"), std::string::npos) << message;
}

// Drives the reader object directly instead of going through the fixture's Import, because that
// makes a new importer for each file, and only one reader used twice can carry something over.
TEST_F(KFbxReaderColladaTest, ASecondReadKeepsNothingOfTheFirst) {
    // The second document instances the first one's geometry id without defining it.
    const std::string instance = Scene("<node id=\"n\"><instance_geometry url=\"#G\"/></node>");
    dir.Write("a.dae", Document(Square("<triangles count=\"1\"><input semantic=\"VERTEX\" "
                                       "source=\"#V\" offset=\"0\"/><p>0 1 2</p></triangles>") +
                                instance));
    dir.Write("b.dae", Document(instance));
    // This one object opens, reads and closes both files in turn. Anything it keeps by id, such as
    // a table of geometries, has to be emptied between the two reads.
    KFbxReaderCollada reader(manager, 0);
    KFbxMesh* meshes[2] = {};
    // The first pass reads the document that defines "G", the second the one that only instances
    // it. In the other order the test could not fail, as there would be nothing to carry over.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(reader.FileOpen((dir / (pass == 0 ? "a.dae" : "b.dae")).c_str()));
        KFbxScene* read = KFbxScene::Create(manager, "");
        // The second read succeeds too: an instance of an unknown geometry is a warning and leaves
        // the node without a mesh. The difference between the passes is therefore looked for in
        // the meshes and not in the return value.
        ASSERT_TRUE(reader.Read(read));
        reader.FileClose();
        meshes[pass] = read->GetRootNode()->GetChild(0)->GetMesh();
    }
    EXPECT_NE(meshes[0], nullptr);
    // A mesh here would mean that "#G" was still resolved from the first document. The warning
    // checked next shows that the reader looked for the id and missed it, and did not just skip
    // the node.
    EXPECT_EQ(meshes[1], nullptr);
    EXPECT_NE(reader.GetWarnings().find("Instanced geometry not found: #G"), std::string::npos);
}

TEST_F(KFbxReaderColladaTest, AssetFillsTheDocumentInformation) {
    // There is no visual scene or library in this document, so the test also shows that the asset
    // alone is enough for a successful read. The escaped ampersand in the title must arrive as the
    // plain character.
    ASSERT_TRUE(
        Import("<COLLADA version=\"1.4.1\"><asset><contributor><author>Ann</author>"
               "<comments>first</comments></contributor><contributor><author>Bo</author>"
               "</contributor><title>Box &amp; ball</title><keywords>a b</keywords>"
               "<revision>7</revision><subject>test</subject></asset></COLLADA>"));
    KFbxDocumentInfo* info = scene->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mTitle.GetBuffer(), "Box & ball");
    EXPECT_STREQ(info->mAuthor.GetBuffer(), "Bo") << "a later contributor replaces";
    // The second contributor has an author but no comments, so it replaces "Ann" by "Bo" and
    // leaves "first" in place: replacement goes field by field, not contributor by contributor.
    EXPECT_STREQ(info->mComment.GetBuffer(), "first");
    EXPECT_STREQ(info->mKeywords.GetBuffer(), "a b");
    EXPECT_STREQ(info->mRevision.GetBuffer(), "7");
    EXPECT_STREQ(info->mSubject.GetBuffer(), "test");
}

// Node "a" moves by (1,0,0) and (0,2,0) before it turns, so its translation is (1,2,0); a
// translate written after the turn would be rotated by it. Node "b" turns twice by 45 degrees
// about Z, which makes 90. Node "m" gives the whole transform as one matrix.
TEST_F(KFbxReaderColladaTest, TransformsComposeInDocumentOrder) {
    ASSERT_TRUE(Import(Document(
        Scene("<node id=\"a\"><translate>1 0 0</translate><translate>0 2 0</translate>"
              "<rotate>0 0 1 90</rotate><asset/><extra/>"
              "<node id=\"b\"><rotate>0 0 1 45</rotate><rotate>0 0 1 45</rotate>"
              "<scale>2 2 2</scale></node></node>"
              "<node id=\"m\"><matrix>1 0 0 5  0 1 0 6  0 0 1 7  0 0 0 1</matrix></node>"))));
    // A document without any animation still gets its take, whose span ends at time 0, so code
    // that looks for the take by name need not treat still scenes apart.
    const KFbxTakeInfo* take = scene->GetTakeInfo("Take 001");
    ASSERT_NE(take, nullptr) << "a take without animation too";
    EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), 0);
    KFbxNode* a = Node(0);
    ASSERT_NE(a, nullptr);
    const KFbxDouble3 t = a->LclTranslation.GetDouble3();
    EXPECT_NEAR(t.mData[0], 1.0, 1e-9);
    EXPECT_NEAR(t.mData[1], 2.0, 1e-9) << "a second translate adds";
    EXPECT_NEAR(a->LclRotation.GetDouble3().mData[2], 90.0, 1e-6);
    // The asset and extra elements between the transforms and the child node are passed over; the
    // count shows that they neither end the reading of "a" nor become nodes themselves.
    ASSERT_EQ(a->GetChildCount(), 1) << "an unknown child keeps the node";
    KFbxNode* b = a->GetChild(0);
    EXPECT_NEAR(b->LclRotation.GetDouble3().mData[2], 90.0, 1e-6) << "rotations multiply";
    EXPECT_NEAR(b->LclScaling.GetDouble3().mData[0], 2.0, 1e-9);
    // COLLADA writes a matrix row by row with the translation in the last column, so the fourth
    // number of each row is the offset: 5, 6 and 7. A reader that took the text as columns would
    // find no translation here.
    const KFbxDouble3 m = Node(1)->LclTranslation.GetDouble3();
    EXPECT_NEAR(m.mData[0], 5.0, 1e-9);
    EXPECT_NEAR(m.mData[2], 7.0, 1e-9);
}

// Library node "L" instances itself. The instance in "n" is followed once and yields the child
// "lib"; the one inside it would lead back to "L" and is refused with a message, without which the
// reading would not end.
TEST_F(KFbxReaderColladaTest, InstancedNodesAndCycles) {
    ASSERT_TRUE(Import(
        Document("<library_nodes><node id=\"L\" name=\"lib\"><instance_node url=\"#L\"/></node>"
                 "</library_nodes>" +
                 Scene("<node id=\"n\"><instance_node url=\"#L\"/><instance_node url=\"#missing\"/>"
                       "</node>"))));
    KFbxNode* n = Node(0);
    // Two instances stand in "n" but one child results, because the reference to a missing node
    // adds a warning and no empty node.
    ASSERT_EQ(n->GetChildCount(), 1);
    EXPECT_STREQ(n->GetChild(0)->GetName(), "lib");
    EXPECT_NE(message.find("instanced in a cycle"), std::string::npos);
    EXPECT_NE(message.find("Instanced node not found: #missing"), std::string::npos);
}

// The positions become the control points (w = 1) whatever their text holds against the
// accessor's count: the points it lacks are at the origin, those beyond the count follow.
TEST_F(KFbxReaderColladaTest, PositionsFillTheControlPointsAgainstTheirCount) {
    // Each row gives the text of the positions, the count its accessor announces, the control
    // points that must result and whether a mismatch is reported. Row 3 announces 3 points, or 9
    // numbers, but holds 12, so the fourth point (0,1,5) is kept and reported.
    const struct {
        const char* values;
        int count;
        std::vector<KFbxVector4> points;
        bool warned;
    } cases[] = {
        {"0 0 0 1 0 0 1 1 0 0 1 0",
         4,
         {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}},
         false},
        // Eight values where twelve are announced (the blanks let the text hold them): the
        // third point lacks its z, the fourth all.
        {"0 0 0 1 0 0 1 2           ",
         4,
         {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 2, 0, 1}, {0, 0, 0, 1}},
         true},
        {"0 0 0 1 0 0 1 1 0 0 1 5",
         3,
         {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 5, 1}},
         true},
        {"", 0, {}, false},
    };
    for (const auto& c : cases) {
        // The geometry is written out here instead of using Square, because the text and the
        // accessor's count have to vary independently. The array has no count attribute, so the
        // accessor is the only place that announces a number.
        const std::string geometry =
            "<library_geometries><geometry id=\"G\"><mesh><source id=\"P\"><float_array "
            "id=\"PA\">" +
            std::string(c.values) +
            "</float_array><technique_common><accessor source=\"#PA\" count=\"" +
            std::to_string(c.count) +
            "\" stride=\"3\"/></technique_common></source><vertices id=\"V\"><input "
            "semantic=\"POSITION\" source=\"#P\"/></vertices><triangles count=\"1\"><input "
            "semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/><p>0 0 0</p></triangles></mesh>"
            "</geometry></library_geometries>";
        // The read succeeds in every row: a mismatch between the text and its count costs a
        // warning, not the document. The triangle uses point 0 three times, so its indices stay
        // valid for every row that has a point.
        ASSERT_TRUE(Import(Document(geometry + Scene("<node id=\"n\"><instance_geometry "
                                                     "url=\"#G\"/></node>"))))
            << c.values;
        EXPECT_EQ(message.find("do not match their accessor") != std::string::npos, c.warned)
            << c.values << "\n"
            << message;
        const KFbxMesh* mesh = FindMesh(scene->GetRootNode());
        // The row without positions ends here. It shows that an empty source with a count of 0
        // reads without the mismatch warning, and it makes no claim about whether a mesh exists.
        if (c.points.empty()) continue;
        ASSERT_NE(mesh, nullptr) << c.values;
        // The number of points follows the larger side: 4 for eight numbers announced as 4 points,
        // and 4 as well for twelve numbers announced as 3 points.
        ASSERT_EQ(mesh->GetControlPointsCount(), int(c.points.size())) << c.values;
        for (size_t i = 0; i < c.points.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(mesh->GetControlPoints()[i][k], c.points[i][k]) << c.values << " " << i;
    }
}

// Runs every kind of primitive against the square, whose valid position indices are 0 to 3, and
// one normal, whose only valid index is 0. A polygon with a bad index goes as a whole and the
// others stay. The triangles "0 1 4" and "0 2 -1" both go, one for an index past the end and one
// for an index below zero.
TEST_F(KFbxReaderColladaTest, PrimitivesCheckEveryIndex) {
    struct Case {
        const char* primitive;
        // The number of polygons left after the bad ones are dropped. The fans give 3: "0 1 2 3"
        // makes two triangles, and "0 1 2 9" makes (0,1,2) and loses (0,2,9). The strips give 2,
        // both from "0 1 3 2", because "0 1" is too short for a triangle.
        int polygons;
        // True where the message must say that something was left out or not read. Lines belong
        // here as a kind that yields no polygons, while the polygon with a hole counts by its
        // outline and is expected without such a message.
        bool warned;
    } const cases[] = {
        {"<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<p>0 1 2 0 2 3</p></triangles>",
         2, false},
        {"<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<vcount>4</vcount><p>0 1 2 3</p></polylist>",
         1, false},
        {"<polygons count=\"2\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<p>0 1 2</p><ph><p>0 2 3</p><h>1 1 1</h></ph></polygons>",
         2, false},
        {"<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<p>0 1 4 0 2 -1</p></triangles>",
         0, true},
        {"<polylist count=\"2\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<vcount>3 2147483647</vcount><p>0 1 2 3</p></polylist>",
         1, true},
        {"<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<input semantic=\"NORMAL\" source=\"#N\" offset=\"1\"/>"
         "<p>0 0 1 0 2 1</p></triangles>",
         0, true},
        {"<tristrips count=\"1\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<p>0 1 3 2</p><p>0 1</p></tristrips>",
         2, true},
        {"<trifans count=\"1\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<p>0 1 2 3</p><p>0 1 2 9</p></trifans>",
         3, true},
        {"<lines count=\"1\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
         "<p>0 1</p></lines>",
         0, true},
    };
    // A single normal serves the row with the pairs (0,0), (1,0) and (2,1). All its positions are
    // valid but normal 1 does not exist, so the triangle is dropped: the check covers each input's
    // index, not just the positions.
    const std::string normals =
        "<source id=\"N\"><float_array id=\"NA\" count=\"3\">0 0 1</float_array>"
        "<technique_common><accessor source=\"#NA\" count=\"1\" stride=\"3\"/>"
        "</technique_common></source>";
    // The second list of the polylist row asks for 2147483647 corners while one index is left
    // after the first polygon took 0, 1 and 2. The reader must measure the demand against what
    // remains, without adding or multiplying its way past the range of an int, and keep the first
    // polygon.
    for (const Case& c : cases) {
        ASSERT_TRUE(Import(Document(Square(c.primitive, normals) +
                                    Scene("<node id=\"n\"><instance_geometry url=\"#G\"/>"
                                          "</node>"))))
            << c.primitive;
        // The mesh exists even when all its polygons are gone, as in the rows that expect 0, and
        // it keeps its four control points; dropping polygons does not renumber or remove points.
        KFbxMesh* mesh = Node(0)->GetMesh();
        ASSERT_NE(mesh, nullptr) << c.primitive;
        EXPECT_EQ(mesh->GetControlPointsCount(), 4);
        EXPECT_EQ(mesh->GetPolygonCount(), c.polygons) << c.primitive;
        // Either wording satisfies the check, because dropped polygons and an unsupported
        // primitive are reported differently. Rows that expect no warning fail if one of the two
        // texts turns up.
        EXPECT_EQ(message.find("left out") != std::string::npos ||
                      message.find("not read") != std::string::npos,
                  c.warned)
            << c.primitive << ": " << message;
    }
    // A strip's second triangle turns its first two corners, keeping the winding.
    ASSERT_TRUE(Import(Document(
        Square("<tristrips count=\"1\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
               "<p>0 1 3 2</p></tristrips>") +
        Scene("<node id=\"n\"><instance_geometry url=\"#G\"/></node>"))));
    KFbxMesh* strip = Node(0)->GetMesh();
    ASSERT_EQ(strip->GetPolygonCount(), 2);
    // The strip 0 1 3 2 gives (0,1,3) first. The next three indices are 1, 3, 2, which wind the
    // other way round; swapping the first two makes (3,1,2), so both triangles face the same side.
    EXPECT_EQ(strip->GetPolygonVertex(1, 0), 3);
    EXPECT_EQ(strip->GetPolygonVertex(1, 1), 1);
    EXPECT_EQ(strip->GetPolygonVertex(1, 2), 2);
}

// Primitives that share their sources each read them whole: the normals source serves both
// triangles, and lists broken by a comment or a character reference read as one text.
TEST_F(KFbxReaderColladaTest, PrimitivesShareTheirSourcesAndListsReadWhole) {
    // The array reads as 0 0 1 0 1 0, that is the normals (0,0,1) and (0,1,0). The XML comment and
    // the character reference for a blank split the text for the parser, so a reader that kept one
    // piece, or joined the pieces with a number cut in two, would get other values.
    const std::string normals =
        "<source id=\"N\"><float_array id=\"NA\" count=\"6\">0 0 1<!-- up -->"
        " 0&#32;1 0</float_array><technique_common><accessor source=\"#NA\" count=\"2\" "
        "stride=\"3\"/></technique_common></source>";
    // Both primitives use these same inputs, position at offset 0 and normal at offset 1, so each
    // corner takes two numbers of the index list.
    const std::string input =
        "<input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
        "<input semantic=\"NORMAL\" source=\"#N\" offset=\"1\"/>";
    // The triangle's pairs are (0,0), (1,0) and (2,0), again broken by a comment, and the
    // polylist's are (0,1), (2,1) and (3,1). The normals are thus the first for one polygon and
    // the second for the other.
    ASSERT_TRUE(Import(
        Document(Square("<triangles count=\"1\">" + input +
                            "<p>0 0 1 0<!-- a --> 2 0</p></triangles>" + "<polylist count=\"1\">" +
                            input + "<vcount>3</vcount><p>0 1 2 1 3 1</p></polylist>",
                        normals) +
                 Scene("<node id=\"n\"><instance_geometry url=\"#G\"/></node>"))));
    KFbxMesh* mesh = Node(0)->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPolygonCount(), 2) << message;
    EXPECT_EQ(mesh->GetPolygonVertex(0, 2), 2);
    // The second polygon has the positions 0, 2 and 3, so its last corner is 3. This fails if the
    // second primitive starts its indices where the first one ended.
    EXPECT_EQ(mesh->GetPolygonVertex(1, 2), 3);
    const KFbxLayerElementNormal* element = mesh->GetLayer(0)->GetNormals();
    ASSERT_NE(element, nullptr);
    const auto& values = element->GetDirectArray();
    // Two polygons of three corners have six normals in the direct array, one for each corner,
    // although the source holds two. The source's normals are copied out by index and are not
    // shared.
    ASSERT_EQ(values.GetCount(), 6);
    // Corners 0 to 2 belong to the triangle and must have (0,0,1); corners 3 to 5 belong to the
    // polylist and must have (0,1,0). Had the first primitive used up the shared source, the later
    // three would differ.
    for (int corner = 0; corner < 6; ++corner) {
        const KFbxVector4 normal = values.GetAt(corner);
        EXPECT_EQ(normal[1], corner < 3 ? 0.0 : 1.0) << corner;
        EXPECT_EQ(normal[2], corner < 3 ? 1.0 : 0.0) << corner;
    }
}

TEST_F(KFbxReaderColladaTest, TextureCoordinateSetsGoToLayersInTheOrderOfTheirNumbers) {
    // Set 3 is given before set 1; the second triangle has set 1 only, from the same source.
    const std::string sources =
        FloatSource("U1", "0 0 1 0 1 1 0 1", 4, 2) + FloatSource("U3", "5 5 6 6 7 7", 3, 2);
    // Both sets of the first triangle sit at offset 1, so one index of a corner picks from "U1"
    // and "U3" alike: 0, 1 and 2. The second triangle uses 0, 2 and 3, and 3 would be out of range
    // for "U3" with its three entries, but it has no input for that set.
    ASSERT_TRUE(Import(Document(
        Square("<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
               "<input semantic=\"TEXCOORD\" source=\"#U3\" offset=\"1\" set=\"3\"/>"
               "<input semantic=\"TEXCOORD\" source=\"#U1\" offset=\"1\" set=\"1\"/>"
               "<p>0 0 1 1 2 2</p></triangles>"
               "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
               "<input semantic=\"TEXCOORD\" source=\"#U1\" offset=\"1\" set=\"1\"/>"
               "<p>0 0 2 2 3 3</p></triangles>",
               sources) +
        Scene("<node id=\"n\"><instance_geometry url=\"#G\"/></node>"))))
        << message;
    KFbxMesh* mesh = Node(0)->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // Set 1 goes to layer 0 and set 3 to layer 1: the layers follow the order of the set numbers,
    // not the numbers themselves and not the order of the inputs, which has set 3 first.
    ASSERT_GE(mesh->GetLayerCount(), 2);
    KFbxLayerElementUV* first = mesh->GetLayer(0)->GetUVs();
    KFbxLayerElementUV* second = mesh->GetLayer(1)->GetUVs();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetDirectArray().GetCount(), 4) << "one copy of a shared source";
    EXPECT_EQ(second->GetDirectArray().GetCount(), 3);
    // There are six indices on both layers, one for each corner of the two triangles, even on the
    // layer of set 3 that the second triangle lacks. The index arrays of all layers thus stay in
    // step with the polygons' corners.
    ASSERT_EQ(first->GetIndexArray().GetCount(), 6);
    ASSERT_EQ(second->GetIndexArray().GetCount(), 6);
    // The indices of set 1 are 0 1 2 for the first triangle and 0 2 3 for the second, so corner 4
    // holds 2. For set 3 they are 0 1 2 and then 0 0 0, the filler for corners without the set.
    EXPECT_EQ(first->GetIndexArray().GetAt(4), 2);
    EXPECT_EQ(second->GetIndexArray().GetAt(1), 1);
    EXPECT_EQ(second->GetIndexArray().GetAt(4), 0) << "corners without the set";
    // Entry 2 of "U3" is (7,7); together with the count of 3 this shows that layer 1 holds the
    // values of set 3 and not a second copy of set 1.
    EXPECT_DOUBLE_EQ(second->GetDirectArray().GetAt(2)[0], 7.0);
}

// The polygons name the symbol "S" and each instance binds that symbol to a material of its own.
// One geometry under two nodes must therefore come out red on one and green on the other, so the
// binding has to be kept for the node and not for the shared geometry.
TEST_F(KFbxReaderColladaTest, MaterialsBoundPerInstance) {
    const std::string effects =
        "<library_effects><effect id=\"E1\"><profile_COMMON><technique sid=\"t\"><phong>"
        "<diffuse><color>1 0 0 1</color></diffuse><shininess><float>20</float></shininess>"
        "</phong></technique></profile_COMMON></effect>"
        "<effect id=\"E2\"><profile_COMMON><technique sid=\"t\"><lambert><diffuse>"
        "<color>0 1 0 1</color></diffuse></lambert></technique></profile_COMMON></effect>"
        "</library_effects><library_materials>"
        "<material id=\"M1\" name=\"red\"><instance_effect url=\"#E1\"/></material>"
        "<material id=\"M2\" name=\"green\"><instance_effect url=\"#E2\"/></material>"
        "</library_materials>";
    // Writes an instance of "G" that binds the symbol "S" to the target; the two nodes of the
    // scene differ in nothing but this target.
    auto instance = [](const char* target) {
        return std::string(
                   "<instance_geometry url=\"#G\"><bind_material><technique_common>"
                   "<instance_material symbol=\"S\" target=\"") +
               target + "\"/></technique_common></bind_material></instance_geometry>";
    };
    ASSERT_TRUE(
        Import(Document(effects +
                        Square("<triangles material=\"S\" count=\"1\"><input semantic=\"VERTEX\" "
                               "source=\"#V\" offset=\"0\"/><p>0 1 2</p></triangles>") +
                        Scene("<node id=\"a\">" + instance("#M1") + "</node><node id=\"b\">" +
                              instance("#M2") + "</node>"))));
    ASSERT_EQ(Node(0)->GetMaterialCount(), 1);
    ASSERT_EQ(Node(1)->GetMaterialCount(), 1);
    EXPECT_STREQ(Node(0)->GetMaterial(0)->GetName(), "red");
    EXPECT_STREQ(Node(1)->GetMaterial(0)->GetName(), "green");
    // The effect of "M1" is written as phong and must give the Phong class; the class identifier
    // is asked for rather than the name, which says nothing about the shading.
    EXPECT_TRUE(Node(0)->GetMaterial(0)->GetClassId().Is(KFbxSurfacePhong::ClassId));
}

// After a read, names hold only letters, digits, ':' and '_', and names that became equal are
// told apart; the renamed material keeps its texture.
TEST_F(KFbxReaderColladaTest, NamesAreMadeFitAndTexturesStillReachTheirMaterials) {
    const std::string materials =
        "<library_images><image id=\"I\"><init_from>wood.png</init_from></image>"
        "</library_images><library_effects><effect id=\"E\"><profile_COMMON>"
        "<technique sid=\"t\"><lambert><diffuse><texture texture=\"I\" texcoord=\"UV\"/>"
        "</diffuse></lambert></technique></profile_COMMON></effect></library_effects>"
        "<library_materials><material id=\"M\" name=\"oak (dark)\">"
        "<instance_effect url=\"#E\"/></material></library_materials>";
    // Both nodes bind the same material, so it is reached twice while there is one object to
    // rename, and its name must not be taken for a repeat.
    const std::string instance =
        "<instance_geometry url=\"#G\"><bind_material><technique_common>"
        "<instance_material symbol=\"S\" target=\"#M\"/></technique_common></bind_material>"
        "</instance_geometry>";
    ASSERT_TRUE(Import(
        Document(materials +
                 Square("<triangles material=\"S\" count=\"1\"><input semantic=\"VERTEX\" "
                        "source=\"#V\" offset=\"0\"/><input semantic=\"TEXCOORD\" source=\"#U\" "
                        "offset=\"0\" set=\"0\"/><p>0 1 2</p></triangles>",
                        FloatSource("U", "0 0 1 0 1 1 0 1", 4, 2)) +
                 Scene("<node id=\"a\" name=\"left wheel\">" + instance +
                       "</node><node id=\"b\" name=\"left-wheel\">" + instance +
                       "</node><node id=\"c\" name=\"Rig:hub.001\"/>"))))
        << message;
    // The blank of "left wheel" becomes "_". The second node's "left-wheel" turns into the same
    // text, so it gets a mark after the common part; rfind with position 0 checks here that the
    // name starts with it.
    EXPECT_STREQ(Node(0)->GetName(), "left_wheel");
    const std::string second = Node(1)->GetName();
    EXPECT_EQ(second.rfind("left_wheel_ncl", 0), 0u) << second;
    // The colon of "Rig:hub.001" stays while the dot is replaced, so a prefix separated by ':'
    // survives the renaming.
    EXPECT_STREQ(Node(2)->GetName(), "Rig:hub_001");
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Node(i)->GetMaterialCount(), 1);
        // In "oak (dark)" the blank and the opening bracket give two underscores and the closing
        // bracket gives the last one: "oak__dark_". The texture checked next was found through
        // this material, so the connection must not depend on the old name.
        EXPECT_STREQ(Node(i)->GetMaterial(0)->GetName(), "oak__dark_");
        EXPECT_EQ(ChannelTexture(Node(i)->GetMaterial(0), "DiffuseColor"), "wood.png");
    }
}

// Names that fit keep their spelling, letter case included; among the objects of one class
// only a second use of a name is marked, even when every name fits.
TEST_F(KFbxReaderColladaTest, NamesStayOrAreReplacedAndOnlyRepeatsAreMarked) {
    // Each row has the names of sibling nodes and the names expected after the read, in the same
    // order. "Box" and "box" both stay, as the comparison minds the case. In the third row the
    // repeat is the last object, so the mark goes to it and "Lid" between the two is not touched.
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    } CASES[] = {
        {{"Box", "box", "Lid_2"}, {"Box", "box", "Lid_2"}},
        {{"Box", "Box", "Lid"}, {"Box", "Box_ncl1_1", "Lid"}},
        {{"Box", "Lid", "Box"}, {"Box", "Lid", "Box_ncl1_1"}},
        // Characters that do not fit become '_' byte by byte; a name that then meets another
        // of its class, fitting or not, is marked as a repeat in the order of the objects.
        {{"left wheel", "Lid.2", "h\xC3\xA9llo"}, {"left_wheel", "Lid_2", "h__llo"}},
        {{"a-b", "a.b"}, {"a_b", "a_b_ncl1_1"}},
        {{"a_b", "a b"}, {"a_b", "a_b_ncl1_1"}},
        {{"a b", "a_b", "c"}, {"a_b", "a_b_ncl1_1", "c"}},
    };
    for (const auto& c : CASES) {
        std::string nodes;
        // The nodes have a name and no id, so what is found afterwards can come only from the
        // name. In "h\xC3\xA9llo" the accented letter is two bytes of UTF-8, which makes two
        // underscores: "h__llo".
        for (const std::string& name : c.names) nodes += "<node name=\"" + name + "\"/>";
        ASSERT_TRUE(Import(Document(Scene(nodes)))) << message;
        // The names are compared node by node, so the test also holds that renaming leaves the
        // order of the nodes alone.
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(Node(int(i))->GetName(), c.expected[i]) << c.names[0] << " " << i;
    }
}

// A texture reaches its material's channel and names the UV set that "bind_vertex_input"
// binds to its "texcoord" (the first set when none does); a symbol the geometry does not use
// is noted in the user notification's entry for missing materials.
TEST_F(KFbxReaderColladaTest, TexturesFollowTheirBoundSetsAndUnusedSymbolsAreNoted) {
    // The notification has to be set on the manager before the read, since the reader adds its
    // entry while it binds the materials.
    auto* notification = KFbxNew<KFbxUserNotification>();
    manager->SetUserNotification(notification);
    // Three parameters each use their own image and their own texture coordinate name. "UVA" and
    // "UVB" are bound by the instance below; "UNBOUND" is not, which makes the emission fall back
    // to the first set.
    const std::string effects =
        "<library_images><image id=\"I1\"><init_from>a.png</init_from></image>"
        "<image id=\"I2\"><init_from>b.png</init_from></image>"
        "<image id=\"I3\"><init_from>c.png</init_from></image></library_images>"
        "<library_effects><effect id=\"E\"><profile_COMMON><technique sid=\"t\"><phong>"
        "<emission><texture texture=\"I3\" texcoord=\"UNBOUND\"/></emission>"
        "<ambient><texture texture=\"I1\" texcoord=\"UVA\"/></ambient>"
        "<diffuse><texture texture=\"I2\" texcoord=\"UVB\"/></diffuse>"
        "</phong></technique></profile_COMMON></effect></library_effects><library_materials>"
        "<material id=\"M\"><instance_effect url=\"#E\"/></material></library_materials>";
    const std::string sources =
        FloatSource("U0", "0 0 1 0 1 1", 3, 2) + FloatSource("U1", "5 5 6 6 7 7", 3, 2);
    // The instance binds "UVB" to set 1 first and "UVA" to set 0 after it, the reverse of the
    // order of the parameters, so a reader that paired them by position would swap the sets. The
    // symbol "Unused" has a valid target but no polygon of the geometry names it.
    ASSERT_TRUE(Import(
        Document(effects +
                 Square("<triangles material=\"S\" count=\"1\">"
                        "<input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
                        "<input semantic=\"TEXCOORD\" source=\"#U0\" offset=\"1\" set=\"0\"/>"
                        "<input semantic=\"TEXCOORD\" source=\"#U1\" offset=\"1\" set=\"1\"/>"
                        "<p>0 0 1 1 2 2</p></triangles>",
                        sources) +
                 Scene("<node id=\"n\" name=\"plate\"><instance_geometry url=\"#G\"><bind_material>"
                       "<technique_common><instance_material symbol=\"S\" target=\"#M\">"
                       "<bind_vertex_input semantic=\"UVB\" input_semantic=\"TEXCOORD\" "
                       "input_set=\"1\"/><bind_vertex_input semantic=\"UVA\" "
                       "input_semantic=\"TEXCOORD\" input_set=\"0\"/></instance_material>"
                       "<instance_material symbol=\"Unused\" target=\"#M\"/>"
                       "</technique_common></bind_material></instance_geometry></node>"))))
        << message;
    KFbxMesh* mesh = Node(0)->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetLayerCount(), 2);
    ASSERT_EQ(Node(0)->GetMaterialCount(), 1);
    KFbxSurfaceMaterial* material = Node(0)->GetMaterial(0);
    // Each row gives the channel of the material, the file its texture must have and the number of
    // the set that texture must use.
    const struct {
        const char* property;
        const char* file;
        int set;
    } cases[] = {
        {"DiffuseColor", "b.png", 1}, {"AmbientColor", "a.png", 0}, {"EmissiveColor", "c.png", 0}};
    // The sets' names as the textures give them: the first's and the second's differ.
    std::string sets[2];
    // The names of the sets are chosen by the reader, so they are not written down here. The first
    // texture met for a set records its name and any later one for the same set must agree:
    // "b.png" records set 1, "a.png" records set 0 and "c.png", the unbound one, has to match
    // "a.png".
    for (const auto& c : cases) {
        EXPECT_EQ(ChannelTexture(material, c.property), c.file);
        const auto* texture = static_cast<KFbxTexture*>(
            material->FindProperty(c.property).GetSrcObject(KFbxTexture::ClassId, 0));
        ASSERT_NE(texture, nullptr) << c.file;
        const std::string set = texture->UVSet.GetStringValue().GetBuffer();
        if (sets[c.set].empty()) sets[c.set] = set;
        EXPECT_EQ(set, sets[c.set]) << c.file;
    }
    // Without this check the loop would also pass if all three textures named the same set.
    EXPECT_NE(sets[0], sets[1]);
    const KFbxUserNotification::Entry* entry = notification->FindEntry(7);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->mSummary.GetBuffer(), "Missing material/texture");
    // One detail text means that "Unused" is noted and "S" is not. The text names both the symbol
    // and the node, so the spot can be found in a scene with many instances.
    ASSERT_EQ(entry->mDetailTexts.GetCount(), 1);
    EXPECT_STREQ(entry->mDetailTexts[0]->GetBuffer(),
                 "Material named Unused not found for node plate");
    // The unused symbol adds no material to the node although its target "M" exists; what counts
    // is whether the polygons use the symbol.
    EXPECT_EQ(Node(0)->GetMaterialCount(), 1);
}

// Two primitives, of a textured and a plain material: the texture reaches only the textured
// material, and the vertex colours keep their source's name.
TEST_F(KFbxReaderColladaTest, APrimitiveTexturesOnlyItsOwnPolygons) {
    // The diffuse texture of "E1" names a sampler, which names a surface, which names the image,
    // so the file is found over two parameters. "E2" has a plain colour, which makes any texture
    // on its material a mistake of the reader.
    const std::string effects =
        "<library_images><image id=\"I\"><init_from>maps/grad.png</init_from></image>"
        "</library_images><library_effects><effect id=\"E1\"><profile_COMMON>"
        "<newparam sid=\"surface\"><surface type=\"2D\"><init_from>I</init_from></surface>"
        "</newparam><newparam sid=\"sampler\"><sampler2D><source>surface</source></sampler2D>"
        "</newparam><technique sid=\"t\"><phong><diffuse><texture texture=\"sampler\" "
        "texcoord=\"UV\"/></diffuse></phong></technique></profile_COMMON></effect>"
        "<effect id=\"E2\"><profile_COMMON><technique sid=\"t\"><lambert><diffuse>"
        "<color>0 1 0 1</color></diffuse></lambert></technique></profile_COMMON></effect>"
        "</library_effects><library_materials>"
        "<material id=\"M1\" name=\"painted\"><instance_effect url=\"#E1\"/></material>"
        "<material id=\"M2\" name=\"plain\"><instance_effect url=\"#E2\"/></material>"
        "</library_materials>";
    // The colour source has the id "C" and the name "Col"; the layer element must carry the name.
    // Its two entries are red and blue with a stride of 3, so no alpha is given.
    const std::string sources = FloatSource("U", "0 0 1 0 1 1 0 1", 4, 2) +
                                "<source id=\"C\" name=\"Col\"><float_array id=\"CA\" "
                                "count=\"6\">1 0 0 0 0 1</float_array><technique_common>"
                                "<accessor source=\"#CA\" count=\"2\" stride=\"3\"/>"
                                "</technique_common></source>";
    // Position and texture coordinate share offset 0, so one number serves both, and the colour
    // sits at offset 1. A corner therefore takes two numbers for three inputs.
    const std::string inputs =
        "<input semantic=\"VERTEX\" source=\"#V\" offset=\"0\"/>"
        "<input semantic=\"TEXCOORD\" source=\"#U\" offset=\"0\"/>"
        "<input semantic=\"COLOR\" source=\"#C\" offset=\"1\"/>";
    ASSERT_TRUE(Import(Document(
        effects +
        Square("<triangles material=\"A\" count=\"1\">" + inputs +
                   "<p>0 0 1 0 2 0</p></triangles><triangles material=\"B\" count=\"1\">" + inputs +
                   "<p>0 1 2 1 3 1</p></triangles>",
               sources) +
        Scene("<node id=\"n\"><instance_geometry url=\"#G\"><bind_material><technique_common>"
              "<instance_material symbol=\"A\" target=\"#M1\"/>"
              "<instance_material symbol=\"B\" target=\"#M2\"/></technique_common>"
              "</bind_material></instance_geometry></node>"))))
        << message;
    KFbxNode* node = Node(0);
    KFbxMesh* mesh = node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPolygonCount(), 2);
    ASSERT_EQ(node->GetMaterialCount(), 2);
    // The index array gives for each polygon a place in the node's list of materials, not in the
    // scene's. Going through it, the test does not depend on the order in which the two materials
    // were added to the node.
    KFbxLayerElementArrayTemplate<int>* indices = nullptr;
    ASSERT_TRUE(mesh->GetMaterialIndices(&indices));
    const KFbxSurfaceMaterial* first = node->GetMaterial(indices->GetAt(0));
    const KFbxSurfaceMaterial* second = node->GetMaterial(indices->GetAt(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->GetName(), "painted");
    EXPECT_STREQ(second->GetName(), "plain");
    EXPECT_EQ(ChannelTexture(first, "DiffuseColor"), "grad.png");
    // The plain material is on the same mesh and its polygon has the same texture coordinates, but
    // coordinates alone must not bring the texture to it.
    EXPECT_EQ(ChannelTexture(second, "DiffuseColor"), "");
    const auto* texture = static_cast<KFbxTexture*>(
        first->FindProperty("DiffuseColor").GetSrcObject(KFbxTexture::ClassId, 0));
    EXPECT_EQ(std::string(texture->GetFileName()), dir / "maps/grad.png")
        << "a relative name is bound to the document's folder with '/'";
    KFbxLayerElementVertexColor* colors = mesh->GetLayer(0)->GetVertexColors();
    ASSERT_NE(colors, nullptr);
    EXPECT_STREQ(colors->GetName(), "Col");
    // The textured material, on no other node, is the one read: it moved into the scene with
    // its texture and left no copy behind.
    int painted = 0;
    // The loop goes over all objects of the manager and not just those of the scene, because a
    // copy left behind by the reader would belong to no scene and be seen nowhere else. KFbxCast
    // gives null for objects of other classes, which are skipped.
    for (int i = 0; i < manager->GetObjectCount(); ++i) {
        const auto* material = KFbxCast<KFbxSurfaceMaterial>(manager->GetObject(i));
        if (material && std::strcmp(material->GetName(), "painted") == 0) ++painted;
    }
    EXPECT_EQ(painted, 1);
    // Together with the count of 1 this shows that the one material of that name is the one the
    // scene holds.
    EXPECT_TRUE(scene->IsMember(first));
}

// Image paths as files made on another machine write them keep the file they mean: a path
// from the root of the drive is taken from the document's folder (also with ".." parts), a
// drive or network path stays as written for the texture search, and no name is lost.
TEST_F(KFbxReaderColladaTest, ImagePathsOfOtherMachinesKeepTheFileTheyMean) {
    // The document goes into "models", one folder below the temporary directory, so that a path
    // with one ".." still ends inside the directory whose name the expectations start with.
    std::filesystem::create_directories(dir / "models");
    const std::string base = dir.Path();
    // Each row has the path as the file writes it and the file name the texture must end up with.
    // "\..\Maps\Wood.PNG" starts from "models", climbs to the base and gives "Maps/Wood.PNG" with
    // its letter case kept. "C:\maps\wood.png" keeps its drive and only has its separators turned.
    // The row with the long chain of ".." parts keeps them all after the document's folder.
    const struct {
        const char* initFrom;
        std::string fileName;
    } cases[] = {
        {"\\..\\Maps\\Wood.PNG", base + "/Maps/Wood.PNG"},
        {"\\maps\\wood.png", base + "/models/maps/wood.png"},
        {"file://..\\maps\\wood.png", base + "/maps/wood.png"},
        {"./maps/wood.png", base + "/models/maps/wood.png"},
        {"/opt/maps/wood.png", "/opt/maps/wood.png"},
        {"C:\\maps\\wood.png", "C:/maps/wood.png"},
        {"\\\\host\\share\\wood.png", "//host/share/wood.png"},
        {"../../../../../../../../../../../../wood.png",
         base + "/models/../../../../../../../../../../../../wood.png"},
    };
    // None of the image files exists on disk, so the expected names come from the text of the path
    // and the document's folder, not from a search that found something.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initFrom);
        // The document is the same for every row apart from the image path; the triangle uses the
        // symbol "S" so that the material, and with it the texture, is bound to the node and can
        // be reached from there.
        ASSERT_TRUE(Import(
            Document(std::string("<library_images><image id=\"I\"><init_from>") + c.initFrom +
                     "</init_from></image></library_images><library_effects><effect id=\"E\">"
                     "<profile_COMMON><technique sid=\"t\"><phong><diffuse><texture "
                     "texture=\"I\" texcoord=\"UV\"/></diffuse></phong></technique>"
                     "</profile_COMMON></effect></library_effects><library_materials>"
                     "<material id=\"M\"><instance_effect url=\"#E\"/></material>"
                     "</library_materials>" +
                     Square("<triangles material=\"S\" count=\"1\"><input semantic=\"VERTEX\" "
                            "source=\"#V\" offset=\"0\"/><p>0 1 2</p></triangles>") +
                     Scene("<node id=\"n\"><instance_geometry url=\"#G\"><bind_material>"
                           "<technique_common><instance_material symbol=\"S\" target=\"#M\"/>"
                           "</technique_common></bind_material></instance_geometry></node>")),
            "models/model.dae"))
            << message;
        ASSERT_EQ(Node(0)->GetMaterialCount(), 1);
        const auto* texture = static_cast<KFbxTexture*>(Node(0)
                                                            ->GetMaterial(0)
                                                            ->FindProperty("DiffuseColor")
                                                            .GetSrcObject(KFbxTexture::ClassId, 0));
        ASSERT_NE(texture, nullptr);
        // The whole path is compared here, unlike in ChannelTexture, because the folder is what
        // the rows differ in.
        EXPECT_EQ(std::string(texture->GetFileName()), c.fileName);
    }
}

// Checks which surface class each shading element gives and what happens to parameters that class
// has no place for. Phong and blinn give the Phong class, constant and lambert do not.
TEST_F(KFbxReaderColladaTest, ShadingKinds) {
    struct Case {
        const char* shading;
        bool phong;
        // Compared only when the surface is a Phong one, as the factor belongs to that class; the
        // 0 in the other rows is never looked at. In the lambert row the document does give a
        // reflectivity of 1, which is dropped with a warning.
        double reflection;
    } const cases[] = {
        {"<Phong><shininess><float>8</float></shininess></Phong>", true, 0.0},
        {"<blinn><reflectivity><float>0.5</float></reflectivity></blinn>", true, 0.5},
        {"<constant><emission><color>1 1 0 1</color></emission></constant>", false, 0.0},
        {"<lambert><reflective><color>1 1 1 1</color></reflective><reflectivity><float>1"
         "</float></reflectivity><transparent><color>0.5 0.5 0.5 1</color></transparent>"
         "</lambert>",
         false, 0.0},
    };
    // The first row writes the element as "Phong" with a capital letter and must still get the
    // Phong class, so the kind of shading is matched without regard to case.
    for (const Case& c : cases) {
        ASSERT_TRUE(Import(Document(
            std::string("<library_effects><effect id=\"E\"><profile_COMMON><technique sid=\"t\">") +
            c.shading +
            "</technique></profile_COMMON></effect></library_effects><library_materials>"
            "<material id=\"M\"><instance_effect url=\"#E\"/></material></library_materials>" +
            Square("<triangles material=\"S\" count=\"1\"><input semantic=\"VERTEX\" "
                   "source=\"#V\" offset=\"0\"/><p>0 1 2</p></triangles>") +
            Scene("<node id=\"n\"><instance_geometry url=\"#G\"><bind_material><technique_common>"
                  "<instance_material symbol=\"S\" target=\"#M\"/></technique_common>"
                  "</bind_material></instance_geometry></node>"))))
            << c.shading;
        ASSERT_EQ(Node(0)->GetMaterialCount(), 1) << c.shading;
        KFbxSurfaceMaterial* material = Node(0)->GetMaterial(0);
        // KFbxSurfacePhong is what the cast looks for, so a Lambert surface gives null; comparing
        // that with the row's flag tests both directions, a missing Phong surface and an
        // unexpected one.
        auto* phong = dynamic_cast<KFbxSurfacePhong*>(material);
        EXPECT_EQ(phong != nullptr, c.phong) << c.shading;
        if (phong) {
            EXPECT_DOUBLE_EQ(phong->ReflectionFactor.GetDoubleValue(), c.reflection) << c.shading;
        }
    }
    // The last: a Lambert surface keeps the transparent colour and warns once of reflections.
    auto* lambert = dynamic_cast<KFbxSurfaceLambert*>(Node(0)->GetMaterial(0));
    // The scene is still the one of the loop's last row, because each import replaces the one
    // before; moving the lambert row away from the end of the table would break the checks below.
    ASSERT_NE(lambert, nullptr);
    EXPECT_DOUBLE_EQ(lambert->TransparentColor.GetDouble3().mData[0], 0.5);
    // The two parameters are warned about separately. "reflective" is not part of "reflectivity",
    // so neither search can be satisfied by the other's warning.
    EXPECT_NE(message.find("Material parameter not supported: reflective"), std::string::npos);
    EXPECT_NE(message.find("Material parameter not supported: reflectivity"), std::string::npos);
    // Textures of colour parameters go to their channels (a reflection only on Phong).
    ASSERT_TRUE(Import(Document(
        "<library_images><image id=\"I\"><init_from>a.png</init_from></image>"
        "<image id=\"J\"><init_from>b.png</init_from></image></library_images>"
        "<library_effects><effect id=\"E\"><profile_COMMON><technique sid=\"t\"><phong>"
        "<emission><texture texture=\"I\" texcoord=\"UV\"/></emission>"
        "<diffuse><texture texture=\"J\" texcoord=\"UV\"/></diffuse>"
        "<specular><texture texture=\"I\" texcoord=\"UV\"/></specular>"
        "<reflective><texture texture=\"J\" texcoord=\"UV\"/></reflective>"
        "</phong></technique></profile_COMMON></effect></library_effects><library_materials>"
        "<material id=\"M\"><instance_effect url=\"#E\"/></material></library_materials>" +
        Square("<triangles material=\"S\" count=\"1\"><input semantic=\"VERTEX\" "
               "source=\"#V\" offset=\"0\"/><p>0 1 2</p></triangles>") +
        Scene("<node id=\"n\"><instance_geometry url=\"#G\"><bind_material><technique_common>"
              "<instance_material symbol=\"S\" target=\"#M\"/></technique_common>"
              "</bind_material></instance_geometry></node>"))));
    ASSERT_EQ(Node(0)->GetMaterialCount(), 1);
    const KFbxSurfaceMaterial* textured = Node(0)->GetMaterial(0);
    // The images alternate, so two neighbouring channels never expect the same file and a texture
    // sent to the channel beside its own shows as the wrong name.
    const std::pair<const char*, const char*> channels[] = {{"EmissiveColor", "a.png"},
                                                            {"DiffuseColor", "b.png"},
                                                            {"SpecularColor", "a.png"},
                                                            {"ReflectionColor", "b.png"}};
    for (const auto& [property, file] : channels)
        EXPECT_EQ(ChannelTexture(textured, property), file) << property;
}

// One node carries a "lookat", a camera and a light. The camera takes its viewpoint from the
// node's transform, its optics from the library, and shares the node with the light by having that
// moved to a child.
TEST_F(KFbxReaderColladaTest, CamerasAndLights) {
    ASSERT_TRUE(Import(Document(
        "<library_cameras><camera id=\"C\"><optics><technique_common><perspective>"
        "<yfov>40</yfov><znear>0.5</znear><zfar>900</zfar></perspective>"
        "</technique_common></optics></camera></library_cameras>"
        "<library_lights><light id=\"L\"><technique_common><spot><color>1 0.5 0</color>"
        "<falloff_angle>30</falloff_angle></spot></technique_common></light></library_lights>" +
        Scene("<node id=\"c\"><lookat>0 0 10 0 0 0 0 2 0</lookat>"
              "<instance_camera url=\"#C\"/><instance_light url=\"#L\"/>"
              "</node>"))));
    KFbxNode* node = Node(0);
    auto* camera = dynamic_cast<KFbxCamera*>(node->GetNodeAttribute());
    ASSERT_NE(camera, nullptr);
    // The eye, its interest and the (unit) up vector of the node's "lookat".
    const struct {
        // The pointers refer to the camera's own properties, so the table is read after the camera
        // exists. Each row gives the expected Z and Y: the eye (0,0,10), the interest at the
        // origin and the up vector (0,2,0) brought to unit length, (0,1,0).
        KFbxProperty* property;
        double z, y;
    } looks[] = {
        {&camera->Position, 10, 0}, {&camera->InterestPosition, 0, 0}, {&camera->UpVector, 0, 1}};
    for (const auto& look : looks) {
        EXPECT_DOUBLE_EQ(look.property->GetDouble3().mData[2], look.z)
            << look.property->GetName().GetBuffer();
        EXPECT_DOUBLE_EQ(look.property->GetDouble3().mData[1], look.y)
            << look.property->GetName().GetBuffer();
    }
    // The focus distance is the length from the eye at (0,0,10) to the interest at the origin,
    // which is 10.
    EXPECT_DOUBLE_EQ(camera->FocusDistance.GetDoubleValue(), 10.0);
    EXPECT_DOUBLE_EQ(camera->FieldOfView.GetDoubleValue(), 40.0);
    // The document gives no focal length. Turning the stored one back into an angle must return
    // the 40 degrees of the document, which holds only if the focal length was computed for the
    // camera's aperture.
    EXPECT_NEAR(camera->ComputeFieldOfView(camera->FocalLength.GetDoubleValue()), 40.0, 1e-9)
        << "the focal length goes with the field of view";
    EXPECT_DOUBLE_EQ(camera->GetFarPlane(), 900.0);
    // A node has one attribute, and the camera, instanced first, took it. The light is on the
    // child made for it.
    ASSERT_EQ(node->GetChildCount(), 1) << "a second attribute gets a node of its own";
    auto* light = dynamic_cast<KFbxLight*>(node->GetChild(0)->GetNodeAttribute());
    ASSERT_NE(light, nullptr);
    EXPECT_DOUBLE_EQ(light->ConeAngle.GetDoubleValue(), 30.0);
    EXPECT_DOUBLE_EQ(light->Color.GetDouble3().mData[1], 0.5);
}

// Covers which nodes the reader drops, adds or turns. Six nodes are given: "persp" with a camera
// is taken for a default view and left out, while "front" has such a name too but carries a mesh
// and stays. The indices are then front 0, cam 1, sun 2, bulb 3 and bone 4.
TEST_F(KFbxReaderColladaTest, NodeAttributesTurnsAndDefaultViews) {
    ASSERT_TRUE(Import(Document(
        "<library_cameras><camera id=\"C\"><optics><technique_common><perspective>"
        "<yfov>40</yfov></perspective></technique_common></optics></camera></library_cameras>"
        "<library_lights><light id=\"D\"><technique_common><directional/></technique_common>"
        "</light><light id=\"P\"><technique_common><point/></technique_common></light>"
        "</library_lights>" +
        Square("<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#V\" "
               "offset=\"0\"/><p>0 1 2</p></triangles>") +
        Scene("<node id=\"persp\"><instance_camera url=\"#C\"/></node>"
              "<node id=\"front\"><instance_geometry url=\"#G\"/></node>"
              "<node id=\"cam\"><instance_camera url=\"#C\"/><node id=\"kid\"/></node>"
              "<node id=\"sun\"><instance_light url=\"#D\"/></node>"
              "<node id=\"bulb\"><instance_light url=\"#P\"/></node>"
              "<node id=\"bone\" type=\"JOINT\"/>"))));
    EXPECT_NE(message.find("Camera persp will not be imported."), std::string::npos);
    ASSERT_EQ(scene->GetRootNode()->GetChildCount(), 5) << "a default view with a mesh stays";
    EXPECT_NE(Node(0)->GetMesh(), nullptr);
    // A camera turns through a post-rotation: on a node of its own beside the child nodes.
    KFbxNode* cam = Node(1);
    // The camera's node comes first and "kid" second. "cam" keeps the transform and becomes a
    // Null; if the camera's turn were put on "cam" itself, it would have to be kept away from
    // "kid".
    ASSERT_EQ(cam->GetChildCount(), 2);
    EXPECT_NE(dynamic_cast<KFbxNull*>(cam->GetNodeAttribute()), nullptr);
    KFbxNode* camera = cam->GetChild(0);
    EXPECT_NE(dynamic_cast<KFbxCamera*>(camera->GetNodeAttribute()), nullptr);
    // COLLADA cameras look along their negative Z axis and FBX ones along positive X, so the
    // camera's node gets -90 degrees about Y after its rotation.
    EXPECT_DOUBLE_EQ(camera->GetPostRotation(KFbxNode::eSOURCE_SET)[1], -90.0);
    // The sibling has no such turn, which is the reason for the separate node: the correction
    // belongs to the camera alone.
    EXPECT_DOUBLE_EQ(cam->GetChild(1)->GetPostRotation(KFbxNode::eSOURCE_SET)[1], 0.0);
    // A directional light is turned by -90 degrees about X, as an FBX light shines along its
    // negative Y axis and a COLLADA one along negative Z. The point light shines alike to all
    // sides and is left unturned.
    EXPECT_DOUBLE_EQ(Node(2)->GetPostRotation(KFbxNode::eSOURCE_SET)[0], -90.0) << "directional";
    EXPECT_DOUBLE_EQ(Node(3)->GetPostRotation(KFbxNode::eSOURCE_SET)[0], 0.0) << "point";
    // The JOINT type alone makes the skeleton attribute: the node has no child, no skin refers to
    // it and it still becomes a limb.
    auto* bone = dynamic_cast<KFbxSkeleton*>(Node(4)->GetNodeAttribute());
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->GetSkeletonType(), KFbxSkeleton::eLIMB_NODE);
}

// Reads the less common parameters of cameras and lights, both from the common technique and from
// a MAYA one, and the cases where something is missing: a camera without optics and an ambient
// light that no node instances.
TEST_F(KFbxReaderColladaTest, CameraAndLightParameters) {
    ASSERT_TRUE(Import(
        Document("<library_cameras><camera id=\"P\"><optics><technique_common><perspective>"
                 "<xfov>60</xfov><yfov>45</yfov><aspect_ratio>2</aspect_ratio></perspective>"
                 "</technique_common><technique profile=\"MAYA\"><horizontal_aperture>36"
                 "</horizontal_aperture><lens_squeeze>2</lens_squeeze></technique></optics>"
                 "</camera><camera id=\"O\"><optics><technique_common>"
                 "<orthographic><xmag>10</xmag></orthographic></technique_common></optics></camera>"
                 "<camera id=\"bad\"/></library_cameras>"
                 "<library_lights><light id=\"A1\"><technique_common><ambient><color>0.1 0.1 0.1"
                 "</color></ambient></technique_common></light><light id=\"A2\"><technique_common>"
                 "<ambient><color>0.2 0.2 0.2</color></ambient></technique_common></light>"
                 "<light id=\"S\"><technique_common><point><color>1 1 1</color>"
                 "<quadratic_attenuation>0.1</quadratic_attenuation></point></technique_common>"
                 "<technique profile=\"MAYA\"><intensity>1.5</intensity></technique></light>"
                 "<light id=\"T\"><technique_common><point><quadratic_attenuation>1"
                 "</quadratic_attenuation></point></technique_common></light></library_lights>" +
                 Scene("<node id=\"p\"><instance_camera url=\"#P\"/></node>"
                       "<node id=\"o\"><instance_camera url=\"#O\"/></node>"
                       "<node id=\"a\"><instance_light url=\"#A1\"/></node>"
                       "<node id=\"s\"><instance_light url=\"#S\"/><instance_light url=\"#T\"/>"
                       "<instance_camera url=\"#bad\"/></node>"))));
    auto* perspective = dynamic_cast<KFbxCamera*>(Node(0)->GetNodeAttribute());
    ASSERT_NE(perspective, nullptr);
    // With both angles given, the aperture mode has to keep them apart, 60 degrees across and 45
    // degrees upwards; the plain field of view takes the vertical angle, as checked below.
    EXPECT_EQ(perspective->ApertureMode.GetIntValue(), KFbxCamera::eHORIZONTAL_AND_VERTICAL);
    EXPECT_DOUBLE_EQ(perspective->FieldOfViewX.GetDoubleValue(), 60.0);
    EXPECT_DOUBLE_EQ(perspective->FieldOfViewY.GetDoubleValue(), 45.0);
    // The aspect is compared as a ratio, because the document gives just that and the width and
    // height that express it are the reader's choice.
    EXPECT_DOUBLE_EQ(
        perspective->AspectWidth.GetDoubleValue() / perspective->AspectHeight.GetDoubleValue(),
        2.0);
    // The 36 is taken as centimetres: 36 / 2.54 = 14.1732283 inches. The expected 14.17322 is this
    // number cut after the fifth decimal and not rounded up to 14.17323; the tolerance of 1e-9
    // tells the two apart.
    EXPECT_NEAR(perspective->GetApertureWidth(), 14.17322, 1e-9) << "inches to five decimals";
    EXPECT_DOUBLE_EQ(perspective->GetSqueezeRatio(), 2.0);
    EXPECT_DOUBLE_EQ(perspective->FieldOfView.GetDoubleValue(), 45.0);
    auto* orthographic = dynamic_cast<KFbxCamera*>(Node(1)->GetNodeAttribute());
    ASSERT_NE(orthographic, nullptr);
    EXPECT_EQ(orthographic->ProjectionType.GetIntValue(), KFbxCamera::eORTHOGONAL);
    // The orthographic camera has its horizontal magnification alone, and it goes to the zoom
    // unchanged: 10 stays 10.
    EXPECT_DOUBLE_EQ(orthographic->OrthoZoom.GetDoubleValue(), 10.0);
    EXPECT_NE(dynamic_cast<KFbxNull*>(Node(2)->GetNodeAttribute()), nullptr)
        << "an ambient light attaches nothing";
    const KFbxColor ambient = scene->GetGlobalSettings()->GetAmbientColor();
    // The scene has one ambient colour, so the lights add up: 0.1 of "A1" and 0.2 of "A2" make
    // 0.3. "A2" is instanced by no node and counts all the same, so the sum is taken over the
    // library.
    EXPECT_NEAR(ambient.mRed, 0.3, 1e-6);
    auto* light = dynamic_cast<KFbxLight*>(Node(3)->GetNodeAttribute());
    ASSERT_NE(light, nullptr);
    // An intensity of 1.5 in the document is 150 in the light, as FBX keeps intensities in
    // percent.
    EXPECT_DOUBLE_EQ(light->Intensity.GetDoubleValue(), 150.0);
    const std::string warning = "Light parameter not supported by FBX: <quadratic_attenuation>";
    EXPECT_NE(message.find(warning), std::string::npos) << message;
    // The first and last places of the text are the same, so it occurs one time, although the
    // lights "S" and "T" both have the parameter. A warning of this kind is for the whole document
    // and not for each light.
    EXPECT_EQ(message.find(warning), message.rfind(warning)) << "once";
    EXPECT_NE(message.find("Camera node bad has no <optics> node."), std::string::npos);
}

TEST_F(KFbxReaderColladaTest, SkinsWeighTheirJoints) {
    // Three joints, "v" naming joints 0 and 2 (and -1, the bind shape, and 5, out of range);
    // WEIGHT at offset 2 makes "v" three wide although there are two inputs; no
    // "bind_shape_matrix".
    const std::string controllers =
        "<library_controllers><controller id=\"K\"><skin source=\"#G\">"
        "<source id=\"J\"><Name_array id=\"JA\" count=\"3\">root mid tip</Name_array>"
        "<technique_common><accessor source=\"#JA\" count=\"3\"/></technique_common></source>"
        "<source id=\"W\"><float_array id=\"WA\" count=\"2\">0.25 0.75</float_array>"
        "<technique_common><accessor source=\"#WA\" count=\"2\"/></technique_common></source>"
        "<source id=\"B\"><float_array id=\"BA\" count=\"48\">"
        "1 0 0 -1 0 1 0 0 0 0 1 0 0 0 0 1  1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 "
        "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</float_array><technique_common>"
        "<accessor source=\"#BA\" count=\"3\" stride=\"16\"/></technique_common></source>"
        "<joints><input semantic=\"JOINT\" source=\"#J\"/>"
        "<input semantic=\"INV_BIND_MATRIX\" source=\"#B\"/></joints>"
        "<vertex_weights count=\"4\"><input semantic=\"JOINT\" source=\"#J\" offset=\"0\"/>"
        "<input semantic=\"WEIGHT\" source=\"#W\" offset=\"2\"/><vcount>1 2 1 1</vcount>"
        "<v>0 9 0  2 9 1 -1 9 0  2 9 1  5 9 0</v></vertex_weights></skin></controller>"
        "</library_controllers>";
    // The list "v" falls into groups of three, with the 9 read by no input. Point 0 has joint 0 at
    // weight 0.25. Point 1 has joint 2 at 0.75 and a share of the bind shape, written as joint -1.
    // Point 2 has joint 2 at 0.75. Point 3 names joint 5, which does not exist, so that influence
    // is lost.
    ASSERT_TRUE(
        Import(Document(controllers +
                        Square("<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#V\" "
                               "offset=\"0\"/><p>0 1 2 0 2 3</p></triangles>") +
                        Scene("<node id=\"skinned\"><instance_controller url=\"#K\"/></node>"
                              "<node id=\"j0\" sid=\"root\"><node id=\"j1\" sid=\"mid\"/></node>"
                              "<node id=\"tip\"/>"))));
    KFbxMesh* mesh = Node(0)->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetDeformerCount(), 1) << message;
    auto* skin = KFbxCast<KFbxSkin>(mesh->GetDeformer(0));
    ASSERT_NE(skin, nullptr);
    // Every joint gets a cluster, also "mid", which no point uses; the clusters therefore keep the
    // order of the joint names and index 2 is "tip".
    ASSERT_EQ(skin->GetClusterCount(), 3);
    KFbxCluster* root = skin->GetCluster(0);
    ASSERT_EQ(root->GetControlPointIndicesCount(), 1);
    EXPECT_EQ(root->GetControlPointIndices()[0], 0);
    EXPECT_EQ(root->GetControlPointWeights()[0], 0.25);
    EXPECT_EQ(skin->GetCluster(1)->GetControlPointIndicesCount(), 0);
    // Joint 2 moves the points 1 and 2, so the second entry of the list is 2. Reading the groups
    // as two numbers wide, the number of inputs, would give other joints and points.
    ASSERT_EQ(skin->GetCluster(2)->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(skin->GetCluster(2)->GetControlPointIndices()[1], 2);
    // The joint names are matched with the sid of a node first: "root" and "mid" are sids of the
    // nodes "j0" and "j1". "tip" is no sid in the scene, so the node with that id is taken.
    EXPECT_EQ(root->GetLink(), Node(1)) << "linked by sid";
    EXPECT_EQ(skin->GetCluster(1)->GetLink(), Node(1)->GetChild(0));
    EXPECT_EQ(skin->GetCluster(2)->GetLink(), Node(2)) << "a name falls back to the id";
    EXPECT_TRUE(root->GetStoredTransformMatrix() == KFbxMatrix()) << "identity bind shape";
    // The inverse bind matrix of "root" moves by -1 along X, so its inverse moves by +1. The
    // matrix class holds the translation in row 3, which makes this entry (3,0), while the
    // document has it in the last column.
    EXPECT_DOUBLE_EQ(root->GetStoredTransformLinkMatrix().Get(3, 0), 1.0)
        << "the link matrix inverts the inverse bind matrix";
    // One influence is reported, that of joint 5. The -1 of point 1 is a legal way to name the
    // bind shape and must not be counted as lost.
    EXPECT_NE(message.find("1 influences of controller K"), std::string::npos) << message;
    // The instance's bind pose: the mesh's node with the bind shape, then each linked joint at
    // its bind matrix.
    ASSERT_EQ(scene->GetPoseCount(), 1);
    KFbxPose* pose = scene->GetPose(0);
    EXPECT_TRUE(pose->IsBindPose());
    // The pose has the mesh's node and the three joints, among them "mid" without any influence:
    // being linked to a cluster is what brings a joint into the pose.
    ASSERT_EQ(pose->GetCount(), 4);
    EXPECT_EQ(pose->GetNode(0), Node(0));
    EXPECT_EQ(pose->Find(Node(1)), 1);
    // Entry 1 is "root" and has the same offset of 1 along X as the cluster's link matrix. The
    // matrix is a global one, which the last check confirms, so it is not relative to the joint's
    // parent.
    EXPECT_DOUBLE_EQ(pose->GetMatrix(1).Get(3, 0), 1.0);
    EXPECT_FALSE(pose->IsLocalMatrix(1));
}

TEST_F(KFbxReaderColladaTest, MorphsBecomeShapesAndTheirWeightsAnimate) {
    // The base square G, a target T lifting its points by 1 and a target S with too few
    // points; a skin over the morph; the weights animated through their source "MW".
    const std::string target =
        "<geometry id=\"T\"><mesh>" + FloatSource("TP", "0 0 1 1 0 1 1 1 1 0 1 1", 4, 3) +
        "<vertices id=\"TV\"><input semantic=\"POSITION\" source=\"#TP\"/></vertices>"
        "</mesh></geometry><geometry id=\"S\"><mesh>" +
        FloatSource("SP", "0 0 1", 1, 3) +
        "<vertices id=\"SV\"><input semantic=\"POSITION\" source=\"#SP\"/></vertices>"
        "</mesh></geometry>";
    // Square closes its geometry library itself, so the morph targets are inserted ahead of the
    // closing tag; both then stand in the library that the controllers refer to.
    std::string geometries = Square(
        "<triangles count=\"2\"><input semantic=\"VERTEX\" source=\"#V\" "
        "offset=\"0\"/><p>0 1 2 0 2 3</p></triangles>");
    geometries.insert(geometries.find("</library_geometries>"), target);
    // The sources chain: the node instances "K", whose skin is over "M", whose morph is over "G".
    // The reader has to follow both controllers to reach the mesh. "X" has neither skin nor morph
    // and serves the messages about an unusable controller.
    const std::string controllers =
        "<library_controllers><controller id=\"M\"><morph source=\"#G\">" +
        NameSource("MT", "T S", 2) + FloatSource("MW", "0.5 0.25", 2) +
        "<targets><input semantic=\"MORPH_TARGET\" source=\"#MT\"/>"
        "<input semantic=\"MORPH_WEIGHT\" source=\"#MW\"/></targets></morph></controller>"
        "<controller id=\"K\"><skin source=\"#M\">" +
        NameSource("J", "j", 1) + FloatSource("W", "1", 1) +
        FloatSource("B", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", 1, 16) +
        "<joints><input semantic=\"JOINT\" source=\"#J\"/>"
        "<input semantic=\"INV_BIND_MATRIX\" source=\"#B\"/></joints>"
        "<vertex_weights count=\"1\"><input semantic=\"JOINT\" source=\"#J\" offset=\"0\"/>"
        "<input semantic=\"WEIGHT\" source=\"#W\" offset=\"1\"/><vcount>1</vcount>"
        "<v>0 0</v></vertex_weights></skin></controller>"
        "<controller id=\"X\"><extra/></controller></library_controllers>";
    // The controllers are written ahead of the geometries they name, so references must be
    // resolved after all libraries are known. The animation "a" drives entry 0 of the weights'
    // source "MW" and "b" a source that does not exist.
    ASSERT_TRUE(Import(
        Document(controllers + geometries + "<library_animations>" +
                 Animation("a", "MW(0)", "0 1", 2, "0 1", 1) +
                 Animation("b", "nothing(0)", "0 1", 2, "0 1", 1) + "</library_animations>" +
                 Scene("<node id=\"m\"><instance_controller url=\"#K\"/></node>"
                       "<node id=\"j\"/><node id=\"x\"><instance_controller url=\"#X\"/></node>"))))
        << message;
    KFbxMesh* mesh = Node(0)->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetDeformerCount(), 1) << "the skin over the morph";
    // Of the two targets one remains: "T" has the four points of the base, while "S" has a single
    // one and is refused, as a shape needs a position for each control point.
    ASSERT_EQ(mesh->GetShapeCount(), 1) << message;
    EXPECT_STREQ(mesh->GetShapeName(0), "T");
    // Point 2 of the target is (1,1,1) where the base has (1,1,0), so a Z of 1 shows that the
    // target's own positions reached the shape.
    EXPECT_DOUBLE_EQ(mesh->GetShape(0)->GetControlPoints()[2][2], 1.0);
    EXPECT_DOUBLE_EQ(mesh->GetShapeChannelValue(0), 50.0) << "weights are percentages";
    // The expected texts cover one cause each. The gap before the comma in the first is the
    // morph's method, which the document leaves out; the reader then treats it as RELATIVE and
    // still keeps the shape.
    for (const char* text :
         {"Morph M has method , which is not supported. Morph will be read as RELATIVE.",
          "Morph target S has not the 4 positions of its base mesh",
          "Controller is missing a source", "Unknown structure in controller: <extra>",
          "Shape not found for animation: nothing(0)"})
        EXPECT_NE(message.find(text), std::string::npos) << text << "\n" << message;
    // The node with the unusable controller "X" stays in the scene as index 2 but has no mesh.
    EXPECT_EQ(Node(2)->GetMesh(), nullptr);
    // The curve is found through the shape's channel on the layer. Its keys run from 0 to 1 in the
    // document and become 0 to 100, scaled like the resting weight.
    KFbxAnimCurve* weight = mesh->GetShapeChannel(0, LayerOf(*scene));
    ASSERT_NE(weight, nullptr);
    ASSERT_EQ(weight->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(weight->KeyGetValue(1), 100.0f);
}

TEST_F(KFbxReaderColladaTest, CameraAndLightParametersAnimateWithTheirInterpolations) {
    const std::string libraries =
        "<library_cameras><camera id=\"C\"><optics><technique_common><perspective>"
        "<xfov sid=\"fov\">40</xfov><znear>1</znear></perspective></technique_common></optics>"
        "</camera></library_cameras><library_lights><light id=\"L\"><technique_common><spot>"
        "<color sid=\"col\">1 1 1</color><falloff_angle sid=\"cone\">30</falloff_angle>"
        "</spot></technique_common><technique profile=\"MAYA\"><intensity sid=\"in\">1"
        "</intensity></technique></light></library_lights>";
    // The colour has nine interpolation names, one for each value, the others have one a key or
    // none. The four animations end at 2, 2, 4 and 3 seconds, which matters for the take's span.
    const std::string animations =
        "<library_animations>" +
        Animation("c", "L/col", "0 1 2", 3, "1 0 0  0 1 0  0 0 1", 3,
                  "LINEAR LINEAR LINEAR STEP STEP STEP HERMITE HERMITE HERMITE") +
        Animation("f", "C/fov", "0 1 2", 3, "10 20 30", 1, "BEZIER BEZIER BEZIER", "0 1 0",
                  "0 2 0") +
        Animation("i", "L/in", "0 4", 2, "0.5 2", 1) +
        Animation("k", "L/cone", "1 3", 2, "10 20", 1) + "</library_animations>";
    ASSERT_TRUE(Import(Document(libraries + animations +
                                Scene("<node id=\"n\"><instance_camera url=\"#C\"/>"
                                      "<instance_light url=\"#L\"/></node>"))))
        << message;
    KFbxAnimLayer* layer = LayerOf(*scene);
    ASSERT_NE(layer, nullptr);
    auto* camera = dynamic_cast<KFbxCamera*>(Node(0)->GetNodeAttribute());
    // The camera is instanced first and takes the node's attribute, so the light is on the child
    // node made for it.
    auto* light = dynamic_cast<KFbxLight*>(Node(0)->GetChild(0)->GetNodeAttribute());
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(light, nullptr);
    // The colour: three curves read from interleaved values, one interpolation a key.
    KFbxAnimCurve* green = light->Color.GetCurveForChannel(layer, "Y", false);
    ASSERT_NE(green, nullptr);
    // The colour's keys are (1,0,0), (0,1,0) and (0,0,1), so the green channel alone reads 0, 1,
    // 0. Taking the values without the stride would give other numbers for key 1.
    ASSERT_EQ(green->KeyGetCount(), 3);
    EXPECT_FLOAT_EQ(green->KeyGetValue(1), 1.0f);
    // Key 0 has the names 0 to 2, key 1 the names 3 to 5 and key 2 the names 6 to 8, so three
    // names belong to one key. STEP becomes a constant key, and HERMITE a cubic one with the
    // message checked below.
    EXPECT_EQ(green->KeyGetInterpolation(0), KFCurveKeyAttribute::LINEAR);
    EXPECT_EQ(green->KeyGetInterpolation(1), KFCurveKeyAttribute::CONSTANT);
    EXPECT_EQ(green->KeyGetInterpolation(2), KFCurveKeyAttribute::CUBIC);
    EXPECT_NE(message.find("This interpolation type is not supported: HERMITE It will be "
                           "interpreted as BEZIER."),
              std::string::npos);
    // The field of view: tangents a third of the way give derivatives of 3 and 6.
    KFbxAnimCurve* fov = camera->FieldOfView.GetCurve(layer);
    // The camera gives only a horizontal angle, and its animation must drive the one field of view
    // property.
    ASSERT_NE(fov, nullptr);
    ASSERT_EQ(fov->KeyGetCount(), 3);
    EXPECT_EQ(fov->KeyGetInterpolation(1), KFCurveKeyAttribute::CUBIC);
    // The keys are 1 second apart, so a tangent spans 1/3 second. The incoming offset 1 gives 1 /
    // (1/3) = 3 and the outgoing offset 2 gives 2 / (1/3) = 6. As the sides differ, the key must
    // also be marked as broken, or one slope would overwrite the other.
    EXPECT_NEAR(fov->KeyGetLeftDerivative(1), 3.0f, 1e-4);
    EXPECT_NEAR(fov->KeyGetRightDerivative(1), 6.0f, 1e-4);
    EXPECT_TRUE(fov->KeyGetBreak(1));
    // The intensity in percent, the cone angle as it stands; the take spans them all.
    KFbxAnimCurve* intensity = light->Intensity.GetCurve(layer);
    ASSERT_NE(intensity, nullptr);
    // The first value 0.5 becomes 50. Scaling the still value but not the keys would make the
    // light jump to a hundredth of its strength when the take plays.
    EXPECT_FLOAT_EQ(intensity->KeyGetValue(0), 50.0f);
    KFbxAnimCurve* cone = light->ConeAngle.GetCurve(layer);
    ASSERT_NE(cone, nullptr);
    EXPECT_FLOAT_EQ(cone->KeyGetValue(1), 20.0f);
    const KFbxTakeInfo* take = scene->GetTakeInfo("Take 001");
    ASSERT_NE(take, nullptr);
    // The latest key of all animations is the intensity's at 4 seconds; the cone ends at 3 and the
    // other two at 2.
    EXPECT_DOUBLE_EQ(take->mLocalTimeSpan.GetStop().GetSecondDouble(), 4.0);
}

// Each animation clip is a take of the animations it instances, over its start and end (its
// keys' span without them); the take of all animations stays the active one.
TEST_F(KFbxReaderColladaTest, AnimationClipsBecomeTakes) {
    // The animation "x" has keys at 0 and 1 and "y" at 0.5 and 3. The clip "walk" plays "x" from 0
    // to 2, so its written end goes beyond the last key. "run" has no start or end and also names
    // an animation that does not exist, which costs a warning but not the clip.
    ASSERT_TRUE(Import(
        Document("<library_animations>" + Animation("x", "n/t.X", "0 1", 2, "0 5", 1) +
                 Animation("y", "n/t.Y", "0.5 3", 2, "1 2", 1) +
                 "</library_animations><library_animation_clips>"
                 "<animation_clip id=\"W\" name=\"walk\" start=\"0\" end=\"2\">"
                 "<instance_animation url=\"#x\"/></animation_clip><animation_clip id=\"run\">"
                 "<instance_animation url=\"#y\"/><instance_animation url=\"#none\"/>"
                 "</animation_clip></library_animation_clips>" +
                 Scene("<node id=\"n\"><translate sid=\"t\">0 0 0</translate></node>"))))
        << message;
    EXPECT_NE(message.find("Animation not found for clip run: #none"), std::string::npos)
        << message;
    // For each take: its name, its span in seconds and which of the two animations it plays. "run"
    // takes 0.5 to 3 from the keys of "y", and the take of all animations takes 0 to 3 from both.
    const struct {
        const char* take;
        double start, stop;
        bool x, y;
    } cases[] = {
        {"Take 001", 0, 3, true, true}, {"walk", 0, 2, true, false}, {"run", 0.5, 3, false, true}};
    // The layers are collected in the order in which the scene lists them, and the loop below
    // pairs layer i with row i. The takes must therefore be made with the one of all animations
    // first and the clips after it in document order.
    std::vector<KFbxAnimLayer*> layers;
    for (int i = 0; i < scene->RootProperty.GetSrcObjectCount(KFbxAnimLayer::ClassId); ++i)
        layers.push_back(static_cast<KFbxAnimLayer*>(
            scene->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, i)));
    ASSERT_EQ(layers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        const KFbxTakeInfo* take = scene->GetTakeInfo(c.take);
        ASSERT_NE(take, nullptr) << c.take;
        EXPECT_DOUBLE_EQ(take->mLocalTimeSpan.GetStart().GetSecondDouble(), c.start) << c.take;
        EXPECT_DOUBLE_EQ(take->mLocalTimeSpan.GetStop().GetSecondDouble(), c.stop) << c.take;
        // A take's node curves key the times of its own animations only.
        KFbxAnimCurve* x = Node(0)->LclTranslation.GetCurveForChannel(layers[i], "X", false);
        ASSERT_NE(x, nullptr) << c.take;
        // The X curve is keyed even in "run", which does not animate X, because a node's curves
        // share the key times of all its channels in that take. "Take 001" has 0, 0.5, 1 and 3,
        // which makes 4 keys; the clips have 2 each.
        const int keys = (c.x ? 2 : 0) + (c.y ? 2 : 0);
        EXPECT_EQ(x->KeyGetCount(), keys) << c.take;
    }
    KString active;
    // The clips are made after the main take but must not become the active one.
    scene->ActiveAnimStackName.Get(&active, eFbxKString);
    EXPECT_STREQ(active.GetBuffer(), "Take 001");
}

// Takes that play one animation key it alike, and a sampler that gives no keys is reported by
// each take that plays it.
TEST_F(KFbxReaderColladaTest, TakesSharingAnAnimationKeyItAlike) {
    // One outer animation holds "x" and "y", and both clips play it by the outer id, so a clip has
    // to reach the animations nested within. The times of "y" are "1 0", which go backwards, so
    // that sampler yields no keys.
    ASSERT_TRUE(Import(Document(
        "<library_animations><animation id=\"both\">" +
        Animation("x", "n/t.X", "0 1", 2, "0 5", 1) + Animation("y", "n/t.Y", "1 0", 2, "1 2", 1) +
        "</animation></library_animations><library_animation_clips>"
        "<animation_clip id=\"a\"><instance_animation url=\"#both\"/></animation_clip>"
        "<animation_clip id=\"b\"><instance_animation url=\"#both\"/></animation_clip>"
        "</library_animation_clips>" +
        Scene("<node id=\"n\"><translate sid=\"t\">0 0 0</translate></node>"))))
        << message;
    const std::string warning = "The key times of n/t.Y are not in order; it is left out.";
    int warnings = 0;
    // Each search starts one character past the last hit, so every occurrence is counted. Three
    // are expected: from the take of all animations and from the clips "a" and "b".
    for (size_t at = message.find(warning); at != std::string::npos;
         at = message.find(warning, at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 3) << message;
    const int layers = scene->RootProperty.GetSrcObjectCount(KFbxAnimLayer::ClassId);
    ASSERT_EQ(layers, 3);
    // All three layers must have the same two keys, 0 at the start and 5 at 1 second. The refused
    // times of "y" must add none, and an animation already read for one take must not come out
    // empty or changed in the next.
    for (int i = 0; i < layers; ++i) {
        auto* layer = static_cast<KFbxAnimLayer*>(
            scene->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, i));
        KFbxAnimCurve* x = Node(0)->LclTranslation.GetCurveForChannel(layer, "X", false);
        ASSERT_NE(x, nullptr) << i;
        ASSERT_EQ(x->KeyGetCount(), 2) << i;
        EXPECT_EQ(x->KeyGetTime(1).GetSecondDouble(), 1.0) << i;
        EXPECT_EQ(x->KeyGetValue(0), 0.0f) << i;
        EXPECT_EQ(x->KeyGetValue(1), 5.0f) << i;
    }
}

TEST_F(KFbxReaderColladaTest, JointOrientsComposeWithTheirAnimatedRotation) {
    // A joint's orientation and its animated rotation about Z, as modelling tools write them.
    ASSERT_TRUE(Import(Document(
        "<library_animations>" + Animation("r", "j/rotateZ.ANGLE", "0 1", 2, "0 45", 1) +
        "</library_animations>" +
        Scene("<node id=\"j\" type=\"JOINT\"><translate sid=\"translate\">1 0 0</translate>"
              "<rotate sid=\"jointOrientZ\">0 0 1 90</rotate>"
              "<rotate sid=\"rotateZ\">0 0 1 0</rotate></node>"))))
        << message;
    KFbxNode* joint = Node(0);
    // At rest the orientation of 90 degrees and the animated rotation of 0 combine to 90 in the
    // one rotation property of the node.
    EXPECT_NEAR(joint->LclRotation.GetDouble3().mData[2], 90.0, 1e-6);
    KFbxAnimCurve* z = joint->LclRotation.GetCurveForChannel(LayerOf(*scene), "Z", false);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(z->KeyGetCount(), 2);
    // At the second key the orientation and the animated part are turns about the same axis, so
    // they add: 90 + 45 = 135. A curve holding just the animated 45 would lose the joint's
    // orientation while the take plays.
    EXPECT_NEAR(z->KeyGetValue(1), 135.0f, 1e-3);
}

TEST_F(KFbxReaderColladaTest, SteppedTransformChannelsHoldTheirValues) {
    // "t" steps at 1 s; "r" has a key at 0.5 s where "t" still holds its first value. One
    // interpolation name a key serves all three values of a whole translation.
    const struct {
        // The first row animates the X member of the translation, the second the whole of it. In
        // the second the two names "STEP STEP" have to serve six values, and the channel looked at
        // is Z, the one furthest from the first value of a key.
        const char* target;
        const char* values;
        int stride;
        const char* channel;
        float last;
    } cases[] = {{"n/t.X", "0 10", 1, "X", 10.0f}, {"n/t", "0 0 0 10 20 30", 3, "Z", 30.0f}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Import(Document(
            "<library_animations>" +
            Animation("t", c.target, "0 1", 2, c.values, c.stride, "STEP STEP") +
            Animation("r", "n/r.ANGLE", "0 0.5 1", 3, "0 10 20", 1) + "</library_animations>" +
            Scene("<node id=\"n\"><translate sid=\"t\">0 0 0</translate>"
                  "<rotate sid=\"r\">0 0 1 0</rotate></node>"))))
            << message;
        KFbxAnimCurve* curve =
            Node(0)->LclTranslation.GetCurveForChannel(LayerOf(*scene), c.channel, false);
        ASSERT_NE(curve, nullptr) << c.target;
        // The node is keyed at the times of both animations together: 0, 0.5 and 1. The middle key
        // exists only because of the rotation, and there the translation is asked for a value
        // between its own keys.
        ASSERT_EQ(curve->KeyGetCount(), 3) << c.target;
        EXPECT_FLOAT_EQ(curve->KeyGetValue(1), 0.0f) << c.target << ": held, not interpolated";
        EXPECT_FLOAT_EQ(curve->KeyGetValue(2), c.last) << c.target;
    }
}

TEST_F(KFbxReaderColladaTest, AWholeStepInterpolatesEachValueByItsOwnSegmentKind) {
    // "t" keys its whole translation at 0 and 2 s, X linear, Y stepping and Z cubic (tangents
    // of 3 out of 0 and into 8); "r" keys the turn at 0.5, 1 and 3 s. The node is keyed at every
    // time of both: "t" is read before, between and after its keys, "r" held before its first.
    ASSERT_TRUE(Import(Document(
        "<library_animations>" +
        Animation("t", "n/t", "0 2", 2, "0 0 0 4 6 8", 3, "LINEAR STEP BEZIER LINEAR STEP BEZIER",
                  "0 0 3 0 0 3", "0 0 3 0 0 3") +
        Animation("r", "n/r.ANGLE", "0.5 1 3", 3, "10 20 30", 1) + "</library_animations>" +
        Scene("<node id=\"n\"><translate sid=\"t\">0 0 0</translate>"
              "<rotate sid=\"r\">0 0 1 0</rotate></node>"))))
        << message;
    // The take has one layer, and all four curves are looked up on it, the fourth being the turn
    // about Z.
    KFbxAnimLayer* layer = LayerOf(*scene);
    KFbxAnimCurve* curves[4] = {Node(0)->LclTranslation.GetCurveForChannel(layer, "X", false),
                                Node(0)->LclTranslation.GetCurveForChannel(layer, "Y", false),
                                Node(0)->LclTranslation.GetCurveForChannel(layer, "Z", false),
                                Node(0)->LclRotation.GetCurveForChannel(layer, "Z", false)};
    // Time, then X, Y, Z and the turn. Z at a quarter and half of its segment:
    // 3 (3/4)^2 (1/4) 3 + 3 (3/4) (1/4)^2 5 + (1/4)^3 8, and 3 (1/8) 3 + 3 (1/8) 5 + 8 / 8.
    const float expected[][5] = {{0.0f, 0.0f, 0.0f, 0.0f, 10.0f},
                                 {0.5f, 1.0f, 0.0f, 2.09375f, 10.0f},
                                 {1.0f, 2.0f, 0.0f, 4.0f, 20.0f},
                                 {2.0f, 4.0f, 6.0f, 8.0f, 25.0f},
                                 {3.0f, 4.0f, 6.0f, 8.0f, 30.0f}};
    // For Z the control points of the segment are 0, 0 + 3 = 3, 8 - 3 = 5 and 8, the incoming
    // tangent being taken off the end value. X is linear, so 4 x 0.25 = 1 at 0.5 s. Y holds 0 up
    // to its next key at 2 s and then jumps to 6. The turn at 2 s lies halfway from 20 to 30.
    for (int c = 0; c < 4; ++c) {
        ASSERT_NE(curves[c], nullptr) << c;
        // The times 0 and 2 of one animation and 0.5, 1 and 3 of the other make five keys, and
        // every curve of the node has them all. The row at 3 s comes after the last key of "t", so
        // its values stay at those of 2 s.
        ASSERT_EQ(curves[c]->KeyGetCount(), 5) << c;
        for (int k = 0; k < 5; ++k) {
            EXPECT_DOUBLE_EQ(curves[c]->KeyGetTime(k).GetSecondDouble(), expected[k][0]) << c;
            EXPECT_NEAR(curves[c]->KeyGetValue(k), expected[k][c + 1], 1e-4) << c << " " << k;
        }
    }
}

TEST_F(KFbxReaderColladaTest, AnimatedTransformElementsComposeAndTheTakeSpansAll) {
    // Two animations: one moves "n" along X (keys at 0 and 1 s), the other turns it about Z
    // (keys at 0 and 2 s); a third animates the whole matrix of "m". Channels address
    // elements by sid, so only "m" is animated through a matrix.
    auto source = [](const std::string& id, const std::string& values, int count, int stride) {
        // The count given is the number of items, and the array announces count times stride
        // numbers: two matrices of 16 give 32.
        return "<source id=\"" + id + "\"><float_array id=\"" + id + "A\" count=\"" +
               std::to_string(count * stride) + "\">" + values +
               "</float_array><technique_common><accessor source=\"#" + id + "A\" count=\"" +
               std::to_string(count) + "\" stride=\"" + std::to_string(stride) +
               "\"/></technique_common></source>";
    };
    // The animations of this test all have two keys, so the count is fixed here and only the
    // times, the values and the stride are passed in.
    auto animation = [&](const std::string& id, const std::string& target, const std::string& times,
                         const std::string& values, int stride) {
        return "<animation id=\"" + id + "\">" + source(id + "i", times, 2, 1) +
               source(id + "o", values, 2, stride) + "<sampler id=\"" + id +
               "s\"><input semantic=\"INPUT\" source=\"#" + id +
               "i\"/><input semantic=\"OUTPUT\" source=\"#" + id +
               "o\"/></sampler>"
               "<channel source=\"#" +
               id + "s\" target=\"" + target + "\"/></animation>";
    };
    // The second animation stands inside another one that has no id, channel or sampler of its
    // own, so the reader has to go down into nested animations to find it.
    ASSERT_TRUE(Import(
        Document("<library_animations>" + animation("a1", "n/t.X", "0 1", "0 10", 1) +
                 "<animation>" + animation("a2", "n/rz.ANGLE", "0 2", "0 90", 1) + "</animation>" +
                 animation("a3", "m/xf", "0 1",
                           "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1  1 0 0 4 0 1 0 0 0 0 1 0 0 0 0 1", 16) +
                 "</library_animations>" +
                 Scene("<node id=\"n\"><translate sid=\"t\">0 0 0</translate>"
                       "<rotate sid=\"rz\">0 0 1 0</rotate></node>"
                       "<node id=\"m\"><matrix sid=\"xf\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>"
                       "</node>"))))
        << message;
    const KFbxTakeInfo* take = scene->GetTakeInfo("Take 001");
    ASSERT_NE(take, nullptr);
    // The turn about Z ends at 2 seconds while the other animations end at 1, so the take spans
    // the longest of them.
    EXPECT_DOUBLE_EQ(take->mLocalTimeSpan.GetStop().GetSecondDouble(), 2.0);
    // The time line opens on the take's span.
    EXPECT_DOUBLE_EQ(
        scene->GetGlobalSettings()->GetTimelineDefaultTimeSpan().GetStop().GetSecondDouble(), 2.0);
    KFbxAnimLayer* layer = nullptr;
    for (int i = 0; i < scene->RootProperty.GetSrcObjectCount(KFbxAnimLayer::ClassId); ++i)
        layer = static_cast<KFbxAnimLayer*>(
            scene->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, i));
    ASSERT_NE(layer, nullptr);
    KFbxAnimCurve* x = Node(0)->LclTranslation.GetCurveForChannel(layer, "X", false);
    KFbxAnimCurve* z = Node(0)->LclRotation.GetCurveForChannel(layer, "Z", false);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(z, nullptr);
    // The times 0 and 1 of the move and 0 and 2 of the turn make the keys 0, 1 and 2. X is 0, 10
    // and then 10 again, held after its last key; the turn is 0, 45 at half its segment and 90.
    ASSERT_EQ(x->KeyGetCount(), 3) << "keys at every time of the node's channels";
    EXPECT_FLOAT_EQ(x->KeyGetValue(1), 10.0f);
    EXPECT_FLOAT_EQ(x->KeyGetValue(2), 10.0f);
    EXPECT_NEAR(z->KeyGetValue(1), 45.0f, 1e-3);
    EXPECT_NEAR(z->KeyGetValue(2), 90.0f, 1e-3);
    KFbxAnimCurve* mx = Node(1)->LclTranslation.GetCurveForChannel(layer, "X", false);
    ASSERT_NE(mx, nullptr);
    // In the second matrix the fourth number, the end of the first row, is 4, which is the
    // translation along X. The node "m" has no sid members animated, so the value can only come
    // from taking the matrix apart at the key.
    EXPECT_FLOAT_EQ(mx->KeyGetValue(1), 4.0f);
}

TEST_F(KFbxReaderColladaTest, ChannelsOfOneAnimationFindTheirOwnSamplersAndSources) {
    // One animation element holds every channel with its sampler and sources, few of them or
    // many. An id given twice names its first element (the later one would key 99), and a
    // reference may leave out the "#".
    for (const int channels : {1, 2, 9}) {
        // One, two and nine channels are tried so that a lookup which works differently for few
        // and for many elements is covered in both ways; the trace names the number when a check
        // fails.
        SCOPED_TRACE(channels);
        std::string body, nodes;
        for (int c = 0; c < channels; ++c) {
            const std::string id = "c" + std::to_string(c), node = "n" + std::to_string(c);
            // For each channel the times come first, then the right values, then a second source
            // with the same id holding 99. Channels with an odd number write the INPUT reference
            // without "#". The last key is 10 x (c + 1), so channel 0 ends at 10 and channel 8 at
            // 90.
            body += FloatSource(id + "i", "0 1", 2) +
                    FloatSource(id + "o", "0 " + std::to_string(10 * (c + 1)), 2) +
                    FloatSource(id + "o", "99 99", 2) + "<sampler id=\"" + id +
                    "s\"><input semantic=\"INPUT\" source=\"" + (c % 2 ? "" : "#") + id +
                    "i\"/><input semantic=\"OUTPUT\" source=\"#" + id + "o\"/></sampler>" +
                    "<channel source=\"#" + id + "s\" target=\"" + node + "/t.X\"/>";
            nodes += "<node id=\"" + node + "\"><translate sid=\"t\">0 0 0</translate></node>";
        }
        ASSERT_TRUE(Import(Document("<library_animations><animation id=\"all\">" + body +
                                    "</animation></library_animations>" + Scene(nodes))))
            << message;
        KFbxAnimLayer* layer = LayerOf(*scene);
        ASSERT_NE(layer, nullptr);
        // Each channel has a node and a final value of its own, so a channel that took the sampler
        // or the source of another shows by its number, and the doubled id would show as 99.
        for (int c = 0; c < channels; ++c) {
            KFbxAnimCurve* x = Node(c)->LclTranslation.GetCurveForChannel(layer, "X", false);
            ASSERT_NE(x, nullptr) << c;
            ASSERT_EQ(x->KeyGetCount(), 2) << c;
            EXPECT_EQ(x->KeyGetValue(0), 0.0f) << c;
            EXPECT_EQ(x->KeyGetValue(1), float(10 * (c + 1))) << c;
        }
        // The scene is destroyed with its contents before the next number of channels is tried,
        // and the pointer is cleared so that nothing refers to it until the next import sets it.
        scene->Destroy(true);
        scene = nullptr;
    }
}

TEST_F(KFbxReaderColladaTest, ChannelsFindTheLastStepOfTheirSidAndSkewTakesNoPlace) {
    // "a" names a translation and then a rotation: the rotation is the one animated, so its
    // ANGLE is a member it has. A skew and an unknown child stand between the steps and take
    // no place among them: "c" still finds the scaling. "s" names only the skew.
    ASSERT_TRUE(Import(
        Document("<library_animations>" + Animation("r", "n/a.ANGLE", "0 1", 2, "0 90", 1) +
                 Animation("c", "n/c.X", "0 1", 2, "1 3", 1) +
                 Animation("s", "n/s.X", "0 1", 2, "0 5", 1) + "</library_animations>" +
                 Scene("<node id=\"n\"><translate sid=\"a\">0 0 0</translate>"
                       "<skew sid=\"s\">0 1 0 0 0 1 0</skew><extra/>"
                       "<rotate sid=\"a\">0 0 1 0</rotate><scale sid=\"c\">1 1 1</scale></node>"))))
        << message;
    // The three channels address one node, so all its curves are on this layer and can be compared
    // side by side: the turn from "a", the scaling from "c" and the translation, which no channel
    // drives.
    KFbxAnimLayer* layer = LayerOf(*scene);
    ASSERT_NE(layer, nullptr);
    KFbxAnimCurve* turn = Node(0)->LclRotation.GetCurveForChannel(layer, "Z", false);
    KFbxAnimCurve* grow = Node(0)->LclScaling.GetCurveForChannel(layer, "X", false);
    KFbxAnimCurve* move = Node(0)->LclTranslation.GetCurveForChannel(layer, "X", false);
    ASSERT_NE(turn, nullptr);
    ASSERT_NE(grow, nullptr);
    ASSERT_NE(move, nullptr);
    // The turn and the scaling have keys at the same times 0 and 1, so two keys result; the
    // refused channel of the skew must not add or change any.
    ASSERT_EQ(turn->KeyGetCount(), 2);
    EXPECT_NEAR(turn->KeyGetValue(1), 90.0f, 1e-3);
    // The scaling comes after the skew, the unknown child and the rotation. Counting the skew as a
    // step would send this value to the wrong element.
    EXPECT_NEAR(grow->KeyGetValue(1), 3.0f, 1e-5);
    EXPECT_FLOAT_EQ(move->KeyGetValue(1), 0.0f) << "the translation named \"a\" first stays";
    // The skew can be named but not animated, so its channel is reported by its full target and
    // the rest of the document's animation is still read.
    EXPECT_NE(message.find("Animation target not supported: n/s.X"), std::string::npos) << message;
}

TEST_F(KFbxReaderColladaTest, ADocumentOfThePythonColladaLibrary) {
    // Written by python3-collada: a node group with a textured quad and a triangle (polylist
    // and triangles sharing their sources), a point light, a camera placed by "lookat", a
    // directional and an ambient light.
    ASSERT_TRUE(
        ImportPath(std::string(QOR_TEST_SOURCE_DIR) + "/data/collada/python_collada_scene.dae"))
        << message;
    // The group, the camera and two lights are children of the root; the point light is inside the
    // group, beside the shape.
    ASSERT_EQ(scene->GetRootNode()->GetChildCount(), 4);
    KFbxNode* group = Node(0);
    EXPECT_DOUBLE_EQ(group->LclTranslation.GetDouble3().mData[0], 10.0);
    ASSERT_EQ(group->GetChildCount(), 2);
    KFbxNode* shape = group->GetChild(0);
    KFbxMesh* mesh = shape->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 6);
    EXPECT_EQ(mesh->GetPolygonCount(), 3);
    // The polylist's quad comes ahead of the two other polygons and keeps its four corners, so
    // polygons are not split into triangles on reading.
    EXPECT_EQ(mesh->GetPolygonSize(0), 4);
    EXPECT_NEAR(shape->LclRotation.GetDouble3().mData[2], 90.0, 1e-9);
    EXPECT_NEAR(shape->LclScaling.GetDouble3().mData[1], 2.0, 1e-9);
    ASSERT_NE(mesh->GetLayer(0)->GetUVs(), nullptr);
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs()->GetDirectArray().GetCount(), 4);
    ASSERT_NE(mesh->GetLayer(0)->GetNormals(), nullptr);
    ASSERT_EQ(shape->GetMaterialCount(), 1);
    auto* red = dynamic_cast<KFbxSurfacePhong*>(shape->GetMaterial(0));
    ASSERT_NE(red, nullptr);
    EXPECT_DOUBLE_EQ(red->Diffuse.GetDouble3().mData[0], 1.0);
    EXPECT_DOUBLE_EQ(red->Shininess.GetDoubleValue(), 16.0);
    // COLLADA and FBX count transparency in opposite ways depending on the mode, so an opaque
    // material must arrive as 0 and not as 1.
    EXPECT_DOUBLE_EQ(red->TransparencyFactor.GetDoubleValue(), 0.0) << "opaque";
    auto* point = dynamic_cast<KFbxLight*>(group->GetChild(1)->GetNodeAttribute());
    ASSERT_NE(point, nullptr);
    EXPECT_DOUBLE_EQ(point->Color.GetDouble3().mData[2], 0.25);
    KFbxNode* eye = Node(1);
    EXPECT_NE(dynamic_cast<KFbxCamera*>(eye->GetNodeAttribute()), nullptr);
    // The "lookat" places the node as well as the camera: the eye is 10 along Z and this is the
    // node's translation.
    EXPECT_NEAR(eye->LclTranslation.GetDouble3().mData[2], 10.0, 1e-9);
    EXPECT_EQ(dynamic_cast<KFbxCamera*>(eye->GetNodeAttribute())->ApertureMode.GetIntValue(),
              KFbxCamera::eHORIZONTAL);
    EXPECT_DOUBLE_EQ(Node(2)->GetPostRotation(KFbxNode::eSOURCE_SET)[0], -90.0);
    // The ambient light shows in the scene's settings, where the colours of such lights are
    // collected.
    EXPECT_NEAR(scene->GetGlobalSettings()->GetAmbientColor().mGreen, 0.2, 1e-6);
    EXPECT_STREQ(scene->GetDocumentInfo()->mTitle.GetBuffer(), "generated");
}

TEST_F(KFbxReaderColladaTest, PackagedTestModelsRead) {
    const std::filesystem::path folder = "/usr/share/assimp/models/Collada";
    // The models belong to a system package that need not be present, so the test is skipped
    // without it and does not fail.
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no test models installed";
    // Per file: meshes with polygons expected.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        // The extension is compared in lower case, so files that end in ".DAE" are read too;
        // anything else in the folder, such as textures, is passed over before it is counted.
        for (char& c : extension) c = char(std::tolower(c));
        if (extension != ".dae") continue;
        ++files;
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(ImportPath(entry.path().string())) << name << ": " << message;
        int nodes = 0, meshes = 0, polygons = 0;
        Count(scene->GetRootNode(), nodes, meshes, polygons);
        EXPECT_GT(nodes, 0) << name;
        // These two files are there for their cameras and lights, so they are asked for nodes but
        // not for polygons.
        if (name != "cameras.dae" && name != "lights.dae") {
            EXPECT_GT(polygons, 0) << name << ": " << message;
        }
        if (name == "duck.dae") {
            // The duck's diffuse texture reaches its material through sampler, surface and
            // image.
            KFbxMesh* mesh = FindMesh(scene->GetRootNode());
            ASSERT_NE(mesh, nullptr);
            // The materials belong to the node and not to the mesh, so the test goes back from the
            // mesh found to the node that carries it.
            ASSERT_EQ(mesh->GetNode()->GetMaterialCount(), 1);
            EXPECT_EQ(ChannelTexture(mesh->GetNode()->GetMaterial(0), "DiffuseColor"),
                      "duckCM.tga");
        }
        // Each scene is destroyed with its contents before the next file, so the objects of all
        // the models do not pile up in the one manager.
        scene->Destroy(true);
        scene = nullptr;
    }
    // The number ties the test to the content of the package: a folder with more or fewer COLLADA
    // files fails here even if each of them reads. It also catches a loop that matched no file and
    // so checked nothing.
    EXPECT_EQ(files, 25);
}

}  // namespace
}  // namespace QOR::Fbx
