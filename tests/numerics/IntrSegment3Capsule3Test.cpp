// Segment-capsule intersection: the crossings with the wall and the caps, and agreement
// with the distance between the segment and the capsule's axis.
#include "numerics/DistSegment3Segment3.h"
#include "numerics/IntrSegment3Capsule3.h"

#include "support/DistanceReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace QOR {
namespace {

using V = Vector3f;
using namespace ::QOR::Test;

const Capsule3 kUpright(Segment3f(V(0, 0, 0), V(0, 0, 1), 1), 1);

TEST(IntrSegment3Capsule3, WallCapsAndMisses) {
    const float root = std::sqrt(0.75f);
    struct Case {
        const char* name;
        Segment3f segment;
        bool test;
        int type;
        std::vector<V> points;
    } const cases[] = {
        {"across the wall",
         Segment3f(V(-3, 0, 0), V(3, 0, 0)),
         true,
         Intersector::INTR_SEGMENT,
         {V(-1, 0, 0), V(1, 0, 0)}},
        {"along the axis",
         Segment3f(V(0, 0, -5), V(0, 0, 5)),
         true,
         Intersector::INTR_SEGMENT,
         {V(0, 0, -2), V(0, 0, 2)}},
        {"along the axis, reversed",
         Segment3f(V(0, 0, 5), V(0, 0, -5)),
         true,
         Intersector::INTR_SEGMENT,
         {V(0, 0, 2), V(0, 0, -2)}},
        {"starting inside",
         Segment3f(V(0, 0, 0), V(3, 0, 0)),
         true,
         Intersector::INTR_POINT,
         {V(1, 0, 0)}},
        {"wholly inside",
         Segment3f(V(-0.5f, 0, 0), V(0.5f, 0, 0)),
         true,
         Intersector::INTR_EMPTY,
         {}},
        {"missing", Segment3f(V(-3, 2, 0), V(3, 2, 0)), false, Intersector::INTR_EMPTY, {}},
        {"top cap only",
         Segment3f(V(-3, 0, 1.5f), V(3, 0, 1.5f)),
         true,
         Intersector::INTR_SEGMENT,
         {V(-root, 0, 1.5f), V(root, 0, 1.5f)}},
        // In through the bottom cap (40u^2 - 40u + 9 = 0 along the segment), out through
        // the wall.
        {"bottom cap, then wall",
         Segment3f(V(-3, 0, -2), V(3, 0, 0)),
         true,
         Intersector::INTR_SEGMENT,
         {V(-0.9486833f, 0, -1.3162278f), V(1, 0, -0.6666667f)}},
        {"short of the capsule",
         Segment3f(V(-5, 0, 0), V(-2, 0, 0)),
         false,
         Intersector::INTR_EMPTY,
         {}},
    };
    for (const Case& c : cases) {
        IntrSegment3Capsule3 query(c.segment, kUpright);
        EXPECT_EQ(query.Test(), c.test) << c.name;
        EXPECT_EQ(query.Find(), !c.points.empty()) << c.name;
        EXPECT_EQ(query.GetIntersectionType(), c.type) << c.name;
        ASSERT_EQ(query.GetQuantity(), static_cast<int>(c.points.size())) << c.name;
        for (size_t i = 0; i < c.points.size(); ++i) {
            const V& point = query.GetPoint(static_cast<int>(i));
            EXPECT_NEAR(point.x, c.points[i].x, 1e-5f) << c.name << " point " << i;
            EXPECT_NEAR(point.y, c.points[i].y, 1e-5f) << c.name << " point " << i;
            EXPECT_NEAR(point.z, c.points[i].z, 1e-5f) << c.name << " point " << i;
        }
    }
}

TEST(IntrSegment3Capsule3, LineParametersIncludeCrossingsBeyondTheSegment) {
    // The segment's line crosses the wall at x = -1 and x = 1, parameters -3 and -1 from
    // its centre (2, 0, 0); only the second lies on the segment.
    const Segment3f segment(V(0.5f, 0, 0), V(3.5f, 0, 0));
    IntrSegment3Capsule3 query(segment, kUpright);
    EXPECT_TRUE(query.Find());
    EXPECT_EQ(query.GetQuantity(), 1);
    EXPECT_FLOAT_EQ(query.GetParameter(0), -3);
    EXPECT_FLOAT_EQ(query.GetParameter(1), -1);
}

TEST(IntrSegment3Capsule3, DegenerateOperands) {
    // A capsule without an axis direction is a sphere (a sphere swept with no velocity).
    const Capsule3 sphere(Segment3f(V(0, 0, 0), V(0, 0, 0), 0), 2);
    const Segment3f across(V(-3, 0, 0), V(3, 0, 0));
    IntrSegment3Capsule3 throughSphere(across, sphere);
    EXPECT_TRUE(throughSphere.Find());
    ASSERT_EQ(throughSphere.GetQuantity(), 2);
    EXPECT_NEAR(throughSphere.GetPoint(0).x, -2, 1e-5f);
    EXPECT_NEAR(throughSphere.GetPoint(1).x, 2, 1e-5f);
    EXPECT_TRUE(throughSphere.Test());

    // A segment without direction crosses no surface, inside or out.
    const Segment3f point(V(0, 0, 0), V(0, 0, 0));
    IntrSegment3Capsule3 inside(point, kUpright);
    EXPECT_FALSE(inside.Find());
    EXPECT_TRUE(inside.Test());
}

// The squared distance from the capsule's axis along the line is convex, so the line is
// inside on one interval; its ends are found by bisection on each side of the minimum.
std::vector<double> ReferenceCrossings(const Segment3f& segment, const Capsule3& capsule) {
    auto excess = [&](double t) {
        const V3 p = D(segment.Origin) + D(segment.Direction) * t;
        return PointSegment(p, capsule.segment) - capsule.radius;
    };
    const double reach = 100.0;
    double middle = 0.0;
    if (TernaryMin(excess, -reach, reach, &middle) > 0.0) return {};
    auto root = [&](double inside, double outside) {
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (inside + outside);
            (excess(mid) <= 0.0 ? inside : outside) = mid;
        }
        return 0.5 * (inside + outside);
    };
    std::vector<double> crossings;
    for (const double t : {root(middle, -reach), root(middle, reach)}) {
        if (std::fabs(t) <= segment.Extent) crossings.push_back(t);
    }
    return crossings;
}

TEST(IntrSegment3Capsule3, AgreesWithTheSegmentDistanceAndTheSurface) {
    Random random(2024);
    int crossingsSeen = 0;
    for (int i = 0; i < 400; ++i) {
        const std::string label = "case " + std::to_string(i);
        const Capsule3 capsule(random.Segment(2.0f), random.Uniform(0.1f, 1.5f));
        // Aimed near the capsule, so that most cases reach its surface.
        Segment3f segment(capsule.segment.Origin + random.Point(2.0f), random.UnitVector(),
                          random.Uniform(0.0f, 4.0f));
        if (i % 10 == 0) segment.Direction = capsule.segment.Direction;  // along the axis

        IntrSegment3Capsule3 query(segment, capsule);
        DistSegment3Segment3 distance(segment, capsule.segment);
        EXPECT_EQ(query.Test(), distance.Get() <= capsule.radius) << label;

        query.Find();
        const std::vector<double> expected = ReferenceCrossings(segment, capsule);
        // Crossings within a hair of the segment's ends may fall either way.
        const double margin = 1e-4;
        bool nearEnd = false;
        for (const double t : expected)
            nearEnd = nearEnd || std::fabs(std::fabs(t) - segment.Extent) < margin;
        if (!nearEnd) {
            ASSERT_EQ(query.GetQuantity(), static_cast<int>(expected.size())) << label;
            for (size_t k = 0; k < expected.size(); ++k) {
                const V3 point = D(query.GetPoint(static_cast<int>(k)));
                EXPECT_NEAR(PointSegment(point, capsule.segment), capsule.radius, 1e-4) << label;
                EXPECT_NEAR((point - D(segment.Origin)).Dot(D(segment.Direction)), expected[k],
                            1e-3)
                    << label;
            }
        }
        crossingsSeen += query.GetQuantity();
    }
    EXPECT_GT(crossingsSeen, 100);  // the random cases do reach the surface
}

}  // namespace
}  // namespace QOR
