// KFbxCluster: the part of a skin that binds a set of the geometry's control points, with
// weights, to one linked node (a bone, its first KFbxNode source), and keeps the bind-time
// matrices of the geometry (transform), the link (transform link), an associate model and a
// parent. The link mode tells how the weights combine: normalised, additive or totalling one.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/geometry/KFbxSubDeformer.h"

namespace QOR::Fbx {

class KFbxNode;

class KFbxCluster : public KFbxSubDeformer {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxCluster];
    KFbxClassId GetClassId() const override { return ClassId; }

    enum ELinkMode {
        eNORMALIZE = 0,
        eADDITIVE = 1,
        eTOTAL1 = 2
    };

    static KFbxCluster* Create(KFbxSdkManager* manager, const char* name);
    KFbxCluster(KFbxSdkManager* manager, const char* name) : KFbxSubDeformer(manager, name) {}

    // Type 1 copies this cluster into one made from it and drops the link; type 2 copies it
    // with its link.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxCluster* CloneCluster(KFbxObject* container, int cloneType) const;
    // Reset, then everything of the source (same class only).
    KFbxObject& Copy(const KFbxObject& source) override;
    bool CreateProperties(bool forceSet) override;
    // The object's construction, then Reset.
    bool ConstructFrom(const KFbxObject* source) override;
    KString GetTypeName() const override { return KString("Cluster"); }
    KStringList GetTypeFlags() const override;
    ESubDeformerType GetSubDeformerType() const override { return eCLUSTER; }

    // Link mode additive, identity matrices, no indices, no link, no associate model.
    void Reset();

    // Connects the node (an earlier link stays) and keeps its name; nothing for NULL.
    void SetLink(const KFbxNode* node);
    KFbxNode* GetLink() const;
    // Replaces the associate model of "SrcModelReference"; nothing for NULL.
    void SetAssociateModel(KFbxNode* node);
    KFbxNode* GetAssociateModel() const;
    const char* GetLinkName() const { return mLinkName.GetBuffer(); }
    const char* GetAssociateModelName() const { return mAssociateModelName.GetBuffer(); }
    // The model names of the older file form, which names links instead of connecting them.
    void SetLinkName(const char* name) { mLinkName = name; }
    void SetAssociateModelName(const char* name) { mAssociateModelName = name; }
    void SetLinkMode(int mode) { mLinkMode = mode; }
    int GetLinkMode() const { return mLinkMode; }
    void SetUserData(const char* id, const char* data);
    KString GetUserDataID() const { return mUserDataId; }
    KString GetUserData() const { return mUserData; }

    void SetTransformMatrix(const KFbxMatrix& matrix);
    void SetTransformLinkMatrix(const KFbxMatrix& matrix);
    void SetTransformAssociateModelMatrix(const KFbxMatrix& matrix);
    void SetTransformParentMatrix(const KFbxMatrix& matrix);
    bool IsTransformParentSet() const { return mParentSet; }
    // The stored matrix reduced to translation, rotation and scaling: out's upper-left 3 x 3
    // block and translation row, element [3][3] 1, the rest of out's last column kept.
    KFbxMatrix& GetTransformMatrix(KFbxMatrix& out) const;
    KFbxMatrix& GetTransformLinkMatrix(KFbxMatrix& out) const;
    KFbxMatrix& GetTransformAssociateModelMatrix(KFbxMatrix& out) const;
    KFbxMatrix& GetTransformParentMatrix(KFbxMatrix& out) const;
    // The stored matrices, all 16 elements (for the axis and pivot conversions).
    const KFbxMatrix& GetStoredTransformMatrix() const { return mTransform; }
    const KFbxMatrix& GetStoredTransformLinkMatrix() const { return mTransformLink; }
    const KFbxMatrix& GetStoredTransformAssociateModelMatrix() const {
        return mTransformAssociateModel;
    }
    const KFbxMatrix& GetStoredTransformParentMatrix() const { return mTransformParent; }

    int GetControlPointIndicesCount() const { return mIndices.GetCount(); }
    // NULL without indices.
    int* GetControlPointIndices() const { return const_cast<int*>(mIndices.GetArray()); }
    double* GetControlPointWeights() const { return const_cast<double*>(mWeights.GetArray()); }
    // Both arrays grown with zeros or cut.
    void SetControlPointIWCount(int count);
    // Nothing for a negative index.
    void AddControlPointIndex(int index, double weight);

    KFbxProperty SrcModel;
    KFbxProperty SrcModelReference;

private:
    int mLinkMode = eADDITIVE;
    KString mUserDataId;
    KString mUserData;
    KBaseArray<int> mIndices;
    KBaseArray<double> mWeights;
    KFbxMatrix mTransform;
    KFbxMatrix mTransformLink;
    KFbxMatrix mTransformAssociateModel;
    KFbxMatrix mTransformParent;
    bool mParentSet = false;
    KString mLinkName;
    KString mAssociateModelName;
};

}  // namespace QOR::Fbx
