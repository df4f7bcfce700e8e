// MatrixScript: the script functions that the matrix classes QOR.Matrix2f to QOR.Matrix4d
// and their row proxies QOR.Matrix2f.Vector to QOR.Matrix4d.Vector share, written once for
// a square matrix type and the vector type of its rows.
//
// A script matrix is a userdata block holding a copy of the entries, row after row. m[r] in
// a script is a row proxy (a MatrixRow) through which m[r][c] reads and writes one entry of
// m itself; the proxy keeps m alive. Rows and columns are numbered from 1 in scripts; a
// number converts to an integer by rounding to the nearest one, halves to the even
// neighbour. The float classes store every number as a float. Refused arguments answer nil
// and the message of the error convention (ScriptError), and leave the matrix unchanged.
// Included only by the matrix classes' own source files.
#pragma once

#include "math/script/ElementIndex.h"
#include "math/script/MatrixRow.h"
#include "math/script/ValueScript.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace Detail {
template <typename Matrix>
using MatrixReal = std::remove_cv_t<decltype(std::declval<const Matrix&>()(0, 0))>;
}  // namespace Detail

template <typename Matrix, typename Vector>
struct MatrixScript
    : ValueScript<MatrixScript<Matrix, Vector>, Matrix, Detail::MatrixReal<Matrix>> {
    using Real = Detail::MatrixReal<Matrix>;
    using Row = MatrixRow<Matrix>;
    using MatrixType = Matrix;
    using VectorType = Vector;
    static constexpr int N = static_cast<int>(sizeof(Vector) / sizeof(Real));
    static_assert(sizeof(Matrix) == N * N * sizeof(Real), "a square matrix of the vector's size");

    using Base = ValueScript<MatrixScript, Matrix, Real>;
    using Base::Push;
    using Base::PushNumber;
    using Base::ToReal;

    static int PushVector(lua_State* L, const Vector& v) {
        ScriptValue<Vector>::PushToLua(L, v);
        return 1;
    }
    // True when the count values from stack index first on all pass the number test.
    static bool IsNumbers(lua_State* L, int first, int count) {
        for (int i = first; i < first + count; ++i)
            if (!IsScriptNumber(L, i)) return false;
        return true;
    }
    static const Vector* ToVector(lua_State* L, int index) {
        return ScriptValue<Vector>::FromLua(L, index);
    }
    static const Matrix* ToMatrix(lua_State* L, int index) {
        return ScriptValue<Matrix>::FromLua(L, index);
    }

    // The constructor forms every matrix class has: (), (matrix) and the N * N entries row
    // after row. True when one of them matched and the new matrix was pushed.
    static bool ConstructCommon(lua_State* L, int count) {
        if (count == 0) return Push(L, Matrix());
        if (count == 1) {
            if (const Matrix* m = ToMatrix(L, 1)) return Push(L, *m);
        } else if (count == N * N && IsNumbers(L, 1, N * N)) {
            Matrix m;
            for (int k = 0; k < N * N; ++k) m.Data()[k] = ToReal(L, k + 1);
            return Push(L, m);
        }
        return false;
    }

    // "QOR.Matrix2f(1.000000,2.000000,3.000000,4.000000)": the entries row after row, as
    // long as the numbers need.
    static std::string Text(const Matrix& m) {
        std::string text = ScriptFormat("QOR.%s(", ScriptClassOf<Matrix>().name);
        for (int k = 0; k < N * N; ++k)
            text += ScriptFormat(k ? ",%.6f" : "%.6f", static_cast<double>(m.Data()[k]));
        text += ')';
        return text;
    }

    // ---- Metamethods ------------------------------------------------------------------

    // A row number gives a row proxy; a name gives the field of the class table.
    static int Index(lua_State* L, Matrix& m) {
        if (IsScriptNumber(L, 2)) {
            const int i = ScriptToInt(L, 2);
            if (i < 1 || i > N)
                return ScriptErrorf(L,
                                    "Invalid call to Matrix%d[index]: index %d is out of range "
                                    "1-%d (or not an integer)",
                                    N, i, N);
            // The instance stays at index 1 while the method runs: the proxy's owner.
            ScriptValue<Row>::PushProxy(L, Row{&m, i - 1}, 1);
            return 1;
        }
        if (lua_type(L, 2) == LUA_TSTRING) return IndexClassTable(L, ScriptClassOf<Matrix>(), 2);
        return ScriptErrorf(
            L, "Invalid call to Matrix%d[index]: index is not a method nor a row number (%s)\n", N,
            ScriptTypeName(L, 2));
    }

    // m[r] = row proxy or vector.
    static int NewIndex(lua_State* L, Matrix& m) {
        // Any key converts, without a type test: a name such as "x" is row 0.
        const int i = ScriptToInt(L, 2);
        if (i < 1 || i > N)
            return ScriptErrorf(L,
                                "Invalid call to Matrix%d[newindex]: index %d is out of range 1-%d "
                                "(or not an integer)",
                                N, i, N);
        if (const Row* row = ScriptValue<Row>::FromLua(L, 3)) {
            m.SetRow(i - 1, row->matrix->GetRow(row->row));
            return 0;
        }
        if (const Vector* v = ToVector(L, 3)) {
            m.SetRow(i - 1, *v);
            return 0;
        }
        return ScriptErrorf(
            L, "Invalid call to Matrix%d[newindex]: value is not a Vector%d nor a row vector (%s)",
            N, N, ScriptTypeName(L, 3));
    }

    static int Add(lua_State* L, Matrix& m, InstanceSide side) {
        const Matrix* op = ToMatrix(L, 2);
        if (!op)
            return ScriptErrorf(L, "Invalid call to Matrix%d + op: op is not a matrix (%s)", N,
                                ScriptTypeName(L, 2));
        return Push(L, side == InstanceSide::Left ? m + *op : *op + m);
    }

    static int Subtract(lua_State* L, Matrix& m, InstanceSide side) {
        const Matrix* op = ToMatrix(L, 2);
        if (!op)
            return ScriptErrorf(L, "Invalid call to Matrix%d - op: op is not a matrix (%s)", N,
                                ScriptTypeName(L, 2));
        return Push(L, side == InstanceSide::Left ? m - *op : *op - m);
    }

    // A number scales; a vector is multiplied as a column (M * v), or as a row (v * M) when
    // it stood on the left; a matrix gives the product in operand order.
    static int Multiply(lua_State* L, Matrix& m, InstanceSide side) {
        const bool left = side == InstanceSide::Left;
        if (IsScriptNumber(L, 2)) return Push(L, m * ToReal(L, 2));
        if (const Vector* v = ToVector(L, 2)) return PushVector(L, left ? m * *v : *v * m);
        if (const Matrix* op = ToMatrix(L, 2)) return Push(L, left ? m * *op : *op * m);
        return ScriptErrorf(L,
                            "Invalid call to Matrix%d * op: op is neither a number, nor a "
                            "Vector%d, nor a Matrix%d (%s)",
                            N, N, N, ScriptTypeName(L, 2));
    }

    // Only a matrix divided by a number is defined. In "2 / m" the divisor is the matrix,
    // which is refused, never taken as "m / 2".
    static int Divide(lua_State* L, Matrix& m, InstanceSide side) {
        if (side == InstanceSide::Left && IsScriptNumber(L, 2)) return Push(L, m / ToReal(L, 2));
        return ScriptErrorf(L, "Invalid call to Matrix%d / op: op is not a number (%s)", N,
                            ScriptTypeName(L, side == InstanceSide::Left ? 2 : 1));
    }

    static int Negate(lua_State* L, Matrix& m) { return Push(L, -m); }

    // ---- Rows and columns -------------------------------------------------------------

    // The row or column number of argument 1 (stack index 2), 0-based in index; else the
    // message goes through ScriptError and false is returned with result set.
    static bool CheckLine(lua_State* L, const char* call, int& index, int& result) {
        return ReadElementIndex(
            L, N, [&] { return ScriptFormat("Invalid call to Matrix%d.%s: ", N, call); },
            "is out of range", index, result);
    }

    static int GetRow(lua_State* L, Matrix& m) {
        int row = 0, result = 0;
        if (!CheckLine(L, "GetRow(index)", row, result)) return result;
        return PushVector(L, m.GetRow(row));
    }

    static int SetRow(lua_State* L, Matrix& m) {
        int row = 0, result = 0;
        if (!CheckLine(L, "SetRow(index,row)", row, result)) return result;
        const Vector* v = ToVector(L, 3);
        if (!v)
            return ScriptErrorf(
                L, "Invalid call to Matrix%d.SetRow(index,row): row is not a Vector%d (%s)", N, N,
                ScriptTypeName(L, 3));
        m.SetRow(row, *v);
        return 0;
    }

    static int GetColumn(lua_State* L, Matrix& m) {
        int column = 0, result = 0;
        if (!CheckLine(L, "GetColumn(index)", column, result)) return result;
        return PushVector(L, m.GetColumn(column));
    }

    static int SetColumn(lua_State* L, Matrix& m) {
        int column = 0, result = 0;
        if (!CheckLine(L, "SetColumn(index,column)", column, result)) return result;
        const Vector* v = ToVector(L, 3);
        if (!v)
            return ScriptErrorf(
                L,
                "Invalid call to Matrix%d.SetColumn(index,column): column is not a Vector%d (%s)",
                N, N, ScriptTypeName(L, 3));
        m.SetColumn(column, *v);
        return 0;
    }

    // ---- Methods ----------------------------------------------------------------------

    static int MakeZero(lua_State*, Matrix& m) {
        m.MakeZero();
        return 0;
    }
    static int MakeIdentity(lua_State*, Matrix& m) {
        m.MakeIdentity();
        return 0;
    }

    // u * v^T, for the 2x2 and 3x3 classes.
    static int MakeTensorProduct(lua_State* L, Matrix& m) {
        const Vector* u = ToVector(L, 2);
        const Vector* v = ToVector(L, 3);
        if (!u || !v)
            return ScriptErrorf(
                L,
                "Invalid call to Matrix%d.MakeTensorProduct(u,v): u or v is not a Vector%d (%s,%s)",
                N, N, ScriptTypeName(L, 2), ScriptTypeName(L, 3));
        m.MakeTensorProduct(*u, *v);
        return 0;
    }

    static int Transpose(lua_State* L, Matrix& m) { return Push(L, m.Transpose()); }

    static int TransposeTimes(lua_State* L, Matrix& m) {
        const Matrix* op = ToMatrix(L, 2);
        if (!op)
            return ScriptErrorf(
                L, "Invalid call to Matrix%d.TransposeTimes(op): op is not a Matrix%d (%s)", N, N,
                ScriptTypeName(L, 2));
        return Push(L, m.TransposeTimes(*op));
    }

    static int TimesTranspose(lua_State* L, Matrix& m) {
        const Matrix* op = ToMatrix(L, 2);
        if (!op)
            return ScriptErrorf(
                L, "Invalid call to Matrix%d.TimesTranspose(op): op is not a Matrix%d (%s)", N, N,
                ScriptTypeName(L, 2));
        return Push(L, m.TimesTranspose(*op));
    }

    // With the singularity test: a singular matrix gives the zero matrix.
    static int Inverse(lua_State* L, Matrix& m) { return Push(L, m.Inverse()); }
    static int Adjoint(lua_State* L, Matrix& m) { return Push(L, m.Adjoint()); }
    static int Determinant(lua_State* L, Matrix& m) { return PushNumber(L, m.Determinant()); }

    // u^T * m * v. The message names the matrix class although vectors are required.
    static int QForm(lua_State* L, Matrix& m) {
        const Vector* u = ToVector(L, 2);
        const Vector* v = ToVector(L, 3);
        if (!u || !v)
            return ScriptErrorf(
                L, "Invalid call to Matrix%d.QForm(u,v): u or v is not a Matrix%d (%s,%s)", N, N,
                ScriptTypeName(L, 2), ScriptTypeName(L, 3));
        return PushNumber(L, m.QForm(*u, *v));
    }

    static int Orthonormalize(lua_State*, Matrix& m) {
        m.Orthonormalize();
        return 0;
    }

    // Two results: the rotation, then the diagonal matrix.
    static int EigenDecomposition(lua_State* L, Matrix& m) {
        Matrix rotation, diagonal;
        m.EigenDecomposition(rotation, diagonal);
        Push(L, rotation);
        Push(L, diagonal);
        return 2;
    }

    static void AddConstants(lua_State* L, int classTable) {
        ScriptValue<Matrix>::SetConstant(L, classTable, "ZERO", Matrix::ZERO);
        ScriptValue<Matrix>::SetConstant(L, classTable, "IDENTITY", Matrix::IDENTITY);
    }

    // ---- Row proxies ------------------------------------------------------------------

    static int RowIndex(lua_State* L, Row& row) {
        int i = 0, result = 0;
        if (!ReadElementIndex(
                L, N, [] { return ScriptFormat("Invalid call to Matrix%d.Vector[index]: ", N); },
                "out of range", i, result))
            return result;
        return PushNumber(L, (*row.matrix)(row.row, i));
    }

    static int RowNewIndex(lua_State* L, Row& row) {
        int i = 0, result = 0;
        if (!ReadElementIndex(
                L, N, [] { return ScriptFormat("Invalid call to Matrix%d.Vector[newindex]: ", N); },
                "out of range", i, result))
            return result;
        if (!IsScriptNumber(L, 3))
            return ScriptErrorf(
                L, "Invalid call to Matrix%d.Vector[newindex]: value is not a number (%s)", N,
                ScriptTypeName(L, 3));
        (*row.matrix)(row.row, i) = ToReal(L, 3);
        return 0;
    }
};

// The method table of the row proxies.
template <typename Matrix, typename Vector>
constexpr ScriptMethod MATRIX_ROW_METHODS[] = {
    Method<&MatrixScript<Matrix, Vector>::RowIndex>("__index"),
    Method<&MatrixScript<Matrix, Vector>::RowNewIndex>("__newindex"),
    END_OF_METHODS,
};

// The methods of every matrix class, for Script (MatrixScript or a class deriving from it):
// the metamethods, the rows and columns and the algebra all sizes have.
template <typename Script>
constexpr ScriptMethod MATRIX_METHODS[] = {
    Method<&Script::Index>("__index"),
    Method<&Script::NewIndex>("__newindex"),
    Method<&Script::ToString>("__tostring"),
    Method<&Script::Concat>("__concat"),
    Method<&Script::Equal>("__eq"),
    Method<&Script::Less>("__lt"),
    Method<&Script::LessEqual>("__le"),
    Method<&Script::Add>("__add"),
    Method<&Script::Subtract>("__sub"),
    Method<&Script::Multiply>("__mul"),
    Method<&Script::Divide>("__div"),
    Method<&Script::Negate>("__unm"),
    Method<&Script::GetRow>("GetRow"),
    Method<&Script::SetRow>("SetRow"),
    Method<&Script::GetColumn>("GetColumn"),
    Method<&Script::SetColumn>("SetColumn"),
    Method<&Script::MakeZero>("MakeZero"),
    Method<&Script::MakeIdentity>("MakeIdentity"),
    Method<&Script::Transpose>("Transpose"),
    Method<&Script::TransposeTimes>("TransposeTimes"),
    Method<&Script::TimesTranspose>("TimesTranspose"),
    Method<&Script::Inverse>("Inverse"),
    Method<&Script::Adjoint>("Adjoint"),
    Method<&Script::Determinant>("Determinant"),
    Method<&Script::QForm>("QForm"),
};

// The method table of a matrix class: MATRIX_METHODS, then the methods of its own size (OWN,
// an array of ScriptMethod), then END_OF_METHODS.
template <typename Script, const auto& OWN> constexpr auto MatrixMethods() {
    constexpr size_t COMMON = std::size(MATRIX_METHODS<Script>);
    std::array<ScriptMethod, COMMON + std::size(OWN) + 1> table{};
    for (size_t i = 0; i < COMMON; ++i) table[i] = MATRIX_METHODS<Script>[i];
    for (size_t i = 0; i < std::size(OWN); ++i) table[COMMON + i] = OWN[i];
    table.back() = END_OF_METHODS;
    return table;
}

// The script class of a matrix type, built by Script (MatrixScript or a class deriving from
// it), with this method table; and that of its row proxies.
template <typename Script>
constexpr ScriptClassDefinition MatrixClassDefinition(const char* name,
                                                      const ScriptMethod* methods) {
    return {name, sizeof(typename Script::MatrixType), methods, &Script::Construct,
            &Script::AddConstants};
}
template <typename Script>
constexpr ScriptClassDefinition MatrixRowClassDefinition(const char* name,
                                                         const ScriptClassDefinition& owner) {
    return {name,
            sizeof(typename Script::Row),
            MATRIX_ROW_METHODS<typename Script::MatrixType, typename Script::VectorType>,
            nullptr,
            nullptr,
            &owner};
}

}  // namespace QOR
