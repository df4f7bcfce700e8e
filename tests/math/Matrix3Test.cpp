/*
 * Checks 3x3 matrices: inversion, products, comparison, Euler angles, axis and angle,
 * interpolation, orthonormalization and eigen decomposition. Typed tests run for float and double,
 * and the Euler tests run once for each row of ORDERS. Many tests go round a loop: they build a
 * matrix from known angles or an axis, extract those again and compare, or multiply factors back
 * together. EXPECT_EQ on matrices compares bytes, so it suits exact results, while Near and
 * IsRotation take a tolerance. Random input comes from a RandomSource local to each test.
 */
#include "math/Matrix3.h"

#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace QOR {
namespace {

// The fixture is empty because it only carries the element type, which each TYPED_TEST reads as
// TypeParam.
template <typename Real> class Matrix3Typed : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Matrix3Typed, RealTypes);

template <typename Real>
::testing::AssertionResult IsRotation(const Matrix3<Real>& m, Real tolerance) {
    auto result = QOR::Test::Near(m.TransposeTimes(m), Matrix3<Real>::IDENTITY, tolerance);
    if (!result) return result;
    // The comparison is written as a negated <= so that a NaN determinant fails. Testing for >
    // tolerance would let NaN pass.
    if (!(std::fabs(m.Determinant() - Real(1)) <= tolerance))
        return ::testing::AssertionFailure() << "determinant " << m.Determinant();
    return ::testing::AssertionSuccess();
}

TYPED_TEST(Matrix3Typed, InverseOfWellConditionedMatricesGivesIdentity) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    for (int i = 0; i < 100; ++i) {
        const Matrix3<Real> m = random.WellConditioned3<Real>();
        const Matrix3<Real> inverse = m.Inverse();
        EXPECT_TRUE(QOR::Test::Near(m * inverse, Matrix3<Real>::IDENTITY)) << i;
        EXPECT_TRUE(QOR::Test::Near(inverse * m, Matrix3<Real>::IDENTITY)) << i;
        // The adjoint is the inverse scaled by the determinant.
        EXPECT_TRUE(QOR::Test::Near(m * m.Adjoint(), Matrix3<Real>::IDENTITY * m.Determinant()));
    }
}

TYPED_TEST(Matrix3Typed, SingularMatricesInvertToZeroUnlessTheTestIsSkipped) {
    using Real = TypeParam;
    // The second row is twice the first, and with small integers the determinant comes out as
    // exactly 0.
    const Matrix3<Real> singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_EQ(singular.Determinant(), Real(0));
    EXPECT_EQ(singular.Inverse(), Matrix3<Real>::ZERO);
    EXPECT_EQ(singular.Inverse(false), Matrix3<Real>::ZERO);
    // Passing true skips the singularity test, so the entries are divided by 0. The cofactor for
    // entry (0, 0) is 4 * 1 - 6 * 1 = -2, which gives an infinity.
    const Matrix3<Real> unchecked = singular.Inverse(true);
    EXPECT_FALSE(std::isfinite(unchecked(0, 0)));

    // A NaN determinant is not "small": it is divided through.
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    EXPECT_TRUE(std::isnan(Matrix3<Real>(nan, 0, 0, 0, 1, 0, 0, 0, 1).Inverse()(1, 1)));
}

TEST(Matrix3Inverse, ToleranceDependsOnPrecision) {
    // |det| = 1e-7: at most the float tolerance 1e-6, above the double tolerance 1e-8.
    EXPECT_EQ(Matrix3f(1e-7f, 1, 1).Inverse(false), Matrix3f::ZERO);
    // Neighbouring floats near 1e7 are 1 apart, so a tolerance of 1 allows a single rounding step.
    EXPECT_TRUE(QOR::Test::Near(Matrix3f(1e-7f, 1, 1).Inverse(true), Matrix3f(1e7f, 1, 1), 1.0f));
    EXPECT_TRUE(QOR::Test::Near(Matrix3d(1e-7, 1, 1).Inverse(false), Matrix3d(1e7, 1, 1), 1e-6));
    EXPECT_EQ(Matrix3d(1e-9, 1, 1).Inverse(false), Matrix3d::ZERO);
}

TYPED_TEST(Matrix3Typed, DivisionByZeroGivesLargestFiniteValue) {
    using Real = TypeParam;
    const Real big = Math<Real>::MAX_REAL;
    const Matrix3<Real> expected(big, big, big, big, big, big, big, big, big);
    // Positive, negative and both kinds of zero entries are mixed on purpose. Plain IEEE division
    // would give infinities of either sign and NaN, but the expected result is positive MAX_REAL
    // everywhere.
    const Matrix3<Real> m(1, -2, 0, -0.0, 5, 6, 7, 8, -9);
    EXPECT_EQ(m / Real(0), expected);
    EXPECT_EQ(m / Real(-0.0), expected);
    // Halving is exact in binary floating point, so dividing by 2 and multiplying by 0.5 must
    // agree byte for byte.
    EXPECT_EQ(m / Real(2), m * Real(0.5));
}

TYPED_TEST(Matrix3Typed, ProductsFollowRowMajorColumnVectorConventions) {
    using Real = TypeParam;
    // Small integers keep each product and sum exact, so two routes to the same result can be
    // compared with EXPECT_EQ. The first entry of a * b is 1 * -1 + 2 * 3 + 3 * 0 = 5.
    const Matrix3<Real> a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    const Matrix3<Real> b(-1, 0, 2, 3, 1, -2, 0, 4, 1);
    const Vector3<Real> v(1, -1, 2);

    EXPECT_EQ(a * b, Matrix3<Real>(5, 14, 1, 11, 29, 4, 17, 48, 8));
    EXPECT_EQ(a * v, Vector3<Real>(5, 11, 19));
    EXPECT_EQ(v * a, Vector3<Real>(11, 13, 17));  // row vector
    EXPECT_EQ(v * a, a.Transpose() * v);
    EXPECT_EQ(a.TransposeTimes(b), a.Transpose() * b);
    EXPECT_EQ(a.TimesTranspose(b), a * b.Transpose());
    // A diagonal factor on the right scales the columns, and one on the left scales the rows.
    EXPECT_EQ(a.TimesDiagonal(v), a * Matrix3<Real>(v.x, v.y, v.z));
    EXPECT_EQ(a.DiagonalTimes(v), Matrix3<Real>(v.x, v.y, v.z) * a);
    EXPECT_EQ(a.QForm(v, b.GetColumn(0)), v.Dot(a * b.GetColumn(0)));
    EXPECT_EQ(a(2, 1), Real(8));
    EXPECT_EQ(a[1][2], Real(6));
    EXPECT_EQ(a.GetRow(1), Vector3<Real>(4, 5, 6));
    EXPECT_EQ(a.GetColumn(1), Vector3<Real>(2, 5, 8));
    EXPECT_EQ(a.Determinant(), Real(-3));

    const Vector3<Real> u(1, 2, 3), w(4, 5, 6), z(7, 8, 9);
    const Matrix3<Real> columns(u, w, z, true);
    EXPECT_EQ(columns.GetColumn(2), z);
    EXPECT_EQ(Matrix3<Real>(u, w, z, false), columns.Transpose());
    Matrix3<Real> tensor;
    // Entry (r, c) is u[r] * w[c], so row 2 is w scaled by u.z = 3.
    tensor.MakeTensorProduct(u, w);
    EXPECT_EQ(tensor.GetRow(2), w * Real(3));
    Matrix3<Real> set;
    // The order of the two calls matters: both write entry (0, 2), and the column set last
    // replaces the 3 from u with 7. The remaining zeros come from the default constructor.
    set.SetRow(0, u);
    set.SetColumn(2, z);
    EXPECT_EQ(set, Matrix3<Real>(1, 2, 7, 0, 0, 8, 0, 0, 9));
}

TEST(Matrix3Comparison, OrdersByStorageBytes) {
    Matrix3f a = Matrix3f::IDENTITY, b = Matrix3f::IDENTITY;
    a(0, 0) = -1;
    b(0, 0) = 2;
    EXPECT_GT(a, b);  // 00 00 80 BF against 00 00 00 40
    EXPECT_EQ(a.CompareBytes(b), 1);
    a(0, 0) = 1;
    EXPECT_GT(a, b);  // 1.0 after 2.0: third bytes 0x80 against 0x00
    b(0, 0) = 1;
    // -0.0f equals the 0 in a numerically, but its sign bit makes the bytes differ, so the
    // matrices are unequal.
    b(1, 2) = -0.0f;
    EXPECT_NE(a, b);
    EXPECT_EQ(Matrix3d::IDENTITY.CompareBytes(Matrix3d(1, 1, 1)), 0);
}

using EulerFrom = Matrix3d& (Matrix3d::*)(double, double, double);
using EulerTo = bool (Matrix3d::*)(double&, double&, double&) const;
using EulerFromF = Matrix3f& (Matrix3f::*)(float, float, float);
using EulerToF = bool (Matrix3f::*)(float&, float&, float&) const;

// One row per rotation order, holding pointers to the matching member functions in both
// precisions, so that a single parameterized test covers double and float. The from and to members
// and axes must all describe the same letters, because the tests combine them.
struct EulerOrder {
    const char* name;
    EulerFrom from;
    EulerTo to;
    EulerFromF fromF;
    EulerToF toF;
    int axes[3];  // 0 = X, 1 = Y, 2 = Z, in the order of the letters
};

const EulerOrder ORDERS[] = {
    {"XYZ",
     &Matrix3d::FromEulerAnglesXYZ,
     &Matrix3d::ToEulerAnglesXYZ,
     &Matrix3f::FromEulerAnglesXYZ,
     &Matrix3f::ToEulerAnglesXYZ,
     {0, 1, 2}},
    {"XZY",
     &Matrix3d::FromEulerAnglesXZY,
     &Matrix3d::ToEulerAnglesXZY,
     &Matrix3f::FromEulerAnglesXZY,
     &Matrix3f::ToEulerAnglesXZY,
     {0, 2, 1}},
    {"YXZ",
     &Matrix3d::FromEulerAnglesYXZ,
     &Matrix3d::ToEulerAnglesYXZ,
     &Matrix3f::FromEulerAnglesYXZ,
     &Matrix3f::ToEulerAnglesYXZ,
     {1, 0, 2}},
    {"YZX",
     &Matrix3d::FromEulerAnglesYZX,
     &Matrix3d::ToEulerAnglesYZX,
     &Matrix3f::FromEulerAnglesYZX,
     &Matrix3f::ToEulerAnglesYZX,
     {1, 2, 0}},
    {"ZXY",
     &Matrix3d::FromEulerAnglesZXY,
     &Matrix3d::ToEulerAnglesZXY,
     &Matrix3f::FromEulerAnglesZXY,
     &Matrix3f::ToEulerAnglesZXY,
     {2, 0, 1}},
    {"ZYX",
     &Matrix3d::FromEulerAnglesZYX,
     &Matrix3d::ToEulerAnglesZYX,
     &Matrix3f::FromEulerAnglesZYX,
     &Matrix3f::ToEulerAnglesZYX,
     {2, 1, 0}},
};

class Matrix3Euler : public ::testing::TestWithParam<EulerOrder> {};

// Maps an entry of EulerOrder::axes to its unit vector. A value other than 0 or 1 gives Z.
Vector3d Axis(int which) {
    return which == 0 ? Vector3d::UNIT_X : which == 1 ? Vector3d::UNIT_Y : Vector3d::UNIT_Z;
}

// Order UVW is U(a) * V(b) * W(c), the angles in the order of the letters.
TEST_P(Matrix3Euler, BuildsTheProductInTheOrderOfItsLetters) {
    const EulerOrder& order = GetParam();
    // The three angles differ in size, so passing two of them in the wrong order would change the
    // matrix and fail.
    const double a = 0.3, b = -0.7, c = 1.9;
    Matrix3d m;
    (m.*order.from)(a, b, c);
    const Matrix3d expected = Matrix3d(Axis(order.axes[0]), a) * Matrix3d(Axis(order.axes[1]), b) *
                              Matrix3d(Axis(order.axes[2]), c);
    EXPECT_TRUE(QOR::Test::Near(m, expected, 1e-15));
}

TEST_P(Matrix3Euler, RoundTripsAwayFromGimbalLock) {
    const EulerOrder& order = GetParam();
    QOR::Test::RandomSource random;
    for (int i = 0; i < 100; ++i) {
        // The ranges keep the angles unique: the outer two stay inside (-pi, pi) and the middle
        // one inside (-pi/2, pi/2). A middle angle b outside that range describes the same
        // rotation as a + pi, pi - b, c + pi, so extraction could not return the original three.
        const double a = random.Uniform(-3.1, 3.1);
        const double b = random.Uniform(-1.5, 1.5);
        const double c = random.Uniform(-3.1, 3.1);
        Matrix3d m;
        (m.*order.from)(a, b, c);
        double ra, rb, rc;
        EXPECT_TRUE((m.*order.to)(ra, rb, rc));
        EXPECT_NEAR(ra, a, 1e-12) << order.name;
        EXPECT_NEAR(rb, b, 1e-12) << order.name;
        EXPECT_NEAR(rc, c, 1e-12) << order.name;

        Matrix3f mf;
        (mf.*order.fromF)(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c));
        float fa, fb, fc;
        (mf.*order.toF)(fa, fb, fc);
        // The float limit is much wider than the double one. Near b = 1.5 the cosine is only about
        // 0.07, so an error in the sine of b grows about 14 times in the angle.
        EXPECT_NEAR(fa, a, 1e-4) << order.name;
        EXPECT_NEAR(fb, b, 1e-4) << order.name;
        EXPECT_NEAR(fc, c, 1e-4) << order.name;
    }
}

// At a middle angle of +-pi/2 the key entry is +-1: the call reports false, gives the
// third angle 0 and the middle angle +-HALF_PI, and the angles still rebuild the matrix.
TEST_P(Matrix3Euler, ReportsGimbalLockWithAnglesThatRebuildTheMatrix) {
    const EulerOrder& order = GetParam();
    for (double sign : {1.0, -1.0}) {
        for (const double a : {0.4, -2.0}) {
            const double c = 0.9;
            // The sine of HALF_PI rounds to exactly 1 in both precisions, which is what brings the
            // matrix to the lock case.
            Matrix3d m;
            (m.*order.from)(a, sign * Mathd::HALF_PI, c);
            // At lock the first and third angles turn about the same line, so only their sum or
            // difference is fixed. For a = 0.4 and c = 0.9 the first angle comes back as 1.3 or
            // -0.5, depending on the order and the sign. That is why ra is not compared with a and
            // the rebuilt matrix is checked instead.
            double ra, rb, rc;
            EXPECT_FALSE((m.*order.to)(ra, rb, rc)) << order.name;
            EXPECT_EQ(rb, sign * Mathd::HALF_PI) << order.name;
            EXPECT_EQ(rc, 0.0) << order.name;
            Matrix3d rebuilt;
            (rebuilt.*order.from)(ra, rb, rc);
            EXPECT_TRUE(QOR::Test::Near(rebuilt, m, 1e-12)) << order.name << " sign " << sign;

            Matrix3f mf;
            (mf.*order.fromF)(static_cast<float>(a), static_cast<float>(sign) * Mathf::HALF_PI,
                              static_cast<float>(c));
            float fa, fb, fc;
            EXPECT_FALSE((mf.*order.toF)(fa, fb, fc)) << order.name;
            EXPECT_EQ(fb, static_cast<float>(sign) * Mathf::HALF_PI);
            EXPECT_EQ(fc, 0.0f);
        }
    }
}

// The generator names each instance after its letters instead of an index. GoogleTest requires
// these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllOrders, Matrix3Euler, ::testing::ValuesIn(ORDERS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Matrix3Euler, NaNKeyTakesTheUpperLockBranch) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Matrix3d m = Matrix3d::IDENTITY;
    // Entry (0, 2) is the sine of the middle angle in XYZ order. Ordered comparisons with NaN are
    // false, and the expected outcome is the one for a key of +1.
    m(0, 2) = nan;
    double x, y, z;
    EXPECT_FALSE(m.ToEulerAnglesXYZ(x, y, z));
    EXPECT_EQ(y, Mathd::HALF_PI);
    EXPECT_EQ(z, 0.0);
}

TEST(Matrix3AxisAngle, SpecialRotations) {
    struct Case {
        const char* name;
        Matrix3d m;
        Vector3d axis;
        double angle;
    };
    // The identity has no axis of its own, and (1, 0, 0) is the agreed answer. For a half turn the
    // matrix is symmetric, so only the diagonal tells the axis: diag(-1, -1, 1) leaves z
    // unchanged. The quarter turn has trace 1, so its cosine is (1 - 1) / 2 = 0.
    const Case cases[] = {
        {"identity", Matrix3d::IDENTITY, {1, 0, 0}, 0},
        {"half turn about z", Matrix3d(-1, -1, 1), {0, 0, 1}, Mathd::PI},
        {"half turn about x", Matrix3d(1, -1, -1), {1, 0, 0}, Mathd::PI},
        {"half turn about y", Matrix3d(-1, 1, -1), {0, 1, 0}, Mathd::PI},
        {"quarter turn about y", Matrix3d(0, 0, 1, 0, 1, 0, -1, 0, 0), {0, 1, 0}, Mathd::HALF_PI},
    };
    for (const Case& c : cases) {
        Vector3d axis;
        double angle;
        c.m.ToAxisAngle(axis, angle);
        EXPECT_NEAR(angle, c.angle, 1e-15) << c.name;
        EXPECT_TRUE(QOR::Test::Near(axis, c.axis, 1e-15)) << c.name;
    }
}

TYPED_TEST(Matrix3Typed, AxisAngleRoundTrips) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    const Real tolerance = std::is_same_v<Real, float> ? Real(2e-3) : Real(1e-9);
    for (int i = 0; i < 100; ++i) {
        const Vector3<Real> axis = random.UnitVector<Real>();
        // Includes angles up to pi, where the axis comes from the diagonal.
        const Real angle = i == 0 ? Math<Real>::PI : static_cast<Real>(random.Uniform(0.01, 3.14));
        const Matrix3<Real> m(axis, angle);
        EXPECT_TRUE(IsRotation(m, QOR::Test::Tolerance<Real>()));
        Vector3<Real> outAxis;
        Real outAngle;
        m.ToAxisAngle(outAxis, outAngle);
        EXPECT_NEAR(outAngle, angle, tolerance);
        // Near pi the axis is only defined up to its sign.
        if (outAxis.Dot(axis) < Real(0)) outAxis = -outAxis;
        EXPECT_TRUE(QOR::Test::Near(outAxis, axis, tolerance)) << i << " angle " << angle;
    }
}

// Below about sqrt(epsilon) radians the cosine rounds to 1, so the trace alone reads such a
// rotation as none at all; the angle and the axis are still exact to a few units of rounding.
TYPED_TEST(Matrix3Typed, AxisAngleKeepsRotationsTooSmallForTheCosine) {
    using Real = TypeParam;
    const Real relative = std::is_same_v<Real, float> ? Real(1e-5) : Real(1e-12);
    QOR::Test::RandomSource random;
    // The cosine of 3e-4 is 1 - 4.5e-8, which float rounds to about 1 - 6e-8, and that would read
    // back as roughly 3.5e-4. At 1e-4 the float cosine is already 1, and at 1e-9 the double cosine
    // is too.
    for (const double angle : {3e-4, 1e-4, 2e-5, 1e-6, 1e-9}) {
        for (int i = 0; i < 200; ++i) {
            const Vector3<Real> axis = random.UnitVector<Real>();
            const Matrix3<Real> m(axis, static_cast<Real>(angle));
            Vector3<Real> outAxis;
            Real outAngle;
            m.ToAxisAngle(outAxis, outAngle);
            // The ratio is checked because an absolute tolerance would accept an angle of 0 in
            // place of 1e-9.
            EXPECT_NEAR(outAngle / angle, 1.0, relative) << angle;
            EXPECT_TRUE(QOR::Test::Near(outAxis, axis, relative))
                << "angle " << angle << " axis " << axis.x << ' ' << axis.y << ' ' << axis.z
                << " gives " << outAxis.x << ' ' << outAxis.y << ' ' << outAxis.z;
        }
    }
}

// The axis is as accurate as the entries allow at every angle: through the skew part up to
// a quarter turn (error about epsilon / sin(angle)), through the symmetric part beyond it,
// and with the skew part's sign wherever that is above rounding.
TYPED_TEST(Matrix3Typed, AxisAngleIsAccurateFromTinyAnglesToTheHalfTurn) {
    using Real = TypeParam;
    using M = Math<Real>;
    const double eps = std::numeric_limits<Real>::epsilon();
    const double angles[] = {
        1e-3, 5e-3, 0.01,         0.1,          1.0,          M::HALF_PI, M::HALF_PI + 1e-3,
        2.0,  3.0,  M::PI - 1e-2, M::PI - 1e-3, M::PI - 1e-4, M::PI};
    QOR::Test::RandomSource random;
    for (const double angle : angles) {
        for (int i = 0; i < 50; ++i) {
            const Vector3<Real> axis = random.UnitVector<Real>();
            const Matrix3<Real> m(axis, static_cast<Real>(angle));
            Vector3<Real> outAxis;
            Real outAngle;
            m.ToAxisAngle(outAxis, outAngle);
            // Capping the angle at a quarter turn keeps the sine at 1 beyond it, so the limits
            // stop depending on the angle there. At 1e-3 in float the axis tolerance is 20 *
            // 1.2e-7 / 1e-3, about 2.4e-3.
            const double sine = std::sin(std::min(angle, static_cast<double>(M::HALF_PI)));
            // The square root term covers angles near pi, where the cosine is flat: a change of
            // eps in a cosine near -1 moves the angle by about sqrt(2 * eps).
            EXPECT_NEAR(outAngle, angle, 8 * eps / sine + 4 * std::sqrt(eps)) << angle;
            // The sign may be flipped only where the sine is lost in rounding. For float the bound
            // is about 1.2e-4, which takes in pi - 1e-4 but not pi - 1e-3. For double only the
            // half turn itself qualifies, so a wrong sign elsewhere fails.
            if (std::sin(angle) < 1e3 * eps && outAxis.Dot(axis) < Real(0)) outAxis = -outAxis;
            const double tolerance = 20 * eps / sine;
            EXPECT_TRUE(QOR::Test::Near(outAxis, axis, static_cast<Real>(tolerance)))
                << "angle " << angle << " axis " << axis.x << ' ' << axis.y << ' ' << axis.z
                << " gives " << outAxis.x << ' ' << outAxis.y << ' ' << outAxis.z;
        }
    }
    // A small rotation interpolates about its own axis.
    const Vector3<Real> axis(Real(0.6), Real(0.8), Real(0));
    Matrix3<Real> half;
    half.Slerp(Real(0.5), Matrix3<Real>::IDENTITY, Matrix3<Real>(axis, Real(0.005)));
    EXPECT_TRUE(QOR::Test::Near(half, Matrix3<Real>(axis, Real(0.0025)), Real(1e-5)));
}

// The interpolation starts at the first rotation and ends at the second.
TYPED_TEST(Matrix3Typed, SlerpRunsFromTheFirstRotationToTheSecond) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    for (int i = 0; i < 20; ++i) {
        const Matrix3<Real> r0(random.UnitVector<Real>(), static_cast<Real>(random.Uniform(-3, 3)));
        const Vector3<Real> axis = random.UnitVector<Real>();
        const Real angle = static_cast<Real>(random.Uniform(0.1, 3.0));
        // The extra rotation is applied on the right, so r0^T * r1 is a turn by angle about axis,
        // and the point at t is r0 times a turn by t * angle. Keeping angle at or below 3.0, under
        // pi, makes the shorter way round unique.
        const Matrix3<Real> r1 = r0 * Matrix3<Real>(axis, angle);

        Matrix3<Real> m;
        EXPECT_TRUE(QOR::Test::Near(m.Slerp(Real(0), r0, r1), r0));
        EXPECT_TRUE(
            QOR::Test::Near(m.Slerp(Real(1), r0, r1), r1, Real(10) * QOR::Test::Tolerance<Real>()));
        m.Slerp(Real(0.25), r0, r1);
        EXPECT_TRUE(IsRotation(m, QOR::Test::Tolerance<Real>()));
        EXPECT_TRUE(QOR::Test::Near(m, r0 * Matrix3<Real>(axis, Real(0.25) * angle),
                                    Real(10) * QOR::Test::Tolerance<Real>()));
    }
}

TYPED_TEST(Matrix3Typed, OrthonormalizeKeepsTheFirstColumnDirection) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    for (int i = 0; i < 50; ++i) {
        const Matrix3<Real> m = random.WellConditioned3<Real>();
        Matrix3<Real> o = m;
        o.Orthonormalize();
        EXPECT_TRUE(QOR::Test::Near(o.TransposeTimes(o), Matrix3<Real>::IDENTITY));
        // Orthonormalization may only rescale the first column, so the normalized original column
        // is the expected value.
        Vector3<Real> c0 = m.GetColumn(0);
        c0.Normalize();
        EXPECT_TRUE(QOR::Test::Near(o.GetColumn(0), c0));
        // The second column stays in the plane of the first two.
        EXPECT_NEAR(o.GetColumn(1).Dot(m.GetColumn(0).Cross(m.GetColumn(1))), Real(0),
                    Real(10) * QOR::Test::Tolerance<Real>());
    }
}

// Degenerate columns give an orthonormal, finite result instead of infinities or NaN. (The
// orientation follows the columns that were kept, so the determinant may be -1.)
TYPED_TEST(Matrix3Typed, OrthonormalizeOfDegenerateColumnsStaysOrthonormal) {
    using Real = TypeParam;
    const Matrix3<Real> cases[] = {
        Matrix3<Real>::ZERO, Matrix3<Real>(1, 2, 3, 1, 2, 3, 1, 2, 3),  // rank one
        Matrix3<Real>(0, 1, 0, 0, 0, 1, 0, 0, 0),                       // zero first column
        Matrix3<Real>(1, 0, 1, 0, 1, 1, 0, 0, 0),  // third column in the plane of the others
    };
    for (const Matrix3<Real>& m : cases) {
        Matrix3<Real> o = m;
        o.Orthonormalize();
        EXPECT_TRUE(QOR::Test::Near(o.TransposeTimes(o), Matrix3<Real>::IDENTITY));
    }
    // The second column (4, 0, 0) is parallel to the first, so nothing remains of it once the
    // shared part is removed. The first column must still be its own direction, (2, 0, 0) / 2.
    Matrix3<Real> dependent(2, 4, 0, 0, 0, 0, 0, 0, 1);
    dependent.Orthonormalize();
    EXPECT_EQ(dependent.GetColumn(0), Vector3<Real>(1, 0, 0));
}

TEST(Matrix3Eigen, DiagonalInputIsSortedWithoutReflection) {
    Matrix3f rotation, diagonal;
    // Column i of rotation is the axis of the i-th sorted value: 1 came from y, 2 from z and 3
    // from x. This is a cyclic permutation with determinant +1, whereas swapping just two columns
    // would give -1.
    Matrix3f(3, 1, 2).EigenDecomposition(rotation, diagonal);
    EXPECT_EQ(diagonal, Matrix3f(1, 2, 3));
    EXPECT_EQ(rotation, Matrix3f(0, 0, 1, 1, 0, 0, 0, 1, 0));
}

TYPED_TEST(Matrix3Typed, EigenDecompositionReconstructsSymmetricMatrices) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    for (int i = 0; i < 100; ++i) {
        Matrix3<Real> m;
        for (int r = 0; r < 3; ++r)
            for (int c = r; c < 3; ++c)
                m(r, c) = m(c, r) = static_cast<Real>(random.Uniform(-5, 5));
        // Both mirrored entries are cleared together so that m stays symmetric. Every tenth matrix
        // takes this path.
        if (i % 10 == 0) m(0, 2) = m(2, 0) = 0;  // the branch without the Householder step
        Matrix3<Real> rotation, diagonal;
        m.EigenDecomposition(rotation, diagonal);
        EXPECT_TRUE(IsRotation(rotation, QOR::Test::Tolerance<Real>()));
        EXPECT_LE(diagonal(0, 0), diagonal(1, 1));
        EXPECT_LE(diagonal(1, 1), diagonal(2, 2));
        EXPECT_TRUE(QOR::Test::Near(rotation * diagonal.TimesTranspose(rotation), m,
                                    Real(20) * QOR::Test::Tolerance<Real>()))
            << i;

        // Only the upper triangle is read.
        Matrix3<Real> upper = m;
        // The lower triangle gets a value outside the -5..5 range of the input, so reading it
        // would change the result. The same upper triangle must lead to the same steps, hence the
        // exact comparison below.
        upper(1, 0) = upper(2, 0) = upper(2, 1) = Real(99);
        Matrix3<Real> r2, d2;
        upper.EigenDecomposition(r2, d2);
        EXPECT_EQ(r2, rotation);
        EXPECT_EQ(d2, diagonal);
    }
}

// Repeated eigenvalues leave the direction free; the result must still be a rotation.
TYPED_TEST(Matrix3Typed, EigenDecompositionOfRepeatedEigenvaluesIsFinite) {
    using Real = TypeParam;
    // The cases cover three equal values, an equal pair below the third value given in either
    // position, and all zeros. Any basis of the shared eigenspace is valid, so the loop checks the
    // reconstruction and not particular columns.
    const Matrix3<Real> cases[] = {Matrix3<Real>::IDENTITY, Matrix3<Real>(2, 2, 5),
                                   Matrix3<Real>(5, 2, 2), Matrix3<Real>::ZERO};
    for (const Matrix3<Real>& m : cases) {
        Matrix3<Real> rotation, diagonal;
        m.EigenDecomposition(rotation, diagonal);
        EXPECT_TRUE(IsRotation(rotation, QOR::Test::Tolerance<Real>()));
        EXPECT_TRUE(QOR::Test::Near(rotation * diagonal.TimesTranspose(rotation), m));
    }
}

}  // namespace
}  // namespace QOR
