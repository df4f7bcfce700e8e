/*
 * Keeps numeric keys sorted in one block of entries so that Find can halve the range at each step.
 * Add inserts straight at the sorted position, so no separate sort is needed. Clear drops the
 * array but not what the values point to, and the map can be filled again afterwards.
 */
#include "fbx/core/KPtrMap.h"

#include <cstring>

#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

KPtrMap::KPtrMap(int growStep) : mGrowStep(growStep > 0 ? growStep : 1) {}

bool KPtrMap::Add(uintptr_t key, void* value) {
    if (mCount == mBlocks * mGrowStep) {
        Entry* grown = static_cast<Entry*>(
            KFbxRealloc(mEntries, sizeof(Entry) * size_t(mGrowStep) * size_t(mBlocks + 1)));
        if (!grown) return false;
        mEntries = grown;
        ++mBlocks;
    }
    int lo = 0;
    int hi = mCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (key > mEntries[mid].mKey) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            // With keys 3, 5, 9 a second 5 meets the match at mid 1: hi becomes 0 and lo 1, the
            // loop ends, and the new entry takes index 1 ahead of the old one.
            if (key == mEntries[mid].mKey) lo = mid;
        }
    }
    std::memmove(mEntries + lo + 1, mEntries + lo, sizeof(Entry) * size_t(mCount - lo));
    mEntries[lo] = Entry{key, value};
    ++mCount;
    return true;
}

void* KPtrMap::Find(uintptr_t key, int* index) {
    if (index) *index = -1;
    int lo = 0;
    int hi = mCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (mEntries[mid].mKey == key) {
            if (index) *index = mid;
            return mEntries[mid].mValue;
        }
        if (mEntries[mid].mKey < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

void* KPtrMap::GetAt(int index, uintptr_t* key) {
    if (index < 0 || index >= mCount) return nullptr;
    if (key) *key = mEntries[index].mKey;
    return mEntries[index].mValue;
}

void KPtrMap::Clear() {
    KFbxFree(mEntries);
    mEntries = nullptr;
    mCount = 0;
    mBlocks = 0;
}

}  // namespace QOR::Fbx
