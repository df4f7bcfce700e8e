// The caches a node keeps for the evaluation of its transform, one of each per pivot set.
// KFbxNodeTransformCache holds the local translation, rotation and scaling and their
// matrices, each with a validity byte, and one for the composed result: a write of "Lcl
// Translation", "Lcl Rotation" or "Lcl Scaling" clears that value's byte and the composed
// one. KFbxNodeMatrixCache holds three matrices and a vector behind a stamp word, -1 when
// empty. KFbxNodeGlobalCache holds the global matrix that a node keeps between evaluations of
// an unchanged model.
#pragma once

#include <atomic>
#include <cstdint>

#include "fbx/core/KFbxMatrix.h"

namespace QOR::Fbx {

struct KFbxNodeTransformCache {
    void Reset() { *this = KFbxNodeTransformCache(); }

    KFbxVector4 mTranslation;
    KFbxVector4 mRotation;
    KFbxVector4 mScaling;
    KFbxMatrix mTranslationMatrix;
    KFbxMatrix mRotationMatrix;
    KFbxMatrix mScalingMatrix;
    bool mTranslationValid = false;
    bool mRotationValid = false;
    bool mScalingValid = false;
    bool mComposedValid = false;
};

struct KFbxNodeMatrixCache {
    static constexpr int EMPTY = -1;

    int mStamp = EMPTY;
    KFbxMatrix mMatrices[3];
    KFbxVector4 mVector;
};

// A node's global matrix and its local scaling (what its children's evaluation takes), valid
// while the model's change count is the stamp. The entries live apart from the nodes, many to
// a block, in the order the nodes are first evaluated, and a process-wide index finds a node's
// entry from the node's address alone: asking a tree again for its matrices reads the entries
// one after another and one index slot each, never the nodes, which lie far apart (a line and
// an address translation missed per node). Each entry also names the node that took an entry
// some entries later (in any block), whose index slot a valid query prefetches.
struct KFbxNodeGlobalCache {
    static constexpr uint64_t NEVER = ~uint64_t(0);

    // The shared entry of the nodes not evaluated yet: never valid, never written.
    static KFbxNodeGlobalCache* None();
    // A fresh entry (identity matrix, stamp NEVER) of the process-wide store for the node
    // whose field owner points to the entry; Find(owner) answers it from then on. Thread-safe.
    static KFbxNodeGlobalCache* Acquire(const void* owner);
    // Gives an acquired entry back; None and NULL are ignored.
    static void Release(KFbxNodeGlobalCache* cache);
    // The entry last acquired for owner and not released, or NULL; also NULL now and then
    // while another thread acquires or releases entries (the caller then asks the node). It
    // reads the index and the entry only, never the owner's memory.
    static const KFbxNodeGlobalCache* Find(const void* owner);
    // Starts loading the index slot of owner (any address).
    static void PrefetchSlot(const void* owner);

    // Read by Find on any thread: the first line holds what a query checks.
    uint64_t mStamp = NEVER;
    std::atomic<const void*> mOwner = nullptr;
    // Written by the store while another thread may query: an owner only prefetched.
    std::atomic<const void*> mAhead = nullptr;
    // While the entry is handed out, the block it lies in; while it is free, the next free
    // entry of that block.
    union {
        void* mBlock;
        KFbxNodeGlobalCache* mNextFree = nullptr;
    };
    KFbxVector4 mScaling;
    KFbxMatrix mGlobal;

    // The index: open addressing over owner addresses, written under the store's lock and
    // read without it. A slot's entry is checked against the entry's own owner, so that a
    // slot read while it changes answers nothing rather than another node's entry; entries
    // and replaced tables stay readable for the life of the process.
    struct IndexSlot {
        std::atomic<const void*> mOwner;
        std::atomic<KFbxNodeGlobalCache*> mEntry;
    };
    struct Index {
        size_t mMask;
        IndexSlot* mSlots;
        size_t SlotOf(const void* owner) const {
            return size_t((uint64_t(reinterpret_cast<uintptr_t>(owner)) * 0x9E3779B97F4A7C15u) >>
                          20) &
                   mMask;
        }
    };
    static std::atomic<const Index*> sIndex;
};

inline const KFbxNodeGlobalCache* KFbxNodeGlobalCache::Find(const void* owner) {
    const Index* index = sIndex.load(std::memory_order_acquire);
    for (size_t at = index->SlotOf(owner);; at = (at + 1) & index->mMask) {
        const IndexSlot& slot = index->mSlots[at];
        const void* key = slot.mOwner.load(std::memory_order_acquire);
        if (!key) return nullptr;
        if (key != owner) continue;
        const KFbxNodeGlobalCache* entry = slot.mEntry.load(std::memory_order_acquire);
        if (entry && entry->mOwner.load(std::memory_order_acquire) == owner) return entry;
        return nullptr;
    }
}

inline void KFbxNodeGlobalCache::PrefetchSlot(const void* owner) {
    const Index* index = sIndex.load(std::memory_order_relaxed);
    __builtin_prefetch(&index->mSlots[index->SlotOf(owner)]);
}

}  // namespace QOR::Fbx
