/*
 * Finds the closest points by solving for the unconstrained minimum and, if that falls beyond the
 * segment, clamping to an end and solving again for the line. The measurement is first offered to
 * a scaled frame, and the direct solution runs only when that declines. Both paths leave the two
 * parameters in the members for the getters.
 */
#include "numerics/DistLine3Segment3.h"

#include "numerics/ScaleFrame.h"

#include <cmath>

namespace QOR {

DistLine3Segment3::DistLine3Segment3(const Line3f& line, const Segment3f& segment)
    : m_line(line), m_segment(segment) {}

// Minimises the quadratic in (s0, s1) of the squared distance between the line point
// O0 + s0 D0 and the segment point O1 + s1 D1, with |s1| <= extent.
float DistLine3Segment3::GetSquared() {
    float framedSqrDist = 0.0f;
    const ScaleFrame frame(m_line.Origin, ScaleFrame::Size(m_line.Origin, m_segment));
    if (MeasureInFrame<DistLine3Segment3>(
            frame, m_line, m_segment, framedSqrDist,
            [&](const DistLine3Segment3& framed, const ScaleFrame& f) {
                // Both parameters are lengths along unit directions, so they have to be converted
                // back from the frame's scale.
                m_lineParameter = f.Out(framed.m_lineParameter);
                m_segmentParameter = f.Out(framed.m_segmentParameter);
            }))
        return framedSqrDist;
    const Vector3f diff = m_line.Origin - m_segment.Origin;
    const float a01 = -m_line.Direction.Dot(m_segment.Direction);
    const float b0 = diff.Dot(m_line.Direction);
    const float c = diff.SquaredLength();
    const float det = std::fabs(1.0f - a01 * a01);
    float s0, s1, sqrDist;

    if (det >= 1e-6f) {
        const float b1 = -diff.Dot(m_segment.Direction);
        s1 = a01 * b0 - b1;
        const float extDet = m_segment.Extent * det;
        // s1 is still multiplied by det here, so it is compared with the scaled extent and divided
        // only when it is kept.
        if (s1 >= -extDet && s1 <= extDet) {
            const float invDet = 1.0f / det;
            s0 = (a01 * b1 - b0) * invDet;
            s1 *= invDet;
            sqrDist = s0 * (s0 + a01 * s1 + 2.0f * b0) + s1 * (a01 * s0 + s1 + 2.0f * b1) + c;
        } else {
            // The squared distance is convex, so the minimum lies at the end nearer the free
            // solution. With a01 = 0, b0 = -3, b1 = 2, c = 14 and extent 1, the free s1 is -2; it
            // becomes -1, s0 becomes 3 and the result is 2.
            s1 = s1 > extDet ? m_segment.Extent : -m_segment.Extent;
            s0 = -(a01 * s1 + b0);
            sqrDist = -s0 * s0 + s1 * (s1 + 2.0f * b1) + c;
        }
    } else {
        s1 = 0.0f;
        s0 = -b0;
        sqrDist = b0 * s0 + c;
    }

    m_closestPoint0 = m_line.Origin + s0 * m_line.Direction;
    m_closestPoint1 = m_segment.Origin + s1 * m_segment.Direction;
    m_lineParameter = s0;
    m_segmentParameter = s1;
    // Rounding can leave a tiny negative value when the two nearly touch.
    return std::fabs(sqrDist);
}

float DistLine3Segment3::MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                                      bool squared) {
    // Translation leaves the direction unchanged. The moved shapes are named locals because the
    // query keeps references to them.
    const Line3f movedLine(m_line.Origin + t * velocity0, m_line.Direction);
    const Segment3f movedSegment = MovedSegment(m_segment, t * velocity1);
    DistLine3Segment3 moved(movedLine, movedSegment);
    return squared ? moved.GetSquared() : moved.Get();
}

}  // namespace QOR
