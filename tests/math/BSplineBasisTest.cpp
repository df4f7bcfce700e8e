/*
 * Checks a B-spline basis in float and double against hand-worked values, a recursive reference
 * and finite differences. A create call fixes the counts, degree and knots; Compute then evaluates
 * at one parameter and reports the index range lo to hi, and GetD0, GetD1 and GetD2 read the
 * values and derivatives of that last evaluation. Tests that compare two parameters therefore copy
 * the values out before they call Compute again. Further tests feed in counts, parameters and
 * knots out of range, move a basis, and check the allocator of two-dimensional tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "math/BSplineBasis.h"

namespace QOR {
namespace {

// An empty fixture that only carries the type parameter: each TYPED_TEST below runs once for float
// and once for double.
template <class Real> class BSplineBasisTest : public ::testing::Test {};
using RealTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BSplineBasisTest, RealTypes);

// Absolute bounds for values of size up to about 1. They leave room for the rounding of several
// recursion levels, and callers widen them for derivatives.
template <class Real> Real Tolerance() {
    return std::is_same_v<Real, float> ? Real(2e-5) : Real(1e-12);
}

// The textbook recursion over an explicit knot vector, with 0/0 taken as 0: the reference
// that the span-local evaluation must reproduce.
double CoxDeBoor(const std::vector<double>& k, int i, int p, double t) {
    if (p == 0) {
        // The span is closed on the left and open on the right, so a parameter on a knot belongs
        // to the span that starts there and a repeated knot gives an empty span. In an open vector
        // each function is therefore 0 at t = 1, and the recursion is no reference for that point.
        return k[i] <= t && t < k[i + 1] ? 1.0 : 0.0;
    }
    double left = 0.0, right = 0.0;
    // Equal knots here mean that the lower-degree function has no width and is 0, so skipping the
    // term gives the 0 that 0/0 stands for. Knots 0, 0, 0 with p = 2 and i = 0 take this path.
    if (k[i + p] != k[i]) {
        left = (t - k[i]) / (k[i + p] - k[i]) * CoxDeBoor(k, i, p - 1, t);
    }
    if (k[i + p + 1] != k[i + 1]) {
        right = (k[i + p + 1] - t) / (k[i + p + 1] - k[i + 1]) * CoxDeBoor(k, i + 1, p - 1, t);
    }
    return left + right;
}

// Knot vector as the basis documents it, for the reference.
std::vector<double> Knots(int n, int d, bool open, const std::vector<double>& interior = {}) {
    // A basis of n functions of degree d has n + d + 1 knots. For n = 4 and d = 2 the step f is
    // 0.5, so the open vector is 0, 0, 0, 0.5, 1, 1, 1 and the periodic one is -1, -0.5, 0, 0.5,
    // 1, 1.5, 2. The step needs n > d.
    std::vector<double> k(static_cast<size_t>(n + d + 1));
    const double f = 1.0 / (n - d);
    for (int i = 0; i <= n + d; ++i) {
        if (!open) {
            k[i] = (i - d) * f;
        } else if (i <= d) {
            k[i] = 0.0;
        } else if (i >= n) {
            k[i] = 1.0;
        } else {
            // Interior knots start at index d + 1, so interior must hold n - d - 1 values. An
            // empty list means equal spacing.
            k[i] = interior.empty() ? (i - d) * f : interior[static_cast<size_t>(i - d - 1)];
        }
    }
    return k;
}

TYPED_TEST(BSplineBasisTest, OpenUniformValuesAndClamping) {
    using Real = TypeParam;
    BSplineBasis<Real> basis;
    EXPECT_EQ(basis.CreateUniform(4, 2, true), 7);
    EXPECT_EQ(basis.GetNumCtrlPoints(), 4);
    EXPECT_EQ(basis.GetDegree(), 2);
    EXPECT_TRUE(basis.IsOpen());

    int lo = -1, hi = -1;
    // The knots are 0, 0, 0, 0.5, 1, 1, 1. In the first span the functions at t = 0.25 are (1 -
    // 2t)^2 = 0.25, 2t^2 = 0.125 and the remaining 0.625. These are exact in binary, so they can
    // be compared without a tolerance.
    basis.Compute(Real(0.25), 0, lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(basis.GetD0(0), Real(0.25));
    EXPECT_EQ(basis.GetD0(1), Real(0.625));
    EXPECT_EQ(basis.GetD0(2), Real(0.125));

    Real t = Real(-0.5);
    // GetKey takes the parameter by reference and writes the clamped value back. Key 2 is the knot
    // index at which the first non-empty span starts, equal to the degree.
    EXPECT_EQ(basis.GetKey(t), 2);
    EXPECT_EQ(t, Real(0));
    basis.Compute(Real(-0.5), 0, lo, hi);
    EXPECT_EQ(basis.GetD0(0), Real(1));
    EXPECT_EQ(basis.GetD0(1), Real(0));
    EXPECT_EQ(basis.GetD0(2), Real(0));

    t = Real(1.5);
    // The end of the range takes the last non-empty span, from knot 3 to knot 4, and no key past
    // it. The range 1 to 3 follows as key - degree to key.
    EXPECT_EQ(basis.GetKey(t), 3);
    EXPECT_EQ(t, Real(1));
    basis.Compute(Real(1.5), 0, lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(basis.GetD0(3), Real(1));
    EXPECT_EQ(basis.GetD0(1), Real(0));
}

TYPED_TEST(BSplineBasisTest, PeriodicWrapsTheParameter) {
    using Real = TypeParam;
    BSplineBasis<Real> basis;
    basis.CreateUniform(5, 2, false);
    EXPECT_FALSE(basis.IsOpen());

    // All four parameters are exact in binary, so wrapping by 1 loses nothing and the values must
    // agree exactly.
    const std::pair<Real, Real> wraps[] = {{Real(1.25), Real(0.25)}, {Real(-0.25), Real(0.75)}};
    for (const auto& [outside, inside] : wraps) {
        int lo0, hi0, lo1, hi1;
        basis.Compute(inside, 0, lo0, hi0);
        // The values are copied because the Compute for the outside parameter replaces them.
        std::vector<Real> expected;
        for (int i = lo0; i <= hi0; ++i) {
            expected.push_back(basis.GetD0(i));
        }
        basis.Compute(outside, 0, lo1, hi1);
        ASSERT_EQ(lo1, lo0);
        ASSERT_EQ(hi1, hi0);
        for (int i = lo1; i <= hi1; ++i) {
            EXPECT_EQ(basis.GetD0(i), expected[static_cast<size_t>(i - lo1)]);
        }
    }

    Real one = Real(1);
    EXPECT_EQ(basis.GetKey(one), 5);  // exactly 1 stays 1 and takes the last key
    EXPECT_EQ(one, Real(1));
    int lo, hi;
    basis.Compute(Real(1), 0, lo, hi);
    // The range is again key - degree to key, so at exactly 1 it ends at 5, one beyond the last
    // control point index of 4. Code that reads a periodic basis must allow for this index.
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 5);
}

TYPED_TEST(BSplineBasisTest, NonUniformKnots) {
    using Real = TypeParam;
    // Five functions of degree 2 leave 5 - 2 - 1 = 2 interior knots to give.
    const Real interior[] = {Real(0.3), Real(0.6)};
    BSplineBasis<Real> basis;
    EXPECT_EQ(basis.CreateNonUniform(5, 2, interior), 8);
    EXPECT_FALSE(basis.IsUniform());
    EXPECT_TRUE(basis.IsOpen());
    const Real max = std::numeric_limits<Real>::max();
    // GetKnot counts interior knots only, from 0. An index outside them, or any index on a uniform
    // basis, answers with the largest finite value.
    EXPECT_EQ(basis.GetKnot(0), Real(0.3));
    EXPECT_EQ(basis.GetKnot(1), Real(0.6));
    EXPECT_EQ(basis.GetKnot(2), max);
    EXPECT_EQ(basis.GetKnot(-1), max);

    BSplineBasis<Real> uniform;
    uniform.CreateUniform(5, 2, true);
    EXPECT_EQ(uniform.GetKnot(0), max);

    // The full vector is 0, 0, 0, 0.3, 0.6, 1, 1, 1. A parameter equal to a knot takes the span
    // that starts there, so 0.3 gives 3, while 1 stays in the last span with key 4.
    const std::pair<Real, int> keys[] = {{Real(0.1), 2}, {Real(0.3), 3},  {Real(0.59), 3},
                                         {Real(0.6), 4}, {Real(0.99), 4}, {Real(1), 4}};
    for (const auto& [param, key] : keys) {
        Real t = param;
        EXPECT_EQ(basis.GetKey(t), key) << param;
    }
}

TYPED_TEST(BSplineBasisTest, MatchesReferenceAndSumsToOne) {
    using Real = TypeParam;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int kind = 0; kind < 3; ++kind) {  // open, periodic, non-uniform
        // The periodic kind starts at degree 1 because a periodic basis of degree 0 is raised to
        // 1, and it would then no longer match the reference for d.
        for (int d = kind == 1 ? 1 : 0; d <= 4; ++d) {
            // With n no greater than d the basis would lower the degree and Knots would have no
            // valid step.
            for (int n = d + 1; n <= 8; ++n) {
                BSplineBasis<Real> basis;
                std::vector<double> interior;
                if (kind == 2) {
                    for (int i = 0; i < n - d - 1; ++i) {
                        // Rounding to Real and back gives the reference the very knots that the
                        // basis receives. Otherwise the float run would compare two slightly
                        // different vectors.
                        interior.push_back(static_cast<double>(static_cast<Real>(unit(rng))));
                    }
                    std::sort(interior.begin(), interior.end());
                    std::vector<Real> given(interior.begin(), interior.end());
                    basis.CreateNonUniform(n, d, given.data());
                } else {
                    basis.CreateUniform(n, d, kind == 0);
                }
                const std::vector<double> knots = Knots(n, d, kind != 1, interior);
                for (int sample = 0; sample < 20; ++sample) {
                    const Real t = static_cast<Real>(unit(rng));
                    int lo, hi;
                    basis.Compute(t, 2, lo, hi);
                    // At most d + 1 functions differ from 0 on a span, and the range holds exactly
                    // those.
                    ASSERT_EQ(hi - lo, d);
                    Real sum0 = 0, sum1 = 0, sum2 = 0;
                    for (int i = lo; i <= hi; ++i) {
                        const double expected = CoxDeBoor(knots, i, d, static_cast<double>(t));
                        EXPECT_NEAR(basis.GetD0(i), expected, Tolerance<Real>())
                            << "kind " << kind << " n " << n << " d " << d << " t " << t;
                        sum0 += basis.GetD0(i);
                        sum1 += basis.GetD1(i);
                        sum2 += basis.GetD2(i);
                    }
                    // The functions add up to 1 for each t, so their first and second derivatives
                    // add up to 0. Each derivative divides by knot distances again, which enlarges
                    // rounding errors, hence the wider bounds.
                    EXPECT_NEAR(sum0, Real(1), Tolerance<Real>());
                    EXPECT_NEAR(sum1, Real(0), Tolerance<Real>() * 100);
                    EXPECT_NEAR(sum2, Real(0), Tolerance<Real>() * 1000);
                }
            }
        }
    }
}

TEST(BSplineBasisDerivativeTest, DerivativesMatchFiniteDifferences) {
    std::mt19937 rng(11);
    // Staying 0.02 away from both ends keeps t + h and t - h inside [0, 1], where nothing is
    // clamped or wrapped.
    std::uniform_real_distribution<double> unit(0.02, 0.98);
    for (int d = 1; d <= 4; ++d) {
        for (bool open : {true, false}) {
            const int n = d + 4;
            BSplineBasisd basis;
            basis.CreateUniform(n, d, open);
            const double f = 1.0 / (n - d);
            for (int sample = 0; sample < 30; ++sample) {
                const double t = unit(rng);
                const double h = 1e-5;
                // Stay clear of knots, where derivatives of low degree jump.
                const double fromKnot = std::fmod(t, f);
                if (fromKnot < 2 * h || f - fromKnot < 2 * h) {
                    continue;
                }
                int lo, hi, loP, hiP, loM, hiM;
                basis.Compute(t + h, 1, loP, hiP);
                std::vector<double> plus0, plus1;
                for (int i = loP; i <= hiP; ++i) {
                    plus0.push_back(basis.GetD0(i));
                    plus1.push_back(basis.GetD1(i));
                }
                basis.Compute(t - h, 1, loM, hiM);
                std::vector<double> minus0, minus1;
                for (int i = loM; i <= hiM; ++i) {
                    minus0.push_back(basis.GetD0(i));
                    minus1.push_back(basis.GetD1(i));
                }
                basis.Compute(t, 3, lo, hi);
                // Equal lower ends mean the same span, so slot c in the copied lists and index i
                // in the basis name the same function.
                ASSERT_EQ(lo, loP);
                ASSERT_EQ(lo, loM);
                for (int i = lo; i <= hi; ++i) {
                    const size_t c = static_cast<size_t>(i - lo);
                    const double fd1 = (plus0[c] - minus0[c]) / (2 * h);
                    // The second derivative is checked by differencing first derivatives.
                    // Differencing the values twice would divide by h squared and drown the result
                    // in rounding error.
                    const double fd2 = (plus1[c] - minus1[c]) / (2 * h);
                    // The bound grows with the size of the derivative and stays absolute near 0.
                    EXPECT_NEAR(basis.GetD1(i), fd1, 1e-5 * (1 + std::fabs(fd1)))
                        << "d " << d << " open " << open << " t " << t << " i " << i;
                    if (d >= 2) {
                        EXPECT_NEAR(basis.GetD2(i), fd2, 1e-4 * (1 + std::fabs(fd2)))
                            << "d " << d << " open " << open << " t " << t << " i " << i;
                    }
                }
            }
        }
    }
}

TEST(BSplineBasisOrderTest, OrderAboveThreeActsAsThree) {
    BSplineBasisf a, b;
    a.CreateUniform(6, 3, true);
    b.CreateUniform(6, 3, true);
    int loA, hiA, loB, hiB;
    a.Compute(0.37f, 7, loA, hiA);
    b.Compute(0.37f, 3, loB, hiB);
    ASSERT_EQ(loA, loB);
    ASSERT_EQ(hiA, hiB);
    for (int i = loA; i <= hiA; ++i) {
        EXPECT_EQ(a.GetD0(i), b.GetD0(i));
        EXPECT_EQ(a.GetD1(i), b.GetD1(i));
        EXPECT_EQ(a.GetD2(i), b.GetD2(i));
    }
}

// Counts and parameters the basis cannot represent are brought into range instead of
// reading or writing outside its tables.
TEST(BSplineBasisRobustnessTest, OutOfModelInputStaysInsideTheTables) {
    // The first three members are the request, the others what the basis must report after
    // adjusting it.
    struct Case {
        int n, d;
        bool open;
        int expectN, expectD;
        bool expectOpen;
    };
    // The degree is lowered to at most n - 1, so 3 points with degree 5 become degree 2. A
    // periodic request of degree 0 is raised to 1, but a single point cannot carry degree 1, so
    // that case becomes open with degree 0.
    const Case cases[] = {
        {0, 0, true, 1, 0, true},
        {-5, 2, true, 1, 0, true},
        {3, 5, true, 3, 2, true},
        {4, -1, true, 4, 0, true},
        {4, 0, false, 4, 1, false},
        {1, 0, false, 1, 0, true},
        {1 << 30, 3, true, BSplineBasisf::MAX_CTRL_POINTS, 3, true},
        {100, 99, true, 100, BSplineBasisf::MAX_DEGREE, true},
    };
    for (const Case& c : cases) {
        BSplineBasisf basis;
        const int knots = basis.CreateUniform(c.n, c.d, c.open);
        EXPECT_EQ(basis.GetNumCtrlPoints(), c.expectN);
        EXPECT_EQ(basis.GetDegree(), c.expectD);
        EXPECT_EQ(basis.IsOpen(), c.expectOpen);
        // The returned knot count follows the adjusted numbers: the request for 3 points and
        // degree 5 reports 3 + 2 + 1 = 6.
        EXPECT_EQ(knots, c.expectN + c.expectD + 1);
        // 0.99999994f is the largest float below 1, where rounding could most easily push the span
        // index too far.
        for (float t : {0.0f, 0.5f, 0.99999994f, 1.0f, -3.0f, 7.5f}) {
            int lo, hi;
            basis.Compute(t, 2, lo, hi);
            EXPECT_GE(lo, 0);
            // A periodic basis may reach index n, which happens at a parameter of exactly 1.
            EXPECT_LE(hi, c.expectOpen ? c.expectN - 1 : c.expectN);
            float sum = 0;
            for (int i = lo; i <= hi; ++i) {
                sum += basis.GetD0(i);
            }
            EXPECT_NEAR(sum, 1.0f, 1e-4f) << "n " << c.n << " d " << c.d << " t " << t;
        }
    }
}

TEST(BSplineBasisRobustnessTest, NonFiniteParameterAndDegenerateKnots) {
    BSplineBasisd basis;
    basis.CreateUniform(5, 3, true);
    int lo, hi;
    for (double t :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // Infinity is treated like NaN and evaluated at 0. It is not clamped to 1, as the finite
        // 7.5 is in an open basis.
        basis.Compute(t, 1, lo, hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(basis.GetD0(0), 1.0);  // evaluated at 0
    }

    // Decreasing, out-of-range and NaN interior knots are replaced by values that keep the
    // vector non-decreasing inside [0, 1]; knots piled up at 1 leave no empty last span.
    const double bad[] = {0.7, 0.2, std::numeric_limits<double>::quiet_NaN(), 4.0};
    BSplineBasisd messy;
    // Seven functions of degree 2 take four interior knots. 0.2 and NaN both become the preceding
    // 0.7, and 4.0 is cut to 1.
    messy.CreateNonUniform(7, 2, bad);
    EXPECT_EQ(messy.GetKnot(0), 0.7);
    EXPECT_EQ(messy.GetKnot(1), 0.7);
    EXPECT_EQ(messy.GetKnot(2), 0.7);
    EXPECT_EQ(messy.GetKnot(3), 1.0);
    BSplineBasisd nullKnots;
    // A null knot pointer must still leave a basis that can be evaluated, with values that add up
    // to 1.
    nullKnots.CreateNonUniform(4, 1, nullptr);
    for (BSplineBasisd* b : {&messy, &nullKnots}) {
        for (double t : {0.0, 0.3, 0.7, 0.9, 1.0}) {
            b->Compute(t, 2, lo, hi);
            double sum = 0;
            for (int i = lo; i <= hi; ++i) {
                // A division by the zero distance between repeated knots would show as infinity or
                // NaN. The parameter 0.7 falls right on the tripled knot.
                EXPECT_TRUE(std::isfinite(b->GetD0(i)));
                EXPECT_TRUE(std::isfinite(b->GetD1(i)));
                sum += b->GetD0(i);
            }
            EXPECT_NEAR(sum, 1.0, 1e-12) << t;
        }
    }

    // Reads outside the table or of derivatives never computed answer 0.
    BSplineBasisf fresh;
    fresh.CreateUniform(4, 2, true);
    EXPECT_EQ(fresh.GetD1(1), 0.0f);
    EXPECT_EQ(fresh.GetD0(-1), 0.0f);
    EXPECT_EQ(fresh.GetD0(6), 0.0f);

    // Evaluating a basis that was never created reports an empty range.
    BSplineBasisf none;
    none.Compute(0.5f, 3, lo, hi);
    // With lo above hi, the usual loop from lo to hi does not run at all, so callers need no
    // separate check.
    EXPECT_GT(lo, hi);
}

TEST(BSplineBasisOwnershipTest, MoveTransfersTheTables) {
    BSplineBasisf source;
    source.CreateUniform(4, 2, true);
    BSplineBasisf moved(std::move(source));
    int lo, hi;
    moved.Compute(0.25f, 1, lo, hi);
    EXPECT_EQ(moved.GetD0(1), 0.625f);
    BSplineBasisf assigned;
    assigned.CreateUniform(9, 3, false);
    // The target already has larger tables of its own, for 9 points and degree 3, and the
    // assignment must replace them together with the counts.
    assigned = std::move(moved);
    assigned.Compute(0.25f, 2, lo, hi);
    EXPECT_EQ(assigned.GetNumCtrlPoints(), 4);
    EXPECT_EQ(assigned.GetD0(2), 0.125f);
}

TEST(Allocate2DTest, RowsPointIntoOneBlock) {
    float** table = nullptr;
    // The arguments are columns, then rows, so the table is read as table[row][column]. Rows start
    // 5 elements apart in one block, and table[2][4] is its last element, number 14 counting from
    // 0.
    Allocate2D(5, 3, table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[1], table[0] + 5);
    EXPECT_EQ(table[2], table[0] + 10);
    table[2][4] = 1.0f;
    Deallocate2D(table);
    // Deallocate2D takes the pointer by reference and clears it. The negative size that follows
    // must leave it null.
    EXPECT_EQ(table, nullptr);
    Allocate2D(-1, 3, table);
    EXPECT_EQ(table, nullptr);
}

}  // namespace
}  // namespace QOR
