// KFbxBindingTableEntry: one binding of a binding table: a source (a property path of the
// bound object, the "TargetName" of a binding operator, or a constant name under the
// implementation's "Constants") bound to a destination (a shader parameter, or an operand of
// an operator function), the entry type of each side ("KFbxPropertyEntry",
// "KFbxOperatorEntry", "KFbxConstantEntry"; a new entry has "FbxUnknownEntry" on both) and a
// word of user data that the entry carries but never owns. Type texts compare exactly.
#pragma once

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxBindingTableEntry {
public:
    static constexpr const char* PROPERTY_ENTRY = "KFbxPropertyEntry";
    static constexpr const char* OPERATOR_ENTRY = "KFbxOperatorEntry";
    static constexpr const char* CONSTANT_ENTRY = "KFbxConstantEntry";

    // Both texts "", both entry types stamped by entry views ("FbxUnknownEntry").
    KFbxBindingTableEntry();
    KFbxBindingTableEntry(const KFbxBindingTableEntry&) = default;
    KFbxBindingTableEntry& operator=(const KFbxBindingTableEntry&) = default;

    // NULL is stored as "".
    void SetSource(const char* source) { mSource = source; }
    const char* GetSource() const { return mSource.GetBuffer(); }
    void SetDestination(const char* destination) { mDestination = destination; }
    const char* GetDestination() const { return mDestination.GetBuffer(); }
    // The source side's type with asSource, else the destination side's.
    void SetEntryType(const char* type, bool asSource);
    const char* GetEntryType(bool asSource) const;
    void SetUserDataPtr(void* data) { mData = data; }
    void* GetUserDataPtr() const { return mData; }

private:
    KString mSource;
    KString mDestination;
    KString mSourceType;
    KString mDestinationType;
    void* mData = nullptr;
};

}  // namespace QOR::Fbx
