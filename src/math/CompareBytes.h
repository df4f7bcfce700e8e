// Raw-storage comparison shared by the math value types.
//
// Vectors, matrices and quaternions order by the bytes of their storage in memory order,
// compared as unsigned values like memcmp: a strict total order over bit patterns, usable
// as a map key, but not a numeric order (+0 and -0 differ, a NaN equals the same NaN).
#pragma once

#include <cstddef>
#include <cstring>

namespace QOR {

// -1, 0 or +1 from the first differing byte of the two blocks of size bytes.
inline int CompareRawBytes(const void* a, const void* b, std::size_t size) {
    const int result = std::memcmp(a, b, size);
    return (result > 0) - (result < 0);
}

inline int CompareSixteenBytes(const void* a, const void* b) { return CompareRawBytes(a, b, 16); }

inline int CompareThirtyTwoBytes(const void* a, const void* b) { return CompareRawBytes(a, b, 32); }

}  // namespace QOR
