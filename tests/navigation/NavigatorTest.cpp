// The navigator model: its own camera, bindings and modes, key names, gravity settings, the
// frustum fitting and the axis map.
#include <gtest/gtest.h>

#include <cfloat>
#include <deque>

#include "graphics/Image.h"
#include "navigation/NavigationTestSupport.h"
#include "navigation/Navigator.h"
#include "support/StyleTestSupport.h"
#include "ui/Icon.h"

namespace QOR {
namespace {

// Checks the state a Navigator holds apart from tool steps by calling it directly and reading the
// values back. Every test starts with a fresh perspective navigator that has made its own camera,
// and tests that need a fixed or orthographic camera build more of them. Tools come first where
// modes, keys or gravity are tested, because collision depends on a walking tool, gravity depends
// on collision, and gravity then rewrites the settings of the key tools. Mode icons are static, so
// the test that sets one has to clear it again.
class NavigatorTest : public testing::Test {
protected:
    NavigatorTest() { QOR::Test::EnsureFactories(); }
    ObjectPointer<Navigator> navigator = new Navigator(nullptr, true, false, 0);
};

TEST_F(NavigatorTest, ANavigatorWithoutCameraMakesItsOwn) {
    Camera* camera = navigator->GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->Perspective);
    EXPECT_EQ(camera->GetLocation().y, 1.0f);
    EXPECT_EQ(camera->GetLocation().z, 3.0f);
    float fov, aspect, dMin, dMax;
    ASSERT_TRUE(camera->GetFrustum(fov, aspect, dMin, dMax));
    EXPECT_FLOAT_EQ(fov, 60.0f);
    EXPECT_FLOAT_EQ(aspect, 1.0f);
    EXPECT_FLOAT_EQ(dMin, 0.01f);
    EXPECT_FLOAT_EQ(dMax, 10.0f);
    EXPECT_FLOAT_EQ(navigator->GetZoomFov(), 60.0f);
    EXPECT_EQ(navigator->GetCameraCheckpoint().Location.z, 3.0f);
    EXPECT_EQ(navigator->GetGlobalScale(), 1.0f);
    // NM_ICON is supported even with no tools added, while NM_FPS needs one.
    EXPECT_TRUE(navigator->SupportsNavigationMode(Navigator::NM_ICON));
    EXPECT_FALSE(navigator->SupportsNavigationMode(Navigator::NM_FPS));
    for (int mode = 0; mode < 4; ++mode) EXPECT_EQ(navigator->GetWheelTool(mode), -1);

    ObjectPointer<Navigator> ortho = new Navigator(nullptr, false, false, 0);
    float rMin, rMax, uMin, uMax;
    ortho->GetCamera()->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    EXPECT_EQ(rMax, 5.0f);
    EXPECT_EQ(dMin, -5.0f);
    // An orthographic camera has no field of view, so the zoom angle reads 0.
    EXPECT_EQ(ortho->GetZoomFov(), 0.0f);
}

// With the fixed flag the navigator starts from a copy of the camera, so that steering does not
// disturb the one it was given.
TEST_F(NavigatorTest, AFixedNavigatorSteersACopy) {
    ObjectPointer<Camera> fixed = QOR::Test::MakeCamera(Vector3f(1, 2, 3), Vector3f(0, 0, 0));
    ObjectPointer<Navigator> steered = new Navigator(fixed, true, true, 7);
    EXPECT_EQ(steered->GetFixedCamera(), fixed.Get());
    EXPECT_NE(steered->GetCamera(), fixed.Get());
    EXPECT_EQ(steered->GetTag(), 7);
    EXPECT_EQ(steered->GetCamera()->GetLocation().x, 1.0f);
    EXPECT_EQ(steered->GetCamera()->GetDVector().z, fixed->GetDVector().z);
}

// Tools are looked up by mode together with button, modifiers or key; a lookup that finds nothing
// gives -1 or false.
TEST_F(NavigatorTest, ButtonsKeysAndTrackingSelectTools) {
    // Marked as tracking but bound to button 1, and not reported as the tracking tool below; walk,
    // with button -1, is.
    const int icon = navigator->AddTool("i", 0, nullptr, false, Navigator::NM_ICON, true, 1, 0, "");
    const int any =
        navigator->AddTool("any", 0, nullptr, false, Navigator::NM_USER, false, 1, 0, "");
    const int alt = navigator->AddTool("alt", 0, nullptr, false, Navigator::NM_FPS, false, 1,
                                       Navigator::KEY_ALT, "");
    const int walk =
        navigator->AddTool("walk", 1, nullptr, false, Navigator::NM_FPS, true, -1, 0, "");
    // Sets up action 1 and leaves action 0 alone, so the key lookup below has to return the right
    // action index, not just the tool.
    navigator->SetupTool(walk, 1, Navigator::AM_Z, Navigator::TM_LOCAL, 10, 'w', 's', 1);
    EXPECT_EQ(navigator->GetTrackingTool(Navigator::NM_ICON), -1) << icon;
    EXPECT_EQ(navigator->GetTrackingTool(Navigator::NM_FPS), walk);
    EXPECT_TRUE(navigator->SupportsNavigationMode(Navigator::NM_FPS));
    EXPECT_TRUE(navigator->SupportsNavigationMode(Navigator::NM_USER));
    EXPECT_FALSE(navigator->SupportsNavigationMode(Navigator::NM_BLACKBOARD));
    EXPECT_TRUE(navigator->ModeHasKeys(Navigator::NM_FPS));

    // Modifiers 0 answer every state; others only their own four bits (other bits ignored).
    struct {
        int mode, modifiers, expected;
    } const shortcuts[] = {
        {Navigator::NM_USER, 0, any},
        {Navigator::NM_USER, Navigator::KEY_SHIFT | Navigator::KEY_ALT, any},
        {Navigator::NM_FPS, Navigator::KEY_ALT, alt},
        {Navigator::NM_FPS, Navigator::KEY_ALT | 0x100, alt},
        {Navigator::NM_FPS, Navigator::KEY_ALT | Navigator::KEY_SHIFT, -1},
        {Navigator::NM_FPS, 0, -1},
    };
    for (const auto& s : shortcuts) {
        EXPECT_EQ(navigator->HasButtonShortcut(s.mode, 1, s.modifiers), s.expected) << s.modifiers;
    }
    EXPECT_EQ(navigator->HasButtonShortcut(Navigator::NM_USER, 2, 0), -1);
    EXPECT_TRUE(navigator->HasButton(1, alt));
    EXPECT_FALSE(navigator->HasButton(1, walk));

    int tool = -1, action = -1;
    bool positive = false;
    // The s key is the negative key of the action, so positive comes back false.
    EXPECT_TRUE(navigator->HasKeyBinding('s', Navigator::NM_FPS, tool, action, positive));
    EXPECT_EQ(tool, walk);
    EXPECT_EQ(action, 1);
    EXPECT_FALSE(positive);
    // Upper case W finds w only with keyboard navigation in the mode.
    EXPECT_FALSE(navigator->HasKeyBinding('W', Navigator::NM_FPS, tool, action, positive));
    navigator->SetKeyNavigation(Navigator::NM_FPS, true);
    EXPECT_TRUE(navigator->HasKeyBinding('W', Navigator::NM_FPS, tool, action, positive));
    EXPECT_TRUE(positive);
    // The key is bound, but to a tool of NM_FPS, so another mode does not find it.
    EXPECT_FALSE(navigator->HasKeyBinding('w', Navigator::NM_USER, tool, action, positive));

    // Pressing one key of an action releases the other.
    navigator->SetToolKeyState(walk, 1, false, true);
    navigator->SetToolKeyState(walk, 1, true, true);
    EXPECT_TRUE(navigator->GetTool(walk)->PositiveDown[1]);
    EXPECT_FALSE(navigator->GetTool(walk)->NegativeDown[1]);
    navigator->SetToolKeyState(walk, 7, true, true);  // no such action: nothing
    navigator->SetToolKeyState(42, 0, true, true);    // no such tool: nothing

    std::deque<std::pair<int32_t, int32_t>> keys;
    navigator->CollectKeyBindings(keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], std::make_pair(int32_t('s'), int32_t(1)));
    EXPECT_EQ(keys[1], std::make_pair(int32_t('w'), int32_t(1)));
}

TEST_F(NavigatorTest, KeyNamesAndModeFlags) {
    // The codes are not plain ASCII: 32 is ALT rather than a space. A lower case letter comes back
    // in upper case, and a code without a name as eight digits, such as 5 as 00000005.
    struct {
        int32_t code;
        const char* name;
    } const names[] = {{97, "A"},    {0xA6, "UP"},    {32, "ALT"},         {64, "CMD"},
                       {8, "CTRL"},  {4, "SHIFT"},    {0xA2, "PAGE DOWN"}, {240, "F1"},
                       {251, "F12"}, {5, "00000005"}, {0x9B, "ESC"},       {'7', "7"}};
    for (const auto& n : names) EXPECT_EQ(Navigator::GetKeyName(n.code), n.name) << n.code;

    navigator->SetIconToolsVisibility(Navigator::NM_ALL, false);
    for (int mode = 0; mode < 4; ++mode) EXPECT_FALSE(navigator->GetIconToolsVisibility(mode));
    navigator->SetIconToolsVisibility(9, true);  // out of range: nothing
    EXPECT_FALSE(navigator->GetIconToolsVisibility(0));
    navigator->SetKeyNavigation(-1, true);
    // This is the one call here that names NM_USER, and both keyboard navigation and gravity are
    // expected on in that mode afterwards. The call with -1 above must leave NM_ICON off.
    navigator->SetKeyGravity(Navigator::NM_USER, true);
    EXPECT_TRUE(navigator->IsKeyNavigationEnabled(Navigator::NM_USER));
    EXPECT_FALSE(navigator->IsKeyNavigationEnabled(Navigator::NM_ICON));
    EXPECT_TRUE(navigator->IsGravityMode(Navigator::NM_USER));
    EXPECT_FALSE(navigator->IsGravityMode(Navigator::NM_FPS));

    ObjectPointer<Icon> icon = new Icon;
    Navigator::SetNavigationModeIcon(2, icon);
    Navigator::SetNavigationModeIcon(4, icon);
    EXPECT_EQ(Navigator::GetNavigationModeIcon(2), icon.Get());
    EXPECT_EQ(Navigator::GetNavigationModeIcon(4), nullptr);
    // The icon table is static and outlives the test; a leftover entry would still be there for
    // later tests.
    Navigator::SetNavigationModeIcon(2, nullptr);
}

TEST_F(NavigatorTest, GravityNeedsCollisionAndHeightAndReprojectsKeyTools) {
    const Plane3f ground(Vector3f(0, 1, 0), 0.0f);
    EXPECT_FALSE(navigator->SetCollisionEnabled(true));  // no walking mode supported yet
    const int walk = navigator->AddTool("walk", Navigator::TT_TRANSLATE, nullptr, true,
                                        Navigator::NM_FPS, false, -1, 0, "");
    navigator->SetupTool(walk, 0, Navigator::AM_Z, Navigator::TM_LOCAL, 10, 'w', 's', 1);
    navigator->SetupTool(walk, 1, Navigator::AM_X, Navigator::TM_LOCAL, 5, 'd', 'a', 1);
    navigator->AddTool("look", Navigator::TT_ROTATE, nullptr, false, Navigator::NM_FPS, true, -1, 0,
                       "");
    navigator->SetKeyNavigation(Navigator::NM_FPS, true);
    navigator->SetKeyGravity(Navigator::NM_FPS, true);
    EXPECT_FALSE(navigator->SetGravity(true, ground, 9.8f, 1.5f));  // collision off
    ASSERT_TRUE(navigator->SetCollisionEnabled(true));

    navigator->GetCamera()->SetLocation(Vector3f(0, 0.2f, 0));
    EXPECT_FALSE(navigator->SetGravity(true, ground, 9.8f, 1.5f));  // 0.2 above the plane
    EXPECT_FALSE(navigator->GetGravity(nullptr, nullptr));
    // The foot point is the eye lowered by the eye height: 2 - 1.5 = 0.5.
    navigator->GetCamera()->SetLocation(Vector3f(0, 2, 0));
    ASSERT_TRUE(navigator->SetGravity(true, ground, 9.8f, 1.5f));
    NavigationTest::ExpectNear(navigator->GetFootPoint(), NavigationTest::Vec(0, 0.5, 0), 0,
                               "foot");
    EXPECT_EQ(navigator->GetEyeHeight(), 1.5f);
    // Held as a reference, so the checks below see each change that gravity makes to the tool.
    const NavigatorTool& tool = *navigator->GetTool(walk);
    EXPECT_EQ(tool.Transform[0], Navigator::TM_PROJ_XZ);
    EXPECT_EQ(tool.Transform[1], Navigator::TM_PROJ_XZ);
    // Projected z runs along D where local z runs against it, so the speed changes sign to keep w
    // walking forward. The x axis needs no such change.
    EXPECT_EQ(tool.Speed[0], -10.0f);  // AM_Z goes along D now
    EXPECT_EQ(tool.Speed[1], 5.0f);

    navigator->SetGravity(false, ground, 9.8f, -1);
    EXPECT_EQ(tool.Transform[0], Navigator::TM_LOCAL);
    EXPECT_EQ(tool.Speed[0], 10.0f);

    // A tilted plane projects with TM_PROJ; reset puts the level plane back.
    const Plane3f tilted(Vector3f(0, 0, 1), -5.0f);
    // The camera at z = 0 is 5 above this plane, high enough for gravity. The normal is z, so
    // dropping y would not keep a move within the plane.
    ASSERT_TRUE(navigator->SetGravity(true, tilted, 3.0f, -1));
    EXPECT_EQ(tool.Transform[0], Navigator::TM_PROJ);
    navigator->ResetGravity();
    Plane3f plane;
    float acceleration = 0;
    EXPECT_TRUE(navigator->GetGravity(&plane, &acceleration));
    EXPECT_EQ(plane.Normal.y, 1.0f);
    EXPECT_EQ(plane.Constant, 0.0f);
    EXPECT_EQ(acceleration, 9.8f);
    EXPECT_EQ(tool.Transform[0], Navigator::TM_PROJ_XZ);
    EXPECT_EQ(tool.Speed[0], -10.0f);
    // Neither the -1 passed before nor the reset asks for a certain eye height, so it ends at the
    // minimum.
    EXPECT_EQ(navigator->GetEyeHeight(), navigator->GetMinEyeHeight());

    // A plane without a normal is refused before it is stored.
    EXPECT_FALSE(navigator->SetGravity(true, Plane3f(Vector3f(0, 0, 0), 1.0f), 9.8f, -1));
    navigator->GetGravity(&plane, nullptr);
    EXPECT_EQ(plane.Normal.y, 1.0f);

    // Switching collision off switches gravity off.
    EXPECT_TRUE(navigator->SetCollisionEnabled(false));
    EXPECT_FALSE(navigator->GetGravity(nullptr, nullptr));
    EXPECT_EQ(tool.Transform[0], Navigator::TM_LOCAL);
}

TEST_F(NavigatorTest, FrustumFollowsThePivotDepth) {
    Camera& camera = *navigator->GetCamera();
    // Pivot on the camera's plane (zero depth): nothing changes.
    navigator->SetPivot(camera.GetLocation() + camera.GetRVector() * 3.0f, true);
    float fov, aspect, dMin, dMax;
    camera.GetFrustum(fov, aspect, dMin, dMax);
    EXPECT_FLOAT_EQ(dMin, 0.01f);
    EXPECT_FLOAT_EQ(dMax, 10.0f);
    // Pivot 20 ahead: far = 2 * 20 + near0, near = far / 100 for the pivot camera; the camera
    // keeps its depth range length (10 - 0.01).
    navigator->SetPivot(camera.GetLocation() + camera.GetVVector() * 20.0f, true);
    // 2 * 20 + 0.01 = 40.01, and 40.01 / 100 = 0.4001.
    navigator->GetPivotCamera()->GetFrustum(fov, aspect, dMin, dMax);
    EXPECT_NEAR(dMax, 40.01f, 1e-3);
    EXPECT_NEAR(dMin, 0.4001f, 1e-4);
    // The steered camera ends with the same range. Its old length alone would reach 0.4001 + 9.99
    // = 10.39, short of the pivot at 20.
    camera.GetFrustum(fov, aspect, dMin, dMax);
    EXPECT_NEAR(dMax, 40.01f, 1e-3);
    EXPECT_NEAR(dMin, 0.4001f, 1e-4);
}

TEST_F(NavigatorTest, AxisMapAnchorsAndSamples) {
    // Without a map: a power curve of the position in the view.
    Vector2f centre = navigator->SampleAxisMap(Rectangle(50, 50, 100, 100));
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.y, 0.0f);
    // The rectangle holds the position as x and y and the view size as width and height. Window y
    // runs down and the result's y runs up, so y = 0 gives +255.
    Vector2f corner = navigator->SampleAxisMap(Rectangle(100, 0, 100, 100));
    EXPECT_FLOAT_EQ(corner.x, 255.0f);
    EXPECT_FLOAT_EQ(corner.y, 255.0f);
    // x = 25 of 100 is -0.5 on a scale from -1 to 1. Its fourth power is 0.0625 and the sign is
    // kept, which gives about -15.9.
    Vector2f left = navigator->SampleAxisMap(Rectangle(25, 50, 100, 100));
    EXPECT_FLOAT_EQ(left.x, -0.0625f * 255.0f);
    // A view of size zero gives 0 instead of a division by zero.
    Vector2f empty = navigator->SampleAxisMap(Rectangle(5, 5, 0, 0));
    EXPECT_EQ(empty.x, 0.0f);

    QOR::Test::StyleScope scope;
    // 2 x 2 texels, row 0 at the bottom; RGBA: (green - red, alpha - blue).
    scope.AddImage("axes", Image::IT_RGBA8888, 2, 2,
                   {10, 30, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 100, 50, 20, 220});
    scope.AddImage("rgb", Image::IT_RGB888, 2, 2, {});
    // The second value is read from alpha, which an RGB image lacks.
    EXPECT_FALSE(navigator->AttachAxisMap("rgb", Navigator::ANCHOR_FIT, Rectangle()));
    EXPECT_FALSE(navigator->AttachAxisMap("missing", Navigator::ANCHOR_FIT, Rectangle()));
    ASSERT_TRUE(navigator->AttachAxisMap("axes", Navigator::ANCHOR_S, Rectangle(0, 0, 20, 10)));
    // A 20 x 10 map in a 100 x 100 view: centred is (100 - 20) / 2 = 40 and (100 - 10) / 2 = 45,
    // and the far edges are 80 and 90. Anchor 10 stretches over the view, and the unknown 42 is
    // placed like 0.
    struct {
        int anchor, x, y, w, h;
    } const anchors[] = {{0, 0, 0, 20, 10},   {1, 40, 45, 20, 10},  {2, 40, 0, 20, 10},
                         {3, 80, 0, 20, 10},  {4, 80, 45, 20, 10},  {5, 80, 90, 20, 10},
                         {6, 40, 90, 20, 10}, {7, 0, 90, 20, 10},   {8, 0, 45, 20, 10},
                         {9, 0, 0, 20, 10},   {10, 0, 0, 100, 100}, {42, 0, 0, 20, 10}};
    for (const auto& a : anchors) {
        navigator->AttachAxisMap("axes", a.anchor, Rectangle(0, 0, 20, 10));
        // The adjusted rectangle depends on the view size, so it is computed after attaching and
        // before it is read.
        navigator->ComputeAxisMapAdjustedRect(100, 100);
        EXPECT_EQ(navigator->GetAxisMapRect(true), Rectangle(a.x, a.y, a.w, a.h)) << a.anchor;
        EXPECT_EQ(navigator->GetAxisMapRect(false), Rectangle(0, 0, 20, 10));
    }
    navigator->AttachAxisMap("axes", Navigator::ANCHOR_FIT, Rectangle());
    // Bottom left texel (row 0) near the bottom left corner; top right texel at the top right.
    Vector2f bottomLeft = navigator->SampleAxisMap(Rectangle(0, 99, 100, 100));
    // From the first texel, 30 - 10 = 20 and, below, 5 - 0 = 5.
    EXPECT_EQ(bottomLeft.x, 20.0f);
    EXPECT_EQ(bottomLeft.y, 5.0f);
    Vector2f topRight = navigator->SampleAxisMap(Rectangle(99, 0, 100, 100));
    // From the last texel, 50 - 100 = -50 and 220 - 20 = 200.
    EXPECT_EQ(topRight.x, -50.0f);
    EXPECT_EQ(topRight.y, 200.0f);
    navigator->AttachAxisMap("axes", Navigator::ANCHOR_NW, Rectangle(0, 0, 10, 10));
    Vector2f outside = navigator->SampleAxisMap(Rectangle(50, 50, 100, 100));
    EXPECT_EQ(outside.x, 0.0f);
    EXPECT_TRUE(navigator->AttachAxisMap("", 0, Rectangle()));
    EXPECT_EQ(navigator->GetAxisMap(), nullptr);
}

TEST_F(NavigatorTest, CopyingViewsAndSettingFrames) {
    Camera& camera = *navigator->GetCamera();
    navigator->SetPivot(camera.GetLocation() + camera.GetVVector() * 5.0f, true);
    ObjectPointer<Navigator> other = new Navigator(nullptr, true, false, 0);
    other->GetCamera()->SetLocation(Vector3f(7, 7, 7));
    ASSERT_TRUE(other->CopyView(*navigator));
    NavigationTest::ExpectNear(other->GetCamera()->GetLocation(), NavigationTest::Vec(0, 1, 3), 0,
                               "location");
    NavigationTest::ExpectNear(other->GetPivot(), NavigationTest::Vec(0, 1, -2), 1e-5, "pivot");
    NavigationTest::ExpectNear(other->GetFootPoint(), NavigationTest::Vec(0, 1, 3), 0, "foot");
    ObjectPointer<Navigator> ortho = new Navigator(nullptr, false, false, 0);
    EXPECT_FALSE(ortho->CopyView(*navigator));

    // A frame turned a quarter about y and moved: the pivot keeps its distance, in front.
    navigator->SetPivot(Vector3f(0, 5, 0), false);
    Transformation frame;
    frame.SetRotate(Matrix3f(Vector3f(0, 1, 0), float(M_PI / 2)));
    frame.SetTranslate(Vector3f(2, 0, 0));
    ASSERT_TRUE(navigator->SetCameraTransformation(frame));
    // A quarter turn about y takes D from +z to +x and R from +x to -z.
    NavigationTest::ExpectNear(camera.GetDVector(), NavigationTest::Vec(1, 0, 0), 1e-6, "D");
    NavigationTest::ExpectNear(camera.GetRVector(), NavigationTest::Vec(0, 0, -1), 1e-6, "R");
    // The distance is measured from the new place: (2, 0, 0) to (0, 5, 0) is sqrt(29), about
    // 5.385, whereas the old eye was 5 away. The view now runs along -x, so the pivot lands at x =
    // 2 - 5.385.
    NavigationTest::ExpectNear(navigator->GetPivot(),
                               NavigationTest::Vec(2 - std::sqrt(29.0), 0, 0), 1e-5, "pivot");
    Transformation broken;
    broken.SetTranslate(Vector3f(std::nanf(""), 0, 0));
    EXPECT_FALSE(navigator->SetCameraTransformation(broken));
    NavigationTest::ExpectNear(camera.GetLocation(), NavigationTest::Vec(2, 0, 0), 0, "kept");
}

TEST_F(NavigatorTest, FixedCamerasAdjustToTheWindowRatio) {
    ObjectPointer<Camera> lens = new Camera(true);
    lens->SetFrustum(60.0f, 1.5f, 1.0f, 10.0f);
    ObjectPointer<Navigator> perspective = new Navigator(lens, true, true, 0);
    ObjectPointer<Camera> board = new Camera(false);
    board->SetFrustumExtents(-4, 4, -2, 2, -1, 1);
    ObjectPointer<Navigator> orthographic = new Navigator(board, false, true, 0);
    // The horizontal angle of the lens: tan(30 degrees) * 1.5 = 0.866, which gives about 81.8
    // degrees.
    const double wide = 2 * std::atan(std::tan(M_PI / 6) * 1.5) * 180 / M_PI;
    // The lens has a ratio of 1.5 and the board 8 / 4 = 2. A wider window lowers the height scale,
    // as in 1.5 / 2 = 0.75, and a narrower one the width scale, as in 0.5 / 2 = 0.25. The board's
    // extents come from 2 * 3 = 6 and 4 / 0.5 = 8.
    struct {
        Navigator* navigator;
        float ratio;
        double fovOrExtent, heightScale, widthScale;
    } const cases[] = {
        {perspective.Get(), 2.0f, 2.0, 0.75, 1.0},
        {perspective.Get(), 1.0f, wide, 1.0, 1.0 / 1.5},
        {orthographic.Get(), 3.0f, 6.0, 2.0 / 3.0, 1.0},
        {orthographic.Get(), 1.5f, 1.5, 1.0, 0.75},
        {orthographic.Get(), 0.5f, 8.0, 1.0, 0.25},
        {navigator.Get(), 2.0f, 2.0, -1.0, -1.0},  // no fixed camera: nothing written
    };
    for (const auto& c : cases) {
        // The fov argument goes in holding the ratio, so rows that expect the ratio back are those
        // where it keeps its value. -1 marks a scale that was not written.
        float fov = c.ratio, height = -1.0f, width = -1.0f;
        c.navigator->AdjustFov(c.ratio, fov, height, width);
        EXPECT_NEAR(fov, c.fovOrExtent, 1e-4) << c.ratio;
        EXPECT_NEAR(height, c.heightScale, 1e-6) << c.ratio;
        EXPECT_NEAR(width, c.widthScale, 1e-6) << c.ratio;
    }

    // An orthographic camera's depth range covers its height or its first depth range.
    orthographic->UpdateCameraFrustum();
    float rMin, rMax, uMin, uMax, dMin, dMax;
    orthographic->GetCamera()->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    EXPECT_EQ(dMin, -2.0f);
    EXPECT_EQ(dMax, 2.0f);
    orthographic->GetPivotCamera()->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    EXPECT_EQ(dMin, -2.0f);
    EXPECT_EQ(dMax, 2.0f);
}

}  // namespace
}  // namespace QOR
