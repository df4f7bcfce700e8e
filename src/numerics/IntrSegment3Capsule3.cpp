#include "numerics/IntrSegment3Capsule3.h"

#include "numerics/DistSegment3Segment3.h"
#include "numerics/ScaleFrame.h"

#include <cmath>

namespace QOR {

IntrSegment3Capsule3::IntrSegment3Capsule3(const Segment3f& segment, const Capsule3& capsule)
    : m_segment(segment), m_capsule(capsule) {}

bool IntrSegment3Capsule3::Test() {
    DistSegment3Segment3 query(m_segment, m_capsule.segment);
    return query.Get() <= m_capsule.radius;
}

bool IntrSegment3Capsule3::Find() {
    float parameter[2] = {0.0f, 0.0f};
    const int found = FindLine(m_segment.Origin, m_segment.Direction, m_capsule, parameter);
    m_parameter[0] = parameter[0];
    m_parameter[1] = parameter[1];

    m_quantity = 0;
    for (int i = 0; i < found; ++i) {
        if (std::fabs(parameter[i]) <= m_segment.Extent)
            m_point[m_quantity++] = m_segment.Origin + parameter[i] * m_segment.Direction;
    }
    m_intersectionType =
        m_quantity == 2 ? INTR_SEGMENT : (m_quantity == 1 ? INTR_POINT : INTR_EMPTY);
    return m_intersectionType != INTR_EMPTY;
}

// In the capsule's frame (U, V, A) the line is the origin (px, py, pz) plus t (dx, dy, dz).
// The wall is the infinite cylinder x^2 + y^2 = r^2 limited to |z| <= e; the caps are the
// spheres of radius r around z = -e and z = +e, limited to z <= -e and z >= e. Each
// surface gives a quadratic in t; the roots that lie on the surface's part are kept.
int IntrSegment3Capsule3::FindLine(const Vector3f& origin, const Vector3f& direction,
                                   const Capsule3& capsule, float parameter[2]) {
    const Segment3f& axis = capsule.segment;
    const float radius = capsule.radius;

    // The quadratics square offsets: a line and capsule of extreme size are solved in a
    // frame (see ScaleFrame), and the parameters scaled back.
    const ScaleFrame frame(axis.Origin,
                           ScaleFrame::Size(axis.Origin, {origin}, {axis.Extent, radius}));
    if (!frame.IsIdentity()) {
        const Capsule3 framed(frame.In(axis), frame.In(radius));
        const int quantity = FindLine(frame.In(origin), direction, framed, parameter);
        for (int i = 0; i < quantity; ++i) parameter[i] = frame.Out(parameter[i]);
        return quantity;
    }

    // A line without direction (a degenerate segment) crosses no surface.
    if (direction.SquaredLength() == 0.0f) return 0;

    // A capsule whose segment has no direction is a sphere around the segment's origin
    // (a sphere swept with zero velocity): any axis serves, with extent 0.
    const bool sphere = axis.Direction.SquaredLength() == 0.0f;
    const Vector3f axisDirection = sphere ? Vector3f::UNIT_Z : axis.Direction;
    const float extent = sphere ? 0.0f : axis.Extent;

    Vector3f u, v;
    Vector3f::MakeOrthonormalBasis(u, v, axisDirection);
    const Vector3f diff = origin - axis.Origin;
    const Vector3f p(u.Dot(diff), v.Dot(diff), axisDirection.Dot(diff));
    const float dz = axisDirection.Dot(direction);

    if (std::fabs(dz) >= 1.0f - 1e-6f) {
        // Along the axis: the crossings are the two caps.
        const float h = radius * radius - p.x * p.x - p.y * p.y;
        if (h < 0.0f) return 0;
        const float z = std::sqrt(h) + extent;
        if (dz > 0.0f) {
            parameter[0] = -p.z - z;
            parameter[1] = -p.z + z;
        } else {
            parameter[0] = p.z - z;
            parameter[1] = p.z + z;
        }
        return 2;
    }

    const Vector3f d(u.Dot(direction), v.Dot(direction), dz);
    float a0 = p.x * p.x + p.y * p.y - radius * radius;
    float a1 = p.x * d.x + p.y * d.y;
    const float a2 = d.x * d.x + d.y * d.y;
    float discr = a1 * a1 - a0 * a2;
    if (discr < 0.0f) return 0;

    int quantity = 0;
    if (discr > 1e-6f) {
        const float root = std::sqrt(discr);
        const float inv = 1.0f / a2;
        const float candidates[2] = {(-a1 - root) * inv, (-a1 + root) * inv};
        for (const float t : candidates) {
            if (std::fabs(p.z + t * d.z) <= extent) parameter[quantity++] = t;
        }
        if (quantity == 2) return 2;
    } else {
        const float t = -a1 / a2;
        if (std::fabs(p.z + t * d.z) <= extent) {
            parameter[0] = t;
            return 1;
        }
    }

    // Accepts t when the cap's side test passes; answers true once two are held, ordered.
    auto accept = [&](float t, bool bottom) {
        const float z = p.z + t * d.z;
        if (bottom ? z <= -extent : z >= extent) parameter[quantity++] = t;
        if (quantity == 2 && parameter[0] > parameter[1]) {
            const float swap = parameter[0];
            parameter[0] = parameter[1];
            parameter[1] = swap;
        }
        return quantity == 2;
    };
    // The caps' quadratics have leading coefficient |direction|^2 = 1.
    auto cap = [&](bool bottom) {
        discr = a1 * a1 - a0;
        if (discr > 1e-6f) {
            const float root = std::sqrt(discr);
            if (accept(-a1 - root, bottom) || accept(-a1 + root, bottom)) return true;
        } else if (std::fabs(discr) <= 1e-6f) {
            if (accept(-a1, bottom)) return true;
        }
        return false;
    };

    a1 += (p.z + extent) * d.z;
    a0 += (p.z + extent) * (p.z + extent);
    if (cap(true)) return 2;

    a1 -= 2.0f * extent * d.z;
    a0 -= 4.0f * extent * p.z;
    if (cap(false)) return 2;

    return quantity;
}

}  // namespace QOR
