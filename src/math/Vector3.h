// Vector3: three components of Real, the common currency of the engine (positions, normals,
// directions, scales).
//
// The storage is exactly x, y, z with no padding, so arrays of vectors copy as raw memory and
// scripts hold a vector as a plain block of 12 (float) or 24 (double) bytes. Comparison
// orders by those bytes (see CompareBytes.h), which mesh builders rely on for map keys.
#pragma once

#include "math/CompareBytes.h"
#include "math/Math.h"

#include <type_traits>

namespace QOR {

template <typename Real> class Vector3 {
public:
    Real x = Real(0);
    Real y = Real(0);
    Real z = Real(0);

    constexpr Vector3() = default;
    constexpr Vector3(Real x_, Real y_, Real z_) : x(x_), y(y_), z(z_) {}

    // Component i (0 to 2); the caller keeps i in range.
    Real& operator[](int i) { return this->*MEMBERS[i]; }
    const Real& operator[](int i) const { return this->*MEMBERS[i]; }
    Real* Data() { return &x; }
    const Real* Data() const { return &x; }

    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(Real s) const { return Vector3(x * s, y * s, z * s); }
    friend Vector3 operator*(Real s, const Vector3& v) { return v * s; }
    // A zero divisor (either sign) gives MAX_REAL in every component; nothing raises.
    Vector3 operator/(Real s) const {
        if (s == Real(0))
            return Vector3(Math<Real>::MAX_REAL, Math<Real>::MAX_REAL, Math<Real>::MAX_REAL);
        const Real inv = Real(1) / s;
        return Vector3(x * inv, y * inv, z * inv);
    }
    Vector3& operator+=(const Vector3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& operator*=(Real s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator/=(Real s) { return *this = *this / s; }

    Real Dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    Real SquaredLength() const { return x * x + y * y + z * z; }
    Real Length() const { return LengthOfComponents(SquaredLength(), {x, y, z}); }

    // Scales to unit length and returns the length it had. Components of magnitude at most
    // EPSILON, infinite or NaN are cleared to +0 before and after; a length at most
    // ZERO_TOLERANCE gives the zero vector and 0.
    Real Normalize() {
        Clean();
        Real length = Length();
        if (length > Math<Real>::ZERO_TOLERANCE) {
            const Real inv = Real(1) / length;
            x *= inv;
            y *= inv;
            z *= inv;
        } else {
            x = y = z = Real(0);
            length = Real(0);
        }
        Clean();
        return length;
    }

    Vector3 Cross(const Vector3& v) const {
        return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    Vector3 UnitCross(const Vector3& v) const {
        Vector3 cross = Cross(v);
        cross.Normalize();
        return cross;
    }

    // Completes the unit vector w to the right-handed orthonormal basis (u, v, w).
    static void MakeOrthonormalBasis(Vector3& u, Vector3& v, const Vector3& w) {
        if (static_cast<float>(Math<Real>::FAbs(w.x)) >=
            static_cast<float>(Math<Real>::FAbs(w.y))) {
            const Real inv = Real(1) / Math<Real>::Sqrt(w.x * w.x + w.z * w.z);
            u = Vector3(-w.z * inv, Real(0), w.x * inv);
            v = Vector3(w.y * u.z, w.z * u.x - w.x * u.z, -w.y * u.x);
        } else {
            const Real inv = Real(1) / Math<Real>::Sqrt(w.y * w.y + w.z * w.z);
            u = Vector3(Real(0), w.z * inv, -w.y * inv);
            v = Vector3(w.y * u.z - w.z * u.y, -w.x * u.z, w.x * u.y);
        }
    }

    // Each component whose magnitude lies within tolerance of the reference component's
    // magnitude becomes the reference component times the component's sign (1, -1, or 0 for
    // a zero component); the others, and unordered ones, stay. Answers v.
    static Vector3& SnapMagnitudes(Vector3& v, const Vector3& reference, float tolerance) {
        for (Real Vector3::*member : MEMBERS) {
            const Real c = v.*member;
            const Real r = reference.*member;
            if (Math<Real>::FAbs(Math<Real>::FAbs(c) - Math<Real>::FAbs(r)) <= Real(tolerance))
                v.*member = r * (c > Real(0) ? Real(1) : (c < Real(0) ? Real(-1) : Real(0)));
        }
        return v;
    }

    int CompareBytes(const Vector3& v) const { return CompareRawBytes(this, &v, sizeof(Vector3)); }
    bool operator==(const Vector3& v) const { return CompareBytes(v) == 0; }
    bool operator!=(const Vector3& v) const { return CompareBytes(v) != 0; }
    bool operator<(const Vector3& v) const { return CompareBytes(v) < 0; }
    bool operator<=(const Vector3& v) const { return CompareBytes(v) <= 0; }
    bool operator>(const Vector3& v) const { return CompareBytes(v) > 0; }
    bool operator>=(const Vector3& v) const { return CompareBytes(v) >= 0; }

    static const Vector3 ZERO;
    static const Vector3 UNIT_X;
    static const Vector3 UNIT_Y;
    static const Vector3 UNIT_Z;

private:
    static constexpr Real Vector3::*MEMBERS[3] = {&Vector3::x, &Vector3::y, &Vector3::z};

    void Clean() {
        CleanComponent(x);
        CleanComponent(y);
        CleanComponent(z);
    }
    static void CleanComponent(Real& c) {
        if (!(Math<Real>::FAbs(c) > Math<Real>::EPSILON && std::isfinite(c))) c = Real(0);
    }
};

template <typename Real> const Vector3<Real> Vector3<Real>::ZERO(0, 0, 0);
template <typename Real> const Vector3<Real> Vector3<Real>::UNIT_X(1, 0, 0);
template <typename Real> const Vector3<Real> Vector3<Real>::UNIT_Y(0, 1, 0);
template <typename Real> const Vector3<Real> Vector3<Real>::UNIT_Z(0, 0, 1);

using Vector3f = Vector3<float>;
using Vector3d = Vector3<double>;

static_assert(sizeof(Vector3f) == 12 && sizeof(Vector3d) == 24);
static_assert(std::is_standard_layout_v<Vector3f> && std::is_trivially_copyable_v<Vector3f>);
static_assert(std::is_standard_layout_v<Vector3d> && std::is_trivially_copyable_v<Vector3d>);

}  // namespace QOR
