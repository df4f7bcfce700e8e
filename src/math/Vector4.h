// Vector4: four components of Real, homogeneous coordinates multiplied with 4x4 matrices.
//
// The storage is exactly x, y, z, w with no padding (16 or 32 bytes); comparison orders by
// those bytes (see CompareBytes.h).
#pragma once

#include "math/CompareBytes.h"
#include "math/Math.h"

#include <type_traits>

namespace QOR {

template <typename Real> class Vector4 {
public:
    Real x = Real(0);
    Real y = Real(0);
    Real z = Real(0);
    Real w = Real(0);

    constexpr Vector4() = default;
    constexpr Vector4(Real x_, Real y_, Real z_, Real w_) : x(x_), y(y_), z(z_), w(w_) {}

    // Component i (0 to 3); the caller keeps i in range.
    Real& operator[](int i) { return this->*MEMBERS[i]; }
    const Real& operator[](int i) const { return this->*MEMBERS[i]; }
    Real* Data() { return &x; }
    const Real* Data() const { return &x; }

    Vector4 operator+(const Vector4& v) const {
        return Vector4(x + v.x, y + v.y, z + v.z, w + v.w);
    }
    Vector4 operator-(const Vector4& v) const {
        return Vector4(x - v.x, y - v.y, z - v.z, w - v.w);
    }
    Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }
    Vector4 operator*(Real s) const { return Vector4(x * s, y * s, z * s, w * s); }
    friend Vector4 operator*(Real s, const Vector4& v) { return v * s; }
    // A zero divisor (either sign) gives MAX_REAL in every component; nothing raises.
    Vector4 operator/(Real s) const {
        if (s == Real(0)) {
            const Real m = Math<Real>::MAX_REAL;
            return Vector4(m, m, m, m);
        }
        const Real inv = Real(1) / s;
        return Vector4(x * inv, y * inv, z * inv, w * inv);
    }
    Vector4& operator+=(const Vector4& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    Vector4& operator-=(const Vector4& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    Vector4& operator*=(Real s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    Vector4& operator/=(Real s) { return *this = *this / s; }

    Real Dot(const Vector4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    Real SquaredLength() const { return x * x + y * y + z * z + w * w; }
    Real Length() const { return LengthOfComponents(SquaredLength(), {x, y, z, w}); }

    // Scales to unit length and returns the length it had; a length at most ZERO_TOLERANCE
    // gives the zero vector and 0. Infinite or NaN components are not treated specially.
    Real Normalize() {
        const Real length = Length();
        if (length > Math<Real>::ZERO_TOLERANCE) {
            const Real inv = Real(1) / length;
            x *= inv;
            y *= inv;
            z *= inv;
            w *= inv;
            return length;
        }
        x = y = z = w = Real(0);
        return Real(0);
    }

    int CompareBytes(const Vector4& v) const { return CompareRawBytes(this, &v, sizeof(Vector4)); }
    bool operator==(const Vector4& v) const { return CompareBytes(v) == 0; }
    bool operator!=(const Vector4& v) const { return CompareBytes(v) != 0; }
    bool operator<(const Vector4& v) const { return CompareBytes(v) < 0; }
    bool operator<=(const Vector4& v) const { return CompareBytes(v) <= 0; }
    bool operator>(const Vector4& v) const { return CompareBytes(v) > 0; }
    bool operator>=(const Vector4& v) const { return CompareBytes(v) >= 0; }

    static const Vector4 ZERO;
    static const Vector4 UNIT_X;
    static const Vector4 UNIT_Y;
    static const Vector4 UNIT_Z;
    static const Vector4 UNIT_W;

private:
    static constexpr Real Vector4::*MEMBERS[4] = {&Vector4::x, &Vector4::y, &Vector4::z,
                                                  &Vector4::w};
};

template <typename Real> const Vector4<Real> Vector4<Real>::ZERO(0, 0, 0, 0);
template <typename Real> const Vector4<Real> Vector4<Real>::UNIT_X(1, 0, 0, 0);
template <typename Real> const Vector4<Real> Vector4<Real>::UNIT_Y(0, 1, 0, 0);
template <typename Real> const Vector4<Real> Vector4<Real>::UNIT_Z(0, 0, 1, 0);
template <typename Real> const Vector4<Real> Vector4<Real>::UNIT_W(0, 0, 0, 1);

using Vector4f = Vector4<float>;
using Vector4d = Vector4<double>;

static_assert(sizeof(Vector4f) == 16 && sizeof(Vector4d) == 32);
static_assert(std::is_standard_layout_v<Vector4f> && std::is_trivially_copyable_v<Vector4f>);
static_assert(std::is_standard_layout_v<Vector4d> && std::is_trivially_copyable_v<Vector4d>);

}  // namespace QOR
