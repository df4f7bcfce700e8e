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
// a block, in the order the nodes are first evaluated: asking a tree again for its matrices
// reads the entries one after another and touches one line of each node. That line, scattered
// as the nodes are, is what a query waits for; so each entry also points to the line of the
// node that took an entry some entries later (in any block), which a valid query prefetches: a
// tree asked in the order of its first evaluation finds the next nodes in cache.
struct KFbxNodeGlobalCache {
    static constexpr uint64_t NEVER = ~uint64_t(0);

    // The shared entry of the nodes not evaluated yet: never valid, never written.
    static KFbxNodeGlobalCache* None();
    // A fresh entry (identity matrix, stamp NEVER) of the process-wide store for the node
    // whose line is owner (the field that points to the entry); thread-safe.
    static KFbxNodeGlobalCache* Acquire(const void* owner);
    // Gives an acquired entry back; None and NULL are ignored.
    static void Release(KFbxNodeGlobalCache* cache);

    uint64_t mStamp = NEVER;
    // Written by the store while another thread may query: an address only prefetched.
    std::atomic<const void*> mAhead = nullptr;
    KFbxMatrix mGlobal;
    KFbxVector4 mScaling;
    // The store's list of free entries of a block.
    KFbxNodeGlobalCache* mNextFree = nullptr;
};

}  // namespace QOR::Fbx
