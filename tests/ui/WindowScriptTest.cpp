// Runs the scripts in tests/ui/lua_window/ (QOR.Menu and QOR.Window) in a script machine
// with the toolkit's classes, the window's and the menu's, over a window system in memory.
// Besides the shared assertions the scripts see:
//   window                       a document window with the recording presenter
//   posted()                     the commands the window posted since the last call
//   set_popup_answer(command)    what the next PopUp chooses
//   popped()                     the name of the last menu shown, or nil
//   accelerator(modifiers, key)  the command of the window's accelerator table (key: a
//                                virtual key or an upper-case letter), after registering it
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/Main.h"
#include "platform/MessageQueue.h"
#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"
#include "support/LuaTestRunner.h"
#include "support/RecordingWindowSystem.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/MenuPresenter.h"
#include "ui/PrivateMessage.h"
#include "ui/RenderWindow.h"
#include "ui/ToolkitClasses.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

constexpr const char* FOLDER = "ui/lua_window";

class ScriptPresenter : public MenuPresenter {
public:
    int32_t PopUp(Menu& menu, Window&, int32_t, int32_t, int32_t*) override {
        shown = menu.GetName();
        return answer;
    }
    int32_t answer = 0;
    std::string shown;
};

ScriptPresenter* g_presenter = nullptr;
Window* g_window = nullptr;

int LoadClasses(lua_State* L) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    if (!RegisterToolkitClasses(machine) || !Window::RegisterClass(machine)) return 0;
    const Application::ClassLoader menu = Application::GetScriptClass("Menu");
    return menu ? menu(L) : 0;
}

int Posted(lua_State* L) {
    lua_newtable(L);
    int i = 0;
    Platform::Message message;
    while (Platform::MessageQueue::Main().Pop(message)) {
        if (message.message == MSG_COMMAND) {
            lua_pushnumber(L, static_cast<double>(message.first));
            lua_rawseti(L, -2, ++i);
        }
    }
    return 1;
}

int SetPopupAnswer(lua_State* L) {
    g_presenter->answer = static_cast<int32_t>(luaL_checknumber(L, 1));
    return 0;
}

int Popped(lua_State* L) {
    if (g_presenter->shown.empty()) return 0;
    lua_pushstring(L, g_presenter->shown.c_str());
    return 1;
}

int Accelerator(lua_State* L) {
    g_window->Unregister();
    g_window->BuildAcceleratorTable();
    lua_pushnumber(L, g_window->TranslateAccelerator(static_cast<int32_t>(luaL_checknumber(L, 1)),
                                                     static_cast<int32_t>(luaL_checknumber(L, 2))));
    return 1;
}

class WindowScript : public testing::TestWithParam<std::string> {};

TEST_P(WindowScript, Passes) {
    if (!Object::FindFactory("ViewContainer")) Main::Initialize();
    QOR::Test::LogCapture log;
    QOR::Test::RecordingWindowSystem system;
    ScriptPresenter presenter;
    g_presenter = &presenter;
    MenuPresenter::Set(&presenter);
    ObjectPointer<RenderWindow> window(new RenderWindow(
        "Scene", Rectangle(10, 20, 200, 100), ColorRGBA(0, 0, 0, 1), Window::TYPE_DOCUMENT, 0));
    g_window = window.Get();
    {
        VirtualMachine machine(&LoadClasses);
        lua_State* L = machine.GetState();
        ASSERT_NE(L, nullptr);
        QOR::Test::RegisterLuaFunctions(L, {{"posted", &Posted},
                                            {"set_popup_answer", &SetPopupAnswer},
                                            {"popped", &Popped},
                                            {"accelerator", &Accelerator}});
        ASSERT_TRUE(window->PushToLua(&machine, false));
        lua_setglobal(L, "window");
        QOR::Test::RunLuaTest(L, QOR::Test::LuaTestFile(FOLDER, GetParam()));
    }
    MenuPresenter::Set(nullptr);
    g_window = nullptr;
    window->Unregister();
    window = nullptr;
    Platform::Message message;
    while (Platform::MessageQueue::Main().Pop(message)) {}
}

INSTANTIATE_TEST_SUITE_P(Scripts, WindowScript, QOR::Test::LuaTestFiles(FOLDER),
                         QOR::Test::LuaTestName);

}  // namespace
}  // namespace QOR
