// PointCovariance: the mean of a set of points and the covariance of the points about it
// (sums of products of the offsets, divided by the count), which the box and line fits
// turn into axes.
#pragma once

#include "math/Vector3.h"

namespace QOR {

struct PointCovariance {
    Vector3f Mean;
    float XX, XY, XZ, YY, YZ, ZZ;

    // count must be positive and points must hold that many.
    static PointCovariance Compute(int count, const Vector3f* points);
};

}  // namespace QOR
