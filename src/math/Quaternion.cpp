/*
 * Computes the quaternion maths that is too long for the header: normalising, exponential and
 * logarithm, conversion to and from matrices and axis-angle pairs, interpolation and
 * decomposition. Interpolation is layered. Slerp and SlerpExtraSpins both prepare an arc from the
 * two keys and then evaluate it, Squad runs Slerp three times, and Intermediate builds Squad's
 * control points from Log and Exp. The decompositions rotate a vector through the matrix form and
 * let Align find the swing. Methods that return a reference overwrite the receiver with their
 * result.
 */
#include "math/Quaternion.h"

namespace QOR {

template <typename Real> Real Quaternion<Real>::Normalize() {
    const Real length = Length();
    // A NaN length fails this test too, so it ends in the zero quaternion. (3, 0, 4, 0) has length
    // 5, becomes (0.6, 0, 0.8, 0) and returns 5.
    if (length > Math<Real>::ZERO_TOLERANCE) {
        const Real inv = Real(1) / length;
        w *= inv;
        x *= inv;
        y *= inv;
        z *= inv;
        return length;
    }
    w = x = y = z = Real(0);
    return Real(0);
}

// Divides the conjugate by the squared length, so this times the result is (1, 0, 0, 0): for (2,
// 0, 0, 0) the norm is 4 and the inverse (0.5, 0, 0, 0). Unit quaternions can use the cheaper
// Conjugate instead.
template <typename Real> Quaternion<Real> Quaternion<Real>::Inverse() const {
    const Real norm = SquaredLength();
    if (norm > Real(0)) {
        const Real inv = Real(1) / norm;
        return Quaternion(w * inv, -x * inv, -y * inv, -z * inv);
    }
    return ZERO;
}

template <typename Real> Quaternion<Real> Quaternion<Real>::Exp() const {
    using M = Math<Real>;
    const Real angle = M::Sqrt(x * x + y * y + z * z);
    const Real sine = M::Sin(angle);
    Quaternion result(M::Cos(angle), x, y, z);
    // With a zero vector part the division would be 0 / 0. The unscaled vector already in result
    // then stands, since sine / angle tends to 1 as the angle goes to 0.
    if (M::FAbs(sine) >= M::ZERO_TOLERANCE) {
        const Real coeff = sine / angle;
        result.x = coeff * x;
        result.y = coeff * y;
        result.z = coeff * z;
    }
    return result;
}

template <typename Real> Quaternion<Real> Quaternion<Real>::Log() const {
    using M = Math<Real>;
    Quaternion result(Real(0), x, y, z);
    // ACos needs w within (-1, 1) for a usable sine; rounding can push a unit quaternion's w to 1
    // or just past it, and the vector part is then returned unscaled. For (0, 1, 0, 0) the angle
    // is PI/2 and the sine 1, giving (0, PI/2, 0, 0), which Exp maps back.
    if (M::FAbs(w) < Real(1)) {
        const Real angle = M::ACos(w);
        const Real sine = M::Sin(angle);
        if (M::FAbs(sine) >= M::ZERO_TOLERANCE) {
            const Real coeff = angle / sine;
            result.x = coeff * x;
            result.y = coeff * y;
            result.z = coeff * z;
        }
    }
    return result;
}

template <typename Real>
Quaternion<Real>& Quaternion<Real>::FromRotationMatrix(const Matrix3<Real>& rotation) {
    using M = Math<Real>;
    const Matrix3<Real>& m = rotation;
    const Real trace = m(0, 0) + m(1, 1) + m(2, 2);
    // For a rotation matrix trace + 1 is 4 w^2, so a positive trace means w is above 0.5 and is a
    // sound divisor. The identity has trace 3: root is 2, w is 1, and root then becomes 1 / (4w) =
    // 0.25 for the off-diagonal differences.
    if (trace > Real(0)) {
        Real root = M::Sqrt(trace + Real(1));
        w = Real(0.5) * root;
        root = Real(0.5) / root;
        x = (m(2, 1) - m(1, 2)) * root;
        y = (m(0, 2) - m(2, 0)) * root;
        z = (m(1, 0) - m(0, 1)) * root;
        return *this;
    }

    static constexpr int NEXT[3] = {1, 2, 0};
    // Here w may be near zero, so the largest diagonal entry picks the largest of x, y and z as
    // the divisor. A half turn about x has diagonal (1, -1, -1): i is 0, root is 2, and the result
    // is x = 1 with the others 0.
    int i = 0;
    if (m(1, 1) > m(0, 0)) i = 1;
    if (m(2, 2) > m(i, i)) i = 2;
    // i, j, k must stay in cyclic order, or the sign of the difference that gives w would flip.
    const int j = NEXT[i];
    const int k = NEXT[j];
    Real root = M::Sqrt(m(i, i) - m(j, j) - m(k, k) + Real(1));
    Real* vector[3] = {&x, &y, &z};
    *vector[i] = Real(0.5) * root;
    root = Real(0.5) / root;
    w = (m(k, j) - m(j, k)) * root;
    *vector[j] = (m(j, i) + m(i, j)) * root;
    *vector[k] = (m(k, i) + m(i, k)) * root;
    return *this;
}

// Needs a unit quaternion, because the diagonal is written as 1 minus doubled squares. Each entry
// uses products of two components, so q and -q give the same matrix.
template <typename Real> Matrix3<Real> Quaternion<Real>::ToRotationMatrix() const {
    const Real tx = Real(2) * x, ty = Real(2) * y, tz = Real(2) * z;
    const Real twx = tx * w, twy = ty * w, twz = tz * w;
    const Real txx = tx * x, txy = ty * x, txz = tz * x;
    const Real tyy = ty * y, tyz = tz * y, tzz = tz * z;
    return Matrix3<Real>(Real(1) - (tyy + tzz), txy - twz, txz + twy, txy + twz,
                         Real(1) - (txx + tzz), tyz - twx, txz - twy, tyz + twx,
                         Real(1) - (txx + tyy));
}

template <typename Real>
Quaternion<Real>& Quaternion<Real>::FromAxisAngle(const Vector3<Real>& axis, Real angle) {
    // The quaternion holds the half angle: a turn of PI about (0, 0, 1) gives (0, 0, 0, 1) to
    // within rounding. The result has unit length only if the axis has.
    const Real half = Real(0.5) * angle;
    const Real sine = Math<Real>::Sin(half);
    w = Math<Real>::Cos(half);
    x = sine * axis.x;
    y = sine * axis.y;
    z = sine * axis.z;
    return *this;
}

template <typename Real>
void Quaternion<Real>::ToAxisAngle(Vector3<Real>& axis, Real& angle) const {
    using M = Math<Real>;
    const Real squared = x * x + y * y + z * z;
    if (squared > M::ZERO_TOLERANCE) {
        angle = Real(2) * M::ACos(w);
        // The axis is rescaled by its own measured length, so it comes out as a unit vector, while
        // the angle relies on w being the cosine of half the angle.
        const Real inv = Real(1) / M::Sqrt(squared);
        axis = Vector3<Real>(x * inv, y * inv, z * inv);
    } else {
        angle = Real(0);
        axis = Vector3<Real>::UNIT_X;
    }
}

// Builds the whole matrix on each call; for many vectors it is cheaper to call ToRotationMatrix
// once and reuse it.
template <typename Real> Vector3<Real> Quaternion<Real>::Rotate(const Vector3<Real>& v) const {
    return ToRotationMatrix() * v;
}

namespace {

// Beyond 150 degrees (p . r < 0, sin(angle) < 1/2) the arc through p and r is fixed by the
// shrinking part of r orthogonal to p, which the plain formula loses: its coefficients grow
// like 1 / sin(angle), so its error grows like the rounding error over the square of the
// distance from PI, and the angle taken from the rounded dot product is off by the square
// root of the rounding error (in single precision, r = -p yields an angle 3.5e-4 short of PI
// and a zero quaternion half way). Here the arc is built from an explicit unit u orthogonal to p, the angle from
// atan2, and the result is cos(a) p + sin(a) u for a = t angle + phase. When r is -p to
// within rounding, every arc is as good as another and u = p * (0, 1, 0, 0) is taken.
template <typename Real>
Quaternion<Real> WideArcSlerp(Real t, const Quaternion<Real>& p, const Quaternion<Real>& r,
                              Real phase) {
    using M = Math<Real>;
    const Real dot = p.Dot(r);
    Quaternion<Real> u = r - p * dot;
    // The second projection removes the part along p that rounding left in the first difference,
    // which matters most when u is short.
    u = u - p * p.Dot(u);
    const Real length = u.Length();
    Real angle;
    if (length > Real(64) * M::EPSILON) {
        u = u * (Real(1) / length);
        angle = M::ATan2(length, dot);
    } else {
        // Orthogonal to p by construction: the products in p . u cancel in pairs, and u has the
        // same length as p.
        u = Quaternion<Real>(-p.x, p.w, p.z, -p.y);
        angle = M::PI;
    }
    const Real alpha = t * angle + phase;
    return p * M::Cos(alpha) + u * M::Sin(alpha);
}

template <typename Real>
Quaternion<Real> SlerpWithPhase(Real t, const Quaternion<Real>& p, const Quaternion<Real>& r,
                                Real phase) {
    typename Quaternion<Real>::SlerpArc arc;
    arc.Prepare(p, r);
    return arc.Evaluate(t, p, r, phase);
}

}  // namespace

template <typename Real>
void Quaternion<Real>::SlerpArc::Prepare(const Quaternion& p, const Quaternion& r) {
    using M = Math<Real>;
    const Real dot = p.Dot(r);
    angle = M::ACos(dot);
    // Written as a negated comparison so that a NaN angle also becomes POINT, for which Evaluate
    // returns p.
    if (!(M::FAbs(angle) >= M::ZERO_TOLERANCE)) {
        kind = POINT;
        return;
    }
    const Real sine = M::Sin(angle);
    // A dot product of -0.9 has sine 0.44 and is WIDE; -0.5 has sine 0.87 and stays PLAIN.
    kind = dot < Real(0) && M::FAbs(sine) < Real(0.5) ? WIDE : PLAIN;
    // Evaluate reads this for PLAIN arcs alone, where the tests above keep the sine away from
    // zero.
    inverseSine = Real(1) / sine;
}

// The arc does not store its keys, so p and r must be the ones given to Prepare. In the plain case
// with no phase, t = 0 gives weights 1 and 0, and keys 90 degrees apart give 0.707 each at t =
// 0.5.
template <typename Real>
Quaternion<Real> Quaternion<Real>::SlerpArc::Evaluate(Real t, const Quaternion& p,
                                                      const Quaternion& r, Real phase) const {
    using M = Math<Real>;
    if (kind == POINT) return p;
    if (kind == WIDE) return WideArcSlerp(t, p, r, phase);
    const Real c0 = M::Sin((Real(1) - t) * angle - phase) * inverseSine;
    const Real c1 = M::Sin(t * angle + phase) * inverseSine;
    return p * c0 + r * c1;
}

template <typename Real>
Quaternion<Real>& Quaternion<Real>::Slerp(Real t, const Quaternion& p, const Quaternion& r) {
    // The result is complete before the assignment, so p or r may be this object.
    return *this = SlerpWithPhase(t, p, r, Real(0));
}

template <typename Real>
Quaternion<Real>& Quaternion<Real>::SlerpExtraSpins(Real t, const Quaternion& p,
                                                    const Quaternion& r, int spins) {
    // The phase grows with t, so the path still starts at p. With one spin it reaches PI at t = 1
    // and ends at -r, the same rotation as r; two spins end at r itself.
    const Real phase = Math<Real>::PI * static_cast<Real>(spins) * t;
    return *this = SlerpWithPhase(t, p, r, phase);
}

template <typename Real>
Quaternion<Real>& Quaternion<Real>::Intermediate(const Quaternion& q0, const Quaternion& q1,
                                                 const Quaternion& q2) {
    // The conjugate stands in for the inverse, so q1 must have unit length. When q0 and q2 lie
    // evenly on either side of q1 on one arc, the two logarithms cancel and the result is q1.
    const Quaternion conjugate = q1.Conjugate();
    const Quaternion p0 = conjugate * q0;
    const Quaternion p2 = conjugate * q2;
    const Quaternion arg = (p0.Log() + p2.Log()) * Real(-0.25);
    return *this = q1 * arg.Exp();
}

template <typename Real>
Quaternion<Real>& Quaternion<Real>::Squad(Real t, Quaternion q0, Quaternion a0, Quaternion a1,
                                          Quaternion q1) {
    // The blend weight is 0 at both ends, so the curve passes through q0 and q1, and peaks at 0.5
    // for t = 0.5, where the control points pull hardest.
    const Real s = Real(2) * t * (Real(1) - t);
    Quaternion outer, inner;
    outer.Slerp(t, q0, q1);
    inner.Slerp(t, a0, a1);
    return Slerp(s, outer, inner);
}

template <typename Real>
Quaternion<Real>& Quaternion<Real>::Align(const Vector3<Real>& v1, const Vector3<Real>& v2) {
    using M = Math<Real>;
    // The half-way vector gives the half angle without trigonometry: its dot product with v1 is
    // the cosine, its cross product the axis times the sine. From x to y the bisector is (0.707,
    // 0.707, 0), so w and z are 0.707, a quarter turn about z.
    Vector3<Real> bisector = v1 + v2;
    bisector.Normalize();
    w = v1.Dot(bisector);
    if (w != Real(0)) {
        const Vector3<Real> cross = v1.Cross(bisector);
        x = cross.x;
        y = cross.y;
        z = cross.z;
    } else if (M::FAbs(v1.x) >= M::FAbs(v1.y)) {
        // Opposite vectors: a half turn about an axis perpendicular to v1.
        const Real inv = Real(1) / M::Sqrt(v1.x * v1.x + v1.z * v1.z);
        // Choosing the larger of x and y keeps the square root above zero: for a unit v1 the sum
        // under it is at least 1/2.
        x = -v1.z * inv;
        y = Real(0);
        z = v1.x * inv;
    } else {
        const Real inv = Real(1) / M::Sqrt(v1.y * v1.y + v1.z * v1.z);
        x = Real(0);
        y = v1.z * inv;
        z = -v1.y * inv;
    }
    return *this;
}

template <typename Real>
void Quaternion<Real>::DecomposeTwistTimesSwing(const Vector3<Real>& v1, Quaternion& twist,
                                                Quaternion& swing) const {
    // Copied first because twist or swing may be this object, which Align would overwrite before
    // the product is taken.
    const Quaternion self = *this;
    const Vector3<Real> v2 = self.Rotate(v1);
    swing.Align(v1, v2);
    twist = self * swing.Conjugate();
}

template <typename Real>
void Quaternion<Real>::DecomposeSwingTimesTwist(const Vector3<Real>& v1, Quaternion& swing,
                                                Quaternion& twist) const {
    const Quaternion self = *this;
    const Vector3<Real> v2 = self.Rotate(v1);
    swing.Align(v1, v2);
    // The swing is undone on the left here, since it is the left factor of the product.
    twist = swing.Conjugate() * self;
}

// The member templates are defined in this source file, so users of the header link against these
// two instantiations; another Real type needs its own line.
template class Quaternion<float>;
template class Quaternion<double>;

}  // namespace QOR
