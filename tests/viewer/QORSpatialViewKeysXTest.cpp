// Keys, help text and dropped files of the viewer's view in a main viewer window under Xvfb:
// the key switches lock keys away from the user (XTest keys) but not from the scripts, the
// perspective jump, centring, the help text, and files dropped by another program (XDND).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "math/Plane3.h"
#include "navigation/Navigator.h"
#include "navigation/Overlay.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "scripting/VirtualMachine.h"
#include "support/BuildDataApplication.h"
#include "support/LogCapture.h"
#include "support/MainViewerWindow.h"
#include "support/ViewerWindowFixture.h"
#include "support/XdndPeer.h"
#include "system/System.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Last: the X headers define macros that clash with names of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "platform/KeyCodes.h"

namespace QOR {

using namespace Platform;

namespace {

using Test::LogCapture;
using Test::XdndPeer;

class KeysApplication : public Test::BuildDataApplication {
public:
    KeysApplication() : BuildDataApplication("QORKeysTest") {}
};

// Records the files it is asked to open and opens nothing.
class KeysWindow : public Test::MainViewerWindow {
public:
    KeysWindow() : MainViewerWindow(400, 300) {}
    bool OpenFile(const std::string& path, bool immediate) override {
        if (!recording) return QORViewerWindow::OpenFile(path, immediate);
        opened.push_back(path);
        return true;
    }
    bool recording = false;
    std::vector<std::string> opened;
};

class QORSpatialViewKeysXTest : public Test::ViewerWindowFixture<KeysApplication, KeysWindow> {
protected:
    void SetUp() override {
        ViewerWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Navigator switches take effect at once.
        view->SetTransitionTime(0.0f);
        Pump(200);
    }

    void Type(KeySym symbol) {
        Focus();
        const KeyCode code = XKeysymToKeycode(display, symbol);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        Pump(150);
    }

    // A key as the window's key routing hands it to the view (the rules under test), without
    // the X server's keyboard focus, which a loaded run can lose to another window.
    void Press(int32_t key) {
        int32_t x = 0, y = 0;
        const Rectangle content = view->GetContentRect();
        x = content.x + content.width / 2;
        y = content.y + content.height / 2;
        view->OnKeyDown(key, x, y);
        view->OnKeyUp(key, x, y);
        Pump(50);
    }

    void Switches(bool escape, bool mode, bool perspective, bool gravity) {
        const bool switches[QORSpatialView::KS_QUANTITY] = {escape, mode, perspective, gravity};
        view->SetKeySwitches(switches);
    }

    bool Gravity() const { return view->GetNavigator()->GetGravity(nullptr, nullptr); }
};

// The user's Tab, 'f' and Escape follow their switches; 'n' never changes the mode; a script
// still reaches what the switches lock.
TEST_F(QORSpatialViewKeysXTest, KeySwitchesLockKeysFromTheUserButNotFromScripts) {
    ASSERT_EQ(view->GetNavigator()->GetName(), "Perspective");
    ASSERT_TRUE(view->SetNavigationMode(Navigator::NM_ICON));

    Press('n');
    EXPECT_EQ(view->GetNavigationMode(), int(Navigator::NM_ICON)) << "'n' is no mode key";
    Switches(true, false, true, true);
    Press(KEY_TAB);
    EXPECT_EQ(view->GetNavigationMode(), int(Navigator::NM_ICON)) << "Tab locked";
    Switches(true, true, true, true);
    Press(KEY_TAB);
    // A loaded machine may deliver the key after the short pump.
    WaitFor([&] { return view->GetNavigationMode() != int(Navigator::NM_ICON); });
    EXPECT_NE(view->GetNavigationMode(), int(Navigator::NM_ICON)) << "Tab changes the mode";
    ASSERT_TRUE(view->SetNavigationMode(Navigator::NM_ICON));

    // Gravity needs the collision the window switched on, and a camera above the ground plane.
    ASSERT_TRUE(view->GetNavigator()->IsCollisionEnabled());
    view->GetNavigator()->GetCamera()->SetLocation(Vector3f(0.0f, 5.0f, 10.0f));
    const bool before = Gravity();
    Switches(true, true, true, false);
    Press('f');
    EXPECT_EQ(Gravity(), before) << "'f' locked";
    Switches(true, true, true, true);
    Press('f');
    WaitFor([&] { return Gravity() != before; });
    EXPECT_NE(Gravity(), before) << "'f' switches fly and walk";

    // Escape leaves a walking mode only while its switch is on.
    ASSERT_TRUE(view->SetNavigationMode(Navigator::NM_USER));
    Switches(false, true, true, true);
    Press(KEY_ESCAPE);
    EXPECT_EQ(view->GetNavigationMode(), int(Navigator::NM_USER)) << "Escape locked";
    Switches(true, true, true, true);
    Press(KEY_ESCAPE);
    WaitFor([&] { return view->GetNavigationMode() == int(Navigator::NM_ICON); });
    EXPECT_EQ(view->GetNavigationMode(), int(Navigator::NM_ICON));

    // The scripts set the switches and do what the locked keys would.
    lua_State* L = viewer->GetScriptMachine()->GetState();
    const char* script = R"lua(
        view:SetKeyNavigationSwitches(false, false, false, false)
        local navigator = view:GetNavigator()
        navigator:SetGravity(not navigator:GetGravity())
    )lua";
    const bool gravity = Gravity();
    ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
    for (int i = 0; i < QORSpatialView::KS_QUANTITY; ++i) EXPECT_FALSE(view->GetKeySwitch(i));
    EXPECT_NE(Gravity(), gravity);
    Press('f');
    EXPECT_NE(Gravity(), gravity) << "the user still cannot switch it back";
}

// The perspective navigator starts with collision on, allowed with gravity in the walking
// modes only; the orthographic navigators have no walking modes.
TEST_F(QORSpatialViewKeysXTest, ThePerspectiveNavigatorWalksWithCollisionAndGravity) {
    Navigator* perspective = view->GetNavigator();
    ASSERT_EQ(perspective->GetName(), "Perspective");
    EXPECT_TRUE(perspective->IsCollisionEnabled());
    for (int mode : {int(Navigator::NM_FPS), int(Navigator::NM_USER)}) {
        EXPECT_TRUE(perspective->SupportsNavigationMode(mode)) << mode;
        EXPECT_TRUE(perspective->IsKeyNavigationEnabled(mode)) << mode;
        EXPECT_TRUE(perspective->IsGravityMode(mode)) << mode;
    }
    for (int mode : {int(Navigator::NM_ICON), int(Navigator::NM_BLACKBOARD)}) {
        EXPECT_FALSE(perspective->IsKeyNavigationEnabled(mode)) << mode;
        EXPECT_FALSE(perspective->IsGravityMode(mode)) << mode;
    }

    // 'f' in the user mode turns walking on and off again.
    ASSERT_TRUE(view->SetNavigationMode(Navigator::NM_USER));
    perspective->GetCamera()->SetLocation(Vector3f(0.0f, 5.0f, 10.0f));
    ASSERT_FALSE(perspective->GetGravity(nullptr, nullptr));
    Type(XK_f);
    WaitFor([&] { return perspective->GetGravity(nullptr, nullptr); });
    EXPECT_TRUE(perspective->GetGravity(nullptr, nullptr)) << "'f' walks";
    Type(XK_f);
    WaitFor([&] { return !perspective->GetGravity(nullptr, nullptr); });
    EXPECT_FALSE(perspective->GetGravity(nullptr, nullptr)) << "'f' flies again";
}

// A tool key on a fixed navigator jumps to the perspective navigator in the tool's mode,
// unless the perspective switch is off; 'p' goes back to the perspective navigator and passes
// on it.
TEST_F(QORSpatialViewKeysXTest, ToolKeysOnAFixedNavigatorJumpToThePerspectiveNavigator) {
    int mode = -1;
    ASSERT_TRUE(view->FindToolKey('w', mode));
    EXPECT_EQ(mode, int(Navigator::NM_FPS));
    EXPECT_FALSE(view->FindToolKey('#', mode));

    ObjectPointer<Camera> camera = new Camera(true);
    ObjectPointer<Navigator> fixed = new Navigator(camera.Get(), false, true, 0);
    fixed->SetName("Scene camera");
    ASSERT_TRUE(view->AddNavigator(fixed.Get()));
    const int last = view->GetNavigatorQuantity() - 1;
    const auto select = [&](int index) {
        view->SelectNavigatorAt(index);
        view->SetNavigationMode(Navigator::NM_ICON);
    };

    select(last);
    ASSERT_EQ(view->GetNavigator(), fixed.Get());
    Switches(true, true, false, true);
    view->OnKeyDown('w', 10, 10);
    EXPECT_EQ(view->GetNavigator(), fixed.Get()) << "perspective switch off";

    Switches(true, true, true, true);
    EXPECT_TRUE(view->OnKeyDown('w', 10, 10));
    ASSERT_EQ(view->GetNavigator()->GetName(), "Perspective");
    EXPECT_EQ(view->GetNavigationMode(), int(Navigator::NM_FPS));
    EXPECT_FALSE(view->IsTransitionActive());
    view->SetNavigationMode(Navigator::NM_ICON);

    select(1);
    ASSERT_EQ(view->GetNavigator()->GetName(), "Top");
    EXPECT_TRUE(view->OnKeyDown('p', 10, 10));
    EXPECT_EQ(view->GetNavigator()->GetName(), "Perspective");
    EXPECT_FALSE(view->GoToPerspective()) << "already there: 'p' passes";
    ASSERT_TRUE(view->RemoveNavigator(fixed.Get()));
}

// 'c' puts the whole scene bound in view in front of the camera, 'C' only centres it at the
// pivot's distance; both move the pivot to the bound's centre. Neither works where the mode
// collides, and F1 toggles the hints of a view with a scene.
TEST_F(QORSpatialViewKeysXTest, CentringKeysAndHints) {
    OpenCube();
    ASSERT_TRUE(view->SetNavigationMode(Navigator::NM_ICON));
    Navigator* navigator = view->GetNavigator();
    Camera* camera = navigator->GetCamera();
    const Vector3f centre = view->GetScene()->WorldBound->GetCenter();
    const float radius = view->GetScene()->WorldBound->GetRadius();
    ASSERT_GT(radius, 0.5f);

    navigator->SetPivot(Vector3f(5.0f, 0.0f, 0.0f), false);
    const Vector3f forward = -camera->GetDVector();
    const float along =
        std::fabs((navigator->GetPivot() - camera->GetLocation()).Dot(camera->GetDVector()));
    EXPECT_TRUE(view->OnKeyDown('C', 10, 10));
    EXPECT_LT((navigator->GetPivot() - centre).Length(), 1e-5f);
    EXPECT_LT((camera->GetLocation() - (centre - forward * along)).Length(), 1e-4f);

    float fov = 0, aspect = 0, dMin = 0, dMax = 0;
    ASSERT_TRUE(camera->GetFrustum(fov, aspect, dMin, dMax));
    const float half = fov * std::numbers::pi_v<float> / 360.0f;
    const float distance = std::max(radius / std::tan(half), radius / std::tan(half * aspect));
    EXPECT_TRUE(view->OnKeyDown('c', 10, 10));
    EXPECT_LT((camera->GetLocation() - (centre - forward * distance)).Length(), 1e-3f);

    // In the walking mode the perspective navigator collides: the keys change nothing.
    ASSERT_TRUE(view->SetNavigationMode(Navigator::NM_USER));
    navigator->SetPivot(Vector3f(5.0f, 0.0f, 0.0f), false);
    EXPECT_TRUE(view->OnKeyDown('c', 10, 10));
    EXPECT_EQ(navigator->GetPivot(), Vector3f(5.0f, 0.0f, 0.0f));
    ASSERT_TRUE(view->SetNavigationMode(Navigator::NM_ICON));

    ASSERT_NE(view->GetHints(), nullptr);
    const bool shown = view->GetHints()->IsEnabled();
    Type(XK_F1);
    EXPECT_NE(view->GetHints()->IsEnabled(), shown);
    Type(XK_F1);
    EXPECT_EQ(view->GetHints()->IsEnabled(), shown);
}

// The keyboard section: the centring lines only where the navigator's mode does not collide
// (the movie line is checked with a running movie, in the export tests).
TEST_F(QORSpatialViewKeysXTest, HelpTextListsTheShortcutsOfTheMode) {
    const std::string common =
        "\nKEYBOARD SHORTCUTS\n\tH - Show this help\n\tF1 - Show navigation hints\n"
        "\tTAB - Change navigation mode\n\tF - Switch between Fly/Walk mode\n"
        "\tPAGE UP, PAGE DOWN - Go to previous/next navigator\n"
        "\tP - Go to perspective navigator\n\tSPACE - Jump\n";
    struct Case {
        int mode;
        std::string tail;
    } cases[] = {
        {Navigator::NM_ICON, "\tSHIFT+C - Center on scene\n\tC - Center on and zoom to scene\n"},
        {Navigator::NM_USER, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(view->SetNavigationMode(c.mode));
        std::string text = "before";
        view->GetHelpText(text);
        EXPECT_EQ(text, "before" + common + c.tail) << c.mode;
    }
    view->SetNavigationMode(Navigator::NM_ICON);
}

// Files dropped by another program: one scene file reaches OpenFile with its path while the
// application is paused; two files or a type no importer takes show their messages instead.
TEST_F(QORSpatialViewKeysXTest, ADroppedSceneFileReachesOpenFile) {
    setenv("XDG_CACHE_HOME", (folder.Path() + "/cache").c_str(), 1);
    ASSERT_TRUE(viewer->IsMainWindow());
    viewer->recording = true;
    XdndPeer peer(display);
    const ::Window target = XWindow();
    ASSERT_NE(target, 0u);
    XSetSelectionOwner(display, peer.selection, peer.Window(), CurrentTime);
    XFlush(display);
    const auto drop = [&](const std::vector<std::string>& paths) {
        int32_t x = 200, y = 180;
        window->WindowToScreen(x, y);
        return peer.DropFiles(target, paths, x, y, [&] { Pump(20); });
    };

    LogCapture log;
    const std::string scene = folder / "dropped scene.obj";
    EXPECT_TRUE(drop({scene}));
    ASSERT_EQ(viewer->opened, std::vector<std::string>{scene});
    EXPECT_TRUE(application->IsPaused()) << "the open resumes it";
    application->Resume();

    EXPECT_TRUE(drop({folder / "a.obj", folder / "b.obj"}));
    EXPECT_EQ(log.Count(" can only accept one dropped file at a time!"), 1) << log.All();
    EXPECT_TRUE(drop({folder / "notes.XYZ"}));
    EXPECT_EQ(log.Count(" does not support files of type '.xyz'!"), 1) << log.All();
    EXPECT_EQ(viewer->opened.size(), 1u);
    EXPECT_FALSE(application->IsPaused());
}

}  // namespace
}  // namespace QOR
