#include "numerics/IntrRay3Box3.h"

#include <cfloat>
#include <cmath>

namespace QOR {

bool IntrRay3Box3::Test() {
    if (Meets(m_ray.Origin, m_ray.Direction, 0.0f, FLT_MAX)) return true;
    if (!RayBoxTolerance) return false;
    // The loosened separating-axis test: a face axis separates when the origin lies outside
    // that slab and the ray does not head back into it.
    const Vector3f& W = m_ray.Direction;
    const Vector3f D = m_ray.Origin - m_box.Center;
    for (int i = 0; i < 3; ++i) {
        const float DdA = D.Dot(m_box.Axis[i]);
        const float WdA = W.Dot(m_box.Axis[i]);
        if (std::fabs(DdA) > m_box.Extent[i] && DdA * WdA >= 0.0f) return false;
    }
    return LooseCrossAxesOverlap(m_ray.Origin, W);
}

bool IntrRay3Box3::Find() {
    return DoClipping(0.0f, FLT_MAX, m_ray.Origin, m_ray.Direction, m_box, true, m_quantity,
                      m_point, m_intersectionType);
}

}  // namespace QOR
