// QOR.Application: the script face of the one application, published in every machine as
// the global "application" (scripts cannot create one). Methods take the colon syntax; a
// receiver that is not the application raises "Application expected, got <type>". Misuse of
// a method logs and returns nil and the message. The class table also holds the
// application's constants (key, mouse, cursor and command codes).
//
// This file also fills the framework's script-class slots (Application::SetScriptClass) for
// the classes of the lower layers and of the toolkit.
#include <string>

#include "math/script/ScriptBinding.h"
#include "renderer/RendererFactory.h"
#include "renderer/text/Font.h"
#include "scripting/VirtualMachine.h"
#include "ui/Application.h"
#include "ui/EventHandler.h"
#include "ui/Icon.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/StyleBackground.h"
#include "ui/StyleFace.h"
#include "ui/View.h"
#include "ui/ViewContainer.h"
#include "ui/Window.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* METATABLE = "Application";

// Fetches the receiver for the methods below. luaL_checkudata raises a Lua error for a value with
// another metatable, and luaL_error does not return either, so the code after a call to Self can
// rely on a live application. The pointer is tested as well because Collect empties a box that
// still carries the right metatable.
Application& Self(lua_State* L) {
    auto** box = static_cast<Application**>(luaL_checkudata(L, 1, METATABLE));
    if (!*box) luaL_error(L, "Application expected, got no application");
    return **box;
}

int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// Returns the number of values pushed, so a binding can return the call directly. With no window,
// no machine or a failed push it is 0 with nothing on the stack, which a script reads as nil and
// which GetWindowList uses to pass over an entry.
int PushWindow(lua_State* L, Window* window) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    if (!window || !machine) return 0;
    return window->PushToLua(machine, false) ? 1 : 0;
}

int GetName(lua_State* L) {
    lua_pushstring(L, Self(L).GetName().c_str());
    return 1;
}
int HasInitialized(lua_State* L) { return PushBoolean(L, Self(L).HasInitialized()); }
int IsQuitting(lua_State* L) { return PushBoolean(L, Self(L).IsQuitting()); }
int GetVersion(lua_State* L) {
    lua_pushstring(L, Self(L).GetVersion().c_str());
    return 1;
}
int GetUseCLI(lua_State* L) { return PushBoolean(L, Self(L).GetUseCLI()); }

int AddWindow(lua_State* L) {
    Application& application = Self(L);
    Window* window = Window::FromLua(L, 2);
    if (!window) {
        return ScriptErrorf(L,
                            "Invalid call to Application.AddWindow(window,show): window is not a "
                            "valid Window (%s,%s)",
                            ScriptTypeName(L, 2), ScriptTypeName(L, 3));
    }
    bool show = true;
    // The receiver counts as the first value: application:AddWindow(w) has a top of 2 and leaves
    // show at true, while AddWindow(w, false) has 3 and is read here. An explicit nil also makes 3
    // and is refused as not a boolean.
    if (lua_gettop(L) == 3) {
        if (!lua_isboolean(L, 3)) {
            return ScriptErrorf(L,
                                "Invalid call to Application.AddWindow(window,show): show is not "
                                "a valid boolean (%s,%s)",
                                ScriptTypeName(L, 2), ScriptTypeName(L, 3));
        }
        show = lua_toboolean(L, 3) != 0;
    }
    return PushBoolean(L, application.AddWindow(window, show));
}

// Takes either a Window or its name. The Window test comes first, and a name that matches no
// window gives false, not an error; only a value that is neither reaches the error at the end.
int RemoveWindow(lua_State* L) {
    Application& application = Self(L);
    if (Window* window = Window::FromLua(L, 2))
        return PushBoolean(L, application.RemoveWindow(window));
    // lua_type is compared here because lua_isstring would also accept a number.
    if (lua_type(L, 2) == LUA_TSTRING) {
        Window* window = application.GetWindowByName(lua_tostring(L, 2));
        return PushBoolean(L, window && application.RemoveWindow(window));
    }
    return ScriptErrorf(L,
                        "Invalid call to Application.RemoveWindow(window): no valid Window or "
                        "name (%s)",
                        ScriptTypeName(L, 2));
}

int GetWindowByName(lua_State* L) {
    Application& application = Self(L);
    if (lua_type(L, 2) != LUA_TSTRING) {
        return ScriptErrorf(L,
                            "Invalid call to Application.GetWindowByName(name): no valid  name "
                            "(%s)",
                            ScriptTypeName(L, 2));
    }
    return PushWindow(L, application.GetWindowByName(lua_tostring(L, 2)));
}

// Builds an array from 1 upwards that holds the windows weakly, so the list alone does not keep
// their script objects from being collected.
int GetWindowList(lua_State* L) {
    Application& application = Self(L);
    lua_newtable(L);
    int index = 1;
    for (Window* window : application.GetWindowList()) {
        // lua_rawseti pops the pushed window, which leaves the table on top for the next turn. The
        // index advances only after a successful push: if the second of three windows cannot be
        // pushed, the others get 1 and 2, with no hole.
        if (PushWindow(L, window)) lua_rawseti(L, -2, index++);
    }
    lua_newtable(L);
    // Mode "kv" makes keys and values weak. The number keys are not collected, but an entry can
    // vanish from a list the script has kept once nothing else refers to its value.
    lua_pushstring(L, "kv");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    return 1;
}

int GetWindowQuantity(lua_State* L) {
    lua_pushnumber(L, Self(L).GetWindowQuantity());
    return 1;
}

int GetPath(lua_State* L) {
    lua_pushstring(L, Self(L).GetPath().c_str());
    return 1;
}

int GetDataPath(lua_State* L) {
    Application& application = Self(L);
    // Only a real boolean is heeded; a missing argument or one of another type means the per-user
    // path.
    const bool perUser = lua_isboolean(L, 2) ? lua_toboolean(L, 2) != 0 : true;
    lua_pushstring(L, application.GetDataPath(perUser).c_str());
    return 1;
}

int GetKeyModifiers(lua_State* L) {
    lua_pushnumber(L, Self(L).GetKeyModifiers());
    return 1;
}

int GetMouseButton(lua_State* L) {
    lua_pushnumber(L, Self(L).GetMouseButton());
    return 1;
}

int DisplayMessage(lua_State* L) {
    Application& application = Self(L);
    if (lua_type(L, 2) != LUA_TSTRING) {
        return ScriptErrorf(L,
                            "Invalid call to Application.DisplayMessage(message): message is not "
                            "a string or no message (%s)",
                            ScriptTypeName(L, 2));
    }
    application.DisplayMessage(lua_tostring(L, 2));
    return 0;
}

int FatalErrorMessage(lua_State* L) {
    Application& application = Self(L);
    if (lua_type(L, 2) != LUA_TSTRING) {
        return ScriptErrorf(L,
                            "Invalid call to Application.FatalErrorMessage(message): message is "
                            "not a string or no message (%s)",
                            ScriptTypeName(L, 2));
    }
    application.FatalErrorMessage(lua_tostring(L, 2));
}

int RequestTermination(lua_State* L) {
    // Called only for its check of the receiver; the request itself is a static call and needs no
    // instance.
    Self(L);
    Application::RequestTermination();
    return 0;
}

int GetFrontWindow(lua_State* L) { return PushWindow(L, Self(L).GetFrontWindow()); }

int GetKeyState(lua_State* L) {
    Application& application = Self(L);
    if (!IsScriptNumber(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to Application.GetKeyState(key): key is not a number or "
                            "no key (%s)",
                            ScriptTypeName(L, 2));
    }
    // The cast drops the fraction, so a key of 65.9 is looked up as 65.
    lua_pushnumber(L, application.GetKeyState(static_cast<int32_t>(lua_tonumber(L, 2))));
    return 1;
}

int SetCursorType(lua_State* L) {
    Application& application = Self(L);
    if (!IsScriptNumber(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to Application.SetCursorType(cursor): cursor is not a "
                            "number or no cursor (%s)",
                            ScriptTypeName(L, 2));
    }
    application.SetCursorType(static_cast<int32_t>(lua_tonumber(L, 2)));
    return 0;
}

int GetCursorType(lua_State* L) {
    lua_pushnumber(L, Self(L).GetCursorType());
    return 1;
}

int HideCursor(lua_State* L) {
    Self(L).HideCursor(nullptr);
    return 0;
}

int ShowCursor(lua_State* L) {
    Self(L).ShowCursor(nullptr);
    return 0;
}

int Pause(lua_State* L) {
    Self(L).Pause();
    return 0;
}

int Resume(lua_State* L) {
    Self(L).Resume();
    return 0;
}

int IsPaused(lua_State* L) { return PushBoolean(L, Self(L).IsPaused()); }

// Serves two metatables: on the application's userdata it gives "QOR.Application @ " and the
// address, on the class table, which is no userdata, "class QOR.Application".
int ToString(lua_State* L) {
    if (lua_isuserdata(L, 1)) {
        lua_pushfstring(L, "QOR.%s @ %p", "Application", lua_touserdata(L, 1));
    } else {
        lua_pushfstring(L, "class QOR.%s", "Application");
    }
    return 1;
}

// Finalizer of the box. The box only points at the application and does not own it, so nothing is
// deleted here.
int Collect(lua_State* L) {
    auto** box = static_cast<Application**>(luaL_checkudata(L, 1, METATABLE));
    // The application may by now remember a different box, so its record is cleared only when it
    // is this one. Left in place, it would point into memory that Lua is about to free.
    if (*box && (*box)->ScriptBox() == box) (*box)->ScriptBox() = nullptr;
    *box = nullptr;
    return 0;
}

// The null pair ends the list for the loop in RegisterApplicationClass, so new methods go before
// it.
constexpr luaL_Reg METHODS[] = {
    {"GetName", &GetName},
    {"HasInitialized", &HasInitialized},
    {"IsQuitting", &IsQuitting},
    {"GetVersion", &GetVersion},
    {"GetUseCLI", &GetUseCLI},
    {"AddWindow", &AddWindow},
    {"RemoveWindow", &RemoveWindow},
    {"GetWindowByName", &GetWindowByName},
    {"GetWindowList", &GetWindowList},
    {"GetWindowQuantity", &GetWindowQuantity},
    {"GetPath", &GetPath},
    {"GetDataPath", &GetDataPath},
    {"GetKeyModifiers", &GetKeyModifiers},
    {"GetMouseButton", &GetMouseButton},
    {"DisplayMessage", &DisplayMessage},
    {"FatalErrorMessage", &FatalErrorMessage},
    {"RequestTermination", &RequestTermination},
    {"GetFrontWindow", &GetFrontWindow},
    {"GetKeyState", &GetKeyState},
    {"SetCursorType", &SetCursorType},
    {"GetCursorType", &GetCursorType},
    {"HideCursor", &HideCursor},
    {"ShowCursor", &ShowCursor},
    {"Pause", &Pause},
    {"Resume", &Resume},
    {"IsPaused", &IsPaused},
    {nullptr, nullptr},
};

// QOR.Application with its methods and constants, and the application as the global
// "application"; nothing when the class exists.
int RegisterApplicationClass(lua_State* L) {
    // The height is kept so that each way out can restore it; PushToLua calls this function
    // directly and counts on finding its stack unchanged.
    const int top = lua_gettop(L);
    const int ns = GetNamespaceTable(L);
    lua_getfield(L, ns, "Application");
    const bool exists = !lua_isnil(L, -1);
    // When the class exists everything pushed here is dropped. Otherwise only the nil from the
    // lookup goes, and the namespace table stays at index ns for the final store.
    lua_settop(L, exists ? top : ns);
    if (exists) return 1;
    lua_newtable(L);
    const int table = lua_gettop(L);
    lua_pushstring(L, "Application");
    lua_setfield(L, table, "__class");
    for (const luaL_Reg* method = METHODS; method->name; ++method) {
        lua_pushcfunction(L, method->func);
        lua_setfield(L, table, method->name);
    }
    // Unlike METHODS, this list ends at an entry with an empty name, not a null one. Constants are
    // stored after the methods in the same table, so a constant with a method's name would replace
    // it.
    for (const Application::Constant* constant = Application::CONSTANTS; constant->name[0];
         ++constant) {
        lua_pushnumber(L, constant->value);
        lua_setfield(L, table, constant->name);
    }
    // This metatable belongs to the class table itself and only gives it a readable text form; the
    // one for the instance follows.
    lua_newtable(L);
    lua_pushcfunction(L, &ToString);
    lua_setfield(L, -2, "__tostring");
    lua_setmetatable(L, table);
    // The instance's metatable lives in the registry under METATABLE, the key that Self and
    // Collect check against. Its __index is the class table, which makes both methods and
    // constants reachable through the global.
    luaL_newmetatable(L, METATABLE);
    lua_pushvalue(L, table);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &ToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, &Collect);
    lua_setfield(L, -2, "__gc");
    // Takes only the stack's reference away; the registry keeps the metatable.
    lua_pop(L, 1);
    lua_pushvalue(L, table);
    // This field is what the lookup at the top finds on a later call, which then returns without
    // building anything again.
    lua_setfield(L, ns, "Application");
    // The global is made only in the pass that builds the class, so the application has to exist
    // by then.
    if (Application* application = Application::Get()) {
        auto** box = static_cast<Application**>(lua_newuserdata(L, sizeof(Application*)));
        *box = application;
        luaL_getmetatable(L, METATABLE);
        lua_setmetatable(L, -2);
        // Lua does not move userdata, so the address stays valid until the box is collected, when
        // Collect withdraws it.
        application->ScriptBox() = box;
        application->ScriptMachine() = VirtualMachine::FromState(L);
        application->ScriptRegisteredGlobal() = true;
        lua_setglobal(L, "application");
    }
    lua_settop(L, top);
    return 1;
}

// A slot holds a plain function taking only the Lua state and has no room for extra data, so the
// registration to call is a template argument and each one gets its own function. Gives 1 on
// success, 0 when it fails or the state has no machine.
template <bool (*Registration)(VirtualMachine*)> int Loader(lua_State* L) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    return machine && Registration(machine) ? 1 : 0;
}

int RegisterRendererClass(lua_State* L, int api) {
    const RendererFactory::Entry* entry = RendererFactory::Find(api);
    if (!entry || !entry->scriptClass) return 1;  // a back end that is not here is skipped
    VirtualMachine* machine = VirtualMachine::FromState(L);
    return machine && entry->scriptClass(machine) ? 1 : 0;
}

// Each wrapper fixes the api number, since a slot's function receives nothing but the state.
int RegisterOpenGLRendererClass(lua_State* L) { return RegisterRendererClass(L, RA_OPENGL); }
int RegisterDx9RendererClass(lua_State* L) { return RegisterRendererClass(L, RA_D3D); }

// The lambda runs during static initialization, and the bool exists only to give it something to
// initialize. The order of that phase between source files is not fixed, so SetScriptClass must
// work before other files' globals are constructed.
[[maybe_unused]] const bool g_slots = [] {
    Application::SetScriptClass("Font", &Loader<&Font::RegisterTextClasses>);
    Application::SetScriptClass("OpenGLRenderer", &RegisterOpenGLRendererClass);
    Application::SetScriptClass("Dx9Renderer", &RegisterDx9RendererClass);
    Application::SetScriptClass("Application", &RegisterApplicationClass);
    Application::SetScriptClass("ViewContainer", &Loader<&ViewContainer::RegisterClass>);
    Application::SetScriptClass("EventHandler", &Loader<&EventHandler::RegisterClass>);
    Application::SetScriptClass("Window", &Loader<&Window::RegisterClass>);
    Application::SetScriptClass("RenderWindow", &Loader<&RenderWindow::RegisterClass>);
    Application::SetScriptClass("View", &Loader<&View::RegisterClass>);
    Application::SetScriptClass("Style", &Loader<&Style::RegisterClass>);
    Application::SetScriptClass("StyleBackground", &Loader<&StyleBackground::RegisterClass>);
    Application::SetScriptClass("StyleFace", &Loader<&StyleFace::RegisterClass>);
    Application::SetScriptClass("Icon", &Loader<&Icon::RegisterClass>);
    return true;
}();

}  // namespace

// Registers the class on demand, which costs only a lookup once it exists, then leaves the global
// as the one new value on the stack. The bool is not used. A result of 0 means nothing was pushed.
int Application::PushToLua(VirtualMachine* machine, bool) {
    if (!machine || !machine->GetState()) return 0;
    lua_State* L = machine->GetState();
    RegisterApplicationClass(L);
    lua_getglobal(L, "application");
    return 1;
}

}  // namespace QOR
