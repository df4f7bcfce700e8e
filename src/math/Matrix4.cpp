/*
 * Defines the non-inline members of the 4x4 matrix: row and column access, entrywise arithmetic,
 * transposed products, determinant, adjugate and inverse, and three matrices that project onto or
 * mirror in a plane. The determinant, adjugate and inverse share one set of 2x2 minors, so the
 * inverse computes them once and uses them twice. Arithmetic results are built in a separate
 * matrix, which leaves the operands intact, while the Make functions overwrite this matrix and
 * return it for chaining. Both projections produce homogeneous results that still need dividing by
 * w.
 */
#include "math/Matrix4.h"

namespace QOR {

// No range check is made: row must be 0 to 3, or the pointer leaves the array.
template <typename Real> void Matrix4<Real>::SetRow(int row, const Vector4<Real>& v) {
    Real* e = m_entry + 4 * row;
    e[0] = v.x;
    e[1] = v.y;
    e[2] = v.z;
    e[3] = v.w;
}

template <typename Real> Vector4<Real> Matrix4<Real>::GetRow(int row) const {
    const Real* e = m_entry + 4 * row;
    return Vector4<Real>(e[0], e[1], e[2], e[3]);
}

// A column's entries lie four apart in storage, so column 2 is entries 2, 6, 10 and 14.
template <typename Real> void Matrix4<Real>::SetColumn(int col, const Vector4<Real>& v) {
    m_entry[col] = v.x;
    m_entry[4 + col] = v.y;
    m_entry[8 + col] = v.z;
    m_entry[12 + col] = v.w;
}

template <typename Real> Vector4<Real> Matrix4<Real>::GetColumn(int col) const {
    return Vector4<Real>(m_entry[col], m_entry[4 + col], m_entry[8 + col], m_entry[12 + col]);
}

// ZERO is built by a constexpr constructor from constants, so it is ready even while other static
// objects are being initialised.
template <typename Real> Matrix4<Real>& Matrix4<Real>::MakeZero() { return *this = ZERO; }

template <typename Real> Matrix4<Real>& Matrix4<Real>::MakeIdentity() { return *this = IDENTITY; }

template <typename Real> Matrix4<Real> Matrix4<Real>::operator+(const Matrix4& m) const {
    Matrix4 r;
    for (int i = 0; i < 16; ++i) r.m_entry[i] = m_entry[i] + m.m_entry[i];
    return r;
}

template <typename Real> Matrix4<Real> Matrix4<Real>::operator-(const Matrix4& m) const {
    Matrix4 r;
    for (int i = 0; i < 16; ++i) r.m_entry[i] = m_entry[i] - m.m_entry[i];
    return r;
}

template <typename Real> Matrix4<Real> Matrix4<Real>::operator-() const {
    Matrix4 r;
    for (int i = 0; i < 16; ++i) r.m_entry[i] = -m_entry[i];
    return r;
}

template <typename Real> Matrix4<Real> Matrix4<Real>::operator*(Real s) const {
    Matrix4 r;
    for (int i = 0; i < 16; ++i) r.m_entry[i] = m_entry[i] * s;
    return r;
}

template <typename Real> Matrix4<Real> Matrix4<Real>::operator/(Real s) const {
    Matrix4 r;
    // The comparison also holds for -0, so neither zero reaches the reciprocal below.
    if (s == Real(0)) {
        for (Real& e : r.m_entry) e = Math<Real>::MAX_REAL;
        return r;
    }
    // One division and sixteen multiplications; an entry may differ in its last bit from a direct
    // division by s.
    const Real inv = Real(1) / s;
    for (int i = 0; i < 16; ++i) r.m_entry[i] = m_entry[i] * inv;
    return r;
}

template <typename Real> Matrix4<Real> Matrix4<Real>::Transpose() const {
    Matrix4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r.m_entry[4 * row + col] = m_entry[4 * col + row];
    return r;
}

// Entry (row, col) is the dot product of column row of this and column col of m, so no transposed
// copy is made.
template <typename Real> Matrix4<Real> Matrix4<Real>::TransposeTimes(const Matrix4& m) const {
    Matrix4 r;
    const Real* a = m_entry;
    const Real* b = m.m_entry;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m_entry[4 * row + col] = a[row] * b[col] + a[4 + row] * b[4 + col] +
                                       a[8 + row] * b[8 + col] + a[12 + row] * b[12 + col];
    return r;
}

// Here the dot products pair row row of this with row col of m.
template <typename Real> Matrix4<Real> Matrix4<Real>::TimesTranspose(const Matrix4& m) const {
    Matrix4 r;
    const Real* a = m_entry;
    const Real* b = m.m_entry;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m_entry[4 * row + col] = a[4 * row] * b[4 * col] + a[4 * row + 1] * b[4 * col + 1] +
                                       a[4 * row + 2] * b[4 * col + 2] +
                                       a[4 * row + 3] * b[4 * col + 3];
    return r;
}

namespace {

// The 2x2 minors of the top two rows (a) and of the bottom two rows (b), from which the
// determinant and the adjugate are built.
template <typename Real> struct Minors {
    // Numbered by column pair: 0 is columns 0,1; 1 is 0,2; 2 is 0,3; 3 is 1,2; 4 is 1,3; 5 is 2,3.
    // The b minors use the same order.
    Real a0, a1, a2, a3, a4, a5;
    Real b0, b1, b2, b3, b4, b5;

    explicit Minors(const Real* m)
        : a0(m[0] * m[5] - m[1] * m[4]),
          a1(m[0] * m[6] - m[2] * m[4]),
          a2(m[0] * m[7] - m[3] * m[4]),
          a3(m[1] * m[6] - m[2] * m[5]),
          a4(m[1] * m[7] - m[3] * m[5]),
          a5(m[2] * m[7] - m[3] * m[6]),
          b0(m[8] * m[13] - m[9] * m[12]),
          b1(m[8] * m[14] - m[10] * m[12]),
          b2(m[8] * m[15] - m[11] * m[12]),
          b3(m[9] * m[14] - m[10] * m[13]),
          b4(m[9] * m[15] - m[11] * m[13]),
          b5(m[10] * m[15] - m[11] * m[14]) {}

    // Laplace expansion along the top two rows: each a minor meets the b minor of the other two
    // columns, hence indices that add up to 5. For diag(1, 2, 3, 4), a0 = 2 and b5 = 12 are the
    // only nonzero minors, giving 24.
    Real Determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};

// The minors n must come from the same m. Result columns 0 and 1 combine the b minors with rows 1
// and 0 of m, columns 2 and 3 the a minors with rows 3 and 2; the transposition is already
// included.
template <typename Real> Matrix4<Real> Adjugate(const Real* m, const Minors<Real>& n) {
    return Matrix4<Real>(
        +m[5] * n.b5 - m[6] * n.b4 + m[7] * n.b3, -m[1] * n.b5 + m[2] * n.b4 - m[3] * n.b3,
        +m[13] * n.a5 - m[14] * n.a4 + m[15] * n.a3, -m[9] * n.a5 + m[10] * n.a4 - m[11] * n.a3,
        -m[4] * n.b5 + m[6] * n.b2 - m[7] * n.b1, +m[0] * n.b5 - m[2] * n.b2 + m[3] * n.b1,
        -m[12] * n.a5 + m[14] * n.a2 - m[15] * n.a1, +m[8] * n.a5 - m[10] * n.a2 + m[11] * n.a1,
        +m[4] * n.b4 - m[5] * n.b2 + m[7] * n.b0, -m[0] * n.b4 + m[1] * n.b2 - m[3] * n.b0,
        +m[12] * n.a4 - m[13] * n.a2 + m[15] * n.a0, -m[8] * n.a4 + m[9] * n.a2 - m[11] * n.a0,
        -m[4] * n.b3 + m[5] * n.b1 - m[6] * n.b0, +m[0] * n.b3 - m[1] * n.b1 + m[2] * n.b0,
        -m[12] * n.a3 + m[13] * n.a1 - m[14] * n.a0, +m[8] * n.a3 - m[9] * n.a1 + m[10] * n.a0);
}

}  // namespace

template <typename Real> Real Matrix4<Real>::Determinant() const {
    return Minors<Real>(m_entry).Determinant();
}

template <typename Real> Matrix4<Real> Matrix4<Real>::Adjoint() const {
    return Adjugate(m_entry, Minors<Real>(m_entry));
}

template <typename Real> void Matrix4<Real>::Inverse(Matrix4& result, bool skipTest) const {
    const Minors<Real> minors(m_entry);
    const Real det = minors.Determinant();
    // The tolerance is absolute, and scaling a matrix by s scales its determinant by s^4, so an
    // invertible matrix with small entries can also yield ZERO. A NaN determinant fails the
    // comparison and goes on to the division.
    if (!skipTest && Math<Real>::FAbs(det) <= Math<Real>::ZERO_TOLERANCE) {
        result = ZERO;
        return;
    }
    // Built in a local because result may be this matrix, whose entries are still being read here.
    Matrix4 inverse = Adjugate(m_entry, minors);
    const Real inv = Real(1) / det;
    for (Real& e : inverse.m_entry) e *= inv;
    result = inverse;
}

template <typename Real>
Real Matrix4<Real>::QForm(const Vector4<Real>& u, const Vector4<Real>& v) const {
    return u.Dot(*this * v);
}

template <typename Real>
Matrix4<Real>& Matrix4<Real>::MakeObliqueProjection(const Vector3<Real>& normal,
                                                    const Vector3<Real>& point,
                                                    const Vector3<Real>& direction) {
    const Vector3<Real>& n = normal;
    const Vector3<Real>& d = direction;
    const Real dND = n.Dot(d);
    const Real dNP = n.Dot(point);
    // Maps p to p - d * (n.p - dNP) / dND after the divide by w = -dND, so the lengths of normal
    // and direction cancel. With n = (0, 0, 1), d = (0, 0, -1) and the plane z = 0, (1, 2, 5) goes
    // to (1, 2, 0) with w = 1. A direction parallel to the plane makes w zero.
    return *this = Matrix4(d.x * n.x - dND, d.x * n.y, d.x * n.z, -dNP * d.x, d.y * n.x,
                           d.y * n.y - dND, d.y * n.z, -dNP * d.y, d.z * n.x, d.z * n.y,
                           d.z * n.z - dND, -dNP * d.z, 0, 0, 0, -dND);
}

template <typename Real>
Matrix4<Real>& Matrix4<Real>::MakePerspectiveProjection(const Vector3<Real>& normal,
                                                        const Vector3<Real>& point,
                                                        const Vector3<Real>& eye) {
    const Real d = normal.Dot(eye - point);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) m_entry[4 * row + col] = -eye[row] * normal[col];
        // Replaces the diagonal entry just written by the inner loop, giving d * I - eye *
        // normal^T.
        m_entry[4 * row + row] = d - eye[row] * normal[row];
    }
    // Must follow the loop above, whose 3x3 block it reads. This translation sends the eye itself
    // to the zero vector.
    for (int row = 0; row < 3; ++row) {
        const Real* e = m_entry + 4 * row;
        m_entry[4 * row + 3] = -(e[0] * eye.x + e[1] * eye.y + e[2] * eye.z);
    }
    m_entry[12] = -normal.x;
    m_entry[13] = -normal.y;
    m_entry[14] = -normal.z;
    // Makes w = normal.(eye - p), zero for points level with the eye. With normal (0, 0, 1), the
    // plane z = 0 and eye (0, 0, 10), the point (1, 0, 5) gives (10, 0, 0, 5), that is (2, 0, 0).
    m_entry[15] = normal.Dot(eye);
    return *this;
}

template <typename Real>
Matrix4<Real>& Matrix4<Real>::MakeReflection(const Vector3<Real>& normal,
                                             const Vector3<Real>& point) {
    const Vector3<Real>& n = normal;
    const Real dot = n.Dot(point);
    const Real t = Real(2) * dot;
    // Computes p - 2 * (n.p - dot) * n and keeps w. For n = (0, 0, 1) and a plane through z = 3, t
    // is 6 and z = 5 goes to -5 + 6 = 1.
    return *this =
               Matrix4(Real(1) - Real(2) * n.x * n.x, Real(-2) * n.x * n.y, Real(-2) * n.x * n.z,
                       t * n.x, Real(-2) * n.y * n.x, Real(1) - Real(2) * n.y * n.y,
                       Real(-2) * n.y * n.z, t * n.y, Real(-2) * n.z * n.x, Real(-2) * n.z * n.y,
                       Real(1) - Real(2) * n.z * n.z, t * n.z, 0, 0, 0, 1);
}

// The member bodies above are visible only here, so these instantiations supply them to other
// sources; another Real type needs its own line, placed after the definitions.
template class Matrix4<float>;
template class Matrix4<double>;

}  // namespace QOR
