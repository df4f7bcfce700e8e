// The script classes QOR.Matrix4f and QOR.Matrix4d and their row proxies.
#include "math/script/Matrix4Script.h"

#include "math/script/MatrixScript.h"
#include "math/script/Vector3Script.h"
#include "math/script/Vector4Script.h"

namespace QOR {

namespace {

template <typename Real> struct Matrix4Script : MatrixScript<Matrix4<Real>, Vector4<Real>> {
    using Base = MatrixScript<Matrix4<Real>, Vector4<Real>>;
    using Matrix = Matrix4<Real>;
    using Base::IsNumbers;
    using Base::Push;
    using Base::ToMatrix;
    using Base::ToReal;

    // QOR.Matrix4(), (matrix) and the sixteen entries row after row.
    static int Construct(lua_State* L)
    {
        const int count = lua_gettop(L);
        if (count == 0)
            return Push(L, Matrix());
        if (count == 1) {
            if (const Matrix* m = ToMatrix(L, 1))
                return Push(L, *m);
        } else if (count == 16 && IsNumbers(L, 1, 16)) {
            Matrix m;
            for (int k = 0; k < 16; ++k)
                m.Data()[k] = ToReal(L, k + 1);
            return Push(L, m);
        }
        return ScriptErrorf(L,
                            "Invalid call to Matrix4(%d parameters): either Matrix4() or Matrix4(matrix) "
                            "or Matrix4(m11,m12,m13,m14m21,m22,m23,m24,m31,m32,m33,m34,m41,m42,m43,m44)",
                            count);
    }

    // The first count arguments as Vector3 values; false when one of them is not.
    static bool ToVectors(lua_State* L, int count, const Vector3<Real>* (&v)[3])
    {
        bool all = true;
        for (int i = 0; i < count; ++i) {
            v[i] = ScriptValue<Vector3<Real>>::FromLua(L, i + 2);
            all = all && v[i];
        }
        return all;
    }

    static int MakeObliqueProjection(lua_State* L, Matrix& m)
    {
        const Vector3<Real>* v[3] = {};
        if (!ToVectors(L, 3, v))
            return ScriptErrorf(L,
                                "Invalid call to Matrix4.MakeObliqueProjection(n,p,d): n or p or d is not "
                                "a Vector3 (%s,%s,%s)",
                                ScriptTypeName(L, 2), ScriptTypeName(L, 3), ScriptTypeName(L, 4));
        m.MakeObliqueProjection(*v[0], *v[1], *v[2]);
        return 0;
    }

    static int MakePerspectiveProjection(lua_State* L, Matrix& m)
    {
        const Vector3<Real>* v[3] = {};
        if (!ToVectors(L, 3, v))
            return ScriptErrorf(L,
                                "Invalid call to Matrix4.MakePerspectiveProjection(n,p,e): n or p or e is "
                                "not a Vector3 (%s,%s,%s)",
                                ScriptTypeName(L, 2), ScriptTypeName(L, 3), ScriptTypeName(L, 4));
        m.MakePerspectiveProjection(*v[0], *v[1], *v[2]);
        return 0;
    }

    static int MakeReflection(lua_State* L, Matrix& m)
    {
        const Vector3<Real>* v[3] = {};
        if (!ToVectors(L, 2, v))
            return ScriptErrorf(L,
                                "Invalid call to Matrix4.MakeReflection(n,p): n or p is not a Vector3 "
                                "(%s,%s)",
                                ScriptTypeName(L, 2), ScriptTypeName(L, 3));
        m.MakeReflection(*v[0], *v[1]);
        return 0;
    }
};

template <typename Real> using Script = Matrix4Script<Real>;

template <typename Real>
constexpr ScriptMethod METHODS[] = {
    Method<&Script<Real>::Index>("__index"),
    Method<&Script<Real>::NewIndex>("__newindex"),
    Method<&Script<Real>::ToString>("__tostring"),
    Method<&Script<Real>::Concat>("__concat"),
    Method<&Script<Real>::Equal>("__eq"),
    Method<&Script<Real>::Less>("__lt"),
    Method<&Script<Real>::LessEqual>("__le"),
    Method<&Script<Real>::Add>("__add"),
    Method<&Script<Real>::Subtract>("__sub"),
    Method<&Script<Real>::Multiply>("__mul"),
    Method<&Script<Real>::Divide>("__div"),
    Method<&Script<Real>::Negate>("__unm"),
    Method<&Script<Real>::GetRow>("GetRow"),
    Method<&Script<Real>::SetRow>("SetRow"),
    Method<&Script<Real>::GetColumn>("GetColumn"),
    Method<&Script<Real>::SetColumn>("SetColumn"),
    Method<&Script<Real>::MakeZero>("MakeZero"),
    Method<&Script<Real>::MakeIdentity>("MakeIdentity"),
    Method<&Script<Real>::Transpose>("Transpose"),
    Method<&Script<Real>::TransposeTimes>("TransposeTimes"),
    Method<&Script<Real>::TimesTranspose>("TimesTranspose"),
    Method<&Script<Real>::Inverse>("Inverse"),
    Method<&Script<Real>::Adjoint>("Adjoint"),
    Method<&Script<Real>::Determinant>("Determinant"),
    Method<&Script<Real>::QForm>("QForm"),
    Method<&Script<Real>::MakeObliqueProjection>("MakeObliqueProjection"),
    Method<&Script<Real>::MakePerspectiveProjection>("MakePerspectiveProjection"),
    Method<&Script<Real>::MakeReflection>("MakeReflection"),
    END_OF_METHODS,
};

template <typename Real>
constexpr ScriptMethod ROW_METHODS[] = {
    Method<&Script<Real>::RowIndex>("__index"),
    Method<&Script<Real>::RowNewIndex>("__newindex"),
    END_OF_METHODS,
};

}  // namespace

const ScriptClassDefinition Matrix4fScriptClass{"Matrix4f", sizeof(Matrix4f), METHODS<float>,
                                                &Script<float>::Construct,
                                                &Script<float>::AddConstants};
const ScriptClassDefinition Matrix4dScriptClass{"Matrix4d", sizeof(Matrix4d), METHODS<double>,
                                                &Script<double>::Construct,
                                                &Script<double>::AddConstants};
const ScriptClassDefinition Matrix4fRowScriptClass{"Matrix4f.Vector", sizeof(MatrixRow<Matrix4f>),
                                                   ROW_METHODS<float>, nullptr, nullptr,
                                                   &Matrix4fScriptClass};
const ScriptClassDefinition Matrix4dRowScriptClass{"Matrix4d.Vector", sizeof(MatrixRow<Matrix4d>),
                                                   ROW_METHODS<double>, nullptr, nullptr,
                                                   &Matrix4dScriptClass};

namespace {

[[maybe_unused]] const bool registered = AddValueType(Matrix4fScriptClass) &&
                                         AddValueType(Matrix4fRowScriptClass) &&
                                         AddValueType(Matrix4dScriptClass) &&
                                         AddValueType(Matrix4dRowScriptClass);

}  // namespace

}  // namespace QOR
