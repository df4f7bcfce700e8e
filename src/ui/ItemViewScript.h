// ItemViewScript: the script methods that the item views (QOR.TreeView and QOR.ListView)
// share: AllowIcons, Fit and SetStyle with the messages each class gives, the item argument
// with its message, and item lists as arrays.
#pragma once

#include <type_traits>

#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "scripting/ObjectScript.h"
#include "ui/ItemScriptBinding.h"
#include "ui/Style.h"
#include "ui/ViewScriptSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR::ItemViewScript {

// The item at argument 1, or null with the message (the type names of arguments 1 and 2 as
// its "%s" fields) reported; failed is then the result count.
template <class Item> Item* ItemOr(lua_State* L, const char* message, int& failed) {
    Item* item = Item::FromLua(L, 1);
    failed = item ? 0 : ScriptErrorf(L, message, ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    return item;
}

// Items as an array from index 1 in boxes the script does not own; nothing for an empty list
// unless empty tables are wanted.
template <class List> int PushItems(lua_State* L, const List& items, bool emptyTable) {
    if (items.empty() && !emptyTable) return 0;
    lua_createtable(L, int(items.size()), 0);
    int index = 0;
    for (const auto& item : items) {
        ItemScriptBinding<std::remove_pointer_t<decltype(item.Get())>>::PushItem(L, item.Get());
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

// A method whose argument 1 is an item: the operation's result, or the message (with the type
// names of arguments 1 and 2) when there is no item.
template <class V, class Item, int (*Operation)(V&, Item&, lua_State*), const char* Message>
int WithItem(V& view, lua_State* L) {
    int failed = 0;
    Item* item = ItemOr<Item>(L, Message, failed);
    return item ? Operation(view, *item, L) : failed;
}

// QOR.<Class>(window, title, rect [, color]); the colour defaults to (0, 0, 0, 0).
template <class V> int Construct(lua_State* L, const char* signature) {
    ViewArguments arguments;
    if (const int failed = ReadViewArguments(L, signature, arguments)) return failed;
    ColorRGBA color(0, 0, 0, 0);
    if (const ColorRGBA* given = ScriptValue<ColorRGBA>::FromLua(L, 5)) color = *given;
    return PushObject(L, new V(arguments.window, arguments.title, arguments.rect, color), true);
}

template <class V> int AllowIcons(V& view, lua_State* L) {
    if (lua_type(L, 1) != LUA_TBOOLEAN) {
        return ScriptErrorf(
            L, "Invalid call to %s:AllowIcons(allow): allow is not a valid boolean (%s)",
            V::SCRIPT_CLASS.GetClassName(), ScriptTypeName(L, 1));
    }
    view.AllowIcons(lua_toboolean(L, 1) != 0);
    return 0;
}

template <class V> int Fit(V& view, lua_State* L) {
    const Rectangle* rect = ScriptValue<Rectangle>::FromLua(L, 1);
    if (!rect) {
        return ScriptErrorf(L,
                            "Invalid call to %s:Fit(rect): rect is not a valid QOR.Rectangle (%s)",
                            V::SCRIPT_CLASS.GetClassName(), ScriptTypeName(L, 1));
    }
    view.Fit(*rect);
    return 0;
}

// The message names the method as the class's table does ("TreeView::SetStyle", "SetStyle").
template <class V> int SetStyle(V& view, lua_State* L, const char* method) {
    Style* style = Style::FromLua(L, 1);
    if (!style) {
        return ScriptErrorf(L, "Invalid call to %s(style): style is not a valid QOR.Style (%s)",
                            method, ScriptTypeName(L, 1));
    }
    view.SetStyle(style);
    return 0;
}

}  // namespace QOR::ItemViewScript
