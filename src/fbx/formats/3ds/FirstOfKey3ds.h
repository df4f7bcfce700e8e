// FirstOfKey3ds: the items of a read by a key (a name, a node id), each key answering the first
// item added with it, as a search of the items in the order they were added finds it. The
// reader looks every keyframer node's object, parent and target up by name: a search per
// node is quadratic in the nodes of a large scene. The index is one sorted array (no
// allocation per item), sorted once all items are in, and searched by halves; a few items are
// searched in order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace QOR::Fbx {

template <typename Key, typename T> class FirstOfKey3ds {
public:
    void Reserve(size_t count) { mEntries.reserve(count); }
    // Keys that are views must outlive the index.
    void Add(const Key& key, T* item) {
        mEntries.push_back({key, uint32_t(mEntries.size()), item});
        mSorted = false;
    }
    // The first item added with the key; null for none. A few items are searched in order;
    // more are sorted at the first look.
    T* Find(const Key& key) {
        if (mEntries.size() <= FEW) {
            for (const Entry& entry : mEntries)
                if (entry.key == key) return entry.item;
            return nullptr;
        }
        if (!mSorted) {
            std::sort(mEntries.begin(), mEntries.end(), [](const Entry& a, const Entry& b) {
                return a.key < b.key || (a.key == b.key && a.order < b.order);
            });
            mSorted = true;
        }
        const auto at = std::lower_bound(mEntries.begin(), mEntries.end(), key,
                                         [](const Entry& e, const Key& k) { return e.key < k; });
        return at != mEntries.end() && at->key == key ? at->item : nullptr;
    }
    void Clear() {
        mEntries.clear();
        mSorted = false;
    }

private:
    // Up to this many items a search in order costs less than the sort.
    static constexpr size_t FEW = 16;
    struct Entry {
        Key key;
        uint32_t order;
        T* item;
    };
    std::vector<Entry> mEntries;
    bool mSorted = false;
};

}  // namespace QOR::Fbx
