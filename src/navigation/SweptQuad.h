// SweptQuad: the plane that the axis of a capsule sweeps over a straight move: the corners
// start, end, start + axis and end + axis, cut into two triangles for distance queries.
#pragma once

#include "math/Triangle3.h"
#include "math/Vector3.h"

namespace QOR {

class SweptQuad {
public:
    SweptQuad() = default;
    SweptQuad(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2, const Vector3f& c3)
        : Corners{c0, c1, c2, c3} {
        BuildTriangles();
    }

    // (c0, c1, c2) and (c2, c1, c3) from the corners.
    void BuildTriangles() {
        Triangles[0] = Triangle3f(Corners[0], Corners[1], Corners[2]);
        Triangles[1] = Triangle3f(Corners[2], Corners[1], Corners[3]);
    }

    Vector3f Corners[4];
    Triangle3f Triangles[2];
};

}  // namespace QOR
