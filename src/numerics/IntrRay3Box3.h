// IntrRay3Box3: a ray against a solid oriented box.
//
// Test is the separating-axis test; a face axis separates when the origin lies outside
// that slab and the ray does not head back into it. The last cross axis obeys
// IntrLinearBox3::RayBoxTolerance. Find clips [0, FLT_MAX].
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
