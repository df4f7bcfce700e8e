/*
 * Computes the corners of an oriented box and its image under a rotation, scale and translation,
 * leaving the box itself untouched.
 */
#include "math/Box3.h"

namespace QOR {

template <class Real> void Box3<Real>::ComputeVertices(Vector3<Real> vertex[8]) const {
    const Vector3<Real> e0 = Axis[0] * Extent[0];
    const Vector3<Real> e1 = Axis[1] * Extent[1];
    const Vector3<Real> e2 = Axis[2] * Extent[2];
    vertex[0] = Center - e0 - e1 - e2;
    vertex[1] = Center + e0 - e1 - e2;
    vertex[2] = Center + e0 + e1 - e2;
    vertex[3] = Center - e0 + e1 - e2;
    vertex[4] = Center - e0 - e1 + e2;
    vertex[5] = Center + e0 - e1 + e2;
    vertex[6] = Center + e0 + e1 + e2;
    vertex[7] = Center - e0 + e1 + e2;
}

template <class Real>
Box3<Real> Box3<Real>::TransformBy(const Matrix3<Real>& m, const Vector3<Real>& t, Real s) const {
    Box3 result;
    result.Center = t + (m * Center) * s;
    for (int i = 0; i < 3; ++i) {
        // The scale goes into the extents alone: a corner offset is axis times extent, so scaling
        // both with s = 2 would stretch the box by 4.
        result.Axis[i] = m * Axis[i];
        result.Extent[i] = s * Extent[i];
    }
    return result;
}

template class Box3<float>;
template class Box3<double>;

}  // namespace QOR
