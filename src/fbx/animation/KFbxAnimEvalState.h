// KFbxAnimEvalState: what an evaluator has cached: the time of the cached values, one record
// per node evaluated since the last reset (in order of first use: the index is the node's
// cache index) and a stale bit per record.
#pragma once

#include <memory>
#include <vector>

#include "fbx/animation/KFbxBitSet.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxVector4.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KFbxAnimCurveNode;
class KFbxAnimLayer;
class KFbxNode;
class KFbxNodeTransformData;

struct KFbxNodeEvalRecord {
    KFbxVector4 mTranslation = KFbxVector4(0.0, 0.0, 0.0, 0.0);
    KFbxVector4 mRotation = KFbxVector4(0.0, 0.0, 0.0, 0.0);
    KFbxVector4 mScaling = KFbxVector4(0.0, 0.0, 0.0, 0.0);
    KFbxMatrix mLocal;
    KFbxMatrix mGlobal;
    KFbxNodeTransformData* mTransformData = nullptr;
    int mParentIndex = -1;
    int mTargetIndex = -1;
    int mUpIndex = -1;
    // The node's curve nodes on the cached layer.
    KFbxAnimCurveNode* mTranslationNode = nullptr;
    KFbxAnimCurveNode* mRotationNode = nullptr;
    KFbxAnimCurveNode* mScalingNode = nullptr;
    KFbxAnimLayer* mCachedLayer = nullptr;
    // The first three channels of each of those curve nodes, with a key-search hint per
    // channel; kept with the curve nodes.
    KFbxProperty mChannels[3][3];
    int mChannelCount[3] = {0, 0, 0};
    int mHints[3][3] = {};
    // Time-independent results (no curve node on any layer, no look-at target) are kept
    // across times while the node is not written, its parent unchanged and the records of
    // the same pivot set: mStamp counts the computations, mParentStamp is the parent's stamp
    // they used.
    bool mTimeless = false;
    unsigned mStamp = 0;
    unsigned mParentStamp = 0;
    unsigned mGeneration = 0;
    KFbxNode* mParent = nullptr;
};

class KFbxAnimEvalState {
public:
    virtual ~KFbxAnimEvalState() = default;

    KTime GetTime() const { return mTime; }
    // Stores the time and makes every record stale.
    void SetTime(KTime time);
    // Marks the node's record stale and makes it look its curve nodes up again; nothing for a
    // node not in the list.
    void InvalidateNode(const KFbxNode* node);
    void MarkEvaluated(int index) { mStale.UnsetBit(index); }
    // The record at cacheIndex (when 0 or more), else the node's (found or made); cacheIndex
    // receives its index and stale whether it must be computed.
    KFbxNodeEvalRecord& GetNodeRecord(KFbxNode* node, int& cacheIndex, bool& stale);
    // Infinite time, no records.
    void Reset();
    // Counts the pivot-set changes: a time-independent record serves only its generation.
    unsigned GetGeneration() const { return mGeneration; }
    void NextGeneration() { ++mGeneration; }
    int GetRecordCount() const { return int(mNodes.size()); }

private:
    struct Entry {
        KFbxNode* mNode;
        std::unique_ptr<KFbxNodeEvalRecord> mRecord;
    };
    KTime mTime = KTime(KTime::INFINITE);
    std::vector<Entry> mNodes;
    KFbxBitSet mStale;
    unsigned mGeneration = 0;
};

}  // namespace QOR::Fbx
