// IntrRay3Sphere3: a ray against a sphere's surface.
//
// A ray that starts inside or on the sphere always meets it, once, where it leaves. A ray
// that starts outside meets it when it heads towards the centre and its line crosses the
// sphere: twice, or once when tangent within a discriminant of 1e-6. The static queries
// leave the intersection type alone.
#pragma once

#include "math/Ray3.h"
#include "math/Sphere3.h"
#include "numerics/Intersector.h"

namespace QOR
{

class IntrRay3Sphere3 : public Intersector
{
public:
    IntrRay3Sphere3(const Ray3f& ray, const Sphere3f& sphere) : m_ray(ray), m_sphere(sphere) {}

    const Ray3f& GetRay() const { return m_ray; }
    const Sphere3f& GetSphere() const { return m_sphere; }

    using Intersector::Find;
    using Intersector::Test;
    bool Test() override;
    bool Find() override;

    // Valid after Find: the number of points (0 to 2), the points and their ray
    // parameters.
    int GetQuantity() const { return m_quantity; }
    const Vector3f& GetPoint(int i) const { return m_point[i]; }
    float GetRayParameter(int i) const { return m_rayParameter[i]; }

private:
    const Ray3f& m_ray;
    const Sphere3f& m_sphere;
    int m_quantity = 0;
    Vector3f m_point[2];
    float m_rayParameter[2] = {0.0f, 0.0f};
};

}  // namespace QOR
