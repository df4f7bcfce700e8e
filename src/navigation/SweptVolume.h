// SweptVolume: a sphere or an upright capsule moving along a straight line, as the collision
// sweep sees it. Times along the move are distances travelled along the unit direction, so the
// length is the largest meaningful time. For a capsule the start is the centre of the lower
// sphere and the axis runs from there to the centre of the upper sphere.
#pragma once

#include "math/Segment3.h"
#include "math/Vector3.h"

namespace QOR {

class SweptVolume {
public:
    SweptVolume() = default;
    // A sphere moving from start along the unit direction over length; the caller fills Axis
    // and sets Capsule for a capsule.
    SweptVolume(const Vector3f& start, const Vector3f& direction, float length)
        : Start(start),
          Direction(direction),
          Length(length),
          Path(start + direction * (0.5f * length), direction, 0.5f * length) {}

    // The centre of the upper sphere (the axis's positive end).
    Vector3f GetUpperCentre() const { return Axis.Origin + Axis.Direction * Axis.Extent; }

    Vector3f Start;
    Vector3f Direction;
    float Length = 0.0f;
    Segment3f Path;
    Segment3f Axis;
    bool Capsule = false;
};

}  // namespace QOR
