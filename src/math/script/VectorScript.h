// VectorScript: the script functions that the vector classes QOR.Vector3f, QOR.Vector3d,
// QOR.Vector4f and QOR.Vector4d share, written once for a vector type and the square
// matrix type of the same dimension (for the row vector times matrix product).
//
// A script vector is a userdata block holding a copy of the components. Component k is
// v[k] in a script, k from 1 to N; a key converts to an integer by rounding to the nearest
// one, halves to the even neighbour. The float classes store every number as a float.
// Operators compute what the script wrote whichever side the vector stands on: 2 * v is
// v * 2, while 2 - v and 2 / v apply the number to every component. Refused arguments
// answer nil and the message of the error convention (ScriptError).
// Included only by the vector classes' own source files.
#pragma once

#include "math/Math.h"
#include "math/script/ScriptBinding.h"
#include "math/script/ValueTypeBinding.h"

#include <string>
#include <type_traits>

extern "C" {
#include <lua.h>
}

namespace QOR {

template <typename Vector, typename Matrix> struct VectorScript {
    using Real = std::remove_cv_t<decltype(Vector::x)>;
    static constexpr int N = static_cast<int>(sizeof(Vector) / sizeof(Real));
    static_assert(N == 3 || N == 4, "vector script classes of three or four components");
    // The constructor's list of components, as its message shows it.
    static constexpr const char* COMPONENT_LIST = N == 3 ? "x,y,z" : "x,y,z,w";

    static Real ToReal(lua_State* L, int index)
    {
        return static_cast<Real>(lua_tonumber(L, index));
    }
    static int Push(lua_State* L, const Vector& v)
    {
        ScriptValue<Vector>::PushToLua(L, v);
        return 1;
    }
    static int PushNumber(lua_State* L, Real value)
    {
        lua_pushnumber(L, static_cast<lua_Number>(value));
        return 1;
    }

    // "QOR.Vector3f(1.000000,2.000000,3.000000)"; as long as the numbers need.
    static std::string Text(const Vector& v)
    {
        std::string text = ScriptFormat("QOR.%s(", ScriptClassOf<Vector>().name);
        for (int i = 0; i < N; ++i)
            text += ScriptFormat(i ? ",%.6f" : "%.6f", static_cast<double>(v[i]));
        text += ')';
        return text;
    }

    // QOR.VectorN(), QOR.VectorN(x, y, ...) with N numbers, QOR.VectorN(vector).
    static int Construct(lua_State* L)
    {
        const int count = lua_gettop(L);
        if (count == 0)
            return Push(L, Vector());
        if (count == 1) {
            if (const Vector* v = ScriptValue<Vector>::FromLua(L, 1))
                return Push(L, *v);
        } else if (count == N) {
            Vector v;
            int i = 0;
            while (i < N && IsScriptNumber(L, i + 1)) {
                v[i] = ToReal(L, i + 1);
                ++i;
            }
            if (i == N)
                return Push(L, v);
        }
        return ScriptErrorf(L,
                            "Invalid call to Vector%d(%d parameters): either Vector%d() or "
                            "Vector%d(%s) or Vector%d(vector)",
                            N, count, N, N, COMPONENT_LIST, N);
    }

    static int Index(lua_State* L, Vector& v)
    {
        if (IsScriptNumber(L, 2)) {
            const int i = ScriptToInt(L, 2);
            if (i < 1 || i > N)
                return ScriptErrorf(
                    L, "Invalid call to Vector%d[index %d]: index out of range 1-%d (or not an integer)",
                    N, i, N);
            return PushNumber(L, v[i - 1]);
        }
        if (lua_type(L, 2) == LUA_TSTRING)
            return IndexClassTable(L, ScriptClassOf<Vector>(), 2);
        return ScriptErrorf(L, "Invalid call to Vector%d[index]: index is not a number (%s)", N,
                            ScriptTypeName(L, 2));
    }

    static int NewIndex(lua_State* L, Vector& v)
    {
        // Any key converts, without a type test: a name such as "x" is index 0.
        const int i = ScriptToInt(L, 2);
        if (i < 1 || i > N)
            return ScriptErrorf(
                L, "Invalid call to Vector%d[newindex %d]: index out of range 1-%d (or not an integer)",
                N, i, N);
        if (!IsScriptNumber(L, 3))
            return ScriptErrorf(L, "Invalid call to Vector%d[newindex %d]: value is not a number (%s)",
                                N, i, ScriptTypeName(L, 3));
        v[i - 1] = ToReal(L, 3);
        return 0;
    }

    static int ToString(lua_State* L, Vector& v)
    {
        const std::string text = Text(v);
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    }

    static int Concat(lua_State* L, Vector& v, InstanceSide side)
    {
        const std::string message =
            ScriptFormat("Invalid call to Vector%d concatenation: neighbour is not a string (%%s)", N);
        return ConcatInstanceText(L, Text(v), side, message.c_str());
    }

    // Byte-order comparison, with the instance on the side where it stood.
    static int Compare(lua_State* L, const Vector& v, InstanceSide side)
    {
        const Vector& other = ScriptValue<Vector>::Check(L, 2);
        return side == InstanceSide::Left ? v.CompareBytes(other) : other.CompareBytes(v);
    }
    static int Equal(lua_State* L, Vector& v, InstanceSide side)
    {
        lua_pushboolean(L, Compare(L, v, side) == 0);
        return 1;
    }
    static int Less(lua_State* L, Vector& v, InstanceSide side)
    {
        lua_pushboolean(L, Compare(L, v, side) < 0);
        return 1;
    }
    static int LessEqual(lua_State* L, Vector& v, InstanceSide side)
    {
        lua_pushboolean(L, Compare(L, v, side) <= 0);
        return 1;
    }

    // Every component of v combined with the number s on its left: s + v, s - v, s / v.
    template <typename Operation> static int PushNumberLeft(lua_State* L, const Vector& v, Operation op)
    {
        const Real s = ToReal(L, 2);
        Vector result;
        for (int i = 0; i < N; ++i)
            result[i] = op(s, v[i]);
        return Push(L, result);
    }

    // A number on the left applies to every component: 2 + v is (2 + x, 2 + y, ...). A
    // number on the right is refused, as a vector operand is expected there.
    static int Add(lua_State* L, Vector& v, InstanceSide side)
    {
        if (const Vector* op = ScriptValue<Vector>::FromLua(L, 2))
            return Push(L, side == InstanceSide::Left ? v + *op : *op + v);
        if (side == InstanceSide::Right && IsScriptNumber(L, 2))
            return PushNumberLeft(L, v, [](Real s, Real c) { return s + c; });
        return ScriptErrorf(L, "Invalid call to Vector%d + op: op is not a vector (%s)", N,
                            ScriptTypeName(L, 2));
    }

    static int Subtract(lua_State* L, Vector& v, InstanceSide side)
    {
        if (const Vector* op = ScriptValue<Vector>::FromLua(L, 2))
            return Push(L, side == InstanceSide::Left ? v - *op : *op - v);
        if (side == InstanceSide::Right && IsScriptNumber(L, 2))
            return PushNumberLeft(L, v, [](Real s, Real c) { return s - c; });
        return ScriptErrorf(L, "Invalid call to Vector%d - op: op is not a vector (%s)", N,
                            ScriptTypeName(L, 2));
    }

    // A number scales; a matrix on the right takes v as a row vector (v * M), on the left as
    // a column vector (M * v).
    static int Multiply(lua_State* L, Vector& v, InstanceSide side)
    {
        if (IsScriptNumber(L, 2))
            return Push(L, v * ToReal(L, 2));
        if (const Matrix* m = ScriptValue<Matrix>::FromLua(L, 2))
            return Push(L, side == InstanceSide::Left ? v * *m : *m * v);
        return ScriptErrorf(L, "Invalid call to Vector%d * op: op is not a number nor matrix (%s)",
                            N, ScriptTypeName(L, 2));
    }

    // s / v divides the number by every component; a zero component gives the largest
    // finite value there, as a zero divisor does in v / s.
    static int Divide(lua_State* L, Vector& v, InstanceSide side)
    {
        if (!IsScriptNumber(L, 2))
            return ScriptErrorf(L, "Invalid call to Vector%d / op: op is not a number (%s)", N,
                                ScriptTypeName(L, 2));
        if (side == InstanceSide::Left)
            return Push(L, v / ToReal(L, 2));
        return PushNumberLeft(L, v, [](Real s, Real c) {
            return c == Real(0) ? Math<Real>::MAX_REAL : s / c;
        });
    }

    static int Negate(lua_State* L, Vector& v) { return Push(L, -v); }

    static int Length(lua_State* L, Vector& v) { return PushNumber(L, v.Length()); }
    static int SquaredLength(lua_State* L, Vector& v) { return PushNumber(L, v.SquaredLength()); }
    static int Normalize(lua_State* L, Vector& v) { return PushNumber(L, v.Normalize()); }

    // Also the % operator.
    static int Dot(lua_State* L, Vector& v)
    {
        const Vector* op = ScriptValue<Vector>::FromLua(L, 2);
        if (!op)
            return ScriptErrorf(L, "Invalid call to Vector%d.Dot(op): op is not a vector (%s)", N,
                                ScriptTypeName(L, 2));
        return PushNumber(L, v.Dot(*op));
    }

    // Also the ^ operator, where the instance may stand on the right.
    static int Cross(lua_State* L, Vector& v, InstanceSide side)
    {
        const Vector* op = ScriptValue<Vector>::FromLua(L, 2);
        if (!op)
            return ScriptErrorf(L, "Invalid call to Vector3.Cross(op): op is not a vector (%s)",
                                ScriptTypeName(L, 2));
        return Push(L, side == InstanceSide::Left ? v.Cross(*op) : op->Cross(v));
    }

    static int UnitCross(lua_State* L, Vector& v)
    {
        const Vector* op = ScriptValue<Vector>::FromLua(L, 2);
        if (!op)
            return ScriptErrorf(L, "Invalid call to Vector3.UnitCross(op): op is not a vector (%s)",
                                ScriptTypeName(L, 2));
        return Push(L, v.UnitCross(*op));
    }

    static int X(lua_State* L, Vector& v) { return PushNumber(L, v.x); }
    static int Y(lua_State* L, Vector& v) { return PushNumber(L, v.y); }
    static int Z(lua_State* L, Vector& v) { return PushNumber(L, v.z); }
    static int W(lua_State* L, Vector& v) { return PushNumber(L, v.w); }

    // The class constants ZERO, UNIT_X, ... of the native type.
    static void AddConstants(lua_State* L, int classTable)
    {
        ScriptValue<Vector>::SetConstant(L, classTable, "ZERO", Vector::ZERO);
        ScriptValue<Vector>::SetConstant(L, classTable, "UNIT_X", Vector::UNIT_X);
        ScriptValue<Vector>::SetConstant(L, classTable, "UNIT_Y", Vector::UNIT_Y);
        ScriptValue<Vector>::SetConstant(L, classTable, "UNIT_Z", Vector::UNIT_Z);
        if constexpr (N == 4)
            ScriptValue<Vector>::SetConstant(L, classTable, "UNIT_W", Vector::UNIT_W);
    }
};

}  // namespace QOR
