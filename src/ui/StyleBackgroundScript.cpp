// QOR.StyleBackground: scripts give a background a colour or an image, borders and the
// after-face flag. Calling the class makes a background of the given name and flip flag.
#include "math/script/ColorScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/StyleBackground.h"
#include "ui/View.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Called through __call, so index 1 is the class itself and the arguments start at 2. Without a
// name the flip flag is not read either.
int Construct(lua_State* L) {
    std::string name;
    if (!ScriptToText(L, 2, name)) return PushObject(L, new StyleBackground(), true);
    const bool flip = lua_type(L, 3) == LUA_TBOOLEAN && lua_toboolean(L, 3) != 0;
    return PushObject(L, new StyleBackground(name, flip), true);
}

int Setup(StyleBackground& background, lua_State* L) {
    // The colour form answers nothing and leaves a texture from an earlier Setup in place; Draw
    // uses the colour only when there is no texture.
    if (const ColorRGBA* color = ScriptValue<ColorRGBA>::FromLua(L, 1)) {
        background.SetColor(*color, lua_type(L, 2) == LUA_TBOOLEAN && lua_toboolean(L, 2) != 0);
        return 0;
    }
    // The type is compared directly because lua_isstring would also accept numbers.
    if (lua_type(L, 1) != LUA_TSTRING) {
        return ScriptErrorf(L,
                            "Invalid call to StyleBackground:Setup(parameters): either "
                            "Setup(ColorRGBA,invert) or Setup(image,anchor,repeat,afterface) "
                            "(%s,%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                            ScriptTypeName(L, 4));
    }
    int32_t anchor = View::AM_NW;
    if (!lua_isnoneornil(L, 2)) {
        // A value that is no number becomes 11, which the next test rejects, so both kinds of
        // wrong anchor share one message.
        anchor = IsScriptNumber(L, 2) ? TruncateToInt(lua_tonumber(L, 2)) : 11;
        if (anchor >= 11) {
            return ScriptErrorf(
                L, "Invalid call to StyleBackground:Setup(parameters): no valid AnchorMode (%s)",
                ScriptTypeName(L, 2));
        }
    }
    bool repeat = true, afterFace = false;
    // The after-face flag counts only when a boolean stands before it: Setup(image, anchor, nil,
    // true) repeats the image and leaves the flag false.
    if (lua_type(L, 3) == LUA_TBOOLEAN) {
        repeat = lua_toboolean(L, 3) != 0;
        afterFace = lua_type(L, 4) == LUA_TBOOLEAN && lua_toboolean(L, 4) != 0;
    }
    // Scripts cannot ask for a filter; the texture keeps its own.
    lua_pushboolean(L, background.Setup(lua_tostring(L, 1), anchor, repeat, afterFace,
                                        StyleBackground::KEEP_FILTER));
    return 1;
}

int SetBorders(StyleBackground& background, lua_State* L) {
    const int count = lua_gettop(L);
    if (count != 4) {
        return ScriptErrorf(
            L, "Invalid call to SetBorders(left,top,right,bottom): wrong number of parameters (%d)",
            count);
    }
    // All four values are checked before any is stored, so a wrong call leaves the old borders as
    // they were.
    for (int i = 1; i <= 4; ++i) {
        if (!IsScriptNumber(L, i)) {
            return ScriptErrorf(L,
                                "Invalid call to SetBorders(left,top,right,bottom): left, top, "
                                "right or bottom are not integers (%s,%s,%s,%s)",
                                ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                                ScriptTypeName(L, 4));
        }
    }
    background.SetBorders(ScriptToInt(L, 1), ScriptToInt(L, 2), ScriptToInt(L, 3),
                          ScriptToInt(L, 4));
    return 0;
}

int AfterFace(StyleBackground& background, lua_State* L) {
    lua_pushboolean(L, background.AfterFace());
    return 1;
}

// The tables are handed over without a length; the null entry marks the end and has to stay last.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(StyleBackground),
    ObjectMethodOf<&Setup>("Setup"),
    ObjectMethodOf<&SetBorders>("SetBorders"),
    ObjectMethodOf<&AfterFace>("AfterFace"),
    ObjectMethod{nullptr, nullptr},
};

// Makes the class itself callable, which is how scripts reach Construct.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(StyleBackground, ObjectScript::OBJECT, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
