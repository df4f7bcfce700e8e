// QOR.ScrollView: scripts make scroll views with QOR.ScrollView(window, title, rect [, color]);
// the colour defaults to opaque black. Besides the View methods the class has SetSize (the
// bars' thickness, VP_BAR), Fit (with an optional update flag) and GetLocalRect, and the scroll
// part constants SH_NONE ... SH_VPLACE. Text views reach scripts through this class too.
#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/ContainerScript.h"
#include "ui/RenderWindow.h"
#include "ui/ScrollView.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int Construct(lua_State* L) {
    return ConstructColoredView<ScrollView>(L, "QOR.ScrollView(window,title,rect,color)");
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
    return ScriptGetLocalRect(view, L,
                              "Invalid call to ScrollView:GetLocalRect(view): view is not a valid "
                              "QOR.View (%s) ");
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
