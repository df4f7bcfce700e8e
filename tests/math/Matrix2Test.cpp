/*
 * Checks 2x2 matrices: inversion, products, construction from an angle, eigen decomposition and
 * orthonormalization. The typed tests run once for float and once for double, and cases tied to
 * one precision name Matrix2f or Matrix2d directly. EXPECT_EQ on matrices compares bytes and so
 * tells -0.0 from 0, while Near allows a tolerance for rounded results. Each test that needs
 * random input creates its own RandomSource, so no state passes between tests.
 */
#include "math/Matrix2.h"

#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

template <typename Real> class Matrix2Typed : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Matrix2Typed, RealTypes);

using QOR::Test::Near;

TYPED_TEST(Matrix2Typed, InverseAndItsSingularityTest) {
    using Real = TypeParam;
    // Off-diagonal zeros come out negative; the byte comparison sees that.
    EXPECT_EQ(Matrix2<Real>(2, 0, 0, 4).Inverse(), Matrix2<Real>(0.5, -0.0, -0.0, 0.25));
    EXPECT_EQ(Matrix2<Real>(1, 2, 2, 4).Inverse(), Matrix2<Real>::ZERO);
    // A NaN determinant counts as singular here, so the inverse is ZERO. Matrix3 does the opposite
    // and divides NaN through.
    EXPECT_EQ(Matrix2<Real>(std::numeric_limits<Real>::quiet_NaN(), 0, 0, 1).Inverse(),
              Matrix2<Real>::ZERO);
    // det 2e-6 is above both tolerances.
    EXPECT_TRUE(Near(Matrix2<Real>(0.002, 0, 0, 0.001).Inverse(), Matrix2<Real>(500, 0, 0, 1000),
                     Real(1e-3)));

    QOR::Test::RandomSource random;
    // These ranges keep the determinant at or above 0.5 * 0.5 - 0.4 * 0.4 = 0.09, far from either
    // tolerance, so no draw can be taken for singular.
    for (int i = 0; i < 50; ++i) {
        const Matrix2<Real> m(static_cast<Real>(random.Uniform(0.5, 2)),
                              static_cast<Real>(random.Uniform(-0.4, 0.4)),
                              static_cast<Real>(random.Uniform(-0.4, 0.4)),
                              static_cast<Real>(random.Uniform(0.5, 2)));
        EXPECT_TRUE(Near(m * m.Inverse(), Matrix2<Real>::IDENTITY));
    }
}

TEST(Matrix2Inverse, ToleranceDependsOnPrecision) {
    // det 5e-7: singular for float (tolerance 1e-6), regular for double (1e-8).
    EXPECT_EQ(Matrix2f(0.001f, 0, 0, 0.0005f).Inverse(), Matrix2f::ZERO);
    EXPECT_TRUE(Near(Matrix2d(0.001, 0, 0, 0.0005).Inverse(), Matrix2d(1000, 0, 0, 2000), 1e-9));
    // The test is strict: a determinant of exactly the tolerance is singular.
    EXPECT_EQ(Matrix2d(1e-8, 0, 0, 1).Inverse(), Matrix2d::ZERO);
}

TYPED_TEST(Matrix2Typed, ArithmeticAndProducts) {
    using Real = TypeParam;
    const Matrix2<Real> a(1, 2, 3, 4);
    EXPECT_EQ(a.Determinant(), Real(-2));
    EXPECT_EQ(a.Adjoint(), Matrix2<Real>(4, -2, -3, 1));
    EXPECT_EQ(a.TransposeTimes(a), Matrix2<Real>(10, 14, 14, 20));
    EXPECT_EQ(a.TimesTranspose(a), Matrix2<Real>(5, 11, 11, 25));
    EXPECT_EQ(a * a, Matrix2<Real>(7, 10, 15, 22));
    EXPECT_EQ(a * Vector2<Real>(1, -1), Vector2<Real>(-1, -1));
    EXPECT_EQ(Vector2<Real>(1, -1) * a, Vector2<Real>(-2, -2));  // row vector
    // QForm is u * (M * v): a * (3, -1) = (1, 5), and (1, 2) dot (1, 5) = 11.
    EXPECT_EQ(a.QForm(Vector2<Real>(1, 2), Vector2<Real>(3, -1)), Real(1 * 1 + 2 * 5));
    EXPECT_EQ(a.Transpose(), Matrix2<Real>(1, 3, 2, 4));
    // The flag says whether the two vectors are columns (true) or rows (false). Both calls
    // describe the same matrix.
    EXPECT_EQ(Matrix2<Real>(Vector2<Real>(1, 3), Vector2<Real>(2, 4), true), a);
    EXPECT_EQ(Matrix2<Real>(Vector2<Real>(1, 2), Vector2<Real>(3, 4), false), a);
    EXPECT_EQ(a.GetColumn(1), Vector2<Real>(2, 4));
    EXPECT_EQ(a.GetRow(1), Vector2<Real>(3, 4));
    EXPECT_EQ(Matrix2<Real>(), Matrix2<Real>::ZERO);
    EXPECT_EQ(Matrix2<Real>(5, 6), Matrix2<Real>(5, 0, 0, 6));
    Matrix2<Real> t;
    EXPECT_EQ(t.MakeTensorProduct(Vector2<Real>(1, 2), Vector2<Real>(3, 4)),
              Matrix2<Real>(3, 4, 6, 8));

    // Division by zero fills every entry with positive MAX_REAL, whatever the sign of the zero,
    // instead of producing infinities.
    const Real big = Math<Real>::MAX_REAL;
    EXPECT_EQ(a / Real(0), Matrix2<Real>(big, big, big, big));
    EXPECT_EQ(a / Real(-0.0), Matrix2<Real>(big, big, big, big));

    EXPECT_GT(Matrix2<Real>(1, 0, 0, 0), Matrix2<Real>(2, 0, 0, 0));  // byte order
    EXPECT_NE(Matrix2<Real>(0, 0, 0, 0), Matrix2<Real>(0, -0.0, 0, 0));
}

TYPED_TEST(Matrix2Typed, AngleRoundTrips) {
    using Real = TypeParam;
    // The sine of HALF_PI rounds to exactly 1, but HALF_PI is not exactly pi/2, so the cosine is a
    // tiny nonzero number. The diagonal is therefore compared with that cosine and not with 0.
    const Matrix2<Real> quarter(Math<Real>::HALF_PI);
    EXPECT_EQ(quarter(0, 1), Real(-1));
    EXPECT_EQ(quarter(1, 0), Real(1));
    EXPECT_EQ(quarter(0, 0), static_cast<Real>(std::cos(static_cast<double>(Math<Real>::HALF_PI))));
    EXPECT_EQ(quarter.ToAngle(), Math<Real>::HALF_PI);
    for (const Real angle : {Real(-3), Real(-0.5), Real(0), Real(1), Real(3.1)})
        EXPECT_NEAR(Matrix2<Real>(angle).ToAngle(), angle, QOR::Test::Tolerance<Real>());
}

TEST(Matrix2Eigen, SymmetricExample) {
    Matrix2d rotation, diagonal;
    // The eigenvalues are 2 - 1 = 1 and 2 + 1 = 3, in ascending order. Column i of rotation
    // belongs to diagonal entry i: (c, -c) to 1 and (c, c) to 3.
    Matrix2d(2, 1, 1, 2).EigenDecomposition(rotation, diagonal);
    EXPECT_EQ(diagonal, Matrix2d(1, 0, 0, 3));
    const double c = 1 / std::sqrt(2.0);
    EXPECT_TRUE(Near(rotation, Matrix2d(c, c, -c, c), 1e-15));
}

TYPED_TEST(Matrix2Typed, EigenDecompositionReconstructs) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    for (int i = 0; i < 50; ++i) {
        const Real off = static_cast<Real>(random.Uniform(-3, 3));
        const Matrix2<Real> m(static_cast<Real>(random.Uniform(-3, 3)), off, off,
                              static_cast<Real>(random.Uniform(-3, 3)));
        Matrix2<Real> rotation, diagonal;
        m.EigenDecomposition(rotation, diagonal);
        EXPECT_LE(diagonal(0, 0), diagonal(1, 1));
        // diagonal.TimesTranspose(rotation) is D * R^T, so the whole product is R * D * R^T, which
        // must give back m.
        EXPECT_TRUE(Near(rotation * diagonal.TimesTranspose(rotation), m,
                         Real(10) * QOR::Test::Tolerance<Real>()));
    }
    // A multiple of the identity has every direction as eigenvector: identity rotation.
    Matrix2<Real> rotation, diagonal;
    Matrix2<Real>(4, 0, 0, 4).EigenDecomposition(rotation, diagonal);
    EXPECT_TRUE(Near(rotation, Matrix2<Real>::IDENTITY, Real(0)));
    EXPECT_EQ(diagonal, Matrix2<Real>(4, 0, 0, 4));
}

TYPED_TEST(Matrix2Typed, Orthonormalize) {
    using Real = TypeParam;
    // Column 0 is (3, 4) / 5 = (0.6, 0.8). Its dot product with (1, 1) is 1.4, which leaves (0.16,
    // -0.12), of length 0.2, and so (0.8, -0.6). The determinant is -1: a reflection in the input
    // survives.
    Matrix2<Real> m(3, 1, 4, 1);
    m.Orthonormalize();
    EXPECT_TRUE(Near(m, Matrix2<Real>(0.6, 0.8, 0.8, -0.6)));

    // Degenerate input still yields an orthonormal matrix; the first column keeps its
    // direction when it has one.
    const Matrix2<Real> degenerate[] = {Matrix2<Real>::ZERO, Matrix2<Real>(2, 4, 0, 0),
                                        Matrix2<Real>(0, 1, 0, 1)};
    for (Matrix2<Real> d : degenerate) {
        d.Orthonormalize();
        EXPECT_TRUE(Near(d.TransposeTimes(d), Matrix2<Real>::IDENTITY));
        // In these degenerate cases the result is a proper rotation, with determinant exactly +1.
        EXPECT_EQ(d.Determinant(), Real(1));
    }
    Matrix2<Real> dependent(2, 4, 0, 0);
    dependent.Orthonormalize();
    EXPECT_EQ(dependent.GetColumn(0), Vector2<Real>(1, 0));
}

}  // namespace
}  // namespace QOR
