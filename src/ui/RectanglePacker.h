// RectanglePacker: lays many small rectangles out on one sheet without overlap and reports
// the sheet that holds them. The face catalog packs the pixels of every face element into
// its atlas with it, and the scene's mesh passes pack their charts through
// RectanglePacker, which start-up points at PackRectangles.
//
// Every rectangle is packed as a cell one padding unit larger on each side (the face
// catalog's padding, 1); its position is the top-left corner of its cell. The three
// strategies sort the rectangles by their longer side, start from a sheet estimated from the
// total area, and grow the sheet (equal sides both double, else the shorter one) until
// everything fits; the reported sheet is the tight bound of the placed cells.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "math/Rectangle.h"
#include "scene/RectanglePacker.h"

namespace QOR {

class FaceElement;

enum PackStrategy : int32_t {
    PACK_GUILLOTINE = 0,
    PACK_SPLIT_TREE = 1,
    PACK_CORNER_POINTS = 2
};

// Sizes are truncated toward zero (negative and non-numbers count as 0, sizes beyond 2^24 as
// 2^24); when packed, every rectangle holds its whole-number position and size and the out
// values the sheet. False for an unknown strategy and for rectangles that not even the
// largest sheet holds: the rectangles are untouched and the out values hold the estimate.
bool PackRectangles(std::deque<PackingRectangle>& rectangles, int32_t& width, int32_t& height,
                    int32_t strategy);
// The same over face elements, whose placements hold (0, 0, pixel width, pixel height):
// bitmaps of one image name share the place of the first of them.
bool PackFaces(const std::vector<FaceElement*>& elements, int32_t& width, int32_t& height,
               int32_t strategy);

// The drivers: each sorts the sequence by the longer side (longest first) and returns true
// when every rectangle has a position; false when not even the largest sheet (2^30 a side)
// holds them all.
using PackSequence = std::vector<Rectangle*>;
bool PackGuillotine(PackSequence& rectangles, int32_t width, int32_t height);
bool PackSplitTree(PackSequence& rectangles, int32_t width, int32_t height);
bool PackCornerPoints(PackSequence& rectangles, int32_t width, int32_t height);

// The first sheet: width = floor(sqrt(area)), height = width / 2; while too small the height
// doubles once, then the width; then each side at least the largest size + 2.
void EstimateSheetSize(int64_t area, int32_t largestWidth, int32_t largestHeight, int32_t& width,
                       int32_t& height);
// The largest x + width and y + height over the rectangles, plus twice the padding; 0 by 0
// for none.
void MeasureSheet(const PackSequence& rectangles, int32_t& width, int32_t& height);

// The corner-point packer: a bin at (0, 0) whose sides only double, the placed cells, and the
// candidate points ordered by x + y (equal sums in insertion order). Placed cells are also
// listed in a grid of square buckets, so that a fit test and a slide look only at the cells
// near them. Cells never move, so a placed cell that reaches past a point refuses there every
// cell that reaches past the placed cell's corner: each candidate remembers the two smallest
// such cells found (a cell blocked on the right and one blocked below refuse different
// shapes), and a point where even the smallest cell still to come would meet a placed cell is
// dropped.
class CornerPacker {
public:
    struct Point {
        int32_t x, y;
    };

    CornerPacker() { Reset(1, 1); }

    // The cell widths at which a block of candidates sums its points up.
    static constexpr int32_t SAMPLED_WIDTHS[16] = {0,  3,  4,  5,  6,  8,  10, 13,
                                                   16, 20, 25, 32, 40, 50, 64, 128};

    void Reset(int32_t width, int32_t height);
    void Clear();
    // Makes room for this many placed cells in all, and the grid of placed cells ready for
    // a bin of up to width by height, so that it need not grow with the bin (unless that
    // grid would be far larger than the cells need).
    void Reserve(int32_t width, int32_t height, size_t cells);
    // No later cell is narrower or lower than this (1 by 1 until told otherwise).
    void SetSmallestCell(int32_t width, int32_t height);
    // Places the cell r (its x and y are written), growing the bin toward the limits; false,
    // with the bin as it was, when the cell fits nowhere within them.
    bool Place(Rectangle& r, int32_t widthLimit, int32_t heightLimit);
    // At the first candidate where r fits, slid left or up by the longer free run.
    bool TryPlace(Rectangle& r);
    // The walk passes over blocks of candidates by their summaries once the candidates fill
    // more than this many blocks (10 unless told otherwise; over fewer, summing up costs more
    // than it saves).
    void SetSummarizedBlocks(size_t blocks) { m_fewBlocks = blocks; }
    bool Fits(const Rectangle& q) const;
    void AddPlaced(const Rectangle& r);
    // Every block of candidates before `from` is known to hold no sum greater than p's.
    void AddCandidate(Point p, size_t from = 0);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    const std::vector<Rectangle>& GetPlaced() const { return m_placed; }
    // The candidate points in their order.
    std::vector<Point> GetCandidates() const;

private:
    // Calls visit(index) for the placed cells listed in the buckets that q touches (a cell
    // may come more than once) until it answers true; true then.
    template <class Visit> bool AnyNear(const Rectangle& q, Visit&& visit) const;
    bool HitsPlaced(const Rectangle& q) const;
    // The same, giving the smallest cell at q's corner that meets the placed cell found.
    bool HitsPlaced(const Rectangle& q, Point& blocked) const;
    // Whether the smallest cell still to come meets a placed cell at p.
    bool IsDead(Point p) const;
    // The right edge of the nearest placed cell left of r that shares rows with it (or 0),
    // and the bottom edge of the nearest one above that shares columns.
    int32_t NearestLeftEdge(const Rectangle& r) const;
    int32_t NearestTopEdge(const Rectangle& r) const;

    int32_t m_width = 1;
    int32_t m_height = 1;

    // The candidates in their order, in blocks of up to BLOCK_POINTS (none empty), a column
    // per field so that the walk tests several at once: the point and the two smallest cells
    // found to meet a placed cell there, each packed into one value (width and height of 16
    // bits), the largest such cell until found. Each block has a head, and the heads lie in
    // the candidates' order in one array, so that the walk and the search for a sum read
    // only them until a block may hold the cell. A head holds the block's last x + y and
    // its summary of the points: for each sampled width (SAMPLED_WIDTHS), a height from
    // which a cell at least that wide is refused at every point of the block (by a known
    // cell or the bin's edges); the walk passes over a block whose summary refuses its cell.
    // A summary made for the bin's present size is kept up as points come and as their
    // cells are learnt (it only grows: the parts of points gone or changed stay in it), and
    // made again when it let a cell in for nothing, or once enough points have left it.
    // Besides, a head keeps the two smallest cells that the walk found refused at every
    // point of the block since the summary was made and no point came (packed as for a
    // point), as cells of a shape come in runs.
    static constexpr uint32_t BLOCK_POINTS = 64;
    static constexpr uint32_t SUMMARY_WIDTHS = 16;
    struct Block {
        // Point i's x and y at 2i and 2i + 1, and so its two cells, so that the walk reads
        // eight points from two cache lines.
        int32_t place[2 * BLOCK_POINTS];
        int32_t known[2 * BLOCK_POINTS];
        uint32_t count;

        int32_t X(uint32_t i) const { return place[2 * i]; }
        int32_t Y(uint32_t i) const { return place[2 * i + 1]; }
        int32_t& Blocked(uint32_t i) { return known[2 * i]; }
        int32_t& Other(uint32_t i) { return known[2 * i + 1]; }
        int32_t Blocked(uint32_t i) const { return known[2 * i]; }
        int32_t Other(uint32_t i) const { return known[2 * i + 1]; }
        // Moves the points [first, last) to start at to (left of first, or in another
        // block).
        void MoveTo(uint32_t first, uint32_t last, Block& to, uint32_t at) const {
            std::copy(place + 2 * first, place + 2 * last, to.place + 2 * at);
            std::copy(known + 2 * first, known + 2 * last, to.known + 2 * at);
        }
    };
    struct alignas(64) Head {
        int64_t lastSum;      // x + y of the block's last point
        uint32_t block;       // in m_blocks
        uint32_t gone;        // points that left since the summary was made
        uint32_t generation;  // the summary holds while it equals m_generation
        int32_t refused[2];   // cells refused at every point
        uint16_t heights[SUMMARY_WIDTHS];
    };
    struct Position {
        size_t block;  // in m_order
        uint32_t index;
    };
    // The position before which a candidate of this x + y goes: after every one of the same
    // sum (the end of the last block, or block 0 of none, when none is greater). Every
    // block before `from` is known to hold no greater sum.
    Position UpperBound(int64_t sum, size_t from = 0) const;
    // Heads looked at one by one from `from` before the search halves the rest.
    static constexpr size_t NEAR_BLOCKS = 2;
    // How many of the n points from first on have an x + y not greater than the sum; n at
    // most 8, first at most BLOCK_POINTS - 8, the points' sums in 32 bits unsigned.
    static uint32_t CountNotAbove(const Block& block, uint32_t first, uint32_t n, uint32_t sum);
    // A free block, or a new one (which may move the blocks).
    uint32_t TakeBlock();
    void Insert(Position at, Point p);
    // Takes the point out of the block at b of the order (which stays, empty or not).
    void Remove(size_t b, uint32_t index);
    // Takes the head's last sum from its block again (unless the block is empty).
    void UpdateLastSum(Head& head) const;
    // Among the blocks [first, last) of the order, removes the empty ones and joins
    // neighbours that fit in three quarters of a block.
    void JoinBlocks(size_t first, size_t last);
    // The first point from index first on in the block that passes the bounds and the cells
    // found to meet a placed cell for a packed cell; the block's count for none.
    uint32_t NextOpen(const Block& block, uint32_t first, uint32_t limitX, uint32_t limitY,
                      int32_t cell) const;
    // The first point in [first, last) of the block that lies in area; last for none.
    uint32_t NextInside(const Block& block, uint32_t first, uint32_t last,
                        const Rectangle& area) const;
    void Summarize(Head& head, const Block& block) const;
    // Whether the walk passes over the head's block: its summary or the cells it knows
    // refused refuse the packed cell (whose height is given too) at every point.
    bool PassesOver(const Head& head, int32_t cell, uint16_t cellHeight, size_t sample) const;
    // Keeps a cell found refused at every point, in place of the larger known one.
    static void AddRefused(Head& head, int32_t refused);
    // Adds the point's part to its block's summary, which then holds it too.
    void AddToSummary(Head& head, const Block& block, uint32_t index) const;
    Block& BlockAt(size_t i) { return m_blocks[m_order[i].block]; }
    const Block& BlockAt(size_t i) const { return m_blocks[m_order[i].block]; }
    // Drops the candidates where even the smallest cell still to come is known to meet a
    // placed cell.
    void DropBlocked();

    std::vector<Block> m_blocks;   // blocks in no order, some free
    std::vector<Head> m_order;     // the heads of the blocks in use, in their order
    std::vector<uint32_t> m_free;  // the free blocks
    size_t m_fewBlocks = 10;
    // Every candidate so far has had both coordinates in [0, 2^30], so that each x + y fits
    // in 32 bits unsigned and four of them are compared at once.
    bool m_narrowPoints = true;
    uint32_t m_generation = 1;
    int32_t m_summaryWidth = 0, m_summaryHeight = 0;  // the bin the summaries hold for

    std::vector<Rectangle> m_placed;
    Point m_smallest{1, 1};
    void ListInBuckets(uint32_t index);
    // Grows the grid to hold the bucket (lastColumn, lastRow) and lists every placed cell
    // again; false when it would hold too many buckets.
    bool GrowGrid(int32_t lastColumn, int32_t lastRow);

    // Buckets by row (m_bucketColumns a row), grown to hold every listed cell. A bucket
    // lists its first cells itself and the others in chunks, the newest chunk first, so
    // that the grid is one block and a bucket is rarely more than one read.
    static constexpr uint32_t BUCKET_CELLS = 6;
    static constexpr uint32_t CHUNK_CELLS = 7;
    struct Bucket {
        uint32_t count;
        uint32_t chunk;  // the newest chunk, when count > BUCKET_CELLS
        uint32_t cells[BUCKET_CELLS];
    };
    struct Chunk {
        uint32_t next;
        uint32_t cells[CHUNK_CELLS];
    };
    // Calls visit(index) for each cell listed in the bucket until it answers true; true then.
    template <class Visit> bool VisitBucket(size_t bucket, Visit&& visit) const;
    void List(size_t bucket, uint32_t index);
    std::vector<Bucket> m_buckets;
    std::vector<Chunk> m_chunks;
    int32_t m_bucketColumns = 0;
    int32_t m_bucketRows = 0;
    std::vector<uint32_t> m_large;  // cells over too many buckets, tested always
};

}  // namespace QOR
