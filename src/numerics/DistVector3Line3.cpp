#include "numerics/DistVector3Line3.h"

namespace QOR {

DistVector3Line3::DistVector3Line3(const Vector3f& point, const Line3f& line)
    : m_point(point), m_line(line) {}

float DistVector3Line3::GetSquared() {
    const Vector3f diff = m_point - m_line.Origin;
    m_lineParameter = m_line.Direction.Dot(diff);
    m_closestPoint0 = m_point;
    m_closestPoint1 = m_line.Origin + m_lineParameter * m_line.Direction;
    return (m_closestPoint1 - m_closestPoint0).SquaredLength();
}

float DistVector3Line3::GetSquared(float t, const Vector3f& velocity0, const Vector3f& velocity1) {
    const Vector3f movedPoint = m_point + t * velocity0;
    const Line3f movedLine(m_line.Origin + t * velocity1, m_line.Direction);
    return DistVector3Line3(movedPoint, movedLine).GetSquared();
}

}  // namespace QOR
