// PlanarQueryInteger: the planar queries in fixed-width big integers (kind PQ_INTEGER).
// Each coordinate is truncated toward zero to a 32-bit integer on its own; differences and
// sums are formed in 32 bits and widened; the line test is evaluated in 64-bit and the
// circumcircle test in 128-bit ExactInteger, exactly for the truncated positions. For
// coordinates within [0, 2^24] (the range into which the triangulation scales its positions
// for this kind) nothing exceeds its width. A coordinate outside the 32-bit range or not
// finite, a difference or sum outside 32 bits, or a determinant that exceeds its width
// makes the test answer 0 and marks the query failed.
#pragma once

#include "numerics/PlanarQuery.h"

namespace QOR {

class PlanarQueryInteger : public PlanarQuery {
public:
    PlanarQueryInteger(int count, const Vector2f* vertices) : PlanarQuery(count, vertices) {}

    using PlanarQuery::InCircumcircle;
    using PlanarQuery::SideOfLine;

    int GetKind() const override { return PQ_INTEGER; }
    int SideOfLine(const Vector2f& p, int a, int b) override;
    int InCircumcircle(const Vector2f& p, int a, int b, int c) override;
};

}  // namespace QOR
