// A skin built in code for the writers' tests: one cluster per bone, bound where the bone
// stands (identity bind matrices), normalize link mode.
#pragma once

#include <utility>
#include <vector>

#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Test {

// Each bone with its (control point, weight) pairs.
using FbxBoneWeights = std::vector<std::pair<Fbx::KFbxNode*, std::vector<std::pair<int, double>>>>;

inline Fbx::KFbxSkin* AddFbxSkin(Fbx::KFbxSdkManager* manager, Fbx::KFbxMesh* mesh,
                                 const FbxBoneWeights& bones) {
    Fbx::KFbxSkin* skin = Fbx::KFbxSkin::Create(manager, "");
    for (const auto& [bone, weights] : bones) {
        Fbx::KFbxCluster* cluster = Fbx::KFbxCluster::Create(manager, "");
        cluster->SetLink(bone);
        cluster->SetLinkMode(0);
        cluster->SetTransformMatrix(Fbx::KFbxMatrix());
        cluster->SetTransformLinkMatrix(Fbx::KFbxMatrix());
        for (const auto& [index, weight] : weights) cluster->AddControlPointIndex(index, weight);
        skin->RootProperty.ConnectSrcObject(cluster);
    }
    mesh->AddDeformer(skin);
    return skin;
}

}  // namespace QOR::Test
