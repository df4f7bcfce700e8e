#include "numerics/IntrRay3Box3.h"

#include <cfloat>
#include <cmath>

namespace QOR {

bool IntrRay3Box3::Test() {
    const Vector3f& W = m_ray.Direction;
    const Vector3f D = m_ray.Origin - m_box.Center;
    for (int i = 0; i < 3; ++i) {
        const float DdA = D.Dot(m_box.Axis[i]);
        const float WdA = W.Dot(m_box.Axis[i]);
        if (std::fabs(DdA) > m_box.Extent[i] && DdA * WdA >= 0.0f) return false;
    }
    return CrossAxesOverlap(m_ray.Origin, W, RayBoxTolerance);
}

bool IntrRay3Box3::Find() {
    return DoClipping(0.0f, FLT_MAX, m_ray.Origin, m_ray.Direction, m_box, true, m_quantity,
                      m_point, m_intersectionType);
}

}  // namespace QOR
