// Ray3: the half line Origin + t Direction, t >= 0, of picking and intersection queries.
// The direction is stored as given (not normalised).
#pragma once

#include <type_traits>

#include "math/Vector3.h"

namespace QOR {

template <class Real> class Ray3 {
public:
    constexpr Ray3() = default;
    constexpr Ray3(const Vector3<Real>& origin, const Vector3<Real>& direction)
        : Origin(origin), Direction(direction) {}

    Vector3<Real> Origin;
    Vector3<Real> Direction;
};

using Ray3f = Ray3<float>;
using Ray3d = Ray3<double>;

static_assert(sizeof(Ray3f) == 24 && sizeof(Ray3d) == 48);
static_assert(std::is_standard_layout_v<Ray3f> && std::is_trivially_copyable_v<Ray3f>);
static_assert(std::is_standard_layout_v<Ray3d> && std::is_trivially_copyable_v<Ray3d>);

}  // namespace QOR
