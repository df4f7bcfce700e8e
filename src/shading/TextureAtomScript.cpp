// The script class QOR.TextureAtom: the image name, coordinate unit, blend mode and cube-map
// profile, the sampler settings (passed on to the loaded catalog texture, except the border
// colour a script sets, which stays in the atom), the BM_ and CP_ constants, and the
// constructor QOR.TextureAtom(name, imagename [, unit]). Wrap coordinates are 1 (U) to 3 (W);
// 0 or none addresses all three, any other value is refused.
#include "math/script/ColorScript.h"
#include "math/script/ScriptBinding.h"
#include "math/script/ValueTypeBinding.h"
#include "shading/ShadingScript.h"
#include "shading/TextureAtom.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int SetImageName(TextureAtom& atom, lua_State* L) {
    std::string name;
    // A failed conversion returns before the atom is touched, so a refused argument leaves the old
    // image name in place.
    if (!ScriptToText(L, 1, name)) return RefuseProperty(L, atom, "SetImageName", "string");
    // Goes through the virtual setter instead of the field, so an atom class that overrides it
    // also sees names set by scripts.
    atom.SetImageName(name);
    return 0;
}

int GetImageName(TextureAtom& atom, lua_State* L) {
    // Pushed with its length, so a zero byte inside the name does not cut it short.
    lua_pushlstring(L, atom.ImageName.data(), atom.ImageName.size());
    return 1;
}

// Setters of a plain integer field and their getters.
template <int32_t TextureAtom::*Field>
int SetInteger(TextureAtom& atom, lua_State* L, const char* method) {
    // One body serves three setters because the field is a template argument; the method text
    // serves only the refusal message.
    if (!IsScriptNumber(L, 1)) return RefuseProperty(L, atom, method, "number");
    atom.*Field = ScriptToInt(L, 1);
    return 0;
}

// Sets the fallback unit only: an effect that already has a CoordinateSets entry keeps reading
// that entry.
int SetCoordUnit(TextureAtom& a, lua_State* L) {
    return SetInteger<&TextureAtom::CoordUnit>(a, L, "SetCoordUnit");
}
int SetBlendMode(TextureAtom& a, lua_State* L) {
    return SetInteger<&TextureAtom::BlendMode>(a, L, "SetBlendMode");
}
int SetCubemapProfile(TextureAtom& a, lua_State* L) {
    return SetInteger<&TextureAtom::CubemapProfile>(a, L, "SetCubemapProfile");
}
int GetCoordUnit(TextureAtom& a, lua_State* L) { return PushInteger(L, a.CoordUnit); }
int GetBlendMode(TextureAtom& a, lua_State* L) { return PushInteger(L, a.BlendMode); }
int GetCubemapProfile(TextureAtom& a, lua_State* L) { return PushInteger(L, a.CubemapProfile); }

int SetFilter(TextureAtom& atom, lua_State* L) {
    if (!IsScriptNumber(L, 1)) return RefuseProperty(L, atom, "SetFilter", "number");
    // The atom's method is used because writing Filter directly would leave a loaded catalog
    // texture with its old filter.
    atom.ApplyFilterType(ScriptToInt(L, 1));
    return 0;
}

// Not a plain read: while the catalog texture is loaded, the call first overwrites the atom's
// Filter with the texture's value.
int GetFilter(TextureAtom& atom, lua_State* L) { return PushInteger(L, atom.GetFilter()); }

int SetAnisotropy(TextureAtom& atom, lua_State* L) {
    if (!IsScriptNumber(L, 1)) return RefuseProperty(L, atom, "SetAnisotropy", "number");
    atom.SetAnisotropy(ScriptToInt(L, 1));
    return 0;
}

int GetAnisotropy(TextureAtom& atom, lua_State* L) { return PushInteger(L, atom.GetAnisotropy()); }

// The axis of an optional coordinate argument: -1 for all (none, nil or 0), 0 to 2 for 1 to
// 3; false for anything else.
bool WrapAxis(lua_State* L, int index, int& axis) {
    // Set before any test, so an absent argument already means all axes. It is also -1 after a
    // refusal, so callers must test the result and not the axis.
    axis = -1;
    // Has to come before the number test, which would otherwise refuse an explicit nil.
    if (lua_isnoneornil(L, index)) return true;
    if (!IsScriptNumber(L, index)) return false;
    const int coordinate = ScriptToInt(L, index);
    if (coordinate < 0 || coordinate > 3) return false;
    // The shift by one also covers the "all" case: 0 becomes -1, 1 becomes 0 (U) and 3 becomes 2
    // (W).
    axis = coordinate - 1;
    return true;
}

int SetWrap(TextureAtom& atom, lua_State* L) {
    if (!IsScriptNumber(L, 1)) return RefuseProperty(L, atom, "SetWrap", "number");
    int axis = -1;
    // Both arguments are checked before the atom changes. SetWrap(2, 3) gives axis 2 and alters W
    // alone, while SetWrap(2) gives -1 and alters all three.
    if (!WrapAxis(L, 2, axis)) {
        return ScriptErrorf(L, "%s:SetWrap does not receive a valid coordinate (%s)",
                            ScriptAtomName(atom).c_str(), ScriptTypeName(L, 2));
    }
    atom.SetWrap(ScriptToInt(L, 1), axis);
    return 0;
}

int GetWrap(TextureAtom& atom, lua_State* L) {
    int axis = -1;
    if (!WrapAxis(L, 1, axis)) {
        return ScriptErrorf(L, "%s:GetWrap does not receive a valid coordinate (%s)",
                            ScriptAtomName(atom).c_str(), ScriptTypeName(L, 1));
    }
    // WrapAxis lets through only -1 to 2, so the atom's -1 answer for a bad axis cannot occur
    // here. Called without a coordinate on wraps 1, 1, 2, it returns WRAP_MIXED (5).
    return PushInteger(L, atom.GetWrap(axis));
}

int SetBorderColor(TextureAtom& atom, lua_State* L) {
    const ColorRGBA* color = ScriptValue<ColorRGBA>::FromLua(L, 1);
    if (!color) return RefuseProperty(L, atom, "SetBorderColor", "ColorRGBA");
    atom.BorderColor = *color;
    return 0;
}

int GetBorderColor(TextureAtom& atom, lua_State* L) {
    // Reads the field as it stands, unlike the filter, anisotropy and wrap getters, which consult
    // the loaded texture first. A failed push gives the script no result.
    return ScriptValue<ColorRGBA>::PushToLua(L, atom.BorderColor) ? 1 : 0;
}

// QOR.TextureAtom(name, imagename [, unit]): argument 1 is the class table.
int Construct(lua_State* L) {
    // The class table is left out of the count: TextureAtom("a", "b") arrives with three stack
    // entries and counts as 2.
    const int arguments = lua_gettop(L) - 1;
    std::string name;
    std::string image;
    // The count is tested first, and stack index 4 is examined only when a third argument was
    // given.
    const bool valid = (arguments == 2 || arguments == 3) && ScriptToText(L, 2, name) &&
                       ScriptToText(L, 3, image) && (arguments == 2 || IsScriptNumber(L, 4));
    if (!valid) {
        return ScriptErrorf(L,
                            "Invalid call to TextureAtom(%d parameters): either "
                            "TextureAtom(name,imagename) or TextureAtom(name,imagename,unit)",
                            arguments);
    }
    // Without a unit the atom gets -1, the same default that CoordUnit has in the class.
    return PushObject(L, new TextureAtom(name, image, arguments == 3 ? ScriptToInt(L, 4) : -1),
                      true);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(TextureAtom),
    ObjectMethodOf<&SetImageName>("SetImageName"),
    ObjectMethodOf<&GetImageName>("GetImageName"),
    ObjectMethodOf<&SetCoordUnit>("SetCoordUnit"),
    ObjectMethodOf<&GetCoordUnit>("GetCoordUnit"),
    ObjectMethodOf<&SetBlendMode>("SetBlendMode"),
    ObjectMethodOf<&GetBlendMode>("GetBlendMode"),
    ObjectMethodOf<&SetCubemapProfile>("SetCubemapProfile"),
    ObjectMethodOf<&GetCubemapProfile>("GetCubemapProfile"),
    ObjectMethodOf<&SetFilter>("SetFilter"),
    ObjectMethodOf<&GetFilter>("GetFilter"),
    ObjectMethodOf<&SetWrap>("SetWrap"),
    ObjectMethodOf<&GetWrap>("GetWrap"),
    ObjectMethodOf<&SetAnisotropy>("SetAnisotropy"),
    ObjectMethodOf<&GetAnisotropy>("GetAnisotropy"),
    ObjectMethodOf<&SetBorderColor>("SetBorderColor"),
    ObjectMethodOf<&GetBorderColor>("GetBorderColor"),
    ObjectMethod{nullptr, nullptr},
};

// The values come from the atom's enums, so scripts and C++ cannot drift apart when one is
// renumbered.
constexpr ObjectConstant CONSTANTS[] = {
    {"BM_REPLACE", TextureAtom::BM_REPLACE},
    {"BM_MULTIPLY", TextureAtom::BM_MULTIPLY},
    {"BM_ADD", TextureAtom::BM_ADD},
    {"CP_NONE", TextureAtom::CP_NONE},
    {"CP_POSITION", TextureAtom::CP_POSITION},
    {"CP_NORMAL", TextureAtom::CP_NORMAL},
    {"CP_EYENORMAL", TextureAtom::CP_EYENORMAL},
    {"", -2},
};

// Lua's __call passes the called table ahead of the script's own arguments, which is why Construct
// reads the name at index 2.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(TextureAtom, ShadingAtom::SCRIPT_CLASS, METHODS, CONSTANTS, FUNCTIONS)

}  // namespace QOR
