/*
 * Checks script arguments for the container views and hands them to View, or reports a formatted
 * script error. The functions that serve as script methods return the number of results they
 * pushed, or whatever ScriptErrorf returns.
 */
#include "ui/ContainerScript.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/View.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// NaN and the infinities give 0. The value is clamped before the cast, since converting a double
// outside the int32_t range is undefined: 3e9 becomes 2147483647, and -2.7 becomes -2.
int32_t TruncatedInteger(lua_State* L, int index) {
    const double value = lua_tonumber(L, index);
    if (!std::isfinite(value)) return 0;
    return static_cast<int32_t>(std::trunc(std::clamp(value, -2147483648.0, 2147483647.0)));
}

}  // namespace

int ScriptSetViewPartSize(View& view, lua_State* L, const char* className) {
    const int count = lua_gettop(L);
    if (count != 2) {
        return ScriptErrorf(
            L, "Invalid call to %s:SetSize(part,size): wrong number of parameters (%d)", className,
            count);
    }
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(
            L, "Invalid call to %s:SetSize(part,size): part or size are not integers (%s,%s)",
            className, ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    const int32_t part = TruncatedInteger(L, 1);
    if (part > View::VP_SPATIAL_WIDGET) {
        return ScriptErrorf(
            L, "Invalid call to %s:SetSize(part,size): part is not a valid ViewPart (%d)",
            className, part);
    }
    // The view is touched only after the checks have passed, so a refused call changes no size.
    view.SetSize(part, TruncatedInteger(L, 2));
    return 0;
}

// The message is a format with one %s, filled with the argument's type name.
int ScriptGetLocalRect(View& view, lua_State* L, const char* message) {
    View* child = View::FromLua(L, 1);
    if (!child) return ScriptErrorf(L, message, ScriptTypeName(L, 1));
    ScriptValue<Rectangle>::PushToLua(L, view.GetLocalRect(child));
    return 1;
}

// Nothing is converted: nil or the number 0 at the index gives absent.
bool ScriptBooleanOr(lua_State* L, int index, bool absent) {
    return lua_type(L, index) == LUA_TBOOLEAN ? lua_toboolean(L, index) != 0 : absent;
}

int ScriptPushViewOrNil(lua_State* L, View* view) {
    if (view) return PushObject(L, view);
    lua_pushnil(L);
    return 1;
}

}  // namespace QOR
