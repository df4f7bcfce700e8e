// The script events of the viewer's view under Xvfb: XTest clicks, motion, wheel and keys reach
// the user node's handlers first, then the object under the pointer, then the navigation; a
// handler that returns true keeps the input from the navigation; a failing handler is logged in
// its event's format and counts as not handled; bounds raise EnterBound and ExitBound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "navigation/Navigator.h"
#include "navigation/Overlay.h"
#include "object/QualifiedName.h"
#include "scene/Camera.h"
#include "scene/Picker.h"
#include "support/LogCapture.h"
#include "support/ViewerViewFixture.h"
#include "ui/PopupMenu.h"

namespace QOR {
namespace {

// Two unit boxes ("left" and "right") and a "bound" region around the origin, each box with
// handlers that record what they receive; the user node records its own events.
constexpr const char* SCENE = R"lua(
    local attributes = QOR.Attributes(3, 0, { 0, 0 }, {})
    local function box(name)
        local mesh = QOR.StandardMesh(attributes):Box(1, 1, 1)
        mesh:SetName(name)
        scene:AttachChild(mesh)
        mesh.MouseClick = function(self, target, button, state, mods, pos, point)
            record("click", self:GetName(), target:GetName(), button, state, mods, p2(pos), p3(point))
            return takes[self:GetName()] == true
        end
        for _, event in ipairs({ "MouseIn", "MouseMove", "MouseOut" }) do
            mesh[event] = function(self, target, button, mods, pos, point)
                record(event, self:GetName(), p3(point))
            end
        end
        mesh.MouseWheel = function(self, target, direction, notches, mods, pos, point)
            record("wheel", self:GetName(), direction, notches, mods, p2(pos))
            return takes.wheel == true
        end
        mesh.KeyUp = function(self, target, key, pos, point)
            record("keyup", self:GetName(), key, p2(pos))
        end
        return mesh
    end
    takes = {}
    scene = QOR.Node()
    scene:SetName("scene")
    left = box("left")
    right = box("right")
    user:SetName("user")
    user.MouseClick = function(self, target, button, state, mods, pos, point)
        record("user", target:GetName(), button, state, p3(point))
        if userFails then error("user click fails") end
        return takes.user == true
    end
    user.KeyUp = function(self, target, key, pos, point) record("user keyup", key) end
)lua";

class QORSpatialViewEventsXTest : public Test::ViewerViewFixture {
protected:
    void SetUp() override {
        ViewerViewFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(Run(::QOR::Test::RECORDER), "");
        ASSERT_EQ(Run(SCENE), "");
        scene = Global("scene");
        ASSERT_NE(scene, nullptr);
        // The boxes stand apart along the camera's right axis, so that both are in view.
        const Camera* camera = view->GetNavigator()->GetCamera();
        const Vector3f r = camera->GetRVector();
        Global("left")->Local.SetTranslate(r * -2.0f);
        Global("right")->Local.SetTranslate(r * 2.0f);
        scene->UpdateGS();
        Show(scene);
        ClearEvents();
    }

    // A window pixel on the named object (picked in the scene), along the view's middle row.
    bool FindPixel(const std::string& name, int32_t& x, int32_t& y, Vector3f& point) {
        const Rectangle content = view->GetContentRect();
        for (int32_t px = content.x + 4; px < content.x + content.width - 4; px += 4) {
            int32_t qx = px, qy = content.y + content.height / 2;
            PickRecord record;
            Vector3f origin, direction;
            if (view->PickAt(qx, qy, record, origin, direction, false) &&
                record.Intersected->GetName() == name) {
                // A few pixels into the object, away from its edge.
                x = qx + 8;
                y = qy;
                return view->PickAt(x, y, record, origin, direction, false) &&
                       record.Intersected->GetName() == name &&
                       (point = origin + direction * record.T, true);
            }
        }
        return false;
    }
    static std::string P2(int32_t x, int32_t y) {
        return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
    static std::string P3(const Vector3f& v) {
        char text[96];
        std::snprintf(text, sizeof text, "(%.2f,%.2f,%.2f)", v.x, v.y, v.z);
        return text;
    }

    // Whether an event recorded so far starts with the text.
    bool Sees(const std::string& start) {
        const std::vector<std::string> events = Events();
        return std::any_of(events.begin(), events.end(),
                           [&](const std::string& event) { return event.rfind(start, 0) == 0; });
    }

    Spatial* scene = nullptr;
};

// A click goes to the user node and then to the object under the pointer, with the button, the
// state, the modifiers, the position and the point hit; the user node gets the zero point.
TEST_F(QORSpatialViewEventsXTest, ClickReachesUserNodeThenTheObjectUnderThePointer) {
    int32_t x = 0, y = 0;
    Vector3f point;
    ASSERT_TRUE(FindPixel("left", x, y, point));
    MoveTo(x, y);
    ClearEvents();
    PressButton(true);
    PressButton(false);
    const std::string at = P2(x, y) + " " + P3(point);
    const std::vector<std::string> expected = {
        "user user 1 1 (0.00,0.00,0.00)", "click left left 1 1 0 " + at,
        "user user 1 0 (0.00,0.00,0.00)", "click left left 1 0 0 " + at};
    EXPECT_EQ(Events(), expected);

    // A user node that takes the click keeps it from the objects.
    ASSERT_EQ(Run("takes.user = true"), "");
    Pump(800);  // not a double click
    ClearEvents();
    PressButton(true);
    PressButton(false);
    EXPECT_EQ(Events(), (std::vector<std::string>{"user user 1 1 (0.00,0.00,0.00)",
                                                  "user user 1 0 (0.00,0.00,0.00)"}));
}

// A press that its object took sends the release to that object even over empty space, and the
// point of a release that hit nothing is the pick ray's origin (t = 0), a defined point.
TEST_F(QORSpatialViewEventsXTest, TakenPressGetsItsReleaseOverEmptySpaceAtTheRayOrigin) {
    int32_t x = 0, y = 0;
    Vector3f point;
    ASSERT_TRUE(FindPixel("left", x, y, point));
    ASSERT_EQ(Run("takes.left = true"), "");
    MoveTo(x, y);
    PressButton(true);
    const Rectangle content = view->GetContentRect();
    const int32_t emptyX = content.x + content.width / 2, emptyY = content.y + content.height - 30;
    int32_t px = emptyX, py = emptyY;
    PickRecord record;
    Vector3f origin, direction;
    ASSERT_FALSE(view->PickAt(px, py, record, origin, direction, false)) << "empty space";
    MoveTo(emptyX, emptyY);
    ClearEvents();
    PressButton(false);
    const std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], "click left left 1 0 0 " + P2(emptyX, emptyY) + " " + P3(origin));
}

// Moving from one object straight onto another: MouseOut on the first with the zero point, then
// MouseIn on the second with the point hit; moving over empty space gives MouseOut.
TEST_F(QORSpatialViewEventsXTest, MotionFromObjectToObjectGivesOutThenIn) {
    int32_t lx = 0, ly = 0, rx = 0, ry = 0;
    Vector3f leftPoint, rightPoint;
    ASSERT_TRUE(FindPixel("left", lx, ly, leftPoint));
    ASSERT_TRUE(FindPixel("right", rx, ry, rightPoint));
    // A loaded machine can deliver the motion later than the move's own pump: wait for the view
    // to see the pointer on each object before the next step.
    MoveTo(lx, ly);
    ASSERT_TRUE(WaitFor([&] { return Sees("MouseIn left") || Sees("MouseMove left"); }));
    ClearEvents();
    MoveTo(rx, ry);
    ASSERT_TRUE(WaitFor([&] { return Sees("MouseIn right"); }));
    EXPECT_EQ(Events(), (std::vector<std::string>{"MouseOut left (0.00,0.00,0.00)",
                                                  "MouseIn right " + P3(rightPoint)}));
    ClearEvents();
    MoveTo(rx + 1, ry);
    ASSERT_TRUE(WaitFor([&] { return !Events().empty(); }));
    EXPECT_EQ(Events().front().rfind("MouseMove right", 0), 0u) << Events().front();
    const Rectangle content = view->GetContentRect();
    ClearEvents();
    MoveTo(content.x + content.width / 2, content.y + content.height - 30);
    ASSERT_TRUE(WaitFor([&] { return Sees("MouseOut right"); }));
    EXPECT_EQ(Events(), (std::vector<std::string>{"MouseOut right (0.00,0.00,0.00)"}));
}

// The wheel over an object reaches its handler; one that answers true keeps the camera still,
// one that does not lets the navigation zoom.
TEST_F(QORSpatialViewEventsXTest, WheelHandlerReturningTrueStopsTheNavigation) {
    int32_t x = 0, y = 0;
    Vector3f point;
    ASSERT_TRUE(FindPixel("right", x, y, point));
    MoveTo(x, y);
    Camera* camera = view->GetNavigator()->GetCamera();
    ASSERT_EQ(Run("takes.wheel = true"), "");
    const Vector3f before = camera->GetLocation();
    ClearEvents();
    Click(4);
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0], "wheel right 1 1 0 " + P2(x, y));
    EXPECT_EQ(camera->GetLocation(), before);

    ASSERT_EQ(Run("takes.wheel = false"), "");
    ClearEvents();
    Click(5);
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0], "wheel right -1 1 0 " + P2(x, y));
    EXPECT_NE(camera->GetLocation(), before);
}

// A key released over an object: the user node's handler, then the object's, with the key code
// and the pointer position.
TEST_F(QORSpatialViewEventsXTest, KeyUpReachesUserNodeThenTheObjectUnderThePointer) {
    int32_t x = 0, y = 0;
    Vector3f point;
    ASSERT_TRUE(FindPixel("left", x, y, point));
    MoveTo(x, y);
    ClearEvents();
    TypeKey(XK_x);
    EXPECT_EQ(Events(), (std::vector<std::string>{"user keyup 120", "keyup left 120 " + P2(x, y)}));
    // The key-down road that the key rules use: the same order and arguments.
    ClearEvents();
    ASSERT_EQ(Run("right.KeyDown = function(self, t, key, pos, point) record('down', key, p2(pos))"
                  " return true end"),
              "");
    int32_t rx = 0, ry = 0;
    ASSERT_TRUE(FindPixel("right", rx, ry, point));
    EXPECT_TRUE(view->FireKeyEvent("KeyDown", 'q', rx, ry));
    EXPECT_EQ(Events(), (std::vector<std::string>{"down 113 " + P2(rx, ry)}));
    EXPECT_FALSE(view->FireKeyEvent("KeyDown", 'q', x, y));
}

// A failing handler is logged in its event's format and counts as not handled: the press goes
// on to the object under the pointer.
TEST_F(QORSpatialViewEventsXTest, FailingHandlerIsLoggedAndTheClickGoesOn) {
    int32_t x = 0, y = 0;
    Vector3f point;
    ASSERT_TRUE(FindPixel("left", x, y, point));
    ASSERT_EQ(Run("userFails = true takes.user = true"), "");
    MoveTo(x, y);
    ClearEvents();
    ::QOR::Test::LogCapture log;
    PressButton(true);
    const std::string user = Global("user")->GetQualifiedName(QN_LOG);
    EXPECT_EQ(log.Count("> VM: " + user + ":Click(" + user + ",...): "), 1) << log.All();
    EXPECT_EQ(log.Count("user click fails"), 1);
    const std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[1].rfind("click left left 1 1", 0), 0u) << events[1];
    PressButton(false);
}

// Standing inside a bound gives one EnterBound; leaving two bounds at once gives two
// ExitBound. A bound without handlers sends its events to the user node's.
TEST_F(QORSpatialViewEventsXTest, BoundsRaiseEnterOnceAndExitForEachBoundLeft) {
    const char* bounds = R"lua(
        local function region(name, x)
            local b = QOR.Bound(QOR.Box3f(QOR.Vector3f(x, 50, 0), QOR.Vector3f(1, 0, 0),
                QOR.Vector3f(0, 1, 0), QOR.Vector3f(0, 0, 1), 2, 2, 2))
            b:SetName(name)
            scene:AttachChild(b)
            return b
        end
        outer = region("outer", 0)
        inner = region("inner", 1)
        for _, event in ipairs({ "EnterBound", "ExitBound" }) do
            outer[event] = function(self, bound, position)
                record(event, self:GetName(), bound:GetName(), p3(position))
            end
            user[event] = function(self, bound, position)
                record("user " .. event, self:GetName(), bound:GetName(), p3(position))
            end
        end
        scene:UpdateGS()
    )lua";
    ASSERT_EQ(Run(bounds), "");
    view->StopFrameTimer();
    view->ProcessScene(scene, false);
    view->InvalidateUpdateList();
    view->SetSceneTime(view->GetSceneTime() + 1.0, true, false);
    ClearEvents();
    const Vector3f inside(0.5f, 50.0f, 0.0f);
    view->TrackBounds(inside);
    view->TrackBounds(inside);
    std::vector<std::string> events = Events();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"EnterBound outer outer (0.50,50.00,0.00)",
                                                "user EnterBound user inner (0.50,50.00,0.00)"}));
    EXPECT_EQ(view->GetEnteredBounds().size(), 2u);
    ClearEvents();
    view->TrackBounds(Vector3f(0.0f, 0.0f, 0.0f));
    events = Events();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"ExitBound outer outer (0.00,0.00,0.00)",
                                                "user ExitBound user inner (0.00,0.00,0.00)"}));
    EXPECT_TRUE(view->GetEnteredBounds().empty());
}

// A jump of the user node to a camera (a navigator switch) tracks the bounds at once, with the
// user node's scripts back on, so that its handlers hear a bound entered by the jump; the user
// scripts' switch stays as the user left it. A null camera leaves the node where it is.
TEST_F(QORSpatialViewEventsXTest, UserJumpToACameraTracksTheBounds) {
    auto* user = static_cast<CameraNode*>(viewer->GetUser());
    ASSERT_TRUE(user && user->IsDerived(CameraNode::TYPE));
    if (!user->GetCamera()) user->SetCamera(new Camera(true));
    ASSERT_EQ(Run(R"lua(
        local b = QOR.Bound(QOR.Box3f(QOR.Vector3f(0, 50, 0), QOR.Vector3f(1, 0, 0),
            QOR.Vector3f(0, 1, 0), QOR.Vector3f(0, 0, 1), 2, 2, 2))
        b:SetName("region")
        scene:AttachChild(b)
        for _, event in ipairs({ "EnterBound", "ExitBound" }) do
            user[event] = function(self, bound, position)
                record(event, bound:GetName(), p3(position))
            end
        end
        scene:UpdateGS()
    )lua"),
              "");
    view->StopFrameTimer();
    view->ProcessScene(scene, false);
    view->InvalidateUpdateList();
    view->SetSceneTime(view->GetSceneTime() + 1.0, true, false);
    ObjectPointer<Camera> inside = new Camera(true);
    inside->SetLocation(Vector3f(0.5f, 50.0f, 0.0f));
    ObjectPointer<Camera> outside = new Camera(true);
    outside->SetLocation(Vector3f(0.0f, 0.0f, 30.0f));
    view->MoveUserToCamera(outside.Get());
    ClearEvents();

    view->MoveUserToCamera(inside.Get());
    EXPECT_LT((user->World.GetTranslate() - inside->GetLocation()).Length(), 1e-4f);
    EXPECT_EQ(Events(), (std::vector<std::string>{"EnterBound region (0.50,50.00,0.00)"}));
    EXPECT_TRUE(view->GetUserScriptsEnabled());
    EXPECT_TRUE(user->ScriptsEnabled);
    ClearEvents();
    view->MoveUserToCamera(nullptr);
    EXPECT_LT((user->World.GetTranslate() - inside->GetLocation()).Length(), 1e-4f);
    EXPECT_TRUE(Events().empty());

    view->SetUserScriptsEnabled(false);
    view->MoveUserToCamera(outside.Get());
    EXPECT_FALSE(view->GetUserScriptsEnabled()) << "switched off by the user: stays off";
    EXPECT_FALSE(user->ScriptsEnabled);
    EXPECT_LT((user->World.GetTranslate() - outside->GetLocation()).Length(), 1e-4f);
    EXPECT_TRUE(view->GetEnteredBounds().empty()) << "left while its handlers were off";
    view->SetUserScriptsEnabled(true);
}

// "Resize" reaches the hints overlay's camera node with the view's new size; "Warp" the user
// node with the new navigator's camera when the navigator menu switches.
TEST_F(QORSpatialViewEventsXTest, ResizeAndWarpReachTheirNodes) {
    Spatial* hints = view->GetHints()->GetRoot();
    ASSERT_NE(hints->PushToLua(machine, false), 0);
    lua_setglobal(L, "hints");
    // The walk over the overlays stops at the first node without a handler: the user node's
    // overlay comes before the hints.
    ASSERT_EQ(Run("hints.Resize = function(self, w, h) record('resize', w, h) end "
                  "user.Resize = function(self, w, h) end "
                  "user.Warp = function(self, camera) record('warp', camera ~= nil) end"),
              "");
    ClearEvents();
    view->Fit(Rectangle(0, 0, 300, 200));
    const Rectangle& rect = view->GetRect();
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().back(),
              "resize " + std::to_string(rect.width) + " " + std::to_string(rect.height));
    ClearEvents();
    view->OnControlCommand(view->GetNavigatorMenuView(), SpatialView::MENU_ITEM_CHOSEN,
                           view->GetNavigatorCommand(1));
    EXPECT_EQ(view->GetNavigator(), view->GetNavigatorAt(1));
    EXPECT_EQ(Events(), (std::vector<std::string>{"warp true"}));
}

// The view with nothing to show: no scene and an empty user node.
class QORSpatialViewEmptyEventsXTest : public Test::ViewerViewFixture {
protected:
    void SetUp() override {
        ViewerViewFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(Run(::QOR::Test::RECORDER), "");
        ASSERT_TRUE(WaitFor([&] { return viewer->IsFirstDisplayDone(); }));
        ASSERT_TRUE(view->IsSceneEmpty(false));
    }
};

// A navigator switch over an empty view puts the user node on the new navigator's camera, sends
// "Warp", and places the view again, so that the overlays hear "Resize" with its size (with a
// scene shown only "Warp" comes: see ResizeAndWarpReachTheirNodes).
TEST_F(QORSpatialViewEmptyEventsXTest, NavigatorSwitchPlacesTheUserNodeAndTheViewAgain) {
    ASSERT_GE(view->GetNavigatorQuantity(), 2);
    auto* user = static_cast<CameraNode*>(viewer->GetUser());
    ASSERT_TRUE(user && user->IsDerived(CameraNode::TYPE));
    user->SetCamera(new Camera(true));
    Spatial* hints = view->GetHints()->GetRoot();
    ASSERT_NE(hints->PushToLua(machine, false), 0);
    lua_setglobal(L, "hints");
    ASSERT_EQ(Run("hints.Resize = function(self, w, h) record('resize', w, h) end "
                  "user.Warp = function(self, camera) record('warp', camera ~= nil) end"),
              "");
    const Rectangle before = view->GetRect();
    for (int index : {1, 0}) {
        ClearEvents();
        view->OnControlCommand(view->GetNavigatorMenuView(), SpatialView::MENU_ITEM_CHOSEN,
                               view->GetNavigatorCommand(index));
        ASSERT_EQ(view->GetNavigator(), view->GetNavigatorAt(index));
        const Camera* camera = view->GetNavigator()->GetCamera();
        EXPECT_LT((user->World.GetTranslate() - camera->GetLocation()).Length(), 1e-4f) << index;
        EXPECT_LT((user->GetCamera()->GetDVector() - camera->GetDVector()).Length(), 1e-4f)
            << index;
        const Rectangle& rect = view->GetRect();
        EXPECT_EQ(Events(),
                  (std::vector<std::string>{"warp true", "resize " + std::to_string(rect.width) +
                                                             " " + std::to_string(rect.height)}))
            << index;
        EXPECT_TRUE(rect == before) << "placed in its own rectangle";
    }
}

}  // namespace
}  // namespace QOR
