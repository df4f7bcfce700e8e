// IntrSphere3Sphere3: two spheres, still or moving.
//
// Test: whether the solid spheres meet (touching counts). Find: the circle in which the
// two surfaces cross; false when they do not cross, including when one sphere lies wholly
// inside the other and when the centres coincide. The moving queries let sphere 0 move with
// velocity0 and sphere 1 with velocity1 during [0, tmax]; the moving Find reports the
// first time of contact and the point where the surfaces first touch (the midpoint of the
// centres when they already meet at time 0). None of them writes the intersection type.
#pragma once

#include "math/Sphere3.h"
#include "numerics/Circle3.h"
#include "numerics/Intersector.h"
#include "numerics/ScaleFrame.h"

namespace QOR {

class IntrSphere3Sphere3 : public Intersector {
public:
    IntrSphere3Sphere3(const Sphere3f& sphere0, const Sphere3f& sphere1)
        : m_sphere0(sphere0), m_sphere1(sphere1) {}

    const Sphere3f& GetSphere0() const { return m_sphere0; }
    const Sphere3f& GetSphere1() const { return m_sphere1; }

    bool Test() override;
    bool Find() override;
    bool Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;
    bool Find(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;

    // The circle of the last true static Find.
    const Circle3& GetCircle() const { return m_circle; }
    // The contact point of the last true moving Find.
    const Vector3f& GetContactPoint() const { return m_contactPoint; }

private:
    // The frame of the spheres and their travel during [0, tmax] (see ScaleFrame).
    ScaleFrame Frame(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) const;

    const Sphere3f& m_sphere0;
    const Sphere3f& m_sphere1;
    Circle3 m_circle;
    Vector3f m_contactPoint;
};

}  // namespace QOR
