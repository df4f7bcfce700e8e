// GaussianBoxFit: an oriented box from the mean and covariance of a point set.
//
// The centre is the mean of the points, axis i is eigenvector i of the covariance matrix
// (increasing eigenvalue, so axis 0 is the direction of least spread), and extent i is
// eigenvalue i: a variance, not a half-width. ContOrientedBox widens such a box until it
// contains the points. No points (count at most 0 or a null array) give the box of zero
// extents at the origin with the unit axes.
#pragma once

#include "math/Box3.h"

namespace QOR {

Box3f GaussianBoxFit(int count, const Vector3f* points);

}  // namespace QOR
