#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "scripting/VirtualMachine.h"
#include "support/FocusedWindowFixture.h"
#include "system/System.h"
#include "ui/Menu.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerCommands.h"
#include "viewer/ViewerConfigurationScript.h"

extern "C" {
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

class ViewerApplicationDouble : public Application {
public:
    ViewerApplicationDouble() : Application("QORViewerWindowTest", false, true) {}
    bool OpenFile(const std::string&) override { return false; }
    // The generated data (boot.lua, the logo, the interface look) is found in the build tree.
    bool InitializeDataFolders() override {
        System::InsertDirectory(QOR_DATA_DIR);
        return true;
    }
};

class MainViewerWindow : public QORViewerWindow {
public:
    MainViewerWindow()
        : QORViewerWindow("QORViewer", Rectangle(50, 50, 640, 480), new Node, new CameraNode) {}
};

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

}  // namespace
}  // namespace QOR
