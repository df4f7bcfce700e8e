/*
 * Holds the steps shared by the sphere queries: sizing the frame, bringing a framed result back,
 * and turning the quadratic's terms into points with their parameters.
 */
#include "numerics/IntrLinearSphere3.h"

#include <algorithm>
#include <cmath>

namespace QOR {

ScaleFrame IntrLinearSphere3::Frame(const Vector3f& origin, double reach) const {
    const Vector3f& center = m_sphere.Center;
    return ScaleFrame(center, std::max({ScaleFrame::Size(center, {origin}, {m_sphere.Radius}),
                                        std::fabs(reach)}));
}

bool IntrLinearSphere3::TakeBack(const IntrLinearSphere3& framed, bool found,
                                 const ScaleFrame& frame) {
    m_quantity = framed.m_quantity;
    // Only the reported entries are copied; slots past the quantity keep their old values.
    for (int i = 0; i < m_quantity; ++i) {
        m_point[i] = frame.Out(framed.m_point[i]);
        // The parameter is a distance along a unit direction, so it is scaled back as the points
        // are.
        m_parameter[i] = frame.Out(framed.m_parameter[i]);
    }
    m_contactTime = framed.m_contactTime;
    m_intersectionType = framed.m_intersectionType;
    return found;
}

void IntrLinearSphere3::SetPoint(int i, const Vector3f& origin, const Vector3f& direction,
                                 float t) {
    m_parameter[i] = t;
    m_point[i] = origin + m_parameter[i] * direction;
}

void IntrLinearSphere3::SetCrossings(const Vector3f& origin, const Vector3f& direction, float a1,
                                     float discr, bool tangent) {
    if (tangent) {
        // The root is dropped here: -a1 is the parameter of the component's point nearest the
        // centre.
        SetPoint(0, origin, direction, -a1);
        m_quantity = 1;
        return;
    }
    const float root = std::sqrt(discr);
    // The root is not negative, so the entry comes before the exit.
    SetPoint(0, origin, direction, -a1 - root);
    SetPoint(1, origin, direction, -a1 + root);
    m_quantity = 2;
}

}  // namespace QOR
