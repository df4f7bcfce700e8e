#include "numerics/IntrRay3Triangle3.h"

#include "numerics/ScaleFrame.h"

#include <cfloat>
#include <cmath>

namespace QOR {

namespace {

// The shared part of Test and Find: the scaled barycentric coordinates q1, q2 of the hit,
// their sum's bound dn (the scaled normal's component along the direction, made positive)
// and the sign that made it positive.
struct Hit {
    Vector3f diff;
    Vector3f normal;
    float sign = 1.0f;
    float dn = 0.0f;
    float q1 = 0.0f;
    float q2 = 0.0f;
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

// The scaled coordinates grow with the square of the triangle's size and the line
// parameter's numerator with its cube: beyond about 1e12 they overflow (one sum tells, NaN
// included), and such a pair is located again in a frame (see ScaleFrame).
inline bool Overflowed(const Hit& hit) {
    return !(hit.dn + std::fabs(hit.q1) + std::fabs(hit.q2) <= FLT_MAX);
}

}  // namespace

bool IntrRay3Triangle3::Test() {
    Hit hit;
    const bool found = Locate(m_ray, m_triangle, hit);
    if (Overflowed(hit) && !m_inFrame) [[unlikely]]
        return FindInFrame(false);
    return found;
}

bool IntrRay3Triangle3::Find() {
    Hit hit;
    const bool found = Locate(m_ray, m_triangle, hit);
    if (Overflowed(hit) && !m_inFrame) [[unlikely]]
        return FindInFrame(true);
    if (!found) return false;
    const float numerator = hit.diff.Dot(hit.normal);
    if (!(std::fabs(numerator) <= FLT_MAX) && !m_inFrame) [[unlikely]]
        return FindInFrame(true);
    const float inv = 1.0f / hit.dn;
    m_lineParameter = -hit.sign * numerator * inv;
    m_triangleBary1 = hit.q1 * inv;
    m_triangleBary2 = hit.q2 * inv;
    m_triangleBary0 = 1.0f - m_triangleBary1 - m_triangleBary2;
    return true;
}

bool IntrRay3Triangle3::FindInFrame(bool results) {
    const ScaleFrame frame(m_ray.Origin, ScaleFrame::Size(m_ray.Origin, m_triangle));
    const Ray3f ray = frame.In(m_ray);
    const Triangle3f triangle = frame.In(m_triangle);
    IntrRay3Triangle3 framed(ray, triangle);
    framed.m_inFrame = true;  // framed once is enough: its size is about 1
    if (!results) return framed.Test();
    if (!framed.Find()) return false;
    m_lineParameter = frame.Out(framed.m_lineParameter);
    m_triangleBary0 = framed.m_triangleBary0;
    m_triangleBary1 = framed.m_triangleBary1;
    m_triangleBary2 = framed.m_triangleBary2;
    return true;
}

}  // namespace QOR
