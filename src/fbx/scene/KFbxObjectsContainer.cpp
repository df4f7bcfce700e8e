/*
 * Gathers nodes in depth-first order from an explicit stack and, for each one taken, its curve
 * nodes per animation stack. Results are appended, so a second CollectNodes adds to the first
 * unless Clear runs between them; Clear leaves mRoot as it is.
 */
#include "fbx/scene/KFbxObjectsContainer.h"

#include <vector>

#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

bool IsExcluded(const KFbxNode& node, const KBaseArray<int>* excludedTypes) {
    const KFbxNodeAttribute* attribute = node.GetNodeAttribute();
    // A node without an attribute has no type to match and is kept.
    if (!attribute || !excludedTypes) return false;
    for (int i = 0; i < excludedTypes->GetCount(); ++i)
        if ((*excludedTypes)[i] == attribute->GetAttributeType()) return true;
    return false;
}

}  // namespace

void KFbxObjectsContainer::Clear() {
    mTranslationCurveNodes.Clear();
    mRotationCurveNodes.Clear();
    mScalingCurveNodes.Clear();
    mNodes.Clear();
}

void KFbxObjectsContainer::CollectNodes(KFbxNode* root, int mode,
                                        const KBaseArray<int>* excludedTypes) {
    mRoot = root;
    if (!root) return;
    std::vector<KFbxNode*> pending;
    // Pushed last to first so that the first child is popped first; the root itself is not added.
    // With children A and B, and C below A, mode 1 yields A, C, B and mode 0 yields A, B.
    for (int i = root->GetChildCount() - 1; i >= 0; --i) pending.push_back(root->GetChild(i));
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        // Skipped before its children are pushed, which drops the whole subtree.
        if (IsExcluded(*node, excludedTypes)) continue;
        mNodes.Add(node);
        CollectCurveNodes(node);
        if (mode != eDESCENDANTS) continue;
        for (int i = node->GetChildCount() - 1; i >= 0; --i) pending.push_back(node->GetChild(i));
    }
}

void KFbxObjectsContainer::CollectCurveNodes(KFbxNode* node) {
    KFbxScene* scene = node->GetScene();
    if (!scene) return;
    KBaseArray<KString*> stacks;
    scene->FillAnimStackNameArray(stacks);
    for (int i = 0; i < stacks.GetCount(); ++i) {
        const char* name = stacks[i]->GetBuffer();
        // A channel without a curve node adds nothing, so positions in the three arrays need not
        // match each other or mNodes.
        if (KFbxAnimCurveNode* curveNode = node->LclTranslation.GetCurveNodeForStack(false, name))
            mTranslationCurveNodes.Add(curveNode);
        if (KFbxAnimCurveNode* curveNode = node->LclRotation.GetCurveNodeForStack(false, name))
            mRotationCurveNodes.Add(curveNode);
        if (KFbxAnimCurveNode* curveNode = node->LclScaling.GetCurveNodeForStack(false, name))
            mScalingCurveNodes.Add(curveNode);
    }
    for (int i = 0; i < stacks.GetCount(); ++i) KFbxDelete(stacks[i]);
}

}  // namespace QOR::Fbx
