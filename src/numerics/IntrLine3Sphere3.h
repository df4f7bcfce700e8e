// IntrLine3Sphere3: a whole line against a sphere's surface.
//
// The line (unit direction) meets the sphere where |P + t W - c| = r, a quadratic in t.
// Find reports both crossings in increasing order, or one when the line is tangent within
// a discriminant of 1e-6. The static queries leave the intersection type alone.
#pragma once

#include "math/Line3.h"
#include "numerics/IntrLinearSphere3.h"

namespace QOR {

class IntrLine3Sphere3 : public IntrLinearSphere3 {
public:
    IntrLine3Sphere3(const Line3f& line, const Sphere3f& sphere)
        : IntrLinearSphere3(sphere), m_line(line) {}

    const Line3f& GetLine() const { return m_line; }

    using Intersector::Find;
    using Intersector::Test;
    bool Test() override;
    bool Find() override;

    // Valid after Find: the line parameters of the points.
    float GetLineParameter(int i) const { return m_parameter[i]; }

private:
    const Line3f& m_line;
};

}  // namespace QOR
