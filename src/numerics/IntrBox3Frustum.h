// IntrBox3Frustum: whether an oriented box meets a solid view frustum; the culler's test
// of box bounds against a perspective camera.
//
// A separating-axis test on the 26 candidate axes of a box and a frustum: the view
// direction, the four side-face normals, the three box axes, and the cross products of the
// box axes with the frustum's right and up directions and with its four side edges. The
// test stops at the first separating axis. The frustum's derived values (dRatio, mTwoUF,
// mTwoRF) are read as stored, never recomputed.
#pragma once

#include "math/Box3.h"
#include "numerics/Frustum3.h"
#include "numerics/Intersector.h"

namespace QOR {

class IntrBox3Frustum : public Intersector {
public:
    IntrBox3Frustum(const Box3f& box, const Frustum3& frustum) : m_box(box), m_frustum(frustum) {}

    const Box3f& GetBox() const { return m_box; }
    const Frustum3& GetFrustum() const { return m_frustum; }

    using Intersector::Find;
    using Intersector::Test;
    bool Test() override;

private:
    const Box3f& m_box;
    const Frustum3& m_frustum;
};

}  // namespace QOR
