/*
 * Fits a line to points: their mean is its origin, and an eigenvector built from their covariance
 * its direction.
 */
#include "numerics/LineFit.h"

#include "numerics/EigenSolver.h"
#include "numerics/PointCovariance.h"

namespace QOR {

Line3f LeastSquaresLineFit(int count, const Vector3f* points) {
    if (count <= 0 || points == nullptr) count = 0;

    PointCovariance cov{Vector3f::ZERO, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    if (count > 0) cov = PointCovariance::Compute(count, points);

    // The smallest eigenvalue of this matrix belongs to the direction of greatest spread.
    EigenSolver solver(3);
    // This is the trace times the identity minus the covariance, which reverses the order: spreads
    // 5, 2, 1 become 3, 6, 7.
    solver(0, 0) = cov.YY + cov.ZZ;
    solver(0, 1) = -cov.XY;
    solver(0, 2) = -cov.XZ;
    solver(1, 0) = -cov.XY;
    solver(1, 1) = cov.XX + cov.ZZ;
    solver(1, 2) = -cov.YZ;
    solver(2, 0) = -cov.XZ;
    solver(2, 1) = -cov.YZ;
    solver(2, 2) = cov.XX + cov.YY;
    solver.SolveDecreasing3();

    Vector3f direction;
    // Decreasing order puts the smallest eigenvalue last, at index 2.
    solver.GetEigenvector(2, direction);
    return Line3f(cov.Mean, direction);
}

}  // namespace QOR
