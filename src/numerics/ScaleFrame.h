// ScaleFrame: the operands of a float query moved to a reference point and scaled by a power of
// two, so that the query's squared and fourth-power terms neither overflow nor underflow.
//
// A query squares differences of its operands' points and lengths, and some multiply two such
// squares: in float, sizes beyond about 2^30 overflow those terms and sizes below about 2^-30
// lose them to underflow, and the query answers infinity or NaN where the true result is an
// ordinary number. Such a query measures copies of its operands taken into the frame (points
// relative to the reference point, everything scaled so that the size becomes about 1) and
// takes the results back out. Scaling by a power of two is exact, so a query whose size lies
// inside the window keeps the identity frame and computes exactly as it always did.
#pragma once

#include "math/Line3.h"
#include "math/Plane3.h"
#include "math/Ray3.h"
#include "math/Segment3.h"
#include "math/Sphere3.h"
#include "math/Triangle3.h"
#include "math/Vector3.h"
#include "numerics/Frustum3.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace QOR {

class ScaleFrame {
public:
    // The frame about origin for operands whose points lie within `size` of it (in every
    // coordinate) and whose lengths are at most `size`; the identity for a size inside
    // [2^-30, 2^30], for 0 and for a size that is not finite.
    ScaleFrame(const Vector3f& origin, double size) : m_origin(origin) {
        // The common case inline: a size inside the window keeps the identity.
        if (!(size >= MIN_SIZE && size <= MAX_SIZE)) Rescale(size);
    }

    // The largest coordinate difference between origin and the points, and the largest of the
    // lengths. A difference beyond the float range is measured again in double.
    static double Size(const Vector3f& origin, std::initializer_list<Vector3f> points,
                       std::initializer_list<float> lengths = {}) {
        float size = 0.0f;
        for (const Vector3f& p : points) size = std::max(size, Span(origin, p));
        for (const float length : lengths) size = std::max(size, std::fabs(length));
        return size <= FLT_MAX ? size : SizeInDouble(origin, points, lengths);
    }
    static double Size(const Vector3f& origin, const Triangle3f& triangle) {
        const float size =
            std::max(std::max(Span(origin, triangle.V[0]), Span(origin, triangle.V[1])),
                     Span(origin, triangle.V[2]));
        return size <= FLT_MAX
                   ? size
                   : SizeInDouble(origin, {triangle.V[0], triangle.V[1], triangle.V[2]}, {});
    }
    static double Size(const Vector3f& origin, const Segment3f& segment) {
        const float size = std::max(Span(origin, segment.Origin), std::fabs(segment.Extent));
        return size <= FLT_MAX ? size : SizeInDouble(origin, {segment.Origin}, {segment.Extent});
    }

    bool IsIdentity() const { return m_scale == 1.0f; }
    float GetScale() const { return m_scale; }

    // Into the frame: (p - origin) scaled; lengths scaled; directions stay.
    Vector3f In(const Vector3f& p) const {
        // Scaling down first keeps the difference of two huge points finite; scaling up
        // last keeps a huge reference point from overflowing.
        return m_scale < 1.0f ? p * m_scale - m_origin * m_scale : (p - m_origin) * m_scale;
    }
    float In(float length) const { return length * m_scale; }
    Line3f In(const Line3f& line) const { return Line3f(In(line.Origin), line.Direction); }
    Ray3f In(const Ray3f& ray) const { return Ray3f(In(ray.Origin), ray.Direction); }
    Sphere3f In(const Sphere3f& sphere) const {
        return Sphere3f(In(sphere.Center), In(sphere.Radius));
    }
    // The plane's points taken into the frame lie on the plane of the same normal whose
    // constant is the scaled height of the reference point below it.
    Plane3f In(const Plane3f& plane) const {
        return Plane3f(plane.Normal, (plane.Constant - plane.Normal.Dot(m_origin)) * m_scale);
    }
    Frustum3 In(const Frustum3& f) const {
        return Frustum3(In(f.origin), f.dVector, f.uVector, f.rVector, In(f.dMin), In(f.dMax),
                        In(f.uBound), In(f.rBound));
    }
    // A velocity (a length per unit time) scales without the move.
    Vector3f InVelocity(const Vector3f& velocity) const { return velocity * m_scale; }
    Segment3f In(const Segment3f& segment) const;
    Triangle3f In(const Triangle3f& triangle) const;

    // Out of the frame.
    Vector3f Out(const Vector3f& p) const { return p * m_inverse + m_origin; }
    float Out(float length) const { return length * m_inverse; }
    float OutSquared(float squared) const { return squared * m_inverse * m_inverse; }

private:
    // Sizes inside [2^-30, 2^30] keep the identity frame: their fourth powers stay normal
    // floats.
    static constexpr int WINDOW = 30;
    static constexpr double MIN_SIZE = 1.0 / double(1 << WINDOW);
    static constexpr double MAX_SIZE = double(1 << WINDOW);

    // The largest coordinate difference of p from origin.
    static float Span(const Vector3f& origin, const Vector3f& p) {
        return std::max(std::max(std::fabs(p.x - origin.x), std::fabs(p.y - origin.y)),
                        std::fabs(p.z - origin.z));
    }
    static double SizeInDouble(const Vector3f& origin, std::initializer_list<Vector3f> points,
                               std::initializer_list<float> lengths);
    // The scale for a size outside the window (0 and sizes that are not finite keep the
    // identity).
    void Rescale(double size);

    Vector3f m_origin;
    float m_scale = 1.0f;
    float m_inverse = 1.0f;
};

}  // namespace QOR
