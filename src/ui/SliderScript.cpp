// QOR.Slider: QOR.Slider(window, title, rect [, color [, command]]); the command is read only
// after a colour. Setup, SetSize, SetValue, GetValue and GetValues reach the slider.
#include "math/script/ScriptBinding.h"
#include "ui/ControlScriptSupport.h"
#include "ui/Slider.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// A nonzero result from ReadControlArguments goes straight back to Lua, so no slider is created
// unless the arguments were read.
int Construct(lua_State* L) {
    ControlArguments arguments;
    if (const int failed = ReadControlArguments(L, "Slider", CommandAfter::COLOR, arguments)) {
        return failed;
    }
    auto* slider = new Slider(arguments.window, arguments.title, arguments.rect, arguments.color,
                              arguments.command);
    return PushObject(L, slider, true);
}

// The two numbers are required. The flags are optional and a value that is no boolean counts as
// false: Setup(0, 10, nil, true) gives a slider that is neither integer nor vertical, while
// Setup(0, 10, false, true) gives a vertical one.
int Setup(Slider& slider, lua_State* L) {
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to Slider:Setup(valueA,valueB,integer,vertical): "
                            "valueA or valueB are not numbers (%s,%s,%s,%s) ",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                            ScriptTypeName(L, 4));
    }
    // vertical counts only after a boolean integer flag.
    const bool integerGiven = lua_type(L, 3) == LUA_TBOOLEAN;
    // The type test matters because lua_toboolean takes any value except nil and false as true,
    // even the number 0.
    const bool integer = integerGiven && lua_toboolean(L, 3);
    const bool vertical = integerGiven && lua_type(L, 4) == LUA_TBOOLEAN && lua_toboolean(L, 4);
    slider.Setup(float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)), integer, vertical);
    return 0;
}

// The slider itself is not in the count: part is at index 1 and size at index 2.
int SetSize(Slider& slider, lua_State* L) {
    const int count = lua_gettop(L);
    if (count != 2) {
        return ScriptErrorf(
            L, "Invalid call to Slider:SetSize(part,size): wrong number of parameters (%d)", count);
    }
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(
            L, "Invalid call to Slider:SetSize(part,size): part or size are not integers (%s,%s)",
            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    const int32_t part = ScriptToInt(L, 1);
    // VP_COUNT itself is refused, so the highest part let through is VP_COUNT - 1.
    if (part >= View::VP_COUNT) {
        return ScriptErrorf(
            L, "Invalid call to Slider:SetSize(part,size): part is not a valid ViewPart (%d)",
            part);
    }
    slider.SetSize(part, ScriptToInt(L, 2));
    return 0;
}

int SetValue(Slider& slider, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Slider:SetValue(value): value is not a number. (%s)",
                            ScriptTypeName(L, 1));
    }
    slider.SetValue(float(lua_tonumber(L, 1)));
    return 0;
}

// The slider writes the number through the reference and returns the flag, which scripts get as
// the second result.
int GetValue(Slider& slider, lua_State* L) {
    float value = 0.0f;
    const bool integer = slider.GetValue(value);
    lua_pushnumber(L, value);
    lua_pushboolean(L, integer);
    return 2;
}

// The results come in the order of Setup's first three arguments. The returned 3 must match the
// number of pushes, or Lua hands the script the wrong values.
int GetValues(Slider& slider, lua_State* L) {
    lua_pushnumber(L, slider.GetValueA());
    lua_pushnumber(L, slider.GetValueB());
    lua_pushboolean(L, slider.IsInteger());
    return 3;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Slider),      ObjectMethodOf<&Setup>("Setup"),
    ObjectMethodOf<&SetSize>("SetSize"),   ObjectMethodOf<&SetValue>("SetValue"),
    ObjectMethodOf<&GetValue>("GetValue"), ObjectMethodOf<&GetValues>("GetValues"),
    ObjectMethod{nullptr, nullptr},
};

// The __call entry is what lets a script write QOR.Slider(...) on the class itself.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Slider, Control::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
