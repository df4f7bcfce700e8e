// StringHashTable: a chained hash table keyed by byte strings, with a bucket count fixed at
// construction (1024 in every use). It holds the factory registry, which maps a class's
// short type name ("AlphaState") to the function that reads one object of the class.
//
// Bucket of a key: e = sum of the bytes at even positions, o = sum of those at odd positions,
// each byte taken as signed, both sums 32-bit; bucket = |e * o| (32-bit product with
// wrap-around) mod the bucket count. Keys compare by length and bytes. New entries go to the
// front of their chain; iteration runs as in ChainedHashTable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "object/ChainedHashTable.h"

namespace QOR {

template <class Value>
class StringHashTable : public ChainedHashTable<std::string, Value, StringHashTable<Value>> {
public:
    using ChainedHashTable<std::string, Value, StringHashTable>::ChainedHashTable;

    // The stored value, or null when the key is absent; the key need not be a string
    // object (a type name read in place from a stream).
    Value* Find(std::string_view key) const { return this->FindAs(key); }

    // The bucket of a key in a table of bucketCount buckets.
    static int Bucket(std::string_view key, int bucketCount) {
        uint32_t even = 0, odd = 0;
        for (size_t i = 0; i < key.size(); ++i) {
            const uint32_t c = uint32_t(int32_t(static_cast<signed char>(key[i])));
            if (i % 2 == 0) {
                even += c;
            } else {
                odd += c;
            }
        }
        // |e * o| with 32-bit wrap-around; the magnitude of INT32_MIN stays 2^31.
        const int32_t product = int32_t(even * odd);
        const uint32_t magnitude = product < 0 ? 0u - uint32_t(product) : uint32_t(product);
        return int(magnitude % uint32_t(bucketCount));
    }
};

}  // namespace QOR
