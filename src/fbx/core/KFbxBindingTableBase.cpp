/*
 * Keeps entries in raw storage where only the first mCount slots hold constructed objects. Adding
 * and copying both go through Reserve before they construct anything, and each raises mCount as it
 * fills a slot, so the destructor knows exactly which slots to destroy.
 */
#include "fbx/core/KFbxBindingTableBase.h"

#include <cstring>
#include <new>
#include <utility>

namespace QOR::Fbx {

KFbxBindingTableBase::~KFbxBindingTableBase() {
    for (int i = 0; i < mCount; ++i) mEntries[i].~KFbxBindingTableEntry();
    KFbxFree(mEntries);
}

// Moves the entries into a new array of at least count slots: the larger of count and one
// and a half times the capacity.
bool KFbxBindingTableBase::Reserve(int count) {
    if (count <= mCapacity) return true;
    // Growing one entry at a time gives capacities 1, 2, 3, 4, 6, 9: below 2 the half rounds to 0,
    // so count decides.
    const int capacity = count > mCapacity + mCapacity / 2 ? count : mCapacity + mCapacity / 2;
    auto* entries = static_cast<KFbxBindingTableEntry*>(
        KFbxMalloc(sizeof(KFbxBindingTableEntry) * size_t(capacity)));
    if (!entries) return false;
    for (int i = 0; i < mCount; ++i) {
        new (&entries[i]) KFbxBindingTableEntry(std::move(mEntries[i]));
        // The old slot still holds a live object after the transfer, and KFbxFree runs no
        // destructors.
        mEntries[i].~KFbxBindingTableEntry();
    }
    KFbxFree(mEntries);
    mEntries = entries;
    mCapacity = capacity;
    return true;
}

KFbxBindingTableEntry* KFbxBindingTableBase::AddNewEntry() {
    if (!Reserve(mCount + 1)) return nullptr;
    return new (&mEntries[mCount++]) KFbxBindingTableEntry();
}

const KFbxBindingTableEntry* KFbxBindingTableBase::GetEntryByDestination(const char* text) const {
    if (!text) return nullptr;
    for (int i = 0; i < mCount; ++i)
        if (std::strcmp(mEntries[i].GetDestination(), text) == 0) return &mEntries[i];
    return nullptr;
}

KFbxBindingTableEntry* KFbxBindingTableBase::GetEntryByDestination(const char* text) {
    return const_cast<KFbxBindingTableEntry*>(
        static_cast<const KFbxBindingTableBase*>(this)->GetEntryByDestination(text));
}

KFbxObject& KFbxBindingTableBase::Copy(const KFbxObject& source) {
    const auto* table = KFbxCast<KFbxBindingTableBase>(&source);
    if (!table || !IsSameClassAs(table)) return *this;
    KFbxObject::Copy(source);
    // Room is made before the old entries are destroyed, so a failed allocation keeps them,
    // although the base part is already copied.
    if (!Reserve(table->mCapacity)) return *this;
    for (int i = 0; i < mCount; ++i) mEntries[i].~KFbxBindingTableEntry();
    mCount = 0;
    for (int i = 0; i < table->mCount; ++i)
        new (&mEntries[mCount++]) KFbxBindingTableEntry(table->mEntries[i]);
    return *this;
}

}  // namespace QOR::Fbx
