// PrimitiveScriptSupport: the pattern that the primitive script classes share, used by their
// files alone. A primitive is a property class: x.Name reads a property through its
// accessor, x.Name = value writes it, and any other name reads the class table (methods,
// nested proxy classes). An accessor is an ordinary method as well (x:_Name(), x:_Name(v)):
// called with the instance alone it pushes the property, with a value it assigns it.
#pragma once

#include "math/script/PrimitiveScript.h"
#include "math/script/Vector3Script.h"

#include <initializer_list>
#include <optional>
#include <string>

extern "C" {
#include <lua.h>
}

namespace QOR::PrimitiveScript {

template <class T> struct Property {
    const char* name;
    int (*accessor)(lua_State* L, T& self);
};

template <class Real> Real ToReal(lua_State* L, int index)
{
    return static_cast<Real>(lua_tonumber(L, index));
}

template <class Real> Vector3<Real>* ToVector(lua_State* L, int index)
{
    return ScriptValue<Vector3<Real>>::FromLua(L, index);
}

template <class Real> int PushVector(lua_State* L, const Vector3<Real>& v)
{
    ScriptValue<Vector3<Real>>::PushToLua(L, v);
    return 1;
}

inline int PushText(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// The vector's own script text, "QOR.Vector3f(1.000000,2.000000,3.000000)".
template <class Real> std::string VectorText(const Vector3<Real>& v)
{
    return ScriptFormat("QOR.%s(%.6f,%.6f,%.6f)", ScriptClassOf<Vector3<Real>>().name,
                        static_cast<double>(v.x), static_cast<double>(v.y),
                        static_cast<double>(v.z));
}

// Accessor bodies. The instance is at 1; a value, when given, at 2. The message holds one
// %s for the type name of a refused value.
template <class Real> int VectorMember(lua_State* L, Vector3<Real>& member, const char* message)
{
    if (lua_gettop(L) < 2)
        return PushVector(L, member);
    const Vector3<Real>* v = ToVector<Real>(L, 2);
    if (!v)
        return ScriptErrorf(L, message, ScriptTypeName(L, 2));
    member = *v;
    return 0;
}

template <class Real> int NumberMember(lua_State* L, Real& member, const char* message)
{
    if (lua_gettop(L) < 2) {
        lua_pushnumber(L, static_cast<double>(member));
        return 1;
    }
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L, message, ScriptTypeName(L, 2));
    member = ToReal<Real>(L, 2);
    return 0;
}

// __index: the key (at 2) is taken as text, a number by Lua's own conversion.
template <class T>
int IndexProperties(lua_State* L, T& self, const char* typeName,
                    std::initializer_list<Property<T>> properties)
{
    std::string key;
    if (!ScriptToText(L, 2, key))
        return ScriptErrorf(L, "Invalid call to %s.index: index is not a string (%s)", typeName,
                            ScriptTypeName(L, 2));
    for (const Property<T>& property : properties)
        if (key == property.name) {
            lua_settop(L, 1);
            return property.accessor(L, self);
        }
    lua_pushlstring(L, key.data(), key.size());
    return IndexClassTable(L, ScriptClassOf<T>(), -1);
}

// __newindex: the key at 2, the value at 3. The accessor sees the value at 2.
template <class T>
int NewIndexProperties(lua_State* L, T& self, const char* typeName,
                       std::initializer_list<Property<T>> properties)
{
    std::string key;
    if (!ScriptToText(L, 2, key))
        return ScriptErrorf(L, "Invalid call to %s.newindex: index is not a string (%s)",
                            typeName, ScriptTypeName(L, 2));
    for (const Property<T>& property : properties)
        if (key == property.name) {
            lua_settop(L, 3);
            lua_remove(L, 2);
            return property.accessor(L, self);
        }
    return ScriptErrorf(L, "Invalid call to %s.newindex %s: index is not recognized", typeName,
                        key.c_str());
}

// Reads count vectors of the class's precision from first on; false when one is missing or
// of another kind.
template <class Real> bool ToVectors(lua_State* L, int first, int count, Vector3<Real>* out)
{
    for (int i = 0; i < count; ++i) {
        const Vector3<Real>* v = ToVector<Real>(L, first + i);
        if (!v)
            return false;
        out[i] = *v;
    }
    return true;
}

}  // namespace QOR::PrimitiveScript
