// Helpers for tests of the math value types: tolerances per element type, a seeded random
// source of well-conditioned inputs, and entry-wise comparison of matrices and vectors.
#pragma once

#include "math/Matrix2.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace QOR::Test {

// A tolerance for results that went through a few dozen operations of the element type.
template <typename Real> constexpr Real Tolerance();
template <> constexpr float Tolerance<float>() { return 2e-5f; }
template <> constexpr double Tolerance<double>() { return 1e-12; }

template <typename Real> std::uint64_t Bits(Real value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(Real));
    return bits;
}

// Largest absolute difference between n entries.
template <typename Real> Real MaxDifference(const Real* a, const Real* b, int n) {
    Real worst = 0;
    for (int i = 0; i < n; ++i) worst = std::max(worst, static_cast<Real>(std::fabs(a[i] - b[i])));
    return worst;
}

template <typename Real>
::testing::AssertionResult EntriesNear(const Real* a, const Real* b, int n, Real tolerance) {
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "entry " << i << ": " << a[i] << " vs " << b[i]
                                                 << " (tolerance " << tolerance << ")";
    return ::testing::AssertionSuccess();
}

template <typename Real>
::testing::AssertionResult Near(const Matrix2<Real>& a, const Matrix2<Real>& b,
                                Real tolerance = Tolerance<Real>()) {
    return EntriesNear(a.Data(), b.Data(), 4, tolerance);
}

template <typename Real>
::testing::AssertionResult Near(const Matrix3<Real>& a, const Matrix3<Real>& b,
                                Real tolerance = Tolerance<Real>()) {
    return EntriesNear(a.Data(), b.Data(), 9, tolerance);
}

template <typename Real>
::testing::AssertionResult Near(const Matrix4<Real>& a, const Matrix4<Real>& b,
                                Real tolerance = Tolerance<Real>()) {
    return EntriesNear(a.Data(), b.Data(), 16, tolerance);
}

template <typename Real>
::testing::AssertionResult Near(const Vector3<Real>& a, const Vector3<Real>& b,
                                Real tolerance = Tolerance<Real>()) {
    return EntriesNear(a.Data(), b.Data(), 3, tolerance);
}

// Entry-wise, w first; q and -q are different entries here.
template <typename Real>
::testing::AssertionResult Near(const Quaternion<Real>& a, const Quaternion<Real>& b,
                                Real tolerance = Tolerance<Real>()) {
    return EntriesNear(a.Data(), b.Data(), 4, tolerance);
}

// Each component of `actual` within `tolerance` of `expected`; a failure names the component.
template <typename Real>
void ExpectVectorNear(const Vector3<Real>& actual, const Vector3<Real>& expected,
                      double tolerance = 1e-6) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Seeded, so every run sees the same inputs.
class RandomSource {
public:
    explicit RandomSource(unsigned seed = 12345) : m_engine(seed) {}

    double Uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(m_engine);
    }

    template <typename Real> Vector3<Real> UnitVector() {
        for (;;) {
            // One draw a statement: the arguments of a call are evaluated in no fixed order.
            const Real x = static_cast<Real>(Uniform(-1, 1));
            const Real y = static_cast<Real>(Uniform(-1, 1));
            const Real z = static_cast<Real>(Uniform(-1, 1));
            Vector3<Real> v(x, y, z);
            const Real length = v.Length();
            if (length > Real(0.2) && length <= Real(1)) return v * (Real(1) / length);
        }
    }

    // A rotation times a diagonal scale in [0.5, 2] times another rotation: condition number
    // at most 4, so the inverse is accurate in single precision.
    template <typename Real> Matrix3<Real> WellConditioned3() {
        const Vector3<Real> axis0 = UnitVector<Real>();
        const Real angle0 = static_cast<Real>(Uniform(-3, 3));
        const Vector3<Real> axis1 = UnitVector<Real>();
        const Real angle1 = static_cast<Real>(Uniform(-3, 3));
        const Real s0 = static_cast<Real>(Uniform(0.5, 2));
        const Real s1 = static_cast<Real>(Uniform(0.5, 2));
        const Real s2 = static_cast<Real>(Uniform(0.5, 2));
        const Matrix3<Real> r0(axis0, angle0);
        const Matrix3<Real> r1(axis1, angle1);
        const Matrix3<Real> scale(s0, s1, s2);
        return r0 * scale * r1;
    }

    template <typename Real> Matrix4<Real> WellConditioned4() {
        // A well-conditioned 3x3 block with small entries in the fourth row and column and
        // a dominant corner, so the whole matrix stays well conditioned.
        const Matrix3<Real> a = WellConditioned3<Real>();
        Matrix4<Real> m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m(r, c) = a(r, c);
        for (int r = 0; r < 3; ++r) m(r, 3) = static_cast<Real>(Uniform(-0.3, 0.3));
        for (int c = 0; c < 3; ++c) m(3, c) = static_cast<Real>(Uniform(-0.3, 0.3));
        m(3, 3) = static_cast<Real>(Uniform(1.5, 2.5));
        return m;
    }

private:
    std::mt19937 m_engine;
};

}  // namespace QOR::Test
