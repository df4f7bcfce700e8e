// Runs every script in tests/ui/lua/ (QOR.ViewContainer, QOR.EventHandler, QOR.Style,
// QOR.StyleFace, QOR.StyleBackground, QOR.Icon, the controls) in a script machine with the
// toolkit's classes, over catalogs of images, textures and faces of their own. Besides the shared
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
//   new_window()                    a render window of 200 x 100 with a recording renderer
//                                   (QOR.Window and QOR.RenderWindow are registered with it)
//   paint(window)                   paints a frame; the rectangles it filled, each as
//                                   "x,y,width,height"
// The options: answer (what input events answer), hidden, initialize, terminate and detach
// (false to refuse).
#include <gtest/gtest.h>

#include <string>

#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"
#include "support/RecordingWindowSystem.h"
#include "support/StyleTestSupport.h"
#include "support/ToolkitTestSupport.h"
#include "ui/RenderWindow.h"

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

int NewWindow(lua_State* L) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    if (!Window::RegisterClass(machine) || !RenderWindow::RegisterClass(machine)) return 0;
    auto* window = new RenderWindow("scripted", Rectangle(0, 0, 200, 100), ColorRGBA(0, 0, 0, 1),
                                    Window::TYPE_DOCUMENT, 0);
    window->SetRenderer(new QOR::Test::StyleRenderer);
    window->OnInitialize();
    return PushObject(L, window, true);
}

int Paint(lua_State* L) {
    auto* window = static_cast<RenderWindow*>(RenderWindow::FromLua(L, 1));
    if (!window) return luaL_typerror(L, 1, "RenderWindow");
    auto* renderer = static_cast<QOR::Test::StyleRenderer*>(window->GetRenderer());
    renderer->Reset();
    window->OnDisplay();
    lua_newtable(L);
    int i = 0;
    for (const QOR::Test::StyleRenderer::Drawn& drawn : renderer->Draws) {
        const Rectangle& r = drawn.rect;
        lua_pushstring(L, (std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                           std::to_string(r.width) + "," + std::to_string(r.height))
                              .c_str());
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

class ToolkitScript : public testing::TestWithParam<std::string> {};

TEST_P(ToolkitScript, Passes) {
    QOR::Test::LogCapture log;
    QOR::Test::Journal().clear();
    QOR::Test::StyleScope scope;
    g_scope = &scope;
    QOR::Test::RecordingWindowSystem windowSystem;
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
                                            {"add_image", &AddImage},
                                            {"new_window", &NewWindow},
                                            {"paint", &Paint}});
        QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ToolkitScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR
