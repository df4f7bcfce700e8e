// DistVector3Triangle3: distance between a point and a solid triangle, with the barycentric
// coordinates of the closest point of the triangle.
//
// The closest point V0 + s E0 + t E1 (E0 = V1 - V0, E1 = V2 - V0) minimises a quadratic in
// (s, t) over the triangle s, t >= 0, s + t <= 1; the region of the unconstrained minimum
// decides which face, edge or vertex holds it. A degenerate triangle (collinear or equal
// vertices) is measured as its three edges.
#pragma once

#include "math/Triangle3.h"
#include "numerics/Distance.h"

namespace QOR {

class DistVector3Triangle3 : public Distance {
public:
    DistVector3Triangle3(const Vector3f& point, const Triangle3f& triangle);

    using Distance::GetSquared;
    float GetSquared() override;
    float GetSquared(float t, const Vector3f& velocity0, const Vector3f& velocity1) override {
        return MeasureMoved(t, velocity0, velocity1, true);
    }

    const Vector3f& GetPoint() const { return m_point; }
    const Triangle3f& GetTriangle() const { return m_triangle; }
    // Barycentric coordinate i (0 to 2) of the closest point of the triangle.
    float GetTriangleBary(int i) const { return m_triangleBary[i]; }

protected:
    float MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                       bool squared) override;

private:
    float GetSquaredToEdges();

    const Vector3f& m_point;
    const Triangle3f& m_triangle;
    float m_triangleBary[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace QOR
