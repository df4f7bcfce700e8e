/*
 * Answers each test in floats first and repeats it in rationals when the value is too small for
 * its sign to be relied on. The inherited triangle test calls SideOfLine, so each edge is filtered
 * separately.
 */
#include "numerics/PlanarQueryFiltered.h"

#include "math/Math.h"
#include "numerics/PlanarQueryFloat.h"

namespace QOR {

PlanarQueryFiltered::PlanarQueryFiltered(int count, const Vector2f* vertices, float uncertainty)
    : PlanarQuery(count, vertices), m_rational(count, vertices), m_uncertainty(uncertainty) {}

int PlanarQueryFiltered::FromRational(int answer) {
    // The argument is evaluated before this body runs, so the flag already reflects the test just
    // made.
    if (m_rational.HasFailed()) MarkFailed();
    return answer;
}

int PlanarQueryFiltered::SideOfLine(const Vector2f& p, int a, int b) {
    if (!CheckIndices(a, b)) return 0;
    const bool even = SortIndices(a, b);
    const int parity = even ? 1 : -1;
    // The rational query receives the sorted indices, so its sign needs the parity; the float
    // value below is negated directly instead.
    if (m_uncertainty >= 1.0f) return parity * FromRational(m_rational.SideOfLine(p, a, b));

    const PlanarQueryFloat::LineValue line =
        PlanarQueryFloat::ComputeLine(p, m_vertices[a], m_vertices[b]);
    const float value = even ? line.value : -line.value;
    const int sign = value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
    if (m_uncertainty == 0.0f) return sign;

    const float l0 = Math<float>::Sqrt(line.x0 * line.x0 + line.y0 * line.y0);
    const float l1 = Math<float>::Sqrt(line.x1 * line.x1 + line.y1 * line.y1);
    // With uncertainty 0.1 and lengths 3 and 4 the bound is 1.2: a value of 2 keeps its float
    // sign, while 0.5 goes to the rationals.
    const float bound = m_uncertainty * l0 * l1;
    // A NaN value or bound fails the comparison and goes to the exact test.
    if (Math<float>::FAbs(value) >= bound) return sign;
    return parity * FromRational(m_rational.SideOfLine(p, a, b));
}

int PlanarQueryFiltered::InCircumcircle(const Vector2f& p, int a, int b, int c) {
    if (!CheckIndices(a, b, c)) return 0;
    const bool even = SortIndices(a, b, c);
    const int parity = even ? 1 : -1;
    if (m_uncertainty >= 1.0f) return parity * FromRational(m_rational.InCircumcircle(p, a, b, c));

    float lengths[3];
    float value =
        PlanarQueryFloat::ComputeCircle(p, m_vertices[a], m_vertices[b], m_vertices[c], lengths);
    if (!even) value = -value;
    // The determinant is positive inside, so the signs are reversed compared with the line test.
    const int sign = value < 0.0f ? 1 : (value > 0.0f ? -1 : 0);
    if (m_uncertainty == 0.0f) return sign;

    const float bound = m_uncertainty * lengths[0] * lengths[1] * lengths[2];
    if (Math<float>::FAbs(value) >= bound) return sign;
    return parity * FromRational(m_rational.InCircumcircle(p, a, b, c));
}

}  // namespace QOR
