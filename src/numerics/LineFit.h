// LineFit: the least-squares line through a point set, the line through the mean of the
// points along their direction of greatest spread (the line that minimises the sum of the
// squared distances of the points from it). The direction is unit length.
//
// Without spread (no points, one point, or all points equal) the direction is the z axis;
// no points give the origin as the line's origin.
#pragma once

#include "math/Line3.h"

namespace QOR {

Line3f LeastSquaresLineFit(int count, const Vector3f* points);

}  // namespace QOR
