// IntrRay3Sphere3: a ray against a sphere's surface.
//
// A ray that starts inside or on the sphere always meets it, once, where it leaves. A ray
// that starts outside meets it when it heads towards the centre and its line crosses the
// sphere: twice, or once when tangent within a discriminant of 1e-6. The static queries
// leave the intersection type alone.
#pragma once

#include "math/Ray3.h"
#include "numerics/IntrLinearSphere3.h"

namespace QOR {

class IntrRay3Sphere3 : public IntrLinearSphere3 {
public:
    IntrRay3Sphere3(const Ray3f& ray, const Sphere3f& sphere)
        : IntrLinearSphere3(sphere), m_ray(ray) {}

    const Ray3f& GetRay() const { return m_ray; }

    using Intersector::Find;
    using Intersector::Test;
    bool Test() override;
    bool Find() override;

    // Valid after Find: the ray parameters of the points.
    float GetRayParameter(int i) const { return m_parameter[i]; }

private:
    const Ray3f& m_ray;
};

}  // namespace QOR
