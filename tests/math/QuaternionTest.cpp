/*
 * Checks quaternion rotations in float and double by converting them to axis and angle or to
 * matrices, combining them, interpolating between them and splitting them into twist and swing.
 * Many tests draw random unit rotations and confirm an identity that must hold, while fixed tables
 * pin the special cases, such as half turns and opposite quaternions. Components are ordered w, x,
 * y, z. Interpolation, alignment and similar calls store their result in the receiver and also
 * return it, so a check may read either. Products apply the right-hand factor first.
 */
#include "math/Quaternion.h"

#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QOR {
namespace {

template <typename Real> class QuaternionTyped : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(QuaternionTyped, RealTypes);

using QOR::Test::Near;

// q and -q are the same rotation.
template <typename Real>
::testing::AssertionResult SameRotation(const Quaternion<Real>& a, const Quaternion<Real>& b,
                                        Real tolerance = QOR::Test::Tolerance<Real>()) {
    // The sign of the dot product tells which of b and -b lies nearer to a, so only that one is
    // compared.
    return a.Dot(b) >= Real(0) ? Near(a, b, tolerance) : Near(a, -b, tolerance);
}

// Limiting the angle to 3.1 either way keeps w = cos(angle / 2) positive, at least about 0.02, so
// these rotations stay just short of a half turn.
template <typename Real> Quaternion<Real> RandomRotation(QOR::Test::RandomSource& random) {
    Quaternion<Real> q;
    q.FromAxisAngle(random.UnitVector<Real>(), static_cast<Real>(random.Uniform(-3.1, 3.1)));
    return q;
}

TEST(QuaternionAxisAngle, SpecialCases) {
    struct Case {
        const char* name;
        Quaterniond q;
        Vector3d axis;
        double angle;
    };
    // Without a rotation there is no axis to recover, so (1, 0, 0) with angle 0 is the fixed
    // answer. The third case has w = 1.0001, outside the domain of acos, and must give the same
    // answer instead of NaN. A half turn has w = 0, hence an angle of 2 * acos(0) = pi.
    const Case cases[] = {
        {"identity", Quaterniond::IDENTITY, {1, 0, 0}, 0},
        {"negated identity", {-1, 0, 0, 0}, {1, 0, 0}, 0},
        {"w above one", {1.0001, 0.3, 0, 0}, {1, 0, 0}, 0},
        {"half turn about y", {0, 0, 1, 0}, {0, 1, 0}, Mathd::PI},
    };
    for (const Case& c : cases) {
        Vector3d axis;
        double angle;
        c.q.ToAxisAngle(axis, angle);
        EXPECT_EQ(angle, c.angle) << c.name;
        EXPECT_EQ(axis, c.axis) << c.name;
    }
}

TYPED_TEST(QuaternionTyped, AxisAngleAndMatrixRoundTrips) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    for (int i = 0; i < 100; ++i) {
        const Vector3<Real> axis = random.UnitVector<Real>();
        // The range starts above zero because the vector part shrinks with the angle: at zero it
        // vanishes and the axis could not be recovered.
        const Real angle = static_cast<Real>(random.Uniform(0.01, 3.1));
        Quaternion<Real> q;
        q.FromAxisAngle(axis, angle);
        EXPECT_NEAR(q.Length(), Real(1), QOR::Test::Tolerance<Real>());

        Vector3<Real> outAxis;
        Real outAngle;
        q.ToAxisAngle(outAxis, outAngle);
        EXPECT_NEAR(outAngle, angle, Real(10) * QOR::Test::Tolerance<Real>());
        EXPECT_TRUE(Near(outAxis, axis, Real(10) * QOR::Test::Tolerance<Real>()));

        // The matrix of q is the matrix of the same axis and angle; back again gives q
        // or -q.
        const Matrix3<Real> m = q.ToRotationMatrix();
        // Two independent routes to the matrix, through the quaternion and straight from axis and
        // angle, must agree.
        EXPECT_TRUE(Near(m, Matrix3<Real>(axis, angle)));
        Quaternion<Real> back;
        back.FromRotationMatrix(m);
        EXPECT_TRUE(SameRotation(back, q)) << i;

        const Vector3<Real> v(1, -2, 0.5);
        EXPECT_TRUE(Near(q.Rotate(v), m * v, QOR::Test::Tolerance<Real>()));
    }
}

TEST(QuaternionMatrix, BranchesOfTheConversion) {
    struct Case {
        const char* name;
        Matrix3d m;
        Quaterniond expected;
    };
    // Identity has trace 3. The half turns have trace -1 and w = 0, so w cannot serve as a divisor
    // there; the diagonal entry of 1 marks the axis instead, as in diag(-1, 1, -1), which gives y.
    const Case cases[] = {
        {"identity", Matrix3d::IDENTITY, {1, 0, 0, 0}},
        {"half turn about x", Matrix3d(1, -1, -1), {0, 1, 0, 0}},
        {"half turn about z", Matrix3d(-1, -1, 1), {0, 0, 0, 1}},
        {"tie keeps the lower index", Matrix3d(-1, 1, -1), {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        Quaterniond q;
        q.FromRotationMatrix(c.m);
        EXPECT_EQ(q, c.expected) << c.name << ": " << q.w << " " << q.x << " " << q.y << " " << q.z;
    }
    // A rotation with positive trace always comes back with w > 0.
    Quaterniond positive, back;
    positive.FromAxisAngle(Vector3d(0.6, 0, 0.8), 0.6);
    // Negating first gives w = -cos(0.3), about -0.955, but the matrix is unchanged. Its trace is
    // 1 + 2 * cos(0.6), about 2.65, so the conversion must return the positive form, and Near is
    // used directly instead of SameRotation.
    back.FromRotationMatrix((-positive).ToRotationMatrix());
    EXPECT_TRUE(Near(back, positive, 1e-15));
}

TYPED_TEST(QuaternionTyped, NormalizeInverseAndDivision) {
    using Real = TypeParam;
    Quaternion<Real> q(0, 3, 0, 4);
    // The return value is the length before scaling: sqrt(3 * 3 + 4 * 4) = 5.
    EXPECT_EQ(q.Normalize(), Real(5));
    EXPECT_TRUE(Near(q, Quaternion<Real>(0, 0.6, 0, 0.8), Math<Real>::EPSILON));
    Quaternion<Real> tiny(Real(1e-9), 0, 0, 0);
    // A length this small is treated as zero in both precisions: the quaternion is cleared and 0
    // returned, so rounding noise is not scaled up into a rotation.
    EXPECT_EQ(tiny.Normalize(), Real(0));
    EXPECT_EQ(tiny, Quaternion<Real>::ZERO);

    const Quaternion<Real> p(1, 2, 3, 4);
    // p is not of unit length: its squared length is 1 + 4 + 9 + 16 = 30. The inverse must divide
    // the conjugate by that, so the conjugate alone would fail here.
    EXPECT_TRUE(Near(p * p.Inverse(), Quaternion<Real>::IDENTITY));
    // Zero has no inverse; zero comes back as the marker for that instead of infinities or NaN.
    EXPECT_EQ(Quaternion<Real>::ZERO.Inverse(), Quaternion<Real>::ZERO);
    EXPECT_EQ(p.Conjugate(), Quaternion<Real>(1, -2, -3, -4));

    const Real big = Math<Real>::MAX_REAL;
    // As with matrices, a zero divisor of either sign fills each component with the largest finite
    // value.
    EXPECT_EQ(p / Real(0), Quaternion<Real>(big, big, big, big));
    EXPECT_EQ(p / Real(-0.0), Quaternion<Real>(big, big, big, big));

    // Index 0 is w.
    EXPECT_EQ(p[0], Real(1));
    EXPECT_EQ(p[3], Real(4));
    EXPECT_GT(Quaternion<Real>(1, 0, 0, 0), Quaternion<Real>(2, 0, 0, 0));  // byte order
    // Inequality also follows the bytes, so a negative zero makes two numerically equal
    // quaternions differ.
    EXPECT_NE(Quaternion<Real>(0, 0, 0, 0), Quaternion<Real>(0, -0.0, 0, 0));
}

TEST(QuaternionNormalize, FloatToleranceClearsTinyQuaternions) {
    Quaternionf q(1e-7f, 0, 0, 0);
    EXPECT_EQ(q.Normalize(), 0.0f);
    EXPECT_EQ(q, Quaternionf::ZERO);
}

TYPED_TEST(QuaternionTyped, ProductComposesRotations) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    for (int i = 0; i < 20; ++i) {
        const Quaternion<Real> a = RandomRotation<Real>(random), b = RandomRotation<Real>(random);
        // The order of factors matters: the matrix of a * b is the matrix of a times that of b,
        // which turns by b first and then by a.
        EXPECT_TRUE(Near((a * b).ToRotationMatrix(), a.ToRotationMatrix() * b.ToRotationMatrix()));
    }
}

TYPED_TEST(QuaternionTyped, ExpAndLog) {
    using Real = TypeParam;
    EXPECT_EQ(Quaternion<Real>::ZERO.Exp(), Quaternion<Real>::IDENTITY);
    EXPECT_EQ(Quaternion<Real>::IDENTITY.Log(), Quaternion<Real>::ZERO);
    // The vector part of -1 is zero, so Log cannot record the sign. Exp of this result gives
    // identity, not -1, which is the same rotation.
    EXPECT_EQ(Quaternion<Real>(-1, 0, 0, 0).Log(), Quaternion<Real>::ZERO);
    QOR::Test::RandomSource random;
    for (int i = 0; i < 20; ++i) {
        const Quaternion<Real> q = RandomRotation<Real>(random);
        EXPECT_TRUE(Near(q.Log().Exp(), q, Real(10) * QOR::Test::Tolerance<Real>()));
    }
}

TYPED_TEST(QuaternionTyped, SlerpEndpointsAndMidpoints) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    Quaternion<Real> q;
    // Equal end points make the angle zero, where the usual weights would divide by sin(0). The
    // exact comparison requires the end point itself back.
    EXPECT_EQ(q.Slerp(Real(0.3), Quaternion<Real>::IDENTITY, Quaternion<Real>::IDENTITY),
              Quaternion<Real>::IDENTITY);
    for (int i = 0; i < 50; ++i) {
        const Quaternion<Real> p = RandomRotation<Real>(random), r = RandomRotation<Real>(random);
        EXPECT_TRUE(Near(q.Slerp(Real(0), p, r), p));
        EXPECT_TRUE(Near(q.Slerp(Real(1), p, r), r, Real(10) * QOR::Test::Tolerance<Real>()));

        // The midpoint lies on the arc through p and r, the long one when p . r < 0.
        Quaternion<Real> mid = p + r;
        mid.Normalize();
        EXPECT_TRUE(Near(q.Slerp(Real(0.5), p, r), mid, Real(10) * QOR::Test::Tolerance<Real>()));
        EXPECT_NEAR(q.Length(), Real(1), QOR::Test::Tolerance<Real>());

        Quaternion<Real> spins;
        spins.SlerpExtraSpins(Real(0.3), p, r, 0);
        // With no extra spins the result must match plain Slerp exactly, not just closely.
        EXPECT_EQ(spins, q.Slerp(Real(0.3), p, r));
    }
}

// Opposite quaternions have no unique arc between them: the result is still a unit
// quaternion at every t, starts at p and ends at r.
TYPED_TEST(QuaternionTyped, SlerpBetweenOppositeQuaternionsIsDefined) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    for (int i = 0; i < 20; ++i) {
        // The first pass pins p to identity, whose zero components are a special input; the others
        // use random rotations.
        const Quaternion<Real> p =
            i == 0 ? Quaternion<Real>::IDENTITY : RandomRotation<Real>(random);
        const Quaternion<Real> r = -p;
        Quaternion<Real> q;
        EXPECT_EQ(q.Slerp(Real(0), p, r), p);
        EXPECT_TRUE(Near(q.Slerp(Real(1), p, r), r));
        for (const Real t : {Real(0.25), Real(0.5), Real(0.75)}) {
            // From p to -p the angle is pi, so q.Dot(p) should be cos(t * pi): about 0.707 at t =
            // 0.25, 0 at 0.5 and -0.707 at 0.75.
            q.Slerp(t, p, r);
            EXPECT_NEAR(q.Length(), Real(1), QOR::Test::Tolerance<Real>()) << t;
            // The path is a great circle: the angle from p grows with t.
            EXPECT_NEAR(q.Dot(p), static_cast<Real>(std::cos(t * Mathd::PI)),
                        QOR::Test::Tolerance<Real>());
        }
        // Nearly opposite: the arc is fixed by the small difference and still ends at r.
        Quaternion<Real> turn;
        turn.FromAxisAngle(random.UnitVector<Real>(), Real(0.01));
        // The turn of 0.01 changes p only slightly, so the dot product with p is -cos(0.005),
        // about -0.99999. This lies beside the exactly opposite case without being equal to it.
        const Quaternion<Real> nearly = -(p * turn);
        EXPECT_TRUE(Near(q.Slerp(Real(1), p, nearly), nearly));
        EXPECT_NEAR(q.Slerp(Real(0.5), p, nearly).Length(), Real(1), QOR::Test::Tolerance<Real>());
        for (const int spins : {0, 1, 2}) {
            // Opposite ends also make the sine zero here, so the result must stay of unit length
            // whether or not whole spins are added.
            q.SlerpExtraSpins(Real(0.5), p, r, spins);
            EXPECT_NEAR(q.Length(), Real(1), QOR::Test::Tolerance<Real>()) << spins;
        }
    }
}

TYPED_TEST(QuaternionTyped, SquadAndIntermediate) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    const Quaternion<Real> q0 = RandomRotation<Real>(random), q1 = RandomRotation<Real>(random);
    const Quaternion<Real> q2 = RandomRotation<Real>(random);
    Quaternion<Real> a0, a1;
    // The first key has no predecessor, so q0 stands in for it; a1 uses the real neighbours of q1.
    // These two control points shape the curve in between, while its ends must remain q0 and q1.
    a0.Intermediate(q0, q0, q1);
    a1.Intermediate(q0, q1, q2);
    Quaternion<Real> q;
    EXPECT_TRUE(Near(q.Squad(Real(0), q0, a0, a1, q1), q0));
    EXPECT_TRUE(
        Near(q.Squad(Real(1), q0, a0, a1, q1), q1, Real(10) * QOR::Test::Tolerance<Real>()));

    // The receiver may be an argument: the arguments' values on entry count.
    Quaternion<Real> self = q0;
    const Quaternion<Real> expected = q.Squad(Real(0.4), q0, a0, a1, q1);
    EXPECT_EQ(self.Squad(Real(0.4), self, a0, a1, q1), expected);

    // Intermediate of points on one great arc, equally spaced, is the middle point.
    Quaternion<Real> b0, b1, b2, middle;
    const Vector3<Real> axis = random.UnitVector<Real>();
    b0.FromAxisAngle(axis, Real(0.2));
    b1.FromAxisAngle(axis, Real(0.7));
    b2.FromAxisAngle(axis, Real(1.2));
    // Relative to b1, the neighbours are turns of -0.5 and +0.5 about the same axis. Their
    // logarithms cancel, so no correction is left and the result is b1.
    EXPECT_TRUE(Near(middle.Intermediate(b0, b1, b2), b1, Real(10) * QOR::Test::Tolerance<Real>()));
}

TEST(QuaternionAlign, ParallelAndOppositeVectors) {
    Quaternionf q;
    EXPECT_EQ(q.Align(Vector3f(1, 0, 0), Vector3f(1, 0, 0)), Quaternionf(1, 0, 0, 0));
    // A half turn about z; x is a negative zero.
    EXPECT_EQ(q.Align(Vector3f(1, 0, 0), Vector3f(-1, 0, 0)), Quaternionf(0, -0.0f, 0, 1));
    // Opposite vectors have a zero bisector, so an axis perpendicular to them has to be chosen.
    // Many would do; these checks pin the one picked, here a half turn about -z, since callers
    // would see a different quaternion if the choice changed.
    EXPECT_EQ(q.Align(Vector3f(0, 1, 0), Vector3f(0, -1, 0)), Quaternionf(0, 0, 0, -1));
}

TYPED_TEST(QuaternionTyped, AlignTakesTheFirstVectorToTheSecond) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    for (int i = 0; i < 50; ++i) {
        const Vector3<Real> v1 = random.UnitVector<Real>();
        // Random pairs would practically never be opposite, so i = 0, 10, 20, 30 and 40 force that
        // case.
        const Vector3<Real> v2 = i % 10 == 0 ? -v1 : random.UnitVector<Real>();
        Quaternion<Real> q;
        q.Align(v1, v2);
        EXPECT_NEAR(q.Length(), Real(1), Real(10) * QOR::Test::Tolerance<Real>());
        EXPECT_TRUE(Near(q.Rotate(v1), v2, Real(10) * QOR::Test::Tolerance<Real>())) << i;
    }
}

TYPED_TEST(QuaternionTyped, TwistAndSwingDecompositions) {
    using Real = TypeParam;
    QOR::Test::RandomSource random;
    // A rotation about the axis itself is pure twist.
    Quaternion<Real> about;
    about.FromAxisAngle(Vector3<Real>(0, 0, 1), Real(0.8));
    Quaternion<Real> twist, swing;
    about.DecomposeTwistTimesSwing(Vector3<Real>(0, 0, 1), twist, swing);
    // The swing must be exactly identity, which leaves the whole rotation in the twist.
    EXPECT_EQ(swing, Quaternion<Real>::IDENTITY);
    EXPECT_EQ(twist, about);

    for (int i = 0; i < 20; ++i) {
        const Quaternion<Real> q = RandomRotation<Real>(random);
        const Vector3<Real> v1 = random.UnitVector<Real>();
        const Real tolerance = Real(20) * QOR::Test::Tolerance<Real>();

        // q = twist * swing: swing takes v1 to q(v1), then twist turns about q(v1).
        const Vector3<Real> v2 = q.Rotate(v1);
        q.DecomposeTwistTimesSwing(v1, twist, swing);
        EXPECT_TRUE(Near(twist * swing, q, tolerance));
        EXPECT_TRUE(Near(swing.Rotate(v1), v2, tolerance));
        EXPECT_TRUE(Near(twist.Rotate(v2), v2, tolerance));

        // q = swing * twist: twist turns about v1 first.

        q.DecomposeSwingTimesTwist(v1, swing, twist);
        // The outputs are passed in the order of the product, so swing comes first here and twist
        // comes first in the other decomposition. Swapping them compiles but yields the wrong
        // parts.
        EXPECT_TRUE(Near(swing * twist, q, tolerance));
        // The twist acts before the swing in this order, so the vector it leaves fixed is v1
        // itself, not the rotated v2.
        EXPECT_TRUE(Near(twist.Rotate(v1), v1, tolerance));

        // The receiver may be one of the outputs.
        Quaternion<Real> self = q, other;
        // Storing the twist overwrites the receiver, so the components of self must have been used
        // or saved by then. The product is compared with q, which still holds the original
        // rotation.
        self.DecomposeTwistTimesSwing(v1, self, other);
        EXPECT_TRUE(Near(self * other, q, tolerance));
    }
}

}  // namespace
}  // namespace QOR
