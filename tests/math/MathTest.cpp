#include "math/Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

// Single-precision constants are derived from the rounded float PI (not from pi itself),
// each rule evaluated in double and rounded once; code converting degrees back and forth
// depends on these exact values.
TEST(MathConstants, FloatValuesAreExact) {
    struct Case {
        const char* name;
        float value;
        double expected;
    };
    const Case cases[] = {
        {"EPSILON", Mathf::EPSILON, 1.1920928955078125e-7},
        {"ZERO_TOLERANCE", Mathf::ZERO_TOLERANCE, 9.99999997475242708e-7},
        {"MAX_REAL", Mathf::MAX_REAL, 3.4028234663852886e38},
        {"PI", Mathf::PI, 3.1415927410125732421875},
        {"TWO_PI", Mathf::TWO_PI, 6.283185482025146484375},
        {"HALF_PI", Mathf::HALF_PI, 1.57079637050628662109375},
        {"INV_PI", Mathf::INV_PI, static_cast<float>(1.0 / 3.1415927410125732421875)},
        {"DEG_TO_RAD", Mathf::DEG_TO_RAD, static_cast<float>(3.1415927410125732421875 / 180)},
        {"RAD_TO_DEG", Mathf::RAD_TO_DEG, 57.2957763671875},
        {"LN_2", Mathf::LN_2, static_cast<float>(std::log(2.0))},
        {"LN_10", Mathf::LN_10, static_cast<float>(std::log(10.0))},
        {"INV_LN_2", Mathf::INV_LN_2, static_cast<float>(1.0 / static_cast<float>(std::log(2.0)))},
        {"INV_LN_10", Mathf::INV_LN_10,
         static_cast<float>(1.0 / static_cast<float>(std::log(10.0)))},
    };
    for (const Case& c : cases) EXPECT_EQ(static_cast<double>(c.value), c.expected) << c.name;

    // The float nearest to 180/pi is a different value: the rule uses the rounded PI.
    EXPECT_NE(Mathf::RAD_TO_DEG, static_cast<float>(180.0 / std::acos(-1.0)));
    EXPECT_FLOAT_EQ(Mathf::INV_LN_2, 1.44269502f);
    EXPECT_FLOAT_EQ(Mathf::INV_LN_10, 0.434294462f);
}

TEST(MathConstants, DoubleValuesAreExact) {
    EXPECT_EQ(Mathd::EPSILON, std::ldexp(1.0, -52));
    EXPECT_EQ(Mathd::ZERO_TOLERANCE, 1e-8);
    EXPECT_EQ(Mathd::MAX_REAL, 1.7976931348623157e308);
    EXPECT_EQ(Mathd::PI, 4.0 * std::atan(1.0));
    EXPECT_EQ(Mathd::HALF_PI, 1.5707963267948966);
    EXPECT_EQ(Mathd::DEG_TO_RAD, 0.017453292519943295);
}

TEST(MathConstants, ToleranceIsAnExclusiveBound) {
    // Code tests "length > ZERO_TOLERANCE": a length equal to it counts as zero.
    const float length = 9.99999997475242708e-7f;
    EXPECT_FALSE(length > Mathf::ZERO_TOLERANCE);
}

TEST(MathFunctions, ArcCosineIsClampedToItsDomain) {
    EXPECT_EQ(Mathf::ACos(-1.5f), Mathf::PI);
    EXPECT_EQ(Mathf::ACos(1.0000001f), 0.0f);
    EXPECT_EQ(Mathd::ACos(-1.0), Mathd::PI);
    EXPECT_EQ(Mathd::ACos(0.5), std::acos(0.5));
    // Single precision evaluates in double and rounds once.
    EXPECT_EQ(Mathf::Cos(Mathf::HALF_PI), static_cast<float>(std::cos(1.57079637050628662109375)));
}

}  // namespace
}  // namespace QOR
