// The binding machinery shared by every engine script class: registration, boxes, the
// method and metamethod closures, indexing, collection and the release of a dying object's
// boxes.
//
// Every box ever made is also listed here (object -> box slot, machine, ownership) until
// it is collected. The object's own binding fields name one machine, but a box can outlive
// its entry in QOR.__objects (a script variable keeps it after Reset) and an object can be
// pushed into several machines; when the object dies, every listed box is emptied, so no
// box anywhere keeps the address of a dead object.
#include "scripting/ObjectScript.h"
#include "object/QualifiedName.h"

#include <atomic>
#include <cstring>

#include "math/ColorRGB.h"
#include "math/ColorRGBA.h"
#include "math/script/ColorScript.h"
#include "math/script/ScriptBinding.h"
#include "scripting/ScriptBox.h"
#include "scripting/ScriptBoxList.h"
#include "scripting/ScriptCalls.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

// Built on first use and never destroyed, so that objects and machines with static
// storage can still be released at exit.
ScriptBoxList<Object>& Boxes() {
    static auto* boxes = new ScriptBoxList<Object>;
    return *boxes;
}

std::map<std::string, const ObjectScript*>& ScriptClasses() {
    static auto* classes = new std::map<std::string, const ObjectScript*>;
    return *classes;
}

// Whether the value at the index is a box made by this binding (a full userdata of one
// object pointer whose metatable is listed in QOR.__classes, or has the metatable of a
// known class). Only then is its block read as an object pointer.
Object** BoxSlot(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(Object*)) {
        return nullptr;
    }
    return static_cast<Object**>(lua_touserdata(L, index));
}

// Pushes QOR.__classes of the state's globals and answers its index, or 0 (nothing pushed).
int GlobalClassesTable(lua_State* L) {
    lua_getglobal(L, "QOR");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    lua_getfield(L, -1, "__classes");
    lua_replace(L, -2);
    return lua_gettop(L);
}

// Calls from scripts into engine objects (ScriptCalls.h).
std::atomic<uint64_t> g_callSerial{0};

void CountCall() { g_callSerial.fetch_add(1, std::memory_order_relaxed); }

// Upvalues of the closures: 1 the method-table entry, 2 the class.
const ObjectMethod* EntryOf(lua_State* L) {
    return static_cast<const ObjectMethod*>(lua_touserdata(L, lua_upvalueindex(1)));
}
const ObjectScript* ClassOf(lua_State* L, int upvalue) {
    return static_cast<const ObjectScript*>(lua_touserdata(L, lua_upvalueindex(upvalue)));
}

// Indexing a dead box: the class table still answers method names (whose closures then
// raise the bad-self error, as for classes without their own "__index"); nothing else.
// -1 when the value at 1 is not a dead box.
int DeadBoxIndex(lua_State* L) {
    Object** slot = BoxSlot(L, 1);
    if (!slot || *slot || !lua_getmetatable(L, 1)) return -1;
    lua_getfield(L, -1, "__metatable");
    if (!lua_istable(L, -1)) return 0;
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    return 1;
}

int MethodThunk(lua_State* L) {
    CountCall();
    const ObjectMethod* entry = EntryOf(L);
    const ObjectScript* scriptClass = ClassOf(L, 2);
    Object* object = scriptClass->FromLua(L, 1);
    if (!object) return luaL_typerror(L, 1, scriptClass->GetClassName());
    lua_remove(L, 1);
    return entry->function(object, L);
}

int MetamethodThunk(lua_State* L) {
    CountCall();
    const ObjectMethod* entry = EntryOf(L);
    const ObjectScript* scriptClass = ClassOf(L, 2);
    int position = 1;
    Object* object = scriptClass->FromLua(L, 1);
    if (!object) {
        object = scriptClass->FromLua(L, 2);
        position = 2;
    }
    if (!object && std::strcmp(entry->name, "__index") == 0) {
        if (const int results = DeadBoxIndex(L); results >= 0) return results;
    }
    if (!object) return RefuseInstances(L, scriptClass->GetClassName(), entry->name);
    if (std::strcmp(entry->name, "__concat") == 0) lua_pushinteger(L, position);
    return entry->function(object, L);
}

// "__index" and "__newindex" of a class that lists none while a base class does: the
// class's own versions, so that its own properties and methods are found.
int IndexThunk(lua_State* L) {
    CountCall();
    const ObjectScript* scriptClass = ClassOf(L, 1);
    Object* object = scriptClass->FromLua(L, 1);
    if (!object) {
        if (const int results = DeadBoxIndex(L); results >= 0) return results;
        return RefuseInstances(L, scriptClass->GetClassName(), "__index");
    }
    return scriptClass->LuaIndex(object, L);
}
int NewIndexThunk(lua_State* L) {
    CountCall();
    const ObjectScript* scriptClass = ClassOf(L, 1);
    Object* object = scriptClass->FromLua(L, 1);
    if (!object) return RefuseInstances(L, scriptClass->GetClassName(), "__newindex");
    return scriptClass->LuaNewIndex(object, L);
}

// The class name of a value that is not a live instance: a dead box names the class of
// its metatable, a class table its own "__class". Reads raw fields only, so a class's own
// "__index" is not run on a dead box.
std::string ClassNameOf(lua_State* L, int index) {
    const int top = lua_gettop(L);
    std::string name;
    if (lua_type(L, index) == LUA_TUSERDATA) {
        if (lua_getmetatable(L, index)) {
            lua_getfield(L, -1, "__metatable");
            if (lua_istable(L, -1)) {
                lua_getfield(L, -1, "__class");
                if (lua_type(L, -1) == LUA_TSTRING) name = lua_tostring(L, -1);
            }
        }
    } else if (lua_istable(L, index)) {
        lua_getfield(L, index, "__class");
        if (lua_type(L, -1) == LUA_TSTRING) name = lua_tostring(L, -1);
    }
    lua_settop(L, top);
    return name;
}

int LuaTostring(lua_State* L) {
    const ObjectScript* scriptClass = ClassOf(L, 1);
    if (Object* object = scriptClass->FromLua(L, 1)) {
        const std::string text = object->GetQualifiedName(QN_LOG);
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    }
    char text[256];
    std::snprintf(text, sizeof text, "class QOR.%s", ClassNameOf(L, 1).c_str());
    lua_pushstring(L, text);
    return 1;
}

std::string RawText(lua_State* L, int index) {
    size_t length = 0;
    lua_pushvalue(L, index);  // lua_tolstring converts numbers in place: work on a copy
    const char* text = lua_tolstring(L, -1, &length);
    std::string result = text ? std::string(text, length) : std::string();
    lua_pop(L, 1);
    return result;
}

int LuaConcat(lua_State* L) {
    const ObjectScript* scriptClass = ClassOf(L, 1);
    Object* first = scriptClass->FromLua(L, 1);
    Object* second = first ? nullptr : scriptClass->FromLua(L, 2);
    return ConcatBoxes(L, scriptClass->GetClassName(),
                       first    ? 1
                       : second ? 2
                                : 0,
                       first ? first : second, ClassConcatenation::StringOnRight);
}

// "__gc" of every box: forgets the box, and releases the reference an owned box holds.
int LuaGc(lua_State* L) {
    bool owned = false;
    Object* object = Boxes().Collect(BoxSlot(L, 1), owned);
    if (object && owned) object->DecrementReferences();
    return 0;
}

void PushEntryClosure(lua_State* L, lua_CFunction function, const ObjectMethod* entry,
                      const ObjectScript* scriptClass) {
    lua_pushlightuserdata(L, const_cast<ObjectMethod*>(entry));
    lua_pushlightuserdata(L, const_cast<ObjectScript*>(scriptClass));
    lua_pushcclosure(L, function, 2);
}

void PushClassClosure(lua_State* L, lua_CFunction function, const ObjectScript* scriptClass) {
    lua_pushlightuserdata(L, const_cast<ObjectScript*>(scriptClass));
    lua_pushcclosure(L, function, 1);
}

bool IsEnd(const ObjectMethod& entry) { return !entry.name || !entry.name[0] || !entry.function; }

bool ListsMetamethod(const ObjectScript* scriptClass, const ObjectMethod* methods,
                     const char* name);

// ---- Hooks of Object -----------------------------------------------------------------

int PushHook(Object& object, VirtualMachine* machine, bool owned, const char* className) {
    const ObjectScript* scriptClass = ObjectScript::Find(className);
    return (scriptClass ? *scriptClass : ObjectScript::OBJECT).PushToLua(object, machine, owned);
}

bool DestroyHook(Object& object) {
    Object::ScriptBinding& binding = object.Binding();
    // Empty every box of the object in every machine, whatever the fields say.
    Boxes().Release(&object, [&object, &binding](Object** slot, VirtualMachine* machine) {
        if (machine == binding.Machine || !VirtualMachine::IsValid(machine)) return;
        lua_State* L = machine->GetState();
        if (!L) return;
        const int top = lua_gettop(L);
        const int objects = machine->GetObjectsTable();
        if (objects && lua_istable(L, objects)) {
            lua_pushnumber(L, object.GetID());
            lua_rawget(L, objects);
            if (lua_touserdata(L, -1) == slot) {
                lua_pushnumber(L, object.GetID());
                lua_pushnil(L);
                lua_rawset(L, objects);
            }
        }
        lua_settop(L, top);
    });

    if (!binding.Pushed) return true;
    VirtualMachine* machine = binding.Machine;
    if (!VirtualMachine::IsValid(machine)) return true;
    lua_State* L = machine->GetState();
    if (!L) {
        VirtualMachine::Print("%s:Destroy has no Lua state!",
                              object.GetQualifiedName(QN_LOG).c_str());
        return false;
    }
    const int top = lua_gettop(L);
    const int objects = machine->GetObjectsTable();
    if (!objects) {
        VirtualMachine::Print("%s:Destroy has no objects table!",
                              object.GetQualifiedName(QN_LOG).c_str());
        return false;
    }
    if (!lua_istable(L, objects)) {
        VirtualMachine::Print("%s:Destroy has invalid objects table (%s)!",
                              object.GetQualifiedName(QN_LOG).c_str(), ScriptTypeName(L, objects));
        lua_settop(L, top);
        return false;
    }
    lua_pushnumber(L, object.GetID());
    lua_rawget(L, objects);
    if (Object** slot = BoxSlot(L, -1); slot && *slot == &object) *slot = nullptr;
    if (binding.Box) *binding.Box = nullptr;
    lua_pushnumber(L, object.GetID());
    lua_pushnil(L);
    lua_rawset(L, objects);
    lua_settop(L, top);
    binding = Object::ScriptBinding{};
    return true;
}

[[maybe_unused]] const bool g_hooksInstalled = [] {
    Object::SetScriptHooks(Object::ScriptHooks{&PushHook, &DestroyHook});
    return true;
}();

}  // namespace

// ---- HashName ---------------------------------------------------------------------------

uint32_t HashName(const char* text) {
    if (!text) return 0;
    uint32_t sum = 0;
    uint32_t weight = 1;
    uint32_t length = 0;
    for (const char* c = text; *c; ++c, ++length) {
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c))) * weight;
        if (length < 9) weight *= 10;
    }
    const uint32_t withLength = sum + length;
    return withLength < sum ? withLength : sum;
}

// ---- ObjectScript -----------------------------------------------------------------------

ObjectScript::ObjectScript(const RuntimeType& type, const ObjectScript* base,
                           const ObjectMethod* methods, const ObjectConstant* constants,
                           const ClassFunction* functions)
    : m_type(type),
      m_base(base),
      m_methods(methods),
      m_constants(constants),
      m_functions(functions) {
    for (const ObjectMethod* entry = m_methods; entry && !IsEnd(*entry); ++entry) {
        if (entry->name[0] == '_' && entry->name[1] != '_') {
            m_properties.emplace(HashName(entry->name), entry);  // the first entry stays
        }
    }
    ScriptClasses().emplace(GetClassName(), this);
}

const ObjectScript* ObjectScript::Find(const char* className) {
    if (!className) return nullptr;
    const auto& classes = ScriptClasses();
    const auto found = classes.find(className);
    return found == classes.end() ? nullptr : found->second;
}

namespace {

bool ListsMetamethod(const ObjectScript* scriptClass, const ObjectMethod* methods,
                     const char* name) {
    (void)scriptClass;
    for (const ObjectMethod* entry = methods; entry && !IsEnd(*entry); ++entry) {
        if (std::strcmp(entry->name, name) == 0) return true;
    }
    return false;
}

}  // namespace

int ObjectScript::GetClassTable(VirtualMachine* machine) const {
    if (!VirtualMachine::IsValid(machine)) return 0;
    lua_State* L = machine->GetState();
    const int index = machine->GetNamespaceTable();
    lua_getfield(L, index, GetClassName());
    lua_replace(L, index);
    return lua_istable(L, index) ? index : 0;
}

uint64_t GetScriptCallSerial() { return g_callSerial.load(std::memory_order_relaxed); }

bool ObjectScript::RegisterClass(VirtualMachine* machine) const {
    if (!VirtualMachine::IsValid(machine) || !machine->GetState()) return false;
    lua_State* L = machine->GetState();
    const int top = lua_gettop(L);
    const int namespaceTable = machine->GetNamespaceTable();
    if (!namespaceTable) return false;
    const char* name = GetClassName();
    lua_getfield(L, namespaceTable, name);
    if (lua_istable(L, -1)) {
        lua_settop(L, top);
        return true;
    }
    lua_pop(L, 1);

    lua_newtable(L);
    const int classTable = lua_gettop(L);
    lua_pushvalue(L, classTable);
    lua_setfield(L, namespaceTable, name);

    luaL_newmetatable(L, name);
    const int metatable = lua_gettop(L);
    if (const int classes = machine->GetClassesTable()) {
        if (lua_istable(L, classes)) {
            lua_pushvalue(L, metatable);
            lua_pushlightuserdata(L, const_cast<RuntimeType*>(&m_type));
            lua_rawset(L, classes);
        }
        lua_pop(L, 1);
    }

    bool hasIndex = false, hasNewIndex = false, hasTostring = false, hasConcat = false;
    for (const ObjectMethod* entry = m_methods; entry && !IsEnd(*entry); ++entry) {
        const char* entryName = entry->name;
        if (entryName[0] == '_' && entryName[1] == '_') {
            // The collector belongs to the binding: it keeps the list of boxes right.
            if (std::strcmp(entryName, "__gc") == 0) continue;
            hasIndex |= std::strcmp(entryName, "__index") == 0;
            hasNewIndex |= std::strcmp(entryName, "__newindex") == 0;
            hasTostring |= std::strcmp(entryName, "__tostring") == 0;
            hasConcat |= std::strcmp(entryName, "__concat") == 0;
            PushEntryClosure(L, &MetamethodThunk, entry, this);
            lua_setfield(L, metatable, entryName);
        } else {
            PushEntryClosure(L, &MethodThunk, entry, this);
            lua_setfield(L, classTable, entryName);
        }
    }

    lua_pushvalue(L, classTable);
    lua_setfield(L, metatable, "__metatable");
    // A class inherits the indexing of a base class that has its own: with this class's
    // properties and class table.
    bool baseIndex = false, baseNewIndex = false;
    for (const ObjectScript* base = m_base; base; base = base->m_base) {
        baseIndex |= ListsMetamethod(base, base->m_methods, "__index");
        baseNewIndex |= ListsMetamethod(base, base->m_methods, "__newindex");
    }
    if (!hasIndex) {
        if (baseIndex)
            PushClassClosure(L, &IndexThunk, this);
        else
            lua_pushvalue(L, classTable);
        lua_setfield(L, metatable, "__index");
    }
    if (!hasNewIndex && baseNewIndex) {
        PushClassClosure(L, &NewIndexThunk, this);
        lua_setfield(L, metatable, "__newindex");
    }
    if (!hasTostring) {
        PushClassClosure(L, &LuaTostring, this);
        lua_setfield(L, metatable, "__tostring");
    }
    if (!hasConcat) {
        PushClassClosure(L, &LuaConcat, this);
        lua_setfield(L, metatable, "__concat");
    }
    lua_pushstring(L, name);
    lua_setfield(L, classTable, "__class");
    lua_pushlightuserdata(L, const_cast<RuntimeType*>(&m_type));
    lua_setfield(L, classTable, "__type");
    lua_pushcfunction(L, &LuaGc);
    lua_setfield(L, metatable, "__gc");

    if (m_base) {
        // The statics: constants, class functions, and the link to the base class.
        for (const ObjectConstant* constant = m_constants;
             constant && constant->name && constant->name[0] && constant->value != -2; ++constant) {
            lua_pushstring(L, constant->name);
            lua_pushinteger(L, constant->value);
            lua_rawset(L, classTable);
        }
        lua_newtable(L);
        const int classMetamethods = lua_gettop(L);
        bool anyMetamethod = false;
        for (const ClassFunction* function = m_functions;
             function && function->function && function->name && function->name[0]; ++function) {
            const bool meta = function->name[0] == '_' && function->name[1] == '_';
            anyMetamethod |= meta;
            lua_pushstring(L, function->name);
            lua_pushcfunction(L, function->function);
            lua_rawset(L, meta ? classMetamethods : classTable);
        }
        // A base with its own "__index" has an instance metamethod there, which cannot
        // look up a class table: the class table then needs a metatable of its own too.
        if (anyMetamethod || baseIndex) {
            // Class tables print and concatenate as classes, as without class metamethods.
            lua_getfield(L, classMetamethods, "__tostring");
            if (lua_isnil(L, -1)) {
                PushClassClosure(L, &LuaTostring, this);
                lua_setfield(L, classMetamethods, "__tostring");
            }
            lua_pop(L, 1);
            lua_getfield(L, classMetamethods, "__concat");
            if (lua_isnil(L, -1)) {
                PushClassClosure(L, &LuaConcat, this);
                lua_setfield(L, classMetamethods, "__concat");
            }
            lua_pop(L, 1);
            if (m_base->GetClassTable(machine)) {
                lua_setfield(L, classMetamethods, "__index");
                lua_pushvalue(L, classMetamethods);
                lua_setmetatable(L, classTable);
            } else {
                lua_pop(L, 1);
            }
        } else {
            luaL_getmetatable(L, m_base->GetClassName());
            if (lua_istable(L, -1))
                lua_setmetatable(L, classTable);
            else
                lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
    return true;
}

int ObjectScript::PushToLua(Object& object, VirtualMachine* machine, bool owned) const {
    if (!VirtualMachine::IsValid(machine) || !machine->GetState()) return 0;
    lua_State* L = machine->GetState();
    const int objects = machine->GetObjectsTable();
    if (!objects) return 0;
    if (!lua_istable(L, objects)) {
        lua_pop(L, 1);
        return 0;
    }
    Object::ScriptBinding& binding = object.Binding();
    const lua_Number id = object.GetID();
    if (binding.Pushed) {
        lua_pushnumber(L, id);
        lua_rawget(L, objects);
        if (Object** slot = BoxSlot(L, -1); slot && *slot == &object) {
            lua_replace(L, objects);
            return objects;
        }
        // Removed by Reset, or the box lives in another machine: a new box here, owned as
        // the first one was.
        lua_pop(L, 2);
        binding.Pushed = false;
        return PushToLua(object, machine, binding.Owned);
    }
    if (!object.OnPushToLua(machine, machine != binding.Machine)) {
        lua_pop(L, 1);
        return 0;
    }

    auto* slot = static_cast<Object**>(lua_newuserdata(L, sizeof(Object*)));
    *slot = &object;
    binding.Box = slot;
    binding.Machine = machine;
    binding.Pushed = true;
    binding.Owned = owned;
    if (owned) object.IncrementReferences();
    Boxes().Add(&object, slot, machine, owned);

    lua_newtable(L);
    lua_setfenv(L, -2);
    // The class's metatable; a class not registered in this machine boxes as its nearest
    // registered base.
    for (const ObjectScript* scriptClass = this; scriptClass; scriptClass = scriptClass->m_base) {
        luaL_getmetatable(L, scriptClass->GetClassName());
        if (lua_istable(L, -1)) {
            lua_setmetatable(L, -2);
            break;
        }
        lua_pop(L, 1);
    }
    lua_pushnumber(L, id);
    lua_pushvalue(L, -2);
    lua_rawset(L, objects);
    lua_replace(L, objects);
    return objects;
}

Object* ObjectScript::FromLua(lua_State* L, int index) const {
    Object** slot = BoxSlot(L, index);
    if (!slot) return nullptr;
    const int top = lua_gettop(L);
    if (index < 0) index = top + 1 + index;
    if (!lua_getmetatable(L, index)) return nullptr;
    const int metatable = lua_gettop(L);
    bool isBox = false;
    luaL_getmetatable(L, GetClassName());
    if (lua_rawequal(L, -1, metatable)) {
        isBox = true;
    } else {
        // A box of another class: derived classes are found through QOR.__classes (of the
        // machine, or of the globals when the state is a coroutine the map does not know).
        VirtualMachine* machine = VirtualMachine::FromState(L);
        const int classes = machine ? machine->GetClassesTable() : GlobalClassesTable(L);
        if (classes && lua_istable(L, classes)) {
            lua_pushvalue(L, metatable);
            lua_rawget(L, classes);
            isBox = lua_type(L, -1) == LUA_TLIGHTUSERDATA;
        }
    }
    lua_settop(L, top);
    Object* object = isBox ? *slot : nullptr;
    return object && object->IsDerived(m_type) ? object : nullptr;
}

const ObjectMethod* ObjectScript::FindScriptProperty(const char* text, const char* name) const {
    char buffer[32];
    const char* key = name;
    if (!key) {
        if (!text) return nullptr;
        const size_t length = std::strlen(text);
        if (length >= sizeof buffer - 1) return nullptr;
        buffer[0] = '_';
        std::memcpy(buffer + 1, text, length + 1);
        key = buffer;
    }
    const uint32_t hash = HashName(key);
    for (const ObjectScript* scriptClass = this; scriptClass; scriptClass = scriptClass->m_base) {
        const auto found = scriptClass->m_properties.find(hash);
        // Names are compared too: two names with one hash are different properties.
        if (found != scriptClass->m_properties.end() &&
            std::strcmp(found->second->name, key) == 0) {
            return found->second;
        }
    }
    return nullptr;
}

int ObjectScript::LuaIndex(Object* object, lua_State* L) const {
    // (box, key)
    const int keyType = lua_type(L, 2);
    if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER) {
        lua_getfenv(L, 1);
        if (!lua_istable(L, -1)) return 0;
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        return lua_isnil(L, -1) ? 0 : 1;
    }
    const std::string name = RawText(L, 2);
    if (name.empty()) return ScriptErrorf(L, "%s indexing receives invalid string", GetClassName());

    const int events = object->FindScriptEvent(L, name.c_str());
    if (events > 0) return events;
    if (events < 0) return 0;

    const int top = lua_gettop(L);
    lua_getfenv(L, 1);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) return 1;
    }
    lua_settop(L, top);

    if (const ObjectMethod* property = FindScriptProperty(name.c_str())) {
        lua_settop(L, 0);
        return property->function(object, L);
    }

    // The class table is the box's "__metatable": the table of this class.
    if (lua_getmetatable(L, 1)) {
        lua_getfield(L, -1, "__metatable");
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_gettable(L, -2);
            if (!lua_isnil(L, -1)) return 1;
        }
    }
    lua_settop(L, top);
    return object->FindScriptField(L, name.c_str());
}

int ObjectScript::LuaNewIndex(Object* object, lua_State* L) const {
    // (box, key, value)
    lua_settop(L, 3);
    const int keyType = lua_type(L, 2);
    if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER) {
        lua_getfenv(L, 1);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, 2);
            lua_pushvalue(L, 3);
            lua_rawset(L, -3);
        }
        lua_settop(L, 3);
        return 0;
    }
    const std::string name = RawText(L, 2);
    if (name.empty())
        return ScriptErrorf(L, "%s new indexing receives invalid string", GetClassName());
    if (object->CanSetScriptField(L, name.c_str()) == 0) return 0;
    if (const ObjectMethod* property = FindScriptProperty(name.c_str())) {
        lua_remove(L, 1);
        lua_remove(L, 1);
        return property->function(object, L);
    }
    lua_getfenv(L, 1);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_rawset(L, -3);
    }
    lua_settop(L, 3);
    return object->SetScriptEvent(L, name.c_str());
}

// ---- Free helpers -----------------------------------------------------------------------

int PushObject(lua_State* L, Object* object, bool owned) {
    const int top = lua_gettop(L);
    VirtualMachine* machine = VirtualMachine::FromState(L);
    if (!object || !machine || object->PushToLua(machine, owned) == 0) {
        lua_settop(L, top);
        lua_pushnil(L);
        return 1;
    }
    return 1;
}

Object* ObjectFromLua(lua_State* L, int index) { return ObjectScript::OBJECT.FromLua(L, index); }

int ScriptCloneAttributes(lua_State* L) {
    if (lua_type(L, 1) == LUA_TBOOLEAN) {
        Object::SetCloneAttributes(lua_toboolean(L, 1) != 0);
        return 0;
    }
    lua_pushboolean(L, Object::GetCloneAttributes());
    return 1;
}

int RefuseProperty(lua_State* L, const Object& object, const char* property, const char* kind) {
    return ScriptErrorf(L, "%s:%s does not receive a valid %s (%s)",
                        object.GetQualifiedName(QN_LOG).c_str(), property, kind,
                        ScriptTypeName(L, 1));
}

namespace ScriptProperty {

namespace {

// A property over a field of a script value type T (copied in and out).
template <class T>
int ValueProperty(lua_State* L, Object& object, const char* property, const char* kind, T& field) {
    if (lua_gettop(L) == 0) {
        ScriptValue<T>::PushToLua(L, field);
        return 1;
    }
    const T* value = ScriptValue<T>::FromLua(L, 1);
    if (!value) return RefuseProperty(L, object, property, kind);
    field = *value;
    return 0;
}

}  // namespace

int Bool(lua_State* L, Object& object, const char* property, bool& field) {
    if (lua_gettop(L) == 0) {
        lua_pushboolean(L, field);
        return 1;
    }
    if (lua_type(L, 1) != LUA_TBOOLEAN) return RefuseProperty(L, object, property, "boolean");
    field = lua_toboolean(L, 1) != 0;
    return 0;
}

int Integer(lua_State* L, Object& object, const char* property, int32_t& field) {
    if (lua_gettop(L) == 0) {
        lua_pushinteger(L, field);
        return 1;
    }
    if (!IsScriptNumber(L, 1)) return RefuseProperty(L, object, property, "number");
    field = ScriptToInt(L, 1);
    return 0;
}

int Float(lua_State* L, Object& object, const char* property, float& field) {
    if (lua_gettop(L) == 0) {
        lua_pushnumber(L, field);
        return 1;
    }
    if (!IsScriptNumber(L, 1)) return RefuseProperty(L, object, property, "number");
    field = static_cast<float>(lua_tonumber(L, 1));
    return 0;
}

int Text(lua_State* L, Object& object, const char* property, std::string& field) {
    if (lua_gettop(L) == 0) {
        lua_pushlstring(L, field.data(), field.size());
        return 1;
    }
    std::string text;
    if (!ScriptToText(L, 1, text)) return RefuseProperty(L, object, property, "string");
    field = text;
    return 0;
}

int Color(lua_State* L, Object& object, const char* property, ColorRGB& field) {
    return ValueProperty(L, object, property, "ColorRGB", field);
}

int Color(lua_State* L, Object& object, const char* property, ColorRGBA& field) {
    return ValueProperty(L, object, property, "ColorRGBA", field);
}

}  // namespace ScriptProperty

}  // namespace QOR
