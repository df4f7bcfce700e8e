/*
 * Builds the Lua tables through which scripts use a native object boxed by its address, and
 * recognizes such boxes again. A class's registration passes its tables to the three Set
 * functions; the closures they store later run with the class name or a method-table entry as
 * upvalue 1. AddressBox compares a value's metatable with the one registered under the class name,
 * so registration and lookup must use the same name. No state is kept here: it lives in the Lua
 * tables.
 */
#include "scripting/ScriptBox.h"

#include "math/script/ScriptBinding.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

bool IsText(lua_State* L, int index) {
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

}  // namespace

int ClassTableToString(lua_State* L) {
    lua_pushfstring(L, "class QOR.%s", lua_tostring(L, lua_upvalueindex(1)));
    return 1;
}

int ConcatBoxes(lua_State* L, const char* className, int instance, const void* address,
                ClassConcatenation classConcatenation) {
    // Which side prints through tostring; the other is taken as it stands.
    int printed = 0;
    if (instance == 1 || instance == 2) {
        // The operands sit at 1 and 2, so 3 - instance is the other one: 2 for an instance at 1,
        // and 1 for an instance at 2. Two instances are refused, since a userdata is no text.
        if (!IsText(L, 3 - instance)) {
            return luaL_error(
                L, "Instance of class QOR.%s @ %p can only be concatenated with a string!\n",
                className, address);
        }
        printed = instance;
    } else if (IsText(L, 1)) {
        printed = 2;
    } else if (lua_type(L, 2) == LUA_TSTRING ||
               (classConcatenation == ClassConcatenation::Texts && IsText(L, 2))) {
        printed = 1;
    } else {
        return luaL_error(L, "class QOR.%s can only be concatened with strings!\n", className);
    }
    // tostring may raise: nothing of ours is alive yet when it does.
    const std::string shown = ScriptToString(L, printed);
    std::string raw;
    ScriptToText(L, 3 - printed, raw);
    const std::string result = printed == 1 ? shown + raw : raw + shown;
    lua_pushlstring(L, result.data(), result.size());
    return 1;
}

int RefuseInstances(lua_State* L, const char* className, const char* metamethod) {
    return ScriptErrorf(L, "%s.%s does not receive a valid %s instance (%s,%s)", className,
                        metamethod, className, ScriptTypeName(L, 1), ScriptTypeName(L, 2));
}

void* AddressBox(lua_State* L, int index, const char* className) {
    // lua_getmetatable comes last because it pushes a value when it succeeds; on a refusal nothing
    // has been pushed, so the stack needs no pop.
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(void*) ||
        !lua_getmetatable(L, index)) {
        return nullptr;
    }
    // An unregistered name pushes nil here, which equals no metatable, so the answer is null.
    luaL_getmetatable(L, className);
    const bool ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return ours ? lua_touserdata(L, index) : nullptr;
}

void SetClassTableMetatable(lua_State* L, int classTable, const char* className,
                            ScriptBoxFunction concat, ScriptBoxFunction construct) {
    lua_newtable(L);
    lua_pushstring(L, className);
    lua_pushcclosure(L, &ClassTableToString, 1);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, concat);
    lua_setfield(L, -2, "__concat");
    lua_pushcfunction(L, construct);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, classTable);
}

void SetMethodClosure(lua_State* L, const char* name, const void* entry, int classTable,
                      int metatable, ScriptBoxFunction method, ScriptBoxFunction metamethod) {
    lua_pushlightuserdata(L, const_cast<void*>(entry));
    // An empty name fails at its first character, so name[1] is not read past the end.
    const bool meta = name[0] == '_' && name[1] == '_';
    lua_pushcclosure(L, meta ? metamethod : method, 1);
    lua_setfield(L, meta ? metatable : classTable, name);
}

void SetBoxMetatableDefaults(lua_State* L, int metatable, int classTable, ScriptBoxFunction concat,
                             ScriptBoxFunction collect) {
    lua_pushvalue(L, classTable);
    lua_setfield(L, metatable, "__metatable");
    lua_pushvalue(L, classTable);
    lua_setfield(L, metatable, "__index");
    lua_pushcfunction(L, concat);
    lua_setfield(L, metatable, "__concat");
    lua_pushcfunction(L, collect);
    lua_setfield(L, metatable, "__gc");
}

}  // namespace QOR
