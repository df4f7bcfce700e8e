// The controller base: the run-once rule, the time mapping, the record of every version, the
// dump and the hooks through which objects and spatials reach controllers.
#include <gtest/gtest.h>

#include <cfloat>

#include "animation/Controller.h"
#include "animation/IKController.h"
#include "animation/KeyframeController.h"
#include "animation/MorphController.h"
#include "animation/ParticleController.h"
#include "animation/SkinController.h"
#include "object/StringTree.h"
#include "scene/Node.h"
#include "support/AnimationTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using QOR::Test::PlainController;

// gtest builds a fresh fixture for each test and calls SetUp before the test body, so the scene
// setup is done before the first controller or node exists.
class ControllerTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// An update runs when the controller is active and the time differs from the one it recorded last,
// so the second 1.0 is refused and 2.0 runs.
TEST_F(ControllerTest, AnUpdateRunsOncePerTimeAndNeverWhileInactive) {
    PlainController c;
    EXPECT_TRUE(c.Update(1.0));
    EXPECT_FALSE(c.Update(1.0));
    EXPECT_TRUE(c.Update(2.0));
    // -DBL_MAX is exempt from the run-once rule and runs twice in a row. It still replaces the
    // recorded time, which is why the next 2.0 runs although 2.0 ran before.
    EXPECT_TRUE(c.Update(-DBL_MAX));
    EXPECT_TRUE(c.Update(-DBL_MAX));
    EXPECT_TRUE(c.Update(2.0));
    // While inactive the controller refuses a new time and -DBL_MAX alike, and the refused 3.0
    // leaves the recorded 2.0 as it was.
    c.Active = false;
    EXPECT_FALSE(c.Update(3.0));
    EXPECT_EQ(c.GetLastUpdateTime(), 2.0);
    EXPECT_FALSE(c.Update(-DBL_MAX));
}

// One row of the mapping table: the controller's settings, the application time and the control
// time it must give. Rows are filled by position and all members after the first are doubles, so
// reordering them would still compile but mix up the values.
struct Mapping {
    int repeat;
    double minTime, maxTime, offset, frequency, phase, time, expected;
};

// The time is first scaled as frequency * (time - offset) + phase, then brought into [MinTime,
// MaxTime] by the repeat type. The row with offset 3, frequency 2 and phase 1 takes time 4 to 2 *
// (4 - 3) + 1 = 3.
TEST_F(ControllerTest, ApplicationTimeMapsIntoTheInterval) {
    const Controller::RepeatType C = Controller::RT_CLAMP, W = Controller::RT_WRAP,
                                 Y = Controller::RT_CYCLE;
    // In [2, 6], time 7 lies 5 past the start of an interval 4 long: wrapping leaves 1 and gives
    // 3, cycling runs back 1 from the end and gives 5. At exactly 10 in [0, 10] wrapping is
    // already at 0 while cycling is at 10. An empty interval gives its start. With the ends
    // reversed, wrapping also gives MinTime, and clamping tests the lower end first: for [5, 1], 3
    // gives 5 and 7 gives 1. The unknown repeat type 7 acts as cycling, since 5 in [0, 4] gives 3.
    const Mapping cases[] = {
        {C, 2, 6, 0, 1, 0, 7, 6},       {W, 2, 6, 0, 1, 0, 7, 3},
        {Y, 2, 6, 0, 1, 0, 7, 5},       {W, 2, 6, 0, 1, 0, 11, 3},
        {Y, 2, 6, 0, 1, 0, 11, 3},      {C, 2, 6, 0, 1, 0, 1, 2},
        {C, 2, 6, 0, 1, 0, 4.5, 4.5},   {C, 0, 0, 0, 1, 0, 5, 0},
        {W, 3, 3, 0, 1, 0, 5, 3},       {Y, 3, 3, 0, 1, 0, 5, 3},
        {W, 6, 2, 0, 1, 0, 5, 6},       {W, 0, 10, 0, 1, 0, 10, 0},
        {Y, 0, 10, 0, 1, 0, 10, 10},    {Y, 0, 10, 0, 1, 0, -2.5, 2.5},
        {W, 0, 10, 0, 1, 0, -2.5, 7.5}, {C, 0, 10, 3, 2, 1, 4, 3},
        {C, 5, 1, 0, 1, 0, 3, 5},       {C, 5, 1, 0, 1, 0, 7, 1},
        {7, 0, 4, 0, 1, 0, 5, 3},
    };
    for (const Mapping& m : cases) {
        PlainController c;
        c.Repeat = m.repeat;
        c.MinTime = m.minTime;
        c.MaxTime = m.maxTime;
        c.Offset = m.offset;
        c.Frequency = m.frequency;
        c.Phase = m.phase;
        EXPECT_DOUBLE_EQ(c.GetControlTime(m.time), m.expected)
            << "repeat " << m.repeat << " [" << m.minTime << ", " << m.maxTime << "] at " << m.time;
    }
}

TEST_F(ControllerTest, TimesBeyondTheDoubleRangeMapToTheIntervalStart) {
    PlainController c;
    c.Repeat = Controller::RT_WRAP;
    c.MinTime = 0;
    // DBL_MAX divided by a length of 1e-300 overflows to infinity, which has no fraction to wrap
    // with, so the start of the interval is the answer for both signs.
    c.MaxTime = 1e-300;
    EXPECT_EQ(c.GetControlTime(DBL_MAX), 0.0);
    EXPECT_EQ(c.GetControlTime(-DBL_MAX), 0.0);
}

// A keyframe controller without arrays carries exactly the Controller record.
ObjectPointer<KeyframeController> Populated() {
    // The numbers are exact in binary, so the tests can compare them with == after a save and
    // load.
    ObjectPointer<KeyframeController> c = new KeyframeController;
    c->SetName("walk");
    c->Repeat = Controller::RT_CYCLE;
    c->MinTime = 1.5;
    c->MaxTime = 4.25;
    c->Phase = 0.5;
    c->Frequency = 2.0;
    c->Active = false;
    c->Offset = 3.0;
    return c;
}

TEST_F(ControllerTest, TheRecordKeepsEveryFieldAndTheControlledObject) {
    ObjectPointer<Node> node = new Node;
    node->SetName("walker");
    ObjectPointer<KeyframeController> c = Populated();
    node->AttachController(c);
    EXPECT_EQ(c->GetObject(), node.Get());
    // Only the node is handed to the save. The controller is written because the node refers to
    // it, and the load returns the node as its single top-level object.
    const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({node.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = DynamicCast<Node>(loaded[0].Get());
    ASSERT_NE(copy, nullptr);
    auto* d = DynamicCast<KeyframeController>(copy->GetController(0));
    ASSERT_NE(d, nullptr);
    // The link back to the controlled object must lead to the loaded node, not to the one that was
    // saved.
    EXPECT_EQ(d->GetObject(), copy);
    EXPECT_EQ(d->GetName(), "walk");
    EXPECT_EQ(d->Repeat, Controller::RT_CYCLE);
    EXPECT_EQ(d->MinTime, 1.5);
    EXPECT_EQ(d->MaxTime, 4.25);
    EXPECT_EQ(d->Phase, 0.5);
    EXPECT_EQ(d->Frequency, 2.0);
    EXPECT_FALSE(d->Active);
    EXPECT_EQ(d->Offset, 3.0);
    // A loaded controller has no update time recorded, so once it is active its first update runs
    // whatever the time.
    EXPECT_EQ(d->GetLastUpdateTime(), -DBL_MAX);
}

TEST_F(ControllerTest, AFileBeforeOffsetsLoadsWithOffsetZero) {
    // Versions compare by their parts, so 4.9 comes before 4.10. These two lie on either side of
    // the change that added the offset.
    for (const StreamVersion version : {StreamVersion(4, 9), StreamVersion(4, 10)}) {
        QOR::Test::RecordBytes bytes;
        bytes.TopLevelHeader("QOR.KeyframeController", 1, "old");
        QOR::Test::ControllerFields fields;
        fields.repeat = Controller::RT_WRAP;
        fields.maxTime = 2.0;
        // Both versions are given the same 5.0, but only the 4.10 load may show it; the 4.9 load
        // must end with 0.
        fields.offset = 5.0;
        QOR::Test::AppendController(bytes, version, fields);
        // From 4.10 the keyframe part has a flag and a float of its own, the 1 + 4 = 5 bytes that
        // the size check below counts.
        if (version.IsAtLeast(StreamVersion(4, 10))) bytes.Bool(false).F32(0.0f);
        // Six zero links: the record names no array of times or of key data.
        for (int i = 0; i < 6; ++i) bytes.I32(0);
        const auto loaded = QOR::Test::LoadRecords(bytes.data, version);
        ASSERT_EQ(loaded.size(), 1u);
        auto* c = DynamicCast<KeyframeController>(loaded[0].Get());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Repeat, Controller::RT_WRAP);
        EXPECT_EQ(c->MaxTime, 2.0);
        EXPECT_EQ(c->Offset, version.IsAtLeast(StreamVersion(4, 10)) ? 5.0 : 0.0);
    }
    // The record is 8 bytes shorter before 4.10 (and the keyframe part 5 shorter).
    KeyframeController c;
    // The 8 bytes are the offset, stored as one double.
    EXPECT_EQ(c.GetDiskUsed(StreamVersion(4, 10)) - c.GetDiskUsed(StreamVersion(4, 9)), 8u + 5u);
}

TEST_F(ControllerTest, AControllerRecordCreatesNothing) {
    QOR::Test::RecordBytes bytes;
    bytes.TopLevelHeader("QOR.Controller", 1);
    QOR::Test::AppendController(bytes, StreamVersion());
    EXPECT_TRUE(QOR::Test::LoadRecords(bytes.data).empty());
}

// Each class puts the dump of its base first among its children, so child 0 of the keyframe dump
// is the Controller dump, and its own single child is the Object dump.
TEST_F(ControllerTest, TheDumpNamesTheRepeatTypeAndHoldsTheObjectDump) {
    ObjectPointer<KeyframeController> c = Populated();
    const auto tree = c->SaveStrings();
    ASSERT_GE(tree->GetChildQuantity(), 1);
    const StringTree* base = tree->GetChild(0);
    EXPECT_EQ(base->GetLine(0), StringTree::FormatType(Controller::TYPE, "walk"));
    EXPECT_EQ(base->GetLine(1), "repeat type = RT_CYCLE");
    EXPECT_EQ(base->GetLine(7), StringTree::FormatDouble("offset =", 3.0));
    EXPECT_EQ(base->GetChildQuantity(), 1);
}

// Every controller's dump holds the Controller dump, titled with the base type.
TEST_F(ControllerTest, DumpsOfEveryKindHoldTheirLinesAndTheControllerDump) {
    ObjectPointer<IKJoint> joint = new IKJoint;
    joint->AllowTranslation[0] = true;
    SkinBone bone;
    bone.NodeName = "hip";
    bone.Weights = {{0, 1.0f}, {1, 0.5f}};
    struct Case {
        ObjectPointer<Object> object;
        int line;
        std::string text;
    } cases[] = {
        {new KeyframeController, 3, StringTree::FormatInt("keys =", 0)},
        {new MorphController(4, 3, 2), 2, StringTree::FormatInt("target quantity =", 3)},
        {new SkinController({bone}, 1), 4, StringTree::FormatInt("deformation type =", 1)},
        {new IKController({joint.Get()}, {}), 3, StringTree::FormatInt("iterations =", 128)},
        {new ParticleController, 5, StringTree::FormatFloat("sys size change =", 0.0f)},
        {joint, 1, "allow trn = ( true false false )"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.object->GetType()->GetName());
        const auto tree = k.object->SaveStrings();
        ASSERT_GT(tree->GetLineQuantity(), k.line);
        EXPECT_EQ(tree->GetLine(k.line), k.text);
        // The joint is an Object but not a Controller, so only its own line is checked.
        if (!k.object->IsDerived(Controller::TYPE)) continue;
        ASSERT_GE(tree->GetChildQuantity(), 1);
        EXPECT_EQ(tree->GetChild(0)->GetLine(0), StringTree::FormatType(Controller::TYPE, ""));
    }
    // The skin's own bones, one child each after the Controller dump.
    const auto skin = SkinController({bone}, 0).SaveStrings();
    // One Controller dump plus one bone makes two children, and the bone's two weight pairs show
    // as a count only.
    ASSERT_EQ(skin->GetChildQuantity(), 2);
    EXPECT_EQ(skin->GetChild(1)->GetLine(1), StringTree::FormatString("node name =", "hip"));
    EXPECT_EQ(skin->GetChild(1)->GetLine(2), StringTree::FormatInt("weights =", 2));
}

// The keyframe controllers have no arrays, so their updates leave the placement alone and any
// change of it comes from the hooks.
TEST_F(ControllerTest, ObjectsAndSpatialsReachControllersThroughTheHooks) {
    ObjectPointer<Node> node = new Node;
    ObjectPointer<KeyframeController> walk = new KeyframeController;
    walk->SetName("walk");
    ObjectPointer<KeyframeController> run = new KeyframeController;
    node->AttachController(walk);
    node->AttachController(run);
    EXPECT_EQ(run->GetObject(), node.Get());
    // The node reports whether a controller ran; at the same time again both refuse, so the answer
    // is false.
    EXPECT_TRUE(node->UpdateControllers(1.0));
    EXPECT_FALSE(node->UpdateControllers(1.0));
    // Switching off rewinds: the rest placement the first update took comes back.
    node->Local.SetTranslate(Vector3f(4, 5, 6));
    // Activating by name switches the controllers of other names off. No controller is called
    // "none", so both go off and the translation (4, 5, 6) gives way to the rest placement at the
    // origin.
    node->ActivateControllers("none", true);
    EXPECT_FALSE(walk->Active);
    EXPECT_FALSE(run->Active);
    QOR::Test::ExpectNear(node->Local.GetTranslate(), Vector3f(0, 0, 0));
    node->ActivateControllers("walk", true);
    EXPECT_TRUE(walk->Active);
    EXPECT_FALSE(run->Active);
    // Detaching clears the controller's link to its object. The pointers held by the test keep
    // both controllers alive, so they can still be asked afterwards.
    node->DetachController(walk);
    EXPECT_EQ(walk->GetObject(), nullptr);
    node->DetachAllControllers();
    EXPECT_EQ(run->GetObject(), nullptr);
}

}  // namespace
}  // namespace QOR
