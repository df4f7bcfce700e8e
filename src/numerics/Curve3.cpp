/*
 * Derives the unit tangent from the concrete curve's own first derivative.
 */
#include "numerics/Curve3.h"

namespace QOR {

Vector3f Curve3::GetTangent(float t) const {
    Vector3f tangent = GetFirstDerivative(t);
    tangent.Normalize();
    return tangent;
}

}  // namespace QOR
