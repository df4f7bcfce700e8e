// TreeItem: the node of a tree view: a label with an optional icon, a free number and integer,
// an ordered list of child items and an ordered list of attribute items, and the flags the
// tree view draws (selected, open, expanded). Items are reference counted; parent and owner
// pointers hold no reference, list entries hold one each.
//
// An item never becomes its own ancestor: AddChild and AddAttribute refuse the item itself
// and any item whose subtree holds this item, so every walk over the lists ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/ItemCore.h"
#include "ui/ItemHandle.h"

struct lua_State;

namespace QOR {

class VirtualMachine;
class TreeItem;
class TreeItemModel;

using TreeItemHandle = ItemHandle<TreeItem>;
using TreeItemList = std::vector<TreeItemHandle>;

class TreeItem : public ItemCore {
public:
    TreeItem() = default;
    ~TreeItem() override;

    virtual void SetOwner(TreeItemModel* owner, TreeItem* parent, bool asAttribute);
    virtual void ClearOwner();
    TreeItemModel* GetOwner() const { return m_owner; }
    virtual void Open() { m_open = true; }
    virtual void Close() { m_open = false; }
    bool IsOpen() const { return m_open; }
    virtual int32_t GetChildQuantity() const { return int32_t(m_children.size()); }
    virtual int32_t GetDepth() const { return m_depth; }
    virtual TreeItem* GetParent() const { return m_parent; }
    const TreeItemList& GetChildren() const { return m_children; }
    // Whether the item was linked (false for null, an item with a parent or an owner, and an
    // item that would become an ancestor of itself).
    virtual bool AddChild(TreeItem* item);
    virtual void RemoveChild(TreeItem* item);
    virtual void Expand() { m_expanded = true; }
    virtual void Minimize() { m_expanded = false; }
    bool IsExpanded() const { return m_expanded; }
    bool IsAttribute() const { return m_attribute; }
    virtual int32_t GetAttributeQuantity() const { return int32_t(m_attributes.size()); }
    const TreeItemList& GetAttributes() const { return m_attributes; }
    virtual bool AddAttribute(TreeItem* item);
    virtual void RemoveAttribute(TreeItem* item);

    // The script side (TreeItemScript.cpp): script class QOR.TreeItem.
    static constexpr const char* SCRIPT_NAME = "TreeItem";
    static bool RegisterClass(VirtualMachine* machine);
    static TreeItem* FromLua(lua_State* L, int index);
    virtual int PushToLua(VirtualMachine* machine, bool owned);

    // Whether this item is the given item or lies in its subtree (children and attributes).
    bool IsWithin(const TreeItem* ancestor) const;

private:
    bool Link(TreeItem* item, bool asAttribute);
    void Unlink(TreeItem* item, bool asAttribute);
    void RecomputeDepth();

    TreeItemModel* m_owner = nullptr;
    bool m_open = false;
    bool m_dying = false;
    int32_t m_depth = 0;
    TreeItem* m_parent = nullptr;
    TreeItemList m_children;
    bool m_attribute = false;
    bool m_expanded = false;
    TreeItemList m_attributes;
};

}  // namespace QOR
