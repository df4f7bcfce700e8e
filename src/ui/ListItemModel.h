// ListItemModel: the item model of a list view: the listed items in insertion order, the
// selection and the operations on them. The owner field of every listed item points to this
// interface.
#pragma once

#include <cstdint>

#include "ui/ListItem.h"

namespace QOR {

class ListItemModel {
public:
    using ItemFunction = bool (*)(ListItem* item, void* data);

    virtual ~ListItemModel() = default;

    virtual int32_t GetItemQuantity() const = 0;
    // False when the item already has an owner.
    virtual bool AddItem(ListItem* item) = 0;
    // The removed item, or null when it was not listed.
    virtual ListItemHandle RemoveItem(ListItem* item) = 0;
    // True when at least one item was removed.
    virtual bool RemoveItems() = 0;
    // The position (0 for the first item) is written when asked for.
    virtual bool HasItem(const ListItem* item, int32_t* position) const = 0;
    virtual ListItem* FindItem(const void* key) const = 0;
    // Empties the list, then appends the matching items in list order.
    virtual int32_t CollectItems(const void* key, ListItemList& out) const = 0;
    virtual const ListItemList& GetSelection() const = 0;
    // Add false makes the item the only member of the selection, add true toggles it.
    virtual void SetSelection(ListItem* item, bool add) = 0;
    virtual void ClearSelection(ListItem* item) = 0;
    virtual void EmptySelection() = 0;
    // A function that answers true (it changed the list) restarts the walk from the start.
    virtual void ForEachItem(ItemFunction function, void* data) = 0;
    virtual bool UpdateItem(ListItem* item) = 0;
    virtual bool ShowItem(ListItem* item, bool check) = 0;
};

}  // namespace QOR
