// TreeItemModel: the item model of a tree view: the top-level items, the selection, the focus
// and the operations that add, remove, move, find, select, open, close, expand, minimize and
// reveal items. The owner field of every item in a tree points to this interface.
#pragma once

#include <cstdint>

#include "ui/TreeItem.h"

namespace QOR {

class TreeItemModel {
public:
    using ItemFunction = bool (*)(TreeItem* item, void* data);

    virtual ~TreeItemModel() = default;

    virtual int32_t GetItemQuantity() const = 0;
    virtual bool AddItem(TreeItem* item, TreeItem* parent, bool display) = 0;
    virtual TreeItemHandle RemoveItem(TreeItem* item, bool display) = 0;
    virtual bool HasItem(const TreeItem* item) const = 0;
    virtual bool IsDescendantOf(const TreeItem* item, const TreeItem* ancestor) const = 0;
    virtual void SortItem(TreeItem* item, bool flag) = 0;
    virtual bool MoveItem(TreeItem* item, TreeItem* parent, bool display) = 0;
    virtual TreeItem* FindItem(const void* key, TreeItem* start) const = 0;
    virtual int32_t CollectItems(const void* key, TreeItemList& out, TreeItem* start) const = 0;
    virtual int32_t GetChildren(const TreeItem* item, TreeItemList& out) const = 0;
    virtual int32_t GetDescendants(const TreeItem* item, TreeItemList& out) const = 0;
    virtual int32_t GetAttributes(const TreeItem* item, TreeItemList& out) const = 0;
    virtual const TreeItemList& GetSelection(TreeItem*& focus) const = 0;
    virtual void SetSelection(TreeItem* item, bool add) = 0;
    virtual void ClearSelection(TreeItem* item, bool hierarchical) = 0;
    virtual void EmptySelection() = 0;
    virtual void SelectionChanged(TreeItem* item, bool add) = 0;
    virtual bool ForEachItem(ItemFunction function, void* data) = 0;
    virtual bool UpdateItem(TreeItem* item) = 0;
    virtual bool ShowItem(TreeItem* item, bool check, bool display) = 0;
    virtual void OpenItem(TreeItem* item, bool recursive) = 0;
    virtual void CloseItem(TreeItem* item, bool recursive) = 0;
    virtual bool AddAttribute(TreeItem* item, TreeItem* parent, bool display) = 0;
    virtual TreeItemHandle RemoveAttribute(TreeItem* item, bool display) = 0;
    virtual void ExpandItem(TreeItem* item, bool all) = 0;
    virtual void MinimizeItem(TreeItem* item) = 0;

    bool IsBeingDestroyed() const { return m_beingDestroyed; }

protected:
    void SetBeingDestroyed() { m_beingDestroyed = true; }

private:
    bool m_beingDestroyed = false;
};

}  // namespace QOR
