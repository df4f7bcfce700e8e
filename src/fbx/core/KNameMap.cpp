/*
 * Keeps key and value pairs in one sorted array, which Add and Find search by halving. Add opens a
 * gap at the key's place and RemoveAt closes one. When mNeedsSort is set from outside, the next
 * call that relies on positions sorts first, so an index counts in sorted order, not in order of
 * insertion.
 */
#include "fbx/core/KNameMap.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

KNameMap::KNameMap(int growStep) : mGrowStep(growStep > 0 ? growStep : 1) {}

int KNameMap::Compare(const char* a, const char* b) const {
    return mCaseSensitive ? std::strcmp(a, b) : strcasecmp(a, b);
}

void KNameMap::SortIfNeeded() {
    if (!mNeedsSort) return;
    // The sort is stable, so entries with equal keys keep their relative order.
    std::stable_sort(mEntries, mEntries + mCount, [this](const Entry& a, const Entry& b) {
        return Compare(a.mKey, b.mKey) < 0;
    });
    mNeedsSort = false;
}

bool KNameMap::Add(const char* key, void* value) {
    if (!key) key = "";
    // This also holds at 0 entries and 0 blocks, so the first Add allocates. With a step of 10,
    // the 11th entry takes the array from 10 to 20 places.
    if (mCount == mBlocks * mGrowStep) {
        Entry* grown = static_cast<Entry*>(
            KFbxRealloc(mEntries, sizeof(Entry) * size_t(mGrowStep) * size_t(mBlocks + 1)));
        if (!grown) return false;
        mEntries = grown;
        ++mBlocks;
    }
    char* copy = KFbxStrDup(key);
    if (!copy) return false;
    SortIfNeeded();
    int lo = 0;
    int hi = mCount - 1;
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        const int c = Compare(mEntries[mid].mKey, key);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            // On an equal key lo becomes mid while hi is mid - 1, which ends the loop, so the new
            // entry goes in just before the match found.
            if (c == 0) lo = mid;
        }
    }
    std::memmove(mEntries + lo + 1, mEntries + lo, sizeof(Entry) * size_t(mCount - lo));
    mEntries[lo] = Entry{copy, value};
    ++mCount;
    return true;
}

void* KNameMap::Find(const char* key, int* index) {
    if (index) *index = -1;
    if (!key || !mCount) return nullptr;
    SortIfNeeded();
    int lo = 0;
    int hi = mCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = Compare(mEntries[mid].mKey, key);
        if (c == 0) {
            if (index) *index = mid;
            return mEntries[mid].mValue;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

void* KNameMap::GetAt(int index, const char** key) {
    if (index < 0 || index >= mCount) return nullptr;
    SortIfNeeded();
    if (key) *key = mEntries[index].mKey;
    return mEntries[index].mValue;
}

void** KNameMap::GetValueRefAt(int index) {
    if (index < 0 || index >= mCount) return nullptr;
    SortIfNeeded();
    // The address points into the array, so it holds only until entries are next added, removed,
    // sorted or cleared.
    return &mEntries[index].mValue;
}

void KNameMap::RemoveAt(int index) {
    if (index < 0 || index >= mCount) return;
    SortIfNeeded();
    KFbxFree(mEntries[index].mKey);
    std::memmove(mEntries + index, mEntries + index + 1,
                 sizeof(Entry) * size_t(mCount - index - 1));
    --mCount;
}

void KNameMap::Clear() {
    for (int i = 0; i < mCount; ++i) KFbxFree(mEntries[i].mKey);
    KFbxFree(mEntries);
    mEntries = nullptr;
    mCount = 0;
    mBlocks = 0;
    mNeedsSort = false;
}

}  // namespace QOR::Fbx
