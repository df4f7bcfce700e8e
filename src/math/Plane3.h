// Plane3: the points X with Normal . X = Constant. The normal is kept as given (only the
// three-point constructor normalises what it computes), so the signed distance
// Normal . P - Constant is in units of the normal's length.
#pragma once

#include <type_traits>

#include "math/Vector3.h"

namespace QOR {

template <class Real> class Plane3 {
public:
    constexpr Plane3() = default;
    constexpr Plane3(const Vector3<Real>& normal, Real constant)
        : Normal(normal), Constant(constant) {}
    // Through point with the given normal (not normalised).
    Plane3(const Vector3<Real>& normal, const Vector3<Real>& point)
        : Normal(normal), Constant(normal.Dot(point)) {}
    // Through three points, which run counter-clockwise seen from the side the unit normal
    // points to. Collinear or equal points give a zero normal and constant 0.
    Plane3(const Vector3<Real>& p0, const Vector3<Real>& p1, const Vector3<Real>& p2) {
        Normal = (p1 - p0).Cross(p2 - p0);
        Normal.Normalize();
        Constant = Normal.Dot(p0);
    }

    Real DistanceTo(const Vector3<Real>& p) const { return Normal.Dot(p) - Constant; }

    // -1 behind the plane, +1 in front, 0 on it (and for a NaN distance).
    int WhichSide(const Vector3<Real>& p) const {
        const Real d = DistanceTo(p);
        return d < Real(0) ? -1 : (d > Real(0) ? 1 : 0);
    }

    Vector3<Real> Normal;
    Real Constant = Real(0);
};

using Plane3f = Plane3<float>;
using Plane3d = Plane3<double>;

static_assert(sizeof(Plane3f) == 16 && sizeof(Plane3d) == 32);
static_assert(std::is_standard_layout_v<Plane3f> && std::is_trivially_copyable_v<Plane3f>);
static_assert(std::is_standard_layout_v<Plane3d> && std::is_trivially_copyable_v<Plane3d>);

}  // namespace QOR
