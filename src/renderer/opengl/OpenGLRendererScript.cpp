// QOR.OpenGLRenderer: the script class of OpenGL renderers. Scripts cannot construct one; a
// renderer is pushed as a box by address (its own box, apart from the QOR.Renderer one) and
// prints as "QOR.OpenGLRenderer(<address>)". The methods create fonts, measure text, render
// strings into images and report on the driver.
#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "graphics/Image.h"
#include "math/script/ColorScript.h"
#include "math/script/ScriptBinding.h"
#include "math/script/Vector3Script.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/text/TextureFont.h"
#include "scripting/VirtualMachine.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* CLASS_NAME = "OpenGLRenderer";

void EnsureCurrent(OpenGLRenderer& renderer) {
    if (!renderer.IsCurrent()) renderer.MakeCurrent(false);
}

int PushFont(lua_State* L, Font* font, bool owned) {
    if (!font) return 0;
    return font->PushToLua(VirtualMachine::FromState(L), owned) ? 1 : 0;
}

int ToString(OpenGLRenderer& renderer, lua_State* L) {
    char text[128];
    std::snprintf(text, sizeof text, "QOR.OpenGLRenderer(%p)", static_cast<void*>(&renderer));
    lua_pushstring(L, text);
    return 1;
}

int GetFont(OpenGLRenderer& renderer, lua_State* L) {
    if (!IsScriptNumber(L, 1))
        return ScriptErrorf(L, "Renderer.GetFont(type): type is not a number (%s)",
                            ScriptTypeName(L, 1));
    const int type = RoundToInt(lua_tonumber(L, 1));
    if (type >= 2)
        return ScriptErrorf(L, "Renderer.GetFont(type): type is not a valid RendererFontType (%s)",
                            ScriptTypeName(L, 1));
    EnsureCurrent(renderer);
    return PushFont(L, renderer.GetFont(type), false);
}

int GetFontAdvance(OpenGLRenderer& renderer, lua_State* L) {
    const int arguments = lua_gettop(L);
    if (arguments < 2) {
        return ScriptErrorf(L,
                            "Renderer.GetFontAdvance(%d parameters): either "
                            "GetFontAdvance(type,string) or GetFontAdvance(font,string) wrong "
                            "number of parameters.",
                            arguments);
    }
    std::string text;
    if (!ScriptToText(L, 2, text))
        return ScriptErrorf(
            L, "Renderer.GetFontAdvance(type,string): string is not a valid string (%s)",
            ScriptTypeName(L, 2));
    EnsureCurrent(renderer);
    Vector3f extent;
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
        extent = renderer.GetTextExtentA(font, text.c_str(), nullptr);
    }
    ScriptValue<Vector3f>::PushToLua(L, extent);
    return 1;
}

int GetFontHeight(OpenGLRenderer& renderer, lua_State* L) {
    EnsureCurrent(renderer);
    Vector3f height;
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

int CreateFont(OpenGLRenderer& renderer, lua_State* L) {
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
    const bool bold = lua_type(L, 4) == LUA_TBOOLEAN && lua_toboolean(L, 4);
    const bool italic = lua_type(L, 5) == LUA_TBOOLEAN && lua_toboolean(L, 5);
    EnsureCurrent(renderer);
    return PushFont(
        L,
        renderer.CreateFontByType(type, name.c_str(), RoundToInt(lua_tonumber(L, 3)), bold, italic),
        true);
}

// CreateTextureFont and CreateVectorFont: (name, size, bold, italic).
template <bool Texture> int CreateFontOfKind(OpenGLRenderer& renderer, lua_State* L) {
    const char* call = Texture ? "Renderer.CreateTextureFont(name,size,bold,italic):"
                               : "Renderer.CreateVectorFont(name,size,bold,italic):";
    std::string name;
    if (lua_type(L, 1) != LUA_TSTRING || !ScriptToText(L, 1, name))
        return ScriptErrorf(L, "%s name is not a valid string (%s)", call, ScriptTypeName(L, 1));
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L, "%s size is not a number (%s)", call, ScriptTypeName(L, 2));
    const int size = RoundToInt(lua_tonumber(L, 2));
    const bool bold = lua_type(L, 3) == LUA_TBOOLEAN && lua_toboolean(L, 3);
    const bool italic = lua_type(L, 4) == LUA_TBOOLEAN && lua_toboolean(L, 4);
    EnsureCurrent(renderer);
    Font* font = Texture ? renderer.CreateTextureFont(name.c_str(), size, bold, italic)
                         : renderer.CreateVectorFont(name.c_str(), size, bold, italic);
    return PushFont(L, font, true);
}

std::string TypesOf(lua_State* L, int count) {
    std::string types;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) types += ",";
        types += ScriptTypeName(L, i);
    }
    return types;
}

int CreateStringImage(OpenGLRenderer& renderer, lua_State* L) {
    constexpr const char* CALL =
        "Renderer.CreateStringImage(font,text,color,background,multiply,alpha,alphaFont,"
        "invertAlpha):";
    const std::string types = TypesOf(L, 8);
    auto fail = [&](const char* what) {
        return ScriptErrorf(L, "%s %s (%s)", CALL, what, types.c_str());
    };
    Font* font = Font::FromLua(L, 1);
    if (!font) return fail("font is not a valid QOR.Font");
    auto* textureFont = dynamic_cast<TextureFont*>(font);
    if (!textureFont || font->GetFontType() != Font::FT_TEXTURE)
        return fail("font is not a valid QOR.TextureFont");
    std::string text;
    if (lua_type(L, 2) != LUA_TSTRING || !ScriptToText(L, 2, text))
        return fail("text is not a valid string");
    const int arguments = lua_gettop(L);
    ColorRGBA color(1, 1, 1, 1), background(0, 0, 0, 0);
    if (arguments >= 3) {
        const ColorRGBA* given = ScriptValue<ColorRGBA>::FromLua(L, 3);
        if (!given) return fail("color is not a valid QOR.ColorRGBA");
        color = *given;
    }
    if (arguments >= 4) {
        const ColorRGBA* given = ScriptValue<ColorRGBA>::FromLua(L, 4);
        if (!given) return fail("background is not a valid QOR.ColorRGBA");
        background = *given;
    }
    bool flags[4] = {false, true, true, false};
    constexpr const char* FLAG_ERRORS[4] = {
        "multiply is not a valid boolean", "alpha is not a valid boolean",
        "alphaFont is not a valid boolean", "invertAlpha is not a valid boolean"};
    for (int i = 0; i < 4; ++i) {
        if (arguments < 5 + i) break;
        if (lua_type(L, 5 + i) != LUA_TBOOLEAN) return fail(FLAG_ERRORS[i]);
        flags[i] = lua_toboolean(L, 5 + i) != 0;
    }
    EnsureCurrent(renderer);
    const std::u16string wide = Utf8ToWide(text);
    ObjectPointer<Image> image = textureFont->CreateStringImage(
        wide.c_str(), color, background, flags[0], flags[1], flags[2], flags[3]);
    if (!image) return 0;
    return image->PushToLua(VirtualMachine::FromState(L), true) ? 1 : 0;
}

int GetStringImageSize(OpenGLRenderer& renderer, lua_State* L) {
    constexpr const char* CALL = "Renderer.GetStringImageSize(font,text):";
    const std::string types = TypesOf(L, 2);
    Font* font = Font::FromLua(L, 1);
    if (!font) return ScriptErrorf(L, "%s font is not a valid QOR.Font (%s)", CALL, types.c_str());
    if (font->GetFontType() != Font::FT_TEXTURE)
        return ScriptErrorf(L, "%s font is not a valid QOR.TextureFont (%s)", CALL, types.c_str());
    std::string text;
    if (lua_type(L, 2) != LUA_TSTRING || !ScriptToText(L, 2, text))
        return ScriptErrorf(L, "%s text is not a valid string (%s)", CALL, types.c_str());
    EnsureCurrent(renderer);
    const Vector3f extent = renderer.GetTextExtentA(font, text.c_str(), nullptr);
    lua_pushnumber(L, extent.x + 0.5);
    lua_pushnumber(L, extent.y + 0.5 - font->GetDescender());
    return 2;
}

int Version(OpenGLRenderer& renderer, lua_State* L) {
    EnsureCurrent(renderer);
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!text) return 0;
    lua_pushstring(L, text);
    return 1;
}

int Vendor(OpenGLRenderer& renderer, lua_State* L) {
    lua_pushnumber(L, renderer.GetVendor());
    return 1;
}

int Acceleration(OpenGLRenderer& renderer, lua_State* L) {
    lua_pushnumber(L, renderer.GetCaps()->GetAcceleration(false));
    return 1;
}

int VRAM(OpenGLRenderer& renderer, lua_State* L) {
    uint64_t total = 0, available = 0;
    if (!renderer.GetVideoMemory(total, available))
        return ScriptError(
            L, "Renderer.VRAM() cannot obtain VRAM information from the graphics card!");
    lua_pushnumber(L, double(total));
    lua_pushnumber(L, double(available));
    return 2;
}

int ExtensionSupported(OpenGLRenderer& renderer, lua_State* L) {
    if (lua_gettop(L) < 1)
        return ScriptError(L,
                           "Renderer.ExtensionSupported(ext) does not receive enough parameters!");
    std::string name;
    if (lua_type(L, 1) != LUA_TSTRING || !ScriptToText(L, 1, name) || name.empty()) {
        return ScriptErrorf(
            L,
            "Renderer.ExtensionSupported(ext) receives a %s instead of a valid non-empty string!",
            ScriptTypeName(L, 1));
    }
    const bool switched = !renderer.IsCurrent();
    if (switched) {
        renderer.SaveContext();
        renderer.MakeCurrent(true);
    }
    lua_pushboolean(L, GL::ExtensionSupported(name.c_str()));
    if (switched) renderer.RestoreContext();
    return 1;
}

int DriverVersion(OpenGLRenderer& renderer, lua_State* L) {
    std::string version;
    renderer.GetDriverVersion(version);
    lua_pushstring(L, version.c_str());
    return 1;
}

int SupportsRectTextures(OpenGLRenderer&, lua_State* L) {
    lua_pushboolean(L, Renderer::SupportsRectTextures());
    return 1;
}

// Scripts cannot make renderers.
int Construct(lua_State*) { return 0; }

constexpr AddressScriptClass::Method METHODS[] = {
    AddressMethodOf<&ToString>("__tostring"),
    AddressMethodOf<&GetFont>("GetFont"),
    AddressMethodOf<&GetFontAdvance>("GetFontAdvance"),
    AddressMethodOf<&GetFontHeight>("GetFontHeight"),
    AddressMethodOf<&CreateFont>("CreateFont"),
    AddressMethodOf<&CreateFontOfKind<true>>("CreateTextureFont"),
    AddressMethodOf<&CreateFontOfKind<false>>("CreateVectorFont"),
    AddressMethodOf<&CreateStringImage>("CreateStringImage"),
    AddressMethodOf<&GetStringImageSize>("GetStringImageSize"),
    AddressMethodOf<&Version>("Version"),
    AddressMethodOf<&Vendor>("Vendor"),
    AddressMethodOf<&Acceleration>("Acceleration"),
    AddressMethodOf<&VRAM>("VRAM"),
    AddressMethodOf<&ExtensionSupported>("ExtensionSupported"),
    AddressMethodOf<&DriverVersion>("DriverVersion"),
    AddressMethodOf<&SupportsRectTextures>("SupportsRectTextures"),
    {nullptr, nullptr},
};

ScriptAddressBox& BoxOf(void* object) {
    return static_cast<OpenGLRenderer*>(object)->OpenGLScriptBox();
}
void Destroy(void* object) { delete static_cast<OpenGLRenderer*>(object); }

const AddressScriptClass SCRIPT_CLASS(CLASS_NAME, METHODS, &Construct, &BoxOf, &Destroy);

}  // namespace

namespace {

bool HasClassTable(lua_State* L, const char* name) {
    const int ns = GetNamespaceTable(L);
    if (!ns) return false;
    lua_getfield(L, ns, name);
    const bool registered = lua_istable(L, -1);
    lua_pop(L, 2);
    return registered;
}

}  // namespace

// The class, with the font classes its methods hand out, once per machine.
bool OpenGLRenderer::RegisterClass(VirtualMachine* machine) {
    if (!machine || !machine->GetState()) return false;
    lua_State* L = machine->GetState();
    if (!HasClassTable(L, "Font") && !Font::RegisterTextClasses(machine)) return false;
    return HasClassTable(L, CLASS_NAME) || SCRIPT_CLASS.Register(machine);
}

OpenGLRenderer* OpenGLRenderer::FromLua(lua_State* L, int index) {
    return static_cast<OpenGLRenderer*>(SCRIPT_CLASS.FromLua(L, index));
}

int OpenGLRenderer::PushToLua(VirtualMachine* machine, bool owned) {
    if (!RegisterClass(machine)) return 0;
    return SCRIPT_CLASS.Push(this, machine, owned);
}

void OpenGLRenderer::ReleaseOpenGLScript() { SCRIPT_CLASS.Release(this); }

}  // namespace QOR
