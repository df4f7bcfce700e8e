#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/SceneIO.h"
#include "navigation/Navigator.h"
#include "navigation/NavigatorTool.h"
#include "navigation/Overlay.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "scripting/VirtualMachine.h"
#include "support/BuildDataApplication.h"
#include "support/FocusedWindowFixture.h"
#include "support/SceneQueryTestSupport.h"
// Xlib defines Status, a field name of the navigator tools.
#undef Status
#include "support/MainViewerWindow.h"
#include "system/System.h"
#include "ui/IconBar.h"
#include "ui/Menu.h"
#include "ui/SplitView.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerConfigurationScript.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Fontconfig, D-Bus (opened by SDL's video) and the GL driver keep what they allocate for the
// life of the process: none of it is a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\n"
           "leak:libLLVM\n";
}

namespace QOR {
namespace {

class ViewerApplicationDouble : public Test::BuildDataApplication {
public:
    ViewerApplicationDouble() : BuildDataApplication("QORViewerWindowTest") {}
};

using Test::MainViewerWindow;

class QORViewerWindowXTest
    : public Test::FocusedWindowFixture<ViewerApplicationDouble, MainViewerWindow> {};

std::vector<std::string> Texts(const Menu& menu) {
    std::vector<std::string> texts;
    int32_t command = 0;
    std::string text;
    for (int32_t i = 0; menu.GetItemAt(i, command, text); ++i) texts.push_back(text);
    return texts;
}

TEST_F(QORViewerWindowXTest, MainWindowOpensWithItsFiveMenus) {
    std::vector<std::string> titles;
    for (const Menu* menu : window->GetBarMenus()) titles.push_back(menu->GetName());
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "View", "Size", "Anim", "Help"}));

    auto* viewer = static_cast<QORViewerWindow*>(window.Get());
    ASSERT_TRUE(viewer->IsMainWindow());
    const std::vector<std::string> file = Texts(*viewer->GetFileMenu());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.front(), "New\tCtrl+N");
    EXPECT_EQ(file.back(), "Quit\tCtrl+Q");
    EXPECT_TRUE(viewer->GetOpenRecentMenu()->HasItem(CMD_CLEAR_OPEN_RECENT));
    EXPECT_FALSE(viewer->GetSizeMenu()->IsItemEnabled(SIZE_CURRENT));
    EXPECT_TRUE(viewer->GetSizeMenu()->HasItem(SIZE_1024x768));
    std::string text;
    ASSERT_TRUE(viewer->GetViewMenu()->HasItem(CMD_VIEW_RESET_TIME, &text));
    EXPECT_EQ(text, "Reset Scene Time\tDelete");
    // The Anim menu ends with the separator that the animation entries follow.
    const std::vector<std::string> anim = Texts(*viewer->GetAnimMenu());
    ASSERT_FALSE(anim.empty());
    EXPECT_EQ(anim.back(), "");
    EXPECT_EQ(viewer->GetCommandName(SIZE_160x120), "SIZE_160x120");
    // The size items follow the client area.
    const ViewerSituation situation = viewer->GetSituation();
    EXPECT_EQ(situation.clientWidth, 640);
    EXPECT_EQ(situation.clientHeight, 480);
    EXPECT_TRUE(viewer->UpdateCommand(SIZE_640x480));
    EXPECT_TRUE(viewer->GetSizeMenu()->IsItemMarked(SIZE_640x480));
    EXPECT_TRUE(viewer->UpdateCommand(SIZE_CURRENT));
    ASSERT_TRUE(viewer->GetSizeMenu()->HasItem(SIZE_CURRENT, &text));
    EXPECT_EQ(text, "Current: 640 x 480");
    EXPECT_FALSE(viewer->UpdateCommand(CMD_VIEW_DOCS));
    EXPECT_EQ(viewer->GetCommandName(CMD_QUIT), "CMD_QUIT");
}

// Closing the last main window writes the full configuration; its rectangle reads back.
TEST_F(QORViewerWindowXTest, ClosingTheLastMainWindowWritesTheConfiguration) {
    window->Move(60, 70);
    Pump(200);
    const Rectangle placed = static_cast<QORViewerWindow*>(window.Get())->GetConfigurationRect();
    const std::string path = application->GetDataPath(true) + "QORViewerWindow.lua";
    ASSERT_TRUE(application->RemoveWindow(window.Get()));
    const std::string text = ::QOR::Test::TempDir::Read(path);
    ASSERT_TRUE(ViewerConfigurationScript::IsFullForm(text)) << text;

    VirtualMachine machine;
    lua_State* state = machine.GetState();
    const int top = lua_gettop(state);
    ASSERT_TRUE(machine.RunString(text.c_str()));
    Rectangle rectangle;
    bool maximized = true;
    ViewerConfigurationScript::ReadStartup(state, top + 1, lua_gettop(state) - top, rectangle,
                                           maximized);
    lua_settop(state, top);
    EXPECT_EQ(rectangle, placed);
    EXPECT_FALSE(maximized);
}

// The start ran boot.lua in the window's own machine, which knows "root", "user", "window"
// and "view"; the script classes answer with their messages.
TEST_F(QORViewerWindowXTest, ScriptMachineRunsTheStartupScriptAndKnowsTheWindow) {
    auto* viewer = static_cast<QORViewerWindow*>(window.Get());
    VirtualMachine* machine = viewer->GetScriptMachine();
    ASSERT_NE(machine, nullptr);
    lua_State* L = machine->GetState();
    const char* script = R"lua(
        assert(QOR.ViewerBooted == true, "boot.lua ran")
        assert(root ~= nil and user ~= nil and window ~= nil and view ~= nil, "globals")
        assert(tostring(QOR.QORViewerWindow) == "class QOR.QORViewerWindow", "class text")
        assert(QOR.QORViewerWindow.CMD_RATE_LOW == 0xAA33, "viewer constant")
        assert(QOR.QORViewerWindow.CMD_LAST == 0xAA4C, "viewer end marker")
        assert(QOR.QORBaseWindow.CMD_LAST == 0xAA1E, "base end marker")
        assert(QOR.QORBaseWindow.CMD_DELAYED_COMMAND == nil, "not exposed")
        assert(window:GetFilename() == "", "no file yet")
        assert(window:GetRoot() == root and window:GetUser() == user, "shared objects")
        local ok, message = window:RequestOpenFile("scene.obj", 1)
        assert(ok == nil and message:find("Invalid call to QORBaseWindow.RequestOpenFile" ..
            "%(file%[,immediate%]%): immediate is not a valid boolean %(string,number%)"), message)
        ok, message = window:RequestOpenFile()
        assert(ok == nil and message:find("not enough parameters", 1, true), message)
        ok, message = window:AssignScene(QOR.Node(), 5)
        assert(ok == nil and message:find("Invalid call to QORViewerWindow.AssignScene" ..
            "%(scene%[,user%]%): user is not a valid CameraNode %(userdata,number%)"), message)
        ok, message = window:AssignScene("scene")
        assert(ok == nil and message:find("scene is not a valid Spatial (string,no value)", 1, true),
            message)
        assert(window:AssignScene(QOR.Node()) == true, "posted")
    )lua";
    ASSERT_EQ(luaL_dostring(L, script), 0) << lua_tostring(L, -1);
    EXPECT_NE(viewer->GetPendingScene(), nullptr);
    EXPECT_EQ(viewer->GetPendingUser(), nullptr);
}

// One perspective navigator with fourteen tools and six orthographic ones with seven, in the
// menu's order and followed by a separator; the wheel drives the tools of the table.
TEST_F(QORViewerWindowXTest, ViewHasThePerspectiveAndSixOrthographicNavigators) {
    auto* viewer = static_cast<QORViewerWindow*>(window.Get());
    QORSpatialView* view = viewer->GetView();
    ASSERT_NE(view, nullptr);
    const std::vector<std::string> names = {"Perspective", "Top",   "Bottom", "Front",
                                            "Back",        "Right", "Left"};
    ASSERT_EQ(view->GetNavigatorQuantity(), int(names.size()));
    for (int i = 0; i < view->GetNavigatorQuantity(); ++i) {
        const Navigator* navigator = view->GetNavigatorAt(i);
        EXPECT_EQ(navigator->GetName(), names[size_t(i)]);
        EXPECT_EQ(navigator->GetToolQuantity(), i == 0 ? 14 : 7);
    }
    const Navigator* perspective = view->GetNavigatorAt(0);
    const auto wheel = [](const Navigator* navigator, int mode) {
        const NavigatorTool* tool = navigator->GetTool(navigator->GetWheelTool(mode));
        return tool ? tool->Name : std::string("none");
    };
    EXPECT_EQ(wheel(perspective, Navigator::NM_ICON), "pivot zoom");
    EXPECT_EQ(wheel(perspective, Navigator::NM_FPS), "FPS_Pivot");
    EXPECT_EQ(wheel(perspective, Navigator::NM_USER), "FPS_Pivot");
    EXPECT_EQ(wheel(perspective, Navigator::NM_BLACKBOARD), "none");
    EXPECT_EQ(wheel(view->GetNavigatorAt(3), Navigator::NM_USER), "zoom");
    EXPECT_EQ(wheel(view->GetNavigatorAt(3), Navigator::NM_FPS), "none");
    // The user walk names 'w' and 's' but walks with Up and Down; the first-person walk uses
    // the letters.
    const NavigatorTool* userWalk = perspective->GetTool(8);
    ASSERT_EQ(userWalk->Name, "USER_Walk");
    EXPECT_EQ(userWalk->Status, "'w' or 's': User Walk.");
    EXPECT_EQ(userWalk->PositiveKey[0], 166);
    EXPECT_EQ(perspective->GetTool(10)->PositiveKey[0], 'w');
    EXPECT_EQ(perspective->GetTrackingTool(Navigator::NM_FPS), 12);

    Menu* menu = view->GetNavigatorMenu();
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> texts = Texts(*menu);
    ASSERT_GE(texts.size(), names.size() + 1);
    EXPECT_EQ(texts.back(), "");
    // An empty main window starts in the icon mode (the posted reset of the navigation mode).
    EXPECT_EQ(view->GetNavigationMode(), Navigator::NM_ICON);
    // The command bar stands before the navigation bars, with Zoom Selected and Zoom Center.
    ASSERT_NE(view->GetCommandBar(), nullptr);
    ASSERT_EQ(view->GetCommandBar()->GetItemCount(), 2);
    EXPECT_EQ(view->GetCommandBar()->GetItem(0).key, CMD_ZOOM_SELECTED);
    const SplitView* splitter =
        static_cast<const SplitView*>(view->GetNavigationArea()->GetViewB());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->GetName(), "user view_CBSplitter");
    EXPECT_EQ(splitter->GetViewA(), view->GetCommandBar());
}

// The view ticks from the window's timer once it shows a scene: the scene clock advances and
// frames are drawn; stopping the timer stops the clock.
TEST_F(QORViewerWindowXTest, FrameTimerAdvancesTheSceneClock) {
    auto* viewer = static_cast<QORViewerWindow*>(window.Get());
    QORSpatialView* view = viewer->GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->GetFrameInterval(), 8.0f);
    EXPECT_FALSE(view->IsFrameTimerRunning());
    ObjectPointer<Node> scene = new Node;
    scene->AttachChild(new Node);
    view->SetScene(scene.Get(), true);
    ASSERT_TRUE(view->StartFrameTimer(true));
    EXPECT_TRUE(WaitFor([&] { return view->GetSceneClock() > 50.0; }));
    EXPECT_GT(view->GetSceneTime(), 0.0);
    ASSERT_TRUE(view->StopFrameTimer());
    Pump(100);
    const double stopped = view->GetSceneClock();
    Pump(200);
    EXPECT_EQ(view->GetSceneClock(), stopped);
    // The rate commands' intervals; below 1 ms nothing changes.
    view->SetFrameInterval(0.5f);
    EXPECT_FLOAT_EQ(view->GetFrameInterval(), 8.0f);
    view->SetFrameInterval(33.334f);
    EXPECT_FLOAT_EQ(view->GetFrameInterval(), 33.334f);
    view->SetScene(nullptr, false);
}

// With the animation rate 0.5 the scene sees half the time while the view reports the clock;
// at time zero every object updates, later only the animated ones.
TEST_F(QORViewerWindowXTest, SceneTimeFollowsTheAnimationRateAndMarksUpdates) {
    QORSpatialView* view = static_cast<QORViewerWindow*>(window.Get())->GetView();
    ASSERT_NE(view, nullptr);
    ObjectPointer<Node> scene = new Node;
    ObjectPointer<Node> still = new Node;
    scene->AttachChild(still.Get());
    view->SetScene(scene.Get(), true);
    view->SetSceneTime(0.0, true, false);
    EXPECT_TRUE(still->UpdateEnabled);
    view->SetAnimationRate(0.5);
    view->SetSceneTime(2.0, true, false);
    EXPECT_DOUBLE_EQ(view->GetSceneTime(), 2.0);
    EXPECT_DOUBLE_EQ(view->SpatialView::GetSceneTime(), 1.0);
    EXPECT_FALSE(still->UpdateEnabled);
    EXPECT_FALSE(view->IsSceneEmpty(false));
    EXPECT_TRUE(view->IsSceneEmpty(true));
    view->SetAnimationRate(1.0);
    view->SetScene(nullptr, false);
}

// One delayed command and one queued message at a time; 0xAA09 has the framework's name.
TEST_F(QORViewerWindowXTest, DelayedCommandAndQueuedMessageHoldOneEach) {
    auto* viewer = static_cast<QORViewerWindow*>(window.Get());
    Pump(300);  // the start's own delayed command, if any, is delivered
    ASSERT_EQ(viewer->GetDelayedCommand(), 0);
    EXPECT_FALSE(viewer->PostDelayedCommand(0));
    EXPECT_TRUE(viewer->PostDelayedCommand(CMD_VIEW_HDR));
    EXPECT_FALSE(viewer->PostDelayedCommand(CMD_VIEW_HELP));
    EXPECT_EQ(viewer->GetDelayedCommand(), CMD_VIEW_HDR);
    EXPECT_TRUE(WaitFor([&] { return viewer->GetDelayedCommand() == 0; }));
    EXPECT_FALSE(viewer->OnCommand(CMD_DELAYED_COMMAND));  // nothing pending: the framework's

    EXPECT_TRUE(viewer->QueueMessage("first"));
    EXPECT_FALSE(viewer->QueueMessage("second"));
    EXPECT_EQ(viewer->GetQueuedMessage(), "first");
    EXPECT_TRUE(WaitFor([&] { return viewer->GetQueuedMessage().empty(); }));
    EXPECT_TRUE(viewer->OnCommand(CMD_SHOW_QUEUED_MESSAGE));

    EXPECT_EQ(viewer->GetCommandName(CMD_SHOW_QUEUED_MESSAGE),
              viewer->RenderWindow::GetCommandName(CMD_SHOW_QUEUED_MESSAGE));
    EXPECT_EQ(viewer->GetCommandName(CMD_DELAYED_COMMAND), "CMD_DELAYED_COMMAND");
    EXPECT_EQ(viewer->QORBaseWindow::GetCommandName(CMD_BASE_LAST), "CMD_LAST");
    EXPECT_EQ(viewer->GetCommandName(CMD_BASE_LAST), "SIZE_160x120");
}

// Open Recent shows the entries newest first under "Clear Menu", and the configuration written
// on close keeps them.
TEST_F(QORViewerWindowXTest, OpenRecentEntriesReachTheMenuAndTheConfiguration) {
    auto* viewer = static_cast<QORViewerWindow*>(window.Get());
    RecentEntry older;
    older.path = "/scenes/car/car.obj";
    older.visits = 2;
    RecentEntry newer;
    newer.path = "/scenes/house \"big\"/house.3ds";
    viewer->SetRecentEntries({older, newer});
    const std::vector<std::string> texts = Texts(*viewer->GetOpenRecentMenu());
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2], "house \"big\"/house.3ds");
    EXPECT_EQ(texts[3], "car/car.obj");

    const std::string path = application->GetDataPath(true) + "QORViewerWindow.lua";
    ASSERT_TRUE(application->RemoveWindow(window.Get()));
    VirtualMachine machine;
    lua_State* L = machine.GetState();
    const int top = lua_gettop(L);
    ASSERT_TRUE(machine.RunString(::QOR::Test::TempDir::Read(path).c_str()));
    const std::vector<RecentEntry> read = ViewerConfigurationScript::ReadRecentEntries(L, top + 3);
    lua_settop(L, top);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].path, older.path);
    EXPECT_EQ(read[0].visits, 2);
    EXPECT_EQ(read[1].path, newer.path);
}

// The open-file road: a native scene imports and becomes the window's root and the view's
// scene, its frames start; a file no importer takes keeps the empty view with its welcome.
TEST_F(QORViewerWindowXTest, OpenFileImportsTheSceneAndHandsItToTheView) {
    auto* viewer = static_cast<QORViewerWindow*>(window.Get());
    QORSpatialView* view = viewer->GetView();
    ASSERT_NE(view, nullptr);
    Pump(100);

    EXPECT_TRUE(viewer->OpenFile(folder / "notes.nothing", true));
    EXPECT_FALSE(viewer->IsOpenInProgress());
    EXPECT_TRUE(view->IsSceneEmpty(false));
    EXPECT_TRUE(view->IsWelcomeShown());
    EXPECT_FALSE(view->IsFrameTimerRunning());
    EXPECT_EQ(view->GetNavigationMode(), int(Navigator::NM_ICON));

    ObjectPointer<Node> scene = new Node;
    scene->AttachChild(new Node);
    const std::string path = folder / "box.qors";
    ASSERT_TRUE(SceneIO::ExportToFile(scene.Get(), path));
    EXPECT_TRUE(viewer->OpenFile(path, true));
    EXPECT_FALSE(viewer->IsOpenInProgress());
    EXPECT_EQ(viewer->GetFileName(), path);
    ASSERT_NE(view->GetScene(), nullptr);
    EXPECT_EQ(static_cast<Object*>(view->GetScene()), viewer->GetRoot());
    EXPECT_FALSE(view->IsSceneEmpty(false));
    EXPECT_TRUE(WaitFor([&] { return view->IsFrameTimerRunning(); }));
    EXPECT_FALSE(view->IsWelcomeShown());

    // A failed open now keeps the shown scene and its frames.
    Object* shown = view->GetScene();
    EXPECT_TRUE(viewer->OpenFile(folder / "other.nothing", true));
    EXPECT_EQ(static_cast<Object*>(view->GetScene()), shown);
    EXPECT_TRUE(WaitFor([&] { return view->IsFrameTimerRunning(); }));
    view->StopFrameTimer();
}

// A scene that can draw nothing says so: without geometry, or with only triangles whose corners
// lie on a line, the window queues its warning; a triangle of any size is something to show.
TEST_F(QORViewerWindowXTest, SceneThatDrawsNothingQueuesItsWarning) {
    auto* viewer = static_cast<QORViewerWindow*>(window.Get());
    Pump(300);  // the start's own delayed command, if any, is delivered
    struct Case {
        const char* name;
        std::vector<Vector3f> corners;  // one triangle each three; none: a scene without geometry
        bool warns;
    };
    const Case cases[] = {
        {"no geometry", {}, true},
        {"on a line", {{0, 0, 0}, {1, 2, 3}, {-1, -2, -3}, {0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, true},
        {"tiny", {{0, 0, 0}, {1e-6f, 0, 0}, {0, 1e-6f, 0}}, false},
        {"one of two", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectPointer<Node> scene = new Node;
        if (!c.corners.empty()) {
            std::vector<int> indices(c.corners.size());
            for (size_t i = 0; i < indices.size(); ++i) indices[i] = int(i);
            scene->AttachChild(::QOR::Test::MakeTriMesh(c.corners, indices).Get());
        }
        ASSERT_EQ(viewer->GetQueuedMessage(), "");
        ASSERT_TRUE(viewer->SetScene(scene.Get(), nullptr, false));
        EXPECT_EQ(
            viewer->GetQueuedMessage().rfind("Warning:\nNo valid geometries were found", 0) == 0,
            c.warns)
            << viewer->GetQueuedMessage();
        viewer->OnCommand(CMD_SHOW_QUEUED_MESSAGE);
    }
    viewer->GetView()->StopFrameTimer();
}

// The generated hints package loads as the hidden overlay "hints" around a CameraNode; an open
// hides it again.
TEST_F(QORViewerWindowXTest, HintsSceneIsAHiddenOverlay) {
    auto* viewer = static_cast<QORViewerWindow*>(window.Get());
    QORSpatialView* view = viewer->GetView();
    ASSERT_NE(view, nullptr);
    Overlay* hints = view->GetHints();
    ASSERT_NE(hints, nullptr);
    EXPECT_EQ(hints->GetName(), "hints");
    EXPECT_FALSE(hints->IsEnabled());
    ASSERT_NE(hints->GetRoot(), nullptr);
    EXPECT_EQ(hints->GetRoot()->GetName(), "hints");
    view->SetHintsShown(true);
    EXPECT_TRUE(hints->IsEnabled());
    EXPECT_TRUE(viewer->OpenFile(folder / "none.nothing", true));
    EXPECT_FALSE(hints->IsEnabled());
}

// The first paint turns the grids off once; the command inverts them and the menu follows;
// the reset command brings the navigation mode back to the icon mode.
TEST_F(QORViewerWindowXTest, GridsAndNavigationModeCommands) {
    auto* viewer = static_cast<QORViewerWindow*>(window.Get());
    QORSpatialView* view = viewer->GetView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return viewer->IsFirstDisplayDone() && !view->GetGridsShown(); }));
    window->PerformDisplay();
    Pump(100);
    EXPECT_FALSE(view->GetGridsShown());

    Menu* menu = viewer->GetViewMenu();
    for (bool expected : {true, false}) {
        EXPECT_TRUE(viewer->OnCommand(CMD_VIEW_GRIDS));
        EXPECT_EQ(view->GetGridsShown(), expected);
        EXPECT_TRUE(viewer->UpdateCommand(CMD_VIEW_GRIDS));
        EXPECT_EQ(menu->IsItemMarked(CMD_VIEW_GRIDS), expected);
    }

    ASSERT_TRUE(view->SetNavigationMode(Navigator::NM_USER));
    EXPECT_TRUE(viewer->OnCommand(CMD_RESET_NAVIGATION_MODE));
    EXPECT_EQ(view->GetNavigationMode(), int(Navigator::NM_ICON));
    EXPECT_FALSE(viewer->OnCommand(CMD_VIEWER_LAST));
}

}  // namespace
}  // namespace QOR
