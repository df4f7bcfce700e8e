// Registration, dispatch, copies and proxies of the value-type script classes.
#include "math/script/ValueTypeBinding.h"

#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

// The closures hold the bare address of the definition, so a definition must outlive each state it
// is registered in.
const ScriptClassDefinition& DefinitionUpvalue(lua_State* L, int upvalue) {
    return *static_cast<const ScriptClassDefinition*>(lua_touserdata(L, lua_upvalueindex(upvalue)));
}

int Absolute(lua_State* L, int index) {
    // With five values on the stack, -1 becomes 5. Pseudo-indices such as the registry and
    // upvalues lie at or below LUA_REGISTRYINDEX and must stay unchanged, as they are no stack
    // positions.
    return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

// True when the value at the (absolute) index is a full userdata whose metatable is the
// table at metatableIndex.
bool HasMetatable(lua_State* L, int index, int metatableIndex) {
    // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves the
    // stack balanced.
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
    const bool same = lua_rawequal(L, -1, metatableIndex) != 0;
    lua_pop(L, 1);
    return same;
}

// The member name of a nested class: the part of its registry name after the owner's.
const char* MemberName(const ScriptClassDefinition& definition) {
    // The 1 skips the dot: for "Matrix3f.Vector" with the owner "Matrix3f" the offset is 8 + 1,
    // which gives "Vector". The definition must have an owner.
    return definition.name + std::strlen(definition.owner->name) + 1;
}

// Upvalues: 1 the method-table entry, 2 the registry metatable, 3 the registry name.
int MethodThunk(lua_State* L) {
    const auto* entry = static_cast<const ScriptMethod*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The method receives a bare pointer and casts it, so this check is what ensures that the
    // block belongs to the class. It also catches a call with a dot where a colon was meant.
    if (!HasMetatable(L, 1, lua_upvalueindex(2)))
        return luaL_typerror(L, 1, lua_tostring(L, lua_upvalueindex(3)));
    return entry->function(L, lua_touserdata(L, 1), InstanceSide::Left);
}

// Upvalues: 1 the method-table entry, 2 the registry name, 3 the registry metatable.
int MetamethodThunk(lua_State* L) {
    const auto* entry = static_cast<const ScriptMethod*>(lua_touserdata(L, lua_upvalueindex(1)));
    InstanceSide side = InstanceSide::Left;
    // Index 1 is tested first, so when both operands are instances the left one is self and the
    // side stays Left.
    if (!HasMetatable(L, 1, lua_upvalueindex(3))) {
        if (!HasMetatable(L, 2, lua_upvalueindex(3)))
            return ScriptErrorf(L, "Invalid call to QOR.%s.%s: no instance of the class",
                                lua_tostring(L, lua_upvalueindex(2)), entry->name);
        // The instance goes to index 1 and the other operand to index 2.
        lua_pushvalue(L, 2);
        // With operands a and v, the stack goes from a, v, v to a, v and then to v, a. The side
        // records the swap, which operations that depend on order, such as concatenation or
        // less-than, need to undo it.
        lua_remove(L, 2);
        lua_insert(L, 1);
        side = InstanceSide::Right;
    }
    return entry->function(L, lua_touserdata(L, 1), side);
}

// Upvalue 1: the definition.
int DefaultToString(lua_State* L) {
    const ScriptClassDefinition& definition = DefinitionUpvalue(L, 1);
    // Serves both the class table and its instances: an instance shows its address, and anything
    // else is described as the class.
    if (void* block = ScriptValueFromLua(L, 1, definition))
        lua_pushfstring(L, "QOR.%s @ %p", definition.name, block);
    else
        lua_pushfstring(L, "class QOR.%s", definition.name);
    return 1;
}

// Upvalue 1: the definition. The class table's __concat, and an instance's when its class
// has none. Refusals are raised as Lua errors.
int DefaultConcat(lua_State* L) {
    const ScriptClassDefinition& definition = DefinitionUpvalue(L, 1);
    std::string left, right;
    // Instances are looked for on both sides before the plain text cases. In the last two branches
    // neither operand is an instance, so the one that is no text is taken to be the class table.
    if (void* block = ScriptValueFromLua(L, 1, definition)) {
        if (!ScriptToText(L, 2, right))
            return luaL_error(
                L, "Instance of class QOR.%s @ %p can only be concatenated with a string!\n",
                definition.name, block);
        left = ScriptToString(L, 1);
    } else if (void* block2 = ScriptValueFromLua(L, 2, definition)) {
        if (!ScriptToText(L, 1, left))
            return luaL_error(
                L, "Instance of class QOR.%s @ %p can only be concatenated with a string!\n",
                definition.name, block2);
        right = ScriptToString(L, 2);
    } else if (ScriptToText(L, 1, left)) {
        right = ScriptToString(L, 2);
    } else if (ScriptToText(L, 2, right)) {
        left = ScriptToString(L, 1);
    } else {
        return luaL_error(L, "class QOR.%s can only be concatened with strings!\n",
                          definition.name);
    }
    left += right;
    lua_pushlstring(L, left.data(), left.size());
    return 1;
}

// Upvalue 1: the definition. The class table's __call: drops the class table.
int ConstructThunk(lua_State* L) {
    const ScriptClassDefinition& definition = DefinitionUpvalue(L, 1);
    // Lua passes the called table as the first argument. Without the removal, QOR.Vector3f(1,2,3)
    // would reach construct with four values, and its count of parameters would be wrong.
    lua_remove(L, 1);
    return definition.construct(L);
}

// Upvalue 1: the definition.
int FinalizerThunk(lua_State* L) {
    const ScriptClassDefinition& definition = DefinitionUpvalue(L, 1);
    // Only the value's own cleanup happens here; the memory of the block belongs to Lua, which
    // frees it afterwards.
    if (lua_type(L, 1) == LUA_TUSERDATA && definition.destroy)
        definition.destroy(lua_touserdata(L, 1));
    return 0;
}

void PushDefinitionClosure(lua_State* L, const ScriptClassDefinition& definition, lua_CFunction f) {
    lua_pushlightuserdata(L, const_cast<ScriptClassDefinition*>(&definition));
    lua_pushcclosure(L, f, 1);
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The order in which a state receives the value types; each nested class follows its owner.
const char* const REGISTRATION_ORDER[] = {"ColorRGB",
                                          "ColorRGBA",
                                          "Rectangle",
                                          "Vector2f",
                                          "Vector2d",
                                          "Vector3f",
                                          "Vector3d",
                                          "Vector4f",
                                          "Vector4d",
                                          "Matrix2f",
                                          "Matrix2f.Vector",
                                          "Matrix2d",
                                          "Matrix2d.Vector",
                                          "Matrix3f",
                                          "Matrix3f.Vector",
                                          "Matrix3d",
                                          "Matrix3d.Vector",
                                          "Matrix4f",
                                          "Matrix4f.Vector",
                                          "Matrix4d",
                                          "Matrix4d.Vector",
                                          "Quaternionf",
                                          "Quaterniond",
                                          "Triangle3f",
                                          "Triangle3f.Vertices",
                                          "Triangle3d",
                                          "Triangle3d.Vertices",
                                          "Plane3f",
                                          "Plane3d",
                                          "Box3f",
                                          "Box3f.AxisExtent",
                                          "Box3d",
                                          "Box3d.AxisExtent",
                                          "Sphere3f",
                                          "Sphere3d",
                                          "Ray3f",
                                          "Ray3d",
                                          "Segment3f",
                                          "Segment3d",
                                          "Line3f",
                                          "Line3d",
                                          "BSplineVolumef",
                                          "BSplineVolumed"};

std::vector<const ScriptClassDefinition*>& ValueTypeList() {
    // A local static is created on first use, so the static initialisers of other source files can
    // add to the list whatever order they run in.
    static std::vector<const ScriptClassDefinition*> list;
    return list;
}

}  // namespace

bool RegisterScriptClass(lua_State* L, const ScriptClassDefinition& definition) {
    const int top = lua_gettop(L);
    // The owner's class table holds the nested one, so it must exist before the lookup below. For
    // an owner that is already registered, this returns early.
    if (definition.owner) RegisterScriptClass(L, *definition.owner);
    int parent = GetNamespaceTable(L);
    const char* field = definition.name;
    if (definition.owner) {
        lua_getfield(L, parent, definition.owner->name);
        parent = lua_gettop(L);
        field = MemberName(definition);
    }
    lua_getfield(L, parent, field);
    if (lua_istable(L, -1)) {
        lua_settop(L, top);
        return true;
    }
    lua_pop(L, 1);

    lua_newtable(L);
    const int classTable = lua_gettop(L);
    // The class table is stored before it is filled. A nested call for the same class, which
    // addConstants can cause, then finds it and returns instead of registering without end.
    lua_pushvalue(L, classTable);
    lua_setfield(L, parent, field);
    // This metatable belongs to the class table, not to the instances. Nested classes get none, so
    // scripts cannot call them to construct a value.
    if (!definition.owner) {
        lua_newtable(L);
        PushDefinitionClosure(L, definition, &DefaultToString);
        lua_setfield(L, -2, "__tostring");
        PushDefinitionClosure(L, definition, &DefaultConcat);
        lua_setfield(L, -2, "__concat");
        if (definition.construct) {
            PushDefinitionClosure(L, definition, &ConstructThunk);
            lua_setfield(L, -2, "__call");
        }
        lua_setmetatable(L, classTable);
    }

    // The registry key is the full name, dot included, and ScriptValueFromLua uses the same key to
    // recognise instances. Two classes with one name would share a metatable.
    luaL_newmetatable(L, definition.name);
    const int metatable = lua_gettop(L);
    bool hasIndex = false, hasToString = false, hasConcat = false;
    for (const ScriptMethod* entry = definition.methods;
         entry && entry->name && entry->name[0] && entry->function; ++entry) {
        // The closure keeps the address of the entry, so the method table must stay in place as
        // long as the state lives.
        lua_pushlightuserdata(L, const_cast<ScriptMethod*>(entry));
        // Names with two leading underscores go to the instances' metatable, where Lua looks for
        // them; other names go to the class table as methods.
        if (StartsWith(entry->name, "__")) {
            hasIndex = hasIndex || std::strcmp(entry->name, "__index") == 0;
            hasToString = hasToString || std::strcmp(entry->name, "__tostring") == 0;
            hasConcat = hasConcat || std::strcmp(entry->name, "__concat") == 0;
            // The name goes before the metatable here and after it in the other branch, because
            // the two thunks read their upvalues in different orders.
            lua_pushstring(L, definition.name);
            lua_pushvalue(L, metatable);
            lua_pushcclosure(L, &MetamethodThunk, 3);
            lua_setfield(L, metatable, entry->name);
        } else {
            lua_pushvalue(L, metatable);
            lua_pushstring(L, definition.name);
            lua_pushcclosure(L, &MethodThunk, 3);
            lua_setfield(L, classTable, entry->name);
        }
    }
    // With this field, getmetatable in a script returns the class table instead of the real
    // metatable, and setmetatable refuses to replace it.
    lua_pushvalue(L, classTable);
    lua_setfield(L, metatable, "__metatable");
    // Without an __index of its own, an instance finds its methods directly in the class table. A
    // class that brings one must do that lookup itself, as ComponentScript::Index does through
    // IndexClassTable.
    if (!hasIndex) {
        lua_pushvalue(L, classTable);
        lua_setfield(L, metatable, "__index");
    }
    if (!hasToString) {
        PushDefinitionClosure(L, definition, &DefaultToString);
        lua_setfield(L, metatable, "__tostring");
    }
    if (!hasConcat && !definition.owner) {
        PushDefinitionClosure(L, definition, &DefaultConcat);
        lua_setfield(L, metatable, "__concat");
    }
    if (definition.destroy) {
        PushDefinitionClosure(L, definition, &FinalizerThunk);
        lua_setfield(L, metatable, "__gc");
    }
    // Comes last because a constant may be an instance of this very class: pushing it needs the
    // finished metatable.
    if (definition.addConstants) definition.addConstants(L, classTable);
    lua_settop(L, top);
    return true;
}

void* ScriptValueFromLua(lua_State* L, int index, const ScriptClassDefinition& definition) {
    return ScriptValueFromLua(L, index, definition.name);
}

void* ScriptValueFromLua(lua_State* L, int index, const char* registryName) {
    // Made absolute before the metatables are pushed, since a relative index would then point at
    // one of them.
    index = Absolute(L, index);
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
    luaL_getmetatable(L, registryName);
    // For a class that is not registered in this state the registry gives nil, which equals no
    // metatable, so the answer is null.
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same ? lua_touserdata(L, index) : nullptr;
}

void* CheckScriptValue(lua_State* L, int index, const ScriptClassDefinition& definition) {
    void* block = ScriptValueFromLua(L, index, definition);
    // luaL_typerror raises a Lua error and does not return, so callers can use the block without a
    // null test.
    if (!block) luaL_typerror(L, index, definition.name);
    return block;
}

int PushScriptValue(lua_State* L, const ScriptClassDefinition& definition, const void* value) {
    // Registers on demand, so a value can be pushed before a script has touched its class, and the
    // metatable set below exists.
    RegisterScriptClass(L, definition);
    void* block = lua_newuserdata(L, definition.size);
    // Without a copy function the value is copied byte by byte, which is right only for types that
    // can be duplicated that way.
    if (definition.copy)
        definition.copy(block, value);
    else
        std::memcpy(block, value, definition.size);
    // Set after the copy, so that the finalizer can never meet a block that holds no value yet.
    // The result is the absolute index of the new userdata, which stays on top.
    luaL_getmetatable(L, definition.name);
    lua_setmetatable(L, -2);
    return lua_gettop(L);
}

int PushScriptProxy(lua_State* L, const ScriptClassDefinition& definition, const void* reference,
                    int ownerIndex) {
    // The pushes below would shift a relative index away from the owner.
    ownerIndex = Absolute(L, ownerIndex);
    const int proxy = PushScriptValue(L, definition, reference);
    // The proxy's environment table holds its owner, so the owner's block outlives every
    // proxy that refers into it.
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, ownerIndex);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, proxy);
    return proxy;
}

int PushClassTable(lua_State* L, const ScriptClassDefinition& definition) {
    const int top = lua_gettop(L);
    const int ns = GetNamespaceTable(L);
    if (definition.owner) {
        lua_getfield(L, ns, definition.owner->name);
        // A missing owner gives nil, so the function leaves one value in each case.
        if (lua_istable(L, -1))
            lua_getfield(L, -1, MemberName(definition));
        else
            lua_pushnil(L);
    } else {
        lua_getfield(L, ns, definition.name);
    }
    // Moves the result to the first slot above the old top; lua_settop then drops the tables used
    // on the way, so the net effect is exactly one pushed value.
    lua_replace(L, top + 1);
    lua_settop(L, top + 1);
    return 1;
}

int IndexClassTable(lua_State* L, const ScriptClassDefinition& definition, int keyIndex) {
    keyIndex = Absolute(L, keyIndex);
    PushClassTable(L, definition);
    // When the class is not registered, the nil stays as the result. Otherwise the raw lookup
    // replaces the table with the entry, or with nil for an unknown name.
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, keyIndex);
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    return 1;
}

int ConcatInstanceText(lua_State* L, const std::string& instanceText, InstanceSide side,
                       const char* message) {
    std::string other;
    // The other operand is at index 2 on either side, because MetamethodThunk has moved the
    // instance to index 1. The message needs one %s for the type name.
    if (!ScriptToText(L, 2, other)) return ScriptErrorf(L, message, ScriptTypeName(L, 2));
    const std::string result =
        side == InstanceSide::Left ? instanceText + other : other + instanceText;
    lua_pushlstring(L, result.data(), result.size());
    return 1;
}

bool AddValueType(const ScriptClassDefinition& definition) {
    std::vector<const ScriptClassDefinition*>& list = ValueTypeList();
    // Compares addresses, not names, so adding the same definition twice has no effect.
    for (const ScriptClassDefinition* known : list)
        if (known == &definition) return true;
    list.push_back(&definition);
    return true;
}

void RegisterValueTypes(lua_State* L) {
    // Works in two passes: first the names of REGISTRATION_ORDER, then the rest in the order they
    // were added. The marks keep a class from being handled twice, and an ordered name without a
    // definition in the list is skipped.
    const std::vector<const ScriptClassDefinition*>& list = ValueTypeList();
    std::vector<bool> done(list.size(), false);
    for (const char* name : REGISTRATION_ORDER)
        for (size_t i = 0; i < list.size(); ++i)
            if (!done[i] && std::strcmp(list[i]->name, name) == 0) {
                RegisterScriptClass(L, *list[i]);
                done[i] = true;
            }
    for (size_t i = 0; i < list.size(); ++i)
        if (!done[i]) RegisterScriptClass(L, *list[i]);
}

namespace Detail {

void SetConstant(lua_State* L, int classTable, const char* name,
                 const ScriptClassDefinition& definition, const void* value) {
    // The constant is a new userdata holding a copy of the value, and lua_setfield pops it, so the
    // stack ends as it began.
    PushScriptValue(L, definition, value);
    lua_setfield(L, classTable, name);
}

}  // namespace Detail

}  // namespace QOR
