/*
 * Stamps a type name on one side of a binding table entry and tests that side by comparing its
 * type with the view's name.
 */
#include "fbx/core/KFbxEntryView.h"

#include "fbx/core/KFbxBindingTableEntry.h"

namespace QOR::Fbx {

KFbxEntryView::KFbxEntryView(KFbxBindingTableEntry* entry, bool asSource, bool create)
    : mAsSource(asSource), mEntry(entry) {
    // A virtual call made here would not reach a derived class, so a derived view stamps its own
    // type through Create.
    if (create && entry) entry->SetEntryType(ENTRY_TYPE, asSource);
}

bool KFbxEntryView::IsValid() const {
    return mEntry && KString(mEntry->GetEntryType(mAsSource)) == GetEntryType();
}

bool KFbxEntryView::Create() {
    if (!mEntry) return false;
    mEntry->SetEntryType(GetEntryType(), mAsSource);
    return true;
}

}  // namespace QOR::Fbx
