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

namespace QOR {

template <typename Real> class Math;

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

}  // namespace QOR
