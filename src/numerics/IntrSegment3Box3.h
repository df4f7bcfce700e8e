// IntrSegment3Box3: a segment against an oriented box, as a solid or as its surface.
//
// Find clips [-extent, extent]; Test answers whether that leaves anything of the solid box,
// or, under IntrLinearBox3::SegmentBoxTolerance, whether the loosened separating-axis test
// accepts the segment. With the solid flag clear, a segment wholly inside the box meets
// nothing of its surface (Find only).
#pragma once

#include "math/Segment3.h"
#include "numerics/IntrLinearBox3.h"

namespace QOR {

class IntrSegment3Box3 : public IntrLinearBox3 {
public:
    IntrSegment3Box3(const Segment3f& segment, const Box3f& box, bool solid)
        : IntrLinearBox3(box), m_segment(segment), m_solid(solid) {}

    const Segment3f& GetSegment() const { return m_segment; }
    const Box3f& GetBox() const { return m_box; }

    using Intersector::Find;
    using Intersector::Test;
    bool Test() override;
    bool Find() override;

private:
    const Segment3f& m_segment;
    bool m_solid;
};

}  // namespace QOR
