// ObjectScript: the script class QOR.X of one engine class X (a class derived from Object).
// A script never holds an engine object: it holds the object's script box, a full userdata
// that stores the object pointer (null once the object died), with an environment table for
// the fields scripts set on it and the registry metatable X. An object has at most one box
// per machine, kept in QOR.__objects under its ID; every method call goes through a closure
// that checks the box and calls the method function with the object.
//
// Binding a class X:
//   X.h          QOR_DECLARE_SCRIPT_CLASS(X) in the class body (after QOR_DECLARE_RTTI);
//   XScript.cpp  the method table, the constants and the class functions as constant data,
//                then QOR_IMPLEMENT_SCRIPT_CLASS(X, BaseScriptClass, methods, constants,
//                functions), which defines X::SCRIPT_CLASS, X::RegisterClass, X::FromLua
//                and X::PushToLua and fills X's slot in the machine's registration order
//                (a class outside that order is registered by an external loader);
//   tests        Lua scripts run by a real VirtualMachine (tests/scripting/LuaMachineTest.cpp
//                shows the runner), checking the exact messages.
//
// Method table: {name, function} entries ended by an entry with a null or empty name.
//   "__name"  a metamethod of the boxes (through the metamethod closure: the object is
//             argument 1, or argument 2 when 1 is not an instance; arguments stay in place;
//             "__concat" gets the object's position, 1 or 2, pushed as an extra argument);
//             "__index" and "__newindex" are QOR_SCRIPT_INDEX_METHODS(X). "__gc" is the
//             binding's own and cannot be listed.
//   "_Name"   a property: box.Name reads it (the function is called with no argument and
//             pushes the value), box.Name = v writes it (called with v as argument 1);
//             it is also callable as the method "_Name". Use the ScriptProperty helpers.
//   "Name"    a method: the receiver is removed, so argument 1 is the first script
//             argument; the function pushes its results and returns their number.
// A refused argument answers ScriptErrorf(L, "%s:Method does not receive ... (%s)",
// object.GetQualifiedName(QN_LOG).c_str(), ScriptTypeName(L, 1)): logged with the script
// position, nil and the message returned, nothing raised. Objects handed to a script are
// pushed not owned (PushObject), unless the method made them (owned).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "object/Object.h"
#include "scripting/VirtualMachine.h"

struct lua_State;

namespace QOR {

class ColorRGB;
class ColorRGBA;

// A method, property or metamethod of an engine class; see above.
using ObjectMethodFunction = int (*)(Object* object, lua_State* state);
struct ObjectMethod {
    const char* name;
    ObjectMethodFunction function;
};
// An integer constant of a class table; a table ends with {"", -2} (or a null name).
struct ObjectConstant {
    const char* name;
    int32_t value;
};
// A class function: a plain script function stored in the class table, or, for a name
// beginning with "__" (say "__call", to construct instances by calling the class table), a
// metamethod of the class table. A table ends with a null function or an empty name.
struct ClassFunction {
    const char* name;
    int (*function)(lua_State* state);
};

// The 32-bit key of property and script-event names: the sum of the characters (signed
// 8-bit) weighted 1, 10, 100, ... up to 10^9, wrapping; then the smaller of that sum and the
// sum plus the length (mod 2^32). 0 for null.
uint32_t HashName(const char* text);

class ObjectScript {
public:
    // The class name is the type's short name. base is the script class of the base class
    // (null only for QOR.Object). The tables are constant data that outlive the program;
    // constants and functions may be null (none).
    ObjectScript(const RuntimeType& type, const ObjectScript* base, const ObjectMethod* methods,
                 const ObjectConstant* constants = nullptr,
                 const ClassFunction* functions = nullptr);
    ObjectScript(const ObjectScript&) = delete;
    ObjectScript& operator=(const ObjectScript&) = delete;

    const char* GetClassName() const { return m_type.GetShortName(); }
    const RuntimeType& GetType() const { return m_type; }
    const ObjectScript* GetBase() const { return m_base; }

    // Creates QOR.X, the registry metatable X and the QOR.__classes entry once per machine
    // (true when the class exists already); false when the machine has no namespace table.
    bool RegisterClass(VirtualMachine* machine) const;
    // Leaves the object's box in the machine on the stack, making it when needed, and
    // answers its stack index; 0 with nothing pushed when the machine has no objects table
    // or the object refuses (OnPushToLua). owned: a new box holds a reference that its
    // collection releases.
    int PushToLua(Object& object, VirtualMachine* machine, bool owned) const;
    // The object of class X (or derived) boxed at the stack index, or null (a dead box,
    // another class, any other value). Leaves the stack as found.
    Object* FromLua(lua_State* state, int index) const;
    // Pushes QOR.X and answers its index when it is a table, else 0 (the value stays).
    int GetClassTable(VirtualMachine* machine) const;
    // The property entry of a name: "_" + text (texts of 31 characters or more find
    // nothing), or name itself when given; searched in this class, then in its bases.
    const ObjectMethod* FindScriptProperty(const char* text, const char* name = nullptr) const;
    // The "__index" and "__newindex" of a class with properties or script events.
    int LuaIndex(Object* object, lua_State* state) const;
    int LuaNewIndex(Object* object, lua_State* state) const;

    // The script class of a class name ("Object", "GlobalState"), or null.
    static const ObjectScript* Find(const char* className);

    // QOR.Object.
    static const ObjectScript OBJECT;

private:
    const RuntimeType& m_type;
    const ObjectScript* m_base;
    const ObjectMethod* m_methods;
    const ObjectConstant* m_constants;
    const ClassFunction* m_functions;
    std::map<uint32_t, const ObjectMethod*> m_properties;
};

// Pushes the object's box into the machine of the state (nil for a null object or a failed
// push); returns 1.
int PushObject(lua_State* state, Object* object, bool owned = false);
// The object boxed at the index whatever its class, or null.
Object* ObjectFromLua(lua_State* state, int index);
// QOR.Object.CloneAttributes: with a boolean argument 1 it sets the clone-attributes flag
// (Object::SetCloneAttributes) and returns nothing; otherwise it returns the flag.
int ScriptCloneAttributes(lua_State* state);

// ---- Properties ------------------------------------------------------------------------

// The refusal of a property write: "%s:%s does not receive a valid %s (%s)" with the
// object's qualified name, the property name without "_", the kind ("boolean", "number",
// ...) and the type name of argument 1. Returns ScriptErrorf's result.
int RefuseProperty(lua_State* state, const Object& object, const char* property, const char* kind);

// Property functions over a field: with no argument they push the field and return 1; with
// one they store a value of the right kind and return 0, or refuse it (RefuseProperty) and
// leave the field as it was. property is the name without "_" ("BlendEnabled").
namespace ScriptProperty {
// kind "boolean": a boolean.
int Bool(lua_State* state, Object& object, const char* property, bool& field);
// kind "number": a number (or numeric text), rounded half to even; enumerated values are
// not range-checked.
int Integer(lua_State* state, Object& object, const char* property, int32_t& field);
// kind "number".
int Float(lua_State* state, Object& object, const char* property, float& field);
// kind "string": a string or a number (its text).
int Text(lua_State* state, Object& object, const char* property, std::string& field);
// kind "ColorRGB" / "ColorRGBA": a QOR.ColorRGB / QOR.ColorRGBA value (copied).
int Color(lua_State* state, Object& object, const char* property, ColorRGB& field);
int Color(lua_State* state, Object& object, const char* property, ColorRGBA& field);
}  // namespace ScriptProperty

// ---- Typed entries -----------------------------------------------------------------------

namespace Detail {
template <typename F> struct ObjectMethodShape;
template <typename T> struct ObjectMethodShape<int (*)(T&, lua_State*)> { using Self = T; };
template <auto F> int CallObjectMethod(Object* object, lua_State* state) {
    using Self = typename ObjectMethodShape<decltype(F)>::Self;
    return F(static_cast<Self&>(*object), state);
}
}  // namespace Detail

// A method-table entry for int F(X& object, lua_State* state): ObjectMethodOf<&F>("Name").
// The closure guarantees that the object is an X (or derived) when the entry belongs to
// X's table (or to a subclass's).
template <auto F> constexpr ObjectMethod ObjectMethodOf(const char* name) {
    return ObjectMethod{name, &Detail::CallObjectMethod<F>};
}

// The "__index" and "__newindex" entries of class X.
template <class X> int ScriptIndex(Object* object, lua_State* state) {
    return X::SCRIPT_CLASS.LuaIndex(object, state);
}
template <class X> int ScriptNewIndex(Object* object, lua_State* state) {
    return X::SCRIPT_CLASS.LuaNewIndex(object, state);
}
#define QOR_SCRIPT_INDEX_METHODS(classname)                                               \
    ::QOR::ObjectMethod{"__index", &::QOR::ScriptIndex<classname>}, ::QOR::ObjectMethod { \
        "__newindex", &::QOR::ScriptNewIndex<classname>                                   \
    }

// In the class body of X (after QOR_DECLARE_RTTI).
#define QOR_DECLARE_SCRIPT_CLASS(classname)                    \
public:                                                        \
    static const ::QOR::ObjectScript SCRIPT_CLASS;             \
    static bool RegisterClass(::QOR::VirtualMachine* machine); \
    static classname* FromLua(lua_State* state, int index);    \
    int PushToLua(::QOR::VirtualMachine* machine, bool owned) override;

// In X's script source file, at namespace scope inside namespace QOR. baseScript is the
// base's script class (ObjectScript::OBJECT or Base::SCRIPT_CLASS); constants and functions
// may be nullptr.
#define QOR_IMPLEMENT_SCRIPT_CLASS(classname, baseScript, methods, constants, functions)       \
    const ::QOR::ObjectScript classname::SCRIPT_CLASS(classname::TYPE, &(baseScript), methods, \
                                                      constants, functions);                   \
    bool classname::RegisterClass(::QOR::VirtualMachine* machine) {                            \
        return SCRIPT_CLASS.RegisterClass(machine);                                            \
    }                                                                                          \
    classname* classname::FromLua(lua_State* state, int index) {                               \
        return static_cast<classname*>(SCRIPT_CLASS.FromLua(state, index));                    \
    }                                                                                          \
    int classname::PushToLua(::QOR::VirtualMachine* machine, bool owned) {                     \
        return SCRIPT_CLASS.PushToLua(*this, machine, owned);                                  \
    }                                                                                          \
    [[maybe_unused]] static const bool qorScriptClassSlot_##classname =                        \
        ::QOR::VirtualMachine::SetClassRegistration(classname::TYPE.GetShortName(),            \
                                                    &classname::RegisterClass);

}  // namespace QOR
