// Camera motion: tool steps (rotation about each axis mode, pan, pivot moves, zoom, key steps)
// against frames computed independently in double precision, and degenerate steps that must
// leave the camera finite and where it was.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "navigation/NavigationTestSupport.h"
#include "navigation/Navigator.h"

namespace QOR {
namespace {

using NavigationTest::ExpectNear;
using NavigationTest::Rotate;
using NavigationTest::TiltedFrame;
using NavigationTest::Vec;

// Drives a Navigator's tools with whole-number steps and compares the resulting camera axes,
// camera location and pivot with values worked out separately in double precision. The fixture
// supplies a tilted start frame, an eye point and a pivot, and the two table tests build a new
// navigator for each row, so that steps do not add up from row to row. Rotation and translation
// tools need their actions set up after they are added, or a step moves nothing. The remaining
// tests cover zoom, pivot moves, degenerate input and key-driven ticks.
constexpr double TOLERANCE = 2e-5;

// An empty initializer gives axis x with TM_NONE, and the tables use it for the slot that has to
// stay idle. TM_NONE idles the x axis but not AM_PIVOT, whose rows turn and move the camera with
// it.
struct Action {
    int axis = Navigator::AM_X;
    int transform = Navigator::TM_NONE;
    float speed = 1.0f;
};

class NavigatorMotionTest : public testing::Test {
protected:
    // Member initializers run first, so the navigator and its camera already exist when the body
    // places them. The expected values start from the same frame, location and pivot members.
    NavigatorMotionTest() {
        QOR::Test::EnsureFactories();
        frame.Apply(*navigator->GetCamera());
        navigator->GetCamera()->SetLocation(location.F());
        navigator->SetPivot(pivot.F(), false);
    }

    // Adds a tool without button, modifiers or keys and sets up both of its actions, so tests
    // reach it through UseTool with the returned index. Both actions share one key speed.
    int AddTool(int type, bool pivotFlag, int mode, const Action& a, const Action& b,
                float keySpeed = 1.0f) {
        const int tool =
            navigator->AddTool("tool", type, nullptr, pivotFlag, mode, false, -1, 0, "");
        navigator->SetupTool(tool, 0, a.axis, a.transform, a.speed, -1, -1, keySpeed);
        navigator->SetupTool(tool, 1, b.axis, b.transform, b.speed, -1, -1, keySpeed);
        return tool;
    }

    // Asks the navigator on each call, since some tests replace it; a reference kept from before
    // would belong to the old navigator's camera.
    Camera& camera() { return *navigator->GetCamera(); }

    ObjectPointer<Navigator> navigator = new Navigator(nullptr, true, false, 0);
    TiltedFrame frame;
    // From here the pivot lies at an offset of (-0.3, -0.6, -4.0), a distance of sqrt(16.45),
    // about 4.056, which the pivot cases below depend on.
    Vec location{0.5, 1.0, 3.0};
    Vec pivot{0.2, 0.4, -1.0};
};

// One rotation of the tool: which of the seven slots (pivot, world x/y/z, local x/y/z) it
// fills, about which axis, by which angle.
struct Turn {
    Vec axis;
    // The rows expect step * speed * 0.01, so -20 steps at speed 2 give -0.4.
    double angle;
};

struct RotationCase {
    const char* name;
    int mode;
    bool pivotFlag;
    Action a, b;
    int stepA, stepB;
    // When set, the key speed joins the product: the key step row expects 1 * -0.1 * 10 * 0.01 =
    // -0.01.
    bool keyStep;
    float keySpeed;
    // The expected turns in the order they act on a vector (the rightmost factor first).
    std::vector<Turn> (*turns)(const TiltedFrame& f, const Vec& location, const Vec& pivot);
};

Vec WorldY() { return {0, 1, 0}; }

// The expected turns are captureless lambdas, which is what lets them convert to plain function
// pointers; anything they need has to come in as a parameter.
const RotationCase ROTATIONS[] = {
    {"world y",
     Navigator::NM_ICON,
     false,
     {Navigator::AM_Y, Navigator::TM_WORLD, 1},
     {},
     10,
     0,
     false,
     1,
     [](const TiltedFrame&, const Vec&, const Vec&) {
         return std::vector<Turn>{{WorldY(), 0.1}};
     }},
    {"local x with speed",
     Navigator::NM_ICON,
     false,
     {},
     {Navigator::AM_X, Navigator::TM_LOCAL, 2},
     0,
     -20,
     false,
     1,
     [](const TiltedFrame& f, const Vec&, const Vec&) {
         return std::vector<Turn>{{f.r, -0.4}};
     }},
    {"local z (bank)",
     Navigator::NM_ICON,
     false,
     {Navigator::AM_Z, Navigator::TM_LOCAL, 1},
     {},
     7,
     0,
     false,
     1,
     [](const TiltedFrame& f, const Vec&, const Vec&) {
         return std::vector<Turn>{{f.d, 0.07}};
     }},
    {"world y then local x",
     Navigator::NM_ICON,
     false,
     {Navigator::AM_Y, Navigator::TM_WORLD, 1},
     {Navigator::AM_X, Navigator::TM_LOCAL, 1},
     30,
     15,
     false,
     1,
     [](const TiltedFrame& f, const Vec&, const Vec&) {
         // A = Rw[y] * Rl[x]: the local turn acts first.
         return std::vector<Turn>{{f.r, 0.15}, {WorldY(), 0.3}};
     }},
    {"both actions world y: only A",
     Navigator::NM_ICON,
     false,
     {Navigator::AM_Y, Navigator::TM_WORLD, 1},
     {Navigator::AM_Y, Navigator::TM_WORLD, 1},
     10,
     40,
     false,
     1,
     [](const TiltedFrame&, const Vec&, const Vec&) {
         // Both actions would fill the same slot. The first one counts, giving 10 * 0.01 = 0.1;
         // adding them would give 0.5.
         return std::vector<Turn>{{WorldY(), 0.1}};
     }},
    {"projected xz about x",
     Navigator::NM_ICON,
     false,
     {Navigator::AM_X, Navigator::TM_PROJ_XZ, 1},
     {},
     25,
     0,
     false,
     1,
     [](const TiltedFrame& f, const Vec&, const Vec&) {
         return std::vector<Turn>{{Vec(f.r.x, 0, f.r.z).Unit(), 0.25}};
     }},
    {"projected onto the gravity plane about z",
     Navigator::NM_ICON,
     false,
     {Navigator::AM_Z, Navigator::TM_PROJ, 1},
     {},
     25,
     0,
     false,
     1,
     [](const TiltedFrame& f, const Vec&, const Vec&) {
         // The row sets no gravity plane of its own, and the expected axis drops y, as for a level
         // plane.
         return std::vector<Turn>{{Vec(f.d.x, 0, f.d.z).Unit(), 0.25}};
     }},
    {"about the pivot line",
     Navigator::NM_ICON,
     false,
     {Navigator::AM_PIVOT, Navigator::TM_NONE, 1},
     {},
     -12,
     0,
     false,
     1,
     [](const TiltedFrame&, const Vec& location, const Vec& pivot) {
         return std::vector<Turn>{{(pivot - location).Unit(), -0.12}};
     }},
    {"key step with key speed",
     Navigator::NM_FPS,
     false,
     {Navigator::AM_Y, Navigator::TM_WORLD, -0.1f},
     {},
     1,
     0,
     true,
     10,
     [](const TiltedFrame&, const Vec&, const Vec&) {
         return std::vector<Turn>{{WorldY(), -0.01}};
     }},
    {"orbit the pivot in NM_ICON",
     Navigator::NM_ICON,
     true,
     {Navigator::AM_Y, Navigator::TM_WORLD, 1},
     {Navigator::AM_X, Navigator::TM_LOCAL, 1},
     20,
     -10,
     false,
     1,
     [](const TiltedFrame& f, const Vec&, const Vec&) {
         // The turn about the right axis acts first with -10 * 0.01 = -0.1, then 20 * 0.01 = 0.2
         // about y. Swapping them gives another frame, since rotations about different axes do not
         // commute in general.
         return std::vector<Turn>{{f.r, -0.1}, {WorldY(), 0.2}};
     }},
    {"pivot re-placed in NM_FPS",
     Navigator::NM_FPS,
     true,
     {Navigator::AM_Y, Navigator::TM_WORLD, 1},
     {},
     20,
     0,
     false,
     1,
     [](const TiltedFrame&, const Vec&, const Vec&) {
         return std::vector<Turn>{{WorldY(), 0.2}};
     }},
};

TEST_F(NavigatorMotionTest, RotationStepsTurnTheFrameAsComputedIndependently) {
    for (const RotationCase& c : ROTATIONS) {
        SCOPED_TRACE(c.name);
        // A fresh navigator drops the previous row's tool and turn; the expected values start from
        // the fixture's frame and would not fit a camera already turned.
        navigator = new Navigator(nullptr, true, false, 0);
        frame.Apply(camera());
        camera().SetLocation(location.F());
        navigator->SetPivot(pivot.F(), false);
        const int tool = AddTool(Navigator::TT_ROTATE, c.pivotFlag, c.mode, c.a, c.b, c.keySpeed);
        navigator->UseTool(tool, c.stepA, c.stepB, c.keyStep, nullptr, 1.0f);

        auto turn = [&](Vec v) {
            for (const Turn& t : c.turns(frame, location, pivot)) v = Rotate(v, t.axis, t.angle);
            return v;
        };
        ExpectNear(camera().GetRVector(), turn(frame.r), TOLERANCE, "R");
        ExpectNear(camera().GetUVector(), turn(frame.u), TOLERANCE, "U");
        ExpectNear(camera().GetDVector(), turn(frame.d), TOLERANCE, "D");
        Vec expectedLocation = location, expectedPivot = pivot;
        if (c.pivotFlag && c.mode == Navigator::NM_FPS) {
            // In NM_FPS the eye stays and the pivot is put on the line of sight at its old
            // distance, about 4.056. The line is taken from frame.d, the axis before the turn, not
            // the turned one.
            expectedPivot = location - frame.d * (pivot - location).Length();
        } else if (c.pivotFlag) {
            // Orbiting keeps the pivot and swings the eye: the vector from eye to pivot turns with
            // the frame, and subtracting it from the pivot gives the new eye.
            expectedLocation = pivot - turn(pivot - location);
        }
        ExpectNear(camera().GetLocation(), expectedLocation, TOLERANCE, "location");
        ExpectNear(navigator->GetPivot(), expectedPivot, TOLERANCE, "pivot");
    }
}

TEST_F(NavigatorMotionTest, OrbitKeepsTheDistanceToThePivot) {
    const int tool = AddTool(Navigator::TT_ROTATE, true, Navigator::NM_ICON,
                             {Navigator::AM_Y, Navigator::TM_WORLD, 1},
                             {Navigator::AM_X, Navigator::TM_LOCAL, 1});
    const double before = (Vec(navigator->GetPivot()) - Vec(camera().GetLocation())).Length();
    for (int i = 0; i < 50; ++i) navigator->UseTool(tool, 37, -23, false, nullptr, 1.0f);
    const double after = (Vec(navigator->GetPivot()) - Vec(camera().GetLocation())).Length();
    // Wider than TOLERANCE, because float rounding from 50 steps can add up.
    EXPECT_NEAR(after, before, 1e-4);
    // The frame stays orthonormal.
    const Vec r(camera().GetRVector()), u(camera().GetUVector()), d(camera().GetDVector());
    EXPECT_NEAR(r.Dot(u), 0.0, 1e-5);
    EXPECT_NEAR(r.Cross(u).Dot(d), 1.0, 1e-5);
}

struct TranslationCase {
    const char* name;
    bool pivotFlag;
    Action a, b;
    int stepA, stepB;
    // Multiplies the move on top of step and speed: 10 * 1 * 0.01 * 2.5 = 0.25 in the step scale
    // row.
    float scale;
    Vec (*delta)(const TiltedFrame& f, const Vec& location, const Vec& pivot);
};

// Moves along x, y or z expect step * speed * 0.01 * scale, so 30 steps give 0.3 and 10 steps at
// speed -1 give -0.1. Moves along AM_PIVOT depend on the distance to the pivot as well.
const TranslationCase TRANSLATIONS[] = {
    {"pan local x and y",
     false,
     {Navigator::AM_X, Navigator::TM_LOCAL, 1},
     {Navigator::AM_Y, Navigator::TM_LOCAL, -1},
     30,
     10,
     1,
     [](const TiltedFrame& f, const Vec&, const Vec&) { return f.r * 0.3 + f.u * -0.1; }},
    {"local z goes along the view direction",
     true,
     {Navigator::AM_Z, Navigator::TM_LOCAL, 10},
     {},
     1,
     0,
     1,
     [](const TiltedFrame& f, const Vec&, const Vec&) { return f.d * -0.1; }},
    {"world z",
     false,
     {Navigator::AM_Z, Navigator::TM_WORLD, 1},
     {},
     -50,
     0,
     1,
     [](const TiltedFrame&, const Vec&, const Vec&) { return Vec(0, 0, -0.5); }},
    {"projected xz goes along D flattened",
     false,
     {Navigator::AM_Z, Navigator::TM_PROJ_XZ, 1},
     {},
     20,
     0,
     1,
     [](const TiltedFrame& f, const Vec&, const Vec&) {
         // The projected z axis points along +D, while TM_LOCAL z goes along -D, so the same
         // positive step moves the opposite way. Changing a tool from one to the other needs its
         // speed negated to keep its direction.
         return Vec(f.d.x, 0, f.d.z).Unit() * 0.2;
     }},
    {"projected yz of R",
     false,
     {Navigator::AM_X, Navigator::TM_PROJ_YZ, 1},
     {},
     20,
     0,
     1,
     [](const TiltedFrame& f, const Vec&, const Vec&) {
         return Vec(0, f.r.y, f.r.z).Unit() * 0.2;
     }},
    {"step scale",
     false,
     {Navigator::AM_X, Navigator::TM_WORLD, 1},
     {},
     10,
     0,
     2.5f,
     [](const TiltedFrame&, const Vec&, const Vec&) { return Vec(0.25, 0, 0); }},
    {"towards the pivot",
     false,
     {Navigator::AM_PIVOT, Navigator::TM_NONE, 1},
     {},
     50,
     0,
     1,
     [](const TiltedFrame&, const Vec& l, const Vec& p) {
         const Vec d = p - l;
         // A step covers a tenth of the distance per unit: 50 * 0.01 * 4.056 * 0.1 is about 0.203.
         // By that rule 2000 steps would cover twice the distance, so the next two rows expect a
         // limit of 0.51 of it in either direction.
         return d.Unit() * (0.5 * d.Length() * 0.1);
     }},
    {"never past the pivot: 51% of the distance",
     false,
     {Navigator::AM_PIVOT, Navigator::TM_NONE, 1},
     {},
     2000,
     0,
     1,
     [](const TiltedFrame&, const Vec& l, const Vec& p) { return (p - l) * 0.51; }},
    {"away from the pivot",
     false,
     {Navigator::AM_PIVOT, Navigator::TM_NONE, 1},
     {},
     -2000,
     0,
     1,
     [](const TiltedFrame&, const Vec& l, const Vec& p) { return (p - l) * -0.51; }},
};

TEST_F(NavigatorMotionTest, TranslationStepsMoveAsComputedIndependently) {
    for (const TranslationCase& c : TRANSLATIONS) {
        SCOPED_TRACE(c.name);
        navigator = new Navigator(nullptr, true, false, 0);
        frame.Apply(camera());
        camera().SetLocation(location.F());
        navigator->SetPivot(pivot.F(), false);
        const int tool =
            AddTool(Navigator::TT_TRANSLATE, c.pivotFlag, Navigator::NM_ICON, c.a, c.b);
        navigator->UseTool(tool, c.stepA, c.stepB, false, nullptr, c.scale);
        const Vec delta = c.delta(frame, location, pivot);
        ExpectNear(camera().GetLocation(), location + delta, TOLERANCE, "location");
        ExpectNear(navigator->GetPivot(), c.pivotFlag ? pivot + delta : pivot, TOLERANCE, "pivot");
        ExpectNear(camera().GetDVector(), frame.d, 1e-6, "D unchanged");
    }
}

// With eye and pivot in one place there is no line between them to follow, so the two directions
// differ: forward is refused, while backward still has to get the camera away from the pivot.
TEST_F(NavigatorMotionTest, PivotAxisTranslationFromThePivotItself) {
    navigator->SetPivot(location.F(), false);
    const int tool = AddTool(Navigator::TT_TRANSLATE, false, Navigator::NM_ICON,
                             {Navigator::AM_PIVOT, Navigator::TM_NONE, 1}, {});
    navigator->UseTool(tool, 10, 0, false, nullptr, 1.0f);
    ExpectNear(camera().GetLocation(), location, 0.0, "a forward step does nothing");
    navigator->UseTool(tool, -10, 0, false, nullptr, 1.0f);
    // Backwards along the view direction (-D).
    const Vec moved = Vec(camera().GetLocation()) - location;
    EXPECT_GT(moved.Length(), 0.0);
    // D points behind the viewer, so moving back gives a dot product of +1; a forward move would
    // give -1.
    EXPECT_NEAR(moved.Unit().Dot(frame.d), 1.0, 1e-4);
}

TEST_F(NavigatorMotionTest, ZoomAndPivotMoves) {
    // Portrait or square perspective: the vertical field of view grows by v * fov * 0.001.
    const int zoom =
        navigator->AddTool("zoom", Navigator::TT_ZOOM, nullptr, false, 0, false, -1, 0, "");
    // Starting from 60 degrees, 60 + 100 * 60 * 0.001 = 66. The second step value of 999 has no
    // effect on the expected result.
    navigator->UseTool(zoom, 100, 999, false, nullptr, 1.0f);
    float fov, aspect, dMin, dMax;
    // ASSERT rather than EXPECT: fov has no initial value, and the test must not go on to compare
    // it if the call reports failure.
    ASSERT_TRUE(camera().GetFrustum(fov, aspect, dMin, dMax));
    EXPECT_NEAR(fov, 66.0, 1e-3);
    navigator->UseTool(zoom, 100000, 0, false, nullptr, 1.0f);
    ASSERT_TRUE(camera().GetFrustum(fov, aspect, dMin, dMax));
    EXPECT_FLOAT_EQ(fov, 179.0f);

    // Landscape: the zoom angle is clamped before and the field of view after converting.
    camera().SetFrustum(60.0f, 2.0f, 0.1f, 10.0f);
    navigator->SetZoomFov(170.0f, true);
    // 170 + 500 * 170 * 0.001 = 255, which is held to 179.
    navigator->UseTool(zoom, 500, 0, false, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(navigator->GetZoomFov(), 179.0f);
    ASSERT_TRUE(camera().GetFrustum(fov, aspect, dMin, dMax));
    // The zoom angle is the horizontal one here. Dividing the tangent of its half by the aspect of
    // 2 gives the vertical angle, about 178 degrees.
    const double expected = 2.0 * std::atan(std::tan(179.0 / 2 * M_PI / 180) / 2.0) * 180 / M_PI;
    EXPECT_NEAR(fov, expected, 1e-3);
    navigator->SetZoomFov(40.0f, true);
    navigator->UseTool(zoom, -100, 0, false, nullptr, 1.0f);
    EXPECT_NEAR(navigator->GetZoomFov(), 36.0, 1e-4);

    // Moving the pivot slides it along the line of sight by a fraction of its distance.
    const int pivotTool =
        navigator->AddTool("pivot", Navigator::TT_MOVE_PIVOT, nullptr, false, 0, false, -1, 0, "");
    const Vec before(navigator->GetPivot());
    const Vec eye(camera().GetLocation());
    // 200 * 0.001 = 0.2 of the distance, away from the eye: about 4.056 grows to 4.867.
    navigator->UseTool(pivotTool, 200, 0, false, nullptr, 1.0f);
    ExpectNear(navigator->GetPivot(), before + (before - eye) * 0.2, TOLERANCE, "pivot moved");
}

TEST_F(NavigatorMotionTest, OrthographicZoomChangesTheWiderPair) {
    ObjectPointer<Camera> ortho = new Camera(false);
    ortho->SetFrustumExtents(-4.0f, 4.0f, -2.0f, 2.0f, -5.0f, 5.0f);
    // Not fixed, so the navigator steers this very camera and the test can read the result from
    // ortho.
    navigator = new Navigator(ortho, false, false, 0);
    const int zoom =
        navigator->AddTool("zoom", Navigator::TT_ZOOM, nullptr, false, 0, false, -1, 0, "");
    // 4 - 100 * 4 * 0.001 = 3.6. A positive step narrows the extents here, while it widens the
    // perspective field of view.
    navigator->UseTool(zoom, 100, 0, false, nullptr, 1.0f);
    float rMin, rMax, uMin, uMax, dMin, dMax;
    ortho->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    EXPECT_FLOAT_EQ(rMin, -3.6f);
    EXPECT_FLOAT_EQ(rMax, 3.6f);
    EXPECT_FLOAT_EQ(uMax, 2.0f);
    // Never through zero.
    navigator->UseTool(zoom, 100000, 0, false, nullptr, 1.0f);
    ortho->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    // 3.6 - 360 would turn the extents inside out; they stop at FLT_EPSILON, which keeps rMin
    // below rMax.
    EXPECT_FLOAT_EQ(rMin, -FLT_EPSILON);
    EXPECT_FLOAT_EQ(rMax, FLT_EPSILON);
}

TEST_F(NavigatorMotionTest, DegenerateStepsLeaveTheCameraWhereItWas) {
    const int rotate = AddTool(Navigator::TT_ROTATE, true, Navigator::NM_ICON,
                               {Navigator::AM_PIVOT, Navigator::TM_NONE, 1}, {});
    const int unset = AddTool(Navigator::TT_TRANSLATE, false, Navigator::NM_ICON, {}, {});
    const int pan = AddTool(Navigator::TT_TRANSLATE, false, Navigator::NM_ICON,
                            {Navigator::AM_X, Navigator::TM_LOCAL, 1}, {});
    // The pivot on the camera: no axis to turn about.
    navigator->SetPivot(location.F(), false);
    navigator->UseTool(rotate, 40, 0, false, nullptr, 1.0f);
    navigator->UseTool(unset, 40, 40, false, nullptr, 1.0f);  // actions not set up
    navigator->UseTool(pan, 0, 0, false, nullptr, 1.0f);      // zero-length move
    navigator->UseTool(99, 40, 40, false, nullptr, 1.0f);     // no such tool
    ExpectNear(camera().GetLocation(), location, 0.0, "location");
    ExpectNear(camera().GetDVector(), frame.d, 1e-6, "D");

    // Axes that are not orthonormal come out orthonormal and finite from a rotation.
    camera().SetAxes(Vector3f(0, 0, 2), Vector3f(0.3f, 1, 0), Vector3f(0, 0, 0));
    // The axes set above have a D of length 2, a U of length about 1.044 and an R of zero, so the
    // turn has to build a proper frame as well as rotate it.
    const int turn = AddTool(Navigator::TT_ROTATE, false, Navigator::NM_ICON,
                             {Navigator::AM_Y, Navigator::TM_LOCAL, 1}, {});
    navigator->UseTool(turn, 10, 0, false, nullptr, 1.0f);
    const Vec r(camera().GetRVector()), u(camera().GetUVector()), d(camera().GetDVector());
    // A comparison with NaN fails, so these length checks also prove that the axes are finite.
    EXPECT_NEAR(r.Length(), 1.0, 1e-5);
    EXPECT_NEAR(u.Length(), 1.0, 1e-5);
    EXPECT_NEAR(d.Length(), 1.0, 1e-5);
    EXPECT_NEAR(r.Dot(u), 0.0, 1e-5);
    ExpectNear(camera().GetLocation(), location, 0.0, "location after the repair");
    // A view direction that is not a number moves nothing.
    const int forward = AddTool(Navigator::TT_TRANSLATE, false, Navigator::NM_ICON,
                                {Navigator::AM_Z, Navigator::TM_LOCAL, 1}, {});
    const float nan = std::nanf("");
    camera().SetAxes(Vector3f(nan, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    // The move would be a multiple of D and so carry its NaN into the location, where adding later
    // moves could not remove it.
    navigator->UseTool(forward, 10, 0, false, nullptr, 1.0f);
    ExpectNear(camera().GetLocation(), location, 0.0, "no NaN move");
}

TEST_F(NavigatorMotionTest, HeldKeysDriveTheirToolsEachTick) {
    const int walk = navigator->AddTool("walk", Navigator::TT_TRANSLATE, nullptr, true,
                                        Navigator::NM_FPS, false, -1, 0, "");
    // One walking step is 10 * 1 * 0.01 = 0.1, along -D for w and along +D for s.
    navigator->SetupTool(walk, 0, Navigator::AM_Z, Navigator::TM_LOCAL, 10, 'w', 's', 1);
    const int look = navigator->AddTool("look", Navigator::TT_ROTATE, nullptr, false,
                                        Navigator::NM_FPS, true, -1, 0, "");
    navigator->SetupTool(look, 0, Navigator::AM_Y, Navigator::TM_WORLD, -0.1f, 0xA7, 0xA5, 10);

    // Nothing held: nothing changes.
    EXPECT_FALSE(navigator->UseActiveKeyTools(Navigator::NM_FPS, false, false, nullptr, -1));

    // Both keys held: the positive one wins; fast walks three steps.
    navigator->SetToolKeyState(walk, 0, false, true);
    navigator->SetToolKeyState(walk, 0, true, true);
    // The second argument selects the fast step: 3 * 0.1 = 0.3.
    EXPECT_TRUE(navigator->UseActiveKeyTools(Navigator::NM_FPS, true, false, nullptr, -1));
    ExpectNear(camera().GetLocation(), location - frame.d * 0.3, TOLERANCE, "walked fast");
    ExpectNear(navigator->GetPivot(), pivot - frame.d * 0.3, TOLERANCE, "pivot follows");

    // A rotation alone changes the view without moving: the tick still reports a change.
    navigator->SetToolKeyState(walk, 0, true, false);
    navigator->SetToolKeyState(look, 0, true, true);
    const Vec at(camera().GetLocation());
    EXPECT_TRUE(navigator->UseActiveKeyTools(Navigator::NM_FPS, false, false, nullptr, -1));
    ExpectNear(camera().GetDVector(), Rotate(frame.d, WorldY(), -0.01), TOLERANCE, "looked");
    ExpectNear(camera().GetLocation(), at, 0.0, "stood still");

    // Elapsed time scales the step: 50 ms is two 25 ms steps (collision off: one fixed step).
    navigator->SetToolKeyState(look, 0, true, false);
    navigator->SetToolKeyState(walk, 0, true, true);
    navigator->UseActiveKeyTools(Navigator::NM_FPS, false, false, nullptr, 50.0f);
    // Uses the current D, since the look step has turned it by then. At 50 ms the move is still
    // 0.1, not 0.2.
    ExpectNear(camera().GetLocation(), at - Vec(camera().GetDVector()) * 0.1, TOLERANCE,
               "one fixed step without collision");
}

}  // namespace
}  // namespace QOR
