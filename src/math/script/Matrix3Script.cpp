// The script classes QOR.Matrix3f and QOR.Matrix3d and their row proxies.
#include "math/script/Matrix3Script.h"

#include "math/script/MatrixScript.h"
#include "math/script/Vector3Script.h"

namespace QOR {

namespace {

// Binds 3x3 matrices to Lua in both precisions, adding axis-angle, Euler-angle, diagonal and
// interpolation functions to what MatrixScript supplies. In a method call the matrix is stack
// index 1 and arrives as m, so script arguments start at index 2; in Construct they start at 1.
// Refused arguments return through ScriptErrorf before m is written. The twelve Euler functions
// are thin wrappers that pass a member pointer to one of two shared helpers. The tables and class
// definitions after the struct are built at compile time and registered during static
// initialisation.
template <typename Real> struct Matrix3Script : MatrixScript<Matrix3<Real>, Vector3<Real>> {
    using Base = MatrixScript<Matrix3<Real>, Vector3<Real>>;
    using Matrix = Matrix3<Real>;
    using Vector = Vector3<Real>;
    using Base::IsNumbers;
    using Base::Push;
    using Base::PushNumber;
    using Base::PushVector;
    using Base::ToMatrix;
    using Base::ToReal;
    using Base::ToVector;

    // QOR.Matrix3(), (matrix), (axis, angle), (x, y, z) diagonal, (u, v, w, isColumn) and
    // the nine entries row after row.
    static int Construct(lua_State* L) {
        const int count = lua_gettop(L);
        // Takes the empty, copy and nine-number forms. It returns true only after pushing the
        // matrix, hence the bare return of one result.
        if (Base::ConstructCommon(L, count)) return 1;
        switch (count) {
            case 2:
                // The argument count alone does not decide the form: with two arguments of other
                // types the case breaks out to the common message below.
                if (const Vector* axis = ToVector(L, 1); axis && IsScriptNumber(L, 2))
                    return Push(L, Matrix(*axis, ToReal(L, 2)));
                break;
            case 3:
                // Three numbers always mean a diagonal here. Euler angles have no constructor form
                // and go through the FromEulerAngles methods.
                if (IsNumbers(L, 1, 3))
                    return Push(L, Matrix(ToReal(L, 1), ToReal(L, 2), ToReal(L, 3)));
                break;
            case 4: {
                const Vector* u = ToVector(L, 1);
                const Vector* v = ToVector(L, 2);
                const Vector* w = ToVector(L, 3);
                // All three vector pointers must be non-null before they are dereferenced, and the
                // flag must be a true Lua boolean, so passing 1 for isColumn is refused.
                if (u && v && w && lua_type(L, 4) == LUA_TBOOLEAN)
                    return Push(L, Matrix(*u, *v, *w, lua_toboolean(L, 4) != 0));
                break;
            }
            default:
                break;
        }
        // Reached by unsupported counts and by supported counts with wrong types alike. The
        // message reports only the count, so a call with three strings that are not numbers says
        // "3 parameters".
        return ScriptErrorf(
            L,
            "Invalid call to Matrix3(%d parameters): either Matrix3() or Matrix3(matrix) "
            "or Matrix3(vector,angle) or Matrix3(x,y,z) or "
            "Matrix3(vector1,vector2,vector3,isColumn) or "
            "Matrix3(m11,m12,m13,m21,m22,m23,m31,m32,m33)",
            count);
    }

    static int MakeDiagonal(lua_State* L, Matrix& m) {
        // First index 2 and count 3 cover indices 2, 3 and 4. The second number is a count, not a
        // last index.
        if (!IsNumbers(L, 2, 3))
            return ScriptErrorf(
                L,
                "Invalid call to Matrix3.MakeDiagonal(x,y,z): x, y or z is not a number (%s,%s,%s)",
                ScriptTypeName(L, 2), ScriptTypeName(L, 3), ScriptTypeName(L, 4));
        m.MakeDiagonal(ToReal(L, 2), ToReal(L, 3), ToReal(L, 4));
        return 0;
    }

    // The axis is used as given, not normalised.
    static int FromAxisAngle(lua_State* L, Matrix& m) {
        const Vector* axis = ToVector(L, 2);
        // The null test comes first because the axis is dereferenced below; a refusal leaves m as
        // it was.
        if (!axis || !IsScriptNumber(L, 3))
            return ScriptErrorf(
                L,
                "Invalid call to Matrix3.FromAxisAngle(vector,angle): vector or angle is "
                "not a Vector3 or number (%s,%s)",
                ScriptTypeName(L, 2), ScriptTypeName(L, 3));
        m.FromAxisAngle(*axis, ToReal(L, 3));
        return 0;
    }

    static int TimesDiagonal(lua_State* L, Matrix& m) {
        const Vector* d = ToVector(L, 2);
        if (!d)
            return ScriptErrorf(
                L, "Invalid call to Matrix3.TimesDiagonal(op): op is not a Vector3 (%s)",
                ScriptTypeName(L, 2));
        // The product is pushed as a new script matrix, whereas MakeDiagonal and FromAxisAngle
        // write their result into m and return nothing.
        return Push(L, m.TimesDiagonal(*d));
    }

    static int DiagonalTimes(lua_State* L, Matrix& m) {
        const Vector* d = ToVector(L, 2);
        if (!d)
            return ScriptErrorf(
                L, "Invalid call to Matrix3.DiagonalTimes(op): op is not a Vector3 (%s)",
                ScriptTypeName(L, 2));
        return Push(L, m.DiagonalTimes(*d));
    }

    // Two results: the unit axis and the angle.
    static int ToAxisAngle(lua_State* L, Matrix& m) {
        Vector axis;
        Real angle = 0;
        m.ToAxisAngle(axis, angle);
        // Lua hands results to the script in push order, so the axis must go first, and the
        // returned count must match the number of pushes.
        PushVector(L, axis);
        PushNumber(L, angle);
        return 2;
    }

    using FromEuler = Matrix& (Matrix::*)(Real, Real, Real);
    using ToEuler = bool (Matrix::*)(Real&, Real&, Real&) const;

    // order "XYZ" and parameters "x,y,z": the angles in the order of the letters.
    static int FromEulerAngles(lua_State* L, Matrix& m, FromEuler make, const char* order,
                               const char* parameters) {
        // The order and parameters strings serve only this message; which angle goes where is
        // decided by make alone. For YXZ the text reads "FromEulerAnglesYXZ(y,x,z)", so all three
        // arguments of a wrapper have to name the same order.
        if (!IsNumbers(L, 2, 3))
            return ScriptErrorf(
                L,
                "Invalid call to Matrix3.FromEulerAngles%s(%s): one or more parameters is "
                "not a number (%s,%s,%s)",
                order, parameters, ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                ScriptTypeName(L, 4));
        (m.*make)(ToReal(L, 2), ToReal(L, 3), ToReal(L, 4));
        return 0;
    }

    // Three results, the angles in the order of the letters; gimbal lock is not reported.
    static int ToEulerAngles(lua_State* L, Matrix& m, ToEuler get) {
        // The names stand for positions, not axes: with the YXZ getter, a is the y angle, b the x
        // angle and c the z angle. The getter fills them through references, and its bool result
        // is dropped.
        Real a = 0, b = 0, c = 0;
        (m.*get)(a, b, c);
        PushNumber(L, a);
        PushNumber(L, b);
        PushNumber(L, c);
        return 3;
    }

    // Method takes the function as a template argument and the table entry carries only a name
    // besides, so each rotation order needs a function of its own to supply the member pointer and
    // texts.
    static int FromXYZ(lua_State* L, Matrix& m) {
        return FromEulerAngles(L, m, &Matrix::FromEulerAnglesXYZ, "XYZ", "x,y,z");
    }
    static int FromXZY(lua_State* L, Matrix& m) {
        return FromEulerAngles(L, m, &Matrix::FromEulerAnglesXZY, "XZY", "x,z,y");
    }
    static int FromYXZ(lua_State* L, Matrix& m) {
        return FromEulerAngles(L, m, &Matrix::FromEulerAnglesYXZ, "YXZ", "y,x,z");
    }
    static int FromYZX(lua_State* L, Matrix& m) {
        return FromEulerAngles(L, m, &Matrix::FromEulerAnglesYZX, "YZX", "y,z,x");
    }
    static int FromZXY(lua_State* L, Matrix& m) {
        return FromEulerAngles(L, m, &Matrix::FromEulerAnglesZXY, "ZXY", "z,x,y");
    }
    static int FromZYX(lua_State* L, Matrix& m) {
        return FromEulerAngles(L, m, &Matrix::FromEulerAnglesZYX, "ZYX", "z,y,x");
    }
    // The getters take no script arguments, so these wrappers pass no texts for a message.
    static int ToXYZ(lua_State* L, Matrix& m) {
        return ToEulerAngles(L, m, &Matrix::ToEulerAnglesXYZ);
    }
    static int ToXZY(lua_State* L, Matrix& m) {
        return ToEulerAngles(L, m, &Matrix::ToEulerAnglesXZY);
    }
    static int ToYXZ(lua_State* L, Matrix& m) {
        return ToEulerAngles(L, m, &Matrix::ToEulerAnglesYXZ);
    }
    static int ToYZX(lua_State* L, Matrix& m) {
        return ToEulerAngles(L, m, &Matrix::ToEulerAnglesYZX);
    }
    static int ToZXY(lua_State* L, Matrix& m) {
        return ToEulerAngles(L, m, &Matrix::ToEulerAnglesZXY);
    }
    static int ToZYX(lua_State* L, Matrix& m) {
        return ToEulerAngles(L, m, &Matrix::ToEulerAnglesZYX);
    }

    // m:Slerp(t, m0, m1); m0 or m1 may be m itself.
    static int Slerp(lua_State* L, Matrix& m) {
        const Matrix* m0 = ToMatrix(L, 3);
        const Matrix* m1 = ToMatrix(L, 4);
        // The number is at index 2 and the matrices at 3 and 4. All three are checked together, so
        // one message reports the three types whichever of them was wrong.
        if (!IsScriptNumber(L, 2) || !m0 || !m1)
            return ScriptErrorf(
                L,
                "Invalid call to Matrix3.Slerp(a,m0,m1): a is not a number, or m0 or m1 "
                "is not a Matrix3 (%s,%s,%s)",
                ScriptTypeName(L, 2), ScriptTypeName(L, 3), ScriptTypeName(L, 4));
        // ToMatrix can return the address of m itself, as in m:Slerp(0.5, m, b). Copying both
        // inputs first keeps them intact while m.Slerp writes its result into m.
        const Matrix r0 = *m0, r1 = *m1;
        m.Slerp(ToReal(L, 2), r0, r1);
        return 0;
    }
};

template <typename Real> using Script = Matrix3Script<Real>;

// MakeTensorProduct, Orthonormalize and EigenDecomposition are inherited from MatrixScript but
// listed per size, because the 4x4 class does not offer them. The strings are the names scripts
// call, so renaming one breaks scripts even though the C++ still compiles.
template <typename Real>
constexpr ScriptMethod OWN_METHODS[] = {
    Method<&Script<Real>::MakeDiagonal>("MakeDiagonal"),
    Method<&Script<Real>::FromAxisAngle>("FromAxisAngle"),
    Method<&Script<Real>::MakeTensorProduct>("MakeTensorProduct"),
    Method<&Script<Real>::TimesDiagonal>("TimesDiagonal"),
    Method<&Script<Real>::DiagonalTimes>("DiagonalTimes"),
    Method<&Script<Real>::ToAxisAngle>("ToAxisAngle"),
    Method<&Script<Real>::Orthonormalize>("Orthonormalize"),
    Method<&Script<Real>::EigenDecomposition>("EigenDecomposition"),
    Method<&Script<Real>::FromXYZ>("FromEulerAnglesXYZ"),
    Method<&Script<Real>::FromXZY>("FromEulerAnglesXZY"),
    Method<&Script<Real>::FromYXZ>("FromEulerAnglesYXZ"),
    Method<&Script<Real>::FromYZX>("FromEulerAnglesYZX"),
    Method<&Script<Real>::FromZXY>("FromEulerAnglesZXY"),
    Method<&Script<Real>::FromZYX>("FromEulerAnglesZYX"),
    Method<&Script<Real>::ToXYZ>("ToEulerAnglesXYZ"),
    Method<&Script<Real>::ToXZY>("ToEulerAnglesXZY"),
    Method<&Script<Real>::ToYXZ>("ToEulerAnglesYXZ"),
    Method<&Script<Real>::ToYZX>("ToEulerAnglesYZX"),
    Method<&Script<Real>::ToZXY>("ToEulerAnglesZXY"),
    Method<&Script<Real>::ToZYX>("ToEulerAnglesZYX"),
    Method<&Script<Real>::Slerp>("Slerp"),
};

// The array length follows from the lists: 25 shared entries, 21 own ones and the terminator make
// 47. Adding a method above needs no change here.
template <typename Real> constexpr auto METHODS = MatrixMethods<Script<Real>, OWN_METHODS<Real>>();

}  // namespace

constinit const ScriptClassDefinition Matrix3fScriptClass =
    MatrixClassDefinition<Script<float>>("Matrix3f", METHODS<float>.data());
constinit const ScriptClassDefinition Matrix3dScriptClass =
    MatrixClassDefinition<Script<double>>("Matrix3d", METHODS<double>.data());
// The row definition stores the address of the matrix definition as its owner. It has no
// constructor and no constants; row proxies are created by indexing a matrix, as in m[2].
constinit const ScriptClassDefinition Matrix3fRowScriptClass =
    MatrixRowClassDefinition<Script<float>>("Matrix3f.Vector", Matrix3fScriptClass);
constinit const ScriptClassDefinition Matrix3dRowScriptClass =
    MatrixRowClassDefinition<Script<double>>("Matrix3d.Vector", Matrix3dScriptClass);

namespace {

// Nothing reads this variable; it exists so that its initialiser runs the registrations. Each
// matrix class precedes its row class, so a refused matrix class also keeps its rows from being
// added.
[[maybe_unused]] const bool registered =
    AddValueType(Matrix3fScriptClass) && AddValueType(Matrix3fRowScriptClass) &&
    AddValueType(Matrix3dScriptClass) && AddValueType(Matrix3dRowScriptClass);

}  // namespace

}  // namespace QOR
