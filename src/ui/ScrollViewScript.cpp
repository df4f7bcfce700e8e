// QOR.ScrollView: scripts make scroll views with QOR.ScrollView(window, title, rect [, color]);
// the colour defaults to opaque black. Besides the View methods the class has SetSize (the
// bars' thickness, VP_BAR), Fit (with an optional update flag) and GetLocalRect, and the scroll
// part constants SH_NONE ... SH_VPLACE. Text views reach scripts through this class too.
#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/RenderWindow.h"
#include "ui/ScrollView.h"
#include "ui/ViewPartScript.h"
#include "ui/ViewScriptSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int Construct(lua_State* L) {
    ViewArguments arguments;
    if (const int failed =
            ReadViewArguments(L, "QOR.ScrollView(window,title,rect,color)", arguments)) {
        return failed;
    }
    ColorRGBA color(0, 0, 0, 1);
    if (const ColorRGBA* given = ScriptValue<ColorRGBA>::FromLua(L, 5)) color = *given;
    auto* view = new ScrollView(arguments.window, arguments.title, arguments.rect, color);
    return PushObject(L, view, true);
}

int SetSize(ScrollView& view, lua_State* L) { return ScriptSetViewPartSize(view, L, "ScrollView"); }

int Fit(ScrollView& view, lua_State* L) {
    const Rectangle* rect = ScriptValue<Rectangle>::FromLua(L, 1);
    if (!rect) {
        return ScriptErrorf(L,
                            "Invalid call to ScrollView:Fit(params): eitherFit(rect) or "
                            "fit(rect,update) rect is not a valid QOR.Rectangle (%s,%s) ",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    const bool update = lua_type(L, 2) == LUA_TBOOLEAN ? lua_toboolean(L, 2) != 0 : true;
    view.Fit(*rect, update);
    return 0;
}

int GetLocalRect(ScrollView& view, lua_State* L) {
    View* child = View::FromLua(L, 1);
    if (!child) {
        return ScriptErrorf(L,
                            "Invalid call to ScrollView:GetLocalRect(view): view is not a valid "
                            "QOR.View (%s) ",
                            ScriptTypeName(L, 1));
    }
    ScriptValue<Rectangle>::PushToLua(L, view.GetLocalRect(child));
    return 1;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(ScrollView), ObjectMethodOf<&SetSize>("SetSize"),
    ObjectMethodOf<&Fit>("Fit"),          ObjectMethodOf<&GetLocalRect>("GetLocalRect"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ObjectConstant CONSTANTS[] = {
    {"SH_NONE", ScrollView::SH_NONE},     {"SH_LARROW", ScrollView::SH_LARROW},
    {"SH_RARROW", ScrollView::SH_RARROW}, {"SH_HBAR", ScrollView::SH_HBAR},
    {"SH_HPLACE", ScrollView::SH_HPLACE}, {"SH_UARROW", ScrollView::SH_UARROW},
    {"SH_DARROW", ScrollView::SH_DARROW}, {"SH_VBAR", ScrollView::SH_VBAR},
    {"SH_VPLACE", ScrollView::SH_VPLACE}, {nullptr, -2},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(ScrollView, View::SCRIPT_CLASS, METHODS, CONSTANTS, FUNCTIONS)

}  // namespace QOR
