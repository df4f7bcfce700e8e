// Determinant: the determinants of 2x2 and 3x3 matrices given row by row, over any number
// type with +, - and * (the exact integers and rationals of the planar queries), expanded
// the same way for every type so that their results agree.
#pragma once

namespace QOR {

// x0 y1 - x1 y0.
template <class T> T Determinant2(const T& x0, const T& y0, const T& x1, const T& y1) {
    return x0 * y1 - x1 * y0;
}

// Expanded along the first column.
template <class T>
T Determinant3(const T& x0, const T& y0, const T& z0, const T& x1, const T& y1, const T& z1,
               const T& x2, const T& y2, const T& z2) {
    const T c00 = y1 * z2 - y2 * z1;
    const T c01 = y2 * z0 - y0 * z2;
    const T c02 = y0 * z1 - y1 * z0;
    return x0 * c00 + x1 * c01 + x2 * c02;
}

}  // namespace QOR
