// IntrLinearBox3: what the segment, ray and line queries against an oriented box share:
// the result (0, 1 or 2 points), the Liang-Barsky clipping of a parameter interval against
// the box's six slabs, and the two process-wide tolerance switches.
//
// Find clips the component's parameter interval ([-extent, extent], [0, FLT_MAX] or
// [-FLT_MAX, FLT_MAX]) and reports the end points of what is left: two points
// (INTR_SEGMENT), one (INTR_POINT) or none. Test answers whether that clipping leaves
// anything of the solid box, so the two never disagree; a separating-axis test in float
// misjudges components that run along a box axis (the cross-axis terms are then rounding
// noise). Under its tolerance switch a segment or ray also counts as meeting the box when the
// loosened separating-axis test accepts it.
#pragma once

#include "math/Box3.h"
#include "numerics/Intersector.h"

namespace QOR {

class IntrLinearBox3 : public Intersector {
public:
    // Loosen IntrSegment3Box3::Test and IntrRay3Box3::Test: they also accept what the
    // separating-axis test accepts when both sides of its last cross-axis comparison at most
    // 1e-6 count as touching. The picker
    // turns one on for the length of a pick through an orthographic camera, where rays
    // run exactly along box faces. Unsynchronised; user-interface thread only.
    static bool SegmentBoxTolerance;
    static bool RayBoxTolerance;

    // Valid after Find: the number of points (0 to 2) and the points themselves.
    int GetQuantity() const { return m_quantity; }
    const Vector3f& GetPoint(int i) const { return m_point[i]; }

    // Clips [t0, t1] by the half-space denominator * t >= numerator; false when nothing of
    // the interval is left.
    static bool Clip(float denominator, float numerator, float& t0, float& t1);
    // Clips origin + t * direction, t in [t0, t1], by the box's six slabs; false when
    // nothing of the interval is left.
    static bool ClipToBox(const Vector3f& origin, const Vector3f& direction, const Box3f& box,
                          float& t0, float& t1);
    // Clips origin + t * direction, t in [t0, t1], by the box and fills the result. A
    // hollow box (solid false) reports nothing when neither end was clipped, i.e. when the
    // whole interval lies inside. Returns whether something was found.
    static bool DoClipping(float t0, float t1, const Vector3f& origin, const Vector3f& direction,
                           const Box3f& box, bool solid, int& quantity, Vector3f point[2],
                           std::int32_t& intersectionType);

protected:
    explicit IntrLinearBox3(const Box3f& box) : m_box(box) {}

    // Whether origin + t * direction, t in [t0, t1], meets the solid box.
    bool Meets(const Vector3f& origin, const Vector3f& direction, float t0, float t1) const {
        return ClipToBox(origin, direction, m_box, t0, t1);
    }
    // The three cross-axis comparisons of the separating-axis test of a linear component
    // with direction W through origin P; the last one loosened (both of its sides at most
    // 1e-6 count as touching).
    bool LooseCrossAxesOverlap(const Vector3f& origin, const Vector3f& direction) const;

    const Box3f& m_box;
    int m_quantity = 0;
    Vector3f m_point[2];
};

}  // namespace QOR
