// KFbxNodeFinder: walks a node tree depth first (a node before its children, children in
// order) and collects the nodes that its check accepts. Derived finders decide what a check is
// (KFbxNodeFinderDuplicateName.h). The walk keeps its own stack, so a tree of any depth is
// walked.
#pragma once

#include "fbx/core/KBaseArray.h"

namespace QOR::Fbx {

class KFbxNode;

class KFbxNodeFinder {
public:
    KFbxNodeFinder() = default;
    virtual ~KFbxNodeFinder() = default;
    KFbxNodeFinder(const KFbxNodeFinder&) = delete;
    KFbxNodeFinder& operator=(const KFbxNodeFinder&) = delete;

    // Forgets what was found.
    virtual void Reset() = 0;
    // The node and everything below it, in walk order.
    virtual void ApplyRecursive(KFbxNode* node);
    virtual bool CheckNode(KFbxNode* node) = 0;

    // Walks the tree below root (root included); the nodes found so far.
    const KBaseArray<KFbxNode*>& Apply(KFbxNode* root);
    KFbxNode* GetRootNode() const { return mRootNode; }
    const KBaseArray<KFbxNode*>& GetFoundNodes() const { return mFoundNodes; }

protected:
    KFbxNode* mRootNode = nullptr;
    KBaseArray<KFbxNode*> mFoundNodes;
};

}  // namespace QOR::Fbx
