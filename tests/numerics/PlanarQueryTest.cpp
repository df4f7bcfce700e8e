// The planar queries of every kind: the sign conventions on small exact cases, the exact
// kinds against a 128-bit integer oracle on nearly degenerate input where single precision
// gets the sign wrong, and the failure flag for input that an arithmetic cannot decide.
#include "numerics/PlanarQueryFiltered.h"
#include "numerics/PlanarQueryFloat.h"
#include "numerics/PlanarQueryInt64.h"
#include "numerics/PlanarQueryInteger.h"
#include "numerics/PlanarQueryRational.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace QOR {
namespace {

using i128 = __int128;

// One query configuration to test: kind selects the class in MakeQuery, name goes into the failure
// messages.
struct Variant {
    const char* name;
    int kind;
    float uncertainty;  // PQ_FILTERED only
};

// UndecidableTestsAnswerZeroAndMarkTheQuery picks entries 0, 1, 2 and 5 by position, so new
// variants belong at the end.
const Variant ALL[] = {
    {"int64", PlanarQuery::PQ_INT64, 0},
    {"integer", PlanarQuery::PQ_INTEGER, 0},
    {"rational", PlanarQuery::PQ_RATIONAL, 0},
    {"float", PlanarQuery::PQ_FLOAT, 0},
    {"filtered u=0", PlanarQuery::PQ_FILTERED, 0.0f},
    {"filtered u=0.001", PlanarQuery::PQ_FILTERED, 0.001f},
    {"filtered u=1", PlanarQuery::PQ_FILTERED, 1.0f},
};

// Passes on the vector's own array; every caller here keeps that vector alive longer than the
// query. A kind without a case of its own ends up as a filtered query, the one class that takes
// the uncertainty.
std::unique_ptr<PlanarQuery> MakeQuery(const Variant& v, const std::vector<Vector2f>& vertices) {
    const int n = static_cast<int>(vertices.size());
    switch (v.kind) {
        case PlanarQuery::PQ_INT64:
            return std::make_unique<PlanarQueryInt64>(n, vertices.data());
        case PlanarQuery::PQ_INTEGER:
            return std::make_unique<PlanarQueryInteger>(n, vertices.data());
        case PlanarQuery::PQ_RATIONAL:
            return std::make_unique<PlanarQueryRational>(n, vertices.data());
        case PlanarQuery::PQ_FLOAT:
            return std::make_unique<PlanarQueryFloat>(n, vertices.data());
        default:
            return std::make_unique<PlanarQueryFiltered>(n, vertices.data(), v.uncertainty);
    }
}

// Tells which variants must match the oracle on the hard inputs. A filtered query counts as exact
// as soon as its uncertainty is above zero; at zero it is expected to behave like plain float. The
// 64-bit kind counts as exact too, but may give up, which the cocircular test handles separately.
bool IsExact(const Variant& v) {
    return v.kind != PlanarQuery::PQ_FLOAT &&
           !(v.kind == PlanarQuery::PQ_FILTERED && v.uncertainty == 0.0f);
}

// Reduces a value to 1, 0 or -1, the same three answers the queries give, so the two can be
// compared directly.
int Sign(i128 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Exact line value (P - V0) x (V1 - V0) for integer coordinates.
int OracleSide(i128 px, i128 py, i128 x0, i128 y0, i128 x1, i128 y1) {
    // Positive means right of the direction V0 to V1. For P = (0, -1), V0 = (0, 0) and V1 = (6, 0)
    // the value is 0 * 0 - 6 * (-1) = 6, hence 1, which agrees with the first case of the sign
    // test.
    return Sign((px - x0) * (y1 - y0) - (x1 - x0) * (py - y0));
}

TEST(PlanarQueryTest, SignConventionsInEveryKind) {
    // Triangle 0, 1, 2 counterclockwise; square 0, 1, 3, 2.
    const std::vector<Vector2f> v = {{0, 0}, {6, 0}, {0, 6}, {6, 6}};
    struct Case {
        const char* what;
        int expected;
        // Lambdas without captures convert to plain function pointers, so one table serves all
        // kinds through the base class.
        int (*test)(PlanarQuery&);
    };
    // The circle through vertices 0, 1 and 3 has centre (3, 3) and squared radius 18. Vertex 2 is
    // at squared distance 18, on the rim; (3, 7) is at 16, inside; (3, 8) is at 25, outside. A
    // line through a repeated vertex has no direction, so its value is 0 for any point. The
    // numbers are small enough for float to be exact as well.
    const Case cases[] = {
        {"below the x axis is right", 1,
         [](PlanarQuery& q) { return q.SideOfLine(Vector2f(0, -1), 0, 1); }},
        {"above the x axis is left", -1,
         [](PlanarQuery& q) { return q.SideOfLine(Vector2f(0, 1), 0, 1); }},
        {"on the line", 0, [](PlanarQuery& q) { return q.SideOfLine(Vector2f(5, 0), 0, 1); }},
        {"on the line beyond the segment", 0,
         [](PlanarQuery& q) { return q.SideOfLine(Vector2f(30, 0), 0, 1); }},
        {"reversed line", 1, [](PlanarQuery& q) { return q.SideOfLine(Vector2f(0, 1), 1, 0); }},
        {"vertex form", -1, [](PlanarQuery& q) { return q.SideOfLine(2, 0, 1); }},
        {"repeated vertex", 0, [](PlanarQuery& q) { return q.SideOfLine(Vector2f(3, 4), 1, 1); }},
        {"point on an edge", 0,
         [](PlanarQuery& q) { return q.InTriangle(Vector2f(3, 0), 0, 1, 2); }},
        {"point on the hypotenuse", 0,
         [](PlanarQuery& q) { return q.InTriangle(Vector2f(3, 3), 0, 1, 2); }},
        {"a corner", 0, [](PlanarQuery& q) { return q.InTriangle(2, 0, 1, 2); }},
        {"centroid", -1, [](PlanarQuery& q) { return q.InTriangle(Vector2f(2, 2), 0, 1, 2); }},
        {"outside", 1, [](PlanarQuery& q) { return q.InTriangle(Vector2f(5, 5), 0, 1, 2); }},
        {"outside, vertex form", 1, [](PlanarQuery& q) { return q.InTriangle(3, 0, 1, 2); }},
        {"fourth corner of the square", 0,
         [](PlanarQuery& q) { return q.InCircumcircle(2, 0, 1, 3); }},
        {"centre of the square", -1,
         [](PlanarQuery& q) { return q.InCircumcircle(Vector2f(3, 3), 0, 1, 3); }},
        {"outside the circle", 1,
         [](PlanarQuery& q) { return q.InCircumcircle(Vector2f(3, 8), 0, 1, 3); }},
        {"inside, near the rim", -1,
         [](PlanarQuery& q) { return q.InCircumcircle(Vector2f(3, 7), 0, 1, 3); }},
    };
    for (const Variant& variant : ALL) {
        const auto query = MakeQuery(variant, v);
        EXPECT_EQ(query->GetKind(), variant.kind);
        for (const Case& c : cases)
            EXPECT_EQ(c.test(*query), c.expected) << variant.name << ": " << c.what;
        // 0 is also the answer to a test that could not be decided. The clear flag shows that the
        // zeros expected above are real ones.
        EXPECT_FALSE(query->HasFailed()) << variant.name;
    }
}

TEST(PlanarQueryTest, SortIndicesReportsThePermutationParity) {
    struct Case {
        int a, b, c;
        bool even;
    };
    // The result is true when an even number of swaps sorts the three: 9, 2, 5 becomes 2, 9, 5 and
    // then 2, 5, 9, two swaps, so even. With two equal indices either parity could be argued; 4,
    // 4, 1 pins the answer to even.
    const Case cases[] = {
        {2, 5, 9, true},  {5, 2, 9, false}, {9, 2, 5, true}, {5, 9, 2, true},
        {2, 9, 5, false}, {9, 5, 2, false}, {4, 4, 1, true},
    };
    for (const Case& c : cases) {
        // The indices are sorted in place, so copies are passed and the case stays intact for the
        // message.
        int a = c.a, b = c.b, k = c.c;
        EXPECT_EQ(PlanarQuery::SortIndices(a, b, k), c.even) << c.a << c.b << c.c;
        EXPECT_TRUE(a <= b && b <= k);
    }
    int a = 7, b = 3;
    EXPECT_FALSE(PlanarQuery::SortIndices(a, b));
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 7);
    // The first call left the pair in order, so a second one has nothing to swap and reports even.
    EXPECT_TRUE(PlanarQuery::SortIndices(a, b));
}

// Swapping the ends of the line must flip the sign exactly, even where rounding makes the sign
// itself wrong. Otherwise two triangles sharing an edge could both claim a point, or both reject
// it.
TEST(PlanarQueryTest, FloatAndFilteredLineTestsAreExactlyAntisymmetric) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
    std::vector<Vector2f> v(40);
    for (Vector2f& p : v) p = Vector2f(coordinate(rng), coordinate(rng));
    for (const Variant& variant : ALL) {
        if (variant.kind != PlanarQuery::PQ_FLOAT && variant.kind != PlanarQuery::PQ_FILTERED)
            continue;
        const auto query = MakeQuery(variant, v);
        for (int n = 0; n < 2000; ++n) {
            const int a = static_cast<int>(rng() % v.size());
            const int b = static_cast<int>(rng() % v.size());
            // Points near the line, where the value is tiny.
            const float t = coordinate(rng) / 500.0f;
            // t runs from -2 to 2, so the point falls on the segment or beyond either end, and
            // rounding alone moves it off the line. a and b may be equal; the answer must then be
            // its own negative, that is 0.
            const Vector2f p = v[a] + (v[b] - v[a]) * t;
            ASSERT_EQ(query->SideOfLine(p, a, b), -query->SideOfLine(p, b, a)) << variant.name;
        }
    }
}

// The classic grid around a nearly collinear triple: P = (0.5 + i u, 0.5 + j u) against the
// line through (12, 12) and (24, 24), u one unit in the last place of 0.5, here scaled by
// 2^24 so that every coordinate is an integer and all kinds can be compared.
TEST(PlanarQueryTest, ExactKindsDecideTheNearlyCollinearGridWhereFloatFails) {
    struct Scale {
        float factor;
        bool integerCoordinates;
    };
    // The second factor is 2^24. Scaling by a power of two changes just the exponents of these
    // floats, so both passes pose the same geometric problem, once with fractions and once with
    // whole numbers.
    for (const Scale scale : {Scale{1.0f, false}, Scale{16777216.0f, true}}) {
        const std::vector<Vector2f> line = {{12.0f * scale.factor, 12.0f * scale.factor},
                                            {24.0f * scale.factor, 24.0f * scale.factor}};
        for (const Variant& variant : ALL) {
            const bool integerKind =
                variant.kind == PlanarQuery::PQ_INT64 || variant.kind == PlanarQuery::PQ_INTEGER;
            // At scale 1 the coordinates are fractions, which the two integer kinds cannot
            // represent.
            if (integerKind && !scale.integerCoordinates) continue;
            const auto query = MakeQuery(variant, line);
            int wrong = 0;
            // In the oracle's units the line value reduces to 12 * 2^24 * (i - j), so the expected
            // answer is the sign of i - j: 0 on the diagonal, 1 for i = 1, j = 0. Neighbouring
            // cells thus differ by the smallest step a float near 0.5 can take.
            for (int i = 0; i < 64; ++i) {
                for (int j = 0; j < 64; ++j) {
                    const float x = (0.5f + static_cast<float>(i) * 0x1p-24f) * scale.factor;
                    const float y = (0.5f + static_cast<float>(j) * 0x1p-24f) * scale.factor;
                    // Oracle in units of 2^-24.
                    const int expected = OracleSide((1 << 23) + i, (1 << 23) + j, 12 << 24,
                                                    12 << 24, i128(24) << 24, i128(24) << 24);
                    const int answer = query->SideOfLine(Vector2f(x, y), 0, 1);
                    if (IsExact(variant)) {
                        ASSERT_EQ(answer, expected) << variant.name << " i=" << i << " j=" << j;
                    }
                    // Stays 0 for the exact variants, which have already been asserted; the count
                    // matters for float and the filter at zero.
                    wrong += answer != expected;
                }
            }
            EXPECT_FALSE(query->HasFailed()) << variant.name;
            if (!IsExact(variant)) {
                // Proves that the grid is hard. If float got all of it right, the exact kinds
                // passing would show nothing.
                EXPECT_GT(wrong, 0) << variant.name << ": the grid should defeat single precision";
            }
        }
    }
}

// Four points nearly on the circle x^2 + y^2 = R^2 with R = 5^8, all moved by 2^20 in x and
// y: three lattice points of the circle and a probe at most three units off it, where the
// determinant is tiny against terms of about 2^80.
TEST(PlanarQueryTest, ExactKindsDecideNearlyCocircularPointsWhereFloatFails) {
    const int r = 390625;
    const float t = 1048576.0f;
    // The points are listed counterclockwise, like the triangles in the sign test. The largest
    // coordinate, 390625 + 1048576 = 1439201, is below 2^24, so float stores all of them exactly
    // and any error comes from the evaluation.
    const std::vector<Vector2f> circle = {{static_cast<float>(r) + t, t},
                                          {234375.0f + t, 312500.0f + t},  // (3/5 R, 4/5 R)
                                          {t, static_cast<float>(r) + t}};
    for (const Variant& variant : ALL) {
        const auto query = MakeQuery(variant, circle);
        int wrong = 0;
        for (int dx = -3; dx <= 3; ++dx) {
            for (int dy = -3; dy <= 3; ++dy) {
                // The probe sits around (-R, 0), across the circle from the first vertex. dx = dy
                // = 0 is on the circle and expects 0; dx = 1, dy = 0 gives 390624^2 - 390625^2 =
                // -781249, so -1.
                const i128 px = -r + dx, py = dy;
                // Inside exactly when px^2 + py^2 < R^2 (all points share the centre 0).
                const int expected = Sign(px * px + py * py - i128(r) * r);
                const int answer = query->InCircumcircle(
                    Vector2f(static_cast<float>(px) + t, static_cast<float>(py) + t), 0, 1, 2);
                if (variant.kind == PlanarQuery::PQ_INT64) {
                    // Terms of 2^80 do not fit: the query must say so rather than guess.
                    ASSERT_TRUE(answer == expected || answer == 0) << dx << "," << dy;
                    // A refusal is not a wrong answer, so this kind is left out of the count.
                    continue;
                }
                if (IsExact(variant)) {
                    ASSERT_EQ(answer, expected) << variant.name << " dx=" << dx << " dy=" << dy;
                }
                wrong += answer != expected;
            }
        }
        if (variant.kind == PlanarQuery::PQ_INT64) {
            // The flag is sticky, so one refusal among the 49 probes is enough to set it.
            EXPECT_TRUE(query->HasFailed());
        } else {
            EXPECT_FALSE(query->HasFailed()) << variant.name;
        }
        if (!IsExact(variant)) {
            EXPECT_GT(wrong, 0) << variant.name << ": the probes should defeat single precision";
        }
    }
}

TEST(PlanarQueryTest, FilteredQueryFollowsFloatAtZeroAndRationalAtOne) {
    std::mt19937 rng(8);
    // Whole numbers up to 2^22 convert to float without rounding, and so do their differences,
    // which reach at most 2^23.
    std::uniform_int_distribution<int> lattice(-(1 << 22), 1 << 22);
    std::vector<Vector2f> v(30);
    for (Vector2f& p : v)
        p = Vector2f(static_cast<float>(lattice(rng)), static_cast<float>(lattice(rng)));
    // All four queries read the same array, so a disagreement can come only from the arithmetic.
    // The filter has to reproduce float at one end of its range, wrong signs included, and
    // rational at the other.
    PlanarQueryFloat floats(30, v.data());
    PlanarQueryRational rationals(30, v.data());
    PlanarQueryFiltered atZero(30, v.data(), 0.0f);
    PlanarQueryFiltered atOne(30, v.data(), 1.0f);
    for (int n = 0; n < 3000; ++n) {
        // The indices are drawn independently and may coincide. Degenerate lines, triangles and
        // circles are therefore part of the comparison.
        const int a = static_cast<int>(rng() % 30), b = static_cast<int>(rng() % 30);
        const int c = static_cast<int>(rng() % 30), i = static_cast<int>(rng() % 30);
        // A probe within a unit of the line a-b: the hard cases.
        const float t = static_cast<float>(rng() % 1000) / 999.0f;
        // Rounding puts the probe on the lattice, then x moves by -1, 0 or 1. As rng() % 1000
        // reaches 999, t covers both ends of the segment.
        const Vector2f p(
            std::round(v[a].x + t * (v[b].x - v[a].x)) + static_cast<float>(rng() % 3) - 1,
            std::round(v[a].y + t * (v[b].y - v[a].y)));
        ASSERT_EQ(atZero.SideOfLine(p, a, b), floats.SideOfLine(p, a, b));
        ASSERT_EQ(atOne.SideOfLine(p, a, b), rationals.SideOfLine(p, a, b));
        ASSERT_EQ(atZero.InCircumcircle(i, a, b, c), floats.InCircumcircle(i, a, b, c));
        ASSERT_EQ(atOne.InCircumcircle(i, a, b, c), rationals.InCircumcircle(i, a, b, c));
        ASSERT_EQ(atOne.InTriangle(p, a, b, c), rationals.InTriangle(p, a, b, c));
    }
    // Zeros from two failed queries would agree as well, so the flags show that the matching
    // answers were really decided.
    EXPECT_FALSE(atOne.HasFailed());
    EXPECT_FALSE(rationals.HasFailed());
}

TEST(PlanarQueryTest, UndecidableTestsAnswerZeroAndMarkTheQuery) {
    const float denorm = std::numeric_limits<float>::denorm_min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Variant variant;
        std::vector<Vector2f> vertices;
        Vector2f point;
    };
    // In the first case the line value is 2^62 * 2^62 + 2^62 * 2^62 = 2^125, far beyond 64 bits. A
    // 32-bit integer ends at 2147483647: 3e9 does not fit at all, while -2e9 and 2e9 both fit but
    // lie 4e9 apart.
    const Case cases[] = {
        {"64-bit products overflow", ALL[0], {{0, 0}, {0x1p62f, 0x1p62f}}, {0x1p62f, -0x1p62f}},
        {"coordinate beyond 64 bits", ALL[0], {{0, 0}, {1, 1}}, {0x1p70f, 0}},
        {"NaN for the 64-bit kind", ALL[0], {{0, 0}, {1, 1}}, {nan, 0}},
        {"coordinate beyond 32 bits", ALL[1], {{0, 0}, {1, 1}}, {3e9f, 0}},
        {"32-bit difference overflows", ALL[1], {{-2e9f, 0}, {1, 1}}, {2e9f, 0}},
        {"NaN for the integer kind", ALL[1], {{0, 0}, {1, 1}}, {0, nan}},
        {"rational beyond 512 bits",
         ALL[2],
         {{denorm, FLT_MAX}, {-FLT_MAX, denorm}},
         {FLT_MAX, denorm}},
        {"infinite vertex", ALL[2], {{0, 0}, {INFINITY, 1}}, {1, 1}},
        {"NaN through the filter", ALL[5], {{0, 0}, {1, 1}}, {nan, nan}},
    };
    for (const Case& c : cases) {
        const auto query = MakeQuery(c.variant, c.vertices);
        EXPECT_EQ(query->SideOfLine(c.point, 0, 1), 0) << c.what;
        EXPECT_TRUE(query->HasFailed()) << c.what;
    }
}

TEST(PlanarQueryTest, IndicesOutsideTheArrayFailInEveryKind) {
    const std::vector<Vector2f> v = {{0, 0}, {4, 0}, {0, 4}};
    for (const Variant& variant : ALL) {
        // Just below the range, one past the end, and far beyond it.
        for (int bad : {-1, 3, 1 << 30}) {
            // A fresh query for each bad index, because the flag set by an earlier one would hide
            // a later test that forgets to set it.
            const auto query = MakeQuery(variant, v);
            EXPECT_EQ(query->SideOfLine(Vector2f(1, 1), 0, bad), 0) << variant.name;
            EXPECT_EQ(query->SideOfLine(bad, 0, 1), 0) << variant.name;
            EXPECT_EQ(query->InTriangle(Vector2f(1, 1), bad, 1, 2), 0) << variant.name;
            EXPECT_EQ(query->InTriangle(bad, 0, 1, 2), 0) << variant.name;
            EXPECT_EQ(query->InCircumcircle(Vector2f(1, 1), 0, 1, bad), 0) << variant.name;
            EXPECT_EQ(query->InCircumcircle(bad, 0, 1, 2), 0) << variant.name;
            EXPECT_TRUE(query->HasFailed()) << variant.name;
            // The flag stays, while decidable tests still answer.
            EXPECT_EQ(query->InTriangle(Vector2f(1, 1), 0, 1, 2), -1) << variant.name;
            EXPECT_TRUE(query->HasFailed()) << variant.name;
        }
    }
    // A null array counts as no vertices whatever quantity is given, which puts index 0 out of
    // range too.
    PlanarQueryFloat empty(5, nullptr);
    EXPECT_EQ(empty.GetVertexQuantity(), 0);
    EXPECT_EQ(empty.SideOfLine(Vector2f(1, 1), 0, 1), 0);
    EXPECT_TRUE(empty.HasFailed());
}

}  // namespace
}  // namespace QOR
