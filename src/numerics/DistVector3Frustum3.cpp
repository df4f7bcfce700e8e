#include "numerics/DistVector3Frustum3.h"

#include "numerics/ScaleFrame.h"

#include <cfloat>
#include <cmath>

namespace QOR {

DistVector3Frustum3::DistVector3Frustum3(const Vector3f& point, const Frustum3& frustum)
    : m_point(point), m_frustum(frustum) {}

// Works in the frame (r, u, d) of the frustum, folded into the octant r, u >= 0 by its
// symmetry. A point K = (x, y, z) of the solid has z in [dMin, dMax], x <= a z and
// y <= b z with the side slopes a = rBound/dMin and b = uBound/dMin. For a fixed depth z
// the nearest x and y are min(r, a z) and min(u, b z), so the squared distance is
//   g(z) = (d - z)^2 + max(0, r - a z)^2 + max(0, u - b z)^2,
// a convex function of z alone whose derivative is piecewise linear and increasing, with
// breaks at z = r/a and z = u/b. Its minimum over [dMin, dMax] is found exactly: at an end
// when the derivative has one sign there, else by solving the linear piece in which the
// derivative changes sign. The nearest point is unique, so this covers every face, edge
// and corner region of the solid at once.
float DistVector3Frustum3::GetSquared() {
    const Frustum3& f = m_frustum;
    float framedSqrDist = 0.0f;
    const ScaleFrame frame(
        m_point, ScaleFrame::Size(m_point, {f.origin}, {f.dMin, f.dMax, f.uBound, f.rBound}));
    if (MeasureInFrame<DistVector3Frustum3>(frame, m_point, m_frustum, framedSqrDist,
                                            [](const DistVector3Frustum3&, const ScaleFrame&) {}))
        return framedSqrDist;
    const Vector3f diff = m_point - f.origin;
    float r = diff.Dot(f.rVector);
    float u = diff.Dot(f.uVector);
    const float d = diff.Dot(f.dVector);
    const bool rNegative = r < 0.0f;
    const bool uNegative = u < 0.0f;
    if (rNegative) r = -r;
    if (uNegative) u = -u;

    // A frustum needs 0 < dMin <= dMax and bounds >= 0; other values are brought to the
    // nearest such frustum, so that the answer stays a number.
    const float zMin = f.dMin > 1e-6f ? f.dMin : 1e-6f;
    const float zMax = f.dMax > zMin ? f.dMax : zMin;
    const float a = (f.rBound > 0.0f ? f.rBound : 0.0f) / zMin;
    const float b = (f.uBound > 0.0f ? f.uBound : 0.0f) / zMin;

    // Half the derivative of g.
    auto slope = [&](float z) {
        const float excessR = r - a * z;
        const float excessU = u - b * z;
        return (z - d) - (excessR > 0.0f ? a * excessR : 0.0f) -
               (excessU > 0.0f ? b * excessU : 0.0f);
    };

    float z;
    if (slope(zMin) >= 0.0f) {
        z = zMin;
    } else if (slope(zMax) <= 0.0f) {
        z = zMax;
    } else {
        // The breaks split [zMin, zMax] into at most three pieces; take the piece whose
        // far end has a positive slope and solve its linear equation there.
        float breaks[3];
        int count = 0;
        const float breakR = a > 0.0f ? r / a : FLT_MAX;
        const float breakU = b > 0.0f ? u / b : FLT_MAX;
        const float first = breakR < breakU ? breakR : breakU;
        const float second = breakR < breakU ? breakU : breakR;
        if (first > zMin && first < zMax) breaks[count++] = first;
        if (second > zMin && second < zMax && second != first) breaks[count++] = second;
        breaks[count++] = zMax;

        float low = zMin;
        float high = zMax;
        for (int i = 0; i < count; ++i) {
            high = breaks[i];
            if (slope(high) > 0.0f) break;
            low = high;
        }
        // On (low, high) the active terms are fixed: those with r > a z (u > b z) at the
        // piece's midpoint.
        const float mid = 0.5f * (low + high);
        const bool activeR = r - a * mid > 0.0f;
        const bool activeU = u - b * mid > 0.0f;
        float numerator = d;
        float denominator = 1.0f;
        if (activeR) {
            numerator += a * r;
            denominator += a * a;
        }
        if (activeU) {
            numerator += b * u;
            denominator += b * b;
        }
        z = numerator / denominator;
        z = z < low ? low : (z > high ? high : z);
    }

    const float x = r < a * z ? r : a * z;
    const float y = u < b * z ? u : b * z;
    const float dr = r - x;
    const float du = u - y;
    const float dd = d - z;

    m_closestPoint0 = m_point;
    m_closestPoint1 = f.origin + (rNegative ? -x : x) * f.rVector +
                      (uNegative ? -y : y) * f.uVector + z * f.dVector;
    return dr * dr + du * du + dd * dd;
}

float DistVector3Frustum3::MeasureMoved(float t, const Vector3f& velocity0,
                                        const Vector3f& velocity1, bool squared) {
    const Vector3f movedPoint = m_point + t * velocity0;
    const Frustum3& f = m_frustum;
    const Frustum3 movedFrustum(f.origin + t * velocity1, f.dVector, f.uVector, f.rVector, f.dMin,
                                f.dMax, f.uBound, f.rBound);
    DistVector3Frustum3 moved(movedPoint, movedFrustum);
    return squared ? moved.GetSquared() : moved.Get();
}

}  // namespace QOR
