#include "numerics/IntrLinearSphere3.h"

#include <cmath>

namespace QOR {

void IntrLinearSphere3::SetPoint(int i, const Vector3f& origin, const Vector3f& direction,
                                 float t) {
    m_parameter[i] = t;
    m_point[i] = origin + m_parameter[i] * direction;
}

void IntrLinearSphere3::SetCrossings(const Vector3f& origin, const Vector3f& direction, float a1,
                                     float discr, bool tangent) {
    if (tangent) {
        SetPoint(0, origin, direction, -a1);
        m_quantity = 1;
        return;
    }
    const float root = std::sqrt(discr);
    SetPoint(0, origin, direction, -a1 - root);
    SetPoint(1, origin, direction, -a1 + root);
    m_quantity = 2;
}

}  // namespace QOR
