// Matrix3: the 3x3 matrix of Real, the rotation and linear part of transformations.
//
// Entries are stored row after row (entry k is row k/3, column k%3) and vectors multiply as
// columns (M*v); a vector on the left is a row vector. Besides arithmetic the class carries
// the rotation tools: axis-angle, Euler angles in the six axis orders, Gram-Schmidt
// orthonormalisation, the eigen decomposition of a symmetric matrix and interpolation.
// Float instances compute in single precision, evaluating sines and cosines in double.
#pragma once

#include "math/CompareBytes.h"
#include "math/Math.h"
#include "math/Vector3.h"

#include <type_traits>

namespace QOR {

template <typename Real> class Matrix3 {
public:
    // The zero matrix.
    constexpr Matrix3() : m_entry{} {}
    constexpr Matrix3(Real m00, Real m01, Real m02, Real m10, Real m11, Real m12, Real m20,
                      Real m21, Real m22)
        : m_entry{m00, m01, m02, m10, m11, m12, m20, m21, m22} {}
    // Diagonal d0, d1, d2.
    constexpr Matrix3(Real d0, Real d1, Real d2) : m_entry{d0, 0, 0, 0, d1, 0, 0, 0, d2} {}
    // Rotation by angle (radians) about axis; see FromAxisAngle.
    Matrix3(const Vector3<Real>& axis, Real angle) : m_entry{} { FromAxisAngle(axis, angle); }
    // u, v, w become the columns (isColumn) or the rows of the matrix.
    Matrix3(const Vector3<Real>& u, const Vector3<Real>& v, const Vector3<Real>& w, bool isColumn);

    // Entry access: M[row][col], M(row, col) and the nine entries in storage order.
    Real* operator[](int row) { return m_entry + 3 * row; }
    const Real* operator[](int row) const { return m_entry + 3 * row; }
    Real& operator()(int row, int col) { return m_entry[3 * row + col]; }
    Real operator()(int row, int col) const { return m_entry[3 * row + col]; }
    Real* Data() { return m_entry; }
    const Real* Data() const { return m_entry; }

    void SetRow(int row, const Vector3<Real>& v);
    Vector3<Real> GetRow(int row) const;
    void SetColumn(int col, const Vector3<Real>& v);
    Vector3<Real> GetColumn(int col) const;

    Matrix3& MakeZero();
    Matrix3& MakeIdentity();
    Matrix3& MakeDiagonal(Real d0, Real d1, Real d2);
    // m(i, j) = u[i] * v[j].
    Matrix3& MakeTensorProduct(const Vector3<Real>& u, const Vector3<Real>& v);

    Matrix3 operator+(const Matrix3& m) const;
    Matrix3 operator-(const Matrix3& m) const;
    Matrix3 operator-() const;
    Matrix3 operator*(Real s) const;
    friend Matrix3 operator*(Real s, const Matrix3& m) { return m * s; }
    // A zero divisor (either sign) gives MAX_REAL in every entry.
    Matrix3 operator/(Real s) const;
    Matrix3& operator+=(const Matrix3& m) { return *this = *this + m; }
    Matrix3& operator-=(const Matrix3& m) { return *this = *this - m; }
    Matrix3& operator*=(Real s) { return *this = *this * s; }
    Matrix3& operator/=(Real s) { return *this = *this / s; }

    Matrix3 operator*(const Matrix3& m) const {
        Matrix3 r;
        const Real* a = m_entry;
        const Real* b = m.m_entry;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                r.m_entry[3 * row + col] =
                    a[3 * row] * b[col] + a[3 * row + 1] * b[3 + col] + a[3 * row + 2] * b[6 + col];
        return r;
    }
    Vector3<Real> operator*(const Vector3<Real>& v) const {
        const Real* e = m_entry;
        return Vector3<Real>(e[0] * v.x + e[1] * v.y + e[2] * v.z,
                             e[3] * v.x + e[4] * v.y + e[5] * v.z,
                             e[6] * v.x + e[7] * v.y + e[8] * v.z);
    }
    // Row vector times matrix.
    friend Vector3<Real> operator*(const Vector3<Real>& v, const Matrix3& m) {
        const Real* e = m.m_entry;
        return Vector3<Real>(v.x * e[0] + v.y * e[3] + v.z * e[6],
                             v.x * e[1] + v.y * e[4] + v.z * e[7],
                             v.x * e[2] + v.y * e[5] + v.z * e[8]);
    }

    Matrix3 Transpose() const;
    Matrix3 TransposeTimes(const Matrix3& m) const;       // this^T * m
    Matrix3 TimesTranspose(const Matrix3& m) const;       // this * m^T
    Matrix3 TimesDiagonal(const Vector3<Real>& d) const;  // this * diag(d)
    Matrix3 DiagonalTimes(const Vector3<Real>& d) const;  // diag(d) * this
    Matrix3 Adjoint() const;
    // The inverse; unless skipTest, |det| <= ZERO_TOLERANCE gives ZERO. With skipTest a
    // singular matrix gives infinite or NaN entries.
    Matrix3 Inverse(bool skipTest = false) const;
    Real Determinant() const;
    // u^T * this * v.
    Real QForm(const Vector3<Real>& u, const Vector3<Real>& v) const;

    // Rotation by angle (radians) about axis, which is used as given (not normalised).
    Matrix3& FromAxisAngle(const Vector3<Real>& axis, Real angle);
    // Axis of unit length (or (1, 0, 0) for no rotation) and angle in [0, PI].
    void ToAxisAngle(Vector3<Real>& axis, Real& angle) const;

    // Order UVW sets this to U(a) * (V(b) * W(c)), the angles in the order of the letters.
    Matrix3& FromEulerAnglesXYZ(Real x, Real y, Real z);
    Matrix3& FromEulerAnglesXZY(Real x, Real z, Real y);
    Matrix3& FromEulerAnglesYXZ(Real y, Real x, Real z);
    Matrix3& FromEulerAnglesYZX(Real y, Real z, Real x);
    Matrix3& FromEulerAnglesZXY(Real z, Real x, Real y);
    Matrix3& FromEulerAnglesZYX(Real z, Real y, Real x);
    // The angles of the same orders; false at gimbal lock, where the third angle is 0 and the
    // second +-HALF_PI.
    bool ToEulerAnglesXYZ(Real& x, Real& y, Real& z) const;
    bool ToEulerAnglesXZY(Real& x, Real& z, Real& y) const;
    bool ToEulerAnglesYXZ(Real& y, Real& x, Real& z) const;
    bool ToEulerAnglesYZX(Real& y, Real& z, Real& x) const;
    bool ToEulerAnglesZXY(Real& z, Real& x, Real& y) const;
    bool ToEulerAnglesZYX(Real& z, Real& y, Real& x) const;

    // Sets this to the rotation a fraction t of the way from r0 to r1 (t = 0 gives r0, t = 1
    // gives r1), turning about the axis of the relative rotation r0^T * r1.
    Matrix3& Slerp(Real t, const Matrix3& r0, const Matrix3& r1);

    // Gram-Schmidt on the columns, in place; the first column keeps its direction. A zero or
    // dependent column is replaced by a unit vector orthogonal to the earlier ones, so the
    // result is always orthonormal.
    Matrix3& Orthonormalize();

    // For a symmetric this (only the upper triangle is read): this = rotation * diagonal *
    // rotation^T, the eigenvalues in increasing order.
    void EigenDecomposition(Matrix3& rotation, Matrix3& diagonal) const;

    int CompareBytes(const Matrix3& m) const { return CompareRawBytes(this, &m, sizeof(Matrix3)); }
    bool operator==(const Matrix3& m) const { return CompareBytes(m) == 0; }
    bool operator!=(const Matrix3& m) const { return CompareBytes(m) != 0; }
    bool operator<(const Matrix3& m) const { return CompareBytes(m) < 0; }
    bool operator<=(const Matrix3& m) const { return CompareBytes(m) <= 0; }
    bool operator>(const Matrix3& m) const { return CompareBytes(m) > 0; }
    bool operator>=(const Matrix3& m) const { return CompareBytes(m) >= 0; }

    static const Matrix3 ZERO;
    static const Matrix3 IDENTITY;

private:
    Real m_entry[9];
};

template <typename Real> const Matrix3<Real> Matrix3<Real>::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0);
template <typename Real> const Matrix3<Real> Matrix3<Real>::IDENTITY(1, 0, 0, 0, 1, 0, 0, 0, 1);

using Matrix3f = Matrix3<float>;
using Matrix3d = Matrix3<double>;

static_assert(sizeof(Matrix3f) == 36 && sizeof(Matrix3d) == 72);
static_assert(std::is_standard_layout_v<Matrix3f> && std::is_trivially_copyable_v<Matrix3f>);
static_assert(std::is_standard_layout_v<Matrix3d> && std::is_trivially_copyable_v<Matrix3d>);

}  // namespace QOR
