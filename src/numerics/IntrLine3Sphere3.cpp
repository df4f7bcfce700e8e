#include "numerics/IntrLine3Sphere3.h"

#include <cmath>

namespace QOR
{

bool IntrLine3Sphere3::Test()
{
    const Vector3f diff = m_line.Origin - m_sphere.Center;
    const float a0 = diff.Dot(diff) - m_sphere.Radius * m_sphere.Radius;
    const float a1 = m_line.Direction.Dot(diff);
    const float discr = a1 * a1 - a0;
    return discr >= 0.0f;
}

bool IntrLine3Sphere3::Find()
{
    const Vector3f diff = m_line.Origin - m_sphere.Center;
    const float a0 = diff.Dot(diff) - m_sphere.Radius * m_sphere.Radius;
    const float a1 = m_line.Direction.Dot(diff);
    const float discr = a1 * a1 - a0;
    if (discr < 0.0f)
    {
        m_quantity = 0;
        return false;
    }
    if (discr >= 1e-6f)
    {
        const float root = std::sqrt(discr);
        m_lineParameter[0] = -a1 - root;
        m_lineParameter[1] = -a1 + root;
        m_point[0] = m_line.Origin + m_lineParameter[0] * m_line.Direction;
        m_point[1] = m_line.Origin + m_lineParameter[1] * m_line.Direction;
        m_quantity = 2;
    }
    else
    {
        m_lineParameter[0] = -a1;
        m_point[0] = m_line.Origin + m_lineParameter[0] * m_line.Direction;
        m_quantity = 1;
    }
    return true;
}

}  // namespace QOR
