// QOR.QuadView: scripts make quad views with
// QOR.QuadView(window, title, rect [, color [, columnRatio [, rowRatio]]]); the ratios are read
// only after a colour (the row ratio only after a column ratio), 0.5 otherwise, and the colour
// defaults to transparent black. The dividers are 1 pixel thick and grabbed 2 pixels on either
// side. The methods keep the four children (A to D) and the container's list consistent.
#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/ContainerScript.h"
#include "ui/QuadView.h"
#include "ui/RenderWindow.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Runs through the "__call" entry in FUNCTIONS. Lua passes the called value itself as argument 1,
// so the script's own arguments start at 2 and the colour, the fourth one a script writes, is read
// at 5.
int Construct(lua_State* L) {
    ViewArguments arguments;
    // A non-zero result ends the call before any view is created and is handed to Lua as it is.
    if (const int failed = ReadViewArguments(
            L, "QOR.QuadView(window,title,rect,color,command,hratio,vratio)", arguments)) {
        return failed;
    }
    ColorRGBA color(0, 0, 0, 0);
    float columnRatio = 0.5f, rowRatio = 0.5f;
    if (const ColorRGBA* given = ScriptValue<ColorRGBA>::FromLua(L, 5)) {
        color = *given;
        // The ratios are read by position, so a gap ends the reading: with a colour and 0.25 the
        // column ratio is 0.25 and the row ratio stays 0.5. Neither value is range-checked here.
        if (IsScriptNumber(L, 6)) {
            columnRatio = float(lua_tonumber(L, 6));
            if (IsScriptNumber(L, 7)) rowRatio = float(lua_tonumber(L, 7));
        }
    }
    auto* view = new QuadView(arguments.window, arguments.title, arguments.rect, color, columnRatio,
                              rowRatio, 1, 2);
    return PushObject(L, view, true);
}

// The false a script gets back does not mean that nothing happened: if C is refused, A and B have
// already entered the quad view and stay there.
int AddChildren(QuadView& quad, lua_State* L) {
    lua_pushboolean(L, quad.AddChildren(View::FromLua(L, 1), View::FromLua(L, 2),
                                        View::FromLua(L, 3), View::FromLua(L, 4)));
    return 1;
}

int GetChildren(QuadView& quad, lua_State* L) {
    // Each pass pushes exactly one value, nil for an empty cell, so the four results keep their
    // places and the count returned below holds.
    for (int i = 0; i < 4; ++i) ScriptPushViewOrNil(L, quad.GetView(i));
    return 4;
}

int SetChildrenVisibility(QuadView& quad, lua_State* L) {
    const int count = lua_gettop(L);
    if (count != 4) {
        return ScriptErrorf(L,
                            "Invalid call to QuadView:SetChildrenVisibility(AVisible, BVisible, "
                            "CVisible, DVisible): wrong number of parameters (%d)",
                            count);
    }
    // All four types are checked before anything changes, so a bad call leaves every child's
    // visibility as it was. The check is strict because lua_toboolean alone would take nil for
    // false and the number 0 for true.
    for (int i = 1; i <= 4; ++i) {
        if (lua_type(L, i) != LUA_TBOOLEAN) {
            return ScriptErrorf(L,
                                "Invalid call to QuadView:SetChildrenVisibility(AVisible, "
                                "BVisible, CVisible, DVisible): no valid booleans (%s,%s,%s,%s)",
                                ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                                ScriptTypeName(L, 4));
        }
    }
    quad.SetChildrenVisibility(lua_toboolean(L, 1) != 0, lua_toboolean(L, 2) != 0,
                               lua_toboolean(L, 3) != 0, lua_toboolean(L, 4) != 0);
    return 0;
}

// An empty cell gives no result at all, unlike the nil from GetChildren. An assignment still reads
// nil, but as the last argument of another call it adds no argument.
template <int INDEX> int GetView(QuadView& quad, lua_State* L) {
    return quad.GetView(INDEX) ? PushObject(L, quad.GetView(INDEX)) : 0;
}

template <bool WIDTH> int SetFixed(QuadView& quad, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            WIDTH ? "Invalid call to QuadView:SetFixedWidth(fixed,viewA): fixed is "
                                    "not an integer or viewA is not a boolean (%s,%s)"
                                  : "Invalid call to QuadView:SetFixedHeight(fixed,viewA): fixed "
                                    "is not an integer or viewA is not a boolean (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    const auto fixed = static_cast<uint32_t>(ScriptToInt(L, 1));
    // Without a second argument the left column or the top row is the one pinned.
    const bool first = ScriptBooleanOr(L, 2, true);
    // A plain branch is enough: both setters take the same arguments, so both sides compile for
    // either value of WIDTH.
    if (WIDTH)
        quad.SetFixedWidth(fixed, first);
    else
        quad.SetFixedHeight(fixed, first);
    return 0;
}

int GetLocalRect(QuadView& quad, lua_State* L) {
    return ScriptGetLocalRect(quad, L,
                              "Invalid call to QuadView:GetLocalRect(view) view is not a valid "
                              "QOR.View (%s)");
}

// The template arguments tie the names to the cells, 0 to 3 for A to D. The null entry closes the
// list, so new methods go above it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(QuadView),
    ObjectMethodOf<&AddChildren>("AddChildren"),
    ObjectMethodOf<&GetChildren>("GetChildren"),
    ObjectMethodOf<&SetChildrenVisibility>("SetChildrenVisibility"),
    ObjectMethodOf<&GetView<0>>("GetViewA"),
    ObjectMethodOf<&GetView<1>>("GetViewB"),
    ObjectMethodOf<&GetView<2>>("GetViewC"),
    ObjectMethodOf<&GetView<3>>("GetViewD"),
    ObjectMethodOf<&SetFixed<true>>("SetFixedWidth"),
    ObjectMethodOf<&SetFixed<false>>("SetFixedHeight"),
    ObjectMethodOf<&GetLocalRect>("GetLocalRect"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(QuadView, View::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
