// QOR.EventHandler: the events of every window and view, callable from scripts. Each method
// calls the receiver's virtual operation, so a script reaches a window's or a view's own
// handling. Numeric arguments are numbers or numeric strings, truncated to integers.
#include <cmath>
#include <cstdint>

#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/EventHandler.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Truncates toward zero; NaN gives 0 and values beyond int32 saturate.
int32_t Truncate(double value) {
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0) return INT32_MIN;
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// Arguments 1..count as integers; false when one is not a number or numeric string.
bool ReadIntegers(lua_State* L, int count, int32_t* values) {
    for (int i = 0; i < count; ++i) {
        if (!IsScriptNumber(L, i + 1)) return false;
        values[i] = Truncate(lua_tonumber(L, i + 1));
    }
    return true;
}

int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// Any other argument is ignored without a message.
int SetRect(EventHandler& handler, lua_State* L) {
    if (const Rectangle* rect = ScriptValue<Rectangle>::FromLua(L, 1)) handler.SetRect(*rect);
    return 0;
}

// Nothing for an empty rectangle (a width or height of 0).
int GetRect(EventHandler& handler, lua_State* L) {
    const Rectangle& rect = handler.GetRect();
    if (rect.width == 0 || rect.height == 0) return 0;
    ScriptValue<Rectangle>::PushToLua(L, rect);
    return 1;
}

int OnInitialize(EventHandler& handler, lua_State* L) {
    return PushBoolean(L, handler.OnInitialize());
}

int OnTerminate(EventHandler& handler, lua_State* L) {
    return PushBoolean(L, handler.OnTerminate());
}

int OnActivate(EventHandler& handler, lua_State*) {
    handler.OnActivate();
    return 0;
}

int OnDeactivate(EventHandler& handler, lua_State*) {
    handler.OnDeactivate();
    return 0;
}

int OnMove(EventHandler& handler, lua_State* L) {
    int32_t a[2];
    if (!ReadIntegers(L, 2, a)) {
        return ScriptErrorf(
            L, "Invalid call to EventHandler:OnMove(x,y): x or y are not integers (%s,%s)",
            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    handler.OnMove(a[0], a[1]);
    return 0;
}

int OnResize(EventHandler& handler, lua_State* L) {
    int32_t a[2];
    if (!ReadIntegers(L, 2, a)) {
        return ScriptErrorf(
            L, "Invalid call to EventHandler:OnResize(w,h): w or h are not integers (%s,%s)",
            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    handler.OnResize(a[0], a[1]);
    return 0;
}

int OnKeyDown(EventHandler& handler, lua_State* L) {
    int32_t a[3];
    if (!ReadIntegers(L, 3, a)) {
        return ScriptErrorf(L,
                            "Invalid call to EventHandler:OnKeyDown(key,x,y): one or more "
                            "parameters are not integers (%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3));
    }
    return PushBoolean(L, handler.OnKeyDown(a[0], a[1], a[2]));
}

int OnKeyUp(EventHandler& handler, lua_State* L) {
    int32_t a[3];
    if (!ReadIntegers(L, 3, a)) {
        return ScriptErrorf(L,
                            "Invalid call to EventHandler:OnKeyUp(key,x,y): one or more "
                            "parameters are not integers (%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3));
    }
    return PushBoolean(L, handler.OnKeyUp(a[0], a[1], a[2]));
}

int OnMouseClick(EventHandler& handler, lua_State* L) {
    int32_t a[5];
    if (!ReadIntegers(L, 5, a)) {
        return ScriptErrorf(L,
                            "Invalid call to EventHandler:OnMouseClick(button,state,x,y,modifiers)"
                            ": one or more parameters are not integers (%s,%s,%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                            ScriptTypeName(L, 4), ScriptTypeName(L, 5));
    }
    return PushBoolean(L, handler.OnMouseClick(a[0], a[1], a[2], a[3], a[4]));
}

int OnMouseMotion(EventHandler& handler, lua_State* L) {
    int32_t a[4];
    if (!ReadIntegers(L, 4, a)) {
        return ScriptErrorf(L,
                            "Invalid call to EventHandler:OnMouseMotion(button,x,y,modifiers): "
                            "one or more parameters are not integers (%s,%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                            ScriptTypeName(L, 4));
    }
    return PushBoolean(L, handler.OnMouseMotion(a[0], a[1], a[2], a[3]));
}

int OnMouseWheel(EventHandler& handler, lua_State* L) {
    int32_t a[5];
    if (!ReadIntegers(L, 5, a)) {
        return ScriptErrorf(L,
                            "Invalid call to "
                            "EventHandler:OnMouseWheel(direction,amount,x,y,modifiers): one or "
                            "more parameters are not integers (%s,%s,%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                            ScriptTypeName(L, 4), ScriptTypeName(L, 5));
    }
    return PushBoolean(L, handler.OnMouseWheel(a[0], a[1], a[2], a[3], a[4]));
}

// OnModifiers, RequestRedraw and RedrawRequested take anything and do nothing from scripts.
int Ignore(EventHandler&, lua_State*) { return 0; }

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(EventHandler),        ObjectMethodOf<&SetRect>("SetRect"),
    ObjectMethodOf<&GetRect>("GetRect"),           ObjectMethodOf<&OnInitialize>("OnInitialize"),
    ObjectMethodOf<&OnTerminate>("OnTerminate"),   ObjectMethodOf<&OnActivate>("OnActivate"),
    ObjectMethodOf<&OnDeactivate>("OnDeactivate"), ObjectMethodOf<&OnMove>("OnMove"),
    ObjectMethodOf<&OnResize>("OnResize"),         ObjectMethodOf<&OnKeyDown>("OnKeyDown"),
    ObjectMethodOf<&OnKeyUp>("OnKeyUp"),           ObjectMethodOf<&Ignore>("OnModifiers"),
    ObjectMethodOf<&OnMouseClick>("OnMouseClick"), ObjectMethodOf<&OnMouseMotion>("OnMouseMotion"),
    ObjectMethodOf<&OnMouseWheel>("OnMouseWheel"), ObjectMethodOf<&Ignore>("RequestRedraw"),
    ObjectMethodOf<&Ignore>("RedrawRequested"),    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(EventHandler, ViewContainer::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
