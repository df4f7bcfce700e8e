/*
 * Serves the Lua methods of renderers: creating and measuring fonts, drawing text into images, and
 * reporting on the graphics card. The renderer arrives as a parameter, so script arguments start
 * at stack index 1, and each function returns how many results it pushed. Arguments are checked
 * one after another, and a wrong one ends in a script error naming the type that was found. Work
 * on fonts first makes the renderer current. Created fonts and images are handed to the script as
 * owned, while fonts the renderer already has are not.
 */
#include "renderer/RendererScriptMethods.h"

#include <cstdio>
#include <string>

#include "graphics/Image.h"
#include "math/script/ColorScript.h"
#include "math/script/ScriptBinding.h"
#include "math/script/Vector3Script.h"
#include "renderer/Renderer.h"
#include "renderer/text/TextureFont.h"
#include "scripting/VirtualMachine.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"

extern "C" {
#include <lua.h>
}

namespace QOR::RendererScript {

namespace {

// Switches only when needed, so a run of script calls on one renderer does not repeat the change.
void EnsureCurrent(Renderer& renderer) {
    if (!renderer.IsCurrent()) renderer.MakeCurrent(false);
}

// A null font pushes nothing, so the script receives no value rather than an error.
int PushFont(lua_State* L, Font* font, bool owned) {
    if (!font) return 0;
    return font->PushToLua(VirtualMachine::FromState(L), owned) ? 1 : 0;
}

// Joins the type names with commas, as in "string,number". The count is fixed by the caller, so
// positions the script left out are listed too.
std::string TypesOf(lua_State* L, int count) {
    std::string types;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) types += ",";
        types += ScriptTypeName(L, i);
    }
    return types;
}

// CreateTextureFont and CreateVectorFont: (name, size, bold, italic).
int CreateFontOfKind(Renderer& renderer, lua_State* L, bool texture) {
    const char* call = texture ? "Renderer.CreateTextureFont(name,size,bold,italic):"
                               : "Renderer.CreateVectorFont(name,size,bold,italic):";
    std::string name;
    // The exact type test refuses a number, which Lua would otherwise convert to a string.
    if (lua_type(L, 1) != LUA_TSTRING || !ScriptToText(L, 1, name))
        return ScriptErrorf(L, "%s name is not a valid string (%s)", call, ScriptTypeName(L, 1));
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L, "%s size is not a number (%s)", call, ScriptTypeName(L, 2));
    const int size = RoundToInt(lua_tonumber(L, 2));
    // Style flags are optional: a missing argument or one of another type counts as false and
    // raises no error.
    const bool bold = lua_type(L, 3) == LUA_TBOOLEAN && lua_toboolean(L, 3);
    const bool italic = lua_type(L, 4) == LUA_TBOOLEAN && lua_toboolean(L, 4);
    EnsureCurrent(renderer);
    Font* font = texture ? renderer.CreateTextureFont(name.c_str(), size, bold, italic)
                         : renderer.CreateVectorFont(name.c_str(), size, bold, italic);
    return PushFont(L, font, true);
}

bool HasClassTable(lua_State* L, const char* name) {
    const int ns = GetNamespaceTable(L);
    if (!ns) return false;
    lua_getfield(L, ns, name);
    const bool registered = lua_istable(L, -1);
    // Removes the looked-up value and the namespace table, leaving the stack as it was.
    lua_pop(L, 2);
    return registered;
}

}  // namespace

bool RegisterClass(VirtualMachine* machine, const AddressScriptClass& scriptClass) {
    if (!machine || !machine->GetState()) return false;
    lua_State* L = machine->GetState();
    // The text classes come first, because the methods push and accept fonts. They are registered
    // only if the Font table is missing.
    if (!HasClassTable(L, "Font") && !Font::RegisterTextClasses(machine)) return false;
    // A class that already has its table counts as success and is not registered a second time.
    return HasClassTable(L, scriptClass.GetName()) || scriptClass.Register(machine);
}

int GetFont(Renderer& renderer, lua_State* L) {
    if (!IsScriptNumber(L, 1))
        return ScriptErrorf(L, "Renderer.GetFont(type): type is not a number (%s)",
                            ScriptTypeName(L, 1));
    const int type = RoundToInt(lua_tonumber(L, 1));
    // The known types are 0 for texture and 1 for vector, so a value such as 1.6, once rounded to
    // 2, is refused here.
    if (type >= 2)
        return ScriptErrorf(L, "Renderer.GetFont(type): type is not a valid RendererFontType (%s)",
                            ScriptTypeName(L, 1));
    EnsureCurrent(renderer);
    // Not owned by the script: the font still belongs to the renderer.
    return PushFont(L, renderer.GetFont(type), false);
}

int GetFontAdvance(Renderer& renderer, lua_State* L) {
    const int arguments = lua_gettop(L);
    if (arguments < 2) {
        return ScriptErrorf(L,
                            "Renderer.GetFontAdvance(%d parameters): either "
                            "GetFontAdvance(type,string) or GetFontAdvance(font,string) wrong "
                            "number of parameters.",
                            arguments);
    }
    std::string text;
    // Both forms take the text second, so it is checked before deciding which form was called.
    if (!ScriptToText(L, 2, text))
        return ScriptErrorf(
            L, "Renderer.GetFontAdvance(type,string): string is not a valid string (%s)",
            ScriptTypeName(L, 2));
    EnsureCurrent(renderer);
    Vector3f extent;
    // A number selects the form by font type; anything else must be a font object.
    if (IsScriptNumber(L, 1)) {
        const int type = RoundToInt(lua_tonumber(L, 1));
        if (type >= 2) {
            return ScriptErrorf(
                L,
                "Renderer.GetFontAdvance(type,string): type is not a valid RendererFontType (%s)",
                ScriptTypeName(L, 1));
        }
        extent = renderer.GetTextExtentByTypeA(type, text.c_str(), nullptr);
    } else {
        Font* font = Font::FromLua(L, 1);
        if (!font)
            return ScriptErrorf(
                L, "Renderer.GetFontAdvance(font,string): font is not a valid QOR.Font (%s)",
                ScriptTypeName(L, 1));
        // Both branches measure into the same vector, which is pushed whole as one result.
        extent = renderer.GetTextExtentA(font, text.c_str(), nullptr);
    }
    ScriptValue<Vector3f>::PushToLua(L, extent);
    return 1;
}

int GetFontHeight(Renderer& renderer, lua_State* L) {
    EnsureCurrent(renderer);
    Vector3f height;
    // Chooses between type and font as GetFontAdvance does. The bound is written differently but
    // also stops at 1.
    if (IsScriptNumber(L, 1)) {
        const int type = RoundToInt(lua_tonumber(L, 1));
        if (type > 1)
            return ScriptErrorf(
                L, "Renderer.GetFontHeight(type): type is not a valid RendererFontType (%s)",
                ScriptTypeName(L, 1));
        height = renderer.GetFontHeightByType(type);
    } else {
        Font* font = Font::FromLua(L, 1);
        if (!font)
            return ScriptErrorf(L,
                                "Renderer.GetFontHeight(font): font is not a valid QOR.Font (%s)",
                                ScriptTypeName(L, 1));
        height = renderer.GetFontHeight(font);
    }
    ScriptValue<Vector3f>::PushToLua(L, height);
    return 1;
}

// Takes the type first, so the name, size and flags sit one place later than in CreateTextureFont
// and CreateVectorFont.
int CreateFont(Renderer& renderer, lua_State* L) {
    constexpr const char* CALL = "Renderer.CreateFont(type,name,size,bold,italic):";
    if (!IsScriptNumber(L, 1))
        return ScriptErrorf(L, "%s type is not a number (%s)", CALL, ScriptTypeName(L, 1));
    const int type = RoundToInt(lua_tonumber(L, 1));
    if (type >= 2)
        return ScriptErrorf(L, "%s type is not a valid RendererFontType (%s)", CALL,
                            ScriptTypeName(L, 1));
    std::string name;
    if (lua_type(L, 2) != LUA_TSTRING || !ScriptToText(L, 2, name))
        return ScriptErrorf(L, "%s name is not a valid string (%s)", CALL, ScriptTypeName(L, 2));
    if (!IsScriptNumber(L, 3))
        return ScriptErrorf(L, "%s size is not a number (%s)", CALL, ScriptTypeName(L, 3));
    // As in the other creators, anything but a boolean true leaves the style off.
    const bool bold = lua_type(L, 4) == LUA_TBOOLEAN && lua_toboolean(L, 4);
    const bool italic = lua_type(L, 5) == LUA_TBOOLEAN && lua_toboolean(L, 5);
    EnsureCurrent(renderer);
    return PushFont(
        L,
        renderer.CreateFontByType(type, name.c_str(), RoundToInt(lua_tonumber(L, 3)), bold, italic),
        true);
}

int CreateTextureFont(Renderer& renderer, lua_State* L) {
    return CreateFontOfKind(renderer, L, true);
}

int CreateVectorFont(Renderer& renderer, lua_State* L) {
    return CreateFontOfKind(renderer, L, false);
}

int CreateStringImage(Renderer& renderer, lua_State* L) {
    constexpr const char* CALL =
        "Renderer.CreateStringImage(font,text,color,background,multiply,alpha,alphaFont,"
        "invertAlpha):";
    // Collected before any work, so each later error can show the whole call as the script made
    // it.
    const std::string types = TypesOf(L, 8);
    auto fail = [&](const char* what) {
        return ScriptErrorf(L, "%s %s (%s)", CALL, what, types.c_str());
    };
    Font* font = Font::FromLua(L, 1);
    if (!font) return fail("font is not a valid QOR.Font");
    // Both the C++ class and the reported font type must agree, since the image is made through a
    // method of TextureFont.
    auto* textureFont = dynamic_cast<TextureFont*>(font);
    if (!textureFont || font->GetFontType() != Font::FT_TEXTURE)
        return fail("font is not a valid QOR.TextureFont");
    std::string text;
    if (lua_type(L, 2) != LUA_TSTRING || !ScriptToText(L, 2, text))
        return fail("text is not a valid string");
    // Counts what was really passed. Trailing arguments may be left out and keep their defaults,
    // but an explicit nil is counted and fails the type check.
    const int arguments = lua_gettop(L);
    ColorRGBA color(1, 1, 1, 1), background(0, 0, 0, 0);
    if (arguments >= 3) {
        const ColorRGBA* given = ScriptValue<ColorRGBA>::FromLua(L, 3);
        if (!given) return fail("color is not a valid QOR.ColorRGBA");
        // Copied out, so the later steps do not depend on the object on the Lua stack.
        color = *given;
    }
    if (arguments >= 4) {
        const ColorRGBA* given = ScriptValue<ColorRGBA>::FromLua(L, 4);
        if (!given) return fail("background is not a valid QOR.ColorRGBA");
        background = *given;
    }
    // In the order multiply, alpha, alphaFont, invertAlpha. The error texts below share the index
    // and must keep the same order.
    bool flags[4] = {false, true, true, false};
    constexpr const char* FLAG_ERRORS[4] = {
        "multiply is not a valid boolean", "alpha is not a valid boolean",
        "alphaFont is not a valid boolean", "invertAlpha is not a valid boolean"};
    for (int i = 0; i < 4; ++i) {
        // With five arguments the first round reads index 5, and the second stops because 5 is
        // less than 6. Unlike the font styles, a flag that is given must be a boolean.
        if (arguments < 5 + i) break;
        if (lua_type(L, 5 + i) != LUA_TBOOLEAN) return fail(FLAG_ERRORS[i]);
        flags[i] = lua_toboolean(L, 5 + i) != 0;
    }
    EnsureCurrent(renderer);
    // Kept in a named variable, because the call below uses its character pointer.
    const std::u16string wide = Utf8ToWide(text);
    ObjectPointer<Image> image = textureFont->CreateStringImage(
        wide.c_str(), color, background, flags[0], flags[1], flags[2], flags[3]);
    // The counted pointer holds the image until it has been pushed. If none was made, the script
    // gets no value.
    if (!image) return 0;
    return image->PushToLua(VirtualMachine::FromState(L), true) ? 1 : 0;
}

int GetStringImageSize(Renderer& renderer, lua_State* L) {
    constexpr const char* CALL = "Renderer.GetStringImageSize(font,text):";
    const std::string types = TypesOf(L, 2);
    Font* font = Font::FromLua(L, 1);
    if (!font) return ScriptErrorf(L, "%s font is not a valid QOR.Font (%s)", CALL, types.c_str());
    // The type alone is enough here, as measuring goes through the renderer and needs no
    // TextureFont method.
    if (font->GetFontType() != Font::FT_TEXTURE)
        return ScriptErrorf(L, "%s font is not a valid QOR.TextureFont (%s)", CALL, types.c_str());
    std::string text;
    if (lua_type(L, 2) != LUA_TSTRING || !ScriptToText(L, 2, text))
        return ScriptErrorf(L, "%s text is not a valid string (%s)", CALL, types.c_str());
    EnsureCurrent(renderer);
    const Vector3f extent = renderer.GetTextExtentA(font, text.c_str(), nullptr);
    // Width and height are pushed without rounding. An extent of 41 by 16 with a descender of -4
    // gives 41.5 and 20.5: a negative descender adds to the height.
    lua_pushnumber(L, extent.x + 0.5);
    lua_pushnumber(L, extent.y + 0.5 - font->GetDescender());
    return 2;
}

int Vendor(Renderer& renderer, lua_State* L) {
    lua_pushnumber(L, renderer.GetVendor());
    return 1;
}

int Acceleration(Renderer& renderer, lua_State* L) {
    const RenderingCaps* caps = renderer.GetCaps();
    // A renderer without capabilities reports the unknown level instead of failing.
    lua_pushnumber(L, caps ? caps->GetAcceleration(false) : AT_UNKNOWN);
    return 1;
}

int DriverVersion(Renderer& renderer, lua_State* L) {
    std::string version;
    // The text is filled in through the reference; if nothing is written, the script gets an empty
    // string.
    renderer.GetDriverVersion(version);
    lua_pushstring(L, version.c_str());
    return 1;
}

int SupportsRectTextures(Renderer&, lua_State* L) {
    // The answer is the same for all renderers, so the instance is not used.
    lua_pushboolean(L, Renderer::SupportsRectTextures());
    return 1;
}

// The back end passes in what it found. Two results are pushed, total before available, in the
// unit they came in. A double holds whole numbers exactly up to 2 to the power 53.
int PushVideoMemory(lua_State* L, bool found, uint64_t total, uint64_t available) {
    if (!found)
        return ScriptError(
            L, "Renderer.VRAM() cannot obtain VRAM information from the graphics card!");
    lua_pushnumber(L, double(total));
    lua_pushnumber(L, double(available));
    return 2;
}

// Gives the back ends' classes the same printed form as the base class, with their own name in
// front of the address. Text beyond 127 characters is cut.
int PushInstanceText(lua_State* L, const char* className, const void* renderer) {
    char text[128];
    std::snprintf(text, sizeof text, "QOR.%s(%p)", className, renderer);
    lua_pushstring(L, text);
    return 1;
}

}  // namespace QOR::RendererScript
