/*
 * Decides by the signs of a0 and a1 before using the discriminant, since roots behind the origin
 * do not count for a ray.
 */
#include "numerics/IntrRay3Sphere3.h"

#include <cmath>

namespace QOR {

bool IntrRay3Sphere3::Test() {
    const ScaleFrame frame = Frame(m_ray.Origin, 0.0);
    if (!frame.IsIdentity()) return TestInFrame<IntrRay3Sphere3>(frame, m_ray);
    const Vector3f diff = m_ray.Origin - m_sphere.Center;
    const float a0 = diff.Dot(diff) - m_sphere.Radius * m_sphere.Radius;
    if (a0 <= 0.0f) return true;  // the origin is inside or on the sphere
    const float a1 = m_ray.Direction.Dot(diff);
    if (a1 >= 0.0f) return false;  // outside and heading away
    // Both sides are positive here, and the comparison is discr >= 0 without the subtraction.
    return a1 * a1 >= a0;
}

bool IntrRay3Sphere3::Find() {
    const ScaleFrame frame = Frame(m_ray.Origin, 0.0);
    if (!frame.IsIdentity()) return FindInFrame<IntrRay3Sphere3>(frame, m_ray);
    const Vector3f diff = m_ray.Origin - m_sphere.Center;
    const float a0 = diff.Dot(diff) - m_sphere.Radius * m_sphere.Radius;
    const float a1 = m_ray.Direction.Dot(diff);
    // With a0 <= 0 the root is at least |a1|, so the exit parameter is not negative: a0 = -8 and
    // a1 = 1 give 3 - 1 = 2.
    if (a0 <= 0.0f) {
        // Inside or on the sphere: only the exit point.
        SetPoint(0, m_ray.Origin, m_ray.Direction, std::sqrt(a1 * a1 - a0) - a1);
        m_quantity = 1;
        return true;
    }

    const float discr = a1 * a1 - a0;
    // With a0 positive, real roots share a sign, and a1 >= 0 would put both behind the origin.
    if (a1 >= 0.0f || discr < 0.0f) {
        m_quantity = 0;
        return false;
    }
    SetCrossings(m_ray.Origin, m_ray.Direction, a1, discr, discr < 1e-6f);
    return true;
}

}  // namespace QOR
