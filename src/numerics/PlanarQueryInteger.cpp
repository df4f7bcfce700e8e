/*
 * Converts coordinates to checked 32-bit integers, then evaluates the determinants in a wider
 * integer type. Failures can arise in either stage, so both the checker and the determinant are
 * asked before a sign is returned.
 */
#include "numerics/PlanarQueryInteger.h"

#include <cstdint>

#include "numerics/CheckedInteger.h"
#include "numerics/ExactInteger.h"

namespace QOR {

namespace {

template <int N> int Sign(const ExactInteger<N>& value) {
    // Zero is settled first, so GetSign is consulted for nonzero values only.
    return value.IsZero() ? 0 : value.GetSign();
}

}  // namespace

int PlanarQueryInteger::SideOfLine(const Vector2f& p, int a, int b) {
    if (!CheckIndices(a, b)) return 0;
    CheckedInteger<std::int32_t> k;
    const std::int32_t px = k.FromFloat(p.x), py = k.FromFloat(p.y);
    const std::int32_t ax = k.FromFloat(m_vertices[a].x), ay = k.FromFloat(m_vertices[a].y);
    const std::int32_t bx = k.FromFloat(m_vertices[b].x), by = k.FromFloat(m_vertices[b].y);
    using Int = ExactInteger<2>;
    const Int value = Int::Determinant2(k.Sub(px, ax), k.Sub(py, ay), k.Sub(bx, ax), k.Sub(by, ay));
    if (k.Failed() || value.HasOverflow()) {
        MarkFailed();
        return 0;
    }
    return Sign(value);
}

int PlanarQueryInteger::InCircumcircle(const Vector2f& p, int a, int b, int c) {
    if (!CheckIndices(a, b, c)) return 0;
    using Int = ExactInteger<4>;
    CheckedInteger<std::int32_t> k;
    const std::int32_t px = k.FromFloat(p.x), py = k.FromFloat(p.y);
    const int index[3] = {a, b, c};
    Int dx[3], dy[3], z[3];
    for (int i = 0; i < 3; ++i) {
        const std::int32_t vx = k.FromFloat(m_vertices[index[i]].x);
        const std::int32_t vy = k.FromFloat(m_vertices[index[i]].y);
        // Widening comes before the products. With coordinates up to 2^24, z stays within 2^50 and
        // each of the six determinant products within 2^98, which fits 128 bits.
        dx[i] = Int(k.Sub(vx, px));
        dy[i] = Int(k.Sub(vy, py));
        z[i] = Int(k.Add(vx, px)) * dx[i] + Int(k.Add(vy, py)) * dy[i];
    }
    const Int value = Int::Determinant3(dx[0], dy[0], z[0], dx[1], dy[1], z[1], dx[2], dy[2], z[2]);
    // A value built from a failed conversion has no meaning, so its sign must not be used.
    if (k.Failed() || value.HasOverflow()) {
        MarkFailed();
        return 0;
    }
    // A positive determinant means inside.
    return -Sign(value);
}

}  // namespace QOR
