// IntrSegment3Capsule3: whether a segment meets a solid capsule, and where it crosses the
// capsule's surface (0, 1 or 2 points, in increasing order along the segment). A segment
// that starts or ends inside crosses the surface once; one wholly inside crosses it never,
// though Test () is true for it.
#pragma once

#include "math/Segment3.h"
#include "numerics/Capsule3.h"
#include "numerics/Intersector.h"

#include <cstdint>

namespace QOR {

class IntrSegment3Capsule3 : public Intersector {
public:
    IntrSegment3Capsule3(const Segment3f& segment, const Capsule3& capsule);

    using Intersector::Find;
    using Intersector::Test;
    // True when the segment comes within the radius of the capsule's segment.
    bool Test() override;
    // The crossings of the segment with the capsule's surface; false when there are none.
    bool Find() override;

    const Segment3f& GetSegment() const { return m_segment; }
    const Capsule3& GetCapsule() const { return m_capsule; }
    std::int32_t GetQuantity() const { return m_quantity; }
    const Vector3f& GetPoint(int i) const { return m_point[i]; }
    // Parameter i (0 or 1) along the segment's whole line of the last Find, including
    // crossings beyond the segment's ends.
    float GetParameter(int i) const { return m_parameter[i]; }

    // The crossings of the line origin + t direction (unit direction) with the capsule:
    // stores 0, 1 or 2 parameters t in increasing order and answers their number.
    static int FindLine(const Vector3f& origin, const Vector3f& direction, const Capsule3& capsule,
                        float parameter[2]);

private:
    const Segment3f& m_segment;
    const Capsule3& m_capsule;
    std::int32_t m_quantity = 0;
    Vector3f m_point[2];
    float m_parameter[2] = {0.0f, 0.0f};
};

}  // namespace QOR
