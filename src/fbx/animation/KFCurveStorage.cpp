/*
 * Supplies pooled memory: fixed-size records whose free list runs through the records themselves,
 * zeroed blocks with a limited stock of spares, and key attributes constructed in place in pooled
 * records. One attribute holder and one block pool serve the whole process and are counted by
 * user. InitializeSharedStorage has to come before the holder, the blocks or the default attribute
 * are asked for, as their pointers are null until the first user has come and again once the last
 * has gone. Each pool guards its list with its own mutex. The block pool reports the bytes it
 * obtains and frees to one running total, spares included.
 */
#include "fbx/animation/KFCurveStorage.h"

#include <algorithm>
#include <cstring>

#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

// ----- KFCurveRecordPool -----

KFCurveRecordPool::KFCurveRecordPool(size_t recordSize, int count, size_t alignment, bool mayGrow) {
    if (recordSize != 0) Fill(recordSize, count, alignment, mayGrow);
}

KFCurveRecordPool::~KFCurveRecordPool() { Clear(); }

void* KFCurveRecordPool::NewRecord() const {
    // A free record holds the link to the next one in its first bytes, so no record may be smaller
    // than a pointer.
    const size_t size = mRecordSize < sizeof(void*) ? sizeof(void*) : mRecordSize;
    if (mAlignment == 0) return KFbxMalloc(size);
    // The raw address goes in the slot just before the aligned record.
    auto* raw = static_cast<unsigned char*>(KFbxMalloc(size + mAlignment + sizeof(void*)));
    if (!raw) return nullptr;
    uintptr_t address = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
    // Rounding up with a mask needs an alignment that is a power of two. With alignment 16 and
    // 8-byte pointers, a raw address of 0x1010 becomes 0x1018 and then 0x1020, and the raw address
    // is stored at 0x1018. Adding the pointer size first keeps that slot inside the allocation.
    address = (address + mAlignment - 1) & ~(uintptr_t(mAlignment) - 1);
    std::memcpy(reinterpret_cast<void*>(address - sizeof(void*)), &raw, sizeof raw);
    return reinterpret_cast<void*>(address);
}

void KFCurveRecordPool::FreeRecord(void* record) const {
    if (mAlignment == 0) {
        KFbxFree(record);
        return;
    }
    // An aligned record is not the address the allocator gave, so the raw one is read back from
    // the slot NewRecord filled.
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<unsigned char*>(record) - sizeof(void*), sizeof raw);
    KFbxFree(raw);
}

void KFCurveRecordPool::Fill(size_t recordSize, int count, size_t alignment, bool mayGrow) {
    // Old records must go before mAlignment changes, because FreeRecord uses it to tell whether a
    // raw address lies before the record.
    if (mHead) Clear();
    mRecordSize = recordSize;
    mAlignment = alignment;
    mMayGrow = mayGrow;
    for (int i = 0; i < count; ++i) {
        void* record = NewRecord();
        if (record) Release(record);
    }
}

void* KFCurveRecordPool::Allocate() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mHead) {
            void* record = mHead;
            std::memcpy(&mHead, record, sizeof mHead);
            --mFreeCount;
            return record;
        }
    }
    // The lock has ended here, so a growing pool calls the allocator without holding up other
    // threads. A pool that may not grow answers null once its list is empty.
    return mMayGrow ? NewRecord() : nullptr;
}

int KFCurveRecordPool::AllocateMany(void** records, int count) {
    int had = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (; had < count && mHead; ++had) {
            records[had] = mHead;
            std::memcpy(&mHead, mHead, sizeof mHead);
        }
        // Only records taken from the list are subtracted; those made below were never counted as
        // free.
        mFreeCount -= had;
    }
    if (!mMayGrow) return had;
    for (; had < count; ++had)
        if (!(records[had] = NewRecord())) break;
    return had;
}

void KFCurveRecordPool::Release(void* record) {
    if (!record) return;
    std::lock_guard<std::mutex> lock(mMutex);
    // The link overwrites the start of the record, so its contents are lost as soon as it is
    // released.
    std::memcpy(record, &mHead, sizeof mHead);
    mHead = record;
    ++mFreeCount;
}

void KFCurveRecordPool::ReleaseMany(void* const* records, int count) {
    int released = 0;
    std::lock_guard<std::mutex> lock(mMutex);
    for (int i = 0; i < count; ++i) {
        void* record = records[i];
        if (!record) continue;
        std::memcpy(record, &mHead, sizeof mHead);
        mHead = record;
        ++released;
    }
    mFreeCount += released;
}

// Frees the records on the free list only; those handed out stay with their holders. Afterwards
// the pool gives nothing until Fill sets it up again, as the list is empty and growing is off.
void KFCurveRecordPool::Clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    while (mHead) {
        void* record = mHead;
        std::memcpy(&mHead, record, sizeof mHead);
        FreeRecord(record);
    }
    mFreeCount = 0;
    mRecordSize = 0;
    mMayGrow = false;
}

// ----- KFCurveBlockPool -----

KFCurveBlockPool::KFCurveBlockPool(size_t blockSize, int spareLimit)
    : mSpareLimit(spareLimit), mBlockSize(blockSize) {
    Fill();
}

KFCurveBlockPool::~KFCurveBlockPool() { Purge(); }

void KFCurveBlockPool::Fill() {
    std::lock_guard<std::mutex> lock(mMutex);
    while (mSpareCount < mSpareLimit) {
        void* block = KFbxCalloc(1, mBlockSize);
        auto* node = static_cast<Node*>(KFbxMalloc(sizeof(Node)));
        // Either allocation may have failed alone, so both are freed and the stock stays smaller
        // than its limit.
        if (!block || !node) {
            KFbxFree(block);
            KFbxFree(node);
            return;
        }
        *node = Node{mSpares, block};
        mSpares = node;
        ++mSpareCount;
        KFCurveStorage::AddMemory(int64_t(mBlockSize));
    }
}

void* KFCurveBlockPool::Allocate() {
    std::unique_lock<std::mutex> lock(mMutex);
    ++mInUse;
    if (mSpareCount > 0 && mSpares) {
        Node* node = mSpares;
        mSpares = node->mNext;
        --mSpareCount;
        // The node is off the list and belongs to this call alone, so it can be freed outside the
        // lock. The block's bytes were counted when it was obtained, and the total does not change
        // here.
        lock.unlock();
        void* block = node->mBlock;
        KFbxFree(node);
        return block;
    }
    lock.unlock();
    void* block = KFbxCalloc(1, mBlockSize);
    if (block) KFCurveStorage::AddMemory(int64_t(mBlockSize));
    return block;
}

void KFCurveBlockPool::Release(void* block) {
    if (!block) return;
    // Blocks are handed out zeroed, and Allocate passes a spare on as it is, so the clearing has
    // to happen on return.
    std::memset(block, 0, mBlockSize);
    std::unique_lock<std::mutex> lock(mMutex);
    --mInUse;
    if (mSpareCount < mSpareLimit) {
        auto* node = static_cast<Node*>(KFbxMalloc(sizeof(Node)));
        if (node) {
            *node = Node{mSpares, block};
            mSpares = node;
            ++mSpareCount;
            return;
        }
    }
    // Reached when the stock is full or no list node could be had; the block then goes back to the
    // allocator and leaves the memory total.
    lock.unlock();
    KFbxFree(block);
    KFCurveStorage::AddMemory(-int64_t(mBlockSize));
}

void KFCurveBlockPool::FreeBlock(void* block, size_t size) {
    if (!block) return;
    // Only blocks of the pool's own size can become spares, since Allocate promises mBlockSize
    // bytes. The size given must be the one the block was counted with, or the total drifts.
    if (size == mBlockSize) {
        Release(block);
        return;
    }
    KFbxFree(block);
    KFCurveStorage::AddMemory(-int64_t(size));
}

void KFCurveBlockPool::Purge() {
    std::lock_guard<std::mutex> lock(mMutex);
    while (mSpares) {
        Node* node = mSpares;
        mSpares = node->mNext;
        KFbxFree(node->mBlock);
        KFbxFree(node);
        --mSpareCount;
        KFCurveStorage::AddMemory(-int64_t(mBlockSize));
    }
}

// ----- KFCurveAttributeHolder -----

KFCurveAttributeHolder::KFCurveAttributeHolder()
    : mPool(sizeof(KFCurveKeyAttribute), 1024, 0, true) {
    void* memory = mPool.Allocate();
    if (!memory) return;
    mDefault = new (memory) KFCurveKeyAttribute();
    mDefault->Set(KFCurveKeyAttribute::CUBIC, KFCurveKeyAttribute::AUTO, 0.0f, 0.0f, 0, 0.33333334f,
                  0.33333334f, 0.0f, 0.0f);
    mDefault->mRefCount = 1;
}

KFCurveAttributeHolder::~KFCurveAttributeHolder() {
    // The default goes straight to the pool because Give passes over it. The pool, a member, is
    // destroyed after this body and frees the record with the rest of its list.
    if (mDefault) mPool.Release(mDefault);
}

KFCurveKeyAttribute* KFCurveAttributeHolder::Take() {
    void* memory = mPool.Allocate();
    if (!memory) return nullptr;
    ++mLive;
    return new (memory) KFCurveKeyAttribute();
}

void KFCurveAttributeHolder::Give(KFCurveKeyAttribute* record) {
    // The default attribute is shared and was not counted in mLive, so giving it back changes
    // nothing.
    if (!record || record == mDefault) return;
    --mLive;
    mPool.Release(record);
}

int KFCurveAttributeHolder::TakeMany(KFCurveKeyAttribute** records, int count) {
    int had = 0;
    while (had < count) {
        void* memory[64];
        // Works in batches so that the pool's mutex is taken once for up to 64 records: a count of
        // 150 is served as 64, 64 and 22. A short batch ends the loop, and the result tells how
        // many entries of records are filled.
        const int wanted = std::min(64, count - had);
        const int got = mPool.AllocateMany(memory, wanted);
        mLive += got;
        for (int i = 0; i < got; ++i) records[had++] = new (memory[i]) KFCurveKeyAttribute();
        if (got < wanted) break;
    }
    return had;
}

void KFCurveAttributeHolder::GiveMany(KFCurveKeyAttribute* const* records, int count) {
    void* given[64];
    int held = 0;
    for (int i = 0; i < count; ++i) {
        // Null entries and the default take no place in the batch, so given holds only records
        // that go back to the pool.
        if (!records[i] || records[i] == mDefault) continue;
        given[held++] = records[i];
        if (held == 64) {
            mLive -= held;
            mPool.ReleaseMany(given, held);
            held = 0;
        }
    }
    mLive -= held;
    if (held > 0) mPool.ReleaseMany(given, held);
}

// ----- Shared storage -----

namespace {
// The users of the storage. Every curve is one, so they come and go by the thousand: one that
// comes while others hold the storage, or goes while others stay, only counts itself. The
// mutex is taken by the first, which makes the storage before the count shows it, and by the
// last, which frees it once the count has gone to zero.
std::mutex gStorageMutex;
std::atomic<int> gStorageUsers{0};
KFCurveAttributeHolder* gHolder = nullptr;
KFCurveBlockPool* gBlocks = nullptr;
std::atomic<int64_t> gMemory{0};
}  // namespace

KFCurveAttributeHolder* KFCurveStorage::Holder() { return gHolder; }
KFCurveBlockPool* KFCurveStorage::Blocks() { return gBlocks; }
int64_t KFCurveStorage::MemoryInUse() { return gMemory.load(); }
void KFCurveStorage::AddMemory(int64_t bytes) { gMemory += bytes; }

namespace {

// Counts one more user when there is one already (the storage then stands).
bool JoinStorageUsers() {
    int users = gStorageUsers.load(std::memory_order_acquire);
    // A failed exchange reloads users, so the loop stops by itself if the count falls to zero. The
    // step from 0 to 1 is left to InitializeSharedStorage, which has to make the storage first.
    while (users > 0)
        if (gStorageUsers.compare_exchange_weak(users, users + 1, std::memory_order_acquire))
            return true;
    return false;
}

// Counts one user less when others stay.
bool LeaveStorageUsers() {
    int users = gStorageUsers.load(std::memory_order_acquire);
    // Takes 3 to 2 or 2 to 1 but refuses to take 1 to 0, since the last user has to free the
    // storage under the mutex.
    while (users > 1)
        if (gStorageUsers.compare_exchange_weak(users, users - 1, std::memory_order_acq_rel))
            return true;
    return false;
}

}  // namespace

void KFCurve::InitializeSharedStorage() {
    if (JoinStorageUsers()) return;
    std::lock_guard<std::mutex> lock(gStorageMutex);
    // Another first user may have come in the meantime; under the mutex no one else can
    // move the count away from zero.
    if (JoinStorageUsers()) return;
    // The total is reset before the block pool is made, because its constructor already adds the
    // bytes of its one spare block.
    gMemory = 0;
    gHolder = new KFCurveAttributeHolder();
    gBlocks = new KFCurveBlockPool(KFCurveStorage::BLOCK_BYTES, 1);
    // The release store pairs with the acquire in JoinStorageUsers: whoever sees the count above
    // zero also sees both pointers set.
    gStorageUsers.store(1, std::memory_order_release);
}

void KFCurve::ReleaseSharedStorage() {
    if (LeaveStorageUsers()) return;
    std::lock_guard<std::mutex> lock(gStorageMutex);
    // A user may still join the last one until the count has gone to zero.
    for (;;) {
        if (LeaveStorageUsers()) return;
        // Set anew on each round, as a failed exchange overwrites it with the count it found. If
        // another user joined and made the count 2, the next round leaves through
        // LeaveStorageUsers.
        int users = 1;
        // A release without any user is ignored, so the count cannot go below zero.
        if (gStorageUsers.load(std::memory_order_acquire) == 0) return;
        if (gStorageUsers.compare_exchange_strong(users, 0, std::memory_order_acq_rel)) break;
    }
    // The mutex is still held, so a new first user who finds the count at zero waits until both
    // objects are gone and the pointers are null before making new ones.
    delete gHolder;
    gHolder = nullptr;
    delete gBlocks;
    gBlocks = nullptr;
    gMemory = 0;
}

KFCurveKeyAttribute* KFCurve::GetDefaultAttribute() {
    return gHolder ? gHolder->GetDefault() : nullptr;
}

}  // namespace QOR::Fbx
