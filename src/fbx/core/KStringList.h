// KStringList: the toolkit's ordered list of strings, each item with a pointer-sized
// reference value that its owner attaches (the list never interprets it). Its one-line text
// form joins the items' texts with "~", without escaping. The list owns its items.
#pragma once

#include <cstdint>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

struct KStringListItem {
    KString mString;
    intptr_t mReference = 0;
};

template <typename Item> class KStringListTemplate {
public:
    KStringListTemplate() = default;
    virtual ~KStringListTemplate() { KStringListTemplate::Clear(); }
    KStringListTemplate(const KStringListTemplate&) = delete;
    KStringListTemplate& operator=(const KStringListTemplate&) = delete;

    // False when index is not a valid position. NULL text reads as "".
    virtual bool SetStringAt(int index, const char* text);
    // Inserts before the item at index (an index beyond the count appends, a negative one
    // inserts first); the position used, or -1 when the list cannot grow.
    virtual int InsertAt(int index, const char* text, intptr_t reference = 0);
    // An index outside the list does nothing.
    virtual void RemoveAt(int index);
    virtual void Clear();
    // Appends the text form to out; the item count.
    virtual int GetText(KString& out) const;
    // Replaces the items with those of the text form (references 0); the position of the
    // last item added, 0 when none.
    virtual int SetText(const char* text);

    int Add(const char* text, intptr_t reference = 0) {
        return InsertAt(GetCount(), text, reference);
    }
    int GetCount() const { return mItems.GetCount(); }
    Item* GetItemAt(int index) const {
        return (index >= 0 && index < GetCount()) ? mItems[index] : nullptr;
    }
    const char* GetStringAt(int index) const {
        Item* item = GetItemAt(index);
        return item ? item->mString.GetBuffer() : nullptr;
    }
    intptr_t GetReferenceAt(int index) const {
        Item* item = GetItemAt(index);
        return item ? item->mReference : 0;
    }

protected:
    KBaseArray<Item*> mItems;
};

class KStringList : public KStringListTemplate<KStringListItem> {
public:
    KStringList() = default;
    KStringList(const KStringList& other) : KStringListTemplate() { *this = other; }
    KStringList& operator=(const KStringList& other);

    // Position of the first item whose text equals text exactly; -1 when none.
    int Find(const char* text) const;
};

extern template class KStringListTemplate<KStringListItem>;

}  // namespace QOR::Fbx
