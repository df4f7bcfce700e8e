// Quaternion: the rotation value type, four components (w, x, y, z) that stand for a
// rotation when their length is 1.
//
// Converts to and from rotation matrices and axis-angle pairs, rotates vectors, aligns one
// direction with another, splits a rotation into twist and swing, and interpolates (Slerp,
// SlerpExtraSpins, Squad with the control points of Intermediate). Nothing enforces unit
// length; the rotation operations assume unit inputs. The storage is exactly w, x, y, z.
#pragma once

#include "math/CompareBytes.h"
#include "math/Math.h"
#include "math/Matrix3.h"
#include "math/Vector3.h"

#include <type_traits>

namespace QOR {

template <typename Real> class Quaternion {
public:
    Real w = Real(0);
    Real x = Real(0);
    Real y = Real(0);
    Real z = Real(0);

    constexpr Quaternion() = default;
    constexpr Quaternion(Real w_, Real x_, Real y_, Real z_) : w(w_), x(x_), y(y_), z(z_) {}

    // Component i: 0 is w, 1 to 3 are x, y, z; the caller keeps i in range.
    Real& operator[](int i) { return this->*MEMBERS[i]; }
    const Real& operator[](int i) const { return this->*MEMBERS[i]; }
    Real* Data() { return &w; }
    const Real* Data() const { return &w; }

    Quaternion operator+(const Quaternion& q) const {
        return Quaternion(w + q.w, x + q.x, y + q.y, z + q.z);
    }
    Quaternion operator-(const Quaternion& q) const {
        return Quaternion(w - q.w, x - q.x, y - q.y, z - q.z);
    }
    Quaternion operator-() const { return Quaternion(-w, -x, -y, -z); }
    Quaternion operator*(Real s) const { return Quaternion(w * s, x * s, y * s, z * s); }
    friend Quaternion operator*(Real s, const Quaternion& q) { return q * s; }
    // A zero divisor (either sign) gives MAX_REAL in every component.
    Quaternion operator/(Real s) const {
        if (s == Real(0)) {
            const Real m = Math<Real>::MAX_REAL;
            return Quaternion(m, m, m, m);
        }
        const Real inv = Real(1) / s;
        return Quaternion(w * inv, x * inv, y * inv, z * inv);
    }
    // The product this * q (q is applied first when rotating).
    Quaternion operator*(const Quaternion& q) const {
        return Quaternion(
            w * q.w - x * q.x - y * q.y - z * q.z, w * q.x + x * q.w + y * q.z - z * q.y,
            w * q.y + y * q.w + z * q.x - x * q.z, w * q.z + z * q.w + x * q.y - y * q.x);
    }
    Quaternion& operator+=(const Quaternion& q) { return *this = *this + q; }
    Quaternion& operator-=(const Quaternion& q) { return *this = *this - q; }
    Quaternion& operator*=(Real s) { return *this = *this * s; }
    Quaternion& operator/=(Real s) { return *this = *this / s; }

    Real Dot(const Quaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
    Real SquaredLength() const { return w * w + x * x + y * y + z * z; }
    Real Length() const { return Math<Real>::Sqrt(SquaredLength()); }
    // Scales to unit length and returns the length it had; a length at most ZERO_TOLERANCE
    // gives the zero quaternion and 0.
    Real Normalize();
    // The multiplicative inverse; the zero quaternion for the zero quaternion.
    Quaternion Inverse() const;
    Quaternion Conjugate() const { return Quaternion(w, -x, -y, -z); }
    // Exponential of the pure quaternion (0, x, y, z) (w is ignored) and logarithm of a unit
    // quaternion.
    Quaternion Exp() const;
    Quaternion Log() const;

    Quaternion& FromRotationMatrix(const Matrix3<Real>& rotation);
    Matrix3<Real> ToRotationMatrix() const;
    // The axis is used as given (not normalised).
    Quaternion& FromAxisAngle(const Vector3<Real>& axis, Real angle);
    // Angle in [0, 2 PI]; a vector part of squared length at most ZERO_TOLERANCE gives angle
    // 0 and axis (1, 0, 0).
    void ToAxisAngle(Vector3<Real>& axis, Real& angle) const;
    Vector3<Real> Rotate(const Vector3<Real>& v) const;

    // Spherical linear interpolation from p (t = 0) to r (t = 1) along the great arc through
    // both; the sign of r is kept, so p . r < 0 takes the long way round. Near p = -r the arc
    // is built from the part of r orthogonal to p, and for p = -r exactly (where no arc is
    // preferred) it runs through a fixed quaternion orthogonal to p: never NaN or zero.
    Quaternion& Slerp(Real t, const Quaternion& p, const Quaternion& r);
    // Slerp in two steps, for many parameters between the same two keys: Prepare takes what
    // depends on the keys alone (the angle between them and its sine's inverse, or that they
    // are one point or the wide arc), Evaluate the rest. Evaluate(t, p, r) after Prepare(p, r)
    // is Slerp(t, p, r) bit for bit.
    struct SlerpArc {
        enum Kind : unsigned char {
            POINT,
            WIDE,
            PLAIN
        };
        void Prepare(const Quaternion& p, const Quaternion& r);
        Quaternion Evaluate(Real t, const Quaternion& p, const Quaternion& r,
                            Real phase = Real(0)) const;

        Kind kind = POINT;
        Real angle = Real(0);
        Real inverseSine = Real(0);
    };
    // Slerp with spins extra half turns of the 4D arc added along the way.
    Quaternion& SlerpExtraSpins(Real t, const Quaternion& p, const Quaternion& r, int spins);
    // The control point of q1 for Squad between its neighbours q0 and q2.
    Quaternion& Intermediate(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2);
    // Spherical quadrangle interpolation from q0 to q1 with control points a0 and a1. The
    // arguments are taken by value, so the receiver may be one of them.
    Quaternion& Squad(Real t, Quaternion q0, Quaternion a0, Quaternion a1, Quaternion q1);
    // The shortest rotation taking the unit vector v1 to the unit vector v2.
    Quaternion& Align(const Vector3<Real>& v1, const Vector3<Real>& v2);
    // this = twist * swing, where swing takes v1 to this.Rotate(v1) and twist turns about v1.
    void DecomposeTwistTimesSwing(const Vector3<Real>& v1, Quaternion& twist,
                                  Quaternion& swing) const;
    // this = swing * twist.
    void DecomposeSwingTimesTwist(const Vector3<Real>& v1, Quaternion& swing,
                                  Quaternion& twist) const;

    int CompareBytes(const Quaternion& q) const {
        return CompareRawBytes(this, &q, sizeof(Quaternion));
    }
    bool operator==(const Quaternion& q) const { return CompareBytes(q) == 0; }
    bool operator!=(const Quaternion& q) const { return CompareBytes(q) != 0; }
    bool operator<(const Quaternion& q) const { return CompareBytes(q) < 0; }
    bool operator<=(const Quaternion& q) const { return CompareBytes(q) <= 0; }
    bool operator>(const Quaternion& q) const { return CompareBytes(q) > 0; }
    bool operator>=(const Quaternion& q) const { return CompareBytes(q) >= 0; }

    static const Quaternion ZERO;
    static const Quaternion IDENTITY;

private:
    static constexpr Real Quaternion::*MEMBERS[4] = {&Quaternion::w, &Quaternion::x, &Quaternion::y,
                                                     &Quaternion::z};
};

template <typename Real> const Quaternion<Real> Quaternion<Real>::ZERO(0, 0, 0, 0);
template <typename Real> const Quaternion<Real> Quaternion<Real>::IDENTITY(1, 0, 0, 0);

using Quaternionf = Quaternion<float>;
using Quaterniond = Quaternion<double>;

static_assert(sizeof(Quaternionf) == 16 && sizeof(Quaterniond) == 32);
static_assert(std::is_standard_layout_v<Quaternionf> && std::is_trivially_copyable_v<Quaternionf>);
static_assert(std::is_standard_layout_v<Quaterniond> && std::is_trivially_copyable_v<Quaterniond>);

}  // namespace QOR
