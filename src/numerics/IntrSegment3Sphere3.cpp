/*
 * Tests and finds where a segment meets a sphere, still or moving. The static queries read the
 * signs of one quadratic at the segment's two ends; the moving ones turn the sphere's relative
 * motion into a path segment and hand the rest to a segment-capsule query. Each public query first
 * builds a scale frame and, unless that is the identity, repeats itself on scaled copies. The
 * moving queries run the static one first, so contact at time 0 is settled before any sweep.
 */
#include "numerics/IntrSegment3Sphere3.h"

#include "numerics/Capsule3.h"
#include "numerics/IntrSegment3Capsule3.h"

#include <algorithm>
#include <cmath>

namespace QOR {

namespace {

// The coefficients of |P + t W - c|^2 - r^2 = t^2 + 2 a1 t + a0 and the values of that
// quadratic at the segment's ends, qm (t = -e) and qp (t = +e).
struct Quadratic {
    float a0;
    float a1;
    float discr;
    float qm;
    float qp;
};

// The leading coefficient is taken as 1, so the direction must have unit length. With origin 0, W
// = (1, 0, 0), e = 2, centre (3, 0, 0) and radius 2: a0 = 5, a1 = -3, discr = 4, qm = 21 and qp =
// -3, so only the far end is inside.
Quadratic Evaluate(const Segment3f& segment, const Sphere3f& sphere) {
    Quadratic q;
    const Vector3f diff = segment.Origin - sphere.Center;
    q.a0 = diff.Dot(diff) - sphere.Radius * sphere.Radius;
    q.a1 = segment.Direction.Dot(diff);
    q.discr = q.a1 * q.a1 - q.a0;
    const float e = segment.Extent;
    const float tmp0 = e * e + q.a0;
    const float tmp1 = 2.0f * q.a1 * e;
    q.qm = tmp0 - tmp1;
    q.qp = tmp0 + tmp1;
    return q;
}

// The path of the sphere's centre relative to the segment during [0, tmax], as a segment
// centred on its midpoint; speed receives |velocity1 - velocity0|.
Segment3f CentrePath(const Vector3f& center, const Vector3f& relVelocity, float tmax,
                     float& speed) {
    // A negative tmax counts as 0, which shrinks the path to a point.
    const float duration = tmax > 0.0f ? tmax : 0.0f;
    Vector3f direction = relVelocity;
    speed = direction.Normalize();
    return Segment3f(center + (0.5f * duration) * relVelocity, direction, 0.5f * duration * speed);
}

}  // namespace

ScaleFrame IntrSegment3Sphere3::MovingFrame(float tmax, const Vector3f& velocity0,
                                            const Vector3f& velocity1) const {
    // The products are formed in double, since a long duration times a high speed could overflow
    // float before a frame is chosen.
    const double duration = std::fabs(static_cast<double>(tmax));
    const double travel = duration * std::max(ScaleFrame::Size(Vector3f::ZERO, {velocity0}),
                                              ScaleFrame::Size(Vector3f::ZERO, {velocity1}));
    return Frame(m_segment.Origin, std::max<double>(m_segment.Extent, travel));
}

bool IntrSegment3Sphere3::Test() {
    const ScaleFrame frame = Frame(m_segment.Origin, m_segment.Extent);
    if (!frame.IsIdentity()) return TestInFrame<IntrSegment3Sphere3>(frame, m_segment);
    const Quadratic q = Evaluate(m_segment, m_sphere);
    if (q.discr < 0.0f) return false;
    if (q.qm * q.qp <= 0.0f) return true;  // one end inside, the other outside (or on)
    // With both ends outside, the line's closest point, at t = -a1, must lie within the segment
    // for it to pass through.
    return q.qm > 0.0f && std::fabs(q.a1) < m_segment.Extent;
}

bool IntrSegment3Sphere3::Find() {
    const ScaleFrame frame = Frame(m_segment.Origin, m_segment.Extent);
    if (!frame.IsIdentity()) return FindInFrame<IntrSegment3Sphere3>(frame, m_segment);
    const Quadratic q = Evaluate(m_segment, m_sphere);
    if (q.discr < 0.0f) {
        m_quantity = 0;
        return false;
    }

    const Vector3f& P = m_segment.Origin;
    const Vector3f& W = m_segment.Direction;
    if (q.qm * q.qp <= 0.0f) {
        const float root = std::sqrt(q.discr);
        // A segment starting outside enters at the smaller root; one starting inside leaves at the
        // larger. In the example at Evaluate, t = 3 - 2 = 1.
        SetPoint(0, P, W, q.qm > 0.0f ? -q.a1 - root : -q.a1 + root);
        m_quantity = 1;
    } else if (q.qm > 0.0f && std::fabs(q.a1) < m_segment.Extent) {
        SetCrossings(P, W, q.a1, q.discr, !(q.discr >= ZeroThreshold));
    } else {
        m_quantity = 0;
    }
    return m_quantity > 0;
}

bool IntrSegment3Sphere3::Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) {
    const ScaleFrame frame = MovingFrame(tmax, velocity0, velocity1);
    if (!frame.IsIdentity()) {
        const Segment3f segment = frame.In(m_segment);
        const Sphere3f sphere = frame.In(m_sphere);
        return IntrSegment3Sphere3(segment, sphere)
            .Test(tmax, frame.InVelocity(velocity0), frame.InVelocity(velocity1));
    }
    if (Test()) return true;
    float speed;
    const Segment3f path = CentrePath(m_sphere.Center, velocity1 - velocity0, tmax, speed);
    // The capsule lies around the centre's path here and around the segment in the moving Find;
    // both ask whether the two segments come within the radius. This also accepts a segment wholly
    // inside the sphere, which the static Test rejects.
    const Capsule3 swept(path, m_sphere.Radius);
    IntrSegment3Capsule3 query(m_segment, swept);
    return query.Test();
}

bool IntrSegment3Sphere3::Find(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) {
    const ScaleFrame frame = MovingFrame(tmax, velocity0, velocity1);
    if (!frame.IsIdentity()) {
        // framed refers to its segment rather than owning it, so the scaled copy must be a named
        // local that outlives the calls.
        const Segment3f segment = frame.In(m_segment);
        const Sphere3f sphere = frame.In(m_sphere);
        IntrSegment3Sphere3 framed(segment, sphere);
        const bool found =
            framed.Find(tmax, frame.InVelocity(velocity0), frame.InVelocity(velocity1));
        return TakeBack(framed, found, frame);
    }
    if (Find()) {
        m_contactTime = 0.0f;
        m_intersectionType = INTR_OTHER;
        return true;
    }

    // A segment wholly inside the sphere meets none of its surface, but the solid sphere
    // touches it from the start.
    const Vector3f& W = m_segment.Direction;
    const float e = m_segment.Extent;
    float nearest = W.Dot(m_sphere.Center - m_segment.Origin);
    // Clamping the centre's projection to [-e, e] gives the nearest point of the segment, not of
    // its whole line.
    nearest = nearest < -e ? -e : (nearest > e ? e : nearest);
    const Vector3f nearestPoint = m_segment.Origin + nearest * W;
    if ((m_sphere.Center - nearestPoint).SquaredLength() <= m_sphere.Radius * m_sphere.Radius) {
        m_contactTime = 0.0f;
        m_intersectionType = INTR_OTHER;
        m_point[0] = nearestPoint;
        m_parameter[0] = nearest;
        m_quantity = 1;
        return true;
    }

    float speed;
    const Segment3f path = CentrePath(m_sphere.Center, velocity1 - velocity0, tmax, speed);
    // Without relative motion the gap found at time 0 never closes; leaving here also keeps speed
    // from dividing by zero below.
    if (!(speed > 0.0f)) {
        m_intersectionType = INTR_EMPTY;
        return false;
    }
    const Capsule3 capsule(m_segment, m_sphere.Radius);
    IntrSegment3Capsule3 query(path, capsule);
    if (!query.Find()) {
        m_intersectionType = INTR_EMPTY;
        return false;
    }

    // The first crossing of the capsule's surface along the path, as a time.
    const float s = path.Direction.Dot(query.GetPoint(0) - path.Origin);
    // s runs from -Extent at time 0 to +Extent at tmax, so s + Extent is the distance travelled.
    // With speed 4 and tmax 3, Extent is 6, and s = -2 gives time 1.
    float time = (s + path.Extent) / speed;
    if (time < 0.0f) time = 0.0f;
    // Written as a negation so that a NaN time is refused too. The contact time is stored only
    // after this check.
    if (!(time <= tmax)) {
        m_intersectionType = INTR_EMPTY;
        return false;
    }
    m_contactTime = time;

    // The segment's point nearest the moved centre.
    const Vector3f movedCenter = m_sphere.Center + time * velocity1;
    const Vector3f movedOrigin = m_segment.Origin + time * velocity0;
    // Both projections are on W, so pc - po is the centre's parameter on the moved segment. With
    // po = 1, e = 2 and pc = 6, it lies past the end at 3, and the end point is taken.
    const float po = W.Dot(movedOrigin);
    const float pc = W.Dot(movedCenter);
    if (pc < po - e)
        m_point[0] = movedOrigin - e * W;
    else if (pc > po + e)
        m_point[0] = movedOrigin + e * W;
    else
        m_point[0] = movedOrigin + (pc - po) * W;
    m_quantity = 1;
    m_intersectionType = INTR_POINT;
    return true;
}

}  // namespace QOR
