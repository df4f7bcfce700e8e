#include "numerics/DistVector3Triangle3.h"

#include <cfloat>
#include <cmath>

namespace QOR
{

DistVector3Triangle3::DistVector3Triangle3(const Vector3f& point, const Triangle3f& triangle)
    : m_point(point), m_triangle(triangle)
{
}

float DistVector3Triangle3::GetSquared()
{
    const Vector3f& v0 = m_triangle.V[0];
    const Vector3f diff = v0 - m_point;
    const Vector3f edge0 = m_triangle.V[1] - v0;
    const Vector3f edge1 = m_triangle.V[2] - v0;
    const float a00 = edge0.SquaredLength();
    const float a01 = edge0.Dot(edge1);
    const float a11 = edge1.SquaredLength();
    const float b0 = diff.Dot(edge0);
    const float b1 = diff.Dot(edge1);
    const float c = diff.SquaredLength();
    const float det = std::fabs(a00 * a11 - a01 * a01);

    // Below this the edges are parallel to within float precision, and s/det and t/det are
    // rounding noise (0/0 for collinear vertices).
    if (!(det > 1e-6f * a00 * a11))
        return GetSquaredToEdges();

    float s = a01 * b1 - a11 * b0;
    float t = a01 * b0 - a00 * b1;
    float sqrDist;

    auto full = [&](float ss, float tt) {
        return ss * (a00 * ss + a01 * tt + 2.0f * b0) + tt * (a01 * ss + a11 * tt + 2.0f * b1) +
               c;
    };
    // The minimum on the edge t = 0, s in [0, 1].
    auto clampS = [&]() {
        if (b0 >= 0.0f)
        {
            s = 0.0f;
            sqrDist = c;
        }
        else if (-b0 >= a00)
        {
            s = 1.0f;
            sqrDist = a00 + 2.0f * b0 + c;
        }
        else
        {
            s = -b0 / a00;
            sqrDist = b0 * s + c;
        }
    };
    // The minimum on the edge s = 0, t in [0, 1].
    auto clampT = [&]() {
        if (b1 >= 0.0f)
        {
            t = 0.0f;
            sqrDist = c;
        }
        else if (-b1 >= a11)
        {
            t = 1.0f;
            sqrDist = a11 + 2.0f * b1 + c;
        }
        else
        {
            t = -b1 / a11;
            sqrDist = b1 * t + c;
        }
    };
    const float d = a00 - 2.0f * a01 + a11;

    if (s + t <= det)
    {
        if (s < 0.0f)
        {
            if (t < 0.0f && b0 < 0.0f)
            {
                t = 0.0f;
                clampS();
            }
            else
            {
                s = 0.0f;
                clampT();
            }
        }
        else if (t < 0.0f)
        {
            t = 0.0f;
            clampS();
        }
        else
        {
            const float invDet = 1.0f / det;
            s *= invDet;
            t *= invDet;
            sqrDist = full(s, t);
        }
    }
    else if (s < 0.0f)
    {
        const float m0 = a01 + b0;
        const float m1 = a11 + b1;
        if (m1 > m0)
        {
            const float n = m1 - m0;
            if (n >= d)
            {
                s = 1.0f;
                t = 0.0f;
                sqrDist = a00 + 2.0f * b0 + c;
            }
            else
            {
                s = n / d;
                t = 1.0f - s;
                sqrDist = full(s, t);
            }
        }
        else
        {
            s = 0.0f;
            if (m1 <= 0.0f)
            {
                t = 1.0f;
                sqrDist = a11 + 2.0f * b1 + c;
            }
            else
            {
                clampT();
            }
        }
    }
    else if (t < 0.0f)
    {
        const float m0 = a01 + b1;
        const float m1 = a00 + b0;
        if (m1 > m0)
        {
            const float n = m1 - m0;
            if (n >= d)
            {
                t = 1.0f;
                s = 0.0f;
                sqrDist = a11 + 2.0f * b1 + c;
            }
            else
            {
                t = n / d;
                s = 1.0f - t;
                sqrDist = full(s, t);
            }
        }
        else
        {
            t = 0.0f;
            if (m1 <= 0.0f)
            {
                s = 1.0f;
                sqrDist = a00 + 2.0f * b0 + c;
            }
            else
            {
                clampS();
            }
        }
    }
    else
    {
        const float n = a11 + b1 - a01 - b0;
        if (n <= 0.0f)
        {
            s = 0.0f;
            t = 1.0f;
            sqrDist = a11 + 2.0f * b1 + c;
        }
        else if (n >= d)
        {
            s = 1.0f;
            t = 0.0f;
            sqrDist = a00 + 2.0f * b0 + c;
        }
        else
        {
            s = n / d;
            t = 1.0f - s;
            sqrDist = full(s, t);
        }
    }

    if (sqrDist < 0.0f)
        sqrDist = 0.0f;
    m_closestPoint0 = m_point;
    m_closestPoint1 = v0 + s * edge0 + t * edge1;
    m_triangleBary[0] = 1.0f - s - t;
    m_triangleBary[1] = s;
    m_triangleBary[2] = t;
    return sqrDist;
}

float DistVector3Triangle3::GetSquaredToEdges()
{
    float best = FLT_MAX;
    static constexpr int kEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& edge : kEdges)
    {
        const Vector3f& from = m_triangle.V[edge[0]];
        const Vector3f direction = m_triangle.V[edge[1]] - from;
        const float lengthSquared = direction.SquaredLength();
        float u = 0.0f;
        if (lengthSquared > 0.0f)
        {
            u = direction.Dot(m_point - from) / lengthSquared;
            u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        }
        const Vector3f closest = from + u * direction;
        const float sqrDist = (closest - m_point).SquaredLength();
        if (sqrDist < best)
        {
            best = sqrDist;
            m_closestPoint1 = closest;
            m_triangleBary[0] = m_triangleBary[1] = m_triangleBary[2] = 0.0f;
            m_triangleBary[edge[0]] = 1.0f - u;
            m_triangleBary[edge[1]] += u;
        }
    }
    m_closestPoint0 = m_point;
    return best;
}

float DistVector3Triangle3::GetSquared(float t, const Vector3f& velocity0,
                                       const Vector3f& velocity1)
{
    const Vector3f movedPoint = m_point + t * velocity0;
    const Vector3f offset = t * velocity1;
    const Triangle3f movedTriangle(m_triangle.V[0] + offset, m_triangle.V[1] + offset,
                                   m_triangle.V[2] + offset);
    return DistVector3Triangle3(movedPoint, movedTriangle).GetSquared();
}

}  // namespace QOR
