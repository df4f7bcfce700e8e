// ChainedHashTable: the chains of HashTable and StringHashTable. The bucket count is fixed
// at construction and the chains never rehash; Derived places a key with
// static int Bucket(const Key& key, int bucketCount). New entries go to the front of their
// chain.
//
// Iteration visits buckets in increasing index and, inside a bucket, the most recently
// inserted entry first. The cursor belongs to the table: one iteration at a time, and
// removing the entry under the cursor ends it. Values are never freed by the table.
//
// However long the chains grow, search, insertion and removal take constant time on
// average: an index beside the chains (a HashIndex, or a SequenceIndex for keys handed out
// in sequence) finds a key's node directly, and the chains are doubly linked, so a node
// leaves its chain without a walk. Nodes live in one ChunkedArray (removed ones are reused
// first) and link to each other by number.
#pragma once

#include <cstdint>
#include <memory>

#include "object/ChunkedArray.h"
#include "object/HashIndex.h"

namespace QOR {

template <class Key, class Value, class Derived, class Index = HashIndex> class ChainedHashTable {
public:
    explicit ChainedHashTable(int bucketCount = 1024)
        : m_bucketCount(bucketCount > 0 ? bucketCount : 1),
          m_heads(new uint32_t[size_t(m_bucketCount)]) {
        ClearHeads();
    }
    ~ChainedHashTable() = default;
    ChainedHashTable(const ChainedHashTable&) = delete;
    ChainedHashTable& operator=(const ChainedHashTable&) = delete;

    int GetBucketCount() const { return m_bucketCount; }
    int GetQuantity() const { return m_quantity; }

    // False, with the table unchanged (the first value kept), when the key is present
    // already.
    bool Insert(const Key& key, const Value& value) {
        if (m_index.Find(key, Holds(key)) != NONE) return false;
        Enter(key, value);
        return true;
    }

    // Enters a key that the caller knows to be absent (fresh object IDs), without searching
    // for it first.
    void InsertAbsent(const Key& key, const Value& value) { Enter(key, value); }

    // The stored value, or null when the key is absent.
    Value* Find(const Key& key) const { return FindAs(key); }

    bool Remove(const Key& key) {
        const uint32_t found = m_index.Remove(key, Holds(key));
        if (found == NONE) return false;
        Unlink(found);
        if (m_iterNode == found) m_iterNode = NONE;
        Node& node = m_nodes[found];
        node.key = Key();
        node.next = m_free;
        m_free = found;
        --m_quantity;
        return true;
    }

    void RemoveAll() {
        ClearHeads();
        m_index.Clear();
        m_nodes.Clear();
        m_free = NONE;
        m_quantity = 0;
        m_iterBucket = 0;
        m_iterNode = NONE;
    }

    // The first entry in iteration order: its value, its key through key; null when empty.
    Value* GetFirst(Key* key) {
        m_iterNode = NONE;
        for (m_iterBucket = 0; m_quantity > 0 && m_iterBucket < m_bucketCount; ++m_iterBucket) {
            if (m_heads[m_iterBucket] != NONE) {
                m_iterNode = m_heads[m_iterBucket];
                return Current(key);
            }
        }
        return nullptr;
    }

    // The entry after the cursor; null after the last one.
    Value* GetNext(Key* key) {
        if (m_iterNode == NONE || m_quantity == 0) return nullptr;
        const uint32_t next = m_nodes[m_iterNode].next;
        if (next != NONE) {
            m_iterNode = next;
            return Current(key);
        }
        for (++m_iterBucket; m_iterBucket < m_bucketCount; ++m_iterBucket) {
            if (m_heads[m_iterBucket] != NONE) {
                m_iterNode = m_heads[m_iterBucket];
                return Current(key);
            }
        }
        m_iterNode = NONE;
        return nullptr;
    }

    int HashFunction(const Key& key) const { return Derived::Bucket(key, m_bucketCount); }

protected:
    // Find for a type that compares and hashes like Key (a string view of a string key).
    template <class K> Value* FindAs(const K& key) const {
        const uint32_t node = m_index.Find(key, Holds(key));
        return node != NONE ? &Nodes()[node].value : nullptr;
    }

private:
    static constexpr uint32_t NONE = HashIndex::NONE;

    struct Node {
        Key key;
        Value value;
        uint32_t previous;  // NONE at the head of the chain
        uint32_t next;      // NONE at the end; the next free node while free
    };

    // The index's test of a candidate node for a key.
    template <class K> auto Holds(const K& key) const {
        return [this, &key](uint32_t node) { return Nodes()[node].key == key; };
    }
    ChunkedArray<Node>& Nodes() const { return const_cast<ChunkedArray<Node>&>(m_nodes); }

    void Enter(const Key& key, const Value& value) {
        const uint32_t index = m_nodes.Reuse(m_free, [](const Node& node) { return node.next; });
        uint32_t& head = m_heads[HashFunction(key)];
        Node& node = m_nodes[index];
        node.key = key;
        node.value = value;
        node.previous = NONE;
        node.next = head;
        if (head != NONE) m_nodes[head].previous = index;
        head = index;
        m_index.Insert(key, index);
        ++m_quantity;
    }

    void Unlink(uint32_t index) {
        const Node& node = m_nodes[index];
        if (node.previous != NONE) {
            m_nodes[node.previous].next = node.next;
        } else {
            m_heads[HashFunction(node.key)] = node.next;
        }
        if (node.next != NONE) m_nodes[node.next].previous = node.previous;
    }

    void ClearHeads() {
        for (int i = 0; i < m_bucketCount; ++i) m_heads[i] = NONE;
    }

    Value* Current(Key* key) {
        Node& node = m_nodes[m_iterNode];
        if (key) *key = node.key;
        return &node.value;
    }

    int m_bucketCount;
    int m_quantity = 0;
    std::unique_ptr<uint32_t[]> m_heads;
    ChunkedArray<Node> m_nodes;
    uint32_t m_free = NONE;
    Index m_index;
    int m_iterBucket = 0;
    uint32_t m_iterNode = NONE;
};

}  // namespace QOR
