// Reference distances for tests of the distance queries, in double precision and by a
// route of their own: exact point-to-primitive distances, and the distance between two
// primitives by minimising the point distance over the parameters of one of them.
//
// The distance from a point to a convex set is a convex function of the point, and every
// primitive here is the affine image of a convex parameter domain, so the minimum over
// the parameters is found by ternary search (nested for two parameters: minimising a
// jointly convex function over the inner parameter leaves a convex function of the
// outer one).
#pragma once

#include "math/Line3.h"
#include "math/Plane3.h"
#include "math/Segment3.h"
#include "math/Triangle3.h"
#include "numerics/Frustum3.h"
#include "support/GeometryTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace QOR::Test {

using V3 = Vector3d;

inline V3 D(const Vector3f& v) { return V3(v.x, v.y, v.z); }

// Minimum of a convex f over [lo, hi]; the minimiser goes to *argmin when asked.
// The search stops when the bracket is below 1e-10 of the parameters' size.
template <class F> double TernaryMin(F&& f, double lo, double hi, double* argmin = nullptr) {
    for (int i = 0; i < 100 && hi - lo > 1e-10 * (1.0 + std::fabs(lo) + std::fabs(hi)); ++i) {
        const double m0 = lo + (hi - lo) / 3.0;
        const double m1 = hi - (hi - lo) / 3.0;
        if (f(m0) <= f(m1))
            hi = m1;
        else
            lo = m0;
    }
    const double x = 0.5 * (lo + hi);
    if (argmin) *argmin = x;
    return f(x);
}

inline double PointSegment(const V3& p, const V3& a, const V3& b) {
    const V3 edge = b - a;
    const double lengthSquared = edge.Dot(edge);
    double u = 0.0;
    if (lengthSquared > 0.0) u = std::clamp((p - a).Dot(edge) / lengthSquared, 0.0, 1.0);
    return (a + edge * u - p).Length();
}

inline double PointLine(const V3& p, const V3& origin, const V3& direction) {
    const double lengthSquared = direction.Dot(direction);
    const double t = lengthSquared > 0.0 ? (p - origin).Dot(direction) / lengthSquared : 0.0;
    return (origin + direction * t - p).Length();
}

// Through the plane when the foot of the perpendicular lies inside (all three edge
// normals agree), else the nearest edge; a triangle without area is its edges.
inline double PointTriangle(const V3& p, const V3& a, const V3& b, const V3& c) {
    const V3 normal = (b - a).Cross(c - a);
    const double area2 = normal.Dot(normal);
    if (area2 > 1e-24) {
        const double height = (p - a).Dot(normal) / area2;
        const V3 foot = p - normal * height;
        const double w0 = (b - foot).Cross(c - foot).Dot(normal);
        const double w1 = (c - foot).Cross(a - foot).Dot(normal);
        const double w2 = (a - foot).Cross(b - foot).Dot(normal);
        if (w0 >= 0.0 && w1 >= 0.0 && w2 >= 0.0) return (p - foot).Length();
    }
    return std::min({PointSegment(p, a, b), PointSegment(p, b, c), PointSegment(p, c, a)});
}

inline double PointTriangle(const V3& p, const Triangle3f& t) {
    return PointTriangle(p, D(t.V[0]), D(t.V[1]), D(t.V[2]));
}

inline V3 SegmentPoint(const Segment3f& s, double u)  // u in [-1, 1]
{
    return D(s.Origin) + D(s.Direction) * (u * s.Extent);
}

inline double PointSegment(const V3& p, const Segment3f& s) {
    return PointSegment(p, SegmentPoint(s, -1.0), SegmentPoint(s, 1.0));
}

// For a depth z the nearest point of the frustum's cross-section is the clamp of the
// point's (r, u) to the section's rectangle; the depth is found by ternary search.
inline double PointFrustum(const V3& p, const Frustum3& f) {
    const V3 diff = p - D(f.origin);
    const double r = diff.Dot(D(f.rVector));
    const double u = diff.Dot(D(f.uVector));
    const double d = diff.Dot(D(f.dVector));
    auto at = [&](double z) {
        const double rMax = f.rBound * z / f.dMin;
        const double uMax = f.uBound * z / f.dMin;
        const double dr = r - std::clamp(r, -rMax, rMax);
        const double du = u - std::clamp(u, -uMax, uMax);
        return std::sqrt(dr * dr + du * du + (d - z) * (d - z));
    };
    return TernaryMin(at, f.dMin, f.dMax);
}

inline bool InsideFrustum(const V3& p, const Frustum3& f, double tolerance) {
    return PointFrustum(p, f) <= tolerance;
}

// Minimum over a segment of a convex function of the point.
template <class F> double OverSegment(const Segment3f& s, F&& pointDistance) {
    return TernaryMin([&](double u) { return pointDistance(SegmentPoint(s, u)); }, -1.0, 1.0);
}

// Minimum over a line, searched over [-reach, reach] around its origin.
template <class F> double OverLine(const Line3f& l, double reach, F&& pointDistance) {
    return TernaryMin([&](double t) { return pointDistance(D(l.Origin) + D(l.Direction) * t); },
                      -reach, reach);
}

// Minimum over a triangle V0 + s E0 + t E1 (s, t >= 0, s + t <= 1).
template <class F> double OverTriangle(const Triangle3f& tri, F&& pointDistance) {
    const V3 v0 = D(tri.V[0]);
    const V3 e0 = D(tri.V[1]) - v0;
    const V3 e1 = D(tri.V[2]) - v0;
    return TernaryMin(
        [&](double s) {
            return TernaryMin([&](double t) { return pointDistance(v0 + e0 * s + e1 * t); }, 0.0,
                              1.0 - s);
        },
        0.0, 1.0);
}

}  // namespace QOR::Test
