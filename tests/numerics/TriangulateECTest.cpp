// Ear clipping: exact results on small fixtures, rejection of bad input, and on random
// simple polygons (star-shaped, with collinear, nearly collinear and repeated vertices) the
// properties of a triangulation checked by an exact integer oracle: n - 2 triangles over
// the input's indices, each counterclockwise, not overlapping, with areas that add up to
// the polygon's area exactly.
#include "numerics/PlanarQuery.h"
#include "numerics/TriangulateEC.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace QOR {
namespace {

using i128 = __int128;
using Triangles = std::vector<std::int32_t>;

struct Point {
    std::int64_t x, y;
};

i128 Orient(const Point& a, const Point& b, const Point& c) {
    return i128(b.x - a.x) * (c.y - a.y) - i128(c.x - a.x) * (b.y - a.y);
}

std::vector<Vector2f> ToFloats(const std::vector<Point>& points) {
    std::vector<Vector2f> out;
    for (const Point& p : points)
        out.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    return out;
}

struct Kind {
    const char* name;
    int kind;
    float uncertainty;
};

const Kind INT64{"int64", PlanarQuery::PQ_INT64, 0};
const Kind INTEGER{"integer", PlanarQuery::PQ_INTEGER, 0};
const Kind RATIONAL{"rational", PlanarQuery::PQ_RATIONAL, 0};
const Kind FLOAT{"float", PlanarQuery::PQ_FLOAT, 0};
const Kind FILTERED{"filtered", PlanarQuery::PQ_FILTERED, 0.001f};
const Kind FILTERED_EXACT{"filtered u=1", PlanarQuery::PQ_FILTERED, 1.0f};
const Kind ALL_KINDS[] = {INT64, INTEGER, RATIONAL, FLOAT, FILTERED, FILTERED_EXACT};

// Empty when the triples form a triangulation of the polygon; otherwise what is wrong.
std::string CheckTriangulation(const std::vector<Point>& polygon, const Triangles& triangles) {
    const int n = static_cast<int>(polygon.size());
    if (triangles.size() != static_cast<size_t>(3 * (n - 2)))
        return "expected " + std::to_string(n - 2) + " triangles, got " +
               std::to_string(triangles.size() / 3.0);
    std::vector<bool> used(static_cast<size_t>(n), false);
    for (std::int32_t index : triangles) {
        if (index < 0 || index >= n)
            return "index " + std::to_string(index) + " is not an input index";
        used[index] = true;
    }
    if (std::find(used.begin(), used.end(), false) != used.end())
        return "a vertex is in no triangle";

    i128 polygonArea = 0;  // twice the area
    for (int i = 0; i < n; ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % n];
        polygonArea += i128(a.x) * b.y - i128(b.x) * a.y;
    }
    i128 sum = 0;
    std::vector<std::array<Point, 3>> solid;
    for (size_t t = 0; t < triangles.size(); t += 3) {
        const std::array<Point, 3> tri = {polygon[triangles[t]], polygon[triangles[t + 1]],
                                          polygon[triangles[t + 2]]};
        const i128 area = Orient(tri[0], tri[1], tri[2]);
        if (area < 0) return "triangle " + std::to_string(t / 3) + " is clockwise";
        sum += area;
        if (area > 0) solid.push_back(tri);
    }
    if (sum != polygonArea) return "the triangle areas do not add up to the polygon's area";

    // Interiors of two counterclockwise triangles are disjoint exactly when the other one
    // lies on the closed outer side of one of their edges.
    auto separated = [](const std::array<Point, 3>& s, const std::array<Point, 3>& t) {
        for (int e = 0; e < 3; ++e) {
            const Point& u = s[e];
            const Point& v = s[(e + 1) % 3];
            if (Orient(u, v, t[0]) <= 0 && Orient(u, v, t[1]) <= 0 && Orient(u, v, t[2]) <= 0)
                return true;
        }
        return false;
    };
    for (size_t i = 0; i < solid.size(); ++i)
        for (size_t j = i + 1; j < solid.size(); ++j)
            if (!separated(solid[i], solid[j]) && !separated(solid[j], solid[i]))
                return "triangles overlap";
    return "";
}

// A random polygon that is star-shaped around the centre of [0, size]^2: lattice points in
// the inscribed disc, strictly ordered by angle around the centre (which makes the ring
// simple and counterclockwise), always including (0, size/2) and (size, size/2) so that the
// x extent is exactly size. Options add points on or within a unit of an edge and repeat
// vertices. Empty when the draw left an angular gap of half a turn or more.
struct StarOptions {
    int points;
    std::int64_t size;
    bool nearCollinear;
    bool repeats;
};

std::vector<Point> RandomStar(std::mt19937_64& rng, const StarOptions& o) {
    const Point c{o.size / 2, o.size / 2};
    const i128 radius2 = i128(o.size / 2) * (o.size / 2);
    auto rel = [&c](const Point& p) { return Point{p.x - c.x, p.y - c.y}; };
    auto cross = [](const Point& a, const Point& b) { return i128(a.x) * b.y - i128(a.y) * b.x; };
    auto half = [](const Point& v) { return v.y < 0 || (v.y == 0 && v.x < 0) ? 1 : 0; };

    std::vector<Point> points = {{o.size, o.size / 2}, {0, o.size / 2}};
    std::uniform_int_distribution<std::int64_t> coordinate(0, o.size);
    while (static_cast<int>(points.size()) < o.points) {
        const Point p{coordinate(rng), coordinate(rng)};
        const Point v = rel(p);
        if ((v.x == 0 && v.y == 0) || i128(v.x) * v.x + i128(v.y) * v.y > radius2) continue;
        points.push_back(p);
    }
    std::sort(points.begin(), points.end(), [&](const Point& a, const Point& b) {
        const Point u = rel(a), v = rel(b);
        if (half(u) != half(v)) return half(u) < half(v);
        return cross(u, v) > 0;
    });
    // One point per direction from the centre.
    std::vector<Point> ring;
    for (const Point& p : points) {
        if (!ring.empty() && cross(rel(ring.back()), rel(p)) == 0 &&
            half(rel(ring.back())) == half(rel(p))) {
            const Point& q = ring.back();
            if (std::max(std::abs(rel(p).x), std::abs(rel(p).y)) >
                std::max(std::abs(rel(q).x), std::abs(rel(q).y)))
                ring.back() = p;
            continue;
        }
        ring.push_back(p);
    }
    const int n = static_cast<int>(ring.size());
    for (int i = 0; i < n; ++i)
        if (cross(rel(ring[i]), rel(ring[(i + 1) % n])) <= 0) return {};

    if (o.nearCollinear) {
        std::vector<Point> refined;
        std::uniform_real_distribution<double> along(0.05, 0.95);
        for (int i = 0; i < n; ++i) {
            const Point& a = ring[i];
            const Point& b = ring[(i + 1) % n];
            refined.push_back(a);
            for (int k = static_cast<int>(rng() % 3); k > 0; --k) {
                const double t = along(rng);
                const std::int64_t offset = static_cast<std::int64_t>(rng() % 3) - 1;
                const Point m{a.x + std::llround(t * static_cast<double>(b.x - a.x)) + offset,
                              a.y + std::llround(t * static_cast<double>(b.y - a.y))};
                // Keep the strict angular order, and with it a simple ring.
                const Point& last = refined.back();
                if (m.x < 0 || m.x > o.size || m.y < 0 || m.y > o.size ||
                    cross(rel(last), rel(m)) <= 0 || cross(rel(m), rel(b)) <= 0)
                    continue;
                refined.push_back(m);
            }
        }
        ring = refined;
    }
    if (o.repeats) {
        std::vector<Point> repeated;
        for (const Point& p : ring) {
            repeated.push_back(p);
            if (rng() % 8 == 0) repeated.push_back(p);
        }
        ring = repeated;
    }
    return ring;
}

std::vector<Point> NextStar(std::mt19937_64& rng, const StarOptions& options) {
    for (;;) {
        std::vector<Point> star = RandomStar(rng, options);
        if (!star.empty()) return star;
    }
}

std::string Describe(const std::vector<Point>& polygon) {
    std::string text = std::to_string(polygon.size()) + " vertices:";
    for (const Point& p : polygon)
        text += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return text;
}

class TriangulateECTest : public ::testing::Test {
protected:
    // The messages logged during the test.
    static std::vector<std::string>& Log() { return QOR::Test::LogCapture::Entries(); }

private:
    QOR::Test::LogCapture m_log;
};

TEST_F(TriangulateECTest, SmallPolygonsGiveTheirKnownTriangles) {
    struct Case {
        const char* what;
        std::vector<Point> polygon;
        bool valid;
        Triangles expected;
    };
    const Case cases[] = {
        {"convex square: a fan from vertex 0",
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
         true,
         {0, 1, 2, 0, 2, 3}},
        {"triangle", {{0, 0}, {4, 1}, {1, 3}}, true, {0, 1, 2}},
        {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, false, {}},
        {"vertex in the middle of an edge",
         {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}},
         true,
         {4, 0, 1, 4, 1, 2, 4, 2, 3}},
        {"L-shaped hexagon",
         {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}},
         true,
         {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}},
        {"collinear points", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false, {}},
    };
    for (const Case& c : cases) {
        for (const Kind& kind : ALL_KINDS) {
            Triangles triangles;
            const TriangulateEC triangulation(ToFloats(c.polygon), kind.kind, kind.uncertainty,
                                              triangles);
            EXPECT_EQ(triangulation.IsValid(), c.valid) << c.what << ", " << kind.name;
            EXPECT_EQ(triangles, c.expected) << c.what << ", " << kind.name;
        }
    }
    EXPECT_TRUE(Log().empty());
}

TEST_F(TriangulateECTest, DegenerateRingsAreTriangulated) {
    struct Case {
        const char* what;
        std::vector<Point> polygon;
    };
    const Case cases[] = {
        // The ring visits (2, 2) twice: the second visit is a reflex vertex at the corner of
        // the ears next to the first and must not block them.
        {"two squares touching at a corner",
         {{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}},
        // A repeated vertex is collinear with its neighbours; judged that way, two repeated
        // corners could never be clipped.
        {"square with two repeated corners", {{0, 0}, {0, 0}, {2, 0}, {2, 2}, {2, 2}, {0, 2}}},
        {"L with a repeated reflex corner",
         {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 2}, {0, 2}}},
        {"collinear run along an edge", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 3}, {2, 3}, {0, 3}}},
    };
    for (const Case& c : cases) {
        for (const Kind& kind : ALL_KINDS) {
            Triangles triangles;
            const TriangulateEC triangulation(ToFloats(c.polygon), kind.kind, kind.uncertainty,
                                              triangles);
            EXPECT_TRUE(triangulation.IsValid()) << c.what << ", " << kind.name;
            EXPECT_EQ(CheckTriangulation(c.polygon, triangles), "") << c.what << ", " << kind.name;
        }
    }
}

TEST_F(TriangulateECTest, BadInputGivesNoTriangles) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<Vector2f> positions;
        int kind;
        const char* logged;  // null: nothing logged
    };
    const Case cases[] = {
        {"no positions", {}, PlanarQuery::PQ_RATIONAL, nullptr},
        {"one position", {{1, 1}}, PlanarQuery::PQ_FLOAT, nullptr},
        {"two positions", {{0, 0}, {1, 1}}, PlanarQuery::PQ_FILTERED, nullptr},
        {"kind below the range", {{0, 0}, {1, 0}, {0, 1}}, -1, "unknown planar query kind -1"},
        {"kind above the range", {{0, 0}, {1, 0}, {0, 1}}, 5, "unknown planar query kind 5"},
        {"coincident positions, 64-bit",
         {{3, 3}, {3, 3}, {3, 3}},
         PlanarQuery::PQ_INT64,
         "no finite extent"},
        {"coincident positions, integer",
         {{3, 3}, {3, 3}, {3, 3}, {3, 3}},
         PlanarQuery::PQ_INTEGER,
         "no finite extent"},
        {"infinite extent",
         {{0, 0}, {INFINITY, 0}, {0, 1}},
         PlanarQuery::PQ_INTEGER,
         "no finite extent"},
        {"extent too small to scale",
         {{0, 0}, {1e-38f, 0}, {0, 1e-38f}},
         PlanarQuery::PQ_INT64,
         "no finite extent"},
        {"NaN position, integer",
         {{0, 0}, {1, 0}, {nan, 1}, {0, 1}},
         PlanarQuery::PQ_INTEGER,
         "could not be decided"},
        {"NaN position, rational",
         {{0, 0}, {1, 0}, {nan, 1}, {0, 1}},
         PlanarQuery::PQ_RATIONAL,
         "could not be decided"},
    };
    for (const Case& c : cases) {
        Log().clear();
        Triangles triangles = {7, 8, 9};
        const TriangulateEC triangulation(c.positions, c.kind, 0.001f, triangles);
        EXPECT_FALSE(triangulation.IsValid()) << c.what;
        EXPECT_EQ(triangles, (Triangles{7, 8, 9})) << c.what;
        if (c.logged == nullptr) {
            EXPECT_TRUE(Log().empty()) << c.what;
        } else {
            ASSERT_EQ(Log().size(), 1u) << c.what;
            EXPECT_NE(Log()[0].find(c.logged), std::string::npos) << c.what << ": " << Log()[0];
        }
    }
}

TEST_F(TriangulateECTest, ResultsAreAppendedToTheCallersArray) {
    Triangles triangles = {5, 5, 5};
    const TriangulateEC triangulation({{0, 0}, {1, 0}, {0, 1}}, PlanarQuery::PQ_FLOAT, 0,
                                      triangles);
    EXPECT_TRUE(triangulation.IsValid());
    EXPECT_EQ(triangles, (Triangles{5, 5, 5, 0, 1, 2}));
}

TEST_F(TriangulateECTest, ArithmeticBeyondItsRangeFailsLoudly) {
    // Coordinates that span the whole float range at once: exact line values need more
    // than 512 bits. The triangulation must fail and say why, not guess.
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<Vector2f> positions = {
        {tiny, FLT_MAX}, {-FLT_MAX, tiny}, {FLT_MAX, tiny}, {FLT_MAX, FLT_MAX}};
    Triangles triangles;
    const TriangulateEC triangulation(positions, PlanarQuery::PQ_RATIONAL, 0, triangles);
    EXPECT_FALSE(triangulation.IsValid());
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("could not be decided in the arithmetic of query kind 2"),
              std::string::npos)
        << Log()[0];
}

// On a lattice of size 1024 every kind computes exactly (floats included, and the integer
// kinds scale by a power of two), so all of them must triangulate, and identically.
TEST_F(TriangulateECTest, RandomStarPolygonsOnASmallLatticeInEveryKind) {
    std::mt19937_64 rng(2024);
    for (int n = 0; n < 60; ++n) {
        const StarOptions options{4 + static_cast<int>(rng() % 40), 1024, n % 3 != 0, n % 2 == 0};
        const std::vector<Point> polygon = NextStar(rng, options);
        Triangles reference;
        for (const Kind& kind : ALL_KINDS) {
            Triangles triangles;
            const TriangulateEC triangulation(ToFloats(polygon), kind.kind, kind.uncertainty,
                                              triangles);
            ASSERT_TRUE(triangulation.IsValid()) << kind.name << ", " << Describe(polygon);
            ASSERT_EQ(CheckTriangulation(polygon, triangles), "")
                << "polygon " << n << ", " << kind.name;
            if (reference.empty()) reference = triangles;
            ASSERT_EQ(triangles, reference) << "polygon " << n << ", " << kind.name;
        }
    }
    EXPECT_TRUE(Log().empty());
}

// On a lattice of size 2^22 single precision misjudges points within a unit of a long
// edge; the exact kinds must still produce a true triangulation.
TEST_F(TriangulateECTest, RandomStarPolygonsWithNearlyCollinearVerticesInExactKinds) {
    std::mt19937_64 rng(99);
    for (int n = 0; n < 16; ++n) {
        const StarOptions options{8 + static_cast<int>(rng() % 80), 1 << 22, true, n % 2 == 1};
        const std::vector<Point> polygon = NextStar(rng, options);
        for (const Kind& kind : {INTEGER, RATIONAL, FILTERED, FILTERED_EXACT}) {
            Triangles triangles;
            const TriangulateEC triangulation(ToFloats(polygon), kind.kind, kind.uncertainty,
                                              triangles);
            ASSERT_TRUE(triangulation.IsValid()) << kind.name << ", " << Describe(polygon);
            ASSERT_EQ(CheckTriangulation(polygon, triangles), "")
                << "polygon " << n << ", " << kind.name;
        }
    }
    EXPECT_TRUE(Log().empty());
}

TEST_F(TriangulateECTest, ClockwisePolygonsAreRejected) {
    std::mt19937_64 rng(7);
    for (int n = 0; n < 40; ++n) {
        const StarOptions options{4 + static_cast<int>(rng() % 30), 1024, n % 2 == 0, n % 4 == 1};
        std::vector<Point> polygon = NextStar(rng, options);
        std::reverse(polygon.begin(), polygon.end());
        for (const Kind& kind : ALL_KINDS) {
            Triangles triangles;
            const TriangulateEC triangulation(ToFloats(polygon), kind.kind, kind.uncertainty,
                                              triangles);
            ASSERT_FALSE(triangulation.IsValid()) << "polygon " << n << ", " << kind.name;
        }
    }
}

}  // namespace
}  // namespace QOR
