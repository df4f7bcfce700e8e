/*
 * Tries the cases in order: a line with no direction is handed to the point query, a line that
 * pierces the triangle returns 0 with the crossing, and anything else is settled by three
 * line-segment queries, one per edge. Each outcome fills the closest points, the line parameter
 * and the barycentric weights together, so the getters describe the same pair of points. As with
 * the segment query, a scaled frame gets the first chance to answer.
 */
#include "numerics/DistLine3Triangle3.h"

#include "numerics/DistLine3Segment3.h"
#include "numerics/DistVector3Triangle3.h"
#include "numerics/ScaleFrame.h"

#include <cfloat>
#include <cmath>

namespace QOR {

DistLine3Triangle3::DistLine3Triangle3(const Line3f& line, const Triangle3f& triangle)
    : m_line(line), m_triangle(triangle) {}

Segment3f DistLine3Triangle3::EdgeSegment(const Triangle3f& triangle, int i0, int i1) {
    const Vector3f origin = 0.5f * (triangle.V[i0] + triangle.V[i1]);
    Vector3f direction = triangle.V[i1] - triangle.V[i0];
    // Normalize shortens direction to unit length and returns the length it had, so this one call
    // supplies both values.
    const float extent = 0.5f * direction.Normalize();
    return Segment3f(origin, direction, extent);
}

float DistLine3Triangle3::EdgeWeight(const Segment3f& edge, float s) {
    // An edge of length 0 has no ratio, so it is treated as its midpoint. For extent 2 and s = 1
    // the ratio is 0.5 and V[i0] gets weight 0.25.
    const float ratio = edge.Extent > 0.0f ? s / edge.Extent : 0.0f;
    return 0.5f * (1.0f - ratio);
}

float DistLine3Triangle3::GetSquared() {
    float framedSqrDist = 0.0f;
    const ScaleFrame frame(m_line.Origin, ScaleFrame::Size(m_line.Origin, m_triangle));
    if (MeasureInFrame<DistLine3Triangle3>(
            frame, m_line, m_triangle, framedSqrDist,
            [&](const DistLine3Triangle3& framed, const ScaleFrame& f) {
                // The line parameter is a length and must be scaled back; barycentric weights are
                // ratios and carry over unchanged.
                m_lineParameter = f.Out(framed.m_lineParameter);
                for (int i = 0; i < 3; ++i) m_triangleBary[i] = framed.m_triangleBary[i];
            }))
        return framedSqrDist;
    const Vector3f& direction = m_line.Direction;
    // A line without a direction is its origin (the line of a segment of length 0, the
    // edge of a triangle that is a point): it is measured to the face, not to the edges.
    if (direction.SquaredLength() == 0.0f) {
        DistVector3Triangle3 pointQuery(m_line.Origin, m_triangle);
        const float sqrDist = pointQuery.GetSquared();
        m_lineParameter = 0.0f;
        m_closestPoint0 = m_line.Origin;
        m_closestPoint1 = pointQuery.GetClosestPoint1();
        for (int i = 0; i < 3; ++i) m_triangleBary[i] = pointQuery.GetTriangleBary(i);
        return sqrDist;
    }
    const Vector3f& v0 = m_triangle.V[0];
    const Vector3f edge0 = m_triangle.V[1] - v0;
    const Vector3f edge1 = m_triangle.V[2] - v0;
    Vector3f normal = edge0.Cross(edge1);
    normal.Normalize();

    // A triangle without area has a zero normal and fails this test just as a parallel line does,
    // so both go on to the edges.
    if (std::fabs(normal.Dot(direction)) > 1e-6f) {
        // The line crosses the triangle's plane: solve for the barycentric coordinates of
        // the crossing in the plane spanned by U and W, which complete the direction.
        const Vector3f diff = m_line.Origin - v0;
        Vector3f u, w;
        Vector3f::MakeOrthonormalBasis(u, w, direction);
        const float uEdge0 = u.Dot(edge0);
        const float uEdge1 = u.Dot(edge1);
        const float uDiff = u.Dot(diff);
        const float wEdge0 = w.Dot(edge0);
        const float wEdge1 = w.Dot(edge1);
        const float wDiff = w.Dot(diff);
        // Seen along the direction, the line shrinks to a point, which leaves two equations for b1
        // and b2 in the U and W components. This is the determinant that Cramer's rule divides by.
        const float denominator = uEdge0 * wEdge1 - uEdge1 * wEdge0;
        if (denominator != 0.0f) {
            const float k = 1.0f / denominator;
            const float b1 = (wEdge1 * uDiff - uEdge1 * wDiff) * k;
            const float b2 = (uEdge0 * wDiff - wEdge0 * uDiff) * k;
            const float b0 = 1.0f - b1 - b2;
            // Zero weights are accepted, so a line through an edge or a vertex counts as a
            // crossing.
            if (b0 >= 0.0f && b1 >= 0.0f && b2 >= 0.0f) {
                const float dDotEdge0 = direction.Dot(edge0);
                const float dDotEdge1 = direction.Dot(edge1);
                const float dDotDiff = direction.Dot(diff);
                // This projects the crossing, taken relative to the line's origin, onto the unit
                // direction. For edges along x and y from v0 = (0, 0, 0) and a line from (0.25,
                // 0.25, -5) along +z, b1 and b2 are 0.25, dDotDiff is -5 and the parameter is 5.
                m_lineParameter = b1 * dDotEdge0 + b2 * dDotEdge1 - dDotDiff;
                m_triangleBary[0] = b0;
                m_triangleBary[1] = b1;
                m_triangleBary[2] = b2;
                m_closestPoint0 = m_line.Origin + m_lineParameter * direction;
                m_closestPoint1 = v0 + b1 * edge0 + b2 * edge1;
                return 0.0f;
            }
        }
    }

    // With no crossing found, the triangle's closest point can be taken on its boundary, so the
    // edges are enough.
    float best = FLT_MAX;
    static constexpr int kEdges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    for (const auto& indices : kEdges) {
        const int i0 = indices[0];
        const int i1 = indices[1];
        const Segment3f edge = EdgeSegment(m_triangle, i0, i1);
        DistLine3Segment3 query(m_line, edge);
        const float sqrDist = query.GetSquared();
        // The strict comparison keeps the earlier edge on a tie, for instance when two edges meet
        // at the closest vertex.
        if (sqrDist < best) {
            best = sqrDist;
            m_closestPoint0 = query.GetClosestPoint0();
            m_closestPoint1 = query.GetClosestPoint1();
            m_lineParameter = query.GetLineParameter();
            const float weight = EdgeWeight(edge, query.GetSegmentParameter());
            m_triangleBary[i0] = weight;
            m_triangleBary[i1] = 1.0f - weight;
            // The vertex indices add up to 3, so this is the vertex opposite the edge: for edge 2,
            // 0 it is vertex 1. Clearing it removes a weight left by an earlier edge.
            m_triangleBary[3 - i0 - i1] = 0.0f;
        }
    }
    return best;
}

float DistLine3Triangle3::MeasureMoved(float t, const Vector3f& velocity0,
                                       const Vector3f& velocity1, bool squared) {
    const Line3f movedLine(m_line.Origin + t * velocity0, m_line.Direction);
    // One offset for all three vertices keeps the triangle's shape and orientation.
    const Vector3f offset = t * velocity1;
    const Triangle3f movedTriangle(m_triangle.V[0] + offset, m_triangle.V[1] + offset,
                                   m_triangle.V[2] + offset);
    DistLine3Triangle3 moved(movedLine, movedTriangle);
    return squared ? moved.GetSquared() : moved.Get();
}

}  // namespace QOR
