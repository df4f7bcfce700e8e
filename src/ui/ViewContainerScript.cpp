// QOR.ViewContainer: the child operations of every window and view. Each method calls the
// receiver's virtual operation, so a class that replaces one is served by its own version.
// Children are handed to scripts without a script-side reference.
#include "math/script/ScriptBinding.h"
#include "ui/View.h"
#include "ui/ViewContainer.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int PushChild(lua_State* L, View* child) { return child ? PushObject(L, child) : 0; }

// A table of the children at 1..n in title order, with weak keys and values.
int GetChildren(ViewContainer& container, lua_State* L) {
    lua_newtable(L);
    const int table = lua_gettop(L);
    int i = 0;
    for (const auto& entry : container.GetChildren()) {
        PushObject(L, entry.second.Get());
        lua_rawseti(L, table, ++i);
    }
    MakeWeakTable(L, table);
    lua_settop(L, table);
    return 1;
}

int GetChildQuantity(ViewContainer& container, lua_State* L) {
    lua_pushinteger(L, container.GetChildQuantity());
    return 1;
}

int AddChild(ViewContainer& container, lua_State* L) {
    View* child = View::FromLua(L, 1);
    if (!child) {
        return ScriptErrorf(L, "Invalid call to AddChild(view): no valid View. (%s)",
                            ScriptTypeName(L, 1));
    }
    lua_pushboolean(L, container.AddChild(child));
    return 1;
}

// RemoveChild(view, delete) with a boolean delete, or RemoveChild(title, delete) with any
// truth value; a number counts as a title.
int RemoveChild(ViewContainer& container, lua_State* L) {
    if (View* child = View::FromLua(L, 1)) {
        if (lua_type(L, 2) != LUA_TBOOLEAN) {
            return ScriptErrorf(
                L, "Invalid call to RemoveChild(view,delete): no valid boolean. (%s,%s)",
                ScriptTypeName(L, 1), ScriptTypeName(L, 2));
        }
        lua_pushboolean(L, container.RemoveChild(child, lua_toboolean(L, 2) != 0));
        return 1;
    }
    std::string title;
    if (ScriptToText(L, 1, title)) {
        lua_pushboolean(L, container.RemoveChild(title, lua_toboolean(L, 2) != 0));
        return 1;
    }
    return ScriptErrorf(L,
                        "Invalid call to RemoveChild(parameters): either "
                        "RemoveChildren(view,delete) or RemoveChildren(title,delete). no valid "
                        "parameters. (%s,%s)",
                        ScriptTypeName(L, 1), ScriptTypeName(L, 2));
}

// Children are asked to terminate unless argument 1 is false.
int RemoveAllChildren(ViewContainer& container, lua_State* L) {
    const bool terminate = !(lua_type(L, 1) == LUA_TBOOLEAN && !lua_toboolean(L, 1));
    lua_pushboolean(L, container.RemoveAllChildren(terminate));
    return 1;
}

int GetNextChild(ViewContainer& container, lua_State* L) {
    return PushChild(L, container.GetNextChild(View::FromLua(L, 1)));
}

int HasChild(ViewContainer& container, lua_State* L) {
    View* child = View::FromLua(L, 1);
    if (!child) {
        return ScriptErrorf(L, "Invalid call to HasChild(view): no valid view. (%s)",
                            ScriptTypeName(L, 1));
    }
    lua_pushboolean(L, container.HasChild(child));
    return 1;
}

int GetChild(ViewContainer& container, lua_State* L) {
    std::string title;
    if (!ScriptToText(L, 1, title)) {
        return ScriptErrorf(L, "Invalid call to GetChild(title): no valid title. (%s)",
                            ScriptTypeName(L, 1));
    }
    return PushChild(L, container.GetChild(title));
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(ViewContainer),
    ObjectMethodOf<&GetChildren>("GetChildren"),
    ObjectMethodOf<&GetChildQuantity>("GetChildQuantity"),
    ObjectMethodOf<&AddChild>("AddChild"),
    ObjectMethodOf<&RemoveChild>("RemoveChild"),
    ObjectMethodOf<&RemoveAllChildren>("RemoveAllChildren"),
    ObjectMethodOf<&GetNextChild>("GetNextChild"),
    ObjectMethodOf<&HasChild>("HasChild"),
    ObjectMethodOf<&GetChild>("GetChild"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(ViewContainer, ObjectScript::OBJECT, METHODS, nullptr, nullptr)

}  // namespace QOR
