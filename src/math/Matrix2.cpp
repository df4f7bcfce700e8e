/*
 * Implements the 2x2 matrix arithmetic that is too long for the class body, on four entries where
 * row r, column c sits at index 2r + c. Builders assign a finished matrix to the object and return
 * it so that calls chain, while the arithmetic operators leave their operands alone and return new
 * values. Inverse relies on Determinant, and Orthonormalize works on copies of the columns before
 * storing them back. EigenDecomposition reads a symmetric matrix and hands its results back
 * through two output arguments.
 */
#include "math/Matrix2.h"

namespace QOR {

// The two calls of either branch together fill all four entries, which have no initialiser here.
// With u = (1, 2) and v = (3, 4), columns store 1, 3, 2, 4 and rows store 1, 2, 3, 4.
template <typename Real>
Matrix2<Real>::Matrix2(const Vector2<Real>& u, const Vector2<Real>& v, bool isColumn) {
    if (isColumn) {
        SetColumn(0, u);
        SetColumn(1, v);
    } else {
        SetRow(0, u);
        SetRow(1, v);
    }
}

// The index must be 0 or 1, here and in the other row and column accessors; it goes into the array
// offset unchecked.
template <typename Real> void Matrix2<Real>::SetRow(int row, const Vector2<Real>& v) {
    m_entry[2 * row] = v.x;
    m_entry[2 * row + 1] = v.y;
}

template <typename Real> Vector2<Real> Matrix2<Real>::GetRow(int row) const {
    return Vector2<Real>(m_entry[2 * row], m_entry[2 * row + 1]);
}

template <typename Real> void Matrix2<Real>::SetColumn(int col, const Vector2<Real>& v) {
    m_entry[col] = v.x;
    m_entry[2 + col] = v.y;
}

template <typename Real> Vector2<Real> Matrix2<Real>::GetColumn(int col) const {
    return Vector2<Real>(m_entry[col], m_entry[2 + col]);
}

template <typename Real> Matrix2<Real>& Matrix2<Real>::MakeZero() { return *this = ZERO; }

template <typename Real> Matrix2<Real>& Matrix2<Real>::MakeIdentity() { return *this = IDENTITY; }

template <typename Real> Matrix2<Real>& Matrix2<Real>::MakeDiagonal(Real x, Real y) {
    return *this = Matrix2(x, y);
}

template <typename Real>
Matrix2<Real>& Matrix2<Real>::MakeTensorProduct(const Vector2<Real>& u, const Vector2<Real>& v) {
    return *this = Matrix2(u.x * v.x, u.x * v.y, u.y * v.x, u.y * v.y);
}

template <typename Real> Matrix2<Real>& Matrix2<Real>::FromAngle(Real angle) {
    const Real c = Math<Real>::Cos(angle);
    const Real s = Math<Real>::Sin(angle);
    return *this = Matrix2(c, -s, s, c);
}

// Reads the first column only, so a positive uniform scale does not change the angle. A quarter
// turn (0, -1, 1, 0) gives ATan2(1, 0), which is HALF_PI.
template <typename Real> Real Matrix2<Real>::ToAngle() const {
    return Math<Real>::ATan2(m_entry[2], m_entry[0]);
}

template <typename Real> Matrix2<Real> Matrix2<Real>::operator+(const Matrix2& m) const {
    const Real* a = m_entry;
    const Real* b = m.m_entry;
    return Matrix2(a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]);
}

template <typename Real> Matrix2<Real> Matrix2<Real>::operator-(const Matrix2& m) const {
    const Real* a = m_entry;
    const Real* b = m.m_entry;
    return Matrix2(a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]);
}

template <typename Real> Matrix2<Real> Matrix2<Real>::operator-() const {
    return Matrix2(-m_entry[0], -m_entry[1], -m_entry[2], -m_entry[3]);
}

template <typename Real> Matrix2<Real> Matrix2<Real>::operator*(Real s) const {
    return Matrix2(m_entry[0] * s, m_entry[1] * s, m_entry[2] * s, m_entry[3] * s);
}

template <typename Real> Matrix2<Real> Matrix2<Real>::operator/(Real s) const {
    // Handled before the reciprocal is taken, so the entries come out finite, even for a zero
    // matrix.
    if (s == Real(0)) {
        const Real m = Math<Real>::MAX_REAL;
        return Matrix2(m, m, m, m);
    }
    return *this * (Real(1) / s);
}

template <typename Real> Matrix2<Real> Matrix2<Real>::Transpose() const {
    return Matrix2(m_entry[0], m_entry[2], m_entry[1], m_entry[3]);
}

// Pairs the columns of both matrices directly, without forming the transpose. When this is a
// rotation, the result is its inverse times m.
template <typename Real> Matrix2<Real> Matrix2<Real>::TransposeTimes(const Matrix2& m) const {
    const Real* a = m_entry;
    const Real* b = m.m_entry;
    return Matrix2(a[0] * b[0] + a[2] * b[2], a[0] * b[1] + a[2] * b[3], a[1] * b[0] + a[3] * b[2],
                   a[1] * b[1] + a[3] * b[3]);
}

template <typename Real> Matrix2<Real> Matrix2<Real>::TimesTranspose(const Matrix2& m) const {
    const Real* a = m_entry;
    const Real* b = m.m_entry;
    return Matrix2(a[0] * b[0] + a[1] * b[1], a[0] * b[2] + a[1] * b[3], a[2] * b[0] + a[3] * b[1],
                   a[2] * b[2] + a[3] * b[3]);
}

template <typename Real> Matrix2<Real> Matrix2<Real>::Inverse() const {
    const Real det = Determinant();
    // The negated comparison also catches a NaN determinant. The threshold is absolute: in float,
    // Matrix2(0.0005, 0.0005) has determinant 2.5e-7 and gives ZERO.
    if (!(Math<Real>::FAbs(det) > Math<Real>::ZERO_TOLERANCE)) return ZERO;
    const Real inv = Real(1) / det;
    return Matrix2(m_entry[3] * inv, -m_entry[1] * inv, -m_entry[2] * inv, m_entry[0] * inv);
}

// Multiplied by this matrix it gives Determinant() times the identity; with no division, it also
// exists for a singular matrix.
template <typename Real> Matrix2<Real> Matrix2<Real>::Adjoint() const {
    return Matrix2(m_entry[3], -m_entry[1], -m_entry[2], m_entry[0]);
}

template <typename Real> Real Matrix2<Real>::Determinant() const {
    return m_entry[0] * m_entry[3] - m_entry[1] * m_entry[2];
}

template <typename Real>
Real Matrix2<Real>::QForm(const Vector2<Real>& u, const Vector2<Real>& v) const {
    return u.x * (m_entry[0] * v.x + m_entry[1] * v.y) +
           u.y * (m_entry[2] * v.x + m_entry[3] * v.y);
}

template <typename Real> Matrix2<Real>& Matrix2<Real>::Orthonormalize() {
    Vector2<Real> c0 = GetColumn(0), c1 = GetColumn(1);

    const Real length0 = c0.Length();
    if (length0 > Real(0) && std::isfinite(length0))
        c0 = Vector2<Real>(c0.x / length0, c0.y / length0);
    else
        c0 = Vector2<Real>::UNIT_X;

    // A second column that vanishes (relative to its own length) against the first is
    // replaced by the first turned a quarter turn counterclockwise, keeping det = +1.
    const Real length1 = c1.Length();
    // Subtracts the part of c1 along c0, which must already be a unit vector. Columns (2, 0) and
    // (3, 4) give c0 = (1, 0), a dot product of 3 and c1 = (0, 4), later scaled to (0, 1).
    c1 = c1 - c0 * c0.Dot(c1);
    const Real residual = c1.Length();
    // Strictly greater, so a zero column (0 > 0) takes the fallback, as does NaN. An independent
    // column keeps its side of c0, so a reflection stays a reflection.
    if (residual > Math<Real>::ZERO_TOLERANCE * length1 && std::isfinite(residual))
        c1 = Vector2<Real>(c1.x / residual, c1.y / residual);
    else
        c1 = -c0.Perp();

    SetColumn(0, c0);
    SetColumn(1, c1);
    return *this;
}

template <typename Real>
void Matrix2<Real>::EigenDecomposition(Matrix2& rotation, Matrix2& diagonal) const {
    using M = Math<Real>;
    // Copied before any output is written, so either output may be this matrix itself.
    const Real m00 = m_entry[0], m01 = m_entry[1], m11 = m_entry[3];
    const Real trace = m00 + m11;
    const Real diff = m00 - m11;
    const Real discr = M::Sqrt(diff * diff + Real(4) * m01 * m01);
    const Real e0 = Real(0.5) * (trace - discr);
    const Real e1 = Real(0.5) * (trace + discr);
    diagonal = Matrix2(e0, Real(0), Real(0), e1);

    Real c, s;
    // Both branches give an eigenvector for e0, each from one row of (M - e0 I). The choice makes
    // the subtraction add magnitudes of equal sign instead of cancelling, since e0 is at most the
    // smaller diagonal entry. For m00 = m11 = 2 and m01 = 1, e0 is 1 and (c, s) is (1, -1) before
    // scaling.
    if (diff >= Real(0)) {
        c = m01;
        s = e0 - m00;
    } else {
        c = e0 - m11;
        s = m01;
    }
    const Real norm = M::Sqrt(c * c + s * s);
    if (norm > Real(0)) {
        const Real inv = Real(1) / norm;
        c *= inv;
        s *= inv;
    } else {
        // A multiple of the identity: every direction is an eigenvector.
        c = Real(1);
        s = Real(0);
    }
    // The second column is the first turned a quarter turn, which is the eigenvector for e1
    // because the matrix is symmetric, and it makes the result a proper rotation.
    rotation = Matrix2(c, -s, s, c);
}

// The member bodies above are not in the header, so other source files can link them only for the
// element types instantiated here.
template class Matrix2<float>;
template class Matrix2<double>;

}  // namespace QOR
