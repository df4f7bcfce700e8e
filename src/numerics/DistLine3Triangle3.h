// DistLine3Triangle3: distance between a line and a solid triangle, with the line parameter
// and the barycentric coordinates of the two closest points. A line that pierces the
// triangle is at distance 0 there; otherwise the nearest of the three edges decides.
#pragma once

#include "math/Line3.h"
#include "math/Segment3.h"
#include "math/Triangle3.h"
#include "numerics/Distance.h"

namespace QOR {

class DistLine3Triangle3 : public Distance {
public:
    DistLine3Triangle3(const Line3f& line, const Triangle3f& triangle);

    using Distance::GetSquared;
    float GetSquared() override;
    float GetSquared(float t, const Vector3f& velocity0, const Vector3f& velocity1) override {
        return MeasureMoved(t, velocity0, velocity1, true);
    }

    const Line3f& GetLine() const { return m_line; }
    const Triangle3f& GetTriangle() const { return m_triangle; }
    float GetLineParameter() const { return m_lineParameter; }
    float GetTriangleBary(int i) const { return m_triangleBary[i]; }

    // The edge from vertex i0 to vertex i1 as a segment: centred between them, unit
    // direction from V[i0] to V[i1], extent half the edge length.
    static Segment3f EdgeSegment(const Triangle3f& triangle, int i0, int i1);
    // The barycentric weight of V[i0] at segment parameter s of that edge (V[i1] gets the
    // rest): 1 at its negative end, 0 at its positive end; 0.5 for an edge of length 0.
    static float EdgeWeight(const Segment3f& edge, float s);

protected:
    float MeasureMoved(float t, const Vector3f& velocity0, const Vector3f& velocity1,
                       bool squared) override;

private:
    const Line3f& m_line;
    const Triangle3f& m_triangle;
    float m_lineParameter = 0.0f;
    float m_triangleBary[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace QOR
