// DistTriangle3Triangle3: distance between two solid triangles, with the barycentric
// coordinates of the two closest points. The closest pair always involves an edge of one
// triangle, so each edge of each triangle is measured against the other triangle; the
// search ends early once the triangles touch.
#pragma once

#include "math/Triangle3.h"
#include "numerics/Distance.h"

namespace QOR {

class DistTriangle3Triangle3 : public Distance {
public:
    DistTriangle3Triangle3(const Triangle3f& triangle0, const Triangle3f& triangle1);

    using Distance::GetSquared;
    float GetSquared() override;
    float GetSquared(float t, const Vector3f& velocity0, const Vector3f& velocity1) override {
        return MeasureMoved(t, velocity0, velocity1, true);
    }

    const Triangle3f& GetTriangle0() const { return m_triangle0; }
    const Triangle3f& GetTriangle1() const { return m_triangle1; }
    float GetTriangleBary0(int i) const { return m_triangleBary0[i]; }
    float GetTriangleBary1(int i) const { return m_triangleBary1[i]; }

protected:
    float MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                       bool squared) override;

private:
    const Triangle3f& m_triangle0;
    const Triangle3f& m_triangle1;
    float m_triangleBary0[3] = {0.0f, 0.0f, 0.0f};
    float m_triangleBary1[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace QOR
