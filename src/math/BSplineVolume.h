// BSplineVolume: a trivariate B-spline, a grid of nU x nV x nW control points weighted by
// three open uniform bases in u, v and w. It gives positions and first partial derivatives
// (with respect to the raw parameters) at (u, v, w); parameters outside [0, 1] are clamped
// by the bases. Control points start as the zero vector.
//
// Evaluation writes into the bases' tables, so a volume serves one evaluation at a time and
// the evaluators are not const. A volume owns its control points and bases: it can be
// moved (a script object takes a volume over by moving it into its own storage) but not
// copied.
#pragma once

#include <cstdint>
#include <type_traits>

#include "math/BSplineBasis.h"
#include "math/Vector3.h"

namespace QOR {

template <class Real> class BSplineVolume {
public:
    // Counts and degrees per dimension. Counts below 1 become 1, and degrees are brought
    // into [0, count - 1] by the bases; a grid of more than MAX_CTRL_POINTS points is
    // refused with a log line and becomes a single point of degree 0 in each dimension.
    BSplineVolume(int numU, int numV, int numW, int degreeU, int degreeV, int degreeW);
    ~BSplineVolume();
    BSplineVolume(const BSplineVolume&) = delete;
    BSplineVolume& operator=(const BSplineVolume&) = delete;
    BSplineVolume(BSplineVolume&& other) noexcept;
    BSplineVolume& operator=(BSplineVolume&& other) noexcept;

    // Dimension 0 is u, 1 is v, 2 is w; other dimensions answer 0.
    int GetNumCtrlPoints(int dim) const;
    int GetDegree(int dim) const;

    // Ignored when an index is negative or not below its count.
    void SetControlPoint(int i, int j, int k, const Vector3<Real>& point);
    // The largest finite Real in all three components when an index is out of range.
    Vector3<Real> GetControlPoint(int i, int j, int k) const;

    Vector3<Real> GetPosition(Real u, Real v, Real w);
    Vector3<Real> GetDerivativeU(Real u, Real v, Real w);
    Vector3<Real> GetDerivativeV(Real u, Real v, Real w);
    Vector3<Real> GetDerivativeW(Real u, Real v, Real w);

    static constexpr int64_t MAX_CTRL_POINTS = int64_t(1) << 22;

private:
    // The weighted sum of the control points; derivative names the dimension whose basis
    // contributes its first derivative (-1 for the position).
    Vector3<Real> Evaluate(Real u, Real v, Real w, int derivative);
    bool InRange(int i, int j, int k) const;

    // nU * nV * nW points, point (i, j, k) at (i * nV + j) * nW + k.
    Vector3<Real>* m_ctrlPoints;
    BSplineBasis<Real> m_basis[3];
};

using BSplineVolumef = BSplineVolume<float>;
using BSplineVolumed = BSplineVolume<double>;

// Scripts hold a volume by moving it into their own block and destroying it there.
static_assert(std::is_standard_layout_v<BSplineVolumef> &&
              std::is_nothrow_move_constructible_v<BSplineVolumef>);
static_assert(std::is_standard_layout_v<BSplineVolumed> &&
              std::is_nothrow_move_constructible_v<BSplineVolumed>);

extern template class BSplineVolume<float>;
extern template class BSplineVolume<double>;

}  // namespace QOR
