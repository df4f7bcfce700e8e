// QOR.TreeItem: scripts make items with QOR.TreeItem() (arguments are ignored), link them
// with AddChild and AddAttribute and hand them to tree views. Items are bound by reference,
// one box per item in the weak table QOR.TreeItem.__objects (ItemScriptBinding.h).
#include "math/script/ScriptBinding.h"
#include "ui/Icon.h"
#include "ui/ItemScriptBinding.h"
#include "ui/ItemScriptMethods.h"
#include "ui/TreeItem.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

using Binding = ItemScriptBinding<TreeItem>;
using ItemScript::PushBoolean;

// The returned number is how many results Lua takes from the stack, so methods that only change
// the item return 0 and leave scripts without a value.
int Open(TreeItem& item, lua_State*) {
    item.Open();
    return 0;
}
int Close(TreeItem& item, lua_State*) {
    item.Close();
    return 0;
}
int IsOpen(TreeItem& item, lua_State* L) { return PushBoolean(L, item.IsOpen()); }
int GetChildQuantity(TreeItem& item, lua_State* L) {
    lua_pushnumber(L, item.GetChildQuantity());
    return 1;
}
int GetDepth(TreeItem& item, lua_State* L) {
    lua_pushnumber(L, item.GetDepth());
    return 1;
}

// Items pushed for an item go to the script machine recorded in it.
int PushRelated(TreeItem& self, lua_State* L, TreeItem* item) {
    // An item without a parent gives GetParent a null here; no result is pushed and a script
    // assigning the call gets nil.
    if (!item) return 0;
    VirtualMachine* machine = self.ScriptState().vm;
    // The recorded machine serves only while it is still valid and runs the calling state.
    // Otherwise the machine is looked up from L, since a result pushed for another state would not
    // reach this caller.
    if (!VirtualMachine::IsValid(machine) || machine->GetState() != L) {
        machine = VirtualMachine::FromState(L);
    }
    // The item already hangs in a tree, so it is pushed with the owned argument false.
    Binding::Push(item, machine, false);
    return 1;
}

int GetParent(TreeItem& item, lua_State* L) { return PushRelated(item, L, item.GetParent()); }

// Links the item below self; a link that would make an item its own ancestor is refused with
// the argument message, other structural refusals are silent.
int Link(TreeItem& self, lua_State* L, bool attribute, const char* message) {
    // The object before the colon arrives as self, so index 1 is the first argument inside the
    // parentheses.
    TreeItem* item = TreeItem::FromLua(L, 1);
    // Tested before anything is linked, so a refusal leaves both trees as they were. If A lies
    // below B, A:AddChild(B) stops here, because A is within B.
    if (!item || self.IsWithin(item)) return ScriptErrorf(L, message, ScriptTypeName(L, 1));
    attribute ? self.AddAttribute(item) : self.AddChild(item);
    return 0;
}

// Only the argument's type is checked here; whether the item really hangs below self is left to
// the two remove methods.
int Unlink(TreeItem& self, lua_State* L, bool attribute, const char* message) {
    TreeItem* item = TreeItem::FromLua(L, 1);
    if (!item) return ScriptErrorf(L, message, ScriptTypeName(L, 1));
    attribute ? self.RemoveAttribute(item) : self.RemoveChild(item);
    return 0;
}

int AddChild(TreeItem& item, lua_State* L) {
    return Link(item, L, false,
                "Invalid call to TreeItem:AddChild(item): item is not a valid QOR.TreeItem (%s)");
}
int RemoveChild(TreeItem& item, lua_State* L) {
    return Unlink(
        item, L, false,
        "Invalid call to TreeItem:RemoveChild(item): item is not a valid QOR.TreeItem (%s)");
}
int AddAttribute(TreeItem& item, lua_State* L) {
    return Link(
        item, L, true,
        "Invalid call to TreeItem:AddAttribute(item):item is not a valid QOR.TreeItem (%s)");
}
int RemoveAttribute(TreeItem& item, lua_State* L) {
    return Unlink(
        item, L, true,
        "Invalid call to TreeItem:RemoveAttribute(item):item is not a valid QOR.TreeItem (%s)");
}

// Shared by GetChild and GetAttribute; method only fills in the name in the error messages.
int GetAt(TreeItem& self, lua_State* L, const TreeItemList& list, const char* method) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "Invalid call to TreeItem:%s(index): index is not a number (%s)",
                            method, ScriptTypeName(L, 1));
    }
    // Scripts count from 1 and the list from 0: with three entries, 1 to 3 become 0 to 2, while 0
    // becomes -1 and 4 becomes 3, both refused below. Widening before the subtraction keeps the
    // smallest int from overflowing.
    const long long index = static_cast<long long>(ScriptToInt(L, 1)) - 1;
    if (index < 0 || index >= static_cast<long long>(list.size())) {
        return ScriptErrorf(L,
                            "Invalid call to TreeItem:%s(index): index %lld is out of range (%d)",
                            method, index, static_cast<int>(list.size()));
    }
    return PushRelated(self, L, list[size_t(index)].Get());
}

int GetChild(TreeItem& item, lua_State* L) {
    return GetAt(item, L, item.GetChildren(), "GetChild");
}
int GetAttribute(TreeItem& item, lua_State* L) {
    return GetAt(item, L, item.GetAttributes(), "GetAttribute");
}

int Expand(TreeItem& item, lua_State*) {
    item.Expand();
    return 0;
}
int Minimize(TreeItem& item, lua_State*) {
    item.Minimize();
    return 0;
}
int IsExpanded(TreeItem& item, lua_State* L) { return PushBoolean(L, item.IsExpanded()); }
int IsAttribute(TreeItem& item, lua_State* L) { return PushBoolean(L, item.IsAttribute()); }
int GetAttributeQuantity(TreeItem& item, lua_State* L) {
    lua_pushnumber(L, item.GetAttributeQuantity());
    return 1;
}
int Update(TreeItem& item, lua_State*) {
    item.Update();
    return 0;
}

// Pairs each script name with its handler, mixing the shared ItemScript templates with the
// functions above. The null pair marks the end and must stay last; new methods go before it.
constexpr ItemMethod<TreeItem> METHODS[] = {
    {"__tostring", &ItemScript::ToString<TreeItem>},
    {"SetIcon", &ItemScript::SetIcon<TreeItem>},
    {"GetIcon", &ItemScript::GetIcon<TreeItem>},
    {"Select", &ItemScript::Select<TreeItem>},
    {"Deselect", &ItemScript::Deselect<TreeItem>},
    {"IsSelected", &ItemScript::IsSelected<TreeItem>},
    {"Open", &Open},
    {"Close", &Close},
    {"IsOpen", &IsOpen},
    {"GetChildQuantity", &GetChildQuantity},
    {"GetDepth", &GetDepth},
    {"GetParent", &GetParent},
    {"AddChild", &AddChild},
    {"RemoveChild", &RemoveChild},
    {"GetChild", &GetChild},
    {"Set", &ItemScript::Set<TreeItem>},
    {"Get", &ItemScript::Get<TreeItem>},
    {"Expand", &Expand},
    {"Minimize", &Minimize},
    {"IsExpanded", &IsExpanded},
    {"IsAttribute", &IsAttribute},
    {"GetAttributeQuantity", &GetAttributeQuantity},
    {"AddAttribute", &AddAttribute},
    {"RemoveAttribute", &RemoveAttribute},
    {"GetAttribute", &GetAttribute},
    {"Update", &Update},
    {nullptr, nullptr},
};

int Create(lua_State* L) { return Binding::PushNew(L, new TreeItem); }

}  // namespace

bool TreeItem::RegisterClass(VirtualMachine* machine) {
    return Binding::Register(machine, METHODS, &Create);
}

// Gives null when the value is not a tree item, so callers must test the result as Link and Unlink
// do.
TreeItem* TreeItem::FromLua(lua_State* L, int index) { return Binding::FromLua(L, index); }

int TreeItem::PushToLua(VirtualMachine* machine, bool owned) {
    return Binding::Push(this, machine, owned);
}

}  // namespace QOR
