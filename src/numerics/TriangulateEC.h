// TriangulateEC: splits a simple polygon, given as a counterclockwise ring of 2D positions,
// into triangles by cutting off ears. Every orientation decision goes through a planar
// query of the kind the caller chooses (PlanarQuery::Kind), so the triangulation can run
// in exact arithmetic. All the work happens in the constructor; the object then only
// reports whether it succeeded.
//
// Triangles are appended to the caller's array as triples of indices into the positions,
// each listed counterclockwise as (previous, ear, next); the array is not cleared first. On
// success there are n - 2 triples for n positions (degenerate ones where the input has
// repeated or collinear vertices). A vertex is convex when it lies strictly right of the
// line from its previous to its next neighbour, neighbours at its very position skipped;
// collinear vertices count as reflex. The triangulation fails (IsValid false) for fewer than
// three positions, an unknown kind, positions with no extent under the integer kinds, a
// polygon in which no ear can be found (a clockwise ring fails this way), a test that the
// query could not decide exactly (see PlanarQuery::HasFailed), or inconsistent links.
// Triples appended before a failure stay in the array.
#pragma once

#include "math/Vector2.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QOR {

class PlanarQuery;

class TriangulateEC {
public:
    // kind: a PlanarQuery::Kind; uncertainty: the band of PQ_FILTERED (ignored otherwise).
    TriangulateEC(const std::vector<Vector2f>& positions, int kind, float uncertainty,
                  std::vector<std::int32_t>& triangles);
    ~TriangulateEC();
    TriangulateEC(const TriangulateEC&) = delete;
    TriangulateEC& operator=(const TriangulateEC&) = delete;

    bool IsValid() const { return m_valid; }

private:
    // One per polygon vertex; all links are record indices, -1 for none. A vertex is in
    // either the convex or the reflex list, and sPrev/sNext link it within that list.
    struct Vertex {
        std::int32_t index = -1;
        bool isConvex = false;
        bool isEar = false;
        std::int32_t vPrev = -1, vNext = -1;  // polygon ring
        std::int32_t sPrev = -1, sNext = -1;  // convex or reflex list
        std::int32_t ePrev = -1, eNext = -1;  // ear ring
    };

    bool PreparePositions(const std::vector<Vector2f>& positions, int kind, float uncertainty);
    void BuildVertices();
    void ClipEars(std::vector<std::int32_t>& triangles);
    bool IsConvex(int i);
    bool IsEar(int i);
    // Re-examines a neighbour of a clipped ear; before the first ear when beforeFirst, else
    // after it. False when the links turned out broken.
    bool UpdateNeighbour(int i, bool beforeFirst);
    void AppendConvex(int i);
    void AppendReflex(int i);
    bool RemoveReflex(int i);
    void AppendEar(int i);
    void RemoveEar(int i);
    bool QueryFailed();

    bool m_valid = true;
    std::vector<Vertex> m_vertex;
    std::int32_t m_cFirst = -1, m_cLast = -1;
    std::int32_t m_rFirst = -1, m_rLast = -1;
    std::int32_t m_eFirst = -1, m_eLast = -1;
    std::unique_ptr<PlanarQuery> m_query;
    std::vector<Vector2f> m_positions;
};

}  // namespace QOR
