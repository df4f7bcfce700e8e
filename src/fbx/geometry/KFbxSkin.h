// KFbxSkin: the skin deformer. Its clusters (KFbxCluster sources, in connection order) each
// bind a set of the geometry's control points, with weights, to a linked node.
#pragma once

#include "fbx/geometry/KFbxDeformer.h"

namespace QOR::Fbx {

class KFbxCluster;

class KFbxSkin : public KFbxDeformer {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxSkin];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxSkin* Create(KFbxSdkManager* manager, const char* name);
    KFbxSkin(KFbxSdkManager* manager, const char* name) : KFbxDeformer(manager, name) {}

    // Type 0 copies only the accuracy into a new skin, type 1 makes one from this skin with
    // its accuracy, type 2 copies this skin with its clusters.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxSkin* CloneSkin(KFbxObject* container, int cloneType) const;
    // The accuracy and new copies of the source's clusters, after the clusters already here.
    KFbxObject& Copy(const KFbxObject& source) override;
    KString GetTypeName() const override { return KString("Skin"); }
    KStringList GetTypeFlags() const override;
    EDeformerType GetDeformerType() const override { return eSKIN; }

    void SetDeformAccuracy(double accuracy) { mDeformAccuracy = accuracy; }
    double GetDeformAccuracy() const { return mDeformAccuracy; }
    int GetClusterCount() const;
    // NULL outside the clusters.
    KFbxCluster* GetCluster(int index) const;
    // The cluster when it was connected (now disconnected); NULL otherwise.
    KFbxCluster* RemoveCluster(KFbxCluster* cluster);

private:
    double mDeformAccuracy = 50.0;
};

}  // namespace QOR::Fbx
