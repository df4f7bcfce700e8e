/*
 * Cuts a polygon into triangles by repeatedly removing a corner whose triangle holds no reflex
 * vertex. The positions are first copied or rescaled and handed to a planar query, then one record
 * per vertex is linked into the polygon ring and into a convex or a reflex list, and finally ears
 * are clipped from a circular ear list. Clipping a corner changes only its two neighbours, so only
 * these are tested again. Failures of the query are polled between steps, and every failure ends
 * in m_valid being false.
 */
#include "numerics/TriangulateEC.h"

#include "numerics/PlanarQueryFiltered.h"
#include "numerics/PlanarQueryFloat.h"
#include "numerics/PlanarQueryInt64.h"
#include "numerics/PlanarQueryInteger.h"
#include "numerics/PlanarQueryRational.h"
#include "system/System.h"

#include <cmath>
#include <limits>

namespace QOR {

TriangulateEC::TriangulateEC(const std::vector<Vector2f>& positions, int kind, float uncertainty,
                             std::vector<std::int32_t>& triangles) {
    m_valid = PreparePositions(positions, kind, uncertainty);
    // A failed preparation leaves m_query null, so QueryFailed, which dereferences it, must not
    // run before this return.
    if (!m_valid) return;
    BuildVertices();
    if (QueryFailed()) return;
    ClipEars(triangles);
    // ClipEars can return after its last tests without polling the query; this call turns an
    // undecided one into an invalid result.
    QueryFailed();
}

TriangulateEC::~TriangulateEC() = default;

bool TriangulateEC::PreparePositions(const std::vector<Vector2f>& positions, int kind,
                                     float uncertainty) {
    if (kind < PlanarQuery::PQ_INT64 || kind > PlanarQuery::PQ_FILTERED) {
        System::LogFunction("TriangulateEC: unknown planar query kind %d; nothing triangulated\n",
                            kind);
        return false;
    }
    // The bound also keeps the conversion of the size to int below from losing value.
    if (positions.size() > static_cast<size_t>(std::numeric_limits<std::int32_t>::max() / 4)) {
        System::LogFunction("TriangulateEC: polygon of %zu vertices is too large\n",
                            positions.size());
        return false;
    }
    const int n = static_cast<int>(positions.size());
    if (n < 3) return false;

    if (kind == PlanarQuery::PQ_INT64 || kind == PlanarQuery::PQ_INTEGER) {
        // The integer kinds work on positions scaled into [0, 2^20] or [0, 2^24] by the
        // larger extent, so that their products stay within range.
        Vector2f lo = positions[0];
        Vector2f hi = positions[0];
        for (int i = 1; i < n; ++i) {
            for (int k = 0; k < 2; ++k) {
                if (positions[i][k] < lo[k])
                    lo[k] = positions[i][k];
                else if (positions[i][k] > hi[k])
                    hi[k] = positions[i][k];
            }
        }
        const float xRange = hi.x - lo.x;
        const float yRange = hi.y - lo.y;
        // One scale for both axes keeps the polygon's proportions. An extent of 8 by 4 under
        // PQ_INT64 gives 1048576 / 8 = 131072, so an offset of 2 becomes 262144.
        const float range = xRange >= yRange ? xRange : yRange;
        const float limit = kind == PlanarQuery::PQ_INT64 ? 1048576.0f : 16777216.0f;
        const float scale = limit / range;
        // The negated comparison also rejects a NaN range. A tiny positive range can still make
        // the scale infinite, hence the separate test of the scale.
        if (!(range > 0.0f) || !std::isfinite(range) || !std::isfinite(scale)) {
            System::LogFunction(
                "TriangulateEC: the %d positions have no finite extent to scale "
                "for integer arithmetic; nothing triangulated\n",
                n);
            return false;
        }
        // The vector gets its final size and contents before its data pointer goes to the query,
        // and nothing resizes it afterwards.
        m_positions.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            m_positions[i].x = (positions[i].x - lo.x) * scale;
            m_positions[i].y = (positions[i].y - lo.y) * scale;
        }
        if (kind == PlanarQuery::PQ_INT64)
            m_query = std::make_unique<PlanarQueryInt64>(n, m_positions.data());
        else
            m_query = std::make_unique<PlanarQueryInteger>(n, m_positions.data());
        return true;
    }

    m_positions = positions;
    if (kind == PlanarQuery::PQ_RATIONAL)
        m_query = std::make_unique<PlanarQueryRational>(n, m_positions.data());
    else if (kind == PlanarQuery::PQ_FLOAT)
        m_query = std::make_unique<PlanarQueryFloat>(n, m_positions.data());
    else
        m_query = std::make_unique<PlanarQueryFiltered>(n, m_positions.data(), uncertainty);
    return true;
}

bool TriangulateEC::QueryFailed() {
    if (!m_query->HasFailed()) return false;
    // Once m_valid is false the message is not written again, however often the query is polled.
    if (m_valid) {
        System::LogFunction(
            "TriangulateEC: a test on the %d positions could not be decided in "
            "the arithmetic of query kind %d; triangulation abandoned\n",
            m_query->GetVertexQuantity(), m_query->GetKind());
    }
    m_valid = false;
    return true;
}

void TriangulateEC::BuildVertices() {
    const int n = static_cast<int>(m_positions.size());
    m_vertex.assign(static_cast<size_t>(n), Vertex());
    m_cFirst = m_cLast = m_rFirst = m_rLast = m_eFirst = m_eLast = -1;
    for (int i = 0; i < n; ++i) {
        Vertex& v = m_vertex[i];
        v.index = i;
        // The ring wraps at both ends: with 5 vertices, vertex 0 has previous 4 and vertex 4 has
        // next 0.
        v.vPrev = i > 0 ? i - 1 : n - 1;
        v.vNext = i < n - 1 ? i + 1 : 0;
    }
    // Collinear vertices test as reflex.
    for (int i = 0; i < n; ++i) {
        // IsConvex walks the ring in both directions, so this needs a second loop after all links
        // are set.
        m_vertex[i].isConvex = IsConvex(i);
        if (m_vertex[i].isConvex)
            AppendConvex(i);
        else
            AppendReflex(i);
    }
}

bool TriangulateEC::IsConvex(int i) {
    // Neighbours at the very position of i (a repeated vertex) say nothing about the corner:
    // look past them to the nearest distinct positions on either side. Otherwise a run of
    // repeated positions would test as collinear for ever and could never be clipped.
    const Vector2f& position = m_positions[m_vertex[i].index];
    int prev = m_vertex[i].vPrev;
    while (prev != i && m_positions[m_vertex[prev].index] == position) prev = m_vertex[prev].vPrev;
    int next = m_vertex[i].vNext;
    while (next != i && m_positions[m_vertex[next].index] == position) next = m_vertex[next].vNext;
    // Coming back to i means that all positions in the ring coincide, so there is no corner to
    // test.
    if (prev == i || next == i) return false;
    return m_query->SideOfLine(m_vertex[i].index, m_vertex[prev].index, m_vertex[next].index) > 0;
}

// Decides whether convex vertex i can be clipped and leaves the answer in its isEar flag. Testing
// the reflex vertices is enough, because a simple polygon that reaches into the triangle of a
// convex corner puts a reflex vertex there. The caller must have established that i is convex.
bool TriangulateEC::IsEar(int i) {
    Vertex& v = m_vertex[i];
    v.isEar = true;
    if (m_rFirst == -1) return true;

    const int prev = v.vPrev;
    const int next = v.vNext;
    const Vector2f& p0 = m_positions[m_vertex[prev].index];
    const Vector2f& p1 = m_positions[v.index];
    const Vector2f& p2 = m_positions[m_vertex[next].index];
    for (int j = m_rFirst; j != -1; j = m_vertex[j].sNext) {
        if (j == prev || j == i || j == next) continue;
        // A reflex vertex at the very position of a corner (a polygon touching itself
        // there, or a repeated vertex) does not block the ear. Bitwise comparison.
        const Vector2f& pj = m_positions[m_vertex[j].index];
        if (pj == p0 || pj == p1 || pj == p2) continue;
        // Only a positive answer keeps the ear; zero or less blocks it, and one blocking vertex
        // settles the matter.
        if (m_query->InTriangle(m_vertex[j].index, m_vertex[prev].index, v.index,
                                m_vertex[next].index) <= 0) {
            v.isEar = false;
            break;
        }
    }
    return v.isEar;
}

// The convex list is walked once, to find the first ears. A vertex that turns convex later leaves
// the reflex list but is not added here.
void TriangulateEC::AppendConvex(int i) {
    if (m_cFirst == -1)
        m_cFirst = i;
    else {
        m_vertex[m_cLast].sNext = i;
        m_vertex[i].sPrev = m_cLast;
    }
    m_cLast = i;
}

void TriangulateEC::AppendReflex(int i) {
    if (m_rFirst == -1)
        m_rFirst = i;
    else {
        m_vertex[m_rLast].sNext = i;
        m_vertex[i].sPrev = m_rLast;
    }
    m_rLast = i;
}

// Unlinks i from the reflex list so that later ear tests skip it. The first and last vertices move
// the list ends, and removing the sole vertex sets both ends to -1. Any other vertex must have
// both links; a missing one means that i is not properly in the list, and false is returned.
bool TriangulateEC::RemoveReflex(int i) {
    Vertex& v = m_vertex[i];
    if (i == m_rFirst) {
        m_rFirst = v.sNext;
        if (m_rFirst != -1)
            m_vertex[m_rFirst].sPrev = -1;
        else
            m_rLast = -1;
        v.sNext = -1;
    } else if (i == m_rLast) {
        m_rLast = v.sPrev;
        if (m_rLast != -1) m_vertex[m_rLast].sNext = -1;
        v.sPrev = -1;
    } else {
        if (v.sPrev < 0 || v.sNext < 0) return false;
        m_vertex[v.sPrev].sNext = v.sNext;
        m_vertex[v.sNext].sPrev = v.sPrev;
        v.sPrev = v.sNext = -1;
    }
    return true;
}

void TriangulateEC::AppendEar(int i) {
    if (m_eFirst == -1)
        m_eFirst = i;
    else {
        m_vertex[m_eLast].eNext = i;
        m_vertex[i].ePrev = m_eLast;
    }
    m_eLast = i;
}

// Needs the ear list already closed into a ring, so that both links are valid indices; a sole ear
// links to itself. m_eFirst is not moved here, which is left to the caller.
void TriangulateEC::RemoveEar(int i) {
    Vertex& v = m_vertex[i];
    m_vertex[v.ePrev].eNext = v.eNext;
    m_vertex[v.eNext].ePrev = v.ePrev;
    v.ePrev = v.eNext = -1;
}

bool TriangulateEC::UpdateNeighbour(int i, bool beforeFirst) {
    Vertex& v = m_vertex[i];
    // Cutting off an adjacent ear only narrows a convex corner, so an ear stays convex and just
    // the emptiness test is repeated.
    if (v.isEar) {
        if (!IsEar(i)) RemoveEar(i);
        return true;
    }

    const bool wasReflex = !v.isConvex;
    v.isConvex = IsConvex(i);
    if (!v.isConvex) return true;
    // The vertex must leave the reflex list as soon as it is convex, or it would go on blocking
    // the ears of others.
    if (wasReflex && !RemoveReflex(i)) {
        m_valid = false;
        return false;
    }
    if (!IsEar(i)) return true;

    // The clipped ear is still in the ring as m_eFirst and anchors the insertion. With ears A, B,
    // Z and A first, the previous neighbour p goes between Z and A and the next neighbour q
    // between A and B. Once A is removed the order is Z, p, q, B, and clipping continues at q.
    Vertex& first = m_vertex[m_eFirst];
    if (beforeFirst) {
        const int oldPrev = first.ePrev;
        v.ePrev = oldPrev;
        v.eNext = m_eFirst;
        m_vertex[oldPrev].eNext = i;
        first.ePrev = i;
        if (oldPrev == m_eLast) m_eLast = i;
    } else {
        const int oldNext = first.eNext;
        v.ePrev = m_eFirst;
        v.eNext = oldNext;
        m_vertex[oldNext].ePrev = i;
        first.eNext = i;
    }
    return true;
}

void TriangulateEC::ClipEars(std::vector<std::int32_t>& triangles) {
    const int n = static_cast<int>(m_vertex.size());
    if (m_rFirst == -1) {
        // Strictly convex: a fan from vertex 0.
        for (int k = 1; k <= n - 2; ++k) {
            triangles.push_back(0);
            triangles.push_back(k);
            triangles.push_back(k + 1);
        }
        return;
    }

    for (int i = m_cFirst; i != -1; i = m_vertex[i].sNext) {
        if (IsEar(i)) AppendEar(i);
    }
    // Without an ear the ends are -1 and must not be used as indices when the ring is closed
    // below.
    if (m_eFirst == -1) {
        m_valid = false;
        return;
    }
    m_vertex[m_eFirst].ePrev = m_eLast;
    m_vertex[m_eLast].eNext = m_eFirst;

    // m counts the vertices still in the polygon ring.
    for (int m = n;;) {
        if (QueryFailed()) return;
        // Every remaining ear is gone while more than a triangle remains: the ring is not a
        // counterclockwise simple polygon.
        if (m_eFirst == -1) {
            m_valid = false;
            return;
        }
        const int e = m_eFirst;
        Vertex& ear = m_vertex[e];
        const int p = ear.vPrev;
        const int q = ear.vNext;
        triangles.push_back(m_vertex[p].index);
        triangles.push_back(ear.index);
        triangles.push_back(m_vertex[q].index);
        if (m == 3) {
            // Only for a triangle whose three corners did not all test convex (inexact
            // kinds): the one triangle is the whole polygon.
            return;
        }
        // Takes the ear out of the polygon ring before its neighbours are tested, since their new
        // corners depend on the shortened ring.
        m_vertex[p].vNext = q;
        m_vertex[q].vPrev = p;
        --m;

        // Three vertices are left, so the next marked ear gives the last triangle and the
        // neighbours need no further test.
        if (m == 3) {
            if (!ear.isEar) {
                m_valid = false;
                return;
            }
            ear.isEar = false;
            const int f = ear.eNext;
            if (f == e) {
                // No ear marks the last triangle, so it is not counterclockwise.
                m_valid = false;
                return;
            }
            RemoveEar(e);
            m_eFirst = f;
            const Vertex& last = m_vertex[f];
            triangles.push_back(m_vertex[last.vPrev].index);
            triangles.push_back(last.index);
            triangles.push_back(m_vertex[last.vNext].index);
            return;
        }

        if (!UpdateNeighbour(p, true) || !UpdateNeighbour(q, false)) return;

        if (!ear.isEar) {
            m_valid = false;
            return;
        }
        ear.isEar = false;
        // The successor must be read before RemoveEar clears the links. An ear that is its own
        // successor was the last one, and -1 makes the next turn of the loop fail.
        const int f = ear.eNext;
        RemoveEar(e);
        m_eFirst = f == e ? -1 : f;
    }
}

}  // namespace QOR
