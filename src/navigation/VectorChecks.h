// VectorChecks: the two tests the navigator makes on every point it is about to give its
// camera: that it is a finite point, and whether a move changed it at all (compared value by
// value, so that a point that did not move is told apart from one that moved by rounding).
#pragma once

#include <cmath>

#include "math/Vector3.h"

namespace QOR {

inline bool IsFiniteVector(const Vector3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool SameVector(const Vector3f& a, const Vector3f& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace QOR
