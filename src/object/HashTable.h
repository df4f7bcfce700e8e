// HashTable: a chained hash table with a bucket count fixed at construction (1024 in every
// use) that never grows or rehashes. It keys the in-use table of live objects (object ID ->
// object), a stream's link table and the old-to-new map of cloning.
//
// Placement: a key of at most 4 bytes is read as an unsigned 32-bit number k, and its bucket
// is floor(n * frac((k mod n) * A)) with A = (sqrt(5) - 1) / 2 and n the bucket count, so with
// 1024 buckets only k mod 1024 decides. A wider key (an object's address) is first folded to
// 32 bits through a multiplicative mix of all its bytes, so that aligned addresses do not
// crowd into a few chains. New entries go to the front of their chain.
//
// Iteration visits buckets in increasing index and, inside a bucket, the most recently
// inserted entry first. The cursor belongs to the table: one iteration at a time. Values are
// never freed by the table.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace QOR {

template <class Key, class Value>
class HashTable {
public:
    explicit HashTable(int bucketCount = 1024)
        : m_bucketCount(bucketCount > 0 ? bucketCount : 1),
          m_buckets(new Node*[size_t(m_bucketCount)]()) {}
    ~HashTable() {
        RemoveAll();
        delete[] m_buckets;
    }
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    int GetBucketCount() const { return m_bucketCount; }
    int GetQuantity() const { return m_quantity; }

    // False, with the table unchanged, when the key is present already.
    bool Insert(const Key& key, const Value& value) {
        const int index = HashFunction(key);
        for (Node* node = m_buckets[index]; node; node = node->next) {
            if (node->key == key) return false;
        }
        m_buckets[index] = new Node{key, value, m_buckets[index]};
        ++m_quantity;
        return true;
    }

    // Enters a key that the caller knows to be absent (fresh object IDs), without searching
    // its chain first.
    void InsertAbsent(const Key& key, const Value& value) {
        const int index = HashFunction(key);
        m_buckets[index] = new Node{key, value, m_buckets[index]};
        ++m_quantity;
    }

    // The stored value, or null when the key is absent.
    Value* Find(const Key& key) const {
        for (Node* node = m_buckets[HashFunction(key)]; node; node = node->next) {
            if (node->key == key) return &node->value;
        }
        return nullptr;
    }

    bool Remove(const Key& key) {
        Node** link = &m_buckets[HashFunction(key)];
        for (Node* node = *link; node; link = &node->next, node = node->next) {
            if (node->key == key) {
                *link = node->next;
                if (m_iterNode == node) m_iterNode = nullptr;
                delete node;
                --m_quantity;
                return true;
            }
        }
        return false;
    }

    void RemoveAll() {
        for (int i = 0; i < m_bucketCount; ++i) {
            Node* node = m_buckets[i];
            while (node) {
                Node* next = node->next;
                delete node;
                node = next;
            }
            m_buckets[i] = nullptr;
        }
        m_quantity = 0;
        m_iterBucket = 0;
        m_iterNode = nullptr;
    }

    // The first entry in iteration order: its value, its key through key; null when empty.
    Value* GetFirst(Key* key) {
        m_iterNode = nullptr;
        for (m_iterBucket = 0; m_quantity > 0 && m_iterBucket < m_bucketCount; ++m_iterBucket) {
            if (m_buckets[m_iterBucket]) {
                m_iterNode = m_buckets[m_iterBucket];
                return Current(key);
            }
        }
        return nullptr;
    }

    // The entry after the cursor; null after the last one.
    Value* GetNext(Key* key) {
        if (!m_iterNode || m_quantity == 0) return nullptr;
        if (m_iterNode->next) {
            m_iterNode = m_iterNode->next;
            return Current(key);
        }
        for (++m_iterBucket; m_iterBucket < m_bucketCount; ++m_iterBucket) {
            if (m_buckets[m_iterBucket]) {
                m_iterNode = m_buckets[m_iterBucket];
                return Current(key);
            }
        }
        m_iterNode = nullptr;
        return nullptr;
    }

    int HashFunction(const Key& key) const { return Bucket(key, m_bucketCount); }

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
        static const double A = 0.5 * (std::sqrt(5.0) - 1.0);
        const uint32_t r = k % uint32_t(bucketCount);
        const double fraction = std::fmod(A * double(r), 1.0);
        return int(std::floor(double(bucketCount) * fraction));
    }

private:
    struct Node {
        Key key;
        Value value;
        Node* next;
    };

    Value* Current(Key* key) {
        if (key) *key = m_iterNode->key;
        return &m_iterNode->value;
    }

    int m_bucketCount;
    int m_quantity = 0;
    Node** m_buckets;
    int m_iterBucket = 0;
    Node* m_iterNode = nullptr;
};

}  // namespace QOR
