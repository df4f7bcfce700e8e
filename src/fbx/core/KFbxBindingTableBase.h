// KFbxBindingTableBase: the base of binding tables, whose entries each bind a source to a
// destination (a property to a shader parameter, for instance). The entries lie in one array
// of the toolkit's allocator that grows by half its size when full.
#pragma once

#include "fbx/core/KFbxBindingTableEntry.h"
#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxBindingTableBase : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxBindingTableBase];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxBindingTableBase(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // A default entry appended; its address (valid until the next addition or copy), NULL
    // when the array cannot grow.
    KFbxBindingTableEntry* AddNewEntry();
    int GetEntryCount() const { return mCount; }
    int GetCapacity() const { return mCapacity; }
    // No range check: the caller keeps the index below the count.
    KFbxBindingTableEntry& GetEntry(int index) { return mEntries[index]; }
    const KFbxBindingTableEntry& GetEntry(int index) const { return mEntries[index]; }
    // The first entry whose destination is exactly text; NULL when none.
    KFbxBindingTableEntry* GetEntryByDestination(const char* text);
    const KFbxBindingTableEntry* GetEntryByDestination(const char* text) const;
    // An object of the same class: its names, properties and entries.
    KFbxObject& Copy(const KFbxObject& source) override;

protected:
    ~KFbxBindingTableBase() override;

private:
    bool Reserve(int count);

    KFbxBindingTableEntry* mEntries = nullptr;
    int mCapacity = 0;
    int mCount = 0;
};

}  // namespace QOR::Fbx
