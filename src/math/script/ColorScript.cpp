// The colour script classes. Instances are 12-byte (ColorRGB) or 16-byte (ColorRGBA) blocks
// of floats; components are read and written by index (c[1] is red), names index the class
// table (c:Clamp(), c.WHITE). Numbers from scripts are rounded to float. == compares the
// components as floats, < and <= the bytes of the storage.
#include "math/script/ColorScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

template <class Color> struct ColorTraits;
template <> struct ColorTraits<ColorRGB> {
    static constexpr int components = 3;
    static constexpr const char* name = "ColorRGB";
    static constexpr const char* keyMessage =
        "Invalid call to ColorRGB[index]: index is not a method nor number (%s)";
    static constexpr const char* usageMessage =
        "Invalid call to ColorRGB(%d parameters): either ColorRGB() or ColorRGB(r,g,b) or "
        "ColorRGB(color)";
};
template <> struct ColorTraits<ColorRGBA> {
    static constexpr int components = 4;
    static constexpr const char* name = "ColorRGBA";
    static constexpr const char* keyMessage =
        "Invalid call to ColorRGBA[index]: index is not a number (%s)";
    static constexpr const char* usageMessage =
        "Invalid call to ColorRGBA(%d parameters): either ColorRGBA() or ColorRGBA(r,g,b,a) or "
        "ColorRGBA(color)";
};

template <class Color> using Traits = ColorTraits<Color>;

float ToFloat(lua_State* L, int index)
{
    return static_cast<float>(lua_tonumber(L, index));
}

template <class Color> Color* ToColor(lua_State* L, int index)
{
    return ScriptValue<Color>::FromLua(L, index);
}

template <class Color> int PushColor(lua_State* L, const Color& c)
{
    ScriptValue<Color>::PushToLua(L, c);
    return 1;
}

template <class Color> std::string Text(const Color& c)
{
    std::string text = ScriptFormat("QOR.%s(", Traits<Color>::name);
    for (int i = 0; i < Traits<Color>::components; ++i)
        text += ScriptFormat(i ? ",%.6f" : "%.6f", static_cast<double>(c[i]));
    return text + ")";
}

template <class Color> int Index(lua_State* L, Color& self)
{
    if (IsScriptNumber(L, 2)) {
        const int k = ScriptToInt(L, 2);
        if (k < 1 || k > Traits<Color>::components)
            return ScriptErrorf(L,
                                "Invalid call to %s[index %d]: index out of range 1-%d (or not an "
                                "integer)",
                                Traits<Color>::name, k, Traits<Color>::components);
        lua_pushnumber(L, static_cast<double>(self[k - 1]));
        return 1;
    }
    if (lua_type(L, 2) == LUA_TSTRING)
        return IndexClassTable(L, ScriptClassOf<Color>(), 2);
    return ScriptErrorf(L, Traits<Color>::keyMessage, ScriptTypeName(L, 2));
}

template <class Color> int NewIndex(lua_State* L, Color& self)
{
    // No type test on the key: a name converts to 0 and is out of range.
    const int k = ScriptToInt(L, 2);
    if (k < 1 || k > Traits<Color>::components)
        return ScriptErrorf(L,
                            "Invalid call to %s[newindex %d]: index out of range 1-%d (or not an "
                            "integer)",
                            Traits<Color>::name, k, Traits<Color>::components);
    if (!IsScriptNumber(L, 3))
        return ScriptErrorf(L, "Invalid call to %s[newindex %d]: value is not a number (%s)",
                            Traits<Color>::name, k, ScriptTypeName(L, 3));
    self[k - 1] = ToFloat(L, 3);
    return 0;
}

template <class Color> int ToString(lua_State* L, Color& self)
{
    const std::string text = Text(self);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

template <class Color> int Concat(lua_State* L, Color& self, InstanceSide side)
{
    const std::string message = ScriptFormat(
        "Invalid call to %s concatenation: neighbour is not a string (%%s)", Traits<Color>::name);
    return ConcatInstanceText(L, Text(self), side, message.c_str());
}

template <class Color> int Equal(lua_State* L, Color& self)
{
    lua_pushboolean(L, self == ScriptValue<Color>::Check(L, 2));
    return 1;
}

template <class Color> int Less(lua_State* L, Color& self)
{
    lua_pushboolean(L, self.CompareBytes(ScriptValue<Color>::Check(L, 2)) < 0);
    return 1;
}

template <class Color> int LessEqual(lua_State* L, Color& self)
{
    lua_pushboolean(L, self.CompareBytes(ScriptValue<Color>::Check(L, 2)) <= 0);
    return 1;
}

template <class Color> int Add(lua_State* L, Color& self)
{
    const Color* other = ToColor<Color>(L, 2);
    if (!other)
        return ScriptErrorf(L, "Invalid call to %s + op: op is not a color (%s)",
                            Traits<Color>::name, ScriptTypeName(L, 2));
    return PushColor(L, self + *other);
}

// Both operands are colours of this class, so the instance is always the left one.
template <class Color> int Subtract(lua_State* L, Color& self)
{
    const Color* other = ToColor<Color>(L, 2);
    if (!other)
        return ScriptErrorf(L, "Invalid call to %s - op: op is not a color (%s)",
                            Traits<Color>::name, ScriptTypeName(L, 2));
    return PushColor(L, self - *other);
}

// A number scales every component (alpha included) from either side; two colours multiply
// component by component.
template <class Color> int Multiply(lua_State* L, Color& self)
{
    if (IsScriptNumber(L, 2))
        return PushColor(L, self * ToFloat(L, 2));
    if (const Color* other = ToColor<Color>(L, 2))
        return PushColor(L, self * *other);
    return ScriptErrorf(L, "Invalid call to %s * op: op is not a color nor number (%s)",
                        Traits<Color>::name, ScriptTypeName(L, 2));
}

template <class Color> int Clamp(lua_State*, Color& self)
{
    self.Clamp();
    return 0;
}

template <class Color> int ScaleByMax(lua_State*, Color& self)
{
    self.ScaleByMax();
    return 0;
}

template <class Color, int I> int Component(lua_State* L, Color& self)
{
    lua_pushnumber(L, static_cast<double>(self[I]));
    return 1;
}

template <class Color> int Construct(lua_State* L)
{
    const int n = lua_gettop(L);
    if (n == 0)
        return PushColor(L, Color());
    if (n == 1) {
        if (const Color* c = ToColor<Color>(L, 1))
            return PushColor(L, *c);
    } else if (n == Traits<Color>::components) {
        Color c;
        bool numbers = true;
        for (int i = 0; i < n && numbers; ++i) {
            numbers = IsScriptNumber(L, i + 1);
            c[i] = ToFloat(L, i + 1);
        }
        if (numbers)
            return PushColor(L, c);
    }
    return ScriptErrorf(L, Traits<Color>::usageMessage, n);
}

template <class Color> void AddConstants(lua_State* L, int classTable)
{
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

constexpr ScriptMethod RGB_METHODS[] = {
    Method<&Index<ColorRGB>>("__index"),
    Method<&NewIndex<ColorRGB>>("__newindex"),
    Method<&ToString<ColorRGB>>("__tostring"),
    Method<&Concat<ColorRGB>>("__concat"),
    Method<&Equal<ColorRGB>>("__eq"),
    Method<&Less<ColorRGB>>("__lt"),
    Method<&LessEqual<ColorRGB>>("__le"),
    Method<&Add<ColorRGB>>("__add"),
    Method<&Subtract<ColorRGB>>("__sub"),
    Method<&Multiply<ColorRGB>>("__mul"),
    Method<&Clamp<ColorRGB>>("Clamp"),
    Method<&ScaleByMax<ColorRGB>>("ScaleByMax"),
    Method<&Component<ColorRGB, 0>>("R"),
    Method<&Component<ColorRGB, 1>>("G"),
    Method<&Component<ColorRGB, 2>>("B"),
    END_OF_METHODS,
};

constexpr ScriptMethod RGBA_METHODS[] = {
    Method<&Index<ColorRGBA>>("__index"),
    Method<&NewIndex<ColorRGBA>>("__newindex"),
    Method<&ToString<ColorRGBA>>("__tostring"),
    Method<&Concat<ColorRGBA>>("__concat"),
    Method<&Equal<ColorRGBA>>("__eq"),
    Method<&Less<ColorRGBA>>("__lt"),
    Method<&LessEqual<ColorRGBA>>("__le"),
    Method<&Add<ColorRGBA>>("__add"),
    Method<&Subtract<ColorRGBA>>("__sub"),
    Method<&Multiply<ColorRGBA>>("__mul"),
    Method<&Clamp<ColorRGBA>>("Clamp"),
    Method<&ScaleByMax<ColorRGBA>>("ScaleByMax"),
    Method<&Component<ColorRGBA, 0>>("R"),
    Method<&Component<ColorRGBA, 1>>("G"),
    Method<&Component<ColorRGBA, 2>>("B"),
    Method<&Component<ColorRGBA, 3>>("A"),
    END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition ColorRGBScriptClass{
    "ColorRGB", sizeof(ColorRGB), RGB_METHODS, &Construct<ColorRGB>, &AddConstants<ColorRGB>};
constinit const ScriptClassDefinition ColorRGBAScriptClass{
    "ColorRGBA", sizeof(ColorRGBA), RGBA_METHODS, &Construct<ColorRGBA>, &AddConstants<ColorRGBA>};

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(ColorRGBScriptClass) && AddValueType(ColorRGBAScriptClass);
}  // namespace

}  // namespace QOR
