// Opening and closing of a script state, the global print and tostring, and the panic
// handler.
#include "math/script/ScriptState.h"

#include "math/script/SystemScript.h"
#include "math/script/ValueTypeBinding.h"
#include "system/System.h"

#include <cstdio>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

// LuaSocket's core openers (liblua5.1-socket, liblua5.1-mime).
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

namespace QOR {

int ScriptPanic(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    System::LogFunction("PANIC: unprotected error in call to Lua API (%s)\n",
                        message ? message : "no message");
    return 0;
}

// Upvalue 1: the base library's tostring.
int ScriptToString(lua_State* L) {
    if (lua_type(L, 1) == LUA_TNUMBER) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6g", static_cast<double>(lua_tonumber(L, 1)));
        lua_pushstring(L, text);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int ScriptPrint(lua_State* L) {
    const int n = lua_gettop(L);
    // The line is written whole, however long: one log entry per call.
    std::string line;
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        if (!text) return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1) line += '\t';
        line.append(text, length);
        lua_pop(L, 1);
    }
    System::LogFunction("%s\n", line.c_str());
    return 0;
}

lua_State* OpenValueTypes() {
    lua_State* L = luaL_newstate();
    if (!L) return nullptr;
    lua_atpanic(L, &ScriptPanic);
    luaL_openlibs(L);

    lua_getglobal(L, "tostring");
    lua_pushcclosure(L, &ScriptToString, 1);
    lua_setglobal(L, "tostring");
    lua_pushcfunction(L, &ScriptPrint);
    lua_setglobal(L, "print");

    // require finds the LuaSocket cores without a search of the file system.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, &luaopen_socket_core);
    lua_setfield(L, -2, "socket.core");
    lua_pushcfunction(L, &luaopen_mime_core);
    lua_setfield(L, -2, "mime.core");
    lua_pop(L, 2);

    const int top = lua_gettop(L);
    RegisterSystemLibrary(L);
    RegisterValueTypes(L);
    lua_settop(L, top);
    return L;
}

void CloseScriptState(lua_State** holder) {
    if (!holder || !*holder) return;
    lua_State* L = *holder;
    lua_pushnil(L);
    lua_setglobal(L, "QOR");
    lua_close(L);
    *holder = nullptr;
}

}  // namespace QOR
