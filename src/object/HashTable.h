// HashTable: a chained hash table with a bucket count fixed at construction (1024 in every
// use) that never grows or rehashes. It keys the in-use table of live objects (object ID ->
// object; indexed by a SequenceIndex) and the old-to-new map of cloning; a stream's link
// pass follows the order of such a table of link IDs.
//
// Placement: a key of at most 4 bytes is read as an unsigned 32-bit number k, and its bucket
// is floor(n * frac((k mod n) * A)) with A = (sqrt(5) - 1) / 2 and n the bucket count, so with
// 1024 buckets only k mod 1024 decides. A wider key (an object's address) is first folded to
// 32 bits through a multiplicative mix of all its bytes, so that aligned addresses do not
// crowd into a few chains. New entries go to the front of their chain.
//
// Iteration runs as in ChainedHashTable, and so does the constant-time search and removal.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "object/ChainedHashTable.h"

namespace QOR {

template <class Key, class Value, class Index = HashIndex>
class HashTable : public ChainedHashTable<Key, Value, HashTable<Key, Value, Index>, Index> {
public:
    using ChainedHashTable<Key, Value, HashTable, Index>::ChainedHashTable;

    // The bucket of a key in a table of bucketCount buckets.
    static int Bucket(const Key& key, int bucketCount) {
        uint32_t k;
        if constexpr (sizeof(Key) <= 4) {
            if constexpr (std::is_integral_v<Key> || std::is_enum_v<Key>) {
                k = uint32_t(key);
            } else {
                k = 0;
                std::memcpy(&k, &key, sizeof(Key));
            }
        } else {
            // Fold every byte of a wide key: the high half of a 64-bit multiplicative mix
            // depends on all 64 bits.
            static_assert(sizeof(Key) <= 8, "keys are at most 8 bytes");
            uint64_t wide = 0;
            std::memcpy(&wide, &key, sizeof(Key));
            k = uint32_t((wide * 0x9E3779B97F4A7C15ull) >> 32);
        }
        // Every table in use has 1024 buckets: their 1024 answers are a table made at
        // compile time (an object's creation and deletion each look one up).
        if (bucketCount == 1024) return BUCKETS_1024[k % 1024u];
        return GoldenBucket(k % uint32_t(bucketCount), bucketCount);
    }

    // A = (sqrt(5) - 1) / 2 as the double nearest to it, which is what the expression gives
    // in double arithmetic.
    static constexpr double GOLDEN = 0x1.3c6ef372fe95p-1;

private:
    // floor(n * frac(r * A)) for r < n. For x >= 0, frac(x) = x - trunc(x) is exact in
    // double arithmetic (as fmod(x, 1) is), so the table made at compile time holds the same
    // buckets as a computation at run time.
    static constexpr int GoldenBucket(uint32_t r, int bucketCount) {
        const double product = GOLDEN * double(r);
        const double fraction = product - double(uint64_t(product));
        return int(uint64_t(double(bucketCount) * fraction));
    }
    static constexpr std::array<uint16_t, 1024> BUCKETS_1024 = [] {
        std::array<uint16_t, 1024> buckets{};
        for (uint32_t r = 0; r < 1024; ++r) buckets[r] = uint16_t(GoldenBucket(r, 1024));
        return buckets;
    }();
};

}  // namespace QOR
