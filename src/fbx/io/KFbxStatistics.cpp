/*
 * Stores the item pairs in two parallel arrays, so index i of the names belongs to index i of the
 * counts. Each name is a heap copy that the record owns: Append makes it, and Reset, which the
 * destructor and Assign also run, deletes it.
 */
#include "fbx/io/KFbxStatistics.h"

#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

KFbxStatistics::~KFbxStatistics() { Reset(); }

bool KFbxStatistics::AddItem(const KString&, int) { return false; }

void KFbxStatistics::Reset() {
    for (int i = 0; i < mItemNames.GetCount(); ++i) KFbxDelete(mItemNames[i]);
    mItemNames.Clear();
    mItemCounts.Clear();
}

bool KFbxStatistics::GetItemPair(int index, KString& name, int& count) const {
    if (index < 0 || index >= GetNbItems()) return false;
    name = *mItemNames[index];
    count = mItemCounts[index];
    return true;
}

KFbxStatistics& KFbxStatistics::Assign(const KFbxStatistics& other) {
    if (&other == this) return *this;
    Reset();
    for (int i = 0; i < other.GetNbItems(); ++i) Append(*other.mItemNames[i], other.mItemCounts[i]);
    return *this;
}

bool KFbxStatistics::Append(const KString& name, int count) {
    KString* copy = KFbxNew<KString>(name);
    if (!copy) return false;
    if (mItemNames.Add(copy) < 0) {
        KFbxDelete(copy);
        return false;
    }
    if (mItemCounts.Add(count) < 0) {
        // The name went in first, so it is taken out again here to keep both arrays the same
        // length.
        mItemNames.RemoveAt(mItemNames.GetCount() - 1);
        KFbxDelete(copy);
        return false;
    }
    return true;
}

}  // namespace QOR::Fbx
