// MatrixRow: what a script row proxy of a matrix holds (QOR.Matrix3f.Vector and its
// siblings): the address of the matrix in its script instance and the row number. The proxy
// keeps that instance alive, so the address stays valid for the proxy's whole life.
#pragma once

#include <cstdint>

namespace QOR {

template <typename Matrix> struct MatrixRow {
    Matrix* matrix;
    std::int32_t row;  // 0-based
};

}  // namespace QOR
