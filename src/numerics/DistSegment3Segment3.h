// DistSegment3Segment3: distance between two segments, with the parameters of the two
// closest points along them. Parallel segments that overlap have many closest pairs; the
// one chosen does not depend on the order of the operands.
#pragma once

#include "math/Segment3.h"
#include "numerics/Distance.h"

namespace QOR {

class DistSegment3Segment3 : public Distance {
public:
    DistSegment3Segment3(const Segment3f& segment0, const Segment3f& segment1);

    using Distance::GetSquared;
    float GetSquared() override;
    float GetSquared(float t, const Vector3f& velocity0, const Vector3f& velocity1) override {
        return MeasureMoved(t, velocity0, velocity1, true);
    }

    const Segment3f& GetSegment0() const { return m_segment0; }
    const Segment3f& GetSegment1() const { return m_segment1; }
    float GetSegment0Parameter() const { return m_segment0Parameter; }
    float GetSegment1Parameter() const { return m_segment1Parameter; }

protected:
    float MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                       bool squared) override;

private:
    const Segment3f& m_segment0;
    const Segment3f& m_segment1;
    float m_segment0Parameter = 0.0f;
    float m_segment1Parameter = 0.0f;
};

}  // namespace QOR
