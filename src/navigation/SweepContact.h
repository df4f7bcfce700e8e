// SweepContact: the answer of a swept-volume test against one triangle: when (a distance along
// the move, -1 for no hit), where the volume's centre line and the triangle touch, which test
// found it and which part of the volume touched.
#pragma once

#include "math/Vector3.h"

namespace QOR {

struct SweepContact {
    enum Kind : int {
        KIND_NONE = -1,
        KIND_FACE = 0,
        KIND_EDGE = 1,
        KIND_VERTEX = 2
    };
    enum Part : int {
        PART_NONE = -1,
        PART_LOWER = 0,
        PART_CYLINDER = 1,
        PART_UPPER = 2
    };

    bool IsHit() const { return Time >= 0.0f; }

    float Time = -1.0f;
    // The touching sphere's centre, or the axis point for the cylinder.
    Vector3f Centre{0.0f, 0.0f, 0.0f};
    Vector3f Contact{0.0f, 0.0f, 0.0f};
    int Kind = KIND_NONE;
    int Part = PART_NONE;
};

}  // namespace QOR
