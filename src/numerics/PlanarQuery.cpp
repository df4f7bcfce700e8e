/*
 * Supplies what the arithmetic kinds share: index checks, the index forms that fetch a vertex and
 * forward to the point forms, and a triangle test made of three virtual line tests. An index is
 * checked before the vertex array is read, and a bad one marks the query failed and answers 0.
 */
#include "numerics/PlanarQuery.h"

#include <utility>

namespace QOR {

PlanarQuery::PlanarQuery(int count, const Vector2f* vertices)
    : m_count(vertices != nullptr && count > 0 ? count : 0), m_vertices(vertices) {}

bool PlanarQuery::CheckIndices(int a, int b) {
    if (IsIndex(a) && IsIndex(b)) return true;
    MarkFailed();
    return false;
}

bool PlanarQuery::CheckIndices(int a, int b, int c) {
    if (IsIndex(a) && IsIndex(b) && IsIndex(c)) return true;
    MarkFailed();
    return false;
}

int PlanarQuery::SideOfLine(int i, int a, int b) {
    if (!IsIndex(i)) {
        MarkFailed();
        return 0;
    }
    return SideOfLine(m_vertices[i], a, b);
}

int PlanarQuery::InTriangle(const Vector2f& p, int a, int b, int c) {
    const int s0 = SideOfLine(p, b, c);
    if (s0 > 0) return 1;
    // The edge runs from c to a, but is tested as (a, c), so its outside is negative. For (0,0),
    // (4,0), (0,4) and P = (1,1) the three signs are -1, +1, -1, which means inside.
    const int s1 = SideOfLine(p, a, c);
    if (s1 < 0) return 1;
    const int s2 = SideOfLine(p, a, b);
    if (s2 > 0) return 1;
    return (s0 != 0 && s1 != 0 && s2 != 0) ? -1 : 0;
}

int PlanarQuery::InTriangle(int i, int a, int b, int c) {
    if (!IsIndex(i)) {
        MarkFailed();
        return 0;
    }
    return InTriangle(m_vertices[i], a, b, c);
}

int PlanarQuery::InCircumcircle(int i, int a, int b, int c) {
    if (!IsIndex(i)) {
        MarkFailed();
        return 0;
    }
    return InCircumcircle(m_vertices[i], a, b, c);
}

bool PlanarQuery::SortIndices(int& a, int& b) {
    if (a <= b) return true;
    std::swap(a, b);
    return false;
}

bool PlanarQuery::SortIndices(int& a, int& b, int& c) {
    // Each swap flips the parity: (3, 1, 2) becomes (1, 3, 2), then (1, 2, 3), two swaps, hence
    // even.
    bool even = true;
    if (a > b) {
        std::swap(a, b);
        even = !even;
    }
    if (b > c) {
        std::swap(b, c);
        even = !even;
    }
    if (a > b) {
        std::swap(a, b);
        even = !even;
    }
    return even;
}

}  // namespace QOR
