// CheckedInteger: the arithmetic of one signed integer type (32 or 64 bits) that records an
// overflow instead of committing it. The exact planar queries convert float coordinates and
// combine them through one of these, then test Failed() once at the end.
#pragma once

#include <limits>

namespace QOR {

template <class Int> class CheckedInteger {
public:
    bool Failed() const { return m_failed; }

    // The value truncated toward zero; 0 and a failure outside [min, -min) or for a NaN.
    Int FromFloat(float value) {
        // Both bounds are powers of two, so exact floats; a NaN fails both comparisons.
        constexpr float LOW = static_cast<float>(std::numeric_limits<Int>::min());
        if (!(value >= LOW && value < -LOW)) {
            m_failed = true;
            return 0;
        }
        return static_cast<Int>(value);
    }
    Int Add(Int a, Int b) {
        Int r = 0;
        m_failed = __builtin_add_overflow(a, b, &r) || m_failed;
        return r;
    }
    Int Sub(Int a, Int b) {
        Int r = 0;
        m_failed = __builtin_sub_overflow(a, b, &r) || m_failed;
        return r;
    }
    Int Mul(Int a, Int b) {
        Int r = 0;
        m_failed = __builtin_mul_overflow(a, b, &r) || m_failed;
        return r;
    }

private:
    bool m_failed = false;
};

}  // namespace QOR
