// IntrRay3Triangle3: the line of a ray against a triangle, with the barycentric
// coordinates of the hit; the picker runs it once per triangle of a mesh.
//
// The component is taken as a whole line: the hit's line parameter may be negative, and
// callers compare it with their own interval. A hit on an edge or a vertex counts; the
// triangle's winding does not matter. A line parallel to the triangle's plane (within
// 1e-6 of the scaled normal) and a degenerate triangle count as no intersection.
#pragma once

#include "math/Ray3.h"
#include "math/Triangle3.h"
#include "numerics/Intersector.h"

namespace QOR {

class IntrRay3Triangle3 : public Intersector {
public:
    IntrRay3Triangle3(const Ray3f& ray, const Triangle3f& triangle)
        : m_ray(ray), m_triangle(triangle) {}

    const Ray3f& GetRay() const { return m_ray; }
    const Triangle3f& GetTriangle() const { return m_triangle; }

    using Intersector::Find;
    using Intersector::Test;
    bool Test() override;
    // On success the line parameter and barycentric coordinates are set (the hit is
    // origin + t * direction = b0 V0 + b1 V1 + b2 V2); on failure they keep their values.
    bool Find() override;

    float GetLineParameter() const { return m_lineParameter; }
    float GetTriangleBary0() const { return m_triangleBary0; }
    float GetTriangleBary1() const { return m_triangleBary1; }
    float GetTriangleBary2() const { return m_triangleBary2; }

private:
    // Test (results false) or Find on the operands taken into a frame, for a pair whose
    // terms overflow in float.
    bool FindInFrame(bool results);

    const Ray3f& m_ray;
    const Triangle3f& m_triangle;
    bool m_inFrame = false;
    float m_lineParameter = 0.0f;
    float m_triangleBary0 = 0.0f;
    float m_triangleBary1 = 0.0f;
    float m_triangleBary2 = 0.0f;
};

}  // namespace QOR
