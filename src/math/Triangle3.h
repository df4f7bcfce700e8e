// Triangle3: the triangle V[0] V[1] V[2], with its edges taken from V[0]. The picker builds
// triangles from meshes, and scripts ask for the distance of a point to one.
#pragma once

#include <type_traits>

#include "math/Vector3.h"

namespace QOR {

template <class Real> class Triangle3 {
public:
    constexpr Triangle3() = default;
    constexpr Triangle3(const Vector3<Real>& vertex0, const Vector3<Real>& vertex1,
                        const Vector3<Real>& vertex2)
        : V{vertex0, vertex1, vertex2} {}

    // Distance from p to the nearest point of the triangle (interior and edges), computed in
    // Real over the seven regions of the triangle's parameter plane; never negative. A
    // triangle whose vertices are collinear or equal is measured as its edges.
    Real DistanceTo(const Vector3<Real>& p) const;

    Vector3<Real> V[3];
};

using Triangle3f = Triangle3<float>;
using Triangle3d = Triangle3<double>;

static_assert(sizeof(Triangle3f) == 36 && sizeof(Triangle3d) == 72);
static_assert(std::is_standard_layout_v<Triangle3f> && std::is_trivially_copyable_v<Triangle3f>);
static_assert(std::is_standard_layout_v<Triangle3d> && std::is_trivially_copyable_v<Triangle3d>);

extern template class Triangle3<float>;
extern template class Triangle3<double>;

}  // namespace QOR
