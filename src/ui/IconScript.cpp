// QOR.Icon: scripts make icons over an image (through a private style) or over a texture and
// read their sizes. Calling the class makes an icon: QOR.Icon(name [, style [, clip]]) or
// QOR.Icon(texture).
#include "math/script/ScriptBinding.h"
#include "ui/Icon.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Only a real boolean counts: a missing argument, nil or a number such as 0 gives the default.
bool BooleanOr(lua_State* L, int index, bool absent) {
    return lua_type(L, index) == LUA_TBOOLEAN ? lua_toboolean(L, index) != 0 : absent;
}

// Runs as __call, so index 1 holds the called class table and the script's arguments start at 2.
// Text is tried first and makes an icon by name, with style defaulting to true and clip to false;
// otherwise the argument must be a texture.
int Construct(lua_State* L) {
    std::string name;
    if (ScriptToText(L, 2, name)) {
        return PushObject(L, new Icon(name, BooleanOr(L, 3, true), BooleanOr(L, 4, false)), true);
    }
    if (Texture* texture = Texture::FromLua(L, 2)) {
        return PushObject(L, Icon::IconFromTexture(texture), true);
    }
    return ScriptErrorf(L, "Invalid call to QOR.Icon(Texture): no valid Texture (%s)",
                        ScriptTypeName(L, 2));
}

// Without a style it returns 0 results, which a script reads as nil.
int GetStyle(Icon& icon, lua_State* L) {
    return icon.GetStyle() ? PushObject(L, icon.GetStyle()) : 0;
}

int GetTexture(Icon& icon, lua_State* L) {
    return icon.GetTexture() ? PushObject(L, icon.GetTexture()) : 0;
}

// The return value tells Lua how many of the pushed values are results; the script receives a
// first, then b.
int PushPair(lua_State* L, int32_t a, int32_t b) {
    lua_pushinteger(L, a);
    lua_pushinteger(L, b);
    return 2;
}

int GetBounds(Icon& icon, lua_State* L) {
    int32_t width, height;
    icon.GetBounds(width, height);
    return PushPair(L, width, height);
}

int SetExplicitBounds(Icon& icon, lua_State* L) {
    // Both arguments are checked before the icon is touched, so a failed call leaves its bounds
    // unchanged. The indices count from the first argument after the icon.
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to SetExplicitBounds(width,height): width or height are "
                            "not numbers. (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    icon.SetExplicitBounds(TruncateToInt(lua_tonumber(L, 1)), TruncateToInt(lua_tonumber(L, 2)));
    return 0;
}

int GetExplicitBounds(Icon& icon, lua_State* L) {
    return PushPair(L, icon.GetExplicitWidth(), icon.GetExplicitHeight());
}

// The null entry closes the table, so new methods go before it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Icon),
    ObjectMethodOf<&GetStyle>("GetStyle"),
    ObjectMethodOf<&GetTexture>("GetTexture"),
    ObjectMethodOf<&GetBounds>("GetBounds"),
    ObjectMethodOf<&SetExplicitBounds>("SetExplicitBounds"),
    ObjectMethodOf<&GetExplicitBounds>("GetExplicitBounds"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Icon, ObjectScript::OBJECT, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
