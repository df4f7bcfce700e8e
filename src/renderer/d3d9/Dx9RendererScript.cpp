// QOR.Dx9Renderer: the script class of Direct3D 9 renderers. Scripts cannot construct one; a
// renderer is pushed as a box by address (its own box, apart from the QOR.Renderer one) and
// prints as "QOR.Dx9Renderer(<address>)". The methods that create fonts, measure text and
// render strings into images are those every back end shares (RendererScriptMethods.h); the
// driver questions get this back end's answers: no version text, every extension supported,
// and the video memory that the adapter's profile reports.
#include <cstdint>

#include "renderer/RendererScriptMethods.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "shading/RenderingCaps.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* CLASS_NAME = "Dx9Renderer";

int ToString(Dx9Renderer& renderer, lua_State* L) {
    return RendererScript::PushInstanceText(L, CLASS_NAME, &renderer);
}

int Version(Dx9Renderer&, lua_State* L) {
    lua_pushstring(L, "(unknown)");
    return 1;
}

int VRAM(Dx9Renderer& renderer, lua_State* L) {
    if (!renderer.IsCurrent()) renderer.MakeCurrent(false);
    uint64_t total = 0, available = 0;
    const bool found = renderer.GetVideoMemory(total, available);
    return RendererScript::PushVideoMemory(L, found, total, available);
}

int ExtensionSupported(Dx9Renderer&, lua_State* L) {
    lua_pushboolean(L, 1);
    return 1;
}

// Scripts cannot make renderers.
int Construct(lua_State*) { return 0; }

constexpr const AddressScriptClass::Method* METHODS =
    RendererScript::METHOD_TABLE<Dx9Renderer, &ToString, &Version, &VRAM, &ExtensionSupported>;

ScriptAddressBox& BoxOf(void* object) { return static_cast<Dx9Renderer*>(object)->Dx9ScriptBox(); }
void Destroy(void* object) { delete static_cast<Dx9Renderer*>(object); }

const AddressScriptClass SCRIPT_CLASS(CLASS_NAME, METHODS, &Construct, &BoxOf, &Destroy);

}  // namespace

bool Dx9Renderer::RegisterClass(VirtualMachine* machine) {
    return RendererScript::RegisterClass(machine, SCRIPT_CLASS);
}

Dx9Renderer* Dx9Renderer::FromLua(lua_State* L, int index) {
    return static_cast<Dx9Renderer*>(SCRIPT_CLASS.FromLua(L, index));
}

int Dx9Renderer::PushToLua(VirtualMachine* machine, bool owned) {
    if (!RegisterClass(machine)) return 0;
    return SCRIPT_CLASS.Push(this, machine, owned);
}

void Dx9Renderer::ReleaseDx9Script() { SCRIPT_CLASS.Release(this); }

bool Dx9Renderer::GetVideoMemory(uint64_t& total, uint64_t& available) const {
    // The adapter's memory as its profile reports it, in mebibytes.
    const RenderingCaps* caps = GetCaps();
    const int megabytes = caps ? caps->GetCapability(CT_VRAM) : 0;
    if (megabytes <= 0) return false;
    available = uint64_t(megabytes) << 20;
    uint64_t rounded = 1;
    while (rounded < uint64_t(megabytes)) rounded <<= 1;
    total = rounded << 20;
    return true;
}

}  // namespace QOR
