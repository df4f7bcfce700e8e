// QOR.TreeView: scripts make tree views with QOR.TreeView(window, title, rect [, color]) (the
// colour defaults to (0, 0, 0, 0)), fill them with QOR.TreeItem boxes and drive the item model
// through the methods below. Items handed back in tables are boxes the script does not own.
#include "math/script/ScriptBinding.h"
#include "ui/ContainerScript.h"
#include "ui/ItemScriptMethods.h"
#include "ui/ItemViewScript.h"
#include "ui/RenderWindow.h"
#include "ui/TreeView.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

using ItemScript::PushBoolean;
using ItemViewScript::PushItems;

// Reached through the __call entry of FUNCTIONS; the text is the signature handed to the shared
// constructor.
int Construct(lua_State* L) {
    return ItemViewScript::Construct<TreeView>(L, "QOR.TreeView(window,title,rect,color)");
}

// Methods whose argument 1 is an item: the operation, or the message.
template <int (*Operation)(TreeView&, TreeItem&, lua_State*), const char* Message>
constexpr auto WithItem = &ItemViewScript::WithItem<TreeView, TreeItem, Operation, Message>;

// ---- Item methods: the message, then the operation ---------------------------------------

constexpr char ADD_MESSAGE[] =
    "Invalid call to TreeItem:AddItem(item,parent): item or parent are not a valid QOR.TreeItem "
    "(%s)";
// A parent that is no item counts as none; an item may not go below itself.
int Add(TreeView& view, TreeItem& item, lua_State* L) {
    // FromLua gives null for anything that is not an item, so AddItem(item) and AddItem(item, 5)
    // both add without a parent.
    TreeItem* parent = TreeItem::FromLua(L, 2);
    // Keeps the tree free of loops: with B below A, AddItem(A, B) would make each the ancestor of
    // the other. The message names the type of argument 2 only, as argument 1 has passed WithItem
    // by now.
    if (parent && parent->IsWithin(&item))
        return ScriptErrorf(L, ADD_MESSAGE, ScriptTypeName(L, 2));
    return PushBoolean(L, view.AddItem(&item, parent, true));
}

// The messages are named arrays because a string literal cannot be a template argument, and
// WithItem takes its message as one.
constexpr char REMOVE_MESSAGE[] =
    "Invalid call to TreeView:RemoveItem(item): item is not a valid QOR.TreeItem (%s,%s)";
// The handle that RemoveItem returns is only tested and then dropped: the script gets true when it
// holds an item and false when it is empty.
int Remove(TreeView& view, TreeItem& item, lua_State* L) {
    return PushBoolean(L, bool(view.RemoveItem(&item, true)));
}

constexpr char SORT_MESSAGE[] =
    "Invalid call to TreeView:SortItem(item): item is not a valid QOR.TreeItem (%s,%s)";
int Sort(TreeView& view, TreeItem& item, lua_State* L) {
    view.SortItem(&item, ScriptBooleanOr(L, 2, false));
    return 0;
}

constexpr char HAS_MESSAGE[] =
    "Invalid call to TreeView:HasItem(item): item is not a valid QOR.TreeItem (%s)";
int Has(TreeView& view, TreeItem& item, lua_State* L) {
    return PushBoolean(L, view.HasItem(&item));
}

constexpr char SELECT_MESSAGE[] =
    "Invalid call to TreeView:SetSelection(item,add): item is not a valid QOR.TreeItem (%s,%s)";
// The focus row goes back to -1 first, so a row left from an earlier click does not stay in focus
// beside a selection made by the script. Without the second argument add is false.
int Select(TreeView& view, TreeItem& item, lua_State* L) {
    view.ResetFocusRow();
    view.SetSelection(&item, ScriptBooleanOr(L, 2, false));
    return 0;
}

constexpr char CLEAR_MESSAGE[] =
    "Invalid call to TreeView:ClearSelection(item[,hierarchical]): item is not a valid "
    "QOR.TreeItem (%s)";
int Clear(TreeView& view, TreeItem& item, lua_State* L) {
    view.ClearSelection(&item, ScriptBooleanOr(L, 2, false));
    return 0;
}

constexpr char CHANGED_MESSAGE[] =
    "Invalid call to TreeView:SelectionChanged(item,add): item is not a valid QOR.TreeItem "
    "(%s,%s)";
// Unlike the other flags this one has no default: a missing value, nil or a number is an error.
// Lua counts 0 as true, so lua_toboolean alone would turn SelectionChanged(item, 0) into a
// selection.
int Changed(TreeView& view, TreeItem& item, lua_State* L) {
    if (lua_type(L, 2) != LUA_TBOOLEAN) {
        return ScriptErrorf(L,
                            "Invalid call to TreeView:SelectionChanged(item,add): add is not a "
                            "valid boolean (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    view.SelectionChanged(&item, lua_toboolean(L, 2) != 0);
    return 0;
}

// GetChildren, GetDescendants and GetAttributes: an array, or nothing for none.
template <int32_t (TreeItemModel::*Operation)(const TreeItem*, TreeItemList&) const>
int ListOf(TreeView& view, TreeItem& item, lua_State* L) {
    // The returned count is not needed, as PushItems works from the list. Naming the operations
    // through TreeItemModel keeps them apart from ScrollView::GetChildren, which TreeView brings
    // in under the same name.
    TreeItemList items;
    (static_cast<TreeItemModel&>(view).*Operation)(&item, items);
    return PushItems(L, items, false);
}
constexpr char CHILDREN_MESSAGE[] =
    "Invalid call to TreeView:GetChildren(item): item is not a valid QOR.TreeItem (%s)";
constexpr char DESCENDANTS_MESSAGE[] =
    "Invalid call to TreeView:GetDescendants(item): item is not a valid QOR.TreeItem (%s)";
constexpr char ATTRIBUTES_MESSAGE[] =
    "Invalid call to TreeView:GetAttributes(item): item is not a valid QOR.TreeItem (%s)";

constexpr char UPDATE_MESSAGE[] =
    "Invalid call to TreeView:UpdateItem(item): item is not a valid QOR.TreeItem (%s)";
int Update(TreeView& view, TreeItem& item, lua_State* L) {
    return PushBoolean(L, view.UpdateItem(&item));
}

constexpr char SHOW_MESSAGE[] =
    "Invalid call to TreeView:ShowItem(item,check): item is not a valid QOR.TreeItem (%s,%s)";
// check is true when left out, while the other optional item flags here default to false. The last
// true is display.
int Show(TreeView& view, TreeItem& item, lua_State* L) {
    return PushBoolean(L, view.ShowItem(&item, ScriptBooleanOr(L, 2, true), true));
}

// OpenItem, CloseItem and ExpandItem: the item and an optional flag.
template <void (TreeItemModel::*Operation)(TreeItem*, bool)>
int WithFlag(TreeView& view, TreeItem& item, lua_State* L) {
    (static_cast<TreeItemModel&>(view).*Operation)(&item, ScriptBooleanOr(L, 2, false));
    // Nothing goes back to the script. The flag is recursive for OpenItem and CloseItem and all
    // for ExpandItem; left out it is false, so OpenItem(item) is not recursive.
    return 0;
}
constexpr char OPEN_MESSAGE[] =
    "Invalid call to TreeView:OpenItem(item): item is not a valid QOR.TreeItem (%s,%s)";
constexpr char CLOSE_MESSAGE[] =
    "Invalid call to TreeView:CloseItem(item): item is not a valid QOR.TreeItem (%s)";
constexpr char EXPAND_MESSAGE[] =
    "Invalid call to TreeView:ExpandItem(item,all): item is not a valid QOR.TreeItem (%s,%s)";

constexpr char REMOVE_ATTRIBUTE_MESSAGE[] =
    "Invalid call to TreeView:RemoveAttribute(item): item is not a valid QOR.TreeItem (%s,%s)";
int RemoveAttribute(TreeView& view, TreeItem& item, lua_State* L) {
    return PushBoolean(L, bool(view.RemoveAttribute(&item, true)));
}

constexpr char MINIMIZE_MESSAGE[] =
    "Invalid call to TreeView:MinimizeItem(item): item is not a valid QOR.TreeItem (%s)";
// MinimizeItem takes no flag, so it cannot go through WithFlag.
int Minimize(TreeView& view, TreeItem& item, lua_State*) {
    view.MinimizeItem(&item);
    return 0;
}

// ---- Methods of an item and a parent --------------------------------------------------------

// MoveItem and AddAttribute: both must be items, and the parent may not lie below the item.
int WithParent(TreeView& view, lua_State* L, bool attribute) {
    // Three cases end in an error: no item, no parent, and a parent within the item, which would
    // close a loop. In contrast to AddItem a parent is required, so MoveItem(item, nil) fails and
    // does not move the item to the top level.
    TreeItem* item = TreeItem::FromLua(L, 1);
    TreeItem* parent = TreeItem::FromLua(L, 2);
    if (item && parent && !parent->IsWithin(item)) {
        return PushBoolean(L, attribute ? view.AddAttribute(item, parent, true)
                                        : view.MoveItem(item, parent, true));
    }
    if (attribute) {
        return ScriptErrorf(L,
                            "Invalid call to TreeView:AddAttribute(item,parent): item or parent "
                            "are not valid QOR.TreeItem (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    // Names the argument at fault: argument 1 when it is no item, otherwise argument 2, which is
    // also the one reported when the parent lies below the item.
    return ScriptErrorf(L,
                        "Invalid call to TreeView:MoveItem(item,parent): item or parent are not "
                        "valid QOR.TreeItem (%s)",
                        ScriptTypeName(L, item ? 2 : 1));
}
int MoveItem(TreeView& view, lua_State* L) { return WithParent(view, L, false); }
int AddAttribute(TreeView& view, lua_State* L) { return WithParent(view, L, true); }

// ---- Methods without an item ------------------------------------------------------------

int GetItemQuantity(TreeView& view, lua_State* L) {
    // The number is that of the top-level items: 2 roots with 5 children each give 2.
    lua_pushnumber(L, view.GetItemQuantity());
    return 1;
}

int EmptySelection(TreeView& view, lua_State*) {
    view.EmptySelection();
    return 0;
}

int SetSize(TreeView& view, lua_State* L) { return ScriptSetViewPartSize(view, L, "TreeView"); }

int UpdateContents(TreeView& view, lua_State* L) {
    // lua_isnone is true only for an absent argument: UpdateContents() uses the default true,
    // whereas UpdateContents(nil) passes a nil and is refused.
    if (!lua_isnone(L, 1) && lua_type(L, 1) != LUA_TBOOLEAN) {
        return ScriptErrorf(
            L, "Invalid call to TreeView:UpdateContents(display): display is not a boolean (%s)",
            ScriptTypeName(L, 1));
    }
    view.UpdateContents(ScriptBooleanOr(L, 1, true));
    return 0;
}

// Reads the view's own list by reference, so no list is collected first. The flag is true here and
// false in ListOf, where an empty list gives nothing.
int GetRoots(TreeView& view, lua_State* L) { return PushItems(L, view.GetRoots(), true); }

int SetStyle(TreeView& view, lua_State* L) {
    return ItemViewScript::SetStyle(view, L, "TreeView::SetStyle");
}

// Argument numbers do not count the view, so the item of view:AddItem(item, parent) is argument 1.
// Entries wrapped in WithItem have that argument checked before their function runs; the plain
// ones deal with their arguments themselves. The null entry ends the table and must stay last.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(TreeView),
    ObjectMethodOf<&GetItemQuantity>("GetItemQuantity"),
    ObjectMethodOf<WithItem<&Add, ADD_MESSAGE>>("AddItem"),
    ObjectMethodOf<WithItem<&Remove, REMOVE_MESSAGE>>("RemoveItem"),
    ObjectMethodOf<WithItem<&Sort, SORT_MESSAGE>>("SortItem"),
    ObjectMethodOf<&MoveItem>("MoveItem"),
    ObjectMethodOf<WithItem<&Has, HAS_MESSAGE>>("HasItem"),
    ObjectMethodOf<WithItem<&Select, SELECT_MESSAGE>>("SetSelection"),
    ObjectMethodOf<WithItem<&Clear, CLEAR_MESSAGE>>("ClearSelection"),
    ObjectMethodOf<&EmptySelection>("EmptySelection"),
    ObjectMethodOf<WithItem<&Changed, CHANGED_MESSAGE>>("SelectionChanged"),
    ObjectMethodOf<WithItem<&ListOf<&TreeItemModel::GetChildren>, CHILDREN_MESSAGE>>("GetChildren"),
    ObjectMethodOf<WithItem<&ListOf<&TreeItemModel::GetDescendants>, DESCENDANTS_MESSAGE>>(
        "GetDescendants"),
    ObjectMethodOf<WithItem<&ListOf<&TreeItemModel::GetAttributes>, ATTRIBUTES_MESSAGE>>(
        "GetAttributes"),
    ObjectMethodOf<&SetSize>("SetSize"),
    ObjectMethodOf<&ItemViewScript::AllowIcons<TreeView>>("AllowIcons"),
    ObjectMethodOf<&ItemViewScript::Fit<TreeView>>("Fit"),
    ObjectMethodOf<&UpdateContents>("UpdateContents"),
    ObjectMethodOf<WithItem<&Update, UPDATE_MESSAGE>>("UpdateItem"),
    ObjectMethodOf<WithItem<&Show, SHOW_MESSAGE>>("ShowItem"),
    ObjectMethodOf<WithItem<&WithFlag<&TreeItemModel::OpenItem>, OPEN_MESSAGE>>("OpenItem"),
    ObjectMethodOf<WithItem<&WithFlag<&TreeItemModel::CloseItem>, CLOSE_MESSAGE>>("CloseItem"),
    ObjectMethodOf<&GetRoots>("GetRoots"),
    ObjectMethodOf<&AddAttribute>("AddAttribute"),
    ObjectMethodOf<WithItem<&RemoveAttribute, REMOVE_ATTRIBUTE_MESSAGE>>("RemoveAttribute"),
    ObjectMethodOf<WithItem<&WithFlag<&TreeItemModel::ExpandItem>, EXPAND_MESSAGE>>("ExpandItem"),
    ObjectMethodOf<WithItem<&Minimize, MINIMIZE_MESSAGE>>("MinimizeItem"),
    ObjectMethodOf<&SetStyle>("SetStyle"),
    ObjectMethod{nullptr, nullptr},
};

// The __call metamethod makes the class table itself callable, which is how QOR.TreeView(window,
// title, rect) builds a view.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(TreeView, ScrollView::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
