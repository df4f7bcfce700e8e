// KFbxBindingTableBase: the base of binding tables, whose entries each bind a source to a
// destination (a property to a shader parameter, for instance). The entries lie in one array
// of the toolkit's allocator that grows by half its size when full.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

// One binding: the source and the destination and the kinds of both, and a word for the
// table's use.
struct BindingTableEntry {
    KString mSource;
    KString mDestination;
    KString mSourceType;
    KString mDestinationType;
    int mData = 0;
};

class KFbxBindingTableBase : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxBindingTableBase];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxBindingTableBase(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // The new entry's address; NULL when the array cannot grow.
    BindingTableEntry* AddNewEntry();
    int GetEntryCount() const { return mCount; }
    int GetCapacity() const { return mCapacity; }
    // No range check: the caller keeps the index below the count.
    BindingTableEntry& GetEntry(int index) { return mEntries[index]; }
    const BindingTableEntry& GetEntry(int index) const { return mEntries[index]; }
    // The first entry whose destination is exactly text; NULL when none.
    const BindingTableEntry* FindEntryByDestination(const char* text) const;
    // An object of the same class: its names, properties and entries.
    KFbxObject& Copy(const KFbxObject& source) override;

protected:
    ~KFbxBindingTableBase() override;

private:
    bool Reserve(int count);

    BindingTableEntry* mEntries = nullptr;
    int mCapacity = 0;
    int mCount = 0;
};

}  // namespace QOR::Fbx
