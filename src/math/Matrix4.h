// Matrix4: the 4x4 matrix of Real for homogeneous transforms, program constants, bone
// offsets and planar projections.
//
// Entries are stored row after row (entry (r, c) is value 4r + c) and vectors multiply as
// columns (M*v); a vector on the left is a row vector. The product of two matrices is inline
// and written row by row so that the compiler can vectorise it.
#pragma once

#include "math/CompareBytes.h"
#include "math/Math.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

#include <type_traits>

namespace QOR {

template <typename Real> class Matrix4 {
public:
    // The zero matrix.
    constexpr Matrix4() : m_entry{} {}
    // The sixteen entries in row-major order.
    constexpr Matrix4(Real m00, Real m01, Real m02, Real m03, Real m10, Real m11, Real m12,
                      Real m13, Real m20, Real m21, Real m22, Real m23, Real m30, Real m31,
                      Real m32, Real m33)
        : m_entry{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33} {}

    // Entry access: M[row][col], M(row, col) and the sixteen entries in storage order.
    Real* operator[](int row) { return m_entry + 4 * row; }
    const Real* operator[](int row) const { return m_entry + 4 * row; }
    Real& operator()(int row, int col) { return m_entry[4 * row + col]; }
    Real operator()(int row, int col) const { return m_entry[4 * row + col]; }
    Real* Data() { return m_entry; }
    const Real* Data() const { return m_entry; }

    void SetRow(int row, const Vector4<Real>& v);
    Vector4<Real> GetRow(int row) const;
    void SetColumn(int col, const Vector4<Real>& v);
    Vector4<Real> GetColumn(int col) const;

    Matrix4& MakeZero();
    Matrix4& MakeIdentity();

    Matrix4 operator+(const Matrix4& m) const;
    Matrix4 operator-(const Matrix4& m) const;
    Matrix4 operator-() const;
    Matrix4 operator*(Real s) const;
    friend Matrix4 operator*(Real s, const Matrix4& m) { return m * s; }
    // A zero divisor (either sign) gives MAX_REAL in every entry; a NaN divisor NaN.
    Matrix4 operator/(Real s) const;
    Matrix4& operator+=(const Matrix4& m) { return *this = *this + m; }
    Matrix4& operator-=(const Matrix4& m) { return *this = *this - m; }
    Matrix4& operator*=(Real s) { return *this = *this * s; }
    Matrix4& operator/=(Real s) { return *this = *this / s; }

    // this * m: entry (r, c) = sum over k of this(r, k) * m(k, c), summed in order of k.
    Matrix4 operator*(const Matrix4& m) const {
        Matrix4 result;
        const Real* b = m.m_entry;
        for (int row = 0; row < 4; ++row) {
            const Real a0 = m_entry[4 * row];
            const Real a1 = m_entry[4 * row + 1];
            const Real a2 = m_entry[4 * row + 2];
            const Real a3 = m_entry[4 * row + 3];
            Real* out = result.m_entry + 4 * row;
            for (int col = 0; col < 4; ++col)
                out[col] = a0 * b[col] + a1 * b[4 + col] + a2 * b[8 + col] + a3 * b[12 + col];
        }
        return result;
    }
    Vector4<Real> operator*(const Vector4<Real>& v) const {
        const Real* e = m_entry;
        return Vector4<Real>(e[0] * v.x + e[1] * v.y + e[2] * v.z + e[3] * v.w,
                             e[4] * v.x + e[5] * v.y + e[6] * v.z + e[7] * v.w,
                             e[8] * v.x + e[9] * v.y + e[10] * v.z + e[11] * v.w,
                             e[12] * v.x + e[13] * v.y + e[14] * v.z + e[15] * v.w);
    }
    // Row vector times matrix.
    friend Vector4<Real> operator*(const Vector4<Real>& v, const Matrix4& m) {
        const Real* e = m.m_entry;
        return Vector4<Real>(v.x * e[0] + v.y * e[4] + v.z * e[8] + v.w * e[12],
                             v.x * e[1] + v.y * e[5] + v.z * e[9] + v.w * e[13],
                             v.x * e[2] + v.y * e[6] + v.z * e[10] + v.w * e[14],
                             v.x * e[3] + v.y * e[7] + v.z * e[11] + v.w * e[15]);
    }

    Matrix4 Transpose() const;
    Matrix4 TransposeTimes(const Matrix4& m) const;  // this^T * m
    Matrix4 TimesTranspose(const Matrix4& m) const;  // this * m^T
    Real Determinant() const;
    // The adjugate (transposed cofactors); defined for singular matrices too.
    Matrix4 Adjoint() const;
    // Writes the inverse to result, which may be this matrix. Unless skipTest, |det| <=
    // ZERO_TOLERANCE gives ZERO; with skipTest a singular matrix gives infinities or NaN.
    void Inverse(Matrix4& result, bool skipTest = false) const;
    Matrix4 Inverse(bool skipTest = false) const {
        Matrix4 result;
        Inverse(result, skipTest);
        return result;
    }
    // u . (this * v).
    Real QForm(const Vector4<Real>& u, const Vector4<Real>& v) const;

    // Projection along direction onto the plane through point with the given normal.
    Matrix4& MakeObliqueProjection(const Vector3<Real>& normal, const Vector3<Real>& point,
                                   const Vector3<Real>& direction);
    // Projection from eye onto the plane through point with the given normal.
    Matrix4& MakePerspectiveProjection(const Vector3<Real>& normal, const Vector3<Real>& point,
                                       const Vector3<Real>& eye);
    // Reflection through the plane through point with the given normal (a unit normal gives
    // a true reflection; the normal is not normalised).
    Matrix4& MakeReflection(const Vector3<Real>& normal, const Vector3<Real>& point);

    int CompareBytes(const Matrix4& m) const { return CompareRawBytes(this, &m, sizeof(Matrix4)); }
    bool operator==(const Matrix4& m) const { return CompareBytes(m) == 0; }
    bool operator!=(const Matrix4& m) const { return CompareBytes(m) != 0; }
    bool operator<(const Matrix4& m) const { return CompareBytes(m) < 0; }
    bool operator<=(const Matrix4& m) const { return CompareBytes(m) <= 0; }
    bool operator>(const Matrix4& m) const { return CompareBytes(m) > 0; }
    bool operator>=(const Matrix4& m) const { return CompareBytes(m) >= 0; }

    static const Matrix4 ZERO;
    static const Matrix4 IDENTITY;

private:
    Real m_entry[16];
};

template <typename Real>
const Matrix4<Real> Matrix4<Real>::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
template <typename Real>
const Matrix4<Real> Matrix4<Real>::IDENTITY(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

using Matrix4f = Matrix4<float>;
using Matrix4d = Matrix4<double>;

static_assert(sizeof(Matrix4f) == 64 && sizeof(Matrix4d) == 128);
static_assert(std::is_standard_layout_v<Matrix4f> && std::is_trivially_copyable_v<Matrix4f>);
static_assert(std::is_standard_layout_v<Matrix4d> && std::is_trivially_copyable_v<Matrix4d>);

}  // namespace QOR
