// PlanarQueryRational: the planar queries in exact rational arithmetic (kind PQ_RATIONAL).
// Every float converts exactly, so the answers are the true signs for the given floats.
// Vertices are converted once, on first use, into a cache that only grows; a point passed
// by value is converted at each call. A rational that exceeds its 512 bits (only for
// coordinates spanning nearly the whole float range at once) or a non-finite coordinate
// makes the test answer 0 and marks the query failed.
#pragma once

#include "numerics/PlanarQuery.h"
#include "numerics/RationalVector2.h"

#include <cstdint>
#include <vector>

namespace QOR {

class PlanarQueryRational : public PlanarQuery {
public:
    PlanarQueryRational(int count, const Vector2f* vertices);

    int GetKind() const override { return PQ_RATIONAL; }
    int SideOfLine(const Vector2f& p, int a, int b) override;
    int SideOfLine(int i, int a, int b) override;
    int InTriangle(const Vector2f& p, int a, int b, int c) override;
    int InTriangle(int i, int a, int b, int c) override;
    int InCircumcircle(const Vector2f& p, int a, int b, int c) override;
    int InCircumcircle(int i, int a, int b, int c) override;

    // Converts the listed vertices that are not in the cache yet; an index outside the
    // vertex array marks the query failed.
    void ConvertVertices(int quantity, const int* indices);

private:
    int Line(const RationalVector2& p, int a, int b);
    int Triangle(const RationalVector2& p, int a, int b, int c);
    int Circle(const RationalVector2& p, int a, int b, int c);
    // The sign of an exact value, or 0 with the failure marked when it is not exact.
    int SignOf(const ExactRational<16>& value);

    std::vector<RationalVector2> m_rational;
    std::vector<std::uint8_t> m_converted;
};

}  // namespace QOR
