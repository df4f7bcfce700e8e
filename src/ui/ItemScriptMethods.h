// ItemScriptMethods: the script methods that tree and list items share (printing, icon,
// selection flag and the free number and text), written once for both item classes. Messages
// name the class by Item::SCRIPT_NAME.
#pragma once

#include <cstdio>

#include "math/script/ScriptBinding.h"
#include "scripting/VirtualMachine.h"
#include "ui/Icon.h"
#include "ui/ItemScriptBinding.h"

extern "C" {
#include <lua.h>
}

namespace QOR::ItemScript {

inline int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

// "QOR.<class>(text)", formatted into 1,024 bytes.
template <class Item> int ToString(Item& item, lua_State* L) {
    char text[1024];
    std::snprintf(text, sizeof(text), "QOR.%s(%s)", Item::SCRIPT_NAME, item.GetText().c_str());
    lua_pushstring(L, text);
    return 1;
}

template <class Item> int SetIcon(Item& item, lua_State* L) {
    Icon* icon = Icon::FromLua(L, 1);
    if (!icon) {
        return ScriptErrorf(L,
                            "Invalid call to %s:SetIcon(icon): icon is not a valid QOR.Icon (%s)",
                            Item::SCRIPT_NAME, ScriptTypeName(L, 1));
    }
    item.SetIcon(icon);
    return 0;
}

template <class Item> int GetIcon(Item& item, lua_State* L) {
    Icon* icon = item.GetIcon();
    return icon ? (icon->PushToLua(VirtualMachine::FromState(L), false) ? 1 : 0) : 0;
}

// The boolean argument changes nothing: Select always marks the item.
template <class Item> int Select(Item& item, lua_State*) {
    item.Select(true);
    return 0;
}
template <class Item> int Deselect(Item& item, lua_State*) {
    item.Deselect();
    return 0;
}
template <class Item> int IsSelected(Item& item, lua_State* L) {
    return PushBoolean(L, item.IsSelected());
}

// A number (or a string that reads as one) sets the number, any other string the text.
template <class Item> int Set(Item& item, lua_State* L) {
    if (IsScriptNumber(L, 1)) {
        item.SetNumber(static_cast<float>(lua_tonumber(L, 1)));
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        item.SetText(lua_tostring(L, 1));
    } else {
        return ScriptErrorf(L,
                            "Invalid call to %s:Set(params): eitherSet(string) or Set(float) or "
                            "Set(int): (%s)",
                            Item::SCRIPT_NAME, ScriptTypeName(L, 1));
    }
    return 0;
}

// The kind of the argument chooses the field: a number answers the number, a string the text.
template <class Item> int Get(Item& item, lua_State* L) {
    if (lua_type(L, 1) == LUA_TNUMBER) {
        float number = 0.0f;
        item.GetNumber(number);
        lua_pushnumber(L, number);
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        lua_pushstring(L, item.GetText().c_str());
    } else {
        return ScriptErrorf(L,
                            "Invalid call to %s:Get(params): eitherGet(string) or Get(float) or "
                            "Get(int): (%s)",
                            Item::SCRIPT_NAME, ScriptTypeName(L, 1));
    }
    return 1;
}

}  // namespace QOR::ItemScript
