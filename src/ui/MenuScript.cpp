// QOR.Menu: the script face of menus. A menu is not an engine object: its box holds the
// menu's address, QOR.Menu.__objects (weak) finds a menu's one box, and calling the class
// table, QOR.Menu(name), makes a menu owned by its box. A window or a parent menu that
// takes a menu takes it from its box too. Methods take the colon syntax; misuse logs and
// returns nil and the message.
#include <string>

#include "math/script/ScriptBinding.h"
#include "scripting/ScriptBox.h"
#include "scripting/VirtualMachine.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/Window.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* CLASS_NAME = "Menu";

using Method = int (*)(lua_State* L, Menu& menu);

struct MenuMethod {
    const char* name;
    Method function;
};

Menu** BoxSlot(lua_State* L, int index) {
    return static_cast<Menu**>(AddressBox(L, index, CLASS_NAME));
}

// Pushes QOR.Menu.__objects and answers its index, or 0 with nothing pushed.
int ObjectsTable(lua_State* L) {
    const int ns = GetNamespaceTable(L);
    lua_getfield(L, ns, CLASS_NAME);
    lua_replace(L, ns);
    if (!lua_istable(L, ns)) {
        lua_pop(L, 1);
        return 0;
    }
    lua_getfield(L, ns, "__objects");
    lua_replace(L, ns);
    if (!lua_istable(L, ns)) {
        lua_pop(L, 1);
        return 0;
    }
    return ns;
}

int PushMenu(lua_State* L, Menu* menu, bool owned) {
    if (!menu) return 0;
    VirtualMachine* machine = VirtualMachine::FromState(L);
    return menu->PushToLua(machine, owned);
}

int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

int ArgumentCount(lua_State* L) { return lua_gettop(L); }

// ---- Methods (argument 1 is the first after the receiver) ---------------------------------

int ToString(lua_State* L, Menu& menu) {
    lua_pushfstring(L, "QOR.Menu(%s)", menu.GetName().c_str());
    return 1;
}

int AddSeparator(lua_State*, Menu& menu) {
    menu.AddSeparator();
    return 0;
}

int AddSubMenu(lua_State* L, Menu& menu) {
    Menu* submenu = MenuFromLua(L, 1);
    if (!submenu) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.AddSubMenu(menu): menu is not a valid Menu (%s)",
                            ScriptTypeName(L, 1));
    }
    menu.AddSubMenu(submenu);
    return 0;
}

int RemoveSubMenu(lua_State* L, Menu& menu) {
    Menu* submenu = MenuFromLua(L, 1);
    if (!submenu) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.RemoveSubMenu(menu,keepAlive): menu is not a "
                            "valid Menu (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    const bool keepAlive = lua_isboolean(L, 2) && lua_toboolean(L, 2);
    menu.RemoveSubMenu(submenu, keepAlive);
    return 0;
}

int AddItem(lua_State* L, Menu& menu) {
    const int count = ArgumentCount(L);
    if (count < 2 || count > 4) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.AddItem(title,command,key,modifier): wrong "
                            "number of arguments (%d)",
                            count);
    }
    std::string title;
    if (!ScriptToText(L, 1, title)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.AddItem(title,command,key,modifier): title is "
                            "not a valid string (%s)",
                            ScriptTypeName(L, 1));
    }
    if (!IsScriptNumber(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.AddItem(title,command,key,modifier): command is "
                            "not an integer (%s)",
                            ScriptTypeName(L, 2));
    }
    const int32_t key = IsScriptNumber(L, 3) ? ScriptToInt(L, 3) : 0;
    const int32_t modifier = key != 0 && IsScriptNumber(L, 4) ? ScriptToInt(L, 4) : 0;
    menu.AddItem(title, ScriptToInt(L, 2), key, modifier);
    return 0;
}

int RemoveItem(lua_State* L, Menu& menu) {
    const int32_t command = ScriptToInt(L, 1);
    if (command == 0) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.RemoveItem(command): command is not an "
                            "integer (%s)",
                            ScriptTypeName(L, 1));
    }
    menu.RemoveItem(command);
    return 0;
}

int Enable(lua_State*, Menu& menu) {
    menu.Enable();
    return 0;
}

int Disable(lua_State*, Menu& menu) {
    menu.Disable();
    return 0;
}

int IsEnabled(lua_State* L, Menu& menu) { return PushBoolean(L, menu.IsEnabled()); }

int PopUp(lua_State* L, Menu& menu) {
    const int count = ArgumentCount(L);
    if (count < 2 || count > 4) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.PopUp(x,y,window,current): wrong number of "
                            "arguments (%d)",
                            count);
    }
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.PopUp(x,y,window,current): x or y are not valid "
                            "integers (%s)",
                            ScriptTypeName(L, 1));
    }
    Window* window = nullptr;
    if (count >= 3 && !lua_isnil(L, 3)) {
        window = Window::FromLua(L, 3);
        if (!window) {
            return ScriptErrorf(L,
                                "Invalid call to Menu.PopUp(x,y,window,current): window is not a "
                                "valid QOR.Window (%s)",
                                ScriptTypeName(L, 3));
        }
    }
    if (count == 4 && (!IsScriptNumber(L, 4) || ScriptToInt(L, 4) == 0)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.PopUp(x,y,window,current): current is not an "
                            "integer (%s)",
                            ScriptTypeName(L, 4));
    }
    lua_pushnumber(L, menu.PopUp(ScriptToInt(L, 1), ScriptToInt(L, 2), window));
    return 1;
}

int HasItem(lua_State* L, Menu& menu) {
    const int32_t command = ScriptToInt(L, 1);
    if (command == 0) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.HasItem(command, title): no valid command or "
                            "title found (%s)",
                            ScriptTypeName(L, 1));
    }
    std::string text;
    if (!menu.HasItem(command, &text)) return PushBoolean(L, false);
    lua_pushboolean(L, 1);
    lua_pushlstring(L, text.data(), text.size());
    return 2;
}

int SetItemText(lua_State* L, Menu& menu) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.SetItemText(command,title,key,modifier): no "
                            "valid command or title found (%s)",
                            ScriptTypeName(L, 1));
    }
    const int32_t command = ScriptToInt(L, 1);
    if (command == 0) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.SetItemText(command,title,key,modifier): no "
                            "valid command found (%s)",
                            ScriptTypeName(L, 1));
    }
    std::string title;
    if (!ScriptToText(L, 2, title)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.SetItemText(command,title,key,modifier): title "
                            "is not a valid string (%s)",
                            ScriptTypeName(L, 2));
    }
    const int32_t key = IsScriptNumber(L, 3) ? ScriptToInt(L, 3) : 0;
    const int32_t modifier = IsScriptNumber(L, 4) ? ScriptToInt(L, 4) : 0;
    menu.SetItemText(command, title, key, modifier);
    return 0;
}

// EnableItem and DisableItem: exactly one numeric argument, not 0.
int ChangeItem(lua_State* L, Menu& menu, bool enable) {
    const char* name = enable ? "EnableItem" : "DisableItem";
    if (ArgumentCount(L) != 1 || !IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.%s(command): wrong number or type of "
                            "parameters (%d)",
                            name, ArgumentCount(L));
    }
    const int32_t command = ScriptToInt(L, 1);
    if (command == 0) {
        return ScriptErrorf(L, "Invalid call to Menu.%s(command): no valid command found (%s)",
                            name, ScriptTypeName(L, 1));
    }
    if (enable) {
        menu.EnableItem(command);
    } else {
        menu.DisableItem(command);
    }
    return 0;
}

int EnableItem(lua_State* L, Menu& menu) { return ChangeItem(L, menu, true); }
int DisableItem(lua_State* L, Menu& menu) { return ChangeItem(L, menu, false); }

int ChangeItemAt(lua_State* L, Menu& menu, bool enable) {
    if (ArgumentCount(L) != 1 || !IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.%s(index): wrong number or type of parameters "
                            "(%d)",
                            enable ? "EnableItemAt" : "DisableItemAt", ArgumentCount(L));
    }
    if (enable) {
        menu.EnableItemAt(ScriptToInt(L, 1));
    } else {
        menu.DisableItemAt(ScriptToInt(L, 1));
    }
    return 0;
}

int EnableItemAt(lua_State* L, Menu& menu) { return ChangeItemAt(L, menu, true); }
int DisableItemAt(lua_State* L, Menu& menu) { return ChangeItemAt(L, menu, false); }

int IsItemEnabled(lua_State* L, Menu& menu) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "Invalid call to Menu.IsItemEnabled(command): no valid command (%s)",
                            ScriptTypeName(L, 1));
    }
    return PushBoolean(L, menu.IsItemEnabled(ScriptToInt(L, 1)));
}

int MarkItem(lua_State* L, Menu& menu) {
    if (ArgumentCount(L) != 2) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.MarkItem(command,status): wrong number of "
                            "parameters (%d)",
                            ArgumentCount(L));
    }
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.MarkItem(command,status): no valid command found "
                            "(%s)",
                            ScriptTypeName(L, 1));
    }
    if (!lua_isboolean(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.MarkItem(command,status): set is not a boolean "
                            "(%s)",
                            ScriptTypeName(L, 2));
    }
    menu.MarkItem(ScriptToInt(L, 1), lua_toboolean(L, 2) != 0);
    return 0;
}

int IsItemMarked(lua_State* L, Menu& menu) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "Invalid call to Menu.IsItemMarked(command): no valid command (%s)",
                            ScriptTypeName(L, 1));
    }
    return PushBoolean(L, menu.IsItemMarked(ScriptToInt(L, 1)));
}

int GetSubMenu(lua_State* L, Menu& menu) {
    if (ArgumentCount(L) != 1 || (!IsScriptNumber(L, 1) && lua_type(L, 1) != LUA_TSTRING)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.GetSubMenu(name): wrong number or type of "
                            "parameters (%d)",
                            ArgumentCount(L));
    }
    const std::vector<Menu*>& submenus = menu.GetSubMenus();
    if (lua_type(L, 1) == LUA_TNUMBER) {
        const int index = ScriptToInt(L, 1);
        if (index < 0 || index >= static_cast<int>(submenus.size())) return 0;
        return PushMenu(L, submenus[size_t(index)], false);
    }
    const std::string title = lua_tostring(L, 1);
    for (Menu* submenu : submenus) {
        if (submenu->GetName() == title) return PushMenu(L, submenu, false);
    }
    return 0;
}

int GetItemAt(lua_State* L, Menu& menu) {
    if (ArgumentCount(L) != 1) {
        return ScriptErrorf(
            L, "Invalid call to Menu.GetItemAt(index): wrong number of parameters (%d)",
            ArgumentCount(L));
    }
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Menu.GetItemAt(index): index is not an integer (%s)",
                            ScriptTypeName(L, 1));
    }
    int32_t command = 0;
    std::string text;
    const bool found = menu.GetItemAt(ScriptToInt(L, 1) - 1, command, text);
    lua_pushboolean(L, found);
    lua_pushnumber(L, command);
    lua_pushlstring(L, text.data(), text.size());
    return 3;
}

int GetItemQuantity(lua_State* L, Menu& menu) {
    lua_pushnumber(L, menu.GetItemQuantity());
    return 1;
}

int GetName(lua_State* L, Menu& menu) {
    lua_pushstring(L, menu.GetName().c_str());
    return 1;
}

constexpr MenuMethod METHODS[] = {
    {"__tostring", &ToString},
    {"AddSeparator", &AddSeparator},
    {"AddSubMenu", &AddSubMenu},
    {"RemoveSubMenu", &RemoveSubMenu},
    {"AddItem", &AddItem},
    {"RemoveItem", &RemoveItem},
    {"Enable", &Enable},
    {"Disable", &Disable},
    {"IsEnabled", &IsEnabled},
    {"PopUp", &PopUp},
    {"HasItem", &HasItem},
    {"SetItemText", &SetItemText},
    {"EnableItem", &EnableItem},
    {"EnableItemAt", &EnableItemAt},
    {"DisableItem", &DisableItem},
    {"DisableItemAt", &DisableItemAt},
    {"IsItemEnabled", &IsItemEnabled},
    {"MarkItem", &MarkItem},
    {"IsItemMarked", &IsItemMarked},
    {"GetSubMenu", &GetSubMenu},
    {"GetItemAt", &GetItemAt},
    {"GetItemQuantity", &GetItemQuantity},
    {"GetName", &GetName},
    {"", nullptr},
};

const MenuMethod* EntryOf(lua_State* L) {
    return static_cast<const MenuMethod*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int MethodThunk(lua_State* L) {
    Menu* menu = MenuFromLua(L, 1);
    if (!menu) return luaL_typerror(L, 1, CLASS_NAME);
    lua_remove(L, 1);
    return EntryOf(L)->function(L, *menu);
}

int MetamethodThunk(lua_State* L) {
    Menu* menu = MenuFromLua(L, 1);
    if (!menu) return RefuseInstances(L, CLASS_NAME, EntryOf(L)->name);
    lua_remove(L, 1);
    return EntryOf(L)->function(L, *menu);
}

int Concat(lua_State* L) {
    int instance = 0;
    Menu* menu = MenuFromLua(L, 1);
    if (menu) {
        instance = 1;
    } else if ((menu = MenuFromLua(L, 2)) != nullptr) {
        instance = 2;
    }
    return ConcatBoxes(L, CLASS_NAME, instance, menu, ClassConcatenation::StringOnRight);
}

int Construct(lua_State* L) {
    std::string name;
    if (!ScriptToText(L, 2, name)) {
        return ScriptErrorf(L, "Invalid call to Menu(name): no valid name found (%s)",
                            ScriptTypeName(L, 2));
    }
    Menu* menu = new Menu(name);
    if (!PushMenu(L, menu, true)) {
        delete menu;
        return 0;
    }
    return 1;
}

int Collect(lua_State* L) {
    Menu** slot = BoxSlot(L, 1);
    if (!slot || !*slot) return 0;
    Menu* menu = *slot;
    *slot = nullptr;
    if (menu->ScriptBox() != slot) return 0;
    const bool owned = menu->ScriptOwned();
    menu->SetScriptBox(nullptr, nullptr, false);
    if (owned) delete menu;
    return 0;
}

int RegisterMenuClass(lua_State* L) {
    const int top = lua_gettop(L);
    const int namespaceTable = GetNamespaceTable(L);
    lua_getfield(L, namespaceTable, CLASS_NAME);
    if (lua_istable(L, -1)) {
        lua_settop(L, top);
        return 1;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    const int classTable = lua_gettop(L);
    lua_pushstring(L, CLASS_NAME);
    lua_setfield(L, classTable, "__class");
    lua_newtable(L);
    MakeWeakTable(L, lua_gettop(L));
    lua_setfield(L, classTable, "__objects");
    lua_pushvalue(L, classTable);
    lua_setfield(L, namespaceTable, CLASS_NAME);
    SetClassTableMetatable(L, classTable, CLASS_NAME, &Concat, &Construct);
    luaL_newmetatable(L, CLASS_NAME);
    const int metatable = lua_gettop(L);
    for (const MenuMethod* entry = METHODS; entry->name[0]; ++entry) {
        SetMethodClosure(L, entry->name, entry, classTable, metatable, &MethodThunk,
                         &MetamethodThunk);
    }
    SetBoxMetatableDefaults(L, metatable, classTable, &Concat, &Collect);
    lua_settop(L, top);
    return 1;
}

[[maybe_unused]] const bool g_slot = [] {
    Application::SetScriptClass("Menu", &RegisterMenuClass);
    return true;
}();

}  // namespace

Menu* MenuFromLua(lua_State* L, int index) {
    Menu** slot = BoxSlot(L, index);
    return slot ? *slot : nullptr;
}

int Menu::PushToLua(VirtualMachine* machine, bool owned) {
    if (!machine || !machine->GetState()) return 0;
    lua_State* L = machine->GetState();
    if (m_box && m_boxState == L) {
        const int objects = ObjectsTable(L);
        if (!objects) return 0;
        lua_pushlightuserdata(L, this);
        lua_rawget(L, objects);
        lua_replace(L, objects);
        if (BoxSlot(L, -1) == m_box) return 1;
        lua_pop(L, 1);
    }
    // A menu has one box: a box in another machine gives it up.
    if (m_box) ReleaseMenuBox(*this);
    RegisterMenuClass(L);
    const int objects = ObjectsTable(L);
    if (!objects) return 0;
    auto* slot = static_cast<Menu**>(lua_newuserdata(L, sizeof(Menu*)));
    *slot = this;
    luaL_getmetatable(L, CLASS_NAME);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, this);
    lua_pushvalue(L, -2);
    lua_rawset(L, objects);
    lua_replace(L, objects);
    SetScriptBox(slot, L, owned);
    return 1;
}

void ReleaseMenuBox(Menu& menu) {
    auto* slot = static_cast<Menu**>(menu.ScriptBox());
    lua_State* L = menu.ScriptState();
    menu.SetScriptBox(nullptr, nullptr, false);
    if (!slot) return;
    *slot = nullptr;
    if (!L) return;
    const int top = lua_gettop(L);
    if (const int objects = ObjectsTable(L)) {
        lua_pushlightuserdata(L, &menu);
        lua_pushnil(L);
        lua_rawset(L, objects);
    }
    lua_settop(L, top);
}

}  // namespace QOR
