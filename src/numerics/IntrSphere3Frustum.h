// IntrSphere3Frustum: whether a sphere meets a solid view frustum; the culler's test of
// sphere bounds against a perspective camera. The sphere meets the frustum when its radius
// is at least the distance from its centre to the frustum (touching counts).
#pragma once

#include "math/Sphere3.h"
#include "numerics/Frustum3.h"
#include "numerics/Intersector.h"

namespace QOR {

class IntrSphere3Frustum : public Intersector {
public:
    IntrSphere3Frustum(const Sphere3f& sphere, const Frustum3& frustum)
        : m_sphere(sphere), m_frustum(frustum) {}

    const Sphere3f& GetSphere() const { return m_sphere; }
    const Frustum3& GetFrustum() const { return m_frustum; }

    using Intersector::Find;
    using Intersector::Test;
    bool Test() override;

private:
    const Sphere3f& m_sphere;
    const Frustum3& m_frustum;
};

}  // namespace QOR
