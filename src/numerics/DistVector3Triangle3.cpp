/*
 * Minimises the squared distance from a point to V0 + s edge0 + t edge1, a quadratic in s and t,
 * over the triangle s >= 0, t >= 0, s + t <= 1. GetSquared finds the unconstrained minimum, uses
 * its signs and sum to choose the interior, an edge or a pair of edges, and solves there.
 * Triangles too thin for that go to GetSquaredToEdges, which treats the edges as separate
 * segments. Both routes leave the closest points and the barycentric weights behind.
 */
#include "numerics/DistVector3Triangle3.h"

#include "numerics/ScaleFrame.h"

#include <cfloat>
#include <cmath>

namespace QOR {

DistVector3Triangle3::DistVector3Triangle3(const Vector3f& point, const Triangle3f& triangle)
    : m_point(point), m_triangle(triangle) {}

float DistVector3Triangle3::GetSquared() {
    float framedSqrDist = 0.0f;
    const ScaleFrame frame(m_point, ScaleFrame::Size(m_point, m_triangle));
    if (MeasureInFrame<DistVector3Triangle3>(
            frame, m_point, m_triangle, framedSqrDist,
            [&](const DistVector3Triangle3& framed, const ScaleFrame&) {
                for (int i = 0; i < 3; ++i) m_triangleBary[i] = framed.m_triangleBary[i];
            }))
        return framedSqrDist;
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
    // This is the squared length of the cross product of the edges, never negative in exact
    // arithmetic; fabs removes a sign due to rounding.
    const float det = std::fabs(a00 * a11 - a01 * a01);

    // Below this the edges are parallel to within float precision, and s/det and t/det are
    // rounding noise (0/0 for collinear vertices).
    if (!(det > Mathf::ZERO_TOLERANCE * a00 * a11)) return GetSquaredToEdges();

    // Both are still multiplied by det, so the region tests below compare with det and only the
    // interior case divides. With vertices (0, 0, 0), (1, 0, 0), (0, 1, 0) and point (0.25, 0.25,
    // 1), det = 1 and s = t = 0.25: inside, squared distance 1.
    float s = a01 * b1 - a11 * b0;
    float t = a01 * b0 - a00 * b1;
    float sqrDist;

    auto full = [&](float ss, float tt) {
        return ss * (a00 * ss + a01 * tt + 2.0f * b0) + tt * (a01 * ss + a11 * tt + 2.0f * b1) + c;
    };
    // The squared distance to the far end of an edge from V0: V1 (a00, b0) or V2 (a11, b1).
    auto corner = [&](float aa, float bb) { return aa + 2.0f * bb + c; };
    // The minimum on an edge from V0, its parameter u in [0, 1] (s on t = 0 with a00, b0; t
    // on s = 0 with a11, b1).
    auto clampEdge = [&](float& u, float aa, float bb) {
        if (bb >= 0.0f) {
            u = 0.0f;
            sqrDist = c;
        } else if (-bb >= aa) {
            u = 1.0f;
            sqrDist = corner(aa, bb);
        } else {
            u = -bb / aa;
            // At the minimum aa u = -bb, so aa u^2 + 2 bb u shrinks to bb u.
            sqrDist = bb * u + c;
        }
    };
    // The squared length of the edge from V1 to V2, the divisor for minima on s + t = 1.
    const float d = a00 - 2.0f * a01 + a11;
    // Beyond the edge s + t = 1 and beyond the edge p = 0, where p is s or t and q the other
    // (ap, bp and aq, bq their coefficients): the minimum on the edge s + t = 1 or on p = 0.
    auto beyondTwoEdges = [&](float& p, float& q, float ap, float bp, float aq, float bq) {
        // Half the derivatives in p and in q at the corner p = 0, q = 1. When m1 > m0 the distance
        // falls on leaving that corner along s + t = 1, and the minimum lies at p = n / d;
        // otherwise it is on p = 0.
        const float m0 = a01 + bp;
        const float m1 = aq + bq;
        if (m1 > m0) {
            const float n = m1 - m0;
            if (n >= d) {
                p = 1.0f;
                q = 0.0f;
                sqrDist = corner(ap, bp);
            } else {
                p = n / d;
                q = 1.0f - p;
                // p and q are references to s and t, in either order, so both are already up to
                // date here.
                sqrDist = full(s, t);
            }
        } else {
            p = 0.0f;
            if (m1 <= 0.0f) {
                q = 1.0f;
                sqrDist = corner(aq, bq);
            } else {
                clampEdge(q, aq, bq);
            }
        }
    };

    if (s + t <= det) {
        if (s < 0.0f) {
            // Beyond V0 on both sides b0 and b1 cannot both be negative, so the sign of b0 picks
            // the edge to search; clampEdge answers V0 itself when neither edge leads closer.
            if (t < 0.0f && b0 < 0.0f) {
                t = 0.0f;
                clampEdge(s, a00, b0);
            } else {
                s = 0.0f;
                clampEdge(t, a11, b1);
            }
        } else if (t < 0.0f) {
            t = 0.0f;
            clampEdge(s, a00, b0);
        } else {
            const float invDet = 1.0f / det;
            s *= invDet;
            t *= invDet;
            sqrDist = full(s, t);
        }
    } else if (s < 0.0f) {
        beyondTwoEdges(s, t, a00, b0, a11, b1);
    } else if (t < 0.0f) {
        beyondTwoEdges(t, s, a11, b1, a00, b0);
    } else {
        // The same n as m1 - m0 above, with p = s. In the triangle of the example, point (1, 1, 0)
        // gives n = 1 and d = 2, so s = t = 0.5 and the squared distance is 0.5.
        const float n = a11 + b1 - a01 - b0;
        if (n <= 0.0f) {
            s = 0.0f;
            t = 1.0f;
            sqrDist = corner(a11, b1);
        } else if (n >= d) {
            s = 1.0f;
            t = 0.0f;
            sqrDist = corner(a00, b0);
        } else {
            s = n / d;
            t = 1.0f - s;
            sqrDist = full(s, t);
        }
    }

    // Terms that cancel against c can round to just below zero.
    if (sqrDist < 0.0f) sqrDist = 0.0f;
    m_closestPoint0 = m_point;
    m_closestPoint1 = v0 + s * edge0 + t * edge1;
    m_triangleBary[0] = 1.0f - s - t;
    m_triangleBary[1] = s;
    m_triangleBary[2] = t;
    return sqrDist;
}

// A triangle without area is no more than its edges, so the nearest point over three clamped
// segments is enough, and no division by det is needed.
float DistVector3Triangle3::GetSquaredToEdges() {
    float best = FLT_MAX;
    static constexpr int kEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& edge : kEdges) {
        const Vector3f& from = m_triangle.V[edge[0]];
        const Vector3f direction = m_triangle.V[edge[1]] - from;
        const float lengthSquared = direction.SquaredLength();
        float u = 0.0f;
        // Coincident vertices give a zero-length edge; u then stays 0 and the edge is measured as
        // a point.
        if (lengthSquared > 0.0f) {
            u = direction.Dot(m_point - from) / lengthSquared;
            u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        }
        const Vector3f closest = from + u * direction;
        const float sqrDist = (closest - m_point).SquaredLength();
        if (sqrDist < best) {
            best = sqrDist;
            m_closestPoint1 = closest;
            // Clears the weights of an earlier, farther edge, so that the vertex off this edge
            // ends at 0.
            m_triangleBary[0] = m_triangleBary[1] = m_triangleBary[2] = 0.0f;
            m_triangleBary[edge[0]] = 1.0f - u;
            m_triangleBary[edge[1]] += u;
        }
    }
    m_closestPoint0 = m_point;
    return best;
}

float DistVector3Triangle3::MeasureMoved(float t, const Vector3f& velocity0,
                                         const Vector3f& velocity1, bool squared) {
    const Vector3f movedPoint = m_point + t * velocity0;
    const Vector3f offset = t * velocity1;
    const Triangle3f movedTriangle(m_triangle.V[0] + offset, m_triangle.V[1] + offset,
                                   m_triangle.V[2] + offset);
    DistVector3Triangle3 moved(movedPoint, movedTriangle);
    return squared ? moved.GetSquared() : moved.Get();
}

}  // namespace QOR
