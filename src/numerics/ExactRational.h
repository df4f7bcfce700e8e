// ExactRational: a rational number numerator / denominator over ExactInteger, for the exact
// planar queries; every single-precision float converts into it without error.
//
// The default value is 0/1; an integer n is n/1. The denominator may be negative. Values are
// never brought to lowest terms by a greatest common divisor: only the common power of two
// is removed after each operation (StripCommonTwos), which keeps the converted floats (whose
// denominators are powers of two) in lowest terms. A zero numerator over an even
// denominator gets the denominator 1.
//
// Each operation forms its products in twice the width, strips the common twos there and
// only then narrows, so a result is exact whenever its reduced form fits the width. When it
// does not, or for a division by zero, or for the conversion of an infinity or a NaN, the
// result is flagged (HasOverflow) and must not be trusted; the flag propagates to every
// value computed from it. Comparisons and GetSign are exact for every unflagged value.
#pragma once

#include "numerics/ExactInteger.h"

namespace QOR {

template <int N> class ExactRational {
public:
    using Integer = ExactInteger<N>;

    ExactRational() : m_numerator(0), m_denominator(1) {}
    ExactRational(std::int32_t value) : m_numerator(value), m_denominator(1) {}
    ExactRational(const Integer& numerator, const Integer& denominator)
        : m_numerator(numerator), m_denominator(denominator) {}

    // The exact value of a float, in lowest terms: +0 and -0 give 0/1, subnormal numbers
    // their exact value m 2^-149. An infinity or a NaN gives a flagged 0/1.
    static ExactRational FromFloat(float value);

    const Integer& GetNumerator() const { return m_numerator; }
    const Integer& GetDenominator() const { return m_denominator; }
    bool HasOverflow() const { return m_numerator.HasOverflow() || m_denominator.HasOverflow(); }
    // -1, 0 or +1: the sign of the value (the sign of the comparison with 0/1).
    int GetSign() const;

    ExactRational operator-() const;
    ExactRational operator+(const ExactRational& other) const;  // (ad + bc) / bd
    ExactRational operator-(const ExactRational& other) const;  // (ad - bc) / bd
    ExactRational operator*(const ExactRational& other) const;  // ac / bd
    ExactRational operator/(const ExactRational& other) const;  // ad / bc

    // With p0 = a d and p1 = b c for a/b and c/d: when b > 0, p0 < p1 if d > 0 and p0 > p1
    // otherwise; when b <= 0 the two relations swap. The products are exact (double width).
    bool operator<(const ExactRational& other) const;
    bool operator>(const ExactRational& other) const { return other < *this; }
    bool operator<=(const ExactRational& other) const { return !(other < *this); }
    bool operator>=(const ExactRational& other) const { return !(*this < other); }
    // Equality of the values (2/4 == 1/2).
    bool operator==(const ExactRational& other) const;
    bool operator!=(const ExactRational& other) const { return !(*this == other); }

    // Divides numerator and denominator by their common power of two; a zero numerator over
    // an even denominator gets the denominator 1. Nothing changes when either is odd.
    void StripCommonTwos();

    // The same formulas and grouping as ExactInteger's, every step a rational operation.
    static ExactRational Determinant2(const ExactRational& x0, const ExactRational& y0,
                                      const ExactRational& x1, const ExactRational& y1);
    static ExactRational Determinant3(const ExactRational& x0, const ExactRational& y0,
                                      const ExactRational& z0, const ExactRational& x1,
                                      const ExactRational& y1, const ExactRational& z1,
                                      const ExactRational& x2, const ExactRational& y2,
                                      const ExactRational& z2);

private:
    using Wide = ExactInteger<2 * N>;
    // Strips the common twos of a double-width pair and narrows it into a rational.
    static ExactRational Reduce(Wide numerator, Wide denominator);

    Integer m_numerator;
    Integer m_denominator;
};

extern template class ExactRational<16>;

}  // namespace QOR
