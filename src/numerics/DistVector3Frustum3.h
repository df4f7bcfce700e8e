// DistVector3Frustum3: distance between a point and a solid view frustum (0 inside), with
// the nearest point of the frustum. The culler compares a bounding sphere's radius with
// this distance.
#pragma once

#include "numerics/Distance.h"
#include "numerics/Frustum3.h"

namespace QOR {

class DistVector3Frustum3 : public Distance {
public:
    DistVector3Frustum3(const Vector3f& point, const Frustum3& frustum);

    using Distance::GetSquared;
    float GetSquared() override;
    float GetSquared(float t, const Vector3f& velocity0, const Vector3f& velocity1) override {
        return MeasureMoved(t, velocity0, velocity1, true);
    }

    const Vector3f& GetPoint() const { return m_point; }
    const Frustum3& GetFrustum() const { return m_frustum; }

protected:
    float MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                       bool squared) override;

private:
    const Vector3f& m_point;
    const Frustum3& m_frustum;
};

}  // namespace QOR
