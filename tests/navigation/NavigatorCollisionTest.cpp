// Collide and slide on small fixture scenes: stops short of walls, slides along them and into
// corners, touching contacts, falling onto the gravity plane, a jump arc and its landing,
// walking off a ledge, crouching under a ceiling, model-space geometry, and meshes changed
// between sweeps.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "navigation/NavigationTestSupport.h"
#include "navigation/Navigator.h"
#include "scene/Geometry.h"

namespace QOR {
namespace {

using NavigationTest::ExpectNear;
using NavigationTest::FixtureScene;
using NavigationTest::Vec;

const Plane3f GROUND(Vector3f(0, 1, 0), 0.0f);

class NavigatorCollisionTest : public testing::Test {
protected:
    NavigatorCollisionTest() {
        // Walking needs a walking mode: a tracking look tool and a walk and strafe tool in FPS.
        look = navigator->AddTool("look", Navigator::TT_ROTATE, nullptr, false, Navigator::NM_FPS,
                                  true, -1, 0, "");
        walk = navigator->AddTool("walk", Navigator::TT_TRANSLATE, nullptr, true, Navigator::NM_FPS,
                                  false, -1, 0, "");
        navigator->SetupTool(walk, 0, Navigator::AM_Z, Navigator::TM_LOCAL, 10, 'w', 's', 1);
        navigator->SetupTool(walk, 1, Navigator::AM_X, Navigator::TM_LOCAL, 10, 'd', 'a', 1);
        navigator->SetKeyNavigation(Navigator::NM_FPS, true);
        navigator->SetKeyGravity(Navigator::NM_FPS, true);
        EXPECT_TRUE(navigator->SetCollisionEnabled(true));
    }

    Vector3f Move(const Vector3f& from, const Vector3f& to, int iterations = 3) {
        return navigator->MoveWithCollision(from, to, scene.root, iterations, -1.0f);
    }

    // Stands the walker on the ground at (x, z): foot point r above the plane, eye height 1.5.
    void Stand(float x, float z, float groundY = 0.0f) {
        navigator->GetCamera()->SetLocation(Vector3f(x, groundY + 1.75f, z));
        ASSERT_TRUE(navigator->SetGravity(true, GROUND, 9.8f, 1.5f));
    }

    bool Tick(bool crouch = false) {
        return navigator->UseActiveKeyTools(Navigator::NM_FPS, false, crouch, scene.root, 25.0f);
    }

    FixtureScene scene;
    ObjectPointer<Navigator> navigator = new Navigator(nullptr, true, false, 0);
    int look = -1, walk = -1;
};

TEST_F(NavigatorCollisionTest, EmptyMovesAndEmptyScenesGoStraightThrough) {
    const Vector3f p(1, 1, 1);
    ExpectNear(navigator->CollideStep(p, p, scene.root), Vec(p), 0, "equal points");
    ExpectNear(navigator->CollideStep(p, p + Vector3f(1e-7f, 0, 0), scene.root),
               Vec(p + Vector3f(1e-7f, 0, 0)), 0, "shorter than 1e-6");
    EXPECT_FALSE(navigator->HasCollided());
    EXPECT_EQ(navigator->GetCollisionCamera(), nullptr);
    ExpectNear(Move(p, Vector3f(5, 1, 1)), Vec(5, 1, 1), 0, "nothing to hit");
    ExpectNear(navigator->CollideStep(p, Vector3f(5, 1, 1), nullptr), Vec(5, 1, 1), 0, "no scene");
    // A wall that does not collide, and a triangle of zero area.
    Geometry* wall = scene.AddWallX(2, 5, 5);
    wall->SetCollisionMode(Geometry::CM_NONE);
    scene.Add({Vector3f(3, 0, 0), Vector3f(3, 1, 0), Vector3f(3, 2, 0)});
    ExpectNear(Move(p, Vector3f(5, 1, 1)), Vec(5, 1, 1), 0, "nothing that collides");
}

TEST_F(NavigatorCollisionTest, ASphereStopsShortOfAWallAndSlidesAlongIt) {
    scene.AddWallX(2, 5, 5);
    // Head on: 0.99 of the distance to touching, then a slide too short to go on.
    ExpectNear(Move(Vector3f(0, 1, 0), Vector3f(3, 1, 0)), Vec(0.99 * 1.75, 1, 0), 1e-5, "head on");
    EXPECT_EQ(navigator->GetContactFeature(), SweepContact::KIND_FACE);
    EXPECT_FLOAT_EQ(navigator->GetContactTrianglePoint().x, 2.0f);
    // Oblique: the rest of the move, halved and projected onto the wall, carries on along it.
    const Vector3f end = Move(Vector3f(0, 1, 0), Vector3f(3, 1, 2));
    ExpectNear(end, Vec(0.99 * 1.75, 1, 0.99 * 1.75 * 2 / 3 + 1.0), 1e-4, "slid");
    // One iteration only: the first step, without the slide.
    ExpectNear(Move(Vector3f(0, 1, 0), Vector3f(3, 1, 2), 1),
               Vec(0.99 * 1.75, 1, 0.99 * 1.75 * 2 / 3), 1e-4, "one iteration");
}

TEST_F(NavigatorCollisionTest, IntoACornerBetweenTwoWalls) {
    scene.AddWallX(2, 5, 5);
    scene.AddWallZ(2, 5, 5);
    const Vector3f end = Move(Vector3f(0, 1, 0), Vector3f(3, 1, 3), 5);
    EXPECT_LE(end.x, 1.75f);
    EXPECT_LE(end.z, 1.75f);
    EXPECT_GT(end.x, 1.7f);
    EXPECT_GT(end.z, 1.7f);
    EXPECT_FLOAT_EQ(end.y, 1.0f);
}

TEST_F(NavigatorCollisionTest, TouchingAheadBlocksTouchingBehindDoesNot) {
    scene.AddWallX(2, 5, 5);
    const Vector3f touching(1.76f, 1, 0);
    ExpectNear(Move(touching, Vector3f(2.5f, 1, 0)), Vec(touching), 0, "blocked");
    EXPECT_EQ(navigator->GetContactFeature(), -1);
    ExpectNear(Move(touching, Vector3f(0, 1, 0)), Vec(0, 1, 0), 0, "moving away");
}

TEST_F(NavigatorCollisionTest, ATriangleWithAnIndexOutsideItsVerticesIsPassedOver) {
    // The wall's lower triangle names vertices the buffer does not have; the upper one stays.
    Geometry* wall = scene.AddWallX(2, 5, 5);
    int32_t* index = wall->GetIndices()->GetIndices();
    index[1] = 99;
    index[2] = -1;
    ExpectNear(navigator->CollideStep(Vector3f(0, 1, 0), Vector3f(3, 1, 0), scene.root),
               Vec(3, 1, 0), 0, "through the broken triangle");
    EXPECT_FALSE(navigator->HasCollided());
    ExpectNear(navigator->CollideStep(Vector3f(0, 4, 0), Vector3f(3, 4, 0), scene.root),
               Vec(0.99 * 1.75, 4, 0), 1e-5, "against the sound one");
    EXPECT_EQ(navigator->GetContactTriangle(), 1);
}

// A mesh changed between sweeps is met as it is now: a wall moved into the path after a
// sweep that passed it by, and triangles whose indices are swapped between two walls.
TEST_F(NavigatorCollisionTest, AChangedMeshIsMetAsItIsNow) {
    const Vector3f from(0, 1, 0), to(3, 1, 0);
    Geometry* wall = scene.AddWallX(10, 5, 5);
    ExpectNear(navigator->CollideStep(from, to, scene.root), Vec(to), 0, "the wall far off");
    VertexBuffer* vertices = wall->GetVertices();
    for (int i = 0; i < vertices->GetVertexQuantity(); ++i) vertices->Position3(i)[0] = 2.0f;
    wall->UpdateMS(false);
    scene.root->UpdateGS();
    ExpectNear(navigator->CollideStep(from, to, scene.root), Vec(0.99 * 1.75, 1, 0), 1e-5,
               "the wall moved into the path");

    // Triangles 0 and 1 at x = 3, 2 and 3 at x = 10; then the other way round.
    FixtureScene pair;
    const Vector3f a(3, 0, -5), b(3, 0, 5), c(3, 5, 5), d(3, 5, -5);
    const Vector3f shift(7, 0, 0);
    Geometry* walls = pair.Add(
        {a, b, c, a, c, d, a + shift, b + shift, c + shift, a + shift, c + shift, d + shift});
    const Vector3f far(4, 1, 0);
    ExpectNear(navigator->CollideStep(from, far, pair.root), Vec(0.99 * 2.75, 1, 0), 1e-5,
               "before the swap");
    EXPECT_LT(navigator->GetContactTriangle(), 2);
    int32_t* index = walls->GetIndices()->GetIndices();
    std::swap_ranges(index, index + 6, index + 6);
    ExpectNear(navigator->CollideStep(from, far, pair.root), Vec(0.99 * 2.75, 1, 0), 1e-5,
               "after the swap");
    EXPECT_TRUE(navigator->HasCollided());
    EXPECT_GE(navigator->GetContactTriangle(), 2);
}

TEST_F(NavigatorCollisionTest, ScaledModelSpaceGeometryMeetsLikeTheSameWorldTriangles) {
    // The same wall twice: in world space, and as half-size triangles scaled by 2 and moved.
    FixtureScene world;
    world.AddWallX(2, 5, 5);
    Transformation placement;
    placement.SetUniformScale(2.0f);
    placement.SetTranslate(Vector3f(1, 0, 0));
    scene.Add({Vector3f(0.5f, 0, -2.5f), Vector3f(0.5f, 0, 2.5f), Vector3f(0.5f, 2.5f, 2.5f),
               Vector3f(0.5f, 0, -2.5f), Vector3f(0.5f, 2.5f, 2.5f), Vector3f(0.5f, 2.5f, -2.5f)},
              placement);
    for (const Vector3f& to : {Vector3f(3, 1, 0), Vector3f(3, 1.5f, 2), Vector3f(4, 0.5f, -3)}) {
        const Vector3f inModel = Move(Vector3f(0, 1, 0), to);
        const Vector3f inWorld =
            navigator->MoveWithCollision(Vector3f(0, 1, 0), to, world.root, 3, -1.0f);
        ExpectNear(inModel, Vec(inWorld), 1e-4, "same contact");
    }
}

TEST_F(NavigatorCollisionTest, AnObstructedMoveIsFollowedByAFall) {
    scene.AddWallX(2, 5, 5);
    navigator->GetCamera()->SetLocation(Vector3f(0, 2.25f, 0));
    ASSERT_TRUE(navigator->SetGravity(true, GROUND, 9.8f, -1));  // eye height = radius: a sphere
    Vector3f end = Move(Vector3f(0, 2.25f, 0), Vector3f(3, 2.25f, 0));
    EXPECT_NEAR(end.y, 2.25f - 0.00049f, 1e-6);
    EXPECT_NEAR(end.x, 0.99f * 1.75f, 1e-5);
    end = Move(end, end + Vector3f(1, 0, 0));
    EXPECT_NEAR(end.y, 2.25f - 0.00049f - 0.5f * 9.8f * (0.0004f - 0.0001f), 1e-5);
    // A fall longer than the height left rests the sphere on the plane.
    const Vector3f low(0, 0.2505f, 0);
    end = navigator->MoveWithCollision(low, low + Vector3f(3, 0, 0), scene.root, 3, 100.0f);
    EXPECT_FLOAT_EQ(end.y, 0.25f);
    // A free move does not fall.
    end = Move(Vector3f(0, 2.25f, 3), Vector3f(1, 2.25f, 3));
    ExpectNear(end, Vec(1, 2.25, 3), 0, "unobstructed");
}

TEST_F(NavigatorCollisionTest, AJumpRisesToItsHeightAndLands) {
    scene.AddFloor(0, 10);
    Stand(0, 0);
    Tick();
    EXPECT_TRUE(navigator->IsLanded());
    const float ground = navigator->GetFootPoint().y;
    EXPECT_NEAR(ground, 0.25f, 1e-6);
    navigator->Jump();
    EXPECT_TRUE(navigator->IsAscending());
    float highest = ground;
    int ticks = 0;
    while (!navigator->IsLanded() && ticks < 200) {
        Tick();
        highest = std::max(highest, navigator->GetFootPoint().y);
        ++ticks;
    }
    EXPECT_TRUE(navigator->IsLanded());
    EXPECT_NEAR(highest - ground, navigator->GetJumpHeight(), 0.01);
    // About 2 v0 / g = 0.875 s of 25 ms ticks.
    EXPECT_NEAR(ticks, 35, 3);
    EXPECT_NEAR(navigator->GetFootPoint().y, ground, 0.01);
    EXPECT_NEAR(navigator->GetCamera()->GetLocation().y, navigator->GetFootPoint().y + 1.25f, 1e-5);
    EXPECT_EQ(navigator->GetFallTime(), 0.0f);
    EXPECT_EQ(navigator->GetInitialSpeed(), 0.0f);
}

TEST_F(NavigatorCollisionTest, AJumpUnderACeilingEndsAtTheCeiling) {
    scene.AddFloor(0, 10);
    scene.AddCeiling(2.0f, 10);
    Stand(0, 0);
    Tick();
    navigator->Jump();
    float highest = 0;
    for (int i = 0; i < 200 && !navigator->IsLanded(); ++i) {
        Tick();
        highest = std::max(highest, navigator->GetCamera()->GetLocation().y);
    }
    EXPECT_TRUE(navigator->IsLanded());
    EXPECT_LE(highest, 2.0f - 0.25f);
    EXPECT_GT(highest, 1.6f);
}

TEST_F(NavigatorCollisionTest, WalkingOffALedgeFallsToThePlane) {
    scene.AddFloor(1.0f, 1.0f);  // a platform 1 above the plane, x and z within 1
    Stand(0, 0, 1.0f);
    Tick();
    EXPECT_TRUE(navigator->IsLanded());
    EXPECT_NEAR(navigator->GetFootPoint().y, 1.25f, 1e-5);
    navigator->SetToolKeyState(walk, 0, true, true);  // forward: towards -z
    for (int i = 0; i < 14; ++i) Tick();
    EXPECT_LT(navigator->GetFootPoint().z, -1.2f);
    navigator->SetToolKeyState(walk, 0, true, false);
    for (int i = 0; i < 100 && !navigator->IsLanded(); ++i) Tick();
    EXPECT_TRUE(navigator->IsLanded());
    EXPECT_NEAR(navigator->GetFootPoint().y, 0.25f, 1e-5);
}

TEST_F(NavigatorCollisionTest, WalkingIntoAWallUnderGravityNeverSinks) {
    scene.AddFloor(0, 10);
    scene.AddWallZ(2.0f, 10, 3);  // ahead once the walker faces +z
    Stand(0, 0);
    Tick();
    // Face +z (the view direction is -D) and walk obliquely into the wall.
    navigator->GetCamera()->SetAxes(Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
    navigator->SetToolKeyState(walk, 0, true, true);
    navigator->SetToolKeyState(walk, 1, true, true);
    for (int i = 0; i < 40; ++i) Tick();
    const Vector3f foot = navigator->GetFootPoint();
    EXPECT_LE(foot.z, 2.0f - 0.25f);
    EXPECT_GT(foot.z, 1.6f);
    EXPECT_LT(foot.x, -2.0f);  // slid along the wall (R is -x)
    EXPECT_NEAR(foot.y, 0.25f, 1e-3);
}

TEST_F(NavigatorCollisionTest, CrouchingAndStandingUpUnderACeiling) {
    scene.AddFloor(0, 10);
    Stand(0, 0);
    Tick();
    for (int i = 0; i < 20; ++i) Tick(true);
    EXPECT_EQ(navigator->GetEyeHeight(), navigator->GetMinEyeHeight());
    EXPECT_NEAR(navigator->GetCamera()->GetLocation().y, 0.25f, 1e-5);
    // Rising again, the head meets a ceiling at 1.2: the eye stops 99% of the way.
    scene.AddCeiling(1.2f, 10);
    for (int i = 0; i < 40; ++i) Tick();
    EXPECT_TRUE(navigator->IsStandUpBlocked());
    const float eye = navigator->GetCamera()->GetLocation().y;
    EXPECT_LT(eye, 1.2f - 0.25f);
    EXPECT_GT(eye, 0.85f);
    EXPECT_LT(navigator->GetEyeHeight(), navigator->GetMaxEyeHeight());
    // Moving clears the block.
    navigator->SetToolKeyState(walk, 1, true, true);
    Tick();
    EXPECT_FALSE(navigator->IsStandUpBlocked());
}

TEST_F(NavigatorCollisionTest, AnEyeHeightAtTheRadiusWalksAsASphere) {
    scene.AddFloor(0, 10);
    navigator->GetCamera()->SetLocation(Vector3f(0, 0.25f, 0));
    ASSERT_TRUE(navigator->SetGravity(true, GROUND, 9.8f, 0.0f));
    EXPECT_EQ(navigator->GetEyeHeight(), navigator->GetMinEyeHeight());
    navigator->SetToolKeyState(walk, 0, true, true);
    for (int i = 0; i < 5; ++i) Tick(true);
    const Vector3f at = navigator->GetCamera()->GetLocation();
    EXPECT_TRUE(NavigationTest::IsFinite(at));
    EXPECT_NEAR(at.y, 0.25f, 1e-4);
    EXPECT_NEAR(at.z, -0.5f, 1e-4);
}

TEST_F(NavigatorCollisionTest, EachCollideStepStartsAfresh) {
    // The same wall triangle twice in a row: the second call does not pass over the triangle
    // the first one met.
    scene.AddWallX(2, 5, 5);
    for (float z : {0.0f, 0.1f}) {
        const Vector3f reached =
            navigator->CollideStep(Vector3f(0, 1, z), Vector3f(3, 1, z), scene.root);
        EXPECT_TRUE(navigator->HasCollided()) << z;
        EXPECT_NEAR(reached.x, 0.99f * 1.75f, 1e-5) << z;
    }
    // Fewer than one iteration counts as one.
    ExpectNear(Move(Vector3f(0, 1, 0), Vector3f(3, 1, 0), 0), Vec(0.99 * 1.75, 1, 0), 1e-5,
               "zero iterations");
}

TEST_F(NavigatorCollisionTest, TheCapsuleFindsWhatLiesBelowAndAboveItsMove) {
    // A downward move finds ground below the start's lower sphere; an upward one a ceiling
    // above the head: the search box covers the whole swept capsule.
    scene.AddFloor(-1.0f, 0.5f, 0.5f, 0.0f);
    scene.AddCeiling(3.0f, 1.0f);
    navigator->GetCamera()->SetLocation(Vector3f(0, 2, 0));
    ASSERT_TRUE(navigator->SetGravity(true, Plane3f(Vector3f(0, 1, 0), -10.0f), 9.8f, 1.5f));
    const Vector3f down =
        navigator->CollideStep(Vector3f(0, 0.5f, 0), Vector3f(0.5f, -1.5f, 0), scene.root);
    EXPECT_TRUE(navigator->HasCollided());
    EXPECT_GT(down.y, -0.75f - 1e-3f);
    EXPECT_LT(down.y, -0.7f);
    const Vector3f up =
        navigator->CollideStep(Vector3f(0, 0.25f, 0), Vector3f(0, 2.25f, 0), scene.root);
    EXPECT_TRUE(navigator->HasCollided());
    EXPECT_NEAR(up.y, 0.25f + 0.99f * 1.25f, 1e-5);
    EXPECT_EQ(navigator->GetContactPart(), SweepContact::PART_UPPER);
}

TEST_F(NavigatorCollisionTest, TheCapsuleMeetsWhatComesWithinItsRadiusBesideAndAhead) {
    // A capsule walks 1 unit along +x past strips of wall facing it: a strip whose nearest
    // point comes within the radius of the swept capsule stops the move, one just beyond the
    // radius (beside the move, or ahead of its end) lets it through.
    struct Case {
        float x, nearZ;  // the strip's plane, and its edge nearest the move's line
        bool met;
    };
    const float r = navigator->GetCollisionRadius();
    const Case cases[] = {
        {0.6f, r - 0.01f, true},   {0.6f, r + 0.01f, false},       {0.6f, -r + 0.01f, true},
        {0.6f, -r - 0.01f, false}, {1.0f + r - 0.01f, 0.0f, true}, {1.0f + r + 0.01f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " z " << c.nearZ);
        FixtureScene strip;
        // One unit wide on the far side of nearZ, facing -x, from the ground to above the head.
        const float farZ = c.nearZ >= 0.0f ? c.nearZ + 1.0f : c.nearZ - 1.0f;
        const float z0 = std::min(c.nearZ, farZ), z1 = std::max(c.nearZ, farZ);
        const Vector3f a(c.x, 0, z0), b(c.x, 0, z1), top(c.x, 3, z1), d(c.x, 3, z0);
        strip.Add({a, b, top, a, top, d});
        navigator->GetCamera()->SetLocation(Vector3f(0, 2, 0));
        ASSERT_TRUE(navigator->SetGravity(true, Plane3f(Vector3f(0, 1, 0), -10.0f), 9.8f, 1.5f));
        const Vector3f from(0, 0.5f, 0), to(1, 0.5f, 0);
        const Vector3f reached = navigator->CollideStep(from, to, strip.root);
        EXPECT_EQ(navigator->HasCollided(), c.met);
        if (c.met) {
            EXPECT_LT(reached.x, 1.0f);
        } else {
            ExpectNear(reached, Vec(to), 0, "through");
        }
    }
}

}  // namespace
}  // namespace QOR
