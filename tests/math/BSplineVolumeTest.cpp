/*
 * Checks a B-spline volume, which blends a three-dimensional grid of control points into positions
 * and partial derivatives over u, v and w. A volume is built from three counts followed by three
 * degrees, its points are set one by one, and evaluation reads them through one basis for each
 * direction. Expected results come from grids with a known answer, from the corner points and from
 * finite differences. The last tests cover sizes out of range and the state of both volumes after
 * a move.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "math/BSplineVolume.h"
#include "support/MathTestSupport.h"

namespace QOR {
namespace {

template <class Real> class BSplineVolumeTest : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BSplineVolumeTest, RealTypes);

// Point (i, j, k) at (i, j, k).
template <class Real> void FillWithIndices(BSplineVolume<Real>& volume) {
    // With 2 points and degree 1 in each direction this grid makes the volume the identity:
    // position (u, v, w) is the parameter itself and each partial derivative is a unit vector.
    for (int i = 0; i < volume.GetNumCtrlPoints(0); ++i) {
        for (int j = 0; j < volume.GetNumCtrlPoints(1); ++j) {
            for (int k = 0; k < volume.GetNumCtrlPoints(2); ++k) {
                volume.SetControlPoint(i, j, k, Vector3<Real>(Real(i), Real(j), Real(k)));
            }
        }
    }
}

TYPED_TEST(BSplineVolumeTest, TrilinearCube) {
    using V = Vector3<TypeParam>;
    BSplineVolume<TypeParam> volume(2, 2, 2, 1, 1, 1);
    EXPECT_EQ(volume.GetNumCtrlPoints(0), 2);
    EXPECT_EQ(volume.GetDegree(2), 1);
    FillWithIndices(volume);
    // At 0.5 each weight is a power of one half, so the results are exact and need no tolerance.
    EXPECT_EQ(volume.GetPosition(0.5, 0.5, 0.5), V(0.5, 0.5, 0.5));
    EXPECT_EQ(volume.GetDerivativeU(0.5, 0.5, 0.5), V(1, 0, 0));
    EXPECT_EQ(volume.GetDerivativeV(0.5, 0.5, 0.5), V(0, 1, 0));
    EXPECT_EQ(volume.GetDerivativeW(0.5, 0.5, 0.5), V(0, 0, 1));
    QOR::Test::ExpectVectorNear(volume.GetPosition(0.25, 1, 0.75), V(0.25, 1, 0.75), 1e-6);
}

TYPED_TEST(BSplineVolumeTest, CornersAndClamping) {
    using V = Vector3<TypeParam>;
    // Counts and degrees differ between the directions, so mixed-up indices would show in the
    // corner checks.
    BSplineVolume<TypeParam> volume(4, 3, 5, 2, 1, 3);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(-10, 10);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 5; ++k) {
                volume.SetControlPoint(
                    i, j, k,
                    V(TypeParam(coord(rng)), TypeParam(coord(rng)), TypeParam(coord(rng))));
            }
        }
    }
    // At an end of an open basis one function is 1 and the others are 0. The corner of the volume
    // is therefore its control point exactly, even for random coordinates.
    EXPECT_EQ(volume.GetPosition(0, 0, 0), volume.GetControlPoint(0, 0, 0));
    EXPECT_EQ(volume.GetPosition(1, 1, 1), volume.GetControlPoint(3, 2, 4));
    EXPECT_EQ(volume.GetPosition(-2, -0.5, -7), volume.GetControlPoint(0, 0, 0));
    EXPECT_EQ(volume.GetPosition(3, 1.5, 9), volume.GetControlPoint(3, 2, 4));
    // Each parameter is clamped on its own: v and w move to 0 and 1 while u stays at 0.3.
    EXPECT_EQ(volume.GetPosition(0.3, -1, 2), volume.GetPosition(0.3, 0, 1));
}

TYPED_TEST(BSplineVolumeTest, ControlPointIndicesAreChecked) {
    using V = Vector3<TypeParam>;
    BSplineVolume<TypeParam> volume(2, 3, 4, 1, 2, 3);
    const TypeParam max = std::numeric_limits<TypeParam>::max();
    const V outside(max, max, max);
    EXPECT_EQ(volume.GetControlPoint(1, 2, 3), V(0, 0, 0));  // starts at zero
    EXPECT_EQ(volume.GetPosition(0.3, 0.6, 0.9), V(0, 0, 0));
    // One index past the end and one below 0 for each direction, with the other two indices valid.
    const int bad[][3] = {{2, 0, 0}, {-1, 0, 0}, {0, 3, 0}, {0, -1, 0}, {0, 0, 4}, {0, 0, -7}};
    for (const auto& index : bad) {
        volume.SetControlPoint(index[0], index[1], index[2], V(1, 1, 1));
        EXPECT_EQ(volume.GetControlPoint(index[0], index[1], index[2]), outside);
    }
    // The whole grid is read again because a write with a bad index could land on another valid
    // point. In a flat array of 2 x 3 x 4 points, (0, 3, 0) can fall on the same element as (1, 0,
    // 0).
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(volume.GetControlPoint(i, j, k), V(0, 0, 0));
            }
        }
    }
    volume.SetControlPoint(1, 2, 3, V(4, 5, 6));
    EXPECT_EQ(volume.GetControlPoint(1, 2, 3), V(4, 5, 6));
    // Only directions 0, 1 and 2 exist, and other numbers answer 0.
    EXPECT_EQ(volume.GetNumCtrlPoints(3), 0);
    EXPECT_EQ(volume.GetDegree(-1), 0);
}

TYPED_TEST(BSplineVolumeTest, ConstantGridGivesConstantVolume) {
    using V = Vector3<TypeParam>;
    BSplineVolume<TypeParam> volume(5, 4, 6, 3, 2, 4);
    // The weights at any parameter add up to 1 and their derivatives to 0, so equal points must
    // give this point everywhere and no slope, whatever the degrees.
    const V c(1.5, -2, 7);
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 6; ++k) {
                volume.SetControlPoint(i, j, k, c);
            }
        }
    }
    const double tolerance = std::is_same_v<TypeParam, float> ? 1e-5 : 1e-12;
    for (TypeParam t : {TypeParam(0.1), TypeParam(0.45), TypeParam(0.77), TypeParam(0.999)}) {
        // Using t, 1 - t and t * t sends the three directions through different spans in one loop.
        QOR::Test::ExpectVectorNear(volume.GetPosition(t, 1 - t, t * t), c, tolerance * 10);
        QOR::Test::ExpectVectorNear(volume.GetDerivativeU(t, 1 - t, t * t), V(0, 0, 0),
                                    tolerance * 100);
        QOR::Test::ExpectVectorNear(volume.GetDerivativeW(t, 1 - t, t * t), V(0, 0, 0),
                                    tolerance * 100);
    }
}

TEST(BSplineVolumeDerivativeTest, PartialDerivativesMatchFiniteDifferences) {
    BSplineVolumed volume(5, 4, 6, 3, 2, 2);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> coord(-5, 5);
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 6; ++k) {
                volume.SetControlPoint(i, j, k, Vector3d(coord(rng), coord(rng), coord(rng)));
            }
        }
    }
    // The difference across 2h has an error of order h squared, well inside the bound of 1e-5. The
    // parameters lie clear of the knots and the ends, so both steps stay on one polynomial piece
    // and are not clamped.
    const double h = 1e-6;
    const double params[][3] = {{0.13, 0.61, 0.42}, {0.71, 0.22, 0.93}, {0.47, 0.88, 0.05}};
    for (const auto& p : params) {
        const double u = p[0], v = p[1], w = p[2];
        const Vector3d du =
            (volume.GetPosition(u + h, v, w) - volume.GetPosition(u - h, v, w)) / (2 * h);
        const Vector3d dv =
            (volume.GetPosition(u, v + h, w) - volume.GetPosition(u, v - h, w)) / (2 * h);
        const Vector3d dw =
            (volume.GetPosition(u, v, w + h) - volume.GetPosition(u, v, w - h)) / (2 * h);
        QOR::Test::ExpectVectorNear(volume.GetDerivativeU(u, v, w), du, 1e-5);
        QOR::Test::ExpectVectorNear(volume.GetDerivativeV(u, v, w), dv, 1e-5);
        QOR::Test::ExpectVectorNear(volume.GetDerivativeW(u, v, w), dw, 1e-5);
    }
}

// Counts and degrees outside the model are brought into range, and a grid too large to
// allocate is refused, instead of writing outside the arrays or exhausting memory.
TEST(BSplineVolumeRobustnessTest, OutOfModelSizes) {
    // Counts below 1 become 1 and each degree is cut to at most count - 1, so degrees 5, 0 and 9
    // become 0, 0 and 1.
    BSplineVolumef tiny(0, -3, 2, 5, 0, 9);
    EXPECT_EQ(tiny.GetNumCtrlPoints(0), 1);
    EXPECT_EQ(tiny.GetNumCtrlPoints(1), 1);
    EXPECT_EQ(tiny.GetDegree(0), 0);
    EXPECT_EQ(tiny.GetDegree(2), 1);
    tiny.SetControlPoint(0, 0, 1, Vector3f(2, 4, 6));
    // A direction with one point is constant, so u and v have no effect, and w = 1 picks the
    // second point.
    EXPECT_EQ(tiny.GetPosition(0.5f, 0.5f, 1), Vector3f(2, 4, 6));
    // NaN is evaluated as 0, which gives point (0, 0, 0), still at its initial zero.
    EXPECT_EQ(tiny.GetPosition(std::numeric_limits<float>::quiet_NaN(), 0, 0), Vector3f(0, 0, 0));

    // This asks for 10^15 points. A refused grid shrinks to a single zero point of degree 0 and
    // does not stay without a size.
    BSplineVolumef huge(100000, 100000, 100000, 3, 3, 3);
    EXPECT_EQ(huge.GetNumCtrlPoints(0), 1);
    EXPECT_EQ(huge.GetDegree(1), 0);
    EXPECT_EQ(huge.GetPosition(0.5f, 0.5f, 0.5f), Vector3f(0, 0, 0));

    // Counts whose product overflows 64 bits are refused the same way.
    BSplineVolumef overflowing(2000000000, 2000000000, 2000000000, 1, 1, 1);
    // Two of the counts multiply to 4 * 10^18, which still fits in 64 bits. The third takes the
    // product to 8 * 10^27, so a size check made after multiplying could see a small wrapped
    // number.
    EXPECT_EQ(overflowing.GetNumCtrlPoints(2), 1);
}

TEST(BSplineVolumeOwnershipTest, MovingHandsOverThePoints) {
    BSplineVolumef source(2, 2, 2, 1, 1, 1);
    FillWithIndices(source);
    BSplineVolumef held(std::move(source));
    EXPECT_EQ(held.GetPosition(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 0.5f, 0.5f));
    // The moved-from volume is empty but safe to use.
    EXPECT_EQ(source.GetNumCtrlPoints(0), 0);
    const float max = std::numeric_limits<float>::max();
    // With counts of 0 each index is outside, so the answer is the same as for a bad index, while
    // a position comes back as zero.
    EXPECT_EQ(source.GetControlPoint(0, 0, 0), Vector3f(max, max, max));
    EXPECT_EQ(source.GetPosition(0.5f, 0.5f, 0.5f), Vector3f(0, 0, 0));

    BSplineVolumef other(3, 3, 3, 2, 2, 2);
    // The target held 27 points of degree 2, and afterwards it must report the counts and points
    // of the volume moved into it.
    other = std::move(held);
    EXPECT_EQ(other.GetNumCtrlPoints(2), 2);
    EXPECT_EQ(other.GetControlPoint(1, 0, 1), Vector3f(1, 0, 1));
}

}  // namespace
}  // namespace QOR
