// Sphere containment: whether a point lies in a sphere, the sphere about the mean of a
// point set that contains it, and the sphere that contains two spheres. The sphere bound of
// the scene graph is built on these.
//
// No points (a count at most 0 or a null array) give the sphere of radius 0 at the origin.
// All arithmetic is in 32-bit floats.
#pragma once

#include "math/Sphere3.h"

namespace QOR {

// True when the point lies in the sphere or on its surface.
bool InSphere(const Vector3f& point, const Sphere3f& sphere);

// Centre at the mean of the points, radius the greatest distance from it to a point.
Sphere3f ContSphereAverage(int count, const Vector3f* points);

// The smallest sphere that contains both; when one contains the other, that one unchanged
// (sphere1 when they are equal).
Sphere3f MergeSpheres(const Sphere3f& sphere0, const Sphere3f& sphere1);

}  // namespace QOR
