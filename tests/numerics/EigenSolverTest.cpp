/*
 * Checks the eigenvalue solver for symmetric 3x3 matrices, together with the matrix decomposition,
 * the box fit and the line fit that should agree with it in order and scaling. A test writes the
 * entries into a solver, solves once for increasing or decreasing order, and then reads
 * eigenvalues and eigenvectors by the same index. The input is kept apart from the solver so that
 * results can be checked against it. An eigenvector's sign is arbitrary, so comparisons with known
 * axes mostly use absolute values.
 */
#include "numerics/DenseMatrix.h"
#include "numerics/EigenSolver.h"
#include "numerics/GaussianBoxFit.h"
#include "numerics/LineFit.h"

#include "support/GeometryTestSupport.h"
#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

// The triple product of the columns: +1 for a right-handed set of unit axes, -1 for a mirrored
// one.
float Determinant(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2) {
    return c0.Dot(c1.Cross(c2));
}

TEST(EigenSolverTest, RandomSymmetricMatricesAreReconstructed) {
    QOR::Test::Random random(51);
    for (int n = 0; n < 2000; ++n) {
        // Kept outside the solver because A v = lambda v has to be tested with the original
        // entries.
        float m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j) m[i][j] = m[j][i] = random.Uniform(-5.0f, 5.0f);
        // Every few matrices repeat an eigenvalue or are diagonal already.
        if (n % 7 == 0) m[0][2] = m[2][0] = 0.0f;
        // Every 11th matrix becomes diag(a, a, b), with a repeated eigenvalue whose eigenvectors
        // are not unique. The checks below therefore ask for their properties and not for
        // particular vectors.
        if (n % 11 == 0)
            m[0][1] = m[1][0] = m[0][2] = m[2][0] = m[1][2] = m[2][1] = 0.0f, m[1][1] = m[0][0];

        for (const bool increasing : {true, false}) {
            EigenSolver solver(3);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) solver(i, j) = m[i][j];
            EXPECT_TRUE(increasing ? solver.SolveIncreasing3() : solver.SolveDecreasing3());

            Vector3f v[3];
            for (int k = 0; k < 3; ++k) solver.GetEigenvector(k, v[k]);
            for (int k = 0; k < 3; ++k) {
                const float lambda = solver.GetEigenvalue(k);
                // A v = lambda v.
                for (int i = 0; i < 3; ++i) {
                    const float av = m[i][0] * v[k].x + m[i][1] * v[k].y + m[i][2] * v[k].z;
                    EXPECT_NEAR(av, lambda * v[k][i], 2e-4f) << n;
                }
                EXPECT_NEAR(v[k].Length(), 1.0f, 1e-5f);
                // Starting at k + 1 visits each pair of vectors once.
                for (int l = k + 1; l < 3; ++l) {
                    EXPECT_NEAR(v[k].Dot(v[l]), 0.0f, 1e-5f);
                }
                if (k > 0) {
                    if (increasing) {
                        EXPECT_LE(solver.GetEigenvalue(k - 1), lambda);
                    } else {
                        EXPECT_GE(solver.GetEigenvalue(k - 1), lambda);
                    }
                }
            }
            // Unit length and right angles also hold for a reflection; the determinant of +1 rules
            // that out in both sort orders.
            EXPECT_NEAR(Determinant(v[0], v[1], v[2]), 1.0f, 1e-5f) << n;
        }
    }
}

TEST(EigenSolverTest, KnownDecompositions) {
    // diag(3, 1, 2): the unit axes, sorted, as a proper rotation.
    EigenSolver diagonal(3);
    // Only the diagonal is written; the other entries rely on a new solver starting at zero.
    // Sorting gives 1, 2, 3 along y, z and x, so the vectors must be reordered with their values.
    diagonal(0, 0) = 3;
    diagonal(1, 1) = 1;
    diagonal(2, 2) = 2;
    diagonal.SolveIncreasing3();
    EXPECT_EQ(diagonal.GetEigenvalue(0), 1.0f);
    EXPECT_EQ(diagonal.GetEigenvalue(1), 2.0f);
    EXPECT_EQ(diagonal.GetEigenvalue(2), 3.0f);
    Vector3f v[3];
    for (int k = 0; k < 3; ++k) diagonal.GetEigenvector(k, v[k]);
    EXPECT_EQ(std::fabs(v[0].y), 1.0f);
    EXPECT_EQ(std::fabs(v[1].z), 1.0f);
    EXPECT_EQ(std::fabs(v[2].x), 1.0f);
    EXPECT_EQ(Determinant(v[0], v[1], v[2]), 1.0f);

    // [[2, 1, 0], [1, 2, 0], [0, 0, 5]]: 1, 3, 5 with the first along (1, -1, 0).
    EigenSolver coupled(3);
    // The upper block has eigenvalues 2 - 1 = 1 and 2 + 1 = 3. For 1 the unit vector is (1, -1, 0)
    // / sqrt(2), so x has magnitude sqrt(0.5) and x + y is 0.
    coupled(0, 0) = 2;
    coupled(0, 1) = coupled(1, 0) = 1;
    coupled(1, 1) = 2;
    coupled(2, 2) = 5;
    coupled.SolveIncreasing3();
    EXPECT_NEAR(coupled.GetEigenvalue(0), 1.0f, 1e-6f);
    EXPECT_NEAR(coupled.GetEigenvalue(1), 3.0f, 1e-6f);
    EXPECT_NEAR(coupled.GetEigenvalue(2), 5.0f, 1e-6f);
    Vector3f first;
    coupled.GetEigenvector(0, first);
    EXPECT_NEAR(std::fabs(first.x), std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(first.x + first.y, 0.0f, 1e-6f);
}

// A solver of another size reports failure. The vector starts as (1, 2, 3) to show that it is
// overwritten with zero, and an index out of range yields 0.
TEST(EigenSolverTest, OtherSizesAndEmptyMatrices) {
    EigenSolver two(2);
    EXPECT_FALSE(two.SolveIncreasing3());
    Vector3f v(1, 2, 3);
    two.GetEigenvector(0, v);
    EXPECT_EQ(v, Vector3f::ZERO);
    EXPECT_EQ(two.GetEigenvalue(5), 0.0f);

    DenseMatrix m(3, 4);
    EXPECT_EQ(m.GetQuantity(), 12);
    EXPECT_EQ(m(2, 3), 0.0f);
    // A size with no rows also clears the column count, so 0 x 5 is stored as 0 x 0.
    m.SetSize(0, 5);
    EXPECT_EQ(m.GetRows(), 0);
    EXPECT_EQ(m.GetColumns(), 0);
    EXPECT_EQ(m.GetQuantity(), 0);
}

TEST(EigenSolverTest, GaussianBoxFit) {
    const Vector3f points[] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -0.5f, 0),
                               Vector3f(0, 0.5f, 0)};
    // The extents are variances, not half lengths: along x (1 + 1) / 4 = 0.5, along y (0.25 +
    // 0.25) / 4 = 0.125 and along z 0. They come in increasing order, which makes z the first axis
    // and x the last.
    const Box3f box = GaussianBoxFit(4, points);
    EXPECT_EQ(box.Center, Vector3f::ZERO);
    EXPECT_NEAR(box.Extent[0], 0.0f, 1e-7f);
    EXPECT_NEAR(box.Extent[1], 0.125f, 1e-7f);
    EXPECT_NEAR(box.Extent[2], 0.5f, 1e-7f);
    EXPECT_NEAR(std::fabs(box.Axis[0].z), 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(box.Axis[1].y), 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(box.Axis[2].x), 1.0f, 1e-6f);

    // No points: the zero box at the origin with the unit axes.
    for (const Box3f& empty : {GaussianBoxFit(0, points), GaussianBoxFit(3, nullptr)}) {
        // Both a count of 0 and a null pointer with a count of 3 must give this box.
        EXPECT_EQ(empty.Center, Vector3f::ZERO);
        EXPECT_EQ(empty.Axis[0], Vector3f::UNIT_X);
        EXPECT_EQ(empty.Axis[2], Vector3f::UNIT_Z);
        EXPECT_EQ(empty.Extent[0], 0.0f);
        EXPECT_EQ(empty.Extent[2], 0.0f);
    }
}

// Entries whose squares overflow (about 1e19 in float, 1e154 in double) and entries far below
// 1: the decomposition of s M is that of M with the eigenvalues times s, for a power of two s,
// and the fits of scaled points are the fits of the points, scaled.
TEST(EigenSolverTest, ExtremeEntriesScaleTheResults) {
    // These entries are multiples of 1/8, so multiplying by a power of two is exact and the float
    // results below can be compared with equality.
    const float m[3][3] = {{0.75f, 0.25f, -0.5f}, {0.25f, 0.5f, 0.125f}, {-0.5f, 0.125f, -0.25f}};
    EigenSolver unit(3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) unit(i, j) = m[i][j];
    unit.SolveIncreasing3();
    const Matrix3f unitMatrix(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0],
                              m[2][1], m[2][2]);
    Matrix3f unitRotation, unitDiagonal;
    unitMatrix.EigenDecomposition(unitRotation, unitDiagonal);

    for (const int exponent : {64, 100, 126}) {
        const float scale = std::ldexp(1.0f, exponent);
        EigenSolver scaled(3);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) scaled(i, j) = m[i][j] * scale;
        scaled.SolveIncreasing3();
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(scaled.GetEigenvalue(k), unit.GetEigenvalue(k) * scale) << exponent;
            Vector3f expected, actual;
            unit.GetEigenvector(k, expected);
            scaled.GetEigenvector(k, actual);
            EXPECT_EQ(actual, expected) << exponent;
        }
        Matrix3f rotation, diagonal;
        (unitMatrix * scale).EigenDecomposition(rotation, diagonal);
        EXPECT_EQ(rotation, unitRotation) << exponent;
        EXPECT_EQ(diagonal, unitDiagonal * scale) << exponent;
    }
    // In double, a factor of 2^600 makes squares near 2^1200, beyond the range that ends near
    // 2^1024. This comparison uses a tolerance, after scaling the diagonal back.
    const Matrix3d wide(1, 2, 3, 2, -4, 5, 3, 5, 6);
    Matrix3d wideRotation, wideDiagonal, rotation, diagonal;
    wide.EigenDecomposition(wideRotation, wideDiagonal);
    (wide * std::ldexp(1.0, 600)).EigenDecomposition(rotation, diagonal);
    EXPECT_TRUE(QOR::Test::Near(rotation, wideRotation, 1e-12));
    EXPECT_TRUE(QOR::Test::Near(diagonal * std::ldexp(1.0, -600), wideDiagonal, 1e-12));

    const Vector3f points[] = {Vector3f(-1, 0.1f, 0), Vector3f(1, 0, 0.2f), Vector3f(0, -0.5f, 0),
                               Vector3f(0.1f, 0.5f, -0.1f)};
    const Box3f box = GaussianBoxFit(4, points);
    const Line3f line = LeastSquaresLineFit(4, points);
    for (const float scale : {1e20f, 1e-20f}) {
        Vector3f far[4];
        for (int i = 0; i < 4; ++i) far[i] = points[i] * scale;
        const Box3f farBox = GaussianBoxFit(4, far);
        const Line3f farLine = LeastSquaresLineFit(4, far);
        for (int i = 0; i < 3; ++i) {
            // The factors 1e20 and 1e-20 are not powers of two, so rounding enters and the axes
            // are compared by direction only, up to sign.
            EXPECT_NEAR(std::fabs(farBox.Axis[i].Dot(box.Axis[i])), 1.0f, 1e-5f) << scale;
            if (scale < 1.0f)  // the variances of 1e20 exceed the float range
                EXPECT_NEAR(farBox.Extent[i] / (scale * scale), box.Extent[i], 1e-5f) << scale;
        }
        EXPECT_NEAR(std::fabs(farLine.Direction.Dot(line.Direction)), 1.0f, 1e-5f) << scale;
        // The origin is a position and scales once with the points, whereas the variances above
        // scale with the square.
        QOR::Test::ExpectVectorNear(farLine.Origin / scale, line.Origin, 1e-6);
    }
}

}  // namespace
}  // namespace QOR
