/*
 * Shares one byte block among holders through a separately allocated count. A blob has both
 * allocations or neither, and the empty blob has no count at all.
 */
#include "fbx/core/KFbxBlob.h"

#include <cstring>
#include <utility>

#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

KFbxBlob::KFbxBlob(int size) {
    if (size <= 0) return;
    mRefCount = static_cast<int*>(KFbxMalloc(sizeof(int)));
    mData = KFbxMalloc(size_t(size));
    // If either allocation fails, the other is given back and the blob stays empty with size 0.
    if (!mRefCount || !mData) {
        KFbxFree(mRefCount);
        KFbxFree(mData);
        mRefCount = nullptr;
        mData = nullptr;
        return;
    }
    *mRefCount = 1;
    mSize = size;
}

KFbxBlob::KFbxBlob(const void* bytes, int length) { Assign(bytes, length); }

KFbxBlob::KFbxBlob(const KFbxBlob& other)
    : mRefCount(other.mRefCount), mData(other.mData), mSize(other.mSize) {
    if (mRefCount) ++*mRefCount;
}

KFbxBlob& KFbxBlob::operator=(const KFbxBlob& other) {
    if (this == &other || mData == other.mData) return *this;
    Release();
    mRefCount = other.mRefCount;
    mData = other.mData;
    mSize = other.mSize;
    if (mRefCount) ++*mRefCount;
    return *this;
}

void KFbxBlob::Assign(const void* bytes, int length) {
    // The copy is made before Release, so bytes may point into this blob's own data.
    KFbxBlob fresh(bytes && length > 0 ? length : 0);
    if (fresh.mData) std::memcpy(fresh.mData, bytes, size_t(length));
    Release();
    std::swap(mRefCount, fresh.mRefCount);
    std::swap(mData, fresh.mData);
    std::swap(mSize, fresh.mSize);
}

void KFbxBlob::Release() {
    if (mRefCount && --*mRefCount == 0) {
        KFbxFree(mData);
        KFbxFree(mRefCount);
    }
    mRefCount = nullptr;
    mData = nullptr;
    mSize = 0;
}

void* KFbxBlob::GetModifiableData() {
    if (mRefCount && *mRefCount > 1) {
        // This extra share keeps the bytes alive while Assign drops ours: with two holders the
        // count goes 2, 3, 2, then 1 when shared ends.
        const KFbxBlob shared(*this);
        Assign(shared.mData, shared.mSize);
    }
    return mData;
}

bool KFbxBlob::operator==(const KFbxBlob& other) const {
    // The size test keeps the null pointers of empty blobs away from memcmp.
    return mSize == other.mSize &&
           (mSize == 0 || std::memcmp(mData, other.mData, size_t(mSize)) == 0);
}

}  // namespace QOR::Fbx
