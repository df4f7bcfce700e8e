// The geometric pass on a table of hierarchies, checked against placements and bounds
// worked out by hand, and the relations, targets, switches and controllers of scene
// objects.
#include <gtest/gtest.h>

#include <cmath>

#include "math/Math.h"
#include "object/QualifiedName.h"
#include "scene/BoxBV.h"
#include "scene/Node.h"
#include "scene/SphereBV.h"
#include "support/LogCapture.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeBoxMesh;
using Test::TestController;
using Test::TestMesh;

constexpr float TOLERANCE = 1e-5f;

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = TOLERANCE) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Matrix3f RotationZ(float degrees) {
    return Matrix3f(Vector3f(0, 0, 1), degrees * Math<float>::DEG_TO_RAD);
}

// Every corner of the mesh's model box, carried to the world, lies in the world bound of
// the mesh and of each of its ancestors.
void ExpectCornersContained(const Geometry& mesh) {
    const Box3f& box = static_cast<const BoxBV&>(*mesh.GetModelBound()).GetBox();
    Vector3f corners[8];
    box.ComputeVertices(corners);
    for (const Vector3f& corner : corners) {
        const Vector3f world = mesh.World.ApplyForward(corner);
        for (const Spatial* s = &mesh; s; s = s->GetParent()) {
            // A relative tolerance for the float rounding of a bound's extents.
            Vector3f inward = s->WorldBound->GetCenter() - world;
            inward.Normalize();
            EXPECT_TRUE(s->WorldBound->Contains(world + inward * 1e-4f))
                << s->GetName() << " misses (" << world.x << ", " << world.y << ", " << world.z
                << ")";
        }
    }
}

class SpatialTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

TEST_F(SpatialTest, NestedScalesComposeToTheHandComputedPlacementAndBound) {
    // root: translate (1,0,0), scale 2; node: translate (0,1,0), 90 degrees about z, scale 3;
    // mesh: the box [-1,1]^3 translated by (0,0,1). A point p of the mesh reaches the world
    // as 2 (Rz90 (3 (p + (0,0,1))) + (0,1,0)) + (1,0,0): the mesh's origin at (1,2,6), a
    // uniform scale of 6, and a world box of extents 6 about (1,2,6).
    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    root->Local.SetTranslate(Vector3f(1, 0, 0));
    root->Local.SetUniformScale(2);
    Node* node = new Node;
    node->SetName("node");
    node->Local.SetTranslate(Vector3f(0, 1, 0));
    node->Local.SetRotate(RotationZ(90));
    node->Local.SetUniformScale(3);
    ObjectPointer<TestMesh> mesh = MakeBoxMesh(1.0f, "mesh");
    mesh->Local.SetTranslate(Vector3f(0, 0, 1));
    root->AttachChild(node);
    node->AttachChild(mesh);

    root->UpdateGS();

    ExpectNear(root->World.GetTranslate(), Vector3f(1, 0, 0));
    ExpectNear(node->World.GetTranslate(), Vector3f(1, 2, 0));
    ExpectNear(mesh->World.GetTranslate(), Vector3f(1, 2, 6));
    EXPECT_TRUE(mesh->World.IsUniformScale());
    EXPECT_NEAR(mesh->World.GetUniformScale(), 6.0f, TOLERANCE);
    ExpectNear(mesh->World.ApplyForward(Vector3f(1, 0, 0)), Vector3f(1, 8, 6));
    for (const Spatial* s : {static_cast<Spatial*>(mesh.Get()), static_cast<Spatial*>(node),
                             static_cast<Spatial*>(root.Get())}) {
        ExpectNear(s->WorldBound->GetCenter(), Vector3f(1, 2, 6));
        EXPECT_NEAR(s->WorldBound->GetRadius(false), 6.0f, TOLERANCE) << s->GetName();
    }
    ExpectCornersContained(*mesh);
}

TEST_F(SpatialTest, GeneralFormWorldBoundsContainTheirGeometry) {
    // A non-uniform scale under a rotation gives a world matrix in general form whose scale
    // field is stale: root rotates 45 degrees about z, node scales (2,1,1), mesh rotates 45
    // degrees again, so the mesh's world matrix is Rz45 diag(2,1,1) Rz45 =
    // [[0.5,-1.5,0],[1.5,-0.5,0],[0,0,1]]; the unit box's world image spans x and y in
    // [-2,2] and z in [-1,1].
    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    root->Local.SetRotate(RotationZ(45));
    Node* node = new Node;
    node->SetName("node");
    node->Local.SetScale(Vector3f(2, 1, 1));
    ObjectPointer<TestMesh> mesh = MakeBoxMesh(1.0f, "mesh");
    mesh->Local.SetRotate(RotationZ(45));
    root->AttachChild(node);
    node->AttachChild(mesh);
    // A sphere-bounded mesh under a general matrix whose row sums understate its stretch:
    // R45 diag(4,1,1) stretches e_x by 4, its largest row sum is 3.54.
    Node* stretched = new Node;
    stretched->SetName("stretched");
    stretched->Local.SetRotate(RotationZ(45));
    stretched->Local.SetScale(Vector3f(4, 1, 1));
    ObjectPointer<TestMesh> ball = MakeBoxMesh(1.0f, "ball");
    ball->Local.SetTranslate(Vector3f(0, 0, 2));
    root->AttachChild(stretched);
    stretched->AttachChild(ball);

    root->UpdateGS();

    ASSERT_FALSE(mesh->World.IsRSMatrix());
    const Matrix3f& m = mesh->World.GetMatrix();
    const float expected[9] = {0.5f, -1.5f, 0, 1.5f, -0.5f, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m(i / 3, i % 3), expected[i], TOLERANCE) << i;
    ExpectCornersContained(*mesh);
    // The world box is as tight as its axes allow: no wider than the image's circumscribed
    // box of half-widths (2, 2, 1).
    EXPECT_LE(mesh->WorldBound->GetRadius(true), std::sqrt(2.0f * 2 + 2.0f * 2 + 1) + TOLERANCE);

    ASSERT_FALSE(ball->World.IsRSMatrix());
    Vector3f corners[8];
    static_cast<BoxBV&>(*ball->GetModelBound()).GetBox().ComputeVertices(corners);
    ObjectPointer<SphereBV> model = new SphereBV(Sphere3f(Vector3f(0, 0, 0), std::sqrt(3.0f)));
    ObjectPointer<SphereBV> world = new SphereBV;
    model->TransformBy(ball->World, world);
    for (const Vector3f& corner : corners) {
        EXPECT_TRUE(world->Contains(ball->World.ApplyForward(corner) * 0.9999f +
                                    world->GetCenter() * 0.0001f));
    }
    EXPECT_NEAR(world->GetRadius(), 4.0f * std::sqrt(3.0f), 1e-4f);
}

TEST_F(SpatialTest, DetachedAndReattachedChildrenReshapeTheBounds) {
    ObjectPointer<Node> root = new Node;
    ObjectPointer<TestMesh> a = MakeBoxMesh(1.0f, "a");
    ObjectPointer<TestMesh> b = MakeBoxMesh(1.0f, "b");
    a->Local.SetTranslate(Vector3f(5, 0, 0));
    b->Local.SetTranslate(Vector3f(-5, 0, 0));
    root->AttachChild(a);
    root->AttachChild(b);
    root->UpdateGS();
    // Merged with the first box's axes: centre 0, extents (6, 1, 1).
    ExpectNear(root->WorldBound->GetCenter(), Vector3f(0, 0, 0));
    EXPECT_NEAR(root->WorldBound->GetRadius(false), 6.0f, TOLERANCE);

    EXPECT_EQ(root->DetachChild(b), 1);
    EXPECT_EQ(b->GetParent(), nullptr);
    root->UpdateGS();
    ExpectNear(root->WorldBound->GetCenter(), Vector3f(5, 0, 0));
    EXPECT_NEAR(root->WorldBound->GetRadius(false), 1.0f, TOLERANCE);

    // Re-attached below a: a's placement now carries b, and the freed slot is reused.
    ObjectPointer<Node> holder = new Node;
    root->AttachChild(holder);
    EXPECT_EQ(root->GetQuantity(), 2);
    EXPECT_EQ(root->GetChild(1), holder.Get());
    holder->Local.SetTranslate(Vector3f(0, 3, 0));
    b->ChangeParent(holder);
    root->UpdateGS();
    ExpectNear(b->World.GetTranslate(), Vector3f(-5, 3, 0));
    EXPECT_TRUE(b->IsDescendantOf(root));
    ExpectCornersContained(*b);
    ExpectCornersContained(*a);
}

TEST_F(SpatialTest, TargetsTurnTheMinusZAxisTowardThemAndAreForgottenWhenTheyDie) {
    ObjectPointer<Node> root = new Node;
    ObjectPointer<Node> eye = new Node;
    eye->Local.SetTranslate(Vector3f(0, 0, 0));
    auto* target = new Node;
    target->Local.SetTranslate(Vector3f(5, 0, 0));
    root->AttachChild(target);
    root->AttachChild(eye);
    root->UpdateGS();  // the target's world placement exists before the eye reads it
    eye->SetTarget(target);
    root->UpdateGS();
    ExpectNear(eye->World.GetRotate() * Vector3f(0, 0, -1), Vector3f(1, 0, 0));
    ExpectNear(eye->World.GetRotate() * Vector3f(0, 1, 0), Vector3f(0, 1, 0));

    // A target straight above: (1,0,0) serves as up, and the result is a rotation.
    target->Local.SetTranslate(Vector3f(0, 7, 0));
    root->UpdateGS();
    root->UpdateGS();
    ExpectNear(eye->World.GetRotate() * Vector3f(0, 0, -1), Vector3f(0, 1, 0));
    const Matrix3f r = eye->World.GetRotate();
    EXPECT_NEAR(r.Determinant(), 1.0f, TOLERANCE);

    // The target dies: the eye forgets it, and the next pass does not touch it.
    root->DetachChild(target);
    EXPECT_EQ(eye->GetTarget(), nullptr);
    root->UpdateGS();
    ExpectNear(eye->World.GetRotate() * Vector3f(0, 0, -1), Vector3f(0, 1, 0));
}

TEST_F(SpatialTest, OrientYXZKeepsTheRotationForAPointAtThePositionAndKeepsTheRoll) {
    ObjectPointer<Node> n = new Node;
    const Matrix3f rolled = RotationZ(30);
    n->Local.SetRotate(rolled);
    const Matrix3f same = n->OrientYXZ(Vector3f(0, 0, 0), false, true);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(same(i / 3, i % 3), rolled(i / 3, i % 3));
    // Looking down -z at a point on -z keeps the 30-degree roll about the view axis.
    const Matrix3f look = n->OrientYXZ(Vector3f(0, 0, -4), false, true);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(look(i / 3, i % 3), rolled(i / 3, i % 3), TOLERANCE);
}

TEST_F(SpatialTest, SwitchesLimitWhatThePassTouches) {
    ObjectPointer<Node> root = new Node;
    Node* frozen = new Node;
    ObjectPointer<TestMesh> leaf = MakeBoxMesh(1.0f, "leaf");
    root->AttachChild(frozen);
    frozen->AttachChild(leaf);
    frozen->Local.SetTranslate(Vector3f(1, 0, 0));
    leaf->Local.SetTranslate(Vector3f(0, 1, 0));
    root->UpdateGS();
    frozen->UpdateEnabled = false;
    root->Local.SetTranslate(Vector3f(0, 0, 10));
    root->UpdateGS();
    // The frozen node keeps its World; its child composes its own Local with it.
    ExpectNear(frozen->World.GetTranslate(), Vector3f(1, 0, 0));
    ExpectNear(leaf->World.GetTranslate(), Vector3f(1, 1, 0));

    // A World set by hand survives; the controllers still run, with the pass's time.
    auto* controller = new TestController("spin");
    leaf->AttachController(controller);
    leaf->WorldIsCurrent = true;
    leaf->World.SetTranslate(Vector3f(9, 9, 9));
    root->UpdateGS(2.5);
    ExpectNear(leaf->World.GetTranslate(), Vector3f(9, 9, 9));
    EXPECT_EQ(controller->LastTime, 2.5);
    root->UpdateGS();
    EXPECT_EQ(controller->LastTime, Spatial::NO_TIME);
}

TEST_F(SpatialTest, NodeBoundCornerCases) {
    ObjectPointer<Node> root = new Node;
    root->Local.SetTranslate(Vector3f(3, 4, 5));
    ObjectPointer<Node> empty = new Node;
    root->AttachChild(empty);
    root->UpdateGS();
    // Children with empty bounds do not count: the centre is the node's own position.
    ExpectNear(root->WorldBound->GetCenter(), Vector3f(3, 4, 5));
    EXPECT_EQ(root->WorldBound->GetRadius(false), 0.0f);
    // The root's bound propagates nothing above it; a bound marked current is kept.
    root->WorldBoundIsCurrent = true;
    root->WorldBound->SetCenter(Vector3f(7, 7, 7));
    root->UpdateGS();
    ExpectNear(root->WorldBound->GetCenter(), Vector3f(7, 7, 7));
}

TEST_F(SpatialTest, TreesRefuseCyclesAndChangeParentWantsANode) {
    QOR::Test::LogCapture log;
    ObjectPointer<Node> a = new Node;
    ObjectPointer<Node> b = new Node;
    a->AttachChild(b);
    EXPECT_EQ(b->AttachChild(a), -1);
    EXPECT_EQ(a->AttachChild(a), -1);
    EXPECT_EQ(a->GetParent(), nullptr);
    // A node attached a second time stays in its first node's slot too: through that slot it
    // reaches its first parent, which therefore cannot become its child.
    ObjectPointer<Node> root = new Node, first = new Node, second = new Node, moved = new Node;
    root->AttachChild(first);
    root->AttachChild(second);
    first->AttachChild(moved);
    second->AttachChild(moved);
    EXPECT_EQ(moved->AttachChild(first), -1);
    EXPECT_EQ(first->GetParent(), root.Get());
    root->UpdateGS(0.0, true);  // a loop of slots would never end
    ObjectPointer<TestMesh> mesh = MakeBoxMesh();
    b->AttachChild(mesh);
    mesh->ChangeParent(mesh);
    EXPECT_EQ(log.Last(),
              mesh->GetQualifiedName(QN_LOG) + ": ChangeParent receives invalid Node Object.\n");
    EXPECT_EQ(mesh->GetParent(), b.Get());
}

TEST_F(SpatialTest, SlotOperationsKeepTheSlotOrder) {
    ObjectPointer<Node> n = new Node;
    ObjectPointer<Node> a = new Node, b = new Node, c = new Node, d = new Node;
    n->AttachChild(a);
    n->AttachChild(b);
    n->AttachChild(c);
    n->DetachChild(b);
    EXPECT_EQ(n->AttachChild(d), 1);  // into the empty slot
    n->DetachAllChildren();
    EXPECT_EQ(n->GetQuantity(), 3);
    EXPECT_EQ(n->GetFilledQuantity(), 0);
    EXPECT_EQ(n->SetChild(7, a), nullptr);  // appended
    EXPECT_EQ(n->GetChild(3), a.Get());
    ObjectPointer<Node> p = new Node;
    p->SetChild(0, nullptr);
    p->AttachChild(b);  // the empty slot 0 takes b
    EXPECT_EQ(p->GetChild(0), b.Get());
    p->PrependChild(c);  // (c, b)
    EXPECT_EQ(p->GetChild(0), c.Get());
    EXPECT_EQ(p->GetChild(1), b.Get());
    EXPECT_EQ(p->DetachChildAt(5), nullptr);
    EXPECT_EQ(p->DetachChild(d), -1);
}

TEST_F(SpatialTest, FindByNameWalksDepthFirstInSlotOrder) {
    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    Node* inner = new Node;
    inner->SetName("inner");
    root->AttachChild(inner);
    inner->AttachChild(MakeBoxMesh(1, "wheel_left"));
    root->AttachChild(MakeBoxMesh(1, "wheel"));
    EXPECT_EQ(root->FindByName("wheel", true, false)->GetName(), "wheel_left");
    EXPECT_EQ(root->FindByName("wheel", false, false)->GetName(), "wheel");
    EXPECT_EQ(root->FindByName("oo", true, true), root.Get());
    EXPECT_EQ(root->FindByName("oo", true, false), nullptr);
    EXPECT_EQ(root->FindByName("whe", false, true), nullptr);
}

TEST_F(SpatialTest, ActivateControllersByName) {
    ObjectPointer<Node> root = new Node;
    auto* walk = new TestController("walk");
    auto* run = new TestController("run");
    root->AttachController(walk);
    root->AttachController(run);
    ObjectPointer<TestMesh> leaf = MakeBoxMesh();
    auto* leafRun = new TestController("run");
    leaf->AttachController(leafRun);
    root->AttachChild(leaf);

    EXPECT_EQ(root->ActivateControllers("run", true), 2);
    EXPECT_TRUE(run->Active);
    EXPECT_TRUE(leafRun->Active);
    EXPECT_FALSE(walk->Active);
    EXPECT_EQ(walk->Rewinds, 1);
    EXPECT_EQ(root->ActivateControllers("run", false), 2);
    EXPECT_FALSE(run->Active);
    EXPECT_TRUE(walk->Active);
    EXPECT_EQ(root->ActivateControllers("ALL", false), 3);
    EXPECT_TRUE(run->Active && walk->Active && leafRun->Active);
    EXPECT_EQ(root->ActivateControllers("", true), 3);
    EXPECT_FALSE(run->Active || walk->Active || leafRun->Active);
    EXPECT_EQ(leafRun->Rewinds, 2);
}

}  // namespace
}  // namespace QOR
