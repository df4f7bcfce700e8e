// Box3: an oriented box, the points Center + y0 Axis[0] + y1 Axis[1] + y2 Axis[2] with
// |yi| <= Extent[i]. Bounding volumes and bones keep boxes; Transformation builds itself
// from one. Axes and extents are stored as given, without normalising or taking absolute
// values.
#pragma once

#include <type_traits>

#include "math/Matrix3.h"
#include "math/Vector3.h"

namespace QOR {

template <class Real> class Box3 {
public:
    constexpr Box3() = default;
    constexpr Box3(const Vector3<Real>& center, const Vector3<Real>& axis0,
                   const Vector3<Real>& axis1, const Vector3<Real>& axis2, Real extent0,
                   Real extent1, Real extent2)
        : Center(center), Axis{axis0, axis1, axis2}, Extent{extent0, extent1, extent2} {}

    // The eight corners: 0 to 3 on the minus side of Axis[2], 4 to 7 on its plus side, each
    // face running (-,-), (+,-), (+,+), (-,+) in the signs of Axis[0] and Axis[1].
    void ComputeVertices(Vector3<Real> vertex[8]) const;

    // The box carried by rotation m, then scale s, then translation t: center t + s (m
    // Center), axes m Axis[i] (not renormalised), extents s Extent[i] (a negative s gives
    // negative extents). This box is unchanged.
    Box3 TransformBy(const Matrix3<Real>& m, const Vector3<Real>& t, Real s) const;

    Vector3<Real> Center;
    Vector3<Real> Axis[3];
    Real Extent[3] = {Real(0), Real(0), Real(0)};
};

using Box3f = Box3<float>;
using Box3d = Box3<double>;

static_assert(sizeof(Box3f) == 60 && sizeof(Box3d) == 120);
static_assert(std::is_standard_layout_v<Box3f> && std::is_trivially_copyable_v<Box3f>);
static_assert(std::is_standard_layout_v<Box3d> && std::is_trivially_copyable_v<Box3d>);

extern template class Box3<float>;
extern template class Box3<double>;

}  // namespace QOR
