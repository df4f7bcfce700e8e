/*
 * Stores how one link node influences control points: parallel lists of point indices and weights,
 * a link mode and four matrices. The link is a node source of the root property and the associate
 * model a node source of SrcModelReference, each with its name kept beside it. Reset gives the
 * empty state that both construction and copying start from. Matrices are stored as given, and the
 * getters return them rebuilt from translation, rotation and scaling.
 */
#include "fbx/geometry/KFbxCluster.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

using C = KFbxCluster;
const KFbxPropertyRow<C> PROPERTIES[] = {
    {&C::SrcModel, "SrcModel", &DTObject, NoValue()},
    {&C::SrcModelReference, "SrcModelReference", &DTObject, NoValue()},
};

// The stored matrix rebuilt from its translation, rotation and scaling into out's affine part.
KFbxMatrix& Reduced(const KFbxMatrix& stored, KFbxMatrix& out) {
    // Whatever the three parts cannot express, such as shear, is lost in the result, while the
    // stored matrix stays as it was.
    const KFbxMatrix rebuilt(stored.GetTranslation(), stored.GetRotation(), stored.GetScaling());
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column) out.Set(row, column, rebuilt.Get(row, column));
    // Only this element of the last column is written. The first three rows keep the caller's
    // values there, so the caller should pass a matrix that has zeros in them, such as an
    // identity.
    out.Set(3, 3, 1.0);
    return out;
}

}  // namespace

KFbxCluster* KFbxCluster::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxCluster>(manager, name);
}

KFbxObject* KFbxCluster::Clone(KFbxObject* container, int cloneType) const {
    if (cloneType != eReferenceClone)
        return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
    // A reference clone is made without a container first, so that clearing its sources comes
    // before it joins the container.
    KFbxObject* clone =
        KFbxCloneByRule(*this, GetClassId(), nullptr, cloneType, eCloneCopyAfterReference);
    if (!clone) return nullptr;
    // Removes the sources the cloning connected, the link among them; GetLink on the clone gives
    // null until a link is set.
    clone->RootProperty.DisconnectAllSrc();
    if (container) container->RootProperty.ConnectSrcObject(clone);
    return clone;
}

KFbxCluster* KFbxCluster::CloneCluster(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxCluster>(this, container, cloneType);
}

bool KFbxCluster::CreateProperties(bool forceSet) {
    KFbxSubDeformer::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

bool KFbxCluster::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxSubDeformer::ConstructFrom(source);
    // Runs with or without a source, so link, weights and matrices are not taken from the source
    // here; Copy does that.
    Reset();
    return result;
}

void KFbxCluster::Reset() {
    mUserDataId = "";
    mUserData = "";
    mLinkMode = eADDITIVE;
    mTransform.SetIdentity();
    mTransformLink.SetIdentity();
    mTransformAssociateModel.SetIdentity();
    mTransformParent.SetIdentity();
    mParentSet = false;
    mIndices.Clear();
    mWeights.Clear();
    mLinkName = "";
    mAssociateModelName = "";
    if (KFbxObject* link = RootProperty.GetSrcObject(KFbxNode::ClassId, 0))
        RootProperty.DisconnectSrcObject(link);
    // The property is tested before use, as in the associate model's setter and getter.
    if (SrcModelReference.IsValid())
        if (KFbxObject* model = SrcModelReference.GetSrcObject(KFbxNode::ClassId, 0))
            SrcModelReference.DisconnectSrcObject(model);
}

KFbxObject& KFbxCluster::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    const auto& other = static_cast<const KFbxCluster&>(source);
    // Must come before the links are set: SetLink and SetAssociateModel ignore null, so without it
    // a source lacking a link would leave this cluster's old one connected.
    Reset();
    KFbxSubDeformer::Copy(source);
    if (KFbxNode* link = other.GetLink()) SetLink(link);
    SetAssociateModel(other.GetAssociateModel());
    mUserDataId = other.mUserDataId;
    mUserData = other.mUserData;
    mLinkMode = other.mLinkMode;
    // The stored matrices are copied directly, not through the getters, which would pass on the
    // rebuilt form.
    KFbxMatrix::Assign(mTransform, other.mTransform);
    KFbxMatrix::Assign(mTransformLink, other.mTransformLink);
    KFbxMatrix::Assign(mTransformAssociateModel, other.mTransformAssociateModel);
    KFbxMatrix::Assign(mTransformParent, other.mTransformParent);
    // Copied as a flag, because SetTransformParentMatrix would mark the parent matrix as set even
    // when the source's never was.
    mParentSet = other.mParentSet;
    mIndices = other.mIndices;
    mWeights = other.mWeights;
    return *this;
}

KStringList KFbxCluster::GetTypeFlags() const {
    KStringList flags;
    flags.Add("SubDeformer");
    return flags;
}

void KFbxCluster::SetLink(const KFbxNode* node) {
    if (!node) return;
    RootProperty.ConnectSrcObject(const_cast<KFbxNode*>(node));
    // The name is a snapshot; renaming the node later does not change it.
    mLinkName = node->GetName();
}

KFbxNode* KFbxCluster::GetLink() const {
    return static_cast<KFbxNode*>(RootProperty.GetSrcObject(KFbxNode::ClassId, 0));
}

void KFbxCluster::SetAssociateModel(KFbxNode* node) {
    if (!node || !SrcModelReference.IsValid()) return;
    // The property is meant to hold one model, so the present one is disconnected before the new
    // one joins.
    if (KFbxObject* current = SrcModelReference.GetSrcObject(KFbxNode::ClassId, 0))
        SrcModelReference.DisconnectSrcObject(current);
    SrcModelReference.ConnectSrcObject(node);
    mAssociateModelName = node->GetName();
}

KFbxNode* KFbxCluster::GetAssociateModel() const {
    if (!SrcModelReference.IsValid()) return nullptr;
    return static_cast<KFbxNode*>(SrcModelReference.GetSrcObject(KFbxNode::ClassId, 0));
}

void KFbxCluster::SetUserData(const char* id, const char* data) {
    mUserDataId = id;
    mUserData = data;
}

void KFbxCluster::SetTransformMatrix(const KFbxMatrix& matrix) {
    KFbxMatrix::Assign(mTransform, matrix);
}

void KFbxCluster::SetTransformLinkMatrix(const KFbxMatrix& matrix) {
    KFbxMatrix::Assign(mTransformLink, matrix);
}

void KFbxCluster::SetTransformAssociateModelMatrix(const KFbxMatrix& matrix) {
    KFbxMatrix::Assign(mTransformAssociateModel, matrix);
}

void KFbxCluster::SetTransformParentMatrix(const KFbxMatrix& matrix) {
    KFbxMatrix::Assign(mTransformParent, matrix);
    // Records that the parent matrix was given, since an identity matrix alone could equally be
    // the value from Reset.
    mParentSet = true;
}

KFbxMatrix& KFbxCluster::GetTransformMatrix(KFbxMatrix& out) const {
    return Reduced(mTransform, out);
}

KFbxMatrix& KFbxCluster::GetTransformLinkMatrix(KFbxMatrix& out) const {
    return Reduced(mTransformLink, out);
}

KFbxMatrix& KFbxCluster::GetTransformAssociateModelMatrix(KFbxMatrix& out) const {
    return Reduced(mTransformAssociateModel, out);
}

KFbxMatrix& KFbxCluster::GetTransformParentMatrix(KFbxMatrix& out) const {
    return Reduced(mTransformParent, out);
}

// Resizes both lists together. Going from 3 to 5 adds two entries of index 0 with weight 0; going
// from 5 to 2 drops the last three; a negative count empties the lists.
void KFbxCluster::SetControlPointIWCount(int count) {
    if (count < 0) count = 0;
    const int current = mIndices.GetCount();
    if (count > current) {
        mIndices.AddZeroed(count - current);
        // Measured against the weights' own count, so both lists end at the requested length.
        mWeights.AddZeroed(count - mWeights.GetCount());
        return;
    }
    while (mIndices.GetCount() > count) mIndices.RemoveAt(mIndices.GetCount() - 1);
    while (mWeights.GetCount() > count) mWeights.RemoveAt(mWeights.GetCount() - 1);
}

// Entry i of one list belongs to entry i of the other, so a negative index drops its weight too.
// Repeated indices are not merged: adding point 7 twice makes two entries.
void KFbxCluster::AddControlPointIndex(int index, double weight) {
    if (index < 0) return;
    mIndices.Add(index);
    mWeights.Add(weight);
}

}  // namespace QOR::Fbx
