#include "numerics/ExactInteger.h"

#include <bit>
#include <cstring>

#include "numerics/Determinant.h"

namespace QOR {

namespace {

// Magnitude of a two's complement block string: the blocks themselves for a non-negative
// value, the negation read as unsigned otherwise (which is right for the most negative value
// too: its magnitude 2^(16 count - 1) is its own bit pattern).
void Magnitude(const std::uint16_t* value, int count, bool negative, std::uint16_t* out) {
    if (!negative) {
        std::memcpy(out, value, sizeof(std::uint16_t) * static_cast<size_t>(count));
        return;
    }
    std::uint32_t carry = 1;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t sum =
            static_cast<std::uint32_t>(static_cast<std::uint16_t>(~value[i])) + carry;
        out[i] = static_cast<std::uint16_t>(sum & 0xFFFFu);
        carry = sum >> 16;
    }
}

// Two's complement negation in place (modulo 2^(16 count)) of a value whose blocks from
// used on are 0.
void NegateInPlace(std::uint16_t* value, int count, int used) {
    std::uint32_t carry = 1;
    for (int i = 0; i < used; ++i) {
        const std::uint32_t sum =
            static_cast<std::uint32_t>(static_cast<std::uint16_t>(~value[i])) + carry;
        value[i] = static_cast<std::uint16_t>(sum & 0xFFFFu);
        carry = sum >> 16;
    }
    // Inverted zero blocks plus the carry: all 0 when the low part was 0, else all 0xFFFF.
    const std::uint16_t fill = carry != 0 ? 0u : 0xFFFFu;
    for (int i = used; i < count; ++i) value[i] = fill;
}

void NegateInPlace(std::uint16_t* value, int count) {
    std::uint32_t carry = 1;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t sum =
            static_cast<std::uint32_t>(static_cast<std::uint16_t>(~value[i])) + carry;
        value[i] = static_cast<std::uint16_t>(sum & 0xFFFFu);
        carry = sum >> 16;
    }
}

int HighestNonzero(const std::uint16_t* value, int count) {
    for (int i = count - 1; i >= 0; --i)
        if (value[i] != 0) return i;
    return -1;
}

// product (2 count blocks, cleared by the caller) = u * v for unsigned block strings;
// answers the number of low blocks that may be nonzero. Every step fits 32 bits:
// 0xFFFF * 0xFFFF + 0xFFFF + 0xFFFF = 0xFFFFFFFF.
int MultiplyMagnitudes(const std::uint16_t* u, const std::uint16_t* v, int count,
                       std::uint16_t* product) {
    const int lastU = HighestNonzero(u, count);
    const int lastV = HighestNonzero(v, count);
    if (lastU < 0 || lastV < 0) return 0;
    for (int i = 0; i <= lastU; ++i) {
        if (u[i] == 0) continue;
        std::uint32_t carry = 0;
        for (int j = 0; j <= lastV; ++j) {
            const std::uint32_t term =
                static_cast<std::uint32_t>(u[i]) * v[j] + product[i + j] + carry;
            product[i + j] = static_cast<std::uint16_t>(term & 0xFFFFu);
            carry = term >> 16;
        }
        for (int k = i + lastV + 1; carry != 0 && k < 2 * count; ++k) {
            const std::uint32_t term = product[k] + carry;
            product[k] = static_cast<std::uint16_t>(term & 0xFFFFu);
            carry = term >> 16;
        }
    }
    return lastU + lastV + 2 < 2 * count ? lastU + lastV + 2 : 2 * count;
}

}  // namespace

template <int N> ExactInteger<N>::ExactInteger(std::int32_t value) {
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    m_block[0] = static_cast<std::uint16_t>(bits & 0xFFFFu);
    m_block[1] = static_cast<std::uint16_t>(bits >> 16);
    const std::uint16_t fill = value < 0 ? 0xFFFFu : 0u;
    for (int i = 2; i < BLOCKS; ++i) m_block[i] = fill;
}

template <int N> bool ExactInteger<N>::IsZero() const {
    for (int i = 0; i < BLOCKS; ++i)
        if (m_block[i] != 0) return false;
    return true;
}

template <int N> std::uint16_t ExactInteger<N>::GetBlock(int i) const {
    return (i >= 0 && i < BLOCKS) ? m_block[i] : std::uint16_t(0);
}

template <int N> ExactInteger<N> ExactInteger<N>::operator-() const {
    ExactInteger result(*this);
    NegateInPlace(result.m_block, BLOCKS);
    // Only the most negative value is its own nonzero negation.
    if (IsNegative() && result.IsNegative()) result.m_overflow = true;
    return result;
}

template <int N> ExactInteger<N> ExactInteger<N>::operator+(const ExactInteger& other) const {
    ExactInteger result{Uninitialized{}};
    std::uint32_t carry = 0;
    for (int i = 0; i < BLOCKS; ++i) {
        const std::uint32_t sum = static_cast<std::uint32_t>(m_block[i]) + other.m_block[i] + carry;
        result.m_block[i] = static_cast<std::uint16_t>(sum & 0xFFFFu);
        carry = sum >> 16;
    }
    // Two operands of one sign whose sum shows the other sign have overflowed.
    result.m_overflow = m_overflow || other.m_overflow ||
                        (IsNegative() == other.IsNegative() && result.IsNegative() != IsNegative());
    return result;
}

template <int N> ExactInteger<N> ExactInteger<N>::operator-(const ExactInteger& other) const {
    ExactInteger result{Uninitialized{}};
    std::uint32_t borrow = 0;
    for (int i = 0; i < BLOCKS; ++i) {
        const std::uint32_t difference =
            static_cast<std::uint32_t>(m_block[i]) - other.m_block[i] - borrow;
        result.m_block[i] = static_cast<std::uint16_t>(difference & 0xFFFFu);
        borrow = (difference >> 16) != 0 ? 1u : 0u;
    }
    // Operands of different signs whose difference shows the subtrahend's sign have
    // overflowed.
    result.m_overflow = m_overflow || other.m_overflow ||
                        (IsNegative() != other.IsNegative() && result.IsNegative() != IsNegative());
    return result;
}

template <int N> ExactInteger<N> ExactInteger<N>::operator*(const ExactInteger& other) const {
    const bool negative = IsNegative() != other.IsNegative();
    std::uint16_t u[BLOCKS];
    std::uint16_t v[BLOCKS];
    Magnitude(m_block, BLOCKS, IsNegative(), u);
    Magnitude(other.m_block, BLOCKS, other.IsNegative(), v);
    std::uint16_t product[2 * BLOCKS] = {};
    MultiplyMagnitudes(u, v, BLOCKS, product);

    ExactInteger result{Uninitialized{}};
    std::memcpy(result.m_block, product, sizeof(result.m_block));
    bool fits = HighestNonzero(product + BLOCKS, BLOCKS) < 0;
    if (fits && (product[BLOCKS - 1] & 0x8000u) != 0) {
        // A magnitude of 2^(BITS - 1) fits only as the most negative value.
        fits =
            negative && product[BLOCKS - 1] == 0x8000u && HighestNonzero(product, BLOCKS - 1) < 0;
    }
    if (negative) NegateInPlace(result.m_block, BLOCKS);
    result.m_overflow = m_overflow || other.m_overflow || !fits;
    return result;
}

template <int N>
ExactInteger<2 * N> ExactInteger<N>::MultiplyWide(const ExactInteger& other) const {
    const bool negative = IsNegative() != other.IsNegative();
    std::uint16_t u[BLOCKS];
    std::uint16_t v[BLOCKS];
    Magnitude(m_block, BLOCKS, IsNegative(), u);
    Magnitude(other.m_block, BLOCKS, other.IsNegative(), v);

    using Wide = ExactInteger<2 * N>;
    Wide result{typename Wide::Uninitialized{}};
    std::memset(result.m_block, 0, sizeof(result.m_block));
    // The magnitude is at most 2^(2 BITS - 2), so the top bit stays clear.
    const int used = MultiplyMagnitudes(u, v, BLOCKS, result.m_block);
    if (negative) NegateInPlace(result.m_block, Wide::BLOCKS, used);
    result.m_overflow = m_overflow || other.m_overflow;
    return result;
}

template <int N> ExactInteger<2 * N> ExactInteger<N>::Widen() const {
    using Wide = ExactInteger<2 * N>;
    Wide result{typename Wide::Uninitialized{}};
    const std::uint16_t fill = IsNegative() ? 0xFFFFu : 0u;
    for (int i = 0; i < Wide::BLOCKS; ++i) result.m_block[i] = i < BLOCKS ? m_block[i] : fill;
    result.m_overflow = m_overflow;
    return result;
}

template <int N> ExactInteger<N> ExactInteger<N>::Narrow(const ExactInteger<2 * N>& wide) {
    ExactInteger result{Uninitialized{}};
    std::memcpy(result.m_block, wide.m_block, sizeof(result.m_block));
    // It fits when every dropped block repeats the sign of the kept value.
    const std::uint16_t fill = result.IsNegative() ? 0xFFFFu : 0u;
    bool fits = true;
    for (int i = BLOCKS; i < 2 * BLOCKS; ++i) fits = fits && wide.m_block[i] == fill;
    result.m_overflow = wide.m_overflow || !fits;
    return result;
}

template <int N> bool ExactInteger<N>::operator<(const ExactInteger& other) const {
    const bool negative = IsNegative();
    if (negative != other.IsNegative()) return negative;
    for (int i = BLOCKS - 1; i >= 0; --i) {
        if (m_block[i] != other.m_block[i]) return m_block[i] < other.m_block[i];
    }
    return false;
}

template <int N> bool ExactInteger<N>::operator==(const ExactInteger& other) const {
    return std::memcmp(m_block, other.m_block, sizeof(m_block)) == 0;
}

template <int N> ExactInteger<N> ExactInteger<N>::ShiftRight(int s) const {
    if (s <= 0) return *this;
    const std::uint16_t fill = IsNegative() ? 0xFFFFu : 0u;
    ExactInteger result{Uninitialized{}};
    result.m_overflow = m_overflow;
    const int k = s < BITS ? s / 16 : BLOCKS;
    const int b = s % 16;
    // Block i takes bits b .. b + 15 of the 32-bit pair (block i + k + 1, block i + k), the
    // blocks beyond the last reading as the sign.
    int i = 0;
    for (; i + k + 1 < BLOCKS; ++i) {
        const std::uint32_t pair =
            (static_cast<std::uint32_t>(m_block[i + k + 1]) << 16) | m_block[i + k];
        result.m_block[i] = static_cast<std::uint16_t>((pair >> b) & 0xFFFFu);
    }
    for (; i < BLOCKS; ++i) {
        const std::uint32_t low = i + k < BLOCKS ? m_block[i + k] : fill;
        const std::uint32_t pair = (static_cast<std::uint32_t>(fill) << 16) | low;
        result.m_block[i] = static_cast<std::uint16_t>((pair >> b) & 0xFFFFu);
    }
    return result;
}

template <int N> ExactInteger<N> ExactInteger<N>::ShiftLeft(int s) const {
    if (s <= 0) return *this;
    ExactInteger result(0);
    result.m_overflow = m_overflow;
    if (s >= BITS) {
        result.m_overflow = result.m_overflow || !IsZero();
        return result;
    }
    const int k = s / 16;
    const int b = s % 16;
    for (int i = BLOCKS - 1; i >= k; --i) {
        std::uint32_t bits = static_cast<std::uint32_t>(m_block[i - k]) << b;
        if (b > 0 && i - k - 1 >= 0)
            bits |= static_cast<std::uint32_t>(m_block[i - k - 1]) >> (16 - b);
        result.m_block[i] = static_cast<std::uint16_t>(bits & 0xFFFFu);
    }
    // Exact when shifting back restores the value (no significant bit nor the sign lost).
    if (!(result.ShiftRight(s) == *this)) result.m_overflow = true;
    return result;
}

template <int N> int ExactInteger<N>::GetLowestNonzeroBlock() const {
    for (int i = 0; i < BLOCKS; ++i)
        if (m_block[i] != 0) return i;
    return -1;
}

template <int N> int ExactInteger<N>::GetLowestSetBit(int i) const {
    if (i < 0 || i >= BLOCKS || m_block[i] == 0) return -1;
    return std::countr_zero(m_block[i]);
}

template <int N> int ExactInteger<N>::GetTrailingZeros() const {
    const int block = GetLowestNonzeroBlock();
    return block < 0 ? -1 : 16 * block + GetLowestSetBit(block);
}

template <int N>
ExactInteger<N> ExactInteger<N>::Determinant2(const ExactInteger& x0, const ExactInteger& y0,
                                              const ExactInteger& x1, const ExactInteger& y1) {
    return ::QOR::Determinant2(x0, y0, x1, y1);
}

template <int N>
ExactInteger<N> ExactInteger<N>::Determinant3(const ExactInteger& x0, const ExactInteger& y0,
                                              const ExactInteger& z0, const ExactInteger& x1,
                                              const ExactInteger& y1, const ExactInteger& z1,
                                              const ExactInteger& x2, const ExactInteger& y2,
                                              const ExactInteger& z2) {
    return ::QOR::Determinant3(x0, y0, z0, x1, y1, z1, x2, y2, z2);
}

template class ExactInteger<2>;
template class ExactInteger<4>;
template class ExactInteger<8>;
template class ExactInteger<16>;
template class ExactInteger<32>;

}  // namespace QOR
