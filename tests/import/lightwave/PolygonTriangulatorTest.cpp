// PolygonTriangulator: convex, concave, clockwise, collinear, non-planar and degenerate
// polygons; every triangulation is checked to cover the polygon exactly (the triangles' areas
// add up to the polygon's, each triangle lies inside it) and to keep its corners' order.
#include <gtest/gtest.h>

#include <cmath>

#include "import/lightwave/PolygonTriangulator.h"
#include "support/LogCapture.h"

namespace QOR {
namespace {

using Test::LogCapture;

// The polygon's corners in the plane z = 0 (or tilted into 3D by the caller).
std::vector<Vector3f> Flat(std::initializer_list<std::pair<float, float>> corners) {
    std::vector<Vector3f> positions;
    for (const auto& [x, y] : corners) positions.emplace_back(x, y, 0.0f);
    return positions;
}

// Twice the signed area of a polygon in the xy plane.
float Area2(const std::vector<Vector3f>& p) {
    float area = 0.0f;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector3f& a = p[i];
        const Vector3f& b = p[(i + 1) % p.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area;
}

bool InsidePolygon(const std::vector<Vector3f>& p, float x, float y) {
    bool inside = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].y > y) != (p[j].y > y) &&
            x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            inside = !inside;
    }
    return inside;
}

// The triangles cover the polygon: n - 2 of them, each inside it, their areas adding up to
// the polygon's, all wound as the polygon is.
void ExpectCovers(const std::vector<Vector3f>& polygon, const std::vector<int32_t>& indices) {
    ASSERT_EQ(indices.size(), 3 * (polygon.size() - 2));
    const float total = Area2(polygon);
    float sum = 0.0f;
    for (size_t t = 0; t < indices.size(); t += 3) {
        std::vector<Vector3f> triangle;
        for (size_t k = 0; k < 3; ++k) {
            ASSERT_GE(indices[t + k], 0);
            ASSERT_LT(size_t(indices[t + k]), polygon.size());
            triangle.push_back(polygon[size_t(indices[t + k])]);
        }
        const float area = Area2(triangle);
        EXPECT_GE(area * total, 0.0f) << "triangle " << t / 3 << " is wound the other way";
        sum += area;
        if (area == 0.0f) continue;
        const Vector3f c = (triangle[0] + triangle[1] + triangle[2]) * (1.0f / 3.0f);
        EXPECT_TRUE(InsidePolygon(polygon, c.x, c.y)) << "triangle " << t / 3;
    }
    EXPECT_NEAR(sum, total, 1e-4f * std::fabs(total));
}

const Vector3f UP(0.0f, 0.0f, 1.0f);

TEST(PolygonTriangulator, PlanarPolygonsAreCoveredInEitherWinding) {
    const std::vector<Vector3f> polygons[] = {
        Flat({{0, 0}, {2, 0}, {3, 1.5f}, {1, 3}, {-1, 1.5f}}),                   // convex
        Flat({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}),                  // L shape
        Flat({{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}),                          // concave
        Flat({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}),                          // collinear corner
        Flat({{0, 0}, {-1, 3}, {1, 3}, {3, 1.5f}, {2, 0}}),                      // clockwise in z
        Flat({{0, 3}, {0, 0}, {1, 0}, {1, 2}, {2, 2}, {2, 0}, {3, 0}, {3, 3}}),  // U shape
    };
    for (const auto& polygon : polygons) {
        for (const Vector3f& hint : {UP, -UP}) {
            std::vector<int32_t> indices;
            LogCapture log;
            PolygonTriangulator triangulator(polygon, indices, hint);
            ASSERT_TRUE(triangulator.IsValid());
            ExpectCovers(polygon, indices);
            EXPECT_TRUE(log.Lines().empty());
        }
    }
}

TEST(PolygonTriangulator, TheLShapeGivesFourTrianglesAndEarlierOutputStays) {
    const auto polygon = Flat({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
    std::vector<int32_t> indices = {7, 8, 9};
    PolygonTriangulator triangulator(polygon, indices, UP);
    ASSERT_TRUE(triangulator.IsValid());
    ASSERT_EQ(indices.size(), 3u + 12u);
    EXPECT_EQ(indices[0], 7);
    ExpectCovers(polygon, std::vector<int32_t>(indices.begin() + 3, indices.end()));
}

TEST(PolygonTriangulator, QuadrilateralsAreSplitAtTheFirstDiagonal) {
    const std::vector<Vector3f> quads[] = {
        Flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
        Flat({{0, 0}, {2, 0}, {1, 0.5f}, {1, 2}}),  // concave at corner 2: split as well
        Flat({{0, 0}, {0, 1}, {1, 1}, {1, 0}}),
    };
    for (const auto& quad : quads) {
        std::vector<int32_t> indices;
        PolygonTriangulator triangulator(quad, indices, UP);
        EXPECT_TRUE(triangulator.IsValid());
        EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    }
}

TEST(PolygonTriangulator, APentagonClockwiseAroundItsNormalIsReversedAndMappedBack) {
    // Counterclockwise in the plane, but its reflex corner 1 turns the normal computed from
    // the first corners to (0, 0, -1): around that normal the outline runs clockwise.
    const auto polygon = Flat({{0, 0}, {2, 1}, {4, 0}, {4, 4}, {0, 4}});
    ASSERT_GT(Area2(polygon), 0.0f);
    ASSERT_EQ(PolygonTriangulator::ComputeNormal(polygon).z, -1.0f);
    std::vector<int32_t> indices;
    PolygonTriangulator triangulator(polygon, indices, UP);
    ASSERT_TRUE(triangulator.IsValid());
    // Mapped back to the given corners, and turned to the hint's side.
    ExpectCovers(polygon, indices);
    float area = 0.0f;
    const auto& points = triangulator.GetPoints();
    for (size_t i = 0; i < points.size(); ++i) {
        const Vector2f& a = points[i];
        const Vector2f& b = points[(i + 1) % points.size()];
        area += a.x * b.y - b.x * a.y;
    }
    EXPECT_GT(area, 0.0f);  // the ear clipping got a counterclockwise outline
}

TEST(PolygonTriangulator, ANonPlanarPolygonIsFlattenedAlongTheHint) {
    auto polygon = Flat({{0, 0}, {2, 0}, {3, 1.5f}, {1, 3}, {-1, 1.5f}});
    polygon[3].z = 0.01f;
    EXPECT_EQ(PolygonTriangulator::ComputeNormal(polygon).Length(), 0.0f);
    std::vector<int32_t> indices;
    PolygonTriangulator triangulator(polygon, indices, UP);
    ASSERT_TRUE(triangulator.IsValid());
    ExpectCovers(polygon, indices);
    // Without a usable hint there is no plane.
    std::vector<int32_t> none;
    EXPECT_FALSE(PolygonTriangulator(polygon, none, Vector3f(0, 0, 1e-7f)).IsValid());
}

TEST(PolygonTriangulator, DegeneratePolygonsAreRefusedWithoutALogLine) {
    const std::vector<Vector3f> cases[] = {
        Flat({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-1, -1}}),  // one line
        Flat({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}),    // one point
        Flat({{0, 0}}),
        {},
    };
    for (const auto& polygon : cases) {
        LogCapture log;
        std::vector<int32_t> indices;
        EXPECT_FALSE(PolygonTriangulator(polygon, indices, UP).IsValid());
        EXPECT_TRUE(log.Lines().empty());
    }
    EXPECT_TRUE(PolygonTriangulator::IsCollinear(cases[0]));
    EXPECT_TRUE(PolygonTriangulator::IsCollinear(cases[1]));
    EXPECT_FALSE(PolygonTriangulator::IsCollinear(Flat({{0, 0}, {1, 0}, {1, 1}})));
    EXPECT_EQ(PolygonTriangulator::ComputeNormal(Flat({{0, 0}, {1, 0}, {1, 1}})).z, 1.0f);
}

TEST(PolygonTriangulator, AFailedEarClippingIsLogged) {
    // An outline that crosses itself twice: no ear of it can be cut.
    const auto polygon = Flat({{0, 0}, {2, 2}, {4, 0}, {4, 2}, {2, 0}, {0, 2}});
    LogCapture log;
    std::vector<int32_t> indices;
    PolygonTriangulator triangulator(polygon, indices, UP);
    EXPECT_FALSE(triangulator.IsValid());
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"\tTriangulate cannot process a 6-vertex polygon!\n"});
}

// Outlines that the ear clipping refuses still give triangles of their corners, at most one
// fewer than a simple outline's, all turned one way: the way the outline's area turns around
// the hint where it has one (a crossing outline whose loops turn both ways has none).
TEST(PolygonTriangulator, OutlinesThatCrossThemselvesAreCutIntoOneWayTriangles) {
    struct Case {
        std::vector<Vector3f> outline;
        bool areaTurns;
    };
    const Case cases[] = {
        {Flat({{0, 0}, {2, 2}, {4, 0}, {4, 2}, {2, 0}, {0, 2}}), false},
        {Flat({{0, 2}, {2, 0}, {4, 2}, {4, 0}, {2, 2}, {0, 0}}), false},  // reversed
        {Flat({{-2.25f, -2.1f},
               {-1.65f, 3.45f},
               {3.5f, 2.15f},
               {-2.75f, 3.5f},
               {3.85f, 0},
               {-3.1f, 2.85f},
               {4.25f, -1.65f},
               {-3.45f, 1.85f},
               {3.45f, -2.7f},
               {-1.7f, 0.3f},
               {-5, -2.45f},
               {-5.5f, -0.8f},
               {-5, 1.85f},
               {-4.45f, -0.25f}}),
         true},
    };
    for (const Case& c : cases) {
        for (const Vector3f& hint : {UP, -UP}) {
            std::vector<int32_t> indices = {7, 8, 9};
            LogCapture log;
            PolygonTriangulator triangulator(c.outline, indices, hint);
            ASSERT_FALSE(triangulator.IsValid());
            indices.resize(3);
            triangulator.AppendCrossingTriangles(indices);
            EXPECT_EQ(indices[0], 7) << "earlier output stays";
            ASSERT_GT(indices.size(), 3u);
            ASSERT_LE(indices.size(), 3 + 3 * (c.outline.size() - 2));
            float first = 0.0f;
            for (size_t t = 3; t < indices.size(); t += 3) {
                std::vector<Vector3f> triangle;
                for (size_t k = 0; k < 3; ++k) {
                    ASSERT_GE(indices[t + k], 0);
                    ASSERT_LT(size_t(indices[t + k]), c.outline.size());
                    triangle.push_back(c.outline[size_t(indices[t + k])]);
                }
                const float area = Area2(triangle);
                if (t == 3) first = area;
                EXPECT_GT(area * first, 0.0f) << "triangle " << t / 3;
                if (c.areaTurns) EXPECT_GT(area * Area2(c.outline), 0.0f) << "triangle " << t / 3;
            }
        }
    }
    // Corners on one line find no plane and give nothing.
    std::vector<int32_t> none;
    PolygonTriangulator line(Flat({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-1, -1}}), none, UP);
    line.AppendCrossingTriangles(none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace QOR
