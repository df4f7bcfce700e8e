// Sphere3: a centre and a radius, the sphere bounding volume of the scene graph. The radius
// is stored as given.
#pragma once

#include <type_traits>

#include "math/Vector3.h"

namespace QOR {

template <class Real> class Sphere3 {
public:
    constexpr Sphere3() = default;
    constexpr Sphere3(const Vector3<Real>& center, Real radius) : Center(center), Radius(radius) {}

    Vector3<Real> Center;
    Real Radius = Real(0);
};

using Sphere3f = Sphere3<float>;
using Sphere3d = Sphere3<double>;

static_assert(sizeof(Sphere3f) == 16 && sizeof(Sphere3d) == 32);
static_assert(std::is_standard_layout_v<Sphere3f> && std::is_trivially_copyable_v<Sphere3f>);
static_assert(std::is_standard_layout_v<Sphere3d> && std::is_trivially_copyable_v<Sphere3d>);

}  // namespace QOR
