// DistVector3Line3: distance between a point and a line, with the line parameter of the
// foot of the perpendicular (not clamped: the line has no ends).
#pragma once

#include "math/Line3.h"
#include "numerics/Distance.h"

namespace QOR {

class DistVector3Line3 : public Distance {
public:
    DistVector3Line3(const Vector3f& point, const Line3f& line);

    using Distance::GetSquared;
    float GetSquared() override;
    float GetSquared(float t, const Vector3f& velocity0, const Vector3f& velocity1) override {
        return MeasureMoved(t, velocity0, velocity1, true);
    }

    const Vector3f& GetPoint() const { return m_point; }
    const Line3f& GetLine() const { return m_line; }
    float GetLineParameter() const { return m_lineParameter; }

protected:
    float MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                       bool squared) override;

private:
    const Vector3f& m_point;
    const Line3f& m_line;
    float m_lineParameter = 0.0f;
};

}  // namespace QOR
