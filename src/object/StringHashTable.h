// StringHashTable: a chained hash table keyed by byte strings, with a bucket count fixed at
// construction (1024 in every use). It holds the factory registry, which maps a class's
// short type name ("AlphaState") to the function that reads one object of the class.
//
// Bucket of a key: e = sum of the bytes at even positions, o = sum of those at odd positions,
// each byte taken as signed, both sums 32-bit; bucket = |e * o| (32-bit product with
// wrap-around) mod the bucket count. Keys compare by length and bytes. New entries go to the
// front of their chain; iteration runs as in HashTable.
#pragma once

#include <cstdint>
#include <string>

namespace QOR {

template <class Value>
class StringHashTable {
public:
    explicit StringHashTable(int bucketCount = 1024)
        : m_bucketCount(bucketCount > 0 ? bucketCount : 1),
          m_buckets(new Node*[size_t(m_bucketCount)]()) {}
    ~StringHashTable() {
        RemoveAll();
        delete[] m_buckets;
    }
    StringHashTable(const StringHashTable&) = delete;
    StringHashTable& operator=(const StringHashTable&) = delete;

    int GetQuantity() const { return m_quantity; }

    // False, keeping the first value, when the key is present already.
    bool Insert(const std::string& key, const Value& value) {
        const int index = HashFunction(key);
        for (Node* node = m_buckets[index]; node; node = node->next) {
            if (node->key == key) return false;
        }
        m_buckets[index] = new Node{key, value, m_buckets[index]};
        ++m_quantity;
        return true;
    }

    Value* Find(const std::string& key) const {
        for (Node* node = m_buckets[HashFunction(key)]; node; node = node->next) {
            if (node->key == key) return &node->value;
        }
        return nullptr;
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

    Value* GetFirst(std::string* key) {
        m_iterNode = nullptr;
        for (m_iterBucket = 0; m_quantity > 0 && m_iterBucket < m_bucketCount; ++m_iterBucket) {
            if (m_buckets[m_iterBucket]) {
                m_iterNode = m_buckets[m_iterBucket];
                return Current(key);
            }
        }
        return nullptr;
    }

    Value* GetNext(std::string* key) {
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

    int HashFunction(const std::string& key) const {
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
        return int(magnitude % uint32_t(m_bucketCount));
    }

private:
    struct Node {
        std::string key;
        Value value;
        Node* next;
    };

    Value* Current(std::string* key) {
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
