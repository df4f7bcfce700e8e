/*
 * Links tree items into child and attribute lists and keeps their parent, owner and depth fields
 * in step with those lists. Link and Unlink do the work for both kinds; SetOwner and ClearOwner
 * then carry the change down the subtree. The lists hold the references, so the bare parent
 * pointers must be cleared before an entry is dropped.
 */
#include "ui/TreeItem.h"

#include <algorithm>

#include "ui/Icon.h"
#include "ui/ItemScriptBinding.h"
#include "ui/TreeItemModel.h"

namespace QOR {

namespace {

TreeItemList::iterator FindIn(TreeItemList& list, const TreeItem* item) {
    return std::find_if(list.begin(), list.end(),
                        [item](const TreeItemHandle& entry) { return entry.Get() == item; });
}

}  // namespace

TreeItem::~TreeItem() {
    // List entries, the top-level list and the selection hold references, so an item that
    // reaches this point is listed nowhere; its own lists return their items to the free state.
    ItemScriptBinding<TreeItem>::Forget(this);
    m_dying = true;
    SetIcon(nullptr);
    for (TreeItemList* list : {&m_attributes, &m_children}) {
        // An entry can outlive this item through another handle, so its parent pointer is cleared
        // before the reference is released.
        for (TreeItemHandle& entry : *list) entry->ClearOwner();
        list->clear();
    }
}

void TreeItem::SetOwner(TreeItemModel* owner, TreeItem* parent, bool asAttribute) {
    m_owner = owner;
    m_attribute = asAttribute;
    // A parent already set is kept; only an item whose link was cleared takes the one passed in.
    if (!m_parent) m_parent = parent;
    if (!asAttribute) {
        for (TreeItemHandle& child : m_children) child->SetOwner(owner, this, false);
    }
    for (TreeItemHandle& attribute : m_attributes) attribute->SetOwner(owner, this, true);
}

void TreeItem::ClearOwner() {
    m_owner = nullptr;
    m_parent = nullptr;
    m_depth = 0;
    // The children of an attribute are not visited, matching the walk in SetOwner.
    if (!m_attribute) {
        for (TreeItemHandle& child : m_children) child->ClearOwner();
    }
    for (TreeItemHandle& attribute : m_attributes) attribute->ClearOwner();
}

bool TreeItem::IsWithin(const TreeItem* ancestor) const {
    if (!ancestor) return false;
    // Parent links are cleared below items taken out of a tree, so the lists are searched.
    std::vector<const TreeItem*> pending{ancestor};
    while (!pending.empty()) {
        const TreeItem* item = pending.back();
        pending.pop_back();
        if (item == this) return true;
        for (const TreeItemList* list : {&item->m_attributes, &item->m_children}) {
            for (const TreeItemHandle& entry : *list) pending.push_back(entry.Get());
        }
    }
    return false;
}

bool TreeItem::Link(TreeItem* item, bool asAttribute) {
    // A top-level item has an owner but no parent, so both are tested.
    if (!item || item->m_parent || item->m_owner) return false;
    // If A holds B, then B.AddChild(A) finds B in A's subtree and is refused; adding an item to
    // itself fails the same way.
    if (IsWithin(item)) return false;  // the item would become its own ancestor
    (asAttribute ? m_attributes : m_children).emplace_back(item);
    item->m_parent = this;
    item->RecomputeDepth();
    if (m_owner) {
        item->SetOwner(m_owner, this, asAttribute);
    } else {
        item->m_attribute = asAttribute;
    }
    return true;
}

bool TreeItem::AddChild(TreeItem* item) { return Link(item, false); }

bool TreeItem::AddAttribute(TreeItem* item) { return Link(item, true); }

void TreeItem::Unlink(TreeItem* item, bool asAttribute) {
    // Two null owners match, so items outside any model can be unlinked too.
    if (!item || item->m_owner != m_owner) return;
    TreeItemList& list = asAttribute ? m_attributes : m_children;
    const auto entry = FindIn(list, item);
    if (entry == list.end()) return;
    // Keeps the item alive to the end of the function, as the list entry may be its last
    // reference.
    const TreeItemHandle keep(item);
    // Runs while the item still has its owner and parent links, which ClearOwner then removes.
    if (m_owner) m_owner->ClearSelection(item, true);
    item->ClearOwner();
    // Searched again because the owner's code has run since the first search, and a change to the
    // list would have made that iterator invalid.
    list.erase(FindIn(list, item));
}

void TreeItem::RemoveChild(TreeItem* item) { Unlink(item, false); }

void TreeItem::RemoveAttribute(TreeItem* item) { Unlink(item, true); }

void TreeItem::RecomputeDepth() {
    if (!m_parent) return;
    // Set before the walk, since each entry reads it: under a parent at depth 2 this item gets 3
    // and its entries 4.
    m_depth = m_parent->m_depth + 1;
    for (TreeItemList* list : {&m_attributes, &m_children}) {
        for (TreeItemHandle& entry : *list) entry->RecomputeDepth();
    }
}

}  // namespace QOR
