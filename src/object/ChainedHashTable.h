// ChainedHashTable: the chains of HashTable and StringHashTable. The bucket count is fixed
// at construction and the table never grows or rehashes; Derived places a key with
// static int Bucket(const Key& key, int bucketCount). New entries go to the front of their
// chain.
//
// Iteration visits buckets in increasing index and, inside a bucket, the most recently
// inserted entry first. The cursor belongs to the table: one iteration at a time. Values are
// never freed by the table.
#pragma once

#include <cstddef>

namespace QOR {

template <class Key, class Value, class Derived> class ChainedHashTable {
public:
    explicit ChainedHashTable(int bucketCount = 1024)
        : m_bucketCount(bucketCount > 0 ? bucketCount : 1),
          m_buckets(new Node*[size_t(m_bucketCount)]()) {}
    ~ChainedHashTable() {
        RemoveAll();
        delete[] m_buckets;
    }
    ChainedHashTable(const ChainedHashTable&) = delete;
    ChainedHashTable& operator=(const ChainedHashTable&) = delete;

    int GetBucketCount() const { return m_bucketCount; }
    int GetQuantity() const { return m_quantity; }

    // False, with the table unchanged (the first value kept), when the key is present
    // already.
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

    int HashFunction(const Key& key) const { return Derived::Bucket(key, m_bucketCount); }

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
