#include "fbx/animation/KFbxPose.h"

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/scene/KFbxDocument.h"

namespace QOR::Fbx {

bool KFbxPose::GetPosesContaining(KFbxSdkManager* manager, const KFbxNode* node,
                                  KBaseArray<KFbxPose*>& poses, KBaseArray<int>& indices) {
    poses.Clear();
    indices.Clear();
    if (!node || !ClassId.IsValid()) return false;
    const int documents = KFbxSdkManager::GetDocumentCount(manager);
    for (int d = 0; d < documents; ++d) {
        KFbxObject* document = KFbxSdkManager::GetDocument(manager, d);
        const int count = document ? document->RootProperty.GetSrcObjectCount(ClassId) : 0;
        for (int p = 0; p < count; ++p) {
            auto* pose = static_cast<KFbxPose*>(document->RootProperty.GetSrcObject(ClassId, p));
            const int index = pose ? pose->Find(node) : -1;
            if (index < 0) continue;
            poses.Add(pose);
            indices.Add(index);
        }
    }
    return poses.GetCount() > 0;
}

}  // namespace QOR::Fbx
