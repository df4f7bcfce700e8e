// ExactInteger against native 64- and 128-bit arithmetic: the values of sums, differences,
// products and shifts, and above all that a result that does not fit is flagged exactly
// when the native overflow check says so.
#include "numerics/ExactInteger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace QOR {
namespace {

using Int64 = ExactInteger<2>;
using Int128 = ExactInteger<4>;
using Int512 = ExactInteger<16>;
using i128 = __int128;
using u128 = unsigned __int128;

// Any 64-bit value, built only from the 32-bit constructor, shifts and sums.
template <int N> ExactInteger<N> FromInt64(std::int64_t v) {
    // The unsigned copy lets the shifts and masks below work on the plain two's complement
    // pattern, whatever the sign of v.
    const std::uint64_t bits = static_cast<std::uint64_t>(v);
    // Only this top piece carries the sign. The two 16-bit pieces below are nonnegative as int32,
    // which a whole 32-bit low half might not be. For v = -1 the pieces are -1, 0xFFFF and 0xFFFF,
    // and -2^32 + 65535 * 65536 + 65535 gives -1 again.
    const auto hi = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32));
    const auto mid = static_cast<std::int32_t>((bits >> 16) & 0xFFFFu);
    const auto lo = static_cast<std::int32_t>(bits & 0xFFFFu);
    // Each sum adds a nonnegative piece below the bits already in place, so even at 64 bits no sum
    // can leave the range and the converted value starts unflagged.
    return ExactInteger<N>(hi).ShiftLeft(32) + ExactInteger<N>(mid).ShiftLeft(16) +
           ExactInteger<N>(lo);
}

// The sign travels in the upper 64 bits; the lower 64 go in as two 32-bit halves, each nonnegative
// as an int64. At N = 2 the shift by 64 would push a nonzero upper half out of the value.
template <int N> ExactInteger<N> FromInt128(i128 v) {
    const auto hi = static_cast<std::int64_t>(v >> 64);
    const std::uint64_t lo = static_cast<std::uint64_t>(static_cast<u128>(v));
    return FromInt64<N>(hi).ShiftLeft(64) +
           FromInt64<N>(static_cast<std::int64_t>(lo >> 32)).ShiftLeft(32) +
           FromInt64<N>(static_cast<std::int64_t>(lo & 0xFFFFFFFFu));
}

// The low 128 bits of the value, sign-extended from the top block for narrower widths.
template <int N> i128 ToInt128(const ExactInteger<N>& v) {
    u128 bits = 0;
    // Wider values are cut to their eight lowest 16-bit blocks, so the result is the full value
    // only if that fits 128 bits.
    const int blocks = ExactInteger<N>::BLOCKS < 8 ? ExactInteger<N>::BLOCKS : 8;
    for (int i = blocks - 1; i >= 0; --i) bits = (bits << 16) | v.GetBlock(i);
    // Without this a 64-bit -1 would read as 2^64 - 1; setting bits 64 to 127 makes it -1. The
    // test blocks < 8 also keeps the shift count below 128, where shifting a u128 would be
    // undefined.
    if (blocks < 8 && v.IsNegative()) bits |= ~u128(0) << (16 * blocks);
    return static_cast<i128>(bits);
}

std::int64_t RandomInt64(std::mt19937_64& rng) {
    // Mostly full-width values (so that products overflow), some small ones and some near
    // the limits of the smaller half, so that every branch of the checks is visited.
    switch (rng() % 4) {
        case 0:
            return static_cast<std::int64_t>(rng());
        case 1:
            // Shift counts of 0 to 63 spread the values over all magnitudes, so that some products
            // fit and others do not.
            return static_cast<std::int64_t>(rng()) >> (rng() % 64);
        case 2:
            return static_cast<std::int64_t>(rng() % 2001) - 1000;
        default: {
            const auto offset = static_cast<std::int64_t>(rng() % 3);
            // Values within 2 of either limit make a sum with a small operand land on both sides
            // of the overflow boundary, and they include INT64_MIN itself, whose negation does not
            // fit.
            return rng() % 2 ? INT64_MAX - offset : INT64_MIN + offset;
        }
    }
}

// The upper half comes from RandomInt64, so its special values also shape the 128-bit ones. The
// lower half is an unsigned draw, which widens with zeros and leaves the upper half intact in the
// OR.
i128 RandomInt128(std::mt19937_64& rng) {
    const i128 v = (static_cast<i128>(RandomInt64(rng)) << 64) | static_cast<i128>(rng());
    // About a third of the values are shrunk by up to 126 bits; two full-width operands would
    // almost never have a product that fits.
    return rng() % 3 == 0 ? v >> (rng() % 127) : v;
}

TEST(ExactIntegerTest, ConstructionFillsTheSignIntoTheHighBlocks) {
    const Int128 negative(-2);
    // -2 is 0xFFFFFFFE in 32 bits, which splits into 0xFFFE and 0xFFFF; the blocks above must
    // repeat the sign.
    EXPECT_EQ(negative.GetBlock(0), 0xFFFEu);
    EXPECT_EQ(negative.GetBlock(1), 0xFFFFu);
    for (int i = 2; i < Int128::BLOCKS; ++i) EXPECT_EQ(negative.GetBlock(i), 0xFFFFu) << i;
    const Int128 positive(0x12345678);
    EXPECT_EQ(positive.GetBlock(0), 0x5678u);
    EXPECT_EQ(positive.GetBlock(1), 0x1234u);
    for (int i = 2; i < Int128::BLOCKS; ++i) EXPECT_EQ(positive.GetBlock(i), 0u) << i;
    // An index just outside the blocks, on either side, is expected to read as 0.
    EXPECT_EQ(positive.GetBlock(-1), 0u);
    EXPECT_EQ(positive.GetBlock(Int128::BLOCKS), 0u);
    EXPECT_EQ(ToInt128(FromInt128<4>(i128(-5) << 100)), i128(-5) << 100);
}

TEST(ExactIntegerTest, SignRuleOrdersNegativeBelowPositiveInEveryWidth) {
    // The unsigned block comparison alone would put -1 (all blocks 0xFFFF) above 1.
    EXPECT_TRUE(ExactInteger<2>(-1) < ExactInteger<2>(1));
    EXPECT_TRUE(ExactInteger<4>(-1) < ExactInteger<4>(1));
    EXPECT_TRUE(ExactInteger<16>(-1) < ExactInteger<16>(1));
    EXPECT_TRUE(ExactInteger<16>(1) > ExactInteger<16>(-1));
    EXPECT_FALSE(ExactInteger<16>(-7) < ExactInteger<16>(-7));
    // Within one sign the block patterns are already in order: -8 ends in 0xFFF8 and -7 in 0xFFF9.
    EXPECT_TRUE(ExactInteger<16>(-8) < ExactInteger<16>(-7));
    // Zero reports the sign 1, so GetSign cannot serve as a test for zero; IsZero does that.
    EXPECT_EQ(ExactInteger<16>(0).GetSign(), 1);
    EXPECT_EQ(ExactInteger<16>(-3).GetSign(), -1);
}

TEST(ExactIntegerTest, NegativeTimesZeroIsPlainZero) {
    // The sign of the nonzero operand must leave no trace in any block, or the result would not
    // equal a constructed zero.
    const Int512 product = Int512(-123456) * Int512(0);
    EXPECT_TRUE(product.IsZero());
    for (int i = 0; i < Int512::BLOCKS; ++i) EXPECT_EQ(product.GetBlock(i), 0u);
    EXPECT_FALSE(product.HasOverflow());
    EXPECT_TRUE((Int512(0) * Int512(-1)).IsZero());
}

TEST(ExactIntegerTest, ShiftRightIsArithmetic) {
    struct Case {
        i128 value;
        int shift;
        i128 expected;
    };
    // A shift of 17 crosses a 16-bit block boundary, and a negative count leaves the value as it
    // is. For the scaled entry, -3 * 2^70 divided by 2^69 is -6.
    const Case cases[] = {
        {-1, 1, -1},
        {-1, 17, -1},
        {-1, 100, -1},
        {-1, 127, -1},
        {i128(1) << 40, 24, i128(1) << 16},
        {i128(1) << 40, 0, i128(1) << 40},
        {i128(1) << 40, -3, i128(1) << 40},
        {-(i128(3) << 70), 69, -6},
        {-5, 1, -3},  // rounds toward minus infinity
        {(i128(1) << 126) + 12345, 126, 1},
        {i128(1) << 126, 128, 0},  // the whole width or more: the sign only
        {-(i128(1) << 126), 500, -1},
    };
    for (const Case& c : cases) {
        const Int128 shifted = FromInt128<4>(c.value).ShiftRight(c.shift);
        EXPECT_EQ(ToInt128(shifted), c.expected) << "shift " << c.shift;
        // Bits dropped at the low end are rounding, not overflow, so no right shift may raise the
        // flag.
        EXPECT_FALSE(shifted.HasOverflow());
    }
}

TEST(ExactIntegerTest, ShiftLeftFlagsLostBits) {
    EXPECT_EQ(ToInt128(Int128(3).ShiftLeft(100)), i128(3) << 100);
    EXPECT_FALSE(Int128(3).ShiftLeft(100).HasOverflow());
    // The expected value is -2^127, the most negative one. It is written as -(2^126) * 2 because
    // +2^127 does not exist in i128.
    EXPECT_EQ(ToInt128(Int128(-1).ShiftLeft(127)), -(i128(1) << 126) * 2);
    EXPECT_FALSE(Int128(-1).ShiftLeft(127).HasOverflow());
    EXPECT_TRUE(Int128(1).ShiftLeft(127).HasOverflow());  // would turn negative
    // 3 * 2^126 sets bits 126 and 127, and bit 127 is the sign.
    EXPECT_TRUE(Int128(3).ShiftLeft(126).HasOverflow());
    EXPECT_TRUE(Int128(1).ShiftLeft(128).HasOverflow());
    // Zero has no bits to lose, so even a count far beyond the width is exact.
    EXPECT_FALSE(Int128(0).ShiftLeft(1000).HasOverflow());
}

TEST(ExactIntegerTest, LowestNonzeroBlockAndSetBit) {
    // 0x50 is binary 1010000 with its lowest bit at 4, and 32 places are two whole blocks, hence 2
    // * 16 + 4 = 36.
    const Int128 value = Int128(0x50).ShiftLeft(32);  // bit 36: block 2, bit 4
    EXPECT_EQ(value.GetLowestNonzeroBlock(), 2);
    EXPECT_EQ(value.GetLowestSetBit(2), 4);
    // An empty block and a block index out of range give the same answer, -1.
    EXPECT_EQ(value.GetLowestSetBit(0), -1);
    EXPECT_EQ(value.GetLowestSetBit(-1), -1);
    EXPECT_EQ(value.GetLowestSetBit(Int128::BLOCKS), -1);
    EXPECT_EQ(value.GetTrailingZeros(), 36);
    EXPECT_EQ(Int128(0).GetLowestNonzeroBlock(), -1);
    EXPECT_EQ(Int128(0).GetTrailingZeros(), -1);
    // The count works on the two's complement pattern: -8 ends in 0xFFF8, whose three lowest bits
    // are clear, just as in +8.
    EXPECT_EQ(Int128(-8).GetTrailingZeros(), 3);
}

TEST(ExactIntegerTest, Width64MatchesNativeArithmeticAndFlagsEveryOverflow) {
    std::mt19937_64 rng(20240611);
    for (int n = 0; n < 20000; ++n) {
        const std::int64_t a = RandomInt64(rng);
        const std::int64_t b = RandomInt64(rng);
        const Int64 x = FromInt64<2>(a);
        const Int64 y = FromInt64<2>(b);
        // The conversions are checked first, since every comparison below relies on them.
        ASSERT_EQ(ToInt128(x), a);

        std::int64_t expected = 0;
        // The builtin stores the wrapped result even when it reports overflow, so the low bits are
        // compared for flagged results too.
        bool overflow = __builtin_add_overflow(a, b, &expected);
        Int64 r = x + y;
        ASSERT_EQ(r.HasOverflow(), overflow) << a << " + " << b;
        ASSERT_EQ(ToInt128(r), expected) << a << " + " << b;

        overflow = __builtin_sub_overflow(a, b, &expected);
        r = x - y;
        ASSERT_EQ(r.HasOverflow(), overflow) << a << " - " << b;
        ASSERT_EQ(ToInt128(r), expected) << a << " - " << b;

        overflow = __builtin_mul_overflow(a, b, &expected);
        r = x * y;
        ASSERT_EQ(r.HasOverflow(), overflow) << a << " * " << b;
        ASSERT_EQ(ToInt128(r), expected) << a << " * " << b;

        // The double-width product is always exact.
        const ExactInteger<4> wide = x.MultiplyWide(y);
        ASSERT_FALSE(wide.HasOverflow());
        ASSERT_EQ(ToInt128(wide), static_cast<i128>(a) * b);
        // Here overflow still holds the answer of the multiplication above: narrowing the exact
        // product must flag exactly the cases in which the 64-bit product does.
        ASSERT_EQ(Int64::Narrow(wide).HasOverflow(), overflow);

        ASSERT_EQ(x < y, a < b);
        ASSERT_EQ(x > y, a > b);
        ASSERT_EQ(x == y, a == b);
        // Counts run to 69, past the width. A native shift by 64 or more is undefined, so the
        // reference stops at 63, which already leaves only the sign.
        const int s = static_cast<int>(rng() % 70);
        ASSERT_EQ(ToInt128(x.ShiftRight(s)), a >> (s < 64 ? s : 63));
    }
}

TEST(ExactIntegerTest, Width128MatchesNativeArithmeticAndFlagsEveryOverflow) {
    std::mt19937_64 rng(77);
    for (int n = 0; n < 20000; ++n) {
        const i128 a = RandomInt128(rng);
        const i128 b = RandomInt128(rng);
        const Int128 x = FromInt128<4>(a);
        const Int128 y = FromInt128<4>(b);
        // No native type holds a 256-bit product, so this test compares the same-width operations
        // and leaves MultiplyWide out.
        ASSERT_TRUE(ToInt128(x) == a);

        i128 expected = 0;
        bool overflow = __builtin_add_overflow(a, b, &expected);
        Int128 r = x + y;
        ASSERT_EQ(r.HasOverflow(), overflow);
        ASSERT_TRUE(ToInt128(r) == expected);

        overflow = __builtin_sub_overflow(a, b, &expected);
        r = x - y;
        ASSERT_EQ(r.HasOverflow(), overflow);
        ASSERT_TRUE(ToInt128(r) == expected);

        overflow = __builtin_mul_overflow(a, b, &expected);
        r = x * y;
        ASSERT_EQ(r.HasOverflow(), overflow);
        ASSERT_TRUE(ToInt128(r) == expected);

        ASSERT_EQ(x < y, a < b);
    }
}

TEST(ExactIntegerTest, MostNegativeValueIsHandledAtTheEdge) {
    const Int64 minimum = FromInt64<2>(INT64_MIN);
    // The negation of -2^63 is 2^63, one more than the largest 64-bit value.
    EXPECT_TRUE((-minimum).HasOverflow());
    EXPECT_EQ(ToInt128(-minimum), INT64_MIN);  // the low bits, as two's complement gives
    // -1 - MIN = MAX fits; 0 - MIN does not.
    EXPECT_FALSE((Int64(-1) - minimum).HasOverflow());
    // The difference is 2^63 - 1. Computing it as x + (-y) with the flagged negation would carry
    // that flag into a result that fits.
    EXPECT_EQ(ToInt128(Int64(-1) - minimum), INT64_MAX);
    EXPECT_TRUE((Int64(0) - minimum).HasOverflow());
    // A product of magnitude 2^63 fits only as the negative value.
    const Int64 twoTo32 = Int64(1).ShiftLeft(32);
    // 2^32 * -2^31 is -2^63, the minimum itself, while the same product with +2^31 is one too
    // large.
    const Int64 minusTwoTo31 = Int64(INT32_MIN);
    EXPECT_FALSE((twoTo32 * minusTwoTo31).HasOverflow());
    EXPECT_EQ(ToInt128(twoTo32 * minusTwoTo31), INT64_MIN);
    EXPECT_TRUE((twoTo32 * -minusTwoTo31).HasOverflow());
    EXPECT_TRUE((minimum * Int64(-1)).HasOverflow());
}

TEST(ExactIntegerTest, OverflowFlagIsSticky) {
    const Int64 big = FromInt64<2>(INT64_MAX);
    const Int64 wrapped = big + Int64(1);
    ASSERT_TRUE(wrapped.HasOverflow());
    EXPECT_TRUE((wrapped - Int64(1)).HasOverflow());  // back in range, still not trusted
    // The product is zero whatever the wrapped operand holds, so a shortcut for zero still has to
    // pass the flag on.
    EXPECT_TRUE((Int64(0) * wrapped).HasOverflow());
    EXPECT_TRUE((-wrapped).HasOverflow());
    EXPECT_TRUE(wrapped.ShiftRight(10).HasOverflow());
    EXPECT_TRUE(wrapped.Widen().HasOverflow());
    EXPECT_TRUE(Int64::Determinant2(wrapped, Int64(1), Int64(1), Int64(1)).HasOverflow());
}

TEST(ExactIntegerTest, Width512KeepsTheRingLaws) {
    // Values up to about 2^250, so that every product fits 512 bits.
    std::mt19937_64 rng(5);
    // Seven steps of 31 bits take a signed 32-bit start to at most 2^248 in magnitude. The mask
    // keeps each added piece nonnegative and inside the 31 bits just vacated.
    auto random = [&rng]() {
        Int512 v(static_cast<std::int32_t>(rng()));
        for (int k = 0; k < 7; ++k)
            v = v.ShiftLeft(31) + Int512(static_cast<std::int32_t>(rng() & 0x7FFFFFFF));
        return v;
    };
    for (int n = 0; n < 300; ++n) {
        const Int512 a = random(), b = random(), c = random();
        ASSERT_EQ(a * (b + c), a * b + a * c);
        // The factor 123 is below 2^7, so this triple product stays under 2^503 and both groupings
        // are exact.
        ASSERT_EQ((a * b) * Int512(123), a * (b * Int512(123)));
        ASSERT_EQ((a + b) - b, a);
        ASSERT_EQ(-(-a), a);
        ASSERT_EQ(Int512::Narrow(a.MultiplyWide(b)), a * b);
        // The first block above the old width shows whether widening repeats the sign.
        ASSERT_EQ(a.Widen().GetBlock(Int512::BLOCKS), a.IsNegative() ? 0xFFFFu : 0u);
        // This holds for nonzero operands only: zero has the sign 1, so a negative value times
        // zero would break the rule.
        ASSERT_EQ((a * b).GetSign(), a.GetSign() * b.GetSign());
        ASSERT_FALSE((a * (b + c)).HasOverflow());
        // A product of three such values exceeds 512 bits and must be flagged.
        ASSERT_TRUE((a * b * c.ShiftLeft(40)).HasOverflow());
    }
}

TEST(ExactIntegerTest, DeterminantsMatchNativeArithmetic) {
    std::mt19937_64 rng(9);
    for (int n = 0; n < 2000; ++n) {
        std::int64_t v[9];
        // The entries run from -2^25 to 2^25 - 1.
        for (std::int64_t& x : v) x = static_cast<std::int64_t>(rng() % (1u << 26)) - (1 << 25);
        const i128 d2 = static_cast<i128>(v[0]) * v[3] - static_cast<i128>(v[2]) * v[1];
        const Int128 e2 = Int128::Determinant2(FromInt64<4>(v[0]), FromInt64<4>(v[1]),
                                               FromInt64<4>(v[2]), FromInt64<4>(v[3]));
        ASSERT_TRUE(ToInt128(e2) == d2);

        // 26-bit entries: every 3x3 term stays below 2^80.
        const i128 d3 = v[0] * (static_cast<i128>(v[4]) * v[8] - static_cast<i128>(v[7]) * v[5]) +
                        v[3] * (static_cast<i128>(v[7]) * v[2] - static_cast<i128>(v[1]) * v[8]) +
                        v[6] * (static_cast<i128>(v[1]) * v[5] - static_cast<i128>(v[4]) * v[2]);
        Int128 m[9];
        for (int k = 0; k < 9; ++k) m[k] = FromInt64<4>(v[k]);
        // The arguments follow the order of v. A matrix and its transpose have the same
        // determinant, so the test does not depend on whether the order is read by rows or by
        // columns.
        const Int128 e3 =
            Int128::Determinant3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
        ASSERT_TRUE(ToInt128(e3) == d3);
        ASSERT_FALSE(e3.HasOverflow());
    }
}

}  // namespace
}  // namespace QOR
