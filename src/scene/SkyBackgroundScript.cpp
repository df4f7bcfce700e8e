// QOR.SkyBackground (LoadSkyBackground, the sky type, the texture and ST_BOX) and
// QOR.SkyBoxBackground (indexing only). A sky is made by LoadSkyBackground, never by
// calling a class.
#include <string>

#include "graphics/Texture.h"
#include "math/script/ScriptBinding.h"
#include "scene/SkyBoxBackground.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int GetSkyType(SkyBackground& sky, lua_State* L) {
    lua_pushinteger(L, sky.GetSkyType());
    return 1;
}

int GetTexture(SkyBackground& sky, lua_State* L) {
    // Asks for the sky's own texture, never the default, so a script gets nil while the image name
    // finds no catalogued image. The call may be the one that looks the texture up.
    Texture* texture = sky.GetTexture(false);
    return texture ? PushObject(L, texture) : 0;
}

// QOR.SkyBackground.LoadSkyBackground(name): a number counts as a name.
int LoadSkyBackground(lua_State* L) {
    std::string name;
    if (!ScriptToText(L, 1, name)) {
        return ScriptErrorf(L,
                            "SkyBackground.LoadSkyBackground does not receive a valid string (%s)",
                            ScriptTypeName(L, 1));
    }
    // The smart pointer holds the new sky until PushObject has returned; a bare pointer would
    // leave it without a holder in between.
    const ObjectPointer<SkyBackground> sky = SkyBackground::LoadSkyBackground(name);
    // No sky was made when the name finds a catalogued image that is no cube; the script then gets
    // nil.
    return sky ? PushObject(L, sky.Get(), true) : 0;
}

constexpr ObjectMethod SKY_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(SkyBackground),
    ObjectMethodOf<&GetSkyType>("GetSkyType"),
    ObjectMethodOf<&GetTexture>("GetTexture"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ObjectConstant SKY_CONSTANTS[] = {
    {"ST_BOX", SkyBackground::ST_BOX},
    {"", -2},
};

// These are called without an object, so the name is read at index 1:
// SkyBackground.LoadSkyBackground(name), with a dot and not a colon.
constexpr ClassFunction SKY_FUNCTIONS[] = {
    {"LoadSkyBackground", &LoadSkyBackground},
    {nullptr, nullptr},
};

constexpr ObjectMethod BOX_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(SkyBoxBackground),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

// The second argument names the parent class, so SkyBoxBackground needs no entries of its own for
// the sky methods.
QOR_IMPLEMENT_SCRIPT_CLASS(SkyBackground, Spatial::SCRIPT_CLASS, SKY_METHODS, SKY_CONSTANTS,
                           SKY_FUNCTIONS)
QOR_IMPLEMENT_SCRIPT_CLASS(SkyBoxBackground, SkyBackground::SCRIPT_CLASS, BOX_METHODS, nullptr,
                           nullptr)

}  // namespace QOR
