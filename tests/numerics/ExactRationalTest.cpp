// ExactRational: exact conversion of floats, the stripping of common twos, comparisons with
// negative denominators, arithmetic against 128-bit fractions, and the flag on results that
// exceed 512 bits.
#include "numerics/ExactRational.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace QOR {
namespace {

using Rational = ExactRational<16>;
using Integer = ExactInteger<16>;
using i128 = __int128;

// At 512 bits k may go up to 510; bit 511 is the sign, so a larger k would return a flagged value.
Integer PowerOfTwo(int k) { return Integer(1).ShiftLeft(k); }

// Either part may be negative, which lets the tests build fractions whose sign sits in the
// denominator.
Rational Make(std::int32_t n, std::int32_t d) { return Rational(Integer(n), Integer(d)); }

// Value of an integer that fits 127 bits (asserted by the caller's ranges).
i128 ToInt128(const Integer& v) {
    // The eight lowest blocks carry the sign correctly for any value in range: a 512-bit -1 has
    // all of them at 0xFFFF, which casts back to -1.
    unsigned __int128 bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 16) | v.GetBlock(i);
    return static_cast<i128>(bits);
}

// The exact value of n / d as a long double, for a numerator with at most 64 significant
// bits and a power-of-two denominator (the form of every converted float).
long double Value(const Rational& r) {
    const Integer& n = r.GetNumerator();
    const bool negative = n.IsNegative();
    // The blocks of a negative value hold its two's complement pattern, so the digits are taken
    // from the magnitude and the sign is put back at the end.
    const Integer magnitude = negative ? -n : n;
    long double value = 0;
    // Each block is one digit in base 65536, highest first: blocks 2 and 3 give 2 * 65536 + 3 =
    // 131075. Leading zero blocks leave the value at 0.
    for (int i = Integer::BLOCKS - 1; i >= 0; --i) value = value * 65536.0L + magnitude.GetBlock(i);
    const int twos = r.GetDenominator().GetTrailingZeros();
    // Scaling by the trailing zeros equals dividing only if the denominator has no odd factor. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(r.GetDenominator(), PowerOfTwo(twos));
    value = std::ldexp(value, -twos);
    return negative ? -value : value;
}

TEST(ExactRationalTest, FloatsConvertExactlyInLowestTerms) {
    struct Case {
        float value;
        Integer numerator;
        Integer denominator;
    };
    // The extremes follow from the float format: the smallest normal value is 2^-126, the smallest
    // subnormal 2^-149, and the largest 0xFFFFFF * 2^104. Negative zero loses its sign and becomes
    // the same 0/1 as positive zero.
    const Case cases[] = {
        {1.0f, Integer(1), Integer(1)},
        {0.5f, Integer(1), Integer(2)},
        {3.0f, Integer(3), Integer(1)},
        {-0.75f, Integer(-3), Integer(4)},
        {0.0f, Integer(0), Integer(1)},
        {-0.0f, Integer(0), Integer(1)},
        {FLT_MIN, Integer(1), PowerOfTwo(126)},
        {std::numeric_limits<float>::denorm_min(), Integer(1), PowerOfTwo(149)},
        {-3.0f * std::numeric_limits<float>::denorm_min(), Integer(-3), PowerOfTwo(149)},
        {FLT_MAX, Integer(0xFFFFFF).ShiftLeft(104), Integer(1)},
        {1e-3f, Integer(8589935), PowerOfTwo(33)},
    };
    for (const Case& c : cases) {
        const Rational r = Rational::FromFloat(c.value);
        // The parts are compared one by one, so an unreduced 2/4 for 0.5 would fail although its
        // value is right.
        EXPECT_EQ(r.GetNumerator(), c.numerator) << c.value;
        EXPECT_EQ(r.GetDenominator(), c.denominator) << c.value;
        EXPECT_FALSE(r.HasOverflow()) << c.value;
    }
}

TEST(ExactRationalTest, EveryFiniteFloatConvertsToItsValue) {
    std::mt19937 rng(3);
    for (int n = 0; n < 20000; ++n) {
        // Random bit patterns, unlike random values, reach every exponent alike, subnormals
        // included.
        std::uint32_t bits = static_cast<std::uint32_t>(rng());
        // An exponent field of all ones means infinity or NaN. Flipping bit 30 turns 0xFF into
        // 0x7F, which gives a magnitude from 1 up to 2 and keeps the sign and mantissa.
        if (((bits >> 23) & 0xFFu) == 0xFFu) bits ^= 0x40000000u;  // make it finite
        float f = 0;
        std::memcpy(&f, &bits, sizeof(f));
        const Rational r = Rational::FromFloat(f);
        ASSERT_FALSE(r.HasOverflow());
        // Widening a float to long double is exact, so plain equality is the right comparison.
        ASSERT_EQ(Value(r), static_cast<long double>(f)) << std::hexfloat << f;
        ASSERT_EQ(r.GetSign(), f > 0 ? 1 : (f < 0 ? -1 : 0));
    }
}

TEST(ExactRationalTest, NonFiniteFloatsAreFlagged) {
    for (float f : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
        const Rational r = Rational::FromFloat(f);
        EXPECT_TRUE(r.HasOverflow()) << f;
        // The flag is the only mark of a non-finite source, so it has to survive later arithmetic.
        EXPECT_TRUE((r + Rational(1)).HasOverflow()) << f;
    }
}

TEST(ExactRationalTest, StripCommonTwos) {
    struct Case {
        std::int32_t n, d, expectedN, expectedD;
    };
    // Only powers of two go: 96 / 2^17 loses five and becomes 3 / 2^12. Zero gives up all the twos
    // of its denominator but keeps an odd one, so 0/3 stays. A negative denominator keeps its
    // sign.
    const Case cases[] = {
        {12, 8, 3, 2},
        {6, 4, 3, 2},
        {0, 8, 0, 1},
        {3, 8, 3, 8},
        {12, 5, 12, 5},
        {0, 3, 0, 3},
        {-12, 8, -3, 2},
        {12, -8, 3, -2},
        {1 << 20, 1 << 30, 1, 1 << 10},
        {96, 1 << 17, 3, 1 << 12},
    };
    for (const Case& c : cases) {
        Rational r = Make(c.n, c.d);
        r.StripCommonTwos();
        EXPECT_EQ(r.GetNumerator(), Integer(c.expectedN)) << c.n << "/" << c.d;
        EXPECT_EQ(r.GetDenominator(), Integer(c.expectedD)) << c.n << "/" << c.d;
    }
}

TEST(ExactRationalTest, ComparisonsHonourNegativeDenominators) {
    // Cross-multiplying alone would compare -1 * 4 with 3 * -2, that is -4 < -6, and answer no for
    // 1/2 < 3/4. The result has to be reversed when the denominators differ in sign.
    EXPECT_TRUE(Make(-1, -2) < Make(3, 4));
    EXPECT_FALSE(Make(3, 4) < Make(-1, -2));
    EXPECT_TRUE(Make(1, -2) < Rational());
    EXPECT_TRUE(Rational() > Make(1, -2));
    EXPECT_TRUE(Make(-3, -4) > Make(1, 2));
    EXPECT_TRUE(Make(3, -4) < Make(-1, 2));
    // Equality goes by value, not by parts: both cross products are -4.
    EXPECT_TRUE(Make(2, 4) == Make(-1, -2));
    EXPECT_EQ(Make(1, -2).GetSign(), -1);
    EXPECT_EQ(Make(-1, -2).GetSign(), 1);
    // Unlike the integer class, a rational zero has the sign 0, whatever the sign of its
    // denominator.
    EXPECT_EQ(Make(0, -2).GetSign(), 0);
}

TEST(ExactRationalTest, ArithmeticMatchesFractionsIn128Bits) {
    std::mt19937 rng(11);
    // Parts stay within 2^27 in magnitude, so even unreduced results have at most 55 bits and the
    // cross products of the checks at most about 110, well inside i128. A zero denominator is
    // replaced by 1.
    auto randomPart = [&rng](bool denominator) {
        std::int32_t v = static_cast<std::int32_t>(rng() % (1u << 28)) - (1 << 27);
        if (denominator && v == 0) v = 1;
        return v;
    };
    for (int n = 0; n < 5000; ++n) {
        const std::int32_t a = randomPart(false), b = randomPart(true);
        const std::int32_t c = randomPart(false), d = randomPart(true);
        const Rational x = Make(a, b), y = Make(c, d);
        struct Expected {
            Rational result;
            i128 n, d;
        };
        const Expected expected[] = {
            {x + y, i128(a) * d + i128(b) * c, i128(b) * d},
            {x - y, i128(a) * d - i128(b) * c, i128(b) * d},
            {x * y, i128(a) * c, i128(b) * d},
        };
        for (const Expected& e : expected) {
            ASSERT_FALSE(e.result.HasOverflow());
            // Same value: n_result * d_expected == n_expected * d_result.
            ASSERT_TRUE(ToInt128(e.result.GetNumerator()) * e.d ==
                        e.n * ToInt128(e.result.GetDenominator()));
        }
        // With c = 0 the divisor is zero and the quotient would be flagged, so it has no fraction
        // to compare.
        if (c != 0) {
            const Rational q = x / y;
            ASSERT_TRUE(ToInt128(q.GetNumerator()) * (i128(b) * c) ==
                        i128(a) * d * ToInt128(q.GetDenominator()));
        }
        // a/b < c/d exactly when (ad - bc) / bd < 0.
        const i128 difference = i128(a) * d - i128(b) * c;
        // A negative b * d reverses the test, and a zero difference has to be excluded by hand.
        // For 1/-2 < 0/1 the difference is 1 and b * d is -2; both comparisons are false, hence
        // equal, and the answer is true.
        const bool less = (difference < 0) == (i128(b) * d > 0) && difference != 0;
        ASSERT_EQ(x < y, less) << a << "/" << b << " < " << c << "/" << d;
        ASSERT_EQ(x == y, difference == 0);
    }
}

TEST(ExactRationalTest, ResultsBeyond512BitsAreFlagged) {
    const Rational huge(PowerOfTwo(300), Integer(1));
    EXPECT_FALSE(huge.HasOverflow());
    const Rational square = huge * huge;  // 2^600
    EXPECT_TRUE(square.HasOverflow());
    EXPECT_TRUE((square / huge).HasOverflow());  // stays flagged even back in range
    const Rational tiny(Integer(1), PowerOfTwo(300));
    // The numerator is 1, so no common twos can bring the denominator 2^600 back into range.
    EXPECT_TRUE((tiny * tiny).HasOverflow());
    EXPECT_TRUE((huge + tiny).HasOverflow());  // (2^600 + 1) / 2^300
    // Division by zero is reported through the same flag as a result that is too large.
    EXPECT_TRUE((Rational(1) / Rational()).HasOverflow());
}

TEST(ExactRationalTest, ResultsThatFitAfterReductionStayExact) {
    // 1/2^400 + 1/2^400: the raw denominator 2^800 exceeds 512 bits, the result 1/2^399
    // does not.
    const Rational tiny(Integer(1), PowerOfTwo(400));
    // The raw sum is 2^401 / 2^800, so the common twos must go before the result is cut to 512
    // bits.
    const Rational sum = tiny + tiny;
    ASSERT_FALSE(sum.HasOverflow());
    EXPECT_EQ(sum.GetNumerator(), Integer(1));
    EXPECT_EQ(sum.GetDenominator(), PowerOfTwo(399));
    EXPECT_TRUE((sum - tiny - tiny).GetNumerator().IsZero());
    EXPECT_TRUE(tiny < sum);
    // Comparing values whose cross products need 800 bits.
    const Rational other(Integer(3), PowerOfTwo(401));
    // In units of 2^-401 the three values are 2, 3 and 4.
    EXPECT_TRUE(other > tiny);
    EXPECT_TRUE(other < sum);
}

TEST(ExactRationalTest, DeterminantOfFloatsIsExact) {
    // (1 + 2^-23)^2 - (1 + 2^-22) = 2^-46, which single precision rounds away.
    const float a = 1.0f + FLT_EPSILON;
    const float b = 1.0f + 2 * FLT_EPSILON;
    // The entries give a * a - b * 1, which is (1 + 2^-22 + 2^-46) - (1 + 2^-22).
    const Rational det = Rational::Determinant2(Rational::FromFloat(a), Rational::FromFloat(1.0f),
                                                Rational::FromFloat(b), Rational::FromFloat(a));
    EXPECT_EQ(det.GetNumerator(), Integer(1));
    EXPECT_EQ(det.GetDenominator(), PowerOfTwo(46));
    // The same expression in floats: a * a rounds to b and the difference vanishes.
    EXPECT_EQ(a * a - b * 1.0f, 0.0f);
}

}  // namespace
}  // namespace QOR
