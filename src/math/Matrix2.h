// Matrix2: the 2x2 matrix of Real: plane rotations, products with Vector2, inverse,
// orthonormalisation and the eigen decomposition of a symmetric matrix.
//
// Entries are stored row after row (m00, m01, m10, m11) and vectors multiply as columns
// (M*v); a vector on the left is a row vector.
#pragma once

#include "math/CompareBytes.h"
#include "math/Math.h"
#include "math/Vector2.h"

#include <type_traits>

namespace QOR {

template <typename Real> class Matrix2 {
public:
    // The zero matrix.
    constexpr Matrix2() : m_entry{} {}
    constexpr Matrix2(Real m00, Real m01, Real m10, Real m11) : m_entry{m00, m01, m10, m11} {}
    // Diagonal x, y.
    constexpr Matrix2(Real x, Real y) : m_entry{x, 0, 0, y} {}
    // Rotation by angle (radians); see FromAngle.
    explicit Matrix2(Real angle) : m_entry{} { FromAngle(angle); }
    // u and v become the columns (isColumn) or the rows of the matrix.
    Matrix2(const Vector2<Real>& u, const Vector2<Real>& v, bool isColumn);

    // Entry access: M[row][col], M(row, col) and the four entries in storage order.
    Real* operator[](int row) { return m_entry + 2 * row; }
    const Real* operator[](int row) const { return m_entry + 2 * row; }
    Real& operator()(int row, int col) { return m_entry[2 * row + col]; }
    Real operator()(int row, int col) const { return m_entry[2 * row + col]; }
    Real* Data() { return m_entry; }
    const Real* Data() const { return m_entry; }

    void SetRow(int row, const Vector2<Real>& v);
    Vector2<Real> GetRow(int row) const;
    void SetColumn(int col, const Vector2<Real>& v);
    Vector2<Real> GetColumn(int col) const;

    Matrix2& MakeZero();
    Matrix2& MakeIdentity();
    Matrix2& MakeDiagonal(Real x, Real y);
    // u * v^T.
    Matrix2& MakeTensorProduct(const Vector2<Real>& u, const Vector2<Real>& v);
    // Rotation (cos a, -sin a, sin a, cos a).
    Matrix2& FromAngle(Real angle);
    // atan2(m10, m00): the angle of a rotation, in (-PI, PI].
    Real ToAngle() const;

    Matrix2 operator+(const Matrix2& m) const;
    Matrix2 operator-(const Matrix2& m) const;
    Matrix2 operator-() const;
    Matrix2 operator*(Real s) const;
    friend Matrix2 operator*(Real s, const Matrix2& m) { return m * s; }
    // A zero divisor (either sign) gives MAX_REAL in every entry.
    Matrix2 operator/(Real s) const;
    Matrix2& operator+=(const Matrix2& m) { return *this = *this + m; }
    Matrix2& operator-=(const Matrix2& m) { return *this = *this - m; }
    Matrix2& operator*=(Real s) { return *this = *this * s; }
    Matrix2& operator/=(Real s) { return *this = *this / s; }

    Matrix2 operator*(const Matrix2& m) const {
        const Real* a = m_entry;
        const Real* b = m.m_entry;
        return Matrix2(a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],
                       a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3]);
    }
    Vector2<Real> operator*(const Vector2<Real>& v) const {
        return Vector2<Real>(m_entry[0] * v.x + m_entry[1] * v.y,
                             m_entry[2] * v.x + m_entry[3] * v.y);
    }
    // Row vector times matrix.
    friend Vector2<Real> operator*(const Vector2<Real>& v, const Matrix2& m) {
        return Vector2<Real>(v.x * m.m_entry[0] + v.y * m.m_entry[2],
                             v.x * m.m_entry[1] + v.y * m.m_entry[3]);
    }

    Matrix2 Transpose() const;
    Matrix2 TransposeTimes(const Matrix2& m) const;  // this^T * m
    Matrix2 TimesTranspose(const Matrix2& m) const;  // this * m^T
    // The inverse, or ZERO when |det| is not above ZERO_TOLERANCE (or is NaN).
    Matrix2 Inverse() const;
    Matrix2 Adjoint() const;
    Real Determinant() const;
    // u^T * this * v.
    Real QForm(const Vector2<Real>& u, const Vector2<Real>& v) const;

    // Gram-Schmidt on the columns, in place; the first column keeps its direction. A zero or
    // dependent column is replaced by a unit vector orthogonal to the earlier one.
    Matrix2& Orthonormalize();

    // For a symmetric this (m10 is not read): this = rotation * diagonal * rotation^T, the
    // smaller eigenvalue first. A multiple of the identity gives the identity rotation.
    void EigenDecomposition(Matrix2& rotation, Matrix2& diagonal) const;

    int CompareBytes(const Matrix2& m) const { return CompareRawBytes(this, &m, sizeof(Matrix2)); }
    bool operator==(const Matrix2& m) const { return CompareBytes(m) == 0; }
    bool operator!=(const Matrix2& m) const { return CompareBytes(m) != 0; }
    bool operator<(const Matrix2& m) const { return CompareBytes(m) < 0; }
    bool operator<=(const Matrix2& m) const { return CompareBytes(m) <= 0; }
    bool operator>(const Matrix2& m) const { return CompareBytes(m) > 0; }
    bool operator>=(const Matrix2& m) const { return CompareBytes(m) >= 0; }

    static const Matrix2 ZERO;
    static const Matrix2 IDENTITY;

private:
    Real m_entry[4];
};

template <typename Real> const Matrix2<Real> Matrix2<Real>::ZERO(0, 0, 0, 0);
template <typename Real> const Matrix2<Real> Matrix2<Real>::IDENTITY(1, 0, 0, 1);

using Matrix2f = Matrix2<float>;
using Matrix2d = Matrix2<double>;

static_assert(sizeof(Matrix2f) == 16 && sizeof(Matrix2d) == 32);
static_assert(std::is_standard_layout_v<Matrix2f> && std::is_trivially_copyable_v<Matrix2f>);
static_assert(std::is_standard_layout_v<Matrix2d> && std::is_trivially_copyable_v<Matrix2d>);

}  // namespace QOR
