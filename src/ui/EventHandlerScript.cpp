// QOR.EventHandler: the events of every window and view, callable from scripts. Each method
// calls the receiver's virtual operation, so a script reaches a window's or a view's own
// handling. Numeric arguments are numbers or numeric strings, truncated to integers.
#include <cmath>
#include <cstdint>
#include <string>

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

// Reads arguments 1..N as integers (numbers or numeric strings, truncated) and answers
// call(values); when one is not, the refusal "<usage> (<type>,<type>,...)" with the type names
// of the N arguments.
template <int N, class Call> int WithIntegers(lua_State* L, const char* usage, Call&& call) {
    int32_t values[N];
    std::string types;
    bool valid = true;
    for (int i = 0; i < N; ++i) {
        valid = valid && IsScriptNumber(L, i + 1);
        if (valid) values[i] = Truncate(lua_tonumber(L, i + 1));
        if (i > 0) types += ',';
        types += ScriptTypeName(L, i + 1);
    }
    if (!valid) return ScriptErrorf(L, "%s (%s)", usage, types.c_str());
    return call(values);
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
    return WithIntegers<2>(L, "Invalid call to EventHandler:OnMove(x,y): x or y are not integers",
                           [&](const int32_t* a) {
                               handler.OnMove(a[0], a[1]);
                               return 0;
                           });
}

int OnResize(EventHandler& handler, lua_State* L) {
    return WithIntegers<2>(L, "Invalid call to EventHandler:OnResize(w,h): w or h are not integers",
                           [&](const int32_t* a) {
                               handler.OnResize(a[0], a[1]);
                               return 0;
                           });
}

int OnKeyDown(EventHandler& handler, lua_State* L) {
    return WithIntegers<3>(
        L,
        "Invalid call to EventHandler:OnKeyDown(key,x,y): one or more "
        "parameters are not integers",
        [&](const int32_t* a) { return PushBoolean(L, handler.OnKeyDown(a[0], a[1], a[2])); });
}

int OnKeyUp(EventHandler& handler, lua_State* L) {
    return WithIntegers<3>(
        L,
        "Invalid call to EventHandler:OnKeyUp(key,x,y): one or more "
        "parameters are not integers",
        [&](const int32_t* a) { return PushBoolean(L, handler.OnKeyUp(a[0], a[1], a[2])); });
}

int OnMouseClick(EventHandler& handler, lua_State* L) {
    return WithIntegers<5>(
        L,
        "Invalid call to EventHandler:OnMouseClick(button,state,x,y,modifiers): one or more "
        "parameters are not integers",
        [&](const int32_t* a) {
            return PushBoolean(L, handler.OnMouseClick(a[0], a[1], a[2], a[3], a[4]));
        });
}

int OnMouseMotion(EventHandler& handler, lua_State* L) {
    return WithIntegers<4>(
        L,
        "Invalid call to EventHandler:OnMouseMotion(button,x,y,modifiers): one or more "
        "parameters are not integers",
        [&](const int32_t* a) {
            return PushBoolean(L, handler.OnMouseMotion(a[0], a[1], a[2], a[3]));
        });
}

int OnMouseWheel(EventHandler& handler, lua_State* L) {
    return WithIntegers<5>(
        L,
        "Invalid call to EventHandler:OnMouseWheel(direction,amount,x,y,modifiers): one or "
        "more parameters are not integers",
        [&](const int32_t* a) {
            return PushBoolean(L, handler.OnMouseWheel(a[0], a[1], a[2], a[3], a[4]));
        });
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
