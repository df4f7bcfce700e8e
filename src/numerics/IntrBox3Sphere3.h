// IntrBox3Sphere3: an oriented box (object 0) against a solid sphere (object 1).
//
// Test: whether they meet now (touching counts), by the distance from the sphere's centre
// to the box's face, edge or corner region it lies in. The moving Find: the first contact
// while the box moves with velocity0 and the sphere with velocity1 during [0, tmax]. The
// search works in the box's frame, folded into its first octant, and follows the sphere's
// centre from the face, edge or corner region it starts in. A pair that already meets at
// time 0 gives contact time 0, type INTR_OTHER and the box's point nearest the sphere's
// centre (the centre itself when it lies in the box); a later first contact gives
// INTR_POINT and the point where the surfaces touch, both at the contact time.
#pragma once

#include "math/Box3.h"
#include "math/Sphere3.h"
#include "numerics/Intersector.h"
#include "numerics/ScaleFrame.h"

namespace QOR {

class IntrBox3Sphere3 : public Intersector {
public:
    IntrBox3Sphere3(const Box3f& box, const Sphere3f& sphere) : m_box(box), m_sphere(sphere) {}

    const Box3f& GetBox() const { return m_box; }
    const Sphere3f& GetSphere() const { return m_sphere; }

    using Intersector::Find;
    using Intersector::Test;
    bool Test() override;
    bool Find(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;

    // The contact point of the last true moving Find.
    const Vector3f& GetContactPoint() const { return m_contactPoint; }

private:
    // The frame of the box, the sphere and their travel during [0, tmax] (see ScaleFrame),
    // and the box taken into it.
    ScaleFrame Frame(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) const;
    Box3f FramedBox(const ScaleFrame& frame) const;

    const Box3f& m_box;
    const Sphere3f& m_sphere;
    Vector3f m_contactPoint;
};

}  // namespace QOR
