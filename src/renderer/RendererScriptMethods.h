// The script methods that the back ends' renderer classes (QOR.OpenGLRenderer,
// QOR.Dx9Renderer) share: fonts, text measures, string images and the questions every back end
// answers the same way. Each takes the renderer and the script state with the renderer's own
// argument already removed, makes the renderer current before it touches fonts or the device,
// and reports bad arguments through ScriptErrorf (nil and the message).
//
// A back end lists them in its method table through SharedMethod<&RendererScript::Name, Back>,
// which gives the function its own renderer type, and registers its class through
// RegisterClass.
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

}  // namespace RendererScript

}  // namespace QOR
