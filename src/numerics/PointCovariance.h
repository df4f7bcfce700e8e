// PointCovariance: the mean of a set of points and the covariance of the points about it
// (sums of products of the offsets, divided by the count), which the box and line fits
// turn into axes.
#pragma once

#include "math/Vector3.h"

namespace QOR {

struct PointCovariance {
    Vector3f Mean;
    // The covariance of the offsets multiplied by Scale: the covariance itself is these over
    // Scale squared. Scale is a power of two, 1 unless the squares of the offsets would
    // overflow or underflow (offsets beyond about 2^30 or below 2^-30).
    float XX, XY, XZ, YY, YZ, ZZ;
    float Scale = 1.0f;

    // count must be positive and points must hold that many.
    static PointCovariance Compute(int count, const Vector3f* points);
};

}  // namespace QOR
