/*
 * Pins the numeric behaviour of vectors with two, three and four components, in float and in
 * double: normalising, division by zero, ordering, element access, products, bases and snapping.
 * Equality compares storage bytes, so many expectations are exact down to the sign of a zero, and
 * a NaN can equal a NaN. Tables of cases cover the edge values, while the basis test adds random
 * directions and a small tolerance.
 */
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace QOR {
namespace {

constexpr float FLOAT_INFINITY = std::numeric_limits<float>::infinity();
constexpr float QUIET_NAN = std::numeric_limits<float>::quiet_NaN();

struct NormalizeCase {
    const char* name;
    Vector3f input;
    Vector3f expected;  // compared by bytes: cleared components are +0
    float length;
};

// Cleaning runs before and after scaling; the bound EPSILON is inclusive.
TEST(Vector3Normalize, CleansTinyAndNonFiniteComponents) {
    // Some rows traced: three components of 5e-7 have length about 8.7e-7, which still counts as
    // zero. With the infinity cleared, (3, 4, 0) has length 5. In the last row 0.05 survives the
    // first cleaning, but 0.05 / 1000000 = 5e-8 is cleared after scaling.
    const NormalizeCase cases[] = {
        {"tiny component cleared first", {1e-7f, 0, 0}, {0, 0, 0}, 0},
        {"EPSILON itself is cleared", {Mathf::EPSILON, 0, 0}, {0, 0, 0}, 0},
        {"short length gives zero", {5e-7f, 5e-7f, 5e-7f}, {0, 0, 0}, 0},
        {"infinity cleared", {3, 4, FLOAT_INFINITY}, {0.6f, 0.8f, 0}, 5},
        {"NaN cleared", {QUIET_NAN, 0, -2}, {0, 0, -1}, 2},
        {"negative zero becomes +0", {-0.0f, 0, 2}, {0, 0, 1}, 2},
        {"scaled remnant cleared", {1000000, 0.05f, 0}, {1, 0, 0}, 1000000},
    };
    for (const NormalizeCase& c : cases) {
        Vector3f v = c.input;
        // Normalize changes v in place and returns the length it had after the first cleaning, or
        // 0 when the vector was too short.
        EXPECT_EQ(v.Normalize(), c.length) << c.name;
        EXPECT_EQ(v, c.expected) << c.name << ": " << v.x << " " << v.y << " " << v.z;
    }
}

TEST(Vector3Normalize, DoubleUsesItsOwnTolerances) {
    Vector3d v(3, 4, 0);
    EXPECT_EQ(v.Normalize(), 5.0);
    // Compared with a few units of rounding allowed, as scaling 3 and 4 by the length need not
    // give the nearest doubles to 0.6 and 0.8.
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.8);

    // 1e-7 survives in double (EPSILON 2^-52, tolerance 1e-8).
    Vector3d small(1e-7, 0, 0);
    EXPECT_EQ(small.Normalize(), 1e-7);
    EXPECT_EQ(small, Vector3d(1, 0, 0));
}

TEST(VectorNormalize, Vector2AndVector4HaveNoCleaning) {
    Vector2f tiny(1e-7f, 0);
    // These types skip the cleaning of components but still treat a too short vector as zero.
    EXPECT_EQ(tiny.Normalize(), 0.0f);
    EXPECT_EQ(tiny, Vector2f(0, 0));

    Vector2d v2(0, -2);
    EXPECT_EQ(v2.Normalize(), 2.0);
    EXPECT_EQ(v2, Vector2d(0, -1));

    Vector4f v4(1, 1, 1, 1);
    EXPECT_EQ(v4.Normalize(), 2.0f);
    EXPECT_EQ(v4, Vector4f(0.5f, 0.5f, 0.5f, 0.5f));

    // An infinite component is not cleared: the length is infinite.
    Vector4f inf(3, 4, FLOAT_INFINITY, 0);
    // The components are not checked, because an infinite component divided by an infinite length
    // is NaN.
    EXPECT_EQ(inf.Normalize(), FLOAT_INFINITY);
}

// Division by zero of either sign gives the largest finite value in every component,
// whatever the components' signs; the float types take the divisor as a float.
TEST(VectorDivision, ByZeroGivesLargestFiniteValue) {
    // The value 1e-50 lies below the smallest positive float, so the cast turns it into 0 and it
    // behaves like the two real zeros.
    for (double zero : {0.0, -0.0, 1e-50}) {
        const Vector3f f = Vector3f(1, -2, 3) / static_cast<float>(zero);
        EXPECT_EQ(f, Vector3f(Mathf::MAX_REAL, Mathf::MAX_REAL, Mathf::MAX_REAL)) << zero;
        EXPECT_EQ(Vector2f(-1, 0) / static_cast<float>(zero),
                  Vector2f(Mathf::MAX_REAL, Mathf::MAX_REAL));
        // Zero components matter here: 0 / 0 would be NaN in plain float arithmetic, yet the
        // largest finite value is expected.
        Vector4f in(0, -0.0f, 5, -5);
        in /= static_cast<float>(zero);
        EXPECT_EQ(in, Vector4f(Mathf::MAX_REAL, Mathf::MAX_REAL, Mathf::MAX_REAL, Mathf::MAX_REAL));
    }
    const double m = Mathd::MAX_REAL;
    EXPECT_EQ(Vector3d(1, -2, 3) / -0.0, Vector3d(m, m, m));
    EXPECT_EQ(Vector4d(1, 2, 3, 4) / 0.0, Vector4d(m, m, m, m));
    // 1e-50 is not zero in double.
    EXPECT_EQ(Vector2d(1e-50, 0) / 1e-50, Vector2d(1, 0));

    // A NaN divisor is not equal to zero, so it takes the ordinary division and spreads to the
    // components.
    const Vector3f nan = Vector3f(1, 2, 3) / QUIET_NAN;
    EXPECT_TRUE(std::isnan(nan.x) && std::isnan(nan.y) && std::isnan(nan.z));
    EXPECT_EQ(Vector3f(2, 4, 8) / 2.0f, Vector3f(1, 2, 4));
}

// The order is that of the raw bytes, so it is total and usable for map keys, but it is
// not numeric and tells +0 from -0.
TEST(VectorComparison, OrdersByStorageBytes) {
    // On a little-endian machine 1.0f is stored as 00 00 80 3F and 2.0f as 00 00 00 40. The third
    // byte decides, so 1 sorts after 2.
    EXPECT_GT(Vector3f(1, 0, 0), Vector3f(2, 0, 0));
    EXPECT_LT(Vector3f(2, 0, 0), Vector3f(1, 0, 0));
    EXPECT_NE(Vector3f(0, 0, 0), Vector3f(-0.0f, 0, 0));
    // Identical bits are equal even for NaN, and such a vector is not less than itself, as an
    // ordered map requires of its keys.
    EXPECT_EQ(Vector3f(QUIET_NAN, 0, 0), Vector3f(QUIET_NAN, 0, 0));
    EXPECT_FALSE(Vector3f(QUIET_NAN, 0, 0) < Vector3f(QUIET_NAN, 0, 0));
    EXPECT_LE(Vector2d(1, 2), Vector2d(1, 2));
    EXPECT_GE(Vector4d(1, 2, 3, 4), Vector4d(1, 2, 3, 4));
    // The last component decides when the others agree.
    EXPECT_LT(Vector4f(1, 2, 3, 4), Vector4f(1, 2, 3, -4));
    EXPECT_EQ(Vector3d(1, 2, 3).CompareBytes(Vector3d(1, 2, 3)), 0);
    // The result is exactly 1, a stricter promise than the merely positive value memcmp gives.
    EXPECT_EQ(Vector3d(1, 0, 0).CompareBytes(Vector3d(2, 0, 0)), 1);

    std::map<Vector3f, int> keys;
    keys[Vector3f(0, 0, 0)] = 1;
    keys[Vector3f(-0.0f, 0, 0)] = 2;
    keys[Vector3f(0, 0, 0)] = 3;
    // The keys +0 and -0 are separate entries, while the third assignment overwrites the first.
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[Vector3f(0, 0, 0)], 3);
}

TEST(VectorAccess, IndexAndNamesAreTheSameStorage) {
    Vector4d v(1, 2, 3, 4);
    v[2] = 7;
    EXPECT_EQ(v.z, 7);
    EXPECT_EQ(v.Data()[3], 4);
    const Vector3f c(5, 6, 7);
    EXPECT_EQ(c[0] + c[1] + c[2], 18);
    EXPECT_EQ(Vector2f::UNIT_Y, Vector2f(0, 1));
    EXPECT_EQ(Vector3d::UNIT_Z, Vector3d(0, 0, 1));
    EXPECT_EQ(Vector4f::UNIT_W, Vector4f(0, 0, 0, 1));
    EXPECT_EQ(Vector4f(), Vector4f::ZERO);
}

TEST(VectorArithmetic, ProductsAndPerpendiculars) {
    const Vector3d a(1, 2, 3), b(-4, 5, 0.5);
    // Gives (-14, -12.5, 13). The terms are exact in double, so the dot product with a, -14 - 25 +
    // 39, is exactly 0.
    EXPECT_EQ(a.Cross(b), Vector3d(2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4));
    EXPECT_EQ(a.Cross(b).Dot(a), 0);
    EXPECT_EQ(Vector3f(2, 0, 0).UnitCross(Vector3f(0, 3, 0)), Vector3f(0, 0, 1));
    // Parallel vectors have a zero cross product, which normalising leaves at zero instead of
    // producing NaN.
    EXPECT_EQ(Vector3f(1, 0, 0).UnitCross(Vector3f(2, 0, 0)), Vector3f(0, 0, 0));
    EXPECT_EQ(a + b - b, a);
    EXPECT_EQ(2.0 * a, a * 2.0);
    EXPECT_EQ(-a, Vector3d(-1, -2, -3));
    EXPECT_EQ(a.SquaredLength(), 14);
    EXPECT_EQ(Vector4f(1, 2, 3, 4).Dot(Vector4f(1, 1, 1, 1)), 10);

    EXPECT_EQ(Vector2f(1, 2).Perp(), Vector2f(2, -1));
    EXPECT_EQ(Vector2f(1, 0).DotPerp(Vector2f(0, 1)), 1);
    // Perp maps (x, y) to (y, -x), so the zero x becomes -0. Byte equality makes the sign
    // necessary in the expected value.
    EXPECT_EQ(Vector2d(0, 3).UnitPerp(), Vector2d(1, -0.0));
    EXPECT_EQ(Vector2f(1e-7f, 0).UnitPerp(), Vector2f(0, 0));
}

TEST(Vector3Basis, CompletesARightHandedOrthonormalBasis) {
    Vector3f u, v;
    Vector3f::MakeOrthonormalBasis(u, v, Vector3f(0, 0, 1));
    // With v = (0, -1, 0) this gives u x v = (0, 0, 1), the direction passed in.
    EXPECT_EQ(u, Vector3f(-1, 0, 0));
    EXPECT_TRUE(QOR::Test::Near(v, Vector3f(0, -1, 0), 0.0f));

    QOR::Test::RandomSource random;
    for (int i = 0; i < 50; ++i) {
        const Vector3d w = random.UnitVector<double>();
        Vector3d a, b;
        Vector3d::MakeOrthonormalBasis(a, b, w);
        EXPECT_NEAR(a.Length(), 1, 1e-14);
        EXPECT_NEAR(b.Length(), 1, 1e-14);
        EXPECT_NEAR(a.Dot(w), 0, 1e-14);
        EXPECT_NEAR(b.Dot(w), 0, 1e-14);
        // Checks the handedness: a left-handed basis would pass the length and angle checks but
        // give -w here.
        EXPECT_TRUE(QOR::Test::Near(a.Cross(b), w, 1e-14));
    }
}

TEST(Vector3SnapMagnitudes, SnapsCloseMagnitudesKeepingTheSign) {
    const float nan = QUIET_NAN;
    struct Case {
        Vector3f v, reference;
        float tolerance;
        Vector3f snapped;
    };
    // A component whose magnitude is within the tolerance of the reference's becomes its own sign
    // times the reference, with the bound included. So -1.001 against 1 gives -1, and 1.5 against
    // -1.5 gives -1.5 even at tolerance 0.
    const Case cases[] = {
        {{0.999f, -1.001f, 0.5f}, {1, 1, 1}, 0.01f, {1, -1, 0.5f}},
        {{0, 2.0f, -2.02f}, {0.001f, 2.5f, 2.0f}, 0.05f, {0, 2.0f, -2.0f}},  // 0 has sign 0
        {{1.5f, 1.0f, 3.0f}, {-1.5f, 1.0f, 3.5f}, 0.0f, {-1.5f, 1.0f, 3.0f}},
        {{nan, 1.0f, 1.0f}, {1, nan, 1}, 1.0f, {nan, 1.0f, 1.0f}},  // unordered: left alone
    };
    for (const Case& c : cases) {
        Vector3f v = c.v;
        // The function works in place and returns a reference to its argument, so calls can be
        // chained.
        EXPECT_EQ(&Vector3f::SnapMagnitudes(v, c.reference, c.tolerance), &v);
        EXPECT_EQ(v, c.snapped);
    }
}

}  // namespace
}  // namespace QOR
