// KPtrMap: a small sorted map from pointer-sized keys (compared as unsigned numbers) to
// pointers, owning neither. Entries stay in key order (an equal key goes next to the
// existing one, so duplicates are kept and Find answers one of them); the array grows by
// whole blocks of the growth step.
#pragma once

#include <cstdint>

namespace QOR::Fbx {

class KPtrMap {
public:
    struct Entry {
        uintptr_t mKey;
        void* mValue;
    };

    explicit KPtrMap(int growStep = 20);
    ~KPtrMap() { Clear(); }
    KPtrMap(const KPtrMap&) = delete;
    KPtrMap& operator=(const KPtrMap&) = delete;

    // False when the entries cannot grow (nothing is added then).
    bool Add(uintptr_t key, void* value);
    // The value, with its index; NULL and -1 when absent.
    void* Find(uintptr_t key, int* index = nullptr);
    // NULL for an index outside 0 to GetCount() - 1.
    void* GetAt(int index, uintptr_t* key = nullptr);
    void Clear();
    int GetCount() const { return mCount; }

private:
    Entry* mEntries = nullptr;
    int mCount = 0;
    int mBlocks = 0;
    int mGrowStep;
};

}  // namespace QOR::Fbx
