// The operations shared by every script binding: namespace table, error convention, weak
// tables, table copies, boolean names and argument conversions.
#include "math/script/ScriptBinding.h"

#include "system/FormatText.h"
#include "system/System.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

// Reached through the metatable that GetNamespaceTable builds; a table already stored in the
// global "QOR" is returned without gaining it.
int NamespaceToString(lua_State* L) {
    lua_pushliteral(L, "namespace QOR");
    return 1;
}

int GetNamespaceTable(lua_State* L) {
    lua_getglobal(L, "QOR");
    // The index stays valid on both paths: after the pop, the new table lands in the slot that the
    // rejected value had.
    const int index = lua_gettop(L);
    if (lua_istable(L, index)) return index;
    lua_pop(L, 1);
    lua_newtable(L);
    // lua_setglobal pops what it stores, so a second reference is pushed to keep the table on the
    // stack for the caller.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "QOR");
    lua_newtable(L);
    lua_pushcfunction(L, &NamespaceToString);
    lua_setfield(L, -2, "__tostring");
    lua_setmetatable(L, -2);
    return index;
}

int ScriptError(lua_State* L, const char* message) {
    // Level 1 is the function that called the binding, so the position is that of the script line;
    // it is empty when Lua has no line information.
    luaL_where(L, 1);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    text += message ? message : "";
    System::LogFunction("%s\n", text.c_str());
    // The stack is cleared only once the text is complete, since the message may point into a
    // string that the stack keeps alive.
    lua_settop(L, 0);
    lua_pushnil(L);
    lua_pushlstring(L, text.data(), text.size());
    return 2;
}

int ScriptErrorf(lua_State* L, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = FormatTextV(format, args);
    va_end(args);
    // The cut comes before ScriptError adds the position, so the final text can exceed MAX_MESSAGE
    // by the length of that prefix.
    if (message.size() > MAX_MESSAGE) message.resize(MAX_MESSAGE);
    return ScriptError(L, message.c_str());
}

std::string ScriptFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

// The index must be absolute, because the pushes here would shift a relative one.
int MakeWeakTable(lua_State* L, int index) {
    lua_newtable(L);
    lua_pushliteral(L, "kv");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, index);
    return lua_gettop(L);
}

int CopyTable(lua_State* L, int source, int destination) {
    // lua_equal honours an __eq metamethod, so two tables that declare themselves equal also count
    // as one.
    if (source == destination || !lua_istable(L, source) || !lua_istable(L, destination) ||
        lua_equal(L, source, destination))
        return 0;
    const int top = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, source) != 0) {
        // lua_next needs the original key for its next step. The stack grows from key, value to
        // key, value, key, value; lua_rawset takes the upper pair and the pop removes the value,
        // leaving the key.
        lua_pushvalue(L, -2);
        lua_pushvalue(L, -2);
        lua_rawset(L, destination);
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return destination;
}

const char* BoolName(bool value) { return value ? "true" : "false"; }

namespace {

// An integral double as an int, saturating at the limits of int; NaN gives 0.
int SaturateToInt(double integral) {
    if (std::isnan(integral)) return 0;
    // The limits are tested before the cast, because converting an out-of-range double to int is
    // undefined. 3e9 gives INT_MAX, and the infinities saturate too.
    if (integral <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (integral >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(integral);
}

}  // namespace

// nearbyint follows the current floating-point rounding mode; the default one sends halves to
// even, so 2.5 gives 2 and 3.5 gives 4.
int RoundToInt(double value) { return SaturateToInt(std::nearbyint(value)); }

// -2.7 gives -2, where RoundToInt gives -3.
int TruncateToInt(double value) { return SaturateToInt(std::trunc(value)); }

int ScriptToInt(lua_State* L, int index) {
    return lua_isnumber(L, index) ? RoundToInt(lua_tonumber(L, index)) : 0;
}

bool IsScriptNumber(lua_State* L, int index) { return lua_isnumber(L, index) != 0; }

bool ScriptToText(lua_State* L, int index, std::string& text) {
    if (!lua_isstring(L, index)) return false;
    // Converted on a copy, so that a number argument stays a number on the stack.
    lua_pushvalue(L, index);
    size_t length = 0;
    const char* chars = lua_tolstring(L, -1, &length);
    text.assign(chars, length);
    lua_pop(L, 1);
    return true;
}

std::string ScriptToString(lua_State* L, int index) {
    const int top = lua_gettop(L);
    // Looked up on each call, so a tostring replaced by a script takes effect at once.
    lua_getglobal(L, "tostring");
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, index);
        lua_call(L, 1, 1);
    } else if (!luaL_callmeta(L, index, "__tostring")) {
        lua_pushvalue(L, index);
    }
    size_t length = 0;
    // The type is checked first, so a nil or table result becomes an empty string.
    const char* text = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER
                           ? lua_tolstring(L, -1, &length)
                           : nullptr;
    std::string result = text ? std::string(text, length) : std::string();
    // Drops whatever the chosen path left on the stack.
    lua_settop(L, top);
    return result;
}

const char* ScriptTypeName(lua_State* L, int index) { return lua_typename(L, lua_type(L, index)); }

}  // namespace QOR
