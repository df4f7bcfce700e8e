// CollisionTriangle: one triangle of the scene prepared for the sweep tests: its vertices, the
// edge vectors (edge k starts at vertex k), the unit normal and the plane offset d with
// normal . X + d = 0. A triangle whose edge cross product is shorter than 1e-6 is degenerate
// and never tested.
#pragma once

#include "math/Vector3.h"

namespace QOR {

class Geometry;

class CollisionTriangle {
public:
    CollisionTriangle() = default;
    CollisionTriangle(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2,
                      Geometry* owner = nullptr, int index = 0)
        : V{v0, v1, v2}, Owner(owner), Index(index) {
        E[0] = v1 - v0;
        E[1] = v2 - v1;
        E[2] = v0 - v2;
        Normal = E[0].Cross(E[1]);
        const float length = Normal.Length();
        Degenerate = !(length >= 1e-6f);
        if (Degenerate) {
            Normal = Vector3f(0.0f, 0.0f, 0.0f);
        } else {
            Normal = Normal * (1.0f / length);
        }
        Offset = -Normal.Dot(v0);
    }

    Vector3f V[3];
    Vector3f E[3];
    Vector3f Normal;
    float Offset = 0.0f;
    bool Degenerate = true;
    Geometry* Owner = nullptr;  // not counted
    int Index = 0;
};

}  // namespace QOR
