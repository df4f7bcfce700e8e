#include "numerics/IntrRay3Triangle3.h"

#include <cmath>

namespace QOR {

namespace {

// The shared part of Test and Find: the scaled barycentric coordinates q1, q2 of the hit,
// their sum's bound dn (the scaled normal's component along the direction, made positive)
// and the sign that made it positive.
struct Hit {
    Vector3f diff;
    Vector3f normal;
    float sign;
    float dn;
    float q1;
    float q2;
};

// The tests are written without branches on the signs: the winding a ray meets is as
// likely one way as the other, so those branches would be mispredicted half the time.
// Every value is computed as the branching form would compute it.
inline bool Locate(const Ray3f& ray, const Triangle3f& triangle, Hit& hit) {
    hit.diff = ray.Origin - triangle.V[0];
    const Vector3f edge1 = triangle.V[1] - triangle.V[0];
    const Vector3f edge2 = triangle.V[2] - triangle.V[0];
    hit.normal = edge1.Cross(edge2);

    const float dn = ray.Direction.Dot(hit.normal);
    // |dn| <= 1e-6 (or NaN): parallel to the plane, or a degenerate triangle.
    hit.dn = std::fabs(dn);
    if (!(hit.dn > 1e-6f)) return false;
    hit.sign = dn > 0.0f ? 1.0f : -1.0f;

    hit.q1 = hit.sign * ray.Direction.Dot(hit.diff.Cross(edge2));
    hit.q2 = hit.sign * ray.Direction.Dot(edge1.Cross(hit.diff));
    return !(hit.q1 < 0.0f) & !(hit.q2 < 0.0f) & (hit.q1 + hit.q2 <= hit.dn);
}

}  // namespace

bool IntrRay3Triangle3::Test() {
    Hit hit;
    return Locate(m_ray, m_triangle, hit);
}

bool IntrRay3Triangle3::Find() {
    Hit hit;
    if (!Locate(m_ray, m_triangle, hit)) return false;
    const float inv = 1.0f / hit.dn;
    m_lineParameter = -hit.sign * hit.diff.Dot(hit.normal) * inv;
    m_triangleBary1 = hit.q1 * inv;
    m_triangleBary2 = hit.q2 * inv;
    m_triangleBary0 = 1.0f - m_triangleBary1 - m_triangleBary2;
    return true;
}

}  // namespace QOR
