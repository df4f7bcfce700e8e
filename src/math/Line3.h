// Line3: the full line Origin + t Direction; the same fields as Ray3, told apart by the
// queries that take them. The direction is stored as given (not normalised).
#pragma once

#include <type_traits>

#include "math/Vector3.h"

namespace QOR {

template <class Real> class Line3 {
public:
    constexpr Line3() = default;
    constexpr Line3(const Vector3<Real>& origin, const Vector3<Real>& direction)
        : Origin(origin), Direction(direction) {}

    Vector3<Real> Origin;
    Vector3<Real> Direction;
};

using Line3f = Line3<float>;
using Line3d = Line3<double>;

static_assert(sizeof(Line3f) == 24 && sizeof(Line3d) == 48);
static_assert(std::is_standard_layout_v<Line3f> && std::is_trivially_copyable_v<Line3f>);
static_assert(std::is_standard_layout_v<Line3d> && std::is_trivially_copyable_v<Line3d>);

}  // namespace QOR
