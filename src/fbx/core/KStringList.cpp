/*
 * Keeps each string in a separately allocated item and stores only pointers in mItems, so an item
 * stays at its address while positions shift around it. Items are built with placement new in
 * KFbxMalloc memory, so removal has to run the destructor before KFbxFree. InsertAt is the single
 * place that creates items; SetText and list assignment both go through it.
 */
#include "fbx/core/KStringList.h"

#include <cstring>
#include <new>

#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

template <typename Item> bool KStringListTemplate<Item>::SetStringAt(int index, const char* text) {
    Item* item = GetItemAt(index);
    if (!item) return false;
    item->mString = text;
    return true;
}

template <typename Item>
int KStringListTemplate<Item>::InsertAt(int index, const char* text, intptr_t reference) {
    void* block = KFbxMalloc(sizeof(Item));
    if (!block) return -1;
    Item* item = new (block) Item;
    item->mString = text;
    item->mReference = reference;
    const int position = mItems.InsertAt(index, item);
    // The array did not take the pointer, so nothing owns the item and it is destroyed and freed
    // here.
    if (position < 0) {
        item->~Item();
        KFbxFree(item);
    }
    return position;
}

template <typename Item> void KStringListTemplate<Item>::RemoveAt(int index) {
    Item* item = GetItemAt(index);
    if (!item) return;
    mItems.RemoveAt(index);
    item->~Item();
    KFbxFree(item);
}

template <typename Item> void KStringListTemplate<Item>::Clear() {
    for (int i = 0; i < GetCount(); ++i) {
        mItems[i]->~Item();
        KFbxFree(mItems[i]);
    }
    mItems.Clear();
}

template <typename Item> int KStringListTemplate<Item>::GetText(KString& out) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (i) out.AppendChar('~');
        out += mItems[i]->mString;
    }
    return GetCount();
}

template <typename Item> int KStringListTemplate<Item>::SetText(const char* text) {
    Clear();
    if (!text || !*text) return 0;
    const KString copy(text);  // text may belong to one of the items
    const char* start = copy.GetBuffer();
    int last = 0;
    for (const char* p = start;; ++p) {
        if (*p == '~') {
            last = InsertAt(GetCount(), KString(start, size_t(p - start)).GetBuffer());
            start = p + 1;
        } else if (*p == '\0') {
            // A final separator adds no empty item: "a~~b" gives "a", "" and "b", but "a~" gives
            // only "a".
            if (p != start) last = InsertAt(GetCount(), start);
            break;
        }
    }
    return last;
}

template class KStringListTemplate<KStringListItem>;

// Copies texts and references into new items. Without the self-assignment test, Clear would empty
// the source before the loop.
KStringList& KStringList::operator=(const KStringList& other) {
    if (this == &other) return *this;
    Clear();
    for (int i = 0; i < other.GetCount(); ++i)
        InsertAt(GetCount(), other.GetStringAt(i), other.GetReferenceAt(i));
    return *this;
}

int KStringList::Find(const char* text) const {
    if (!text) text = "";
    for (int i = 0; i < GetCount(); ++i)
        if (mItems[i]->mString == text) return i;
    return -1;
}

}  // namespace QOR::Fbx
