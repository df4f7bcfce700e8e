#include "math/Matrix3.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace QOR {

template <typename Real>
Matrix3<Real>::Matrix3(const Vector3<Real>& u, const Vector3<Real>& v, const Vector3<Real>& w,
                       bool isColumn) {
    if (isColumn) {
        SetColumn(0, u);
        SetColumn(1, v);
        SetColumn(2, w);
    } else {
        SetRow(0, u);
        SetRow(1, v);
        SetRow(2, w);
    }
}

template <typename Real> void Matrix3<Real>::SetRow(int row, const Vector3<Real>& v) {
    m_entry[3 * row] = v.x;
    m_entry[3 * row + 1] = v.y;
    m_entry[3 * row + 2] = v.z;
}

template <typename Real> Vector3<Real> Matrix3<Real>::GetRow(int row) const {
    return Vector3<Real>(m_entry[3 * row], m_entry[3 * row + 1], m_entry[3 * row + 2]);
}

template <typename Real> void Matrix3<Real>::SetColumn(int col, const Vector3<Real>& v) {
    m_entry[col] = v.x;
    m_entry[3 + col] = v.y;
    m_entry[6 + col] = v.z;
}

template <typename Real> Vector3<Real> Matrix3<Real>::GetColumn(int col) const {
    return Vector3<Real>(m_entry[col], m_entry[3 + col], m_entry[6 + col]);
}

template <typename Real> Matrix3<Real>& Matrix3<Real>::MakeZero() { return *this = ZERO; }

template <typename Real> Matrix3<Real>& Matrix3<Real>::MakeIdentity() { return *this = IDENTITY; }

template <typename Real> Matrix3<Real>& Matrix3<Real>::MakeDiagonal(Real d0, Real d1, Real d2) {
    return *this = Matrix3(d0, d1, d2);
}

template <typename Real>
Matrix3<Real>& Matrix3<Real>::MakeTensorProduct(const Vector3<Real>& u, const Vector3<Real>& v) {
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m_entry[3 * row + col] = u[row] * v[col];
    return *this;
}

template <typename Real> Matrix3<Real> Matrix3<Real>::operator+(const Matrix3& m) const {
    Matrix3 r;
    for (int i = 0; i < 9; ++i) r.m_entry[i] = m_entry[i] + m.m_entry[i];
    return r;
}

template <typename Real> Matrix3<Real> Matrix3<Real>::operator-(const Matrix3& m) const {
    Matrix3 r;
    for (int i = 0; i < 9; ++i) r.m_entry[i] = m_entry[i] - m.m_entry[i];
    return r;
}

template <typename Real> Matrix3<Real> Matrix3<Real>::operator-() const {
    Matrix3 r;
    for (int i = 0; i < 9; ++i) r.m_entry[i] = -m_entry[i];
    return r;
}

template <typename Real> Matrix3<Real> Matrix3<Real>::operator*(Real s) const {
    Matrix3 r;
    for (int i = 0; i < 9; ++i) r.m_entry[i] = m_entry[i] * s;
    return r;
}

template <typename Real> Matrix3<Real> Matrix3<Real>::operator/(Real s) const {
    Matrix3 r;
    if (s == Real(0)) {
        for (Real& e : r.m_entry) e = Math<Real>::MAX_REAL;
        return r;
    }
    const Real inv = Real(1) / s;
    for (int i = 0; i < 9; ++i) r.m_entry[i] = m_entry[i] * inv;
    return r;
}

template <typename Real> Matrix3<Real> Matrix3<Real>::Transpose() const {
    const Real* e = m_entry;
    return Matrix3(e[0], e[3], e[6], e[1], e[4], e[7], e[2], e[5], e[8]);
}

template <typename Real> Matrix3<Real> Matrix3<Real>::TransposeTimes(const Matrix3& m) const {
    Matrix3 r;
    const Real* a = m_entry;
    const Real* b = m.m_entry;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m_entry[3 * row + col] =
                a[row] * b[col] + a[3 + row] * b[3 + col] + a[6 + row] * b[6 + col];
    return r;
}

template <typename Real> Matrix3<Real> Matrix3<Real>::TimesTranspose(const Matrix3& m) const {
    Matrix3 r;
    const Real* a = m_entry;
    const Real* b = m.m_entry;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m_entry[3 * row + col] = a[3 * row] * b[3 * col] + a[3 * row + 1] * b[3 * col + 1] +
                                       a[3 * row + 2] * b[3 * col + 2];
    return r;
}

template <typename Real> Matrix3<Real> Matrix3<Real>::TimesDiagonal(const Vector3<Real>& d) const {
    Matrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m_entry[3 * row + col] = m_entry[3 * row + col] * d[col];
    return r;
}

template <typename Real> Matrix3<Real> Matrix3<Real>::DiagonalTimes(const Vector3<Real>& d) const {
    Matrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m_entry[3 * row + col] = d[row] * m_entry[3 * row + col];
    return r;
}

template <typename Real> Matrix3<Real> Matrix3<Real>::Adjoint() const {
    const Real* m = m_entry;
    return Matrix3(m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                   m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                   m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]);
}

template <typename Real> Matrix3<Real> Matrix3<Real>::Inverse(bool skipTest) const {
    Matrix3 adjoint = Adjoint();
    const Real det = m_entry[0] * adjoint.m_entry[0] + m_entry[1] * adjoint.m_entry[3] +
                     m_entry[2] * adjoint.m_entry[6];
    if (!skipTest && Math<Real>::FAbs(det) <= Math<Real>::ZERO_TOLERANCE) return ZERO;
    const Real inv = Real(1) / det;
    for (Real& e : adjoint.m_entry) e *= inv;
    return adjoint;
}

template <typename Real> Real Matrix3<Real>::Determinant() const {
    const Real* m = m_entry;
    return m[0] * (m[4] * m[8] - m[5] * m[7]) + m[1] * (m[5] * m[6] - m[3] * m[8]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

template <typename Real>
Real Matrix3<Real>::QForm(const Vector3<Real>& u, const Vector3<Real>& v) const {
    return u.x * GetRow(0).Dot(v) + u.y * GetRow(1).Dot(v) + u.z * GetRow(2).Dot(v);
}

template <typename Real>
Matrix3<Real>& Matrix3<Real>::FromAxisAngle(const Vector3<Real>& axis, Real angle) {
    const Real c = Math<Real>::Cos(angle);
    const Real s = Math<Real>::Sin(angle);
    const Real t = Real(1) - c;
    const Real x = axis.x, y = axis.y, z = axis.z;
    const Real txy = x * y * t, txz = x * z * t, tyz = y * z * t;
    const Real sx = x * s, sy = y * s, sz = z * s;
    m_entry[0] = x * x * t + c;
    m_entry[1] = txy - sz;
    m_entry[2] = txz + sy;
    m_entry[3] = txy + sz;
    m_entry[4] = y * y * t + c;
    m_entry[5] = tyz - sx;
    m_entry[6] = txz - sy;
    m_entry[7] = tyz + sx;
    m_entry[8] = z * z * t + c;
    return *this;
}

namespace {

// The axis of a rotation by more than a quarter turn, from the symmetric part of
// M = cos I + sin [a]x + (1 - cos) a a^T, which is cos I + (1 - cos) a a^T: the largest
// diagonal entry gives the best-conditioned component, the others follow from the averaged
// off-diagonal entries. Unlike the skew part, which shrinks with sin(angle), this stays
// well conditioned up to the half turn. The sign is the skew part's when it has one.
template <typename Real> Vector3<Real> AxisFromSymmetricPart(const Real* m, Real cosine) {
    int which;
    if (m[0] >= m[4])
        which = m[0] >= m[8] ? 0 : 2;
    else
        which = m[4] >= m[8] ? 1 : 2;
    const Real scale = Real(1) / (Real(1) - cosine);  // 1 - cosine lies in [1, 2]
    const Real symmetric[3][3] = {
        {(m[0] - cosine) * scale, Real(0.5) * (m[1] + m[3]) * scale,
         Real(0.5) * (m[2] + m[6]) * scale},
        {Real(0.5) * (m[1] + m[3]) * scale, (m[4] - cosine) * scale,
         Real(0.5) * (m[5] + m[7]) * scale},
        {Real(0.5) * (m[2] + m[6]) * scale, Real(0.5) * (m[5] + m[7]) * scale,
         (m[8] - cosine) * scale},
    };
    // symmetric = a a^T: its column 'which' is a[which] * a.
    const Real* column = symmetric[which];
    Vector3<Real> axis;
    const Real component = Math<Real>::Sqrt(std::max(column[which], Real(0)));
    axis[which] = component;
    const Real inv = component > Real(0) ? Real(1) / component : Real(0);
    for (int i = 0; i < 3; ++i)
        if (i != which) axis[i] = column[i] * inv;
    const Vector3<Real> skew(m[7] - m[5], m[2] - m[6], m[3] - m[1]);
    if (axis.Dot(skew) < Real(0)) axis = -axis;
    if (axis.Normalize() == Real(0)) axis = Vector3<Real>::UNIT_X;
    return axis;
}

}  // namespace

template <typename Real> void Matrix3<Real>::ToAxisAngle(Vector3<Real>& axis, Real& angle) const {
    const Real* m = m_entry;
    const Real trace = m[0] + m[4] + m[8];
    const Real cosine = (trace - Real(1)) * Real(0.5);

    if (cosine >= Real(0)) {
        // Up to a quarter turn the skew part, 2 sin(angle) times the axis, is the better
        // conditioned: the symmetric part loses the axis as the angle shrinks, and the cosine
        // rounds to 1 below about sqrt(epsilon) radians, so the angle takes the sine as well.
        // The skew vector is scaled by its largest component before its length is taken, and
        // no component is cleaned to zero: at small angles all of them are tiny.
        const Vector3<Real> skew(m[7] - m[5], m[2] - m[6], m[3] - m[1]);
        const Real largest = std::max(
            {Math<Real>::FAbs(skew.x), Math<Real>::FAbs(skew.y), Math<Real>::FAbs(skew.z)});
        if (largest > Real(0) && std::isfinite(largest)) {
            const Vector3<Real> scaled = skew * (Real(1) / largest);
            const Real length = scaled.Length();
            axis = scaled * (Real(1) / length);
            angle = Math<Real>::ATan2(Real(0.5) * largest * length, cosine);
        } else {
            angle = Real(0);
            axis = Vector3<Real>::UNIT_X;
        }
    } else {
        angle = Math<Real>::ACos(cosine);
        axis = AxisFromSymmetricPart(m, std::max(cosine, Real(-1)));
    }
}

namespace {

// The six Euler-angle orders UVW. From angles: U(a) * (V(b) * W(c)) with the axes of the
// row (0 x, 1 y, 2 z). To angles: the key entry, keySign times sin(b), decides the branch.
// Inside (-1, 1) the angles are unique: b from the key, a and c from the terms. At k <= -1 or
// k >= 1 (and for a NaN k, which takes the k >= 1 branch) the first and third axes line up:
// a comes from the low or high term, b is -keySign or keySign times HALF_PI, c is 0.
// A term is resultSign * ATan2(numSign * m[num], denSign * m[den]) over the row-major
// entries.
struct AngleTerm {
    int num, den;
    int numSign, denSign, resultSign;
};

struct EulerOrder {
    int axes[3];
    int key, keySign;
    AngleTerm first, third, lowFirst, highFirst;
};

enum EulerOrderName {
    XYZ,
    XZY,
    YXZ,
    YZX,
    ZXY,
    ZYX
};

constexpr EulerOrder EULER_ORDERS[] = {
    // axes      key  sign  first            third            low first         high first
    {{0, 1, 2}, 2, +1, {5, 8, -1, 1, 1}, {1, 0, -1, 1, 1}, {3, 4, 1, 1, -1}, {3, 4, 1, 1, 1}},
    {{0, 2, 1}, 1, -1, {7, 4, 1, 1, 1}, {2, 0, 1, 1, 1}, {6, 8, 1, 1, 1}, {6, 8, -1, 1, 1}},
    {{1, 0, 2}, 5, -1, {2, 8, 1, 1, 1}, {3, 4, 1, 1, 1}, {1, 0, 1, 1, 1}, {1, 0, -1, 1, 1}},
    {{1, 2, 0}, 3, +1, {6, 0, -1, 1, 1}, {5, 4, -1, 1, 1}, {7, 8, 1, 1, -1}, {7, 8, 1, 1, 1}},
    {{2, 0, 1}, 7, +1, {1, 4, -1, 1, 1}, {6, 8, -1, 1, 1}, {2, 0, 1, 1, -1}, {2, 0, 1, 1, 1}},
    {{2, 1, 0}, 6, -1, {3, 0, 1, 1, 1}, {7, 8, 1, 1, 1}, {1, 2, 1, 1, -1}, {1, 2, -1, -1, 1}},
};

// Rotation by a about one axis; the other two axes j, k follow it cyclically.
template <typename Real> Matrix3<Real> Rotation(int axis, Real a) {
    const Real c = Math<Real>::Cos(a), s = Math<Real>::Sin(a);
    const int j = (axis + 1) % 3, k = (axis + 2) % 3;
    Matrix3<Real> r = Matrix3<Real>::ZERO;
    r(axis, axis) = Real(1);
    r(j, j) = c;
    r(j, k) = -s;
    r(k, j) = s;
    r(k, k) = c;
    return r;
}

template <typename Real>
Matrix3<Real> FromEulerAngles(EulerOrderName name, Real a, Real b, Real c) {
    const int* axes = EULER_ORDERS[name].axes;
    return Rotation(axes[0], a) * (Rotation(axes[1], b) * Rotation(axes[2], c));
}

// v or -v (a negation, which keeps even a NaN's sign rule).
template <typename Real> Real Signed(int sign, Real v) { return sign < 0 ? -v : v; }

template <typename Real> Real Angle(const Real* m, const AngleTerm& t) {
    return Signed(t.resultSign,
                  Math<Real>::ATan2(Signed(t.numSign, m[t.num]), Signed(t.denSign, m[t.den])));
}

template <typename Real>
bool ToEulerAngles(const Real* m, EulerOrderName name, Real& a, Real& b, Real& c) {
    const EulerOrder& order = EULER_ORDERS[name];
    const Real key = m[order.key];
    if (key < Real(1)) {
        if (key > Real(-1)) {
            a = Angle(m, order.first);
            b = Math<Real>::ASin(Signed(order.keySign, key));
            c = Angle(m, order.third);
            return true;
        }
        a = Angle(m, order.lowFirst);
        b = Signed(-order.keySign, Math<Real>::HALF_PI);
        c = Real(0);
        return false;
    }
    a = Angle(m, order.highFirst);
    b = Signed(order.keySign, Math<Real>::HALF_PI);
    c = Real(0);
    return false;
}

}  // namespace

template <typename Real> Matrix3<Real>& Matrix3<Real>::FromEulerAnglesXYZ(Real x, Real y, Real z) {
    return *this = FromEulerAngles(XYZ, x, y, z);
}

template <typename Real> Matrix3<Real>& Matrix3<Real>::FromEulerAnglesXZY(Real x, Real z, Real y) {
    return *this = FromEulerAngles(XZY, x, z, y);
}

template <typename Real> Matrix3<Real>& Matrix3<Real>::FromEulerAnglesYXZ(Real y, Real x, Real z) {
    return *this = FromEulerAngles(YXZ, y, x, z);
}

template <typename Real> Matrix3<Real>& Matrix3<Real>::FromEulerAnglesYZX(Real y, Real z, Real x) {
    return *this = FromEulerAngles(YZX, y, z, x);
}

template <typename Real> Matrix3<Real>& Matrix3<Real>::FromEulerAnglesZXY(Real z, Real x, Real y) {
    return *this = FromEulerAngles(ZXY, z, x, y);
}

template <typename Real> Matrix3<Real>& Matrix3<Real>::FromEulerAnglesZYX(Real z, Real y, Real x) {
    return *this = FromEulerAngles(ZYX, z, y, x);
}

template <typename Real> bool Matrix3<Real>::ToEulerAnglesXYZ(Real& x, Real& y, Real& z) const {
    return ToEulerAngles(m_entry, XYZ, x, y, z);
}

template <typename Real> bool Matrix3<Real>::ToEulerAnglesXZY(Real& x, Real& z, Real& y) const {
    return ToEulerAngles(m_entry, XZY, x, z, y);
}

template <typename Real> bool Matrix3<Real>::ToEulerAnglesYXZ(Real& y, Real& x, Real& z) const {
    return ToEulerAngles(m_entry, YXZ, y, x, z);
}

template <typename Real> bool Matrix3<Real>::ToEulerAnglesYZX(Real& y, Real& z, Real& x) const {
    return ToEulerAngles(m_entry, YZX, y, z, x);
}

template <typename Real> bool Matrix3<Real>::ToEulerAnglesZXY(Real& z, Real& x, Real& y) const {
    return ToEulerAngles(m_entry, ZXY, z, x, y);
}

template <typename Real> bool Matrix3<Real>::ToEulerAnglesZYX(Real& z, Real& y, Real& x) const {
    return ToEulerAngles(m_entry, ZYX, z, y, x);
}

template <typename Real>
Matrix3<Real>& Matrix3<Real>::Slerp(Real t, const Matrix3& r0, const Matrix3& r1) {
    Vector3<Real> axis;
    Real angle;
    r0.TransposeTimes(r1).ToAxisAngle(axis, angle);
    return *this = r0 * Matrix3(axis, t * angle);
}

namespace {

// A unit vector orthogonal to the unit vector u.
template <typename Real> Vector3<Real> AnyPerpendicular(const Vector3<Real>& u) {
    Vector3<Real> a, b;
    Vector3<Real>::MakeOrthonormalBasis(a, b, u);
    return a;
}

// v scaled to unit length when its length exceeds tolerance * reference; false otherwise.
template <typename Real> bool ScaleToUnit(Vector3<Real>& v, Real reference) {
    const Real length = v.Length();
    if (!(length > Math<Real>::ZERO_TOLERANCE * reference) || !std::isfinite(length)) return false;
    v = v * (Real(1) / length);
    return true;
}

}  // namespace

template <typename Real> Matrix3<Real>& Matrix3<Real>::Orthonormalize() {
    Vector3<Real> c0 = GetColumn(0), c1 = GetColumn(1), c2 = GetColumn(2);

    const Real length0 = c0.Length();
    if (length0 > Real(0) && std::isfinite(length0))
        c0 = c0 * (Real(1) / length0);
    else
        c0 = Vector3<Real>::UNIT_X;

    const Real length1 = c1.Length();
    c1 = c1 - c0 * c0.Dot(c1);
    if (!ScaleToUnit(c1, length1)) c1 = AnyPerpendicular(c0);

    const Real length2 = c2.Length();
    const Real d0 = c0.Dot(c2);
    const Real d1 = c1.Dot(c2);
    c2 = c2 - (c0 * d0 + c1 * d1);
    if (!ScaleToUnit(c2, length2)) c2 = c0.Cross(c1);

    SetColumn(0, c0);
    SetColumn(1, c1);
    SetColumn(2, c2);
    return *this;
}

namespace {

// The symmetric tridiagonal form reached so far: diagonal d, off-diagonal s, the orthogonal
// matrix r whose columns carry the accumulated transformations, and whether r is a
// reflection.
template <typename Real> struct Tridiagonal {
    Real d[3];
    Real s[2];
    Real r[3][3];
    bool reflection;

    // Columns j and j+1 of r turned by (cosine, sine).
    void Rotate(int j, Real cosine, Real sine) {
        for (int row = 0; row < 3; ++row) {
            const Real old = r[row][j + 1];
            r[row][j + 1] = sine * r[row][j] + cosine * old;
            r[row][j] = cosine * r[row][j] - sine * old;
        }
    }

    // Diagonalises the 2x2 block at (j, j) with off-diagonal s[j], ending the iteration.
    void SolveBlock(int j) {
        using M = Math<Real>;
        const Real a = d[j], b = d[j + 1], off = s[j];
        const Real sum = a + b;
        const Real diff = a - b;
        const Real disc = M::Sqrt(diff * diff + Real(4) * off * off);
        const Real e0 = (sum - disc) * Real(0.5);
        const Real e1 = (sum + disc) * Real(0.5);
        Real cosine, sine;
        if (diff >= Real(0)) {
            cosine = off;
            sine = a - e0;
        } else {
            cosine = b - e0;
            sine = off;
        }
        const Real norm = M::Sqrt(cosine * cosine + sine * sine);
        if (norm > Real(0)) {
            const Real inv = Real(1) / norm;
            Rotate(j, cosine * inv, sine * inv);
        }
        d[j] = e0;
        d[j + 1] = e1;
        s[0] = s[1] = Real(0);
    }

    void SwapColumns(int i, int j) {
        std::swap(d[i], d[j]);
        for (int row = 0; row < 3; ++row) std::swap(r[row][i], r[row][j]);
        reflection = !reflection;
    }
};

template <typename Real> void Tridiagonalize(const Real* m, Tridiagonal<Real>& t) {
    using M = Math<Real>;
    const Real m00 = m[0], m01 = m[1], m02 = m[2], m11 = m[4], m12 = m[5], m22 = m[8];
    t.d[0] = m00;
    if (M::FAbs(m02) >= M::ZERO_TOLERANCE) {
        t.s[0] = M::Sqrt(m01 * m01 + m02 * m02);
        const Real inv = Real(1) / t.s[0];
        const Real a = m01 * inv;
        const Real b = m02 * inv;
        const Real q = Real(2) * a * m12 + b * (m22 - m11);
        t.d[1] = m11 + b * q;
        t.d[2] = m22 - b * q;
        t.s[1] = m12 - a * q;
        const Real r[3][3] = {{1, 0, 0}, {0, a, b}, {0, b, -a}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) t.r[i][j] = r[i][j];
        t.reflection = true;
    } else {
        t.d[1] = m11;
        t.d[2] = m22;
        t.s[0] = m01;
        t.s[1] = m12;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) t.r[i][j] = i == j ? Real(1) : Real(0);
        t.reflection = false;
    }
}

// Implicit-shift QL passes until one off-diagonal entry is negligible, then the remaining
// 2x2 block is solved directly. A run that does not converge keeps the values reached.
template <typename Real> void QLDiagonalize(Tridiagonal<Real>& t) {
    using M = Math<Real>;
    Real* d = t.d;
    Real* s = t.s;
    for (int pass = 0; pass < 32; ++pass) {
        Real sum = M::FAbs(d[0]) + M::FAbs(d[1]);
        if (M::FAbs(s[0]) + sum == sum) {
            t.SolveBlock(1);
            return;
        }
        sum = M::FAbs(d[1]) + M::FAbs(d[2]);
        if (M::FAbs(s[1]) + sum == sum) {
            t.SolveBlock(0);
            return;
        }

        Real ratio = (d[1] - d[0]) / (Real(2) * s[0]);
        Real root = M::Sqrt(Real(1) + ratio * ratio);
        Real b = s[1];
        Real a = ratio >= Real(0) ? (d[2] - d[0]) + s[0] / (ratio + root)
                                  : (d[2] - d[0]) + s[0] / (ratio - root);
        Real sine, cosine;
        if (M::FAbs(b) >= M::FAbs(a)) {
            ratio = a / b;
            sine = Real(1) / M::Sqrt(Real(1) + ratio * ratio);
            cosine = ratio * sine;
        } else {
            ratio = b / a;
            cosine = Real(1) / M::Sqrt(Real(1) + ratio * ratio);
            sine = ratio * cosine;
        }
        t.Rotate(1, cosine, sine);

        Real tmp0 = (d[1] - d[2]) * sine + Real(2) * s[1] * cosine;
        const Real tmp1 = cosine * s[0];
        b = sine * s[0];
        a = cosine * tmp0 - s[1];
        tmp0 *= sine;

        if (M::FAbs(b) >= M::FAbs(a)) {
            ratio = a / b;
            root = M::Sqrt(Real(1) + ratio * ratio);
            s[1] = b * root;
            sine = Real(1) / root;
            cosine = ratio * sine;
        } else {
            ratio = b / a;
            root = M::Sqrt(Real(1) + ratio * ratio);
            s[1] = a * root;
            cosine = Real(1) / root;
            sine = ratio * cosine;
        }
        t.Rotate(0, cosine, sine);

        const Real tmp2 = d[1] - tmp0;
        d[2] += tmp0;
        tmp0 = (d[0] - tmp2) * sine + Real(2) * tmp1 * cosine;
        s[0] = cosine * tmp0 - tmp1;
        tmp0 *= sine;
        d[1] = tmp2 + tmp0;
        d[0] -= tmp0;
    }
}

}  // namespace

template <typename Real>
void Matrix3<Real>::EigenDecomposition(Matrix3& rotation, Matrix3& diagonal) const {
    // Entries whose squares would overflow are decomposed scaled down by a power of two: the
    // rotation is the same, the eigenvalues scale back.
    Real largest = Real(0);
    for (const int i : {0, 1, 2, 4, 5, 8})
        largest = std::max(largest, Math<Real>::FAbs(m_entry[i]));
    const Real scale = SquareSafeScale(largest);
    Real entries[9];
    for (int i = 0; i < 9; ++i) entries[i] = m_entry[i] * scale;

    Tridiagonal<Real> t;
    Tridiagonalize(entries, t);
    QLDiagonalize(t);
    for (Real& value : t.d) value /= scale;

    if (t.d[1] < t.d[0]) t.SwapColumns(0, 1);
    if (t.d[2] < t.d[1]) t.SwapColumns(1, 2);
    if (t.d[1] < t.d[0]) t.SwapColumns(0, 1);

    diagonal = Matrix3(t.d[0], t.d[1], t.d[2]);
    if (t.reflection)
        for (int row = 0; row < 3; ++row) t.r[row][2] = -t.r[row][2];
    rotation = Matrix3(t.r[0][0], t.r[0][1], t.r[0][2], t.r[1][0], t.r[1][1], t.r[1][2], t.r[2][0],
                       t.r[2][1], t.r[2][2]);
}

template class Matrix3<float>;
template class Matrix3<double>;

}  // namespace QOR
