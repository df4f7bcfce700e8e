// B-spline rectangle surfaces: positions against a reference evaluation of the basis,
// derivatives against differences of positions, loops, and the accessors the surface patch
// saves through.
#include "numerics/BSplineRectangle.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace QOR {
namespace {

using V = Vector3f;

// A grid of control points with some relief, rows along u.
struct Net {
    // Point (i, j) has x = i and y = j, with a wavy z. rows holds addresses into points, so points
    // gets its final size first; a copied Net would still point into the one it was copied from.
    Net(int numU, int numV) {
        points.resize(static_cast<size_t>(numU) * static_cast<size_t>(numV));
        for (int i = 0; i < numU; ++i) {
            for (int j = 0; j < numV; ++j) {
                points[static_cast<size_t>(i * numV + j)] =
                    V(static_cast<float>(i), static_cast<float>(j),
                      std::sin(1.3f * static_cast<float>(i)) *
                              std::cos(0.7f * static_cast<float>(j)) +
                          0.1f * static_cast<float>(i * j));
            }
        }
        for (int i = 0; i < numU; ++i) rows.push_back(&points[static_cast<size_t>(i * numV)]);
    }
    std::vector<V> points;
    std::vector<const V*> rows;
};

// Cox-de Boor recursion in double over a full knot vector, for t inside (0, 1).
double Basis(const std::vector<double>& knots, int i, int degree, double t) {
    // The spans are half open, so a t on a knot belongs to the span on its right alone. At t = 1
    // no span matches and every basis is 0, so callers sample below 1.
    if (degree == 0) return knots[i] <= t && t < knots[i + 1] ? 1.0 : 0.0;
    double value = 0.0;
    // Repeated end knots make this width 0, and the term is then dropped instead of dividing 0 by
    // 0. With knots 0, 0, 0, 1/3, ... and degree 2, function 0 keeps just its right term.
    const double left = knots[i + degree] - knots[i];
    if (left > 0.0) value += (t - knots[i]) / left * Basis(knots, i, degree - 1, t);
    const double right = knots[i + degree + 1] - knots[i + 1];
    if (right > 0.0)
        value += (knots[i + degree + 1] - t) / right * Basis(knots, i + 1, degree - 1, t);
    return value;
}

// Repeats 0 and 1 degree + 1 times around the interior knots. The total must be count + degree +
// 1, so interior needs count - degree - 1 values: for 6 points of degree 3, 4 + 2 + 4 = 10.
std::vector<double> OpenKnots(int count, int degree, const std::vector<double>& interior) {
    std::vector<double> knots(static_cast<size_t>(degree + 1), 0.0);
    knots.insert(knots.end(), interior.begin(), interior.end());
    knots.insert(knots.end(), static_cast<size_t>(degree + 1), 1.0);
    EXPECT_EQ(knots.size(), static_cast<size_t>(count + degree + 1));
    return knots;
}

// Returns the knots between count - degree equal spans: 5 points of degree 2 give 1/3 and 2/3.
// With count = degree + 1 there is one span and the result is empty.
std::vector<double> UniformInterior(int count, int degree) {
    std::vector<double> interior;
    for (int i = 1; i < count - degree; ++i)
        interior.push_back(static_cast<double>(i) / (count - degree));
    return interior;
}

TEST(BSplineRectangle, PositionsMatchTheTensorProductOfTheBases) {
    const int numU = 6, numV = 5, degU = 3, degV = 2;
    const Net net(numU, numV);
    const float uKnots[] = {0.2f, 0.25f};  // numU - degU - 1 interior knots
    BSplineRectangle uniform(numU, numV, net.rows.data(), degU, degV, false, false, true, true);
    BSplineRectangle mixed(numU, numV, net.rows.data(), degU, degV, false, false, uKnots, true);

    const std::vector<double> vKnots = OpenKnots(numV, degV, UniformInterior(numV, degV));
    const std::vector<double> uUniformKnots = OpenKnots(numU, degU, UniformInterior(numU, degU));
    const std::vector<double> uGivenKnots = OpenKnots(numU, degU, {0.2f, 0.25f});
    struct Surface {
        BSplineRectangle* surface;
        const std::vector<double>* uKnots;
    } const surfaces[] = {{&uniform, &uUniformKnots}, {&mixed, &uGivenKnots}};

    for (const Surface& s : surfaces) {
        // The interior u knots are 1/3 and 2/3 for uniform, 0.2 and 0.25 for mixed. These values
        // reach each span of both, with 0.22 inside the short one, and the v values reach each of
        // the three v spans.
        for (float u : {0.05f, 0.22f, 0.5f, 0.93f}) {
            for (float v : {0.1f, 0.45f, 0.8f}) {
                double expected[3] = {0, 0, 0};
                for (int i = 0; i < numU; ++i) {
                    for (int j = 0; j < numV; ++j) {
                        const double w = Basis(*s.uKnots, i, degU, u) * Basis(vKnots, j, degV, v);
                        const V& p = net.points[static_cast<size_t>(i * numV + j)];
                        expected[0] += w * p.x;
                        expected[1] += w * p.y;
                        expected[2] += w * p.z;
                    }
                }
                const V position = s.surface->P(u, v);
                EXPECT_NEAR(position.x, expected[0], 2e-5) << u << " " << v;
                EXPECT_NEAR(position.y, expected[1], 2e-5) << u << " " << v;
                EXPECT_NEAR(position.z, expected[2], 2e-5) << u << " " << v;
            }
        }
    }
}

TEST(BSplineRectangle, DerivativesMatchDifferences) {
    const Net net(7, 6);
    const float vKnots[] = {0.3f, 0.5f, 0.6f};
    BSplineRectangle surfaces[] = {
        BSplineRectangle(7, 6, net.rows.data(), 3, 3, false, false, true, true),
        BSplineRectangle(7, 6, net.rows.data(), 3, 2, false, false, true, vKnots),
        BSplineRectangle(7, 6, net.rows.data(), 2, 3, true, true, false, false),
    };
    // The samples lie at least 0.09 from the given v knots, so v - h to v + h stays in one span.
    // Across a knot the second derivative of a quadratic may jump, and the difference would no
    // longer match it.
    const float h = 1e-3f;
    auto near = [](const V& a, const V& b, const std::string& what) {
        // Dividing by 2h = 0.002 multiplies float rounding in the positions by 500, hence the wide
        // bound. It grows with the derivative: for length 4 it is 0.02 * 5 = 0.1.
        const float tolerance = 2e-2f * (1.0f + b.Length());
        EXPECT_NEAR(a.x, b.x, tolerance) << what;
        EXPECT_NEAR(a.y, b.y, tolerance) << what;
        EXPECT_NEAR(a.z, b.z, tolerance) << what;
    };
    for (BSplineRectangle& s : surfaces) {
        for (float u : {0.12f, 0.47f, 0.71f}) {
            for (float v : {0.18f, 0.41f, 0.86f}) {
                const std::string at = std::to_string(u) + ", " + std::to_string(v);
                const float inv = 1.0f / (2.0f * h);
                // Each order is checked against differences of the order below it: PU and PV from
                // P, the second derivatives from PU and PV. If PU fails, the PUU and PUV results
                // mean little.
                near(s.PU(u, v), (s.P(u + h, v) - s.P(u - h, v)) * inv, "PU " + at);
                near(s.PV(u, v), (s.P(u, v + h) - s.P(u, v - h)) * inv, "PV " + at);
                near(s.PUU(u, v), (s.PU(u + h, v) - s.PU(u - h, v)) * inv, "PUU " + at);
                near(s.PUV(u, v), (s.PU(u, v + h) - s.PU(u, v - h)) * inv, "PUV " + at);
                near(s.PVV(u, v), (s.PV(u, v + h) - s.PV(u, v - h)) * inv, "PVV " + at);

                // Get fills only what is asked for, with the same values.
                V position(9, 9, 9), duv(9, 9, 9);
                s.Get(u, v, &position, nullptr, nullptr, nullptr, &duv, nullptr);
                EXPECT_EQ(position, s.P(u, v));
                EXPECT_EQ(duv, s.PUV(u, v));
                s.Get(u, v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            }
        }
    }
}

TEST(BSplineRectangle, OpenDirectionsInterpolateTheBorderRows) {
    const Net net(5, 4);
    BSplineRectangle surface(5, 4, net.rows.data(), 2, 3, false, false, true, true);
    // A single row with degree 0 in u makes the surface a curve along v, so the u passed to it
    // below does not matter. Adding 4 to the row pointer selects the last of five rows.
    BSplineRectangle firstRow(1, 4, net.rows.data(), 0, 3, false, false, true, true);
    BSplineRectangle lastRow(1, 4, net.rows.data() + 4, 0, 3, false, false, true, true);
    for (float v : {0.0f, 0.3f, 0.77f, 1.0f}) {
        const V p0 = surface.P(0, v), q0 = firstRow.P(0.5f, v);
        const V p1 = surface.P(1, v), q1 = lastRow.P(0.5f, v);
        EXPECT_NEAR((p0 - q0).Length(), 0, 1e-5f) << v;
        EXPECT_NEAR((p1 - q1).Length(), 0, 1e-5f) << v;
    }
    EXPECT_EQ(surface.P(0, 0), net.points.front());
    EXPECT_EQ(surface.P(1, 1), net.points.back());
}

TEST(BSplineRectangle, LoopsCloseTheSurface) {
    const Net net(5, 6);
    // u loops open (one repeated row), v loops periodic of degree 3 (three repeated columns).
    BSplineRectangle surface(5, 6, net.rows.data(), 2, 3, true, true, true, false);
    for (float t : {0.2f, 0.6f}) {
        EXPECT_NEAR((surface.P(0, t) - surface.P(1, t)).Length(), 0, 1e-5f) << t;
        EXPECT_NEAR((surface.P(t, 0) - surface.P(t, 1)).Length(), 0, 1e-5f) << t;
        // Periodic degree 3 in v also joins the tangents. PU is not compared across the u seam,
        // since an open loop brings the end points together without making the directions agree.
        EXPECT_NEAR((surface.PV(t, 0) - surface.PV(t, 1)).Length(), 0, 1e-3f) << t;
    }
    EXPECT_TRUE(surface.IsLoop(0));
    EXPECT_TRUE(surface.IsLoop(1));
    EXPECT_TRUE(surface.IsOpen(0));
    EXPECT_FALSE(surface.IsOpen(1));
    EXPECT_EQ(surface.GetDegree(0), 2);
    EXPECT_EQ(surface.GetDegree(1), 3);
}

TEST(BSplineRectangle, SavedControlPointsRebuildTheSameSurface) {
    const Net net(5, 6);
    BSplineRectangle surface(5, 6, net.rows.data(), 2, 3, true, true, true, false);
    // ASSERT rather than EXPECT: the literal 5 and 6 below index saved, and smaller counts would
    // make those reads run past its end.
    ASSERT_EQ(surface.GetNumCtrlPoints(0), 5);
    ASSERT_EQ(surface.GetNumCtrlPoints(1), 6);

    // What the surface patch writes: GetNumCtrlPoints (0) x GetNumCtrlPoints (1) points.
    std::vector<V> saved;
    for (int i = 0; i < surface.GetNumCtrlPoints(0); ++i)
        for (int j = 0; j < surface.GetNumCtrlPoints(1); ++j)
            saved.push_back(surface.GetControlPoint(i, j));
    std::vector<const V*> rows;
    // The row addresses are taken after the last push_back, because growing saved can move its
    // elements.
    for (int i = 0; i < 5; ++i) rows.push_back(&saved[static_cast<size_t>(i * 6)]);
    BSplineRectangle reloaded(5, 6, rows.data(), 2, 3, true, true, true, false);
    for (float u : {0.0f, 0.3f, 1.0f})
        for (float v : {0.0f, 0.55f, 0.9f}) EXPECT_EQ(reloaded.P(u, v), surface.P(u, v));

    // Indices of repeated rows and columns, or outside, are refused.
    const V refused(FLT_MAX, FLT_MAX, FLT_MAX);
    // The counts leave out what looping adds, so row 5 and column 6 are already out of range
    // although both directions loop; (4, 5) is the last valid pair.
    EXPECT_EQ(surface.GetControlPoint(5, 0), refused);
    EXPECT_EQ(surface.GetControlPoint(0, 6), refused);
    EXPECT_EQ(surface.GetControlPoint(-1, 0), refused);
    EXPECT_EQ(surface.GetControlPoint(4, 5), net.points.back());
}

TEST(BSplineRectangle, Knots) {
    const Net net(6, 4);
    const float uKnots[] = {0.25f, 0.5f};
    BSplineRectangle surface(6, 4, net.rows.data(), 3, 2, false, false, uKnots, true);
    // Indices count the interior knots alone, from 0: 6 points of degree 3 have 6 - 3 - 1 = 2 of
    // them, so index 2 is the first one refused.
    EXPECT_EQ(surface.GetKnot(0, 0), 0.25f);
    EXPECT_EQ(surface.GetKnot(0, 1), 0.5f);
    EXPECT_EQ(surface.GetKnot(0, 2), FLT_MAX);
    EXPECT_EQ(surface.GetKnot(1, 0), FLT_MAX);  // uniform
    EXPECT_EQ(surface.GetKnot(2, 0), FLT_MAX);  // no such direction
    EXPECT_EQ(surface.GetKnot(-1, 0), FLT_MAX);
}

TEST(BSplineRectangle, MissingControlPointsGiveAnEmptySurface) {
    const Net net(3, 3);
    BSplineRectangle noPoints(3, 3, nullptr, 2, 2, false, false, true, true);
    // The row pointer is valid here, so the count of 0 alone has to lead to the empty surface.
    // Evaluation then yields zero vectors, while GetControlPoint yields its FLT_MAX refusal value.
    BSplineRectangle noRows(0, 3, net.rows.data(), 2, 2, false, false, true, true);
    for (BSplineRectangle* surface : {&noPoints, &noRows}) {
        EXPECT_EQ(surface->P(0.5f, 0.5f), V(0, 0, 0));
        EXPECT_EQ(surface->PUV(0.5f, 0.5f), V(0, 0, 0));
        EXPECT_EQ(surface->GetNumCtrlPoints(0), 0);
        EXPECT_EQ(surface->GetControlPoint(0, 0), V(FLT_MAX, FLT_MAX, FLT_MAX));
    }
}

}  // namespace
}  // namespace QOR
