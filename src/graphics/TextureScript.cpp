// The script class QOR.Texture: the image and the sampling parameters of a texture, the
// class function Get (a texture of the catalog, created on demand) and the constructor
// Texture(). Setters go through the native ones, so every change a script makes is marked
// for the renderers; a value outside its family is refused. Messages begin with the
// receiver's qualified name; a final "(%s)" is the script type of the offending argument.
#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "math/ColorRGBA.h"
#include "math/script/ColorScript.h"
#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "scripting/ConstantTable.h"
#include "scripting/ObjectScript.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

// Returned by value: the c_str() of the result is good only until the end of the full expression,
// which is how the ScriptErrorf calls here use it.
std::string Who(const Object& object) { return object.GetQualifiedName(QN_LOG); }

// The script's text of argument 1 for a refusal of its value.
std::string ValueText(lua_State* L, int index) {
    std::string text;
    ScriptToText(L, index, text);
    return text;
}

// An enumerated argument: refused when it is no number, or no value of its family.
template <void (Texture::*Set)(int32_t)>
int SetEnumerated(Texture& texture, lua_State* L, const char* method, const char* family,
                  bool (*valid)(int32_t)) {
    // Tested before the conversion, so that valid() judges a real number and a wrong type is
    // reported by its type, a wrong value by its text.
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:%s does not receive a valid number (%s)", Who(texture).c_str(),
                            method, ScriptTypeName(L, 1));
    }
    const int value = ScriptToInt(L, 1);
    // The native setter would refuse the value with a log line of its own; refusing here names the
    // script method and the family. SetFilterType(5) passes as LINEAR_LINEAR, while 6 equals
    // FILTER_QUANTITY and stops here.
    if (!valid(value)) {
        return ScriptErrorf(L, "%s:%s does not receive a valid %s value (%s)", Who(texture).c_str(),
                            method, family, ValueText(L, 1).c_str());
    }
    (texture.*Set)(value);
    return 0;
}

// A binding returns the number of results it left on the Lua stack, hence 1 here and 0 in the
// setters.
int PushInteger(lua_State* L, int value) {
    lua_pushinteger(L, value);
    return 1;
}

int SetImage(Texture& texture, lua_State* L) {
    // An argument that yields no image is refused, so this method never passes a null image to the
    // texture.
    Image* image = Image::FromLua(L, 1);
    if (!image) {
        return ScriptErrorf(L, "%s:SetImage does not receive a valid Image (%s)",
                            Who(texture).c_str(), ScriptTypeName(L, 1));
    }
    texture.SetImage(image);
    return 0;
}

int GetImage(Texture& texture, lua_State* L) {
    // No result reaches the script as nil when it assigns the call.
    if (!texture.GetImage()) return 0;
    return PushObject(L, texture.GetImage(), false);
}

int SetFilterType(Texture& texture, lua_State* L) {
    // Setter, family word and validity test have to belong together. The compiler accepts a
    // mixture, since all these enumerations travel as int32_t.
    return SetEnumerated<&Texture::SetFilterType>(texture, L, "SetFilterType", "filter",
                                                  &Texture::IsValidFilter);
}
int GetFilterType(Texture& texture, lua_State* L) {
    return PushInteger(L, texture.GetFilterType());
}

int SetAnisotropicLevel(Texture& texture, lua_State* L) {
    return SetEnumerated<&Texture::SetAnisotropicLevel>(
        texture, L, "SetAnisotropicLevel", "anisotropic", &Texture::IsValidAnisotropicLevel);
}
int GetAnisotropicLevel(Texture& texture, lua_State* L) {
    return PushInteger(L, texture.GetAnisotropicLevel());
}

int SetWrapType(Texture& texture, lua_State* L) {
    // The receiver arrives separately as texture, so the stack holds just the script's arguments
    // and dim is argument 1. Exactly two are accepted, whereas the one-value setters look at
    // argument 1 and ignore what follows.
    const int count = lua_gettop(L);
    if (count != 2) {
        return ScriptErrorf(
            L,
            "Invalid call to Texture.SetWrapType(%d parameters): expected params are "
            "(dim,type)",
            count);
    }
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(L,
                            "%s:SetWrapType(dim,type): either dim or type is not a number (%s,%s)",
                            Who(texture).c_str(), ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    const int axis = ScriptToInt(L, 1);
    const int wrap = ScriptToInt(L, 2);
    // SetWrapType(1, 3) gives the second axis CLAMP_BORDER; SetWrapType(3, 3) stops at this test,
    // and SetWrapType(1, 5) at the next one because 5 is WRAP_QUANTITY.
    if (axis < 0 || axis > 2) {
        return ScriptErrorf(L, "%s:SetWrapType(dim,type): dim is not 0, 1 or 2 (%s)",
                            Who(texture).c_str(), ValueText(L, 1).c_str());
    }
    if (!Texture::IsValidWrap(wrap)) {
        return ScriptErrorf(L, "%s:SetWrapType(dim,type): type is not a valid wrap value (%s)",
                            Who(texture).c_str(), ValueText(L, 2).c_str());
    }
    texture.SetWrapType(axis, wrap);
    return 0;
}

int GetWrapType(Texture& texture, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:GetWrapType does not receive a valid number (%s)",
                            Who(texture).c_str(), ScriptTypeName(L, 1));
    }
    const int axis = ScriptToInt(L, 1);
    // The native getter answers CLAMP_EDGE for an axis outside the range, which a script could not
    // tell from a real setting, so the axis is refused first.
    if (axis < 0 || axis > 2) {
        return ScriptErrorf(L, "%s:GetWrapType receives the axis %d, not 0, 1 or 2",
                            Who(texture).c_str(), axis);
    }
    return PushInteger(L, texture.GetWrapType(axis));
}

int SetBorderColor(Texture& texture, lua_State* L) {
    const ColorRGBA* color = ScriptValue<ColorRGBA>::FromLua(L, 1);
    if (!color) {
        return ScriptErrorf(L, "%s:SetBorderColor does not receive a valid ColorRGBA (%s)",
                            Who(texture).c_str(), ScriptTypeName(L, 1));
    }
    // The pointer is used only within this call; the texture keeps its border colour as a value
    // member.
    texture.SetBorderColor(*color);
    return 0;
}

int GetBorderColor(Texture& texture, lua_State* L) {
    ScriptValue<ColorRGBA>::PushToLua(L, texture.GetBorderColor());
    return 1;
}

int IsDepthTexture(Texture& texture, lua_State* L) {
    lua_pushboolean(L, texture.IsDepthTexture());
    return 1;
}

int SetDepthCompare(Texture& texture, lua_State* L) {
    // DC_NONE has no script constant, but its value 8 is accepted because the upper bound of
    // IsValidDepthCompare is inclusive; 9 is refused.
    return SetEnumerated<&Texture::SetDepthCompare>(texture, L, "SetDepthCompare", "depth compare",
                                                    &Texture::IsValidDepthCompare);
}
int GetDepthCompare(Texture& texture, lua_State* L) {
    return PushInteger(L, texture.GetDepthCompare());
}

int IsOffscreenTexture(Texture& texture, lua_State* L) {
    lua_pushboolean(L, texture.IsOffscreen());
    return 1;
}

int SetOffscreenTexture(Texture& texture, lua_State* L) {
    // The type is tested strictly because lua_toboolean takes everything except nil and false for
    // true, the number 0 included.
    if (lua_type(L, 1) != LUA_TBOOLEAN) {
        return ScriptErrorf(L, "%s:SetOffscreenTexture does not receive a valid boolean (%s)",
                            Who(texture).c_str(), ScriptTypeName(L, 1));
    }
    // The native setter just stores the flag: it adds no change bit and leaves upToDate as it is.
    texture.SetOffscreen(lua_toboolean(L, 1) != 0);
    return 0;
}

int Get(lua_State* L) {
    size_t length = 0;
    // lua_tolstring would also accept a number and turn the stack value into a string in place;
    // the type test keeps numbers out.
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    if (!name || length == 0) {
        return ScriptErrorf(L, "Texture.Get does not receive a valid filename (%s)",
                            ScriptTypeName(L, 1));
    }
    TextureCatalog* catalog = TextureCatalog::GetActive();
    // Built with the length, so a name with embedded zero bytes stays whole. Passing false lets
    // the catalog create a texture for a name it does not list; without an active catalog the
    // script gets nil.
    Texture* texture = catalog ? catalog->Find(std::string(name, length), false) : nullptr;
    if (!texture) return 0;
    return PushObject(L, texture, false);
}

// Texture(): the class table is argument 1, the script's arguments follow.
int Construct(lua_State* L) {
    // Texture() arrives with a stack of one, the class table, which makes the count 0; Texture(x)
    // makes it 1 and is refused.
    const int count = lua_gettop(L) - 1;
    if (count != 0) {
        return ScriptErrorf(
            L,
            "Invalid call to Texture(%d parameters): no parameters are required nor "
            "accepted",
            count);
    }
    // The handle deletes the texture when no box could be made for it.
    const ObjectPointer<Texture> texture = new Texture(nullptr, nullptr, Texture::TEXTURE_DERIVED);
    // The handle keeps its reference until the result has been computed, so the texture lives
    // through PushObject.
    return PushObject(L, texture.Get(), true);
}

// The entry of null pointers closes the table, so new methods go before it. The quoted names are
// what scripts call, and the messages above repeat them by hand, so a renamed method needs both
// changed.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Texture),
    ObjectMethodOf<&SetImage>("SetImage"),
    ObjectMethodOf<&GetImage>("GetImage"),
    ObjectMethodOf<&SetFilterType>("SetFilterType"),
    ObjectMethodOf<&GetFilterType>("GetFilterType"),
    ObjectMethodOf<&SetAnisotropicLevel>("SetAnisotropicLevel"),
    ObjectMethodOf<&GetAnisotropicLevel>("GetAnisotropicLevel"),
    ObjectMethodOf<&SetWrapType>("SetWrapType"),
    ObjectMethodOf<&GetWrapType>("GetWrapType"),
    ObjectMethodOf<&SetBorderColor>("SetBorderColor"),
    ObjectMethodOf<&GetBorderColor>("GetBorderColor"),
    ObjectMethodOf<&IsDepthTexture>("IsDepthTexture"),
    ObjectMethodOf<&SetDepthCompare>("SetDepthCompare"),
    ObjectMethodOf<&GetDepthCompare>("GetDepthCompare"),
    ObjectMethodOf<&IsOffscreenTexture>("IsOffscreenTexture"),
    ObjectMethodOf<&SetOffscreenTexture>("SetOffscreenTexture"),
    ObjectMethod{nullptr, nullptr},
};

// The filter, anisotropy, wrap and depth-compare names are the texture's own (DC_NONE has
// none); the copy modes and parameter kinds are known only to scripts.
const ConstantTable CONSTANTS = [] {
    ConstantTable table;
    // The name arrays stand in value order, so a name's position is its value: FILTER_NAMES[5]
    // belongs to LINEAR_LINEAR, which is 5. A value inserted in an enumeration needs its name at
    // the same place.
    table.AddNames(Texture::FILTER_NAMES)
        .AddNames(Texture::ANISO_NAMES)
        .AddNames(Texture::WRAP_NAMES)
        .AddNames(Texture::DEPTH_COMPARE_NAMES)
        .Add("CM_NONE", Texture::CM_NONE)
        .Add("CM_COPY_FROM_IMAGE", Texture::CM_COPY_FROM_IMAGE)
        .Add("CM_COPY_FROM_BUFFER", Texture::CM_COPY_FROM_BUFFER)
        .Add("PT_FILTER", Texture::PT_FILTER)
        .Add("PT_ANISO", Texture::PT_ANISO)
        .Add("PT_WRAP", Texture::PT_WRAP)
        .Add("PT_BORDER_COLOR", Texture::PT_BORDER_COLOR);
    return table;
}();

// Both take the raw Lua state because no texture receives the call. Lua runs __call when a script
// calls the class table itself, which is how Texture() reaches Construct.
constexpr ClassFunction FUNCTIONS[] = {
    {"Get", &Get},
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

// Stands below the tables: initialisers within one source file run from top to bottom, so
// CONSTANTS is built before Entries() is called on it.
QOR_IMPLEMENT_SCRIPT_CLASS(Texture, ObjectScript::OBJECT, METHODS, CONSTANTS.Entries(), FUNCTIONS)

}  // namespace QOR
