// IntrLinearBox3: what the segment, ray and line queries against an oriented box share:
// the result (0, 1 or 2 points), the Liang-Barsky clipping of a parameter interval against
// the box's six slabs, and the two process-wide tolerance switches.
//
// The Test of each linear query is a separating-axis test; its Find clips the component's
// parameter interval ([-extent, extent], [0, FLT_MAX] or [-FLT_MAX, FLT_MAX]) and reports
// the end points of what is left: two points (INTR_SEGMENT), one (INTR_POINT) or none.
#pragma once

#include "math/Box3.h"
#include "numerics/Intersector.h"

namespace QOR {

class IntrLinearBox3 : public Intersector {
public:
    // Loosen the last cross-axis comparison of IntrSegment3Box3::Test and
    // IntrRay3Box3::Test: both of its sides at most 1e-6 count as touching. The picker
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
    // Clips origin + t * direction, t in [t0, t1], by the box and fills the result. A
    // hollow box (solid false) reports nothing when neither end was clipped, i.e. when the
    // whole interval lies inside. Returns whether something was found.
    static bool DoClipping(float t0, float t1, const Vector3f& origin, const Vector3f& direction,
                           const Box3f& box, bool solid, int& quantity, Vector3f point[2],
                           std::int32_t& intersectionType);

protected:
    explicit IntrLinearBox3(const Box3f& box) : m_box(box) {}

    // The three cross-axis comparisons of the separating-axis test of a linear component
    // with direction W through origin P; the last one under the given tolerance switch.
    bool CrossAxesOverlap(const Vector3f& origin, const Vector3f& direction, bool tolerance) const;

    const Box3f& m_box;
    int m_quantity = 0;
    Vector3f m_point[2];
};

}  // namespace QOR
