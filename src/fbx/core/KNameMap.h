// KNameMap: a compact sorted array from C-string keys (copied and owned by the map) to
// pointers (not owned), used to find objects by name. Keys compare ignoring ASCII case
// unless the owner sets mCaseSensitive before its first Add; keys may repeat. The array
// grows by whole blocks of the grow step given at construction.
#pragma once

namespace QOR::Fbx {

class KNameMap {
public:
    struct Entry {
        char* mKey;
        void* mValue;
    };

    explicit KNameMap(int growStep);
    ~KNameMap() { Clear(); }
    KNameMap(const KNameMap&) = delete;
    KNameMap& operator=(const KNameMap&) = delete;

    // Inserts in key order (next to an equal key); false when the array or the key copy
    // cannot be allocated (nothing is added then).
    bool Add(const char* key, void* value);
    // The value of an entry with that key, and its position; NULL and -1 when absent.
    void* Find(const char* key, int* index = nullptr);
    // NULL for an index outside 0 to GetCount() - 1.
    void* GetAt(int index, const char** key = nullptr);
    // The address of the entry's value; NULL for an index outside the map.
    void** GetValueRefAt(int index);
    // Frees the key and closes the gap; an index outside the map does nothing.
    void RemoveAt(int index);
    void Clear();

    int GetCount() const { return mCount; }
    int GetBlockCount() const { return mBlocks; }

    bool mCaseSensitive = false;
    // Set when the entries may be out of order; the next lookup sorts them.
    bool mNeedsSort = false;

private:
    int Compare(const char* a, const char* b) const;
    void SortIfNeeded();

    Entry* mEntries = nullptr;
    int mCount = 0;
    int mBlocks = 0;
    int mGrowStep;
};

}  // namespace QOR::Fbx
