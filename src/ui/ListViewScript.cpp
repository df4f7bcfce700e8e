// QOR.ListView: scripts make list views with QOR.ListView(window, title, rect [, color]) (the
// colour defaults to (0, 0, 0, 0)), fill them with QOR.ListItem boxes and drive the item model
// through the methods below. Structural refusals (an item with an owner, an item that is not
// listed) answer false without a message.
#include "math/script/ColorScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/ContainerScript.h"
#include "ui/ItemScriptMethods.h"
#include "ui/ItemViewScript.h"
#include "ui/ListView.h"
#include "ui/RenderWindow.h"
#include "ui/ViewScriptSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

using ItemScript::PushBoolean;
using ItemViewScript::ItemOr;

int Construct(lua_State* L) {
    return ItemViewScript::Construct<ListView>(L, "QOR.ListView(window,title,rect,color)");
}

// Turns an operation on a view and an item into a script method. The operation takes references,
// so both must be resolved before it runs. The message is a template argument, which cannot be a
// string literal, so each text below is a named array.
template <int (*Operation)(ListView&, ListItem&, lua_State*), const char* Message>
constexpr auto WithItem = &ItemViewScript::WithItem<ListView, ListItem, Operation, Message>;

constexpr char ADD_MESSAGE[] =
    "Invalid call to ListView:AddItem(item): item is not a valid QOR.ListItem (%s)";
constexpr char REMOVE_MESSAGE[] =
    "Invalid call to ListView:RemoveItem(item): item is not a valid QOR.ListItem (%s,%s)";
constexpr char HAS_MESSAGE[] =
    "Invalid call to ListView:HasItem(item): item is not a valid QOR.ListItem (%s)";
constexpr char SELECT_MESSAGE[] =
    "Invalid call to ListView:SetSelection(item,add): item is not a valid QOR.ListItem (%s,%s)";
constexpr char CLEAR_MESSAGE[] =
    "Invalid call to ListView:ClearSelection(item): item is not a valid QOR.ListItem (%s)";
constexpr char UPDATE_MESSAGE[] =
    "Invalid call to UpdateItem(item): item is not a valid QOR.ListItem (%s)";
constexpr char SHOW_MESSAGE[] =
    "Invalid call to ShowItem(item): item is not a valid QOR.ListItem (%s)";

int Add(ListView& view, ListItem& item, lua_State* L) {
    return PushBoolean(L, view.AddItem(&item));
}
int Remove(ListView& view, ListItem& item, lua_State* L) {
    // RemoveItem returns an empty handle for an item that is not listed, which becomes false here.
    return PushBoolean(L, bool(view.RemoveItem(&item)));
}
// The position of an item that is not listed is -1.
int Has(ListView& view, ListItem& item, lua_State* L) {
    // HasItem writes the position only when it finds the item, so a script otherwise gets this
    // start value. Positions count from 0, unlike Lua's own sequences: the first item gives true
    // and 0.
    int32_t position = -1;
    lua_pushboolean(L, view.HasItem(&item, &position) ? 1 : 0);
    lua_pushnumber(L, position);
    return 2;
}
int Select(ListView& view, ListItem& item, lua_State* L) {
    // Forgets the keyboard position, so the next arrow key starts from an end of the list and not
    // from the row it last reached. The flag defaults to false, which replaces the selection; true
    // toggles the item.
    view.ResetCursorRow();
    view.SetSelection(&item, ScriptBooleanOr(L, 2, false));
    return 0;
}
int Clear(ListView& view, ListItem& item, lua_State*) {
    // An item outside the selection is left alone, and the script gets no result either way.
    view.ClearSelection(&item);
    return 0;
}
int Update(ListView& view, ListItem& item, lua_State* L) {
    return PushBoolean(L, view.UpdateItem(&item));
}
int Show(ListView& view, ListItem& item, lua_State* L) {
    // False does not prove that the item is missing: ShowItem also answers false for a row that
    // needs no scrolling.
    return PushBoolean(L, view.ShowItem(&item, ScriptBooleanOr(L, 2, true)));
}

int GetItemQuantity(ListView& view, lua_State* L) {
    lua_pushnumber(L, view.GetItemQuantity());
    return 1;
}
// False means that the list was already empty.
int RemoveItems(ListView& view, lua_State* L) { return PushBoolean(L, view.RemoveItems()); }
int EmptySelection(ListView& view, lua_State*) {
    view.EmptySelection();
    return 0;
}
int SetSize(ListView& view, lua_State* L) { return ScriptSetViewPartSize(view, L, "ListView"); }
int SetStyle(ListView& view, lua_State* L) { return ItemViewScript::SetStyle(view, L, "SetStyle"); }

// Methods that take an item go through WithItem; the others receive the view and read further
// arguments from the Lua state. The null pair marks the end, so new entries go above it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(ListView),
    ObjectMethodOf<&GetItemQuantity>("GetItemQuantity"),
    ObjectMethodOf<WithItem<&Add, ADD_MESSAGE>>("AddItem"),
    ObjectMethodOf<WithItem<&Remove, REMOVE_MESSAGE>>("RemoveItem"),
    ObjectMethodOf<&RemoveItems>("RemoveItems"),
    ObjectMethodOf<WithItem<&Has, HAS_MESSAGE>>("HasItem"),
    ObjectMethodOf<WithItem<&Select, SELECT_MESSAGE>>("SetSelection"),
    ObjectMethodOf<WithItem<&Clear, CLEAR_MESSAGE>>("ClearSelection"),
    ObjectMethodOf<&EmptySelection>("EmptySelection"),
    ObjectMethodOf<&SetSize>("SetSize"),
    ObjectMethodOf<&ItemViewScript::AllowIcons<ListView>>("AllowIcons"),
    ObjectMethodOf<&ItemViewScript::Fit<ListView>>("Fit"),
    ObjectMethodOf<WithItem<&Update, UPDATE_MESSAGE>>("UpdateItem"),
    ObjectMethodOf<WithItem<&Show, SHOW_MESSAGE>>("ShowItem"),
    ObjectMethodOf<&SetStyle>("SetStyle"),
    ObjectMethod{nullptr, nullptr},
};

// Lua runs __call when a table is called like a function, which is what lets QOR.ListView(...)
// construct a view.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(ListView, ScrollView::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
