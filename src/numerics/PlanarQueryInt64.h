// PlanarQueryInt64: the planar queries in signed 64-bit integers (kind PQ_INT64). Each
// coordinate is truncated toward zero to an integer on its own, so the answers are exact
// for the truncated positions. The line test never leaves the range for coordinates below
// 2^30 in magnitude (the triangulation scales its positions into [0, 2^20] for this kind);
// the circumcircle test needs its determinant to fit 63 bits, which holds for coordinates
// below about 2^15. Every sum and product is checked: a coordinate outside the 64-bit
// range, a non-finite one, or an intermediate that does not fit makes the test answer 0 and
// marks the query failed.
#pragma once

#include "numerics/PlanarQuery.h"

namespace QOR {

class PlanarQueryInt64 : public PlanarQuery {
public:
    PlanarQueryInt64(int count, const Vector2f* vertices) : PlanarQuery(count, vertices) {}

    using PlanarQuery::InCircumcircle;
    using PlanarQuery::SideOfLine;

    int GetKind() const override { return PQ_INT64; }
    int SideOfLine(const Vector2f& p, int a, int b) override;
    int InCircumcircle(const Vector2f& p, int a, int b, int c) override;
};

}  // namespace QOR
