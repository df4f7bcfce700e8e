/*
 * Builds the Lua class tables of the media services and handles arguments and results that their
 * script functions share. A class table is filled completely before it goes into the namespace
 * table, and a table already standing under the name is kept as it is. A refused memory block
 * leaves its results on the Lua stack for the calling function to return.
 */
#include "media/MediaScript.h"

#include "math/script/ScriptBinding.h"
#include "scripting/ScriptBox.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Upvalue 1: the class name.
int ClassConcat(lua_State* L) {
    return ConcatBoxes(L, lua_tostring(L, lua_upvalueindex(1)), 0, nullptr,
                       ClassConcatenation::StringOnRight);
}

}  // namespace

bool RegisterStaticClass(lua_State* L, const char* className, const ClassFunction* functions) {
    const int top = lua_gettop(L);
    const int ns = GetNamespaceTable(L);
    lua_getfield(L, ns, className);
    if (!lua_isnil(L, -1)) {
        // A table already registered counts as success and is not given the functions again; its
        // type is read before lua_settop drops the value.
        const bool table = lua_istable(L, -1);
        lua_settop(L, top);
        return table;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    const int classTable = lua_gettop(L);
    lua_newtable(L);
    lua_pushstring(L, className);
    // The name travels as upvalue 1, so one C function can serve many classes.
    lua_pushcclosure(L, &ClassTableToString, 1);
    lua_setfield(L, -2, "__tostring");
    lua_pushstring(L, className);
    lua_pushcclosure(L, &ClassConcat, 1);
    lua_setfield(L, -2, "__concat");
    lua_setmetatable(L, classTable);
    for (const ClassFunction* f = functions; f && f->name && f->name[0]; ++f) {
        lua_pushcfunction(L, f->function);
        lua_setfield(L, classTable, f->name);
    }
    lua_setfield(L, ns, className);
    lua_settop(L, top);
    return true;
}

bool IsNonEmptyString(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TSTRING && lua_objlen(L, index) > 0;
}

bool ReadScriptBlock(lua_State* L, int index, const char* service, ScriptBlock& block,
                     int& refused) {
    size_t length = 0;
    // lua_tolstring also accepts a number and turns the stack value itself into a string; the
    // pointer is Lua's and holds only while that string stays on the stack.
    block.data = lua_tolstring(L, index, &length);
    if (!block.data || length == 0) {
        refused = ScriptErrorf(L, "%s.Import does not receive a valid memory block (%s)", service,
                               ScriptTypeName(L, index));
        return false;
    }
    // The size may not reach past the block the script gave.
    block.size = lua_isnumber(L, index + 1) ? RoundToInt(lua_tonumber(L, index + 1)) : 0;
    // For a string of 10 bytes the sizes 1 to 10 pass; 11 is refused, and so is a missing size,
    // which was read as 0.
    if (block.size <= 0 || size_t(block.size) > length) {
        refused = ScriptErrorf(L, "%s.Import does not receive a valid memory block size (%s)",
                               service, ScriptTypeName(L, index + 1));
        return false;
    }
    return true;
}

int PushTextSequence(lua_State* L, const std::deque<std::string>& texts) {
    lua_createtable(L, int(texts.size()), 0);
    const int table = lua_gettop(L);
    int key = 1;
    for (const std::string& text : texts) {
        lua_pushlstring(L, text.data(), text.size());
        lua_rawseti(L, table, key++);
    }
    MakeWeakTable(L, table);
    lua_settop(L, table);
    return 1;
}

}  // namespace QOR
