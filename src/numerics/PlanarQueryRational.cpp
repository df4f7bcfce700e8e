/*
 * Evaluates the tests in rationals, converting a vertex the first time a test uses it and keeping
 * the result. The public methods check the indices, fill the cache and then call Line, Triangle or
 * Circle, which read the cache without checking; that order must be kept. The index forms are
 * overridden so that the point comes from the cache too.
 */
#include "numerics/PlanarQueryRational.h"

namespace QOR {

using Rational = ExactRational<16>;

PlanarQueryRational::PlanarQueryRational(int count, const Vector2f* vertices)
    : PlanarQuery(count, vertices),
      m_rational(static_cast<size_t>(m_count)),
      m_converted(static_cast<size_t>(m_count), 0) {}

// A vertex is converted once and never refreshed, so a later change to the caller's array would go
// unnoticed for vertices already used.
void PlanarQueryRational::ConvertVertices(int quantity, const int* indices) {
    for (int k = 0; k < quantity; ++k) {
        const int i = indices[k];
        if (!IsIndex(i))
            MarkFailed();
        else if (m_converted[i] == 0) {
            m_converted[i] = 1;
            m_rational[i] = RationalVector2(m_vertices[i]);
        }
    }
}

int PlanarQueryRational::SignOf(const Rational& value) {
    // An overflowed value has no dependable sign, so it becomes 0 with the failure flag set, which
    // tells it apart from a true zero.
    if (value.HasOverflow()) {
        MarkFailed();
        return 0;
    }
    return value.GetSign();
}

int PlanarQueryRational::Line(const RationalVector2& p, int a, int b) {
    const RationalVector2& v0 = m_rational[a];
    const RationalVector2& v1 = m_rational[b];
    const Rational x0 = p.x - v0.x;
    const Rational y0 = p.y - v0.y;
    const Rational x1 = v1.x - v0.x;
    const Rational y1 = v1.y - v0.y;
    return SignOf(Rational::Determinant2(x0, y0, x1, y1));
}

// Same decisions as the base triangle test, but P is already rational, so it is converted once
// rather than for each edge. An edge that overflowed counts as 0, so the result cannot be -1.
int PlanarQueryRational::Triangle(const RationalVector2& p, int a, int b, int c) {
    const int s0 = Line(p, b, c);
    if (s0 > 0) return 1;
    const int s1 = Line(p, a, c);
    if (s1 < 0) return 1;
    const int s2 = Line(p, a, b);
    if (s2 > 0) return 1;
    return (s0 != 0 && s1 != 0 && s2 != 0) ? -1 : 0;
}

int PlanarQueryRational::Circle(const RationalVector2& p, int a, int b, int c) {
    const int index[3] = {a, b, c};
    Rational dx[3], dy[3], z[3];
    for (int k = 0; k < 3; ++k) {
        const RationalVector2& v = m_rational[index[k]];
        dx[k] = v.x - p.x;
        dy[k] = v.y - p.y;
        const Rational sx = v.x + p.x;
        const Rational sy = v.y + p.y;
        // Equals |V|^2 - |P|^2, the third column of the determinant.
        z[k] = sx * dx[k] + sy * dy[k];
    }
    // A positive determinant means inside.
    return -SignOf(
        Rational::Determinant3(dx[0], dy[0], z[0], dx[1], dy[1], z[1], dx[2], dy[2], z[2]));
}

int PlanarQueryRational::SideOfLine(const Vector2f& p, int a, int b) {
    if (!CheckIndices(a, b)) return 0;
    const int indices[2] = {a, b};
    ConvertVertices(2, indices);
    // A point given by coordinates is converted on each call; only vertices are cached.
    return Line(RationalVector2(p), a, b);
}

int PlanarQueryRational::SideOfLine(int i, int a, int b) {
    if (!CheckIndices(i, a, b)) return 0;
    const int indices[3] = {i, a, b};
    ConvertVertices(3, indices);
    return Line(m_rational[i], a, b);
}

int PlanarQueryRational::InTriangle(const Vector2f& p, int a, int b, int c) {
    if (!CheckIndices(a, b, c)) return 0;
    const int indices[3] = {a, b, c};
    ConvertVertices(3, indices);
    return Triangle(RationalVector2(p), a, b, c);
}

int PlanarQueryRational::InTriangle(int i, int a, int b, int c) {
    // The three-index check covers i, a and b; c is passed twice to the two-index form to check it
    // alone.
    if (!CheckIndices(i, a, b) || !CheckIndices(c, c)) return 0;
    const int indices[4] = {i, a, b, c};
    ConvertVertices(4, indices);
    return Triangle(m_rational[i], a, b, c);
}

int PlanarQueryRational::InCircumcircle(const Vector2f& p, int a, int b, int c) {
    if (!CheckIndices(a, b, c)) return 0;
    const int indices[3] = {a, b, c};
    ConvertVertices(3, indices);
    return Circle(RationalVector2(p), a, b, c);
}

int PlanarQueryRational::InCircumcircle(int i, int a, int b, int c) {
    if (!CheckIndices(i, a, b) || !CheckIndices(c, c)) return 0;
    const int indices[4] = {i, a, b, c};
    ConvertVertices(4, indices);
    return Circle(m_rational[i], a, b, c);
}

}  // namespace QOR
