/*
 * Compares the signed distances of the segment's two ends from the plane: if they lie on the same
 * side the nearer end is projected, otherwise the crossing point serves as both closest points.
 * The constructor derives a point on the plane, which the end distances are measured from and
 * which a moving plane carries along. A scaled frame is tried before the direct computation.
 */
#include "numerics/DistSegment3Plane3.h"

#include "numerics/ScaleFrame.h"

#include <cmath>

namespace QOR {

DistSegment3Plane3::DistSegment3Plane3(const Segment3f& segment, const Plane3f& plane)
    : m_segment(segment), m_plane(plane) {
    const Vector3f& normal = plane.Normal;
    const float c = plane.Constant;
    // Dividing by a component that is not tiny keeps the point from landing far away. Normal (0,
    // 1, 0) with constant 3 gives (0, 3, 0); a zero normal falls back to the origin.
    if (std::fabs(normal.x) > 1e-6f)
        m_planePoint = Vector3f(c / normal.x, 0.0f, 0.0f);
    else if (std::fabs(normal.y) > 1e-6f)
        m_planePoint = Vector3f(0.0f, c / normal.y, 0.0f);
    else if (normal.z != 0.0f)
        m_planePoint = Vector3f(0.0f, 0.0f, c / normal.z);
    else
        m_planePoint = Vector3f(0.0f, 0.0f, 0.0f);
}

float DistSegment3Plane3::GetSquared() {
    float framedSqrDist = 0.0f;
    const Vector3f& origin = m_segment.Origin;
    // The height above the plane goes into the frame's size next to the extent, so a short segment
    // far from the plane is still scaled by that distance.
    const float height = m_plane.Normal.Dot(origin) - m_plane.Constant;
    const ScaleFrame frame(origin, ScaleFrame::Size(origin, {}, {m_segment.Extent, height}));
    // The callback is empty because this query has no parameters of its own to convert back.
    if (MeasureInFrame<DistSegment3Plane3>(frame, m_segment, m_plane, framedSqrDist,
                                           [](const DistSegment3Plane3&, const ScaleFrame&) {}))
        return framedSqrDist;
    const Vector3f& normal = m_plane.Normal;
    const Vector3f end0 = NegativeEnd(m_segment);
    const Vector3f end1 = PositiveEnd(m_segment);
    const float d0 = normal.Dot(end0 - m_planePoint);
    const float d1 = normal.Dot(end1 - m_planePoint);

    if (d0 * d1 >= 0.0f) {
        // Both ends on one side (or one on the plane): the nearer end, the positive one on
        // a tie.
        const bool useEnd0 = std::fabs(d1) > std::fabs(d0);
        const Vector3f& end = useEnd0 ? end0 : end1;
        const float d = useEnd0 ? d0 : d1;
        if (d != 0.0f) {
            m_closestPoint0 = end;
            // Stepping back by the signed distance lands on the plane, given a unit normal.
            m_closestPoint1 = end - d * normal;
            return d * d;
        }
    }

    // The segment reaches the plane. A segment lying in it (no crossing direction) is met
    // at its origin; the crossing is kept on the segment against rounding.
    const float normalDotDirection = normal.Dot(m_segment.Direction);
    float s = 0.0f;
    if (normalDotDirection != 0.0f) {
        s = (m_plane.Constant - normal.Dot(m_segment.Origin)) / normalDotDirection;
        // The absolute value keeps the lower bound at or below the upper one even for a negative
        // extent.
        const float e = std::fabs(m_segment.Extent);
        s = s < -e ? -e : (s > e ? e : s);
    }
    m_closestPoint0 = m_segment.Origin + s * m_segment.Direction;
    m_closestPoint1 = m_closestPoint0;
    return 0.0f;
}

float DistSegment3Plane3::MeasureMoved(float t, const Vector3f& velocity0,
                                       const Vector3f& velocity1, bool squared) {
    const Segment3f movedSegment = MovedSegment(m_segment, t * velocity0);
    // The constant is rebuilt from the moved point, so only motion along the normal changes it.
    // With normal (0, 0, 1), constant 3, t = 2 and velocity (5, 0, 1) it becomes 5.
    const Plane3f movedPlane(m_plane.Normal, m_plane.Normal.Dot(m_planePoint + t * velocity1));
    DistSegment3Plane3 moved(movedSegment, movedPlane);
    return squared ? moved.GetSquared() : moved.Get();
}

}  // namespace QOR
