// The script machine: state lifetime, the process-wide machine tables, running scripts,
// the published scene objects and the class registration order.
#include "scripting/VirtualMachine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "math/script/ScriptBinding.h"
#include "math/script/ScriptState.h"
#include "object/Object.h"
#include "scripting/ObjectScript.h"
#include "system/System.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

// The fixed registration order: every base class before its subclasses.
constexpr const char* CLASS_ORDER[] = {"Transformation",
                                       "Attributes",
                                       "StandardMesh",
                                       "SceneTraversal",
                                       "Renderer",
                                       "Object",
                                       "Controller",
                                       "IKController",
                                       "KeyframeController",
                                       "MorphController",
                                       "ParticleController",
                                       "PointController",
                                       "SkinController",
                                       "BoundingVolume",
                                       "BoxBV",
                                       "SphereBV",
                                       "Effect",
                                       "ShaderEffect",
                                       "CoreEffect",
                                       "GlobalState",
                                       "AlphaState",
                                       "CullState",
                                       "MaterialState",
                                       "PolygonOffsetState",
                                       "StencilState",
                                       "WireframeState",
                                       "ZBufferState",
                                       "Camera",
                                       "Light",
                                       "Image",
                                       "Texture",
                                       "Spatial",
                                       "Geometry",
                                       "Polyline",
                                       "Polypoint",
                                       "Triangles",
                                       "TriFan",
                                       "TriStrip",
                                       "TriMesh",
                                       "Bound",
                                       "Particles",
                                       "Node",
                                       "Bone",
                                       "CameraNode",
                                       "LightNode",
                                       "BillboardNode",
                                       "SwitchNode",
                                       "DlodNode",
                                       "SkyBackground",
                                       "SkyBoxBackground",
                                       "ShadingAtom",
                                       "TextureAtom",
                                       "AlterMaterialAtom",
                                       "BumpAtom",
                                       "ReflectionAtom",
                                       "CubicReflectionAtom",
                                       "PlanarReflectionAtom",
                                       "RefractionAtom",
                                       "CubicRefractionAtom",
                                       "PlanarRefractionAtom",
                                       "LightingAtom",
                                       "ShadowLightingAtom"};
// This count also sizes g_slots, which pairs with CLASS_ORDER by index: slot i holds the
// registration function of the name at i.
constexpr int CLASS_QUANTITY = int(sizeof CLASS_ORDER / sizeof CLASS_ORDER[0]);
// Adding or dropping a name means changing this number as well, so the list cannot change length
// unnoticed.
static_assert(CLASS_QUANTITY == 62);

// Zero-initialised before any static initialiser runs, so classes may fill their slots in
// any order of initialisation.
VirtualMachine::ClassRegistration g_slots[CLASS_QUANTITY];

// The match is exact and without the namespace prefix: "Attributes" gives 1, while
// "QOR.Attributes", an unknown name or null gives -1.
int FindSlot(const char* className) {
    if (!className) return -1;
    for (int i = 0; i < CLASS_QUANTITY; ++i) {
        if (std::strcmp(CLASS_ORDER[i], className) == 0) return i;
    }
    return -1;
}

// Built on first use and never destroyed, so that machines made or deleted by static
// initialisers and destructors find them too.
std::map<lua_State*, VirtualMachine*>& StateMap() {
    static auto* map = new std::map<lua_State*, VirtualMachine*>;
    return *map;
}
VirtualMachine::MachineSet& LiveMachines() {
    static auto* machines = new VirtualMachine::MachineSet;
    return *machines;
}

// LuaSocket's script modules, in loading order, with the names Lua's own search knows them
// by; the first three become globals, the others fields of the global socket, as LuaSocket 2.0
// published them.
struct PreloadedModule {
    // Serves twice: with ".lua" added it is the file looked for among the data folders, and it is
    // also the global or field name the module is published under.
    const char* name;
    const char* luaName;
};
// The socket entry has to stay first, because the later modules are stored as fields of the global
// it creates.
constexpr PreloadedModule PRELOADED_MODULES[] = {
    {"socket", "socket"},  {"ltn12", "ltn12"},    {"mime", "mime"},        {"tp", "socket.tp"},
    {"url", "socket.url"}, {"ftp", "socket.ftp"}, {"http", "socket.http"}, {"smtp", "socket.smtp"}};

// Loads a module through Lua's require (package.path and package.cpath), leaving its result on
// the stack. A module found nowhere logs "Error: cannot locate file <file>!"; a module that
// fails to load logs its error.
bool RequireModule(lua_State* L, const char* luaName, const std::string& file) {
    // A state without a require function pushes nil here; calling nil fails inside lua_pcall, so
    // that case is logged like any other load error.
    lua_getglobal(L, "require");
    lua_pushstring(L, luaName);
    if (lua_pcall(L, 1, 1, 0) == 0) return true;
    const char* error = lua_tostring(L, -1);
    // Copied before the pop, since Lua may free the string once it has left the stack. An error
    // value that is neither string nor number gives null, hence the fallback.
    const std::string text = error ? error : "unknown error";
    lua_pop(L, 1);
    // Found nowhere: the message of a missing file; anything else is the module's own failure.
    if (text.rfind(std::string("module '") + luaName + "' not found", 0) == 0)
        VirtualMachine::Print("Error: cannot locate file %s!", file.c_str());
    else
        VirtualMachine::Print("Error: %s", text.c_str());
    return false;
}

// Carries both arguments through the single pointer that lua_cpcall passes. It can live on the
// constructor's stack because the call finishes before the constructor goes on.
struct Registration {
    VirtualMachine* machine;
    VirtualMachine::Loader loader;
};

int RegisterProtected(lua_State* L) {
    auto* registration = static_cast<Registration*>(lua_touserdata(L, 1));
    // The pointer has already been read, so the argument is dropped and RegisterClasses measures
    // its stack balance from an empty stack.
    lua_settop(L, 0);
    registration->machine->RegisterClasses(registration->loader);
    return 0;
}

// Clears the caller's pointer before giving up the reference, so code that runs while the object
// dies finds null in the machine and not a dying object. A null pointer is left alone, which makes
// repeated calls harmless.
void ReleaseHeld(Object*& held) {
    if (Object* object = held) {
        held = nullptr;
        object->DecrementReferences();
    }
}

}  // namespace

// Virtual calls made from here, RunFile and RegisterClasses among them, reach this class's
// versions even when a subclass is being built.
VirtualMachine::VirtualMachine(Loader loader, bool preload) {
    m_state = OpenValueTypes();
    if (!m_state) {
        Print("Cannot create a Lua state!");
        return;
    }
    lua_State* L = m_state;
    // Entered before any script or class registration runs, so that FromState and IsValid already
    // recognise the machine when such code asks.
    StateMap()[L] = this;
    LiveMachines().insert(this);

    if (preload) {
        for (const auto& [module, luaName] : PRELOADED_MODULES) {
            // A chunk may leave any number of results; the first lands at top + 1, and the settop
            // at the end of the pass removes them all.
            const int top = lua_gettop(L);
            const std::string file = std::string(module) + ".lua";
            // A copy among the data folders comes first; otherwise Lua's own search (the
            // system's LuaSocket installation) finds the module.
            const bool loaded = System::GetPath(file.c_str(), System::SM_READ)
                                    ? RunFile(file.c_str())
                                    : RequireModule(L, luaName, file);
            // A chunk that returned nothing, or something other than a table, has run but is not
            // published.
            if (loaded && lua_gettop(L) > top && lua_istable(L, top + 1)) {
                if (std::strcmp(module, "socket") == 0 || std::strcmp(module, "ltn12") == 0 ||
                    std::strcmp(module, "mime") == 0) {
                    lua_pushvalue(L, top + 1);
                    lua_setglobal(L, module);
                } else {
                    // When the socket module did not load, this is normally nil and the module is
                    // not published; the loop still goes on to the next one.
                    lua_getglobal(L, "socket");
                    if (lua_istable(L, -1)) {
                        lua_pushvalue(L, top + 1);
                        lua_setfield(L, -2, module);
                    }
                }
            }
            lua_settop(L, top);
        }
    }

    // GetObjectsTable and GetClassesTable answer 0 until these tables exist, so both are made
    // before the classes register. Each lua_setfield pops the new table, leaving only the
    // namespace table to pop.
    const int namespaceTable = GetNamespaceTable();
    lua_newtable(L);
    lua_setfield(L, namespaceTable, "__objects");
    lua_newtable(L);
    lua_setfield(L, namespaceTable, "__classes");
    lua_pop(L, 1);

    // A failing class must not end the process: the registration runs protected and its
    // error is logged like any script error.
    Registration registration{this, loader};
    // An error ends the registration at that class: if Attributes failed, Transformation would
    // stay registered, while the later classes and the loader would not be reached. The
    // constructor still completes, with the state open.
    if (lua_cpcall(L, &RegisterProtected, &registration) != 0) {
        const char* error = lua_tostring(L, -1);
        Print("Error: %s", error ? error : "unknown error");
        lua_pop(L, 1);
    }

    // Both are null unless a registration function or the loader called SetRoot or SetUser.
    ReleaseHeld(m_root);
    ReleaseHeld(m_user);
}

VirtualMachine::~VirtualMachine() {
    if (m_state) {
        // Must come first: Reset needs the open state and QOR.__objects, both of which go away
        // below. Being called from the destructor, it is this class's Reset, not an override.
        Reset();
        lua_State* L = m_state;
        const int namespaceTable = GetNamespaceTable();
        lua_pushnil(L);
        lua_setfield(L, namespaceTable, "__objects");
        lua_pushnil(L);
        lua_setfield(L, namespaceTable, "__classes");
        lua_pop(L, 1);
        // From here on FromState no longer finds the state and IsValid is false, also for
        // collectors that run while the state closes.
        StateMap().erase(L);
        LiveMachines().erase(this);
        CloseScriptState(&m_state);
    }
    // Reset has normally cleared both already; this releases a reference taken since then.
    ReleaseHeld(m_user);
    ReleaseHeld(m_root);
}

bool VirtualMachine::RunFile(const char* name) {
    if (!m_state || !name) return false;
    const char* path = System::GetPath(name, System::SM_READ);
    if (!path) {
        Print("Error: cannot locate file %s!", name);
        return false;
    }
    // The copy keeps the path independent of the buffer that GetPath answered with.
    const std::string located = path;
    lua_State* L = m_state;
    // Loading pushes either the chunk or one message, and a failed call replaces the chunk with
    // one message, so a single pop restores the stack on both failures. On success the caller has
    // to remove the results.
    if (luaL_loadfile(L, located.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        const char* error = lua_tostring(L, -1);
        Print("Error: %s", error ? error : "unknown error");
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// Works like RunFile without the search: "return 1, 2" answers true and leaves two values on the
// stack, which the caller has to pop.
bool VirtualMachine::RunString(const char* text) {
    if (!m_state || !text) return false;
    lua_State* L = m_state;
    if (luaL_loadstring(L, text) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        const char* error = lua_tostring(L, -1);
        Print("Error: %s", error ? error : "unknown error");
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// Empties the machine without closing it: QOR.__objects itself and the class tables stay, so
// scripts can run and objects can be boxed again afterwards.
void VirtualMachine::Reset() {
    if (!m_state) return;
    lua_State* L = m_state;
    if (m_user) {
        ReleaseHeld(m_user);
        lua_pushnil(L);
        lua_setglobal(L, "user");
    }
    if (m_root) {
        ReleaseHeld(m_root);
        lua_pushnil(L);
        lua_setglobal(L, "root");
    }

    // A result of 0 means nothing was pushed, which is why only the other branch pops.
    const int objects = GetObjectsTable();
    if (!objects) {
        Print("Resetting instance %p with no objects table!", static_cast<void*>(this));
    } else {
        if (lua_istable(L, objects)) {
            // Keys are gathered first: a table must not change while lua_next walks it.
            std::vector<lua_Number> boxed;
            lua_pushnil(L);
            while (lua_next(L, objects) != 0) {
                // Only number keys holding userdata are boxes. The key's type is tested first
                // because lua_tonumber would also accept a string such as "12".
                if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TUSERDATA) {
                    boxed.push_back(lua_tonumber(L, -2));
                }
                // Pops the value but keeps the key, which lua_next needs to find the following
                // entry.
                lua_pop(L, 1);
            }
            for (lua_Number id : boxed) {
                lua_pushnumber(L, id);
                lua_pushnil(L);
                // A raw write of nil removes the entry without running a metamethod.
                lua_rawset(L, objects);
            }
        }
        lua_pop(L, 1);
    }
    // Boxes no longer listed are collected now; their collector releases owned references.
    lua_gc(L, LUA_GCCOLLECT, 0);
}

int VirtualMachine::RegisterClasses(Loader loader) {
    if (!m_state) return 0;
    lua_State* L = m_state;
    const int top = lua_gettop(L);
    for (int i = 0; i < CLASS_QUANTITY; ++i) {
        if (!g_slots[i]) continue;
        if (!g_slots[i](this)) {
            // Does not return: it jumps to the nearest protected call, which during construction
            // is the lua_cpcall there. A direct caller needs a protected call of its own, or Lua
            // panics.
            luaL_error(L, "VirtualMachine cannot instantiate QOR.%s class!", CLASS_ORDER[i]);
        }
        // The extra method goes into the class table as soon as Object is registered, before its
        // subclasses further down the order are.
        if (std::strcmp(CLASS_ORDER[i], "Object") == 0) {
            if (ObjectScript::OBJECT.GetClassTable(this)) {
                lua_pushcfunction(L, &ScriptCloneAttributes);
                lua_setfield(L, -2, "CloneAttributes");
            }
            lua_pop(L, 1);
        }
    }
    // Only 0 counts as failure. The classes registered so far stay; just the stack is restored.
    if (loader && loader(L) == 0) {
        Print("Error: external loader fails!");
        lua_settop(L, top);
        return 0;
    }
    // With top at 0 and two values left behind, extra is 2: both are removed and 2 is answered. If
    // too much was popped, extra is negative, lua_settop fills up with nil and the answer is 0.
    const int extra = lua_gettop(L) - top;
    if (extra != 0) lua_settop(L, top);
    return extra > 0 ? extra : 0;
}

// The QOR:: qualifier selects the free function; the bare name would mean this member.
int VirtualMachine::GetNamespaceTable() { return QOR::GetNamespaceTable(m_state); }

int VirtualMachine::GetObjectsTable() {
    const int index = GetNamespaceTable();
    lua_getfield(m_state, index, "__objects");
    // Moves the field into the namespace table's place, so the net effect is one pushed value.
    // With three values on the stack, the namespace goes to 4 and the field to 5; the replace
    // leaves the field at 4, and 4 is answered.
    lua_replace(m_state, index);
    if (lua_isnil(m_state, index)) {
        lua_pop(m_state, 1);
        return 0;
    }
    return index;
}

int VirtualMachine::GetClassesTable() {
    const int index = GetNamespaceTable();
    lua_getfield(m_state, index, "__classes");
    lua_replace(m_state, index);
    if (lua_isnil(m_state, index)) {
        lua_pop(m_state, 1);
        return 0;
    }
    return index;
}

void VirtualMachine::Publish(const char* global, Object* object) {
    lua_State* L = m_state;
    const int top = lua_gettop(L);
    if (!object || object->PushToLua(this, false) == 0) {
        // Drops whatever an unsuccessful push may have left, so that nil is what the global
        // receives.
        lua_settop(L, top);
        lua_pushnil(L);
    }
    lua_setglobal(L, global);
    lua_settop(L, top);
}

void VirtualMachine::SetRoot(Object* object) {
    if (!m_state) return;
    if (object != m_root) {
        // The new object is counted before the old one is released, because the old one may hold
        // the last reference to it, as when a child of the current root becomes the root.
        if (object) object->IncrementReferences();
        ReleaseHeld(m_root);
        m_root = object;
    }
    // Also runs for an unchanged object, which restores the global if a script has overwritten it;
    // the count is not touched then.
    Publish("root", m_root);
}

void VirtualMachine::SetUser(Object* object) {
    if (!m_state) return;
    // Counted separately from the root, so one object may be both and then holds two references.
    if (object != m_user) {
        if (object) object->IncrementReferences();
        ReleaseHeld(m_user);
        m_user = object;
    }
    Publish("user", m_user);
}

void VirtualMachine::Print(const char* format, ...) {
    char text[2048];
    text[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        // A text that is too long gives a length above the buffer size but is still cut and
        // terminated, so only a negative result needs handling.
        const int length = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (length < 0) text[0] = '\0';
    }
    // The text is passed as an argument and not as the format, so percent signs in a script's
    // error message print as they are.
    System::LogFunction("> VM: %s\n", text);
}

VirtualMachine* VirtualMachine::FromState(lua_State* state) {
    if (!state) return nullptr;
    const auto& map = StateMap();
    // Only the map: a state that no live machine owns may already be freed.
    const auto found = map.find(state);
    // The key is the state the machine opened. A coroutine has its own lua_State, which is not in
    // the map, so it gives null.
    return found != map.end() ? found->second : nullptr;
}

bool VirtualMachine::IsValid(const VirtualMachine* machine) {
    if (!machine) return false;
    const MachineSet& machines = LiveMachines();
    // The pointer is only compared, not followed, so a destroyed machine's address may be asked
    // about. The cast merely matches the set's key type.
    return machines.find(const_cast<VirtualMachine*>(machine)) != machines.end();
}

// Iterates the live set itself. Deleting a machine invalidates the iterator that points at it, so
// step past it first.
VirtualMachine::MachineSet::const_iterator VirtualMachine::GetFirst() {
    return LiveMachines().cbegin();
}
VirtualMachine::MachineSet::const_iterator VirtualMachine::GetEnd() {
    return LiveMachines().cend();
}

int VirtualMachine::GetClassQuantity() { return CLASS_QUANTITY; }

const char* VirtualMachine::GetClassName(int slot) {
    return slot >= 0 && slot < CLASS_QUANTITY ? CLASS_ORDER[slot] : nullptr;
}

bool VirtualMachine::SetClassRegistration(const char* className, ClassRegistration registration) {
    const int slot = FindSlot(className);
    if (slot < 0) return false;
    // Read only when RegisterClasses runs, so existing machines do not notice a change. Storing
    // null empties the slot, and the class is then skipped.
    g_slots[slot] = registration;
    return true;
}

VirtualMachine::ClassRegistration VirtualMachine::GetClassRegistration(const char* className) {
    const int slot = FindSlot(className);
    // Null stands both for an unknown name and for a slot nobody has filled.
    return slot < 0 ? nullptr : g_slots[slot];
}

}  // namespace QOR
