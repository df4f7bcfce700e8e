// KFbxObjectsContainer: the nodes below a root and the translation, rotation and scaling curve
// nodes of each (on the first layer of every animation stack of the node's scene), as the axis
// conversion gathers them. Mode 0 takes the root's children, mode 1 every node below the
// root; a node whose attribute has an excluded type is skipped with its subtree.
#pragma once

#include "fbx/core/KBaseArray.h"

namespace QOR::Fbx {

class KFbxAnimCurveNode;
class KFbxNode;

class KFbxObjectsContainer {
public:
    enum EMode {
        eCHILDREN = 0,
        eDESCENDANTS = 1
    };

    KFbxObjectsContainer() = default;
    virtual ~KFbxObjectsContainer() = default;
    KFbxObjectsContainer(const KFbxObjectsContainer&) = delete;
    KFbxObjectsContainer& operator=(const KFbxObjectsContainer&) = delete;

    void CollectNodes(KFbxNode* root, int mode, const KBaseArray<int>* excludedTypes = nullptr);
    // Empties the four arrays (their items are not owned).
    void Clear();

    KBaseArray<KFbxAnimCurveNode*> mTranslationCurveNodes;
    KBaseArray<KFbxAnimCurveNode*> mRotationCurveNodes;
    KBaseArray<KFbxAnimCurveNode*> mScalingCurveNodes;
    KBaseArray<KFbxNode*> mNodes;
    KFbxNode* mRoot = nullptr;

private:
    void CollectCurveNodes(KFbxNode* node);
};

}  // namespace QOR::Fbx
