/*
 * Tests a sphere against a frustum through the distance from its centre.
 */
#include "numerics/IntrSphere3Frustum.h"

#include "numerics/DistVector3Frustum3.h"

namespace QOR {

bool IntrSphere3Frustum::Test() {
    DistVector3Frustum3 distance(m_sphere.Center, m_frustum);
    return m_sphere.Radius >= distance.Get();
}

}  // namespace QOR
