#include "numerics/DistSegment3Segment3.h"

#include "numerics/ScaleFrame.h"

#include <algorithm>
#include <cmath>

namespace QOR {

namespace {

// Clamp that tolerates a reversed range (a negative extent): it then answers lo.
float Clamp(float value, float lo, float hi) {
    if (!(value > lo)) return lo;
    return value < hi ? value : hi;
}

}  // namespace

DistSegment3Segment3::DistSegment3Segment3(const Segment3f& segment0, const Segment3f& segment1)
    : m_segment0(segment0), m_segment1(segment1) {}

// The squared distance of the points with parameters (s0, s1) is the quadratic
// Q = s0^2 + 2 a01 s0 s1 + s1^2 + 2 b0 s0 + 2 b1 s1 + c over the rectangle |s0| <= e0,
// |s1| <= e1. Its unconstrained minimum, scaled by det, decides the region: inside, or one
// of the four sides or four corners of the rectangle.
float DistSegment3Segment3::GetSquared() {
    float framedSqrDist = 0.0f;
    const Vector3f& origin = m_segment0.Origin;
    const ScaleFrame frame(origin, std::max(ScaleFrame::Size(origin, m_segment0),
                                            ScaleFrame::Size(origin, m_segment1)));
    if (MeasureInFrame<DistSegment3Segment3>(
            frame, m_segment0, m_segment1, framedSqrDist,
            [&](const DistSegment3Segment3& framed, const ScaleFrame& f) {
                m_segment0Parameter = f.Out(framed.m_segment0Parameter);
                m_segment1Parameter = f.Out(framed.m_segment1Parameter);
            }))
        return framedSqrDist;
    const Vector3f& d0 = m_segment0.Direction;
    const Vector3f& d1 = m_segment1.Direction;
    const float e0 = m_segment0.Extent;
    const float e1 = m_segment1.Extent;
    const Vector3f diff = m_segment0.Origin - m_segment1.Origin;
    const float a01 = -d0.Dot(d1);
    const float b0 = diff.Dot(d0);
    const float b1 = -diff.Dot(d1);
    const float c = diff.SquaredLength();
    const float det = std::fabs(1.0f - a01 * a01);
    float s0, s1, sqrDist;

    if (det >= 1e-6f) {
        s0 = a01 * b1 - b0;
        s1 = a01 * b0 - b1;
        const float extDet0 = e0 * det;
        const float extDet1 = e1 * det;
        const int out0 = s0 < -extDet0 ? -1 : (s0 > extDet0 ? 1 : 0);
        const int out1 = s1 < -extDet1 ? -1 : (s1 > extDet1 ? 1 : 0);

        if (out0 == 0 && out1 == 0) {
            const float invDet = 1.0f / det;
            s0 *= invDet;
            s1 *= invDet;
        } else if (out0 == 0) {
            s1 = static_cast<float>(out1) * e1;
            s0 = Clamp(-(a01 * s1 + b0), -e0, e0);
        } else if (out1 == 0) {
            s0 = static_cast<float>(out0) * e0;
            s1 = Clamp(-(a01 * s0 + b1), -e1, e1);
        } else {
            // A corner: the minimum lies on one of the two sides that meet there. Try the
            // side of s1's bound; when its optimum of s0 passes s0's bound on the violated
            // side, the minimum is on the side of s0's bound instead.
            s1 = static_cast<float>(out1) * e1;
            const float optimum0 = -(a01 * s1 + b0);
            if ((out0 > 0 && optimum0 > e0) || (out0 < 0 && optimum0 < -e0)) {
                s0 = static_cast<float>(out0) * e0;
                s1 = Clamp(-(a01 * s0 + b1), -e1, e1);
            } else {
                s0 = Clamp(optimum0, -e0, e0);
            }
        }
        sqrDist = s0 * (s0 + a01 * s1 + 2.0f * b0) + s1 * (a01 * s0 + s1 + 2.0f * b1) + c;
    } else {
        // Parallel: segment 1's direction is sign times segment 0's, and only the offset
        // lambda = s0 - sign s1 along the common direction matters. Averaging b0 and
        // -sign b1 (equal in exact arithmetic) makes the answer symmetric in the operands;
        // lambda is shared between the segments in proportion to their extents.
        const float sign = a01 > 0.0f ? -1.0f : 1.0f;
        const float b0Avg = 0.5f * (b0 - sign * b1);
        const float extentSum = e0 + e1;
        const float lambda = Clamp(-b0Avg, -extentSum, extentSum);
        // Two points with the same direction have no extent to share lambda out by.
        s1 = extentSum > 0.0f ? -sign * lambda * e1 / extentSum : 0.0f;
        s0 = lambda + sign * s1;
        sqrDist = lambda * (lambda + 2.0f * b0Avg) + c;
    }

    m_closestPoint0 = m_segment0.Origin + s0 * d0;
    m_closestPoint1 = m_segment1.Origin + s1 * d1;
    m_segment0Parameter = s0;
    m_segment1Parameter = s1;
    return std::fabs(sqrDist);
}

float DistSegment3Segment3::MeasureMoved(float t, const Vector3f& velocity0,
                                         const Vector3f& velocity1, bool squared) {
    const Segment3f moved0 = MovedSegment(m_segment0, t * velocity0);
    const Segment3f moved1 = MovedSegment(m_segment1, t * velocity1);
    DistSegment3Segment3 moved(moved0, moved1);
    return squared ? moved.GetSquared() : moved.Get();
}

}  // namespace QOR
