// The colour script classes. Instances are 12-byte (ColorRGB) or 16-byte (ColorRGBA) blocks
// of floats; components are read and written by index (c[1] is red), names index the class
// table (c:Clamp(), c.WHITE). Numbers from scripts are rounded to float. == compares the
// components as floats, < and <= the bytes of the storage.
#include "math/script/ColorScript.h"

#include "math/script/ValueScript.h"

#include <type_traits>

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

template <class Color>
struct Script : ComponentScript<Script<Color>, Color, float, sizeof(Color) / sizeof(float)> {
    static constexpr const char* KEY_REFUSAL = std::is_same_v<Color, ColorRGB>
                                                   ? "index is not a method nor number"
                                                   : "index is not a number";
    static constexpr const char* COMPONENTS = std::is_same_v<Color, ColorRGB> ? "r,g,b" : "r,g,b,a";
    static constexpr const char* COPY = "color";

    // == compares the components as floats; < and <= the bytes (from the base).
    static int Equal(lua_State* L, Color& self) {
        lua_pushboolean(L, self == ScriptValue<Color>::Check(L, 2));
        return 1;
    }
};

template <class Color> Color* ToColor(lua_State* L, int index) {
    return ScriptValue<Color>::FromLua(L, index);
}

template <class Color> int Add(lua_State* L, Color& self) {
    const Color* other = ToColor<Color>(L, 2);
    if (!other)
        return ScriptErrorf(L, "Invalid call to %s + op: op is not a color (%s)",
                            MessageName<Color>().c_str(), ScriptTypeName(L, 2));
    return Script<Color>::Push(L, self + *other);
}

// Both operands are colours of this class, so the instance is always the left one.
template <class Color> int Subtract(lua_State* L, Color& self) {
    const Color* other = ToColor<Color>(L, 2);
    if (!other)
        return ScriptErrorf(L, "Invalid call to %s - op: op is not a color (%s)",
                            MessageName<Color>().c_str(), ScriptTypeName(L, 2));
    return Script<Color>::Push(L, self - *other);
}

// A number scales every component (alpha included) from either side; two colours multiply
// component by component.
template <class Color> int Multiply(lua_State* L, Color& self) {
    if (IsScriptNumber(L, 2)) return Script<Color>::Push(L, self * Script<Color>::ToReal(L, 2));
    if (const Color* other = ToColor<Color>(L, 2)) return Script<Color>::Push(L, self * *other);
    return ScriptErrorf(L, "Invalid call to %s * op: op is not a color nor number (%s)",
                        MessageName<Color>().c_str(), ScriptTypeName(L, 2));
}

template <class Color> int Clamp(lua_State*, Color& self) {
    self.Clamp();
    return 0;
}

template <class Color> int ScaleByMax(lua_State*, Color& self) {
    self.ScaleByMax();
    return 0;
}

template <class Color> void AddConstants(lua_State* L, int classTable) {
    ScriptValue<Color>::SetConstant(L, classTable, "INVALID", Color::INVALID);
    ScriptValue<Color>::SetConstant(L, classTable, "BLACK", Color::BLACK);
    ScriptValue<Color>::SetConstant(L, classTable, "WHITE", Color::WHITE);
    ScriptValue<Color>::SetConstant(L, classTable, "RED", Color::RED);
    ScriptValue<Color>::SetConstant(L, classTable, "GREEN", Color::GREEN);
    ScriptValue<Color>::SetConstant(L, classTable, "BLUE", Color::BLUE);
    ScriptValue<Color>::SetConstant(L, classTable, "YELLOW", Color::YELLOW);
    ScriptValue<Color>::SetConstant(L, classTable, "CYAN", Color::CYAN);
    ScriptValue<Color>::SetConstant(L, classTable, "MAGENTA", Color::MAGENTA);
}

// The same table for both classes; only ColorRGBA has A (for ColorRGB that entry ends the
// table).
template <class Color>
constexpr ScriptMethod METHODS[] = {
    Method<&Script<Color>::Index>("__index"),
    Method<&Script<Color>::NewIndex>("__newindex"),
    Method<&Script<Color>::ToString>("__tostring"),
    Method<&Script<Color>::Concat>("__concat"),
    Method<&Script<Color>::Equal>("__eq"),
    Method<&Script<Color>::Less>("__lt"),
    Method<&Script<Color>::LessEqual>("__le"),
    Method<&Add<Color>>("__add"),
    Method<&Subtract<Color>>("__sub"),
    Method<&Multiply<Color>>("__mul"),
    Method<&Clamp<Color>>("Clamp"),
    Method<&ScaleByMax<Color>>("ScaleByMax"),
    Method<&Script<Color>::template Component<0>>("R"),
    Method<&Script<Color>::template Component<1>>("G"),
    Method<&Script<Color>::template Component<2>>("B"),
    std::is_same_v<Color, ColorRGBA> ? Method<&Script<Color>::template Component<3>>("A")
                                     : END_OF_METHODS,
    END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition ColorRGBScriptClass{
    "ColorRGB", sizeof(ColorRGB), METHODS<ColorRGB>, &Script<ColorRGB>::Construct,
    &AddConstants<ColorRGB>};
constinit const ScriptClassDefinition ColorRGBAScriptClass{
    "ColorRGBA", sizeof(ColorRGBA), METHODS<ColorRGBA>, &Script<ColorRGBA>::Construct,
    &AddConstants<ColorRGBA>};

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(ColorRGBScriptClass) && AddValueType(ColorRGBAScriptClass);
}  // namespace

}  // namespace QOR
