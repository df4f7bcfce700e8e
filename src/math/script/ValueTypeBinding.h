// ValueTypeBinding: the machinery that makes a math value type a script class QOR.X of a
// Lua state. A class file describes its class once, in a constant ScriptClassDefinition
// (registry name, block size, method table, constructor, constants), adds it to the list
// that OpenValueTypes registers, and then moves values across with ScriptValue<T>.
//
// Per state, registering class X makes:
//  - the class table QOR.X (ordinary methods, constants, nested proxy class tables), whose
//    metatable gives tostring "class QOR.X", concatenation with texts and, as __call, the
//    constructor; a nested class "X.M" lives in the field M of QOR.X and has no metatable;
//  - the registry metatable X of every instance: the "__" entries of the method table, then
//    __metatable = the class table and the defaults for __index (the class table),
//    __tostring ("QOR.X @ <address>") and __concat where the table has none.
//
// Calling convention of every method-table function (ordinary methods and metamethods):
// the instance stays at stack index 1 (so nothing can collect it while the function runs)
// and the arguments follow from index 2. A binary operator finds its other operand at index
// 2 whichever side it stood on; the InstanceSide argument says where the instance stood, so
// "2 / v" and "v / 2" can compute what the script wrote. __index gets the key at 2,
// __newindex the key at 2 and the value at 3. A function pushes its results and returns
// their number, or returns ScriptError(...) on refused arguments.
//
// An instance is a full userdata block of exactly the value's size holding a copy of the
// value. A member proxy (a matrix row, a triangle's vertices, a box's axes) holds a
// reference into its owner's block and keeps that owner alive for as long as it lives.
#pragma once

#include "math/script/ScriptBinding.h"

#include <cstddef>
#include <new>
#include <type_traits>

namespace QOR {

// Same type as lua_CFunction, without including Lua here.
using ScriptCFunction = int (*)(lua_State* L);

// Where the instance stood in a binary operator: "v - 2" is Left, "2 - v" is Right.
// Methods and unary operators always get Left.
enum class InstanceSide {
    Left = 1,
    Right = 2
};

// One entry of a method table. Names beginning with "__" become metamethods of the
// instances; all others become functions of the class table. A table ends with an entry
// whose name is null or empty. Build entries with Method<&Function>("Name").
struct ScriptMethod {
    const char* name;
    int (*function)(lua_State* L, void* self, InstanceSide side);
};

// Everything the machinery needs to know about one script class. Definitions are constant
// data (constant-initialised), so they are valid before any static initialiser runs.
struct ScriptClassDefinition {
    // Registry name and field name in QOR: "Vector3f", or "Matrix3f.Vector" for a proxy.
    const char* name;
    // Bytes of an instance's userdata block: sizeof the value (or of the proxy reference).
    size_t size;
    const ScriptMethod* methods;
    // Constructor of a top-level class (the class table's __call). It runs with the
    // arguments at 1..n, the class table already removed; null for nested classes.
    ScriptCFunction construct = nullptr;
    // Stores the class constants in the class table at the given absolute index; may be
    // null. Use ScriptValue<T>::SetConstant.
    void (*addConstants)(lua_State* L, int classTable) = nullptr;
    // The owner of a nested (proxy) class; null for top-level classes.
    const ScriptClassDefinition* owner = nullptr;
    // Copy into a fresh block; null copies the bytes (trivially copyable values).
    void (*copy)(void* block, const void* value) = nullptr;
    // Finaliser of a block; null for values that own nothing (no __gc is installed).
    void (*destroy)(void* block) = nullptr;
};

// ---- Untyped operations (the typed ScriptValue<T> below is what class files use) --------

// Creates the class table, its metatable and the registry metatable in this state unless
// the class table already exists; registers the owner of a nested class first. Leaves the
// stack as it was; always true.
bool RegisterScriptClass(lua_State* L, const ScriptClassDefinition& definition);
// The block of the value at the index when it is an instance of exactly this class, else
// null. Leaves the stack as it was.
void* ScriptValueFromLua(lua_State* L, int index, const ScriptClassDefinition& definition);
// The same test by registry name, for a class whose definition this file does not see (a
// vector's "*" accepts a matrix whose script class is written in another file).
void* ScriptValueFromLua(lua_State* L, int index, const char* registryName);
template <typename T> T* FromLuaByName(lua_State* L, int index, const char* registryName) {
    return static_cast<T*>(ScriptValueFromLua(L, index, registryName));
}
// As ScriptValueFromLua, but anything else raises Lua's argument error ("X expected, got
// Y"). Used for the instance of a method call and for both operands of a comparison.
void* CheckScriptValue(lua_State* L, int index, const ScriptClassDefinition& definition);
// Registers the class when needed, pushes a new instance holding a copy of the value and
// returns its absolute stack index.
int PushScriptValue(lua_State* L, const ScriptClassDefinition& definition, const void* value);
// Pushes a new instance of a nested class whose block receives a copy of the reference
// (definition.size bytes) and which keeps the value at ownerIndex alive while it lives.
// Returns its absolute stack index.
int PushScriptProxy(lua_State* L, const ScriptClassDefinition& definition, const void* reference,
                    int ownerIndex);
// Pushes the class table, fetched anew through QOR (and the owner for a nested class);
// pushes nil when the script removed it. Returns 1.
int PushClassTable(lua_State* L, const ScriptClassDefinition& definition);
// Pushes the field of the class table named by the key at keyIndex (nil when either is
// missing): how an __index answers method and constant names. Returns 1.
int IndexClassTable(lua_State* L, const ScriptClassDefinition& definition, int keyIndex);
// The common end of an instance's __concat: the other operand is at index 2 and must be a
// string or a number, else ScriptErrorf(message, its type name), message holding one %s.
// Otherwise pushes the instance text and the operand's text joined in operand order.
int ConcatInstanceText(lua_State* L, const std::string& instanceText, InstanceSide side,
                       const char* message);

// ---- The list of value types that OpenValueTypes registers ------------------------------

// Adds a class to the list; each class file calls it during static initialisation:
//   [[maybe_unused]] const bool registered = AddValueType(Vector2fScriptClass);
// OpenValueTypes registers the listed classes in the system's fixed order; classes it does
// not know follow in the order they were added. Returns true.
bool AddValueType(const ScriptClassDefinition& definition);
// Registers every listed class in the state, in that order.
void RegisterValueTypes(lua_State* L);

// ---- Typed access --------------------------------------------------------------------

// The definition of the script class of T. Each class header specialises it:
//   template <> inline const ScriptClassDefinition& ScriptClassOf<Vector2f>()
//   { return Vector2fScriptClass; }
template <typename T> const ScriptClassDefinition& ScriptClassOf();

template <typename T> struct ScriptValue {
    // The value at the index if it is an instance of exactly T's class, else null.
    static T* FromLua(lua_State* L, int index) {
        return static_cast<T*>(ScriptValueFromLua(L, index, ScriptClassOf<T>()));
    }
    // The value at the index; anything else raises Lua's argument error.
    static T& Check(lua_State* L, int index) {
        return *static_cast<T*>(CheckScriptValue(L, index, ScriptClassOf<T>()));
    }
    // Pushes a new instance holding a copy; returns its absolute stack index.
    static int PushToLua(lua_State* L, const T& value) {
        return PushScriptValue(L, ScriptClassOf<T>(), &value);
    }
    // For proxy records: pushes a proxy holding this reference that keeps the value at
    // ownerIndex alive; returns its absolute stack index.
    static int PushProxy(lua_State* L, const T& reference, int ownerIndex) {
        return PushScriptProxy(L, ScriptClassOf<T>(), &reference, ownerIndex);
    }
    static bool RegisterClass(lua_State* L) { return RegisterScriptClass(L, ScriptClassOf<T>()); }
    // For addConstants: stores a new instance holding the value in the class table.
    static void SetConstant(lua_State* L, int classTable, const char* name, const T& value);
};

// Block copy and finaliser for a value type that owns heap data.
template <typename T> void CopyConstructValue(void* block, const void* value) {
    new (block) T(*static_cast<const T*>(value));
}
template <typename T> void DestroyValue(void* block) { static_cast<T*>(block)->~T(); }

namespace Detail {

template <typename F> struct MethodShape;
template <typename T> struct MethodShape<int (*)(lua_State*, T&)> {
    using Self = T;
    static constexpr bool sided = false;
};
template <typename T> struct MethodShape<int (*)(lua_State*, T&, InstanceSide)> {
    using Self = T;
    static constexpr bool sided = true;
};

template <auto F> int CallMethod(lua_State* L, void* self, InstanceSide side) {
    using Shape = MethodShape<decltype(F)>;
    auto& value = *static_cast<typename Shape::Self*>(self);
    if constexpr (Shape::sided)
        return F(L, value, side);
    else
        return (void)side, F(L, value);
}

void SetConstant(lua_State* L, int classTable, const char* name,
                 const ScriptClassDefinition& definition, const void* value);

}  // namespace Detail

// A method-table entry for a function of either shape
//   int F(lua_State* L, T& self)
//   int F(lua_State* L, T& self, InstanceSide side)   (binary operators, __concat)
// e.g. Method<&Dot<float>>("Dot").
template <auto F> constexpr ScriptMethod Method(const char* name) {
    return ScriptMethod{name, &Detail::CallMethod<F>};
}

// The entry that ends a method table.
constexpr ScriptMethod END_OF_METHODS{nullptr, nullptr};

template <typename T>
void ScriptValue<T>::SetConstant(lua_State* L, int classTable, const char* name, const T& value) {
    Detail::SetConstant(L, classTable, name, ScriptClassOf<T>(), &value);
}

}  // namespace QOR
