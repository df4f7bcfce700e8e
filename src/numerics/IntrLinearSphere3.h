// IntrLinearSphere3: what the line, ray and segment queries against a sphere's surface
// share: the sphere, the result (0, 1 or 2 points and their parameters along the linear
// component) and the crossings of the component P + t W (unit W) with the surface, the
// roots of t^2 + 2 a1 t + a0 = 0 where a0 = |P - c|^2 - r^2 and a1 = W . (P - c).
#pragma once

#include "math/Sphere3.h"
#include "numerics/Intersector.h"
#include "numerics/ScaleFrame.h"

namespace QOR {

class IntrLinearSphere3 : public Intersector {
public:
    const Sphere3f& GetSphere() const { return m_sphere; }

    // Valid after Find: the number of points (0 to 2) and the points themselves.
    int GetQuantity() const { return m_quantity; }
    const Vector3f& GetPoint(int i) const { return m_point[i]; }

protected:
    explicit IntrLinearSphere3(const Sphere3f& sphere) : m_sphere(sphere) {}

    // The frame about the sphere's centre for a component through origin whose points of
    // interest lie within `reach` of it (see ScaleFrame).
    ScaleFrame Frame(const Vector3f& origin, double reach) const;
    // Takes the result of the same query on framed operands back out of the frame; answers
    // found.
    bool TakeBack(const IntrLinearSphere3& framed, bool found, const ScaleFrame& frame);
    // The static Test and Find of query class Query on the component and the sphere taken
    // into the frame, the results of Find taken back.
    template <class Query, class Component>
    bool TestInFrame(const ScaleFrame& frame, const Component& component) const {
        const Component framedComponent = frame.In(component);
        const Sphere3f framedSphere = frame.In(m_sphere);
        return Query(framedComponent, framedSphere).Test();
    }
    template <class Query, class Component>
    bool FindInFrame(const ScaleFrame& frame, const Component& component) {
        const Component framedComponent = frame.In(component);
        const Sphere3f framedSphere = frame.In(m_sphere);
        Query framed(framedComponent, framedSphere);
        return TakeBack(framed, framed.Find(), frame);
    }

    // Stores origin + t * direction as point i, with its parameter t.
    void SetPoint(int i, const Vector3f& origin, const Vector3f& direction, float t);
    // Stores both crossings, -a1 - sqrt(discr) then -a1 + sqrt(discr), or, for a tangent,
    // the one point -a1; sets the quantity.
    void SetCrossings(const Vector3f& origin, const Vector3f& direction, float a1, float discr,
                      bool tangent);

    const Sphere3f& m_sphere;
    int m_quantity = 0;
    Vector3f m_point[2];
    float m_parameter[2] = {0.0f, 0.0f};
};

}  // namespace QOR
