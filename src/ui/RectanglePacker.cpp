#include "ui/RectanglePacker.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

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

void GrowSheet(int32_t& width, int32_t& height) {
    if (width == height) {
        width = Double(width);
        height = Double(height);
    } else if (width < height) {
        width = Double(width);
    } else {
        height = Double(height);
    }
}

int32_t WholeSide(float side) {
    if (!(side > 0.0f)) return 0;  // negative and not a number
    if (side >= float(LARGEST_SIDE)) return LARGEST_SIDE;
    return static_cast<int32_t>(side);
}

void SortByLongerSide(PackSequence& rectangles) {
    std::sort(rectangles.begin(), rectangles.end(), [](const Rectangle* a, const Rectangle* b) {
        return std::max(a->width, a->height) > std::max(b->width, b->height);
    });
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

// The nodes of one split tree, by index; node 0 is the root. Each node also knows the largest
// area of a free leaf below it (-1 for none), so that an insertion passes over the subtrees
// where every leaf would refuse, which change nothing when they refuse.
struct SplitNode {
    Rectangle rect;
    int32_t first = -1;
    int32_t second = -1;
    int32_t parent = -1;
    bool used = false;
    int64_t largestFree = 0;
};

// Ancestors above a node whose value stays are left as they are.
void UpdateLargestFree(std::vector<SplitNode>& nodes, int32_t node) {
    for (; node >= 0; node = nodes[size_t(node)].parent) {
        SplitNode& n = nodes[size_t(node)];
        const int64_t largest = n.first < 0 ? (n.used ? -1 : Area(n.rect))
                                            : std::max(nodes[size_t(n.first)].largestFree,
                                                       nodes[size_t(n.second)].largestFree);
        if (largest == n.largestFree) return;
        n.largestFree = largest;
    }
}

// The leaf that takes r, or -1. A leaf with enough area but the wrong shape is split all the
// same, and its split stays.
// pending is the caller's work stack, kept between insertions.
int32_t InsertIntoTree(std::vector<SplitNode>& nodes, std::vector<int32_t>& pending,
                       const Rectangle& r) {
    const int64_t need = Area(r);
    pending.assign(1, 0);
    while (!pending.empty()) {
        int32_t node = pending.back();
        pending.pop_back();
        if (nodes[size_t(node)].largestFree < need) continue;
        if (nodes[size_t(node)].first >= 0) {
            pending.push_back(nodes[size_t(node)].second);
            pending.push_back(nodes[size_t(node)].first);
            continue;
        }
        while (true) {
            SplitNode& leaf = nodes[size_t(node)];
            if (leaf.used || Area(leaf.rect) < need) break;
            if (leaf.rect.width == r.width && leaf.rect.height == r.height) {
                leaf.used = true;
                UpdateLargestFree(nodes, node);
                return node;
            }
            const Rectangle l = leaf.rect;
            SplitNode a, b;
            if (l.width - r.width > l.height - r.height) {
                a.rect = Rectangle(l.x, l.y, r.width, l.height);
                b.rect = Rectangle(l.x + r.width, l.y, l.width - r.width, l.height);
            } else {
                a.rect = Rectangle(l.x, l.y, l.width, r.height);
                b.rect = Rectangle(l.x, l.y + r.height, l.width, l.height - r.height);
            }
            a.parent = b.parent = node;
            a.largestFree = Area(a.rect);
            b.largestFree = Area(b.rect);
            const auto firstIndex = static_cast<int32_t>(nodes.size());
            nodes.push_back(a);
            nodes.push_back(b);
            nodes[size_t(node)].first = firstIndex;
            nodes[size_t(node)].second = firstIndex + 1;
            UpdateLargestFree(nodes, node);
            node = firstIndex;
        }
    }
    return -1;
}

// Packs the work sequence with the strategy and measures it; false for an unknown strategy.
bool RunStrategy(PackSequence& work, int32_t strategy, int32_t& width, int32_t& height) {
    switch (strategy) {
        case PACK_GUILLOTINE:
            PackGuillotine(work, width, height);
            break;
        case PACK_SPLIT_TREE:
            PackSplitTree(work, width, height);
            break;
        case PACK_CORNER_POINTS:
            PackCornerPoints(work, width, height);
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

void PackGuillotine(PackSequence& rectangles, int32_t width, int32_t height) {
    SortByLongerSide(rectangles);
    FitQueue queue;
    queue.Fill(rectangles);
    std::vector<Rectangle> regions;
    while (!FillSheet(rectangles, queue, regions, Rectangle(0, 0, width, height))) {
        GrowSheet(width, height);
        ResetPositions(rectangles);
        queue.Fill(rectangles);
    }
}

void PackSplitTree(PackSequence& rectangles, int32_t width, int32_t height) {
    SortByLongerSide(rectangles);
    std::vector<SplitNode> nodes;
    std::vector<int32_t> pending;
    while (true) {
        nodes.assign(1, SplitNode{});
        nodes[0].rect = Rectangle(0, 0, width, height);
        nodes[0].largestFree = Area(nodes[0].rect);
        bool placed = true;
        for (Rectangle* r : rectangles) {
            const int32_t node =
                InsertIntoTree(nodes, pending, Rectangle(0, 0, r->width + 2, r->height + 2));
            if (node < 0) {
                placed = false;
                break;
            }
            r->x = nodes[size_t(node)].rect.x;
            r->y = nodes[size_t(node)].rect.y;
        }
        if (placed) return;
        GrowSheet(width, height);
        ResetPositions(rectangles);
    }
}

void PackCornerPoints(PackSequence& rectangles, int32_t width, int32_t height) {
    SortByLongerSide(rectangles);
    // The smallest cell width and height from each position on.
    std::vector<CornerPacker::Point> smallest(rectangles.size());
    CornerPacker::Point least{INT32_MAX, INT32_MAX};
    for (size_t i = rectangles.size(); i-- > 0;) {
        least.x = std::min(least.x, rectangles[i]->width + 2);
        least.y = std::min(least.y, rectangles[i]->height + 2);
        smallest[i] = least;
    }
    CornerPacker packer;
    size_t next = 0;
    while (true) {
        for (; next < rectangles.size(); ++next) {
            Rectangle* s = rectangles[next];
            Rectangle probe(0, 0, s->width + 2, s->height + 2);
            packer.SetSmallestCell(smallest[next].x, smallest[next].y);
            if (!packer.Place(probe, width, height)) break;
            s->x = probe.x;
            s->y = probe.y;
        }
        if (next == rectangles.size()) return;
        GrowSheet(width, height);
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
// A candidate where no cell has been found to meet a placed cell.
constexpr CornerPacker::Point NOT_BLOCKED{INT32_MAX, INT32_MAX};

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
    m_candidates.push_back(Point{0, 0});
    m_blocked.push_back(NOT_BLOCKED);
}

void CornerPacker::Clear() {
    m_placed.clear();
    m_candidates.clear();
    m_blocked.clear();
    m_buckets.clear();
    m_bucketColumns = m_bucketRows = 0;
    m_large.clear();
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
            for (uint32_t index : m_buckets[size_t(by) * size_t(m_bucketColumns) + size_t(bx)]) {
                if (visit(index)) return true;
            }
        }
    }
    return false;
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
        // Grow the grid (doubling) and list every cell again.
        int32_t columns = std::max(m_bucketColumns, 16), rows = std::max(m_bucketRows, 16);
        while (columns <= x1) columns *= 2;
        while (rows <= y1) rows *= 2;
        if (int64_t(columns) * rows > MAX_BUCKETS) {  // far out: tested always
            m_large.push_back(index);
            return;
        }
        m_buckets.assign(size_t(columns) * size_t(rows), {});
        m_bucketColumns = columns;
        m_bucketRows = rows;
        m_large.clear();
        for (uint32_t i = 0; i < index; ++i) {
            if (m_placed[i].width > 0 && m_placed[i].height > 0) ListInBuckets(i);
        }
    }
    for (int32_t by = y0; by <= y1; ++by) {
        for (int32_t bx = x0; bx <= x1; ++bx)
            m_buckets[size_t(by) * size_t(m_bucketColumns) + size_t(bx)].push_back(index);
    }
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
    m_smallest = Point{std::max(width, 1), std::max(height, 1)};
}

bool CornerPacker::IsDead(Point p) const {
    return HitsPlaced(Rectangle(p.x, p.y, m_smallest.x, m_smallest.y));
}

namespace {

int64_t Sum(const CornerPacker::Point& p) { return int64_t(p.x) + p.y; }

}  // namespace

void CornerPacker::AddCandidate(Point p) {
    const auto at = std::upper_bound(m_candidates.begin(), m_candidates.end(), Sum(p),
                                     [](int64_t sum, const Point& c) { return sum < Sum(c); });
    m_blocked.insert(m_blocked.begin() + (at - m_candidates.begin()), NOT_BLOCKED);
    m_candidates.insert(at, p);
}

void CornerPacker::AddPlaced(const Rectangle& r) {
    const auto index = static_cast<uint32_t>(m_placed.size());
    m_placed.push_back(r);
    if (r.width > 0 && r.height > 0) ListInBuckets(index);
    // No later cell fits at a point where the smallest of them would meet r: such points
    // leave the list. Their x + y lies strictly between r.x + r.y less the smallest cell's
    // sides and r's far corner, a run of the ordered list.
    const int32_t w = m_smallest.x, h = m_smallest.y;
    if (r.width > 0 && r.height > 0) {
        const int64_t low = int64_t(r.x) + r.y - w - h,
                      high = int64_t(r.x) + r.y + r.width + r.height;
        const auto first =
            std::upper_bound(m_candidates.begin(), m_candidates.end(), low,
                             [](int64_t sum, const Point& c) { return sum < Sum(c); });
        size_t kept = size_t(first - m_candidates.begin()), i = kept;
        for (; i < m_candidates.size() && Sum(m_candidates[i]) < high; ++i) {
            const Point c = m_candidates[i];
            if (Overlaps(r, Rectangle(c.x, c.y, w, h))) continue;
            m_candidates[kept] = c;
            m_blocked[kept] = m_blocked[i];
            ++kept;
        }
        m_candidates.erase(m_candidates.begin() + ptrdiff_t(kept),
                           m_candidates.begin() + ptrdiff_t(i));
        m_blocked.erase(m_blocked.begin() + ptrdiff_t(kept), m_blocked.begin() + ptrdiff_t(i));
    }
    for (const Point p : {Point{r.x, r.y + r.height}, Point{r.x + r.width, r.y}}) {
        if (!IsDead(p)) AddCandidate(p);
    }
}

int32_t CornerPacker::NearestLeftEdge(const Rectangle& r) const {
    int32_t edge = 0;
    const auto consider = [&](uint32_t index) {
        const Rectangle& cell = m_placed[index];
        if (cell.y < r.y + r.height && cell.y + cell.height > r.y && cell.x + cell.width <= r.x)
            edge = std::max(edge, cell.x + cell.width);
    };
    for (uint32_t index : m_large) consider(index);
    if (r.x <= 0 || m_bucketColumns == 0) return edge;
    // A cell is listed in the column of its right edge, so columns left of one that starts
    // at or before the edge found hold no nearer one.
    const int32_t y0 = std::max(r.y, 0) >> BUCKET_SHIFT;
    const int32_t y1 = std::min((r.y + r.height - 1) >> BUCKET_SHIFT, m_bucketRows - 1);
    for (int32_t bx = std::min((r.x - 1) >> BUCKET_SHIFT, m_bucketColumns - 1); bx >= 0; --bx) {
        for (int32_t by = y0; by <= y1; ++by) {
            for (uint32_t index : m_buckets[size_t(by) * size_t(m_bucketColumns) + size_t(bx)])
                consider(index);
        }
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
    };
    for (uint32_t index : m_large) consider(index);
    if (r.y <= 0 || m_bucketRows == 0) return edge;
    const int32_t x0 = std::max(r.x, 0) >> BUCKET_SHIFT;
    const int32_t x1 = std::min((r.x + r.width - 1) >> BUCKET_SHIFT, m_bucketColumns - 1);
    for (int32_t by = std::min((r.y - 1) >> BUCKET_SHIFT, m_bucketRows - 1); by >= 0; --by) {
        const size_t row = size_t(by) * size_t(m_bucketColumns);
        for (int32_t bx = x0; bx <= x1; ++bx) {
            for (uint32_t index : m_buckets[row + size_t(bx)]) consider(index);
        }
        if (edge >= (by << BUCKET_SHIFT)) break;
    }
    return edge;
}

bool CornerPacker::TryPlace(Rectangle& r) {
    // Walks the candidates in order and drops on the way those where no later cell fits.
    const size_t count = m_candidates.size();
    size_t kept = 0, at = 0;
    bool found = false;
    for (; at < count; ++at) {
        const Point p = m_candidates[at];
        Point blocked = m_blocked[at];
        bool fits = false;
        if (p.x >= 0 && p.y >= 0 && int64_t(p.x) + r.width <= m_width &&
            int64_t(p.y) + r.height <= m_height && (r.width < blocked.x || r.height < blocked.y)) {
            Point by = blocked;
            fits = !HitsPlaced(Rectangle(p.x, p.y, r.width, r.height), by);
            if (!fits && int64_t(by.x) * by.y < int64_t(blocked.x) * blocked.y) blocked = by;
        }
        if (!fits && blocked.x <= m_smallest.x && blocked.y <= m_smallest.y) continue;
        m_candidates[kept] = p;
        m_blocked[kept] = blocked;
        if (fits) {
            found = true;
            break;
        }
        ++kept;
    }
    // Positions kept to the end of the walk hold the taken point and the dropped ones.
    const Point taken = found ? m_candidates[kept] : Point{0, 0};
    const auto first = ptrdiff_t(kept), last = ptrdiff_t(found ? at + 1 : count);
    m_candidates.erase(m_candidates.begin() + first, m_candidates.begin() + last);
    m_blocked.erase(m_blocked.begin() + first, m_blocked.begin() + last);
    if (!found) return false;
    r.x = taken.x;
    r.y = taken.y;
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
