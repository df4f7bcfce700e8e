/*
 * Checks 4x4 matrix arithmetic in float and double: inversion with its singular cases, products,
 * scalar division, plane-based transforms and ordering by bytes. The tests in the typed suite run
 * once per scalar type, while those about precision limits or byte layout name their type
 * directly. Results that take rounding are compared through a tolerance; where inputs are small
 * integers or simple fractions, the comparison is exact. Exact equality also looks at the sign of
 * zero, since comparison works on the stored bytes.
 */
#include "math/Matrix4.h"

#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

template <typename Real> class Matrix4Typed : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Matrix4Typed, RealTypes);

// The determinant is simply a * b * c * d and the inverse holds the reciprocals, so a test can
// place the determinant at a chosen size by changing one entry.
template <typename Real> Matrix4<Real> Diagonal(Real a, Real b, Real c, Real d) {
    return Matrix4<Real>(a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d);
}

TYPED_TEST(Matrix4Typed, InverseOfWellConditionedMatricesGivesIdentity) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    for (int i = 0; i < 100; ++i) {
        const Matrix4<Real> m = random.WellConditioned4<Real>();
        const Matrix4<Real> inverse = m.Inverse();
        EXPECT_TRUE(QOR::Test::Near(m * inverse, Matrix4<Real>::IDENTITY)) << i;
        EXPECT_TRUE(QOR::Test::Near(inverse * m, Matrix4<Real>::IDENTITY)) << i;
        // The adjugate equals the inverse times the determinant. Multiplying by the determinant
        // also scales the rounding error of the inverse, hence the tolerance four times wider.
        EXPECT_TRUE(QOR::Test::Near(m.Adjoint(), inverse * m.Determinant(),
                                    Real(4) * QOR::Test::Tolerance<Real>()));

        // The output may be the matrix itself.
        Matrix4<Real> inPlace = m;
        // Writing into the source would corrupt later terms if entries were stored while others
        // were still being read. The same arithmetic must therefore give exactly the result of the
        // separate call.
        inPlace.Inverse(inPlace, false);
        EXPECT_EQ(inPlace, inverse);
    }
    EXPECT_TRUE(
        QOR::Test::Near(Matrix4<Real>::IDENTITY.Inverse(), Matrix4<Real>::IDENTITY, Real(0)));
    EXPECT_TRUE(QOR::Test::Near(Diagonal<Real>(2, 4, 5, 10).Inverse(),
                                Diagonal<Real>(0.5, 0.25, 0.2, 0.1), Math<Real>::EPSILON));
}

TEST(Matrix4Inverse, SingularityToleranceDependsOnPrecision) {
    // Determinants 1e-7 and 1e-9 through one small diagonal entry.
    const Matrix4f f = Diagonal<float>(1e-7f, 1, 1, 1);
    EXPECT_EQ(f.Inverse(false), Matrix4f::ZERO);
    // With true, the 1e-7 determinant that false just rejected is inverted. The allowance of 1 is
    // absolute, against an entry of 1e7.
    EXPECT_TRUE(QOR::Test::Near(f.Inverse(true), Diagonal<float>(1e7f, 1, 1, 1), 1.0f));

    EXPECT_EQ(Diagonal<double>(1e-9, 1, 1, 1).Inverse(false), Matrix4d::ZERO);
    // The same 1e-7 that counts as singular in float is inverted in double, where the limit is
    // 1e-8.
    EXPECT_TRUE(QOR::Test::Near(Diagonal<double>(1e-7, 1, 1, 1).Inverse(false),
                                Diagonal<double>(1e7, 1, 1, 1), 1e-6));

    // A determinant of exactly the tolerance counts as singular.
    EXPECT_EQ(Diagonal<double>(1e-8, 1, 1, 1).Inverse(false), Matrix4d::ZERO);

    // The adjugate of a singular matrix is defined.
    const Matrix4d singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 0, 1);
    // The second row is twice the first, so the determinant is zero. A matrix times its adjugate
    // is the determinant times identity, here all zeros, and small integers keep both results
    // exact.
    EXPECT_EQ(singular.Determinant(), 0.0);
    EXPECT_EQ(singular * singular.Adjoint(), Matrix4d::ZERO);
    Matrix4d out = Matrix4d::IDENTITY;
    // Since out starts as identity, finding zeros afterwards proves that a singular input
    // overwrites the output rather than leaving it alone.
    singular.Inverse(out, false);
    EXPECT_EQ(out, Matrix4d::ZERO);
}

TYPED_TEST(Matrix4Typed, ProductsFollowRowMajorColumnVectorConventions) {
    using Real = TypeParam;
    Matrix4<Real> a, b;
    for (int i = 0; i < 16; ++i) {
        // Entries run from 1 to 16 in a and from -2 to 2 in b, so sums of products are whole
        // numbers that even float holds exactly. That is what permits EXPECT_EQ below.
        a.Data()[i] = static_cast<Real>(i + 1);
        b.Data()[i] = static_cast<Real>((i * 7) % 5 - 2);
    }
    // Entry (r, c) of a * b is row r of a dotted with column c of b.
    const Matrix4<Real> ab = a * b;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(ab(r, c), a.GetRow(r).Dot(b.GetColumn(c)));
    EXPECT_EQ(a(1, 2), Real(7));  // row-major storage
    // Row 3, column 0 is element 3 * 4 + 0 = 12 of the storage, which holds 13.
    EXPECT_EQ(a[3][0], Real(13));

    const Vector4<Real> v(1, -1, 2, 0.5);
    EXPECT_EQ(a * v, Vector4<Real>(a.GetRow(0).Dot(v), a.GetRow(1).Dot(v), a.GetRow(2).Dot(v),
                                   a.GetRow(3).Dot(v)));
    EXPECT_EQ(v * a, a.Transpose() * v);
    EXPECT_EQ(a.TransposeTimes(b), a.Transpose() * b);
    EXPECT_EQ(a.TimesTranspose(b), a * b.Transpose());
    EXPECT_EQ(a.QForm(v, v), v.Dot(a * v));
    EXPECT_EQ(a - a, Matrix4<Real>::ZERO);
    EXPECT_EQ(-a + a * Real(2), a);

    Matrix4<Real> rows;
    rows.SetRow(2, v);
    // Row 2 and column 0 share entry (2, 0). The column is set last, so its 7 replaces the 1 from
    // v, as the next check expects.
    rows.SetColumn(0, Vector4<Real>(9, 8, 7, 6));
    EXPECT_EQ(rows.GetRow(2), Vector4<Real>(7, -1, 2, 0.5));
    EXPECT_EQ(rows.GetColumn(0), Vector4<Real>(9, 8, 7, 6));
}

TYPED_TEST(Matrix4Typed, DivisionByZeroGivesLargestFiniteValue) {
    using Real = TypeParam;
    // Negative, zero and negative zero entries show that neither the sign of the entry nor that of
    // the divisor reaches the result.
    Matrix4<Real> m = Diagonal<Real>(-1, 0, -0.0, 4);
    for (const Real zero : {Real(0), Real(-0.0)}) {
        const Matrix4<Real> q = m / zero;
        for (int i = 0; i < 16; ++i) EXPECT_EQ(q.Data()[i], Math<Real>::MAX_REAL);
    }
    EXPECT_EQ(m / Real(4), m * Real(0.25));
    // NaN must not be taken for a zero divisor: the zero entry (0, 1) becomes NaN, not the largest
    // value.
    EXPECT_TRUE(std::isnan((m / std::numeric_limits<Real>::quiet_NaN())(0, 1)));
}

TYPED_TEST(Matrix4Typed, PlanarProjectionsAndReflection) {
    using Real = TypeParam;
    const Real tolerance = Real(10) * QOR::Test::Tolerance<Real>();
    Matrix4<Real> reflection;
    reflection.MakeReflection(Vector3<Real>(0, 0, 1), Vector3<Real>(0, 0, 2));
    // The mirror is the plane z = 2, so z = 1.5 goes to 2 * 2 - 1.5 = 2.5 while x and y stay.
    EXPECT_EQ(reflection * Vector4<Real>(3, -5, 1.5, 1), Vector4<Real>(3, -5, 2.5, 1));
    EXPECT_TRUE(QOR::Test::Near(reflection * reflection, Matrix4<Real>::IDENTITY, Real(0)));

    // Plane through p with unit normal n; results are homogeneous, compared after division.
    Vector3<Real> n(1, 2, 2);
    n.Normalize();
    const Vector3<Real> p(1, 1, 0);
    const Vector3<Real> x(3, -1, 4);
    auto project = [](const Matrix4<Real>& m, const Vector3<Real>& point) {
        const Vector4<Real> h = m * Vector4<Real>(point.x, point.y, point.z, 1);
        return Vector3<Real>(h.x / h.w, h.y / h.w, h.z / h.w);
    };

    const Vector3<Real> d(0, 1, 1);
    Matrix4<Real> oblique;
    oblique.MakeObliqueProjection(n, p, d);
    const Vector3<Real> alongD = project(oblique, x);
    EXPECT_NEAR(n.Dot(alongD - p), Real(0), tolerance);
    // Moving along d leaves a displacement parallel to d, whose cross product with d vanishes.
    EXPECT_NEAR((alongD - x).Cross(d).Length(), Real(0), tolerance);

    const Vector3<Real> eye(5, 5, 5);
    Matrix4<Real> perspective;
    perspective.MakePerspectiveProjection(n, p, eye);
    const Vector3<Real> fromEye = project(perspective, x);
    EXPECT_NEAR(n.Dot(fromEye - p), Real(0), tolerance);
    // The eye, the point and its image must share one line. The cross product grows with both
    // lengths, so the tolerance is wider here.
    EXPECT_NEAR((fromEye - eye).Cross(x - eye).Length(), Real(0), Real(10) * tolerance);
}

TEST(Matrix4Comparison, OrdersByStorageBytes) {
    Matrix4f one = Matrix4f::IDENTITY, two = Matrix4f::IDENTITY;
    two(0, 0) = 2;
    EXPECT_GT(one, two);  // 1.0 and 2.0 first differ in their third byte, 0x80 against 0x00
    EXPECT_EQ(one.CompareBytes(two), 1);
    EXPECT_EQ(two.CompareBytes(one), -1);
    Matrix4d plus = Matrix4d::ZERO, minus = Matrix4d::ZERO;
    // Numerically the two matrices are equal; only the sign bit of the last entry sets them apart.
    minus(3, 3) = -0.0;
    EXPECT_NE(plus, minus);
    EXPECT_LT(plus, minus);
    EXPECT_LE(plus, plus);
}

}  // namespace
}  // namespace QOR
