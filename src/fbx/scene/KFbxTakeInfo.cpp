/*
 * Copies and frees the description of a take, which owns its layer records through raw pointers.
 * AddLayerInfo allocates each record and ClearLayerInfo deletes them, so a copy builds records of
 * its own.
 */
#include "fbx/scene/KFbxTakeInfo.h"

#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

KFbxTakeInfo::KFbxTakeInfo(const KFbxTakeInfo& other) { *this = other; }

KFbxTakeInfo& KFbxTakeInfo::operator=(const KFbxTakeInfo& other) {
    // Without this test, self-assignment would delete the very records it is about to copy.
    if (&other == this) return *this;
    mName = other.mName;
    mImportName = other.mImportName;
    mDescription = other.mDescription;
    mSelect = other.mSelect;
    mLocalTimeSpan = other.mLocalTimeSpan;
    mReferenceTimeSpan = other.mReferenceTimeSpan;
    mTakeThumbnail = other.mTakeThumbnail;
    mImportOffset = other.mImportOffset;
    mImportOffsetType = other.mImportOffsetType;
    mReserved = other.mReserved;
    ClearLayerInfo();
    // Copying the pointers instead would make both takes delete the same records.
    for (int i = 0; i < other.GetLayerInfoCount(); ++i)
        AddLayerInfo(other.mLayerInfoList[i]->mName.GetBuffer(), other.mLayerInfoList[i]->mId);
    mCurrentLayer = other.mCurrentLayer;
    return *this;
}

KFbxTakeInfo::~KFbxTakeInfo() { ClearLayerInfo(); }

bool KFbxTakeInfo::AddLayerInfo(const char* name, int id) {
    KFbxTakeLayerInfo* record = KFbxNew<KFbxTakeLayerInfo>();
    if (!record) return false;
    record->mName = name;
    record->mId = id;
    // A negative index means the list did not take the record, so it is still ours to delete.
    if (mLayerInfoList.Add(record) >= 0) return true;
    KFbxDelete(record);
    return false;
}

const KFbxTakeLayerInfo* KFbxTakeInfo::GetLayerInfo(int index) const {
    return (index >= 0 && index < GetLayerInfoCount()) ? mLayerInfoList[index] : nullptr;
}

void KFbxTakeInfo::ClearLayerInfo() {
    for (int i = 0; i < mLayerInfoList.GetCount(); ++i) KFbxDelete(mLayerInfoList[i]);
    mLayerInfoList.Clear();
}

}  // namespace QOR::Fbx
