// PlanarQueryFloat: the planar queries in single-precision floats (kind PQ_FLOAT). Fast and
// inexact: near the boundary the sign may be wrong. The vertex indices of a test are sorted
// first and the sign corrected for the permutation, so SideOfLine (P, a, b) is exactly
// -SideOfLine (P, b, a).
#pragma once

#include "numerics/PlanarQuery.h"

namespace QOR {

class PlanarQueryFloat : public PlanarQuery {
public:
    PlanarQueryFloat(int count, const Vector2f* vertices) : PlanarQuery(count, vertices) {}

    using PlanarQuery::InCircumcircle;
    using PlanarQuery::SideOfLine;

    int GetKind() const override { return PQ_FLOAT; }
    int SideOfLine(const Vector2f& p, int a, int b) override;
    int InCircumcircle(const Vector2f& p, int a, int b, int c) override;

    // The line value (P - V0) x (V1 - V0) for V0 = vertex a, V1 = vertex b, in floats, with
    // the indices as given (no sorting); also the components the filter needs.
    struct LineValue {
        float value, x0, y0, x1, y1;
    };
    static LineValue ComputeLine(const Vector2f& p, const Vector2f& v0, const Vector2f& v1);
    // The circumcircle determinant of rows (Dk, Zk), Dk = Vk - P, Zk = (Vk + P).Dk, in
    // floats; its lengths sqrt(Dkx^2 + Dky^2 + Zk^2) go to lengths when not null.
    static float ComputeCircle(const Vector2f& p, const Vector2f& v0, const Vector2f& v1,
                               const Vector2f& v2, float* lengths);
};

}  // namespace QOR
