// DistSegment3Triangle3: distance between a segment and a solid triangle, with the segment
// parameter and the barycentric coordinates of the two closest points: the line of the
// segment is measured first, and when its closest point lies beyond an end, that end.
#pragma once

#include "math/Segment3.h"
#include "math/Triangle3.h"
#include "numerics/Distance.h"

namespace QOR {

class DistSegment3Triangle3 : public Distance {
public:
    DistSegment3Triangle3(const Segment3f& segment, const Triangle3f& triangle);

    using Distance::GetSquared;
    float GetSquared() override;
    float GetSquared(float t, const Vector3f& velocity0, const Vector3f& velocity1) override {
        return MeasureMoved(t, velocity0, velocity1, true);
    }

    const Segment3f& GetSegment() const { return m_segment; }
    const Triangle3f& GetTriangle() const { return m_triangle; }
    float GetSegmentParameter() const { return m_segmentParameter; }
    float GetTriangleBary(int i) const { return m_triangleBary[i]; }

protected:
    float MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                       bool squared) override;

private:
    const Segment3f& m_segment;
    const Triangle3f& m_triangle;
    float m_segmentParameter = 0.0f;
    float m_triangleBary[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace QOR
