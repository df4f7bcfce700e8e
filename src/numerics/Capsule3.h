// Capsule3: the points within radius of a segment, a cylinder around the segment closed by
// two hemispheres at its ends. The moving segment-sphere query sweeps a sphere into one.
#pragma once

#include "math/Segment3.h"

namespace QOR {

class Capsule3 {
public:
    Capsule3() = default;
    Capsule3(const Segment3f& segment_, float radius_) : segment(segment_), radius(radius_) {}

    Segment3f segment;
    float radius = 0.0f;
};

}  // namespace QOR
