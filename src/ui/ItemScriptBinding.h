// ItemScriptBinding: how scripts hold tree and list items. Items are not engine objects: each
// item has at most one live box per push, a full userdata holding the item pointer with the
// registry metatable named after the class, kept in the weak table "__objects" of the class
// table (QOR.<class>) under the item's address. An owned box holds one reference of the item;
// when the item dies first, its box is emptied and converts to no item from then on.
#pragma once

#include <cstdio>

#include "math/script/ScriptBinding.h"
#include "scripting/VirtualMachine.h"
#include "ui/ItemBoxState.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

// A method of an item class: the item, then its own arguments from index 1.
template <class Item> struct ItemMethod {
    const char* name;
    int (*function)(Item& item, lua_State* L);
};

// Item needs: static constexpr const char* SCRIPT_NAME, ItemBoxState& ScriptState(),
// Retain(), Release(), GetText().
template <class Item> class ItemScriptBinding {
public:
    // Pushes the class table's "__objects" table (a new class table is not made here); false,
    // with nothing pushed, when QOR.<class> is no table.
    static bool PushRegistry(lua_State* L) {
        const int qor = GetNamespaceTable(L);
        lua_getfield(L, qor, Item::SCRIPT_NAME);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 2);
            return false;
        }
        lua_getfield(L, -1, "__objects");
        lua_remove(L, -2);
        lua_remove(L, -2);
        if (lua_istable(L, -1)) return true;
        lua_pop(L, 1);
        return false;
    }

    static Item* FromLua(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
        luaL_getmetatable(L, Item::SCRIPT_NAME);
        const bool ours = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        if (!ours) return nullptr;
        return static_cast<Item*>(*static_cast<void**>(lua_touserdata(L, index)));
    }

    // Pushes the item's box (its existing one when the registry still has it); returns the
    // stack index of the box.
    static int Push(Item* item, VirtualMachine* machine, bool owned) {
        lua_State* L = machine->GetState();
        ItemBoxState& state = item->ScriptState();
        if (state.pushed) {
            if (PushRegistry(L)) {
                lua_pushlightuserdata(L, item);
                lua_rawget(L, -2);
                lua_remove(L, -2);
                if (lua_type(L, -1) == LUA_TUSERDATA) return lua_gettop(L);
                lua_pop(L, 1);
            }
            state.pushed = false;
            owned = state.owned;
        }
        auto** box = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
        *box = item;
        luaL_getmetatable(L, Item::SCRIPT_NAME);
        lua_setmetatable(L, -2);
        if (PushRegistry(L)) {
            lua_pushlightuserdata(L, item);
            lua_pushvalue(L, -3);
            lua_rawset(L, -3);
            lua_pop(L, 1);
        }
        state.box = box;
        state.vm = machine;
        state.pushed = true;
        state.owned = owned;
        if (owned) item->Retain();
        return lua_gettop(L);
    }

    // A dying item empties its box and leaves the registry.
    static void Forget(Item* item) {
        ItemBoxState& state = item->ScriptState();
        if (state.pushed && VirtualMachine::IsValid(state.vm)) {
            lua_State* L = state.vm->GetState();
            if (PushRegistry(L)) {
                lua_pushlightuserdata(L, item);
                lua_rawget(L, -2);
                if (lua_type(L, -1) == LUA_TUSERDATA) {
                    *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;
                }
                lua_pop(L, 1);
                lua_pushlightuserdata(L, item);
                lua_pushnil(L);
                lua_rawset(L, -3);
                lua_pop(L, 1);
            }
            if (state.box) *state.box = nullptr;
        }
        state = ItemBoxState();
    }

    // Creates QOR.<class> with its weak "__objects" table and the registry metatable; nothing
    // when the class table exists.
    static bool Register(VirtualMachine* machine, const ItemMethod<Item>* methods,
                         lua_CFunction create) {
        lua_State* L = machine->GetState();
        const int qor = GetNamespaceTable(L);
        lua_getfield(L, qor, Item::SCRIPT_NAME);
        const bool exists = lua_istable(L, -1);
        lua_pop(L, 1);
        if (exists) {
            lua_pop(L, 1);
            return true;
        }
        lua_newtable(L);
        const int classTable = lua_gettop(L);
        lua_newtable(L);
        MakeWeakTable(L, lua_gettop(L));
        lua_setfield(L, classTable, "__objects");
        lua_pushvalue(L, classTable);
        lua_setfield(L, qor, Item::SCRIPT_NAME);
        lua_newtable(L);  // the class table's metatable
        lua_pushcfunction(L, &PrintClass);
        lua_setfield(L, -2, "__tostring");
        lua_pushcfunction(L, &Concat);
        lua_setfield(L, -2, "__concat");
        lua_pushcfunction(L, create);
        lua_setfield(L, -2, "__call");
        lua_setmetatable(L, classTable);
        luaL_newmetatable(L, Item::SCRIPT_NAME);
        const int meta = lua_gettop(L);
        for (const ItemMethod<Item>* method = methods; method->name; ++method) {
            const bool metamethod = method->name[0] == '_' && method->name[1] == '_';
            lua_pushlightuserdata(L, const_cast<ItemMethod<Item>*>(method));
            lua_pushcclosure(L, metamethod ? &CallMetamethod : &CallMethod, 1);
            lua_setfield(L, metamethod ? meta : classTable, method->name);
        }
        lua_pushvalue(L, classTable);
        lua_setfield(L, meta, "__metatable");
        const std::pair<const char*, lua_CFunction> defaults[] = {
            {"__tostring", &PrintClass}, {"__concat", &Concat}, {"__gc", &CollectBox}};
        lua_pushvalue(L, classTable);
        lua_setfield(L, meta, "__index");
        for (const auto& [name, function] : defaults) {
            lua_getfield(L, meta, name);
            const bool given = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (given) continue;
            lua_pushcfunction(L, function);
            lua_setfield(L, meta, name);
        }
        lua_pop(L, 3);
        return true;
    }

    static int PushNew(lua_State* L, Item* item) {
        Push(item, VirtualMachine::FromState(L), true);
        return 1;
    }

    // Pushes an item that the script does not own, or nothing.
    static int PushItem(lua_State* L, Item* item) {
        if (!item) return 0;
        Push(item, VirtualMachine::FromState(L), false);
        return 1;
    }

private:
    static const ItemMethod<Item>* MethodOf(lua_State* L) {
        return static_cast<const ItemMethod<Item>*>(lua_touserdata(L, lua_upvalueindex(1)));
    }

    static int CallMethod(lua_State* L) {
        Item* item = FromLua(L, 1);
        if (!item) {
            return luaL_error(L, "%s expected, got %s", Item::SCRIPT_NAME, luaL_typename(L, 1));
        }
        lua_remove(L, 1);
        return MethodOf(L)->function(*item, L);
    }

    static int CallMetamethod(lua_State* L) {
        int position = 1;
        Item* item = FromLua(L, 1);
        if (!item) {
            position = 2;
            item = FromLua(L, 2);
        }
        if (!item) return 0;  // a dead box runs no method
        lua_remove(L, position);
        lua_pushinteger(L, position);
        return MethodOf(L)->function(*item, L);
    }

    static int PrintClass(lua_State* L) {
        if (Item* item = FromLua(L, 1)) {
            lua_pushfstring(L, "QOR.%s @ %p", Item::SCRIPT_NAME, static_cast<void*>(item));
        } else {
            lua_pushfstring(L, "class QOR.%s", Item::SCRIPT_NAME);
        }
        return 1;
    }

    static int Concat(lua_State* L) {
        if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 2) != LUA_TSTRING) {
            Item* item = FromLua(L, 1);
            if (!item) item = FromLua(L, 2);
            if (item) {
                return luaL_error(L,
                                  "Instance of class QOR.%s @ %p can only be concatenated with a "
                                  "string!\n",
                                  Item::SCRIPT_NAME, static_cast<void*>(item));
            }
            return luaL_error(L, "class QOR.%s can only be concatened with strings!\n",
                              Item::SCRIPT_NAME);
        }
        for (int index = 1; index <= 2; ++index) {
            if (lua_type(L, index) == LUA_TSTRING || !luaL_callmeta(L, index, "__tostring")) {
                lua_pushvalue(L, index);
            }
        }
        lua_concat(L, 2);
        return 1;
    }

    static int CollectBox(lua_State* L) {
        if (lua_type(L, 1) != LUA_TUSERDATA) return 0;
        auto** box = static_cast<void**>(lua_touserdata(L, 1));
        Item* item = static_cast<Item*>(*box);
        if (!item) return 0;
        *box = nullptr;
        ItemBoxState& state = item->ScriptState();
        if (state.box == box) state.box = nullptr;
        if (state.owned) {
            state.owned = false;
            item->Release();
        }
        return 0;
    }
};

}  // namespace QOR
