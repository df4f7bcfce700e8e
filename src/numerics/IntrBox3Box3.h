// IntrBox3Box3: whether two oriented boxes intersect, now or while both move.
//
// The static test is the separating-axis test on the 15 candidate axes (the six face
// axes, then the nine edge-edge cross products); boxes that only touch intersect. The
// moving test projects both boxes and their relative velocity on the same axes and keeps
// the window of times in which every projection overlaps; the first time of contact is the
// contact time. Box-box has no Find: both forms answer false.
#pragma once

#include "math/Box3.h"
#include "numerics/Intersector.h"

namespace QOR {

class IntrBox3Box3 : public Intersector {
public:
    IntrBox3Box3(const Box3f& box0, const Box3f& box1) : m_box0(box0), m_box1(box1) {}

    const Box3f& GetBox0() const { return m_box0; }
    const Box3f& GetBox1() const { return m_box1; }

    using Intersector::Find;
    using Intersector::Test;
    bool Test() override;
    // Box 0 moves with velocity0, box 1 with velocity1, during [0, tmax]. The contact time
    // is written as the search runs, so after false it holds the last first-contact bound.
    bool Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;

    // Whether the projected intervals [min0, max0] (still) and [min1, max1] (moving with
    // speed) stay apart during [0, tmax]; narrows the window [tfirst, tlast] of overlap.
    static bool IsSeparated(float min0, float max0, float min1, float max1, float speed, float tmax,
                            float& tfirst, float& tlast);

private:
    const Box3f& m_box0;
    const Box3f& m_box1;
};

}  // namespace QOR
