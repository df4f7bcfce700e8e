// The surface evaluators: the patch bases on small grids (counts, corners, wrapping, poles),
// and the NURBS evaluator against a plain Cox-de Boor evaluation written here on a table of
// surfaces of orders 1 to 6, open and closed, rational and with repeated knots; the knot
// checks; the control-point weights of the samples.
#include "fbx/geometry/KFbxSurfaceEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fbx/core/KFbxNew.h"
#include "fbx/geometry/KFbxWeightTable.h"

namespace QOR::Fbx {
namespace {

using Points = std::vector<KFbxVector4>;

// The evaluator's outputs for a grid.
struct Grid {
    int uCount = 0;
    int vCount = 0;
    // Both vectors are stored row by row with U running fastest: sample (c, r) is at r * uCount +
    // c.
    Points points;
    Points normals;
};

// Sizes the grid from the evaluator's own counts, hands over both outputs and evaluates. Control
// points, closure, steps and knots have to be set before, since the counts depend on them. A count
// of 0 gives empty outputs and leaves the refusal to Evaluate. The evaluator gets pointers into
// the vectors of the grid, so these must not be resized until it has finished.
bool Tessellate(KFBXSurfaceEvaluator& evaluator, Grid& grid, KFbxWeightTable* table = nullptr) {
    grid.uCount = evaluator.GetUGridCount();
    grid.vCount = evaluator.GetVGridCount();
    const int samples = grid.uCount * grid.vCount;
    // The w of 7 is a marker: a test can tell from it whether the evaluator wrote to the fourth
    // component.
    grid.points.assign(size_t(samples), KFbxVector4(0, 0, 0, 7));
    grid.normals.assign(size_t(samples), KFbxVector4(0, 0, 0, 7));
    evaluator.SetPointOutput(grid.points.data(), samples);
    evaluator.SetNormalOutput(grid.normals.data(), samples);
    return evaluator.Evaluate(table);
}

// A grid of points (u, v, height(u, v)), row by row.
Points Net(int nU, int nV, double (*height)(int, int)) {
    // The height is a plain function pointer, so callers can pass lambdas without captures only. U
    // runs fastest, the order in which the evaluator reads its control points.
    Points points;
    for (int v = 0; v < nV; ++v)
        for (int u = 0; u < nU; ++u) points.emplace_back(u, v, height(u, v), 1.0);
    return points;
}

void ExpectNear(const KFbxVector4& a, const KFbxVector4& b, double tolerance,
                const std::string& what) {
    // Leaves out w, which the evaluator does not write in its outputs.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << what << " component " << k;
}

// Pairs the evaluators' creation functions with KFbxDelete, so that a test that stops early at a
// failed ASSERT still releases its evaluator.
struct EvaluatorDeleter {
    void operator()(KFBXSurfaceEvaluator* evaluator) const { KFbxDelete(evaluator); }
};
using EvaluatorPtr = std::unique_ptr<KFBXSurfaceEvaluator, EvaluatorDeleter>;

// ----- Patches -----

TEST(KFbxPatchEvaluatorTest, LinearSquareIsAnEvenGridWithOneNormal) {
    EvaluatorPtr evaluator(KFBXSurfaceEvaluator::CreateForPatch(4, 4));
    // The second corner lies along U and the third along V. With the default step one linear span
    // gives 4 + 1 = 5 samples, and a side of length 2 puts them 0.5 apart.
    const Points corners = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
    evaluator->SetControlPoints(corners.data(), 2, 2);
    Grid grid;
    ASSERT_TRUE(Tessellate(*evaluator, grid));
    ASSERT_EQ(grid.uCount, 5);
    ASSERT_EQ(grid.vCount, 5);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            const size_t i = size_t(r * 5 + c);
            ExpectNear(grid.points[i], KFbxVector4(c * 0.5, r * 0.5, 0), 1e-12, "point");
            EXPECT_EQ(grid.points[i][3], 7.0) << "w is the caller's";
            // dP/dv x dP/du of the plane: (0, 0, -1) scaled by the derivative factors.
            EXPECT_NEAR(grid.normals[i][0], 0.0, 1e-12);
            EXPECT_NEAR(grid.normals[i][1], 0.0, 1e-12);
            // The length of the normal is not fixed here; it has to be the same across the plane,
            // and the last check settles its sign.
            EXPECT_NEAR(grid.normals[i][2], grid.normals[0][2], 1e-12);
        }
    }
    // U runs along x and V along y, so dP/dv x dP/du points down the z axis.
    EXPECT_LT(grid.normals[0][2], 0.0);
}

TEST(KFbxPatchEvaluatorTest, BezierCornersAndMidpoint) {
    EvaluatorPtr evaluator(KFBXSurfaceEvaluator::CreateForPatch(0, 0));
    const Points net = Net(4, 4, [](int u, int v) { return double(u * v); });
    evaluator->SetControlPoints(net.data(), 4, 4);
    Grid grid;
    ASSERT_TRUE(Tessellate(*evaluator, grid));
    ASSERT_EQ(grid.uCount, 13);
    ASSERT_EQ(grid.vCount, 13);
    // A Bezier patch passes through its four corner points. In a 13 by 13 grid these are samples
    // 0, 12, 156 and 168, which belong to control points 0, 3, 12 and 15.
    ExpectNear(grid.points[0], net[0], 1e-12, "corner 0");
    ExpectNear(grid.points[12], net[3], 1e-12, "corner U");
    ExpectNear(grid.points[12 * 13], net[12], 1e-12, "corner V");
    ExpectNear(grid.points[13 * 13 - 1], net[15], 1e-12, "corner UV");
    // The centre of a bicubic Bezier patch with z = u v: x = y = 1.5, z = 1.5 x 1.5.
    ExpectNear(grid.points[6 * 13 + 6], KFbxVector4(1.5, 1.5, 2.25), 1e-12, "centre");
}

TEST(KFbxPatchEvaluatorTest, GridCountsOfEveryBasis) {
    // With the default step, type 0 gives 12 samples per cubic segment plus 1 (7 points: 2 * 12 +
    // 1 = 25) and type 1 gives 8 per quadratic segment plus 1. Types 2 and 3 give 4 per window of
    // four points plus 1, type 4 gives 4 per span plus 1. Closed directions have as many spans as
    // points and no end sample: 6 * 4 = 24. The last three cases have too few points or an unknown
    // type.
    const struct {
        int type;
        int count;
        bool closed;
        int samples;
    } cases[] = {
        {0, 4, false, 13}, {0, 7, false, 25}, {1, 3, false, 9}, {1, 5, false, 17}, {2, 4, false, 5},
        {2, 6, false, 13}, {3, 6, false, 13}, {3, 6, true, 24}, {3, 4, true, 16},  {4, 2, false, 5},
        {4, 3, true, 12},  {0, 3, false, 0},  {3, 3, true, 0},  {7, 4, false, 0},
    };
    for (const auto& c : cases) {
        // V stays linear with four points, so a count of 0 can come from the U direction alone.
        EvaluatorPtr evaluator(KFBXSurfaceEvaluator::CreateForPatch(c.type, 4));
        evaluator->SetUClosed(c.closed);
        const Points net = Net(c.count, 4, [](int, int) { return 0.0; });
        evaluator->SetControlPoints(net.data(), c.count, 4);
        EXPECT_EQ(evaluator->GetUGridCount(), c.samples)
            << "type " << c.type << " count " << c.count << " closed " << c.closed;
    }
}

TEST(KFbxPatchEvaluatorTest, ClosedBSplineWrapsToItsFirstPoints) {
    // A closed uniform cubic B-spline around a hexagon: every sample at the same distance
    // pattern, and the last window's end meets the first sample again.
    EvaluatorPtr evaluator(KFBXSurfaceEvaluator::CreateForPatch(3, 4));
    evaluator->SetUClosed(true);
    Points net;
    // Two rows in a linear V direction are enough, since the wrapping is in U; the samples checked
    // below all lie in the first row.
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 6; ++u) {
            const double angle = u * 3.14159265358979323846 / 3;
            net.emplace_back(std::cos(angle), std::sin(angle), v);
        }
    evaluator->SetControlPoints(net.data(), 6, 2);
    Grid grid;
    ASSERT_TRUE(Tessellate(*evaluator, grid));
    // Six points give six windows of 4 samples. There is no 25th sample, because the end of the
    // last window is sample 0 again.
    ASSERT_EQ(grid.uCount, 24);
    // Sample 0 is the B-spline point of points 0, 1, 2 (weights 1/6, 2/3, 1/6): point 1
    // pulled inward.
    const KFbxVector4 expected = (net[0] + net[1] * 4.0 + net[2]) / 6.0;
    ExpectNear(grid.points[0], expected, 1e-12, "first sample");
    // Sample 4 starts the next window: points 1, 2, 3.
    ExpectNear(grid.points[4], (net[1] + net[2] * 4.0 + net[3]) / 6.0, 1e-12, "second window");
    // Sample 20 is the last window's start: points 5, 0, 1 (wrapped).
    ExpectNear(grid.points[20], (net[5] + net[0] * 4.0 + net[1]) / 6.0, 1e-12, "wrapped window");
}

TEST(KFbxPatchEvaluatorTest, PoleRowSharesOneNormal) {
    EvaluatorPtr evaluator(KFBXSurfaceEvaluator::CreateForPatch(0, 0));
    Points net = Net(4, 4, [](int u, int v) { return 0.1 * u * u + 0.2 * v; });
    for (int u = 0; u < 4; ++u) net[size_t(u)] = KFbxVector4(1, 0, 0);  // row 0: one point
    evaluator->SetControlPoints(net.data(), 4, 4);
    // The test for a pole looks at a whole edge row: V starts in four equal points, whereas the
    // end of V and the start of U are made of distinct ones.
    EXPECT_TRUE(evaluator->IsVStartDegenerate());
    EXPECT_FALSE(evaluator->IsVEndDegenerate());
    EXPECT_FALSE(evaluator->IsUStartDegenerate());
    Grid grid;
    ASSERT_TRUE(Tessellate(*evaluator, grid));
    const KFbxVector4 first = grid.normals[0];
    // Along the collapsed row dP/du is zero, so the plain cross product would vanish; the
    // evaluator has to find a direction in another way.
    EXPECT_GT(first.Length(), 1e-9) << "the pole gets a usable normal";
    // The tolerance is 0 because the row must hold copies of one normal; values that are merely
    // close would shade the pole unevenly.
    for (int c = 1; c < grid.uCount; ++c) ExpectNear(grid.normals[size_t(c)], first, 0, "pole");
}

TEST(KFbxPatchEvaluatorTest, RefusesWhatItCannotEvaluate) {
    const Points net = Net(4, 4, [](int, int) { return 0.0; });
    {
        EvaluatorPtr evaluator(KFBXSurfaceEvaluator::CreateForPatch(0, 0));
        Grid grid;
        EXPECT_FALSE(Tessellate(*evaluator, grid)) << "no control points";
        // The message is compared as well, since a refusal for some other reason would also return
        // false.
        EXPECT_STREQ(evaluator->GetError(), "no control points");
    }
    {
        EvaluatorPtr evaluator(KFBXSurfaceEvaluator::CreateForPatch(0, 0));
        evaluator->SetControlPoints(net.data(), 4, 4);
        // The patch needs 13 * 13 = 169 points and gets room for 10, so evaluation has to stop on
        // the size that was passed with the pointer.
        Points small(10);
        evaluator->SetPointOutput(small.data(), int(small.size()));
        EXPECT_FALSE(evaluator->Evaluate()) << "the output is too small";
        EXPECT_EQ(small[0][0], 0.0);
    }
    {
        EvaluatorPtr evaluator(KFBXSurfaceEvaluator::CreateForPatch(0, 0));
        evaluator->SetControlPoints(net.data(), 4, 4);
        // Three times this step would be over three million samples in one direction. The count
        // reports 0 instead, and evaluation then fails as well.
        evaluator->SetUStep(1 << 20);
        EXPECT_EQ(evaluator->GetUGridCount(), 0) << "a step from a damaged file";
        Grid grid;
        EXPECT_FALSE(Tessellate(*evaluator, grid));
    }
}

// ----- NURBS against a direct evaluation -----

// The basis function N(i, k) of order k at t, by the recursion of its definition.
double Basis(const std::vector<double>& knots, int i, int k, double t) {
    // The interval is half open, so neighbouring functions never both claim a knot. It also means
    // that all functions are 0 at the very last knot, which is why Samples stops a hair before it.
    if (k == 1) return knots[size_t(i)] <= t && t < knots[size_t(i) + 1] ? 1.0 : 0.0;
    double value = 0.0;
    // These are the widths of the supports of the two lower-order functions. Repeated knots can
    // make one of them 0; that term is then left out, the usual reading of 0 / 0 as 0.
    const double a = knots[size_t(i + k - 1)] - knots[size_t(i)];
    const double b = knots[size_t(i + k)] - knots[size_t(i) + 1];
    if (a > 0) value += (t - knots[size_t(i)]) / a * Basis(knots, i, k - 1, t);
    if (b > 0) value += (knots[size_t(i + k)] - t) / b * Basis(knots, i + 1, k - 1, t);
    return value;
}

// One direction of a test surface: its knots as the evaluator gets them and, for a closed
// one, the same knots continued by their period with the control points wrapped, so that
// the direct sum runs over plain open B-spline functions.
struct Axis {
    int count;
    int order;
    bool closed;
    // An open direction has count + order knots. A closed one may come with count + order + 1 or
    // with all count + 2 * order - 1, for instance 11 or 13 for 6 points of order 4.
    std::vector<double> knots;

    // The knots continued to n + 2k - 1 for a closed direction.
    std::vector<double> Extended() const {
        std::vector<double> all = knots;
        if (!closed) return all;
        const int n = count;
        const int k = order;
        // A closed direction has n spans starting at knot k - 1, and their total length is the
        // period. A missing knot is the one n places earlier plus the period: for knots -3 to 7
        // with n = 6 and k = 4 the period is 6 - 0 = 6, and the next knot is 2 + 6 = 8.
        const double period = all[size_t(n + k - 1)] - all[size_t(k - 1)];
        while (int(all.size()) < n + 2 * k - 1) all.push_back(all[all.size() - size_t(n)] + period);
        all.resize(size_t(n + 2 * k - 1));
        return all;
    }
    // Basis functions over the (wrapped) control-point indices: N(i) summed into point i mod n.
    std::vector<double> Weights(double t) const {
        const std::vector<double> all = Extended();
        // The k - 1 extra functions of a closed direction fold back onto the first points: with 6
        // points of order 4 there are 9 functions, and number 6 adds to point 0.
        const int functions = closed ? count + order - 1 : count;
        std::vector<double> weights(size_t(count), 0.0);
        for (int i = 0; i < functions; ++i) weights[size_t(i % count)] += Basis(all, i, order, t);
        return weights;
    }
    // The sample parameters: per span longer than 1e-8, step parameters from its start.
    std::vector<double> Samples(int step) const {
        const std::vector<double> all = Extended();
        // The spans used are those on which the functions add up to 1: from knot k - 1 to knot n
        // when open, and n of them when closed.
        const int last = closed ? count + order - 2 : count - 1;
        std::vector<double> samples;
        int lastSpan = -1;
        // The last span with a length has to be known beforehand, since that span alone takes the
        // extra end sample; repeated knots may put empty spans behind it.
        for (int i = order - 1; i <= last; ++i)
            if (all[size_t(i) + 1] - all[size_t(i)] > 1e-8) lastSpan = i;
        for (int i = order - 1; i <= last; ++i) {
            const double length = all[size_t(i) + 1] - all[size_t(i)];
            if (length <= 1e-8) continue;
            // A closed direction gets no end sample, as it would repeat the first one.
            const int q = (!closed && i == lastSpan) ? step + 1 : step;
            // Dividing by slightly more than step keeps the end sample inside its half-open span:
            // with step 4 and length 1, j = 4 gives about 0.9999999975 rather than 1. The
            // evaluator is compared at these same parameters.
            for (int j = 0; j < q; ++j)
                samples.push_back(all[size_t(i)] + j * length / (step + 1e-8));
        }
        return samples;
    }
};

// One row of the comparison table: a knot axis per direction, a step shared by both, and whether
// the control points get unequal weights.
struct Surface {
    const char* name;
    Axis u;
    Axis v;
    int step;
    bool rational;
};

KFbxVector4 DirectPoint(const Surface& s, const Points& net, const std::vector<double>& w, double t,
                        double r) {
    const std::vector<double> bu = s.u.Weights(t);
    const std::vector<double> bv = s.v.Weights(r);
    // Sums the weighted coordinates and the weights separately and divides at the end, as a
    // rational surface requires. With equal weights the divisor is 1 throughout the valid range.
    double sum[4] = {0, 0, 0, 0};
    for (int j = 0; j < s.v.count; ++j)
        for (int i = 0; i < s.u.count; ++i) {
            const size_t p = size_t(j * s.u.count + i);
            const double b = bu[size_t(i)] * bv[size_t(j)] * w[p];
            for (int k = 0; k < 3; ++k) sum[k] += b * net[p][k];
            sum[3] += b;
        }
    return KFbxVector4(sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]);
}

// The first argument is the number of knots, not of control points: Uniform(11, -3) runs from -3
// to 7, which puts the start of an order 4 direction at 0.
std::vector<double> Uniform(int count, double from = 0.0) {
    std::vector<double> knots;
    for (int i = 0; i < count; ++i) knots.push_back(from + i);
    return knots;
}

std::vector<double> Clamped(int count, int order) {
    // order equal knots at each end, uniform between.
    std::vector<double> knots;
    // There are count + order knots in total: Clamped(6, 4) is 0, 0, 0, 0, 1, 2, 3, 3, 3, 3.
    const int inner = count - order;
    for (int i = 0; i < order; ++i) knots.push_back(0);
    for (int i = 1; i <= inner; ++i) knots.push_back(i);
    for (int i = 0; i < order; ++i) knots.push_back(inner + 1);
    return knots;
}

TEST(KFbxNurbsEvaluatorTest, AgreesWithDirectEvaluation) {
    // The rows differ in what could go wrong: the lowest orders, mixed orders, an empty span
    // between repeated knots, ends that miss the control points, and closed directions given with
    // the short or the full knot vector.
    const Surface surfaces[] = {
        {"bicubic Bezier", {4, 4, false, Clamped(4, 4)}, {4, 4, false, Clamped(4, 4)}, 4, false},
        {"bicubic clamped 6 x 5",
         {6, 4, false, Clamped(6, 4)},
         {5, 4, false, Clamped(5, 4)},
         3,
         true},
        {"order 1 and 2", {3, 1, false, Uniform(4)}, {4, 2, false, Clamped(4, 2)}, 2, false},
        {"quadratic by quintic",
         {5, 3, false, Clamped(5, 3)},
         {7, 6, false, Clamped(7, 6)},
         2,
         true},
        {"repeated inner knot",
         {6, 4, false, {0, 0, 0, 0, 1, 1, 2, 2, 2, 2}},
         {4, 4, false, Clamped(4, 4)},
         3,
         true},
        {"unclamped uniform", {7, 4, false, Uniform(11, -3)}, {4, 2, false, Uniform(6)}, 4, false},
        {"closed uniform cubic",
         {6, 4, true, Uniform(11, -3)},
         {5, 3, false, Clamped(5, 3)},
         4,
         true},
        {"closed with all periodic knots",
         {5, 3, true, Uniform(10)},
         {6, 4, true, Uniform(13, -2)},
         2,
         false},
    };
    for (const Surface& s : surfaces) {
        SCOPED_TRACE(s.name);
        Points net;
        std::vector<double> weights;
        for (int j = 0; j < s.v.count; ++j)
            for (int i = 0; i < s.u.count; ++i) {
                // The points are skewed and wavy in both directions, so that exchanged axes or a
                // wrong row length change the result. Their w stays 1, as the weights travel in an
                // array of their own.
                net.emplace_back(i + 0.3 * j, j - 0.2 * i, std::sin(i * 0.7) * std::cos(j * 0.4),
                                 1.0);
                // The weights run from 0.5 to 1.5 in steps of 0.25, all positive, as the evaluator
                // demands.
                weights.push_back(s.rational ? 0.5 + 0.25 * ((i * 3 + j) % 5) : 1.0);
            }
        EvaluatorPtr evaluator(KFBXNURBSurfaceEvaluator::CreateForNurb(s.u.order, s.v.order));
        evaluator->SetUClosed(s.u.closed);
        evaluator->SetVClosed(s.v.closed);
        evaluator->SetUStep(s.step);
        evaluator->SetVStep(s.step);
        evaluator->SetControlPoints(net.data(), s.u.count, s.v.count);
        evaluator->SetArray(KFBXSurfaceEvaluator::eU_KNOTS, s.u.knots.data(),
                            int(s.u.knots.size()));
        evaluator->SetArray(KFBXSurfaceEvaluator::eV_KNOTS, s.v.knots.data(),
                            int(s.v.knots.size()));
        evaluator->SetArray(KFBXSurfaceEvaluator::eWEIGHTS, weights.data(), int(weights.size()));
        Grid grid;
        ASSERT_TRUE(Tessellate(*evaluator, grid)) << evaluator->GetError();
        const std::vector<double> us = s.u.Samples(s.step);
        const std::vector<double> vs = s.v.Samples(s.step);
        // The counts must match before any sample is compared, because the loops below index both
        // lists with the evaluator's counts.
        ASSERT_EQ(grid.uCount, int(us.size()));
        ASSERT_EQ(grid.vCount, int(vs.size()));
        for (int r = 0; r < grid.vCount; ++r)
            for (int c = 0; c < grid.uCount; ++c) {
                const KFbxVector4 expected =
                    DirectPoint(s, net, weights, us[size_t(c)], vs[size_t(r)]);
                ExpectNear(grid.points[size_t(r * grid.uCount + c)], expected, 1e-9,
                           "sample " + std::to_string(c) + ", " + std::to_string(r));
            }
        // The derivatives against central differences of the direct evaluation, where the
        // surface is smooth enough for them (order 3 and up in both directions).
        if (s.u.order < 3 || s.v.order < 3) continue;
        const double h = 1e-6;
        // Border samples are left out, since t - h or t + h could fall outside the range where the
        // direct evaluation holds. A stride of 3 keeps the slow recursive reference affordable.
        for (int r = 1; r < grid.vCount - 1; r += 3)
            for (int c = 1; c < grid.uCount - 1; c += 3) {
                const double t = us[size_t(c)];
                const double q = vs[size_t(r)];
                const KFbxVector4 du = (DirectPoint(s, net, weights, t + h, q) -
                                        DirectPoint(s, net, weights, t - h, q)) /
                                       (2 * h);
                const KFbxVector4 dv = (DirectPoint(s, net, weights, t, q + h) -
                                        DirectPoint(s, net, weights, t, q - h)) /
                                       (2 * h);
                const size_t i = size_t(r * grid.uCount + c);
                // The bound is wider than for points: where a sample sits on a knot of an order 3
                // direction the second derivative may jump, and the central difference is then off
                // by an amount in the order of h.
                ExpectNear(evaluator->GetUDerivatives()[i], du, 1e-5, "dP/du");
                ExpectNear(evaluator->GetVDerivatives()[i], dv, 1e-5, "dP/dv");
                // The normal is the plain cross product of the two derivatives, V first, and is
                // not scaled to unit length; its error grows with the lengths of both, hence the
                // wider bound.
                ExpectNear(grid.normals[i], dv.CrossProduct(du), 1e-4, "normal");
            }
    }
}

// Each case spoils one input of the U direction or the weights of a 4 by 4 surface, while V keeps
// valid knots.
TEST(KFbxNurbsEvaluatorTest, ChecksItsKnotsAndOrders) {
    const Points net = Net(4, 4, [](int, int) { return 0.0; });
    const std::vector<double> weights(16, 1.0);
    const std::vector<double> good = Clamped(4, 4);
    // Comparisons with NaN are false, so a test that looks only for a decrease would let it
    // through.
    const double nan = std::nan("");
    const struct {
        const char* name;
        int order;
        std::vector<double> knots;
        // The length passed to SetArray is separate from the vector: the first case has 8 good
        // knots but declares 7, one short of the 4 + 4 needed.
        int count;
        std::vector<double> weights;
        // An empty text means that the refusal alone is checked, as for a knot vector whose knots
        // are all equal and so leave no span to sample.
        const char* error;
    } cases[] = {
        {"short", 4, good, 7, weights,
         "a knot vector is shorter than its control points and order need"},
        {"decreasing",
         4,
         {0, 0, 0, 0, 1, 1, 0.5, 1},
         8,
         weights,
         "a knot vector is not finite and non-decreasing"},
        {"not a number",
         4,
         {0, 0, 0, 0, nan, 1, 1, 1},
         8,
         weights,
         "a knot vector is not finite and non-decreasing"},
        {"order above the points", 5, Uniform(9), 9, weights,
         "a direction has fewer control points than its order"},
        {"order 0", 0, good, 8, weights, "the order is outside 1 to 32"},
        {"order 33", 33, Uniform(40), 40, weights, "the order is outside 1 to 32"},
        {"no span", 4, {0, 0, 0, 0, 0, 0, 0, 0}, 8, weights, ""},
        {"zero weight", 4, good, 8, std::vector<double>(16, 0.0),
         "a control point's weight is not positive"},
        {"weights short", 4, good, 8, std::vector<double>(15, 1.0),
         "the weights do not cover the control points"},
    };
    for (const auto& c : cases) {
        EvaluatorPtr evaluator(KFBXNURBSurfaceEvaluator::CreateForNurb(c.order, 4));
        evaluator->SetControlPoints(net.data(), 4, 4);
        evaluator->SetArray(KFBXSurfaceEvaluator::eU_KNOTS, c.knots.data(), c.count);
        evaluator->SetArray(KFBXSurfaceEvaluator::eV_KNOTS, good.data(), int(good.size()));
        evaluator->SetArray(KFBXSurfaceEvaluator::eWEIGHTS, c.weights.data(),
                            int(c.weights.size()));
        Grid grid;
        EXPECT_FALSE(Tessellate(*evaluator, grid)) << c.name;
        if (*c.error) EXPECT_STREQ(evaluator->GetError(), c.error) << c.name;
    }
}

// Asks for the U count alone, which needs neither V knots nor weights. Open directions give spans
// times step plus 1, closed ones spans times step.
TEST(KFbxNurbsEvaluatorTest, SampleCountsSkipEmptySpans) {
    const struct {
        // Spans between equal knots do not count: the double knot at 1 leaves two spans, so 2 * 4
        // + 1 = 9. Clamped(8, 4) has five spans, so 5 * 2 + 1 = 11. The closed cases have six
        // spans with either length of knot vector, and order 1 has one span per point: 4 * 3 + 1 =
        // 13.
        std::vector<double> knots;
        int count;
        int order;
        bool closed;
        int step;
        int samples;
    } cases[] = {
        {Clamped(4, 4), 4, 4, false, 4, 5},  {{0, 0, 0, 0, 1, 1, 2, 2, 2, 2}, 6, 4, false, 4, 9},
        {Clamped(8, 4), 8, 4, false, 2, 11}, {Uniform(11), 6, 4, true, 4, 24},
        {Uniform(13), 6, 4, true, 3, 18},    {Uniform(5), 4, 1, false, 3, 13},
    };
    for (const auto& c : cases) {
        EvaluatorPtr evaluator(KFBXNURBSurfaceEvaluator::CreateForNurb(c.order, 4));
        const Points net = Net(c.count, 4, [](int, int) { return 0.0; });
        evaluator->SetControlPoints(net.data(), c.count, 4);
        evaluator->SetUClosed(c.closed);
        evaluator->SetUStep(c.step);
        evaluator->SetArray(KFBXSurfaceEvaluator::eU_KNOTS, c.knots.data(), int(c.knots.size()));
        EXPECT_EQ(evaluator->GetUGridCount(), c.samples) << c.count << " " << c.closed;
    }
}

TEST(KFbxNurbsEvaluatorTest, WeightTableOfTheSamples) {
    // A rational bicubic Bezier: each sample's weights, divided by their sum, reproduce the
    // sample from the control points.
    const std::vector<double> knots = Clamped(4, 4);
    Points net = Net(4, 4, [](int u, int v) { return double((u + 2 * v) % 3); });
    std::vector<double> weights;
    for (int i = 0; i < 16; ++i) weights.push_back(1.0 + 0.1 * i);
    EvaluatorPtr evaluator(KFBXNURBSurfaceEvaluator::CreateForNurb(4, 4));
    evaluator->SetControlPoints(net.data(), 4, 4);
    evaluator->SetArray(KFBXSurfaceEvaluator::eU_KNOTS, knots.data(), 8);
    evaluator->SetArray(KFBXSurfaceEvaluator::eV_KNOTS, knots.data(), 8);
    evaluator->SetArray(KFBXSurfaceEvaluator::eWEIGHTS, weights.data(), 16);
    // Sources are the 16 control points and destinations the samples: one span per direction with
    // the default step gives 5 * 5 = 25.
    KFbxWeightTable table(16, 25);
    Grid grid;
    ASSERT_TRUE(Tessellate(*evaluator, grid, &table));
    for (int sample = 0; sample < 25; ++sample) {
        KFbxVector4 sum(0, 0, 0, 0);
        // The stored weights include those of the control points and do not add up to 1, so the
        // sum has to be divided out; this is the rational division of the surface.
        const double total = table.GetRelationSum(KFbxWeightTable::eDESTINATION, sample, false);
        for (int k = 0; k < table.GetRelationCount(KFbxWeightTable::eDESTINATION, sample); ++k) {
            const auto* relation = table.GetRelation(KFbxWeightTable::eDESTINATION, sample, k);
            // Seen from the destination side, the index of a relation names the control point it
            // comes from.
            sum += net[size_t(relation->mIndex)] * relation->mWeight;
        }
        ExpectNear(sum / total, grid.points[size_t(sample)], 1e-12,
                   "sample " + std::to_string(sample));
    }
    // The corner sample is the corner point alone.
    EXPECT_EQ(table.GetRelationCount(KFbxWeightTable::eDESTINATION, 0), 1);
}

}  // namespace
}  // namespace QOR::Fbx
