#include "fbx/scene/KFbxNodeCaches.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace QOR::Fbx {

namespace {

// Entries are handed out from blocks, a handed-out entry naming its block. The first block is
// small and each new one twice the last up to a largest size, so that a small scene takes
// little memory and a large one few blocks. Blocks are never given back to the heap: a query
// on another thread may still read an entry that the index named a moment ago (it then finds
// the entry's owner changed), and an emptied block serves the next nodes.
constexpr size_t HEADER_BYTES = 64;
constexpr uint32_t FIRST_CAPACITY = 16;
constexpr uint32_t LARGEST_CAPACITY =
    uint32_t(((size_t(1) << 16) - HEADER_BYTES) / sizeof(KFbxNodeGlobalCache));

// How many entries ahead a query prefetches the index slot: about a memory latency's worth
// of queries that find their slot in cache.
constexpr uint32_t AHEAD = 16;

static_assert(std::is_trivially_destructible_v<KFbxNodeGlobalCache>);
static_assert(offsetof(KFbxNodeGlobalCache, mScaling) + sizeof(KFbxVector4) <= 64,
              "what a query checks shares the entry's first line");

// The index's first table; a table doubles before it is three quarters full, so that every
// probe meets an empty slot.
constexpr size_t FIRST_SLOTS = 16;

KFbxNodeGlobalCache::IndexSlot gNoSlot;
constexpr KFbxNodeGlobalCache::Index EMPTY_INDEX = {0, &gNoSlot};

struct Block {
    // The list of blocks with room; the first one is being filled.
    Block* mPrevious = nullptr;
    Block* mNext = nullptr;
    bool mListed = false;
    // Entries handed out since the block was made (the next fresh one is Slots()[mFresh]).
    uint32_t mFresh = 0;
    uint32_t mCapacity = 0;
    KFbxNodeGlobalCache* mFree = nullptr;

    // The entries follow the header, each line-aligned as the block is.
    KFbxNodeGlobalCache* Slots() {
        return reinterpret_cast<KFbxNodeGlobalCache*>(reinterpret_cast<char*>(this) + HEADER_BYTES);
    }
    static Block* Make(uint32_t capacity) {
        void* memory = ::operator new(HEADER_BYTES + capacity * sizeof(KFbxNodeGlobalCache),
                                      std::align_val_t(HEADER_BYTES));
        Block* block = new (memory) Block;
        block->mCapacity = capacity;
        return block;
    }
};

static_assert(sizeof(Block) <= HEADER_BYTES);
static_assert(sizeof(KFbxNodeGlobalCache) % HEADER_BYTES == 0);
static_assert(std::is_trivially_destructible_v<Block>);

struct Store {
    std::mutex mLock;
    Block* mOpen = nullptr;
    // The capacity of the next block made.
    uint32_t mNextCapacity = FIRST_CAPACITY;
    // The entries handed out last, the oldest at mRecentNext: the next entry's owner is the
    // one whose index slot the oldest one prefetches. Acquisitions follow the order in which a tree is
    // first evaluated, across blocks too.
    KFbxNodeGlobalCache* mRecent[AHEAD] = {};
    uint32_t mRecentNext = 0;
    // The index's owners; tables replaced by larger ones stay allocated for readers.
    size_t mIndexed = 0;
    std::vector<std::unique_ptr<KFbxNodeGlobalCache::IndexSlot[]>> mTables;
    std::vector<std::unique_ptr<KFbxNodeGlobalCache::Index>> mIndexes;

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

    const KFbxNodeGlobalCache::Index& CurrentIndex() const {
        return *KFbxNodeGlobalCache::sIndex.load(std::memory_order_relaxed);
    }
    // Names entry as owner's, in place of an entry the owner had.
    void Insert(const void* owner, KFbxNodeGlobalCache* entry) {
        if ((mIndexed + 1) * 4 > (CurrentIndex().mMask + 1) * 3) Grow();
        const KFbxNodeGlobalCache::Index& index = CurrentIndex();
        size_t at = index.SlotOf(owner);
        for (;; at = (at + 1) & index.mMask) {
            const void* key = index.mSlots[at].mOwner.load(std::memory_order_relaxed);
            if (key == owner) break;
            if (!key) {
                ++mIndexed;
                break;
            }
        }
        index.mSlots[at].mEntry.store(entry, std::memory_order_release);
        index.mSlots[at].mOwner.store(owner, std::memory_order_release);
    }
    // Drops owner's slot when it names entry; the slots after it in its run move back, so
    // that probes stay short and end at an empty slot.
    void Erase(const void* owner, const KFbxNodeGlobalCache* entry) {
        const KFbxNodeGlobalCache::Index& index = CurrentIndex();
        KFbxNodeGlobalCache::IndexSlot* slots = index.mSlots;
        const size_t mask = index.mMask;
        size_t hole = index.SlotOf(owner);
        for (;; hole = (hole + 1) & mask) {
            const void* key = slots[hole].mOwner.load(std::memory_order_relaxed);
            if (!key) return;
            if (key == owner) break;
        }
        if (slots[hole].mEntry.load(std::memory_order_relaxed) != entry) return;
        --mIndexed;
        for (size_t at = (hole + 1) & mask;; at = (at + 1) & mask) {
            const void* key = slots[at].mOwner.load(std::memory_order_relaxed);
            if (!key) break;
            // A key stays when its home lies cyclically in (hole, at].
            const size_t home = index.SlotOf(key);
            if (((at - home) & mask) < ((at - hole) & mask)) continue;
            slots[hole].mEntry.store(slots[at].mEntry.load(std::memory_order_relaxed),
                                     std::memory_order_release);
            slots[hole].mOwner.store(key, std::memory_order_release);
            hole = at;
        }
        slots[hole].mOwner.store(nullptr, std::memory_order_release);
        slots[hole].mEntry.store(nullptr, std::memory_order_release);
    }
    void Grow() {
        const KFbxNodeGlobalCache::Index& old = CurrentIndex();
        const size_t count = old.mMask ? 2 * (old.mMask + 1) : FIRST_SLOTS;
        mTables.emplace_back(new KFbxNodeGlobalCache::IndexSlot[count]());
        auto index = std::make_unique<KFbxNodeGlobalCache::Index>(
            KFbxNodeGlobalCache::Index{count - 1, mTables.back().get()});
        for (size_t i = 0; i <= old.mMask; ++i) {
            const void* key = old.mSlots[i].mOwner.load(std::memory_order_relaxed);
            if (!key) continue;
            size_t at = index->SlotOf(key);
            while (index->mSlots[at].mOwner.load(std::memory_order_relaxed))
                at = (at + 1) & index->mMask;
            index->mSlots[at].mOwner.store(key, std::memory_order_relaxed);
            index->mSlots[at].mEntry.store(old.mSlots[i].mEntry.load(std::memory_order_relaxed),
                                           std::memory_order_relaxed);
        }
        KFbxNodeGlobalCache::sIndex.store(index.get(), std::memory_order_release);
        mIndexes.push_back(std::move(index));
    }
};

// Never destroyed: nodes may be destroyed during the process's exit, after static objects.
Store& TheStore() {
    static Store* store = new Store;
    return *store;
}

}  // namespace

constinit std::atomic<const KFbxNodeGlobalCache::Index*> KFbxNodeGlobalCache::sIndex{&EMPTY_INDEX};

KFbxNodeGlobalCache* KFbxNodeGlobalCache::None() {
    static KFbxNodeGlobalCache none;
    return &none;
}

KFbxNodeGlobalCache* KFbxNodeGlobalCache::Acquire(const void* owner) {
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mLock);
    Block* block = store.mOpen;
    if (!block) {
        block = Block::Make(store.mNextCapacity);
        store.mNextCapacity = std::min(2 * store.mNextCapacity, LARGEST_CAPACITY);
        store.Link(block);
    }
    KFbxNodeGlobalCache* cache;
    if (block->mFree) {
        cache = block->mFree;
        block->mFree = cache->mNextFree;
    } else {
        cache = new (&block->Slots()[block->mFresh++]) KFbxNodeGlobalCache;
    }
    cache->mBlock = block;
    if (!block->mFree && block->mFresh == block->mCapacity) store.Unlink(block);
    KFbxNodeGlobalCache*& oldest = store.mRecent[store.mRecentNext];
    if (oldest) oldest->mAhead.store(owner, std::memory_order_relaxed);
    oldest = cache;
    store.mRecentNext = (store.mRecentNext + 1) % AHEAD;
    cache->mAhead.store(nullptr, std::memory_order_relaxed);
    cache->mStamp = NEVER;
    cache->mGlobal.SetIdentity();
    cache->mScaling = KFbxVector4();
    cache->mOwner.store(owner, std::memory_order_release);
    store.Insert(owner, cache);
    return cache;
}

void KFbxNodeGlobalCache::Release(KFbxNodeGlobalCache* cache) {
    if (!cache || cache == None()) return;
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mLock);
    Block* block = static_cast<Block*>(cache->mBlock);
    store.Erase(cache->mOwner.load(std::memory_order_relaxed), cache);
    cache->mOwner.store(nullptr, std::memory_order_release);
    cache->mStamp = NEVER;
    for (KFbxNodeGlobalCache*& recent : store.mRecent)
        if (recent == cache) recent = nullptr;
    cache->mNextFree = block->mFree;
    block->mFree = cache;
    if (!block->mListed) store.Link(block);
}

}  // namespace QOR::Fbx
