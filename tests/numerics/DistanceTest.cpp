// The time search shared by every distance query, and every pair checked against reference
// distances on random operands, standing still and moving.
#include "numerics/DistLine3Segment3.h"
#include "numerics/DistLine3Triangle3.h"
#include "numerics/DistSegment3Plane3.h"
#include "numerics/DistSegment3Segment3.h"
#include "numerics/DistSegment3Triangle3.h"
#include "numerics/DistTriangle3Triangle3.h"
#include "numerics/DistVector3Frustum3.h"
#include "numerics/DistVector3Line3.h"
#include "numerics/DistVector3Triangle3.h"

#include "support/DistanceReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QOR {
namespace {

using namespace ::QOR::Test;

// A pair whose distance at time t is a given function; it records every time at which it
// was evaluated.
class ScriptedDistance : public Distance {
public:
    // The script f stands in for geometry: it maps a time straight to a distance, so a test can
    // shape the curve the search sees and know its minimum by hand.
    explicit ScriptedDistance(std::function<float(float)> f) : m_f(std::move(f)) {}

    using Distance::GetSquared;
    // The static form is the script at time 0. It leaves `times` untouched, so only evaluations at
    // an explicit time are counted.
    float GetSquared() override { return m_f(0.0f) * m_f(0.0f); }
    // The velocities are ignored because the script already describes the motion. The value is
    // squared on the way out, so the sign of f is lost and scripts should return distances that
    // are not negative.
    float GetSquared(float t, const Vector3f&, const Vector3f&) override {
        times.push_back(t);
        const float value = m_f(t);
        return value * value;
    }

    // Times in the order they were asked for, repeats included. The tests below compare the whole
    // list or its length, so a change in how often the search evaluates shows up here.
    std::vector<float> times;

private:
    std::function<float(float)> m_f;
};

// Passed as both velocities: scripted pairs ignore them, and for real operands they mean that
// nothing moves.
const Vector3f kStill(0.0f, 0.0f, 0.0f);

// Each row puts the search on a different path: an answer at t0, an answer at t1, a minimum in
// between, or an iteration limit that ends it early.
TEST(DistanceSearch, AnswersAtTheEndsAndAtTheMinimum) {
    struct Case {
        const char* name;
        std::function<float(float)> f;
        float t0, t1;
        int maxIterations;
        float value, contactTime, tolerance;
    };
    const Case cases[] = {
        {"in contact at t0", [](float t) { return std::fabs(t); }, 0, 2, 8, 0, 0, 0},
        {"moving apart", [](float t) { return 1 + t; }, 0, 2, 8, 1, 0, 0},
        {"still approaching at t1", [](float t) { return 3 - t; }, 0, 2, 8, 1, 2, 0},
        {"touching at t1", [](float t) { return std::fabs(2 - t); }, 0, 2, 8, 0, 2, 0},
        {"no iterations", [](float t) { return std::sqrt(1 + 16 * (t - 0.5f) * (t - 0.5f)); }, 0, 1,
         0, std::sqrt(5.0f), 0, 0},
        {"closest approach inside",
         [](float t) { return std::sqrt(1 + 16 * (t - 0.5f) * (t - 0.5f)); }, 0, 1, 8, 1, 0.5f,
         4e-3f},
        // Rounding leaves the Newton step a hair past the contact; the bisection then
        // resolves the time to 1/256 of the interval, the value to the slope times that.
        {"contact inside", [](float t) { return std::fabs(4 * t - 1); }, 0, 1, 8, 0, 0.25f,
         4.0f / 256},
        // Newton walks one unit per step towards an asymptote and runs out of iterations:
        // the last Newton time and its value are answered.
        {"Newton exhausted",
         [](float t) {
             // The quadratic term starts only after t = 20, out of reach of 8 unit steps from 0.
             // At t1 = 30 it adds 0.1 and makes the distance rise, so the search cannot answer
             // with t1 as it does for a pair still approaching there.
             const float rise = t > 20 ? t - 20 : 0;
             return std::exp(-t) + 1e-3f * rise * rise;
         },
         0, 30, 8, std::exp(-8.0f), 8, 2e-2f},
    };
    // A new query per row keeps the contact time and iteration limit of one row out of the next.
    for (const Case& c : cases) {
        ScriptedDistance query(c.f);
        query.SetMaxIterations(c.maxIterations);
        const float value = query.Get(c.t0, c.t1, kStill, kStill);
        // A tolerance of 0 demands the exact value. Otherwise it grows with the expected value:
        // "closest approach inside" allows 4e-3 * (1 + 1) = 8e-3.
        EXPECT_NEAR(value, c.value, c.tolerance * (1 + c.value)) << c.name;
        // The time tolerance grows with t1 instead. For "Newton exhausted" it is 0.02 * 31 = 0.62,
        // wide enough for rounding but still telling 8 steps from 7 or 9.
        EXPECT_NEAR(query.GetContactTime(), c.contactTime, c.tolerance * (1 + c.t1)) << c.name;
    }
}

// The distance is already 0 at t0 = 0.5, so the list of times must hold that one entry: no
// evaluation at t1 = 3 and none for a derivative, which would add times beside 0.5.
TEST(DistanceSearch, ContactAtStartDoesNotLookAtTheEnd) {
    ScriptedDistance query([](float t) { return std::fabs(t - 0.5f); });
    EXPECT_EQ(query.Get(0.5f, 3.0f, kStill, kStill), 0.0f);
    EXPECT_EQ(query.GetContactTime(), 0.5f);
    EXPECT_EQ(query.times, std::vector<float>{0.5f});
}

// Only the number of evaluations is checked here; the answers of Get are dropped. The limit has to
// hold even when comparisons with NaN come out false and no convergence test can succeed.
TEST(DistanceSearch, BothLoopsAreBoundedByMaxIterations) {
    // Falling before 0, rising after 1 and NaN in between: no test of either loop stops it.
    auto nasty = [](float t) { return t < 0.0f ? 1.0f - t : (t > 1.0f ? t : std::nanf("")); };
    // With 8 iterations the bound is 6 + 24 + 16 + 1 = 47 evaluations, and with 0 it is 7. A
    // change that evaluates more often per step must adjust these terms.
    for (int maxIterations : {0, 1, 8, 20}) {
        // This curve has its minimum of 1 at t = 0.7, so it never touches 0 and the search cannot
        // leave early through a contact.
        ScriptedDistance query([](float t) { return 1.0f + (t - 0.7f) * (t - 0.7f); });
        query.SetMaxIterations(maxIterations);
        query.Get(0.0f, 1.0f, kStill, kStill);
        // Ends: two values and two derivatives (two evaluations each); each Newton step a
        // value and a derivative; each bisection step a derivative; then the final value.
        const size_t bound =
            6 + 3 * static_cast<size_t>(maxIterations) + 2 * static_cast<size_t>(maxIterations) + 1;
        EXPECT_LE(query.times.size(), bound) << maxIterations;

        // At -0.5 the script falls and at 1.5 it rises, both with value 1.5, so the ends look like
        // an ordinary minimum between them and the search is drawn into the NaN range.
        ScriptedDistance nan(nasty);
        nan.SetMaxIterations(maxIterations);
        nan.Get(-0.5f, 1.5f, kStill, kStill);
        EXPECT_LE(nan.times.size(), 2 * bound) << maxIterations;
    }
}

// The first segment covers x from -1 to 1 and the second z from -1 to 3 at y = 3, so the nearest
// points are (0, 0, 0) and (0, 3, 0), 3 apart. The derivative must be exactly 0, since both
// evaluations of the difference see the same operands.
TEST(DistanceSearch, DerivativeOfAStaticPairIsZero) {
    const Segment3f s0(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1);
    const Segment3f s1(Vector3f(0, 3, 1), Vector3f(0, 0, 1), 2);
    DistSegment3Segment3 query(s0, s1);
    EXPECT_EQ(query.GetDerivative(0.3f, kStill, kStill), 0.0f);
    EXPECT_EQ(query.GetSquaredDerivative(0.3f, kStill, kStill), 0.0f);
    // And the moving forms agree with the static one when nothing moves.
    EXPECT_FLOAT_EQ(query.Get(0.0f, 5.0f, kStill, kStill), 3.0f);
    // A constant distance has its minimum everywhere; the search reports the start of the
    // interval.
    EXPECT_EQ(query.GetContactTime(), 0.0f);
}

// These defaults are part of what callers see. A contact time of FLT_MAX marks a query on which no
// search has run yet.
TEST(DistanceSearch, DefaultsOfAFreshQuery) {
    ScriptedDistance query([](float) { return 1.0f; });
    EXPECT_EQ(query.GetMaxIterations(), 8);
    EXPECT_EQ(query.GetZeroThreshold(), 1e-6f);
    EXPECT_EQ(query.GetContactTime(), FLT_MAX);
    EXPECT_EQ(query.GetDifferenceStep(), 0.001f);
}

// ---- Every pair against the reference ------------------------------------------------------

// The operands of one case (kept at fixed addresses: the query holds references to them).
struct Operands {
    // A case fills just the members its pair needs and leaves the others as constructed.
    Vector3f point;
    Line3f line;
    Segment3f segment0, segment1;
    Plane3f plane;
    Triangle3f triangle0, triangle1;
    // Filled by the point-frustum maker alone and null in the other cases.
    std::unique_ptr<Frustum3> frustum;
};

// The query and the functions refer to the operands on the heap, so a maker can return the case by
// value without moving what they point at. `operands` is declared first and therefore destroyed
// last, after everything that refers to it.
struct PairCase {
    std::unique_ptr<Operands> operands;
    std::unique_ptr<QOR::Distance> query;
    // Distance between the operands when the first one is moved by w.
    std::function<double(const V3& w)> distanceMovedBy;
    // Distance of a point from the first and from the second operand.
    std::function<double(const V3&)> on0, on1;
};

// Size of the drawn coordinates. The tolerances of the static test are derived from it, so
// changing it changes both.
constexpr float kScale = 2.0f;
// Half the parameter range searched in place of an endless line. The nearest parameter to a point
// is at most the point's distance from the line's origin, which is a few units here, so 1000
// leaves ample room.
constexpr double kLineReach = 1000.0;

// Each case maker draws operands, some of them degenerate (segments without extent or
// direction, parallel segments, triangles without area, points on the other operand).
Segment3f DrawSegment(Random& random, const Segment3f* parallelTo) {
    // One draw picks the kind: 10% have no extent, 5% no direction, 7% run parallel to the given
    // segment and 8% against it. With a null parallelTo those last 15% stay random. A parallel
    // copy of a segment without direction has none either.
    Segment3f segment = random.Segment(kScale);
    const float kind = random.Uniform(0, 1);
    if (kind < 0.1f)
        segment.Extent = 0;
    else if (kind < 0.15f)
        segment.Direction = Vector3f(0, 0, 0);
    else if (kind < 0.3f && parallelTo)
        segment.Direction = kind < 0.22f ? parallelTo->Direction : -parallelTo->Direction;
    return segment;
}

// In 10% of the draws the third corner becomes the midpoint of the first two, leaving a line
// segment. In another 5% all corners coincide, leaving a single point.
Triangle3f DrawTriangle(Random& random) {
    Triangle3f triangle = random.Triangle(kScale);
    const float kind = random.Uniform(0, 1);
    if (kind < 0.1f)
        triangle.V[2] = triangle.V[0] + 0.5f * (triangle.V[1] - triangle.V[0]);
    else if (kind < 0.15f)
        triangle.V[1] = triangle.V[2] = triangle.V[0];
    return triangle;
}

V3 LinePoint(const Line3f& line, double t) { return D(line.Origin) + D(line.Direction) * t; }

// The height over the plane is linear in u, so its absolute value is convex and a ternary search
// finds the minimum even where the segment crosses. With heights -1 and 3 at the ends, the height
// is 1 + 2u and the minimum 0 lies at u = -0.5. The plane's normal must have unit length.
double SegmentPlane(const Segment3f& segment, const Plane3f& plane, const V3& w) {
    const V3 n = D(plane.Normal);
    return TernaryMin(
        [&](double u) { return std::fabs(n.Dot(SegmentPoint(segment, u) + w) - plane.Constant); },
        -1.0, 1.0);
}

using Maker = PairCase (*)(Random&);

PairCase MakePointLine(Random& random) {
    PairCase c;
    c.operands = std::make_unique<Operands>();
    Operands& o = *c.operands;
    o.line = Line3f(random.Point(kScale), random.UnitVector());
    // One point in ten lies on the line at parameter 0.7, where the distance is 0 up to rounding.
    o.point = random.Uniform(0, 1) < 0.1f ? o.line.Origin + 0.7f * o.line.Direction
                                          : random.Point(kScale);
    c.query = std::make_unique<DistVector3Line3>(o.point, o.line);
    // Capturing `o` by reference binds to the heap object, not to the local name, so the function
    // stays valid after the maker returns.
    c.distanceMovedBy = [&o](const V3& w) {
        return PointLine(D(o.point) + w, D(o.line.Origin), D(o.line.Direction));
    };
    c.on0 = [&o](const V3& p) { return (p - D(o.point)).Length(); };
    c.on1 = [&o](const V3& p) { return PointLine(p, D(o.line.Origin), D(o.line.Direction)); };
    return c;
}

PairCase MakeLineSegment(Random& random) {
    PairCase c;
    c.operands = std::make_unique<Operands>();
    Operands& o = *c.operands;
    o.line = Line3f(random.Point(kScale), random.UnitVector());
    // Only the direction of this segment is read by DrawSegment; its extent of 1 has no effect.
    const Segment3f lineAsSegment(o.line.Origin, o.line.Direction, 1);
    o.segment1 = DrawSegment(random, &lineAsSegment);
    c.query = std::make_unique<DistLine3Segment3>(o.line, o.segment1);
    // Moving the line by w is the same as moving the segment by -w, so the shift is taken off the
    // segment's points and the line stays where it is.
    c.distanceMovedBy = [&o](const V3& w) {
        return OverSegment(o.segment1, [&](const V3& p) {
            return PointLine(p - w, D(o.line.Origin), D(o.line.Direction));
        });
    };
    c.on0 = [&o](const V3& p) { return PointLine(p, D(o.line.Origin), D(o.line.Direction)); };
    c.on1 = [&o](const V3& p) { return PointSegment(p, o.segment1); };
    return c;
}

PairCase MakeSegmentSegment(Random& random) {
    PairCase c;
    c.operands = std::make_unique<Operands>();
    Operands& o = *c.operands;
    o.segment0 = DrawSegment(random, nullptr);
    // Drawn after segment0 so that it can copy or reverse that direction; parallel segments can
    // have many equally near pairs of points.
    o.segment1 = DrawSegment(random, &o.segment0);
    c.query = std::make_unique<DistSegment3Segment3>(o.segment0, o.segment1);
    c.distanceMovedBy = [&o](const V3& w) {
        return OverSegment(o.segment0,
                           [&](const V3& p) { return PointSegment(p + w, o.segment1); });
    };
    c.on0 = [&o](const V3& p) { return PointSegment(p, o.segment0); };
    c.on1 = [&o](const V3& p) { return PointSegment(p, o.segment1); };
    return c;
}

PairCase MakeSegmentPlane(Random& random) {
    PairCase c;
    c.operands = std::make_unique<Operands>();
    Operands& o = *c.operands;
    o.segment0 = DrawSegment(random, nullptr);
    const Vector3f normal = random.UnitVector();
    // The constant is the normal's dot product with a random point, which puts the plane through
    // that point.
    o.plane = Plane3f(normal, normal.Dot(random.Point(kScale)));
    if (random.Uniform(0, 1) < 0.1f) {
        // Lying in the plane.
        Vector3f inPlane = o.segment0.Direction - normal.Dot(o.segment0.Direction) * normal;
        // Removing the part along the normal shortened the direction, so it is brought back to
        // unit length.
        inPlane.Normalize();
        o.segment0.Direction = inPlane;
        // Subtracts the signed height over the plane. With normal (0, 0, 1), constant 1 and an
        // origin at z = 3, the height is 2 and the origin lands at z = 1.
        o.segment0.Origin =
            o.segment0.Origin - (normal.Dot(o.segment0.Origin) - o.plane.Constant) * normal;
    }
    c.query = std::make_unique<DistSegment3Plane3>(o.segment0, o.plane);
    c.distanceMovedBy = [&o](const V3& w) { return SegmentPlane(o.segment0, o.plane, w); };
    c.on0 = [&o](const V3& p) { return PointSegment(p, o.segment0); };
    c.on1 = [&o](const V3& p) { return std::fabs(D(o.plane.Normal).Dot(p) - o.plane.Constant); };
    return c;
}

PairCase MakePointTriangle(Random& random) {
    PairCase c;
    c.operands = std::make_unique<Operands>();
    Operands& o = *c.operands;
    o.triangle1 = DrawTriangle(random);
    // The weights 0.25, 0.5 and 0.25 sum to 1, so the point lies on the triangle, also on one that
    // has collapsed, and the distance is 0 up to rounding.
    o.point = random.Uniform(0, 1) < 0.1f
                  ? 0.25f * o.triangle1.V[0] + 0.5f * o.triangle1.V[1] + 0.25f * o.triangle1.V[2]
                  : random.Point(kScale);
    c.query = std::make_unique<DistVector3Triangle3>(o.point, o.triangle1);
    c.distanceMovedBy = [&o](const V3& w) { return PointTriangle(D(o.point) + w, o.triangle1); };
    c.on0 = [&o](const V3& p) { return (p - D(o.point)).Length(); };
    c.on1 = [&o](const V3& p) { return PointTriangle(p, o.triangle1); };
    return c;
}

PairCase MakeLineTriangle(Random& random) {
    PairCase c;
    c.operands = std::make_unique<Operands>();
    Operands& o = *c.operands;
    o.triangle1 = DrawTriangle(random);
    Vector3f direction = random.UnitVector();
    if (random.Uniform(0, 1) < 0.15f) {
        // Parallel to the triangle's plane.
        Vector3f normal =
            (o.triangle1.V[1] - o.triangle1.V[0]).Cross(o.triangle1.V[2] - o.triangle1.V[0]);
        // A triangle whose cross product is zero has no plane to be parallel to; the line then
        // keeps its random direction.
        if (normal.Normalize() > 0) {
            direction = direction - normal.Dot(direction) * normal;
            direction.Normalize();
        }
    }
    o.line = Line3f(random.Point(kScale), direction);
    c.query = std::make_unique<DistLine3Triangle3>(o.line, o.triangle1);
    // The distance to a convex triangle is convex along a line, so one ternary search over the
    // line's parameter finds the minimum. Here w is added to the line's own points.
    c.distanceMovedBy = [&o](const V3& w) {
        return TernaryMin(
            [&](double t) { return PointTriangle(LinePoint(o.line, t) + w, o.triangle1); },
            -kLineReach, kLineReach);
    };
    c.on0 = [&o](const V3& p) { return PointLine(p, D(o.line.Origin), D(o.line.Direction)); };
    c.on1 = [&o](const V3& p) { return PointTriangle(p, o.triangle1); };
    return c;
}

PairCase MakeSegmentTriangle(Random& random) {
    PairCase c;
    c.operands = std::make_unique<Operands>();
    Operands& o = *c.operands;
    o.triangle1 = DrawTriangle(random);
    o.segment0 = DrawSegment(random, nullptr);
    c.query = std::make_unique<DistSegment3Triangle3>(o.segment0, o.triangle1);
    // The reference searches over the segment and measures each shifted point against the whole
    // triangle, so a segment piercing the interior comes out as 0.
    c.distanceMovedBy = [&o](const V3& w) {
        return OverSegment(o.segment0,
                           [&](const V3& p) { return PointTriangle(p + w, o.triangle1); });
    };
    c.on0 = [&o](const V3& p) { return PointSegment(p, o.segment0); };
    c.on1 = [&o](const V3& p) { return PointTriangle(p, o.triangle1); };
    return c;
}

PairCase MakeTriangleTriangle(Random& random) {
    PairCase c;
    c.operands = std::make_unique<Operands>();
    Operands& o = *c.operands;
    o.triangle0 = DrawTriangle(random);
    o.triangle1 = DrawTriangle(random);
    c.query = std::make_unique<DistTriangle3Triangle3>(o.triangle0, o.triangle1);
    // Searching over all of triangle0, not just its corners and edges, covers every kind of
    // nearest pair, including triangles that cut through each other.
    c.distanceMovedBy = [&o](const V3& w) {
        return OverTriangle(o.triangle0,
                            [&](const V3& p) { return PointTriangle(p + w, o.triangle1); });
    };
    c.on0 = [&o](const V3& p) { return PointTriangle(p, o.triangle0); };
    c.on1 = [&o](const V3& p) { return PointTriangle(p, o.triangle1); };
    return c;
}

PairCase MakePointFrustum(Random& random) {
    PairCase c;
    c.operands = std::make_unique<Operands>();
    Operands& o = *c.operands;
    const Vector3f d = random.UnitVector();
    Vector3f u, r;
    Vector3f::MakeOrthonormalBasis(u, r, d);
    // The near face is at least 0.1 from the apex, the far face at least 0.5 behind it and the
    // half extents at least 0.05, so these frusta have volume. Degenerate ones are not drawn here.
    const float dMin = random.Uniform(0.1f, 1.0f);
    o.frustum = std::make_unique<Frustum3>(
        random.Point(kScale * 0.5f), d, u, r, dMin, dMin + random.Uniform(0.5f, 2.0f),
        random.Uniform(0.05f, 1.0f), random.Uniform(0.05f, 1.0f));
    // Drawn from twice the usual range, while the apex uses half of it, so that points also fall
    // well outside the frustum.
    o.point = random.Point(kScale * 2);
    c.query = std::make_unique<DistVector3Frustum3>(o.point, *o.frustum);
    c.distanceMovedBy = [&o](const V3& w) { return PointFrustum(D(o.point) + w, *o.frustum); };
    c.on0 = [&o](const V3& p) { return (p - D(o.point)).Length(); };
    c.on1 = [&o](const V3& p) { return PointFrustum(p, *o.frustum); };
    return c;
}

struct Kind {
    const char* name;
    Maker make;
    // Number of cases in the static test; the moving test runs a quarter of them.
    int cases;
};

// A new pair needs a maker and a row here to be covered by both tests. The random sequence starts
// afresh for each row, so adding or reordering rows leaves the other rows' cases unchanged.
const Kind kKinds[] = {
    {"point-line", MakePointLine, 60},
    {"line-segment", MakeLineSegment, 60},
    {"segment-segment", MakeSegmentSegment, 100},
    {"segment-plane", MakeSegmentPlane, 60},
    {"point-triangle", MakePointTriangle, 100},
    {"line-triangle", MakeLineTriangle, 60},
    {"segment-triangle", MakeSegmentTriangle, 60},
    {"triangle-triangle", MakeTriangleTriangle, 30},
    {"point-frustum", MakePointFrustum, 100},
};

TEST(DistancePairs, AgreeWithTheReferenceAndReportPointsOnTheOperands) {
    const V3 still(0, 0, 0);
    // Squared distances are quadratics of coordinates of size kScale; closest points are
    // reconstructed from parameters.
    const double squaredTolerance = 5e-5 * (4 * kScale) * (4 * kScale);
    // With kScale = 2 this is 8e-4, and the squared tolerance above is 5e-5 * 64 = 3.2e-3.
    const double pointTolerance = 1e-4 * 4 * kScale;
    for (const Kind& kind : kKinds) {
        Random random(12345);
        for (int i = 0; i < kind.cases; ++i) {
            PairCase c = kind.make(random);
            const std::string label = std::string(kind.name) + " case " + std::to_string(i);
            const float squared = c.query->GetSquared();
            const double reference = c.distanceMovedBy(still);
            // A result that is not finite ends the test at once, as the comparisons after it would
            // say nothing more.
            ASSERT_TRUE(std::isfinite(squared)) << label;
            EXPECT_NEAR(squared, reference * reference, squaredTolerance) << label;
            EXPECT_NEAR(c.query->Get(), std::sqrt(squared), 1e-6 * (1 + squared)) << label;

            const V3 p0 = D(c.query->GetClosestPoint0());
            const V3 p1 = D(c.query->GetClosestPoint1());
            // Lying on the operands is not enough, since two points can do so without being
            // nearest. The last check therefore also asks that their separation gives the reported
            // squared distance.
            EXPECT_LE(c.on0(p0), pointTolerance) << label;
            EXPECT_LE(c.on1(p1), pointTolerance) << label;
            EXPECT_NEAR((p0 - p1).Dot(p0 - p1), squared, squaredTolerance) << label;
        }
    }
}

TEST(DistancePairs, MovingDistancesAgreeWithTheReferenceOverTime) {
    for (const Kind& kind : kKinds) {
        Random random(777);
        // Integer division: 30 cases become 7 and 60 become 15.
        const int cases = kind.cases / 4;
        for (int i = 0; i < cases; ++i) {
            PairCase c = kind.make(random);
            const std::string label = std::string(kind.name) + " case " + std::to_string(i);
            const Vector3f velocity0 = random.Point(3.0f);
            const Vector3f velocity1 = random.UnitVector() * random.Uniform(0.0f, 3.0f);
            // Only the relative motion changes a distance, so the reference moves the first
            // operand by w * t and keeps the second still.
            const V3 w = D(velocity0) - D(velocity1);
            // The interval has length 1 and includes time 0, when the operands are where they were
            // drawn.
            const float t0 = random.Uniform(-1.0f, 0.0f);
            const float t1 = t0 + 1.0f;

            // The static query has to run first: it sets the closest points that are compared
            // after the moving forms have run.
            c.query->GetSquared();
            const Vector3f staticPoint0 = c.query->GetClosestPoint0();
            const Vector3f staticPoint1 = c.query->GetClosestPoint1();

            // At a time: the distance of the moved operands.
            for (float t : {t0, 0.5f * (t0 + t1), t1}) {
                const double expected = c.distanceMovedBy(w * t);
                EXPECT_NEAR(c.query->Get(t, velocity0, velocity1), expected, 1e-3 * (1 + expected))
                    << label << " t " << t;
            }

            // Over the interval: the search resolves the time of the minimum to 1/256 of the
            // interval, where the distance changes at most at the relative speed.
            double tMin = 0.0;
            // Convex operands moving at constant velocity have a distance that is convex in time,
            // so the ternary search cannot settle in a false minimum.
            const double minimum =
                TernaryMin([&](double t) { return c.distanceMovedBy(w * t); }, t0, t1, &tMin);
            // At a relative speed of 4 this allows 8 / 256 + 0.01, about 0.041.
            const double tolerance = 2.0 * w.Length() / 256.0 + 0.01;
            const float found = c.query->Get(t0, t1, velocity0, velocity1);
            EXPECT_NEAR(found, minimum, tolerance) << label;
            EXPECT_GE(c.query->GetContactTime(), t0) << label;
            EXPECT_LE(c.query->GetContactTime(), t1) << label;
            // A positive answer must be the distance at the reported time. A contact is left out
            // because its time is only resolved to a step of the search, and the reference at that
            // time can still be above 0.
            if (found > 0.0f) {
                EXPECT_NEAR(found, c.distanceMovedBy(w * c.query->GetContactTime()), 1e-3) << label;
            }
            const float foundSquared = c.query->GetSquared(t0, t1, velocity0, velocity1);
            // If the distance is off by at most e, its square is off by at most e * (2m + e). For
            // m = 3 and e = 0.04 that is 0.04 * 6.04, about 0.24.
            EXPECT_NEAR(foundSquared, minimum * minimum, tolerance * (2 * minimum + tolerance))
                << label;

            // The moving forms leave the static results alone.
            EXPECT_EQ(c.query->GetClosestPoint0(), staticPoint0) << label;
            EXPECT_EQ(c.query->GetClosestPoint1(), staticPoint1) << label;
        }
    }
}

}  // namespace
}  // namespace QOR
