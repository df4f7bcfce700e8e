// BSplineBasis: the knot vector and basis-function evaluator of one parametric dimension
// of a B-spline (the u, v or w of a BSplineVolume, the directions of a spline patch).
//
// Knots: n + d + 1 values for n control points of degree d, open (clamped, parameter range
// [0, 1]) or periodic, equally spaced or with interior knots given by the creator.
// Compute(t, order) evaluates the d + 1 basis functions that are non-zero on t's knot span,
// and their derivatives up to the order (at most 3), into tables of d + 1 rows (degree) by
// n + d columns (function index); GetD0/GetD1/GetD2 then read row d for the indices that
// Compute reported. The tables are allocated once (D0 at creation, D1 to D3 on the first
// evaluation of their order) and reused, so evaluation allocates nothing.
//
// One basis serves one evaluation at a time. It owns its arrays: it can be moved but not
// copied.
#pragma once

#include <cstdint>
#include <type_traits>

namespace QOR {

// Builds a table of rows x columns elements as one block: table[r] points at element
// r * columns. The elements are not initialised. Release it with Deallocate2D. A negative
// or overflowing size leaves the table null.
template <class T> void Allocate2D(int columns, int rows, T**& table);

// Releases a table made by Allocate2D (the block, then the row pointers) and nulls it.
template <class T> void Deallocate2D(T**& table);

template <class Real> class BSplineBasis {
public:
    // Holds nothing until CreateUniform or CreateNonUniform runs.
    BSplineBasis();
    ~BSplineBasis();
    BSplineBasis(const BSplineBasis&) = delete;
    BSplineBasis& operator=(const BSplineBasis&) = delete;
    BSplineBasis(BSplineBasis&& other) noexcept;
    BSplineBasis& operator=(BSplineBasis&& other) noexcept;

    // Equally spaced knots, open or periodic. Returns the knot count n + d + 1.
    int CreateUniform(int numCtrlPoints, int degree, bool open);
    // Open knots with the n - d - 1 interior knots given (non-decreasing, in [0, 1]).
    // Returns the knot count.
    int CreateNonUniform(int numCtrlPoints, int degree, const Real* interiorKnots);

    // Stores n, d and the open flag, allocates the knots (unset) and a zero D0; forgets
    // any earlier tables. Returns the knot count. Counts the basis cannot represent are
    // brought into range with a log line: n at least 1 and at most MAX_CTRL_POINTS,
    // d from 0 (1 when periodic) to min(n - 1, MAX_DEGREE); a periodic basis of one
    // control point becomes open.
    int Initialize(int numCtrlPoints, int degree, bool open);

    // A zero-filled table of this basis's shape (d + 1 rows, n + d columns).
    Real** Allocate() const;

    int GetNumCtrlPoints() const { return m_numCtrlPoints; }
    int GetDegree() const { return m_degree; }
    bool IsOpen() const { return m_open; }
    bool IsUniform() const { return m_uniform; }

    // Interior knot i (knot i + d + 1) of a non-uniform basis; the largest finite Real for
    // a uniform basis or an index outside 0 to n - d - 2.
    Real GetKnot(int i) const;

    // Brings t into the parameter range (clamped when open, wrapped when periodic; a
    // non-finite t counts as 0) and returns the index of its knot span.
    int GetKey(Real& t) const;

    // Evaluates the basis functions at t, with derivatives up to order (3 at most).
    // minIndex and maxIndex receive the range of functions that may be non-zero.
    void Compute(Real t, unsigned int order, int& minIndex, int& maxIndex);

    // Basis function i of degree d at the last Compute, or its first or second derivative.
    // 0 for an index outside the table or a derivative that no Compute has asked for.
    Real GetD0(int i) const { return Cell(m_d0, i); }
    Real GetD1(int i) const { return Cell(m_d1, i); }
    Real GetD2(int i) const { return Cell(m_d2, i); }

    static constexpr int MAX_CTRL_POINTS = 1 << 20;
    static constexpr int MAX_DEGREE = 32;

private:
    Real Cell(Real* const* table, int i) const {
        return table && i >= 0 && i < m_numCtrlPoints + m_degree ? table[m_degree][i] : Real(0);
    }
    void Release();

    int32_t m_numCtrlPoints;
    int32_t m_degree;
    Real* m_knots;
    bool m_open;
    bool m_uniform;
    Real** m_d0;
    Real** m_d1;
    Real** m_d2;
    Real** m_d3;
};

using BSplineBasisf = BSplineBasis<float>;
using BSplineBasisd = BSplineBasis<double>;

static_assert(std::is_standard_layout_v<BSplineBasisf> &&
              std::is_nothrow_move_constructible_v<BSplineBasisf>);

extern template class BSplineBasis<float>;
extern template class BSplineBasis<double>;
extern template void Allocate2D<float>(int, int, float**&);
extern template void Allocate2D<double>(int, int, double**&);
extern template void Deallocate2D<float>(float**&);
extern template void Deallocate2D<double>(double**&);

}  // namespace QOR
