// IntrSegment3Sphere3: a segment against a sphere's surface, still or moving.
//
// Static: the segment crosses the surface once (one end inside), twice (it passes through)
// or not at all; a segment wholly inside the sphere does not meet its surface. A crossing
// pair closer than the zero threshold (a discriminant below it) counts as one tangent
// point. The static queries leave the intersection type alone.
//
// Moving: the segment moves with velocity0 and the sphere with velocity1 during
// [0, tmax]. The sphere's centre sweeps, relative to the segment, the path
// c + t (velocity1 - velocity0); the solid sphere reaches the segment when that path enters
// the capsule of the sphere's radius around the segment. The moving Find reports the first
// such time and the segment's point nearest the moved centre then (quantity 1,
// INTR_POINT). When they already meet at time 0 it reports contact time 0 and INTR_OTHER,
// with the static points, or, for a segment wholly inside the sphere, the segment's point
// nearest the centre. The moving Test answers the same question without the points.
#pragma once

#include "math/Segment3.h"
#include "math/Sphere3.h"
#include "numerics/Intersector.h"

namespace QOR
{

class IntrSegment3Sphere3 : public Intersector
{
public:
    IntrSegment3Sphere3(const Segment3f& segment, const Sphere3f& sphere)
        : m_segment(segment), m_sphere(sphere)
    {
    }

    const Segment3f& GetSegment() const { return m_segment; }
    const Sphere3f& GetSphere() const { return m_sphere; }

    bool Test() override;
    bool Find() override;
    bool Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;
    bool Find(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;

    // Valid after Find: the number of points (0 to 2), the points and their segment
    // parameters (the static Find only).
    int GetQuantity() const { return m_quantity; }
    const Vector3f& GetPoint(int i) const { return m_point[i]; }
    float GetSegmentParameter(int i) const { return m_segmentParameter[i]; }

    // Discriminants below it count as a tangent (one point).
    float ZeroThreshold = 1e-6f;

private:
    const Segment3f& m_segment;
    const Sphere3f& m_sphere;
    int m_quantity = 0;
    Vector3f m_point[2];
    float m_segmentParameter[2] = {0.0f, 0.0f};
};

}  // namespace QOR
