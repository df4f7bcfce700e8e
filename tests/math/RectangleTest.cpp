#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "math/Rectangle.h"

namespace QOR {
namespace {

TEST(RectangleTest, IntersectClipsInPlace) {
    struct Case {
        Rectangle r, o, clipped;
        bool nonEmpty;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, true},
        // Disjoint horizontally: the width goes negative and the height stays.
        {{0, 0, 10, 10}, {20, 0, 5, 30}, {20, 0, -10, 10}, false},
        // Touching edges do not overlap.
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 10}, false},
        // Overlapping columns but disjoint rows: the height is written and not positive.
        {{0, 0, 10, 10}, {2, 12, 3, 3}, {2, 12, 3, -2}, false},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, true},
    };
    for (const Case& c : cases) {
        Rectangle r = c.r;
        EXPECT_EQ(r.Intersect(c.o), c.nonEmpty);
        EXPECT_EQ(r, c.clipped) << r.x << "," << r.y << "," << r.width << "," << r.height;
        EXPECT_EQ(c.r.Intersects(c.o), c.nonEmpty);
        EXPECT_EQ(c.o.Intersects(c.r), c.nonEmpty);
    }
}

TEST(RectangleTest, UnionGrowsOrReplaces) {
    struct Case {
        Rectangle r, o, result;
    };
    const Case cases[] = {
        {{0, 0, 0, 5}, {3, 3, 2, 2}, {3, 3, 2, 2}},      // zero width: replaced
        {{0, 0, 4, 4}, {10, 10, 0, 0}, {0, 0, 10, 10}},  // empty o still pulls the corner
        {{0, 0, 4, 4}, {-2, 1, 3, 10}, {-2, 0, 6, 11}},
        {{0, 0, -4, 4}, {1, 1, 1, 1}, {0, 0, 2, 4}},  // negative width is not "zero"
    };
    for (const Case& c : cases) {
        Rectangle r = c.r;
        r.Union(c.o);
        EXPECT_EQ(r, c.result) << r.x << "," << r.y << "," << r.width << "," << r.height;
    }
}

TEST(RectangleTest, ContainmentAndPoints) {
    const Rectangle r(0, 0, 10, 10);
    EXPECT_TRUE(r.Contains(r));
    EXPECT_TRUE(r.Contains({2, 2, 8, 8}));
    EXPECT_FALSE(r.Contains({2, 2, 9, 8}));
    EXPECT_FALSE(r.Contains({-1, 0, 2, 2}));

    const Rectangle s(5, 5, 3, 3);
    EXPECT_TRUE(s.ContainsPoint(7, 7));
    EXPECT_TRUE(s.ContainsPoint(5, 5));
    EXPECT_FALSE(s.ContainsPoint(8, 7));
    EXPECT_FALSE(s.ContainsPoint(7, 4));
}

TEST(RectangleTest, SizeCenterEmptinessAndMoves) {
    int32_t cx = 0, cy = 0;
    Rectangle(0, 0, -3, 5).Center(cx, cy);
    EXPECT_EQ(cx, -1);
    EXPECT_EQ(cy, 2);
    Rectangle(1, 1, 3, 3).Center(cx, cy);
    EXPECT_EQ(cx, 2);
    EXPECT_EQ(cy, 2);

    EXPECT_TRUE(Rectangle(-1, 0, 10, 10).IsEmpty());
    EXPECT_TRUE(Rectangle(0, 0, 0, 10).IsEmpty());
    EXPECT_FALSE(Rectangle(0, 0, 1, 1).IsEmpty());

    EXPECT_TRUE(Rectangle(0, 0, 2, 8).SameSize({5, 5, 2, 8}));
    EXPECT_FALSE(Rectangle(0, 0, 2, 8).SameSize({0, 0, 8, 2}));
    EXPECT_TRUE(Rectangle(0, 0, 1, 1).IsSizeSmaller({0, 0, 2, 2}));
    EXPECT_FALSE(Rectangle(0, 0, 1, 3).IsSizeSmaller({0, 0, 2, 2}));
    EXPECT_TRUE(Rectangle(0, 0, 1, 3).IsAreaSmaller({0, 0, 2, 2}));
    EXPECT_FALSE(Rectangle(0, 0, 2, 8).IsAreaSmaller({0, 0, 4, 4}));

    Rectangle r(10, 10, 20, 20);
    r.Inset(2, 3);
    EXPECT_EQ(r, Rectangle(12, 13, 16, 14));
    r.Inset(-2, -3);
    EXPECT_EQ(r, Rectangle(10, 10, 20, 20));
    r.Offset(-10, 5);
    EXPECT_EQ(r, Rectangle(0, 15, 20, 20));
}

TEST(RectangleTest, EdgeArithmeticWrapsWithoutUndefinedBehaviour) {
    // The right edge INT32_MAX - 1 + 10 wraps negative, so nothing lies inside.
    const Rectangle far(INT32_MAX - 1, 0, 10, 10);
    EXPECT_FALSE(far.ContainsPoint(INT32_MAX, 5));
    EXPECT_EQ(Rectangle(0, 0, 65536, 65536).Area(), 0);
    EXPECT_EQ(Rectangle(0, 0, INT32_MAX, 2).Area(), -2);
    Rectangle r(INT32_MAX, INT32_MIN, 1, 1);
    r.Offset(1, -1);
    EXPECT_EQ(r.x, INT32_MIN);
    EXPECT_EQ(r.y, INT32_MAX);
    // 2 * INT32_MAX wraps to -2: the edges move by INT32_MAX and the extents grow by 2.
    r.Inset(INT32_MAX, INT32_MAX);
    EXPECT_EQ(r, Rectangle(-1, -2, 3, 3));
    // The right and bottom edges 2 and 1 against INT32_MIN + INT32_MAX = -1; the extents wrap.
    r.Union(Rectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    EXPECT_EQ(r, Rectangle(INT32_MIN, INT32_MIN, INT32_MIN + 2, INT32_MIN + 1));
    // Both right edges wrap negative (-1 and -2); -2 - INT32_MAX wraps to INT32_MAX, so the clip
    // reports a non-empty rectangle.
    Rectangle clip(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_TRUE(clip.Intersect(Rectangle(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX)));
    EXPECT_EQ(clip, Rectangle(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX));
}

}  // namespace
}  // namespace QOR
