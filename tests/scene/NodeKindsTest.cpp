// The node kinds: camera and light nodes (frames taken and given back, helper symbols,
// shared objects in clones), bones (their volumes, placed at the bone), switch nodes (only
// the active child is collected, a slot outside the children collects nothing) and the
// level-of-detail node (its range tables, the level chosen by culling, slots closing up,
// amounts repaired after loading, empty nodes).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/Effect.h"
#include "math/Math.h"
#include "scene/Bone.h"
#include "scene/BoxBV.h"
#include "scene/CameraNode.h"
#include "scene/Culler.h"
#include "scene/DlodNode.h"
#include "scene/LightNode.h"
#include "scene/SwitchNode.h"
#include "support/RecordingRenderer.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeBoxAt;
using Test::MakeCamera;

// Tests in this file run the shared scene setup before their bodies, so nodes, cameras and lights
// can be built there without further preparation.
class NodeKindsTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// Makes OpenGL the current API, as a renderer does when it becomes current.
class OpenGLCurrent : public QOR::Test::RecordingRenderer {
public:
    // Activation happens on construction, so declaring a local of this type is enough. The camera
    // symbol test declares it before it creates any camera.
    OpenGLCurrent() { Activate(); }
};

// Compares each component by itself with an absolute tolerance. EXPECT is used instead of ASSERT,
// so one failing call reports all the components that differ.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The cast is unchecked: the caller must pass a non-null bound that really is a BoxBV. The result
// refers to the box inside the bound, so a caller that wants to compare it with a later state has
// to copy it.
const Box3f& BoxOf(const BoundingVolume* bound) {
    return static_cast<const BoxBV*>(bound)->GetBox();
}

// Extents are half sizes along the box's own axes, so the order of e0 to e2 follows the box's axes
// and not the world's.
void ExpectExtents(const Box3f& box, float e0, float e1, float e2) {
    EXPECT_NEAR(box.Extent[0], e0, 1e-5f);
    EXPECT_NEAR(box.Extent[1], e1, 1e-5f);
    EXPECT_NEAR(box.Extent[2], e2, 1e-5f);
}

// ---- Camera nodes ------------------------------------------------------------------------

TEST_F(NodeKindsTest, ACameraNodeMovesItsCamera) {
    ObjectPointer<CameraNode> node = new CameraNode;
    ObjectPointer<Camera> camera = new Camera;
    // SetCamera makes the node take over the camera's frame. For a default camera this gives an
    // identity rotation, because the frame's third column is D and D starts as (0, 0, 1).
    node->SetCamera(camera);
    EXPECT_TRUE(node->Local.GetRotate() == Matrix3f::IDENTITY);
    EXPECT_EQ(node->Local.GetTranslate(), Vector3f(0, 0, 0));
    EXPECT_EQ(camera->GetDVector(), Vector3f(0, 0, 1));

    ObjectPointer<Node> parent = new Node;
    // A quarter turn moves the axes away from their defaults, so a camera that had kept its old
    // frame would fail the comparisons below.
    parent->Local.SetRotate(Matrix3f(Vector3f(0, 1, 0), Math<float>::HALF_PI));
    parent->Local.SetTranslate(Vector3f(5, 0, 0));
    parent->AttachChild(node);
    parent->UpdateGS();
    // After the update the world rotation's columns are the camera's R, U and D. The view
    // direction V is the opposite of D, hence the minus sign on column 2.
    const Matrix3f& world = node->World.GetRotate();
    ExpectNear(camera->GetRVector(), world.GetColumn(0));
    ExpectNear(camera->GetUVector(), world.GetColumn(1));
    ExpectNear(camera->GetDVector(), world.GetColumn(2));
    ExpectNear(camera->GetVVector(), -world.GetColumn(2));
    EXPECT_EQ(camera->GetLocation(), Vector3f(5, 0, 0));

    // With the update switch off nothing follows.
    node->UpdateEnabled = false;
    // Copied by value on purpose: a reference could show the new state after the next update, and
    // the comparison would then prove nothing.
    const Box3f helper = BoxOf(node->GetHelperBound(false));
    parent->Local.SetTranslate(Vector3f(9, 0, 0));
    parent->UpdateGS();
    EXPECT_EQ(camera->GetLocation(), Vector3f(5, 0, 0));
    EXPECT_EQ(BoxOf(node->GetHelperBound(false)).Center, helper.Center);
}

TEST_F(NodeKindsTest, TheCameraSymbolIsSizedByScaleAndGrownByTheFrustum) {
    OpenGLCurrent opengl;
    ObjectPointer<CameraNode> node = new CameraNode(new Camera);
    node->Local.SetUniformScale(2);
    node->Local.SetTranslate(Vector3f(1, 2, 3));
    node->UpdateGS();
    // The camera is present but ShowFrustum is not set, so both kinds of bound must give the same
    // box. Under the scale of 2, the base extents 0.15, 0.1, 0.05 become 0.3, 0.2, 0.1.
    for (bool symbolOnly : {false, true}) {
        const Box3f& box = BoxOf(node->GetHelperBound(symbolOnly));
        ExpectExtents(box, 0.3f, 0.2f, 0.1f);
        EXPECT_EQ(box.Center, Vector3f(1, 2, 3));
    }
    ObjectPointer<CameraNode> empty = new CameraNode;
    empty->UpdateGS();
    // Without a camera there is nothing to draw, and the box shrinks to no size.
    ExpectExtents(BoxOf(empty->GetHelperBound(false)), 0, 0, 0);
    // KeepSymbol brings back the unscaled symbol box even though the node has no camera. The node
    // is updated again before the bound is read.
    empty->KeepSymbol = true;
    empty->UpdateGS();
    ExpectExtents(BoxOf(empty->GetHelperBound(true)), 0.15f, 0.1f, 0.05f);

    // The default perspective frustum (near 1, far 2, +-0.5): a box of extents 1, 1, 1 one
    // unit along the view; the helper contains it, the symbol-only bound does not.
    ObjectPointer<CameraNode> showing = new CameraNode(new Camera);
    showing->ShowFrustum = true;
    showing->UpdateGS();
    const BoundingVolume* helper = showing->GetHelperBound(false);
    // The half width 0.5 at near 1 grows to 1 at far 2, so the frustum box spans z from 0 to -2.
    // The first two points lie in it; the third has a positive z and lies in the symbol alone,
    // which shows that the helper joins both boxes.
    for (const Vector3f& point :
         {Vector3f(0, 0, -1.9f), Vector3f(0.95f, 0.95f, -1.95f), Vector3f(0.14f, 0.09f, 0.04f)}) {
        EXPECT_TRUE(helper->Contains(point));
    }
    EXPECT_FALSE(showing->GetHelperBound(true)->Contains(Vector3f(0, 0, -1.9f)));
    // An orthographic camera (depth -1 to 1, +-0.5): extents 0.5, 0.5, 1 around it.
    ObjectPointer<CameraNode> flat = new CameraNode(new Camera(false));
    flat->ShowFrustum = true;
    flat->UpdateGS();
    // This point is just inside the corner 0.5, 0.5, 1. The next one, at x = 0.6, is past the half
    // width and must be outside.
    EXPECT_TRUE(flat->GetHelperBound(false)->Contains(Vector3f(0.49f, 0.49f, 0.99f)));
    EXPECT_FALSE(flat->GetHelperBound(false)->Contains(Vector3f(0.6f, 0, 0)));
}

TEST_F(NodeKindsTest, NodesSharingAnObjectShareItsClone) {
    ObjectPointer<Node> root = new Node;
    ObjectPointer<Camera> camera = new Camera;
    ObjectPointer<Light> light = new Light;
    // Both nodes are given the same camera object, and the light nodes below share one light. This
    // sharing is what the clone has to reproduce.
    root->AttachChild(new CameraNode(camera));
    root->AttachChild(new CameraNode(camera));
    root->AttachChild(new LightNode(light));
    root->AttachChild(new LightNode(light));
    ObjectPointer<Object> clone;
    Object::Clone(root, clone);
    auto* copy = DynamicCast<Node>(clone.Get());
    ASSERT_NE(copy, nullptr);
    auto* eye0 = DynamicCast<CameraNode>(copy->GetChild(0));
    auto* eye1 = DynamicCast<CameraNode>(copy->GetChild(1));
    auto* lamp0 = DynamicCast<LightNode>(copy->GetChild(2));
    auto* lamp1 = DynamicCast<LightNode>(copy->GetChild(3));
    ASSERT_TRUE(eye0 && eye1 && lamp0 && lamp1);
    // Both checks are needed. The inequality shows that the camera was copied and not borrowed
    // from the source; the equality shows that it was copied once, not once per node. The light
    // checks below work the same way.
    EXPECT_NE(eye0->GetCamera(), camera);
    EXPECT_EQ(eye0->GetCamera(), eye1->GetCamera());
    EXPECT_NE(lamp0->GetLight(), light);
    EXPECT_EQ(lamp0->GetLight(), lamp1->GetLight());
}

// ---- Light nodes -------------------------------------------------------------------------

TEST_F(NodeKindsTest, ALightNodeRepairsOnlyFramesThatAreNotOrthogonal) {
    ObjectPointer<Light> kept = new Light;
    kept->DVector = Vector3f(0, 0, 2);  // orthogonal, not unit: kept as it is
    ObjectPointer<LightNode> node = new LightNode;
    // The test for repair looks at right angles, not at lengths, so a D of length 2 with the
    // default U and R passes through unchanged.
    node->SetLight(kept);
    EXPECT_EQ(kept->DVector, Vector3f(0, 0, 2));

    ObjectPointer<Light> skewed = new Light;
    skewed->Position = Vector3f(1, 2, 3);
    skewed->DVector = Vector3f(0, 0, 3);
    // U and R are parallel here, so the frame needs repair. D keeps its direction and is made unit
    // length, R becomes D x (0, 1, 0) = (-1, 0, 0), and U becomes R x D = (0, 1, 0).
    skewed->UVector = skewed->RVector = Vector3f(1, 0, 0);
    node->SetLight(skewed);
    ExpectNear(skewed->DVector, Vector3f(0, 0, 1));
    ExpectNear(skewed->RVector, Vector3f(0, 0, 1).Cross(Vector3f(0, 1, 0)));
    ExpectNear(skewed->UVector, skewed->RVector.Cross(skewed->DVector));
    // No update was called: SetLight itself has already brought the world transform to the light's
    // position.
    EXPECT_EQ(node->World.GetTranslate(), Vector3f(1, 2, 3));

    ObjectPointer<Light> down = new Light;
    // D is parallel to the y axis used as reference above, so that cross product would be zero. A
    // different reference must be used, and the expected result is R = (-1, 0, 0) and U = R x D =
    // (0, 0, 1).
    down->DVector = Vector3f(0, -1, 0);
    down->UVector = down->RVector = Vector3f(1, 0, 0);
    node->SetLight(down);
    ExpectNear(down->RVector, Vector3f(-1, 0, 0));
    ExpectNear(down->UVector, Vector3f(0, 0, 1));
}

TEST_F(NodeKindsTest, TheLightSymbolIsShapedByTheLightsType) {
    struct Case {
        int type;
        float scale;
        Vector3f extents;
        float behind;  // centre along -D
    };
    // The spot symbol widens with the light's angle. At PI / 4 the tangent is 1, so the half width
    // is 0.166.
    const float spot = std::tan(Math<float>::PI / 4.0f) * 0.166f;
    // Extents are given after scaling: the directional symbol is 0.075, 0.075, 0.5 doubled, the
    // point symbol 0.1 tripled. For the first two types the centre offset equals the half depth,
    // so the box starts at the light and reaches along -D; the point symbol is centred on the
    // light.
    const Case cases[] = {
        {Light::LT_DIRECTIONAL, 2.0f, {0.15f, 0.15f, 1.0f}, 1.0f},
        {Light::LT_SPOT, 1.0f, {spot, spot, 0.0833f}, 0.0833f},
        {Light::LT_POINT, 3.0f, {0.3f, 0.3f, 0.3f}, 0.0f},
    };
    for (const Case& c : cases) {
        ObjectPointer<Light> light = new Light(c.type);
        light->SetAngle(Math<float>::PI / 4.0f);
        ObjectPointer<Node> parent = new Node;
        // The scale is put on the parent, so the expected sizes are reached only if the symbol
        // uses the node's world scale and not its local one.
        parent->Local.SetUniformScale(c.scale);
        ObjectPointer<LightNode> node = new LightNode(light);
        parent->AttachChild(node);
        parent->UpdateGS();
        const Box3f& box = BoxOf(node->GetHelperBound());
        ExpectExtents(box, c.extents.x, c.extents.y, c.extents.z);
        ExpectNear(box.Center, Vector3f(0, 0, -c.behind));
        // The light follows the node; with the switch off, nothing does.
        node->UpdateEnabled = false;
        parent->Local.SetTranslate(Vector3f(4, 0, 0));
        parent->UpdateGS();
        // The parent has moved to x = 4, but the light must still be at the origin.
        EXPECT_EQ(light->Position, Vector3f(0, 0, 0)) << c.type;
    }
}

// ---- Bones -------------------------------------------------------------------------------

TEST_F(NodeKindsTest, ABonesVolumeReachesToItsParent) {
    struct Case {
        Vector3f parent;
        Vector3f axes[3];
        Vector3f offset;
        float extents[3];
    };
    // The third axis points at the parent and its extent is half the distance; the centre lies
    // halfway. The other two extents are 1/80 of the distance: 2 / 80 = 0.025 and 4 / 80 = 0.05.
    const Case cases[] = {
        {{0, 2, 0}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 0}, {0.025f, 0.025f, 1}},
        {{4, 0, 0}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {2, 0, 0}, {0.05f, 0.05f, 2}},
    };
    for (const Case& c : cases) {
        ObjectPointer<Bone> parent = new Bone("parent");
        ObjectPointer<Bone> bone = new Bone("bone");
        parent->Local.SetTranslate(c.parent);
        // The opposite translation puts the bone at the world origin, with the parent at c.parent.
        // The centres can therefore be compared with c.offset directly.
        bone->Local.SetTranslate(-c.parent);
        parent->AttachChild(bone);
        parent->UpdateGS();
        const Box3f box = bone->GetHelperBox(true);
        for (int i = 0; i < 3; ++i) ExpectNear(box.Axis[i], c.axes[i]);
        ExpectNear(box.Center, c.offset);
        ExpectExtents(box, c.extents[0], c.extents[1], c.extents[2]);
        // The bone has no world offset, rotation or scale here, so its local and world boxes share
        // a centre.
        ExpectNear(bone->GetHelperBox(false).Center, c.offset);
    }
    // At its parent's position: a box of no size at the bone.
    ObjectPointer<Bone> parent = new Bone;
    ObjectPointer<Bone> bone = new Bone;
    parent->AttachChild(bone);
    parent->UpdateGS();
    EXPECT_EQ(bone->GetHelperBox(true).Center, Vector3f(0, 0, 0));
    ExpectExtents(bone->GetHelperBox(true), 0, 0, 0);
}

TEST_F(NodeKindsTest, TheWorldBoneVolumeFollowsTheBoneNotItsBound) {
    // A mesh below the bone widens the bone's bound away from the bone itself.
    ObjectPointer<Node> root = new Node;
    root->Local.SetTranslate(Vector3f(0, 4, 0));
    ObjectPointer<Bone> bone = new Bone;
    // The two translations cancel and leave the bone at the origin with its parent 4 units above.
    // The volume must therefore be centred at (0, 2, 0) with a half length of 2, whatever hangs
    // below the bone. The parent is a plain Node, so the volume does not depend on the parent
    // being a bone.
    bone->Local.SetTranslate(Vector3f(0, -4, 0));
    bone->AttachChild(MakeBoxAt(Vector3f(10, 0, 0), Vector3f(1, 1, 1)));
    root->AttachChild(bone);
    root->UpdateGS();
    // Guards the test's own premise: if the bound were centred on the bone, the checks below could
    // not tell the two volumes apart.
    ASSERT_NE(bone->WorldBound->GetCenter(), Vector3f(0, 0, 0));
    const Box3f world = bone->GetHelperBox(false);
    ExpectNear(world.Center, Vector3f(0, 2, 0));
    ExpectExtents(world, 0.05f, 0.05f, 2.0f);
    // A root bone's world volume is its world bound's box.
    ObjectPointer<Bone> lone = new Bone;
    lone->Local.SetTranslate(Vector3f(3, 0, 0));
    lone->AttachChild(MakeBoxAt(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    lone->UpdateGS();
    lone->UpdateGS();
    ExpectNear(lone->GetHelperBox(false).Center, lone->WorldBound->GetCenter());
}

// ---- Switch nodes ------------------------------------------------------------------------

std::vector<std::string> Collected(Spatial& root, const Camera* camera) {
    // Runs a full cull and turns the visible set into text, in its original order, so tests can
    // compare sequences. The const_cast is needed because the constructor takes a pointer to a
    // non-const camera.
    Culler culler(0, 0, const_cast<Camera*>(camera));
    culler.ComputeVisibleSet(&root);
    std::vector<std::string> names;
    for (int i = 0; i < culler.MainSet.GetQuantity(); ++i) {
        const VisibleObject& entry = culler.MainSet.GetEntry(i);
        // An entry without an object closes a global effect's scope and has no name to read, so it
        // is tested first. An entry with a global effect opens a scope and is marked with "["; the
        // rest are plain objects.
        names.push_back(!entry.Object ? "]"
                                      : (entry.GlobalEffect ? "[" : "") + entry.Object->GetName());
    }
    return names;
}

TEST_F(NodeKindsTest, ASwitchCollectsOnlyItsActiveChild) {
    const ObjectPointer<Camera> camera = MakeCamera(Vector3f(0, 0, 10), Vector3f(0, 0, 0));
    ObjectPointer<SwitchNode> node = new SwitchNode;
    node->SetName("switch");
    // The effect makes the node add its own opening and closing entries, so the tests can tell a
    // node that was skipped from one that was entered but had no child to collect.
    node->AttachEffect(new Effect);
    for (const char* name : {"a", "b", "c"})
        node->AttachChild(MakeBoxAt({0, 0, 0}, {1, 1, 1}, name));
    // With this child 30 units away the bound must span about 32 units, a radius near 16. The
    // boxes at the origin alone could not reach the 10 tested below.
    node->GetChild(2)->Local.SetTranslate(Vector3f(30, 0, 0));
    node->UpdateGS();
    // Nothing active: nothing collected, yet every child bounds the node.
    EXPECT_EQ(Collected(*node, camera), std::vector<std::string>{});
    EXPECT_GT(node->WorldBound->GetRadius(), 10.0f);
    node->SetActiveChild(1);
    EXPECT_EQ(Collected(*node, camera), (std::vector<std::string>{"[switch", "b", "]"}));
    // An empty active slot gives the brackets alone; one outside the slots too.
    node->SetChild(1, nullptr);
    EXPECT_EQ(Collected(*node, camera), (std::vector<std::string>{"[switch", "]"}));
    // Slot 3 is the first past the end, since clearing slot 1 did not shorten the list. The
    // negative slot also counts as outside, and still gives the brackets, unlike the initial state
    // with nothing active.
    for (int slot : {3, 1000, -7}) {
        node->SetActiveChild(slot);
        EXPECT_EQ(Collected(*node, camera), (std::vector<std::string>{"[switch", "]"})) << slot;
        // The controller walk must also leave a slot outside the list alone and report zero.
        EXPECT_EQ(node->ActivateControllers("all", true), 0);
    }
}

TEST_F(NodeKindsTest, ControllersOfTheActiveChildAloneAreSwitched) {
    ObjectPointer<SwitchNode> node = new SwitchNode;
    ObjectPointer<Node> first = new Node, second = new Node;
    // All three controllers have the same name and start active, so only their place in the tree
    // can explain which ones are switched off.
    ObjectPointer<QOR::Test::TestController> own = new QOR::Test::TestController("walk");
    ObjectPointer<QOR::Test::TestController> active = new QOR::Test::TestController("walk");
    ObjectPointer<QOR::Test::TestController> other = new QOR::Test::TestController("walk");
    node->AttachController(own);
    first->AttachController(active);
    second->AttachController(other);
    node->AttachChild(first);
    node->AttachChild(second);
    node->SetActiveChild(0);
    // The count of 2 covers the node's own controller and the one on child 0. The controller on
    // the inactive child is neither counted nor changed.
    EXPECT_EQ(node->ActivateControllers("none", true), 2);
    EXPECT_FALSE(own->Active);
    EXPECT_FALSE(active->Active);
    EXPECT_TRUE(other->Active);
}

// ---- Level of detail ----------------------------------------------------------------------

// A node of `levels` children (boxes of radius 1 at the origin), updated.
ObjectPointer<DlodNode> MakeLevels(int levels, float scale = 1.0f) {
    ObjectPointer<DlodNode> node = new DlodNode;
    for (int i = 0; i < levels; ++i) node->AttachChild(MakeBoxAt({0, 0, 0}, {1, 1, 1}));
    node->Local.SetUniformScale(scale);
    // Choosing a level reads the world scale and the world bound, so both must be current before
    // the node is handed out.
    node->UpdateGS();
    return node;
}

// The level chosen for a camera at distance d along +z.
int LevelAt(DlodNode& node, float d) {
    const ObjectPointer<Camera> camera = MakeCamera(Vector3f(0, 0, d), Vector3f(0, 0, 0));
    // The choice is called directly, without a culler, so visibility plays no part in the result.
    node.SelectChild(camera);
    return node.GetActiveChild();
}

TEST_F(NodeKindsTest, DistanceRangesEndAtEachLevelsAmount) {
    ObjectPointer<DlodNode> node = MakeLevels(3);
    node->SetSelectMode(DlodNode::SM_DISTANCE);
    // This gives the amounts 10, 20 and 50; the last is replaced by 100 right after.
    for (int level = 0; level < 3; ++level)
        node->SetAmount(level, 10.0f * float(level * level + 1));
    node->SetAmount(2, 100);
    EXPECT_EQ(LevelAt(*node, 5), -1) << "no level before Min and Max are given";
    node->SetMinMax(0, 100);
    // Ranges include their start but not their end: 9.99 is level 0 and 10 is level 1. At 100 the
    // last range is over, so no level is active.
    const std::pair<float, int> table[] = {{0.5f, 0}, {9.99f, 0}, {10, 1},   {29.9f, 1},
                                           {30, 2},   {99.9f, 2}, {100, -1}, {150, -1}};
    // Amounts 10, 20 -> 20 is level 1's: set it to 30 for the table's ranges.
    node->SetAmount(1, 30);
    for (const auto& [distance, level] : table)
        EXPECT_EQ(LevelAt(*node, distance), level) << distance;

    // Under a world scale of 2 the ranges double.
    ObjectPointer<DlodNode> scaled = MakeLevels(3, 2.0f);
    scaled->SetSelectMode(DlodNode::SM_DISTANCE);
    scaled->SetMinMax(0, 100);
    scaled->SetAmount(0, 10);
    scaled->SetAmount(1, 30);
    scaled->SetAmount(2, 100);
    // World distance 19.9 is 9.95 in the node's own units, below the amount 10; 20 is exactly 10
    // and belongs to the next level.
    EXPECT_EQ(LevelAt(*scaled, 19.9f), 0);
    EXPECT_EQ(LevelAt(*scaled, 20), 1);

    // Max below the last amount ends the last range there.
    node->SetMinMax(0, 50);
    node->UpdateRanges();
    ASSERT_EQ(node->GetRanges().size(), 3u);
    EXPECT_EQ(node->GetRanges().back().lo, 30.0f);
    EXPECT_EQ(node->GetRanges().back().hi, 50.0f);
}

TEST_F(NodeKindsTest, LevelsWithoutARangeAreSkipped) {
    ObjectPointer<DlodNode> node = MakeLevels(4);
    node->SetSelectMode(DlodNode::SM_DISTANCE);
    // With these amounts the table becomes 5 to 20 for level 0 and 20 to 60 for level 3. Level 1
    // would have an empty range, and level 2 would end before Min.
    node->SetMinMax(5, 100);
    node->SetAmount(0, 20);
    node->SetAmount(1, 20);  // the same amount: only level 0
    node->SetAmount(2, 4);   // not above Min
    node->SetAmount(3, 60);
    node->SetAmount(9, 70);  // outside the slots: ignored
    EXPECT_EQ(node->GetAmount(9), -1.0f);
    node->UpdateRanges();
    const std::vector<DlodNode::LodRange>& ranges = node->GetRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].level, 0);
    EXPECT_EQ(ranges[0].lo, 5.0f);
    EXPECT_EQ(ranges[0].hi, 20.0f);
    // The position in the table is not the slot number once levels are skipped, so each range
    // carries its own level.
    EXPECT_EQ(ranges[1].level, 3);
    // An empty slot (a file can leave one) gets no range either.
    node->SwitchNode::SetChild(3, nullptr);
    // The base call went past DlodNode, so the limits are set again, with the same values, before
    // the ranges are rebuilt.
    node->SetMinMax(5, 100);
    node->UpdateRanges();
    ASSERT_EQ(node->GetRanges().size(), 1u);
    EXPECT_EQ(node->GetRanges()[0].level, 0);
}

TEST_F(NodeKindsTest, CoverageModesMeasureHowMuchOfTheViewTheBoundCovers) {
    ObjectPointer<DlodNode> node = MakeLevels(4);
    node->SetSelectMode(DlodNode::SM_SCREENCOVERAGE_AUTO);
    node->UpdateRanges();
    ASSERT_EQ(node->GetRanges().size(), 4u);
    // Automatic mode needs no amounts: it splits 0 to 1 evenly among the levels, so four levels
    // give steps of 0.25.
    EXPECT_EQ(node->GetRanges()[1].lo, 0.25f);
    // Coverage 1 or more (close): v = 0, the first level.
    EXPECT_EQ(LevelAt(*node, 1.5f), 0);
    // The radius is 1; a 90-degree camera at distance d covers c = 1 / d; v = (1 - c)^4.
    EXPECT_EQ(LevelAt(*node, 4.0f), 1) << "v = 0.316";
    EXPECT_EQ(LevelAt(*node, 100.0f), 3) << "v = 0.96";
    node->AttachChild(MakeBoxAt({0, 0, 0}, {1, 1, 1}));
    node->UpdateGS();
    node->UpdateRanges();
    // The split follows the number of children, so a fifth level gives five ranges.
    EXPECT_EQ(node->GetRanges().size(), 5u);

    ObjectPointer<DlodNode> linear = MakeLevels(2);
    linear->SetSelectMode(DlodNode::SM_SCREENCOVERAGE);
    // In this mode the ranges are built over 0 to 1 although Max is 10, so level 1's amount of 5
    // is cut to 1. The stored limits must stay as they were set, which the GetMin and GetMax
    // checks confirm.
    linear->SetMinMax(0, 10);
    linear->SetAmount(0, 0.5f);
    linear->SetAmount(1, 5);
    linear->UpdateRanges();
    ASSERT_EQ(linear->GetRanges().size(), 2u);
    EXPECT_EQ(linear->GetRanges()[1].hi, 1.0f) << "built with Max 1";
    EXPECT_EQ(linear->GetMin(), 0.0f);
    EXPECT_EQ(linear->GetMax(), 10.0f);
    // Here v is 1 - c without the fourth power: 1 - 1 / 1.5 = 0.33 is below level 0's amount of
    // 0.5, while 0.75 is above it.
    EXPECT_EQ(LevelAt(*linear, 1.5f), 0);
    EXPECT_EQ(LevelAt(*linear, 4.0f), 1) << "v = 0.75";

    // No mode is set on this node, so it is tested in the mode that a new node starts with.
    ObjectPointer<DlodNode> mapped = MakeLevels(2);
    mapped->SetMinMax(0, 100);
    mapped->SetAmount(0, 10);
    mapped->SetAmount(1, 100);
    EXPECT_EQ(LevelAt(*mapped, 1.5f), 0);
}

TEST_F(NodeKindsTest, CullingChoosesTheLevelUnlessItIsFixed) {
    ObjectPointer<DlodNode> node = MakeLevels(2);
    node->SetName("lod");
    node->GetChild(0)->SetName("fine");
    node->GetChild(1)->SetName("coarse");
    node->SetSelectMode(DlodNode::SM_DISTANCE);
    node->SetMinMax(0, 100);
    node->SetAmount(0, 10);
    node->SetAmount(1, 100);
    // The two cameras stand on either side of the amount 10, at distances 5 and 50, so they need
    // different levels.
    const ObjectPointer<Camera> near = MakeCamera(Vector3f(0, 0, 5), Vector3f(0, 0, 0));
    const ObjectPointer<Camera> far = MakeCamera(Vector3f(0, 0, 50), Vector3f(0, 0, 0));
    EXPECT_EQ(Collected(*node, near), std::vector<std::string>{"fine"});
    EXPECT_EQ(Collected(*node, far), std::vector<std::string>{"coarse"});
    // The last cull chose the coarse level. Once fixed, that choice stays, although a camera at
    // distance 5 would otherwise select the fine one.
    node->FixedLOD = true;
    EXPECT_EQ(Collected(*node, near), std::vector<std::string>{"coarse"});
}

TEST_F(NodeKindsTest, DetachingALevelClosesUpTheSlotsAndAmounts) {
    ObjectPointer<DlodNode> node = MakeLevels(3);
    for (int level = 0; level < 3; ++level) node->SetAmount(level, float(level + 1));
    // This pointer keeps the child alive after the node lets go of it, so its parent can still be
    // read below.
    const ObjectPointer<Spatial> middle = node->GetChild(1);
    EXPECT_EQ(node->DetachChild(middle), 1);
    EXPECT_EQ(node->GetQuantity(), 2);
    EXPECT_EQ(middle->GetParent(), nullptr);
    EXPECT_EQ(node->GetAmount(0), 1.0f);
    // Level 2's amount has moved down together with its child. Slot 2 no longer exists, so reading
    // its amount gives -1.
    EXPECT_EQ(node->GetAmount(1), 3.0f);
    EXPECT_EQ(node->GetAmount(2), -1.0f);
    // Setting null hands back the child that was there and closes the gap as DetachChild does,
    // which leaves one slot.
    EXPECT_NE(node->SetChild(0, nullptr), nullptr);
    EXPECT_EQ(node->GetQuantity(), 1);
    node->DetachAllChildren();
    EXPECT_EQ(node->GetFilledQuantity(), 0);
}

TEST_F(NodeKindsTest, EmptyLevelOfDetailNodesAnswerSafely) {
    ObjectPointer<DlodNode> empty = new DlodNode;
    // The node has no levels, so even 0 is out of range. The distance getters answer 0 there,
    // while GetAmount answers -1 for a slot that does not exist.
    for (int level : {-1, 0, 5}) {
        EXPECT_EQ(empty->GetModelMinDistance(level), 0.0f);
        EXPECT_EQ(empty->GetWorldMaxDistance(level), 0.0f);
    }
    const ObjectPointer<Camera> camera = MakeCamera(Vector3f(0, 0, 5), Vector3f(0, 0, 0));
    empty->SelectChild(camera);
    EXPECT_EQ(empty->GetActiveChild(), -1);
    // An index outside the list does not fail: the pair is added at the end, and on an empty node
    // it becomes level 0 with minimum 1 and maximum 2.
    empty->SetModelDistance(-3, 1, 2);  // appended
    EXPECT_EQ(empty->GetModelMaxDistance(0), 2.0f);
    ObjectPointer<Object> clone;
    Object::Clone(empty, clone);
    auto* copy = DynamicCast<DlodNode>(clone.Get());
    ASSERT_NE(copy, nullptr);
    // The distances are cloned even though there are no children, so their number need not match
    // the number of slots.
    EXPECT_EQ(copy->GetModelMinDistance(0), 1.0f);
    EXPECT_EQ(copy->GetQuantity(), 0);
}

}  // namespace
}  // namespace QOR
