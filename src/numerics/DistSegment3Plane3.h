// DistSegment3Plane3: distance between a segment and a plane, 0 when the segment reaches
// the plane, with the closest points (the common point where it crosses).
#pragma once

#include "math/Plane3.h"
#include "math/Segment3.h"
#include "numerics/Distance.h"

namespace QOR {

class DistSegment3Plane3 : public Distance {
public:
    // Also fixes the plane point: (c/N.x, 0, 0), else (0, c/N.y, 0), else (0, 0, c/N.z),
    // taking the first component of the normal above 1e-6 in magnitude; the origin for a
    // zero normal.
    DistSegment3Plane3(const Segment3f& segment, const Plane3f& plane);

    using Distance::GetSquared;
    float GetSquared() override;
    float GetSquared(float t, const Vector3f& velocity0, const Vector3f& velocity1) override {
        return MeasureMoved(t, velocity0, velocity1, true);
    }

    const Segment3f& GetSegment() const { return m_segment; }
    const Plane3f& GetPlane() const { return m_plane; }
    const Vector3f& GetPlanePoint() const { return m_planePoint; }

protected:
    float MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                       bool squared) override;

private:
    const Segment3f& m_segment;
    const Plane3f& m_plane;
    Vector3f m_planePoint;
};

}  // namespace QOR
