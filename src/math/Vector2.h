// Vector2: two components of Real (texture coordinates, 2D positions and directions).
//
// The storage is exactly x, y with no padding (8 or 16 bytes); comparison orders by those
// bytes (see CompareBytes.h).
#pragma once

#include "math/CompareBytes.h"
#include "math/Math.h"

#include <type_traits>

namespace QOR {

template <typename Real> class Vector2 {
public:
    Real x = Real(0);
    Real y = Real(0);

    constexpr Vector2() = default;
    constexpr Vector2(Real x_, Real y_) : x(x_), y(y_) {}

    // Component i (0 or 1); the caller keeps i in range.
    Real& operator[](int i) { return this->*MEMBERS[i]; }
    const Real& operator[](int i) const { return this->*MEMBERS[i]; }
    Real* Data() { return &x; }
    const Real* Data() const { return &x; }

    Vector2 operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
    Vector2 operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2 operator*(Real s) const { return Vector2(x * s, y * s); }
    friend Vector2 operator*(Real s, const Vector2& v) { return v * s; }
    // A zero divisor (either sign) gives MAX_REAL in every component; nothing raises.
    Vector2 operator/(Real s) const {
        if (s == Real(0)) return Vector2(Math<Real>::MAX_REAL, Math<Real>::MAX_REAL);
        const Real inv = Real(1) / s;
        return Vector2(x * inv, y * inv);
    }
    Vector2& operator+=(const Vector2& v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2& operator*=(Real s) {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2& operator/=(Real s) { return *this = *this / s; }

    Real Dot(const Vector2& v) const { return x * v.x + y * v.y; }
    Real SquaredLength() const { return x * x + y * y; }
    Real Length() const { return LengthOfComponents(SquaredLength(), {x, y}); }

    // Scales to unit length and returns the length it had; a length at most ZERO_TOLERANCE
    // gives the zero vector and 0.
    Real Normalize() {
        const Real length = Length();
        if (length > Math<Real>::ZERO_TOLERANCE) {
            const Real inv = Real(1) / length;
            x *= inv;
            y *= inv;
            return length;
        }
        x = y = Real(0);
        return Real(0);
    }

    // The vector turned a quarter turn clockwise.
    Vector2 Perp() const { return Vector2(y, -x); }
    Vector2 UnitPerp() const {
        Vector2 perp = Perp();
        perp.Normalize();
        return perp;
    }
    // The z component of the 3D cross product.
    Real DotPerp(const Vector2& v) const { return x * v.y - y * v.x; }

    int CompareBytes(const Vector2& v) const { return CompareRawBytes(this, &v, sizeof(Vector2)); }
    bool operator==(const Vector2& v) const { return CompareBytes(v) == 0; }
    bool operator!=(const Vector2& v) const { return CompareBytes(v) != 0; }
    bool operator<(const Vector2& v) const { return CompareBytes(v) < 0; }
    bool operator<=(const Vector2& v) const { return CompareBytes(v) <= 0; }
    bool operator>(const Vector2& v) const { return CompareBytes(v) > 0; }
    bool operator>=(const Vector2& v) const { return CompareBytes(v) >= 0; }

    static const Vector2 ZERO;
    static const Vector2 UNIT_X;
    static const Vector2 UNIT_Y;

private:
    static constexpr Real Vector2::*MEMBERS[2] = {&Vector2::x, &Vector2::y};
};

template <typename Real> const Vector2<Real> Vector2<Real>::ZERO(0, 0);
template <typename Real> const Vector2<Real> Vector2<Real>::UNIT_X(1, 0);
template <typename Real> const Vector2<Real> Vector2<Real>::UNIT_Y(0, 1);

using Vector2f = Vector2<float>;
using Vector2d = Vector2<double>;

static_assert(sizeof(Vector2f) == 8 && sizeof(Vector2d) == 16);
static_assert(std::is_standard_layout_v<Vector2f> && std::is_trivially_copyable_v<Vector2f>);
static_assert(std::is_standard_layout_v<Vector2d> && std::is_trivially_copyable_v<Vector2d>);

}  // namespace QOR
