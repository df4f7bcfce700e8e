// PlanarQuery: sign questions about a fixed array of 2D vertices: on which side of the line
// through two vertices a point lies, whether it lies inside the triangle of three vertices,
// and whether it lies inside their circumcircle. The concrete classes differ only in the
// arithmetic (floats, 64-bit integers, fixed-width big integers, exact rationals, or floats
// filtered by an uncertainty bound with rationals as the fallback).
//
// The query references the caller's vertex array; it neither copies nor owns it, and the
// array must not change while the query exists. Results:
//   SideOfLine (P, a, b):     +1 when P lies right of the directed line from vertex a to
//                             vertex b (y pointing up), -1 left of it, 0 on it;
//   InTriangle (P, a, b, c):  +1 outside, -1 inside, 0 on an edge of the counterclockwise
//                             triangle (a, b, c);
//   InCircumcircle (P, a, b, c): +1 outside, -1 inside, 0 on the circle through the
//                             counterclockwise triangle (a, b, c).
// The forms that take a vertex index i in place of P use vertex i as the point.
//
// A test that cannot be decided in the query's arithmetic (an index outside the vertex
// array, a coordinate outside the range of an integer kind or not finite, or an exact
// evaluation that exceeds its width) answers 0 and sets the sticky failure flag
// (HasFailed); a caller that needs certain answers reads the flag after its tests.
// The rational and filtered kinds keep a cache that their tests write, so one query object
// serves one thread at a time.
#pragma once

#include "math/Vector2.h"

#include <cstdint>

namespace QOR {

class PlanarQuery {
public:
    // Kinds, the values of GetKind and of the triangulation's kind argument.
    enum Kind : std::int32_t {
        PQ_INT64 = 0,
        PQ_INTEGER = 1,
        PQ_RATIONAL = 2,
        PQ_FLOAT = 3,
        PQ_FILTERED = 4
    };

    virtual ~PlanarQuery() = default;
    PlanarQuery(const PlanarQuery&) = delete;
    PlanarQuery& operator=(const PlanarQuery&) = delete;

    virtual int GetKind() const = 0;

    virtual int SideOfLine(const Vector2f& p, int a, int b) = 0;
    virtual int SideOfLine(int i, int a, int b);
    // Built from three line tests: +1 as soon as one shows P outside, otherwise -1 when all
    // three are nonzero and 0 when one of them is zero.
    virtual int InTriangle(const Vector2f& p, int a, int b, int c);
    virtual int InTriangle(int i, int a, int b, int c);
    virtual int InCircumcircle(const Vector2f& p, int a, int b, int c) = 0;
    virtual int InCircumcircle(int i, int a, int b, int c);

    // Put the indices into ascending order in place; true when the rearrangement is an even
    // permutation (no swap, or a rotation of three), false when it is odd.
    static bool SortIndices(int& a, int& b);
    static bool SortIndices(int& a, int& b, int& c);

    int GetVertexQuantity() const { return m_count; }
    const Vector2f* GetVertices() const { return m_vertices; }
    // True once a test could not be decided (see above); never cleared.
    bool HasFailed() const { return m_failed; }

protected:
    // A null array or a negative count gives a query over no vertices.
    PlanarQuery(int count, const Vector2f* vertices);

    bool IsIndex(int i) const { return i >= 0 && i < m_count; }
    // True when every index lies in the vertex array; otherwise marks the failure.
    bool CheckIndices(int a, int b);
    bool CheckIndices(int a, int b, int c);
    void MarkFailed() { m_failed = true; }

    int m_count;
    const Vector2f* m_vertices;

private:
    bool m_failed = false;
};

}  // namespace QOR
