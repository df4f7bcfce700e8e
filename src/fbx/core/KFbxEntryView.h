// KFbxEntryView: a view of one side of a binding table entry that stamps and checks that
// side's entry type: the base class's type is "FbxUnknownEntry", and a derived view of a kind
// of entry answers its own. A view does not own its entry.
#pragma once

namespace QOR::Fbx {

class KFbxBindingTableEntry;

class KFbxEntryView {
public:
    static constexpr const char* ENTRY_TYPE = "FbxUnknownEntry";

    // With create and an entry, the side's type becomes "FbxUnknownEntry" (the base type,
    // whatever the view's class).
    KFbxEntryView(KFbxBindingTableEntry* entry, bool asSource, bool create = false);
    virtual ~KFbxEntryView() = default;

    // Whether the side's type is this view's; false without an entry.
    virtual bool IsValid() const;
    // The side's type becomes this view's; false without an entry.
    virtual bool Create();
    virtual const char* GetEntryType() const { return ENTRY_TYPE; }

    KFbxBindingTableEntry* GetBindingTableEntry() const { return mEntry; }
    bool IsAsSource() const { return mAsSource; }

private:
    bool mAsSource;
    KFbxBindingTableEntry* mEntry;
};

}  // namespace QOR::Fbx
