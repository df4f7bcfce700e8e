// QOR.Renderer: the script class of renderers. Scripts cannot construct renderers (calling the
// class table answers nothing); a renderer is pushed as a box by address and printed as
// "QOR.Renderer(<address>)". The class table carries the font types, text-geometry modes,
// vendors, acceleration levels and APIs as constants. The back ends register their own
// classes with the methods.
#include "renderer/Renderer.h"

#include <cstdio>

#include "math/script/ScriptBinding.h"
#include "scripting/VirtualMachine.h"
#include "shading/RenderingCaps.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

// Names both the registration slot and the field in the namespace table, so the two cannot drift
// apart.
constexpr const char* CLASS_NAME = "Renderer";

struct Constant {
    const char* name;
    int value;
};

// The font types are written as numbers and must match the values the script methods accept, which
// are 0 and 1.
constexpr Constant CONSTANTS[] = {
    {"RFT_TEXTURE", 0},           {"RFT_VECTOR", 1},
    {"VFRM_OUTLINE", 0},          {"VFRM_POLYGON", 1},
    {"RV_UNKNOWN", RV_UNKNOWN},   {"RV_ATI", RV_ATI},
    {"RV_INTEL", RV_INTEL},       {"RV_NVIDIA", RV_NVIDIA},
    {"AT_UNKNOWN", AT_UNKNOWN},   {"AT_NONE", AT_NONE},
    {"AT_BASIC", AT_BASIC},       {"AT_MINIMAL", AT_MINIMAL},
    {"AT_PARTIAL", AT_PARTIAL},   {"AT_FULL", AT_FULL},
    {"AT_FULL_HDR", AT_FULL_HDR}, {"AT_FULL_HDR_MS", AT_FULL_HDR_MS},
    {"AT_QUANTITY", AT_QUANTITY}, {"RA_UNKNOWN", RA_UNKNOWN},
    {"RA_OPENGL", RA_OPENGL},     {"RA_D3D", RA_D3D},
    {"RA_QUANTITY", RA_QUANTITY},
};

int ToString(Renderer& renderer, lua_State* L) {
    // snprintf cuts text that would not fit and still ends it with a zero.
    char text[128];
    std::snprintf(text, sizeof text, "QOR.Renderer(%p)", static_cast<void*>(&renderer));
    lua_pushstring(L, text);
    return 1;
}

// Scripts cannot make renderers.
int Construct(lua_State*) { return 0; }

// The pair of nulls ends the list.
constexpr AddressScriptClass::Method METHODS[] = {
    AddressMethodOf<&ToString>("__tostring"),
    {nullptr, nullptr},
};

// The box lives in the renderer itself, so the script class finds it from the address alone.
ScriptAddressBox& BoxOf(void* object) { return static_cast<Renderer*>(object)->ScriptBox(); }
void Destroy(void* object) { delete static_cast<Renderer*>(object); }

const AddressScriptClass SCRIPT_CLASS(CLASS_NAME, METHODS, &Construct, &BoxOf, &Destroy);

// The variable exists for its initialiser, which enters the registration function during static
// initialisation.
[[maybe_unused]] const bool g_slotFilled =
    VirtualMachine::SetClassRegistration(CLASS_NAME, &Renderer::RegisterClass);

}  // namespace

// Calling this again on the same machine finds the table and changes nothing. A failure before the
// constants are added gives false.
bool Renderer::RegisterClass(VirtualMachine* machine) {
    if (!machine || !machine->GetState()) return false;
    lua_State* L = machine->GetState();
    if (GetClassTable(L)) {
        // GetClassTable leaves the table on the stack, so each successful call must be matched by
        // a pop.
        lua_pop(L, 1);
        return true;
    }
    if (!SCRIPT_CLASS.Register(machine)) return false;
    const int classTable = GetClassTable(L);
    if (!classTable) return false;
    for (const Constant& constant : CONSTANTS) {
        lua_pushinteger(L, constant.value);
        lua_setfield(L, classTable, constant.name);
    }
    lua_pop(L, 1);
    return true;
}

// Returns an absolute stack index, which pushes made later do not shift. With two values on the
// stack the namespace lands at 3 and the class at 4; removing the namespace moves the class to 3,
// and 3 is returned. Anything but a table is popped and gives 0.
int Renderer::GetClassTable(lua_State* L) {
    if (!L) return 0;
    const int ns = GetNamespaceTable(L);
    if (!ns) return 0;
    lua_getfield(L, ns, CLASS_NAME);
    lua_remove(L, ns);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    return lua_gettop(L);
}

Renderer* Renderer::FromLua(lua_State* L, int index) {
    return static_cast<Renderer*>(SCRIPT_CLASS.FromLua(L, index));
}

Renderer::ScriptCheck Renderer::ActiveFromLua = nullptr;

// The hook, if set, is asked first; when it finds nothing, the plain renderer class is tried.
Renderer* Renderer::ArgumentFromLua(lua_State* L, int index) {
    Renderer* renderer = ActiveFromLua ? ActiveFromLua(L, index) : nullptr;
    return renderer ? renderer : FromLua(L, index);
}

int Renderer::PushToLua(VirtualMachine* machine, bool owned) {
    return SCRIPT_CLASS.Push(this, machine, owned);
}

void Renderer::ReleaseScript() { SCRIPT_CLASS.Release(this); }

}  // namespace QOR
