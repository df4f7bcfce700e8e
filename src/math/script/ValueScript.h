// ValueScript: the script functions that the value classes share whatever they hold (text,
// concatenation, byte-order comparisons, pushing results), and ComponentScript, which adds
// what the classes read and written component by component share (v[1] to v[N]: vectors,
// quaternions, colours). Both are bases of a class's own script functions C (CRTP), written
// once for the value type T and its number type Real. Included only by the script classes'
// own source files.
//
// Messages name the class without the precision letter of a float and double pair
// ("Vector3" for QOR.Vector3f and QOR.Vector3d), so each is generated from that name.
#pragma once

#include "math/script/ScriptBinding.h"
#include "math/script/ValueTypeBinding.h"

#include <string>
#include <type_traits>

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace Detail {
template <class T> struct PrecisionPair : std::false_type {};
template <template <class> class P, class R>
struct PrecisionPair<P<R>> : std::bool_constant<std::is_floating_point_v<R>> {};
}  // namespace Detail

// The class name that messages use: "Vector3" for Vector3<float> and Vector3<double>,
// "ColorRGB" for ColorRGB.
template <class T> std::string MessageName() {
    std::string name = ScriptClassOf<T>().name;
    if constexpr (Detail::PrecisionPair<T>::value) name.pop_back();
    return name;
}

inline int PushText(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// C provides static std::string Text(const T&), the script text, or Text(lua_State*, const T&)
// when the text calls back into the script state.
template <class C, class T, class Real> struct ValueScript {
    static std::string TextOf(lua_State* L, const T& self) {
        if constexpr (requires { C::Text(L, self); })
            return C::Text(L, self);
        else
            return C::Text(self);
    }

    static Real ToReal(lua_State* L, int index) {
        return static_cast<Real>(lua_tonumber(L, index));
    }
    static int Push(lua_State* L, const T& value) {
        ScriptValue<T>::PushToLua(L, value);
        return 1;
    }
    static int PushNumber(lua_State* L, Real value) {
        lua_pushnumber(L, static_cast<lua_Number>(value));
        return 1;
    }

    static int ToString(lua_State* L, T& self) { return PushText(L, TextOf(L, self)); }

    static int Concat(lua_State* L, T& self, InstanceSide side) {
        const std::string message =
            ScriptFormat("Invalid call to %s concatenation: neighbour is not a string (%%s)",
                         MessageName<T>().c_str());
        return ConcatInstanceText(L, TextOf(L, self), side, message.c_str());
    }

    // Byte-order comparison, with the instance on the side where it stood.
    static int Compare(lua_State* L, const T& self, InstanceSide side) {
        const T& other = ScriptValue<T>::Check(L, 2);
        return side == InstanceSide::Left ? self.CompareBytes(other) : other.CompareBytes(self);
    }
    static int Equal(lua_State* L, T& self, InstanceSide side) {
        lua_pushboolean(L, Compare(L, self, side) == 0);
        return 1;
    }
    static int Less(lua_State* L, T& self, InstanceSide side) {
        lua_pushboolean(L, Compare(L, self, side) < 0);
        return 1;
    }
    static int LessEqual(lua_State* L, T& self, InstanceSide side) {
        lua_pushboolean(L, Compare(L, self, side) <= 0);
        return 1;
    }
};

// A value of N components of type Real, reached as v[i] (0-based in C++, 1-based in
// scripts). A key converts to an integer by rounding to the nearest one, halves to the even
// neighbour. C may replace KEY_REFUSAL, the message's words for a key that is neither a
// number nor a name, and provides for the constructor
//   static constexpr const char* COMPONENTS;   the parameter list of its components, "x,y,z"
//   static constexpr const char* COPY;         the parameter of its copy form, "vector"
template <class C, class T, class Real, int N> struct ComponentScript : ValueScript<C, T, Real> {
    using Base = ValueScript<C, T, Real>;
    static constexpr const char* KEY_REFUSAL = "index is not a number";

    // "QOR.Vector3f(1.000000,2.000000,3.000000)"; as long as the numbers need.
    static std::string Text(const T& v) {
        std::string text = ScriptFormat("QOR.%s(", ScriptClassOf<T>().name);
        for (int i = 0; i < N; ++i)
            text += ScriptFormat(i ? ",%.6f" : "%.6f", static_cast<double>(v[i]));
        text += ')';
        return text;
    }

    // X(), (copy) and X with the N components.
    static int Construct(lua_State* L) {
        const int count = lua_gettop(L);
        if (count == 0) return Base::Push(L, T());
        if (count == 1) {
            if (const T* v = ScriptValue<T>::FromLua(L, 1)) return Base::Push(L, *v);
        } else if (count == N) {
            T v;
            int i = 0;
            while (i < N && IsScriptNumber(L, i + 1)) {
                v[i] = Base::ToReal(L, i + 1);
                ++i;
            }
            if (i == N) return Base::Push(L, v);
        }
        const std::string name = MessageName<T>();
        return ScriptErrorf(L, "Invalid call to %s(%d parameters): either %s() or %s(%s) or %s(%s)",
                            name.c_str(), count, name.c_str(), name.c_str(), C::COMPONENTS,
                            name.c_str(), C::COPY);
    }

    // A number gives the component; a name gives the field of the class table.
    static int Index(lua_State* L, T& v) {
        if (IsScriptNumber(L, 2)) {
            const int i = ScriptToInt(L, 2);
            if (i < 1 || i > N)
                return ScriptErrorf(
                    L, "Invalid call to %s[index %d]: index out of range 1-%d (or not an integer)",
                    MessageName<T>().c_str(), i, N);
            return Base::PushNumber(L, v[i - 1]);
        }
        if (lua_type(L, 2) == LUA_TSTRING) return IndexClassTable(L, ScriptClassOf<T>(), 2);
        return ScriptErrorf(L, "Invalid call to %s[index]: %s (%s)", MessageName<T>().c_str(),
                            C::KEY_REFUSAL, ScriptTypeName(L, 2));
    }

    static int NewIndex(lua_State* L, T& v) {
        // Any key converts, without a type test: a name such as "x" is index 0.
        const int i = ScriptToInt(L, 2);
        if (i < 1 || i > N)
            return ScriptErrorf(
                L, "Invalid call to %s[newindex %d]: index out of range 1-%d (or not an integer)",
                MessageName<T>().c_str(), i, N);
        if (!IsScriptNumber(L, 3))
            return ScriptErrorf(L, "Invalid call to %s[newindex %d]: value is not a number (%s)",
                                MessageName<T>().c_str(), i, ScriptTypeName(L, 3));
        v[i - 1] = Base::ToReal(L, 3);
        return 0;
    }

    // The component I as a method: v:X(), c:R().
    template <int I> static int Component(lua_State* L, T& v) { return Base::PushNumber(L, v[I]); }
};

}  // namespace QOR
