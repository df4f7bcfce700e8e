// PlanarQueryFiltered: the planar queries in floats, with exact rationals where the float
// answer is not safe (kind PQ_FILTERED). The uncertainty u (expected in [0, 1]) sets the
// band: the float sign of a line value is kept when |value| >= u L0 L1, where L0 and L1 are
// the lengths of the two difference vectors, and of a circumcircle value when
// |value| >= u L0 L1 L2; inside the band the embedded rational query answers. u = 0 is the
// float query, u >= 1 the rational query. Indices are sorted first and the sign corrected
// for the permutation, as in the float query.
#pragma once

#include "numerics/PlanarQueryRational.h"

namespace QOR {

class PlanarQueryFiltered : public PlanarQuery {
public:
    PlanarQueryFiltered(int count, const Vector2f* vertices, float uncertainty);

    using PlanarQuery::InCircumcircle;
    using PlanarQuery::SideOfLine;

    int GetKind() const override { return PQ_FILTERED; }
    int SideOfLine(const Vector2f& p, int a, int b) override;
    int InCircumcircle(const Vector2f& p, int a, int b, int c) override;

    float GetUncertainty() const { return m_uncertainty; }

private:
    // Takes over a failure of the embedded query.
    int FromRational(int answer);

    PlanarQueryRational m_rational;
    float m_uncertainty;
};

}  // namespace QOR
