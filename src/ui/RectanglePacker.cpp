#include "ui/RectanglePacker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ui/FaceCatalog.h"
#include "ui/StyleFace.h"

namespace QOR {

namespace {

constexpr int32_t LARGEST_SIDE = 1 << 24;

// The active catalog's padding; 1 without a catalog.
int32_t Padding() {
    const FaceCatalog* catalog = FaceCatalog::GetActive();
    return catalog ? catalog->GetPadding() : 1;
}

// Doubling that leaves no side at 0, so that every growth loop ends.
int32_t Double(int32_t side) { return side > 0 ? (side < (1 << 30) ? side * 2 : side) : 1; }

// False when the sheet is as large as it can be.
bool GrowSheet(int32_t& width, int32_t& height) {
    const int32_t oldWidth = width, oldHeight = height;
    if (width == height) {
        width = Double(width);
        height = Double(height);
    } else if (width < height) {
        width = Double(width);
    } else {
        height = Double(height);
    }
    return width != oldWidth || height != oldHeight;
}

int32_t WholeSide(float side) {
    if (!(side > 0.0f)) return 0;  // negative and not a number
    if (side >= float(LARGEST_SIDE)) return LARGEST_SIDE;
    return static_cast<int32_t>(side);
}

void SortByLongerSide(PackSequence& rectangles) {
    // Sorted with each longer side kept beside its rectangle: the sort makes the same
    // comparisons with the same outcomes, so equal sides end in the same order as when the
    // sides are read through the pointers at every comparison.
    struct Keyed {
        int32_t side;
        Rectangle* rectangle;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rectangles.size());
    for (Rectangle* r : rectangles) keyed.push_back({std::max(r->width, r->height), r});
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed& a, const Keyed& b) { return a.side > b.side; });
    for (size_t i = 0; i < keyed.size(); ++i) rectangles[i] = keyed[i].rectangle;
}

void ResetPositions(PackSequence& rectangles) {
    for (Rectangle* r : rectangles) r->x = r->y = 0;
}

int64_t Area(const Rectangle& r) { return int64_t(r.width) * int64_t(r.height); }

// The rectangles a guillotine pass has not placed yet, in sorted order. A tree over the
// positions keeps the smallest cell width and height of each range, so that a region finds
// the first rectangle whose cell fits it without looking at the runs that cannot fit.
class FitQueue {
public:
    void Fill(const PackSequence& rectangles) {
        m_leaves = 1;
        while (m_leaves < rectangles.size()) m_leaves *= 2;
        m_smallest.assign(2 * m_leaves, Cell{NONE, NONE});
        for (size_t i = 0; i < rectangles.size(); ++i) {
            m_smallest[m_leaves + i] =
                Cell{int64_t(rectangles[i]->width) + 2, int64_t(rectangles[i]->height) + 2};
        }
        for (size_t node = m_leaves - 1; node > 0; --node) Update(node);
        m_left = rectangles.size();
    }
    bool Empty() const { return m_left == 0; }
    // The first position whose cell fits width by height, taken out of the queue; or none.
    bool Take(int64_t width, int64_t height, size_t& position) {
        size_t node = Find(1, width, height);
        if (node == 0) return false;
        position = node - m_leaves;
        m_smallest[node] = Cell{NONE, NONE};
        for (node /= 2; node > 0; node /= 2) Update(node);
        --m_left;
        return true;
    }

private:
    static constexpr int64_t NONE = INT64_MAX;
    struct Cell {
        int64_t width, height;
    };

    // The leftmost leaf below the node whose cell fits, or 0. A range whose smallest width
    // or height is too large holds none (the two may belong to different leaves, so a range
    // that passes may still hold none).
    size_t Find(size_t node, int64_t width, int64_t height) const {
        if (m_smallest[node].width > width || m_smallest[node].height > height) return 0;
        if (node >= m_leaves) return node;
        const size_t first = Find(2 * node, width, height);
        return first != 0 ? first : Find(2 * node + 1, width, height);
    }
    void Update(size_t node) {
        const Cell& a = m_smallest[2 * node];
        const Cell& b = m_smallest[2 * node + 1];
        m_smallest[node] = Cell{std::min(a.width, b.width), std::min(a.height, b.height)};
    }

    std::vector<Cell> m_smallest;
    size_t m_leaves = 1;
    size_t m_left = 0;
};

// Fills region after region, depth first: a region takes the first rectangle of the queue
// whose cell fits it, then its larger leftover piece is filled before the other. True when
// the queue empties.
bool FillSheet(const PackSequence& sorted, FitQueue& queue, std::vector<Rectangle>& regions,
               const Rectangle& sheet) {
    regions.assign(1, sheet);
    while (!regions.empty()) {
        if (queue.Empty()) return true;
        const Rectangle region = regions.back();
        regions.pop_back();
        size_t position = 0;
        if (!queue.Take(region.width, region.height, position)) continue;
        Rectangle* s = sorted[position];
        s->x = region.x;
        s->y = region.y;
        const Rectangle right(region.x + s->width + 2, region.y, region.width - (s->width + 2),
                              s->height + 2);
        const Rectangle bottom(region.x, region.y + s->height + 2, region.width,
                               region.height - (s->height + 2));
        // The one filled first goes on top.
        if (Area(right) > Area(bottom)) {
            regions.push_back(bottom);
            regions.push_back(right);
        } else {
            regions.push_back(right);
            regions.push_back(bottom);
        }
    }
    return queue.Empty();
}

// The smallest cell width, height and area from some position of the sorted sequence on.
struct LaterCells {
    int32_t width = INT32_MAX;
    int32_t height = INT32_MAX;
    int64_t area = INT64_MAX;
};

// The free leaves of one split tree, in the order a walk from the root (first child before
// second) meets them, which is all that decides where a cell goes: an insertion takes the
// first free leaf whose area suffices and whose sides hold the cell, and every leaf met before
// it with the area but not the shape is split once all the same (its two pieces take its
// place and that insertion looks at neither). A leaf that no later cell fits in is left out,
// as are the pieces it would split into. The leaves sit in short blocks and the blocks in
// groups, each knowing the largest area in it, so that an insertion passes over the groups
// and blocks where every leaf would refuse.
class SplitLeaves {
public:
    void Reset(int32_t width, int32_t height) {
        m_groups.assign(1, Group{});
        m_groups[0].blocks.assign(1, {});
        m_groups[0].largest.assign(1, -1);
        m_groupLargest.assign(1, -1);
        Add(m_groups[0].blocks[0], Leaf{0, 0, width, height}, LaterCells{0, 0, 0});
        m_groups[0].largest[0] = m_groupLargest[0] = Largest(m_groups[0].blocks[0]);
    }

    // Takes a leaf for the cell w by h, later being the cells still to come after it; false
    // when no leaf holds it.
    bool Insert(int32_t w, int32_t h, const LaterCells& later, int32_t& x, int32_t& y) {
        const int64_t need = int64_t(w) * h;
        for (size_t g = 0; g < m_groups.size(); ++g) {
            if (m_groupLargest[g] < need) continue;
            Group& group = m_groups[g];
            bool placed = false;
            for (size_t b = 0; b < group.blocks.size() && !placed; ++b) {
                if (group.largest[b] < need) continue;
                placed = Split(group.blocks[b], w, h, later, x, y);
                group.largest[b] = Largest(group.blocks[b]);
                if (group.blocks[b].size() > 2 * BLOCK) {
                    // The second half, looked at already, goes to a block of its own.
                    std::vector<Leaf> tail(group.blocks[b].begin() + ptrdiff_t(BLOCK),
                                           group.blocks[b].end());
                    group.blocks[b].resize(BLOCK);
                    group.largest[b] = Largest(group.blocks[b]);
                    const int64_t largest = Largest(tail);
                    ++b;
                    group.blocks.insert(group.blocks.begin() + ptrdiff_t(b), std::move(tail));
                    group.largest.insert(group.largest.begin() + ptrdiff_t(b), largest);
                }
            }
            m_groupLargest[g] = *std::max_element(group.largest.begin(), group.largest.end());
            if (group.blocks.size() > 2 * GROUP) {
                Group tail;
                tail.blocks.assign(std::make_move_iterator(group.blocks.begin() + GROUP),
                                   std::make_move_iterator(group.blocks.end()));
                tail.largest.assign(group.largest.begin() + GROUP, group.largest.end());
                group.blocks.resize(GROUP);
                group.largest.resize(GROUP);
                m_groupLargest[g] = *std::max_element(group.largest.begin(), group.largest.end());
                const int64_t largest = *std::max_element(tail.largest.begin(), tail.largest.end());
                ++g;
                m_groups.insert(m_groups.begin() + ptrdiff_t(g), std::move(tail));
                m_groupLargest.insert(m_groupLargest.begin() + ptrdiff_t(g), largest);
            }
            if (placed) return true;
        }
        return false;
    }

private:
    static constexpr size_t BLOCK = 32;
    static constexpr ptrdiff_t GROUP = 32;

    struct Leaf {
        int32_t x, y, width, height;
        int64_t Area() const { return int64_t(width) * height; }
    };
    struct Group {
        std::vector<std::vector<Leaf>> blocks;
        std::vector<int64_t> largest;
    };

    static void Add(std::vector<Leaf>& leaves, const Leaf& l, const LaterCells& later) {
        if (l.width >= later.width && l.height >= later.height && l.Area() >= later.area)
            leaves.push_back(l);
    }

    static int64_t Largest(const std::vector<Leaf>& leaves) {
        int64_t largest = -1;
        for (const Leaf& l : leaves) largest = std::max(largest, l.Area());
        return largest;
    }

    // Walks the block's leaves for the cell as an insertion does; true when one took it.
    // Only the leaves from the first one with the area on are written again.
    bool Split(std::vector<Leaf>& leaves, int32_t w, int32_t h, const LaterCells& later, int32_t& x,
               int32_t& y) {
        const int64_t need = int64_t(w) * h;
        size_t first = 0;
        while (first < leaves.size() && leaves[first].Area() < need) ++first;
        m_scratch.clear();
        bool placed = false;
        for (size_t i = first; i < leaves.size(); ++i) {
            const Leaf l = leaves[i];
            if (placed) {
                m_scratch.insert(m_scratch.end(), leaves.begin() + ptrdiff_t(i), leaves.end());
                break;
            }
            if (l.Area() < need) {
                Add(m_scratch, l, later);
                continue;
            }
            // The first piece of a split keeps the leaf's corner and the cell's width (for a
            // leaf with more room across) or height; a leaf of the shape splits again until
            // the cell's own leaf remains.
            const bool acrossFirst = l.width - w > l.height - h;
            if (l.width >= w && l.height >= h) {
                placed = true;
                x = l.x;
                y = l.y;
                if (acrossFirst) {
                    if (l.height != h) Add(m_scratch, Leaf{l.x, l.y + h, w, l.height - h}, later);
                    Add(m_scratch, Leaf{l.x + w, l.y, l.width - w, l.height}, later);
                } else {
                    if (l.width != w) Add(m_scratch, Leaf{l.x + w, l.y, l.width - w, h}, later);
                    Add(m_scratch, Leaf{l.x, l.y + h, l.width, l.height - h}, later);
                }
            } else if (acrossFirst) {
                Add(m_scratch, Leaf{l.x, l.y, w, l.height}, later);
                Add(m_scratch, Leaf{l.x + w, l.y, l.width - w, l.height}, later);
            } else {
                Add(m_scratch, Leaf{l.x, l.y, l.width, h}, later);
                Add(m_scratch, Leaf{l.x, l.y + h, l.width, l.height - h}, later);
            }
        }
        leaves.resize(first);
        leaves.insert(leaves.end(), m_scratch.begin(), m_scratch.end());
        return placed;
    }

    std::vector<Group> m_groups;
    std::vector<int64_t> m_groupLargest;
    std::vector<Leaf> m_scratch;
};

// Packs the work sequence with the strategy and measures it; false for an unknown strategy
// and for cells that no sheet holds.
bool RunStrategy(PackSequence& work, int32_t strategy, int32_t& width, int32_t& height) {
    switch (strategy) {
        case PACK_GUILLOTINE:
            if (!PackGuillotine(work, width, height)) return false;
            break;
        case PACK_SPLIT_TREE:
            if (!PackSplitTree(work, width, height)) return false;
            break;
        case PACK_CORNER_POINTS:
            if (!PackCornerPoints(work, width, height)) return false;
            break;
        default:
            return false;
    }
    MeasureSheet(work, width, height);
    return true;
}

}  // namespace

void EstimateSheetSize(int64_t area, int32_t largestWidth, int32_t largestHeight, int32_t& width,
                       int32_t& height) {
    area = std::max<int64_t>(area, 0);
    int64_t w = static_cast<int64_t>(std::sqrt(static_cast<double>(area)));
    while (w * w > area) --w;
    while ((w + 1) * (w + 1) <= area) ++w;
    int64_t h = w / 2;
    bool first = true;
    while (w * h < area) {
        if (first)
            h = h > 0 ? h * 2 : 1;
        else
            w = w > 0 ? w * 2 : 1;
        first = false;
    }
    width = static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX / 2));
    height = static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX / 2));
    if (width < largestWidth) width = largestWidth + 2;
    if (height < largestHeight) height = largestHeight + 2;
}

void MeasureSheet(const PackSequence& rectangles, int32_t& width, int32_t& height) {
    width = height = 0;
    if (rectangles.empty()) return;
    const int32_t p = Padding();
    for (const Rectangle* r : rectangles) {
        width = std::max(width, r->x + r->width + 2 * p);
        height = std::max(height, r->y + r->height + 2 * p);
    }
}

bool PackGuillotine(PackSequence& rectangles, int32_t width, int32_t height) {
    SortByLongerSide(rectangles);
    FitQueue queue;
    queue.Fill(rectangles);
    std::vector<Rectangle> regions;
    while (!FillSheet(rectangles, queue, regions, Rectangle(0, 0, width, height))) {
        if (!GrowSheet(width, height)) return false;
        ResetPositions(rectangles);
        queue.Fill(rectangles);
    }
    return true;
}

bool PackSplitTree(PackSequence& rectangles, int32_t width, int32_t height) {
    SortByLongerSide(rectangles);
    // later[i]: the cells after position i; their total area, with which no smaller sheet
    // can hold them all.
    std::vector<LaterCells> later(rectangles.size());
    LaterCells least;
    int64_t total = 0;
    for (size_t i = rectangles.size(); i-- > 0;) {
        later[i] = least;
        const int32_t w = rectangles[i]->width + 2, h = rectangles[i]->height + 2;
        least.width = std::min(least.width, w);
        least.height = std::min(least.height, h);
        least.area = std::min(least.area, int64_t(w) * h);
        total = int64_t(w) * h > INT64_MAX - total ? INT64_MAX : total + int64_t(w) * h;
    }
    SplitLeaves leaves;
    while (true) {
        bool placed = total <= int64_t(width) * height;
        if (placed) {
            leaves.Reset(width, height);
            for (size_t i = 0; i < rectangles.size() && placed; ++i) {
                Rectangle* r = rectangles[i];
                placed = leaves.Insert(r->width + 2, r->height + 2, later[i], r->x, r->y);
            }
        }
        if (placed) return true;
        if (!GrowSheet(width, height)) return false;
        ResetPositions(rectangles);
    }
}

bool PackCornerPoints(PackSequence& rectangles, int32_t width, int32_t height) {
    SortByLongerSide(rectangles);
    // Each cell, and the smallest cell width and height from its position on, in order: the
    // rectangles lie wherever their sequence puts them.
    struct Next {
        CornerPacker::Point cell, smallest;
    };
    std::vector<Next> cells(rectangles.size());
    CornerPacker::Point least{INT32_MAX, INT32_MAX};
    for (size_t i = rectangles.size(); i-- > 0;) {
        const CornerPacker::Point cell{rectangles[i]->width + 2, rectangles[i]->height + 2};
        least.x = std::min(least.x, cell.x);
        least.y = std::min(least.y, cell.y);
        cells[i] = Next{cell, least};
    }
    CornerPacker packer;
    size_t next = 0;
    while (true) {
        packer.Reserve(width, height, rectangles.size());
        for (; next < rectangles.size(); ++next) {
            Rectangle* s = rectangles[next];
            Rectangle probe(0, 0, cells[next].cell.x, cells[next].cell.y);
            packer.SetSmallestCell(cells[next].smallest.x, cells[next].smallest.y);
            if (!packer.Place(probe, width, height)) break;
            s->x = probe.x;
            s->y = probe.y;
        }
        if (next == rectangles.size()) return true;
        if (!GrowSheet(width, height)) return false;
    }
}

bool PackRectangles(std::deque<PackingRectangle>& rectangles, int32_t& width, int32_t& height,
                    int32_t strategy) {
    std::vector<Rectangle> cells;
    cells.reserve(rectangles.size());
    int64_t area = 0;
    int32_t largestWidth = 0, largestHeight = 0;
    for (const PackingRectangle& r : rectangles) {
        cells.emplace_back(0, 0, WholeSide(r.width), WholeSide(r.height));
        area += Area(cells.back());
        largestWidth = std::max(largestWidth, cells.back().width);
        largestHeight = std::max(largestHeight, cells.back().height);
    }
    EstimateSheetSize(area, largestWidth, largestHeight, width, height);
    PackSequence work;
    work.reserve(cells.size());
    for (Rectangle& cell : cells) work.push_back(&cell);
    if (!RunStrategy(work, strategy, width, height)) return false;
    for (size_t i = 0; i < cells.size(); ++i) {
        rectangles[i] = PackingRectangle{float(cells[i].x), float(cells[i].y),
                                         float(cells[i].width), float(cells[i].height)};
    }
    return true;
}

bool PackFaces(const std::vector<FaceElement*>& elements, int32_t& width, int32_t& height,
               int32_t strategy) {
    const int32_t p = Padding();
    std::map<std::string, Rectangle*> images;
    PackSequence work;
    int64_t area = 0;
    int32_t largestWidth = 0, largestHeight = 0;
    for (FaceElement* element : elements) {
        Rectangle& placement = element->GetPlacement();
        if (element->IsBitmap() && !images.emplace(element->GetImageName(), &placement).second) {
            continue;
        }
        work.push_back(&placement);
        const int32_t w = placement.width + 2 * p, h = placement.height + 2 * p;
        area += int64_t(w) * h;
        largestWidth = std::max(largestWidth, w);
        largestHeight = std::max(largestHeight, h);
    }
    EstimateSheetSize(area, largestWidth, largestHeight, width, height);
    if (!RunStrategy(work, strategy, width, height)) return false;
    for (FaceElement* element : elements) {
        if (!element->IsBitmap()) continue;
        const Rectangle* shared = images[element->GetImageName()];
        element->GetPlacement().x = shared->x;
        element->GetPlacement().y = shared->y;
    }
    return true;
}

// The scene's mesh passes pack through the toolkit's packer from start-up on.
[[maybe_unused]] const bool g_packerInstalled = [] {
    RectanglePacker = &PackRectangles;
    return true;
}();

// ---- CornerPacker ------------------------------------------------------------------------

namespace {

constexpr int32_t BUCKET_SHIFT = 5;  // buckets of 32 by 32 units
constexpr int64_t LARGE_BUCKETS = 64;
constexpr int64_t MAX_BUCKETS = int64_t(1) << 20;
// A cell found to meet a placed cell at a candidate is kept as one value, its width in the
// low 16 bits and its height in the high 16, so that the walk compares both sides of four
// such cells at once. A side beyond BLOCK_LIMIT - 1 is kept as BLOCK_LIMIT, and a cell
// tested against them counts its sides as at most BLOCK_LIMIT - 1: such a side then
// refuses nothing, which costs a fit test and never a place.
constexpr int32_t BLOCK_LIMIT = 32767;
constexpr int32_t PackSides(int32_t width, int32_t height, int32_t limit) {
    return std::clamp(width, 0, limit) | (std::clamp(height, 0, limit) << 16);
}
constexpr int32_t PackBlocked(CornerPacker::Point cell) {
    return PackSides(cell.x, cell.y, BLOCK_LIMIT);
}
constexpr int32_t PackCell(int32_t width, int32_t height) {
    return PackSides(width, height, BLOCK_LIMIT - 1);
}
// A candidate where no cell has been found to meet a placed cell.
constexpr int32_t NOT_BLOCKED = PackBlocked({BLOCK_LIMIT, BLOCK_LIMIT});
int32_t BlockedWidth(int32_t blocked) { return blocked & 0xFFFF; }
int32_t BlockedHeight(int32_t blocked) { return blocked >> 16; }
int64_t BlockedArea(int32_t blocked) {
    return int64_t(BlockedWidth(blocked)) * BlockedHeight(blocked);
}
// Whether every cell of the packed size at the candidate is known to meet a placed cell.
bool Refuses(int32_t blocked, int32_t cell) {
    const bool wide = BlockedWidth(blocked) <= BlockedWidth(cell);
    const bool high = BlockedHeight(blocked) <= BlockedHeight(cell);
    return wide & high;
}

int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Rectangle::Intersects, inline: an overlap of positive area.
bool Overlaps(const Rectangle& a, const Rectangle& b) {
    return std::max(a.x, b.x) < std::min(WrapAdd(a.x, a.width), WrapAdd(b.x, b.width)) &&
           std::max(a.y, b.y) < std::min(WrapAdd(a.y, a.height), WrapAdd(b.y, b.height));
}

}  // namespace

void CornerPacker::Reset(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
    m_smallest = Point{1, 1};
    Clear();
    AddCandidate(Point{0, 0});
}

void CornerPacker::Clear() {
    m_placed.clear();
    m_blocks.clear();
    m_order.clear();
    m_free.clear();
    m_buckets.clear();
    m_chunks.clear();
    m_bucketColumns = m_bucketRows = 0;
    m_large.clear();
    m_narrowPoints = true;
}

template <class Visit> bool CornerPacker::AnyNear(const Rectangle& q, Visit&& visit) const {
    for (uint32_t index : m_large) {
        if (visit(index)) return true;
    }
    if (q.width <= 0 || q.height <= 0) return false;
    // Cells are listed only in buckets inside the grid; q's part beyond it touches none.
    const int32_t x0 = std::max(q.x, 0) >> BUCKET_SHIFT;
    const int32_t y0 = std::max(q.y, 0) >> BUCKET_SHIFT;
    const int32_t x1 =
        std::min<int64_t>((int64_t(q.x) + q.width - 1) >> BUCKET_SHIFT, m_bucketColumns - 1);
    const int32_t y1 =
        std::min<int64_t>((int64_t(q.y) + q.height - 1) >> BUCKET_SHIFT, m_bucketRows - 1);
    for (int32_t by = y0; by <= y1; ++by) {
        for (int32_t bx = x0; bx <= x1; ++bx) {
            if (VisitBucket(size_t(by) * size_t(m_bucketColumns) + size_t(bx), visit)) return true;
        }
    }
    return false;
}

void CornerPacker::Reserve(int32_t width, int32_t height, size_t cells) {
    m_placed.reserve(cells);
    if (width <= 0 || height <= 0) return;
    const int64_t buckets = (((int64_t(width) - 1) >> BUCKET_SHIFT) + 1) *
                            (((int64_t(height) - 1) >> BUCKET_SHIFT) + 1);
    // A grid far larger than the cells need is left to grow as they come.
    if (buckets > int64_t(std::min<size_t>(cells, MAX_BUCKETS)) * 16) return;
    GrowGrid((width - 1) >> BUCKET_SHIFT, (height - 1) >> BUCKET_SHIFT);
}

bool CornerPacker::GrowGrid(int32_t lastColumn, int32_t lastRow) {
    int32_t columns = std::max(m_bucketColumns, 16), rows = std::max(m_bucketRows, 16);
    while (columns <= lastColumn) columns *= 2;
    while (rows <= lastRow) rows *= 2;
    if (columns == m_bucketColumns && rows == m_bucketRows) return true;
    if (int64_t(columns) * rows > MAX_BUCKETS) return false;
    // Every cell is listed again.
    m_buckets.assign(size_t(columns) * size_t(rows), Bucket{});
    m_chunks.clear();
    m_bucketColumns = columns;
    m_bucketRows = rows;
    m_large.clear();
    for (uint32_t i = 0; i < m_placed.size(); ++i) {
        if (m_placed[i].width > 0 && m_placed[i].height > 0) ListInBuckets(i);
    }
    return true;
}

void CornerPacker::ListInBuckets(uint32_t index) {
    const Rectangle& r = m_placed[index];
    const int32_t x0 = r.x >> BUCKET_SHIFT, x1 = (r.x + r.width - 1) >> BUCKET_SHIFT;
    const int32_t y0 = r.y >> BUCKET_SHIFT, y1 = (r.y + r.height - 1) >> BUCKET_SHIFT;
    if (int64_t(x1 - x0 + 1) * (y1 - y0 + 1) > LARGE_BUCKETS) {
        m_large.push_back(index);
        return;
    }
    if (x1 >= m_bucketColumns || y1 >= m_bucketRows) {
        // The grid grows (doubling) and lists this cell too; far out, it is tested always.
        if (!GrowGrid(x1, y1)) m_large.push_back(index);
        return;
    }
    for (int32_t by = y0; by <= y1; ++by) {
        for (int32_t bx = x0; bx <= x1; ++bx)
            List(size_t(by) * size_t(m_bucketColumns) + size_t(bx), index);
    }
}

template <class Visit> bool CornerPacker::VisitBucket(size_t b, Visit&& visit) const {
    const Bucket& bucket = m_buckets[b];
    const uint32_t own = std::min(bucket.count, BUCKET_CELLS);
    for (uint32_t i = 0; i < own; ++i) {
        if (visit(bucket.cells[i])) return true;
    }
    // Every chunk but the newest is full.
    uint32_t rest = bucket.count - own;
    uint32_t chunk = bucket.chunk;
    for (uint32_t n = rest > 0 ? (rest - 1) % CHUNK_CELLS + 1 : 0; rest > 0; n = CHUNK_CELLS) {
        const Chunk& c = m_chunks[chunk];
        for (uint32_t i = 0; i < n; ++i) {
            if (visit(c.cells[i])) return true;
        }
        rest -= n;
        chunk = c.next;
    }
    return false;
}

void CornerPacker::List(size_t b, uint32_t index) {
    Bucket& bucket = m_buckets[b];
    if (bucket.count < BUCKET_CELLS) {
        bucket.cells[bucket.count++] = index;
        return;
    }
    const uint32_t rest = bucket.count - BUCKET_CELLS;
    if (rest % CHUNK_CELLS == 0) {
        m_chunks.push_back(Chunk{bucket.chunk, {}});
        bucket.chunk = uint32_t(m_chunks.size() - 1);
    }
    m_chunks[bucket.chunk].cells[rest % CHUNK_CELLS] = index;
    ++bucket.count;
}

bool CornerPacker::HitsPlaced(const Rectangle& q) const {
    return AnyNear(q, [&](uint32_t index) { return Overlaps(m_placed[index], q); });
}

bool CornerPacker::HitsPlaced(const Rectangle& q, Point& blocked) const {
    return AnyNear(q, [&](uint32_t index) {
        const Rectangle& cell = m_placed[index];
        if (!Overlaps(cell, q)) return false;
        // The cell reaches past q's corner, so every cell at q's corner that reaches past
        // the cell's top-left corner meets it.
        blocked = Point{std::max(cell.x - q.x, 0) + 1, std::max(cell.y - q.y, 0) + 1};
        return true;
    });
}

bool CornerPacker::Fits(const Rectangle& q) const {
    if (q.x < 0 || q.y < 0 || int64_t(q.x) + q.width > m_width ||
        int64_t(q.y) + q.height > m_height) {
        return false;
    }
    return !HitsPlaced(q);
}

void CornerPacker::SetSmallestCell(int32_t width, int32_t height) {
    const Point smallest{std::max(width, 1), std::max(height, 1)};
    if (smallest.x == m_smallest.x && smallest.y == m_smallest.y) return;
    m_smallest = smallest;
    DropBlocked();
}

bool CornerPacker::IsDead(Point p) const {
    return HitsPlaced(Rectangle(p.x, p.y, m_smallest.x, m_smallest.y));
}

std::vector<CornerPacker::Point> CornerPacker::GetCandidates() const {
    std::vector<Point> points;
    for (size_t b = 0; b < m_order.size(); ++b) {
        const Block& block = BlockAt(b);
        for (uint32_t i = 0; i < block.count; ++i) points.push_back(Point{block.X(i), block.Y(i)});
    }
    return points;
}

void CornerPacker::Remove(size_t b, uint32_t index) {
    Head& head = m_order[b];
    Block& block = m_blocks[head.block];
    const uint32_t last = block.count - 1;
    block.MoveTo(index + 1, block.count, block, index);
    block.count = last;
    ++head.gone;
    if (index == last) UpdateLastSum(head);
}

void CornerPacker::UpdateLastSum(Head& head) const {
    const Block& block = m_blocks[head.block];
    if (block.count > 0)
        head.lastSum = int64_t(block.X(block.count - 1)) + block.Y(block.count - 1);
}

void CornerPacker::JoinBlocks(size_t first, size_t last) {
    // Neighbours that fit in three quarters of a block become one.
    constexpr uint32_t JOINED = BLOCK_POINTS * 3 / 4;
    last = std::min(last, m_order.size());
    size_t kept = first;
    for (size_t b = first; b < last; ++b) {
        const Head& head = m_order[b];
        Block& block = m_blocks[head.block];
        if (block.count == 0) {
            m_free.push_back(head.block);
            continue;
        }
        if (kept > first) {
            Head& previousHead = m_order[kept - 1];
            Block& previous = m_blocks[previousHead.block];
            if (previous.count + block.count <= JOINED) {
                const uint32_t n = previous.count;
                block.MoveTo(0, block.count, previous, n);
                previous.count += block.count;
                previousHead.lastSum = head.lastSum;
                if (previousHead.generation == m_generation && head.generation == m_generation) {
                    for (uint32_t k = 0; k < SUMMARY_WIDTHS; ++k) {
                        previousHead.heights[k] =
                            std::max(previousHead.heights[k], head.heights[k]);
                    }
                    previousHead.gone += head.gone;
                } else {
                    previousHead.generation = 0;
                }
                previousHead.refused[0] = previousHead.refused[1] = NOT_BLOCKED;
                m_free.push_back(head.block);
                continue;
            }
        }
        m_order[kept++] = head;
    }
    m_order.erase(m_order.begin() + ptrdiff_t(kept), m_order.begin() + ptrdiff_t(last));
}

void CornerPacker::DropBlocked() {
    const int32_t smallest = PackCell(m_smallest.x, m_smallest.y);
    for (Head& head : m_order) {
        Block& block = m_blocks[head.block];
        uint32_t kept = 0;
        for (uint32_t i = 0; i < block.count; ++i) {
            if (Refuses(block.Blocked(i), smallest) || Refuses(block.Other(i), smallest)) continue;
            block.MoveTo(i, i + 1, block, kept);
            ++kept;
        }
        head.gone += block.count - kept;
        block.count = kept;
        UpdateLastSum(head);
    }
    JoinBlocks(0, m_order.size());
}

#if defined(__SSE2__)
[[gnu::always_inline]] inline uint32_t CornerPacker::CountNotAbove(const Block& block,
                                                                   uint32_t first, uint32_t n,
                                                                   uint32_t sum) {
    // Eight points are read from first on, all inside the block's columns (the halving
    // leaves first at most BLOCK_POINTS - 8), some of them maybe past the n points or gone;
    // only the n count. As the sums ascend, those not above the sum come first.
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    const __m128i limit = _mm_set1_epi32(int32_t(sum ^ 0x80000000u));
    const __m128i count = _mm_set1_epi32(int32_t(n));
    const auto notAbove = [&](uint32_t at) {
        const auto load = [&](uint32_t i) {
            return _mm_castsi128_ps(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.place + 2 * (first + i))));
        };
        const __m128 a = load(at), b = load(at + 2);
        const __m128i x = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i y = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i above = _mm_cmpgt_epi32(_mm_xor_si128(_mm_add_epi32(x, y), bias), limit);
        const __m128i lane = _mm_add_epi32(_mm_set1_epi32(int32_t(at)), _mm_setr_epi32(0, 1, 2, 3));
        return unsigned(_mm_movemask_ps(
            _mm_castsi128_ps(_mm_andnot_si128(above, _mm_cmplt_epi32(lane, count)))));
    };
    return uint32_t(__builtin_ctz(~(notAbove(0) | notAbove(4) << 4)));
}
#endif

CornerPacker::Position CornerPacker::UpperBound(int64_t sum, size_t from) const {
    const auto sumAt = [](const Block& block, uint32_t i) {
        return int64_t(block.X(i)) + block.Y(i);
    };
    if (m_order.empty()) return Position{0, 0};
    // The first block whose last point's sum is greater, else the end of the last one. A
    // block near the one given is looked at first: the searches after the first of a
    // placement mostly end there.
    const size_t blocks = m_order.size();
    size_t low = std::min(from, blocks);
    if (from > 0) {
        const size_t near = std::min(low + NEAR_BLOCKS, blocks);
        while (low < near && m_order[low].lastSum <= sum) ++low;
    }
    if (from == 0 || (low < blocks && m_order[low].lastSum <= sum)) {
        // The heads and then the points are searched without branches, as which way a
        // probe goes cannot be predicted. The count of last sums not greater lies in
        // [first, first + n] throughout.
        size_t first = low;
        for (size_t n = blocks - low; n > 1;) {
            const size_t half = n / 2;
            first = m_order[first + half].lastSum <= sum ? first + half : first;
            n -= half;
        }
        low = first + size_t(m_order[first].lastSum <= sum);
    }
    if (low == blocks) return Position{low - 1, BlockAt(low - 1).count};
    const Block& block = BlockAt(low);
    uint32_t base = 0, n = block.count;
#if defined(__SSE2__)
    // Halving down to eight points, which are then counted four sums at a time: the last
    // three probes, each waiting on the one before, become two independent comparisons.
    // The sums of points with both coordinates in [0, 2^30] fit 32 bits unsigned. The eight
    // lie in the block: one of more than 56 points halves down to exactly 8, and in a
    // smaller one they end at most 3 points past its count.
    if (m_narrowPoints && sum >= 0 && sum < int64_t(UINT32_MAX)) {
        while (n > 8) {
            const uint32_t half = n / 2;
            base = sumAt(block, base + half) <= sum ? base + half : base;
            n -= half;
        }
        return Position{low, base + CountNotAbove(block, base, n, uint32_t(sum))};
    }
#endif
    while (n > 1) {
        const uint32_t half = n / 2;
        base = sumAt(block, base + half) <= sum ? base + half : base;
        n -= half;
    }
    return Position{low, base + uint32_t(sumAt(block, base) <= sum)};
}

uint32_t CornerPacker::TakeBlock() {
    if (m_free.empty()) {
        m_blocks.emplace_back();
        return uint32_t(m_blocks.size() - 1);
    }
    const uint32_t taken = m_free.back();
    m_free.pop_back();
    return taken;
}

void CornerPacker::Insert(Position at, Point p) {
    if (m_order.empty()) {
        const uint32_t fresh = TakeBlock();
        m_blocks[fresh].count = 0;
        m_order.push_back(Head{0, fresh, 0, 0, {NOT_BLOCKED, NOT_BLOCKED}, {}});
        at = Position{0, 0};
    }
    if (BlockAt(at.block).count == BLOCK_POINTS) {
        // A full block gives its second half to a new one after it.
        const uint32_t fresh = TakeBlock();  // may move the blocks
        Head& fullHead = m_order[at.block];
        Block& full = m_blocks[fullHead.block];
        Block& half = m_blocks[fresh];
        constexpr uint32_t KEEP = BLOCK_POINTS / 2;
        full.MoveTo(KEEP, BLOCK_POINTS, half, 0);
        half.count = BLOCK_POINTS - KEEP;
        full.count = KEEP;
        // Each half keeps the whole block's summary, which holds its points.
        Head halfHead = fullHead;
        halfHead.block = fresh;
        halfHead.gone = fullHead.gone + KEEP;
        fullHead.gone += BLOCK_POINTS - KEEP;
        UpdateLastSum(fullHead);
        m_order.insert(m_order.begin() + ptrdiff_t(at.block) + 1, halfHead);
        if (at.index > KEEP) {
            ++at.block;
            at.index -= KEEP;
        }
    }
    Head& head = m_order[at.block];
    Block& block = m_blocks[head.block];
    for (int32_t* column : {block.place, block.known}) {
        std::copy_backward(column + 2 * at.index, column + 2 * block.count,
                           column + 2 * block.count + 2);
    }
    block.place[2 * at.index] = p.x;
    block.place[2 * at.index + 1] = p.y;
    block.Blocked(at.index) = block.Other(at.index) = NOT_BLOCKED;
    ++block.count;
    if (at.index + 1 == block.count) head.lastSum = int64_t(p.x) + p.y;
    head.refused[0] = head.refused[1] = NOT_BLOCKED;  // the point may take them
    if (head.generation == m_generation) AddToSummary(head, block, at.index);
}

void CornerPacker::AddCandidate(Point p, size_t from) {
    constexpr uint32_t NARROW = 1u << 30;
    m_narrowPoints = m_narrowPoints && uint32_t(p.x) <= NARROW && uint32_t(p.y) <= NARROW;
    Insert(UpperBound(int64_t(p.x) + p.y, from), p);
}

namespace {

// SAMPLES_BELOW[w]: how many sampled widths are less than w; the last entry counts them all.
constexpr auto SAMPLES_BELOW = [] {
    constexpr size_t COUNT = std::size(CornerPacker::SAMPLED_WIDTHS);
    constexpr size_t LAST = size_t(CornerPacker::SAMPLED_WIDTHS[COUNT - 1]);
    std::array<uint8_t, LAST + 2> below{};
    for (size_t w = 0; w < below.size(); ++w) {
        for (int32_t sampled : CornerPacker::SAMPLED_WIDTHS)
            below[w] = uint8_t(below[w] + (sampled < int32_t(w) ? 1 : 0));
    }
    return below;
}();

// The sampled widths below the width.
size_t SamplesBelow(int32_t width) {
    // Without a branch: summing up and the walk ask with widths of every kind.
    return SAMPLES_BELOW[std::min(size_t(uint32_t(width)), SAMPLES_BELOW.size() - 1)];
}

// SAMPLES_FROM[k]: BLOCK_LIMIT for the samples before k, 0 for those from k on.
alignas(16) constexpr auto SAMPLES_FROM = [] {
    constexpr size_t COUNT = std::size(CornerPacker::SAMPLED_WIDTHS);
    std::array<std::array<int16_t, COUNT>, COUNT + 1> from{};
    for (size_t k = 0; k <= COUNT; ++k) {
        for (size_t sample = 0; sample < k; ++sample) from[k][sample] = int16_t(BLOCK_LIMIT);
    }
    return from;
}();

// The room to the bin's edge as the least side refused there.
int32_t EdgeSide(int64_t room) { return int32_t(std::clamp<int64_t>(room + 1, 0, BLOCK_LIMIT)); }

}  // namespace

void CornerPacker::AddToSummary(Head& head, const Block& block, uint32_t i) const {
    // At the point, a cell is refused when it holds one of the two known cells, when it
    // is as wide as the room to the bin's right edge and when it is as high as the room to
    // its bottom edge: for each width, the least height refused there. That height only
    // shrinks as the width grows, so at the sampled width below a cell's it is no less.
    const int32_t w1 = BlockedWidth(block.Blocked(i)), h1 = BlockedHeight(block.Blocked(i));
    const int32_t w2 = BlockedWidth(block.Other(i)), h2 = BlockedHeight(block.Other(i));
    const int32_t right = EdgeSide(int64_t(m_summaryWidth) - uint32_t(block.X(i)));
    const int32_t bottom = EdgeSide(int64_t(m_summaryHeight) - uint32_t(block.Y(i)));
    // From sample k1 on the widths hold the first known cell's, from k2 the second's, from
    // kx the room to the right edge.
    const size_t k1 = SamplesBelow(w1), k2 = SamplesBelow(w2), kx = SamplesBelow(right);
#if defined(__SSE2__)
    static_assert(SUMMARY_WIDTHS % 8 == 0);
    // Every height here lies in [0, BLOCK_LIMIT], so that max(h, below k) is h from sample
    // k on and BLOCK_LIMIT before it.
    for (size_t part = 0; part < SUMMARY_WIDTHS / 8; ++part) {
        const auto below = [part](size_t k) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(SAMPLES_FROM[k].data()) + part);
        };
        __m128i least = _mm_set1_epi16(int16_t(bottom));
        least = _mm_min_epi16(least, _mm_max_epi16(_mm_set1_epi16(int16_t(h1)), below(k1)));
        least = _mm_min_epi16(least, _mm_max_epi16(_mm_set1_epi16(int16_t(h2)), below(k2)));
        least = _mm_min_epi16(least, below(kx));
        auto* heights = reinterpret_cast<__m128i*>(head.heights) + part;
        _mm_storeu_si128(heights, _mm_max_epi16(_mm_loadu_si128(heights), least));
    }
#else
    for (size_t k = 0; k < SUMMARY_WIDTHS; ++k) {
        int32_t least = bottom;
        if (k >= k1) least = std::min(least, h1);
        if (k >= k2) least = std::min(least, h2);
        if (k >= kx) least = 0;
        head.heights[k] = std::max(head.heights[k], uint16_t(least));
    }
#endif
}

void CornerPacker::Summarize(Head& head, const Block& block) const {
    std::fill(head.heights, head.heights + SUMMARY_WIDTHS, uint16_t(0));
    head.generation = m_generation;
    head.gone = 0;
    head.refused[0] = head.refused[1] = NOT_BLOCKED;
    for (uint32_t i = 0; i < block.count; ++i) AddToSummary(head, block, i);
}

bool CornerPacker::PassesOver(const Head& head, int32_t cell, uint16_t cellHeight,
                              size_t sample) const {
    // Without branches: the walk asks this of block after block.
    const bool first = Refuses(head.refused[0], cell), second = Refuses(head.refused[1], cell);
    const bool known = first | second;
    const bool summed = (head.gone <= BLOCK_POINTS / 4) & (cellHeight >= head.heights[sample]);
    return (head.generation == m_generation) & (known | summed);
}

void CornerPacker::AddRefused(Head& head, int32_t refused) {
    const int64_t area = BlockedArea(refused);
    const int64_t first = BlockedArea(head.refused[0]), second = BlockedArea(head.refused[1]);
    if (first >= second && area < first)
        head.refused[0] = refused;
    else if (second > first && area < second)
        head.refused[1] = refused;
}

void CornerPacker::AddPlaced(const Rectangle& r) {
    const auto index = static_cast<uint32_t>(m_placed.size());
    m_placed.push_back(r);
    const Point corners[2] = {{r.x, r.y + r.height}, {r.x + r.width, r.y}};
    if (r.width <= 0 || r.height <= 0) {
        for (const Point p : corners) {
            if (!IsDead(p)) AddCandidate(p);
        }
        return;
    }
    ListInBuckets(index);
    // No later cell fits at a point where the smallest of them would meet r: such points
    // leave the list. Their x + y lies strictly between r.x + r.y less the smallest cell's
    // sides and r's far corner, a run of the ordered list.
    const int32_t w = m_smallest.x, h = m_smallest.y;
    const int64_t low = int64_t(r.x) + r.y - w - h, high = int64_t(r.x) + r.y + r.width + r.height;
    const Position start = UpperBound(low), stop = UpperBound(high - 1, start.block);
    // The points where the smallest cell meets r.
    const Rectangle reach(r.x - w + 1, r.y - h + 1, r.width + w - 1, r.height + h - 1);
    const size_t firstBlock = start.block, lastBlock = stop.block;
    for (Position at = start; at.block <= lastBlock && at.block < m_order.size();
         ++at.block, at.index = 0) {
        Head& head = m_order[at.block];
        Block& block = m_blocks[head.block];
        const uint32_t end = at.block == stop.block ? stop.index : block.count;
        uint32_t kept = at.index, i = at.index;
        while (true) {
            const uint32_t next = NextInside(block, i, end, reach);
            if (kept != i) block.MoveTo(i, next, block, kept);
            kept += next - i;
            if (next == end) break;
            i = next + 1;
        }
        if (kept != end) {
            block.MoveTo(end, block.count, block, kept);
            head.gone += end - kept;
            block.count -= end - kept;
            UpdateLastSum(head);
        }
    }
    const size_t joined = firstBlock > 0 ? firstBlock - 1 : 0;
    JoinBlocks(joined, lastBlock + 2);
    bool open[2];
    for (int c = 0; c < 2; ++c) open[c] = !IsDead(corners[c]);
    // No block before those joined holds a sum above low, which both corners' sums exceed.
    for (int c = 0; c < 2; ++c) {
        if (open[c]) AddCandidate(corners[c], joined);
    }
}

// The SSE2 walks test whole groups of points from the one that holds the first point asked
// for, and leave the loop once: every column holds BLOCK_POINTS values (set when the block
// was made, or by points since gone), so that a group never leaves it; lanes before the
// first point do not count and a lane past the last one answers no point. A point has two
// lanes side by side (x and y, or its two cells), so that each mask holds two bits a point.

uint32_t CornerPacker::NextInside(const Block& block, uint32_t first, uint32_t last,
                                  const Rectangle& area) const {
    // x - area.x < area.width, unsigned, holds for area.x <= x < area.x + area.width.
    const auto width = uint32_t(area.width), height = uint32_t(area.height);
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    const __m128i corner = _mm_setr_epi32(area.x, area.y, area.x, area.y);
    const __m128i biasedSides = _mm_xor_si128(
        _mm_setr_epi32(int32_t(width), int32_t(height), int32_t(width), int32_t(height)), bias);
    // The lanes of two points inside the area.
    const auto inside = [&](uint32_t at) {
        const __m128i place =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.place + 2 * at));
        const __m128i d = _mm_xor_si128(_mm_sub_epi32(place, corner), bias);
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(d, biasedSides))));
    };
    unsigned from = (0x55u << (2 * (first % 4))) & 0x55u;
    for (uint32_t i = first - first % 4; i < last; i += 4) {
        const unsigned lanes = inside(i) | (inside(i + 2) << 4);
        const unsigned points = lanes & (lanes >> 1) & from;
        if (points != 0) return std::min(last, i + uint32_t(__builtin_ctz(points)) / 2);
        from = 0x55u;
    }
    return last;
#else
    for (uint32_t i = first; i < last; ++i) {
        if (uint32_t(block.X(i)) - uint32_t(area.x) < width &&
            uint32_t(block.Y(i)) - uint32_t(area.y) < height) {
            return i;
        }
    }
    return last;
#endif
}

uint32_t CornerPacker::NextOpen(const Block& block, uint32_t first, uint32_t limitX,
                                uint32_t limitY, int32_t cell) const {
    // A point passes when 0 <= x <= limitX and 0 <= y <= limitY (one unsigned comparison
    // each) and the cell is narrower or lower than the smallest one known to meet a cell.
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    const __m128i biasedLimits = _mm_xor_si128(
        _mm_setr_epi32(int32_t(limitX), int32_t(limitY), int32_t(limitX), int32_t(limitY)), bias);
    // A packed cell refuses when neither of its sides is greater (as 16-bit lanes).
    const __m128i cells = _mm_set1_epi32(cell);
    const __m128i zero = _mm_setzero_si128();
    // The lanes of two points that close them: a side beyond its limit, a cell refusing.
    const auto closed = [&](uint32_t at) {
        const auto load = [at](const int32_t* column) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 2 * at));
        };
        const __m128i outside =
            _mm_cmpgt_epi32(_mm_xor_si128(load(block.place), bias), biasedLimits);
        const __m128i refused = _mm_cmpeq_epi32(_mm_cmpgt_epi16(load(block.known), cells), zero);
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(outside, refused))));
    };
    static_assert(BLOCK_POINTS % 8 == 0);
    unsigned from = (0x5555u << (2 * (first % 8))) & 0x5555u;
    for (uint32_t i = first - first % 8; i < block.count; i += 8) {
        const unsigned lanes =
            closed(i) | (closed(i + 2) << 4) | (closed(i + 4) << 8) | (closed(i + 6) << 12);
        const unsigned open = ~(lanes | (lanes >> 1)) & from;
        if (open != 0) return std::min(block.count, i + uint32_t(__builtin_ctz(open)) / 2);
        from = 0x5555u;
    }
    return block.count;
#else
    for (uint32_t i = first; i < block.count; ++i) {
        if (uint32_t(block.X(i)) <= limitX && uint32_t(block.Y(i)) <= limitY &&
            !Refuses(block.Blocked(i), cell) && !Refuses(block.Other(i), cell)) {
            return i;
        }
    }
    return block.count;
#endif
}

int32_t CornerPacker::NearestLeftEdge(const Rectangle& r) const {
    int32_t edge = 0;
    const auto consider = [&](uint32_t index) {
        const Rectangle& cell = m_placed[index];
        if (cell.y < r.y + r.height && cell.y + cell.height > r.y && cell.x + cell.width <= r.x)
            edge = std::max(edge, cell.x + cell.width);
        return false;  // every cell counts
    };
    for (uint32_t index : m_large) consider(index);
    if (r.x <= 0 || m_bucketColumns == 0) return edge;
    // A cell is listed in the column of its right edge, so columns left of one that starts
    // at or before the edge found hold no nearer one.
    const int32_t y0 = std::max(r.y, 0) >> BUCKET_SHIFT;
    const int32_t y1 = std::min((r.y + r.height - 1) >> BUCKET_SHIFT, m_bucketRows - 1);
    for (int32_t bx = std::min((r.x - 1) >> BUCKET_SHIFT, m_bucketColumns - 1); bx >= 0; --bx) {
        for (int32_t by = y0; by <= y1; ++by)
            VisitBucket(size_t(by) * size_t(m_bucketColumns) + size_t(bx), consider);
        if (edge >= (bx << BUCKET_SHIFT)) break;
    }
    return edge;
}

int32_t CornerPacker::NearestTopEdge(const Rectangle& r) const {
    int32_t edge = 0;
    const auto consider = [&](uint32_t index) {
        const Rectangle& cell = m_placed[index];
        if (cell.x < r.x + r.width && cell.x + cell.width > r.x && cell.y + cell.height <= r.y)
            edge = std::max(edge, cell.y + cell.height);
        return false;  // every cell counts
    };
    for (uint32_t index : m_large) consider(index);
    if (r.y <= 0 || m_bucketRows == 0) return edge;
    const int32_t x0 = std::max(r.x, 0) >> BUCKET_SHIFT;
    const int32_t x1 = std::min((r.x + r.width - 1) >> BUCKET_SHIFT, m_bucketColumns - 1);
    for (int32_t by = std::min((r.y - 1) >> BUCKET_SHIFT, m_bucketRows - 1); by >= 0; --by) {
        const size_t row = size_t(by) * size_t(m_bucketColumns);
        for (int32_t bx = x0; bx <= x1; ++bx) VisitBucket(row + size_t(bx), consider);
        if (edge >= (by << BUCKET_SHIFT)) break;
    }
    return edge;
}

bool CornerPacker::TryPlace(Rectangle& r) {
    // Walks the candidates in order and drops on the way those where no later cell fits.
    if (m_width != m_summaryWidth || m_height != m_summaryHeight) {
        // Summaries fold the bin's edges in.
        m_summaryWidth = m_width;
        m_summaryHeight = m_height;
        ++m_generation;
    }
    const int64_t roomX = int64_t(m_width) - r.width, roomY = int64_t(m_height) - r.height;
    if (roomX < 0 || roomY < 0) return false;
    const auto limitX = uint32_t(std::min<int64_t>(roomX, INT32_MAX));
    const auto limitY = uint32_t(std::min<int64_t>(roomY, INT32_MAX));
    const int32_t cell = PackCell(r.width, r.height);
    const size_t sample = SamplesBelow(BlockedWidth(cell) + 1) - 1;
    const auto cellHeight = uint16_t(BlockedHeight(cell));
    // Over a few blocks, summaries cost more than they save.
    const bool summarized = m_order.size() > m_fewBlocks;
    bool emptied = false, found = false;
    size_t b = 0;
    const size_t blocks = m_order.size();
    for (; b < blocks && !found; ++b) {
        if (summarized) {
            // Only the heads are read until one lets the cell in.
            while (b < blocks && PassesOver(m_order[b], cell, cellHeight, sample)) ++b;
            if (b == blocks) break;
        }
        Head& head = m_order[b];
        Block& block = m_blocks[head.block];
        if (summarized) {
            if (head.generation != m_generation || head.gone > BLOCK_POINTS / 4)
                Summarize(head, block);
            if (cellHeight >= head.heights[sample]) continue;
        }
        for (uint32_t i = 0;;) {
            i = NextOpen(block, i, limitX, limitY, cell);
            if (i == block.count) {
                // The summary let the cell in for nothing: made again without the parts of
                // the points gone or changed, it may keep the next such cell out. Every
                // point now refuses the cell (cells never move, and the bin's edges stay
                // while the summary holds), and so every cell that holds it.
                if (summarized) {
                    if (head.gone >= 4) Summarize(head, block);
                    AddRefused(head, PackBlocked({r.width, r.height}));
                }
                break;
            }
            const Point p{block.X(i), block.Y(i)};
            Point by{};
            if (!HitsPlaced(Rectangle(p.x, p.y, r.width, r.height), by)) {
                r.x = p.x;
                r.y = p.y;
                Remove(b, i);
                found = true;
                break;
            }
            if (by.x <= m_smallest.x && by.y <= m_smallest.y) {
                Remove(b, i);
                emptied = emptied || block.count == 0;
                continue;
            }
            // Of the two cells known, the larger gives way to a smaller one.
            const int32_t blocked = PackBlocked(by);
            const int64_t area = BlockedArea(blocked);
            const int64_t first = BlockedArea(block.Blocked(i));
            const int64_t second = BlockedArea(block.Other(i));
            if (first >= second && area < first)
                block.Blocked(i) = blocked;
            else if (second > first && area < second)
                block.Other(i) = blocked;
            // What the point refuses may shrink as well as grow: the summary takes it in,
            // and counts the point's former part as gone.
            if (head.generation == m_generation) AddToSummary(head, block, i);
            ++head.gone;
            ++i;
        }
    }
    if (emptied) {
        JoinBlocks(0, m_order.size());
    } else if (found) {
        --b;  // the block of the point taken
        JoinBlocks(b > 0 ? b - 1 : 0, b + 2);
    }
    if (!found) return false;
    // The free runs to the left and upwards end at the nearest cell edge (or the bin's).
    const int32_t left = r.x - NearestLeftEdge(r), up = r.y - NearestTopEdge(r);
    if (up > left)
        r.y -= up;
    else
        r.x -= left;
    AddPlaced(r);
    return true;
}

bool CornerPacker::Place(Rectangle& r, int32_t widthLimit, int32_t heightLimit) {
    if (r.width <= 0) return true;
    const int32_t entryWidth = m_width, entryHeight = m_height;
    if (TryPlace(r)) return true;
    while (true) {
        const int32_t w = m_width, h = m_height;
        bool doubledHeight;
        if (w < widthLimit) {
            doubledHeight = w > h || (w == h && r.width < r.height);
        } else {
            if (h >= heightLimit) {
                m_width = entryWidth;
                m_height = entryHeight;
                return false;
            }
            doubledHeight = true;
        }
        if (doubledHeight)
            m_height = Double(h);
        else
            m_width = Double(w);
        if (TryPlace(r)) return true;

        if (doubledHeight) {
            m_height = h;
            if (w < widthLimit) m_width = Double(w);
        } else {
            m_width = w;
            if (h < heightLimit) m_height = Double(h);
        }
        if ((m_width != w || m_height != h) && TryPlace(r)) return true;

        m_width = w < widthLimit ? Double(w) : w;
        m_height = h < heightLimit ? Double(h) : h;
        if (TryPlace(r)) return true;
    }
}

}  // namespace QOR
