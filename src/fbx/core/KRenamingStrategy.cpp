/*
 * Gives repeated names a numeric suffix by looking each one up, in order, in a list of owned
 * records, which Reset deletes.
 */
#include "fbx/core/KRenamingStrategy.h"

#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

void KRenamingStrategy::Delete() { KFbxDelete(this); }

void KNumberRenamingStrategy::Reset() {
    for (int i = 0; i < mRecords.GetCount(); ++i) KFbxDelete(mRecords[i]);
    mRecords.Clear();
}

bool KNumberRenamingStrategy::Rename(KFbxObjectNames& name) {
    const KString current = name.GetCurrentName();
    for (int i = 0; i < mRecords.GetCount(); ++i) {
        KFbxClashRecord* record = mRecords[i];
        if (record->mName != current) continue;
        ++record->mClashCount;
        // The suffix is added to the recorded name, not to the last result, so a third Box becomes
        // Box2.
        name.SetCurrentName((record->mName + record->mClashCount).GetBuffer());
        return true;
    }
    KFbxClashRecord* record = KFbxNew<KFbxClashRecord>();
    if (record) {
        record->mName = current;
        if (mRecords.Add(record) < 0) KFbxDelete(record);
    }
    return false;
}

KRenamingStrategy* KNumberRenamingStrategy::CreateCopy() {
    // The copy starts with no records.
    return KFbxNew<KNumberRenamingStrategy>();
}

}  // namespace QOR::Fbx
