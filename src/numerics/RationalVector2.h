// RationalVector2: the exact form of a 2D position of floats, as two 512-bit rationals (x, y),
// used by the rational planar query to hold converted vertices.
#pragma once

#include "math/Vector2.h"
#include "numerics/ExactRational.h"

namespace QOR {

class RationalVector2 {
public:
    using Rational = ExactRational<16>;

    Rational x;  // 0/1 by default
    Rational y;

    RationalVector2() = default;
    RationalVector2(const Rational& x_, const Rational& y_) : x(x_), y(y_) {}
    // The exact values of the float components.
    explicit RationalVector2(const Vector2f& v)
        : x(Rational::FromFloat(v.x)), y(Rational::FromFloat(v.y)) {}

    bool HasOverflow() const { return x.HasOverflow() || y.HasOverflow(); }
};

}  // namespace QOR
