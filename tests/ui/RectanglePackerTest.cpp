// The rectangle packer: the sheet estimate, the common steps of packing, each strategy's
// own rules, and a property check over random sets: no two cells overlap and every cell lies
// inside the reported sheet.
#include <gtest/gtest.h>

#include <algorithm>

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/StyleTestSupport.h"
#include "ui/FaceCatalog.h"
#include "ui/RectanglePacker.h"
#include "ui/StyleFace.h"

namespace QOR {
namespace {

constexpr int32_t STRATEGIES[] = {PACK_GUILLOTINE, PACK_SPLIT_TREE, PACK_CORNER_POINTS};

// The padded cell of a packed rectangle.
Rectangle Cell(const PackingRectangle& r) {
    return Rectangle(int32_t(r.x), int32_t(r.y), int32_t(r.width) + 2, int32_t(r.height) + 2);
}

void ExpectDisjointInside(const std::deque<PackingRectangle>& packed, int32_t width,
                          int32_t height) {
    std::vector<Rectangle> cells;
    for (const PackingRectangle& r : packed) cells.push_back(Cell(r));
    const Rectangle sheet(0, 0, width, height);
    for (size_t i = 0; i < cells.size(); ++i) {
        ASSERT_TRUE(sheet.Contains(cells[i])) << "cell " << i << " leaves the sheet";
        for (size_t j = i + 1; j < cells.size(); ++j)
            ASSERT_FALSE(cells[i].Intersects(cells[j])) << "cells " << i << " and " << j;
    }
}

// The sheet's growth between tries: both sides doubled when square, else the shorter one.
void GrowAsThePackerDoes(int32_t& w, int32_t& h) {
    if (w == h) {
        w *= 2;
        h *= 2;
    } else if (w < h) {
        w *= 2;
    } else {
        h *= 2;
    }
}

TEST(RectanglePacker, EstimatesTheSheetFromTheArea) {
    struct Row {
        int64_t area;
        int32_t largestWidth, largestHeight, width, height;
    };
    const Row rows[] = {
        {1000, 20, 10, 62, 30},                   // 31 x 15, then 31 x 30, then 62 x 30
        {0, 0, 0, 0, 0},        {1, 0, 0, 1, 1},  // a height of 0 doubles to 1, not to 0 forever
        {100, 50, 3, 52, 10},                     // too narrow for the widest: largest + 2
        {100, 3, 40, 10, 42},
    };
    for (const Row& row : rows) {
        int32_t width = -1, height = -1;
        EstimateSheetSize(row.area, row.largestWidth, row.largestHeight, width, height);
        EXPECT_EQ(width, row.width) << row.area;
        EXPECT_EQ(height, row.height) << row.area;
    }
}

TEST(RectanglePacker, PacksEmptySingleAndTruncatedSequences) {
    for (int32_t strategy : STRATEGIES) {
        SCOPED_TRACE(strategy);
        std::deque<PackingRectangle> none;
        int32_t width = -1, height = -1;
        ASSERT_TRUE(PackRectangles(none, width, height, strategy));
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);

        std::deque<PackingRectangle> one{{5.0f, 5.0f, 10.7f, 10.2f}};
        ASSERT_TRUE(PackRectangles(one, width, height, strategy));
        EXPECT_EQ(one[0].x, 0.0f);
        EXPECT_EQ(one[0].y, 0.0f);
        EXPECT_EQ(one[0].width, 10.0f) << "sizes come back truncated";
        EXPECT_EQ(one[0].height, 10.0f);
        EXPECT_EQ(width, 12);
        EXPECT_EQ(height, 12);

        // Sizes that are no numbers, negative or huge are packed as 0 and 2^24.
        std::deque<PackingRectangle> odd{{0, 0, -4.0f, 3.0f}, {0, 0, NAN, 2.0f}, {0, 0, 1e30f, 1}};
        ASSERT_TRUE(PackRectangles(odd, width, height, strategy));
        EXPECT_EQ(odd[0].width, 0.0f);
        EXPECT_EQ(odd[1].width, 0.0f);
        EXPECT_EQ(odd[2].width, float(1 << 24));
    }
}

TEST(RectanglePacker, RefusesAnUnknownStrategyWithTheEstimate) {
    std::deque<PackingRectangle> rects{{7, 8, 30, 10}, {9, 9, 10, 10}};
    int32_t width = 0, height = 0;
    EXPECT_FALSE(PackRectangles(rects, width, height, 3));
    EXPECT_EQ(rects[0].x, 7.0f) << "untouched";
    EXPECT_EQ(rects[1].y, 9.0f);
    int32_t w, h;
    EstimateSheetSize(400, 30, 10, w, h);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
}

// A rectangle wider than the largest sheet (2^30 a side): every strategy gives up instead of
// growing the sheet for ever.
TEST(RectanglePacker, RectanglesThatNoSheetHoldsAreRefused) {
    using Driver = bool (*)(PackSequence&, int32_t, int32_t);
    for (Driver driver : {&PackGuillotine, &PackSplitTree, &PackCornerPoints}) {
        Rectangle wide(0, 0, (1 << 30) + 1, 8), small(0, 0, 3, 3);
        PackSequence sequence{&small, &wide};
        EXPECT_FALSE(driver(sequence, 64, 64));
    }
}

TEST(RectanglePacker, DriversSortByTheLongerSide) {
    using Driver = bool (*)(PackSequence&, int32_t, int32_t);
    for (Driver driver : {&PackGuillotine, &PackSplitTree, &PackCornerPoints}) {
        Rectangle square(0, 0, 30, 30), tall(0, 0, 5, 40), small(0, 0, 3, 3);
        PackSequence sequence{&square, &small, &tall};
        EXPECT_TRUE(driver(sequence, 64, 64));
        ASSERT_EQ(sequence.size(), 3u);
        EXPECT_EQ(sequence[0], &tall);
        EXPECT_EQ(sequence[1], &square);
        EXPECT_EQ(sequence[2], &small);
    }
}

// Rectangles of equal longer side stay in the order the sort has always given them (it is
// not a stable one): a different order would place them elsewhere in atlases and charts.
TEST(RectanglePacker, DriversOrderEqualSidesAsTheySortedBefore) {
    using Driver = bool (*)(PackSequence&, int32_t, int32_t);
    std::mt19937 random(11);
    std::vector<Rectangle> cells;
    for (int i = 0; i < 500; ++i)
        cells.emplace_back(0, 0, 1 + int32_t(random() % 12), 1 + int32_t(random() % 12));
    PackSequence expected;
    for (Rectangle& cell : cells) expected.push_back(&cell);
    const PackSequence given = expected;
    std::sort(expected.begin(), expected.end(), [](const Rectangle* a, const Rectangle* b) {
        return std::max(a->width, a->height) > std::max(b->width, b->height);
    });
    for (Driver driver : {&PackGuillotine, &PackSplitTree, &PackCornerPoints}) {
        PackSequence sequence = given;
        EXPECT_TRUE(driver(sequence, 512, 512));
        EXPECT_EQ(sequence, expected);
    }
}

TEST(RectanglePacker, CornerPointsKeepPowerOfTwoBinsAndMeasureTightly) {
    CornerPacker packer;
    Rectangle a(0, 0, 12, 12), b(0, 0, 7, 30), c(0, 0, 40, 5);
    for (Rectangle* r : {&a, &b, &c}) {
        ASSERT_TRUE(packer.Place(*r, 1024, 1024));
        EXPECT_EQ(packer.GetWidth() & (packer.GetWidth() - 1), 0);
        EXPECT_EQ(packer.GetHeight() & (packer.GetHeight() - 1), 0);
    }
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    // Candidates stay ordered by x + y.
    const auto& points = packer.GetCandidates();
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_LE(points[i - 1].x + points[i - 1].y, points[i].x + points[i].y);
    // A cell larger than the limits fails and leaves the bin as it was.
    const int32_t w = packer.GetWidth(), h = packer.GetHeight();
    Rectangle huge(0, 0, 3000, 3000);
    EXPECT_FALSE(packer.Place(huge, 64, 64));
    EXPECT_EQ(packer.GetWidth(), w);
    EXPECT_EQ(packer.GetHeight(), h);
    Rectangle empty(0, 0, 0, 9);
    EXPECT_TRUE(packer.Place(empty, 1, 1)) << "a cell without width counts as placed";
}

// The corner-point placement step by step, as plainly as it can be said: every fit test
// scans every placed cell, slides move one unit at a time.
struct PlainCornerPacker {
    int32_t width = 1, height = 1;
    std::vector<Rectangle> placed;
    std::vector<CornerPacker::Point> candidates{{0, 0}};

    bool Fits(const Rectangle& q) const {
        if (q.x < 0 || q.y < 0 || q.x + q.width > width || q.y + q.height > height) return false;
        for (const Rectangle& cell : placed) {
            if (cell.Intersects(q)) return false;
        }
        return true;
    }
    void Add(CornerPacker::Point p) {
        auto at = candidates.begin();
        while (at != candidates.end() && at->x + at->y <= p.x + p.y) ++at;
        candidates.insert(at, p);
    }
    bool TryPlace(Rectangle& r) {
        for (auto at = candidates.begin(); at != candidates.end(); ++at) {
            if (!Fits(Rectangle(at->x, at->y, r.width, r.height))) continue;
            r.x = at->x;
            r.y = at->y;
            candidates.erase(at);
            int left = 0, up = 0;
            while (r.x - left - 1 >= 0 && Fits(Rectangle(r.x - left - 1, r.y, r.width, r.height)))
                ++left;
            while (r.y - up - 1 >= 0 && Fits(Rectangle(r.x, r.y - up - 1, r.width, r.height))) ++up;
            if (up > left)
                r.y -= up;
            else
                r.x -= left;
            placed.push_back(r);
            Add({r.x, r.y + r.height});
            Add({r.x + r.width, r.y});
            return true;
        }
        return false;
    }
};

// Points of few sums, many alike, fill several blocks of candidates, so that points go in at
// every index of a block; far points (a coordinate beyond 2^30) then order them as well. The
// candidates must lie as the plain list puts them: by x + y, equal sums in insertion order.
TEST(RectanglePacker, CornerPointsKeepCandidatesOrderedBySumAndArrival) {
    std::mt19937 random(11);
    for (const bool far : {false, true}) {
        CornerPacker packer;
        PlainCornerPacker plain;
        for (int i = 0; i < 700; ++i) {
            CornerPacker::Point p{int32_t(random() % 24), int32_t(random() % 24)};
            if (far && i % 5 == 0) {
                const auto k = int32_t(random() % 4);
                p = {(1 << 30) + k, (1 << 30) - 4 - int32_t(random() % 4)};  // sums below 2^31
            }
            packer.AddCandidate(p);
            plain.Add(p);
        }
        const std::vector<CornerPacker::Point> points = packer.GetCandidates();
        ASSERT_EQ(points.size(), plain.candidates.size());
        for (size_t i = 0; i < points.size(); ++i) {
            ASSERT_EQ(points[i].x, plain.candidates[i].x) << i << (far ? " with far points" : "");
            ASSERT_EQ(points[i].y, plain.candidates[i].y) << i << (far ? " with far points" : "");
        }
    }
}

// For each cell, the least width and the least height of it and every cell after it.
std::vector<CornerPacker::Point> SmallestFrom(const std::vector<Rectangle>& cells) {
    std::vector<CornerPacker::Point> smallest(cells.size());
    CornerPacker::Point least{INT32_MAX, INT32_MAX};
    for (size_t i = cells.size(); i-- > 0;) {
        least = {std::min(least.x, cells[i].width), std::min(least.y, cells[i].height)};
        smallest[i] = least;
    }
    return smallest;
}

TEST(RectanglePacker, CornerPointsPlaceAsTheStepByStepWalkDoes) {
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
        CornerPacker packer;
        packer.SetSummarizedBlocks(0);
        PlainCornerPacker plain;
        packer.Reset(256, 256);
        plain.width = plain.height = 256;
        for (int i = 0; i < 300; ++i) {
            const int32_t w = 3 + int32_t(random() % (round < 3 ? 20 : 60));
            const int32_t h = 3 + int32_t(random() % 20);
            Rectangle a(0, 0, w, h), b(0, 0, w, h);
            const bool placed = packer.TryPlace(a);
            ASSERT_EQ(placed, plain.TryPlace(b)) << i;
            if (!placed) break;
            ASSERT_EQ(a, b) << "rectangle " << i << " of round " << round;
        }
    }
}

// Cells with a side beyond 32,766 units among small ones: what the packer remembers of the
// cells refused at a point must not refuse such a cell where it fits.
TEST(RectanglePacker, CornerPointsPlaceCellsOfVeryLongSidesAsTheWalkDoes) {
    std::mt19937 random(32767);
    CornerPacker packer;
    packer.SetSummarizedBlocks(0);
    PlainCornerPacker plain;
    packer.Reset(1 << 17, 1 << 17);
    plain.width = plain.height = 1 << 17;
    const auto side = [&] {
        const int32_t small = 3 + int32_t(random() % 40);
        return random() % 3 == 0 ? 32760 + small : small;
    };
    for (int i = 0; i < 40; ++i) {
        const int32_t w = side();
        const int32_t h = side();
        Rectangle a(0, 0, w, h), b(0, 0, w, h);
        const bool placed = packer.TryPlace(a);
        ASSERT_EQ(placed, plain.TryPlace(b)) << i;
        if (!placed) break;
        ASSERT_EQ(a, b) << "rectangle " << i;
    }
}

// Told the smallest cell still to come, the packer drops the points where no later cell can
// go; a longest-first sequence, as the driver gives it, must still place as the plain walk.
TEST(RectanglePacker, CornerPointsDropOnlyPointsNoLaterCellTakes) {
    std::mt19937 random(23);
    for (int round = 0; round < 4; ++round) {
        std::vector<Rectangle> cells;
        for (int i = 0; i < 400; ++i) {
            const int32_t w = 3 + int32_t(random() % (round % 2 ? 50 : 12));
            const int32_t h = 3 + int32_t(random() % (round < 2 ? 12 : 50));
            cells.emplace_back(0, 0, w, h);
        }
        std::stable_sort(cells.begin(), cells.end(), [](const Rectangle& a, const Rectangle& b) {
            return std::max(a.width, a.height) > std::max(b.width, b.height);
        });
        const std::vector<CornerPacker::Point> smallest = SmallestFrom(cells);
        CornerPacker packer;
        packer.SetSummarizedBlocks(0);
        PlainCornerPacker plain;
        packer.Reset(320, 320);
        plain.width = plain.height = 320;
        for (size_t i = 0; i < cells.size(); ++i) {
            Rectangle a = cells[i], b = cells[i];
            packer.SetSmallestCell(smallest[i].x, smallest[i].y);
            const bool placed = packer.TryPlace(a);
            ASSERT_EQ(placed, plain.TryPlace(b)) << i;
            if (!placed) break;
            ASSERT_EQ(a, b) << "rectangle " << i << " of round " << round;
        }
    }
}

// Places the cells one by one from a side by side bin that grows whenever a cell finds no
// place (up to 4096 a side), told the smallest cell still to come when asked: each place
// must be the one the plain walk finds, and a cell is refused exactly when the plain walk
// refuses it. Gives how often the bin grew.
int ExpectPlacesAsTheWalkWhileTheBinGrows(const std::vector<Rectangle>& cells, int32_t side,
                                          bool toldSmallest) {
    const std::vector<CornerPacker::Point> smallest = SmallestFrom(cells);
    CornerPacker packer;
    packer.SetSummarizedBlocks(0);
    PlainCornerPacker plain;
    packer.Reset(side, side);
    int grown = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (toldSmallest) packer.SetSmallestCell(smallest[i].x, smallest[i].y);
        const int32_t width = packer.GetWidth(), height = packer.GetHeight();
        Rectangle a = cells[i], b = cells[i];
        EXPECT_TRUE(packer.Place(a, 1 << 12, 1 << 12)) << "rectangle " << i;
        plain.width = width;
        plain.height = height;
        if (packer.GetWidth() != width || packer.GetHeight() != height) {
            Rectangle c = cells[i];
            EXPECT_FALSE(plain.TryPlace(c)) << "rectangle " << i;
            ++grown;
        }
        plain.width = packer.GetWidth();
        plain.height = packer.GetHeight();
        EXPECT_TRUE(plain.TryPlace(b)) << "rectangle " << i;
        EXPECT_EQ(a, b) << "rectangle " << i;
        if (a != b) break;
    }
    return grown;
}

// Hundreds of candidates (so that they fill, split and join their blocks, each summed up),
// cells of mixed shapes that each leave points where only narrow or only low cells fit, and
// a bin that grows whenever a cell finds no place. The other walks compared with the plain
// one sum up every block too.
TEST(RectanglePacker, CornerPointsPlaceAsTheWalkDoesWhileTheBinGrows) {
    std::mt19937 random(4711);
    for (int round = 0; round < 3; ++round) {
        std::vector<Rectangle> cells;
        for (int i = 0; i < 450; ++i) {
            const int32_t shape = int32_t(random() % 4);
            const int32_t a = 3 + int32_t(random() % 6), b = 3 + int32_t(random() % 40);
            if (shape == 0)
                cells.emplace_back(0, 0, a, b);
            else if (shape == 1)
                cells.emplace_back(0, 0, b, a);
            else
                cells.emplace_back(0, 0, b, 3 + int32_t(random() % 40));
        }
        if (round > 0) {
            std::stable_sort(cells.begin(), cells.end(),
                             [](const Rectangle& a, const Rectangle& b) {
                                 return std::max(a.width, a.height) > std::max(b.width, b.height);
                             });
        }
        SCOPED_TRACE(round);
        EXPECT_GE(ExpectPlacesAsTheWalkWhileTheBinGrows(cells, 32, round == 2), 4);
    }
}

// Cells of any shape in no order from a small bin. The walk passes over a block where it
// found a cell refused at every point, until that may no longer hold: a point came to the
// block (in two of the sets), or the bin grew past the edges that refused the cell (in the
// other two), after which the block holds such a cell.
TEST(RectanglePacker, CornerPointsPlaceAsTheWalkDoesForCellsInNoOrder) {
    for (const unsigned seed : {1999u, 2442u, 620u, 2178u}) {
        std::mt19937 random(seed);
        const int count = 20 + int(random() % 200);
        const int largest = 4 + int(random() % 40);
        std::vector<Rectangle> cells;
        for (int i = 0; i < count; ++i) {
            const int32_t w = 1 + int32_t(random() % unsigned(largest));
            cells.emplace_back(0, 0, w, 1 + int32_t(random() % unsigned(largest)));
        }
        SCOPED_TRACE(seed);
        EXPECT_GE(ExpectPlacesAsTheWalkWhileTheBinGrows(cells, 16, false), 2);
    }
}

// The split tree as plainly as it can be said: every insertion walks the tree from the root.
struct PlainSplitNode {
    Rectangle rect;
    std::unique_ptr<PlainSplitNode> first, second;
    bool used = false;

    PlainSplitNode* Insert(const Rectangle& r) {
        if (first) {
            if (PlainSplitNode* found = first->Insert(r)) return found;
            return second->Insert(r);
        }
        if (used || int64_t(rect.width) * rect.height < int64_t(r.width) * r.height) return nullptr;
        if (rect.width == r.width && rect.height == r.height) {
            used = true;
            return this;
        }
        first = std::make_unique<PlainSplitNode>();
        second = std::make_unique<PlainSplitNode>();
        if (rect.width - r.width > rect.height - r.height) {
            first->rect = Rectangle(rect.x, rect.y, r.width, rect.height);
            second->rect = Rectangle(rect.x + r.width, rect.y, rect.width - r.width, rect.height);
        } else {
            first->rect = Rectangle(rect.x, rect.y, rect.width, r.height);
            second->rect = Rectangle(rect.x, rect.y + r.height, rect.width, rect.height - r.height);
        }
        return first->Insert(r);
    }
};

TEST(RectanglePacker, SplitTreePlacesAsTheWalkFromTheRootDoes) {
    std::mt19937 random(11);
    for (int round = 0; round < 6; ++round) {
        std::vector<Rectangle> rects;
        for (int i = 0; i < 200; ++i) {
            // Width first: the arguments of a call are evaluated in no fixed order.
            const int32_t w = 1 + int32_t(random() % 30);
            const int32_t h = 1 + int32_t(random() % 30);
            rects.emplace_back(0, 0, w, h);
        }
        PackSequence sequence;
        for (Rectangle& r : rects) sequence.push_back(&r);
        const int32_t width = 64 << (round % 3), height = width;  // small sheets grow
        PackSplitTree(sequence, width, height);
        // The plain tree, in the driver's order on sheets grown the driver's way.
        for (int32_t w = width, h = height;;) {
            PlainSplitNode root;
            root.rect = Rectangle(0, 0, w, h);
            bool all = true;
            std::vector<Rectangle> expected;
            for (const Rectangle* r : sequence) {
                PlainSplitNode* node = root.Insert(Rectangle(0, 0, r->width + 2, r->height + 2));
                if (!node) {
                    all = false;
                    break;
                }
                expected.emplace_back(node->rect.x, node->rect.y, r->width, r->height);
            }
            if (all) {
                for (size_t i = 0; i < sequence.size(); ++i)
                    ASSERT_EQ(*sequence[i], expected[i])
                        << "rectangle " << i << " of round " << round;
                break;
            }
            GrowAsThePackerDoes(w, h);
        }
    }
}

// Sets large enough that the packer's bookkeeping of free leaves grows well past its first
// blocks, with long thin cells that split leaves of the wrong shape, cells of no size, and a
// first sheet too small for the cells' total area.
TEST(RectanglePacker, SplitTreeMatchesThePlainTreeOnLargeAndSkewedSets) {
    struct Case {
        const char* name;
        int count;
        int32_t largest;
        bool skewed;
        int32_t sheet;
    };
    const Case cases[] = {{"many small", 1000, 48, false, 512},
                          {"thin and wide", 400, 120, true, 256},
                          {"tiny sheet", 600, 24, false, 8}};
    std::mt19937 random(86);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Rectangle> rects;
        for (int i = 0; i < c.count; ++i) {
            int32_t w = int32_t(random() % uint32_t(c.largest));
            const int32_t h = int32_t(random() % uint32_t(c.largest));
            if (c.skewed && i % 3 == 0) w = 1 + w / 16;  // a narrow one among wide ones
            rects.emplace_back(0, 0, w, c.skewed && i % 3 == 1 ? 1 + h / 16 : h);
        }
        PackSequence sequence;
        for (Rectangle& r : rects) sequence.push_back(&r);
        PackSplitTree(sequence, c.sheet, c.sheet);
        for (int32_t w = c.sheet, h = c.sheet;;) {
            PlainSplitNode root;
            root.rect = Rectangle(0, 0, w, h);
            std::vector<Rectangle> expected;
            for (const Rectangle* r : sequence) {
                PlainSplitNode* node = root.Insert(Rectangle(0, 0, r->width + 2, r->height + 2));
                if (!node) break;
                expected.emplace_back(node->rect.x, node->rect.y, r->width, r->height);
            }
            if (expected.size() == sequence.size()) {
                for (size_t i = 0; i < sequence.size(); ++i)
                    ASSERT_EQ(*sequence[i], expected[i]) << "rectangle " << i;
                break;
            }
            GrowAsThePackerDoes(w, h);
        }
    }
}

TEST(RectanglePacker, RandomSetsPackWithoutOverlapInsideTheSheet) {
    std::mt19937 random(20261212);
    for (int32_t strategy : STRATEGIES) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(std::to_string(strategy) + " round " + std::to_string(round));
            const int count = 1 + int(random() % 150);
            const int largest = 1 + int(random() % (round % 3 == 0 ? 200 : 24));
            std::deque<PackingRectangle> rects;
            for (int i = 0; i < count; ++i) {
                rects.push_back({0, 0, float(random() % largest), float(random() % largest)});
            }
            const std::deque<PackingRectangle> given = rects;
            int32_t width = 0, height = 0;
            ASSERT_TRUE(PackRectangles(rects, width, height, strategy));
            for (size_t i = 0; i < rects.size(); ++i) {
                ASSERT_EQ(rects[i].width, given[i].width) << "sizes stay in input order";
                ASSERT_EQ(rects[i].height, given[i].height);
            }
            ExpectDisjointInside(rects, width, height);
            // Tight: some cell touches each far edge.
            int32_t right = 0, bottom = 0;
            for (const PackingRectangle& r : rects) {
                right = std::max(right, Cell(r).x + Cell(r).width);
                bottom = std::max(bottom, Cell(r).y + Cell(r).height);
            }
            EXPECT_EQ(width, right);
            EXPECT_EQ(height, bottom);
        }
    }
}

TEST(RectanglePacker, FacesOfOneImageShareTheirPlace) {
    QOR::Test::StyleScope scope;
    scope.AddImage("a", Image::IT_RGBA8888, 6, 4, {});
    scope.AddImage("b", Image::IT_RGBA8888, 3, 3, {});
    FaceElement first("a"), second("b"), again("a");
    FaceElement color(ColorRGBA(1, 0, 0, 1), nullptr, nullptr, nullptr);
    std::vector<FaceElement*> elements{&first, &second, &again, &color};
    int32_t width = 0, height = 0;
    ASSERT_TRUE(PackFaces(elements, width, height, PACK_CORNER_POINTS));
    EXPECT_EQ(again.GetPlacement(), first.GetPlacement());
    const Rectangle cells[] = {
        {first.GetPlacement().x, first.GetPlacement().y, 8, 6},
        {second.GetPlacement().x, second.GetPlacement().y, 5, 5},
        {color.GetPlacement().x, color.GetPlacement().y, 3, 3},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Rectangle(0, 0, width, height).Contains(cells[i]));
        for (int j = i + 1; j < 3; ++j) EXPECT_FALSE(cells[i].Intersects(cells[j]));
    }
    EXPECT_FALSE(PackFaces(elements, width, height, -1));
}

TEST(RectanglePacker, IsTheScenesPackingHook) { ASSERT_EQ(RectanglePacker, &PackRectangles); }

}  // namespace
}  // namespace QOR
