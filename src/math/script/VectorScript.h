// VectorScript: the script functions that the vector classes QOR.Vector2f to QOR.Vector4d
// share, written once for a vector type and the square matrix type of the same dimension
// (for the row vector times matrix product).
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
#include "math/script/ValueScript.h"

#include <array>
#include <string>
#include <type_traits>

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace Detail {
template <typename Vector> using VectorReal = std::remove_cv_t<decltype(Vector::x)>;
template <typename Vector>
constexpr int VECTOR_SIZE = static_cast<int>(sizeof(Vector) / sizeof(VectorReal<Vector>));
}  // namespace Detail

template <typename Vector, typename Matrix>
struct VectorScript : ComponentScript<VectorScript<Vector, Matrix>, Vector,
                                      Detail::VectorReal<Vector>, Detail::VECTOR_SIZE<Vector>> {
    using Real = Detail::VectorReal<Vector>;
    static constexpr int N = Detail::VECTOR_SIZE<Vector>;
    static_assert(N >= 2 && N <= 4, "vector script classes of two to four components");
    using Base = ValueScript<VectorScript, Vector, Real>;
    using Base::Push;
    using Base::PushNumber;
    using Base::ToReal;

    // The constructor's list of components and copy parameter, as its message shows them.
    static constexpr const char* COMPONENTS = N == 2 ? "x,y" : N == 3 ? "x,y,z" : "x,y,z,w";
    static constexpr const char* COPY = "vector";

    // Every component of v combined with the number s on its left: s + v, s - v, s / v.
    template <typename Operation>
    static int PushNumberLeft(lua_State* L, const Vector& v, Operation op) {
        const Real s = ToReal(L, 2);
        Vector result;
        for (int i = 0; i < N; ++i) result[i] = op(s, v[i]);
        return Push(L, result);
    }

    // A number on the left applies to every component: 2 + v is (2 + x, 2 + y, ...). A
    // number on the right is refused, as a vector operand is expected there.
    static int Add(lua_State* L, Vector& v, InstanceSide side) {
        if (const Vector* op = ScriptValue<Vector>::FromLua(L, 2))
            return Push(L, side == InstanceSide::Left ? v + *op : *op + v);
        if (side == InstanceSide::Right && IsScriptNumber(L, 2))
            return PushNumberLeft(L, v, [](Real s, Real c) { return s + c; });
        return ScriptErrorf(L, "Invalid call to Vector%d + op: op is not a vector (%s)", N,
                            ScriptTypeName(L, 2));
    }

    static int Subtract(lua_State* L, Vector& v, InstanceSide side) {
        if (const Vector* op = ScriptValue<Vector>::FromLua(L, 2))
            return Push(L, side == InstanceSide::Left ? v - *op : *op - v);
        if (side == InstanceSide::Right && IsScriptNumber(L, 2))
            return PushNumberLeft(L, v, [](Real s, Real c) { return s - c; });
        return ScriptErrorf(L, "Invalid call to Vector%d - op: op is not a vector (%s)", N,
                            ScriptTypeName(L, 2));
    }

    // A number scales; a matrix on the right takes v as a row vector (v * M), on the left as
    // a column vector (M * v).
    static int Multiply(lua_State* L, Vector& v, InstanceSide side) {
        if (IsScriptNumber(L, 2)) return Push(L, v * ToReal(L, 2));
        if (const Matrix* m = ScriptValue<Matrix>::FromLua(L, 2))
            return Push(L, side == InstanceSide::Left ? v * *m : *m * v);
        return ScriptErrorf(L, "Invalid call to Vector%d * op: op is not a number nor matrix (%s)",
                            N, ScriptTypeName(L, 2));
    }

    // s / v divides the number by every component; a zero component gives the largest
    // finite value there, as a zero divisor does in v / s.
    static int Divide(lua_State* L, Vector& v, InstanceSide side) {
        if (!IsScriptNumber(L, 2))
            return ScriptErrorf(L, "Invalid call to Vector%d / op: op is not a number (%s)", N,
                                ScriptTypeName(L, 2));
        if (side == InstanceSide::Left) return Push(L, v / ToReal(L, 2));
        return PushNumberLeft(
            L, v, [](Real s, Real c) { return c == Real(0) ? Math<Real>::MAX_REAL : s / c; });
    }

    static int Negate(lua_State* L, Vector& v) { return Push(L, -v); }

    static int Length(lua_State* L, Vector& v) { return PushNumber(L, v.Length()); }
    static int SquaredLength(lua_State* L, Vector& v) { return PushNumber(L, v.SquaredLength()); }
    static int Normalize(lua_State* L, Vector& v) { return PushNumber(L, v.Normalize()); }

    // Also the % operator.
    static int Dot(lua_State* L, Vector& v) {
        const Vector* op = ScriptValue<Vector>::FromLua(L, 2);
        if (!op)
            return ScriptErrorf(L, "Invalid call to Vector%d.Dot(op): op is not a vector (%s)", N,
                                ScriptTypeName(L, 2));
        return PushNumber(L, v.Dot(*op));
    }

    // Also the ^ operator, where the instance may stand on the right.
    static int Cross(lua_State* L, Vector& v, InstanceSide side) {
        const Vector* op = ScriptValue<Vector>::FromLua(L, 2);
        if (!op)
            return ScriptErrorf(L, "Invalid call to Vector3.Cross(op): op is not a vector (%s)",
                                ScriptTypeName(L, 2));
        return Push(L, side == InstanceSide::Left ? v.Cross(*op) : op->Cross(v));
    }

    static int UnitCross(lua_State* L, Vector& v) {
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

    // The perpendicular (y, -x) and its unit length form, and the dot product with it: for
    // the two-component classes.
    static int Perp(lua_State* L, Vector& v) { return Push(L, v.Perp()); }
    static int UnitPerp(lua_State* L, Vector& v) { return Push(L, v.UnitPerp()); }
    static int DotPerp(lua_State* L, Vector& v) {
        const Vector* op = ScriptValue<Vector>::FromLua(L, 2);
        if (!op)
            return ScriptErrorf(L, "Invalid call to Vector%d.DotPerp(op): op is not a vector (%s)",
                                N, ScriptTypeName(L, 2));
        return PushNumber(L, v.DotPerp(*op));
    }

    // The class constants ZERO, UNIT_X, ... of the native type.
    static void AddConstants(lua_State* L, int classTable) {
        ScriptValue<Vector>::SetConstant(L, classTable, "ZERO", Vector::ZERO);
        ScriptValue<Vector>::SetConstant(L, classTable, "UNIT_X", Vector::UNIT_X);
        ScriptValue<Vector>::SetConstant(L, classTable, "UNIT_Y", Vector::UNIT_Y);
        if constexpr (N >= 3)
            ScriptValue<Vector>::SetConstant(L, classTable, "UNIT_Z", Vector::UNIT_Z);
        if constexpr (N == 4)
            ScriptValue<Vector>::SetConstant(L, classTable, "UNIT_W", Vector::UNIT_W);
    }
};

// The method table of a vector class: the operators, the methods every vector has, those of
// its dimension (Perp, UnitPerp and DotPerp for two components, Cross and UnitCross and the
// ^ operator for three) and one reader per component. Entries after the last are
// END_OF_METHODS.
template <typename Vector, typename Matrix>
constexpr std::array<ScriptMethod, 32> VECTOR_METHODS = [] {
    using Script = VectorScript<Vector, Matrix>;
    constexpr int N = Script::N;
    std::array<ScriptMethod, 32> table{};
    int count = 0;
    const auto add = [&](ScriptMethod method) { table[count++] = method; };
    add(Method<&Script::Index>("__index"));
    add(Method<&Script::NewIndex>("__newindex"));
    add(Method<&Script::ToString>("__tostring"));
    add(Method<&Script::Concat>("__concat"));
    add(Method<&Script::Equal>("__eq"));
    add(Method<&Script::Less>("__lt"));
    add(Method<&Script::LessEqual>("__le"));
    add(Method<&Script::Add>("__add"));
    add(Method<&Script::Subtract>("__sub"));
    add(Method<&Script::Multiply>("__mul"));
    add(Method<&Script::Divide>("__div"));
    add(Method<&Script::Negate>("__unm"));
    add(Method<&Script::Dot>("__mod"));
    if constexpr (N == 3) add(Method<&Script::Cross>("__pow"));
    add(Method<&Script::Length>("__len"));
    add(Method<&Script::Length>("Length"));
    add(Method<&Script::SquaredLength>("SquaredLength"));
    add(Method<&Script::Dot>("Dot"));
    add(Method<&Script::Normalize>("Normalize"));
    if constexpr (N == 2) {
        add(Method<&Script::Perp>("Perp"));
        add(Method<&Script::UnitPerp>("UnitPerp"));
        add(Method<&Script::DotPerp>("DotPerp"));
    }
    if constexpr (N == 3) {
        add(Method<&Script::Cross>("Cross"));
        add(Method<&Script::UnitCross>("UnitCross"));
    }
    add(Method<&Script::X>("X"));
    add(Method<&Script::Y>("Y"));
    if constexpr (N >= 3) add(Method<&Script::Z>("Z"));
    if constexpr (N == 4) add(Method<&Script::W>("W"));
    add(END_OF_METHODS);
    return table;
}();

// The script class of a vector type, named "Vector3f" and so on.
template <typename Vector, typename Matrix>
constexpr ScriptClassDefinition VectorClassDefinition(const char* name) {
    using Script = VectorScript<Vector, Matrix>;
    return {name, sizeof(Vector), VECTOR_METHODS<Vector, Matrix>.data(), &Script::Construct,
            &Script::AddConstants};
}

}  // namespace QOR
