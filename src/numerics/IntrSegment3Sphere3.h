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
#include "numerics/IntrLinearSphere3.h"

namespace QOR {

class IntrSegment3Sphere3 : public IntrLinearSphere3 {
public:
    IntrSegment3Sphere3(const Segment3f& segment, const Sphere3f& sphere)
        : IntrLinearSphere3(sphere), m_segment(segment) {}

    const Segment3f& GetSegment() const { return m_segment; }

    bool Test() override;
    bool Find() override;
    bool Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;
    bool Find(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;

    // Valid after Find: the segment parameters of the points (the static Find only).
    float GetSegmentParameter(int i) const { return m_parameter[i]; }

    // Discriminants below it count as a tangent (one point).
    float ZeroThreshold = 1e-6f;

private:
    // The frame of the moving queries: the segment, the sphere and their travel.
    ScaleFrame MovingFrame(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) const;

    const Segment3f& m_segment;
};

}  // namespace QOR
