// IntrRay3Box3: a ray against a solid oriented box.
//
// Find clips [0, FLT_MAX]; Test answers whether that leaves anything of the box, or, under
// IntrLinearBox3::RayBoxTolerance, whether the loosened separating-axis test accepts the
// ray.
#pragma once

#include "math/Ray3.h"
#include "numerics/IntrLinearBox3.h"

namespace QOR {

class IntrRay3Box3 : public IntrLinearBox3 {
public:
    IntrRay3Box3(const Ray3f& ray, const Box3f& box) : IntrLinearBox3(box), m_ray(ray) {}

    const Ray3f& GetRay() const { return m_ray; }
    const Box3f& GetBox() const { return m_box; }

    using Intersector::Find;
    using Intersector::Test;
    bool Test() override;
    bool Find() override;

private:
    const Ray3f& m_ray;
};

}  // namespace QOR
