// Runs every script in tests/navigation/lua/ (QOR.Navigator, QOR.SpatialView, QOR.Overlay) in a script machine with the
// toolkit's classes and the navigator's class, over catalogs of images of its own. Besides the
// shared assertions the scripts see:
//   add_image(name, width, height)  an RGBA image of that size in the image catalog
#include <gtest/gtest.h>

#include <string>

#include "navigation/Navigator.h"
#include "navigation/Overlay.h"
#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"
#include "support/StyleTestSupport.h"
#include "ui/Application.h"
#include "ui/ToolkitClasses.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

constexpr const char* FOLDER = "navigation/lua";

QOR::Test::StyleScope* g_scope = nullptr;

int AddImage(lua_State* L) {
    g_scope->AddImage(luaL_checkstring(L, 1), Image::IT_RGBA8888, int(luaL_checkinteger(L, 2)),
                      int(luaL_checkinteger(L, 3)), {});
    return 0;
}

// The toolkit's classes and the menu's, then the navigator's, the 3D view's and the
// overlay's through the application's slots for them.
int LoadClasses(lua_State* L) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    Application::ClassLoader navigator = Application::GetScriptClass("Navigator");
    Application::ClassLoader view = Application::GetScriptClass("SpatialView");
    Application::ClassLoader overlay = Application::GetScriptClass("Overlay");
    Application::ClassLoader menu = Application::GetScriptClass("Menu");
    return RegisterToolkitClasses(machine) && menu && menu(L) && navigator && navigator(L) &&
                   view && view(L) && overlay && overlay(L)
               ? 1
               : 0;
}

class NavigatorScript : public testing::TestWithParam<std::string> {};

TEST_P(NavigatorScript, Passes) {
    QOR::Test::EnsureFactories();
    QOR::Test::LogCapture log;
    QOR::Test::StyleScope scope;
    g_scope = &scope;
    {
        VirtualMachine machine(&LoadClasses);
        lua_State* L = machine.GetState();
        ASSERT_NE(L, nullptr);
        QOR::Test::RegisterLuaFunctions(L, {{"add_image", &AddImage}});
        QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
    }
    for (int mode = 0; mode < Navigator::MODE_QUANTITY; ++mode) {
        Navigator::SetNavigationModeIcon(mode, nullptr);
    }
    g_scope = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Scripts, NavigatorScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR
