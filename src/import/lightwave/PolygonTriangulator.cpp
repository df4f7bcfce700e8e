/*
 * Flattens a polygon in space to a 2D outline and cuts that into triangles, all from the
 * constructor. The normal comes from the corners, or from the hint when they give none;
 * ProjectToPlane then fills m_points, and a clockwise outline is reversed before the ear clipping.
 * MapBack undoes the reversal in the new indices. m_points, m_reversed and m_side are kept after
 * the constructor, because AppendCrossingTriangles works from them when the ear clipping has
 * failed, and ends in the same MapBack.
 */
#include "import/lightwave/PolygonTriangulator.h"

#include <algorithm>
#include <cmath>

#include "numerics/PlanarQuery.h"
#include "numerics/TriangulateEC.h"
#include "system/System.h"

namespace QOR {

namespace {

constexpr float TOLERANCE = 0.000001f;
constexpr float EAR_UNCERTAINTY = 0.001f;

// The vector scaled to unit length; the zero vector stays zero.
Vector3f Unit(const Vector3f& v) {
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : Vector3f();
}

bool IsZero(const Vector3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

}  // namespace

PolygonTriangulator::PolygonTriangulator(const std::vector<Vector3f>& positions,
                                         std::vector<int32_t>& indices,
                                         const Vector3f& normalHint) {
    const int32_t n = int32_t(positions.size());
    Vector3f normal = ComputeNormal(positions);
    const Vector3f hint = Unit(normalHint);
    const float side = IsZero(normal) ? 0.0f : normal.Dot(hint);
    const bool computed = !IsZero(normal);
    if (!computed) {
        // A hint without length gives no plane and corners on one line enclose no area, so either
        // case leaves m_valid false and indices untouched.
        if (normalHint.Length() <= TOLERANCE || IsCollinear(positions)) return;
        normal = hint;
    }
    m_valid = true;
    if (!ProjectToPlane(positions, normal, computed)) {
        m_valid = false;
        return;
    }
    const size_t first = indices.size();
    if (n == 4) {
        indices.insert(indices.end(), {0, 1, 2, 0, 2, 3});
        return;
    }
    m_side = side;
    m_reversed = ComputeSignedArea() < 0.0f;
    if (m_reversed) ReversePoints();
    TriangulateEC ears(m_points, PlanarQuery::PQ_FILTERED, EAR_UNCERTAINTY, indices);
    m_valid = ears.IsValid();
    if (!m_valid) {
        System::LogFunction("\tTriangulate cannot process a %d-vertex polygon!\n", int(n));
        return;
    }
    MapBack(indices, first);
}

void PolygonTriangulator::MapBack(std::vector<int32_t>& indices, size_t first) const {
    if (!m_reversed) return;
    const auto n = int32_t(m_points.size());
    // Place i of the reversed outline is corner n - 1 - i: with 5 corners, the triangle 0, 1, 2
    // becomes 4, 3, 2.
    for (size_t i = first; i < indices.size(); ++i) indices[i] = n - 1 - indices[i];
    // The triangles turn counterclockwise about the plane's normal. When that normal points away
    // from the hint, swapping two corners turns each triangle over; a side of 0, as with a normal
    // taken from the hint, keeps them.
    if (m_side < 0.0f) {
        for (size_t i = first; i + 2 < indices.size(); i += 3)
            std::swap(indices[i + 1], indices[i + 2]);
    }
}

void PolygonTriangulator::AppendCrossingTriangles(std::vector<int32_t>& indices) const {
    const size_t first = indices.size();
    std::vector<int32_t> left(m_points.size());
    for (size_t i = 0; i < left.size(); ++i) left[i] = int32_t(i);
    // Twice the signed area of the triangle of three corners: positive when counterclockwise.
    const auto turn = [&](int32_t a, int32_t b, int32_t c) {
        const Vector2f& p = m_points[size_t(a)];
        const Vector2f& q = m_points[size_t(b)];
        const Vector2f& r = m_points[size_t(c)];
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    const auto holdsAnother = [&](size_t at) {
        const size_t m = left.size();
        const int32_t a = left[(at + m - 1) % m], b = left[at], c = left[(at + 1) % m];
        for (size_t k = 0; k < m; ++k) {
            const int32_t p = left[k];
            // Corners are told apart by index, so another corner at the same position as one of
            // these three counts as inside, as does one on an edge.
            if (p == a || p == b || p == c) continue;
            if (turn(a, b, p) >= 0.0f && turn(b, c, p) >= 0.0f && turn(c, a, p) >= 0.0f)
                return true;
        }
        return false;
    };
    // Whether the middle of the triangle at a corner lies inside what is left of the outline
    // (its crossings counted even-odd).
    const auto middleInside = [&](size_t at) {
        const size_t m = left.size();
        const Vector2f& a = m_points[size_t(left[(at + m - 1) % m])];
        const Vector2f& b = m_points[size_t(left[at])];
        const Vector2f& c = m_points[size_t(left[(at + 1) % m])];
        const float x = (a.x + b.x + c.x) / 3.0f, y = (a.y + b.y + c.y) / 3.0f;
        bool inside = false;
        for (size_t i = 0, j = m - 1; i < m; j = i++) {
            const Vector2f& p = m_points[size_t(left[i])];
            const Vector2f& q = m_points[size_t(left[j])];
            // The two comparisons differ only when the edge crosses the height y, which also rules
            // out q.y == p.y and so a division by zero.
            if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x)
                inside = !inside;
        }
        return inside;
    };
    // Each pass removes one corner or stops the loop, so n corners give at most n - 2 triangles.
    while (left.size() >= 3) {
        const size_t m = left.size();
        // A true ear first; else a convex corner whose triangle lies inside the outline at its
        // middle; else any convex corner.
        size_t cut = m, within = m, convex = m;
        for (size_t at = 0; at < m && cut == m; ++at) {
            // A turn of 0 or less is a straight or reflex corner, whose triangle would be flat or
            // face the other way.
            if (turn(left[(at + m - 1) % m], left[at], left[(at + 1) % m]) <= 0.0f) continue;
            if (convex == m) convex = at;
            if (!holdsAnother(at) && middleInside(at)) cut = at;
            if (within == m && middleInside(at)) within = at;
        }
        // The value m lies past the last corner and stands for none found, so each fallback
        // applies only when the better choice is missing.
        if (cut == m) cut = within;
        if (cut == m) cut = convex;
        if (cut == m) break;
        indices.insert(indices.end(), {left[(cut + m - 1) % m], left[cut], left[(cut + 1) % m]});
        left.erase(left.begin() + std::ptrdiff_t(cut));
    }
    MapBack(indices, first);
}

PolygonTriangulator::~PolygonTriangulator() = default;

Vector3f PolygonTriangulator::ComputeNormal(const std::vector<Vector3f>& positions) {
    const size_t n = positions.size();
    if (n < 3) return Vector3f();
    const Vector3f& p0 = positions[0];
    const Vector3f e1 = positions[1] - p0;
    Vector3f normal;
    for (size_t i = 2; i < n && IsZero(normal); ++i) {
        const Vector3f candidate = e1.Cross(positions[i] - p0);
        // The length of the cross product is twice the triangle's area: legs of 0.0005 at a right
        // angle give 0.00000025, too little, and the next corner is tried.
        if (candidate.Length() > TOLERANCE) normal = Unit(candidate);
    }
    if (IsZero(normal)) return normal;  // all corners on a line
    // A single corner off the plane discards the normal, and the constructor then turns to the
    // hint.
    for (size_t j = 2; j < n; ++j)
        if (std::fabs(normal.Dot(positions[j] - p0)) > TOLERANCE) return Vector3f();
    return normal;
}

bool PolygonTriangulator::IsCollinear(const std::vector<Vector3f>& positions) {
    const size_t n = positions.size();
    if (n <= 1) return true;
    const Vector3f& p0 = positions[0];
    Vector3f direction;
    for (size_t i = 1; i < n && IsZero(direction); ++i) {
        const Vector3f d = positions[i] - p0;
        if (d.Length() > TOLERANCE) direction = Unit(d);
    }
    if (IsZero(direction)) return true;  // every corner at the first
    for (size_t j = 1; j < n; ++j) {
        const Vector3f d = positions[j] - p0;
        // The part along the line equals the full length only for a parallel offset, in either
        // direction: (3, 4, 0) against (1, 0, 0) gives 3 and 5, so the corners are not collinear.
        if (std::fabs(std::fabs(direction.Dot(d)) - d.Length()) >= TOLERANCE) return false;
    }
    return true;
}

bool PolygonTriangulator::ProjectToPlane(const std::vector<Vector3f>& positions,
                                         const Vector3f& normal, bool computed) {
    const size_t n = positions.size();
    if (n <= 1) return false;
    const Vector3f& p0 = positions[0];
    const float nn = normal.Dot(normal);
    Vector3f axis;
    for (size_t i = 1; i < n && IsZero(axis); ++i) {
        Vector3f d = positions[i] - p0;
        const float length = d.Length();
        if (!(length > TOLERANCE)) continue;
        if (!computed) {
            // An offset along the normal would shrink to nothing on the plane and cannot give an
            // axis.
            if (!(std::fabs(std::fabs(normal.Dot(d)) - length) > TOLERANCE)) continue;
            d = d - normal * (normal.Dot(d) / nn);
        }
        axis = Unit(d);
    }
    if (IsZero(axis)) return false;
    const Vector3f u = axis;
    // u, v and the normal form a right-handed frame, so the sign of the 2D area tells the turn
    // about the normal: normal (0, 0, 1) and u (1, 0, 0) give v (0, 1, 0).
    const Vector3f v = normal.Cross(u);
    m_points.clear();
    m_points.reserve(n);
    for (const Vector3f& position : positions) {
        Vector3f p = position;
        if (!computed) p = p - normal * (normal.Dot(p - p0) / nn);
        const Vector3f d = p - p0;
        m_points.emplace_back(u.Dot(d), v.Dot(d));
    }
    return true;
}

float PolygonTriangulator::ComputeSignedArea() const {
    float area = 0.0f;
    const size_t n = m_points.size();
    for (size_t i = 0; i < n; ++i) {
        const Vector2f& a = m_points[i];
        const Vector2f& b = m_points[(i + 1) % n];
        // The square (0, 0), (1, 0), (1, 1), (0, 1) adds 0, 1, 1 and 0, which makes 2; in the
        // opposite order it makes -2.
        area += a.x * b.y - b.x * a.y;
    }
    return area;
}

void PolygonTriangulator::ReversePoints() { std::reverse(m_points.begin(), m_points.end()); }

}  // namespace QOR
