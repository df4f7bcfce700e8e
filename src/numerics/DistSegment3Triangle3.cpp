/*
 * Measures a segment against a triangle by chaining two simpler queries and keeping the points,
 * parameter and weights of whichever one decides. GetSquared first offers the pair to
 * MeasureInFrame and works on the coordinates as given only when that answers false. Until
 * GetSquared has run, the stored parameter and weights are zero. MeasureMoved displaces copies of
 * both shapes and asks a second query object.
 */
#include "numerics/DistSegment3Triangle3.h"

#include "math/Line3.h"
#include "numerics/DistLine3Triangle3.h"
#include "numerics/DistVector3Triangle3.h"
#include "numerics/ScaleFrame.h"

#include <algorithm>

namespace QOR {

DistSegment3Triangle3::DistSegment3Triangle3(const Segment3f& segment, const Triangle3f& triangle)
    : m_segment(segment), m_triangle(triangle) {}

float DistSegment3Triangle3::GetSquared() {
    float framedSqrDist = 0.0f;
    const Vector3f& origin = m_segment.Origin;
    const ScaleFrame frame(origin, std::max(ScaleFrame::Size(origin, m_segment),
                                            ScaleFrame::Size(origin, m_triangle)));
    if (MeasureInFrame<DistSegment3Triangle3>(
            frame, m_segment, m_triangle, framedSqrDist,
            [&](const DistSegment3Triangle3& framed, const ScaleFrame& f) {
                // The parameter is a length along the segment, so f.Out brings it out of the
                // frame; the barycentric weights are ratios and are copied unchanged.
                m_segmentParameter = f.Out(framed.m_segmentParameter);
                for (int i = 0; i < 3; ++i) m_triangleBary[i] = framed.m_triangleBary[i];
            }))
        return framedSqrDist;
    const Line3f line(m_segment.Origin, m_segment.Direction);
    DistLine3Triangle3 lineQuery(line, m_triangle);
    const float sqrDist = lineQuery.GetSquared();
    const float parameter = lineQuery.GetLineParameter();
    const float extent = m_segment.Extent;
    m_segmentParameter = parameter;

    if (parameter >= -extent && parameter <= extent) {
        m_closestPoint0 = lineQuery.GetClosestPoint0();
        m_closestPoint1 = lineQuery.GetClosestPoint1();
        for (int i = 0; i < 3; ++i) m_triangleBary[i] = lineQuery.GetTriangleBary(i);
        return sqrDist;
    }

    // Beyond an end (a NaN parameter counts as beyond the negative end).
    const bool positive = parameter > extent;
    // The distance to a convex triangle is a convex function of the line parameter, so past an end
    // the nearest segment point is that end: extent 2 and line parameter 3.5 give segment
    // parameter 2.
    m_closestPoint0 = positive ? PositiveEnd(m_segment) : NegativeEnd(m_segment);
    m_segmentParameter = positive ? extent : -extent;
    DistVector3Triangle3 pointQuery(m_closestPoint0, m_triangle);
    const float endSqrDist = pointQuery.GetSquared();
    m_closestPoint1 = pointQuery.GetClosestPoint1();
    for (int i = 0; i < 3; ++i) m_triangleBary[i] = pointQuery.GetTriangleBary(i);
    return endSqrDist;
}

float DistSegment3Triangle3::MeasureMoved(float t, const Vector3f& velocity0,
                                          const Vector3f& velocity1, bool squared) {
    const Segment3f movedSegment = MovedSegment(m_segment, t * velocity0);
    const Vector3f offset = t * velocity1;
    const Triangle3f movedTriangle(m_triangle.V[0] + offset, m_triangle.V[1] + offset,
                                   m_triangle.V[2] + offset);
    // The points and weights land in this temporary, so those of the present query are left as
    // they were.
    DistSegment3Triangle3 moved(movedSegment, movedTriangle);
    return squared ? moved.GetSquared() : moved.Get();
}

}  // namespace QOR
