// ViewDirtyTable: the rectangles a view recorded as dirty since it was last drawn, each with
// its repaint flag (whether the area beneath must be painted again, not only what lies on
// it). A chained table of exactly 32 buckets, placed by |(width x height) mod 32| with the
// 32-bit wrapping product, so that the lookup by an exact rectangle stays cheap; 32 is the
// number of buckets, not a limit on entries. Entries are unique by all four values; a new
// entry goes to the head of its bucket's chain, and iteration walks the buckets in order,
// each chain from its head.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "math/Rectangle.h"

namespace QOR {

class ViewDirtyTable {
public:
    static constexpr int BUCKETS = 32;

    struct Entry {
        Rectangle rect;
        bool repaint;
    };

    static int Bucket(const Rectangle& rect);

    // False, nothing changed, when an equal rectangle is present.
    bool Insert(const Rectangle& rect, bool repaint);
    // The repaint flag of exactly this rectangle, or null.
    const bool* Find(const Rectangle& rect) const;
    bool Remove(const Rectangle& rect);
    void Clear();
    bool IsEmpty() const { return m_quantity == 0; }
    int GetQuantity() const { return m_quantity; }
    // Whether an entry contains the rectangle (edges may coincide).
    bool AnyContains(const Rectangle& rect) const;
    // Removes every entry that the rectangle contains.
    void RemoveContainedIn(const Rectangle& rect);
    // Every entry in iteration order.
    std::vector<Entry> GetEntries() const;

private:
    // Each chain keeps its head at the back, so that insertion appends.
    std::array<std::vector<Entry>, BUCKETS> m_buckets;
    int m_quantity = 0;
};

}  // namespace QOR
