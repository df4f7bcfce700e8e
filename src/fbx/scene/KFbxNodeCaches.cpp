#include "fbx/scene/KFbxNodeCaches.h"

#include <cstddef>
#include <mutex>
#include <new>
#include <type_traits>

namespace QOR::Fbx {

namespace {

// Entries are handed out from blocks aligned to their size, so that an entry finds its block
// from its own address. A block goes back to the heap when its last entry does, except one
// kept empty, so that nodes made and destroyed one at a time do not allocate a block each
// time.
constexpr size_t BLOCK_BYTES = size_t(1) << 16;
constexpr size_t HEADER_BYTES = 64;
constexpr uint32_t CAPACITY = uint32_t((BLOCK_BYTES - HEADER_BYTES) / sizeof(KFbxNodeGlobalCache));

// How many entries ahead a query prefetches the node: about a memory latency's worth of
// queries that find their node in cache.
constexpr uint32_t AHEAD = 16;

static_assert(std::is_trivially_destructible_v<KFbxNodeGlobalCache>);

struct Block {
    // The list of blocks with room; the first one is being filled.
    Block* mPrevious = nullptr;
    Block* mNext = nullptr;
    bool mListed = false;
    // Entries handed out since the block was made (the next fresh one is mSlots[mFresh]) and
    // entries in use.
    uint32_t mFresh = 0;
    uint32_t mLive = 0;
    KFbxNodeGlobalCache* mFree = nullptr;
    alignas(HEADER_BYTES) KFbxNodeGlobalCache mSlots[CAPACITY];
};

static_assert(sizeof(Block) <= BLOCK_BYTES);
static_assert(offsetof(Block, mSlots) == HEADER_BYTES);

struct Store {
    std::mutex mLock;
    Block* mOpen = nullptr;
    Block* mSpare = nullptr;
    // The entries handed out last, the oldest at mRecentNext: the next entry's owner is the
    // line that the oldest one prefetches. Acquisitions follow the order in which a tree is
    // first evaluated, across blocks too.
    KFbxNodeGlobalCache* mRecent[AHEAD] = {};
    uint32_t mRecentNext = 0;

    // After the block being filled, so that it goes on filling first.
    void Link(Block* block) {
        block->mListed = true;
        block->mPrevious = mOpen;
        block->mNext = mOpen ? mOpen->mNext : nullptr;
        if (block->mNext) block->mNext->mPrevious = block;
        if (mOpen)
            mOpen->mNext = block;
        else
            mOpen = block;
    }
    void Unlink(Block* block) {
        if (block->mPrevious)
            block->mPrevious->mNext = block->mNext;
        else
            mOpen = block->mNext;
        if (block->mNext) block->mNext->mPrevious = block->mPrevious;
        block->mPrevious = block->mNext = nullptr;
        block->mListed = false;
    }
};

// Never destroyed: nodes may be destroyed during the process's exit, after static objects.
Store& TheStore() {
    static Store* store = new Store;
    return *store;
}

}  // namespace

KFbxNodeGlobalCache* KFbxNodeGlobalCache::None() {
    static KFbxNodeGlobalCache none;
    return &none;
}

KFbxNodeGlobalCache* KFbxNodeGlobalCache::Acquire(const void* owner) {
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mLock);
    Block* block = store.mOpen;
    if (!block) {
        if (store.mSpare) {
            block = store.mSpare;
            store.mSpare = nullptr;
        } else {
            block = new (::operator new(BLOCK_BYTES, std::align_val_t(BLOCK_BYTES))) Block;
        }
        store.Link(block);
    }
    KFbxNodeGlobalCache* cache;
    if (block->mFree) {
        cache = block->mFree;
        block->mFree = cache->mNextFree;
        cache->mNextFree = nullptr;
    } else {
        cache = &block->mSlots[block->mFresh++];
    }
    ++block->mLive;
    if (!block->mFree && block->mFresh == CAPACITY) store.Unlink(block);
    KFbxNodeGlobalCache*& oldest = store.mRecent[store.mRecentNext];
    if (oldest) oldest->mAhead.store(owner, std::memory_order_relaxed);
    oldest = cache;
    store.mRecentNext = (store.mRecentNext + 1) % AHEAD;
    cache->mAhead.store(nullptr, std::memory_order_relaxed);
    cache->mStamp = NEVER;
    cache->mGlobal.SetIdentity();
    cache->mScaling = KFbxVector4();
    return cache;
}

void KFbxNodeGlobalCache::Release(KFbxNodeGlobalCache* cache) {
    if (!cache || cache == None()) return;
    Block* block =
        reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(cache) & ~uintptr_t(BLOCK_BYTES - 1));
    Store& store = TheStore();
    Block* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(store.mLock);
        cache->mStamp = NEVER;
        for (KFbxNodeGlobalCache*& recent : store.mRecent)
            if (recent == cache) recent = nullptr;
        cache->mNextFree = block->mFree;
        block->mFree = cache;
        if (!block->mListed) store.Link(block);
        if (--block->mLive == 0) {
            store.Unlink(block);
            if (store.mSpare) {
                dropped = block;
            } else {
                store.mSpare = block;
            }
        }
    }
    if (dropped) {
        dropped->~Block();
        ::operator delete(dropped, std::align_val_t(BLOCK_BYTES));
    }
}

}  // namespace QOR::Fbx
