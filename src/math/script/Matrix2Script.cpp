// The script classes QOR.Matrix2f and QOR.Matrix2d and their row proxies.
#include "math/script/Matrix2Script.h"

#include "math/script/MatrixScript.h"
#include "math/script/Vector2Script.h"

namespace QOR {

namespace {

// Binds 2x2 matrices to Lua, once for float and once for double, from a single template. Script
// calls arrive through a method table that joins the shared entries of MatrixScript with those
// listed here. Functions that take arguments check them before touching m, then either change m in
// place and return 0 or push new values and return how many. The class definitions are
// constant-initialised, so they are complete when the registration below uses them.
template <typename Real> struct Matrix2Script : MatrixScript<Matrix2<Real>, Vector2<Real>> {
    using Base = MatrixScript<Matrix2<Real>, Vector2<Real>>;
    using Matrix = Matrix2<Real>;
    using Vector = Vector2<Real>;
    using Base::IsNumbers;
    using Base::Push;
    using Base::PushNumber;
    using Base::ToReal;
    using Base::ToVector;

    // QOR.Matrix2(), (matrix), (angle), (x, y) diagonal, (u, v, isColumn) and the four
    // entries row after row.
    static int Construct(lua_State* L) {
        const int count = lua_gettop(L);
        // Zero arguments, one matrix or four numbers are settled here with the result already
        // pushed, so the switch handles only the forms peculiar to this size.
        if (Base::ConstructCommon(L, count)) return 1;
        switch (count) {
            case 1:
                if (IsScriptNumber(L, 1)) return Push(L, Matrix(ToReal(L, 1)));
                break;
            case 2:
                if (IsNumbers(L, 1, 2)) return Push(L, Matrix(ToReal(L, 1), ToReal(L, 2)));
                break;
            case 3: {
                const Vector* u = ToVector(L, 1);
                const Vector* v = ToVector(L, 2);
                // The type test matters because lua_toboolean alone would read 0 or a string as
                // true and nil as false.
                if (u && v && lua_type(L, 3) == LUA_TBOOLEAN)
                    return Push(L, Matrix(*u, *v, lua_toboolean(L, 3) != 0));
                break;
            }
            default:
                break;
        }
        return ScriptErrorf(
            L,
            "Invalid call to Matrix2(%d parameters): either Matrix2() or Matrix2(matrix) "
            "or Matrix2(angle) or Matrix2(x,y) or Matrix2(vector1,vector2,isColumn) or "
            "Matrix2(m11,m12,m21,m22)",
            count);
    }

    static int MakeDiagonal(lua_State* L, Matrix& m) {
        // The matrix itself is at index 1, so x and y are the two values from index 2 on: indices
        // 2 and 3.
        if (!IsNumbers(L, 2, 2))
            return ScriptErrorf(
                L, "Invalid call to Matrix2.MakeDiagonal(x,y): x or y is not a number (%s,%s)",
                ScriptTypeName(L, 2), ScriptTypeName(L, 3));
        m.MakeDiagonal(ToReal(L, 2), ToReal(L, 3));
        return 0;
    }

    static int FromAngle(lua_State* L, Matrix& m) {
        if (!IsScriptNumber(L, 2))
            return ScriptErrorf(
                L, "Invalid call to Matrix2.FromAngle(angle): angle is not a number (%s)",
                ScriptTypeName(L, 2));
        m.FromAngle(ToReal(L, 2));
        return 0;
    }

    static int ToAngle(lua_State* L, Matrix& m) { return PushNumber(L, m.ToAngle()); }
};

template <typename Real> using Script = Matrix2Script<Real>;

// No END_OF_METHODS belongs here, since MatrixMethods appends it after these entries.
template <typename Real>
constexpr ScriptMethod OWN_METHODS[] = {
    Method<&Script<Real>::MakeDiagonal>("MakeDiagonal"),
    Method<&Script<Real>::FromAngle>("FromAngle"),
    Method<&Script<Real>::MakeTensorProduct>("MakeTensorProduct"),
    Method<&Script<Real>::ToAngle>("ToAngle"),
    Method<&Script<Real>::Orthonormalize>("Orthonormalize"),
    Method<&Script<Real>::EigenDecomposition>("EigenDecomposition"),
};

// Needs static storage because the class definitions keep only the pointer from data(). The table
// holds 25 shared entries, 6 own ones and the terminator, 32 in all.
template <typename Real> constexpr auto METHODS = MatrixMethods<Script<Real>, OWN_METHODS<Real>>();

}  // namespace

constinit const ScriptClassDefinition Matrix2fScriptClass =
    MatrixClassDefinition<Script<float>>("Matrix2f", METHODS<float>.data());
constinit const ScriptClassDefinition Matrix2dScriptClass =
    MatrixClassDefinition<Script<double>>("Matrix2d", METHODS<double>.data());
constinit const ScriptClassDefinition Matrix2fRowScriptClass =
    MatrixRowClassDefinition<Script<float>>("Matrix2f.Vector", Matrix2fScriptClass);
constinit const ScriptClassDefinition Matrix2dRowScriptClass =
    MatrixRowClassDefinition<Script<double>>("Matrix2d.Vector", Matrix2dScriptClass);

namespace {

// The chain stops at the first AddValueType that returns false, and the classes after it are then
// not added.
[[maybe_unused]] const bool registered =
    AddValueType(Matrix2fScriptClass) && AddValueType(Matrix2fRowScriptClass) &&
    AddValueType(Matrix2dScriptClass) && AddValueType(Matrix2dRowScriptClass);

}  // namespace

}  // namespace QOR
