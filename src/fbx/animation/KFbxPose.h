// KFbxPose: a bind pose or a rest pose, a list of nodes each with a transform matrix (local to
// the parent or global). A bind pose records the matrices of a skeleton and its skinned
// geometry at binding time; no two bind poses of the manager may give one node different
// matrices unless the caller allows it. A node that goes away takes its entries out of every
// pose that lists it.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KError.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxNode;
class KFbxScene;
class KFbxSdkManager;

struct KFbxPoseInfo {
    KFbxMatrix mMatrix;
    bool mMatrixIsLocal = false;
    KFbxNode* mNode = nullptr;
};

class KFbxPose : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxPose];
    KFbxClassId GetClassId() const override { return ClassId; }

    enum EError {
        eERROR = 0,
        eNOT_A_BIND_POSE,
        eROOT_IS_NULL,
        eNOT_ALL_PARENTS_STORED,
        eNOT_ALL_DEFORMERS_STORED,
        eNOT_ALL_DEFORMER_PARENTS_STORED,
        eRELATIVE_MATRICES_DIFFER,
        eERROR_COUNT
    };
    // The kinds that GetPosesContaining selects.
    enum EPoseKind {
        eANY_POSE = 0,
        eBIND_POSE = 1,
        eREST_POSE = 2
    };

    static KFbxPose* Create(KFbxSdkManager* manager, const char* name);
    KFbxPose(KFbxSdkManager* manager, const char* name);

    // "BindPose" or "RestPose".
    KString GetTypeName() const override;
    // Clone type 1 makes the clone from this pose, 2 a new pose; both copy the type and the
    // properties, not the entries. NULL for other types.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;

    bool IsBindPose() const { return mType == 'b'; }
    bool IsRestPose() const { return mType != 'b'; }
    void SetIsBindPose(bool isBindPose) { mType = isBindPose ? 'b' : 'r'; }

    int GetCount() const { return mEntries.GetCount(); }
    // The index of the node's entry; a node already listed keeps its entry and answers its
    // index. -1 for NULL, or when the matrix disagrees with this or another bind pose and
    // several bind poses per node are not allowed.
    int Add(KFbxNode* node, const KFbxMatrix& matrix, bool localMatrix = false,
            bool multipleBindPose = true);
    // Removes the entry at index; nothing outside the list.
    void Remove(int index);
    // The index of the node's entry; -1 when the pose does not list it.
    int Find(const KFbxNode* node) const;
    // NULL outside the list.
    KFbxNode* GetNode(int index) const;
    // Outside the list, an identity matrix that callers cannot change.
    const KFbxMatrix& GetMatrix(int index) const;
    bool IsLocalMatrix(int index) const;
    // The node's name, "" outside the list.
    KString GetNodeName(int index) const;
    KError& GetError() { return mError; }

    // Every pose of the scene of the kind (EPoseKind) that lists the node, with the index of
    // its entry, appended to the lists; true when one was appended.
    static bool GetPosesContaining(int kind, KFbxScene* scene, const KFbxNode* node,
                                   KBaseArray<KFbxPose*>& poses, KBaseArray<int>& indices);
    static bool GetBindPoseContaining(KFbxScene* scene, const KFbxNode* node,
                                      KBaseArray<KFbxPose*>& poses, KBaseArray<int>& indices);
    // The same over every scene of the manager.
    static bool GetPosesContainingInAllScenes(KFbxSdkManager* manager, const KFbxNode* node,
                                              KBaseArray<KFbxPose*>& poses,
                                              KBaseArray<int>& indices);
    // Every pose of every document of the manager, the lists cleared first.
    static bool GetPosesContaining(KFbxSdkManager* manager, const KFbxNode* node,
                                   KBaseArray<KFbxPose*>& poses, KBaseArray<int>& indices);

protected:
    ~KFbxPose() override;
    void Destruct(bool recursive, bool dependents) override;

private:
    // The index of the node's entry in found; false when that entry has another matrix.
    bool CheckEntry(const KFbxNode* node, const KFbxMatrix& matrix, int& found) const;
    bool CheckEntryInBindPoses(const KFbxNode* node, const KFbxMatrix& matrix, int& found) const;
    void Clear();

    KError mError;
    char mType = 'r';
    KBaseArray<KFbxPoseInfo*> mEntries;
};

}  // namespace QOR::Fbx
