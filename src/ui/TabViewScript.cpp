// QOR.TabView: scripts make tab views with QOR.TabView(window, title, rect [, color]); the
// colour defaults to opaque black. Children added through the class become tabs; the methods
// select tabs, give them icons and size the bar (SetSize with VP_PLACE).
#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/ContainerScript.h"
#include "ui/Icon.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/TabView.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Works on the raw Lua state, unlike the method handlers below, because no view exists yet for it
// to receive as a reference.
int Construct(lua_State* L) {
    return ConstructColoredView<TabView>(L, "QOR.TabView(window,title,rect,color)");
}

int SetSize(TabView& tabs, lua_State* L) { return ScriptSetViewPartSize(tabs, L, "TabView"); }

// The message is a format with one %s for the shared helper to fill, so a reworded text must keep
// that placeholder.
int GetLocalRect(TabView& tabs, lua_State* L) {
    return ScriptGetLocalRect(tabs, L,
                              "Invalid call to TabView:GetLocalRect(view): view is not a valid "
                              "QOR.View (%s) ");
}

// The view arrives already resolved as the reference, so stack index 1 is the first script
// argument, here the style. The other handlers count their arguments the same way.
int SetStyle(TabView& tabs, lua_State* L) {
    Style* style = Style::FromLua(L, 1);
    if (!style) {
        return ScriptErrorf(
            L, "Invalid call to TabView::SetStyle(style): style is not a valid QOR.Style (%s)",
            ScriptTypeName(L, 1));
    }
    tabs.SetStyle(style);
    return 0;
}

int AddChild(TabView& tabs, lua_State* L) {
    View* view = View::FromLua(L, 1);
    if (!view) {
        return ScriptErrorf(
            L, "Invalid call to TabView::AddChild(view): view is not a valid QOR.View (%s)",
            ScriptTypeName(L, 1));
    }
    lua_pushboolean(L, tabs.AddChild(view));
    return 1;
}

int RemoveChild(TabView& tabs, lua_State* L) {
    View* view = View::FromLua(L, 1);
    if (!view) {
        return ScriptErrorf(L,
                            "Invalid call to TabView:RemoveChild(view,delete): view is not a "
                            "valid QOR.View (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    // The type is checked strictly because lua_toboolean accepts anything: a missing argument
    // would read as false and the number 0 as true, silently deciding whether the child is
    // terminated.
    if (lua_type(L, 2) != LUA_TBOOLEAN) {
        return ScriptErrorf(L,
                            "Invalid call to TabView:RemoveChild(view,delete): delete is not a "
                            "boolean (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    lua_pushboolean(L, tabs.RemoveChild(view, lua_toboolean(L, 2) != 0));
    return 1;
}

// The index goes through unchanged and counts from 0, not from 1 as Lua tables usually do. With
// three tabs, 0 to 2 are valid, 1 selects the second tab and 3 does nothing, without a script
// error.
int SelectTab(TabView& tabs, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to TabView::SelectTab(index): index is not a number. "
                            "(%s)",
                            ScriptTypeName(L, 1));
    }
    tabs.SelectTab(ScriptToInt(L, 1));
    return 0;
}

// A null icon is an error here, although the C++ method takes null to remove an icon; scripts can
// therefore set or replace one through this call but not clear it.
int SetTabIcon(TabView& tabs, lua_State* L) {
    Icon* icon = Icon::FromLua(L, 2);
    if (!IsScriptNumber(L, 1) || !icon) {
        return ScriptErrorf(L,
                            "Invalid call to TabView::SetTabIcon(index,icon): index is not a "
                            "number or icon is not a valid QOR.Icon (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    tabs.SetTabIcon(ScriptToInt(L, 1), icon);
    return 0;
}

int GetTabIcon(TabView& tabs, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to TabView::GetTabIcon(index): index is not a number. "
                            "(%s)",
                            ScriptTypeName(L, 1));
    }
    Icon* icon = tabs.GetTabIcon(ScriptToInt(L, 1));
    // With no icon the call returns no value at all rather than nil: an assignment still gets nil,
    // but a call passed as the last argument of another adds nothing to the list.
    return icon ? PushObject(L, icon) : 0;
}

// The null entry ends the table, so new methods go before it. The string is the name scripts use.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(TabView),
    ObjectMethodOf<&SetSize>("SetSize"),
    ObjectMethodOf<&GetLocalRect>("GetLocalRect"),
    ObjectMethodOf<&SetStyle>("SetStyle"),
    ObjectMethodOf<&AddChild>("AddChild"),
    ObjectMethodOf<&RemoveChild>("RemoveChild"),
    ObjectMethodOf<&SelectTab>("SelectTab"),
    ObjectMethodOf<&SetTabIcon>("SetTabIcon"),
    ObjectMethodOf<&GetTabIcon>("GetTabIcon"),
    ObjectMethod{nullptr, nullptr},
};

// The __call entry is what lets a script write QOR.TabView(...) as a constructor.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(TabView, View::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
