// Box containment: whether a point lies in an oriented box, the boxes that contain a point
// set (axis-aligned, or oriented by the covariance of the points) and the box that contains
// two boxes. The box bound of the scene graph is built on these.
//
// A point set is a count and a contiguous array. No points (a count at most 0 or a null
// array) give the box of zero extents at the origin with the unit axes. All arithmetic is
// in 32-bit floats.
#pragma once

#include "math/Box3.h"
#include "math/Quaternion.h"

namespace QOR {

// True when the point lies in the box or on its surface.
bool InBox(const Vector3f& point, const Box3f& box);

// The component-wise least and greatest coordinates; both are the origin for no points.
void ComputeExtremes(int count, const Vector3f* points, Vector3f& min, Vector3f& max);

// The smallest box with the world axes that contains the points.
Box3f ContAlignedBox(int count, const Vector3f* points);

// The box along the axes of GaussianBoxFit, widened to just contain the points.
Box3f ContOrientedBox(int count, const Vector3f* points);

// A box that contains both boxes, centred near the midpoint of their centres (which it
// always contains). Its axes are box0's when keepFirstAxes is set, otherwise the rotation
// halfway between the two boxes' orientations.
Box3f MergeBoxes(const Box3f& box0, const Box3f& box1, bool keepFirstAxes);

// The unit quaternion of the rotation whose column i is axis i, and back.
Quaternionf BoxAxesToQuaternion(const Vector3f axes[3]);
void QuaternionToBoxAxes(const Quaternionf& q, Vector3f axes[3]);

}  // namespace QOR
