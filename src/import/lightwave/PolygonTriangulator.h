// PolygonTriangulator: splits one polygon, given as its 3D corners in order, into triangles
// as index triples into those corners. It finds the polygon's plane (or takes the plane of a
// normal hint when the corners give none), flattens the corners into 2D coordinates of that
// plane, makes the outline counterclockwise and hands it to the ear clipping of the
// numerics layer (exact arithmetic with a filter band of 0.001); quadrilaterals are split
// along the diagonal from corner 0 to corner 2 without a convexity test. When IsValid is
// false the output holds no triangulation and the caller makes triangles of its own; only a
// failed ear clipping is logged ("\tTriangulate cannot process a %d-vertex polygon!\n").
//
// Tolerances are absolute (0.000001 in the units of the positions).
#pragma once

#include <cstdint>
#include <vector>

#include "math/Vector2.h"
#include "math/Vector3.h"

namespace QOR {

class PolygonTriangulator {
public:
    // Appends the triangles to indices (earlier contents are kept).
    PolygonTriangulator(const std::vector<Vector3f>& positions, std::vector<int32_t>& indices,
                        const Vector3f& normalHint);
    ~PolygonTriangulator();
    PolygonTriangulator(const PolygonTriangulator&) = delete;
    PolygonTriangulator& operator=(const PolygonTriangulator&) = delete;

    bool IsValid() const { return m_valid; }
    // The corners in the polygon's plane, counterclockwise for the ear clipping.
    const std::vector<Vector2f>& GetPoints() const { return m_points; }

    // Triangles for an outline that the ear clipping refused (one that crosses itself), from
    // the corners in the plane: appended as index triples into the given corners, every one
    // turned to the same side as a valid triangulation would be. Ears are cut where no other
    // corner lies inside, else at the first convex corner; corners left without a convex one
    // give no triangles. Nothing is appended when the corners found no plane.
    void AppendCrossingTriangles(std::vector<int32_t>& indices) const;

    // The polygon's unit normal from its first corners, or the zero vector when the corners
    // lie on a line or off one plane.
    static Vector3f ComputeNormal(const std::vector<Vector3f>& positions);
    // True when every corner lies on the line through the first corner and the first one
    // apart from it (also for fewer than two corners, and when all coincide).
    static bool IsCollinear(const std::vector<Vector3f>& positions);

private:
    // Fills m_points; normal is unit, computed tells whether it came from the corners (else
    // the corners are first moved onto the plane of the hint through the first corner).
    bool ProjectToPlane(const std::vector<Vector3f>& positions, const Vector3f& normal,
                        bool computed);
    // Twice the signed area of m_points.
    float ComputeSignedArea() const;
    void ReversePoints();

    // Maps triangles over m_points to the given corners and to the side of the hint.
    void MapBack(std::vector<int32_t>& indices, size_t first) const;

    bool m_valid = false;
    // m_points run opposite to the given corners.
    bool m_reversed = false;
    // The sign of the dot product of the computed normal with the hint.
    float m_side = 0.0f;
    std::vector<Vector2f> m_points;
};

}  // namespace QOR
