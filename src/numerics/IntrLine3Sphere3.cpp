/*
 * Solves the quadratic for a line and a sphere, handing it to a framed copy of the query when the
 * scale frame is not the identity.
 */
#include "numerics/IntrLine3Sphere3.h"

namespace QOR {

bool IntrLine3Sphere3::Test() {
    const ScaleFrame frame = Frame(m_line.Origin, 0.0);
    if (!frame.IsIdentity()) return TestInFrame<IntrLine3Sphere3>(frame, m_line);
    const Vector3f diff = m_line.Origin - m_sphere.Center;
    const float a0 = diff.Dot(diff) - m_sphere.Radius * m_sphere.Radius;
    const float a1 = m_line.Direction.Dot(diff);
    const float discr = a1 * a1 - a0;
    return discr >= 0.0f;
}

bool IntrLine3Sphere3::Find() {
    const ScaleFrame frame = Frame(m_line.Origin, 0.0);
    if (!frame.IsIdentity()) return FindInFrame<IntrLine3Sphere3>(frame, m_line);
    const Vector3f diff = m_line.Origin - m_sphere.Center;
    const float a0 = diff.Dot(diff) - m_sphere.Radius * m_sphere.Radius;
    const float a1 = m_line.Direction.Dot(diff);
    // Relies on a unit direction: an origin 5 before the centre with radius 3 gives a0 = 16, a1 =
    // -5, discr = 9 and crossings at 2 and 8.
    const float discr = a1 * a1 - a0;
    if (discr < 0.0f) {
        m_quantity = 0;
        return false;
    }
    SetCrossings(m_line.Origin, m_line.Direction, a1, discr, !(discr >= 1e-6f));
    return true;
}

}  // namespace QOR
