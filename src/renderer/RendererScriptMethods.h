// The script methods that the back ends' renderer classes (QOR.OpenGLRenderer,
// QOR.Dx9Renderer) share: fonts, text measures, string images and the questions every back end
// answers the same way. Each takes the renderer and the script state with the renderer's own
// argument already removed, makes the renderer current before it touches fonts or the device,
// and reports bad arguments through ScriptErrorf (nil and the message).
//
// A back end takes its method table from METHOD_TABLE, which gives each shared function the back
// end's own renderer type (SharedMethod) and adds the back end's own methods, and registers its
// class through RegisterClass.
#pragma once

#include <cstdint>

#include "scene/ScriptAddressBox.h"

struct lua_State;

namespace QOR {

class Renderer;
class VirtualMachine;

namespace RendererScript {

int GetFont(Renderer& renderer, lua_State* L);
int GetFontAdvance(Renderer& renderer, lua_State* L);
int GetFontHeight(Renderer& renderer, lua_State* L);
int CreateFont(Renderer& renderer, lua_State* L);
int CreateTextureFont(Renderer& renderer, lua_State* L);
int CreateVectorFont(Renderer& renderer, lua_State* L);
int CreateStringImage(Renderer& renderer, lua_State* L);
int GetStringImageSize(Renderer& renderer, lua_State* L);
int Vendor(Renderer& renderer, lua_State* L);
int Acceleration(Renderer& renderer, lua_State* L);
int DriverVersion(Renderer& renderer, lua_State* L);
int SupportsRectTextures(Renderer& renderer, lua_State* L);

// The answer of VRAM: the total (rounded) and the amount found, or the error when the back
// end found none.
int PushVideoMemory(lua_State* L, bool found, uint64_t total, uint64_t available);
// "QOR.<className>(<address>)".
int PushInstanceText(lua_State* L, const char* className, const void* renderer);

// The back end's class, with the font classes its methods hand out, once per machine.
bool RegisterClass(VirtualMachine* machine, const AddressScriptClass& scriptClass);

// A shared method as a method of the back end's renderer type.
template <int (*F)(Renderer&, lua_State*), class Back> int Method(Back& renderer, lua_State* L) {
    return F(renderer, L);
}
template <int (*F)(Renderer&, lua_State*), class Back>
constexpr AddressScriptClass::Method SharedMethod(const char* name) {
    return AddressMethodOf<&Method<F, Back>>(name);
}

// The method table of a back end's renderer class: the shared methods together with the back
// end's own __tostring, Version, VRAM and ExtensionSupported (each int F(Back&, lua_State*)).
template <class Back, auto ToString, auto Version, auto VRAM, auto ExtensionSupported>
inline constexpr AddressScriptClass::Method METHOD_TABLE[] = {
    AddressMethodOf<ToString>("__tostring"),
    SharedMethod<&GetFont, Back>("GetFont"),
    SharedMethod<&GetFontAdvance, Back>("GetFontAdvance"),
    SharedMethod<&GetFontHeight, Back>("GetFontHeight"),
    SharedMethod<&CreateFont, Back>("CreateFont"),
    SharedMethod<&CreateTextureFont, Back>("CreateTextureFont"),
    SharedMethod<&CreateVectorFont, Back>("CreateVectorFont"),
    SharedMethod<&CreateStringImage, Back>("CreateStringImage"),
    SharedMethod<&GetStringImageSize, Back>("GetStringImageSize"),
    AddressMethodOf<Version>("Version"),
    SharedMethod<&Vendor, Back>("Vendor"),
    SharedMethod<&Acceleration, Back>("Acceleration"),
    AddressMethodOf<VRAM>("VRAM"),
    AddressMethodOf<ExtensionSupported>("ExtensionSupported"),
    SharedMethod<&DriverVersion, Back>("DriverVersion"),
    SharedMethod<&SupportsRectTextures, Back>("SupportsRectTextures"),
    {nullptr, nullptr},
};

}  // namespace RendererScript

}  // namespace QOR
