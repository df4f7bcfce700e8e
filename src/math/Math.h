// Math: the scalar constants of the math layer and the few scalar functions the value types
// share, for float and for double.
//
// The constants are compile-time values, so they are valid in every static initialiser of
// the program whatever the order of initialisation. Each derived constant follows its rule
// from the rounded PI of the same precision, evaluated in double and rounded to the element
// type once: the float RAD_TO_DEG is therefore 57.2957763671875 (180 / the float PI), not
// the float nearest to 180/pi, and code that converts degrees back and forth in single
// precision uses exactly DEG_TO_RAD and RAD_TO_DEG.
//
// The functions evaluate the standard functions in double and round the result to the
// element type, so float results do not depend on the single-precision library routines.
#pragma once

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace QOR {

template <typename Real> class Math;

// The largest finite and the smallest normal value of the type.
template <typename Real> struct FloatLimits;
template <> struct FloatLimits<float> {
    static constexpr float MAX = FLT_MAX;
    static constexpr float MIN = FLT_MIN;
};
template <> struct FloatLimits<double> {
    static constexpr double MAX = DBL_MAX;
    static constexpr double MIN = DBL_MIN;
};

template <> class Math<float> {
public:
    static constexpr float EPSILON = FLT_EPSILON;   // 2^-23
    static constexpr float ZERO_TOLERANCE = 1e-6f;  // 9.99999997e-7, bits 0x358637BD
    static constexpr float MAX_REAL = FLT_MAX;

    static constexpr float PI = static_cast<float>(3.141592653589793);
    static constexpr float TWO_PI = static_cast<float>(static_cast<double>(PI) + PI);
    static constexpr float HALF_PI = static_cast<float>(static_cast<double>(PI) * 0.5);
    static constexpr float INV_PI = static_cast<float>(1.0 / static_cast<double>(PI));
    static constexpr float DEG_TO_RAD = static_cast<float>(static_cast<double>(PI) / 180.0);
    static constexpr float RAD_TO_DEG = static_cast<float>(180.0 / static_cast<double>(PI));
    static constexpr float LN_2 = static_cast<float>(0.6931471805599453);
    static constexpr float LN_10 = static_cast<float>(2.302585092994046);
    static constexpr float INV_LN_2 = static_cast<float>(1.0 / static_cast<double>(LN_2));
    static constexpr float INV_LN_10 = static_cast<float>(1.0 / static_cast<double>(LN_10));

    static float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
    static float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
    static float ASin(float a) { return static_cast<float>(std::asin(static_cast<double>(a))); }
    static float ATan2(float y, float x) {
        return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    }
    static float Sqrt(float a) { return std::sqrt(a); }  // correctly rounded either way
    static float FAbs(float a) { return std::fabs(a); }
    // Arc cosine clamped to [0, PI]: PI for c <= -1, 0 for c >= 1 (NaN stays NaN).
    static float ACos(float c) {
        if (c <= -1.0f) return PI;
        if (c >= 1.0f) return 0.0f;
        return static_cast<float>(std::acos(static_cast<double>(c)));
    }
};

template <> class Math<double> {
public:
    static constexpr double EPSILON = DBL_EPSILON;  // 2^-52
    static constexpr double ZERO_TOLERANCE = 1e-8;
    static constexpr double MAX_REAL = DBL_MAX;

    static constexpr double PI = 3.141592653589793;  // 4 * atan(1)
    static constexpr double TWO_PI = PI + PI;
    static constexpr double HALF_PI = PI * 0.5;
    static constexpr double INV_PI = 1.0 / PI;
    static constexpr double DEG_TO_RAD = PI / 180.0;
    static constexpr double RAD_TO_DEG = 180.0 / PI;
    static constexpr double LN_2 = 0.6931471805599453;
    static constexpr double LN_10 = 2.302585092994046;
    static constexpr double INV_LN_2 = 1.0 / LN_2;
    static constexpr double INV_LN_10 = 1.0 / LN_10;

    static double Sin(double a) { return std::sin(a); }
    static double Cos(double a) { return std::cos(a); }
    static double ASin(double a) { return std::asin(a); }
    static double ATan2(double y, double x) { return std::atan2(y, x); }
    static double Sqrt(double a) { return std::sqrt(a); }
    static double FAbs(double a) { return std::fabs(a); }
    static double ACos(double c) {
        if (c <= -1.0) return PI;
        if (c >= 1.0) return 0.0;
        return std::acos(c);
    }
};

using Mathf = Math<float>;
using Mathd = Math<double>;

// A power of two that brings `largest`, the largest magnitude among values whose squares a
// computation sums, down to about 1 when those squares could overflow (beyond about 1e18 in
// float, 1e152 in double); 1 otherwise. Scaling by it is exact.
template <typename Real> Real SquareSafeScale(Real largest) {
    constexpr int kLimit = (std::numeric_limits<Real>::max_exponent / 2) - 4;
    int exponent = 0;
    std::frexp(largest, &exponent);
    if (!(largest <= FloatLimits<Real>::MAX) || exponent <= kLimit) return Real(1);
    return std::ldexp(Real(1), -exponent);
}

// The Euclidean length of the components whose sum of squares is `squared`: its square
// root, unless the squares overflowed (components beyond about 1e19 in float) or underflowed
// (below about 1e-19); then the components are measured scaled by the largest of them, so
// that a length that the type can hold is never infinite or zero.
template <typename Real>
Real LengthOfComponents(Real squared, std::initializer_list<Real> components) {
    if (squared <= FloatLimits<Real>::MAX && (squared >= FloatLimits<Real>::MIN || squared == 0))
        return Math<Real>::Sqrt(squared);
    Real largest = Real(0);
    for (const Real c : components)
        if (Math<Real>::FAbs(c) > largest) largest = Math<Real>::FAbs(c);
    if (!(largest > Real(0)) || !(largest <= FloatLimits<Real>::MAX))
        return Math<Real>::Sqrt(squared);  // zero, infinite or NaN components
    Real sum = Real(0);
    for (const Real c : components) {
        const Real ratio = c / largest;
        sum += ratio * ratio;
    }
    return largest * Math<Real>::Sqrt(sum);
}

}  // namespace QOR
