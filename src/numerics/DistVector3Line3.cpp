/*
 * Projects a point onto a line and measures to the foot, directly or through a scale frame, and
 * answers for moving operands by projecting displaced copies.
 */
#include "numerics/DistVector3Line3.h"

#include "numerics/ScaleFrame.h"

namespace QOR {

DistVector3Line3::DistVector3Line3(const Vector3f& point, const Line3f& line)
    : m_point(point), m_line(line) {}

float DistVector3Line3::GetSquared() {
    float framedSqrDist = 0.0f;
    const ScaleFrame frame(m_point, ScaleFrame::Size(m_point, {m_line.Origin}));
    if (MeasureInFrame<DistVector3Line3>(frame, m_point, m_line, framedSqrDist,
                                         [&](const DistVector3Line3& framed, const ScaleFrame& f) {
                                             m_lineParameter = f.Out(framed.m_lineParameter);
                                         }))
        return framedSqrDist;
    const Vector3f diff = m_point - m_line.Origin;
    // Nothing divides by the squared length, so the direction must be a unit vector. For direction
    // (1, 0, 0) through the origin and point (3, 4, 0), the parameter is 3 and the squared
    // distance 16.
    m_lineParameter = m_line.Direction.Dot(diff);
    m_closestPoint0 = m_point;
    m_closestPoint1 = m_line.Origin + m_lineParameter * m_line.Direction;
    return (m_closestPoint1 - m_closestPoint0).SquaredLength();
}

float DistVector3Line3::MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                                     bool squared) {
    const Vector3f movedPoint = m_point + t * velocity0;
    // A translation leaves the direction as it is.
    const Line3f movedLine(m_line.Origin + t * velocity1, m_line.Direction);
    DistVector3Line3 moved(movedPoint, movedLine);
    return squared ? moved.GetSquared() : moved.Get();
}

}  // namespace QOR
