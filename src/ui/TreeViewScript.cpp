// QOR.TreeView: scripts make tree views with QOR.TreeView(window, title, rect [, color]) (the
// colour defaults to (0, 0, 0, 0)), fill them with QOR.TreeItem boxes and drive the item model
// through the methods below. Items handed back in tables are boxes the script does not own.
#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/ContainerScript.h"
#include "ui/ItemScriptBinding.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/TreeView.h"
#include "ui/ViewScriptSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

using Binding = ItemScriptBinding<TreeItem>;

int Construct(lua_State* L) {
    ViewArguments arguments;
    if (const int failed =
            ReadViewArguments(L, "QOR.TreeView(window,title,rect,color)", arguments)) {
        return failed;
    }
    ColorRGBA color(0, 0, 0, 0);
    if (const ColorRGBA* given = ScriptValue<ColorRGBA>::FromLua(L, 5)) color = *given;
    return PushObject(L, new TreeView(arguments.window, arguments.title, arguments.rect, color),
                      true);
}

int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

// The item at argument 1, or the message with the type names of arguments 1 and 2.
TreeItem* ItemOr(lua_State* L, const char* message, int& failed) {
    TreeItem* item = TreeItem::FromLua(L, 1);
    failed = item ? 0 : ScriptErrorf(L, message, ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    return item;
}

// A list of items as an array from index 1, or nothing for an empty list unless empty tables
// are wanted.
int PushItems(lua_State* L, const TreeItemList& items, bool emptyTable) {
    if (items.empty() && !emptyTable) return 0;
    lua_createtable(L, int(items.size()), 0);
    int index = 0;
    for (const TreeItemHandle& item : items) {
        Binding::PushItem(L, item.Get());
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

int GetItemQuantity(TreeView& view, lua_State* L) {
    lua_pushnumber(L, view.GetItemQuantity());
    return 1;
}

int AddItem(TreeView& view, lua_State* L) {
    int failed = 0;
    TreeItem* item = ItemOr(L,
                            "Invalid call to TreeItem:AddItem(item,parent): item or parent are "
                            "not a valid QOR.TreeItem (%s)",
                            failed);
    if (!item) return failed;
    TreeItem* parent = TreeItem::FromLua(L, 2);
    // An item may not go below itself.
    if (parent && parent->IsWithin(item)) {
        return ScriptErrorf(L,
                            "Invalid call to TreeItem:AddItem(item,parent): item or parent are "
                            "not a valid QOR.TreeItem (%s)",
                            ScriptTypeName(L, 2));
    }
    return PushBoolean(L, view.AddItem(item, parent, true));
}

int RemoveItem(TreeView& view, lua_State* L) {
    int failed = 0;
    TreeItem* item = ItemOr(
        L, "Invalid call to TreeView:RemoveItem(item): item is not a valid QOR.TreeItem (%s,%s)",
        failed);
    if (!item) return failed;
    return PushBoolean(L, bool(view.RemoveItem(item, true)));
}

int SortItem(TreeView& view, lua_State* L) {
    int failed = 0;
    TreeItem* item = ItemOr(
        L, "Invalid call to TreeView:SortItem(item): item is not a valid QOR.TreeItem (%s,%s)",
        failed);
    if (!item) return failed;
    view.SortItem(item, ScriptBooleanOr(L, 2, false));
    return 0;
}

int MoveItem(TreeView& view, lua_State* L) {
    TreeItem* item = TreeItem::FromLua(L, 1);
    TreeItem* parent = TreeItem::FromLua(L, 2);
    if (!item || !parent || parent->IsWithin(item)) {
        return ScriptErrorf(L,
                            "Invalid call to TreeView:MoveItem(item,parent): item or parent are "
                            "not valid QOR.TreeItem (%s)",
                            ScriptTypeName(L, item ? 2 : 1));
    }
    return PushBoolean(L, view.MoveItem(item, parent, true));
}

int HasItem(TreeView& view, lua_State* L) {
    int failed = 0;
    TreeItem* item = ItemOr(
        L, "Invalid call to TreeView:HasItem(item): item is not a valid QOR.TreeItem (%s)", failed);
    return item ? PushBoolean(L, view.HasItem(item)) : failed;
}

int SetSelection(TreeView& view, lua_State* L) {
    int failed = 0;
    TreeItem* item = ItemOr(L,
                            "Invalid call to TreeView:SetSelection(item[,add]): item is not a "
                            "valid QOR.TreeItem (%s)",
                            failed);
    if (!item) return failed;
    view.ResetFocusRow();
    view.SetSelection(item, ScriptBooleanOr(L, 2, false));
    return 0;
}

int ClearSelection(TreeView& view, lua_State* L) {
    int failed = 0;
    TreeItem* item = ItemOr(L,
                            "Invalid call to TreeView:ClearSelection(item[,hierarchical]): item "
                            "is not a valid QOR.TreeItem (%s)",
                            failed);
    if (!item) return failed;
    view.ClearSelection(item, ScriptBooleanOr(L, 2, false));
    return 0;
}

int EmptySelection(TreeView& view, lua_State*) {
    view.EmptySelection();
    return 0;
}

int SelectionChanged(TreeView& view, lua_State* L) {
    int failed = 0;
    TreeItem* item = ItemOr(L,
                            "Invalid call to TreeView:SelectionChanged(item,add): item is not a "
                            "valid QOR.TreeItem (%s,%s)",
                            failed);
    if (!item) return failed;
    if (lua_type(L, 2) != LUA_TBOOLEAN) {
        return ScriptErrorf(L,
                            "Invalid call to TreeView:SelectionChanged(item,add): add is not a "
                            "valid boolean (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    view.SelectionChanged(item, lua_toboolean(L, 2) != 0);
    return 0;
}

// GetChildren, GetDescendants and GetAttributes.
using ListOperation = int32_t (TreeItemModel::*)(const TreeItem*, TreeItemList&) const;
int ListOf(TreeView& view, lua_State* L, ListOperation operation, const char* message) {
    int failed = 0;
    TreeItem* item = ItemOr(L, message, failed);
    if (!item) return failed;
    TreeItemList items;
    (static_cast<TreeItemModel&>(view).*operation)(item, items);
    return PushItems(L, items, false);
}

int GetChildren(TreeView& view, lua_State* L) {
    return ListOf(
        view, L, &TreeItemModel::GetChildren,
        "Invalid call to TreeView:GetChildren(item): item is not a valid QOR.TreeItem (%s)");
}
int GetDescendants(TreeView& view, lua_State* L) {
    return ListOf(
        view, L, &TreeItemModel::GetDescendants,
        "Invalid call to TreeView:GetDescendants(item): item is not a valid QOR.TreeItem (%s)");
}
int GetAttributes(TreeView& view, lua_State* L) {
    return ListOf(
        view, L, &TreeItemModel::GetAttributes,
        "Invalid call to TreeView:GetAttributes(item): item is not a valid QOR.TreeItem (%s)");
}

int SetSize(TreeView& view, lua_State* L) { return ScriptSetViewPartSize(view, L, "TreeView"); }

int AllowIcons(TreeView& view, lua_State* L) {
    if (lua_type(L, 1) != LUA_TBOOLEAN) {
        return ScriptErrorf(
            L, "Invalid call to TreeView:AllowIcons(allow): allow is not a valid boolean (%s)",
            ScriptTypeName(L, 1));
    }
    view.AllowIcons(lua_toboolean(L, 1) != 0);
    return 0;
}

int Fit(TreeView& view, lua_State* L) {
    const Rectangle* rect = ScriptValue<Rectangle>::FromLua(L, 1);
    if (!rect) {
        return ScriptErrorf(
            L, "Invalid call to TreeView:Fit(rect): rect is not a valid QOR.Rectangle (%s)",
            ScriptTypeName(L, 1));
    }
    view.Fit(*rect);
    return 0;
}

int UpdateContents(TreeView& view, lua_State* L) {
    if (!lua_isnone(L, 1) && lua_type(L, 1) != LUA_TBOOLEAN) {
        return ScriptErrorf(
            L, "Invalid call to TreeView:UpdateContents(display): display is not a boolean (%s)",
            ScriptTypeName(L, 1));
    }
    view.UpdateContents(ScriptBooleanOr(L, 1, true));
    return 0;
}

int UpdateItem(TreeView& view, lua_State* L) {
    int failed = 0;
    TreeItem* item = ItemOr(
        L, "Invalid call to TreeView:UpdateItem(item): item is not a valid QOR.TreeItem (%s)",
        failed);
    return item ? PushBoolean(L, view.UpdateItem(item)) : failed;
}

int ShowItem(TreeView& view, lua_State* L) {
    int failed = 0;
    TreeItem* item = ItemOr(
        L,
        "Invalid call to TreeView:ShowItem(item,check): item is not a valid QOR.TreeItem (%s,%s)",
        failed);
    return item ? PushBoolean(L, view.ShowItem(item, ScriptBooleanOr(L, 2, true), true)) : failed;
}

// OpenItem, CloseItem and ExpandItem: the item and an optional flag.
using FlagOperation = void (TreeItemModel::*)(TreeItem*, bool);
int WithFlag(TreeView& view, lua_State* L, FlagOperation operation, const char* message) {
    int failed = 0;
    TreeItem* item = ItemOr(L, message, failed);
    if (!item) return failed;
    (static_cast<TreeItemModel&>(view).*operation)(item, ScriptBooleanOr(L, 2, false));
    return 0;
}

int OpenItem(TreeView& view, lua_State* L) {
    return WithFlag(
        view, L, &TreeItemModel::OpenItem,
        "Invalid call to TreeView:OpenItem(item): item is not a valid QOR.TreeItem (%s,%s)");
}
int CloseItem(TreeView& view, lua_State* L) {
    return WithFlag(
        view, L, &TreeItemModel::CloseItem,
        "Invalid call to TreeView:CloseItem(item): item is not a valid QOR.TreeItem (%s)");
}
int ExpandItem(TreeView& view, lua_State* L) {
    return WithFlag(
        view, L, &TreeItemModel::ExpandItem,
        "Invalid call to TreeView:ExpandItem(item,all): item is not a valid QOR.TreeItem (%s,%s)");
}

int GetRoots(TreeView& view, lua_State* L) { return PushItems(L, view.GetRoots(), true); }

int AddAttribute(TreeView& view, lua_State* L) {
    TreeItem* item = TreeItem::FromLua(L, 1);
    TreeItem* parent = TreeItem::FromLua(L, 2);
    if (!item || !parent || parent->IsWithin(item)) {
        return ScriptErrorf(L,
                            "Invalid call to TreeView:AddAttribute(item,parent): item or parent "
                            "are not valid QOR.TreeItem (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    return PushBoolean(L, view.AddAttribute(item, parent, true));
}

int RemoveAttribute(TreeView& view, lua_State* L) {
    int failed = 0;
    TreeItem* item = ItemOr(L,
                            "Invalid call to TreeView:RemoveAttribute(item): item is not a valid "
                            "QOR.TreeItem (%s,%s)",
                            failed);
    return item ? PushBoolean(L, bool(view.RemoveAttribute(item, true))) : failed;
}

int MinimizeItem(TreeView& view, lua_State* L) {
    int failed = 0;
    TreeItem* item = ItemOr(
        L, "Invalid call to TreeView:MinimizeItem(item): item is not a valid QOR.TreeItem (%s)",
        failed);
    if (!item) return failed;
    view.MinimizeItem(item);
    return 0;
}

int SetStyle(TreeView& view, lua_State* L) {
    Style* style = Style::FromLua(L, 1);
    if (!style) {
        return ScriptErrorf(
            L, "Invalid call to TreeView::SetStyle(style): style is not a valid QOR.Style (%s)",
            ScriptTypeName(L, 1));
    }
    view.SetStyle(style);
    return 0;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(TreeView),
    ObjectMethodOf<&GetItemQuantity>("GetItemQuantity"),
    ObjectMethodOf<&AddItem>("AddItem"),
    ObjectMethodOf<&RemoveItem>("RemoveItem"),
    ObjectMethodOf<&SortItem>("SortItem"),
    ObjectMethodOf<&MoveItem>("MoveItem"),
    ObjectMethodOf<&HasItem>("HasItem"),
    ObjectMethodOf<&SetSelection>("SetSelection"),
    ObjectMethodOf<&ClearSelection>("ClearSelection"),
    ObjectMethodOf<&EmptySelection>("EmptySelection"),
    ObjectMethodOf<&SelectionChanged>("SelectionChanged"),
    ObjectMethodOf<&GetChildren>("GetChildren"),
    ObjectMethodOf<&GetDescendants>("GetDescendants"),
    ObjectMethodOf<&GetAttributes>("GetAttributes"),
    ObjectMethodOf<&SetSize>("SetSize"),
    ObjectMethodOf<&AllowIcons>("AllowIcons"),
    ObjectMethodOf<&Fit>("Fit"),
    ObjectMethodOf<&UpdateContents>("UpdateContents"),
    ObjectMethodOf<&UpdateItem>("UpdateItem"),
    ObjectMethodOf<&ShowItem>("ShowItem"),
    ObjectMethodOf<&OpenItem>("OpenItem"),
    ObjectMethodOf<&CloseItem>("CloseItem"),
    ObjectMethodOf<&GetRoots>("GetRoots"),
    ObjectMethodOf<&AddAttribute>("AddAttribute"),
    ObjectMethodOf<&RemoveAttribute>("RemoveAttribute"),
    ObjectMethodOf<&ExpandItem>("ExpandItem"),
    ObjectMethodOf<&MinimizeItem>("MinimizeItem"),
    ObjectMethodOf<&SetStyle>("SetStyle"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(TreeView, ScrollView::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
