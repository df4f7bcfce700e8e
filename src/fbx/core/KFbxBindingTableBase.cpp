#include "fbx/core/KFbxBindingTableBase.h"

#include <new>
#include <utility>

namespace QOR::Fbx {

KFbxBindingTableBase::~KFbxBindingTableBase() {
    for (int i = 0; i < mCount; ++i) mEntries[i].~BindingTableEntry();
    KFbxFree(mEntries);
}

// Moves the entries into a new array of at least count slots: the larger of count and one
// and a half times the capacity.
bool KFbxBindingTableBase::Reserve(int count) {
    if (count <= mCapacity) return true;
    const int capacity = count > mCapacity + mCapacity / 2 ? count : mCapacity + mCapacity / 2;
    auto* entries =
        static_cast<BindingTableEntry*>(KFbxMalloc(sizeof(BindingTableEntry) * size_t(capacity)));
    if (!entries) return false;
    for (int i = 0; i < mCount; ++i) {
        new (&entries[i]) BindingTableEntry(std::move(mEntries[i]));
        mEntries[i].~BindingTableEntry();
    }
    KFbxFree(mEntries);
    mEntries = entries;
    mCapacity = capacity;
    return true;
}

BindingTableEntry* KFbxBindingTableBase::AddNewEntry() {
    if (!Reserve(mCount + 1)) return nullptr;
    return new (&mEntries[mCount++]) BindingTableEntry();
}

const BindingTableEntry* KFbxBindingTableBase::FindEntryByDestination(const char* text) const {
    if (!text) return nullptr;
    for (int i = 0; i < mCount; ++i)
        if (mEntries[i].mDestination == text) return &mEntries[i];
    return nullptr;
}

KFbxObject& KFbxBindingTableBase::Copy(const KFbxObject& source) {
    const auto* table = KFbxCast<KFbxBindingTableBase>(&source);
    if (!table || !IsSameClassAs(table)) return *this;
    KFbxObject::Copy(source);
    if (!Reserve(table->mCapacity)) return *this;
    for (int i = 0; i < mCount; ++i) mEntries[i].~BindingTableEntry();
    mCount = 0;
    for (int i = 0; i < table->mCount; ++i)
        new (&mEntries[mCount++]) BindingTableEntry(table->mEntries[i]);
    return *this;
}

}  // namespace QOR::Fbx
