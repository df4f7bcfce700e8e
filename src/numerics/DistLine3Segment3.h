// DistLine3Segment3: distance between a line and a segment, with the parameters of the two
// closest points (the segment's clamped to its extent). A segment parallel to the line is
// measured from its centre.
#pragma once

#include "math/Line3.h"
#include "math/Segment3.h"
#include "numerics/Distance.h"

namespace QOR {

class DistLine3Segment3 : public Distance {
public:
    DistLine3Segment3(const Line3f& line, const Segment3f& segment);

    using Distance::GetSquared;
    float GetSquared() override;
    float GetSquared(float t, const Vector3f& velocity0, const Vector3f& velocity1) override {
        return MeasureMoved(t, velocity0, velocity1, true);
    }

    const Line3f& GetLine() const { return m_line; }
    const Segment3f& GetSegment() const { return m_segment; }
    float GetLineParameter() const { return m_lineParameter; }
    float GetSegmentParameter() const { return m_segmentParameter; }

protected:
    float MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                       bool squared) override;

private:
    const Line3f& m_line;
    const Segment3f& m_segment;
    float m_lineParameter = 0.0f;
    float m_segmentParameter = 0.0f;
};

}  // namespace QOR
