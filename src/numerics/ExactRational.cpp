/*
 * Does exact fraction arithmetic by cross multiplication. The four operators form double-width
 * products and pass them to Reduce, which strips the shared twos and narrows the pair back, while
 * FromFloat takes a float's bits apart and builds a pair already in lowest terms. A failure shows
 * as an overflow flag on the numerator or denominator; the comparisons and GetSign do not look at
 * it, so callers check HasOverflow themselves.
 */
#include "numerics/ExactRational.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "numerics/Determinant.h"

namespace QOR {

namespace {

// Removes the common power of two of n/d (in any width). A zero numerator over an even
// denominator gets the denominator 1; a zero denominator is left alone.
template <int M> void StripTwos(ExactInteger<M>& n, ExactInteger<M>& d) {
    // An odd number on either side rules out a common two, so a zero over an odd denominator, such
    // as 0/3, stays as it is.
    if ((n.GetBlock(0) & 1u) != 0 || (d.GetBlock(0) & 1u) != 0) return;
    const int tn = n.GetTrailingZeros();
    if (tn < 0) {
        // The flag of a flagged denominator survives in the sum with zero.
        d = ExactInteger<M>(1) + (d - d);
        return;
    }
    const int td = d.GetTrailingZeros();
    if (td < 0) return;
    // The smaller count is the shared power: 12/8 has 2 and 3 trailing zeros, so both shift by 2
    // and give 3/2. The dropped bits are zero, so negative values shift exactly too.
    const int s = std::min(tn, td);
    n = n.ShiftRight(s);
    d = d.ShiftRight(s);
}

}  // namespace

template <int N> ExactRational<N> ExactRational<N>::FromFloat(float value) {
    // Also catches -0, and keeps a zero significand from the shift below, where countr_zero would
    // give 32, an undefined shift for a 32-bit value.
    if (value == 0.0f) return ExactRational();

    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    const bool negative = (bits >> 31) != 0;
    const std::uint32_t exponent = (bits >> 23) & 0xFFu;
    const std::uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFFu) {
        ExactRational invalid;
        invalid.m_numerator.m_overflow = true;
        return invalid;
    }

    // value = significand * 2^power exactly, with the significand odd (lowest terms).
    std::uint32_t significand = exponent == 0 ? mantissa : (mantissa | 0x800000u);
    // 1.5f has exponent 127 and significand 0xC00000, so power starts at -23; removing 22 twos
    // leaves 3 and power -1, hence 3/2.
    int power = exponent == 0 ? -149 : static_cast<int>(exponent) - 150;
    const int twos = std::countr_zero(significand);
    significand >>= twos;
    power += twos;

    Integer numerator(static_cast<std::int32_t>(significand));
    Integer denominator(1);
    // Both shifts fit in 512 bits, as power lies between -149 and 127.
    if (power >= 0)
        numerator = numerator.ShiftLeft(power);
    else
        denominator = denominator.ShiftLeft(-power);
    if (negative) numerator = -numerator;
    return ExactRational(numerator, denominator);
}

template <int N> int ExactRational<N>::GetSign() const {
    if (m_numerator.IsZero()) return 0;
    const bool negative = m_numerator.IsNegative() != m_denominator.IsNegative();
    return negative ? -1 : 1;
}

template <int N> ExactRational<N> ExactRational<N>::Reduce(Wide numerator, Wide denominator) {
    StripTwos(numerator, denominator);
    return ExactRational(Integer::Narrow(numerator), Integer::Narrow(denominator));
}

template <int N> ExactRational<N> ExactRational<N>::operator-() const {
    return ExactRational(-m_numerator, m_denominator);
}

template <int N> ExactRational<N> ExactRational<N>::operator+(const ExactRational& other) const {
    // Only twos cancel: 1/6 + 1/3 gives 9/18 and stays so, which lets long chains of operations
    // outgrow the width and become flagged.
    return Reduce(m_numerator.MultiplyWide(other.m_denominator) +
                      m_denominator.MultiplyWide(other.m_numerator),
                  m_denominator.MultiplyWide(other.m_denominator));
}

template <int N> ExactRational<N> ExactRational<N>::operator-(const ExactRational& other) const {
    return Reduce(m_numerator.MultiplyWide(other.m_denominator) -
                      m_denominator.MultiplyWide(other.m_numerator),
                  m_denominator.MultiplyWide(other.m_denominator));
}

template <int N> ExactRational<N> ExactRational<N>::operator*(const ExactRational& other) const {
    return Reduce(m_numerator.MultiplyWide(other.m_numerator),
                  m_denominator.MultiplyWide(other.m_denominator));
}

template <int N> ExactRational<N> ExactRational<N>::operator/(const ExactRational& other) const {
    if (other.m_numerator.IsZero()) {
        ExactRational undefined;
        undefined.m_numerator.m_overflow = true;
        return undefined;
    }
    return Reduce(m_numerator.MultiplyWide(other.m_denominator),
                  m_denominator.MultiplyWide(other.m_numerator));
}

template <int N> bool ExactRational<N>::operator<(const ExactRational& other) const {
    const Wide p0 = m_numerator.MultiplyWide(other.m_denominator);
    const Wide p1 = m_denominator.MultiplyWide(other.m_numerator);
    const Integer zero(0);
    const bool bPositive = m_denominator > zero;
    const bool dPositive = other.m_denominator > zero;
    // Multiplying by a negative denominator reverses the relation, and two reversals cancel. For
    // 1/-2 < 1/3, p0 is 3 and p1 is -2; b is negative and d positive, so p0 > p1 answers true.
    if (bPositive) return dPositive ? p0 < p1 : p0 > p1;
    return dPositive ? p0 > p1 : p0 < p1;
}

template <int N> bool ExactRational<N>::operator==(const ExactRational& other) const {
    return m_numerator.MultiplyWide(other.m_denominator) ==
           m_denominator.MultiplyWide(other.m_numerator);
}

template <int N> void ExactRational<N>::StripCommonTwos() { StripTwos(m_numerator, m_denominator); }

template <int N>
ExactRational<N> ExactRational<N>::Determinant2(const ExactRational& x0, const ExactRational& y0,
                                                const ExactRational& x1, const ExactRational& y1) {
    // The leading :: is needed: the bare name would find this member and call it without end.
    return ::QOR::Determinant2(x0, y0, x1, y1);
}

template <int N>
ExactRational<N> ExactRational<N>::Determinant3(const ExactRational& x0, const ExactRational& y0,
                                                const ExactRational& z0, const ExactRational& x1,
                                                const ExactRational& y1, const ExactRational& z1,
                                                const ExactRational& x2, const ExactRational& y2,
                                                const ExactRational& z2) {
    return ::QOR::Determinant3(x0, y0, z0, x1, y1, z1, x2, y2, z2);
}

// The bodies live here, so another width needs its own instantiation line to link.
template class ExactRational<16>;

}  // namespace QOR
