// The script class QOR.Attributes. An Attributes is not an engine Object, so it has a
// binding of its own: its script value is a userdata box holding the object pointer, kept
// in the weak table QOR.Attributes.__objects under the object's address, with the registry
// metatable "Attributes". The box is emptied when the object dies; collecting an owned box
// deletes the object.
#include <cstdio>

#include "graphics/Attributes.h"
#include "math/script/ScriptBinding.h"
#include "scripting/ScriptBox.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

// Access to the script state of an Attributes for the binding's functions.
struct AttributesBinding {
    static void Collected(Attributes& object, Attributes** box) {
        if (object.m_box == box) object.m_box = nullptr;
        if (object.m_owned) delete &object;
    }
};

namespace {

constexpr const char* CLASS_NAME = "Attributes";
constexpr const char* OBJECTS = "__objects";

using AttributesMethod = int (*)(Attributes& object, lua_State* L);
struct AttributesMethodEntry {
    const char* name;
    AttributesMethod function;
};

// The box of a value at an index when it carries the registry metatable "Attributes".
Attributes** BoxAt(lua_State* L, int index) {
    return static_cast<Attributes**>(AddressBox(L, index, CLASS_NAME));
}

// Pushes QOR.Attributes and answers its index, or 0 (nothing pushed) when missing.
int PushClassTable(lua_State* L) {
    lua_getglobal(L, "QOR");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    lua_getfield(L, -1, CLASS_NAME);
    lua_remove(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    return lua_gettop(L);
}

// Pushes QOR.Attributes.__objects and answers its index, or 0 (nothing pushed).
int PushObjectsTable(lua_State* L) {
    const int table = PushClassTable(L);
    if (!table) return 0;
    lua_getfield(L, table, OBJECTS);
    lua_remove(L, table);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    return lua_gettop(L);
}

// ---- Methods --------------------------------------------------------------------------

// A unit or channel count in [low, high]: 1 with the value, or 0 after pushing the refusal
// (nil and the message) into `result`.
// The integer argument `what` of the setter `method` at the index; a refusal ("Invalid call
// to Attributes.<method>: <what> is not a number (<type>)") goes to result.
bool TakeNumber(lua_State* L, int index, int& value, int& result, const char* method,
                const char* what) {
    if (!IsScriptNumber(L, index)) {
        result = ScriptErrorf(L, "Invalid call to Attributes.%s: %s is not a number (%s)", method,
                              what, ScriptTypeName(L, index));
        return false;
    }
    value = ScriptToInt(L, index);
    return true;
}

// SetPChannels and SetNChannels: 3 or 4 channels.
template <void (Attributes::*Set)(int)>
int SetChannels(Attributes& object, lua_State* L, const char* method) {
    int channels = 0, result = 0;
    if (!TakeNumber(L, 1, channels, result, method, "channels")) return result;
    if (channels < 3 || channels > 4)
        return ScriptErrorf(L,
                            "Invalid call to Attributes.%s(%d): channels is out of range 3-4 or "
                            "not an integer",
                            method, channels);
    (object.*Set)(channels);
    return 0;
}

// SetCChannels and SetTChannels: a unit from 0 to lastUnit, and 1 to 4 channels.
template <class Set>
int SetUnitChannels(Attributes& object, lua_State* L, const char* method, int lastUnit, Set set) {
    int unit = 0, channels = 0, result = 0;
    if (!TakeNumber(L, 1, unit, result, method, "unit")) return result;
    if (unit < 0 || unit > lastUnit)
        return ScriptErrorf(L,
                            "Invalid call to Attributes.%s(%d,channels): unit is out of range "
                            "0-%d or not an integer",
                            method, unit, lastUnit);
    if (!TakeNumber(L, 2, channels, result, method, "channels")) return result;
    if (channels < 1 || channels > 4)
        return ScriptErrorf(L,
                            "Invalid call to Attributes.%s(%d,%d): channels is out of range 1-4 "
                            "or not an integer",
                            method, unit, channels);
    set(object, unit, channels);
    return 0;
}

int SetPChannels(Attributes& object, lua_State* L) {
    return SetChannels<&Attributes::SetPChannels>(object, L, "SetPChannels");
}

int SetNChannels(Attributes& object, lua_State* L) {
    return SetChannels<&Attributes::SetNChannels>(object, L, "SetNChannels");
}

int SetCChannels(Attributes& object, lua_State* L) {
    return SetUnitChannels(object, L, "SetCChannels", 1, [](Attributes& a, int unit, int channels) {
        a.SetCChannels(unit, channels);
    });
}

int SetTChannels(Attributes& object, lua_State* L) {
    return SetUnitChannels(object, L, "SetTChannels", 7, [](Attributes& a, int unit, int channels) {
        a.SetTChannels(unit, channels);
    });
}

int PushInt(lua_State* L, int value) {
    lua_pushinteger(L, value);
    return 1;
}

int PushBool(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int GetChannelQuantity(Attributes& object, lua_State* L) {
    return PushInt(L, object.GetChannelQuantity());
}
int GetPChannels(Attributes& object, lua_State* L) { return PushInt(L, object.GetPChannels()); }
int HasPosition(Attributes& object, lua_State* L) { return PushBool(L, object.HasPosition()); }
int GetNChannels(Attributes& object, lua_State* L) { return PushInt(L, object.GetNChannels()); }
int HasNormal(Attributes& object, lua_State* L) { return PushBool(L, object.HasNormal()); }
int GetMaxColors(Attributes& object, lua_State* L) { return PushInt(L, object.GetMaxColors()); }
int GetMaxTCoords(Attributes& object, lua_State* L) { return PushInt(L, object.GetMaxTCoords()); }

// A unit argument of a query in 0..high; messages name the method.
bool TakeUnit(lua_State* L, const char* method, int high, int& unit, int& result) {
    char notNumber[128];
    std::snprintf(notNumber, sizeof notNumber,
                  "Invalid call to Attributes.%s: unit is not a number (%%s)", method);
    if (!IsScriptNumber(L, 1)) {
        result = ScriptErrorf(L, notNumber, ScriptTypeName(L, 1));
        return false;
    }
    unit = ScriptToInt(L, 1);
    if (unit < 0 || unit > high) {
        result = ScriptErrorf(L,
                              "Invalid call to Attributes.%s(%d): unit is out of range 0-%d or not "
                              "an integer",
                              method, unit, high);
        return false;
    }
    return true;
}

int GetCChannels(Attributes& object, lua_State* L) {
    int unit = 0, result = 0;
    if (!TakeUnit(L, "GetCChannels", 1, unit, result)) return result;
    return PushInt(L, object.GetCChannels(unit));
}

int HasColor(Attributes& object, lua_State* L) {
    int unit = 0, result = 0;
    if (!TakeUnit(L, "HasColor", 1, unit, result)) return result;
    return PushBool(L, object.HasColor(unit));
}

int GetTChannels(Attributes& object, lua_State* L) {
    int unit = 0, result = 0;
    if (!TakeUnit(L, "GetTChannels", 7, unit, result)) return result;
    return PushInt(L, object.GetTChannels(unit));
}

int HasTCoord(Attributes& object, lua_State* L) {
    int unit = 0, result = 0;
    if (!TakeUnit(L, "HasTCoord", 7, unit, result)) return result;
    return PushBool(L, object.HasTCoord(unit));
}

// "QOR.Attributes(p,n,{c0,c1},{t0,...,t7})": two colour and eight texture entries when the
// list is not empty; absent units and units without channels print as 0.
int ToString(Attributes& object, lua_State* L) {
    char text[1024];
    int length = std::snprintf(text, sizeof text, "QOR.Attributes(%d,%d,{", object.GetPChannels(),
                               object.GetNChannels());
    auto entry = [](int channels) { return channels < 1 ? 0 : channels; };
    if (object.GetMaxColors() > 0) {
        length += std::snprintf(text + length, sizeof text - size_t(length), "%d,%d",
                                entry(object.GetCChannels(0)), entry(object.GetCChannels(1)));
    }
    length += std::snprintf(text + length, sizeof text - size_t(length), "},{");
    if (object.GetMaxTCoords() > 0) {
        for (int unit = 0; unit < 8; ++unit) {
            length += std::snprintf(text + length, sizeof text - size_t(length),
                                    unit ? ",%d" : "%d", entry(object.GetTChannels(unit)));
        }
    }
    std::snprintf(text + length, sizeof text - size_t(length), "})");
    lua_pushstring(L, text);
    return 1;
}

int Equal(Attributes& object, lua_State* L) {
    Attributes* first = Attributes::FromLua(L, 1);
    Attributes* other = first == &object ? Attributes::FromLua(L, 2) : first;
    if (!other) return luaL_typerror(L, 1, CLASS_NAME);
    lua_pushboolean(L, object == *other ? 1 : 0);
    return 1;
}

// The method table, in the class's order.
constexpr AttributesMethodEntry METHODS[] = {
    {"__tostring", &ToString},
    {"__eq", &Equal},
    {"SetPChannels", &SetPChannels},
    {"SetNChannels", &SetNChannels},
    {"SetCChannels", &SetCChannels},
    {"SetTChannels", &SetTChannels},
    {"GetChannelQuantity", &GetChannelQuantity},
    {"GetPChannels", &GetPChannels},
    {"HasPosition", &HasPosition},
    {"GetNChannels", &GetNChannels},
    {"HasNormal", &HasNormal},
    {"GetMaxColors", &GetMaxColors},
    {"GetCChannels", &GetCChannels},
    {"HasColor", &HasColor},
    {"GetMaxTCoords", &GetMaxTCoords},
    {"GetTChannels", &GetTChannels},
    {"HasTCoord", &HasTCoord},
    {nullptr, nullptr},
};

const AttributesMethodEntry* EntryOf(lua_State* L) {
    return static_cast<const AttributesMethodEntry*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int MethodThunk(lua_State* L) {
    const AttributesMethodEntry* entry = EntryOf(L);
    Attributes* object = Attributes::FromLua(L, 1);
    if (!object) return luaL_typerror(L, 1, CLASS_NAME);
    lua_remove(L, 1);
    return entry->function(*object, L);
}

int MetamethodThunk(lua_State* L) {
    const AttributesMethodEntry* entry = EntryOf(L);
    int position = 1;
    Attributes* object = Attributes::FromLua(L, 1);
    if (!object) {
        object = Attributes::FromLua(L, 2);
        position = 2;
    }
    if (!object) return RefuseInstances(L, CLASS_NAME, entry->name);
    lua_pushinteger(L, position);
    return entry->function(*object, L);
}

// ---- Class table and instance metamethods ---------------------------------------------

// The default concatenation: an instance or the class table with a string or number.
int Concat(lua_State* L) {
    Attributes** first = BoxAt(L, 1);
    Attributes** second = first ? nullptr : BoxAt(L, 2);
    Attributes** box = first ? first : second;
    return ConcatBoxes(L, CLASS_NAME,
                       first    ? 1
                       : second ? 2
                                : 0,
                       box ? *box : nullptr, ClassConcatenation::StringOnRight);
}

// QOR.Attributes(...): the class table is argument 1.
int Construct(lua_State* L) {
    lua_remove(L, 1);
    const int arguments = lua_gettop(L);
    Attributes* object = nullptr;
    if (arguments == 0) {
        object = new Attributes;
    } else if (arguments == 4 && lua_isnumber(L, 1) && lua_isnumber(L, 2) && lua_istable(L, 3) &&
               lua_istable(L, 4)) {
        object = new Attributes;
        object->SetPChannels(ScriptToInt(L, 1));
        object->SetNChannels(ScriptToInt(L, 2));
        for (int i = 1; i <= 2; ++i) {
            lua_rawgeti(L, 3, i);
            const int channels = ScriptToInt(L, -1);
            lua_pop(L, 1);
            if (channels != 0) object->SetCChannels(i - 1, channels);
        }
        for (int i = 1; i <= 8; ++i) {
            lua_rawgeti(L, 4, i);
            const int channels = ScriptToInt(L, -1);
            lua_pop(L, 1);
            if (channels != 0) object->SetTChannels(i - 1, channels);
        }
    } else {
        return ScriptErrorf(L,
                            "Invalid call to Attributes(%d parameters): either Attributes() or "
                            "Attributes(pchan,nchan,{cchan0,cchan1},{tchan0,...,tchan7})",
                            arguments);
    }
    VirtualMachine* machine = VirtualMachine::FromState(L);
    if (!machine || !object->PushToLua(machine, true)) {
        delete object;
        lua_pushnil(L);
    }
    return 1;
}

// "__gc": forgets the box; an owned object dies with it.
int Collect(lua_State* L) {
    Attributes** box = BoxAt(L, 1);
    if (!box || !*box) return 0;
    Attributes* object = *box;
    *box = nullptr;
    AttributesBinding::Collected(*object, box);
    return 0;
}

bool RegisterSlot(VirtualMachine* machine) { return Attributes::RegisterClass(machine) != 0; }

[[maybe_unused]] const bool g_slotFilled =
    VirtualMachine::SetClassRegistration(CLASS_NAME, &RegisterSlot);

}  // namespace

int Attributes::RegisterClass(VirtualMachine* machine) {
    if (!machine || !machine->GetState()) return 0;
    lua_State* L = machine->GetState();
    const int top = lua_gettop(L);
    const int ns = GetNamespaceTable(L);
    lua_getfield(L, ns, CLASS_NAME);
    if (lua_istable(L, -1)) {
        lua_settop(L, top);
        return 1;
    }
    lua_pop(L, 1);

    // Class table with its weak table of script values.
    lua_newtable(L);
    const int classTable = lua_gettop(L);
    lua_pushstring(L, CLASS_NAME);
    lua_setfield(L, classTable, "__class");
    lua_newtable(L);
    MakeWeakTable(L, lua_gettop(L));
    lua_setfield(L, classTable, OBJECTS);

    // Its metatable: printing, concatenation and the constructor.
    SetClassTableMetatable(L, classTable, CLASS_NAME, &Concat, &Construct);

    // Registry metatable of the instances: metamethods there, methods in the class table.
    luaL_newmetatable(L, CLASS_NAME);
    const int meta = lua_gettop(L);
    for (const AttributesMethodEntry* entry = METHODS; entry->name; ++entry) {
        SetMethodClosure(L, entry->name, entry, classTable, meta, &MethodThunk, &MetamethodThunk);
    }
    SetBoxMetatableDefaults(L, meta, classTable, &Concat, &Collect);

    lua_pushvalue(L, classTable);
    lua_setfield(L, ns, CLASS_NAME);
    lua_settop(L, top);
    return 1;
}

Attributes* Attributes::FromLua(lua_State* L, int index) {
    Attributes** box = BoxAt(L, index);
    return box ? *box : nullptr;
}

int Attributes::PushToLua(VirtualMachine* machine, bool owned) {
    if (!VirtualMachine::IsValid(machine) || !machine->GetState()) return 0;
    lua_State* L = machine->GetState();
    // A value in another machine that is still alive is emptied first: one object, one box.
    if (m_pushed && m_machine != machine) {
        const bool keepOwned = m_owned;
        ResetScriptState();
        m_owned = keepOwned;
    }
    const int objects = PushObjectsTable(L);
    if (!objects) return 0;
    if (m_pushed) {
        lua_pushlightuserdata(L, this);
        lua_rawget(L, objects);
        if (lua_isuserdata(L, -1) && FromLua(L, -1) == this) {
            lua_remove(L, objects);
            return lua_gettop(L);
        }
        lua_pop(L, 1);
    }
    auto** box = static_cast<Attributes**>(lua_newuserdata(L, sizeof(Attributes*)));
    *box = this;
    luaL_getmetatable(L, CLASS_NAME);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, this);
    lua_pushvalue(L, -2);
    lua_rawset(L, objects);
    lua_remove(L, objects);

    // A re-created value keeps the ownership the object had.
    if (!m_pushed) m_owned = owned;
    m_pushed = true;
    m_box = box;
    m_machine = machine;
    return lua_gettop(L);
}

void Attributes::ResetScriptState() {
    if (m_pushed && VirtualMachine::IsValid(m_machine) && m_machine->GetState()) {
        lua_State* L = m_machine->GetState();
        const int top = lua_gettop(L);
        if (const int objects = PushObjectsTable(L)) {
            lua_pushlightuserdata(L, this);
            lua_rawget(L, objects);
            if (Attributes** box = BoxAt(L, -1)) *box = nullptr;
            lua_pop(L, 1);
            lua_pushlightuserdata(L, this);
            lua_pushnil(L);
            lua_rawset(L, objects);
        }
        lua_settop(L, top);
    }
    // A box still alive (its __gc has not run) must not point here any more.
    if (m_box) *m_box = nullptr;
    m_pushed = false;
    m_owned = false;
    m_box = nullptr;
    m_machine = nullptr;
}

}  // namespace QOR
