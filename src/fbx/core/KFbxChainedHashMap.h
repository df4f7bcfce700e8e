// KFbxChainedHashMap: the toolkit's hash map of text keys: a fixed array of 30 buckets, each
// a chain of nodes with the newest in front. Iteration runs over the buckets in index order
// and each chain from front to back, so the order depends on the keys' hashes, not on the
// order of insertion.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

template <typename Value> class KFbxChainedHashMap {
public:
    static constexpr uint32_t BUCKET_COUNT = 30;

    struct Node {
        std::unique_ptr<Node> mNext;
        Value mValue{};
        KString mKey;
    };
    // {bucket, node}; the end iterator has no node.
    struct Iterator {
        uint32_t mBucket = 0;
        Node* mNode = nullptr;
        bool operator==(const Iterator& other) const { return mNode == other.mNode; }
        bool operator!=(const Iterator& other) const { return mNode != other.mNode; }
        Node* operator->() const { return mNode; }
    };

    KFbxChainedHashMap() = default;
    KFbxChainedHashMap(const KFbxChainedHashMap&) = delete;
    KFbxChainedHashMap& operator=(const KFbxChainedHashMap&) = delete;
    ~KFbxChainedHashMap() { Clear(); }

    // Per byte c (signed): h = (h + c) x 1025, h ^= h >> 16; then g = 9h and
    // h = (g ^ g >> 11) x 32769, all modulo 2^32.
    static uint32_t HashString(const char* text) {
        uint32_t h = 0;
        for (const char* c = text; c && *c; ++c) {
            h = (h + uint32_t(int32_t(int8_t(*c)))) * 1025u;
            h ^= h >> 16;
        }
        const uint32_t g = 9u * h;
        return (g ^ (g >> 11)) * 32769u;
    }

    Iterator Find(const char* key) const {
        const uint32_t bucket = HashString(key) % BUCKET_COUNT;
        for (Node* node = mBuckets[bucket].get(); node; node = node->mNext.get())
            if (node->mKey == key) return {bucket, node};
        return End();
    }
    // The key's value; a node with an empty value is put in front of its chain first when
    // the key is absent.
    Value& FindOrInsert(const char* key) {
        Iterator found = Find(key);
        if (found != End()) return found->mValue;
        const uint32_t bucket = HashString(key) % BUCKET_COUNT;
        auto node = std::make_unique<Node>();
        node->mKey = key;
        node->mNext = std::move(mBuckets[bucket]);
        mBuckets[bucket] = std::move(node);
        return mBuckets[bucket]->mValue;
    }
    Iterator Begin() const { return FirstFrom(0); }
    Iterator End() const { return {}; }
    void Next(Iterator& at) const {
        if (!at.mNode) return;
        at = at.mNode->mNext ? Iterator{at.mBucket, at.mNode->mNext.get()}
                             : FirstFrom(at.mBucket + 1);
    }
    void Clear() {
        // Chains are released node by node so a long chain does not recurse deeply.
        for (auto& head : mBuckets)
            while (head) head = std::move(head->mNext);
    }

private:
    Iterator FirstFrom(uint32_t bucket) const {
        for (; bucket < BUCKET_COUNT; ++bucket)
            if (mBuckets[bucket]) return {bucket, mBuckets[bucket].get()};
        return End();
    }

    std::array<std::unique_ptr<Node>, BUCKET_COUNT> mBuckets;
};

}  // namespace QOR::Fbx
