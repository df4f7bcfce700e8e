// The reader and writer bases: what they report without a format's own answer, the camera
// resolution kept while a file opens, the node-name checks, the selected node of the root
// chain, the plug-ins' notifications and "PluginParameters" blocks, and the statistics list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/io/KFbxPlugin.h"
#include "support/FbxIODoubles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxIOTest;
using Test::StubWriter;

// A reader with nothing of its own beyond what the base leaves pure.
class BareReader : public KFbxReader {
public:
    explicit BareReader(KFbxSdkManager* manager) : KFbxReader(manager, 0) {}
    bool FileOpen(const char*) override { return false; }
    // The one override that forwards: the base has a body for closing, so its own answer is kept
    // instead of a plain false.
    bool FileClose() override { return KFbxReader::FileClose(); }
    bool IsFileOpen() override { return false; }
    bool GetReadOptions(bool) override { return false; }
    bool Read(KFbxDocument*) override { return false; }
};

// Records what it hears, in order.
class RecordingPlugin : public KFbxPlugin {
public:
    // Keeps the name's pointer and a reference to the list, so both must outlive the plug-in. Two
    // plug-ins given the same list record into one sequence, which shows the order between them.
    RecordingPlugin(const char* name, std::vector<std::string>& heard)
        : mName(name), mHeard(heard) {}
    const char* GetName() const override { return mName; }
    const char* GetVersion() const override { return "1.2"; }
    void PreExport(KFbxScene*) override { Hear("pre-export"); }
    // Records the name of the object it is handed, so a test can tell that each plug-in got its
    // own.
    void WriteParameters(KFbxObject* parameters) override {
        Hear(std::string("parameters ") + parameters->GetName());
    }
    void PostExport(KFbxScene*) override { Hear("post-export"); }
    void PreImport(KFbxDocument*) override { Hear("pre-import"); }
    void PostImport(KFbxDocument*) override { Hear("post-import"); }

private:
    void Hear(const std::string& what) { mHeard.push_back(std::string(mName) + ": " + what); }
    const char* mName;
    std::vector<std::string>& mHeard;
};

// Adds a tree builder to the fixture that supplies the manager. Node returns the new child, so
// nested calls build a chain: Node(Node(root, "A"), "B") puts B below A.
class KFbxReaderWriterTest : public FbxIOTest {
protected:
    KFbxNode* Node(KFbxNode* parent, const char* name) {
        KFbxNode* node = KFbxNode::Create(manager, name);
        parent->AddChild(node);
        return node;
    }
};

TEST_F(KFbxReaderWriterTest, TheReaderBaseReportsNothingOfItsOwn) {
    BareReader reader(manager);
    // Starting at -1 shows that GetVersion really writes the three zeros.
    int major = -1, minor = -1, revision = -1;
    reader.GetVersion(major, minor, revision);
    EXPECT_EQ(std::vector<int>({major, minor, revision}), std::vector<int>({0, 0, 0}));
    KFbxStatistics statistics;
    EXPECT_FALSE(reader.GetStatistics(&statistics));
    EXPECT_EQ(reader.GetSceneInfo(), nullptr);
    EXPECT_EQ(reader.GetTakeInfo(), nullptr);
    EXPECT_FALSE(reader.FileOpenStream(nullptr));

    // The first camera resolution given is kept.
    KString camera, mode;
    double width = -1.0, height = -1.0;
    EXPECT_FALSE(reader.GetCurrentCameraResolution(camera, mode, width, height));
    EXPECT_EQ(width, -1.0) << "the outs are left alone";
    reader.SetCameraResolution("Producer Perspective", "Fixed Resolution", 640, 480);
    // This second call must change nothing; the values read back below are those of the first.
    reader.SetCameraResolution("Other", "Custom", 1, 2);
    ASSERT_TRUE(reader.GetCurrentCameraResolution(camera, mode, width, height));
    EXPECT_STREQ(camera.GetBuffer(), "Producer Perspective");
    EXPECT_STREQ(mode.GetBuffer(), "Fixed Resolution");
    EXPECT_EQ(width, 640.0);
    EXPECT_EQ(height, 480.0);
}

TEST_F(KFbxReaderWriterTest, DuplicateNodeNamesAreListedOncePerName) {
    BareReader reader(manager);
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* root = scene->GetRootNode();
    // The tree is root { A { B, A }, A, B }: three nodes named A and two named B, at different
    // depths and even below one another, yet each name is listed once.
    KFbxNode* a = Node(root, "A");
    Node(a, "B");
    Node(a, "A");
    Node(root, "A");
    Node(root, "B");
    KString message("Duplicates:");
    EXPECT_FALSE(reader.CheckDuplicateNodeNames(root, message));
    // The names are appended, each on a line of its own, so the text already in the message stays
    // in front.
    EXPECT_STREQ(message.GetBuffer(), "Duplicates:\n    A\n    B");

    KFbxScene* unique = KFbxScene::Create(manager, "unique");
    Node(Node(unique->GetRootNode(), "A"), "B");
    message = "";
    EXPECT_TRUE(reader.CheckDuplicateNodeNames(unique->GetRootNode(), message));
    EXPECT_STREQ(message.GetBuffer(), "");
}

TEST_F(KFbxReaderWriterTest, WriterNodeChecks) {
    StubWriter writer(manager, 0, 0);
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* root = scene->GetRootNode();
    // Builds a single chain, root > "my_node" > "my node" > "tab(tab)here". The underscore does
    // not count as whitespace, while the blank and the tab do. The same chain serves the selection
    // checks further down.
    KFbxNode* top = Node(root, "my_node");
    KFbxNode* spaced = Node(top, "my node");
    Node(spaced, "tab\there");
    KString message;
    EXPECT_FALSE(writer.CollectNodeNamesWithWhitespace(root, message));
    EXPECT_STREQ(message.GetBuffer(), "\n    my node\n    tab\there");
    KFbxScene* clean = KFbxScene::Create(manager, "clean");
    Node(Node(clean->GetRootNode(), "my_node"), "other_node");
    message = "";
    EXPECT_TRUE(writer.CollectNodeNamesWithWhitespace(clean->GetRootNode(), message));
    EXPECT_STREQ(message.GetBuffer(), "");

    // The selected node of the chain of single children below the root; never the root.
    root->SetSelected(true);
    EXPECT_EQ(writer.FindSelectedNodeInRootChain(scene), nullptr);
    spaced->SetSelected(true);
    EXPECT_EQ(writer.FindSelectedNodeInRootChain(scene), spaced);
    top->SetSelected(true);
    // With two selected nodes in the chain, the one nearer the root is returned.
    EXPECT_EQ(writer.FindSelectedNodeInRootChain(scene), top);
    KFbxNode* sibling = Node(root, "sibling");
    sibling->SetSelected(true);
    // The root now has two children, so the chain ends before its first node, although top, spaced
    // and sibling are all selected.
    EXPECT_EQ(writer.FindSelectedNodeInRootChain(scene), nullptr) << "two children end it";
    EXPECT_EQ(writer.FindSelectedNodeInRootChain(nullptr), nullptr);
}

TEST_F(KFbxReaderWriterTest, PluginsHearOfImportsAndExportsAndStoreTheirParameters) {
    std::vector<std::string> heard;
    RecordingPlugin first("First", heard);
    RecordingPlugin second("Second", heard);
    manager->RegisterPlugin(&first);
    manager->RegisterPlugin(&second);
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    BareReader reader(manager);
    StubWriter writer(manager, 0, 0);
    reader.NotifyPreImport(scene);
    reader.NotifyPostImport(scene);
    writer.NotifyPreExport(scene);
    writer.NotifyPostExport(scene);
    // A notification reaches both plug-ins, in the order they were registered, before the next one
    // is sent.
    EXPECT_EQ(heard, (std::vector<std::string>{"First: pre-import", "Second: pre-import",
                                               "First: post-import", "Second: post-import",
                                               "First: pre-export", "Second: pre-export",
                                               "First: post-export", "Second: post-export"}));

    // With and without the identifier of the parameters object.
    TempDir dir;
    // Taken after the scene, reader and writer exist, so a difference at the end could only come
    // from objects made while the parameters are written.
    const int objects = manager->GetObjectCount();
    for (bool identifier : {false, true}) {
        SCOPED_TRACE(identifier);
        // Drops the entries of the earlier notifications or the previous pass, so the comparison
        // below sees this pass alone.
        heard.clear();
        const std::string path = dir / "plugins.fbx";
        ASSERT_TRUE(QOR::Test::WriteFbx(path, QOR::Test::FbxForm::Ascii, [&](KFbx& fbx) {
            writer.WritePluginParameters(fbx, identifier);
        }));
        EXPECT_EQ(heard, (std::vector<std::string>{"First: parameters First Parameters",
                                                   "Second: parameters Second Parameters"}));
        KFbx fbx;
        ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
        ASSERT_EQ(fbx.FieldGetInstanceCount("PluginParameters"), 2);
        for (int i = 0; i < 2; ++i) {
            // Both blocks have the same field name, so they are told apart by index: 0 for the
            // plug-in registered first, 1 for the second.
            ASSERT_TRUE(fbx.FieldReadBeginAt("PluginParameters", i));
            // Values are read in sequence. When an identifier was written it comes first and must
            // be taken before the name and the version.
            if (identifier) EXPECT_GT(fbx.FieldReadInt64(), 0);
            EXPECT_STREQ(fbx.FieldReadString(), i == 0 ? "First" : "Second");
            EXPECT_STREQ(fbx.FieldReadString(), "1.2");
            fbx.FieldReadEnd();
        }
        // Closes the file before the next pass writes to the same path.
        fbx.ProjectClose();
    }
    EXPECT_EQ(manager->GetObjectCount(), objects) << "the parameters objects go after use";
    // The plug-ins are locals whose addresses the manager was given, so they are taken out before
    // the test body ends.
    manager->UnregisterPlugin(&first);
    manager->UnregisterPlugin(&second);
}

TEST_F(KFbxReaderWriterTest, StatisticsListItemsInOrder) {
    KFbxStatistics base;
    EXPECT_FALSE(base.AddItem("Model", 3)) << "the base keeps nothing";
    KFbxStatisticsFbx statistics;
    EXPECT_TRUE(statistics.AddItem("Model", 3));
    EXPECT_TRUE(statistics.AddItem("Material", 2));
    KString name("unchanged");
    int count = -7;
    // With two items the valid indices are 0 and 1; these are the nearest ones outside, and a
    // refused call must leave the name as it was.
    for (int index : {-1, 2}) {
        EXPECT_FALSE(statistics.GetItemPair(index, name, count)) << index;
        EXPECT_STREQ(name.GetBuffer(), "unchanged");
    }
    KFbxStatistics copy;
    // A base object can hold items copied from another list even though its own AddItem refuses
    // them. Assigning it to itself must not lose the two items.
    copy.Assign(statistics);
    copy.Assign(copy);
    ASSERT_EQ(copy.GetNbItems(), 2);
    ASSERT_TRUE(copy.GetItemPair(1, name, count));
    EXPECT_STREQ(name.GetBuffer(), "Material");
    EXPECT_EQ(count, 2);
    copy.Reset();
    EXPECT_EQ(copy.GetNbItems(), 0);
}

}  // namespace
}  // namespace QOR::Fbx
