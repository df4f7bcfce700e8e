/*
 * Walks with an explicit last-in, first-out stack; found nodes pile up across Apply calls, because
 * only a derived Reset can empty the list.
 */
#include "fbx/io/KFbxNodeFinder.h"

#include <vector>

#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

void KFbxNodeFinder::ApplyRecursive(KFbxNode* node) {
    std::vector<KFbxNode*> pending;
    if (node) pending.push_back(node);
    while (!pending.empty()) {
        KFbxNode* current = pending.back();
        pending.pop_back();
        if (CheckNode(current)) mFoundNodes.Add(current);
        // Pushed last to first, so children A and B pop as A, A's subtree, then B.
        for (int i = current->GetChildCount() - 1; i >= 0; --i)
            if (KFbxNode* child = current->GetChild(i)) pending.push_back(child);
    }
}

const KBaseArray<KFbxNode*>& KFbxNodeFinder::Apply(KFbxNode* root) {
    mRootNode = root;
    ApplyRecursive(root);
    return mFoundNodes;
}

}  // namespace QOR::Fbx
