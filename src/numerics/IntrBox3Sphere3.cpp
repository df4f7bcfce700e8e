#include "numerics/IntrBox3Sphere3.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace QOR {

namespace {

// The first time t >= 0 at which the moving point c + t v enters the sphere of squared
// radius rr about the origin (in as many dimensions as given): the smaller root of
// |v|^2 t^2 + 2 (c.v) t + |c|^2 - rr, in the form that stays finite at tangency, from
// dot = c.v, vsq = |v|^2 and diff = |c|^2 - rr. FLT_MAX when it never enters, and when it
// starts inside (an edge cylinder entered beyond the edge's end is reached through a
// corner sphere first).
float EntryTime(float dot, float vsq, float diff) {
    if (!(dot < 0.0f) || !(diff > 0.0f)) return FLT_MAX;  // not approaching, or already inside
    const float discr = dot * dot - vsq * diff;
    if (discr < 0.0f) return FLT_MAX;  // passes outside
    return diff / (std::sqrt(discr) - dot);
}

// The first time t >= 0 at which c + t v enters the box of half-widths e (axis-aligned,
// centred at the origin), for a point that starts outside it; FLT_MAX when it never does.
float BoxEntryTime(const float c[3], const float v[3], const float e[3]) {
    float t0 = 0.0f;
    float t1 = FLT_MAX;
    for (int i = 0; i < 3; ++i) {
        if (v[i] == 0.0f) {
            if (std::fabs(c[i]) > e[i]) return FLT_MAX;
            continue;
        }
        const float inv = 1.0f / v[i];
        float a = (-e[i] - c[i]) * inv;
        float b = (e[i] - c[i]) * inv;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return FLT_MAX;
    }
    return t0;
}

// The first time at which the sphere's centre, at c + t v in the box's frame, comes within
// r of the box (extents e), for a centre that starts farther than r away: the first entry
// into the box rounded by r, which is the union of the box grown by r along each axis in
// turn, the twelve edge cylinders of radius r and the eight corner spheres. FLT_MAX when
// it never does.
float RoundedBoxEntryTime(const float c[3], const float v[3], const float e[3], float r) {
    const float rr = r * r;
    float first = FLT_MAX;

    // Faces: the box grown by r along one axis.
    for (int i = 0; i < 3; ++i) {
        float grown[3] = {e[0], e[1], e[2]};
        grown[i] += r;
        first = std::min(first, BoxEntryTime(c, v, grown));
    }

    // Edges parallel to axis k, at (+-e[i], +-e[j]); an entry beyond the edge's ends is
    // covered by the corner spheres.
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3;
        const int j = (k + 2) % 3;
        const float vsq = v[i] * v[i] + v[j] * v[j];
        if (!(vsq > 0.0f)) continue;
        for (int corner = 0; corner < 4; ++corner) {
            const float di = c[i] - ((corner & 1) ? e[i] : -e[i]);
            const float dj = c[j] - ((corner & 2) ? e[j] : -e[j]);
            const float t = EntryTime(di * v[i] + dj * v[j], vsq, di * di + dj * dj - rr);
            if (t < first && std::fabs(c[k] + t * v[k]) <= e[k]) first = t;
        }
    }

    // Corners.
    const float vsq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    for (int corner = 0; corner < 8; ++corner) {
        float d[3];
        for (int i = 0; i < 3; ++i) d[i] = c[i] - ((corner >> i & 1) ? e[i] : -e[i]);
        const float t = EntryTime(d[0] * v[0] + d[1] * v[1] + d[2] * v[2], vsq,
                                  d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - rr);
        first = std::min(first, t);
    }
    return first;
}

}  // namespace

ScaleFrame IntrBox3Sphere3::Frame(float tmax, const Vector3f& velocity0,
                                  const Vector3f& velocity1) const {
    const Vector3f& origin = m_box.Center;
    const double duration = std::fabs(static_cast<double>(tmax));
    const float* E = m_box.Extent;
    return ScaleFrame(
        origin,
        std::max({ScaleFrame::Size(origin, {m_sphere.Center}, {E[0], E[1], E[2], m_sphere.Radius}),
                  duration * ScaleFrame::Size(Vector3f::ZERO, {velocity0}),
                  duration * ScaleFrame::Size(Vector3f::ZERO, {velocity1})}));
}

Box3f IntrBox3Sphere3::FramedBox(const ScaleFrame& frame) const {
    Box3f box = m_box;
    box.Center = frame.In(m_box.Center);
    for (float& extent : box.Extent) extent = frame.In(extent);
    return box;
}

bool IntrBox3Sphere3::Test() {
    const ScaleFrame frame = Frame(0.0f, Vector3f::ZERO, Vector3f::ZERO);
    if (!frame.IsIdentity()) {
        const Box3f box = FramedBox(frame);
        const Sphere3f sphere = frame.In(m_sphere);
        return IntrBox3Sphere3(box, sphere).Test();
    }
    const Vector3f diff = m_sphere.Center - m_box.Center;
    const float r = m_sphere.Radius;
    // Squared distance from the centre to the box over the coordinates that lie outside
    // it: 0 inside, a face, edge or corner distance otherwise.
    float sqrDistance = 0.0f;
    int outside = 0;
    float delta[3];
    for (int i = 0; i < 3; ++i) {
        const float a = std::fabs(diff.Dot(m_box.Axis[i]));
        delta[i] = a - m_box.Extent[i];
        if (a > m_box.Extent[i]) ++outside;
    }
    switch (outside) {
        case 0:
            return true;
        case 1:
            for (int i = 0; i < 3; ++i)
                if (delta[i] > 0.0f) return delta[i] <= r;
            return true;
        default:
            for (int i = 0; i < 3; ++i)
                if (delta[i] > 0.0f) sqrDistance += delta[i] * delta[i];
            return sqrDistance <= r * r;
    }
}

bool IntrBox3Sphere3::Find(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) {
    const ScaleFrame frame = Frame(tmax, velocity0, velocity1);
    if (!frame.IsIdentity()) {
        const Box3f box = FramedBox(frame);
        const Sphere3f sphere = frame.In(m_sphere);
        IntrBox3Sphere3 framed(box, sphere);
        const bool found =
            framed.Find(tmax, frame.InVelocity(velocity0), frame.InVelocity(velocity1));
        m_intersectionType = framed.m_intersectionType;
        if (!found) return false;
        m_contactTime = framed.m_contactTime;
        m_contactPoint = frame.Out(framed.m_contactPoint);
        return true;
    }
    // The sphere's centre and its velocity relative to the box, in the box's frame.
    const Vector3f diff = m_sphere.Center - m_box.Center;
    const Vector3f relVelocity = velocity1 - velocity0;
    const float* E = m_box.Extent;
    const float r = m_sphere.Radius;
    float c[3], v[3];
    float sqrDistance = 0.0f;
    for (int i = 0; i < 3; ++i) {
        c[i] = diff.Dot(m_box.Axis[i]);
        v[i] = relVelocity.Dot(m_box.Axis[i]);
        const float excess = std::fabs(c[i]) - E[i];
        if (excess > 0.0f) sqrDistance += excess * excess;
    }

    float time;
    if (sqrDistance <= r * r) {
        // Already meeting: the box's point nearest the centre lies in both.
        time = 0.0f;
        m_intersectionType = INTR_OTHER;
    } else {
        time = RoundedBoxEntryTime(c, v, E, r);
        if (!(time <= tmax)) {
            m_intersectionType = INTR_EMPTY;
            return false;
        }
        m_intersectionType = INTR_POINT;
    }

    // The contact point is the box's point nearest the centre at the contact time.
    m_contactTime = time;
    m_contactPoint = m_box.Center + time * velocity0;
    for (int i = 0; i < 3; ++i) {
        const float y = c[i] + time * v[i];
        m_contactPoint += std::clamp(y, -E[i], E[i]) * m_box.Axis[i];
    }
    return true;
}

}  // namespace QOR
