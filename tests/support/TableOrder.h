// TableOrder: the order in which a 1024-bucket table of 4-byte keys lists its entries,
// computed from the placement rule alone (independently of the tables): buckets in
// increasing index, and within a bucket the most recently inserted entry first. The in-use
// table's report and the link pass of a stream load follow it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace QOR::Test {

// floor(1024 * frac((key mod 1024) * A)), A = (sqrt(5) - 1) / 2.
inline int RuleBucket(uint32_t key) {
    const double fraction = std::fmod(0.6180339887498949 * double(key % 1024u), 1.0);
    return int(std::floor(1024.0 * fraction));
}

// The keys, given in insertion order, in the table's iteration order.
inline std::vector<uint32_t> InTableOrder(const std::vector<uint32_t>& insertionOrder) {
    std::vector<size_t> positions(insertionOrder.size());
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    std::sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
        const int ba = RuleBucket(insertionOrder[a]), bb = RuleBucket(insertionOrder[b]);
        return ba != bb ? ba < bb : a > b;
    });
    std::vector<uint32_t> keys;
    keys.reserve(positions.size());
    for (size_t i : positions) keys.push_back(insertionOrder[i]);
    return keys;
}

}  // namespace QOR::Test
