// Segment3: the points Origin + t Direction with |t| <= Extent, in centre-direction-extent
// form. A segment built from two end points also keeps them (EndPoint0, EndPoint1) with
// EndPointsSet true; they are written only by that constructor, so assigning Origin,
// Direction or Extent afterwards leaves them as they were.
#pragma once

#include <type_traits>

#include "math/Vector3.h"

namespace QOR {

template <class Real> class Segment3 {
public:
    constexpr Segment3() = default;
    constexpr Segment3(const Vector3<Real>& origin, const Vector3<Real>& direction, Real extent)
        : Origin(origin), Direction(direction), Extent(extent) {}
    // From two end points: Direction is the normalised p1 - p0 (zero when the points
    // coincide), Extent half the distance, Origin the midpoint.
    Segment3(const Vector3<Real>& p0, const Vector3<Real>& p1)
        : EndPoint0(p0), EndPoint1(p1), EndPointsSet(true) {
        Direction = p1 - p0;
        Extent = Real(0.5) * Direction.Normalize();
        Origin = p0 + Direction * Extent;
    }

    Vector3<Real> Origin;
    Vector3<Real> Direction;
    Real Extent = Real(0);
    Vector3<Real> EndPoint0;
    Vector3<Real> EndPoint1;
    bool EndPointsSet = false;
};

using Segment3f = Segment3<float>;
using Segment3d = Segment3<double>;

// 13 Reals and the flag, padded to the Real's alignment.
static_assert(sizeof(Segment3f) == 56 && sizeof(Segment3d) == 112);
static_assert(std::is_standard_layout_v<Segment3f> && std::is_trivially_copyable_v<Segment3f>);
static_assert(std::is_standard_layout_v<Segment3d> && std::is_trivially_copyable_v<Segment3d>);

}  // namespace QOR
