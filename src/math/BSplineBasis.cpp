/*
 * Evaluates B-spline basis functions and their derivatives with the Cox-de Boor recurrence,
 * building each degree from the one below. CreateUniform and CreateNonUniform both go through
 * Initialize, which corrects the counts and replaces the arrays, and then fill in the knots.
 * Compute gets the knot span of t from GetKey, fills a triangle of table entries that ends at that
 * span, and leaves the results in the last row for the getters. A create call must come before the
 * first useful Compute, and results last only until the next evaluation or creation.
 */
#include "math/BSplineBasis.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "system/System.h"

namespace QOR {

// Row 0 owns the whole block and the other rows point into it: with 7 columns, row 2 starts at
// element 14. Zero columns still give a non-null table; zero rows leave it null.
template <class T> void Allocate2D(int columns, int rows, T**& table) {
    table = nullptr;
    if (columns < 0 || rows <= 0) {
        return;
    }
    const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    if (count > std::numeric_limits<size_t>::max() / sizeof(T)) {
        return;
    }
    T** rowPointers = new T*[static_cast<size_t>(rows)];
    rowPointers[0] = new T[count];
    for (int r = 1; r < rows; ++r) {
        rowPointers[r] = rowPointers[0] + static_cast<size_t>(r) * static_cast<size_t>(columns);
    }
    table = rowPointers;
}

template <class T> void Deallocate2D(T**& table) {
    if (table) {
        delete[] table[0];
        delete[] table;
        table = nullptr;
    }
}

template <class Real>
BSplineBasis<Real>::BSplineBasis()
    : m_numCtrlPoints(0),
      m_degree(0),
      m_knots(nullptr),
      m_open(true),
      m_uniform(true),
      m_d0(nullptr),
      m_d1(nullptr),
      m_d2(nullptr),
      m_d3(nullptr) {}

template <class Real> BSplineBasis<Real>::~BSplineBasis() { Release(); }

template <class Real>
BSplineBasis<Real>::BSplineBasis(BSplineBasis&& other) noexcept
    : m_numCtrlPoints(other.m_numCtrlPoints),
      m_degree(other.m_degree),
      m_knots(std::exchange(other.m_knots, nullptr)),
      m_open(other.m_open),
      m_uniform(other.m_uniform),
      m_d0(std::exchange(other.m_d0, nullptr)),
      m_d1(std::exchange(other.m_d1, nullptr)),
      m_d2(std::exchange(other.m_d2, nullptr)),
      m_d3(std::exchange(other.m_d3, nullptr)) {
    // The source has lost its arrays, so its counts drop to zero to match. It can still be
    // destroyed or created again.
    other.m_numCtrlPoints = 0;
    other.m_degree = 0;
}

template <class Real>
BSplineBasis<Real>& BSplineBasis<Real>::operator=(BSplineBasis&& other) noexcept {
    if (this != &other) {
        Release();
        m_numCtrlPoints = std::exchange(other.m_numCtrlPoints, 0);
        m_degree = std::exchange(other.m_degree, 0);
        m_knots = std::exchange(other.m_knots, nullptr);
        m_open = other.m_open;
        m_uniform = other.m_uniform;
        m_d0 = std::exchange(other.m_d0, nullptr);
        m_d1 = std::exchange(other.m_d1, nullptr);
        m_d2 = std::exchange(other.m_d2, nullptr);
        m_d3 = std::exchange(other.m_d3, nullptr);
    }
    return *this;
}

// The counts stay as they were, so callers set them afterwards. The nulls matter: Compute reads a
// null derivative table as not yet allocated and null knots as not created.
template <class Real> void BSplineBasis<Real>::Release() {
    delete[] m_knots;
    m_knots = nullptr;
    Deallocate2D(m_d0);
    Deallocate2D(m_d1);
    Deallocate2D(m_d2);
    Deallocate2D(m_d3);
}

template <class Real> int BSplineBasis<Real>::Initialize(int numCtrlPoints, int degree, bool open) {
    const bool periodic = !open;
    int n = numCtrlPoints;
    int d = degree;
    if (n < 1 || n > MAX_CTRL_POINTS) {
        n = n < 1 ? 1 : MAX_CTRL_POINTS;
    }
    // A periodic basis needs degree 1 or more, and the degree cannot pass n - 1, so one control
    // point cannot be periodic. This runs before the limits below because they depend on the final
    // flag.
    if (periodic && n < 2) {
        open = true;
    }
    const int lowest = open ? 0 : 1;
    const int highest = n - 1 < MAX_DEGREE ? n - 1 : MAX_DEGREE;
    if (d < lowest) {
        d = lowest;
    } else if (d > highest) {
        d = highest;
    }
    // open began as the opposite of periodic, so the two are equal only if the basis was switched
    // to open above.
    if (n != numCtrlPoints || d != degree || open == periodic) {
        System::LogFunction(
            "BSplineBasis: %d control points of degree %d%s cannot be "
            "evaluated; using %d control points of degree %d%s\n",
            numCtrlPoints, degree, periodic ? " (periodic)" : "", n, d, open ? "" : " (periodic)");
    }

    Release();
    m_numCtrlPoints = n;
    m_degree = d;
    m_open = open;
    m_knots = new Real[static_cast<size_t>(n + d + 1)];
    m_d0 = Allocate();
    return n + d + 1;
}

template <class Real> Real** BSplineBasis<Real>::Allocate() const {
    Real** table = nullptr;
    const int columns = m_numCtrlPoints + m_degree;
    const int rows = m_degree + 1;
    Allocate2D(columns, rows, table);
    if (table) {
        // The rows share one block, so a single memset clears them all. Until the first Compute
        // the getters therefore return 0.
        std::memset(table[0], 0,
                    sizeof(Real) * static_cast<size_t>(columns) * static_cast<size_t>(rows));
    }
    return table;
}

template <class Real>
int BSplineBasis<Real>::CreateUniform(int numCtrlPoints, int degree, bool open) {
    m_uniform = true;
    const int count = Initialize(numCtrlPoints, degree, open);
    // Read back from the members, since Initialize may have changed the requested counts. It keeps
    // d at most n - 1, so the divisor n - d below is at least 1.
    const int n = m_numCtrlPoints;
    const int d = m_degree;
    const Real f = Real(1) / static_cast<Real>(n - d);
    // For n = 5 and d = 2, f is 1/3: the open knots are 0, 0, 0, 1/3, 2/3, 1, 1, 1, and the
    // periodic ones run from -2/3 to 5/3 in steps of 1/3.
    if (m_open) {
        for (int i = 0; i <= d; ++i) {
            m_knots[i] = Real(0);
        }
        for (int i = d + 1; i < n; ++i) {
            m_knots[i] = static_cast<Real>(i - d) * f;
        }
        for (int i = n; i <= n + d; ++i) {
            m_knots[i] = Real(1);
        }
    } else {
        for (int i = 0; i <= n + d; ++i) {
            m_knots[i] = static_cast<Real>(i - d) * f;
        }
    }
    return count;
}

template <class Real>
int BSplineBasis<Real>::CreateNonUniform(int numCtrlPoints, int degree, const Real* interiorKnots) {
    m_uniform = false;
    const int count = Initialize(numCtrlPoints, degree, true);
    const int n = m_numCtrlPoints;
    const int d = m_degree;
    for (int i = 0; i <= d; ++i) {
        m_knots[i] = Real(0);
    }
    // Interior knots must not decrease and must lie in [0, 1]; each one that breaks the
    // rule (or a missing array, when the counts were adjusted) is replaced by the nearest
    // value that keeps it, so that every span stays well formed.
    bool adjusted = false;
    // The caller's array was sized for the requested counts. If those were changed, it is not read
    // at all and evenly spaced knots take its place.
    const bool given = interiorKnots && n == numCtrlPoints && d == degree;
    Real previous = Real(0);
    for (int i = d + 1; i < n; ++i) {
        Real knot =
            given ? interiorKnots[i - d - 1] : static_cast<Real>(i - d) / static_cast<Real>(n - d);
        // Written as a negated comparison so that a NaN knot is replaced too. Interior knots 0.5,
        // 0.3, 1.2 become 0.5, 0.5, 1.
        if (!(knot >= previous)) {
            knot = previous;
            adjusted = true;
        } else if (knot > Real(1)) {
            knot = Real(1);
            adjusted = true;
        }
        m_knots[i] = knot;
        previous = knot;
    }
    if (adjusted || (!given && n - d - 1 > 0)) {
        System::LogFunction(
            "BSplineBasis: interior knots missing, decreasing or outside "
            "[0, 1] were adjusted\n");
    }
    for (int i = n; i <= n + d; ++i) {
        m_knots[i] = Real(1);
    }
    return count;
}

template <class Real> Real BSplineBasis<Real>::GetKnot(int i) const {
    if (m_uniform || i < 0 || i > m_numCtrlPoints - m_degree - 2) {
        return std::numeric_limits<Real>::max();
    }
    return m_knots[i + m_degree + 1];
}

// The result lies between d and last, which keeps every knot and column index in Compute within
// its array. t is changed in place because Compute goes on to use the adjusted value.
template <class Real> int BSplineBasis<Real>::GetKey(Real& t) const {
    const int n = m_numCtrlPoints;
    const int d = m_degree;
    if (!std::isfinite(t)) {
        t = Real(0);
    }
    int key;
    if (m_open && t <= Real(0)) {
        t = Real(0);
        key = d;
    } else if (m_open && t >= Real(1)) {
        t = Real(1);
        key = n - 1;
    } else {
        // t = 1 is not wrapped: it gives key n, whose span starts at knot value 1. That span
        // exists because a periodic degree is at least 1.
        if (!m_open && (t < Real(0) || t > Real(1))) {
            t -= std::floor(t);
        }
        if (m_uniform) {
            // With n = 5, d = 2 and t = 0.5 this is 2 + int(1.5) = 3, the span from 1/3 to 2/3.
            key = d + static_cast<int>(static_cast<Real>(n - d) * t);
        } else {
            key = n;
            for (int i = d + 1; i <= n; ++i) {
                // The strict comparison puts a t equal to a knot in the span that starts there,
                // past any repeats of that knot.
                if (t < m_knots[i]) {
                    key = i - 1;
                    break;
                }
            }
        }
    }
    // Rounding of (n - d) t can reach the end of the range for t just below 1; and a span
    // of zero width (repeated end knots of a non-uniform basis) has no basis functions, so
    // the nearest span with width is taken.
    const int last = m_open ? n - 1 : n;
    if (key > last) {
        key = last;
    }
    // Searches down first, then up if span d has no width either. With knots 0, 0, 0, 0.5, 1, 1,
    // 1, 1 and d = 2, t = 1 starts at key 4 and moves down to 3.
    while (key > d && !(m_knots[key] < m_knots[key + 1])) {
        --key;
    }
    while (key < last && !(m_knots[key] < m_knots[key + 1])) {
        ++key;
    }
    return key;
}

template <class Real>
void BSplineBasis<Real>::Compute(Real t, unsigned int order, int& minIndex, int& maxIndex) {
    if (order > 3) {
        order = 3;
    }
    if (m_knots && order >= 1 && !m_d1) {
        m_d1 = Allocate();
    }
    if (m_knots && order >= 2 && !m_d2) {
        m_d2 = Allocate();
    }
    if (m_knots && order >= 3 && !m_d3) {
        m_d3 = Allocate();
    }

    if (!m_knots) {
        // Not created: there is nothing to evaluate.
        minIndex = 0;
        maxIndex = -1;
        return;
    }
    const int i = GetKey(t);
    const int d = m_degree;
    const Real* k = m_knots;
    Real** D0 = m_d0;
    Real** D1 = m_d1;
    Real** D2 = m_d2;
    Real** D3 = m_d3;

    // Degree 0 is 1 on the span of t, and its derivatives are 0. These entries seed the
    // recurrence.
    D0[0][i] = Real(1);
    if (order >= 1) {
        D1[0][i] = Real(0);
    }
    if (order >= 2) {
        D2[0][i] = Real(0);
    }
    if (order >= 3) {
        D3[0][i] = Real(0);
    }

    // The two ends of every row: function i gets only its left term, function i - j only
    // its right term, since their other neighbours vanish on this span.
    const Real L = t - k[i];
    const Real R = k[i + 1] - t;
    for (int j = 1; j <= d; ++j) {
        // Both knot differences contain the span from k[i] to k[i + 1], which GetKey chose to have
        // width, so neither divisor is zero.
        const Real A = Real(1) / (k[i + j] - k[i]);
        const Real B = Real(1) / (k[i + 1] - k[i - j + 1]);
        D0[j][i] = L * D0[j - 1][i] * A;
        D0[j][i - j] = R * D0[j - 1][i - j + 1] * B;
        if (order >= 1) {
            // Product rule: L grows with t at slope 1 and R falls at slope -1, hence the plus here
            // and the minus below. Repeated differentiation gives the factors 2 and 3 for the
            // higher orders.
            D1[j][i] = (L * D1[j - 1][i] + D0[j - 1][i]) * A;
            D1[j][i - j] = (R * D1[j - 1][i - j + 1] - D0[j - 1][i - j + 1]) * B;
            if (order >= 2) {
                D2[j][i] = (L * D2[j - 1][i] + Real(2) * D1[j - 1][i]) * A;
                D2[j][i - j] = (R * D2[j - 1][i - j + 1] - Real(2) * D1[j - 1][i - j + 1]) * B;
                if (order >= 3) {
                    D3[j][i] = (L * D3[j - 1][i] + Real(3) * D2[j - 1][i]) * A;
                    D3[j][i - j] = (R * D3[j - 1][i - j + 1] - Real(3) * D2[j - 1][i - j + 1]) * B;
                }
            }
        }
    }

    // The inner functions of each row, from the row below.
    for (int j = 2; j <= d; ++j) {
        // Row 1 has only its two ends, so this starts at row 2. Rows must go upwards, as each
        // reads its neighbours c and c + 1 in the row below. For the uniform open basis with n =
        // 5, d = 2 and t = 0.5, row 2 ends up as 0.125, 0.75, 0.125, which sums to 1.
        for (int c = i - j + 1; c < i; ++c) {
            const Real Lc = t - k[c];
            const Real Rc = k[c + j + 1] - t;
            const Real A = Real(1) / (k[c + j] - k[c]);
            const Real B = Real(1) / (k[c + j + 1] - k[c + 1]);
            D0[j][c] = Lc * D0[j - 1][c] * A + Rc * D0[j - 1][c + 1] * B;
            if (order >= 1) {
                D1[j][c] = (Lc * D1[j - 1][c] + D0[j - 1][c]) * A +
                           (Rc * D1[j - 1][c + 1] - D0[j - 1][c + 1]) * B;
                if (order >= 2) {
                    D2[j][c] = (Lc * D2[j - 1][c] + Real(2) * D1[j - 1][c]) * A +
                               (Rc * D2[j - 1][c + 1] - Real(2) * D1[j - 1][c + 1]) * B;
                    if (order >= 3) {
                        D3[j][c] = (Lc * D3[j - 1][c] + Real(3) * D2[j - 1][c]) * A +
                                   (Rc * D3[j - 1][c + 1] - Real(3) * D2[j - 1][c + 1]) * B;
                    }
                }
            }
        }
    }

    // The tables are not cleared between calls, so entries of row d outside this range may hold
    // values from an earlier t. For a periodic basis at t = 1, maxIndex is n, one past the last
    // control point index.
    minIndex = i - d;
    maxIndex = i;
}

// The template bodies are in this source file and the header declares these instantiations extern,
// so another element type needs its own lines here.
template void Allocate2D<float>(int, int, float**&);
template void Allocate2D<double>(int, int, double**&);
template void Deallocate2D<float>(float**&);
template void Deallocate2D<double>(double**&);
template class BSplineBasis<float>;
template class BSplineBasis<double>;

}  // namespace QOR
