/*
 * Stores one type text for each side of a binding and picks between them by asSource: true for the
 * source, false for the destination.
 */
#include "fbx/core/KFbxBindingTableEntry.h"

#include "fbx/core/KFbxEntryView.h"

namespace QOR::Fbx {

KFbxBindingTableEntry::KFbxBindingTableEntry() {
    KFbxEntryView(this, true, true);
    KFbxEntryView(this, false, true);
}

void KFbxBindingTableEntry::SetEntryType(const char* type, bool asSource) {
    (asSource ? mSourceType : mDestinationType) = type;
}

const char* KFbxBindingTableEntry::GetEntryType(bool asSource) const {
    return (asSource ? mSourceType : mDestinationType).GetBuffer();
}

}  // namespace QOR::Fbx
