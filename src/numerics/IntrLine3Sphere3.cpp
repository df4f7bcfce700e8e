#include "numerics/IntrLine3Sphere3.h"

namespace QOR {

bool IntrLine3Sphere3::Test() {
    const ScaleFrame frame = Frame(m_line.Origin, 0.0);
    if (!frame.IsIdentity()) {
        const Line3f line = frame.In(m_line);
        const Sphere3f sphere = frame.In(m_sphere);
        return IntrLine3Sphere3(line, sphere).Test();
    }
    const Vector3f diff = m_line.Origin - m_sphere.Center;
    const float a0 = diff.Dot(diff) - m_sphere.Radius * m_sphere.Radius;
    const float a1 = m_line.Direction.Dot(diff);
    const float discr = a1 * a1 - a0;
    return discr >= 0.0f;
}

bool IntrLine3Sphere3::Find() {
    const ScaleFrame frame = Frame(m_line.Origin, 0.0);
    if (!frame.IsIdentity()) {
        const Line3f line = frame.In(m_line);
        const Sphere3f sphere = frame.In(m_sphere);
        IntrLine3Sphere3 framed(line, sphere);
        return TakeBack(framed, framed.Find(), frame);
    }
    const Vector3f diff = m_line.Origin - m_sphere.Center;
    const float a0 = diff.Dot(diff) - m_sphere.Radius * m_sphere.Radius;
    const float a1 = m_line.Direction.Dot(diff);
    const float discr = a1 * a1 - a0;
    if (discr < 0.0f) {
        m_quantity = 0;
        return false;
    }
    SetCrossings(m_line.Origin, m_line.Direction, a1, discr, !(discr >= 1e-6f));
    return true;
}

}  // namespace QOR
