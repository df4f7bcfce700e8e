/*
 * Keeps a list of nodes with one matrix each, as a bind pose or a rest pose, and finds the poses
 * that hold a node. Add checks before it stores: the matrix is compared with the node's entry here
 * and, for a bind pose, with those of the other bind poses in the manager's scenes. The static
 * searches go from a node to its poses and fill two parallel arrays, where indices[i] is the
 * node's position in poses[i]. Entries are allocated one by one and owned by the pose.
 */
#include "fbx/animation/KFbxPose.h"

#include <new>

#include "fbx/core/KFbxSdkManager.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

const char* const ERRORS[KFbxPose::eERROR_COUNT] = {
    "Error",
    "This object is not a BindPose.",
    "The pRoot pointer is NULL.",
    "Not all the parents are stored in this BindPose.",
    "Not all the deformers are stored in this BindPose.",
    "Not all the deformers parents are stored in this BindPose.",
    "The relative matrices do not match.",
};

// Answers lookups outside a pose's entries; const, so no caller can change it.
const KFbxMatrix& Identity() {
    // Static because GetMatrix returns a reference, which has to stay valid after the call.
    static const KFbxMatrix identity;
    return identity;
}

bool SameMatrix(const KFbxMatrix& a, const KFbxMatrix& b) {
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const double d = a.Get(row, column) - b.Get(row, column);
            // The tolerance is absolute and per element: 1.0 and 1.0000005 match, 1.0 and 1.00001
            // do not.
            if (d > 1e-6 || d < -1e-6) return false;
        }
    return true;
}

}  // namespace

KFbxPose* KFbxPose::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxPose>(manager, name);
}

KFbxPose::KFbxPose(KFbxSdkManager* manager, const char* name)
    : KFbxObject(manager, name), mError(ERRORS, eERROR_COUNT) {}

// Destruct clears as well; whichever runs second finds an empty list.
KFbxPose::~KFbxPose() { Clear(); }

void KFbxPose::Destruct(bool recursive, bool dependents) {
    Clear();
    KFbxObject::Destruct(recursive, dependents);
}

void KFbxPose::Clear() {
    for (int i = 0; i < mEntries.GetCount(); ++i) delete mEntries[i];
    mEntries.Clear();
}

KString KFbxPose::GetTypeName() const { return KString(IsBindPose() ? "BindPose" : "RestPose"); }

KFbxObject* KFbxPose::Clone(KFbxObject* container, int cloneType) const {
    if (cloneType != eReferenceClone && cloneType != eDeepClone) return nullptr;
    KFbxObject* clone =
        KFbxCloneByRule(*this, GetClassId(), container, cloneType, eCloneCopyAfterReference);
    if (KFbxPose* pose = KFbxCast<KFbxPose>(clone)) pose->SetIsBindPose(IsBindPose());
    return clone;
}

// The first entry for the node decides. The index is set even when the matrices differ, so the
// caller can tell a conflict, false with an index, from an absent node, true with -1.
bool KFbxPose::CheckEntry(const KFbxNode* node, const KFbxMatrix& matrix, int& found) const {
    found = -1;
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        if (mEntries[i]->mNode != node) continue;
        found = i;
        return SameMatrix(mEntries[i]->mMatrix, matrix);
    }
    return true;
}

// A rest pose is checked against its own entries only. A conflict in another bind pose returns
// before found is written, so the caller has to set it beforehand, as Add does with -1.
bool KFbxPose::CheckEntryInBindPoses(const KFbxNode* node, const KFbxMatrix& matrix,
                                     int& found) const {
    if (IsBindPose()) {
        KFbxSdkManager* manager = GetSdkManager();
        const int scenes = KFbxSdkManager::GetSceneCount(manager);
        for (int s = 0; s < scenes; ++s) {
            const KFbxScene* scene = KFbxSdkManager::GetScene(manager, s);
            const int poses = scene ? scene->GetPoseCount() : 0;
            for (int p = 0; p < poses; ++p) {
                const KFbxPose* other = scene->GetPose(p);
                int index = -1;
                if (other && other != this && other->IsBindPose() &&
                    !other->CheckEntry(node, matrix, index))
                    return false;
            }
        }
    }
    return CheckEntry(node, matrix, found);
}

int KFbxPose::Add(KFbxNode* node, const KFbxMatrix& matrix, bool localMatrix,
                  bool multipleBindPose) {
    if (!node) return -1;
    int found = -1;
    // With multipleBindPose the comparison result is ignored and only found counts. For a node
    // already at position 2 with another matrix, Add then returns 2 and the stored matrix stays;
    // without the flag it returns -1.
    if (multipleBindPose)
        CheckEntry(node, matrix, found);
    else if (!CheckEntryInBindPoses(node, matrix, found))
        return -1;
    if (found >= 0) return found;
    // A failed allocation gives null here instead of throwing, and Add answers -1.
    KFbxPoseInfo* entry = new (std::nothrow) KFbxPoseInfo;
    if (!entry) return -1;
    entry->mMatrix = matrix;
    entry->mMatrixIsLocal = localMatrix;
    entry->mNode = node;
    return mEntries.Add(entry);
}

void KFbxPose::Remove(int index) {
    if (index < 0 || index >= mEntries.GetCount()) return;
    // Deleted first, while the list still holds the pointer. Positions handed out earlier by Add
    // or Find may no longer fit afterwards.
    delete mEntries[index];
    mEntries.RemoveAt(index);
}

int KFbxPose::Find(const KFbxNode* node) const {
    for (int i = 0; i < mEntries.GetCount(); ++i)
        if (mEntries[i]->mNode == node) return i;
    return -1;
}

KFbxNode* KFbxPose::GetNode(int index) const {
    return index >= 0 && index < mEntries.GetCount() ? mEntries[index]->mNode : nullptr;
}

// The reference points into the entry, so it must not be used after Remove or Clear has deleted
// that entry.
const KFbxMatrix& KFbxPose::GetMatrix(int index) const {
    return index >= 0 && index < mEntries.GetCount() ? mEntries[index]->mMatrix : Identity();
}

bool KFbxPose::IsLocalMatrix(int index) const {
    return index >= 0 && index < mEntries.GetCount() && mEntries[index]->mMatrixIsLocal;
}

KString KFbxPose::GetNodeName(int index) const {
    const KFbxNode* node = GetNode(index);
    return KString(node ? node->GetName() : "");
}

// Appends to both arrays without clearing them, which lets the all-scenes search collect over
// several calls; true tells that this call added something.
bool KFbxPose::GetPosesContaining(int kind, KFbxScene* scene, const KFbxNode* node,
                                  KBaseArray<KFbxPose*>& poses, KBaseArray<int>& indices) {
    if (!scene || !node) return false;
    bool appended = false;
    for (int p = 0; p < scene->GetPoseCount(); ++p) {
        KFbxPose* pose = scene->GetPose(p);
        if (!pose) continue;
        const bool matches = kind == eANY_POSE || (kind == eBIND_POSE && pose->IsBindPose()) ||
                             (kind == eREST_POSE && pose->IsRestPose());
        const int index = matches ? pose->Find(node) : -1;
        if (index < 0) continue;
        poses.Add(pose);
        indices.Add(index);
        appended = true;
    }
    return appended;
}

bool KFbxPose::GetBindPoseContaining(KFbxScene* scene, const KFbxNode* node,
                                     KBaseArray<KFbxPose*>& poses, KBaseArray<int>& indices) {
    return GetPosesContaining(eBIND_POSE, scene, node, poses, indices);
}

bool KFbxPose::GetPosesContainingInAllScenes(KFbxSdkManager* manager, const KFbxNode* node,
                                             KBaseArray<KFbxPose*>& poses,
                                             KBaseArray<int>& indices) {
    bool any = false;
    const int scenes = KFbxSdkManager::GetSceneCount(manager);
    // The search stands left of the || so that it runs for each scene; with any on the left, the
    // scenes after the first hit would be skipped.
    for (int s = 0; s < scenes; ++s)
        any = GetPosesContaining(eANY_POSE, KFbxSdkManager::GetScene(manager, s), node, poses,
                                 indices) ||
              any;
    return any;
}

// Unlike the scene searches, this one empties the arrays first, even when it then returns false,
// and it walks documents, reaching the poses connected to each root property.
bool KFbxPose::GetPosesContaining(KFbxSdkManager* manager, const KFbxNode* node,
                                  KBaseArray<KFbxPose*>& poses, KBaseArray<int>& indices) {
    poses.Clear();
    indices.Clear();
    if (!node || !ClassId.IsValid()) return false;
    // Every pose counts itself in its class while it lives: with none alive, no document
    // holds one and the walk over their sources finds nothing.
    if (ClassId.GetInstanceCount() <= 0) return false;
    const int documents = KFbxSdkManager::GetDocumentCount(manager);
    for (int d = 0; d < documents; ++d) {
        KFbxObject* document = KFbxSdkManager::GetDocument(manager, d);
        // Asking by ClassId is what permits the static_cast below.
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
