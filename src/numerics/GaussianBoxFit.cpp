/*
 * Gets the box from the eigenpairs of the symmetric covariance matrix. All nine entries are set
 * before the solve, and eigenvalue i and eigenvector i go to the same index, so axes and extents
 * stay paired.
 */
#include "numerics/GaussianBoxFit.h"

#include "numerics/EigenSolver.h"
#include "numerics/PointCovariance.h"

namespace QOR {

Box3f GaussianBoxFit(int count, const Vector3f* points) {
    Box3f box(Vector3f::ZERO, Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z, 1.0f, 1.0f,
              1.0f);
    if (count <= 0 || points == nullptr) {
        box.Extent[0] = box.Extent[1] = box.Extent[2] = 0.0f;
        return box;
    }

    const PointCovariance cov = PointCovariance::Compute(count, points);
    box.Center = cov.Mean;

    EigenSolver solver(3);
    solver(0, 0) = cov.XX;
    solver(0, 1) = cov.XY;
    solver(0, 2) = cov.XZ;
    solver(1, 0) = cov.XY;
    solver(1, 1) = cov.YY;
    solver(1, 2) = cov.YZ;
    solver(2, 0) = cov.XZ;
    solver(2, 1) = cov.YZ;
    solver(2, 2) = cov.ZZ;
    solver.SolveIncreasing3();

    for (int i = 0; i < 3; ++i) {
        // An eigenvalue is quadratic in length, so the scale divides out twice; separate divisions
        // avoid forming its square, which could overflow or underflow.
        box.Extent[i] = solver.GetEigenvalue(i) / cov.Scale / cov.Scale;
        solver.GetEigenvector(i, box.Axis[i]);
    }
    return box;
}

}  // namespace QOR
