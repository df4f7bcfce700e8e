// What the script classes of the container views (scroll, split, quad and tab views) share:
// the constructor with an optional colour, the "SetSize(part,size)" and "GetLocalRect(view)"
// methods, and small argument helpers. Messages name the class as each method table does.
#pragma once

#include <string>

#include "math/ColorRGBA.h"
#include "math/script/ColorScript.h"
#include "scripting/ObjectScript.h"
#include "ui/ViewScriptSupport.h"

struct lua_State;

namespace QOR {

class View;

// Exactly two numbers, truncated to integers, and a part of at most VP_SPATIAL_WIDGET:
// "Invalid call to <Class>:SetSize(part,size): ..." otherwise.
int ScriptSetViewPartSize(View& view, lua_State* L, const char* className);
// A new Rectangle: the frame the view gives the child; message when the argument is no view.
int ScriptGetLocalRect(View& view, lua_State* L, const char* message);
// The boolean at the index, or absent when it is not one.
bool ScriptBooleanOr(lua_State* L, int index, bool absent);
// The view, or nil; one result.
int ScriptPushViewOrNil(lua_State* L, View* view);

// QOR.<Class>(window, title, rect [, color]) for a view class made from those four; the colour
// defaults to opaque black.
template <class V> int ConstructColoredView(lua_State* L, const char* signature) {
    ViewArguments arguments;
    if (const int failed = ReadViewArguments(L, signature, arguments)) return failed;
    ColorRGBA color(0, 0, 0, 1);
    if (const ColorRGBA* given = ScriptValue<ColorRGBA>::FromLua(L, 5)) color = *given;
    return PushObject(L, new V(arguments.window, arguments.title, arguments.rect, color), true);
}

}  // namespace QOR
