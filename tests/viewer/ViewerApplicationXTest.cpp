// The viewer application in this process: its own main window "QORViewer" and, beside it, a
// viewer window built around existing content (not a main window).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "media/MediaManager.h"
#include "renderer/Renderer.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "scripting/VirtualMachine.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerApplication.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerConfigurationScript.h"

#include "support/ContentViewerWindow.h"
// Last: the X headers define macros that clash with names of ours.
#include "support/FocusedWindowFixture.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

using Test::ContentViewerWindow;

class ViewerApplicationXTest
    : public Test::FocusedWindowFixture<ViewerApplication, ContentViewerWindow> {
protected:
    QORViewerWindow* Main() {
        return static_cast<QORViewerWindow*>(application->GetWindowByName("QORViewer"));
    }
    ViewerApplication* Viewer() { return static_cast<ViewerApplication*>(application.get()); }
};

TEST_F(ViewerApplicationXTest, StartsTheMainWindowWithItsPreferencesAndMachines) {
    QORViewerWindow* main = Main();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->IsMainWindow());
    auto* scene = static_cast<QORViewerWindow*>(window.Get());
    EXPECT_FALSE(scene->IsMainWindow());
    EXPECT_EQ(scene->GetOpenRecentMenu(), nullptr);
    EXPECT_EQ(scene->GetHelpMenu(), nullptr);
    // A window around content shows it at once: its frame timer runs.
    ASSERT_NE(scene->GetView(), nullptr);
    EXPECT_TRUE(scene->GetView()->IsFrameTimerRunning());
    EXPECT_FALSE(main->GetView()->IsFrameTimerRunning());

    EXPECT_EQ(MediaManager::GetNumberPref("TOP_SCENES_QUANTITY"), 18);
    EXPECT_EQ(MediaManager::GetStringPref("STARTUP_ACTION"), "none");
    EXPECT_EQ(MediaManager::GetNumberPref("DEFAULT_FRAME_RATE"), 8);
    EXPECT_TRUE(MediaManager::GetBoolPref("SCENE_CACHE"));
    // The application's machine has no "application"; each window's has its own "window".
    lua_State* L = Viewer()->GetScriptMachine()->GetState();
    lua_getglobal(L, "application");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_NE(main->GetScriptMachine(), scene->GetScriptMachine());
}

TEST_F(ViewerApplicationXTest, AFileShownInOneWindowIsNotOpenedInAnother) {
    auto* scene = static_cast<QORViewerWindow*>(window.Get());
    const std::string path = "/scenes/car/car.obj";
    EXPECT_TRUE(scene->OpenFile(path, false));
    EXPECT_EQ(Viewer()->FindWindowByFilename(path), scene);
    EXPECT_EQ(Viewer()->FindWindowByFilename("/scenes/car/Car.obj"), nullptr);
    // Asking the main window brings the other one forward and opens nothing.
    application->Pause();
    EXPECT_FALSE(Main()->OpenFile(path, false));
    EXPECT_FALSE(application->IsPaused());
    EXPECT_EQ(Main()->GetFileName(), "");
    // The application opens a file in a viewer window and keeps the timers paused for it.
    EXPECT_TRUE(application->OpenFile("/scenes/house/house.3ds"));
    EXPECT_TRUE(application->IsPaused());
    application->Resume();
    EXPECT_NE(Viewer()->FindWindowByFilename("/scenes/house/house.3ds"), nullptr);
}

// A window that is not a main window writes only the short form, which leaves a full form on
// disk as it was; the main window writes only once it is the last viewer window.
TEST_F(ViewerApplicationXTest, OnlyTheLastMainWindowWritesTheFullConfiguration) {
    const std::string path = application->GetDataPath(true) + "QORViewerWindow.lua";
    const std::string full = ViewerConfigurationScript::FormatFull(
        "QORViewerWindow", {}, "", ColorRGBA(0, 0, 0, 1), Rectangle(1, 2, 300, 200), false);
    ASSERT_TRUE(ViewerConfigurationScript::Write(path, full));
    ASSERT_TRUE(application->RemoveWindow(window.Get()));
    EXPECT_EQ(::QOR::Test::TempDir::Read(path), full);

    ObjectPointer<QORViewerWindow> other =
        new QORViewerWindow("Other", Rectangle(700, 400, 320, 240), new Node, new CameraNode);
    ASSERT_TRUE(application->AddWindow(other.Get(), true));
    std::remove(path.c_str());
    ASSERT_TRUE(application->RemoveWindow(Main()));
    EXPECT_FALSE(System::FileExists(path));
    ASSERT_TRUE(application->RemoveWindow(other.Get()));
    EXPECT_TRUE(ViewerConfigurationScript::IsFullForm(::QOR::Test::TempDir::Read(path)));
}

// A viewer window starts single-sampled and takes its anti-aliasing level before the first
// frame that shows a scene; a level the user chooses meanwhile is taken at once. The menus
// show the window's level throughout.
TEST_F(ViewerApplicationXTest, MultisamplingWaitsForTheFirstSceneShown) {
    QORViewerWindow* main = Main();
    ASSERT_NE(main, nullptr);
    Renderer* renderer = main->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    if (!renderer->IsMultisamplingAvailable() || renderer->GetMaxSamples() < 4)
        GTEST_SKIP() << "no multisampling here";
    Pump(100);
    EXPECT_EQ(main->GetAntialiasLevel(), 1);
    EXPECT_TRUE(main->IsAntialiasingDeferred());
    EXPECT_EQ(renderer->GetMultisampling(), 0);

    ObjectPointer<Node> scene = new Node;
    scene->AttachChild(new Node);
    ObjectPointer<QORViewerWindow> shown =
        new QORViewerWindow("Other", Rectangle(700, 400, 320, 240), scene.Get(), new CameraNode);
    ASSERT_TRUE(application->AddWindow(shown.Get(), true));
    ASSERT_NE(shown->GetRenderer(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return shown->GetRenderer()->GetMultisampling() == 1; }));
    EXPECT_FALSE(shown->IsAntialiasingDeferred());
    EXPECT_EQ(shown->GetAntialiasLevel(), 1);
    ASSERT_TRUE(application->RemoveWindow(shown.Get()));

    // Still nothing shown in the main window: a chosen level is the renderer's at once, and
    // no deferred level replaces it later.
    ASSERT_TRUE(main->OnCommand(CMD_VIEW_ANTIALIAS_OFF + 2));
    EXPECT_EQ(renderer->GetMultisampling(), 2);
    EXPECT_EQ(main->GetAntialiasLevel(), 2);
    EXPECT_FALSE(main->IsAntialiasingDeferred());
}

// The version file is replaced whole or not at all: a write stopped half-way (here by the file
// size limit, as by a full disk or the end of the program) keeps the previous file, which
// still names this version, so the next start keeps its scene cache.
TEST_F(ViewerApplicationXTest, AVersionFileWriteStoppedHalfWayKeepsThePreviousFile) {
    ViewerApplication* viewer = Viewer();
    ASSERT_TRUE(viewer->WriteVersionFile());
    const std::string path = viewer->GetVersionFilePath();
    const std::string previous = ::QOR::Test::TempDir::Read(path);
    ASSERT_FALSE(previous.empty());

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    small.rlim_cur = previous.size() / 2;
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = viewer->WriteVersionFile();
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(::QOR::Test::TempDir::Read(path), previous);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_TRUE(viewer->CheckVersionFile());
}

}  // namespace
}  // namespace QOR
