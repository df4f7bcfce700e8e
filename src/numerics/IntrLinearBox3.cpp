/*
 * Narrows a parameter interval against an oriented box, one half-space at a time. DoClipping calls
 * ClipToBox, which moves the component into the box's frame and runs Clip on both sides of each
 * slab, then turns the surviving interval into points. The loosened cross-axis test stands apart
 * from this path and checks no face axes, so its caller must.
 */
#include "numerics/IntrLinearBox3.h"

#include <cmath>

namespace QOR {

bool IntrLinearBox3::SegmentBoxTolerance = false;
bool IntrLinearBox3::RayBoxTolerance = false;

bool IntrLinearBox3::LooseCrossAxesOverlap(const Vector3f& origin,
                                           const Vector3f& direction) const {
    const Vector3f& W = direction;
    const Vector3f D = origin - m_box.Center;
    const Vector3f WxD = W.Cross(D);
    const Vector3f* A = m_box.Axis;
    const float* E = m_box.Extent;
    const float absWdA[3] = {std::fabs(W.Dot(A[0])), std::fabs(W.Dot(A[1])),
                             std::fabs(W.Dot(A[2]))};

    if (std::fabs(WxD.Dot(A[0])) > E[1] * absWdA[2] + E[2] * absWdA[1]) return false;
    if (std::fabs(WxD.Dot(A[1])) > E[0] * absWdA[2] + E[2] * absWdA[0]) return false;
    float left = std::fabs(WxD.Dot(A[2]));
    float right = E[0] * absWdA[1] + E[1] * absWdA[0];
    // Snapping both sides lets rounding noise count as touching: left 5e-7 against right 2e-7
    // becomes 0 against 0, which does not separate.
    if (right <= 1e-6f) right = 0.0f;
    if (left <= 1e-6f) left = 0.0f;
    return !(left > right);
}

bool IntrLinearBox3::Clip(float denominator, float numerator, float& t0, float& t1) {
    if (denominator > 0.0f) {
        // Comparing products postpones the division until the bound really tightens: denominator 2
        // and numerator 6 on [0, 10] raise t0 to 3.
        if (numerator > denominator * t1) return false;
        if (numerator > denominator * t0) t0 = numerator / denominator;
        return true;
    }
    if (denominator < 0.0f) {
        // Dividing by a negative denominator turns the bound into an upper one, so the roles of t0
        // and t1 swap.
        if (numerator > denominator * t0) return false;
        if (numerator > denominator * t1) t1 = numerator / denominator;
        return true;
    }
    // A component parallel to the face keeps its whole interval or loses it all, whatever t is.
    return numerator <= 0.0f;
}

bool IntrLinearBox3::ClipToBox(const Vector3f& origin, const Vector3f& direction, const Box3f& box,
                               float& t0, float& t1) {
    // Origin and direction in the box's frame.
    const Vector3f diff = origin - box.Center;
    const Vector3f o(diff.Dot(box.Axis[0]), diff.Dot(box.Axis[1]), diff.Dot(box.Axis[2]));
    const Vector3f d(direction.Dot(box.Axis[0]), direction.Dot(box.Axis[1]),
                     direction.Dot(box.Axis[2]));
    const float* E = box.Extent;
    // Each pair states |o + t d| <= E for one axis. The chain stops at the first empty result, so
    // after false t0 and t1 may be partly narrowed.
    return Clip(+d.x, -o.x - E[0], t0, t1) && Clip(-d.x, +o.x - E[0], t0, t1) &&
           Clip(+d.y, -o.y - E[1], t0, t1) && Clip(-d.y, +o.y - E[1], t0, t1) &&
           Clip(+d.z, -o.z - E[2], t0, t1) && Clip(-d.z, +o.z - E[2], t0, t1);
}

bool IntrLinearBox3::DoClipping(float t0, float t1, const Vector3f& origin,
                                const Vector3f& direction, const Box3f& box, bool solid,
                                int& quantity, Vector3f point[2], std::int32_t& intersectionType) {
    const float saveT0 = t0;
    const float saveT1 = t1;
    const bool notAllClipped = ClipToBox(origin, direction, box, t0, t1);

    if (notAllClipped && (solid || t0 != saveT0 || t1 != saveT1)) {
        // Clip rejects on strict comparisons only, so a grazed edge or corner can leave t0 equal
        // to t1, reported as one point.
        if (t1 > t0) {
            intersectionType = INTR_SEGMENT;
            quantity = 2;
            point[0] = origin + t0 * direction;
            point[1] = origin + t1 * direction;
        } else {
            intersectionType = INTR_POINT;
            quantity = 1;
            point[0] = origin + t0 * direction;
        }
    } else {
        quantity = 0;
        intersectionType = INTR_EMPTY;
    }
    return intersectionType != INTR_EMPTY;
}

}  // namespace QOR
