// KFbxTakeInfo: the description of one take (one named animation) as the readers find it in
// a file and the writers print it: its name, the name it was imported under, its comment,
// its local and reference time spans, its thumbnail and its layers. Documents keep the
// descriptions of their takes; a description owns its layer records, not its thumbnail.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KString.h"
#include "fbx/core/KTimeSpan.h"

namespace QOR::Fbx {

class KFbxThumbnail;

struct KFbxTakeLayerInfo {
    KString mName;
    int mId = 0;
};

class KFbxTakeInfo {
public:
    KFbxTakeInfo() = default;
    KFbxTakeInfo(const KFbxTakeInfo& other);
    // Copies every field; the layer records are replaced by copies of the other's.
    KFbxTakeInfo& operator=(const KFbxTakeInfo& other);
    virtual ~KFbxTakeInfo();

    // A new record (copy of name and id) at the end; false when it cannot be stored.
    bool AddLayerInfo(const char* name, int id);
    int GetLayerInfoCount() const { return mLayerInfoList.GetCount(); }
    // NULL for an index outside the list.
    const KFbxTakeLayerInfo* GetLayerInfo(int index) const;

    KString mName;
    KString mImportName;
    KString mDescription;
    bool mSelect = true;
    KTimeSpan mLocalTimeSpan;
    KTimeSpan mReferenceTimeSpan;
    KFbxThumbnail* mTakeThumbnail = nullptr;
    KTime mImportOffset;
    int mImportOffsetType = 1;
    int mCurrentLayer = -1;
    int mReserved = 0;

private:
    void ClearLayerInfo();

    KBaseArray<KFbxTakeLayerInfo*> mLayerInfoList;
};

}  // namespace QOR::Fbx
