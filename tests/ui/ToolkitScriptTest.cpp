// Runs every script in tests/ui/lua/ (QOR.ViewContainer, QOR.EventHandler, QOR.Style,
// QOR.StyleFace, QOR.StyleBackground, QOR.Icon) in a script machine with the toolkit's
// classes, over catalogs of images, textures and faces of their own. Besides the shared
// assertions the scripts see:
//   new_container(name)             a ViewContainer, owned by the script
//   new_handler(name)               an EventHandler, owned by the script
//   new_view(title [, options])     a test view, owned by the script
//   add_view(parent, title [, options])
//                                   a test view added to parent natively, so that the parent
//                                   holds its only reference; the view (not owned), or nil
//                                   when refused
//   journal()                       what the test views were asked ("b:OnKeyDown", "b:~")
//   clear_journal()
//   add_image(name, width, height)  an RGBA image of that size in the image catalog
// The options: answer (what input events answer), hidden, initialize, terminate and detach
// (false to refuse).
#include <gtest/gtest.h>

#include <string>

#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"
#include "support/StyleTestSupport.h"
#include "support/ToolkitTestSupport.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

constexpr const char* FOLDER = "ui/lua";

bool Option(lua_State* L, int table, const char* name, bool fallback) {
    if (!lua_istable(L, table)) return fallback;
    lua_getfield(L, table, name);
    const bool value = lua_isnil(L, -1) ? fallback : lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
}

QOR::Test::TestView* MakeView(lua_State* L, int titleIndex) {
    auto* view = new QOR::Test::TestView(luaL_checkstring(L, titleIndex));
    const int options = titleIndex + 1;
    view->eventAnswer = Option(L, options, "answer", false);
    view->initializeAnswer = Option(L, options, "initialize", true);
    view->terminateAnswer = Option(L, options, "terminate", true);
    view->detachAnswer = Option(L, options, "detach", true);
    if (Option(L, options, "hidden", false)) view->Hide();
    return view;
}

int NewContainer(lua_State* L) {
    auto* container = new ViewContainer;
    container->SetName(luaL_optstring(L, 1, ""));
    return PushObject(L, container, true);
}

int NewHandler(lua_State* L) {
    auto* handler = new EventHandler;
    handler->SetName(luaL_optstring(L, 1, ""));
    return PushObject(L, handler, true);
}

int NewView(lua_State* L) { return PushObject(L, MakeView(L, 1), true); }

int AddView(lua_State* L) {
    auto* parent = static_cast<ViewContainer*>(ViewContainer::FromLua(L, 1));
    if (!parent) return luaL_typerror(L, 1, "ViewContainer");
    ObjectPointer<QOR::Test::TestView> view = MakeView(L, 2);
    if (!parent->AddChild(view)) return 0;
    return PushObject(L, view.Get());
}

int Journal(lua_State* L) {
    lua_newtable(L);
    int i = 0;
    for (const std::string& entry : QOR::Test::Journal()) {
        lua_pushstring(L, entry.c_str());
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

int ClearJournal(lua_State*) {
    QOR::Test::Journal().clear();
    return 0;
}

QOR::Test::StyleScope* g_scope = nullptr;

int AddImage(lua_State* L) {
    g_scope->AddImage(luaL_checkstring(L, 1), Image::IT_RGBA8888, int(luaL_checkinteger(L, 2)),
                      int(luaL_checkinteger(L, 3)), {});
    return 0;
}

class ToolkitScript : public testing::TestWithParam<std::string> {};

TEST_P(ToolkitScript, Passes) {
    QOR::Test::LogCapture log;
    QOR::Test::Journal().clear();
    QOR::Test::StyleScope scope;
    g_scope = &scope;
    {
        VirtualMachine machine(&QOR::Test::LoadToolkitClasses);
        lua_State* L = machine.GetState();
        ASSERT_NE(L, nullptr);
        QOR::Test::RegisterLuaFunctions(L, {{"new_container", &NewContainer},
                                            {"new_handler", &NewHandler},
                                            {"new_view", &NewView},
                                            {"add_view", &AddView},
                                            {"journal", &Journal},
                                            {"clear_journal", &ClearJournal},
                                            {"add_image", &AddImage}});
        QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ToolkitScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR
