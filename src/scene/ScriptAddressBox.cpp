/*
 * Binds plain C++ objects to Lua through userdata boxes that hold only an address. Register builds
 * the class table and the box metatable, whose closures carry the class and method entry as
 * upvalues; Push and PushNew need these tables to be in place. A script call passes through a
 * thunk that turns the box back into its object before the bound function runs. The object's
 * ScriptAddressBox record and the weak objects table must agree on the current box. Either side
 * may die first: Collect handles a collected box, Release a dying object.
 */
#include "scene/ScriptAddressBox.h"

#include "math/script/ScriptBinding.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* OBJECTS = "__objects";

// The closures keep the class as a bare address, so it has to outlive every machine it was
// registered in.
const AddressScriptClass& ClassOf(lua_State* L, int upvalue) {
    return *static_cast<const AddressScriptClass*>(lua_touserdata(L, lua_upvalueindex(upvalue)));
}

// Pushes a closure of `function` over the given light userdata upvalues.
void PushClosure(lua_State* L, lua_CFunction function, const void* first, const void* second) {
    lua_pushlightuserdata(L, const_cast<void*>(first));
    // A null second pointer makes a closure with one upvalue, so the class sits at upvalue 1 for
    // Concat and Collect but at 2 for the method thunks.
    if (second) lua_pushlightuserdata(L, const_cast<void*>(second));
    lua_pushcclosure(L, function, second ? 2 : 1);
}

int ClassToString(lua_State* L) {
    lua_pushfstring(L, "class QOR.%s", ClassOf(L, 1).GetName());
    return 1;
}

}  // namespace

// Success leaves just the objects table on the stack and answers its absolute index; failure
// answers 0 with the stack as it was. Each parent table is removed once its field is read.
int AddressScriptClass::ObjectsTable(lua_State* L) const {
    lua_getglobal(L, "QOR");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    lua_getfield(L, -1, m_name);
    lua_remove(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    lua_getfield(L, -1, OBJECTS);
    lua_remove(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    return lua_gettop(L);
}

void* AddressScriptClass::FromLua(lua_State* L, int index) const {
    void** box = static_cast<void**>(AddressBox(L, index, m_name));
    // A box emptied because its object died gives null just like a value that is no box of this
    // class.
    return box ? *box : nullptr;
}

int AddressScriptClass::Push(void* object, VirtualMachine* machine, bool owned) const {
    if (!object || !VirtualMachine::IsValid(machine) || !machine->GetState()) return 0;
    lua_State* L = machine->GetState();
    ScriptAddressBox& record = m_boxOf(object);
    const int objects = ObjectsTable(L);
    if (!objects) return 0;
    if (record.Pushed) {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, objects);
        // The comparison catches an entry that was collected and a record that belongs to another
        // machine; in both cases the box is made anew below.
        if (FromLua(L, -1) == object) {
            // The box takes the slot of the objects table, so the stack grows by one: with the
            // table at 5 and the box at 6, the box ends at 5 and 5 is answered.
            lua_replace(L, objects);
            return objects;
        }
        lua_pop(L, 1);
        // Collected, or living in another machine: made again with the first ownership.
        owned = record.Owned;
        record.Pushed = false;
        // The old box is emptied so that its later collection finds no object and cannot delete
        // the one now held by the new box.
        if (record.Box && *record.Box == object) *record.Box = nullptr;
    }
    auto** box = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *box = object;
    // This metatable brings "__gc"; a box without it would never reach Collect.
    luaL_getmetatable(L, m_name);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, object);
    lua_pushvalue(L, -2);
    lua_rawset(L, objects);
    lua_replace(L, objects);
    record.Machine = machine;
    record.Box = box;
    record.Pushed = true;
    record.Owned = owned;
    return objects;
}

int AddressScriptClass::PushNew(lua_State* L, void* object) const {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    // A failed Push leaves nothing on the stack, so the nil below is the single result. The object
    // is destroyed at once, since no box would ever do it.
    if (!machine || Push(object, machine, true) == 0) {
        m_destroy(object);
        lua_pushnil(L);
    }
    return 1;
}

void AddressScriptClass::Release(void* object) const {
    ScriptAddressBox& record = m_boxOf(object);
    if (record.Pushed && VirtualMachine::IsValid(record.Machine) && record.Machine->GetState()) {
        lua_State* L = record.Machine->GetState();
        const int top = lua_gettop(L);
        if (const int objects = ObjectsTable(L)) {
            lua_pushlightuserdata(L, object);
            lua_rawget(L, objects);
            // The entry may be gone already, as its table is weak, so it is checked before use.
            if (void** box = static_cast<void**>(AddressBox(L, -1, m_name))) {
                *box = nullptr;
                lua_pushlightuserdata(L, object);
                lua_pushnil(L);
                lua_rawset(L, objects);
            }
        }
        lua_settop(L, top);
    }
    // A box not yet collected must not keep the address.
    if (record.Box && *record.Box == object) *record.Box = nullptr;
    // Clearing the record makes a second Release do nothing.
    record = ScriptAddressBox{};
}

// ---- Closures ------------------------------------------------------------------------------

// Upvalue 1: the entry; upvalue 2: the class.
int AddressScriptClass::MethodThunk(lua_State* L) {
    const auto* entry = static_cast<const Method*>(lua_touserdata(L, lua_upvalueindex(1)));
    const AddressScriptClass& cls = ClassOf(L, 2);
    void* object = cls.FromLua(L, 1);
    if (!object) return luaL_typerror(L, 1, cls.m_name);
    // The object is removed so that the bound function finds its own arguments from index 1.
    lua_remove(L, 1);
    return entry->function(object, L);
}

// The object is argument 1, or 2 when 1 is none; its position is pushed as an extra argument.
int AddressScriptClass::MetamethodThunk(lua_State* L) {
    const auto* entry = static_cast<const Method*>(lua_touserdata(L, lua_upvalueindex(1)));
    const AddressScriptClass& cls = ClassOf(L, 2);
    int position = 1;
    void* object = cls.FromLua(L, 1);
    if (!object) {
        // For a binary operator the object may be the right operand, with a foreign value on the
        // left.
        object = cls.FromLua(L, 2);
        position = 2;
    }
    if (!object) return RefuseInstances(L, cls.m_name, entry->name);
    lua_pushinteger(L, position);
    return entry->function(object, L);
}

// Upvalue 1: the class.
int AddressScriptClass::Concat(lua_State* L) {
    const AddressScriptClass& cls = ClassOf(L, 1);
    void* first = cls.FromLua(L, 1);
    // The right operand is tried only if the left is no box, so the left one wins when both are.
    void* second = first ? nullptr : cls.FromLua(L, 2);
    return ConcatBoxes(L, cls.m_name,
                       first    ? 1
                       : second ? 2
                                : 0,
                       first ? first : second, ClassConcatenation::StringOnRight);
}

int AddressScriptClass::Collect(lua_State* L) {
    const AddressScriptClass& cls = ClassOf(L, 1);
    auto** box = static_cast<void**>(AddressBox(L, 1, cls.m_name));
    if (!box || !*box) return 0;
    void* object = *box;
    *box = nullptr;
    ScriptAddressBox& record = cls.m_boxOf(object);
    // Only the box named in the record may delete the object; one that has been replaced just goes
    // away.
    if (record.Box != box) return 0;
    // Cleared before the delete, because the object's destructor may call Release on this same
    // record.
    record.Box = nullptr;
    // An object that is not owned lives on with Pushed still set, so the next Push takes the path
    // that makes a new box with the recorded ownership.
    if (record.Owned) cls.m_destroy(object);
    return 0;
}

// ---- Registration --------------------------------------------------------------------------

bool AddressScriptClass::Register(VirtualMachine* machine) const {
    if (!machine || !machine->GetState()) return false;
    lua_State* L = machine->GetState();
    const int top = lua_gettop(L);
    const int ns = GetNamespaceTable(L);
    if (!ns) {
        lua_settop(L, top);
        return false;
    }
    lua_getfield(L, ns, m_name);
    // A second registration changes nothing and succeeds, so existing boxes keep their tables.
    if (lua_istable(L, -1)) {
        lua_settop(L, top);
        return true;
    }
    lua_pop(L, 1);

    lua_newtable(L);
    const int classTable = lua_gettop(L);
    lua_pushstring(L, m_name);
    lua_setfield(L, classTable, "__class");
    lua_newtable(L);
    // A strong table would keep each box alive, and owned objects would then never be collected.
    MakeWeakTable(L, lua_gettop(L));
    lua_setfield(L, classTable, OBJECTS);

    lua_newtable(L);
    PushClosure(L, &ClassToString, this, nullptr);
    lua_setfield(L, -2, "__tostring");
    PushClosure(L, &Concat, this, nullptr);
    lua_setfield(L, -2, "__concat");
    lua_pushcfunction(L, m_construct);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, classTable);

    luaL_newmetatable(L, m_name);
    const int meta = lua_gettop(L);
    for (const Method* entry = m_methods; entry->name; ++entry) {
        // "__tostring" goes to the metatable of the boxes with MetamethodThunk, "Traverse" to the
        // class table with MethodThunk.
        const bool metamethod = entry->name[0] == '_' && entry->name[1] == '_';
        PushClosure(L, metamethod ? &MetamethodThunk : &MethodThunk, entry, this);
        lua_setfield(L, metamethod ? meta : classTable, entry->name);
    }
    lua_pushvalue(L, classTable);
    // getmetatable on a box answers the class table, and setmetatable from a script is refused,
    // which keeps "__gc" out of reach.
    lua_setfield(L, meta, "__metatable");
    lua_pushvalue(L, classTable);
    lua_setfield(L, meta, "__index");
    // Set after the loop, so this replaces a "__concat" entry that a method table might bring.
    PushClosure(L, &Concat, this, nullptr);
    lua_setfield(L, meta, "__concat");
    PushClosure(L, &Collect, this, nullptr);
    lua_setfield(L, meta, "__gc");

    lua_pushvalue(L, classTable);
    lua_setfield(L, ns, m_name);
    lua_settop(L, top);
    return true;
}

}  // namespace QOR
