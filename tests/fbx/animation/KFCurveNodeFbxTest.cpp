/*
 * Stores trees of animation channels in an FBX project on disk, opens it again and checks what
 * comes back. The parameterised tests write with FbxStore, once for each file form, then compare
 * keys, names, layers, time warps and evaluated values, or look at the raw fields. The other tests
 * write Channel fields by hand and read them into a tree, to pin down how a stored name finds a
 * child and where layer types and time warps end up. Time warps are looked up through a registered
 * set, so the tests that use them keep a WarpSet alive across the read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFCurveNodeLayers.h"
#include "fbx/core/KDataType.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxCurveNodes.h"
#include "support/FbxFieldFiles.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

using Fbx::KDataType;
using Fbx::KFbx;
using Fbx::KFCurve;
using Fbx::KFCurveNode;
using Test::FbxForm;
using Test::MakeCompound;
using Test::MakeCurve;
using Test::Sec;

// Owns a node tree for one scope, so a failed ASSERT that returns early still destroys it. A
// copied Tree would be a second owner of the same root, which is why Read takes it by pointer.
struct Tree {
    explicit Tree(KFCurveNode* node = nullptr) : root(node) {}
    ~Tree() { KFCurveNode::Destroy(root); }
    KFCurveNode* operator->() const { return root; }
    // Public so that Read can fill it in after construction; null until then.
    KFCurveNode* root;
};

// A take's time warps, registered for the length of a test.
struct WarpSet {
    // Registers the address of the member, so this object has to stay in place until its
    // destructor runs.
    WarpSet() { Fbx::SetTimeWarpSet(&set); }
    ~WarpSet() {
        // Unregisters first, so that no lookup can reach the set while its warps are being
        // released. The loop then drops only the reference that came from Create; the one taken
        // with Retain belongs to the set.
        Fbx::SetTimeWarpSet(nullptr);
        for (KFCurveNode* warp : warps) KFCurveNode::Release(warp);
    }
    KFCurveNode* Add(int id) {
        KFCurveNode* warp = KFCurveNode::Create("Warp", KDataType::Find("TimeWarp"));
        warp->SetCurve(MakeCurve({{0, 0}, {1, 2}}));
        // The set keeps a reference of its own, as a reader does.
        warp->Retain();
        // The id is the key under which a channel's TimeWarpID field finds the warp.
        set.mMap.Add(uintptr_t(id), warp);
        warps.push_back(warp);
        return warp;
    }
    Fbx::KFbxTimeWarpSet set;
    std::vector<KFCurveNode*> warps;
};

// Compares two curves key by key. A failed ASSERT leaves only this helper, so the caller carries
// on with its next curve.
void ExpectSameKeys(const KFCurve* read, const KFCurve* written) {
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->KeyGetCount(), written->KeyGetCount());
    // The curve's own value counts even without keys: the third translation curve below has none
    // and must still come back as 4.5.
    EXPECT_EQ(read->GetValue(), written->GetValue());
    for (int i = 0; i < read->KeyGetCount(); ++i) {
        // Times and values are compared exactly, so neither the binary nor the text form may round
        // them.
        EXPECT_EQ(read->KeyGetTime(i).Get(), written->KeyGetTime(i).Get());
        EXPECT_EQ(read->KeyGetValue(i), written->KeyGetValue(i));
        // Key lists keep the interpolation and the tangent mode.
        EXPECT_EQ(read->KeyGetFlags(i) & 0xFFFu, written->KeyGetFlags(i) & 0xFFFu);
    }
}

class KFCurveNodeFbxTest : public ::testing::TestWithParam<FbxForm> {
protected:
    std::string Write(const std::function<void(KFbx&)>& body) {
        const std::string path = dir / "channels.fbx";
        // EXPECT instead of ASSERT, because the ASSERT macros need a function that returns void.
        // After a failed write the path is still returned, and the test goes on with it.
        EXPECT_TRUE(QOR::Test::WriteFbx(path, GetParam(), body));
        return path;
    }
    QOR::Test::TempDir dir;
};

TEST_P(KFCurveNodeFbxTest, LayeredTreesWithTimeWarpsRoundTrip) {
    // Declared before both trees, so it is destroyed after them and the warp is still registered
    // while they go away.
    WarpSet warps;
    KFCurveNode* warp = warps.Add(7);
    Tree written(KFCurveNode::Create("Transform", KDataType::Find("Number")));
    KFCurveNode* t =
        MakeCompound("Lcl Translation", "Lcl Translation", 1,
                     {MakeCurve({{0, 1}, {1, 2}}), MakeCurve({{0, 3}}), MakeCurve({}, 8, 4.5f)});
    t->SetTimeWarp(warp);
    written->Add(t);
    KFCurveNode* r =
        MakeCompound("Lcl Rotation", "Lcl Rotation", 2,
                     {MakeCurve({{0, 10}, {2, 20}}), MakeCurve({{0, 0}}), MakeCurve({{0, 0}})});
    written->Add(r);
    // Id 2 with no layer 1 beneath it, so the check further down shows that the stored id is kept
    // and layers are not renumbered from their position.
    KFCurveNode* layer = r->AddLayer(2);
    layer->Get(0)->GetCurve()->KeyAppendFast(Sec(1), 5.0f);
    written->Add(MakeCompound("Lcl Scaling", "Lcl Scaling", 3,
                              {MakeCurve({}, 8, 1), MakeCurve({}, 8, 1), MakeCurve({{0, 2}})}));
    const std::string path = Write([&](KFbx& fbx) { written->FbxStore(&fbx); });

    KFbx fbx;
    ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
    Tree read(KFCurveNode::FbxRetrieveRoot(&fbx));
    // The checks run after the project is closed, so the tree has to stand on its own without the
    // open file.
    fbx.ProjectClose();
    ASSERT_NE(read.root, nullptr);
    EXPECT_STREQ(read->GetName(), "Transform");
    ASSERT_EQ(read->GetCount(), 3);
    // The compounds were built as Lcl Translation, Lcl Rotation and Lcl Scaling, but come back
    // under their short names.
    const char* names[3] = {"T", "R", "S"};
    const int types[3] = {1, 2, 3};
    for (int c = 0; c < 3; ++c) {
        KFCurveNode* compound = read->Get(c);
        EXPECT_STREQ(compound->GetName(), names[c]);
        EXPECT_EQ(compound->GetLayerType(), types[c]) << names[c];
        ASSERT_EQ(compound->GetCount(), 3);
        for (int a = 0; a < 3; ++a)
            ExpectSameKeys(compound->Get(a)->GetCurve(), written->Get(c)->Get(a)->GetCurve());
    }
    // Pointer equality: reading has to attach the very node registered in the set, not a new one
    // with the same keys.
    EXPECT_EQ(read->Get(0)->GetTimeWarp(), warp);
    KFCurveNode* readLayer = read->Get(1)->GetNextLayer();
    ASSERT_NE(readLayer, nullptr);
    EXPECT_EQ(readLayer->GetLayerID(), 2);
    // A layer shares the name records of its base, both for the compound and for its children, and
    // each layer child points back to the base child at the same index.
    EXPECT_EQ(readLayer->GetNameRecord(), read->Get(1)->GetNameRecord());
    ASSERT_EQ(readLayer->GetCount(), 3);
    EXPECT_EQ(readLayer->Get(0)->GetNameRecord(), read->Get(1)->Get(0)->GetNameRecord());
    EXPECT_EQ(readLayer->Get(0)->GetBaseNode(), read->Get(1)->Get(0));
    ExpectSameKeys(readLayer->Get(0)->GetCurve(), layer->Get(0)->GetCurve());
    // Both trees evaluate alike, layers and warps included.
    for (double s : {0.0, 0.25, 1.0, 1.5}) {
        // Evaluate returns the end of what it wrote, so end - a is the number of values to
        // compare; the arrays need room for them all. The times lie on keys (0 and 1), between
        // them (0.25) and past the last translation key (1.5).
        double a[16], b[16];
        const double* end = written->Evaluate(a, Sec(s));
        read->Evaluate(b, Sec(s));
        for (int i = 0; i < int(end - a); ++i) EXPECT_NEAR(a[i], b[i], 1e-5) << s << " " << i;
    }
}

TEST_P(KFCurveNodeFbxTest, DefaultsOnlyWritesDefaultsAndNoLayers) {
    Tree written(MakeCompound("T", nullptr, 1,
                              {MakeCurve({{0, 1}, {1, 2}}, 8, 6), MakeCurve({}), MakeCurve({})}));
    // The tree gets a layer so that finding no LayerChannel field shows it was left out on
    // purpose, not that there was none to write.
    written->AddLayer(1);
    const std::string path = Write([&](KFbx& fbx) { written->FbxStore(&fbx, true); });
    KFbx fbx;
    ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
    ASSERT_TRUE(fbx.FieldReadBegin("Channel"));
    ASSERT_TRUE(fbx.FieldReadBlockBegin());
    EXPECT_EQ(fbx.FieldGetInstanceCount("LayerChannel"), 0);
    ASSERT_TRUE(fbx.FieldReadBegin("Channel"));
    ASSERT_TRUE(fbx.FieldReadBlockBegin());
    EXPECT_EQ(fbx.FieldGetInstanceCount("Default"), 1);
    // The first child has two keys, so missing key fields here mean that the defaults-only store
    // dropped them.
    EXPECT_EQ(fbx.FieldGetInstanceCount("KeyCount"), 0);
    EXPECT_EQ(fbx.FieldGetInstanceCount("Key"), 0);
    // Blocks and fields are closed in the reverse order of opening, the inner Channel before the
    // outer one.
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
    fbx.FieldReadBlockEnd();
    fbx.FieldReadEnd();
    fbx.ProjectClose();
}

INSTANTIATE_TEST_SUITE_P(Forms, KFCurveNodeFbxTest,
                         ::testing::Values(FbxForm::Binary, FbxForm::Ascii), [](const auto& info) {
                             // Names each instance after its form, since googletest would
                             // otherwise number them.
                             return info.param == FbxForm::Binary ? std::string("Binary")
                                                                  : std::string("Ascii");
                         });

// Channels written by hand and read into trees.
class KFCurveNodeFieldsTest : public ::testing::Test {
protected:
    // Reads every "Channel" of the main section into parent (or as roots).
    void Read(const std::function<void(KFbx&)>& body, KFCurveNode* parent, bool createMissing,
              Tree* root = nullptr) {
        const std::string path = dir / "fields.fbx";
        // ASSERT needs a void function, so a tree comes back through root. A failure here returns
        // only from Read, which is why callers check root for null before using it.
        ASSERT_TRUE(QOR::Test::WriteFbx(path, FbxForm::Binary, body));
        KFbx fbx;
        ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
        // With root given, the tree is built from the file, and parent and createMissing are not
        // used. Otherwise each FbxRetrieve call takes one Channel until it returns false.
        if (root)
            root->root = KFCurveNode::FbxRetrieveRoot(&fbx);
        else
            while (KFCurveNode::FbxRetrieve(&fbx, parent, false, createMissing)) {}
        fbx.ProjectClose();
    }
    static void Channel(KFbx& fbx, const char* name, const std::function<void()>& block = {}) {
        fbx.FieldWriteBegin("Channel");
        fbx.FieldWriteString(name);
        fbx.FieldWriteBlockBegin();
        // Calling an empty std::function would throw, so a channel without a block gets an empty
        // one.
        if (block) block();
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
    }
    static void Default(KFbx& fbx, double value) {
        fbx.FieldWriteBegin("Default");
        fbx.FieldWriteDouble(value);
        fbx.FieldWriteEnd();
    }
    QOR::Test::TempDir dir;
};

TEST_F(KFCurveNodeFieldsTest, ChannelNamesWithSuffixesFindTheirChildren) {
    struct Case {
        const char* stored;
        bool found;
    };
    // One or two spaces before the bracketed suffix still match, three do not, and case is
    // ignored.
    for (const Case& c :
         {Case{"Position (suffix)", true}, Case{"Position  (suffix)", true},
          Case{"Position   (suffix)", false}, Case{"position", true}, Case{"Other", false}}) {
        Tree parent(KFCurveNode::Create("Model", nullptr));
        KFCurveNode* position = QOR::Test::MakeLeaf("Position", MakeCurve({}));
        parent->Add(position);
        Read([&](KFbx& fbx) { Channel(fbx, c.stored, [&] { Default(fbx, 3.5); }); }, parent.root,
             false);
        // Without a match the curve keeps its starting value of 0, and since createMissing is
        // false the parent gains no child.
        EXPECT_EQ(position->GetCurve()->GetValue(), c.found ? 3.5f : 0.0f) << c.stored;
        EXPECT_EQ(parent->GetCount(), 1) << c.stored;
    }
}

TEST_F(KFCurveNodeFieldsTest, ShortNamesFindChildrenByDataType) {
    Tree parent(KFCurveNode::Create("Model", nullptr));
    KFCurveNode* rotation = MakeCompound("Lcl Rotation", "Lcl Rotation", 2,
                                         {MakeCurve({}), MakeCurve({}), MakeCurve({})});
    parent->Add(rotation);
    Read(
        [&](KFbx& fbx) {
            // The lookup works on both levels: R finds the child named Lcl Rotation, then Y finds
            // that child's second curve, index 1.
            Channel(fbx, "R", [&] { Channel(fbx, "Y", [&] { Default(fbx, 45); }); });
        },
        parent.root, false);
    EXPECT_EQ(rotation->Get(1)->GetCurve()->GetValue(), 45.0f);
}

TEST_F(KFCurveNodeFieldsTest, LayerTypesFollowTheChannelNames) {
    Tree root;
    Read(
        [&](KFbx& fbx) {
            Channel(fbx, "Take", [&] {
                // T and S store no LayerType, so the 1 and 3 expected below can only come from
                // their names.
                Channel(fbx, "T", [&] { Default(fbx, 1); });
                Channel(fbx, "S", [&] { Default(fbx, 1); });
                Channel(fbx, "R", [&] {
                    for (const char* axis : {"X", "Y", "Z"})
                        Channel(fbx, axis, [&] { Default(fbx, 0); });
                });
                Channel(fbx, "R", [&] {
                    // X, Y and Z land on the children made by the first R; only W is new, which
                    // takes the count from 3 to 4.
                    for (const char* axis : {"X", "Y", "Z", "W"})
                        Channel(fbx, axis, [&] { Default(fbx, 0); });
                    fbx.FieldWriteIntNamed("LayerType", 4);
                });
            });
        },
        nullptr, true, &root);
    ASSERT_NE(root.root, nullptr);
    ASSERT_EQ(root->GetCount(), 3);  // the second "R" reads into the first
    EXPECT_EQ(root->Get(0)->GetLayerType(), 1);
    EXPECT_EQ(root->Get(1)->GetLayerType(), 3);
    // The first "R" took a fourth child from the second one, and its stored type.
    EXPECT_EQ(root->Get(2)->GetCount(), 4);
    EXPECT_EQ(root->Get(2)->GetLayerType(), 4);
}

TEST_F(KFCurveNodeFieldsTest, TimeWarpOnAnAxisGoesToItsCompound) {
    WarpSet warps;
    KFCurveNode* warp = warps.Add(3);
    Tree root;
    Read(
        [&](KFbx& fbx) {
            Channel(fbx, "T", [&] {
                Channel(fbx, "X", [&] {
                    Default(fbx, 0);
                    fbx.FieldWriteIntNamed("TimeWarpID", 3);
                });
                Channel(fbx, "Y", [&] {
                    Default(fbx, 0);
                    // No warp is registered under 99, and this channel follows X, so a failed
                    // lookup must not clear the warp that X has already handed to T.
                    fbx.FieldWriteIntNamed("TimeWarpID", 99);
                });
            });
        },
        nullptr, true, &root);
    ASSERT_NE(root.root, nullptr);
    EXPECT_EQ(root->GetTimeWarp(), warp);
    EXPECT_EQ(root->Get(0)->GetTimeWarp(), nullptr);
    EXPECT_EQ(root->Get(1)->GetTimeWarp(), nullptr);
}

TEST_F(KFCurveNodeFieldsTest, UnknownChannelsAreSkippedWithoutCreation) {
    Tree parent(MakeCompound("T", nullptr, 1, {MakeCurve({}), MakeCurve({}), MakeCurve({})}));
    Read(
        [&](KFbx& fbx) {
            // Q has no matching child but must not end the loop in Read, or Z after it would never
            // get its 2.
            Channel(fbx, "Q", [&] { Default(fbx, 9); });
            Channel(fbx, "Z", [&] { Default(fbx, 2); });
        },
        parent.root, false);
    EXPECT_EQ(parent->GetCount(), 3);
    EXPECT_EQ(parent->Get(2)->GetCurve()->GetValue(), 2.0f);
}

}  // namespace
}  // namespace QOR
