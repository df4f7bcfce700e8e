/*
 * Evaluates a tensor-product B-spline over a flat array of control points. The constructor settles
 * the grid size, allocates the array and gives each of the three bases the matching count, so the
 * counts held by the bases serve as the array's dimensions from then on. The point accessors check
 * indices against those counts, and the position and derivative calls all go through one weighted
 * sum. Moving hands over the array and leaves a null pointer, which the point accessors and the
 * evaluator treat as an empty volume.
 */
#include "math/BSplineVolume.h"

#include <limits>
#include <utility>

#include "system/System.h"

namespace QOR {

template <class Real>
BSplineVolume<Real>::BSplineVolume(int numU, int numV, int numW, int degreeU, int degreeV,
                                   int degreeW)
    : m_ctrlPoints(nullptr) {
    // Counts are raised to at least 1 before the size check, which keeps plane nonzero for the
    // division below.
    int count[3] = {numU < 1 ? 1 : numU, numV < 1 ? 1 : numV, numW < 1 ? 1 : numW};
    int degree[3] = {degreeU, degreeV, degreeW};
    // Each count is below 2^31, so the product of the first two fits in 64 bits; the
    // third factor is checked against the limit before it is multiplied in.
    const int64_t plane = int64_t(count[0]) * count[1];
    // With 1000 x 1000 points in a plane, 4194304 / 1000000 gives 4, so 4 layers pass and 5 are
    // refused.
    if (plane > MAX_CTRL_POINTS || count[2] > MAX_CTRL_POINTS / plane) {
        System::LogFunction(
            "BSplineVolume: a grid of %d x %d x %d control points is too "
            "large; using a single point\n",
            numU, numV, numW);
        for (int d = 0; d < 3; ++d) {
            count[d] = 1;
            degree[d] = 0;
        }
    }
    m_ctrlPoints = new Vector3<Real>[static_cast<size_t>(count[0]) * count[1] * count[2]];
    for (int d = 0; d < 3; ++d) {
        m_basis[d].CreateUniform(count[d], degree[d], true);
    }
}

template <class Real> BSplineVolume<Real>::~BSplineVolume() { delete[] m_ctrlPoints; }

// The source is left with a null pointer, so its destructor frees nothing and the array keeps a
// single owner.
template <class Real>
BSplineVolume<Real>::BSplineVolume(BSplineVolume&& other) noexcept
    : m_ctrlPoints(std::exchange(other.m_ctrlPoints, nullptr)),
      m_basis{std::move(other.m_basis[0]), std::move(other.m_basis[1]),
              std::move(other.m_basis[2])} {}

template <class Real>
BSplineVolume<Real>& BSplineVolume<Real>::operator=(BSplineVolume&& other) noexcept {
    // Without this test a self-move would free the array and then store the dangling pointer back.
    if (this != &other) {
        delete[] m_ctrlPoints;
        m_ctrlPoints = std::exchange(other.m_ctrlPoints, nullptr);
        for (int d = 0; d < 3; ++d) {
            m_basis[d] = std::move(other.m_basis[d]);
        }
    }
    return *this;
}

template <class Real> int BSplineVolume<Real>::GetNumCtrlPoints(int dim) const {
    return dim >= 0 && dim < 3 ? m_basis[dim].GetNumCtrlPoints() : 0;
}

template <class Real> int BSplineVolume<Real>::GetDegree(int dim) const {
    return dim >= 0 && dim < 3 ? m_basis[dim].GetDegree() : 0;
}

template <class Real> bool BSplineVolume<Real>::InRange(int i, int j, int k) const {
    // A moved-from volume has no points and counts of 0, so nothing is in range.
    return m_ctrlPoints && i >= 0 && i < m_basis[0].GetNumCtrlPoints() && j >= 0 &&
           j < m_basis[1].GetNumCtrlPoints() && k >= 0 && k < m_basis[2].GetNumCtrlPoints();
}

template <class Real>
void BSplineVolume<Real>::SetControlPoint(int i, int j, int k, const Vector3<Real>& point) {
    if (InRange(i, j, k)) {
        const size_t nV = static_cast<size_t>(m_basis[1].GetNumCtrlPoints());
        const size_t nW = static_cast<size_t>(m_basis[2].GetNumCtrlPoints());
        // With nV = 4 and nW = 5, point (1, 2, 3) lands at (1 * 4 + 2) * 5 + 3 = 33.
        m_ctrlPoints[(static_cast<size_t>(i) * nV + static_cast<size_t>(j)) * nW +
                     static_cast<size_t>(k)] = point;
    }
}

template <class Real>
Vector3<Real> BSplineVolume<Real>::GetControlPoint(int i, int j, int k) const {
    if (!InRange(i, j, k)) {
        const Real max = std::numeric_limits<Real>::max();
        return Vector3<Real>(max, max, max);
    }
    const size_t nV = static_cast<size_t>(m_basis[1].GetNumCtrlPoints());
    const size_t nW = static_cast<size_t>(m_basis[2].GetNumCtrlPoints());
    return m_ctrlPoints[(static_cast<size_t>(i) * nV + static_cast<size_t>(j)) * nW +
                        static_cast<size_t>(k)];
}

template <class Real>
Vector3<Real> BSplineVolume<Real>::Evaluate(Real u, Real v, Real w, int derivative) {
    Vector3<Real> sum(0, 0, 0);
    if (!m_ctrlPoints) {
        return sum;
    }
    int lo[3], hi[3];
    const Real param[3] = {u, v, w};
    for (int d = 0; d < 3; ++d) {
        // Compute has to run for each dimension before the sum, because it fills the tables that
        // weight reads and sets the inclusive index range lo to hi. A first derivative is
        // requested just for the differentiated dimension.
        m_basis[d].Compute(param[d], d == derivative ? 1u : 0u, lo[d], hi[d]);
    }
    // A derivative of -1 matches no dimension, so all three factors are then plain basis values.
    const auto weight = [&](int d, int index) {
        return d == derivative ? m_basis[d].GetD1(index) : m_basis[d].GetD0(index);
    };
    const size_t nV = static_cast<size_t>(m_basis[1].GetNumCtrlPoints());
    const size_t nW = static_cast<size_t>(m_basis[2].GetNumCtrlPoints());
    for (int i = lo[0]; i <= hi[0]; ++i) {
        const Real wu = weight(0, i);
        for (int j = lo[1]; j <= hi[1]; ++j) {
            const Real wuv = wu * weight(1, j);
            // Points along w are contiguous, so the inner loop walks one row by k alone.
            const Vector3<Real>* row =
                m_ctrlPoints + (static_cast<size_t>(i) * nV + static_cast<size_t>(j)) * nW;
            for (int k = lo[2]; k <= hi[2]; ++k) {
                sum += row[k] * (wuv * weight(2, k));
            }
        }
    }
    return sum;
}

template <class Real> Vector3<Real> BSplineVolume<Real>::GetPosition(Real u, Real v, Real w) {
    return Evaluate(u, v, w, -1);
}

template <class Real> Vector3<Real> BSplineVolume<Real>::GetDerivativeU(Real u, Real v, Real w) {
    return Evaluate(u, v, w, 0);
}

template <class Real> Vector3<Real> BSplineVolume<Real>::GetDerivativeV(Real u, Real v, Real w) {
    return Evaluate(u, v, w, 1);
}

template <class Real> Vector3<Real> BSplineVolume<Real>::GetDerivativeW(Real u, Real v, Real w) {
    return Evaluate(u, v, w, 2);
}

// The member definitions live in this source file, so other files link against these two
// instantiations.
template class BSplineVolume<float>;
template class BSplineVolume<double>;

}  // namespace QOR
