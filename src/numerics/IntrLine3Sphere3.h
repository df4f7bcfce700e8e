// IntrLine3Sphere3: a whole line against a sphere's surface.
//
// The line (unit direction) meets the sphere where |P + t W - c| = r, a quadratic in t.
// Find reports both crossings in increasing order, or one when the line is tangent within
// a discriminant of 1e-6. The static queries leave the intersection type alone.
#pragma once

#include "math/Line3.h"
#include "math/Sphere3.h"
#include "numerics/Intersector.h"

namespace QOR
{

class IntrLine3Sphere3 : public Intersector
{
public:
    IntrLine3Sphere3(const Line3f& line, const Sphere3f& sphere) : m_line(line), m_sphere(sphere) {}

    const Line3f& GetLine() const { return m_line; }
    const Sphere3f& GetSphere() const { return m_sphere; }

    using Intersector::Find;
    using Intersector::Test;
    bool Test() override;
    bool Find() override;

    // Valid after Find: the number of points (0 to 2), the points and their line
    // parameters.
    int GetQuantity() const { return m_quantity; }
    const Vector3f& GetPoint(int i) const { return m_point[i]; }
    float GetLineParameter(int i) const { return m_lineParameter[i]; }

private:
    const Line3f& m_line;
    const Sphere3f& m_sphere;
    int m_quantity = 0;
    Vector3f m_point[2];
    float m_lineParameter[2] = {0.0f, 0.0f};
};

}  // namespace QOR
