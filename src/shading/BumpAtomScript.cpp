// The script class QOR.BumpAtom: the parallax ratio (read back as the effective ratio, 0 for
// an image without alpha) and the bump strength, and the constructor QOR.BumpAtom(name,
// imagename).
#include "math/script/ScriptBinding.h"
#include "shading/BumpAtom.h"
#include "shading/ShadingScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int SetParallaxRatio(BumpAtom& atom, lua_State* L) {
    if (!IsScriptNumber(L, 1)) return RefuseProperty(L, atom, "SetParallaxRatio", "number");
    atom.SetParallaxRatio(float(lua_tonumber(L, 1)));
    return 0;
}

int GetParallaxRatio(BumpAtom& atom, lua_State* L) {
    return PushNumber(L, atom.GetParallaxRatio());
}

int SetBumpStrength(BumpAtom& atom, lua_State* L) {
    if (!IsScriptNumber(L, 1)) return RefuseProperty(L, atom, "SetBumpStrength", "number");
    atom.SetBumpStrength(float(lua_tonumber(L, 1)));
    return 0;
}

int GetBumpStrength(BumpAtom& atom, lua_State* L) { return PushNumber(L, atom.GetBumpStrength()); }

// QOR.BumpAtom(name, imagename): argument 1 is the class table.
int Construct(lua_State* L) {
    const int arguments = lua_gettop(L) - 1;
    std::string name;
    std::string image;
    if (arguments != 2 || !ScriptToText(L, 2, name) || !ScriptToText(L, 3, image)) {
        return ScriptErrorf(
            L, "Invalid call to BumpAtom(%d parameters): expected BumpAtom(name,imagename)",
            arguments);
    }
    return PushObject(L, new BumpAtom(name, image), true);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(BumpAtom),
    ObjectMethodOf<&SetParallaxRatio>("SetParallaxRatio"),
    ObjectMethodOf<&GetParallaxRatio>("GetParallaxRatio"),
    ObjectMethodOf<&SetBumpStrength>("SetBumpStrength"),
    ObjectMethodOf<&GetBumpStrength>("GetBumpStrength"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(BumpAtom, TextureAtom::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
