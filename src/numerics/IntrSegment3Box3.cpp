/*
 * Clips the segment's parameter interval against an oriented box; Test may then fall back on a
 * looser separating-axis check.
 */
#include "numerics/IntrSegment3Box3.h"

#include <cmath>

namespace QOR {

bool IntrSegment3Box3::Test() {
    const float e = m_segment.Extent;
    if (Meets(m_segment.Origin, m_segment.Direction, -e, e)) return true;
    if (!SegmentBoxTolerance) return false;
    // The loosened separating-axis test.
    const Vector3f& W = m_segment.Direction;
    const Vector3f D = m_segment.Origin - m_box.Center;
    for (int i = 0; i < 3; ++i) {
        // The segment's half-length projects to e * |W . Axis[i]|; a centre offset beyond both
        // half-widths separates the two.
        if (std::fabs(D.Dot(m_box.Axis[i])) > m_box.Extent[i] + e * std::fabs(W.Dot(m_box.Axis[i])))
            return false;
    }
    return LooseCrossAxesOverlap(m_segment.Origin, W);
}

bool IntrSegment3Box3::Find() {
    return DoClipping(-m_segment.Extent, m_segment.Extent, m_segment.Origin, m_segment.Direction,
                      m_box, m_solid, m_quantity, m_point, m_intersectionType);
}

}  // namespace QOR
