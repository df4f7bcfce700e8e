#include "numerics/IntrSphere3Sphere3.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace QOR {

namespace {

// Sphere 1 moving against sphere 0: the squared distance of the centres at time t is
// a t^2 + 2 (centerDiff . relVelocity) t + c, which contact brings down to rSumSquared.
struct RelativeMotion {
    RelativeMotion(const Sphere3f& sphere0, const Sphere3f& sphere1, const Vector3f& velocity0,
                   const Vector3f& velocity1)
        : relVelocity(velocity1 - velocity0),
          centerDiff(sphere1.Center - sphere0.Center),
          a(relVelocity.SquaredLength()),
          c(centerDiff.SquaredLength()),
          rSum(sphere0.Radius + sphere1.Radius),
          rSumSquared(rSum * rSum) {}

    Vector3f relVelocity, centerDiff;
    float a, c, rSum, rSumSquared;
};

}  // namespace

ScaleFrame IntrSphere3Sphere3::Frame(float tmax, const Vector3f& velocity0,
                                     const Vector3f& velocity1) const {
    const Vector3f& origin = m_sphere0.Center;
    const double duration = std::fabs(static_cast<double>(tmax));
    return ScaleFrame(origin, std::max({ScaleFrame::Size(origin, {m_sphere1.Center},
                                                         {m_sphere0.Radius, m_sphere1.Radius}),
                                        duration * ScaleFrame::Size(Vector3f::ZERO, {velocity0}),
                                        duration * ScaleFrame::Size(Vector3f::ZERO, {velocity1})}));
}

bool IntrSphere3Sphere3::Test() {
    const ScaleFrame frame = Frame(0.0f, Vector3f::ZERO, Vector3f::ZERO);
    if (!frame.IsIdentity()) {
        const Sphere3f sphere0 = frame.In(m_sphere0);
        const Sphere3f sphere1 = frame.In(m_sphere1);
        return IntrSphere3Sphere3(sphere0, sphere1).Test();
    }
    const Vector3f diff = m_sphere1.Center - m_sphere0.Center;
    const float rSum = m_sphere0.Radius + m_sphere1.Radius;
    return diff.SquaredLength() <= rSum * rSum;
}

bool IntrSphere3Sphere3::Find() {
    const ScaleFrame frame = Frame(0.0f, Vector3f::ZERO, Vector3f::ZERO);
    if (!frame.IsIdentity()) {
        const Sphere3f sphere0 = frame.In(m_sphere0);
        const Sphere3f sphere1 = frame.In(m_sphere1);
        IntrSphere3Sphere3 framed(sphere0, sphere1);
        if (!framed.Find()) return false;
        m_circle = framed.m_circle;
        m_circle.Center = frame.Out(m_circle.Center);
        m_circle.Radius = frame.Out(m_circle.Radius);
        return true;
    }
    // The plane of the circle is normal to the line of centres, at t * D from centre 0.
    Vector3f normal = m_sphere1.Center - m_sphere0.Center;
    const float normalSquared = normal.SquaredLength();
    const float r0 = m_sphere0.Radius;
    const float r1 = m_sphere1.Radius;
    const float rSum = r0 + r1;
    if (normalSquared > rSum * rSum) return false;

    // Coincident centres: the surfaces are either the same sphere or nested; no circle.
    const float inv = 1.0f / normalSquared;
    if (!(inv <= FLT_MAX)) return false;

    // t may lie outside [0, 1]: a small sphere poking out of a large one has its circle
    // behind its own centre. The surfaces cross exactly when the circle's squared radius
    // is not negative.
    const float t = 0.5f * (1.0f + (r0 * r0 - r1 * r1) * inv);
    const float rSquared = r0 * r0 - t * t * normalSquared;
    if (rSquared < 0.0f) return false;

    m_circle.Center = m_sphere0.Center + t * normal;
    m_circle.Radius = std::sqrt(rSquared);
    normal *= std::sqrt(inv);
    m_circle.N = normal;
    Vector3f::MakeOrthonormalBasis(m_circle.U, m_circle.V, m_circle.N);
    return true;
}

bool IntrSphere3Sphere3::Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) {
    const ScaleFrame frame = Frame(tmax, velocity0, velocity1);
    if (!frame.IsIdentity()) {
        const Sphere3f sphere0 = frame.In(m_sphere0);
        const Sphere3f sphere1 = frame.In(m_sphere1);
        return IntrSphere3Sphere3(sphere0, sphere1)
            .Test(tmax, frame.InVelocity(velocity0), frame.InVelocity(velocity1));
    }
    const RelativeMotion m(m_sphere0, m_sphere1, velocity0, velocity1);
    if (m.a > 0.0f) {
        const float b = m.centerDiff.Dot(m.relVelocity);
        if (b <= 0.0f) {
            // Approaching: the closest distance is reached at -b/a.
            if (-tmax * m.a <= b) return m.a * m.c - b * b <= m.a * m.rSumSquared;
            return tmax * (tmax * m.a + 2.0f * b) + m.c <= m.rSumSquared;
        }
    }
    return m.c <= m.rSumSquared;
}

bool IntrSphere3Sphere3::Find(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) {
    const ScaleFrame frame = Frame(tmax, velocity0, velocity1);
    if (!frame.IsIdentity()) {
        const Sphere3f sphere0 = frame.In(m_sphere0);
        const Sphere3f sphere1 = frame.In(m_sphere1);
        IntrSphere3Sphere3 framed(sphere0, sphere1);
        if (!framed.Find(tmax, frame.InVelocity(velocity0), frame.InVelocity(velocity1)))
            return false;
        m_contactTime = framed.m_contactTime;
        m_contactPoint = frame.Out(framed.m_contactPoint);
        return true;
    }
    const RelativeMotion motion(m_sphere0, m_sphere1, velocity0, velocity1);
    const Vector3f& relVelocity = motion.relVelocity;
    const Vector3f& centerDiff = motion.centerDiff;
    const float a = motion.a, c = motion.c, rSum = motion.rSum, rSumSquared = motion.rSumSquared;

    if (a > 0.0f) {
        const float b = centerDiff.Dot(relVelocity);
        if (b <= 0.0f) {
            if (!(-tmax * a <= b || tmax * (tmax * a + 2.0f * b) + c <= rSumSquared)) return false;
            const float cDiff = c - rSumSquared;
            const float discr = b * b - a * cDiff;
            if (discr < 0.0f) return false;
            if (cDiff <= 0.0f) {
                m_contactTime = 0.0f;
                m_contactPoint = 0.5f * (m_sphere0.Center + m_sphere1.Center);
                return true;
            }

            float time = -(b + std::sqrt(discr)) / a;
            if (time < 0.0f)
                time = 0.0f;
            else if (time > tmax)
                time = tmax;
            m_contactTime = time;
            // Two points have no radius to split the line of centres by: any fraction
            // gives the same point at contact.
            const float fraction = rSum > 0.0f ? m_sphere0.Radius / rSum : 0.0f;
            m_contactPoint =
                m_sphere0.Center + time * velocity0 + fraction * (centerDiff + time * relVelocity);
            return true;
        }
    }

    if (c <= rSumSquared) {
        m_contactTime = 0.0f;
        m_contactPoint = 0.5f * (m_sphere0.Center + m_sphere1.Center);
        return true;
    }
    return false;
}

}  // namespace QOR
