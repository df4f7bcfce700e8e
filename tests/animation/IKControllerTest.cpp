// Inverse kinematics: chains reaching reachable goals, stopping at their limits, the fixed
// and inherited axes, weights, records and clones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "animation/IKController.h"
#include "object/StringTree.h"
#include "scene/Node.h"
#include "support/AnimationTestSupport.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using QOR::Test::ExpectNear;

class IKControllerTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// A root, the joint J under it, the effector E under J at (1, 0, 0) and a target T; the
// chain is [J, E] with one goal (T, E).
struct Chain {
    // The members hold counted pointers, so the scene and the chain live as long as this struct,
    // whatever a test detaches.
    ObjectPointer<Node> root = new Node, joint = new Node, effector = new Node, target = new Node;
    ObjectPointer<IKGoal> goal;
    ObjectPointer<IKJoint> first, last;
    ObjectPointer<IKController> ik;

    // The world placements are brought up to date before the controller is attached, so that pass
    // cannot run it and a test's own Update(1.0) is a new time. The same goal object goes to the
    // first joint, which moves for it, and to the controller's list.
    explicit Chain(const Vector3f& targetAt, float weight = 1.0f) {
        root->SetName("root");
        joint->SetName("joint");
        effector->SetName("effector");
        target->SetName("target");
        root->AttachChild(joint);
        joint->AttachChild(effector);
        root->AttachChild(target);
        effector->Local.SetTranslate(Vector3f(1, 0, 0));
        target->Local.SetTranslate(targetAt);
        root->UpdateGS();
        goal = new IKGoal(target, effector, weight);
        first = new IKJoint(joint, {goal.Get()});
        last = new IKJoint(effector, {});
        ik = new IKController({first.Get(), last.Get()}, {goal.Get()});
        root->AttachController(ik);
    }
};

// The target is at x = 4 and the effector sits 1 beyond the joint, so the joint has to move to 3.
// A maximum of 2 stops it there with the effector at 3, one short of the target; a minimum of 3 is
// just met and changes nothing.
TEST_F(IKControllerTest, ATranslationReachesItsGoalOrStopsAtItsLimit) {
    struct Case {
        float max, min, expected;
    } cases[] = {{FLT_MAX, -FLT_MAX, 3.0f}, {2.0f, -FLT_MAX, 2.0f}, {FLT_MAX, 3.0f, 3.0f}};
    for (const Case& k : cases) {
        Chain chain(Vector3f(4, 0, 0));
        chain.first->AllowTranslation[0] = true;
        chain.first->MaxTranslation[0] = k.max;
        chain.first->MinTranslation[0] = k.min;
        // The world placement of the effector is checked without another scene update, so the
        // controller itself must carry the joint's move down to it.
        ASSERT_TRUE(chain.ik->Update(1.0));
        EXPECT_FLOAT_EQ(chain.joint->Local.GetTranslate().x, k.expected);
        ExpectNear(chain.effector->World.GetTranslate(), Vector3f(k.expected + 1, 0, 0));
    }
}

// The effector starts on the x axis and the target is on the y axis at the same distance from the
// joint, so a quarter turn about z reaches it exactly.
TEST_F(IKControllerTest, ARotationTurnsTowardItsGoalWithinItsLimits) {
    for (const float limit : {Math<float>::PI, 0.5f}) {
        Chain chain(Vector3f(0, 1, 0));
        chain.first->AllowRotation[2] = true;
        chain.first->MaxRotation[2] = limit;
        ASSERT_TRUE(chain.ik->Update(1.0));
        // A limit of pi leaves the full turn of about 1.571, while a limit of 0.5 stops the
        // effector at about (0.878, 0.479, 0).
        const float angle = std::min(limit, Math<float>::HALF_PI);
        ExpectNear(chain.effector->World.GetTranslate(),
                   Vector3f(std::cos(angle), std::sin(angle), 0), 1e-4f);
    }
}

TEST_F(IKControllerTest, NoPassesOnlyPlaceTheJointsAndZeroWeightsNeverMove) {
    Chain chain(Vector3f(4, 0, 0));
    chain.ik->Iterations = 0;
    chain.first->AllowTranslation[0] = true;
    // The joint is moved after the scene update made by the constructor, so its world placement is
    // out of date here. With no passes to run, the controller still has to refresh it: the joint
    // lands on (1, 2, 3) and the effector 1 further along x.
    chain.joint->Local.SetTranslate(Vector3f(1, 2, 3));
    ASSERT_TRUE(chain.ik->Update(1.0));
    ExpectNear(chain.joint->World.GetTranslate(), Vector3f(1, 2, 3));
    ExpectNear(chain.effector->World.GetTranslate(), Vector3f(2, 2, 3));

    // The same distant target with a goal weight of 0: the axes are free to move, yet nothing
    // pulls the joint.
    Chain weightless(Vector3f(4, 0, 0), 0.0f);
    weightless.first->AllowTranslation[0] = true;
    weightless.first->AllowRotation[2] = true;
    ASSERT_TRUE(weightless.ik->Update(1.0));
    ExpectNear(weightless.joint->Local.GetTranslate(), Vector3f(0, 0, 0));
}

TEST_F(IKControllerTest, JointsTakeTheAxesOfTheirParents) {
    Chain chain(Vector3f(0, 0, 0));
    EXPECT_EQ(chain.first->GetAxis(1).y, 1.0f);
    // A joint without a scene object falls back to the fixed x, y and z axes, and an index above 2
    // is answered with z.
    IKJoint orphan;
    ExpectNear(orphan.GetAxis(0), Vector3f(1, 0, 0));
    ExpectNear(orphan.GetAxis(7), Vector3f(0, 0, 1));
    // A quarter turn of the root about z takes its x axis to (0, 1, 0). The joint's axis 0 follows
    // although its own local rotation was not touched, and the scene update is what passes the
    // turn on.
    chain.root->Local.SetRotate(Matrix3f(Vector3f(0, 0, 1), Math<float>::HALF_PI));
    chain.root->UpdateGS();
    ExpectNear(chain.first->GetAxis(0), Vector3f(0, 1, 0));
}

// One joint has no scene object, the other has one but its only goal lacks target and effector.
// The controller still counts the update as run, while the single-axis steps report that they
// moved nothing.
TEST_F(IKControllerTest, IncompleteGoalsAndJointsTakeNoPart) {
    ObjectPointer<IKGoal> empty = new IKGoal;
    ObjectPointer<IKJoint> lonely = new IKJoint(nullptr, {empty.Get()});
    ObjectPointer<Node> target = new Node;
    ObjectPointer<IKJoint> aimless = new IKJoint(target.Get(), {empty.Get()});
    aimless->AllowTranslation[0] = aimless->AllowRotation[0] = true;
    lonely->AllowTranslation[0] = true;
    ObjectPointer<IKController> ik = new IKController({lonely.Get(), aimless.Get()}, {empty.Get()});
    EXPECT_TRUE(ik->Update(1.0));
    EXPECT_FALSE(aimless->UpdateLocalT(0));
    EXPECT_FALSE(aimless->UpdateLocalR(0));
}

ObjectPointer<IKController> DefaultIK() { return new IKController; }
// Joints and goals of their own, without scene objects.
ObjectPointer<IKController> PopulatedIK() {
    ObjectPointer<IKGoal> goal = new IKGoal;
    goal->Weight = 2.0f;
    ObjectPointer<IKJoint> joint = new IKJoint(nullptr, {goal.Get()});
    joint->AllowRotation[1] = true;
    // The second joint is held by the controller alone, and the goal is shared by the first joint
    // and the controller, so a saved sample contains a link to one object from two places.
    ObjectPointer<IKController> ik = new IKController({joint.Get(), new IKJoint}, {goal.Get()});
    ik->Iterations = 3;
    return ik;
}
// The variable exists for its initializer, which registers the two factories before main runs; its
// value is not read. Joints and goals enter a controller through its constructor, hence factories
// rather than a body that edits a default object.
[[maybe_unused]] const bool g_ikSample =
    QOR::Test::RegisterStreamSample<IKController>(&DefaultIK, &PopulatedIK);
QOR_STREAM_SAMPLE(IKGoal) { object.Weight = 0.5f; }
QOR_STREAM_SAMPLE(IKJoint) {
    object.AllowTranslation[1] = true;
    object.MaxRotation[0] = 1.0f;
}

TEST_F(IKControllerTest, AChainAttachedToItsOwnJointPrintsOnce) {
    // A damaged file can make an IK controller the controller of one of its joints: printing
    // either must end, naming the controller where it comes round again.
    ObjectPointer<IKController> ik = PopulatedIK();
    IKJoint* joint = ik->GetJoint(0);
    // From here the controller holds the joint and the joint holds the controller, so a dump that
    // followed every link would never end.
    joint->AttachController(ik.Get());
    for (const Object* start :
         {static_cast<const Object*>(ik.Get()), static_cast<const Object*>(joint)}) {
        const std::string text = start->SaveStrings()->ToText();
        EXPECT_NE(text.find("IKController"), std::string::npos);
        // The bound on the size catches a dump that ends but repeats the chain many times over.
        EXPECT_LT(text.size(), 20000u);
    }
    // Breaks the ring of counted pointers; otherwise each object would keep the other alive after
    // the test.
    joint->DetachAllControllers();
}

TEST_F(IKControllerTest, AChainSavesReloadsAndClones) {
    Chain chain(Vector3f(0, 3, 0), 0.5f);
    chain.ik->Iterations = 7;
    chain.ik->OrderEndToRoot = false;
    chain.first->AllowTranslation[1] = true;
    // Half of the 3 units up to the target, so that the update after the load shows whether the
    // limit came through.
    chain.first->MaxTranslation[1] = 1.5f;
    chain.first->MinRotation[2] = -0.25f;
    // Only the root is passed in; the joints, the goal and the scene nodes they name are reached
    // through its controller.
    const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({chain.root.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* root = DynamicCast<Node>(loaded[0].Get());
    auto* ik = DynamicCast<IKController>(root->GetController(0));
    ASSERT_NE(ik, nullptr);
    EXPECT_EQ(ik->Iterations, 7);
    EXPECT_FALSE(ik->OrderEndToRoot);
    ASSERT_EQ(ik->GetJointQuantity(), 2);
    IKJoint* joint = ik->GetJoint(0);
    EXPECT_EQ(joint->GetJointObject(), root->GetObjectByName("joint"));
    EXPECT_TRUE(joint->AllowTranslation[1]);
    EXPECT_EQ(joint->MaxTranslation[1], 1.5f);
    EXPECT_EQ(joint->MinRotation[2], -0.25f);
    EXPECT_EQ(joint->MaxRotation[2], Math<float>::PI);
    ASSERT_EQ(joint->GetGoalQuantity(), 1);
    // The goal shared by the joint and the controller must come back as one object, not as two
    // equal ones.
    EXPECT_EQ(joint->GetGoal(0), ik->GetGoal(0));
    EXPECT_EQ(ik->GetGoal(0)->Weight, 0.5f);
    EXPECT_EQ(ik->GetGoal(0)->GetTarget(), root->GetObjectByName("target"));
    // The loaded chain has to work as well as compare equal: its joint rises toward the target and
    // stops at the saved limit of 1.5.
    ASSERT_TRUE(ik->Update(1.0));
    EXPECT_FLOAT_EQ(DynamicCast<Spatial>(root->GetObjectByName("joint"))->Local.GetTranslate().y,
                    1.5f);

    ObjectPointer<Object> clone;
    // A clone made on its own still refers to the joints of the original. RelinkClone then swaps
    // each link found in the map for its copy, here only the last joint, and must leave the
    // original controller's links alone.
    chain.ik->CreateClone(clone, nullptr);
    auto* copy = DynamicCast<IKController>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetJoint(1), chain.last.Get());
    EXPECT_EQ(copy->Iterations, 7);
    CloneMap map(16);
    ObjectPointer<IKJoint> other = new IKJoint;
    map.Insert(chain.last.Get(), other.Get());
    copy->RelinkClone(&map);
    EXPECT_EQ(copy->GetJoint(1), other.Get());
    EXPECT_EQ(chain.ik->GetJoint(1), chain.last.Get());
}

TEST_F(IKControllerTest, CountsBeyondTheDataOrNegativeFailTheLoad) {
    // Joint and goal counts of a chain; a negative count with enough data after it must not
    // pass as a smaller total.
    for (const auto& [joints, goals] : {std::pair{1 << 28, 0}, {-1, 2}, {2, -1}}) {
        QOR::Test::RecordBytes controller;
        controller.TopLevelHeader("De4.IKController", 1);
        QOR::Test::AppendController(controller, StreamVersion());
        // The two counts come first, then the number of iterations and the order flag. For the
        // pair -1 and 2 the sum is 1, fewer than the four links that follow, so the sum alone
        // would not show the negative count.
        controller.I32(joints).I32(goals).I32(1).Bool(true);
        for (int i = 0; i < 4; ++i) controller.I32(0);
        EXPECT_TRUE(QOR::Test::LoadRecords(controller.data).empty()) << joints << " " << goals;
    }
    // A joint's goal count: -1 once passed the check on count + 1 (its own object link).
    for (const int goals : {-1, -2, 1 << 28}) {
        QOR::Test::RecordBytes joint;
        joint.TopLevelHeader("De4.IKJoint", 1);
        // Two blocks of one shape, three flags and six floats, hold the allowed axes and the
        // limits for translation and for rotation.
        joint.Bool(true).Bool(true).Bool(true);
        for (int i = 0; i < 6; ++i) joint.F32(0);
        joint.Bool(true).Bool(true).Bool(true);
        for (int i = 0; i < 6; ++i) joint.F32(0);
        // With -1, count + 1 is 0 and with -2 it is -1, while 1 << 28 links of four bytes would
        // need 1 GiB of data.
        joint.I32(goals);
        for (int i = 0; i < 4; ++i) joint.I32(0);
        EXPECT_TRUE(QOR::Test::LoadRecords(joint.data).empty()) << goals;
    }
}

}  // namespace
}  // namespace QOR
