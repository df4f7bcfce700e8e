/*
 * Computes the line and circumcircle determinants in checked 64-bit arithmetic. One checker per
 * test gathers the failures of its conversions and operations, and is read once before the sign is
 * used. Indices are not sorted, because exact integers already change sign exactly when two
 * vertices are exchanged.
 */
#include "numerics/PlanarQueryInt64.h"

#include <cstdint>

#include "numerics/CheckedInteger.h"

namespace QOR {

namespace {

int Sign(std::int64_t value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

}  // namespace

int PlanarQueryInt64::SideOfLine(const Vector2f& p, int a, int b) {
    if (!CheckIndices(a, b)) return 0;
    CheckedInteger<std::int64_t> k;
    const std::int64_t px = k.FromFloat(p.x), py = k.FromFloat(p.y);
    const std::int64_t ax = k.FromFloat(m_vertices[a].x), ay = k.FromFloat(m_vertices[a].y);
    const std::int64_t bx = k.FromFloat(m_vertices[b].x), by = k.FromFloat(m_vertices[b].y);
    const std::int64_t x0 = k.Sub(px, ax), y0 = k.Sub(py, ay);
    const std::int64_t x1 = k.Sub(bx, ax), y1 = k.Sub(by, ay);
    // P = (1,1), a = (0,0), b = (4,0) give 1 * 0 - 4 * 1 = -4, so the answer is -1, left.
    const std::int64_t value = k.Sub(k.Mul(x0, y1), k.Mul(x1, y0));
    if (k.Failed()) {
        MarkFailed();
        return 0;
    }
    return Sign(value);
}

int PlanarQueryInt64::InCircumcircle(const Vector2f& p, int a, int b, int c) {
    if (!CheckIndices(a, b, c)) return 0;
    CheckedInteger<std::int64_t> k;
    const std::int64_t px = k.FromFloat(p.x), py = k.FromFloat(p.y);
    const int index[3] = {a, b, c};
    std::int64_t dx[3], dy[3], z[3];
    for (int i = 0; i < 3; ++i) {
        const std::int64_t vx = k.FromFloat(m_vertices[index[i]].x);
        const std::int64_t vy = k.FromFloat(m_vertices[index[i]].y);
        dx[i] = k.Sub(vx, px);
        dy[i] = k.Sub(vy, py);
        // Equals |V|^2 - |P|^2: V = (3,4) and P = (1,2) give 4 * 2 + 6 * 2 = 20 = 25 - 5.
        z[i] = k.Add(k.Mul(k.Add(vx, px), dx[i]), k.Mul(k.Add(vy, py), dy[i]));
    }
    const std::int64_t c00 = k.Sub(k.Mul(dy[1], z[2]), k.Mul(dy[2], z[1]));
    const std::int64_t c01 = k.Sub(k.Mul(dy[2], z[0]), k.Mul(dy[0], z[2]));
    const std::int64_t c02 = k.Sub(k.Mul(dy[0], z[1]), k.Mul(dy[1], z[0]));
    const std::int64_t value =
        k.Add(k.Add(k.Mul(dx[0], c00), k.Mul(dx[1], c01)), k.Mul(dx[2], c02));
    if (k.Failed()) {
        MarkFailed();
        return 0;
    }
    // The determinant is positive for a point inside, which the query reports as -1.
    return -Sign(value);
}

}  // namespace QOR
