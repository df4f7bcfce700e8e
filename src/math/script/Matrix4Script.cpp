// The script classes QOR.Matrix4f and QOR.Matrix4d and their row proxies.
#include "math/script/Matrix4Script.h"

#include "math/script/MatrixScript.h"
#include "math/script/Vector3Script.h"
#include "math/script/Vector4Script.h"

namespace QOR {

namespace {

// Binds 4x4 matrices to Lua in both precisions, adding three functions that build projections and
// a reflection to the shared ones of MatrixScript. The rows are Vector4, but these builders take
// Vector3 arguments, so they go through WithVectors, which reads and checks the arguments and then
// calls a lambda that fills m. As in the smaller sizes, the combined method table feeds
// constant-initialised definitions that are registered at the end.
template <typename Real> struct Matrix4Script : MatrixScript<Matrix4<Real>, Vector4<Real>> {
    using Base = MatrixScript<Matrix4<Real>, Vector4<Real>>;
    using Matrix = Matrix4<Real>;

    // QOR.Matrix4(), (matrix) and the sixteen entries row after row.
    static int Construct(lua_State* L) {
        const int count = lua_gettop(L);
        // No other form exists for this size, so whatever is not empty, one matrix or sixteen
        // numbers goes straight to the message.
        if (Base::ConstructCommon(L, count)) return 1;
        return ScriptErrorf(
            L,
            "Invalid call to Matrix4(%d parameters): either Matrix4() or Matrix4(matrix) "
            "or Matrix4(m11,m12,m13,m14m21,m22,m23,m24,m31,m32,m33,m34,m41,m42,m43,m44)",
            count);
    }

    // m:Make...(v1, ..., vcount) with count Vector3 arguments handed to make; else the
    // message, which takes the type names of the first three arguments.
    template <class Make>
    static int WithVectors(lua_State* L, int count, const char* message, Make make) {
        // The array bounds count at 3. Entries past count stay null, so make may dereference only
        // the first count of them.
        const Vector3<Real>* v[3] = {};
        // Argument i sits at stack index i + 2, after the matrix: a count of 2 reads indices 2 and
        // 3. Every vector is checked before make runs, so a refusal leaves m unchanged.
        for (int i = 0; i < count; ++i)
            if (!(v[i] = ScriptValue<Vector3<Real>>::FromLua(L, i + 2)))
                return ScriptErrorf(L, message, ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                                    ScriptTypeName(L, 4));
        make(v);
        return 0;
    }

    static int MakeObliqueProjection(lua_State* L, Matrix& m) {
        return WithVectors(
            L, 3,
            "Invalid call to Matrix4.MakeObliqueProjection(n,p,d): n or p or d is "
            "not a Vector3 (%s,%s,%s)",
            [&](const Vector3<Real>* const* v) { m.MakeObliqueProjection(*v[0], *v[1], *v[2]); });
    }

    static int MakePerspectiveProjection(lua_State* L, Matrix& m) {
        return WithVectors(L, 3,
                           "Invalid call to Matrix4.MakePerspectiveProjection(n,p,e): n or p or e "
                           "is not a Vector3 (%s,%s,%s)",
                           [&](const Vector3<Real>* const* v) {
                               m.MakePerspectiveProjection(*v[0], *v[1], *v[2]);
                           });
    }

    static int MakeReflection(lua_State* L, Matrix& m) {
        // This message has two %s while WithVectors supplies three type names; printf-style
        // formatting ignores the surplus one.
        return WithVectors(L, 2,
                           "Invalid call to Matrix4.MakeReflection(n,p): n or p is not a Vector3 "
                           "(%s,%s)",
                           [&](const Vector3<Real>* const* v) { m.MakeReflection(*v[0], *v[1]); });
    }
};

template <typename Real> using Script = Matrix4Script<Real>;

// Unlisted base functions such as EigenDecomposition are not instantiated for this size, because
// members of a class template are compiled only when used.
template <typename Real>
constexpr ScriptMethod OWN_METHODS[] = {
    Method<&Script<Real>::MakeObliqueProjection>("MakeObliqueProjection"),
    Method<&Script<Real>::MakePerspectiveProjection>("MakePerspectiveProjection"),
    Method<&Script<Real>::MakeReflection>("MakeReflection"),
};

// Holds 25 shared entries, these 3 and the terminator, 29 in all.
template <typename Real> constexpr auto METHODS = MatrixMethods<Script<Real>, OWN_METHODS<Real>>();

}  // namespace

constinit const ScriptClassDefinition Matrix4fScriptClass =
    MatrixClassDefinition<Script<float>>("Matrix4f", METHODS<float>.data());
constinit const ScriptClassDefinition Matrix4dScriptClass =
    MatrixClassDefinition<Script<double>>("Matrix4d", METHODS<double>.data());
// Taking the owner's address is a constant expression, so this link does not depend on
// initialisation order.
constinit const ScriptClassDefinition Matrix4fRowScriptClass =
    MatrixRowClassDefinition<Script<float>>("Matrix4f.Vector", Matrix4fScriptClass);
constinit const ScriptClassDefinition Matrix4dRowScriptClass =
    MatrixRowClassDefinition<Script<double>>("Matrix4d.Vector", Matrix4dScriptClass);

namespace {

[[maybe_unused]] const bool registered =
    AddValueType(Matrix4fScriptClass) && AddValueType(Matrix4fRowScriptClass) &&
    AddValueType(Matrix4dScriptClass) && AddValueType(Matrix4dRowScriptClass);

}  // namespace

}  // namespace QOR
