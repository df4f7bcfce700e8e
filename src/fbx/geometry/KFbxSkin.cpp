/*
 * Creates, clones and copies a skin and gives access to its clusters. No member holds the
 * clusters: they are the KFbxCluster sources connected to RootProperty, so counting, indexing,
 * copying and removing all work on those connections. A deep clone runs Copy, which builds new
 * clusters for the new skin.
 */
#include "fbx/geometry/KFbxSkin.h"

#include "fbx/geometry/KFbxCluster.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

KFbxSkin* KFbxSkin::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxSkin>(manager, name);
}

KFbxObject* KFbxSkin::Clone(KFbxObject* container, int cloneType) const {
    KFbxSdkManager* manager = GetSdkManager();
    if (!manager) return nullptr;
    // Stays null for a clone type other than 0, 1 and 2, and then nothing is connected to the
    // container.
    KFbxSkin* clone = nullptr;
    if (cloneType == 0) {
        clone = static_cast<KFbxSkin*>(manager->CreateObject(GetClassId(), GetName()));
        if (clone) clone->mDeformAccuracy = mDeformAccuracy;
    } else if (cloneType == eReferenceClone) {
        clone = static_cast<KFbxSkin*>(manager->CreateObjectFrom(GetClassId(), GetName(), this));
        if (clone) clone->mDeformAccuracy = mDeformAccuracy;
    } else if (cloneType == eDeepClone) {
        clone = static_cast<KFbxSkin*>(manager->CreateObject(GetClassId(), GetName()));
        if (clone) clone->Copy(*this);
    }
    if (clone && container) container->RootProperty.ConnectSrcObject(clone);
    return clone;
}

KFbxSkin* KFbxSkin::CloneSkin(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxSkin>(this, container, cloneType);
}

KFbxObject& KFbxSkin::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    KFbxDeformer::Copy(source);
    const auto& other = static_cast<const KFbxSkin&>(source);
    mDeformAccuracy = other.mDeformAccuracy;
    // Connecting in the source's order keeps the order of the clusters: with 2 already here,
    // source cluster 0 becomes cluster 2. One that cannot be created is skipped and the later ones
    // move up.
    for (int i = 0; i < other.GetClusterCount(); ++i) {
        KFbxCluster* cluster = KFbxCluster::Create(GetSdkManager(), "");
        if (!cluster) continue;
        cluster->Copy(*other.GetCluster(i));
        RootProperty.ConnectSrcObject(cluster);
    }
    return *this;
}

KStringList KFbxSkin::GetTypeFlags() const {
    KStringList flags;
    flags.Add("Deformer");
    return flags;
}

int KFbxSkin::GetClusterCount() const {
    return RootProperty.GetSrcObjectCount(KFbxCluster::ClassId);
}

KFbxCluster* KFbxSkin::GetCluster(int index) const {
    if (index < 0 || index >= GetClusterCount()) return nullptr;
    return static_cast<KFbxCluster*>(RootProperty.GetSrcObject(KFbxCluster::ClassId, index));
}

// Only the connection is cut; the cluster itself is not destroyed here.
KFbxCluster* KFbxSkin::RemoveCluster(KFbxCluster* cluster) {
    return cluster && RootProperty.DisconnectSrcObject(cluster) ? cluster : nullptr;
}

}  // namespace QOR::Fbx
