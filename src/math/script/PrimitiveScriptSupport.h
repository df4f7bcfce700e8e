// PrimitiveScriptSupport: the pattern that the primitive script classes share, used by their
// files alone. A primitive is a property class: x.Name reads a property through its
// accessor, x.Name = value writes it, and any other name reads the class table (methods,
// nested proxy classes). An accessor is an ordinary method as well (x:_Name(), x:_Name(v)):
// called with the instance alone it pushes the property, with a value it assigns it.
//
// Messages name the class without its precision letter ("Line3" for both QOR.Line3f and
// QOR.Line3d; see MessageName), so each is written once for every primitive.
#pragma once

#include "math/script/ElementIndex.h"
#include "math/script/PrimitiveScript.h"
#include "math/script/ValueScript.h"
#include "math/script/Vector3Script.h"

#include <cctype>
#include <optional>
#include <span>
#include <string>

extern "C" {
#include <lua.h>
}

namespace QOR::PrimitiveScript {

// The number type of a primitive: float for Line3<float>.
template <class T> struct RealOf;
template <template <class> class P, class R> struct RealOf<P<R>> { using type = R; };

template <class T> struct Property {
    const char* name;
    int (*accessor)(lua_State* L, T& self);
};

template <class Real> Real ToReal(lua_State* L, int index) {
    return static_cast<Real>(lua_tonumber(L, index));
}

template <class Real> Vector3<Real>* ToVector(lua_State* L, int index) {
    return ScriptValue<Vector3<Real>>::FromLua(L, index);
}

template <class Real> int PushVector(lua_State* L, const Vector3<Real>& v) {
    ScriptValue<Vector3<Real>>::PushToLua(L, v);
    return 1;
}

// The text of a vector member as a script sees it: the global tostring of a pushed copy
// ("QOR.Vector3f(1.000000,2.000000,3.000000)" unless a script replaced tostring).
template <class Real> std::string VectorText(lua_State* L, const Vector3<Real>& v) {
    ScriptValue<Vector3<Real>>::PushToLua(L, v);
    std::string text = ScriptToString(L, lua_gettop(L));
    lua_pop(L, 1);
    return text;
}

// Accessor bodies. The instance is at 1; a value, when given, at 2. A refused value gives
// "Invalid call to Plane3.Normal = point: point is not a Vector3 (<type>)", where value is
// the word for the value ("point").
template <class T, class Real>
int VectorMember(lua_State* L, Vector3<Real>& member, const char* property, const char* value) {
    if (lua_gettop(L) < 2) return PushVector(L, member);
    const Vector3<Real>* v = ToVector<Real>(L, 2);
    if (!v)
        return ScriptErrorf(L, "Invalid call to %s.%s = %s: %s is not a Vector3 (%s)",
                            MessageName<T>().c_str(), property, value, value, ScriptTypeName(L, 2));
    member = *v;
    return 0;
}

template <class T, class Real>
int NumberMember(lua_State* L, Real& member, const char* property, const char* value) {
    if (lua_gettop(L) < 2) {
        lua_pushnumber(L, static_cast<double>(member));
        return 1;
    }
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L, "Invalid call to %s.%s = %s: %s is not a number (%s)",
                            MessageName<T>().c_str(), property, value, value, ScriptTypeName(L, 2));
    member = ToReal<Real>(L, 2);
    return 0;
}

// The accessors of the properties that several primitives have.
template <class T> int Origin(lua_State* L, T& self) {
    return VectorMember<T>(L, self.Origin, "Origin", "point");
}
template <class T> int Direction(lua_State* L, T& self) {
    return VectorMember<T>(L, self.Direction, "Direction", "vector");
}
template <class T> int Center(lua_State* L, T& self) {
    return VectorMember<T>(L, self.Center, "Center", "point");
}

// __index: the key (at 2) is taken as text, a number by Lua's own conversion.
template <class T>
int IndexProperties(lua_State* L, T& self, std::span<const Property<T>> properties) {
    std::string key;
    if (!ScriptToText(L, 2, key))
        return ScriptErrorf(L, "Invalid call to %s.index: index is not a string (%s)",
                            MessageName<T>().c_str(), ScriptTypeName(L, 2));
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
int NewIndexProperties(lua_State* L, T& self, std::span<const Property<T>> properties) {
    std::string key;
    if (!ScriptToText(L, 2, key))
        return ScriptErrorf(L, "Invalid call to %s.newindex: index is not a string (%s)",
                            MessageName<T>().c_str(), ScriptTypeName(L, 2));
    for (const Property<T>& property : properties)
        if (key == property.name) {
            lua_settop(L, 3);
            lua_remove(L, 2);
            return property.accessor(L, self);
        }
    return ScriptErrorf(L, "Invalid call to %s.newindex %s: index is not recognized",
                        MessageName<T>().c_str(), key.c_str());
}

// Reads count vectors of the class's precision from first on; false when one is missing or
// of another kind.
template <class Real> bool ToVectors(lua_State* L, int first, int count, Vector3<Real>* out) {
    for (int i = 0; i < count; ++i) {
        const Vector3<Real>* v = ToVector<Real>(L, first + i);
        if (!v) return false;
        out[i] = *v;
    }
    return true;
}

// The functions of a primitive class T that follow from its description C (a class
// deriving from this one, CRTP) with
//   static std::string Text(lua_State*, const T&);     the script text, "QOR.Line3f(...)"
//   static constexpr Property<T> PROPERTIES[];         what x.Name and x.Name = v reach
//   static constexpr const char* FORMS[];              the constructor's parameter lists
//                                                      beyond () and (copy): "p1,p2,p3"
//   static void Build(lua_State*, int n, std::optional<T>&);   those forms, from n arguments
template <class C, class T> struct PrimitiveClass : ValueScript<C, T, typename RealOf<T>::type> {
    static int Index(lua_State* L, T& self) { return IndexProperties<T>(L, self, C::PROPERTIES); }
    static int NewIndex(lua_State* L, T& self) {
        return NewIndexProperties<T>(L, self, C::PROPERTIES);
    }

    // The distance from the point argument, for the classes that measure one.
    static int DistanceTo(lua_State* L, T& self) {
        using Real = typename RealOf<T>::type;
        const Vector3<Real>* p = ToVector<Real>(L, 2);
        if (!p)
            return ScriptErrorf(L,
                                "Invalid call to %s.DistanceTo(point): point is not a Vector3 (%s)",
                                MessageName<T>().c_str(), ScriptTypeName(L, 2));
        lua_pushnumber(L, static_cast<double>(self.DistanceTo(*p)));
        return 1;
    }

    // (), (copy) and the class's own forms. The message lists them all, the copy's
    // parameter named after the class: "Invalid call to Line3(3 parameters): either
    // Line3() or Line3(line) or Line3(origin,direction)".
    static int Construct(lua_State* L) {
        const int n = lua_gettop(L);
        std::optional<T> value;
        if (n == 0) {
            value.emplace();
        } else if (n == 1) {
            if (const T* x = ScriptValue<T>::FromLua(L, 1)) value = *x;
        } else {
            C::Build(L, n, value);
        }
        if (!value) return ScriptError(L, Usage(n).c_str());
        ScriptValue<T>::PushToLua(L, *value);
        return 1;
    }

    static std::string Usage(int n) {
        const std::string name = MessageName<T>();
        std::string copy;
        for (char c : name)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                copy += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string text = ScriptFormat("Invalid call to %s(%d parameters): either %s() or %s(%s)",
                                        name.c_str(), n, name.c_str(), name.c_str(), copy.c_str());
        for (const char* form : C::FORMS) text += " or " + name + "(" + form + ")";
        return text;
    }
};

// Lines and rays, one script shape: the properties Origin and Direction (vectors) and the
// constructor form (origin,direction).
template <class T> struct OriginDirectionClass : PrimitiveClass<OriginDirectionClass<T>, T> {
    static std::string Text(lua_State* L, const T& x) {
        return ScriptFormat("QOR.%s(%s,%s)", ScriptClassOf<T>().name,
                            VectorText(L, x.Origin).c_str(), VectorText(L, x.Direction).c_str());
    }
    static constexpr Property<T> PROPERTIES[] = {{"Origin", &Origin<T>},
                                                 {"Direction", &Direction<T>}};
    static constexpr const char* FORMS[] = {"origin,direction"};
    static void Build(lua_State* L, int n, std::optional<T>& value) {
        Vector3<typename RealOf<T>::type> v[2];
        if (n == 2 && ToVectors(L, 1, 2, v)) value.emplace(v[0], v[1]);
    }
};

template <class T>
constexpr ScriptMethod ORIGIN_DIRECTION_METHODS[] = {
    Method<&OriginDirectionClass<T>::Index>("__index"),
    Method<&OriginDirectionClass<T>::NewIndex>("__newindex"),
    Method<&OriginDirectionClass<T>::ToString>("__tostring"),
    Method<&OriginDirectionClass<T>::Concat>("__concat"),
    Method<&Origin<T>>("_Origin"),
    Method<&Direction<T>>("_Direction"),
    END_OF_METHODS,
};

}  // namespace QOR::PrimitiveScript
