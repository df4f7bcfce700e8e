// ExactInteger: a signed integer of fixed width for the exact evaluation of geometric
// predicates (the signs of small determinants).
//
// The value is the two's complement of 2N blocks of 16 bits (32N bits), block 0 the least
// significant. Values are plain, fixed-size objects that never allocate. The widths in use
// are 2 (64 bits) and 4 (128 bits) in the integer planar queries, 16 (512 bits) inside
// ExactRational, and 8 and 32, the double widths of those, for exact intermediate products.
//
// Overflow is detected, never silent: an operation whose exact result does not fit the
// width (a sum, a difference, a product, a left shift, a narrowing, or the negation of the
// most negative value) keeps the low 32N bits of the result, as two's complement arithmetic
// would, and sets the overflow flag. The flag is sticky: every value computed from a
// flagged operand is flagged too, so a caller evaluates a whole expression and reads
// HasOverflow () once on the result. A flagged value is not the exact result and must not
// be trusted.
#pragma once

#include <cstdint>

namespace QOR {

template <int N> class ExactRational;

template <int N> class ExactInteger {
public:
    static constexpr int BLOCKS = 2 * N;
    static constexpr int BITS = 32 * N;

    // Blocks 0 and 1 take the low and high 16 bits of the value; every higher block is the
    // sign extension (0xFFFF for a negative value, 0 otherwise).
    ExactInteger(std::int32_t value = 0);

    // +1 when the value is zero or positive, -1 when it is negative.
    int GetSign() const { return IsNegative() ? -1 : 1; }
    bool IsNegative() const { return (m_block[BLOCKS - 1] & 0x8000u) != 0; }
    bool IsZero() const;
    bool HasOverflow() const { return m_overflow; }
    // Block i (0 = least significant); 0 outside 0 .. BLOCKS - 1.
    std::uint16_t GetBlock(int i) const;

    ExactInteger operator-() const;
    ExactInteger operator+(const ExactInteger& other) const;
    ExactInteger operator-(const ExactInteger& other) const;
    ExactInteger operator*(const ExactInteger& other) const;

    // The exact product in twice the width; it always fits, so only flagged operands give a
    // flagged result.
    ExactInteger<2 * N> MultiplyWide(const ExactInteger& other) const;
    // The same value in twice the width (sign-extended); never overflows.
    ExactInteger<2 * N> Widen() const;
    // The value of a double-width integer in this width; flagged when it does not fit.
    static ExactInteger Narrow(const ExactInteger<2 * N>& wide);

    // Order of the values: a negative value is below a non-negative one; with equal signs
    // the blocks decide, compared as unsigned numbers from the last block down.
    bool operator<(const ExactInteger& other) const;
    bool operator>(const ExactInteger& other) const { return other < *this; }
    bool operator<=(const ExactInteger& other) const { return !(other < *this); }
    bool operator>=(const ExactInteger& other) const { return !(*this < other); }
    bool operator==(const ExactInteger& other) const;
    bool operator!=(const ExactInteger& other) const { return !(*this == other); }

    // Arithmetic shift right by s bits (rounds toward minus infinity). s <= 0 leaves the
    // value unchanged; s >= BITS gives 0, or -1 for a negative value.
    ExactInteger ShiftRight(int s) const;
    // Shift left by s bits (multiplication by 2^s); flagged when a significant bit or the
    // sign would be lost. s <= 0 leaves the value unchanged.
    ExactInteger ShiftLeft(int s) const;

    // Index of the first nonzero block from block 0 up; -1 for zero.
    int GetLowestNonzeroBlock() const;
    // Position (0-15) of the lowest set bit of block i; -1 when the block is zero or i lies
    // outside 0 .. BLOCKS - 1.
    int GetLowestSetBit(int i) const;
    // Number of trailing zero bits of the whole value (its power of two); -1 for zero.
    int GetTrailingZeros() const;

    // x0 y1 - x1 y0.
    static ExactInteger Determinant2(const ExactInteger& x0, const ExactInteger& y0,
                                     const ExactInteger& x1, const ExactInteger& y1);
    // x0 (y1 z2 - y2 z1) + x1 (y2 z0 - y0 z2) + x2 (y0 z1 - y1 z0), in that grouping.
    static ExactInteger Determinant3(const ExactInteger& x0, const ExactInteger& y0,
                                     const ExactInteger& z0, const ExactInteger& x1,
                                     const ExactInteger& y1, const ExactInteger& z1,
                                     const ExactInteger& x2, const ExactInteger& y2,
                                     const ExactInteger& z2);

private:
    template <int M> friend class ExactInteger;
    template <int M> friend class ExactRational;

    struct Uninitialized {};
    explicit ExactInteger(Uninitialized) {}

    std::uint16_t m_block[BLOCKS];
    bool m_overflow = false;
};

extern template class ExactInteger<2>;
extern template class ExactInteger<4>;
extern template class ExactInteger<8>;
extern template class ExactInteger<16>;
extern template class ExactInteger<32>;

}  // namespace QOR
