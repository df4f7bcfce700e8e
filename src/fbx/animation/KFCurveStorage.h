// The process-wide pools behind function curves: key blocks (64 keys each, at most one spare
// block kept, every block handed out zeroed) and attribute records (a free list that starts
// with 1,024 records and grows on demand), with the shared default record and counters of
// live records and of the bytes of key storage held. Each list has its own mutex, so curves
// on different threads may allocate at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "fbx/animation/KFCurve.h"

namespace QOR::Fbx {

class KFCurveRecordPool {
public:
    // alignment 0: plain records; else a power of two that records are placed on.
    KFCurveRecordPool(size_t recordSize, int count, size_t alignment, bool mayGrow);
    ~KFCurveRecordPool();
    KFCurveRecordPool(const KFCurveRecordPool&) = delete;
    KFCurveRecordPool& operator=(const KFCurveRecordPool&) = delete;

    void Fill(size_t recordSize, int count, size_t alignment, bool mayGrow);
    // A free record, a new one when the pool may grow, else NULL. Not zeroed.
    void* Allocate();
    // As many Allocate calls in a row, under one lock: the records in the order they would
    // give them. Returns how many were had (fewer only when the pool may not grow).
    int AllocateMany(void** records, int count);
    void Release(void* record);
    // As many Release calls in a row, in order, under one lock (NULL entries are skipped).
    void ReleaseMany(void* const* records, int count);
    void Clear();
    int GetFreeCount() const { return mFreeCount.load(); }

private:
    void* NewRecord() const;
    void FreeRecord(void* record) const;

    std::atomic<int> mFreeCount{0};
    std::mutex mMutex;
    void* mHead = nullptr;
    size_t mRecordSize = 0;
    size_t mAlignment = 0;
    bool mMayGrow = false;
};

class KFCurveBlockPool {
public:
    KFCurveBlockPool(size_t blockSize, int spareLimit);
    ~KFCurveBlockPool();
    KFCurveBlockPool(const KFCurveBlockPool&) = delete;
    KFCurveBlockPool& operator=(const KFCurveBlockPool&) = delete;

    void Fill();
    // A zeroed block: the spare one when there is one.
    void* Allocate();
    // Zeroes the block and keeps it as spare, or frees it when the spares are full.
    void Release(void* block);
    // Release for blocks of the pool's size, else frees the block (NULL is ignored).
    void FreeBlock(void* block, size_t size);
    void Purge();
    size_t GetBlockSize() const { return mBlockSize; }
    int GetSpareCount() const { return mSpareCount; }
    int GetBlocksInUse() const { return mInUse; }

private:
    struct Node {
        Node* mNext;
        void* mBlock;
    };
    std::mutex mMutex;
    Node* mSpares = nullptr;
    int mSpareLimit;
    size_t mBlockSize;
    int mSpareCount = 0;
    int mInUse = 0;
};

class KFCurveAttributeHolder {
public:
    KFCurveAttributeHolder();
    ~KFCurveAttributeHolder();
    KFCurveAttributeHolder(const KFCurveAttributeHolder&) = delete;
    KFCurveAttributeHolder& operator=(const KFCurveAttributeHolder&) = delete;

    // A zeroed record with reference count 0 (live count + 1).
    KFCurveKeyAttribute* Take();
    // Gives a record back (live count - 1); never the default record.
    void Give(KFCurveKeyAttribute* record);
    // As many Take calls in a row, under one lock; returns how many records were had.
    int TakeMany(KFCurveKeyAttribute** records, int count);
    // As many Give calls in a row, under one lock.
    void GiveMany(KFCurveKeyAttribute* const* records, int count);
    KFCurveKeyAttribute* GetDefault() const { return mDefault; }
    int GetLiveCount() const { return mLive.load(); }
    KFCurveRecordPool& GetPool() { return mPool; }

private:
    KFCurveRecordPool mPool;
    KFCurveKeyAttribute* mDefault = nullptr;
    std::atomic<int> mLive{0};
};

namespace KFCurveStorage {
// The pools while the shared storage is initialised; NULL otherwise.
KFCurveAttributeHolder* Holder();
KFCurveBlockPool* Blocks();
// Bytes of key blocks and block tables held for curves (spare blocks included).
int64_t MemoryInUse();
void AddMemory(int64_t bytes);
// Bytes of one key block.
constexpr size_t BLOCK_BYTES = size_t(KFCurve::KEYS_PER_BLOCK) * sizeof(KFCurveKeyData);
}  // namespace KFCurveStorage

}  // namespace QOR::Fbx
