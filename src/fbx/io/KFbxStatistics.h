// KFbxStatistics: the object counts that a reader reports about the file it opened, as pairs of
// an item name ("Model", "Material" ...) and a count, in the order the reader found them. The
// importer sizes its progress by the sum of the counts. The base record takes no items through
// AddItem; KFbxStatisticsFbx, which the FBX readers fill, does.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxStatistics {
public:
    KFbxStatistics() = default;
    virtual ~KFbxStatistics();
    KFbxStatistics(const KFbxStatistics&) = delete;
    KFbxStatistics& operator=(const KFbxStatistics&) = delete;

    // False here.
    virtual bool AddItem(const KString& name, int count);

    void Reset();
    int GetNbItems() const { return mItemNames.GetCount(); }
    // False for an index outside the items (the outs are left alone).
    bool GetItemPair(int index, KString& name, int& count) const;
    // Copies of the other's items in place of these; nothing when other is this.
    KFbxStatistics& Assign(const KFbxStatistics& other);

protected:
    // Appends a copy of the pair; false when it cannot be stored.
    bool Append(const KString& name, int count);

private:
    KBaseArray<KString*> mItemNames;
    KBaseArray<int> mItemCounts;
};

class KFbxStatisticsFbx : public KFbxStatistics {
public:
    bool AddItem(const KString& name, int count) override { return Append(name, count); }
};

}  // namespace QOR::Fbx
