// Curve3: the abstract parametric curve in 3D over the parameter interval [tmin, tmax].
//
// A concrete curve supplies the position and its first three derivatives; the multiple-
// segment layer (SegmentedCurve3) supplies arc length, the inverse of arc length and the
// variation from a straight line. Parameters are times; all arithmetic is in 32-bit
// floats.
#pragma once

#include "math/Vector3.h"

namespace QOR {

class Curve3 {
public:
    virtual ~Curve3() = default;

    virtual Vector3f GetPosition(float t) const = 0;
    virtual Vector3f GetFirstDerivative(float t) const = 0;
    virtual Vector3f GetSecondDerivative(float t) const = 0;
    virtual Vector3f GetThirdDerivative(float t) const = 0;
    // Arc length between the parameters t0 <= t1. Not const: a segmented curve builds its
    // length tables on first use.
    virtual float GetLength(float t0, float t1) = 0;
    // The parameter at which the arc length from tmin reaches length.
    virtual float GetTime(float length, int iterations, float tolerance) = 0;
    // Integral over [t0, t1] of the squared distance from the curve to the straight line
    // through point0 at t0 and point1 at t1; a null point stands for the curve's own
    // position there.
    virtual float GetVariation(float t0, float t1, const Vector3f* point0,
                               const Vector3f* point1) const = 0;

    // The unit tangent: the first derivative normalised by Vector3::Normalize, so a
    // vanishing derivative gives the zero vector.
    Vector3f GetTangent(float t) const;

    float GetMinTime() const { return m_tmin; }
    float GetMaxTime() const { return m_tmax; }

protected:
    Curve3(float tmin, float tmax) : m_tmin(tmin), m_tmax(tmax) {}
    Curve3(const Curve3&) = default;
    Curve3& operator=(const Curve3&) = default;

    float m_tmin;
    float m_tmax;
};

}  // namespace QOR
