#include "numerics/IntrRay3Triangle3.h"

namespace QOR
{

namespace
{

// The shared part of Test and Find: the scaled barycentric coordinates q1, q2 of the hit,
// their sum's bound dn (the scaled normal's component along the direction, made positive)
// and the sign that made it positive.
struct Hit
{
    Vector3f diff;
    Vector3f normal;
    float sign;
    float dn;
    float q1;
    float q2;
};

bool Locate(const Ray3f& ray, const Triangle3f& triangle, Hit& hit)
{
    hit.diff = ray.Origin - triangle.V[0];
    const Vector3f edge1 = triangle.V[1] - triangle.V[0];
    const Vector3f edge2 = triangle.V[2] - triangle.V[0];
    hit.normal = edge1.Cross(edge2);

    hit.dn = ray.Direction.Dot(hit.normal);
    if (hit.dn > 1e-6f)
    {
        hit.sign = 1.0f;
    }
    else if (hit.dn < -1e-6f)
    {
        hit.sign = -1.0f;
        hit.dn = -hit.dn;
    }
    else
    {
        // Parallel to the plane, or a degenerate triangle.
        return false;
    }

    hit.q1 = hit.sign * ray.Direction.Dot(hit.diff.Cross(edge2));
    if (hit.q1 < 0.0f)
        return false;
    hit.q2 = hit.sign * ray.Direction.Dot(edge1.Cross(hit.diff));
    if (hit.q2 < 0.0f)
        return false;
    return hit.q1 + hit.q2 <= hit.dn;
}

}  // namespace

bool IntrRay3Triangle3::Test()
{
    Hit hit;
    return Locate(m_ray, m_triangle, hit);
}

bool IntrRay3Triangle3::Find()
{
    Hit hit;
    if (!Locate(m_ray, m_triangle, hit))
        return false;
    const float inv = 1.0f / hit.dn;
    m_lineParameter = -hit.sign * hit.diff.Dot(hit.normal) * inv;
    m_triangleBary1 = hit.q1 * inv;
    m_triangleBary2 = hit.q2 * inv;
    m_triangleBary0 = 1.0f - m_triangleBary1 - m_triangleBary2;
    return true;
}

}  // namespace QOR
