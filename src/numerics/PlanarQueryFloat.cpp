/*
 * Evaluates the line and circumcircle determinants in floats. The static functions return raw
 * values for vertices in the order given, and the query methods add index checks, sorting and the
 * sign correction.
 */
#include "numerics/PlanarQueryFloat.h"

#include "math/Math.h"

namespace QOR {

PlanarQueryFloat::LineValue PlanarQueryFloat::ComputeLine(const Vector2f& p, const Vector2f& v0,
                                                          const Vector2f& v1) {
    LineValue line;
    line.x0 = p.x - v0.x;
    line.y0 = p.y - v0.y;
    line.x1 = v1.x - v0.x;
    line.y1 = v1.y - v0.y;
    const float a = line.x0 * line.y1;
    const float b = line.x1 * line.y0;
    // P = (1,1) against the line from (0,0) to (4,0) gives 1 * 0 - 4 * 1 = -4, so P lies left.
    line.value = a - b;
    return line;
}

float PlanarQueryFloat::ComputeCircle(const Vector2f& p, const Vector2f& v0, const Vector2f& v1,
                                      const Vector2f& v2, float* lengths) {
    const Vector2f* v[3] = {&v0, &v1, &v2};
    float dx[3], dy[3], z[3];
    for (int k = 0; k < 3; ++k) {
        dx[k] = v[k]->x - p.x;
        dy[k] = v[k]->y - p.y;
        const float sx = v[k]->x + p.x;
        const float sy = v[k]->y + p.y;
        const float zx = sx * dx[k];
        const float zy = sy * dy[k];
        // Equals |Vk|^2 - |P|^2, formed from sums and differences rather than by subtracting two
        // squares.
        z[k] = zx + zy;
        if (lengths != nullptr) {
            const float squared = dx[k] * dx[k] + dy[k] * dy[k] + z[k] * z[k];
            lengths[k] = Math<float>::Sqrt(squared);
        }
    }
    // Cofactors of the dx column. For P at the origin and vertices (1,0), (0,1), (-1,0) the terms
    // are 1, 0 and 1; the sum 2 is positive, so P is inside.
    const float c00 = dy[1] * z[2] - dy[2] * z[1];
    const float c01 = dy[2] * z[0] - dy[0] * z[2];
    const float c02 = dy[0] * z[1] - dy[1] * z[0];
    const float t0 = dx[0] * c00;
    const float t1 = dx[1] * c01;
    const float t2 = dx[2] * c02;
    return t0 + t1 + t2;
}

int PlanarQueryFloat::SideOfLine(const Vector2f& p, int a, int b) {
    if (!CheckIndices(a, b)) return 0;
    const bool even = SortIndices(a, b);
    float value = ComputeLine(p, m_vertices[a], m_vertices[b]).value;
    if (!even) value = -value;
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

int PlanarQueryFloat::InCircumcircle(const Vector2f& p, int a, int b, int c) {
    if (!CheckIndices(a, b, c)) return 0;
    // With one fixed order, each permutation of the same vertices rounds identically, so the
    // answers differ only by the parity sign.
    const bool even = SortIndices(a, b, c);
    float value = ComputeCircle(p, m_vertices[a], m_vertices[b], m_vertices[c], nullptr);
    if (!even) value = -value;
    return value < 0.0f ? 1 : (value > 0.0f ? -1 : 0);
}

}  // namespace QOR
