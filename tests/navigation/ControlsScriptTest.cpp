// Runs every script in tests/navigation/lua_controls/ (QOR.Compass, QOR.NavigatorBox,
// QOR.PaletteView) in a script machine with the toolkit's classes and these three, which the application itself does
// not register. Besides the shared assertions the scripts see:
//   new_window()  a window of 200 x 100 that draws nothing
#include <gtest/gtest.h>

#include <string>

#include "navigation/Compass.h"
#include "navigation/NavigatorBox.h"
#include "navigation/PaletteView.h"
#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"
#include "support/StyleTestSupport.h"
#include "support/ToolkitTestSupport.h"
#include "ui/Application.h"
#include "ui/RenderWindow.h"

extern "C" {
#include <lua.h>
}

namespace QOR {
namespace {

// Turns each Lua script found in this folder into a test of its own. Every run builds a new script
// machine, whose classes come from LoadClasses, adds new_window and then executes the script.
constexpr const char* FOLDER = "navigation/lua_controls";

// Given to the machine as its class loader. The chain stops at the first registration that fails
// and returns 0; 1 means that all classes are there.
int LoadClasses(lua_State* L) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    return QOR::Test::LoadToolkitClasses(L) && Compass::RegisterClass(machine) &&
                   NavigatorBox::RegisterClass(machine) && PaletteView::RegisterClass(machine)
               ? 1
               : 0;
}

// Returns the number of Lua results, so 0 after a failed registration gives the script no window.
// Both window classes are registered before the object is pushed.
int NewWindow(lua_State* L) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    if (!Window::RegisterClass(machine) || !RenderWindow::RegisterClass(machine)) return 0;
    auto* window = new RenderWindow("scripted", Rectangle(0, 0, 200, 100), ColorRGBA(0, 0, 0, 1),
                                    Window::TYPE_DOCUMENT, 0);
    window->SetRenderer(new QOR::Test::StyleRenderer);
    window->OnInitialize();
    return PushObject(L, window, true);
}

TEST(NavigationControlsRegistration, ApplicationLeavesThemOut) {
    EXPECT_EQ(Application::GetScriptClass("Compass"), nullptr);
    EXPECT_EQ(Application::GetScriptClass("NavigatorBox"), nullptr);
    EXPECT_EQ(Application::GetScriptClass("PaletteView"), nullptr);
}

class NavigationControlsScript : public testing::TestWithParam<std::string> {};

TEST_P(NavigationControlsScript, Passes) {
    QOR::Test::EnsureFactories();
    // Locals are destroyed in reverse order, so the machine goes first, while the style scope and
    // the log capture still exist.
    QOR::Test::LogCapture log;
    QOR::Test::StyleScope scope;
    VirtualMachine machine(&LoadClasses);
    lua_State* L = machine.GetState();
    ASSERT_NE(L, nullptr);
    QOR::Test::RegisterLuaFunctions(L, {{"new_window", &NewWindow}});
    QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
}

// The folder is listed to make the parameters, so a new script needs no change here.
INSTANTIATE_TEST_SUITE_P(Scripts, NavigationControlsScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR
