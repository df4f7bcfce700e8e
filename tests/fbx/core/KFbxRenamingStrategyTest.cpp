// Renaming strategies: numbered names, marked clashes (exact and by case) and their removal,
// invalid characters, name-space separators and the numbering of name spaces shared by
// unrelated branches, the scene renamer's cases and the FBX 5 and 6 file strategies.
#include "fbx/core/KFbxRenamingStrategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxRenamingClasses.h"
#include "fbx/core/KFbxRenamingStrategyBase.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

// The names a strategy makes of a sequence of names.
std::vector<std::string> Renamed(KRenamingStrategy& strategy,
                                 const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        KFbxObjectNames record(name.c_str());
        // The strategy remembers names from one call to the next, so the result depends on the
        // order of the input. Each name gets a fresh record; the memory of clashes lies in the
        // strategy alone.
        strategy.Rename(record);
        out.emplace_back(record.GetCurrentName().GetBuffer());
    }
    return out;
}

TEST(KFbxRenamingStrategyTest, NumberedNames) {
    KNumberRenamingStrategy strategy;
    // Numbers are counted per incoming name: the three "Box" become Box, Box1 and Box2, and the
    // "Box1" that arrives between them is a first of its own.
    EXPECT_EQ(Renamed(strategy, {"Box", "Box", "Box1", "Box"}),
              (std::vector<std::string>{"Box", "Box1", "Box1", "Box2"}));
    strategy.Reset();
    EXPECT_EQ(Renamed(strategy, {"Box"}), (std::vector<std::string>{"Box"}));
    // The strategy has already seen "Box", yet the copy leaves its first "Box" without a number:
    // the memory of names is not copied. The caller ends the copy with Delete.
    KRenamingStrategy* copy = strategy.CreateCopy();
    EXPECT_EQ(Renamed(*copy, {"Box"}), (std::vector<std::string>{"Box"})) << "a fresh copy";
    copy->Delete();
}

TEST(KFbxRenamingStrategyTest, MarkedNames) {
    struct Case {
        const char* name;
        bool prefixDigit;
        const char* marked;
        const char* nameSpace;
    };
    // Invalid characters are replaced byte by byte: the accented letter is two bytes in UTF-8 and
    // so becomes two underscores. The name space is what stands before the last ":", as "a:b" in
    // "a:b:c".
    const Case cases[] = {
        {"a b", false, "a_b", ""},         {"3d", true, "_3d", ""},
        {"3d", false, "3d", ""},           {"\xC3\xA9t\xC3\xA9", false, "__t__", ""},
        {"ns:obj", false, "ns:obj", "ns"}, {"a:b:c", false, "a:b:c", "a:b"},
    };
    for (const Case& c : cases) {
        // The argument 0 makes Rename add marks, and 1, used further down, makes it take them off.
        // A new strategy for each row keeps the two "3d" rows from clashing.
        KFbxRenamingStrategy strategy(0);
        strategy.SetPrefixLeadingDigit(c.prefixDigit);
        KFbxObjectNames record(c.name);
        strategy.MarkName(record);
        EXPECT_STREQ(record.GetCurrentName().GetBuffer(), c.marked) << c.name;
        EXPECT_STREQ(record.GetNameSpace().GetBuffer(), c.nameSpace) << c.name;
    }

    KFbxRenamingStrategy clashes(0);
    // The part after _ncl2_ tells which way the case changes from the first spelling and, as a bit
    // mask, at which positions. "box" differs from "Box" at position 0, upper to lower: ul1. "BOX"
    // differs at positions 1 and 2, lower to upper: 2 + 4 gives lu6. An exact repeat gets _ncl1_
    // and a counter.
    EXPECT_EQ(Renamed(clashes, {"Box", "box", "Box", "BOX"}),
              (std::vector<std::string>{"Box", "Box_ncl2_ul1", "Box_ncl1_1", "Box_ncl2_lu6"}));
    KFbxRenamingStrategy exactOnly(0);
    // With exact clashes alone, "box" passes unmarked and the second "Box" still gets its counter.
    exactOnly.SetClashMode(KFbxRenamingStrategy::eCLASH_EXACT);
    EXPECT_EQ(Renamed(exactOnly, {"Box", "box", "Box"}),
              (std::vector<std::string>{"Box", "box", "Box_ncl1_1"}));
    KFbxRenamingStrategy noCase(0);
    // True switches the check for case clashes off, so "box" is kept beside "Box".
    noCase.SetNoCaseClashCheck(true);
    EXPECT_EQ(Renamed(noCase, {"Box", "box"}), (std::vector<std::string>{"Box", "box"}));

    // Output separator "_": the name space separator itself is changed and kept.
    KFbxRenamingStrategy underscore(0);
    underscore.SetOutputSeparator("_");
    EXPECT_EQ(Renamed(underscore, {"ns:obj"}), (std::vector<std::string>{"ns_obj"}));
}

TEST(KFbxRenamingStrategyTest, RestoredNames) {
    // Restoring reads the mask backwards: ul6 on "BOX" lowers positions 1 and 2 and gives "Box".
    // With the mark goes a number in parentheses, as in "Box(2)". "Box(x)" holds no number, so the
    // mark stays and the parentheses become underscores. A mark with no name before it is left
    // alone.
    const struct {
        const char* marked;
        const char* restored;
    } cases[] = {
        {"a_ncl2_lu1", "A"},      {"Box_ncl1_1", "Box"},
        {"Box(2)_ncl1_1", "Box"}, {"Box(x)_ncl1_1", "Box_x__ncl1_1"},
        {"_ncl1_1", "_ncl1_1"},   {"BOX_ncl2_ul6", "Box"},
        {"plain", "plain"},       {"ns:Box_ncl1_3", "ns:Box"},
    };
    for (const auto& c : cases) {
        KFbxRenamingStrategy strategy(1);
        strategy.SetReplaceInvalidCharacters(true);
        KFbxObjectNames record(c.marked);
        strategy.Rename(record);
        EXPECT_STREQ(record.GetCurrentName().GetBuffer(), c.restored) << c.marked;
    }

    // A difference at position 31 is bit 31: a negative number in the name, read back.
    const std::string first = std::string(31, 'a') + "B";
    // Both names are 32 characters long and differ only in the last, at position 31.
    const std::string second = std::string(31, 'a') + "b";
    KFbxRenamingStrategy marking(0);
    const std::vector<std::string> marked = Renamed(marking, {first, second});
    // The mask is written as a signed 32-bit integer, in which bit 31 alone is -2147483648; the
    // reader therefore has to accept a minus sign.
    EXPECT_EQ(marked[1], first + "_ncl2_ul-2147483648");
    KFbxRenamingStrategy restoring(1);
    // A separate strategy can undo the mark, because the name itself carries all that is needed.
    EXPECT_EQ(Renamed(restoring, {marked[1]}), (std::vector<std::string>{second}));
}

TEST(KFbxRenamingStrategyTest, ClashNumbersOfTheFileStrategies) {
    const struct {
        const char* name;
        const char* removed;
        bool changed;
    } cases[] = {
        {"name(12)", "name", true}, {"(1)", "", true},
        {"a(b)", "a(b)", false},    {"x_ncl1_2_ncl2_ul1", "x_ncl2_ul1", true},
        {"plain", "plain", false},
    };
    for (const auto& c : cases) {
        KString name(c.name);
        // Changes the string in place and returns whether it did. It takes off a number in
        // parentheses or an _ncl1_ mark, even from the middle of a name, and leaves a case mark
        // standing. A name that is nothing but a number, like "(1)", ends up empty.
        EXPECT_EQ(KFbxRenamingStrategyBase::RemoveClashNumber(name), c.changed) << c.name;
        EXPECT_STREQ(name.GetBuffer(), c.removed) << c.name;
    }
    KFbxRenamingStrategyFbx6 strategy;
    KFbxObjectNames record("x_ncl1_2_ncl2_ul1");
    // RestoreName goes further than RemoveClashNumber: on the same name it also takes off the case
    // mark, which leaves "x".
    EXPECT_TRUE(strategy.RestoreName(record));
    EXPECT_STREQ(record.GetCurrentName().GetBuffer(), "x");
}

class KFbxSceneRenamerTest : public FbxTest {
protected:
    void SetUp() override {
        FbxTest::SetUp();
        scene = KFbxScene::Create(manager, "scene");
    }
    // Makes a node under the given parent, or under the scene's root without one, and enters it in
    // the scene as well. The name space is set apart from the name, so a test may give "ns:obj"
    // with an empty name space.
    KFbxNode* Node(const char* name, KFbxNode* parent = nullptr, const char* nameSpace = "") {
        KFbxNode* node = KFbxNode::Create(manager, name);
        (parent ? parent : scene->GetRootNode())->AddChild(node);
        scene->AddMember(node);
        node->SetNameSpace(nameSpace);
        return node;
    }
    KFbxScene* scene = nullptr;
};

TEST_F(KFbxSceneRenamerTest, CaseClashesFirstThenExactOnes) {
    KFbxNode* nodes[] = {Node("a"), Node("A"), Node("a")};
    // The first "a" sets the spelling. "A" differs at position 0, lower to upper, which gives lu1;
    // the last "a" is an exact repeat and gets the counter.
    KFbxSceneRenamer(scene).RenameForCase(3);
    EXPECT_STREQ(nodes[0]->GetName(), "a");
    EXPECT_STREQ(nodes[1]->GetName(), "a_ncl2_lu1");
    EXPECT_STREQ(nodes[2]->GetName(), "a_ncl1_1");
    EXPECT_STREQ(scene->GetRootNode()->GetName(), "RootNode");

    // Case 7 takes off the marks that case 3 put on; a new renamer can do so, since the names
    // carry the marks.
    KFbxSceneRenamer(scene).RenameForCase(7);
    EXPECT_STREQ(nodes[1]->GetName(), "A");
    EXPECT_STREQ(nodes[2]->GetName(), "a");
    KFbxSceneRenamer(scene).RenameForCase(5);
    EXPECT_STREQ(nodes[2]->GetName(), "a") << "a case without options";
    KFbxRenamingOptions options;
    // GetCaseOptions returns false for a number without options, and RenameForCase then leaves the
    // names as they are, as with 5 above.
    EXPECT_FALSE(KFbxSceneRenamer::GetCaseOptions(8, options));
    ASSERT_TRUE(KFbxSceneRenamer::GetCaseOptions(17, options));
    EXPECT_STREQ(options.mOutputSeparator.GetBuffer(), "_");
    EXPECT_TRUE(options.mPrefixLeadingDigit);

    KFbxNode* spaced = Node("ns:obj");
    // Case 17 writes "_" as the separator, so the ":" inside the name is changed too.
    KFbxSceneRenamer(scene).RenameForCase(17);
    EXPECT_STREQ(spaced->GetName(), "ns_obj");
}

// The renamings visit each class's objects as the class's view of the scene lists them, with
// the objects of other classes (renamed or not) mixed in between.
TEST_F(KFbxSceneRenamerTest, ObjectsOfEachClassInTheOrderOfItsView) {
    // The classes alternate on purpose, so that a collection that mixed up rows or lost the order
    // within a class would be noticed.
    KFbxObject* made[] = {
        KFbxSurfacePhong::Create(manager, "m1"), KFbxMesh::Create(manager, "g1"),
        KFbxAnimStack::Create(manager, "take"),  KFbxCluster::Create(manager, "c1"),
        KFbxTexture::Create(manager, "t1"),      KFbxSkin::Create(manager, "s1"),
        KFbxSurfacePhong::Create(manager, "m2"), KFbxMesh::Create(manager, "g2"),
        KFbxCluster::Create(manager, "c2")};
    Node("n1");
    for (KFbxObject* object : made) scene->AddMember(object);
    Node("n2");
    KFbxRenamedObjects rows;
    KFbxCollectRenamedObjects(*scene, rows);
    int listed = 0;
    for (size_t row = 0; row < rows.size(); ++row) {
        const KFbxClassId& classId = KFbxClassIdOf(KFBX_RENAMED_CLASSES[row]);
        std::vector<KFbxObject*> view;
        // Asks the scene for each class on its own, by index, as the yardstick for the rows that
        // KFbxCollectRenamedObjects filled in one call.
        for (int i = 0; i < scene->RootProperty.GetSrcObjectCount(classId); ++i)
            view.push_back(scene->RootProperty.GetSrcObject(classId, i));
        EXPECT_EQ(rows[row], view) << "class " << classId.GetName();
        // Counts the objects made above and passes over others, such as the nodes n1 and n2. Nine
        // were made and the animation stack belongs to no renamed class, so 8 also means that none
        // is listed twice.
        for (KFbxObject* object : rows[row])
            listed += std::count(std::begin(made), std::end(made), object) ? 1 : 0;
    }
    EXPECT_EQ(listed, 8) << "every object made but the take";
    // Looks the row up by its class, so the test holds if the order of the table changes. The two
    // phong materials appear under their base class, in the order in which they were added.
    const size_t materials =
        size_t(std::find(std::begin(KFBX_RENAMED_CLASSES), std::end(KFBX_RENAMED_CLASSES),
                         eFbxClass_KFbxSurfaceMaterial) -
               std::begin(KFBX_RENAMED_CLASSES));
    EXPECT_EQ(rows[materials], (std::vector<KFbxObject*>{made[0], made[6]}));
}

TEST_F(KFbxSceneRenamerTest, NameSpacesOfUnrelatedBranchesAreNumbered) {
    // Three branches below the root use the same name space: one with inner, two with kid, and
    // three alone.
    KFbxNode* one = Node("ns:one", nullptr, "ns");
    KFbxNode* inner = Node("ns:inner", one, "ns");
    KFbxNode* two = Node("ns:two", nullptr, "ns");
    KFbxNode* kid = Node("ns:kid", two, "ns");
    KFbxNode* three = Node("ns:three", nullptr, "ns");
    KFbxRenamingStrategy strategy(0);
    // The result is false although names change below, so it does not serve as a sign that
    // something was renamed.
    EXPECT_FALSE(strategy.NumberNameSpaceClashes(scene->GetRootNode(), true));
    EXPECT_STREQ(one->GetName(), "ns:one");
    EXPECT_STREQ(inner->GetName(), "ns:inner") << "its parent's name space is never numbered";
    // The first branch keeps "ns", the second gets number 1 and the third number 2. kid follows
    // its parent two, so a branch stays in one name space; the name and the separate name space
    // field change together.
    EXPECT_STREQ(two->GetName(), "ns_NSclash1:two");
    EXPECT_STREQ(two->GetNameSpace().GetBuffer(), "ns_NSclash1");
    EXPECT_STREQ(kid->GetName(), "ns_NSclash1:kid");
    EXPECT_STREQ(three->GetName(), "ns_NSclash2:three");

    // Needs no record of what was numbered: it finds the marks in the names and cleans both the
    // name and the name space field.
    strategy.RemoveNameSpaceClashMarks(scene->GetRootNode());
    EXPECT_STREQ(two->GetName(), "ns:two");
    EXPECT_STREQ(kid->GetName(), "ns:kid");
    EXPECT_STREQ(kid->GetNameSpace().GetBuffer(), "ns");
}

TEST_F(KFbxSceneRenamerTest, FileStrategies) {
    KFbxNode* nodes[] = {Node("Box"), Node("Box"), Node("ns:Box"), Node("Scene")};
    KFbxRenamingStrategyFbx6 writing;
    EXPECT_TRUE(writing.MarkScene(scene));
    EXPECT_STREQ(nodes[1]->GetName(), "Box_ncl1_1");
    // The node was made with an empty name space field; marking fills it from the part of the name
    // before ":".
    EXPECT_STREQ(nodes[2]->GetNameSpace().GetBuffer(), "ns");
    // The number after the mark depends on what ran earlier in the process, so the test checks the
    // text before it and, below, that the next number is one higher.
    const std::string first = nodes[3]->GetName();
    ASSERT_EQ(first.rfind("Scene_ncl1_", 0), 0u) << first;
    // Another spelling of the same name still counts as the scene's name and draws the next
    // number. The 11 used below is the length of "Scene_ncl1_".
    KFbxObjectNames again("SCENE");
    writing.MarkName(again, false);
    EXPECT_EQ(std::stoi(again.GetCurrentName().GetBuffer() + 11), std::stoi(first.substr(11)) + 1)
        << "one counter for the whole process";
    KFbxObjectNames kept("scene");
    // With true as the second argument the scene's name is left unmarked, and the result is false.
    EXPECT_FALSE(writing.MarkName(kept, true));

    // A new strategy, as for a file read later: the marks in the names are enough to restore them.
    KFbxRenamingStrategyFbx6 reading;
    EXPECT_TRUE(reading.RestoreScene(scene));
    EXPECT_STREQ(nodes[1]->GetName(), "Box");
    EXPECT_STREQ(nodes[2]->GetNameSpace().GetBuffer(), "") << "restoring clears name spaces";
    EXPECT_STREQ(nodes[3]->GetName(), "Scene");

    KFbxRenamingStrategyFbx5 fbx5;
    KFbxObjectNames scene5("Scene");
    EXPECT_FALSE(fbx5.MarkName(scene5, false)) << "only FBX 6 files mark the scene's name";
}

}  // namespace
}  // namespace QOR::Fbx
